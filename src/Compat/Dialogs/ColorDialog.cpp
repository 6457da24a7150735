/*
 * The colour picker form and the component that shows it. The form creates its controls on first
 * use (Build) and then keeps the colour area, the bar, the transparency bar, the six HSV/RGB
 * fields and the hex field in step. Each field handler holds FUpdating through a scope guard and
 * detaches the area's OnChange, so the fields it rewrites do not re-enter; AreaChanged runs the
 * other way, from the area's marker out to the fields. ShowModal loads the starting colour through
 * the hex field, fills the old/new swatch, reads the 16 custom colours from the colour store and
 * writes them back after OK. TKTColorDialog either takes a test answer from TDialogAnswers or
 * builds a form, copies its settings in, and copies them back only on OK.
 */
#include "Compat/Dialogs/ColorDialog.h"

#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/Edits.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/StdCtrls.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/CustomIniFile.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Build sets each entry as both the slot's colour and its DefaultColor, so a Shift+click on a slot
// brings this value back.
constexpr TColor DefaultSlotColors[16] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF80, 0x00FF00, 0x80FF00,
                                          0xFFFF00, 0xFF8000, 0xFF0000, 0xFF0080, 0x7FFFFD, 0xFFFFFF,
                                          0xBFBFBF, 0x808080, 0x404040, 0x000000};

// Indexed like the radios and fields; TField(i) is built from the same i, so indices 0..2 are the
// HSV fields and 3..5 the RGB ones.
constexpr char16_t ModeChars[6] = {u'H', u'S', u'V', u'R', u'G', u'B'};

// Sets a flag for a scope and clears it however the scope ends.
class TFlagScope {
public:
    // The destructor clears the flag to false instead of restoring its earlier value, so this
    // suits only scopes entered while the flag is false; AreaChanged restores instead.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// The integer of a field, 0 when it is not one.
int FieldInteger(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are dropped first; "12a" or an empty field fails toInt and gives 0, so
    // the HSV handler treats junk as 0 rather than raising.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A colour channel from a field: empty is 0; digits are limited to 0..255 however many there
// are (a long paste is clamped, not an error); any other text raises the conversion error.
uint8_t ChannelOf(const QString& field)
{
    const QString t = field.trimmed();
    if (t.isEmpty())
        return 0;
    qsizetype i = 0;
    // One leading sign is skipped; the sign is remembered only to turn a valid negative number
    // into 0 at the end.
    const bool negative = t[0] == u'-';
    if (t[0] == u'-' || t[0] == u'+')
        ++i;
    // A lone "+" or "-" has no digits and is rejected like other text.
    if (i >= t.size())
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field));
    bool big = false;
    int value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < u'0' || t[i] > u'9')
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(field));
        value = value * 10 + (t[i].unicode() - u'0');
        // Clamping while reading keeps int from overflowing on long input: "300" goes 3, 30, 300 →
        // 255, and "99999999999" also stays 255.
        if (value > 255) {
            big = true;
            value = 255;
        }
    }
    // Every character has already been checked as a digit, so "-5" gives 0 while "-x" raises.
    if (negative)
        return 0;
    return uint8_t(big ? 255 : value);
}

// Red sits in the low byte: for 0x0080FF, R is 0xFF, G is 0x80 and B is 0.
uint8_t R(TColor c) { return uint8_t(c & 0xFF); }
uint8_t G(TColor c) { return uint8_t((c >> 8) & 0xFF); }
uint8_t B(TColor c) { return uint8_t((c >> 16) & 0xFF); }

} // namespace

// --- TKTColorDialogForm ---

TKTColorDialogForm::TKTColorDialogForm(TComponent* owner) : TForm(owner) {}

QChar TKTColorDialogForm::Mode() const
{
    // The first checked radio gives the mode; before Build the radios are null, so the answer is
    // 'H'.
    for (int i = 0; i < 6; ++i)
        if (FRadios[size_t(i)] && FRadios[size_t(i)]->GetChecked())
            return QChar(ModeChars[i]);
    return QChar(u'H');
}

