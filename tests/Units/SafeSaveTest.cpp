#include "Units/SafeSave.h"

#include "Compat/WinApi/WinTypes.h"
#include "StorageTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Removes the hook whatever a test does.
struct HookGuard {
    ~HookGuard() { TSafeSave::SetFaultHook({}); }
};

const QByteArray kOld = QByteArray("old content, rather longer than the new one\n").repeated(50);
const QByteArray kNew = "new content\n";

void Save(const QString& name, const QByteArray& bytes)
{
    SaveFileSafe(name, [&](TStream& s) { s.WriteBytes(bytes); });
}

} // namespace

TEST(SafeSave, TempNames)
{
    struct Row { const char* name; const char* temp; };
    const Row rows[] = {
        {"songs.idx", "songs.$$$"},
        {"/a/b/SongStatistics.dat", "/a/b/SongStatistics.$$$"},
        {"/a/b.c/noext", "/a/b.c/noext.$$$"},
        {"/a/x.tar.gz", "/a/x.tar.$$$"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TSafeSave::TempNameFor(QString::fromUtf8(r.name)), QString::fromUtf8(r.temp)) << r.name;
}

TEST(SafeSave, ReplacesContentKeepsModeAndLeavesNoTemp)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("songs.idx");
    WriteTestFile(name, kOld);
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0600), 0);
    Save(name, kNew);
    EXPECT_EQ(ReadTestFile(name), kNew); // a shorter content leaves no tail
    EXPECT_FALSE(QFile::exists(dir.filePath("songs.$$$")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QString fresh = dir.filePath("sub-less.dat");
    Save(fresh, kNew);
    EXPECT_EQ(ReadTestFile(fresh), kNew);
}

// What an interrupted save or someone else left under the temporary name is removed, not written
// through: a link there must not lead the save into another file.
TEST(SafeSave, StaleTemporaryFileOrLinkIsReplacedNotFollowed)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("songs.idx"), temp = dir.filePath("songs.$$$");
    const QString other = dir.filePath("other.txt");
    WriteTestFile(name, kOld);
    WriteTestFile(other, kOld);
    ASSERT_EQ(::symlink(QFile::encodeName(other).constData(), QFile::encodeName(temp).constData()), 0);
    Save(name, kNew);
    EXPECT_EQ(ReadTestFile(name), kNew);
    EXPECT_EQ(ReadTestFile(other), kOld);
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(temp));

    // A hard link to the file itself under the temporary name: the old content stays until the
    // rename, and the link does not receive the new bytes.
    ASSERT_EQ(::link(QFile::encodeName(other).constData(), QFile::encodeName(temp).constData()), 0);
    Save(name, kOld);
    EXPECT_EQ(ReadTestFile(name), kOld);
    EXPECT_EQ(ReadTestFile(other), kOld);
}

// Every step refused by the system: the caller hears of it, the old file is whole, no temporary
// file stays. Only a failed folder flush comes after the new file is in place.
TEST(SafeSave, FailureAtEachStepIsReportedAndKeepsOldFile)
{
    HookGuard guard;
    const TSafeSaveStep steps[] = {TSafeSaveStep::ssCreate, TSafeSaveStep::ssWrite, TSafeSaveStep::ssFlush,
                                   TSafeSaveStep::ssRename, TSafeSaveStep::ssSyncFolder};
    for (TSafeSaveStep step : steps) {
        for (bool oldExists : {true, false}) {
            SCOPED_TRACE(testing::Message() << "step " << int(step) << (oldExists ? " over an old file" : " new file"));
            QTemporaryDir dir;
            const QString name = dir.filePath("store.cfg");
            if (oldExists)
                WriteTestFile(name, kOld);
            TSafeSave::SetFaultHook([step](TSafeSaveStep s) { return s == step; });
            EXPECT_THROW(Save(name, kNew), EStreamError);
            TSafeSave::SetFaultHook({});
            if (step == TSafeSaveStep::ssSyncFolder)
                EXPECT_EQ(ReadTestFile(name), kNew);
            else if (oldExists)
                EXPECT_EQ(ReadTestFile(name), kOld);
            else
                EXPECT_FALSE(QFile::exists(name));
            EXPECT_FALSE(QFile::exists(dir.filePath("store.$$$")));
        }
    }
}

TEST(SafeSave, WriterExceptionCancels)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("a.cfg");
    WriteTestFile(name, kOld);
    EXPECT_THROW(SaveFileSafe(name, [](TStream& s) { s.WriteBytes("partial"); throw EWriteError("disk full"); }), EWriteError);
    EXPECT_EQ(ReadTestFile(name), kOld);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.$$$")));
}

