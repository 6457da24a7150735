#include "Compat/Dialogs/ShortCutTexts.h"

#include "Platform/Ui/Input.h"

#include <QKeySequence>

TShortCut TextToShortCut(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    // A lone "+" is the plus key, not a separator.
    const QKeySequence seq = t == QStringLiteral("+") ? QKeySequence(Qt::Key_Plus)
                                                      : QKeySequence::fromString(t, QKeySequence::PortableText);
    if (seq.count() != 1)
        return 0;
    const QKeyCombination combo = seq[0];
    const int vk = Ui::VirtualKeyFromQtKey(int(combo.key()) | int(combo.keyboardModifiers() & Qt::KeypadModifier));
    if (vk == 0)
        return 0;
    TShortCut result = TShortCut(vk);
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        result |= scShift;
    if (mods & Qt::ControlModifier)
        result |= scCtrl;
    if (mods & Qt::AltModifier)
        result |= scAlt;
    if (mods & Qt::MetaModifier)
        result |= scCommand;
    return result;
}

QString ShortCutToText(TShortCut shortCut)
{
    const int combined = Ui::QtKeyFromVirtualKey(shortCut & 0xFF);
    if (combined == 0)
        return {};
    const int key = combined & ~int(Qt::KeyboardModifierMask);
    Qt::KeyboardModifiers mods = Qt::KeyboardModifiers(combined & int(Qt::KeypadModifier));
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (shortCut & scCommand)
        mods |= Qt::MetaModifier;
    const QKeyCombination combo(mods, Qt::Key(key));
    const QString text = QKeySequence(combo).toString(QKeySequence::PortableText);
    // Qt has no name for some keys (the right Super key): their "text" reads as nothing.
    const QKeySequence back = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (back.count() != 1 || back[0] != combo)
        return {};
    return text;
}
