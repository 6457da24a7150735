// The text-file and subtitle writers, checked byte for byte and by outside readers (a polling
// process, python3-srt, ffprobe), and the NDI frame composer.
#include "Output/PresentationOutputs.h"

#include "Units/Bitmap32.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns "<missing>" when the file cannot be opened, so an absent file never equals the empty
// bytes that some rows expect.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ExitCode stays −1 after a timeout or a crash, so a check for exit code 0 fails in both cases.
struct TRun {
    int ExitCode = -1;
    QString Out, Err;
};

TRun RunTool(const QString& program, const QStringList& args, int timeoutMs = 30000)
{
    QProcess p;
    p.start(program, args);
    TRun r;
    // On timeout the process is killed and waited for briefly, so it is not left running when the
    // QProcess goes out of scope; Err records why.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.Err = QStringLiteral("timed out");
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The system's Python, where Debian's python3-srt is installed (a Python of the user's own may
// come first on the path).
QString SystemPython()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                  : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// A clock the test moves by hand.
struct TManualClock {
    // Starts at 5000 rather than 0. SRT times count from the clock's value when the writer is
    // made, so a cue 1500 ms later reads 00:00:01,500.
    int64_t Now = 5000;
    // The lambda holds this, so the clock must outlive every writer that is given it.
    TMillisecondClock Clock() { return [this] { return Now; }; }
};

} // namespace

// Each row first writes another text. The expected bytes then prove that the file is replaced and,
// for an empty text or Black, cut to zero bytes rather than left as it was.
TEST(TextFileWriter, BytesOfPagesAndBlack)
{
    QTemporaryDir dir;
    TQVPresentationWriterTextFile writer;
    writer.SetFileName(dir.filePath("live.txt"));
    struct Row {
        const char* name;
        QString text; // a null text means Black
        QByteArray bytes;
    };
    const std::vector<Row> rows = {
        {"one line: its UTF-8 and one LF, no byte-order mark", QStringLiteral("Gnade für uns"), "Gnade f\xC3\xBCr uns\n"},
        {"CR LF becomes LF", QStringLiteral("a\r\nb\rc\nd"), "a\nb\nc\nd\n"},
        {"a trailing break adds no line", QStringLiteral("a\r\n"), "a\n"},
        {"an empty text leaves zero bytes", QStringLiteral(""), ""},
        {"black leaves zero bytes", QString(), ""},
    };
    for (const Row& row : rows) {
        writer.WriteText(QStringLiteral("something before"));
        if (row.text.isNull())
            writer.Black();
        else
            writer.WriteText(row.text);
        EXPECT_EQ(ReadAll(dir.filePath("live.txt")), row.bytes) << row.name;
    }
    EXPECT_TRUE(writer.LastError().isEmpty());
    // No side file with the $$$ extension may remain once the writes are done.
    EXPECT_FALSE(QFile::exists(dir.filePath("live.$$$")));

    TQVPresentationWriterTextFile nameless;
    // Without a file name, WriteText does nothing and records no error.
    nameless.WriteText(QStringLiteral("x")); // writes nothing anywhere
    EXPECT_TRUE(nameless.LastError().isEmpty());
}

TEST(TextFileWriter, FailuresAreKeptNotRaisedAndLinksAreReplaced)
{
    QTemporaryDir dir;
    TQVPresentationWriterTextFile writer;

    writer.SetFileName(dir.filePath("missing/live.txt"));
    // A missing folder is a failure kept in LastError, not thrown. Each failed write adds one to
    // FailureCount, and the later successful write resets it to 0.
    EXPECT_NO_THROW(writer.WriteText(QStringLiteral("page")));
    EXPECT_FALSE(writer.LastError().isEmpty());
    writer.WriteText(QStringLiteral("page"));
    EXPECT_EQ(writer.FailureCount(), 2);

    // A read-only file and a folder at the target are not replaced.
    const QString readOnly = dir.filePath("readonly.txt");
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    // Root ignores the 0444 mode, so the read-only case is only checked for other users.
    if (::geteuid() != 0) {
        writer.SetFileName(readOnly);
        writer.WriteText(QStringLiteral("page"));
        EXPECT_EQ(ReadAll(readOnly), "keep");
        EXPECT_TRUE(writer.LastError().contains("read-only")) << writer.LastError().toStdString();
    }
    QDir(dir.path()).mkdir("folder.txt");
    writer.SetFileName(dir.filePath("folder.txt"));
    writer.WriteText(QStringLiteral("page"));
    // A folder at the target makes the write fail and is left as a folder.
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.txt")).isDir());
    EXPECT_FALSE(writer.LastError().isEmpty());

    // A link at the target is replaced by the file; the file it pointed to is left alone.
    const QString elsewhere = dir.filePath("elsewhere.txt");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(elsewhere, link));
    writer.SetFileName(link);
    // The write replaces the link itself with a regular file. Reading through the name gives the
    // new page, while the file it pointed to keeps "precious".
    writer.WriteText(QStringLiteral("page"));
    EXPECT_TRUE(writer.LastError().isEmpty());
    EXPECT_EQ(writer.FailureCount(), 0);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(link), "page\n");
    EXPECT_EQ(ReadAll(elsewhere), "precious");
}

