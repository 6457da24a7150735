/*
 * Wraps hosted Qt line and plain-text editors as VCL-style edit and memo controls, each owning its
 * editor through a TNativeWidgetHost. The host's OnKeyRouted hook decides, key by key, whether the
 * routed VCL handling has consumed a key or the editor should process it. The single-line edit
 * inserts typed text itself in KeyPress after FilterEditChar applies case and digit rules. It
 * marks a change as pending and raises OnChange once through NotifyPendingChange, from setters, on
 * exit or from TCustomEdit's typing handler. The memo instead raises OnChange on every textChanged
 * signal.
 */
#include "Compat/Controls/Edits.h"

#include "Compat/Graphics/Colors.h"
#include "Platform/Ui/HostedWidgets.h"

#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace {

const TEnumNames& CharCaseNames()
{
    // Built once on first use and shared by the CharCase property of both TEdit and TMemo.
    static const TEnumNames names(QStringLiteral("TEditCharCase"),
                                  {QStringLiteral("ecNormal"), QStringLiteral("ecUpperCase"), QStringLiteral("ecLowerCase")});
    return names;
}
const TEnumNames& ScrollStyleNames()
{
    static const TEnumNames names(QStringLiteral("TScrollStyle"), {QStringLiteral("ssNone"), QStringLiteral("ssHorizontal"),
                                                                    QStringLiteral("ssVertical"), QStringLiteral("ssBoth")});
    return names;
}

// A character that is text (not a control character).
bool IsTextChar(QChar c) { return !c.isNull() && c.unicode() >= 32 && c.unicode() != 127; }

} // namespace

// Case mapping runs first, so the digit filter sees the mapped character. With numbersOnly, every
// non-digit except Backspace (#8) becomes #0, which the edit's KeyPress treats as a dropped key.
// Example: 'a' with ecUpperCase gives 'A', and numbersOnly then turns it into #0. Where the case
// mapping yields several characters only the first is kept, so 'ß' upper-cased gives 'S'.
QChar FilterEditChar(QChar key, TEditCharCase charCase, bool numbersOnly)
{
    if (charCase == ecUpperCase)
        key = QString(key).toUpper().at(0);
    else if (charCase == ecLowerCase)
        key = QString(key).toLower().at(0);
    if (numbersOnly && key != QChar(8) && (key < u'0' || key > u'9'))
        key = QChar();
    return key;
}

// ---- the single-line edit ----

TFMXCustomEdit::TFMXCustomEdit(TComponent* owner) : TWinControl(owner)
{
    FEdit = new QLineEdit();
    FEdit->setFrame(true);
    FHost = std::make_unique<Ui::TNativeWidgetHost>(this, FEdit);
    // Returns true to keep the key from the editor; a key release is kept only when the routing
    // zeroed the key.
    FHost->OnKeyRouted = [](QKeyEvent*, bool down, uint16_t key, QChar, QChar typed) {
        if (!down)
            return key == 0;
        // Text and Backspace were handled by KeyPress (inserted, filtered or dropped).
        if (IsTextChar(typed) || typed == QChar(8))
            return true;
        // What the routing left (arrows, Delete, Home, the clipboard keys) is the edit's own.
        return key == 0;
    };
    QObject::connect(FEdit, &QLineEdit::textEdited, FEdit, [this] { Typed(); });
    SetMaxLength(0);
}

TFMXCustomEdit::~TFMXCustomEdit()
{
    // Disconnecting first stops the textEdited handler from reaching Typed on an object that is
    // being destroyed; the host is then released while FEdit is still set.
    QObject::disconnect(FEdit, nullptr, FEdit, nullptr);
    FHost.reset();
}

void TFMXCustomEdit::Dispatch(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        // Arrows and characters are claimed, but Tab and Return are not, so those stay with the
        // dialog's navigation.
        m.Result = DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        return;
    }
    inherited::Dispatch(m);
}

QString TFMXCustomEdit::Text() const { return FEdit->text(); }

