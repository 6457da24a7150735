/*
 * Implements the bitmap button, which paints its push-button face and then its TButtonGlyph's
 * picture and caption on top. A kind table indexed by TBitBtnKind supplies each kind's caption,
 * modal result and glyph resource name. SetKind applies these values, and Kind() falls back to
 * bkCustom on first read once Default, Cancel, ModalResult or the glyph no longer match. Kind
 * glyphs are loaded once into a static array and freed by a Qt post routine. The stored-property
 * rules write Glyph, Default, Cancel and ModalResult only for custom buttons, because a kind
 * recreates them on load.
 */
#include "Compat/Controls/BitBtns.h"

#include "Compat/Controls/Forms.h"
#include "Compat/Controls/SpeedButtons.h"
#include "Compat/Graphics/Themes.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/GdiText.h"

#include <QCoreApplication>

#include <array>

namespace {

struct TKindInfo {
    const char16_t* Caption;
    Ui::TModalResult ModalResult;
    const char* Resource;
};

// Indexed by TBitBtnKind, so the rows must stay in enumerator order; the bkCustom row has no
// caption, modal result or resource.
const TKindInfo Kinds[] = {
    {u"", 0, nullptr},
    {u"OK", 1, "BBOK"},
    {u"Cancel", 2, "BBCANCEL"},
    {u"&Help", 0, "BBHELP"},
    {u"&Yes", 6, "BBYES"},
    {u"&No", 7, "BBNO"},
    {u"&Close", 0, "BBCLOSE"},
    {u"Abort", 3, "BBABORT"},
    {u"&Retry", 4, "BBRETRY"},
    {u"&Ignore", 5, "BBIGNORE"},
    {u"&All", 12, "BBALL"},
};

// One slot per kind; the bkCustom slot is never filled.
std::array<std::unique_ptr<TBitmap>, std::size(Kinds)>& KindGlyphs()
{
    static std::array<std::unique_ptr<TBitmap>, std::size(Kinds)> glyphs;
    return glyphs;
}

const TEnumNames& KindNames()
{
    static const TEnumNames names(
        QStringLiteral("TBitBtnKind"),
        {QStringLiteral("bkCustom"), QStringLiteral("bkOK"), QStringLiteral("bkCancel"), QStringLiteral("bkHelp"),
         QStringLiteral("bkYes"), QStringLiteral("bkNo"), QStringLiteral("bkClose"), QStringLiteral("bkAbort"),
         QStringLiteral("bkRetry"), QStringLiteral("bkIgnore"), QStringLiteral("bkAll")});
    return names;
}

const TEnumNames& StyleNames()
{
    static const TEnumNames names(QStringLiteral("TButtonStyle"),
                                  {QStringLiteral("bsAutoDetect"), QStringLiteral("bsWin31"), QStringLiteral("bsNew")});
    return names;
}

const TEnumNames& LayoutNames()
{
    static const TEnumNames names(QStringLiteral("TButtonLayout"),
                                  {QStringLiteral("blGlyphLeft"), QStringLiteral("blGlyphRight"),
                                   QStringLiteral("blGlyphTop"), QStringLiteral("blGlyphBottom")});
    return names;
}

// OK and Yes are default buttons, Cancel and No are cancel buttons; every other kind is neither.
bool DefaultOf(TBitBtnKind k) { return k == bkOK || k == bkYes; }
bool CancelOf(TBitBtnKind k) { return k == bkCancel || k == bkNo; }

} // namespace

// The kind glyphs are linked in from a static library: their resources are registered by hand.
static void InitButtonGlyphResources() { Q_INIT_RESOURCE(ButtonGlyphs); }

// ---- TBitBtnActionLink ----

TBitBtnActionLink::TBitBtnActionLink(TObject* client)
    : TGlyphActionLink(client, &dynamic_cast<TBitBtn&>(*client).ButtonGlyph())
{
}

// ---- TBitBtn ----

