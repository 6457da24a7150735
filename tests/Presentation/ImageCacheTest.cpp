// The background picture cache: decoding once and again after a change, the three kept
// pictures, colour lists and gradients (against a Python computation of the rules), videos,
// archives made by the zip tool, missing and oversized pictures, the queue, and pictures decoded
// as ImageMagick decodes them.
#include "Presentation/ImageCache.h"

#include "Core/IniData.h"
#include "Units/Bitmap32.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// ExitCode stays -1 when the tool could not be started, timed out or crashed, so an ASSERT_EQ
// against 0 fails in those cases.
struct TRun {
    int ExitCode = -1;
    QByteArray Out, Err;
};

// Runs a tool and waits up to 60 s. On a timeout the process is killed and given 5 s to end before
// the QProcess goes out of scope. The result is then -1 with no output.
TRun RunTool(const QString& program, const QStringList& args, const QString& workDir = {})
{
    TRun r;
    QProcess p;
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    // A crash gives -1 rather than whatever exitCode() holds.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// ARGB32 makes pixel() return alpha as well, so results compare directly with qRgb values, which
// are opaque.
QImage ImageOf(TBitmap32& bitmap)
{
    return bitmap.ToImage().convertToFormat(QImage::Format_ARGB32);
}

// The cache reads its settings through the object passed to SetIniData. TearDown clears that
// pointer before Ini is destroyed.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ini = std::make_unique<TIniData>(nullptr);
        Ini->SetFolder_BackgroundImages(Temp.path() + u'/');
        SetIniData(Ini.get());
    }
    void TearDown() override { SetIniData(nullptr); }

    // Writes a solid picture of the given colour. Calling it again with the same name overwrites
    // the file.
    QString Picture(const QString& name, QColor color, QSize size = QSize(8, 6))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = Temp.filePath(name);
        image.save(path);
        return path;
    }
    // Sets the file's modification time with touch.
    void Touch(const QString& path, const char* when)
    {
        ASSERT_EQ(RunTool(QStringLiteral("touch"), {QStringLiteral("-d"), QString::fromLatin1(when), path}).ExitCode, 0);
    }
    QRgb Pixel(TBitmap32* bitmap, int x, int y) { return ImageOf(*bitmap).pixel(x, y); }

    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    TImageCache Cache;
};

} // namespace