void TFMXCustomEdit::SetText(const QString& v)
{
    // Setting the same text changes nothing and raises no OnChange.
    if (v == FEdit->text())
        return;
    FEdit->setText(v);
    // The change is marked before notifying, so OnChange fires at once, or stays pending while the
    // component is loading.
    FChangePending = true;
    NotifyPendingChange();
}

void TFMXCustomEdit::SetTextSettings(const Ui::TTextSettings& v)
{
    FTextSettings = v;
    QFont f = FEdit->font();
    // An empty family or a non-positive size keeps the editor's current value for that part of the
    // font.
    if (!v.Font.Family.isEmpty())
        f.setFamily(v.Font.Family);
    if (v.Font.Size > 0)
        f.setPointSizeF(v.Font.Size);
    FEdit->setFont(f);
    QPalette p = FEdit->palette();
    // fromRgba reads FontColor as #AARRGGBB, which is why callers OR in 0xFF000000 for an opaque
    // colour.
    p.setColor(QPalette::Text, QColor::fromRgba(v.FontColor));
    FEdit->setPalette(p);
}

int32_t TFMXCustomEdit::SelStart() const
{
    // With a selection, this is its left end whichever side the caret is on; without one, it is
    // the caret.
    return FEdit->hasSelectedText() ? int32_t(FEdit->selectionStart()) : int32_t(FEdit->cursorPosition());
}

void TFMXCustomEdit::SetSelStart(int32_t v)
{
    FEdit->setCursorPosition(std::clamp<int32_t>(v, 0, int32_t(FEdit->text().size())));
    // FSelectionLeft marks a selection made leftwards by SetSelLength, and any new caret position
    // clears it.
    FSelectionLeft = false;
}

int32_t TFMXCustomEdit::SelLength() const { return int32_t(FEdit->selectionLength()); }

void TFMXCustomEdit::SetSelLength(int32_t v)
{
    const int32_t start = SelStart();
    const int32_t size = int32_t(FEdit->text().size());
    if (v >= 0) {
        // Example: with a 5-character text, start 2 and v 10 select the 3 characters that are
        // left.
        FEdit->setSelection(start, std::min(v, size - start));
        FSelectionLeft = false;
    } else {
        // The caret ends at the left end.
        const int32_t n = std::min(-v, start);
        FEdit->setSelection(start, -n);
        FSelectionLeft = n > 0;
    }
}

QString TFMXCustomEdit::SelText() const { return FEdit->selectedText(); }

void TFMXCustomEdit::DeleteSelection()
{
    // Read-only edits and an empty selection leave the text and the pending flag untouched.
    if (ReadOnly() || !FEdit->hasSelectedText())
        return;
    const int start = FEdit->selectionStart();
    QString t = FEdit->text();
    t.remove(start, FEdit->selectionLength());
    FEdit->setText(t);
    FEdit->setCursorPosition(start);
    FChangePending = true;
    NotifyPendingChange();
}

void TFMXCustomEdit::ReplaceRange(int32_t start, int32_t length, const QString& text)
{
    const QString old = FEdit->text();
    const int64_t size = old.size();
    int64_t from = start, count = length;
    // A negative length counts leftwards from start: start 5 with length -2 becomes from 3, count
    // 2.
    if (count < 0) {
        from += count;
        count = -count;
    }
    from = std::clamp<int64_t>(from, 0, size);
    count = std::clamp<int64_t>(count, 0, size - from);
    QString inserted = text;
    // A limit keeps what fits of the new text.
    if (FMaxLength > 0)
        inserted.truncate(std::max<qsizetype>(0, FMaxLength - (size - count)));
    const QString updated = old.left(from) + inserted + old.mid(from + count);
    // Unchanged text raises nothing and leaves the caret where it was.
    if (updated == old)
        return;
    FEdit->setText(updated);
    FEdit->setCursorPosition(int(from + inserted.size()));
    FChangePending = true;
    NotifyPendingChange();
}

bool TFMXCustomEdit::Password() const { return FEdit->echoMode() == QLineEdit::Password; }

void TFMXCustomEdit::SetPassword(bool v) { FEdit->setEchoMode(v ? QLineEdit::Password : QLineEdit::Normal); }

