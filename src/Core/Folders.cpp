#include "Core/Folders.h"

#include "Core/DefaultTexts.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "Units/FileUtils.h"
#include "Units/IniFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// An empty string means "not looked up yet", so a lookup that yields nothing, such as a missing
// Dropbox folder, is repeated on the next call.
QString RememberedAppData, RememberedProgramData, RememberedDropbox;

// Only adds the "/" when it is missing: "a" becomes "a/" and "a/" stays as it is; an empty folder
// becomes "/".
QString WithSlash(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

bool OnRemovableDrive() { return IsRemovableDrive(GetProgramFolder()); }

// Reads the given member of the ini data; when IniData() returns null the fallback is used
// instead, and it may still hold a macro for ExpandPathMacros.
QString IniFolder(QString TIniData::*field, const char* fallback)
{
    TIniData* ini = IniData();
    return ini ? ini->*field : QString::fromLatin1(fallback);
}

// One path macro: its name, the function giving its folder, and whether ExpandPathMacros may
// expand it in command-line arguments.
struct TMacro {
    const char* Name;
    QString (*Folder)();
    bool ForCommandLine;
};

// ExpandPathMacros tries the entries in this order against the path as already replaced; only
// %QVAppData% is kept from command-line expansion.
const TMacro Macros[] = {
    {"%My Documents%", [] { return GetSpecialFolderPath(CSIDL_PERSONAL, false); }, true},
    {"%My Pictures%", [] { return GetSpecialFolderPath(CSIDL_MYPICTURES, false); }, true},
    {"%My Videos%", [] { return GetSpecialFolderPath(CSIDL_MYVIDEO, false); }, true},
    {"%InstallDrive%", GetInstallDrive, true},
    {"%QVAppData%", GetAppDataDir, false},
    {"%Profile%", [] { return GetSpecialFolderPath(CSIDL_PROFILE, false); }, true},
    {"%DropBox%", GetDropboxFolder, true},
};

// The scheme arrives lowered from ResolveItemPath; an unknown scheme gives an empty base, which
// makes ResolveItemPath return the reference unresolved.
QString ReferenceBase(const QString& scheme)
{
    if (scheme == u"songs")
        return GetSngBaseDirAbsolute();
    if (scheme == u"backgrounds")
        return GetBackgroundBaseDirAbsolute();
    if (scheme == u"bgvideos")
        return GetVideoBaseDirAbsolute();
    if (scheme == u"plugins")
        return GetPluginDirAbsolute();
    if (scheme == u"imports")
        return GetImportsDir();
    return QString();
}

QString ReferenceToBackslashes(const QString& scheme, const QString& rest)
{
    QString r = rest;
    r.replace(u'/', u'\\');
    return scheme + QStringLiteral("://") + r;
}

} // namespace

// Without the parameter the folder is chosen once: beside the program when it runs from a
// removable drive, else the user's data folder plus "Quenvaro/".
QString GetAppDataDir()
{
    const QString param = GlobalSettings().Folder_QVAppDataParam;
    if (!param.isEmpty())
        return param;
    if (RememberedAppData.isEmpty())
        RememberedAppData = OnRemovableDrive() ? GetProgramFolder() : GetUserAppDataFolder() + QStringLiteral("Quenvaro/");
    return RememberedAppData;
}

QString GetLocalDataDir() { return GetLocalAppDataFolder() + QStringLiteral("Quenvaro/"); }

// On a removable drive the folder is "ProgramData/" beside the program; the choice is remembered
// like the app-data folder.
QString GetProgramDataDir()
{
    const QString param = GlobalSettings().Folder_QVProgramDataParam;
    if (!param.isEmpty())
        return param;
    if (RememberedProgramData.isEmpty())
        RememberedProgramData = OnRemovableDrive() ? GetProgramFolder() + QStringLiteral("ProgramData/")
                                                   : GetCommonAppDataFolder(QStringLiteral("Quenvaro"));
    return RememberedProgramData;
}

