/*
 * Implements the list of installed modules and the module writer. AddAll fills the list from a
 * folder scan, reporting and skipping files that fail to load. SaveBible first passes the name
 * through TargetFileName, which keeps it inside the Bibles folder, then writes the enciphered
 * lines atomically and, on request, hands the file to AddOrUpdateBible. That method swaps out the
 * module of the same name and announces the change. ConfirmReplace asks before an import
 * overwrites anything, unless a preset answer was stored through Internal::SetReplaceAnswer.
 */
#include "Bible/BibleList.h"

#include "Bible/BlowfishCipher.h"
#include "Compat/Dialogs/MessageDlg.h"
#include "Core/EventCentral.h"
#include "Core/Folders.h"
#include "Platform/Rtl/Streams.h"
#include "Units/DirectoryScan.h"
#include "Units/FileUtils.h"
#include "Units/ObjectFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace {

// Set only through SetBibles; nothing in this file creates or deletes the list it points to.
TBibles* GBibles = nullptr;
// When it holds a value, ConfirmReplace answers with it instead of opening the dialog. It is
// consulted only when there is something to replace.
std::optional<bool> GReplaceAnswer;

// The answer of a Yes button (the message dialog's modal result).
constexpr int32_t ModalResultYes = 6;

struct TShortNameRow {
    const char16_t* Name;
    const char16_t* Short;
};
// Searched in order and the first case-insensitive match wins; both NGÜ rows give the same
// abbreviation.
constexpr TShortNameRow ShortNames[] = {
    {u"Amplified Bible", u"AMP"},
    {u"English Standard Version", u"ESV"},
    {u"King James Version", u"KJV"},
    {u"La Biblia de las Américas", u"LBLA"},
    {u"The Message", u"MSG"},
    {u"New International Version", u"NIV"},
    {u"New King James Version", u"NKJV"},
    {u"New Living Translation", u"NLT"},
    {u"Neues Leben", u"NL"},
    {u"Nueva Versión Internacional", u"NVI"},
    {u"Portuguese from IBS", u"PRT-IBS"},
    {u"Levande Bibeln", u"SVL"},
    {u"Elberfelder 1905", u"ELB-1905"},
    {u"Gute Nachricht Bibel 2000", u"GNB"},
    {u"Luther 1984", u"LUT84"},
    {u"Luther 2017", u"LUT17"},
    {u"NGÜ 2009", u"NGÜ"},
    {u"NGÜ 2011", u"NGÜ"},
    {u"Schlachter 2000", u"SCHL"},
    {u"Elberfelder 2006", u"ELB"},
    {u"Revidierte Hoffnung für Alle", u"HFA"},
};

QString ExceptionClassName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    // When demangling fails, status is non-zero and the raw mangled name is used; freeing the null
    // result is harmless.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(mangled);
    std::free(demangled);
    return name;
}

void ShowMessage(const QString& text) { MessageDlg(text, mtCustom, mbOK, 0); }

QString Quoted(const QString& fileName) { return QLatin1Char('"') + fileName + QLatin1Char('"'); }

bool IsUnsafeChar(QChar c)
{
    // Drops C0 controls, DEL, the C1 range 0x80–0x9F, and the seven characters in the list.
    return c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0)
        || QStringView(u"<>:\"|?*").contains(c);
}

} // namespace