void TFMXCustomEdit::SetMaxLength(int32_t v)
{
    FMaxLength = std::max(v, 0);
    // Zero, or a negative value clamped to zero, means no limit of its own, but the editor is
    // given 32767 as its cap.
    FEdit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

bool TFMXCustomEdit::ReadOnly() const { return FEdit->isReadOnly(); }

void TFMXCustomEdit::SetReadOnly(bool v) { FEdit->setReadOnly(v); }

void TFMXCustomEdit::NotifyPendingChange()
{
    // While loading, the flag stays set, so the first notify after loading sends the single
    // OnChange.
    if (!FChangePending || Loading())
        return;
    FChangePending = false;
    if (OnChange)
        OnChange(this);
}

// Typing only marks the change; OnTyping fires at once, while OnChange waits for
// NotifyPendingChange.
void TFMXCustomEdit::Typed()
{
    FChangePending = true;
    if (OnTyping)
        OnTyping(this);
}

void TFMXCustomEdit::KeyPress(QChar& key)
{
    // The base KeyPress may change the key or clear it to #0. The edit then inserts the character
    // itself, which is why the key routing keeps text and Backspace from the editor. Comparing the
    // text before and after skips Typed when a length limit or an empty field leaves the text
    // unchanged.
    inherited::KeyPress(key);
    if (key.isNull() || ReadOnly())
        return;
    if (key == QChar(8)) {
        const QString before = FEdit->text();
        FEdit->backspace();
        if (FEdit->text() != before)
            Typed();
    } else if (IsTextChar(key)) {
        const QString before = FEdit->text();
        FEdit->insert(QString(key));
        if (FEdit->text() != before)
            Typed();
    }
}

void TFMXCustomEdit::DoEnter()
{
    inherited::DoEnter();
    if (FAutoSelect)
        FEdit->selectAll();
}

void TFMXCustomEdit::DoExit()
{
    // Pending typed changes are reported before the base exit handling runs.
    NotifyPendingChange();
    inherited::DoExit();
}

TCustomEdit::TCustomEdit(TComponent* owner) : TFMXCustomEdit(owner)
{
    SetStyledSettings(0);
    FControlStyle = csClickEvents | csSetCaption | csDoubleClicks | csFixedHeight | csPannable;
    if (!NewStyleControls())
        FControlStyle |= csFramed;
    SetBounds(0, 0, 121, 21);
    Ui::TTextSettings s = TextSettings();
    s.Font.Family = Font().Name();
    s.Font.Size = float(Font().Size());
    s.FontColor = 0xFF000000u | ColorToRGB(Font().Color());
    SetTextSettings(s);
    SetTabStop(true);
    SetParentColor(false);
    // Every user edit reaches TypingHandler through OnTyping; assigning another OnTyping replaces
    // this one.
    OnTyping = [this](TObject*) { TypingHandler(); };
}

void TCustomEdit::Dispatch(TMessage& m)
{
    inherited::Dispatch(m);
    // A font change is copied into the editor's text settings the same way as in the constructor.
    if (m.Msg == CM_FONTCHANGED) {
        Ui::TTextSettings s = TextSettings();
        s.Font.Family = Font().Name();
        s.Font.Size = float(Font().Size());
        s.FontColor = 0xFF000000u | ColorToRGB(Font().Color());
        SetTextSettings(s);
    }
}

void TCustomEdit::KeyPress(QChar& key)
{
    // Filtering comes before the base chain, so the character inserted is already case-mapped or
    // dropped.
    key = FilterEditChar(key, FCharCase, FNumbersOnly);
    inherited::KeyPress(key);
}

void TCustomEdit::TypingHandler()
{
    const QString now = Text();
    // Text equal to the last typing event's raises nothing here, and the change stays pending
    // until exit.
    if (now != FPreviousText)
        NotifyPendingChange();
    FPreviousText = now;
}

// Only on or off is kept: any non-null character turns password mode on, and reading always gives
// '*' back.
QChar TCustomEdit::PasswordChar() const { return Password() ? QChar(u'*') : QChar(); }

void TCustomEdit::SetPasswordChar(QChar v) { SetPassword(!v.isNull()); }

void TCustomEdit::SetSelText(const QString& v)
{
    // The old start and length are restored after the replace, so the selection keeps its span:
    // with 2 characters selected, inserting "xyz" leaves 2 characters selected from the same
    // start.
    const int32_t start = SelStart(), length = SelLength();
    ReplaceRange(start, length, v);
    SetSelStart(start);
    SetSelLength(length);
}

void TEdit::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    DeclareTabStop(p);
    p.String("Text", &TEdit::Text, &TEdit::SetText);
    p.Boolean("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(true);
    p.Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
    p.Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false);
    p.Enum("CharCase", &TEdit::CharCase, &TEdit::SetCharCase, CharCaseNames()).Default(ecNormal);
    p.Boolean("NumbersOnly", &TEdit::NumbersOnly, &TEdit::SetNumbersOnly).Default(false);
    // The default #0 matches password mode off.
    p.Char("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(0);
    p.String("TextHint", &TEdit::TextHint, &TEdit::SetTextHint);
    p.Method("OnChange", &TEdit::OnChange);
    p.Method("OnKeyPress", &TVclControl::OnKeyPress);
}

// ---- the memo ----

TCustomMemo::TCustomMemo(TComponent* owner) : TWinControl(owner)
{
    FMemo = new QPlainTextEdit();
    FHost = std::make_unique<Ui::TNativeWidgetHost>(this, FMemo);
    // A changed character is inserted by the memo itself, unless it is read-only or the character
    // is #0, and is kept from the editor. Unchanged typed text always goes to the editor, and
    // other keys go to it unless the routing zeroed them.
    FHost->OnKeyRouted = [this](QKeyEvent*, bool down, uint16_t key, QChar ch, QChar typed) {
        if (!down)
            return key == 0;
        if (!typed.isNull() && ch != typed) {
            // The key press changed the character: the memo gets the new one (#0: none).
            if (IsTextChar(ch) && !FMemo->isReadOnly())
                FMemo->insertPlainText(QString(ch));
            return true;
        }
        return key == 0 && !IsTextChar(typed);
    };
    FHost->OnMouseReleased = [this] {
        if (OnClick)
            OnClick(this);
    };
    // Every text change, including SetText and SetSelText, raises OnChange at once, with no
    // pending flag as in the edit.
    QObject::connect(FMemo, &QPlainTextEdit::textChanged, FMemo, [this] { Change(); });
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
}

TCustomMemo::~TCustomMemo()
{
    QObject::disconnect(FMemo, nullptr, FMemo, nullptr);
    FHost.reset();
}

void TCustomMemo::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_GETDLGCODE:
        inherited::Dispatch(m);
        // The base result is overwritten, not merged; without WantReturns the all-keys flag is
        // dropped, leaving Return to the dialog.
        m.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_HASSETSEL | DLGC_WANTCHARS;
        if (FWantTabs)
            m.Result |= DLGC_WANTTAB;
        if (!FWantReturns)
            m.Result &= ~LRESULT(DLGC_WANTALLKEYS);
        return;
    case CM_TEXTCHANGED:
        inherited::Dispatch(m);
        // Caption is copied into the memo only when it differs, which avoids a needless reset and
        // an extra OnChange.
        if (FMemo->toPlainText() != Caption())
            FMemo->setPlainText(Caption());
        return;
    default: inherited::Dispatch(m);
    }
}