// Not remembered: the folder is chosen again and created with ForceDirectoriesEx on every call.
QString GetBiblesDir()
{
    const QString folder = OnRemovableDrive() ? GetProgramFolder() + QStringLiteral("Quenvaro/Bibles/")
                                              : GetCommonAppDataFolder(QStringLiteral("Quenvaro")) + QStringLiteral("Bibles/");
    ForceDirectoriesEx(folder);
    return folder;
}

QString GetSngBaseDirAbsolute() { return ConfiguredFolderAbsolute(IniFolder(&TIniData::FolienBaseDir, "%My Documents%/Quenvaro/Songs/")); }
QString GetBackgroundBaseDirAbsolute()
{
    return ConfiguredFolderAbsolute(IniFolder(&TIniData::HintergrundBaseDir, "%My Documents%/Quenvaro/Backgrounds/"));
}
QString GetVideoBaseDirAbsolute() { return ConfiguredFolderAbsolute(IniFolder(&TIniData::VideoBaseDir, "%My Documents%/Quenvaro/Videos/")); }
// Unlike the other base folders, the plug-in setting gets no macro expansion; it is made absolute
// against the program folder, with "PlugIns/" as the default.
QString GetPluginDirAbsolute() { return WithSlash(MakeAbsolutePath(GetProgramFolder(), IniFolder(&TIniData::PlugIns, "PlugIns/"))); }

// A missing view or an empty setting falls back to the default. Macros are expanded with
// forCommandLine false, so %QVAppData% is allowed here, and a result that is still relative is
// taken against the program folder.
QString GetUserFilesDir()
{
    const IGeneralSettingsView* view = GeneralSettingsView();
    QString folder = view ? view->Folder_MyDocumentsQV() : QString();
    if (folder.isEmpty())
        folder = QStringLiteral("%My Documents%/Quenvaro/");
    folder = WithSlash(ExpandPathMacros(folder, false));
    if (IsRelativePath(folder))
        folder = WithSlash(MakeAbsolutePath(GetProgramFolder(), folder));
    return folder;
}

QString GetImportsDir() { return GetUserFilesDir() + QStringLiteral("Imports/"); }

// Reads ".dropbox/info.json" in the user's profile folder and takes the "path" string of the
// "personal" object, else of the "business" one. Only a found folder is remembered.
QString GetDropboxFolder()
{
    if (!RememberedDropbox.isEmpty())
        return RememberedDropbox;
    QFile file(GetSpecialFolderPath(CSIDL_PROFILE, false) + QStringLiteral(".dropbox/info.json"));
    if (!file.exists())
        return QString();
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Dropbox info: %s\n", file.errorString().toUtf8().constData());
        return QString();
    }
    // Read as text: a byte-order mark decides the encoding, UTF-8 without one.
    TIniEncoding found{};
    bool mark = false;
    // Only the first 1 MiB (1 << 20 bytes) of the file is read.
    const QByteArray bytes = Internal::DecodeIniText(file.read(1 << 20), TIniEncoding::ieUtf8, &found, &mark).toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "Dropbox info: %s\n",
                     (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no JSON object")).toUtf8().constData());
        return QString();
    }
    for (const char* member : {"personal", "business"}) {
        const QJsonValue path = doc.object().value(QLatin1String(member)).toObject().value(QStringLiteral("path"));
        if (path.isString()) {
            RememberedDropbox = path.toString();
            return RememberedDropbox;
        }
    }
    return QString();
}

// So "%InstallDrive%" expands to nothing: "%InstallDrive%/x" becomes "/x".
QString GetInstallDrive() { return QString(); }

QString ConfiguredFolderAbsolute(const QString& setting)
{
    return WithSlash(MakeAbsolutePath(GetProgramFolder(), ExpandPathMacros(setting, false)));
}

