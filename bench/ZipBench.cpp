// Packing and unpacking 205 MB in 12,010 mixed files with the zip component, side by side with
// Info-ZIP's zip and unzip on the same files in the same run (default deflate level on both sides).
// Run: quenvaro_bench --benchmark_filter=Zip
#include "Compat/WinApi/ZipForge.h"
#include "Platform/Rtl/Streams.h"
#include "Units/ZipHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>
#include <sys/resource.h>

namespace {

// The files: text (compresses about 3:1), random bytes (does not compress), bytes of a small
// alphabet (in between) and 12,000 small files in folders (text and binary, 100 bytes to 16 KiB),
// about 205 MB in all, made once.
struct TZipBenchData {
    // Holds the files, both archives and the unpack folders; all of them go when the static data
    // object is destroyed at exit.
    QTemporaryDir Dir;
    QString Files;
    QString ToolArchive; // made by zip; both unpackers read it
    // These are totals kept by the write lambda; they feed bytes/s and the files counter.
    int64_t Bytes = 0;
    int Count = 0;

    TZipBenchData()
    {
        Files = Dir.filePath(QStringLiteral("files"));
        // A fixed seed makes the same files on every run, so figures from different runs stay
        // comparable.
        std::mt19937 rng(9);
        const char* words[] = {"grace ", "peace ", "hope ", "light ", "song ", "verse ", "chorus ", "bridge ", "amen ", "glory "};
        // Appends a word, or a newline one time in twelve, until the size is reached. A word of up
        // to 7 bytes can overshoot, which the extra 16 reserved bytes cover, and resize then cuts
        // to the exact size.
        auto text = [&](int64_t size) {
            QByteArray b;
            b.reserve(qsizetype(size + 16));
            while (b.size() < size)
                b.append(rng() % 12 == 0 ? "\n" : words[rng() % 10]);
            b.resize(qsizetype(size));
            return b;
        };
        // With alphabet 0 every byte is random. Otherwise only letters from 'a' onward are used;
        // for example, 16 gives 'a' to 'p'.
        auto noise = [&](int64_t size, int alphabet) {
            QByteArray b(qsizetype(size), Qt::Uninitialized);
            for (auto& c : b)
                c = char(alphabet ? 'a' + rng() % unsigned(alphabet) : rng());
            return b;
        };
        // Creates the parent folders first, then adds the file to Bytes and Count.
        auto write = [&](const QString& rel, const QByteArray& bytes) {
            const QString path = Files + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            Bytes += bytes.size();
            ++Count;
        };
        constexpr int64_t MB = 1 << 20;
        for (int i = 0; i < 6; ++i)
            write(QStringLiteral("text/t%1.txt").arg(i), text(10 * MB));
        for (int i = 0; i < 3; ++i)
            write(QStringLiteral("media/r%1.jpg").arg(i), noise(10 * MB, 0));
        write(QStringLiteral("media/s.bmp"), noise(20 * MB, 16));
        // Makes 6 + 3 + 1 + 12,000 = 12,010 files. Files go 200 to a folder (i / 200), and every
        // fourth one is a .png of noise. Those with i % 8 == 3 are fully random; the rest use a
        // 64-letter alphabet.
        for (int i = 0; i < 12000; ++i) {
            // The size ranges from 100 to 100 + 16,383 bytes.
            const int64_t size = 100 + int64_t(rng() % (16 * 1024));
            if (i % 4 == 3)
                write(QStringLiteral("pictures/%1/thumb%2.png").arg(i / 200).arg(i), noise(size, i % 8 == 3 ? 0 : 64));
            else
                write(QStringLiteral("songs/%1/song%2.sng").arg(i / 200).arg(i), text(size));
        }

        // zip runs inside the files folder on ".", so entry names are relative, like those the
        // component writes. Without zip the archive is never made, which is why the unpack
        // benchmarks check HaveTools.
        ToolArchive = Dir.filePath(QStringLiteral("tool.zip"));
        QProcess p;
        p.setWorkingDirectory(Files);
        p.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), ToolArchive, QStringLiteral(".")});
        p.waitForFinished(-1);
    }
};

TZipBenchData& Data()
{
    static TZipBenchData data;
    return data;
}

bool HaveTools(benchmark::State& state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        state.SkipWithError("zip and unzip are not installed");
        return false;
    }
    return true;
}

