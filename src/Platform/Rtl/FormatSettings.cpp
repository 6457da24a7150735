/*
 * Builds the run-time library's separators from the system locale and keeps one process-wide copy,
 * created on the first call to FormatSettings() and changed in place through the reference it
 * returns.
 */
#include "Platform/Rtl/FormatSettings.h"

#include <QLocale>
#include <QTime>

TFormatSettings LocaleFormatSettings()
{
    const QLocale locale = QLocale::system();
    TFormatSettings settings;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // A separator the locale spells with more than one UTF-16 unit keeps the default, because each
    // field holds a single QChar.
    if (decimal.size() == 1)
        settings.DecimalSeparator = decimal.at(0);
    if (group.size() == 1)
        settings.ThousandSeparator = group.at(0);
    // The separator between hours and minutes of the locale's short time format.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // The first h or H not followed by another one ends the hour field. For "HH:mm" the scan stops
    // at i = 1 and takes ':'. A quote or a letter there leaves ':'.
    for (qsizetype i = 0; i + 1 < format.size(); ++i) {
        if ((format[i] == u'h' || format[i] == u'H') && format[i + 1] != u'h' && format[i + 1] != u'H') {
            if (format[i + 1] != u'\'' && !format[i + 1].isLetter())
                settings.TimeSeparator = format[i + 1];
            break;
        }
    }
    return settings;
}

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings = LocaleFormatSettings();
    return settings;
}
