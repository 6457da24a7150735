/*
 * Puts component objects into files and reads them back, builds the configuration base class's
 * load, save and auto-save on those two functions, and moves files to the Trash one at a time.
 * Saving ends in SavePersistentToStream inside SaveFileSafe, and loading ends in
 * LoadPersistentFromStream on a read-only file stream.
 */
#include "Units/ObjectFiles.h"

#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Rtl/Trash.h"
#include "Units/ComponentStreaming.h"
#include "Units/SafeSave.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

void SavePersistentToFile(TPersistent* obj, const QString& fileName, bool asText)
{
    SaveFileSafe(fileName, [&](TStream& stream) { SavePersistentToStream(obj, stream, asText); });
}

bool LoadPersistentFromFile(TPersistent* obj, const QString& fileName)
{
    try {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        LoadPersistentFromStream(obj, stream);
    } catch (const Exception& e) {
        // Any Exception from opening or reading is raised again as a new EParserError. Its message
        // gains CR LF and the bare file name, e.g. "…\r\nsettings.cfg".
        throw EParserError(e.Message() + QStringLiteral("\r\n") + QFileInfo(fileName).fileName());
    }
    return true;
}

TKTConfigFile::~TKTConfigFile()
{
    QV_CHECK(!FAutoSave || FFileName.isEmpty() || FAutoSaveDone, qWarning() << "Configuration not auto-saved:" << FFileName);
}

void TKTConfigFile::DoAutoSave()
{
    // This is set before the checks, so the destructor's check passes even when nothing had to be
    // saved or the save failed.
    FAutoSaveDone = true;
    if (!FAutoSave || FFileName.isEmpty())
        return;
    try {
        SaveToFile(FFileName);
    } catch (const Exception& e) {
        qWarning().noquote() << "Configuration not saved:" << e.Message();
    }
}

void TKTConfigFile::LoadFromFile(const QString& fileName)
{
    FFileName = fileName;
    // A missing file leaves the properties as they are, but the name is already remembered, so a
    // later SaveToFile() creates the file.
    if (QFileInfo::exists(fileName))
        LoadPersistentFromFile(this, fileName);
}

void TKTConfigFile::SaveToFile(const QString& fileName)
{
    if (!fileName.isEmpty())
        FFileName = fileName;
    if (FFileName.isEmpty())
        throw EFCreateError(QStringLiteral("Cannot save the configuration: no file name"));
    const QString folder = QFileInfo(FFileName).absolutePath();
    // mkpath also answers true for a folder that already exists, so only a failed creation raises.
    if (!QDir().mkpath(folder))
        throw EFCreateError(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    SavePersistentToFile(this, FFileName, true);
}

int TLogicalSortWideStringList::CompareStrings(const QString& s1, const QString& s2) const
{
    return AnsiCompareText(s1, s2);
}

bool RecycleFiles(const QStringList& names, HWND)
{
    // Every name is tried even after a failure, so the result is the AND of all moves. An empty
    // list gives true.
    bool all = true;
    for (const QString& name : names)
        if (!MoveToTrash(name))
            all = false;
    return all;
}

bool RecycleFile(const QString& name, HWND owner) { return RecycleFiles(QStringList{name}, owner); }
