// The run-time library's process-wide format settings: the separators that number, size and
// time texts use, taken from the user's locale.
#pragma once

#include <QChar>

// Separators of the default format settings. Read by every formatting call; set once at start
// (from the user's locale) and by tests. Not synchronised: change it only before threads start.
struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar TimeSeparator = u':';
};

// The default format settings, initialised from the system locale on first use.
TFormatSettings& FormatSettings();
// The separators the system locale names (what FormatSettings() starts with).
TFormatSettings LocaleFormatSettings();
