// The one way the program saves a file: a temporary file beside it, flushed to disk, renamed over
// it in one step, the folder flushed. Also the Windows-style replace-file calls built on it.
#pragma once

#include "Platform/Rtl/Streams.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class THandleStream;

// The steps of a safe save, in order. Tests use them to make one step fail or to stop there.
enum class TSafeSaveStep : uint8_t {
    ssCreate,     // creating the temporary file
    ssWrite,      // the caller's bytes reach the temporary file
    ssFlush,      // the temporary file is synced to disk
    ssRename,     // the temporary file replaces the target
    ssSyncFolder, // the folder's entry is synced to disk
};

// How far a save waits for the disk. Durable: the temporary file and the folder are flushed to
// disk around the rename (the default). AtomicOnly: the same temporary file and one rename, so a
// reader never sees a half file, but no flush: for files rewritten many times a second whose
// last version may be lost in a power cut (the live text output).
enum class TSafeSaveSync : uint8_t { Durable, AtomicOnly };

// Writes one file safely. The bytes go to a temporary file in the target's folder (by default the
// target's name with the extension ".$$$"); Commit flushes it, renames it over the target and
// flushes the folder. Until the rename the target is untouched; after it the target is complete.
// Any failure raises (EFCreateError or EWriteError naming the file and the step) and removes the
// temporary file; a save that is neither committed nor cancelled is cancelled by the destructor.
// A new file gets the permissions of the file it replaces. One thread uses an object at a time.
class TSafeSave {
public:
    explicit TSafeSave(const QString& fileName, const QString& tempName = {},
                       TSafeSaveSync sync = TSafeSaveSync::Durable);
    ~TSafeSave();
    TSafeSave(const TSafeSave&) = delete;
    TSafeSave& operator=(const TSafeSave&) = delete;

    TStream& Stream();
    // Finishes the save; raises when any step fails (the target is then as it was, unless only
    // the folder flush failed: then the new file is in place but may not survive a power cut).
    void Commit();
    // Commit, then hand the still-open descriptor of the new file to the caller (who closes it).
    // Used by the structured-storage container, which keeps its lock across saves. When only the
    // folder flush fails it raises too; the descriptor of the new file is then had by TakeHandle.
    int CommitKeepOpen();
    int TakeHandle(); // -1 when there is none
    void Cancel();

    const QString& FileName() const { return FFileName; }
    const QString& TempName() const { return FTempName; }
    // Descriptor of the temporary file, valid until Commit or Cancel.
    int Handle() const;

    // The temporary name of a file: its extension replaced by ".$$$" ("songs.idx" → "songs.$$$");
    // a name without extension gets ".$$$" appended.
    static QString TempNameFor(const QString& fileName);

    // Test hook, called before each step with the step; answering true makes that step fail as
    // if the system had refused it. The hook may also end the process to simulate a crash.
    // Empty: no hook. Set only by tests, before saving starts.
    using TFaultHook = std::function<bool(TSafeSaveStep)>;
    static void SetFaultHook(TFaultHook hook);

private:
    int Finish(bool keepOpen);
    QString FFileName;
    QString FTempName;
    std::unique_ptr<THandleStream> FStream;
    int FKeptHandle = -1;
    bool FDone = false;
    TSafeSaveSync FSync = TSafeSaveSync::Durable;
};

// Saves a file in one call: write receives the stream of the temporary file. Raises on failure
// (the old file stays intact); exceptions of write cancel the save and propagate.
void SaveFileSafe(const QString& fileName, const std::function<void(TStream&)>& write, const QString& tempName = {},
                  TSafeSaveSync sync = TSafeSaveSync::Durable);

// Replaces Replaced by Replacement, keeping a copy of the old file under Backup when given.
// The replacement is one atomic rename: at every moment Replaced names either the old or the new
// file. Answers false and sets the last error: 2 when Replaced does not exist, 5 when the backup
// cannot be made, 1175 when Replaced may not be replaced, 1176 when Replacement cannot be moved.
// Linux keeps no settable creation time, so the new file has its own.
bool ReplaceFile(const QString& replaced, const QString& replacement, const QString& backup = {});

// ReplaceFile when FileName exists, otherwise NewFileName is renamed to FileName.
bool ReplaceFileSafe(const QString& fileName, const QString& newFileName, const QString& backupFileName = {});

namespace Internal {
// Flushes a folder's entries to disk; false when that fails.
bool SyncFolderOf(const QString& fileName);
}