void TKTColorDialogForm::Build()
{
    // FBuilt is set before any control exists, so a re-entrant call returns at once. FUpdating is
    // held for the whole build, so field handlers that fire while controls are created return
    // early.
    if (FBuilt)
        return;
    FBuilt = true;
    TFlagScope building(FUpdating);
    SetCaption(QStringLiteral("Color Picker"));
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    // x is the running left edge: each column adds its own width plus an 8-pixel gap.
    int32_t x = 10;

    // The frames start hidden and use a clear brush, so only their outline shows around a slot:
    // solid black for the clicked slot, dotted for the slot that Add fills next.
    const auto frame = [this](const QString& name, TColor penColor, TPenStyle style) {
        auto* s = new TShape(this);
        s->SetName(name);
        s->SetParent(this);
        s->Brush()->SetStyle(bsClear);
        s->Pen()->SetColor(penColor);
        s->Pen()->SetStyle(style);
        s->SetVisible(false);
        return s;
    };
    FSelectionFrame = frame(QStringLiteral("SelectionFrame"), 0x000000, psSolid);
    FNextFrame = frame(QStringLiteral("NextSlotFrame"), 0x0000FF, psDot);

    FArea = new TKTColorPickerRect(this);
    FArea->SetName(QStringLiteral("ColorArea"));
    FArea->SetParent(this);
    FArea->SetBounds(x, 13, FArea->Width(), FArea->Height());
    x += FArea->Width() + 8;

    FBar = new TKTColorBar(this);
    FBar->SetName(QStringLiteral("ColorBar"));
    FBar->SetParent(this);
    FBar->SetBounds(x, 10, FBar->Width(), FBar->Height());
    x += FBar->Width() + 8;

    FAlphaBar = new TKTTransparencyBar(this);
    FAlphaBar->SetName(QStringLiteral("TransparencyBar"));
    FAlphaBar->SetParent(this);
    FAlphaBar->SetBounds(x, 10, FAlphaBar->Width(), FAlphaBar->Height());
    // The transparency bar always exists but only takes room when alpha is enabled; otherwise the
    // swatch and buttons move left.
    FAlphaBar->SetVisible(FEnableAlpha);
    if (FEnableAlpha)
        x += FAlphaBar->Width() + 8;

    FOldNew = new TKTColorFieldOldNew(this);
    FOldNew->SetName(QStringLiteral("OldNewSwatch"));
    FOldNew->SetParent(this);
    FOldNew->SetBounds(x, 13, FOldNew->Width(), FOldNew->Height());
    // The old/new swatch refuses colours dragged onto it.
    FOldNew->SetAcceptColorDrag(false);

    // The six modes with their fields.
    static const char16_t* const RadioCaptions[6] = {u"H:", u"S:", u"B:", u"R:", u"G:", u"B:"};
    static const char16_t* const Units[6] = {u"\u00B0", u"%", u"%", nullptr, nullptr, nullptr};
    // Vertical step before each row. Starting from 100, the rows sit at 100, 126, 152, 186, 212
    // and 238, and the hex row 34 lower at 272.
    static constexpr int Gaps[6] = {0, 26, 26, 34, 26, 26};
    int32_t top = 100;
    for (int i = 0; i < 6; ++i) {
        top += Gaps[i];
        auto* radio = new TRadioButton(this);
        radio->SetName(QStringLiteral("Radio") + QChar(ModeChars[i]));
        radio->SetParent(this);
        radio->SetCaption(QString::fromUtf16(RadioCaptions[i]));
        radio->SetBounds(x, top, 32, 17);
        radio->SetChecked(i == 0);
        // The index fixes both the mode letter and the TField the click reports.
        radio->OnClick = [this, i](Ui::TControl*) { ModeClicked(TField(i)); };
        FRadios[size_t(i)] = radio;
        auto* edit = new TEdit(this);
        edit->SetName(QStringLiteral("Edit") + QChar(ModeChars[i]));
        edit->SetParent(this);
        edit->SetNumbersOnly(true);
        edit->SetBounds(x + 33, top - 2, 32, 21);
        edit->OnChange = [this, i](TObject*) {
            // Indices 0..2 are H, S and B, so their edits take the HSV path; the others take the
            // RGB path.
            if (i < 3)
                HsvFieldChanged();
            else
                RgbFieldChanged();
        };
        FFields[size_t(i)] = edit;
        if (Units[i]) {
            auto* unit = new TLabel(this);
            unit->SetParent(this);
            unit->SetCaption(QString::fromUtf16(Units[i]));
            unit->SetBounds(x + 33 + 32 + 4, top, 12, 17);
        }
    }
    FHexLabel = new TLabel(this);
    FHexLabel->SetParent(this);
    FHexLabel->SetCaption(QStringLiteral("#"));
    FHexLabel->SetBounds(x, top + 34, 12, 17);
    FHex = new TEdit(this);
    FHex->SetName(QStringLiteral("EditHex"));
    FHex->SetParent(this);
    FHex->SetBounds(x + 17, top + 34 - 2, 48, 21);
    FHex->OnChange = [this](TObject*) { HexChanged(); };

    // The custom colours.
    auto* customLabel = new TLabel(this);
    customLabel->SetParent(this);
    customLabel->SetCaption(QStringLiteral("Custom Colors:"));
    customLabel->SetBounds(FArea->Left(), FArea->Top() + FArea->Height() + 6, 120, 17);
    // Eight slots and seven 8-pixel gaps fill the area's width: for a width of 264, (264 − 56) / 8
    // = 26, and 8 × 26 + 7 × 8 = 264.
    const int32_t slotWidth = (FArea->Width() - 56) / 8;
    const int32_t labelBottom = customLabel->Top() + customLabel->Height();
    for (int i = 0; i < 16; ++i) {
        auto* slot = new TColorField(this);
        slot->SetName(QStringLiteral("CustomColor%1").arg(i));
        slot->SetParent(this);
        // i % 8 gives the column and i / 8 the row; rows are 17 high with an 8-pixel gap, so slots
        // 8..15 sit 25 pixels below 0..7.
        slot->SetBounds(10 + (i % 8) * (slotWidth + 8), labelBottom + 8 + (i / 8) * (17 + 8), slotWidth, 17);
        slot->SetColor(DefaultSlotColors[i]);
        slot->SetDefaultColor(DefaultSlotColors[i]);
        slot->OnClick = [this, i](Ui::TControl*) { SlotClicked(i); };
        FSlots[size_t(i)] = slot;
    }

    x += FOldNew->Width() + 21;
    FOK = new TButton(this);
    FOK->SetName(QStringLiteral("OK"));
    FOK->SetParent(this);
    FOK->SetCaption(QStringLiteral("OK"));
    FOK->SetBounds(x, 13, 81, 25);
    FOK->SetDefault(true);
    // ShowModal and Execute treat modal result 1 as OK.
    FOK->SetModalResult(1);
    FCancel = new TButton(this);
    FCancel->SetName(QStringLiteral("Cancel"));
    FCancel->SetParent(this);
    FCancel->SetCaption(QStringLiteral("Cancel"));
    FCancel->SetBounds(x, FOK->Top() + FOK->Height() + 8, 81, 25);
    FCancel->SetCancel(true);
    FCancel->SetModalResult(2);
    x += 81;

    FAdd = new TButton(this);
    FAdd->SetName(QStringLiteral("AddToCustomColors"));
    FAdd->SetParent(this);
    FAdd->SetCaption(QStringLiteral("&Add to Custom Colors"));
    const int32_t lastSlotBottom = FSlots[15]->Top() + FSlots[15]->Height();
    // The Add button runs from the bar's left edge to the buttons' right edge (x after adding 81),
    // with its bottom 3 pixels below the last slot's bottom.
    FAdd->SetBounds(FBar->Left(), lastSlotBottom + 3 - 25, x - FBar->Left(), 25);
    FAdd->OnClick = [this](Ui::TControl*) { AddClicked(); };

    SetBounds(Left(), Top(), x + 8, 348);

    // Handlers are wired last, so values set while building fire none of them.
    FArea->OnChange = [this](TObject*) { AreaChanged(); };
    FBar->OnChange = [this](TObject*) { FArea->SetBaseValue(FBar->Value()); };
    // Moving the transparency bar updates only the new half of the old/new swatch.
    FAlphaBar->OnChange = [this](TObject*) {
        FOldNew->SetColor(FAlphaBar->Color());
        FOldNew->SetAlpha(FAlphaBar->Alpha());
    };
    // Setting the hex field to the old colour runs HexChanged, which moves every other control;
    // the old alpha then follows.
    FOldNew->OnColorDropped = [this](TObject*) {
        FHex->SetText(ColorToHexRGB(TColorValue(FOldNew->OldColor())));
        SetAlpha(FOldNew->OldAlpha());
    };
}

