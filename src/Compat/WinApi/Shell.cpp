/*
 * Carries out shell requests through the desktop: ShellExecute sorts a request into a web address,
 * a folder, an allowed program or a document and passes it to the matching Shell* function, which
 * checks it again before calling Ui. A program starts only when its canonical path was registered
 * with AllowShellProgram, and anything that looks like code is refused as a document, so the allow
 * set is the one route to running a file. DragQueryFile reads a wide drop block, and the CharUpper
 * pair upper-case through the current locale.
 */
#include "Compat/WinApi/Shell.h"

#include "Compat/Graphics/Graphic.h"
#include "Platform/Ui/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

#include <cstring>

namespace {
// Holds canonical paths, so every insert and lookup must pass through Canonical as well or a
// matching program would be missed.
QSet<QString>& AllowedPrograms()
{
    static QSet<QString> programs;
    return programs;
}

// canonicalFilePath is empty for a missing file, so the cleaned absolute path stands in and a path
// can still be allowed before its file exists.
QString Canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : c;
}

bool IsHttpUrl(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool IsOpen(const QString& operation)
{
    // An empty but non-null operation is compared with open and fails, so only a null one counts
    // as the default.
    return operation.isNull() || operation.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0;
}

// Kinds of file that run code when "opened": never handed to the desktop as documents.
bool IsProgramFile(const QFileInfo& info)
{
    if (info.isExecutable())
        return true;
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return true;
    static const char* const programTypes[] = {
        "application/x-executable", "application/x-pie-executable", "application/x-sharedlib",
        "application/x-desktop", "application/x-shellscript", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/vnd.microsoft.portable-executable", "application/x-msi",
        "application/x-java-archive", "application/vnd.appimage", "application/x-executable-script",
        "text/x-python", "application/x-perl", "application/x-ruby", "application/x-desktop-entry",
    };
    QMimeDatabase db;
    // Both the content-sniffed and the extension-based type are tried, and inherits also covers
    // subtypes, so neither a misleading name nor misleading content alone lets a program through.
    for (const QMimeType& type : {db.mimeTypeForFile(info, QMimeDatabase::MatchContent),
                                  db.mimeTypeForFile(info, QMimeDatabase::MatchExtension)})
        for (const char* name : programTypes)
            if (type.inherits(QLatin1String(name)))
                return true;
    // A script starts with "#!" whatever its name says.
    QFile file(info.absoluteFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(4);
        // The first bytes are checked as well, so a program under a document name is still refused
        // by its content.
        if (head.startsWith("#!") || head == QByteArray("\x7F" "ELF", 4) || head.startsWith("MZ"))
            return true;
    }
    return false;
}
} // namespace

TRecStringDynArray SplitShellParameters(const QString& parameters)
{
    TRecStringDynArray result;
    QString rest = parameters;
    // Worked example: a "b c" d yields a, b c and d; after a closing quote the scan goes on at the
    // very next character, so "x"y yields x and y, "" yields one empty argument, and an unclosed
    // quote takes the rest of the text.
    while (!rest.isEmpty()) {
        qsizetype i = 0;
        while (i < rest.size() && rest.at(i) == QLatin1Char(' '))
            ++i;
        rest.remove(0, i);
        QString argument;
        if (rest.startsWith(QLatin1Char('"'))) {
            rest.remove(0, 1);
            const qsizetype end = rest.indexOf(QLatin1Char('"'));
            argument = end < 0 ? rest : rest.left(end);
            rest = end < 0 ? QString() : rest.mid(end + 1);
        } else {
            const qsizetype end = rest.indexOf(QLatin1Char(' '));
            argument = end < 0 ? rest : rest.left(end);
            rest = end < 0 ? QString() : rest.mid(end + 1);
        }
        result.Items.append(argument);
    }
    result.Count = int(result.Items.size());
    return result;
}

int ShellOpenURL(const QString& url)
{
    if (!IsHttpUrl(url))
        return 0;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return 0;
    return Ui::OpenUrl(u) ? SHELL_SUCCESS : 0;
}

int ShellOpenDocument(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.exists() || !info.isFile() || IsProgramFile(info))
        return 0;
    return Ui::OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? SHELL_SUCCESS : 0;
}

int ShellExploreFolder(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return 0;
    return Ui::OpenUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? SHELL_SUCCESS : 0;
}

void AllowShellProgram(const QString& program) { AllowedPrograms().insert(Canonical(program)); }
void ClearShellPrograms() { AllowedPrograms().clear(); }