void TBitBtn::DeclareProperties(TPropertyList& p)
{
    // Written only for a custom button whose glyph does not come from its action, because a kind
    // restores these values when Kind is read back.
    p.Boolean("Cancel", &TCustomButton::Cancel, &TCustomButton::SetCancel).Default(0).Stored(&TBitBtn::IsCustom);
    // The caption is stored only when it differs from the caption of the button's kind.
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption).Stored(&TBitBtn::IsCustomCaption);
    p.Boolean("Default", &TCustomButton::Default, &TCustomButton::SetDefault).Default(0).Stored(&TBitBtn::IsCustom);
    p.Object("Glyph", &TBitBtn::Glyph, &TBitBtn::SetGlyph).Stored(&TBitBtn::IsCustom);
    p.Enum("Kind", &TBitBtn::Kind, &TBitBtn::SetKind, KindNames()).Default(bkCustom);
    p.Enum("Layout", &TBitBtn::Layout, &TBitBtn::SetLayout, LayoutNames()).Default(blGlyphLeft);
    p.Integer("Margin", &TBitBtn::Margin, &TBitBtn::SetMargin).Default(-1);
    p.Integer("ModalResult", &TCustomButton::ModalResult, &TCustomButton::SetModalResult)
        .Default(0)
        .Stored(&TBitBtn::IsCustom);
    p.Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
    p.Enum("Style", &TBitBtn::Style, &TBitBtn::SetStyle, StyleNames()).Default(bsAutoDetect);
    p.Integer("Spacing", &TBitBtn::Spacing, &TBitBtn::SetSpacing).Default(4);
}

TBitBtn::TBitBtn(TComponent* owner) : TCustomButton(owner), FGlyph(std::make_unique<TButtonGlyph>())
{
    // Every change to the glyph repaints the button.
    FGlyph->OnChange = [this](TObject*) { Invalidate(); };
    FControlStyle |= csReflector | csPaintBlackOpaqueOnGlass;
    SetDoubleBuffered(true);
}

TBitBtn::~TBitBtn()
{
    // The action link holds a pointer to FGlyph, so it is freed first.
    FActionLink.reset();
    FGlyph.reset();
}

std::unique_ptr<TBasicActionLink, TActionLinkDeleter> TBitBtn::CreateActionLink()
{
    return std::unique_ptr<TBasicActionLink, TActionLinkDeleter>(new TBitBtnActionLink(this));
}

void TBitBtn::ActionChange(TObject* sender, bool checkDefaults)
{
    inherited::ActionChange(sender, checkDefaults);
    // Only a glyph action link carries the action's image over to the button.
    if (auto* link = dynamic_cast<TBitBtnActionLink*>(FActionLink.get())) {
        link->GlyphActionChange(sender, checkDefaults);
        Invalidate();
    }
}

// Indexes the table directly, so the kind must be a valid enumerator.
QString TBitBtn::KindCaption(TBitBtnKind kind) { return QString::fromUtf16(Kinds[kind].Caption); }

Ui::TModalResult TBitBtn::KindModalResult(TBitBtnKind kind) { return Kinds[kind].ModalResult; }

TBitmap* TBitBtn::KindGlyph(TBitBtnKind kind)
{
    if (kind == bkCustom)
        return nullptr;
    auto& glyph = KindGlyphs()[kind];
    if (!glyph) {
        // Registers the linked-in glyph resources before the first load.
        InitButtonGlyphResources();
        // Freed with the application object, while the drawing handles they hold still have
        // their table (static destruction would come after it).
        static const bool freedWithTheApplication = [] {
            qAddPostRoutine(FreeBitBtnGlyphs);
            return true;
        }();
        (void)freedWithTheApplication;
        // The bitmap is loaded into a local first, so a load that raises leaves the slot empty and
        // a later call tries again.
        auto loaded = std::make_unique<TBitmap>();
        loaded->LoadFromResourceName(0, QString::fromLatin1(Kinds[kind].Resource));
        glyph = std::move(loaded);
    }
    return glyph.get();
}

TBitBtnKind TBitBtn::Kind() const
{
    // For example, a bkOK button given SetDefault(false) reads bkCustom from then on, even if
    // Default is set back later, because FKind itself is overwritten.
    if (FKind != bkCustom &&
        (FDefault != DefaultOf(FKind) || FCancel != CancelOf(FKind) || FModalResult != Kinds[FKind].ModalResult ||
         FModifiedGlyph))
        FKind = bkCustom;
    return FKind;
}