uint8_t TKTColorDialogForm::Alpha()
{
    // Both accessors build first, so callers can use them before the form is shown.
    Build();
    return FAlphaBar->Alpha();
}

void TKTColorDialogForm::SetAlpha(uint8_t v)
{
    Build();
    FAlphaBar->SetAlpha(v);
}

TColor TKTColorDialogForm::GetFavoriteColors(int index)
{
    // Out-of-range indices give ColorNotSet without building the form.
    if (index < 0 || index > 15)
        return ColorNotSet;
    Build();
    return FSlots[size_t(index)]->Color();
}

void TKTColorDialogForm::SetFavoriteColors(int index, TColor color)
{
    if (index < 0 || index > 15)
        return;
    Build();
    FSlots[size_t(index)]->SetColor(color);
}

uint8_t TKTColorDialogForm::BarValueFor(TColor color) const
{
    const THSVTriple hsv = ColorToHSV(TColorValue(color));
    // The bar value is the inverse of the component: hue 0.25 → lround(63.75) = 64 → 191; for
    // 0x0080FF in 'R' mode, 255 − 255 = 0.
    const auto inverted = [](float component) { return uint8_t(255 - std::clamp<long>(std::lround(component * 255), 0, 255)); };
    switch (Mode().unicode()) {
    case u'H': return inverted(hsv.H);
    case u'S': return inverted(hsv.S);
    case u'V': return inverted(hsv.V);
    case u'R': return uint8_t(255 - R(color));
    case u'G': return uint8_t(255 - G(color));
    default: return uint8_t(255 - B(color));
    }
}