void TCustomMemo::KeyPress(QChar& key)
{
    inherited::KeyPress(key);
    key = FilterEditChar(key, FCharCase, FNumbersOnly);
}

void TCustomMemo::SetFocus()
{
    if (FMemo && VclCanFocus())
        FMemo->setFocus(Qt::OtherFocusReason);
    else
        inherited::SetFocus();
}

QString TCustomMemo::Text() const { return FMemo->toPlainText(); }

void TCustomMemo::SetText(const QString& v)
{
    if (v != FMemo->toPlainText())
        FMemo->setPlainText(v);
}

// Splitting on '\n' gives one empty line for an empty memo, and a trailing newline gives an empty
// last line.
QStringList TCustomMemo::Lines() const { return FMemo->toPlainText().split(u'\n'); }

void TCustomMemo::SetLines(const QStringList& v) { SetText(v.join(u'\n')); }

bool TCustomMemo::ReadOnly() const { return FMemo->isReadOnly(); }

void TCustomMemo::SetReadOnly(bool v) { FMemo->setReadOnly(v); }

int32_t TCustomMemo::SelStart() const { return int32_t(FMemo->textCursor().selectionStart()); }

void TCustomMemo::SetSelStart(int32_t v)
{
    QTextCursor c = FMemo->textCursor();
    c.setPosition(std::clamp<int32_t>(v, 0, int32_t(FMemo->toPlainText().size())));
    FMemo->setTextCursor(c);
}