// Only a macro at the very start of the path triggers expansion, but replace then swaps every
// occurrence of that name in the result. The folder's trailing "/" is dropped so that "%My
// Documents%/X" gives ".../Documents/X" rather than "//X".
QString ExpandPathMacros(const QString& path, bool forCommandLine)
{
    QString result = path;
    for (const TMacro& m : Macros) {
        const QString name = QString::fromLatin1(m.Name);
        if (!result.startsWith(name, Qt::CaseInsensitive) || (forCommandLine && !m.ForCommandLine))
            continue;
        QString folder = m.Folder();
        if (folder.endsWith(u'/'))
            folder.chop(1);
        result.replace(name, folder, Qt::CaseInsensitive);
    }
    return result;
}

QString ResolveItemPath(const QString& name, const QString& baseFolder)
{
    QString scheme, path = name;
    const qsizetype sep = name.indexOf(QStringLiteral("://"));
    if (sep >= 0) {
        scheme = name.left(sep).toLower();
        path = name.mid(sep + 3);
    }
    if (scheme != u"http" && scheme != u"https")
        path.replace(u'\\', u'/');
    if (scheme.isEmpty())
        return MakeAbsolutePath(baseFolder.isEmpty() ? GetSngBaseDirAbsolute() : baseFolder, path);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    const QString base = ReferenceBase(scheme);
    if (base.isEmpty())
        return scheme + QStringLiteral("://") + path;
    // References come from schedules and packages made elsewhere: the result must stay inside
    // the base folder.
    const QString cleanBase = QDir::cleanPath(base);
    const QString inside = cleanBase.endsWith(u'/') ? cleanBase : cleanBase + u'/'; // the root folder ends in "/"
    QString resolved = QDir::cleanPath(inside + path);
    // Cleaning keeps a ".." that climbs above the root folder: such a path leads nowhere inside.
    const bool aboveRoot = resolved == inside + QStringLiteral("..") || resolved.startsWith(inside + QStringLiteral("../"));
    if ((resolved != cleanBase && !resolved.startsWith(inside)) || aboveRoot)
        throw EFolderReferenceError(QStringLiteral("The reference \"%1\" leads outside the folder \"%2\".").arg(name, base));
    if (path.endsWith(u'/') || resolved == cleanBase)
        resolved = WithSlash(resolved);
    return resolved;
}

QString MakeItemReference(const QString& path)
{
    if (path.isEmpty() || path.contains(QStringLiteral("://"), Qt::CaseInsensitive))
        return path;
    const QString backgrounds = GetBackgroundBaseDirAbsolute();
    if (path.startsWith(backgrounds, Qt::CaseInsensitive))
        return ReferenceToBackslashes(QStringLiteral("backgrounds"), path.mid(backgrounds.size()));
    const QString videos = GetVideoBaseDirAbsolute();
    if (path.startsWith(videos, Qt::CaseInsensitive))
        return ReferenceToBackslashes(QStringLiteral("bgvideos"), path.mid(videos.size()));
    return path;
}

// When the file has no byte-order mark it is decoded as ANSI. A file that exists but cannot be
// opened throws EFOpenError, and the list is left as it was.
void LoadCategories(TStrings& list)
{
    const QString fileName = GetProgramDataDir() + QStringLiteral("Categories.txt");
    QFile file(fileName);
    if (!file.exists()) {
        list.AddStrings(DefaultSongCategories);
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    TIniEncoding found{};
    bool mark = false;
    TStringList lines;
    lines.SetText(Internal::DecodeIniText(file.readAll(), TIniEncoding::ieAnsi, &found, &mark));
    // The file's lines replace what the list held; only the built-in list is appended to it.
    list.Clear();
    list.AddStrings(lines);
    // The scan runs from the end, so only the last "%QUENVARO%" line is removed; any earlier ones
    // remain as categories. Built-in categories that are not already listed are added at the end,
    // not where the marker stood.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list[i].trimmed().compare(QStringLiteral("%QUENVARO%"), Qt::CaseInsensitive) == 0) {
            list.Delete(i);
            for (const QString& category : DefaultSongCategories)
                if (list.IndexOf(category) < 0)
                    list.Add(category);
            break;
        }
    }
}

// After this call, the next lookups compute each folder afresh.
void Internal::ResetRememberedFolders()
{
    RememberedAppData.clear();
    RememberedProgramData.clear();
    RememberedDropbox.clear();
}