void TKTColorDialogForm::SetField(TField f, int value) { FFields[f]->SetText(QString::number(value)); }

void TKTColorDialogForm::ShowColorInBarAndArea(TColor color, const THSVTriple& hsv)
{
    // The bar's value comes first, then every component it may draw with, then the area. FColor is
    // read back from the area rather than taken from color; the RGB and hex handlers overwrite it
    // with the exact colour afterwards.
    const QChar mode = Mode();
    FBar->SetMode(mode);
    FBar->SetValue(BarValueFor(color));
    FBar->SetHue(hsv.H);
    FBar->SetSaturation(hsv.S);
    FBar->SetBrightness(hsv.V);
    FBar->SetRed(R(color));
    FBar->SetGreen(G(color));
    FBar->SetBlue(B(color));
    FAlphaBar->SetColor(color);
    if (mode == u'H' || mode == u'S' || mode == u'V')
        FArea->SetColorHSV(hsv, mode);
    else
        FArea->SetColorRGB(color, mode);
    FColor = FArea->Color();
}

void TKTColorDialogForm::AreaChanged()
{
    // Restores the earlier value instead of clearing it, so a call that arrives while a handler
    // already holds FUpdating leaves it held. Holding it keeps the field writes below from
    // re-entering the field handlers.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    struct TRestore {
        bool& Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FUpdating, wasUpdating};
    const TColor color = FArea->Color();
    FAlphaBar->SetColor(color);
    FColor = color;
    const QChar mode = FArea->Mode();
    const auto r = [](double v) { return int(std::lround(v)); };
    if (mode == u'H') {
        // In 'H' mode the hue comes from the bar, inverted: bar value 191 → 360 − 269.6 = 90.35 →
        // 90°.
        SetField(fHue, r(360 - FBar->Value() * 360.0 / 255));
        SetField(fSaturation, r(FArea->MarkerSaturation() * 100));
        SetField(fBrightness, r(FArea->MarkerBrightness() * 100));
    } else if (mode == u'S') {
        FBar->SetHue(FArea->MarkerHue());
        FBar->SetBrightness(FArea->MarkerBrightness());
        SetField(fHue, r(FArea->MarkerHue() * 360));
        // The base value is inverted the same way: base 0 → 100%, base 255 → 0%.
        SetField(fSaturation, r(100 - FArea->BaseValue() * 100.0 / 255));
        SetField(fBrightness, r(FArea->MarkerBrightness() * 100));
    } else if (mode == u'V') {
        FBar->SetHue(FArea->MarkerHue());
        FBar->SetSaturation(FArea->MarkerSaturation());
        SetField(fHue, r(FArea->MarkerHue() * 360));
        SetField(fSaturation, r(FArea->MarkerSaturation() * 100));
        SetField(fBrightness, r(100 - FArea->BaseValue() * 100.0 / 255));
    } else {
        // In the RGB modes the bar gets all three channels, and the HSV fields come from a full
        // conversion of the colour.
        FBar->SetRed(FArea->Red());
        FBar->SetGreen(FArea->Green());
        FBar->SetBlue(FArea->Blue());
        const THSVTriple hsv = ColorToHSV(TColorValue(color));
        SetField(fHue, r(hsv.H * 360));
        SetField(fSaturation, r(hsv.S * 100));
        SetField(fBrightness, r(hsv.V * 100));
    }
    // The RGB fields and the hex field are written in every mode.
    SetField(fRed, FArea->Red());
    SetField(fGreen, FArea->Green());
    SetField(fBlue, FArea->Blue());
    FHex->SetText(ColorToHexRGB(TColorValue(color)));
}

