/*
 * Gives each late-bound entry point in DImports a local fallback that answers as if the feature
 * were absent, and the table points every entry at its fallback from static initialisation on.
 * Also implements the logical file-name comparison behind the StrCmpLogicalW fallback. Keeps the
 * task-bar helper as a mere activity flag. Shows a file in the file manager by running dbus-send,
 * and opens the file's folder when that call fails.
 */
#include "Units/PlatformShims.h"

#include "Compat/WinApi/DeviceContexts.h"
#include "Units/TextUtils.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {
constexpr DWORD GDI_ERROR_RESULT = 0xFFFFFFFF;

// A null pointer gives an empty string, so the comparison fallbacks accept null texts.
QString FromNullTerminated(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }

WORD FallbackGetUserDefaultUILanguage() { return 0; }
DWORD FallbackGetGlyphIndicesA(HANDLE, const char*, int, WORD*, DWORD) { return GDI_ERROR_RESULT; }
DWORD FallbackGetGlyphIndicesW(HANDLE, const char16_t*, int, WORD*, DWORD) { return GDI_ERROR_RESULT; }
DWORD FallbackSetThreadExecutionState(DWORD) { return 0; }
BOOL FallbackPrintWindow(HWND, HANDLE, UINT) { return FALSE_BOOL; }
int FallbackStrCmpLogicalW(const char16_t* s1, const char16_t* s2)
{
    return StrCmpLogical(FromNullTerminated(s1), FromNullTerminated(s2));
}
HRESULT FallbackSHCreateItemFromParsingName(const char16_t*, void*, const TGUID&, void** item)
{
    if (item)
        *item = nullptr;
    return E_NOTIMPL_RESULT;
}
HANDLE FallbackAvSetMmThreadCharacteristicsW(const char16_t*, DWORD*) { return 0; }
BOOL FallbackAvRevertMmThreadCharacteristics(HANDLE) { return TRUE_BOOL; }
void* FallbackILCreateFromPathW(const char16_t*) { return nullptr; }
void* FallbackILClone(const void*) { return nullptr; }
BOOL FallbackILRemoveLastID(void*) { return FALSE_BOOL; }
void FallbackILFree(void*) {}
// Only an ignoreCase of exactly 1 ignores case; any other nonzero BOOL compares with case.
int FallbackCompareStringOrdinal(const char16_t* s1, int, const char16_t* s2, int, BOOL ignoreCase)
{
    // The lengths are ignored: both texts are compared up to their terminators.
    return CompareTextLocale(FromNullTerminated(s1), FromNullTerminated(s2), ignoreCase == 1) + 2;
}
HRESULT FallbackSHQueryUserNotificationState(int32_t*) { return E_NOTIMPL_RESULT; }
HRESULT FallbackGetDpiForMonitor(HANDLE, DImports::Monitor_DPI_Type, UINT* dpiX, UINT* dpiY)
{
    // Every monitor and DPI kind answers what the screen device context reports.
    const HDC screen = GetDC(0);
    const UINT x = UINT(GetDeviceCaps(screen, LOGPIXELSX));
    const UINT y = UINT(GetDeviceCaps(screen, LOGPIXELSY));
    // The screen device context is released before the out-parameters are written. Either pointer
    // may be null and is then skipped.
    ReleaseDC(0, screen);
    if (dpiX)
        *dpiX = x;
    if (dpiY)
        *dpiY = y;
    return S_OK_RESULT;
}
HRESULT FallbackRoGetActivationFactory(uintptr_t, const TGUID&, IInterface** factory)
{
    if (factory) {
        // A factory already in the slot is released before the slot is cleared, so the reference
        // it held is given back.
        if (*factory)
            (*factory)->_Release();
        *factory = nullptr;
    }
    return E_NOTIMPL_RESULT;
}
HRESULT FallbackWindowsCreateString(const char16_t*, uint32_t, uintptr_t* string)
{
    if (string)
        *string = 0;
    return E_NOTIMPL_RESULT;
}
HRESULT FallbackWindowsDeleteString(uintptr_t) { return E_NOTIMPL_RESULT; }
} // namespace

namespace DImports {
TGetUserDefaultUILanguageProc GetUserDefaultUILanguage = &FallbackGetUserDefaultUILanguage;
TGetGlyphIndicesAProc GetGlyphIndicesA = &FallbackGetGlyphIndicesA;
TGetGlyphIndicesWProc GetGlyphIndicesW = &FallbackGetGlyphIndicesW;
TSetThreadExecutionState SetThreadExecutionState = &FallbackSetThreadExecutionState;
TPrintWindow PrintWindow = &FallbackPrintWindow;
TStrCmpLogicalW StrCmpLogicalW = &FallbackStrCmpLogicalW;
TSHCreateItemFromParsingName SHCreateItemFromParsingName = &FallbackSHCreateItemFromParsingName;
TAvSetMmThreadCharacteristicsW AvSetMmThreadCharacteristicsW = &FallbackAvSetMmThreadCharacteristicsW;
TAvRevertMmThreadCharacteristics AvRevertMmThreadCharacteristics = &FallbackAvRevertMmThreadCharacteristics;
TILCreateFromPathW ILCreateFromPathW = &FallbackILCreateFromPathW;
TILClone ILClone = &FallbackILClone;
TILRemoveLastID ILRemoveLastID = &FallbackILRemoveLastID;
TILFree ILFree = &FallbackILFree;
TCompareStringOrdinal CompareStringOrdinal = &FallbackCompareStringOrdinal;
TSHQueryUserNotificationState SHQueryUserNotificationState = &FallbackSHQueryUserNotificationState;
TGetDpiForMonitor GetDpiForMonitor = &FallbackGetDpiForMonitor;
TRoGetActivationFactory RoGetActivationFactory = &FallbackRoGetActivationFactory;
TWindowsCreateString WindowsCreateString = &FallbackWindowsCreateString;
TWindowsDeleteString WindowsDeleteString = &FallbackWindowsDeleteString;
} // namespace DImports