TEST_F(ImageCacheTest, DecodesOnceUntilTheFileChanges)
{
    const QString red = Picture(QStringLiteral("red.png"), Qt::red);
    // A fixed date lets the later, different date make the file count as changed.
    Touch(red, "2020-01-01 10:00:00");
    EXPECT_EQ(Pixel(Cache.RequestImage(red, 0, 0, cis_now), 1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(Cache.DecodeCount(), 1);
    // The relative name resolves to the same file and is found in the cache without a decode.
    Cache.RequestImage(QStringLiteral("red.png"), 0, 0, cis_now); // relative: the same picture
    EXPECT_EQ(Cache.DecodeCount(), 1);

    // New content under the same name; the later date below is what makes the cache decode it
    // again.
    Picture(QStringLiteral("red.png"), Qt::green);
    Touch(red, "2021-06-01 10:00:00");
    EXPECT_EQ(Pixel(Cache.RequestImage(red, 0, 0, cis_now), 1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(Cache.DecodeCount(), 2);

    Cache.Clear();
    Cache.RequestImage(red, 0, 0, cis_now);
    // Clear empties the cache, and DropImage forgets one picture; both force a fresh decode.
    EXPECT_EQ(Cache.DecodeCount(), 3) << "Clear forgets every picture";
    Cache.DropImage(red);
    Cache.RequestImage(red, 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 4);
}

TEST_F(ImageCacheTest, KeepsTheLastThreePictures)
{
    const QString names[] = {QStringLiteral("color://$000001"), QStringLiteral("color://$000002"),
                             QStringLiteral("color://$000003"), QStringLiteral("color://$000004")};
    // Four different colours in a row: after this, only the last three are held.
    for (const QString& n : names)
        Cache.RequestImage(n, 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 4);
    // Pictures 4 and 2 are still held, so asking for them costs no decode.
    Cache.RequestImage(names[3], 0, 0, cis_now);
    Cache.RequestImage(names[1], 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 4);
    Cache.RequestImage(names[0], 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 5) << "the fourth picture pushed the first one out";
}

TEST_F(ImageCacheTest, PlainColours)
{
    const struct {
        const char* Name;
        QRgb Pixel;
    } cases[] = {
        {"color://", qRgb(0, 0, 0)},
        {"color://$000000", qRgb(0, 0, 0)},
        {"color://$FF0000", qRgb(0, 0, 255)},   // red in the low byte: blue
        {"color://255", qRgb(255, 0, 0)},       // decimal
        {"color://-16777216", qRgb(0, 0, 0)},   // only the low 24 bits are a colour
        {"color:// $00 FF 00 ", qRgb(0, 255, 0)}, // blanks are removed
        {"color://nonsense", qRgb(0, 0, 0)},
        {"color://$12345G", qRgb(0, 0, 0)},
        {"color://99999999999", qRgb(0, 0, 0)},
    };
    // Each colour name, valid or not, gives a 1024 x 768 picture filled with one colour and leaves
    // no error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap32* b = Cache.RequestImage(QString::fromLatin1(c.Name), 0, 0, cis_now);
        ASSERT_EQ(b->Width(), 1024);
        ASSERT_EQ(b->Height(), 768);
        EXPECT_EQ(Pixel(b, 0, 0), c.Pixel);
        EXPECT_EQ(Pixel(b, 1023, 767), c.Pixel);
        EXPECT_TRUE(Cache.ErrorMsg().isEmpty());
    }
    // Any other scheme is an empty picture without an error.
    EXPECT_TRUE(Cache.RequestImage(QStringLiteral("ftp://host/a.jpg"), 0, 0, cis_now)->Empty());
}

// Every row of the gradients against a Python computation of the rules and the blend table.
TEST_F(ImageCacheTest, GradientRowsMatchTheRules)
{
    // The expected rows come from gradient.py, so the test is skipped where python3 is missing.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const char* lists[] = {
        "$FF0000@0.5,$0000FF",
        "$00FF00@0.25,$FF0000@0.75",
        "$0000FF@0,$00FF00,$FF0000@1",
        "$102030,$405060,$708090@0.9,$A0B0C0",
        "$FFFFFF@0.7,$000000@0.2",
    };
    for (const char* list : lists) {
        SCOPED_TRACE(list);
        // The script gets the height 768 and the colour list, and prints one line per row: six hex
        // digits, or "none" for a transparent row.
        const TRun oracle = RunTool(python, {QStringLiteral(QV_SOURCE_DIR "/tests/data/backgrounds/gradient.py"),
                                         QStringLiteral("768"), QString::fromLatin1(list)});
        ASSERT_EQ(oracle.ExitCode, 0) << oracle.Err.toStdString();
        const QList<QByteArray> rows = oracle.Out.trimmed().split('\n');
        ASSERT_EQ(rows.size(), 768);
        const QImage image = ImageOf(*Cache.RequestImage(QStringLiteral("color://") + QString::fromLatin1(list), 0, 0, cis_now));
        int wrong = 0;
        for (int y = 0; y < 768; ++y) {
            const QRgb left = image.pixel(0, y), right = image.pixel(1023, y);
            // Rows with alpha 0 become "none". Others become the 24-bit value as six hex digits,
            // with leading zeros added.
            const QByteArray got = qAlpha(left) == 0 ? QByteArray("none")
                                                     : QByteArray::number(left & 0xFFFFFF, 16).rightJustified(6, '0');
            // A gradient runs top to bottom only, so both ends of each row must match.
            EXPECT_EQ(left, right);
            // At most five mismatching rows are reported per list.
            if (got != rows[y] && ++wrong <= 5)
                ADD_FAILURE() << "row " << y << ": " << got.toStdString() << " instead of " << rows[y].toStdString();
        }
    }
    // The Part's own numbers: rows 0..383 pure blue, row 384 the first of the blend.
    const QImage half = ImageOf(*Cache.RequestImage(QStringLiteral("color://$FF0000@0.5,$0000FF"), 0, 0, cis_now));
    EXPECT_EQ(half.pixel(5, 383), qRgb(0, 0, 255));
    EXPECT_EQ(half.pixel(5, 384), qRgb(0, 0, 255));
    // Row 766 gets weight 382 * 256 / 384 = 254, which blends 254 parts red with 1 part blue.
    EXPECT_EQ(half.pixel(5, 766), qRgb(254, 0, 1));
    EXPECT_EQ(half.pixel(5, 767), qRgb(255, 0, 0)); // weight 383 * 256 / 384 = 255: the last colour
    const QImage quarter = ImageOf(*Cache.RequestImage(QStringLiteral("color://$00FF00@0.25,$FF0000@0.75"), 0, 0, cis_now));
    // Stop 0.25 of 768 rows is row 192, so row 191 is still pure green.
    EXPECT_EQ(quarter.pixel(5, 191), qRgb(0, 255, 0));
    // From stop 0.75, row 576, the last colour holds to the bottom.
    EXPECT_EQ(quarter.pixel(5, 576), qRgb(0, 0, 255));
    EXPECT_EQ(quarter.pixel(5, 767), qRgb(0, 0, 255));
}

TEST_F(ImageCacheTest, StopsBetweenGivenOnes)
{
    std::vector<int32_t> colors;
    std::vector<double> stops;
    // Colours without a stop share the space between their neighbours evenly: $1,$2,$3 get 0, 0.5
    // and 1.
    ParseColorList(QStringLiteral("$1,$2,$3"), colors, stops);
    EXPECT_EQ(stops, (std::vector<double>{0, 0.5, 1}));
    // Between 0.2 and 0.8 the two free colours split 0.6 into three steps, giving 0.4 and 0.6.
    ParseColorList(QStringLiteral("$1@0.2,$2,$3,$4@0.8"), colors, stops);
    ASSERT_EQ(stops.size(), 4u);
    EXPECT_DOUBLE_EQ(stops[1], 0.4);
    EXPECT_DOUBLE_EQ(stops[2], 0.6);
    // An empty list turns into one black colour at stop 0.
    ParseColorList(QString(), colors, stops);
    EXPECT_EQ(colors, std::vector<int32_t>{0});
    EXPECT_EQ(stops, std::vector<double>{0});
    // Weight 0 gives the second colour and 255 the first. With 128, blue becomes 255 * 128 / 255 =
    // 128 (0x80) and green 255 * 127 / 255 = 127 (0x7F).
    EXPECT_EQ(BlendColors(0xFFFFFFFF, 0xFF000000, 0), 0xFF000000u);
    EXPECT_EQ(BlendColors(0xFFFFFFFF, 0xFF000000, 255), 0xFFFFFFFFu);
    EXPECT_EQ(BlendColors(0xFF0000FF, 0xFF00FF00, 128), 0xFF007F80u);
}

TEST_F(ImageCacheTest, VideoIsABlackPlaceholderWithoutReadingTheFile)
{
    const QString video = Temp.filePath(QStringLiteral("clip.mp4"));
    QFile f(video);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a video, and not a picture");
    f.close();
    // No read permission at all: a placeholder that opened the file would fail and set an error.
    f.setPermissions(QFileDevice::Permissions());
    for (const QString& name : {video, QStringLiteral("mms://host/stream")}) {
        SCOPED_TRACE(name.toStdString());
        TBitmap32* b = Cache.RequestImage(name, 0, 0, cis_now);
        EXPECT_EQ(b->Width(), 800);
        EXPECT_EQ(b->Height(), 600);
        EXPECT_EQ(Pixel(b, 400, 300), qRgb(0, 0, 0));
        EXPECT_TRUE(Cache.ErrorMsg().isEmpty()) << Cache.ErrorMsg().toStdString();
    }
    const int decoded = Cache.DecodeCount();
    Cache.RequestImage(video, 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), decoded) << "kept like any picture";
}

TEST_F(ImageCacheTest, MissingBrokenAndOversizedPictures)
{
    const QString missing = Temp.filePath(QStringLiteral("none.jpg"));
    // A missing file gives an empty picture and "Cannot open file " followed by the full path.
    EXPECT_TRUE(Cache.RequestImage(missing, 0, 0, cis_now)->Empty());
    EXPECT_EQ(Cache.ErrorMsg(), QStringLiteral("Cannot open file ") + missing);

    QFile broken(Temp.filePath(QStringLiteral("broken.jpg")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8 this is no JPEG");
    broken.close();
    // The file starts like a JPEG but holds no picture data, so decoding fails with an error text.
    EXPECT_TRUE(Cache.RequestImage(broken.fileName(), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());

    // A PNG header that promises 100000 x 100000 pixels: an error text, nothing allocated.
    QFile huge(Temp.filePath(QStringLiteral("huge.png")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000186A0000186A0080600000000000000"));
    huge.close();
    EXPECT_TRUE(Cache.RequestImage(huge.fileName(), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());

    // A failed picture is not tried again until its file changes; the error comes back with it.
    const int decoded = Cache.DecodeCount();
    Cache.RequestImage(QStringLiteral("color://$FFFFFF"), 0, 0, cis_now);
    // A successful request clears the previous error.
    EXPECT_TRUE(Cache.ErrorMsg().isEmpty());
    EXPECT_TRUE(Cache.RequestImage(huge.fileName(), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());
    EXPECT_EQ(Cache.DecodeCount(), decoded + 1);

    // A folder reference that leads outside its folder is refused without reading anything.
    EXPECT_TRUE(Cache.RequestImage(QStringLiteral("backgrounds://../../etc/passwd"), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());
}

TEST_F(ImageCacheTest, RequestsWithoutFlagsQueue)
{
    // Flags of 0 only queue the name. With nothing delivered yet, the answer is nullptr.
    EXPECT_EQ(Cache.RequestImage(QStringLiteral("color://$0000FF"), 0, 0, 0), nullptr) << "nothing delivered yet";
    TBitmap32* first = Cache.RequestImage(QStringLiteral("color://$00FF00"), 0, 0, cis_now);
    // cis_now first decodes the queued colour, then the one asked for: two decodes.
    EXPECT_EQ(Cache.DecodeCount(), 2) << "the queued picture went first";
    EXPECT_EQ(Pixel(first, 0, 0), qRgb(0, 255, 0));

    // Queued only: the previous result comes back; the next cis_now works the queue in order.
    EXPECT_EQ(Cache.RequestImage(QStringLiteral("color://$000011"), 0, 0, 0), first);
    EXPECT_EQ(Cache.RequestImage(QStringLiteral("color://$000022"), 0, 0, cis_request), first);
    EXPECT_EQ(Cache.DecodeCount(), 2);
    // Works the queue in order: $000011, then $000022. The name queued and asked for again is
    // decoded once, giving 2 + 2 = 4.
    Cache.RequestImage(QStringLiteral("color://$000022"), 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 4);
    // A decoded picture asked for without flags is delivered.
    EXPECT_EQ(Pixel(Cache.RequestImage(QStringLiteral("color://$000011"), 0, 0, 0), 0, 0), qRgb(0x11, 0, 0));

    // Programming errors change nothing.
    TBitmap32* last = Cache.RequestImage(QStringLiteral("color://$000022"), 0, 0, cis_now);
    // cis_now combined with cis_request or cis_thumbnail is refused: the last picture comes back
    // and nothing is decoded.
    EXPECT_EQ(Cache.RequestImage(QStringLiteral("color://$000033"), 0, 0, cis_now | cis_request), last);
    EXPECT_EQ(Cache.RequestImage(QStringLiteral("color://$000033"), 0, 0, cis_now | cis_thumbnail), last);
    EXPECT_EQ(Cache.DecodeCount(), 4);

    // What the caller does to its result does not reach the cache.
    last->FillRectS(0, 0, 10, 10, 0xFFFFFF);
    EXPECT_EQ(Pixel(Cache.RequestImage(QStringLiteral("color://$000022"), 0, 0, cis_now), 0, 0), qRgb(0x22, 0, 0));
}

// Entries of archives made by the zip tool; reloaded when the archive changes.
TEST_F(ImageCacheTest, ArchiveEntries)
{
    const QString zipTool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (zipTool.isEmpty())
        GTEST_SKIP() << "zip is not installed";
    QImage red(16, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Quality 95 keeps the red channel above 240 after JPEG compression.
    ASSERT_TRUE(red.save(Temp.filePath(QStringLiteral("slide.jpg")), "JPEG", 95));
    const QString archive = Temp.filePath(QStringLiteral("show.qvssz"));
    // Run inside the temporary folder, so the entry is stored as plain "slide.jpg" without a
    // folder part.
    ASSERT_EQ(RunTool(zipTool, {QStringLiteral("-q"), archive, QStringLiteral("slide.jpg")}, Temp.path()).ExitCode, 0);
    Touch(archive, "2020-01-01 10:00:00");
    // An archive entry is addressed as the archive path, then "->", then the entry name.
    const QString entry = archive + QStringLiteral("->slide.jpg");
    TBitmap32* b = Cache.RequestImage(entry, 0, 0, cis_now);
    ASSERT_EQ(b->Width(), 16) << Cache.ErrorMsg().toStdString();
    EXPECT_GT(qRed(Pixel(b, 8, 4)), 240);
    Cache.RequestImage(entry, 0, 0, cis_now);
    EXPECT_EQ(Cache.DecodeCount(), 1);

    QImage blue(16, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(Temp.filePath(QStringLiteral("slide.jpg")), "JPEG", 95));
    ASSERT_EQ(RunTool(zipTool, {QStringLiteral("-q"), archive, QStringLiteral("slide.jpg")}, Temp.path()).ExitCode, 0);
    // The archive's new date is what makes the cache read the entry again, so the count goes to 2.
    Touch(archive, "2021-01-01 10:00:00");
    EXPECT_GT(qBlue(Pixel(Cache.RequestImage(entry, 0, 0, cis_now), 8, 4)), 240);
    EXPECT_EQ(Cache.DecodeCount(), 2);

    // A missing entry and a broken archive are error texts.
    EXPECT_TRUE(Cache.RequestImage(archive + QStringLiteral("->none.jpg"), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());
    QFile junk(Temp.filePath(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("PK\x03\x04 not really");
    junk.close();
    // A file that is not a usable archive gives an empty picture and an error text rather than an
    // exception.
    EXPECT_TRUE(Cache.RequestImage(junk.fileName() + QStringLiteral("->a.jpg"), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());
}

// An entry that declares more than a picture may take is refused before it is inflated.
TEST_F(ImageCacheTest, OversizedArchiveEntry)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    const QString archive = Temp.filePath(QStringLiteral("big.zip"));
    // A real zip (Python's zipfile) whose entry's sizes are then rewritten to 1 GiB.
    const QString script = QStringLiteral(
        "import struct,sys,zipfile\n"
        "zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED).writestr('a.png',b'\\0'*1000)\n"
        "d=bytearray(open(sys.argv[1],'rb').read())\n"
        "struct.pack_into('<I',d,22,1<<30)\n"
        "c=d.rfind(b'PK\\x01\\x02')\n"
        "struct.pack_into('<I',d,c+24,1<<30)\n"
        "open(sys.argv[1],'wb').write(d)\n");
    // The script writes the archive named by its first argument.
    ASSERT_EQ(RunTool(python, {QStringLiteral("-c"), script, archive}).ExitCode, 0);
    // The entry's declared size is too large, so it is refused with an error and not inflated.
    EXPECT_TRUE(Cache.RequestImage(archive + QStringLiteral("->a.png"), 0, 0, cis_now)->Empty());
    EXPECT_FALSE(Cache.ErrorMsg().isEmpty());
}

// JPEG and PNG pictures decode to what ImageMagick decodes.
TEST_F(ImageCacheTest, PicturesDecodeAsImageMagickDecodes)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString compare = QStandardPaths::findExecutable(QStringLiteral("compare"));
    // Both ImageMagick tools are needed: convert makes the sources and compare checks the result.
    if (convert.isEmpty() || compare.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const struct {
        const char* Name;
        const char* Fuzz;
    } cases[] = {{"pic.png", "0"}, {"pic.jpg", "2%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString source = Temp.filePath(QString::fromLatin1(c.Name));
        // Draws a 120 x 80 orange-to-navy gradient with a white circle, at 8 bits per channel and
        // JPEG quality 90.
        ASSERT_EQ(RunTool(convert, {QStringLiteral("-size"), QStringLiteral("120x80"), QStringLiteral("gradient:orange-navy"),
                                QStringLiteral("-fill"), QStringLiteral("white"), QStringLiteral("-draw"),
                                QStringLiteral("circle 60,40 60,10"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("-quality"), QStringLiteral("90"), source})
                      .ExitCode,
                  0);
        TBitmap32* b = Cache.RequestImage(source, 0, 0, cis_now);
        ASSERT_EQ(b->Width(), 120) << Cache.ErrorMsg().toStdString();
        const QString ours = Temp.filePath(QStringLiteral("ours.png"));
        // Saved without alpha, so compare looks only at colour.
        ASSERT_TRUE(ImageOf(*b).convertToFormat(QImage::Format_RGB32).save(ours));
        const TRun r = RunTool(compare, {QStringLiteral("-metric"), QStringLiteral("AE"), QStringLiteral("-fuzz"),
                                     QString::fromLatin1(c.Fuzz), ours, source, QStringLiteral("null:")});
        // With the AE metric, compare writes the count of differing pixels to standard error, and
        // its first word must be 0.
        EXPECT_EQ(r.Err.trimmed().split(' ').first(), QByteArray("0")) << r.Err.toStdString();
    }
}