// Processor time (user + system) in seconds of this process or of its waited-for children: the
// machine is shared, so wall time says little, and the two sides are compared on this too.
double CpuSeconds(int who)
{
    // The struct is zeroed so that a failing getrusage yields 0 instead of garbage.
    struct rusage u {};
    getrusage(who, &u);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Waits with no time limit (-1); RUSAGE_CHILDREN counts only children that have been waited for.
void RunTool(const QString& tool, const QStringList& args, const QString& workDir)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(tool, args);
    p.waitForFinished(-1);
}

// fmCreate makes the archive anew in each iteration. cpu_s is the process CPU delta over all
// iterations, divided by the iteration count.
void BM_ZipPack_Component(benchmark::State& state)
{
    TZipBenchData& data = Data();
    const QString archive = data.Dir.filePath(QStringLiteral("ours.zip"));
    const double cpu = CpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        TZipForge zip;
        zip.SetFileName(archive);
        zip.SetCompressionLevel(clNormal);
        zip.OpenArchive(fmCreate);
        TZipHelper helper(zip);
        QDirIterator it(data.Files, QDir::Files, QDirIterator::Subdirectories);
        const QDir root(data.Files);
        while (it.hasNext()) {
            const QString path = it.next();
            // Entries are named relative to the files root, matching the layout in the zip tool's
            // archive.
            helper.AddFile(path, root.relativeFilePath(path));
        }
        zip.CloseArchive();
    }
    state.SetBytesProcessed(state.iterations() * data.Bytes);
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / (1 << 20);
    state.counters["files"] = data.Count;
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_SELF) - cpu) / double(state.iterations());
}

// CPU time is read from finished children only, because the work runs in the zip process.
void BM_ZipPack_InfoZip(benchmark::State& state)
{
    if (!HaveTools(state))
        return;
    TZipBenchData& data = Data();
    const QString archive = data.Dir.filePath(QStringLiteral("theirs.zip"));
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        // zip -r updates an existing archive rather than making a new one, so it is removed first
        // to give zip the same work in each iteration.
        QFile::remove(archive);
        RunTool(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), archive, QStringLiteral(".")}, data.Files);
    }
    state.SetBytesProcessed(state.iterations() * data.Bytes);
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / (1 << 20);
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}

// Needs the tools because it reads the archive that zip made. CPU time is summed per iteration so
// that the untimed removal is left out.
void BM_ZipUnpack_Component(benchmark::State& state)
{
    if (!HaveTools(state))
        return;
    TZipBenchData& data = Data();
    const QString out = data.Dir.filePath(QStringLiteral("out-ours"));
    double cpu = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(RUSAGE_SELF);
        TZipForge zip;
        zip.SetFileName(data.ToolArchive);
        zip.OpenArchive(fmOpenRead);
        TZipFile& archive = *zip.ZipFile();
        // By index: a lookup by name ignores case and would give two entries that differ only
        // by case the same bytes.
        for (int i = 0; i < archive.FileCount(); ++i) {
            const QString name = archive.FileName(i);
            const QString target = ZipEntryTargetPath(out, name);
            // Names ending in '/' are folder entries; they are created, and there is nothing to
            // extract from them.
            if (name.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(target);
                continue;
            }
            // A file may come before its folder entry, or have none at all, so its parent folder
            // is created here.
            QDir().mkpath(QFileInfo(target).path());
            TFileStream file(target, fmCreate);
            zip.ExtractToStream(i, file);
        }
        cpu += CpuSeconds(RUSAGE_SELF) - before;
        // The output is removed outside the timing, so each iteration unpacks into an empty
        // folder.
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.Bytes);
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

void BM_ZipUnpack_InfoZip(benchmark::State& state)
{
    if (!HaveTools(state))
        return;
    TZipBenchData& data = Data();
    const QString out = data.Dir.filePath(QStringLiteral("out-theirs"));
    const double cpu = CpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        // -o overwrites without asking, and -d sends the output to out.
        RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), data.ToolArchive, QStringLiteral("-d"), out}, data.Dir.path());
        state.PauseTiming();
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * data.Bytes);
    state.counters["cpu_s"] = (CpuSeconds(RUSAGE_CHILDREN) - cpu) / double(state.iterations());
}

// Three fixed iterations of wall time each, since one pass over 205 MB takes a long time.
BENCHMARK(BM_ZipPack_Component)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipPack_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipUnpack_Component)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ZipUnpack_InfoZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
