/*
 * Handles '&' hotkey markers in captions: removes them, compares captions without them, and
 * inserts a hotkey either as a plain '&' or, for CJK text, as a "(&X)" group. Whether the far-east
 * form applies depends on the language of the system locale.
 */
#include "Compat/Dialogs/Hotkeys.h"

#include <QLocale>

bool IsFarEastLocale()
{
    const QLocale::Language lang = QLocale().language();
    return lang == QLocale::Chinese || lang == QLocale::Japanese || lang == QLocale::Korean;
}

QString StripHotkey(const QString& caption)
{
    QString text = caption;
    const bool farEast = IsFarEastLocale();
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].isSurrogate()) {
            i += 2;
            continue;
        }
        if (text[i] != u'&') {
            ++i;
            continue;
        }
        // "(&X)": the whole group goes on a far-east locale.
        if (farEast && i > 0 && text[i - 1] == u'(' && i + 2 < text.size() && text[i + 2] == u')') {
            text.remove(i - 1, 4);
            --i;
            continue;
        }
        text.remove(i, 1);
        // "A&&B" loses the first '&', and i then skips the second, giving "A&B".
        ++i; // the character after the marker stays (the second of "&&")
    }
    return text;
}

bool AnsiSameCaption(const QString& a, const QString& b)
{
    return QString::compare(StripHotkey(a), StripHotkey(b), Qt::CaseInsensitive) == 0;
}

QString InsertHotkeyFarEastFormat(const QString& caption, QChar hotKey, int index)
{
    bool other = false;
    for (QChar c : caption)
        if (c.category() == QChar::Letter_Other || c.category() == QChar::Number_Other)
            other = true;
    QString result = caption;
    if (other) {
        const QString group = QStringLiteral("(&") + hotKey + u')';
        if (result.endsWith(QStringLiteral("...")))
            result.insert(result.size() - 3, group);
        else
            result += group;
    } else if (index > 0) {
        // The index is 1-based, so index 1 puts the '&' before the first character.
        result.insert(index - 1, u'&');
    }
    return result;
}

const QString& HotkeyCandidates()
{
    static const QString candidates = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return candidates;
}