void TBitBtn::SetKind(TBitBtnKind v)
{
    if (v == FKind)
        return;
    // SetKind(bkCustom) only records the kind and keeps the current caption, glyph and results.
    if (v != bkCustom) {
        SetDefault(DefaultOf(v));
        SetCancel(CancelOf(v));
        // While a form file is loading, a caption already read from the file is kept.
        if (!Loading() || Caption().isEmpty())
            SetCaption(KindCaption(v));
        SetModalResult(Kinds[v].ModalResult);
        FGlyph->SetGlyph(KindGlyph(v));
        // Kind glyphs hold two cells side by side.
        FGlyph->SetNumGlyphs(2);
        // The glyph was set directly on FGlyph, so an earlier user glyph no longer counts as
        // modified.
        FModifiedGlyph = false;
    }
    FKind = v;
    Invalidate();
}

bool TBitBtn::IsCustom() const
{
    auto* link = dynamic_cast<TGlyphActionLink*>(FActionLink.get());
    return Kind() == bkCustom && !(link && link->GlyphFromAction());
}

bool TBitBtn::IsCustomCaption() const { return Caption() != KindCaption(Kind()); }

void TBitBtn::SetGlyph(TBitmap* v)
{
    FGlyph->SetGlyph(v);
    // Any glyph set through the button marks it as modified, which turns Kind() into bkCustom.
    FModifiedGlyph = true;
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout v)
{
    if (v == FLayout)
        return;
    FLayout = v;
    Invalidate();
}

void TBitBtn::SetMargin(int32_t v)
{
    // Values below -1 are ignored; -1 lets the layout centre the content on its own.
    if (v < -1 || v == FMargin)
        return;
    FMargin = v;
    Invalidate();
}

void TBitBtn::SetNumGlyphs(TNumGlyphs v)
{
    // Values above 4 are capped at 4; a value of 0 reaches FGlyph, which ignores it.
    if (v > 4)
        v = 4;
    if (v != FGlyph->NumGlyphs()) {
        FGlyph->SetNumGlyphs(v);
        Invalidate();
    }
}

void TBitBtn::SetSpacing(int32_t v)
{
    if (v == FSpacing)
        return;
    FSpacing = v;
    Invalidate();
}

void TBitBtn::SetStyle(TBitBtnStyle v)
{
    if (v == FStyle)
        return;
    FStyle = v;
    Invalidate();
}

void TBitBtn::Click()
{
    // Without a parent form, a bkClose button falls through to the ordinary click.
    if (Kind() == bkClose)
        if (TForm* form = GetParentForm(this, true)) {
            form->Close();
            return;
        }
    inherited::Click();
}

void TBitBtn::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // A double-click is sent on as a second button-down, so rapid clicks each press the button.
    case WM_LBUTTONDBLCLK: Perform(WM_LBUTTONDOWN, m.WParam, m.LParam); return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        Invalidate();
        return;
    // Swallowed because the button paints itself in Paint.
    case CN_DRAWITEM: return;
    default: break;
    }
    inherited::Dispatch(m);
}

void TBitBtn::Paint()
{
    // The push button's face, then glyph and caption over it.
    TControlCanvas& canvas = Canvas();
    PaintFace();
    const bool down = FButtonState == bsDown;
    TRect client = ClientRect();
    // Content is shifted one pixel right and down while the button is held down.
    if (down)
        client = TRect{client.Left + 1, client.Top + 1, client.Right + 1, client.Bottom + 1};
    canvas.SetFont(Font());
    // A disabled button always draws its disabled state, whatever its press state.
    const TButtonState state = !Enabled() ? bsDisabled : FButtonState;
    FGlyph->Draw(canvas, client, TPoint{0, 0}, Caption(), FLayout, FMargin, FSpacing, state, true,
                 DrawTextBiDiModeFlags(0) | (WordWrap() ? DT_WORDBREAK : 0));
}

void RegisterGlyphButtonClasses()
{
    RegisterClass<TSpeedButton>();
    RegisterClass<TBitBtn>();
}

void FreeBitBtnGlyphs()
{
    for (auto& glyph : KindGlyphs())
        glyph.reset();
}