void TKTColorDialogForm::ModeClicked(TField f)
{
    // Clicks before Build are ignored. Both controls switch, and then the new mode's field family
    // is read again, so the area places the current colour on its new axes.
    if (!FBuilt)
        return;
    const QChar mode(ModeChars[f]);
    FArea->SetMode(mode);
    FBar->SetMode(mode);
    if (f <= fBrightness)
        HsvFieldChanged();
    else
        RgbFieldChanged();
}

void TKTColorDialogForm::HsvFieldChanged()
{
    if (FUpdating || !FBuilt)
        return;
    TFlagScope guard(FUpdating);
    // The area's handler is detached so the area's own change does not call AreaChanged. TReattach
    // puts it back however the function ends, including on an exception.
    const auto handler = FArea->OnChange;
    FArea->OnChange = nullptr;
    struct TReattach {
        TKTColorPickerRect* Area;
        std::function<void(TObject*)> Handler;
        ~TReattach() { Area->OnChange = Handler; }
    } reattach{FArea, handler};
    THSVTriple hsv;
    // C++ % keeps the sign: −90 gives −0.25, which becomes 0.75 (270°); 450 wraps to 90 → 0.25.
    hsv.H = float(FieldInteger(FFields[fHue]->Text()) % 360) / 360.0f;
    if (hsv.H < 0)
        hsv.H += 1;
    // Saturation and brightness are clamped: 150 becomes 1, and −20 becomes 0.
    hsv.S = std::clamp(FieldInteger(FFields[fSaturation]->Text()) / 100.0f, 0.0f, 1.0f);
    hsv.V = std::clamp(FieldInteger(FFields[fBrightness]->Text()) / 100.0f, 0.0f, 1.0f);
    const TColor color = TColor(HSVToColorF(hsv));
    ShowColorInBarAndArea(color, hsv);
    // FUpdating is still held, so these writes reach RgbFieldChanged and HexChanged only to return
    // early.
    SetField(fRed, FArea->Red());
    SetField(fGreen, FArea->Green());
    SetField(fBlue, FArea->Blue());
    FHex->SetText(ColorToHexRGB(TColorValue(FArea->Color())));
}

