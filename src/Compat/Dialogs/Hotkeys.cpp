#include "Compat/Dialogs/Hotkeys.h"

#include <QLocale>
#include <QRegularExpression>

QString StripHotkey(const QString& caption)
{
    QString text = caption;
    const QLocale::Language lang = QLocale().language();
    if (lang == QLocale::Chinese || lang == QLocale::Japanese || lang == QLocale::Korean) {
        static const QRegularExpression group(QStringLiteral("\\(&.\\)"));
        text.remove(group);
    }
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                result += u'&';
                ++i;
            }
            continue;
        }
        result += text[i];
    }
    return result;
}
