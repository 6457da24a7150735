/*
 * Strips and finds caption accelerator marks, declares the shared published properties, and holds
 * the base behaviour of the content object, the text control and the list control. The text
 * control funnels every change of text settings, font or caption into Change, which calls
 * DoChanged once and by default only repaints. Change does nothing while loading, so Loaded runs
 * it a final time. The content object realigns itself and then its parent container, with a flag
 * that stops the two realignments from calling each other without end.
 */
#include "Compat/Controls/TextControls.h"

#include "Compat/Controls/Forms.h"

// ---- accelerators ----

QString StripAccelChars(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A single "&" is dropped, and so is one at the very end. "&&" keeps one "&": "&&Save &As"
        // becomes "&Save As".
        if (caption[i] == u'&') {
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The last single "&" wins: "&File &Open" gives "O", while "a&&b" and a caption ending in a lone
// "&" give no key from that mark.
QString GetHotkey(const QString& caption)
{
    QString key;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (i + 1 < caption.size() && caption[i + 1] == u'&') {
            ++i; // a literal ampersand
            continue;
        }
        if (i + 1 < caption.size())
            key = caption.mid(i + 1, 1);
    }
    return key;
}

// Passes the character's UTF-16 code to the IsAccel overload that takes a uint16_t.
bool IsAccel(QChar ch, const QString& caption) { return IsAccel(uint16_t(ch.unicode()), caption); }

// ---- published properties ----

void DeclareControlBounds(TPropertyList& p)
{
    p.Integer("Left", &TVclControl::Left, &TVclControl::SetLeft);
    p.Integer("Top", &TVclControl::Top, &TVclControl::SetTop);
    p.Integer("Width", &TVclControl::Width, &TVclControl::SetWidth);
    p.Integer("Height", &TVclControl::Height, &TVclControl::SetHeight);
    p.Boolean("Enabled", &TVclControl::Enabled, &TVclControl::SetEnabled).Default(true);
    p.Boolean("Visible", &TVclControl::Visible, &TVclControl::SetVisible).Default(true);
}

void DeclareTabStop(TPropertyList& p)
{
    p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
}

// ---- content object ----

TWinControlContent::TWinControlContent(TComponent* owner) : TWinControl(owner)
{
    FIsStyledControl = true;
    SetParentBackground(true);
}

void TWinControlContent::Loaded() { inherited::Loaded(); }

void TWinControlContent::Realign()
{
    // The inherited realignment is skipped when there is no parent or the parent is still loading.
    Ui::TControl* parent = Parent();
    if (parent && !(parent->ComponentState() & csLoading))
        inherited::Realign();
    if (!parent || FParentAligning || Loading())
        return;
    // The flag stops the parent's realignment from coming back into this one. It is cleared on
    // both the normal and the exception path, so later realignments still reach the parent.
    FParentAligning = true;
    try {
        parent->Realign();
    } catch (...) {
        FParentAligning = false;
        throw;
    }
    FParentAligning = false;
}

void TWinControlContent::Changed() { Perform(CM_CHANGED, 0, LPARAM(this)); }

// ---- text control ----

TCustomTextControl::TCustomTextControl(TComponent* owner) : TCustomControl(owner)
{
    // Quiet while the fields are set; a derived constructor may run Change afterwards.
    FIsChanging = true;
    // Any font change also runs Change, so the caption is repainted with the new font.
    Font().OnChange = [this](TObject* sender) {
        FontChanged(sender);
        Change();
    };
    FIsChanging = false;
}

void TCustomTextControl::Dispatch(TMessage& m)
{
    inherited::Dispatch(m);
    // A new caption repaints through Change once the inherited handling has run.
    if (m.Msg == CM_TEXTCHANGED)
        Change();
}

void TCustomTextControl::Loaded()
{
    inherited::Loaded();
    // Change is suppressed while csLoading is set, so this is the first change that takes effect
    // after the component is read.
    Change();
}

QString TCustomTextControl::ToString() const
{
    // For example "TGroupBox 'Options'", with the caption as stored, accelerator marks included.
    return QStringLiteral("%1 '%2'").arg(ClassType()->ClassName(), Caption());
}

void TCustomTextControl::SetTextSettings(const Ui::TTextSettings& v)
{
    // Equal settings return early: no Change and no repaint.
    if (v == FTextSettings)
        return;
    FTextSettings = v;
    Change();
}

Ui::TTextSettings TCustomTextControl::ResultingTextSettings() const
{
    Ui::TTextSettings s = FTextSettings;
    // The VCL font decides family, size and colour of the painted caption.
    s.Font.Family = FFont->Name();
    s.Font.Size = float(FFont->Size());
    // The alpha byte is forced to 0xFF, so the painted caption is always opaque.
    s.FontColor = 0xFF000000u | ColorToRGB(FFont->Color());
    return s;
}

void TCustomTextControl::SetTextAlign(Ui::TTextAlign v)
{
    // Each single-field setter goes through SetTextSettings, so it gets the equality check, any
    // override and the Change call.
    Ui::TTextSettings s = FTextSettings;
    s.HorzAlign = v;
    SetTextSettings(s);
}

void TCustomTextControl::SetVertTextAlign(Ui::TTextAlign v)
{
    Ui::TTextSettings s = FTextSettings;
    s.VertAlign = v;
    SetTextSettings(s);
}

void TCustomTextControl::SetWordWrap(bool v)
{
    Ui::TTextSettings s = FTextSettings;
    s.WordWrap = v;
    SetTextSettings(s);
}

void TCustomTextControl::SetTrimming(Ui::TTextTrimming v)
{
    Ui::TTextSettings s = FTextSettings;
    s.Trimming = v;
    SetTextSettings(s);
}

QString TCustomTextControl::DisplayText() const { return StripAccelChars(Caption()); }

void TCustomTextControl::Change()
{
    // Change also does nothing while already inside DoChanged, so a DoChanged that changes
    // settings again does not recurse.
    if (FIsChanging || (ComponentState() & (csLoading | csDestroying)))
        return;
    FIsChanging = true;
    try {
        DoChanged();
    } catch (...) {
        // The flag is cleared before rethrowing; otherwise every later Change would be ignored.
        FIsChanging = false;
        throw;
    }
    FIsChanging = false;
}

void TCustomTextControl::DoChanged() { Invalidate(); }

// ---- list control ----

void TCustomListControl::MoveSelection(TCustomListControl* destination)
{
    // The copy must come first, because deleting first would leave no selection to copy.
    CopySelection(destination);
    DeleteSelected();
}