// A reader polling the file while 200 pages are shown only ever sees a whole page: never an
// empty, missing or partly written file (a page is some 10 kB, so a write in place would show).
TEST(TextFileWriter, PollingReaderSeesOnlyWholePages)
{
    const QString python = SystemPython();
    ASSERT_FALSE(python.isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath("live.txt");
    const QString stop = dir.filePath("stop");
    // Each page is a heading plus 300 numbered lines containing é, joined by CR LF. The script's
    // page(n) expects the writer's form: LF endings and a final LF. A read cut inside the two-byte
    // é fails UTF-8 decoding and counts as bad.
    const auto pageText = [](int page) {
        QStringList lines{QStringLiteral("page %1").arg(page)};
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("line %1 of page %2 \u00e9").arg(i).arg(page);
        return lines.join(QStringLiteral("\r\n"));
    };
    TQVPresentationWriterTextFile writer;
    writer.SetFileName(file);
    // Page 0 is written before the reader starts, so its first open already finds a whole file.
    writer.WriteText(pageText(0));
    const QString script = QStringLiteral(R"(
import os, sys, time
path, stop = sys.argv[1], sys.argv[2]
def page(n):
    return ''.join(['page %d\n' % n] + ['line %d of page %d \u00e9\n' % (i, n) for i in range(1, 301)])
reads = bad = 0
deadline = time.time() + 20
while not os.path.exists(stop) and time.time() < deadline:
    try:
        with open(path, encoding='utf-8') as f:
            text = f.read()
    except (FileNotFoundError, UnicodeDecodeError) as e:
        bad += 1
        continue
    reads += 1
    first = text.split('\n', 1)[0]
    if not first.startswith('page ') or text != page(int(first[5:])):
        bad += 1
        print('bad read of %d bytes' % len(text), file=sys.stderr)
print(reads, bad)
)");
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), script, file, stop});
    ASSERT_TRUE(reader.waitForStarted(5000));
    // Gives the reader time to start polling before the pages change.
    QThread::msleep(100);
    for (int page = 1; page <= 200; ++page) {
        writer.WriteText(pageText(page));
        QThread::usleep(500);
    }
    // Creating the stop file ends the script's loop. The script also stops by itself after 20 s,
    // within the 30 s wait.
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QString err = QString::fromUtf8(reader.readAllStandardError());
    // The script prints its read count and bad count on one line, separated by a space.
    const QStringList counts = QString::fromUtf8(reader.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(counts.size(), 2) << err.toStdString();
    EXPECT_GT(counts[0].toInt(), 0) << "the reader read the file";
    EXPECT_EQ(counts[1].toInt(), 0) << err.left(500).toStdString();
    EXPECT_TRUE(writer.LastError().isEmpty());
}