namespace {
bool IsDigitChar(QChar c) { return c.category() == QChar::Number_DecimalDigit; }

// Compares two runs of decimal digits by value: leading zeros skipped, then length, then digits.
int CompareDigitRuns(const QString& a, const QString& b)
{
    // Each digit of any script is rewritten as the ASCII digit of its value, so equal values in
    // different scripts compare equal. Leading zeros are then stripped but one digit is always
    // kept: "007" becomes "7" and "000" becomes "0".
    auto significant = [](const QString& run) {
        QString digits;
        for (QChar c : run)
            digits += QChar(u'0' + c.digitValue());
        qsizetype zeros = 0;
        while (zeros < digits.size() - 1 && digits[zeros] == u'0')
            ++zeros;
        return digits.mid(zeros);
    };
    const QString x = significant(a), y = significant(b);
    // Without leading zeros, the longer run is the larger number ("10" is greater than "9"). Runs
    // of equal length compare character by character, which for ASCII digits is numeric order. No
    // number is parsed, so long runs cannot overflow.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Takes the run of one kind (digits or not) that starts at i and moves i past it. i must lie
// inside s, which the caller's loop ensures.
QString NextRun(const QString& s, qsizetype& i)
{
    const qsizetype start = i;
    const bool digits = IsDigitChar(s[i]);
    while (i < s.size() && IsDigitChar(s[i]) == digits)
        ++i;
    return s.mid(start, i - start);
}
} // namespace

namespace {
int CompareRuns(const QString& s1, const QString& s2, bool ignoreCase)
{
    qsizetype i = 0, j = 0;
    while (i < s1.size() && j < s2.size()) {
        // The kind of each run is read before NextRun moves the indices. A digit run against a
        // non-digit run goes through the locale comparison, not by value.
        const bool digits1 = IsDigitChar(s1[i]), digits2 = IsDigitChar(s2[j]);
        const QString run1 = NextRun(s1, i), run2 = NextRun(s2, j);
        const int c = digits1 && digits2 ? CompareDigitRuns(run1, run2) : CompareTextLocale(run1, run2, ignoreCase);
        if (c != 0)
            return c;
    }
    // All compared runs were equal, so the text with runs left over is greater: "file1" sorts
    // before "file1a".
    if (i < s1.size() || j < s2.size())
        return i < s1.size() ? 1 : -1;
    return 0;
}
} // namespace

int StrCmpLogical(const QString& s1, const QString& s2)
{
    // As a collator weighs differences: letters and numbers first, case only when nothing else
    // differs ("folie 2" between "Folie 1" and "Folie 10"), then the whole texts ("01" and "1").
    if (const int c = CompareRuns(s1, s2, true))
        return c;
    if (const int c = CompareRuns(s1, s2, false))
        return c;
    return CompareTextLocale(s1, s2, false);
}

void RevertMmThreadCharacteristics(HANDLE handle) { DImports::AvRevertMmThreadCharacteristics(handle); }

TTaskBarList::TTaskBarList()
{
    // No task-bar list service exists here: FTaskbarList stays nil and the methods only track FActive.
}

TTaskBarList::~TTaskBarList()
{
    // An active progress is ended first; with no service this only clears the flag.
    if (FActive)
        EndProgress();
    FTaskbarList = nullptr;
}

// Every state except EndProgress marks the helper as active; the arguments are ignored.
void TTaskBarList::SetProgress(int64_t, int64_t) { FActive = true; }
void TTaskBarList::EndProgress() { FActive = false; }
void TTaskBarList::Pause() { FActive = true; }
void TTaskBarList::Resume() { FActive = true; }
void TTaskBarList::Error() { FActive = true; }
void TTaskBarList::Indeterminate() { FActive = true; }
void TTaskBarList::MarkFullScreenWindow(HWND, bool) {}

bool Internal::ShowItemsInFileManager(const QString& fileName, const QString& busAddress)
{
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (dbusSend.isEmpty())
        return false;
    // dbus-send splits array elements at ",": the comma of a file name goes percent-encoded,
    // which the file managers decode like every other escape of the URI.
    QByteArray uri = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()).toEncoded();
    uri.replace(',', "%2C");
    const QStringList arguments = {
        busAddress.isEmpty() ? QStringLiteral("--session") : QStringLiteral("--bus=") + busAddress,
        QStringLiteral("--print-reply"),
        QStringLiteral("--reply-timeout=5000"),
        QStringLiteral("--type=method_call"),
        QStringLiteral("--dest=org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
        QStringLiteral("array:string:") + QString::fromLatin1(uri),
        QStringLiteral("string:"),   // no start-up notification id
    };
    QProcess process;
    process.start(dbusSend, arguments);
    // Seven seconds covers dbus-send's own five-second reply timeout plus its start-up. Past that
    // the process is killed and given one more second to exit before the QProcess is destroyed.
    if (!process.waitForFinished(7000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // A crash or a nonzero exit code, as dbus-send gives for an error reply or an absent file
    // manager, counts as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void OpenFolderAndSelectFile(const QString& fileName)
{
    // The fallback opens only the containing folder, without selecting the file, and its result is
    // not checked.
    if (!Internal::ShowItemsInFileManager(fileName, QString()))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absolutePath()));
}

// These are constant answers: no colour-scheme detection and no DirectX on this platform.
bool IsSystemDarkMode() { return false; }
double GetDXVersion() { return 1.0; }
QString GetDXInfoText() { return QStringLiteral("N/A"); }