void TKTColorDialogForm::RgbFieldChanged()
{
    if (FUpdating || !FBuilt)
        return;
    // The guard is cleared however the handler ends: a failed conversion must not leave every
    // field deaf until the colour area is touched.
    TFlagScope guard(FUpdating);
    const auto handler = FArea->OnChange;
    FArea->OnChange = nullptr;
    struct TReattach {
        TKTColorPickerRect* Area;
        std::function<void(TObject*)> Handler;
        ~TReattach() { Area->OnChange = Handler; }
    } reattach{FArea, handler};
    // ChannelOf may throw EConvertError; the guard and TReattach still unwind.
    const TColor color = TColor(RGBTripleToColor(ChannelOf(FFields[fRed]->Text()), ChannelOf(FFields[fGreen]->Text()),
                                                 ChannelOf(FFields[fBlue]->Text())));
    const THSVTriple hsv = ColorToHSV(TColorValue(color));
    ShowColorInBarAndArea(color, hsv);
    // Overrides the area's read-back with the exact colour typed.
    FColor = color;
    SetField(fHue, int(std::lround(hsv.H * 360)));
    SetField(fSaturation, int(std::lround(hsv.S * 100)));
    SetField(fBrightness, int(std::lround(hsv.V * 100)));
    // An oversized value shows as the limit it was taken as.
    for (TField f : {fRed, fGreen, fBlue}) {
        const uint8_t channel = f == fRed ? R(color) : f == fGreen ? G(color) : B(color);
        // "300" was read as 255, so the field is rewritten to "255". An empty field counts as 0
        // but stays empty, and "007" matches 7 and stays as typed.
        if (FieldInteger(FFields[f]->Text()) != channel && !FFields[f]->Text().trimmed().isEmpty())
            SetField(f, channel);
    }
    FHex->SetText(ColorToHexRGB(TColorValue(color)));
}

void TKTColorDialogForm::HexChanged()
{
    if (FUpdating || !FBuilt)
        return;
    TFlagScope guard(FUpdating);
    const auto handler = FArea->OnChange;
    FArea->OnChange = nullptr;
    struct TReattach {
        TKTColorPickerRect* Area;
        std::function<void(TObject*)> Handler;
        ~TReattach() { Area->OnChange = Handler; }
    } reattach{FArea, handler};
    // The mask keeps only the 24 colour bits: 0x1FFFFFFF would become 0xFFFFFF.
    const TColor color = TColor(HexToColor(FHex->Text()) & 0xFFFFFF);
    const THSVTriple hsv = ColorToHSV(TColorValue(color));
    ShowColorInBarAndArea(color, hsv);
    FColor = color;
    SetField(fHue, int(std::lround(hsv.H * 360)));
    SetField(fSaturation, int(std::lround(hsv.S * 100)));
    SetField(fBrightness, int(std::lround(hsv.V * 100)));
    // The hex field itself is not rewritten, so the text stays exactly as typed.
    SetField(fRed, R(color));
    SetField(fGreen, G(color));
    SetField(fBlue, B(color));
}

void TKTColorDialogForm::FrameAround(TShape* frame, TColorField* slot)
{
    // The frame sits 2 pixels outside the slot on each side.
    frame->SetBounds(slot->Left() - 2, slot->Top() - 2, slot->Width() + 4, slot->Height() + 4);
    frame->SetVisible(true);
}

void TKTColorDialogForm::SlotClicked(int index)
{
    TColorField* slot = FSlots[size_t(index)];
    // The colour goes in through the hex field, so HexChanged moves every control. The clicked
    // slot also becomes the one Add writes next.
    FHex->SetText(ColorToHexRGB(TColorValue(slot->Color())));
    SetAlpha(slot->Alpha());
    FNextSlot = index;
    FrameAround(FSelectionFrame, slot);
}