QString GetShortName(const TBible& bible)
{
    const QString name = bible.GetName();
    for (const TShortNameRow& row : ShortNames)
        if (name.compare(QString::fromUtf16(row.Name), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(row.Short);
    return bible.HeaderValue(QStringLiteral("#ShortName"));
}

// Example: "C:\dl\..My Bible..xml." keeps "..My Bible..xml." after the last backslash, becomes
// ".My Bible.xml." once ".." is collapsed, and ends as "My Bible.xml" after trimming.
QString SafeModuleFileName(const QString& name)
{
    QString base = name;
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString clean;
    clean.reserve(base.size());
    for (QChar c : base)
        if (!IsUnsafeChar(c))
            clean += c;
    // One replace pass can leave a new ".." (for example "...." gives ".."), so the loop repeats
    // until none is left.
    while (clean.contains(QLatin1String("..")))
        clean.replace(QLatin1String(".."), QLatin1String("."));
    while (!clean.isEmpty() && (clean.front() == QLatin1Char(' ') || clean.front() == QLatin1Char('.')))
        clean.remove(0, 1);
    while (!clean.isEmpty() && (clean.back() == QLatin1Char(' ') || clean.back() == QLatin1Char('.')))
        clean.chop(1);
    if (clean.isEmpty())
        throw EBibleFileNameError(QStringLiteral("No file name is left of \"%1\"").arg(name));
    return clean;
}

// --- TBibles ---

TBibles::TBibles(const QString& biblesDir) : FBiblesDir(biblesDir.isEmpty() ? GetBiblesDir() : biblesDir)
{
    // TargetFileName builds full names by plain concatenation, so the folder must end in a slash.
    if (!FBiblesDir.endsWith(QLatin1Char('/')))
        FBiblesDir += QLatin1Char('/');
}

TBibles::~TBibles() = default;

int TBibles::Add(TBiblePtr bible)
{
    FItems.push_back(std::move(bible));
    // Answers the index of the module just appended.
    return Count() - 1;
}

void TBibles::AddAll(const QString& folder, bool clearFirst)
{
    if (clearFirst)
        Clear();
    TDirectoryScan scan;
    scan.Scan(folder, QStringLiteral(".bib"), ScanOptions({dsScanSubDirs}), 255);
    for (int i = 0; i < scan.Count(); ++i) {
        const QString fileName = scan.Items(i)->FFileName;
        try {
            Add(std::make_shared<TBible>(fileName));
        } catch (const ECipherException&) {
            ShowMessage(QStringLiteral("Error loading bible (ECipherException): ") + Quoted(fileName));
        } catch (const std::exception& e) {
            // An Exception of this program reports its own Message; any other exception reports
            // what().
            const Exception* own = dynamic_cast<const Exception*>(&e);
            MessageDlg(QStringLiteral("Error loading bible (%1): %2, File: ")
                               .arg(ExceptionClassName(e), own ? own->Message() : QString::fromUtf8(e.what()))
                           + Quoted(fileName),
                       mtError, mbOK, 0);
        }
    }
}

void TBibles::AddOrUpdateBible(const QString& fileName)
{
    // Modules whose file has vanished are dropped first, so the name match below only looks at
    // live modules.
    std::erase_if(FItems, [](const TBiblePtr& b) { return !QFileInfo::exists(b->FileName()); });
    auto bible = std::make_shared<TBible>(fileName);
    // Only the last module of that name is removed, which is the one ItemFromName returns.
    // Appending the new module afterwards makes it the one found from then on.
    for (auto it = FItems.end(); it != FItems.begin();) {
        --it;
        if ((*it)->GetName() == bible->GetName()) {
            FItems.erase(it);
            break;
        }
    }
    Add(std::move(bible));
    EventCentral().Notify(QVNotify_Bible, QVAction_BibleAdded);
}

QString TBibles::TargetFileName(const QString& fileName) const
{
    if (fileName.isEmpty())
        throw EBibleFileNameError(QStringLiteral("A Bible module needs a file name"));
    if (QDir::isAbsolutePath(fileName) || fileName.startsWith(QLatin1Char('\\')))
        throw EBibleFileNameError(QStringLiteral("A Bible module cannot be written to \"%1\"").arg(fileName));
    // A doubled slash or a trailing slash yields an empty part, which is rejected just like "."
    // and "..".
    const QStringList parts = QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part == QLatin1String("..") || part.isEmpty() || part == QLatin1String("."))
            throw EBibleFileNameError(QStringLiteral("A Bible module cannot be written to \"%1\"").arg(fileName));
    const QString full = FBiblesDir + parts.join(QLatin1Char('/'));
    // A link inside the folder may still lead out of it: the nearest existing ancestor of the
    // target, resolved, must lie in the resolved folder.
    const QString root = QFileInfo(FBiblesDir).canonicalFilePath();
    QString probe = QFileInfo(full).absolutePath();
    // Walks up to the nearest existing directory; the size check stops the walk at the root "/".
    while (!QFileInfo::exists(probe) && probe.size() > 1)
        probe = QFileInfo(probe).absolutePath();
    QString resolved = QFileInfo(probe).canonicalFilePath();
    // An existing target, or a link even if it dangles, is resolved itself. A dangling link
    // resolves to an empty path, which fails the prefix check below.
    if (QFileInfo(full).isSymLink() || QFileInfo::exists(full))
        resolved = QFileInfo(full).canonicalFilePath();
    // When the Bibles folder does not exist yet, root is empty and the containment check is
    // skipped.
    if (!root.isEmpty() && resolved != root && !resolved.startsWith(root + QLatin1Char('/')))
        throw EBibleFileNameError(QStringLiteral("\"%1\" lies outside the Bibles folder").arg(fileName));
    return full;
}

QString TBibles::SaveBible(const QStringList& lines, const QString& fileName, bool addToList, bool utf8)
{
    (void)utf8; // UTF-8 with a byte-order mark whatever it says
    const QString full = TargetFileName(fileName);
    // The folders are created first, because QSaveFile cannot create missing directories.
    ForceDirectoriesEx(QFileInfo(full).absolutePath());
    const QByteArray bytes = TBible::EncipherLines(lines);
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // any old module intact.
    QSaveFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(full, file.errorString()));
    if (addToList)
        AddOrUpdateBible(full);
    return full;
}

bool TBibles::DeleteFromDisk(quintptr ownerWindow, const QString& name)
{
    const TBiblePtr bible = ItemFromName(name);
    if (!bible)
        return false;
    if (!RecycleFile(bible->FileName(), HWND(ownerWindow)))
        return false;
    // Removes every entry holding this same module pointer.
    std::erase(FItems, bible);
    return true;
}

TBiblePtr TBibles::ItemFromName(const QString& name) const
{
    // Searches from the end, so the most recently added module of a name wins.
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if ((*it)->GetName() == name)
            return *it;
    return nullptr;
}

bool TBibles::ConfirmReplace(const QString& moduleName, const QString& fileName) const
{
    const QString full = TargetFileName(fileName);
    const bool fileExists = QFileInfo::exists(full) || QFileInfo(full).isSymLink();
    // An empty module name skips the check for a loaded module, so only the file's existence
    // counts.
    const bool loaded = !moduleName.isEmpty() && ItemFromName(moduleName);
    if (!fileExists && !loaded)
        return true;
    if (GReplaceAnswer)
        return *GReplaceAnswer;
    // A loaded module takes precedence in the question even when the file exists as well.
    const QString text = loaded ? QStringLiteral("A Bible named \"%1\" is installed already. Replace it?").arg(moduleName)
                                : QStringLiteral("The Bible file \"%1\" exists already. Replace it?").arg(fileName);
    // Only Yes confirms; No or closing the dialog keeps what is installed.
    return MessageDlg(text, mtConfirmation, mbYes | mbNo, 0) == ModalResultYes;
}

TBibles* Bibles() { return GBibles; }
void SetBibles(TBibles* bibles) { GBibles = bibles; }

namespace Internal {
void SetReplaceAnswer(std::optional<bool> answer) { GReplaceAnswer = answer; }
} // namespace Internal
