// The program-wide list of installed Bible modules, the writer of module files, the table of
// short translation names, and the rule that keeps module file names from outside input inside
// the Bibles folder.
//
// Modules are held by shared ownership: the list drops its reference when a module is replaced
// or deleted, and whoever still holds one (a Bible item) keeps a valid, immutable module until it
// lets go. Main thread only.
#pragma once

#include "Bible/Bible.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using TBiblePtr = std::shared_ptr<TBible>;

// A module file name that may not be written (empty, absolute, "..", outside the Bibles folder).
QV_DECLARE_EXCEPTION(EBibleFileNameError, Exception);

// The short name of a translation: the table's abbreviation for the well-known names (compared
// without regard to case), else the module's "#ShortName" (empty when it has none).
QString GetShortName(const TBible& bible);

// The file name (without folder) for a module name or a name taken from outside input: only the
// part after the last "/" or "\", without control characters and the characters no file name
// may hold on the systems the modules travel to (< > : " | ? *), without "..", blanks and dots
// trimmed at the ends. Raises EBibleFileNameError when nothing is left.
QString SafeModuleFileName(const QString& name);

class TBibles : public TObject {
public:
    // biblesDir: the folder SaveBible writes into (GetBiblesDir() when empty).
    explicit TBibles(const QString& biblesDir = QString());
    ~TBibles() override;

    int Add(TBiblePtr bible);
    // Loads every ".bib" of the folder and its subfolders, in scan order; a file that fails is
    // reported (ShowMessage for the cipher error, MessageDlg for others) and skipped.
    void AddAll(const QString& folder, bool clearFirst);
    // Drops modules whose file is gone, loads the file (errors reach the caller), replaces the
    // loaded module of the same name or appends, and announces QVAction_BibleAdded.
    void AddOrUpdateBible(const QString& fileName);
    // Writes lines as a module file below the Bibles folder. fileName is relative to it and may
    // name a subfolder; "", an absolute name, any ".." part and a target that resolves outside
    // the folder raise EBibleFileNameError and write nothing. The encoding flag changes nothing:
    // the file is always UTF-8 with a byte-order mark. Answers the file's full name.
    QString SaveBible(const QStringList& lines, const QString& fileName, bool addToList, bool utf8 = true);
    // Moves the module's file to the Trash and drops the module; the module stays when the move
    // fails. A name that is not loaded does nothing. Answers whether a module was dropped.
    bool DeleteFromDisk(quintptr ownerWindow, const QString& name);
    // The last module of exactly that name; null when none.
    TBiblePtr ItemFromName(const QString& name) const;

    int Count() const { return int(FItems.size()); }
    const TBiblePtr& Items(int index) const { return FItems.at(size_t(index)); }
    void Clear() { FItems.clear(); }
    const QString& BiblesDir() const { return FBiblesDir; }

    // The full name SaveBible would write for fileName (the checks above, nothing written).
    QString TargetFileName(const QString& fileName) const;
    // Before an import replaces something: when the target file exists or a module of that name
    // is loaded, asks "Replace?" (MessageDlg, Yes/No). Answers true when there is nothing to
    // replace or the answer is Yes.
    bool ConfirmReplace(const QString& moduleName, const QString& fileName) const;

private:
    std::vector<TBiblePtr> FItems;
    QString FBiblesDir;
};

// The program-wide list: made by the program globals (absent with "/skipbibles"); nullptr when
// there is none.
TBibles* Bibles();
void SetBibles(TBibles* bibles);

namespace Internal {
// The answer ConfirmReplace gives without asking (tests); empty: ask.
void SetReplaceAnswer(std::optional<bool> answer);
} // namespace Internal
