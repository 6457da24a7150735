// Files around the component stream: object files saved through a temporary file, the
// configuration-object base class, the case-insensitively sorted string list, and moving files
// to the Trash.
#pragma once

#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Strings.h"

#include <QString>
#include <QStringList>

// Writes obj's published properties (binary, or the text form when asText) to FileName through
// a safe save: the temporary file FileName with the extension ".$$$" is written, flushed and
// renamed over FileName. A failure at any step raises (EFCreateError/EWriteError, or the
// writer's error) and leaves the old file intact and no temporary file behind.
void SavePersistentToFile(TPersistent* obj, const QString& fileName, bool asText = false);
// Reads obj from FileName (binary or text form). Any failure to open or read raises
// EParserError: the caught message, CR LF and the file's name without folder; obj is then left
// as it was. Answers true. Callers test that the file exists first.
bool LoadPersistentFromFile(TPersistent* obj, const QString& fileName);

// A configuration object that saves its published properties as text. FileName is the file
// last loaded or saved. With AutoSave on, the object saves itself when it is destroyed; C++
// destroys the subclass's part first, so the most derived class calls DoAutoSave() at the start
// of its own destructor (the base destructor only logs a missed auto-save: saving a half-
// destroyed object would write the wrong class). Main thread only.
class TKTConfigFile : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TKTConfigFile>(); }
    ~TKTConfigFile() override;

    // Remembers FileName; reads the object from it when the file exists.
    virtual void LoadFromFile(const QString& fileName);
    // Empty FileName: the remembered one. Creates the file's folder with all missing parents,
    // then saves through SavePersistentToFile (text form). Raises on failure; EFCreateError
    // when there is no file name at all.
    virtual void SaveToFile(const QString& fileName = {});

    const QString& FileName() const { return FFileName; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool autoSave) { FAutoSave = autoSave; }

protected:
    // Saves when AutoSave is on and a file name is known; a failure is logged, not raised.
    void DoAutoSave();

    QString FFileName;
    bool FAutoSave = false;

private:
    bool FAutoSaveDone = false;
};

// A string list whose sort order compares with the locale's rules without regard to case.
class TLogicalSortWideStringList : public TStringList {
public:
    using inherited = TStringList;
    const TClassInfo* ClassType() const override { return ClassOf<TLogicalSortWideStringList>(); }
    int CompareStrings(const QString& s1, const QString& s2) const override;
};

// Moves the files to the freedesktop Trash. Owner is the window that asks, kept for the
// callers' form; nothing is shown. Answers true only when every file was moved; a file that
// could not be moved stays where it was.
bool RecycleFiles(const QStringList& names, HWND owner = 0);
bool RecycleFile(const QString& name, HWND owner = 0);