int ShellStartProgram(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
    const QFileInfo info(program);
    // The allow test uses the canonical path, so a symbolic link to an allowed program starts it
    // too, while the path given must still be an executable file.
    if (program.isEmpty() || !info.isFile() || !info.isExecutable() || !AllowedPrograms().contains(Canonical(program)))
        return 0;
    return Ui::StartProgram(info.absoluteFilePath(), arguments, workingFolder) ? SHELL_SUCCESS : 0;
}

int ShellExecute(HWND, const QString& operation, const QString& file, const QString& parameters,
                 const QString& directory, int)
{
    if (file.isNull())
        return SE_ERR_FNF;
    // Addresses are tested before the file system so they are never looked up as paths.
    if (IsOpen(operation) && IsHttpUrl(file))
        return ShellOpenURL(file);
    const QFileInfo info(file);
    // A folder answers only to explore; the default operation on a folder gives 0.
    if (info.isDir())
        return operation.compare(QLatin1String("explore"), Qt::CaseInsensitive) == 0 ? ShellExploreFolder(file) : 0;
    if (!IsOpen(operation) || !info.isFile())
        return 0;
    // An allowed program runs with its parameter text split into arguments; any other file,
    // executable or not, goes to ShellOpenDocument, which refuses programs, and the absolute path
    // lets a relative name pass its check.
    if (AllowedPrograms().contains(Canonical(file)))
        return ShellStartProgram(file, SplitShellParameters(parameters).Items, directory);
    return ShellOpenDocument(info.absoluteFilePath());
}

UINT DragQueryFile(HGLOBAL drop, UINT index, char16_t* buffer, UINT bufferLength)
{
    auto* block = static_cast<const uint8_t*>(GlobalLock(drop));
    const size_t size = GlobalSize(drop);
    // The block starts with a 20-byte header holding the offset of the name list in its first four
    // bytes and a wide flag at byte 16; names are read as two-byte characters from that offset to
    // the end of the block.
    RtlAssert(block && size >= 20);
    uint32_t offset, wide;
    std::memcpy(&offset, block, 4);
    std::memcpy(&wide, block + 16, 4);
    RtlAssert(wide != 0);
    RtlAssert(offset >= 20 && offset <= size);
    // The names, each ended by a zero, the list by an empty name; never read past the block.
    const size_t chars = (size - offset) / 2;
    auto charAt = [&](size_t i) {
        char16_t c;
        std::memcpy(&c, block + offset + i * 2, 2);
        return c;
    };
    UINT count = 0;
    size_t pos = 0;
    UINT result = 0;
    // The whole list is walked even after the requested name, so a block without its final empty
    // name fails for every index. Example: names a and bc give a count of 2; index 1 answers 2 and
    // copies only when bufferLength is at least 3, leaving room for the zero.
    while (true) {
        RtlAssert(pos < chars, QStringLiteral("The file list of the drop block is not terminated"));
        if (charAt(pos) == 0)
            break;
        size_t end = pos;
        while (end < chars && charAt(end) != 0)
            ++end;
        RtlAssert(end < chars, QStringLiteral("The file list of the drop block is not terminated"));
        if (count == index) {
            result = UINT(end - pos);
            if (buffer && result < bufferLength) {
                for (size_t i = pos; i < end; ++i)
                    buffer[i - pos] = charAt(i);
                buffer[result] = 0;
            }
        }
        ++count;
        pos = end + 1;
    }
    GlobalUnlock(drop);
    return index == 0xFFFFFFFFu ? count : result;
}

char16_t* CharUpper(char16_t* text)
{
    if (!text)
        return text;
    size_t n = 0;
    while (text[n])
        ++n;
    // Upper-casing can lengthen the text, one character becoming two; at most the original length
    // is copied back so the terminator stays where it was.
    const QString upper = QLocale().toUpper(QString::fromUtf16(text, qsizetype(n)));
    const size_t m = std::min<size_t>(n, size_t(upper.size()));
    std::memcpy(text, upper.utf16(), m * sizeof(char16_t));
    return text;
}

char16_t CharUpper(char16_t ch)
{
    const QString upper = QLocale().toUpper(QString(QChar(ch)));
    return upper.isEmpty() ? char16_t(0) : char16_t(upper.at(0).unicode());
}

void LoadGraphicFromFile(TGraphic& graphic, const QString& fileName)
{
    graphic.LoadFromFile(fileName);
}