int32_t TCustomMemo::SelLength() const
{
    const QTextCursor c = FMemo->textCursor();
    return int32_t(c.selectionEnd() - c.selectionStart());
}

void TCustomMemo::SetSelLength(int32_t v)
{
    QTextCursor c = FMemo->textCursor();
    // The selection is anchored at the left end of the current one, and a negative v selects
    // leftwards: start 5 with v -2 selects 3 to 5.
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(std::clamp<int>(start + v, 0, int(FMemo->toPlainText().size())), QTextCursor::KeepAnchor);
    FMemo->setTextCursor(c);
}

// QTextCursor separates paragraphs with U+2029, which is turned back into '\n'.
QString TCustomMemo::SelText() const { return FMemo->textCursor().selectedText().replace(QChar(0x2029), u'\n'); }

void TCustomMemo::SetSelText(const QString& v)
{
    const QString text = FMemo->toPlainText();
    const int32_t start = std::clamp<int32_t>(SelStart(), 0, int32_t(text.size()));
    const int32_t length = std::clamp<int32_t>(SelLength(), 0, int32_t(text.size()) - start);
    // The whole text is replaced, and the caret ends after the inserted text with no selection,
    // unlike TCustomEdit::SetSelText.
    FMemo->setPlainText(text.left(start) + v + text.mid(start + length));
    SetSelStart(start + int32_t(v.size()));
}

bool TCustomMemo::WordWrap() const { return FMemo->lineWrapMode() != QPlainTextEdit::NoWrap; }

void TCustomMemo::SetWordWrap(bool v) { FMemo->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap); }

TPoint TCustomMemo::GetCaretPos() const
{
    const QTextCursor c = FMemo->textCursor();
    // x is the column within the paragraph and y the paragraph index, so wrapped lines of one
    // paragraph share a y.
    return {c.positionInBlock(), c.blockNumber()};
}

void TCustomMemo::ClearSelection() { FMemo->textCursor().removeSelectedText(); }
void TCustomMemo::CopyToClipboard() { FMemo->copy(); }
void TCustomMemo::CutToClipboard() { FMemo->cut(); }
void TCustomMemo::PasteFromClipboard() { FMemo->paste(); }
void TCustomMemo::SelectAll() { FMemo->selectAll(); }

void TCustomMemo::Change()
{
    if (OnChange)
        OnChange(this);
}

void TMemo::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    DeclareTabStop(p);
    p.String("Text", &TMemo::Text, &TMemo::SetText);
    p.Integer("MaxLength", &TMemo::MaxLength, &TMemo::SetMaxLength).Default(0);
    p.Boolean("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly).Default(false);
    // The default true matches the WidgetWidth wrap mode set in the constructor.
    p.Boolean("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap).Default(true);
    p.Enum("CharCase", &TMemo::CharCase, &TMemo::SetCharCase, CharCaseNames()).Default(ecNormal);
    p.Boolean("NumbersOnly", &TMemo::NumbersOnly, &TMemo::SetNumbersOnly).Default(false);
    p.Enum("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars, ScrollStyleNames()).Default(ssNone);
    p.Method("OnChange", &TMemo::OnChange);
    p.Method("OnClick", &Ui::TControl::OnClick);
    p.Method("OnKeyPress", &TVclControl::OnKeyPress);
}
