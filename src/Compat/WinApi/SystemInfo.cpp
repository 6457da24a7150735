/*
 * Answers Win32 system, locale, message, time and arithmetic queries from Qt: screens come from
 * Ui::Screens, locale data from the system QLocale and dialogs from Ui::MessageDlg. Locale codes
 * move between Windows numbers and language tags through one table, shared by GetUserDefaultLCID,
 * GetLocaleInfo and the Internal lookups. Queries with no answer here throw EQVMACNotImplemented,
 * while bad arguments to supported ones set the last error and return 0 or FALSE_BOOL. The
 * reported system version is 5.1 in GetVersionEx and CheckWin32Version alike.
 */
#include "Compat/WinApi/SystemInfo.h"

#include "Platform/Ui/MessageDialog.h"
#include "Platform/Ui/Screens.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <cstring>

namespace {

// One row of the lookup table: a Windows locale code and its hyphenated tag.
struct TLcidName {
    LCID Lcid;
    const char* Name;
};

// Windows locale codes; a language alone maps to the first entry of its language, so the
// primary locale of each language comes first.
constexpr TLcidName LcidTable[] = {
    {1033, "en-US"}, {2057, "en-GB"}, {3081, "en-AU"}, {4105, "en-CA"}, {5129, "en-NZ"}, {6153, "en-IE"},
    {7177, "en-ZA"}, {13321, "en-PH"}, {1031, "de-DE"}, {2055, "de-CH"}, {3079, "de-AT"}, {4103, "de-LU"},
    {5127, "de-LI"}, {1036, "fr-FR"}, {2060, "fr-BE"}, {3084, "fr-CA"}, {4108, "fr-CH"}, {3082, "es-ES"},
    {2058, "es-MX"}, {11274, "es-AR"}, {13322, "es-CL"}, {1040, "it-IT"}, {2064, "it-CH"}, {1043, "nl-NL"},
    {2067, "nl-BE"}, {1044, "nb-NO"}, {2068, "nn-NO"}, {1030, "da-DK"}, {1053, "sv-SE"}, {1035, "fi-FI"},
    {1045, "pl-PL"}, {1051, "sk-SK"}, {1060, "sl-SI"}, {1055, "tr-TR"}, {1032, "el-GR"}, {1026, "bg-BG"},
    {1046, "pt-BR"}, {2070, "pt-PT"}, {1049, "ru-RU"}, {1058, "uk-UA"}, {1029, "cs-CZ"}, {1038, "hu-HU"},
    {1048, "ro-RO"}, {1050, "hr-HR"}, {1061, "et-EE"}, {1062, "lv-LV"}, {1063, "lt-LT"}, {1041, "ja-JP"},
    {1042, "ko-KR"}, {2052, "zh-CN"}, {1028, "zh-TW"}, {1037, "he-IL"}, {1025, "ar-SA"}, {1054, "th-TH"},
    {1066, "vi-VN"}, {1057, "id-ID"}, {1081, "hi-IN"},
    // The other Windows locale codes, so that a user of any of these locales gets their own code
    // (and with it their paper size) rather than the fallback's.
    {1027, "ca-ES"}, {1034, "es-ES"}, {1039, "is-IS"}, {1047, "rm-CH"}, {1052, "sq-AL"}, {1056, "ur-PK"},
    {1059, "be-BY"}, {1064, "tg-TJ"}, {1065, "fa-IR"}, {1067, "hy-AM"}, {1068, "az-AZ"}, {1069, "eu-ES"},
    {1070, "hsb-DE"}, {1071, "mk-MK"}, {1074, "tn-ZA"}, {1076, "xh-ZA"}, {1077, "zu-ZA"}, {1078, "af-ZA"},
    {1079, "ka-GE"}, {1080, "fo-FO"}, {1082, "mt-MT"}, {1083, "se-NO"}, {1086, "ms-MY"}, {1087, "kk-KZ"},
    {1088, "ky-KG"}, {1089, "sw-KE"}, {1090, "tk-TM"}, {1091, "uz-UZ"}, {1092, "tt-RU"}, {1093, "bn-IN"},
    {1094, "pa-IN"}, {1095, "gu-IN"}, {1096, "or-IN"}, {1097, "ta-IN"}, {1098, "te-IN"}, {1099, "kn-IN"},
    {1100, "ml-IN"}, {1101, "as-IN"}, {1102, "mr-IN"}, {1103, "sa-IN"}, {1104, "mn-MN"}, {1105, "bo-CN"},
    {1106, "cy-GB"}, {1107, "km-KH"}, {1108, "lo-LA"}, {1110, "gl-ES"}, {1111, "kok-IN"}, {1114, "syr-SY"},
    {1115, "si-LK"}, {1117, "iu-CA"}, {1118, "am-ET"}, {1121, "ne-NP"}, {1122, "fy-NL"}, {1123, "ps-AF"},
    {1124, "fil-PH"}, {1125, "dv-MV"}, {1128, "ha-NG"}, {1130, "yo-NG"}, {1131, "quz-BO"}, {1132, "nso-ZA"},
    {1133, "ba-RU"}, {1134, "lb-LU"}, {1135, "kl-GL"}, {1144, "ii-CN"}, {1146, "arn-CL"}, {1148, "moh-CA"},
    {1150, "br-FR"}, {1152, "ug-CN"}, {1153, "mi-NZ"}, {1154, "oc-FR"}, {1155, "co-FR"}, {1156, "gsw-FR"},
    {1157, "sah-RU"}, {1158, "qut-GT"}, {1159, "rw-RW"}, {1160, "wo-SN"}, {1164, "prs-AF"}, {2049, "ar-IQ"},
    {2077, "sv-FI"}, {2080, "ur-IN"}, {2092, "az-AZ"}, {2094, "dsb-DE"}, {2107, "se-SE"}, {2108, "ga-IE"},
    {2110, "ms-BN"}, {2115, "uz-UZ"}, {2128, "mn-CN"}, {2129, "bo-BT"}, {2141, "iu-CA"}, {2155, "quz-EC"},
    {3073, "ar-EG"}, {3076, "zh-HK"}, {3131, "se-FI"}, {3179, "quz-PE"}, {4097, "ar-LY"}, {4100, "zh-SG"},
    {4106, "es-GT"}, {4122, "hr-BA"}, {4155, "smj-NO"}, {5121, "ar-DZ"}, {5124, "zh-MO"}, {5130, "es-CR"},
    {5132, "fr-LU"}, {5146, "bs-BA"}, {5179, "smj-SE"}, {6145, "ar-MA"}, {6154, "es-PA"}, {6156, "fr-MC"},
    {6203, "sma-NO"}, {7169, "ar-TN"}, {7178, "es-DO"}, {7227, "sma-SE"}, {8193, "ar-OM"}, {8201, "en-JM"},
    {8202, "es-VE"}, {8218, "bs-BA"}, {8251, "sms-FI"}, {9217, "ar-YE"}, {9226, "es-CO"}, {9275, "smn-FI"},
    {10241, "ar-SY"}, {10249, "en-BZ"}, {10250, "es-PE"}, {11265, "ar-JO"}, {11273, "en-TT"}, {12289, "ar-LB"},
    {12297, "en-ZW"}, {12298, "es-EC"}, {13313, "ar-KW"}, {14337, "ar-AE"}, {14346, "es-UY"}, {15361, "ar-BH"},
    {15370, "es-PY"}, {16385, "ar-QA"}, {16393, "en-IN"}, {16394, "es-BO"}, {17417, "en-MY"}, {17418, "es-SV"},
    {18441, "en-IN"}, {18442, "es-HN"}, {19466, "es-NI"}, {20490, "es-PR"}, {21514, "es-US"},
};

// Every query reads the system locale, so changing the application's default QLocale does not
// change the answers.
QLocale CurrentLocale() { return QLocale::system(); }

// The C locale has no tag of its own and is reported as en-US; otherwise Qt's underscore form
// becomes a hyphenated tag, so de_AT gives de-AT.
QString LocaleTag(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return QStringLiteral("en-US");
    return locale.name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The primary display: the first marked primary, else the first one.
QRect PrimaryBounds()
{
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    for (const auto& s : screens)
        if (s.Primary)
            return s.Bounds;
    return screens.empty() ? QRect() : screens.front().Bounds;
}

// Follows the Win32 buffer convention: a count of 0 asks for the size and gets the length needed,
// counting the terminator when withZero, so "en" answers 3. A null buffer or one shorter than that
// sets the last error and returns 0 without writing anything.
int CopyOut(const QString& text, char16_t* buffer, int count, bool withZero)
{
    int length = int(text.size()) + (withZero ? 1 : 0);
    if (count == 0)
        return length;
    if (!buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (count < length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), buffer);
    if (withZero)
        buffer[text.size()] = 0;
    return length;
}

} // namespace

// Two passes: an exact tag match first, then the first row of the same language, so de-AT gives
// 3079 while de-BE, absent from the table, falls to de-DE and 1031, and plain es gives 3082.
// Because the first row wins, a tag listed twice such as es-ES always yields its earlier code; an
// unknown language gives 0.
LCID Internal::LcidOfLocaleName(const QString& name)
{
    QString tag = name;
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const auto& e : LcidTable)
        if (tag.compare(QLatin1String(e.Name), Qt::CaseInsensitive) == 0)
            return e.Lcid;
    const QString language = tag.section(QLatin1Char('-'), 0, 0);
    for (const auto& e : LcidTable)
        if (QLatin1String(e.Name).startsWith(language + QLatin1Char('-'), Qt::CaseInsensitive))
            return e.Lcid;
    return 0;
}