// The process dies at each step (a power cut or a kill): the file under its own name is always
// either the whole old or the whole new content.
TEST(SafeSave, CrashAtEachStepLeavesOldOrNewComplete)
{
    const TSafeSaveStep steps[] = {TSafeSaveStep::ssCreate, TSafeSaveStep::ssWrite, TSafeSaveStep::ssFlush,
                                   TSafeSaveStep::ssRename, TSafeSaveStep::ssSyncFolder};
    for (TSafeSaveStep step : steps) {
        SCOPED_TRACE(int(step));
        QTemporaryDir dir;
        const QString name = dir.filePath("songs.idx");
        WriteTestFile(name, kOld);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TSafeSave::SetFaultHook([step](TSafeSaveStep s) {
                if (s == step)
                    ::_exit(0);
                return false;
            });
            try {
                Save(name, kNew);
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child did not reach the step";
        EXPECT_EQ(ReadTestFile(name), step == TSafeSaveStep::ssSyncFolder ? kNew : kOld);
        // A later save after the crash works and clears the temporary file left behind.
        Save(name, "after");
        EXPECT_EQ(ReadTestFile(name), "after");
        EXPECT_FALSE(QFile::exists(dir.filePath("songs.$$$")));
    }
}

TEST(ReplaceFile, ResultsAndLastErrors)
{
    HookGuard guard;
    QTemporaryDir dir;
    const QString target = dir.filePath("layout.qvdtp"), temp = dir.filePath("layout.$$$"), backup = dir.filePath("layout.bak");

    WriteTestFile(temp, kNew);
    SetLastError(0);
    EXPECT_FALSE(ReplaceFile(target, temp, {}));
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(ReadTestFile(temp), kNew);
    EXPECT_FALSE(QFile::exists(target));

    EXPECT_TRUE(ReplaceFileSafe(target, temp)); // no target yet: a plain rename
    EXPECT_EQ(ReadTestFile(target), kNew);
    EXPECT_FALSE(QFile::exists(temp));

    WriteTestFile(temp, kOld);
    EXPECT_TRUE(ReplaceFile(target, temp, backup));
    EXPECT_EQ(ReadTestFile(target), kOld);
    EXPECT_EQ(ReadTestFile(backup), kNew);
    EXPECT_FALSE(QFile::exists(temp));

    WriteTestFile(temp, kNew);
    TSafeSave::SetFaultHook([](TSafeSaveStep s) { return s == TSafeSaveStep::ssRename; });
    EXPECT_FALSE(ReplaceFile(target, temp, backup));
    TSafeSave::SetFaultHook({});
    EXPECT_EQ(GetLastError(), 1176u);
    EXPECT_EQ(ReadTestFile(target), kOld);
    EXPECT_EQ(ReadTestFile(temp), kNew);

    // A folder under the name cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_FALSE(ReplaceFile(dir.filePath("folder"), temp));
    EXPECT_EQ(GetLastError(), 1175u);
    EXPECT_EQ(ReadTestFile(temp), kNew);
}

// The atomic-only save takes the same temporary file and rename but asks the disk for nothing:
// neither the flush step nor the folder step runs; a link at the target is replaced, not followed.
TEST(SafeSave, AtomicOnlySkipsTheFlushesButStillRenames)
{
    HookGuard guard;
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere.txt");
    WriteTestFile(elsewhere, kOld);
    const QString name = dir.filePath("live.txt");
    ASSERT_TRUE(QFile::link(elsewhere, name));
    std::vector<TSafeSaveStep> steps;
    TSafeSave::SetFaultHook([&](TSafeSaveStep s) {
        steps.push_back(s);
        return false;
    });
    SaveFileSafe(name, [&](TStream& s) { s.WriteBytes(kNew); }, {}, TSafeSaveSync::AtomicOnly);
    EXPECT_EQ(steps, (std::vector<TSafeSaveStep>{TSafeSaveStep::ssCreate, TSafeSaveStep::ssWrite, TSafeSaveStep::ssRename}));
    EXPECT_FALSE(QFileInfo(name).isSymLink());
    EXPECT_EQ(ReadTestFile(name), kNew);
    EXPECT_EQ(ReadTestFile(elsewhere), kOld);
    EXPECT_FALSE(QFile::exists(dir.filePath("live.$$$")));
}