void TKTColorDialogForm::AddClicked()
{
    TColorField* slot = FSlots[size_t(FNextSlot)];
    // Add stores the hex field's colour, not FColor, then moves on round 0..15: after slot 15
    // comes slot 0, and the dotted frame follows.
    slot->SetColor(TColor(HexToColor(FHex->Text()) & 0xFFFFFF));
    slot->SetAlpha(FAlphaBar->Alpha());
    FNextSlot = (FNextSlot + 1) % 16;
    FrameAround(FNextFrame, FSlots[size_t(FNextSlot)]);
}

TModalResult TKTColorDialogForm::ShowModal()
{
    Build();
    FSelectionFrame->SetVisible(false);
    const QString hex = ColorToHexRGB(TColorValue(FColor));
    // Calls HexChanged directly when the text already matches, so the controls are refreshed from
    // FColor without relying on a change event for identical text.
    if (FHex->Text() == hex)
        HexChanged();
    else
        FHex->SetText(hex);
    FOldNew->SetOldColor(FColor);
    // With alpha disabled, the old colour is shown opaque.
    FOldNew->SetOldAlpha(FEnableAlpha ? FAlphaBar->Alpha() : 255);
    FOldNew->SetColor(FColor);
    FOldNew->SetAlpha(FAlphaBar->Alpha());
    // Each slot's current colour is the default, so a missing key keeps it. The store is written
    // back only after OK.
    if (FColorStore)
        for (int i = 0; i < 16; ++i)
            FSlots[size_t(i)]->SetColor(FColorStore->ReadInteger(QStringLiteral("Colors"), QStringLiteral("Color%1").arg(i),
                                                                 FSlots[size_t(i)]->Color()));
    const TModalResult result = inherited::ShowModal();
    if (FColorStore && result == 1)
        for (int i = 0; i < 16; ++i)
            FColorStore->WriteInteger(QStringLiteral("Colors"), QStringLiteral("Color%1").arg(i), FSlots[size_t(i)]->Color());
    // Read from the hex field after the form closes, whatever the result, Cancel included.
    FColor = TColor(HexToColor(FHex->Text()) & 0xFFFFFF);
    return result;
}

bool TKTColorDialogForm::Execute()
{
    SetPopupMode(pmAuto);
    return ShowModal() == 1;
}

// --- TKTColorDialog ---

TKTColorDialog::TKTColorDialog(TComponent* owner) : TComponent(owner) { FFavorites.fill(ColorNotSet); }

TColor TKTColorDialog::GetFavoriteColors(int index) const
{
    return index < 0 || index > 15 ? ColorNotSet : FFavorites[size_t(index)];
}

void TKTColorDialog::SetFavoriteColors(int index, TColor color)
{
    if (index >= 0 && index <= 15)
        FFavorites[size_t(index)] = color;
}

bool TKTColorDialog::Execute()
{
    // A test answer, when one exists, replaces the form. A non-OK answer returns false and leaves
    // FColor unchanged.
    TShownDialog shown;
    shown.Kind = TDialogKind::Color;
    shown.Caption = FCaption;
    shown.Color = uint32_t(FColor);
    TDialogAnswer answer;
    if (TDialogAnswers::Answer(shown, answer)) {
        if (answer.ModalResult != 1)
            return false;
        FColor = TColor(answer.Color);
        return true;
    }
    // The form is owned here and destroyed when Execute returns.
    std::unique_ptr<TKTColorDialogForm> form(TForm::CreateNew<TKTColorDialogForm>(this));
    form->SetEnableAlpha(FEnableAlpha);
    form->SetColor(FColor);
    form->SetAlpha(FAlpha);
    form->SetCaption(FCaption);
    form->SetPopupMode(pmAuto);
    form->SetColorStore(FColorStore);
    // Only favourites that were set override the form's default slot colours.
    for (int i = 0; i < 16; ++i)
        if (FFavorites[size_t(i)] != ColorNotSet)
            form->SetFavoriteColors(i, FFavorites[size_t(i)]);
    const bool ok = form->ShowModal() == 1;
    // Settings are copied back only on OK; after Cancel the component keeps its earlier values.
    if (ok) {
        FColor = form->Color();
        FAlpha = form->Alpha();
        FCaption = form->Caption();
        FEnableAlpha = form->EnableAlpha();
    }
    return ok;
}