// Both codes of a tag listed twice map back to that tag, so either en-IN code answers en-IN; an
// unknown code gives an empty string, which GetLocaleInfo turns into an error.
QString Internal::LocaleNameOfLcid(LCID lcid)
{
    for (const auto& e : LcidTable)
        if (e.Lcid == lcid)
            return QLatin1String(e.Name);
    return QString();
}

RECT VirtualScreenRect()
{
    // The bounding box of the displays; an empty box unites with nothing.
    QRect box;
    for (const auto& s : Ui::Screens())
        box = box.united(s.Bounds);
    RECT r;
    r.left = box.left();
    r.top = box.top();
    // Right and bottom lie one past the last pixel: two 1920×1080 screens side by side give 0, 0,
    // 3840, 1080, and with no screens every field is 0.
    r.right = box.left() + box.width();
    r.bottom = box.top() + box.height();
    return r;
}

int GetSystemMetrics(int index)
{
    // Fixed sizes answer the metrics that are not read from the screens, and every index without a
    // case throws EQVMACNotImplemented, so an unsupported query fails loudly instead of returning
    // a plausible size.
    switch (index) {
    case SM_CXSCREEN: return PrimaryBounds().width();
    case SM_CYSCREEN: return PrimaryBounds().height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHSCROLL: return 8;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CYVSCROLL: return 17;
    case SM_SWAPBUTTON:
    case SM_SERVERR2:
    case SM_REMOTESESSION: return 0;
    case SM_CYSIZE: return 21;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    // Double-byte support is reported for Chinese, Japanese and Korean system locales only.
    case SM_DBCSENABLED: {
        const QLocale::Language l = CurrentLocale().language();
        return l == QLocale::Chinese || l == QLocale::Japanese || l == QLocale::Korean ? 1 : 0;
    }
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 15;
    case SM_XVIRTUALSCREEN: return VirtualScreenRect().left;
    case SM_YVIRTUALSCREEN: return VirtualScreenRect().top;
    case SM_CXVIRTUALSCREEN: { RECT r = VirtualScreenRect(); return r.right - r.left; }
    case SM_CYVIRTUALSCREEN: { RECT r = VirtualScreenRect(); return r.bottom - r.top; }
    case SM_CMONITORS: return int(Ui::Screens().size());
    default:
        throw EQVMACNotImplemented(QStringLiteral("GetSystemMetrics: %1").arg(index));
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void* pvParam, UINT)
{
    // Only the wheel scroll amounts are known; both report 3, written only when pvParam is given,
    // and every other action throws.
    if (action == SPI_GETWHEELSCROLLLINES || action == SPI_GETWHEELSCROLLCHARS) {
        if (pvParam) {
            const UINT three = 3;
            std::memcpy(pvParam, &three, sizeof three);
        }
        return TRUE_BOOL;
    }
    throw EQVMACNotImplemented(QStringLiteral("SystemParametersInfo %1").arg(action));
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* pvParam, UINT winIni)
{
    return SystemParametersInfo(action, param, pvParam, winIni);
}

LCID GetUserDefaultLCID()
{
    // A locale missing from the table falls back to 1033.
    LCID lcid = Internal::LcidOfLocaleName(LocaleTag(CurrentLocale()));
    return lcid ? lcid : 1033;
}

int GetLocaleInfo(LCID locale, UINT type, char16_t* buffer, int count)
{
    QLocale l = CurrentLocale();
    // The two default codes use the system locale; any other code must be in the table, else the
    // call fails with ERROR_INVALID_PARAMETER.
    if (locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) {
        const QString name = Internal::LocaleNameOfLcid(locale);
        if (name.isEmpty()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        l = QLocale(name);
    }
    QString text;
    switch (type) {
    // For the C locale the language answers stay empty, so the call succeeds with just the
    // terminator and a length of 1.
    case LOCALE_SLANGUAGE:
        if (l.language() != QLocale::C) {
            text = l.nativeLanguageName();
            // The territory is added in parentheses only when the locale has one and a native name
            // for it.
            if (l.territory() != QLocale::AnyTerritory && !l.nativeTerritoryName().isEmpty())
                text += QStringLiteral(" (%1)").arg(l.nativeTerritoryName());
        }
        break;
    case LOCALE_SABBREVLANGNAME:
        if (l.language() != QLocale::C)
            text = QLocale::languageToCode(l.language());
        break;
    case LOCALE_ICOUNTRY:
        if (l.territory() != QLocale::AnyTerritory)
            text = QLocale::territoryToCode(l.territory());
        break;
    // "0" for the metric system, "1" for every other measurement system.
    case LOCALE_IMEASURE:
        text = l.measurementSystem() == QLocale::MetricSystem ? QStringLiteral("0") : QStringLiteral("1");
        break;
    case LOCALE_IPAPERSIZE: {
        // The paper size follows the user's default code rather than the code asked for; six codes
        // yield letter as "1", every other code "9".
        const LCID user = GetUserDefaultLCID();
        const bool letter = user == 127 || user == 1033 || user == 2058 || user == 4105 || user == 13321 || user == 13322;
        text = letter ? QStringLiteral("1") : QStringLiteral("9");
        break;
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(text, buffer, count, true);
}

// First match wins, so the region tests must stay ahead of their language's family test: en-GB
// gives 2057 but en-NZ falls to the en family and 1033. family needs the exact tag or a hyphen
// after it, so bgc is not taken as bg, and any tag not listed, nb included, ends at 1033.
LANGID Internal::LangIdOfTag(const QString& tag)
{
    auto is = [&](const char* t) { return tag.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; };
    auto family = [&](const char* t) {
        return is(t) || tag.startsWith(QLatin1String(t) + QLatin1Char('-'), Qt::CaseInsensitive);
    };
    auto begins = [&](const char* t) { return tag.startsWith(QLatin1String(t), Qt::CaseInsensitive); };
    if (family("bg")) return 1026;
    if (is("en-US")) return 1033;
    if (is("en-AU")) return 3081;
    if (is("en-GB")) return 2057;
    if (is("en-CA")) return 4105;
    if (family("en")) return 1033;
    if (family("da")) return 1030;
    if (is("de-CH")) return 2055;
    if (is("de-AT")) return 3079;
    if (family("de")) return 1031;
    if (family("el")) return 1032;
    if (family("fi")) return 1035;
    if (family("fr")) return 1036;
    if (is("gsw")) return 2055;
    if (is("es") || is("es-ES")) return 1034;
    if (is("es-419")) return 58378;
    if (begins("es-")) return 1034;
    if (family("it")) return 1040;
    if (family("nl")) return 1043;
    if (family("no")) return 1044;
    if (is("pt") || is("pt-BR")) return 1046;
    if (is("pt-PT")) return 2070;
    if (begins("pt-")) return 1046;
    if (family("sv")) return 1053;
    if (family("pl")) return 1045;
    if (family("sk")) return 1051;
    if (family("sl")) return 1060;
    if (family("tr")) return 1055;
    return 1033;
}

LANGID GetUserDefaultUILanguage()
{
    // uiLanguages lists the most preferred language first; an empty list counts as en.
    const QStringList languages = CurrentLocale().uiLanguages();
    return Internal::LangIdOfTag(languages.isEmpty() ? QStringLiteral("en") : languages.first());
}

int MessageBox(HWND, const QString& text, const QString&, UINT type)
{
    using Ui::TMsgDlgBtn;
    std::vector<TMsgDlgBtn> buttons;
    // The low four bits choose the button set and the next four the icon; an unknown set or icon
    // answers 0 without showing a dialog.
    switch (type & 0xF) {
    case MB_OK: buttons = {TMsgDlgBtn::mbOK}; break;
    case MB_OKCANCEL: buttons = {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}; break;
    case MB_ABORTRETRYIGNORE: buttons = {TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore}; break;
    case MB_YESNOCANCEL: buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}; break;
    case MB_YESNO: buttons = {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}; break;
    case MB_RETRYCANCEL: buttons = {TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel}; break;
    default: return 0;
    }
    // Without an icon flag (the commonest call, a plain OK box) the dialog shows without icon.
    Ui::TMsgDlgType kind = Ui::TMsgDlgType::mtCustom;
    switch (type & 0xF0) {
    case MB_ICONHAND: kind = Ui::TMsgDlgType::mtError; break;
    case MB_ICONQUESTION: kind = Ui::TMsgDlgType::mtConfirmation; break;
    case MB_ICONEXCLAMATION: kind = Ui::TMsgDlgType::mtWarning; break;
    case MB_ICONASTERISK: kind = Ui::TMsgDlgType::mtInformation; break;
    case 0:
    case MB_USERICON: break;
    default: return 0; // no such icon
    }
    // The default button follows the set's own buttons; a Help button does not change it.
    TMsgDlgBtn defaultButton = buttons.front();
    const UINT set = type & 0xF;
    if (type & MB_DEFBUTTON2) {
        if (set == MB_OKCANCEL || set == MB_RETRYCANCEL) defaultButton = TMsgDlgBtn::mbCancel;
        else if (set == MB_YESNO || set == MB_YESNOCANCEL) defaultButton = TMsgDlgBtn::mbNo;
        else if (set == MB_ABORTRETRYIGNORE) defaultButton = TMsgDlgBtn::mbRetry;
    } else if (type & MB_DEFBUTTON3) {
        if (set == MB_YESNOCANCEL || set == MB_OKCANCEL) defaultButton = TMsgDlgBtn::mbCancel;
        else if (set == MB_ABORTRETRYIGNORE) defaultButton = TMsgDlgBtn::mbIgnore;
    }
    // Help is appended after the default is chosen, so it never becomes the default.
    if (type & MB_HELP)
        buttons.push_back(TMsgDlgBtn::mbHelp);
    const int result = Ui::MessageDlg(text, kind, buttons, defaultButton);
    // Any other answer from the dialog is reported as IDCANCEL.
    return result >= IDOK && result <= IDCONTINUE ? result : IDCANCEL;
}

BOOL MessageBeep(UINT) { return TRUE_BOOL; }

DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD, char16_t* buffer, DWORD size, void*)
{
    // Only the plain form is supported: any of these flags, or a message source, throws
    // EQVMACNotImplemented.
    if (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_STRING |
                 FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY))
        throw EQVMACNotImplemented(QStringLiteral("FormatMessage: dwFlags"));
    if (source)
        throw EQVMACNotImplemented(QStringLiteral("FormatMessage: lpSource"));
    QString text;
    // Without FORMAT_MESSAGE_FROM_SYSTEM the text stays empty, so only the terminator is written
    // and 0 is returned.
    if (flags & FORMAT_MESSAGE_FROM_SYSTEM)
        text = QStringLiteral("Error %1").arg(int32_t(messageId));
    if (!buffer || size == 0)
        return 0;
    // The text is cut to size−1 characters plus the zero, and the count written is returned:
    // message 5 with size 4 gives "Err" and 3. The id is printed as signed, so ids with the top
    // bit set appear negative.
    const DWORD n = std::min<DWORD>(DWORD(text.size()), size - 1);
    std::copy_n(reinterpret_cast<const char16_t*>(text.utf16()), n, buffer);
    buffer[n] = 0;
    return n;
}

int MulDiv(int a, int b, int c)
{
    // A zero divisor answers -1, as does a quotient beyond ±2147483647, so -2147483648 also comes
    // back as -1.
    if (c == 0)
        return -1;
    // Exact in 64 bits: |a × b| < 2^62.
    int64_t num = int64_t(a) * int64_t(b);
    int64_t den = c;
    // Moving the sign into the numerator keeps den positive, so the half test below works for both
    // signs.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    int64_t q = num / den;
    int64_t r = num % den;
    // Rounds halves away from zero: 3×5/2 = 7.5 gives 8 and -3×5/2 gives -8, since a remainder of
    // 1 or -1 doubled reaches the divisor 2.
    if (2 * (r < 0 ? -r : r) >= den)
        q += num < 0 ? -1 : 1;
    if (q > 2147483647 || q < -2147483647)
        return -1;
    return int(q);
}

int lstrlen(const char16_t* text)
{
    // A null string counts as empty.
    if (!text)
        return 0;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

void GetSystemTime(SYSTEMTIME* time)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate d = now.date();
    const QTime t = now.time();
    time->wYear = WORD(d.year());
    time->wMonth = WORD(d.month());
    // Qt numbers Monday 1 to Sunday 7; the modulo maps Sunday to 0 and leaves the other days
    // unchanged.
    time->wDayOfWeek = WORD(d.dayOfWeek() % 7);
    time->wDay = WORD(d.day());
    time->wHour = WORD(t.hour());
    time->wMinute = WORD(t.minute());
    time->wSecond = WORD(t.second());
    time->wMilliseconds = WORD(t.msec());
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime)
{
    // A file time counts from 1601; past 30827 its 100-nanosecond count leaves 63 bits.
    const QDate date(time->wYear, time->wMonth, time->wDay);
    // The QDate test rejects impossible days such as 30 February; the year limits keep the tick
    // count inside a signed 64-bit value.
    if (!date.isValid() || time->wYear < 1601 || time->wYear > 30827 || time->wHour > 23 || time->wMinute > 59 || time->wSecond > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_BOOL;
    }
    const int64_t days = QDate(1970, 1, 1).daysTo(date);
    const int64_t seconds = days * 86400 + time->wHour * 3600 + time->wMinute * 60 + time->wSecond;
    // Seconds since 1970 become 100-nanosecond ticks and the constant is the tick count of
    // 1970-01-01, so that date gives exactly the constant; earlier dates give negative days but
    // stay positive after the offset.
    const uint64_t value = uint64_t(seconds * 10000000 + 116444736000000000LL);
    fileTime->dwLowDateTime = DWORD(value);
    fileTime->dwHighDateTime = DWORD(value >> 32);
    return TRUE_BOOL;
}

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    // The caller must set dwOSVersionInfoSize to the structure's size; otherwise nothing is
    // written and the call fails.
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return FALSE_BOOL;
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 0;
    info->dwPlatformId = 2;
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), char16_t(0));
    return TRUE_BOOL;
}

// Matches GetVersionEx: true for any version up to 5.1, such as 5.0 or 4.x, and false for 5.2 or
// 6.0.
bool CheckWin32Version(int major, int minor) { return major < 5 || (major == 5 && minor <= 1); }

// Every macOS version check passes.
bool CheckMacOSVersion(int, int) { return true; }
