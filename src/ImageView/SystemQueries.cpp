/*
 * Answers the imaging code's system questions: a system metric by index, whether the
 * user-interface language is English, which Windows version runs, and whether the session is
 * remote. Each answer comes from one direct system call.
 */
#include "ImageView/SystemQueries_p.h"

#include "Compat/WinApi/SystemInfo.h"
#include "ImageView/ImagingUtils.h"

namespace Internal {

int IESystemMetric(int index)
{
    return GetSystemMetrics(index);
}

bool IEUserLanguageIsEnglish()
{
    constexpr LANGID LANG_ENGLISH = 9;
    // The low ten bits of a LANGID hold the primary language, so every English sublanguage passes;
    // for example 0x409 & 0x3FF and 0x809 & 0x3FF both give 9.
    return (GetUserDefaultUILanguage() & 0x3FF) == LANG_ENGLISH;
}

} // namespace Internal

TIEOpSys IEGetOpSys()
{
    OSVERSIONINFO info;
    info.dwOSVersionInfoSize = sizeof(info);
    // If the version call fails, the answer is ieosUnknown rather than a guess from an unfilled
    // structure.
    if (!GetVersionEx(&info))
        return ieosUnknown;
    const auto version = [&](DWORD major, DWORD minor) {
        return info.dwMajorVersion == major && info.dwMinorVersion == minor;
    };
    // Only the listed major/minor pairs are named. Any other pair or platform, such as 6.3, falls
    // through to ieosUnknown.
    if (info.dwPlatformId == 1) {
        if (version(4, 0)) return ieosWin95;
        if (version(4, 10)) return ieosWin98;
        if (version(4, 90)) return ieosWinME;
    } else if (info.dwPlatformId == 2) {
        if (version(4, 0)) return ieosWinNT4;
        if (version(5, 0)) return ieosWin2000;
        if (version(5, 1)) return ieosWinXP;
        if (version(5, 2)) return ieosWin2003;
        if (version(6, 0)) return ieosWinVista;
        if (version(6, 1)) return ieosWin7;
        if (version(6, 2)) return ieosWin8;
        if (version(10, 0)) return ieosWin10;
    }
    return ieosUnknown;
}

bool IEIsRemoteSession()
{
    return GetSystemMetrics(SM_REMOTESESSION) != 0;
}