TEST(SubtitleWriter, CuesOfAnInjectedClock)
{
    TManualClock clock;
    TQVPresentationWriterSubTitleSRT writer(clock.Clock());
    // Even with no cues, ToSRT writes the UTF-8 byte-order mark.
    EXPECT_EQ(writer.ToSRT(), QByteArray("\xEF\xBB\xBF")) << "an empty recording is the mark alone";

    clock.Now += 1500;
    writer.WriteText(QStringLiteral("Amazing grace"));
    clock.Now += 7250;
    writer.WriteText(QStringLiteral("how sweet\r\n\r\nthe sound"));
    clock.Now += 2000;
    writer.WriteText(QString()); // a gap, like black
    clock.Now += 1000;
    writer.Black();
    clock.Now += 500;
    writer.WriteText(QStringLiteral("again"));
    clock.Now += 250;
    EXPECT_TRUE(writer.Running());
    // Traced from 5000: "Amazing grace" at 1500 ends when the next text comes at 8750. That cue
    // ends at 10750, when the null text leaves a gap. Black at 11750 has nothing to end. "again"
    // at 12250 is still open, so ToSRT closes it at the current 12500, and Running is false
    // afterwards. The blank line inside the second text is dropped.
    EXPECT_EQ(writer.ToSRT(), QByteArray("\xEF\xBB\xBF"
                                         "1\n00:00:01,500 --> 00:00:08,750\nAmazing grace\n\n"
                                         "2\n00:00:08,750 --> 00:00:10,750\nhow sweet\nthe sound\n\n"
                                         "3\n00:00:12,250 --> 00:00:12,500\nagain\n\n"));
    EXPECT_FALSE(writer.Running());

    // Hours are counted in total.
    writer.Clear();
    // Clear keeps the origin: 12500 ms plus 25 h gives 25:00:12,500, so hours do not wrap at 24.
    clock.Now += 25 * 3600 * 1000;
    writer.WriteText(QStringLiteral("late"));
    clock.Now += 1;
    writer.Black();
    ASSERT_EQ(writer.Items().size(), 1u);
    EXPECT_EQ(writer.Items()[0].StartStopAsText(), QStringLiteral("25:00:12,500 --> 25:00:12,501"));
}

TEST(SubtitleWriter, ReadBackByPythonSrtAndFfprobe)
{
    QTemporaryDir dir;
    TManualClock clock;
    TQVPresentationWriterSubTitleSRT writer(clock.Clock());
    clock.Now += 2000;
    writer.WriteText(QStringLiteral("Erste Seite\r\nzweite Zeile"));
    clock.Now += 7250;
    writer.WriteText(QStringLiteral("Second page"));
    clock.Now += 3000;
    const QString file = dir.filePath("service.srt");
    // SaveToFile closes the open "Second page" cue at the current time, 12250.
    writer.SaveToFile(file);
    ASSERT_TRUE(ReadAll(file).startsWith("\xEF\xBB\xBF" "1\n")) << ReadAll(file).toStdString();

    // utf-8-sig strips the byte-order mark before srt parses the file. Expected seconds: 2000 ms
    // gives 2.0, 9250 gives 9.25, 12250 gives 12.25.
    const TRun srt = RunTool(SystemPython(),
                         {QStringLiteral("-c"),
                          QStringLiteral("import srt,sys\n"
                                         "for s in srt.parse(open(sys.argv[1], encoding='utf-8-sig').read()):\n"
                                         "    print(s.index, s.start.total_seconds(), s.end.total_seconds(), "
                                         "repr(s.content))"),
                          file});
    ASSERT_EQ(srt.ExitCode, 0) << srt.Err.toStdString() << " (python3-srt of scripts/deps.txt)";
    EXPECT_EQ(srt.Out, QStringLiteral("1 2.0 9.25 'Erste Seite\\nzweite Zeile'\n2 9.25 12.25 'Second page'\n"));

    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    ASSERT_FALSE(ffprobe.isEmpty()) << "ffmpeg (scripts/deps.txt) is not installed";
    // ffprobe must see one subrip stream with one packet per cue. The first packet starts at 2.0 s
    // and lasts 9.25 − 2.0 = 7.25 s.
    const TRun probe = RunTool(ffprobe, {"-v", "error", "-show_entries", "stream=codec_type,codec_name:packet=pts_time,duration_time",
                                     "-of", "json", file});
    ASSERT_EQ(probe.ExitCode, 0) << probe.Err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(probe.Out.toUtf8()).object();
    const QJsonArray streams = json["streams"].toArray();
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].toObject()["codec_type"].toString(), "subtitle");
    EXPECT_EQ(streams[0].toObject()["codec_name"].toString(), "subrip");
    const QJsonArray packets = json["packets"].toArray();
    ASSERT_EQ(packets.size(), 2);
    EXPECT_DOUBLE_EQ(packets[0].toObject()["pts_time"].toString().toDouble(), 2.0);
    EXPECT_DOUBLE_EQ(packets[0].toObject()["duration_time"].toString().toDouble(), 7.25);
    EXPECT_DOUBLE_EQ(packets[1].toObject()["pts_time"].toString().toDouble(), 9.25);
}

TEST(NDIComposer, FillColourPermanentBlackAndBlending)
{
    TPresentationOutputNDI ndi;
    EXPECT_EQ(ndi.BackgroundColor(), 0u);
    // A colour whose alpha byte is zero is stored as 0, meaning no fill. Opaque black, 0xFF000000,
    // is kept.
    ndi.SetBackgroundColor(0x00FF0000);
    EXPECT_EQ(ndi.BackgroundColor(), 0u) << "no alpha: stored as 0";
    ndi.SetBackgroundColor(0xFF000000);
    EXPECT_EQ(ndi.BackgroundColor(), 0xFF000000u);

    ndi.SetBackgroundColor(0xFFFF0000); // opaque red
    // With no picture, the frame is the fill colour at 1920×1080.
    ndi.SendImage(nullptr);
    ASSERT_EQ(ndi.FrameCount(), 1);
    QImage frame = ndi.LastFrame()->ToImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(frame.size(), QSize(1920, 1080));
    EXPECT_EQ(frame.pixel(100, 100), 0xFFFF0000u);

    // A picture: transparent where it has no ink, so the fill shows; its opaque part stays.
    TBitmap32 picture;
    picture.SetSize(64, 36);
    picture.ClearMakeTransparent();
    picture.FillRectS(0, 0, 32, 36, 0xFF0000); // blue (red in the low byte is the colour value)
    // With a picture, the frame takes the picture's 64×36. The opaque left half stays blue
    // (0xFF0000FF at x 10), while the transparent right half shows the red fill at x 50.
    ndi.SendImage(&picture);
    frame = ndi.LastFrame()->ToImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(frame.size(), QSize(64, 36));
    EXPECT_EQ(frame.pixel(10, 10), 0xFF0000FFu);
    EXPECT_EQ(frame.pixel(50, 10), 0xFFFF0000u);

    // Permanent black: one fill frame, then nothing until it is switched off.
    ndi.PermanentBlack(true);
    // Switching it on sends one 1920-wide fill frame at once, so the count goes from 2 to 3.
    // SendImage and MakeTransparent then send nothing.
    EXPECT_EQ(ndi.FrameCount(), 3);
    EXPECT_EQ(ndi.LastFrame()->Width(), 1920);
    ndi.SendImage(&picture);
    ndi.MakeTransparent();
    EXPECT_EQ(ndi.FrameCount(), 3);
    ndi.PermanentBlack(false);
    ndi.SendImage(&picture);
    // After switching it off, the next SendImage sends a frame again.
    EXPECT_EQ(ndi.FrameCount(), 4);

    // Without a fill colour the frame is the picture itself.
    ndi.SetBackgroundColor(0);
    ndi.SendImage(&picture);
    frame = ndi.LastFrame()->ToImage().convertToFormat(QImage::Format_ARGB32);
    // With fill 0, the transparent half keeps alpha 0.
    EXPECT_EQ(qAlpha(frame.pixel(50, 10)), 0);
}
