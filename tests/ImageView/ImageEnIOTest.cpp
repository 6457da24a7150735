// Image input and output against pictures made by ImageMagick and exiftool (outside the code
// under test): fitted loads and the sizes identify reports, the size probe, files we write read
// back by identify, Pillow and pngcheck, saving by extension, and oversized or damaged pictures.
#include "ImageView/ClaimingPng.h"
#include "ImageView/ImageEnIO.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "ImageView/IEBitmap.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::ClaimingPng;

// Returns an empty string when the program is not on the search path, which the tests check to
// skip instead of fail.
QString Tool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

// Runs a program without a shell; false when it did not finish normally with exit code 0.
bool RunTool(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    // Waits up to a minute; a timeout or a crash counts as failure, and the process is killed
    // before returning.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        return false;
    }
    // Output is captured only when asked for, trimmed of surrounding whitespace so that identify's
    // answer compares exactly with texts such as "JPEG 37 23".
    if (out)
        *out = p.readAllStandardOutput().trimmed();
    // A nonzero exit still fills out, so a failing pngcheck can show its report in the test
    // message.
    return p.exitCode() == 0;
}

// Debian's interpreter with Pillow (a user's own interpreter may lack it).
QString PillowPython()
{
    // Probed once and kept in a function-local static: /usr/bin/python3 is tried before the one on
    // the path, and an interpreter counts only when importing PIL exits with 0; an empty result
    // means Pillow is unavailable.
    static QString python = [] {
        for (const QString& p : {QStringLiteral("/usr/bin/python3"), Tool(QStringLiteral("python3"))})
            if (!p.isEmpty() && QProcess::execute(p, {QStringLiteral("-c"), QStringLiteral("import PIL")}) == 0)
                return p;
        return QString();
    }();
    return python;
}

// "format width height" as identify reads a file.
QString Identify(const QString& path)
{
    QByteArray out;
    // The %m %w %h format prints the format name, width and height; a failed run becomes a text
    // that matches no expected row, so the comparison fails rather than the helper.
    if (!RunTool(Tool(QStringLiteral("identify")), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path}, &out))
        return QStringLiteral("(identify failed)");
    return QString::fromUtf8(out);
}

// "format width height" as Pillow reads a file (after decoding every pixel).
QString Pillow(const QString& path)
{
    QByteArray out;
    // im.load() forces every pixel to be decoded, so a file whose header parses but whose data is
    // broken makes the script exit nonzero.
    const QString script = QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nim.load()\n"
                                          "print(im.format, im.size[0], im.size[1])");
    if (!RunTool(PillowPython(), {QStringLiteral("-c"), script, path}, &out))
        return QStringLiteral("(Pillow failed)");
    return QString::fromUtf8(out);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT_TRUE in a void helper returns only from this function, so a failed open records the
    // failure while the caller goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Pictures made once for the suite by ImageMagick's convert and exiftool.
class ImageEnIOFiles : public ::testing::Test {
protected:
    // Runs once before the suite's tests; the directory exists even when convert is missing, and
    // only pictures convert actually produced enter Made, which REQUIRE_PICTURE consults.
    static void SetUpTestSuite()
    {
        Dir = new QTemporaryDir;
        const QString convert = Tool(QStringLiteral("convert"));
        if (convert.isEmpty())
            return;
        // The output path is appended as convert's last argument.
        auto make = [&](const QString& name, const QStringList& args) {
            if (RunTool(convert, args + QStringList{Dir->filePath(name)}))
                Made << name;
        };
        // Both large pictures are 4:3, so fitted loads come out at exact whole sizes.
        make(QStringLiteral("landscape.jpg"), {QStringLiteral("-size"), QStringLiteral("4000x3000"),
                                               QStringLiteral("gradient:red-blue")});
        make(QStringLiteral("portrait.jpg"), {QStringLiteral("-size"), QStringLiteral("3000x4000"),
                                              QStringLiteral("gradient:yellow-green")});
        // Odd sides make each scale round down, as ScalesAndWholeLoads expects.
        make(QStringLiteral("odd.png"), {QStringLiteral("-size"), QStringLiteral("1001x801"),
                                         QStringLiteral("gradient:white-black")});
        // A picture whose left half is red and right half blue, tagged "rotate 90° clockwise".
        make(QStringLiteral("rotated.jpg"), {QStringLiteral("-size"), QStringLiteral("64x32"), QStringLiteral("xc:red"),
                                             QStringLiteral("-fill"), QStringLiteral("blue"), QStringLiteral("-draw"),
                                             QStringLiteral("rectangle 32,0 63,31")});
        const QString exiftool = Tool(QStringLiteral("exiftool"));
        // rotated.jpg counts as made only once exiftool has set its Orientation tag to 6 (numeric,
        // with -n); otherwise it is dropped so the orientation test skips rather than test an
        // untagged file.
        if (Made.contains(QStringLiteral("rotated.jpg")) &&
            (exiftool.isEmpty() || !RunTool(exiftool, {QStringLiteral("-Orientation=6"), QStringLiteral("-n"),
                                                   QStringLiteral("-overwrite_original"),
                                                   Dir->filePath(QStringLiteral("rotated.jpg"))})))
            Made.removeAll(QStringLiteral("rotated.jpg"));
    }
    // Deleting the directory removes its files; clearing Made lets a repeated run of the suite
    // start over.
    static void TearDownTestSuite()
    {
        delete Dir;
        Dir = nullptr;
        Made.clear();
    }
    // The path of a made picture; skips the test when it could not be made.
    static QString Path(const QString& name) { return Dir->filePath(name); }
    static bool Have(const QString& name) { return Made.contains(name); }

    // Shared by every test of the suite and set up once per suite run.
    static QTemporaryDir* Dir;
    static QStringList Made;
};
QTemporaryDir* ImageEnIOFiles::Dir = nullptr;
QStringList ImageEnIOFiles::Made;

// name must be a string literal, since it is pasted both into QStringLiteral and into the skip
// message.
#define REQUIRE_PICTURE(name)                                                                     \
    if (!Have(QStringLiteral(name)))                                                              \
        GTEST_SKIP() << "ImageMagick (convert) or exiftool is missing: " name " was not made";

TEST_F(ImageEnIOFiles, AutocalcFitsTheLongerSideAndReportsTheOriginalSize)
{
    REQUIRE_PICTURE("landscape.jpg")
    REQUIRE_PICTURE("portrait.jpg")
    struct Row {
        const char* name;
        int32_t w, h;
    };
    // The longer side is fitted to 320, the larger requested side, whichever way round: 4000 → 320
    // and 3000 → 240, so the landscape gives 320 × 240 and the portrait 240 × 320.
    for (const Row& r : {Row{"landscape.jpg", 320, 240}, Row{"portrait.jpg", 240, 320}}) {
        const QString path = Path(QString::fromLatin1(r.name));
        // For "JPEG 4000 3000", fields 1 and 2 are the stored sizes compared with OriginalWidth
        // and OriginalHeight.
        const QStringList identified = Identify(path).split(u' ');
        ASSERT_EQ(identified.size(), 3) << r.name;
        TIEBitmap bitmap;
        // Declared after the bitmap, so the component is destroyed before the bitmap it is
        // attached to.
        std::unique_ptr<TImageEnIO> io(TImageEnIO::CreateFromBitmap(&bitmap));
        io->Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
        io->Params().SetWidth(320);
        io->Params().SetHeight(240);
        TFileStream stream(path, fmOpenRead);
        io->LoadFromStream(stream);
        EXPECT_EQ(bitmap.Width(), r.w) << r.name;
        EXPECT_EQ(bitmap.Height(), r.h) << r.name;
        // Width and Height in Params are replaced by the loaded size, while OriginalWidth and
        // OriginalHeight keep the picture's own.
        EXPECT_EQ(io->Params().Width(), r.w) << r.name;
        EXPECT_EQ(io->Params().Height(), r.h) << r.name;
        EXPECT_EQ(io->Params().OriginalWidth(), identified[1].toInt()) << r.name;
        EXPECT_EQ(io->Params().OriginalHeight(), identified[2].toInt()) << r.name;
        EXPECT_EQ(stream.Position(), 0) << r.name; // set back once the size was read
    }
}

TEST_F(ImageEnIOFiles, ScalesAndWholeLoads)
{
    REQUIRE_PICTURE("odd.png")
    const QString path = Path(QStringLiteral("odd.png"));
    struct Row {
        TIOJPEGScale scale;
        int32_t w, h;
    };
    // HALF asks for a longer side of 1001 div 2; the smaller scales likewise; AUTOCALC with
    // nothing requested (a new component) and FULLSIZE load the whole picture.
    for (const Row& r : {Row{ioJPEG_HALF, 500, 400}, Row{ioJPEG_QUARTER, 250, 200}, Row{ioJPEG_EIGHTH, 125, 100},
                         Row{ioJPEG_AUTOCALC, 1001, 801}, Row{ioJPEG_FULLSIZE, 1001, 801}}) {
        // A fresh component and bitmap for each row, so no request carries over from the previous
        // scale.
        TIEBitmap bitmap;
        TImageEnIO io;
        io.SetAttachedBitmap(&bitmap);
        io.Params().SetJPEG_Scale(r.scale);
        TFileStream stream(path, fmOpenRead);
        io.LoadFromStream(stream);
        // The short side follows the aspect: 801 × 500 / 1001 ≈ 400, 801 × 250 / 1001 ≈ 200, 801 ×
        // 125 / 1001 ≈ 100.
        EXPECT_EQ(bitmap.Width(), r.w) << int(r.scale);
        EXPECT_EQ(bitmap.Height(), r.h) << int(r.scale);
        EXPECT_EQ(io.Params().OriginalWidth(), 1001) << int(r.scale);
        EXPECT_EQ(io.Params().OriginalHeight(), 801) << int(r.scale);
    }
    // A requested size above the picture's never enlarges it.
    TIEBitmap bitmap;
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // 4000 × 4000 exceeds 1001 × 801 in both sides.
    io.Params().SetWidth(4000);
    io.Params().SetHeight(4000);
    TFileStream stream(path, fmOpenRead);
    io.LoadFromStream(stream);
    EXPECT_EQ(bitmap.Width(), 1001);
    // The result is the requested size of the next load.
    EXPECT_EQ(io.Params().Width(), 1001);
}

TEST_F(ImageEnIOFiles, LoadFromFileWholeOrFitted)
{
    REQUIRE_PICTURE("landscape.jpg")
    TIEBitmap bitmap;
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // A stale name is set so that the load can be seen to clear it.
    io.Params().SetFileName(QStringLiteral("old"));
    io.Params().SetWidth(200);
    io.Params().SetHeight(200);
    // Fitting 4000 × 3000 into 200 × 200 scales by 200 / 4000, giving 200 × 150.
    io.LoadFromFile(Path(QStringLiteral("landscape.jpg")));
    EXPECT_EQ(bitmap.Width(), 200);
    EXPECT_EQ(bitmap.Height(), 150);
    EXPECT_TRUE(io.Params().FileName().isEmpty());
    EXPECT_EQ(io.Params().OriginalWidth(), 0); // a file load reports no sizes
    // Only the width is reset; with it at 0 the next load is whole, at 4000 × 3000.
    io.Params().SetWidth(0);
    io.LoadFromFile(Path(QStringLiteral("landscape.jpg")));
    EXPECT_EQ(bitmap.Width(), 4000);
    EXPECT_EQ(bitmap.Height(), 3000);
}

TEST_F(ImageEnIOFiles, OrientationTagIsNotApplied)
{
    REQUIRE_PICTURE("rotated.jpg")
    const QString path = Path(QStringLiteral("rotated.jpg"));
    QByteArray tag;
    // Confirms the tag is really on the file before checking that loading ignores it; -s3 prints
    // the bare value and -n keeps it numeric.
    ASSERT_TRUE(RunTool(Tool(QStringLiteral("exiftool")), {QStringLiteral("-n"), QStringLiteral("-s3"),
                                                       QStringLiteral("-Orientation"), path},
                    &tag));
    ASSERT_EQ(tag, QByteArray("6"));
    for (TIOJPEGScale scale : {ioJPEG_AUTOCALC, ioJPEG_FULLSIZE}) {
        TIEBitmap bitmap;
        TImageEnIO io;
        io.SetAttachedBitmap(&bitmap);
        io.Params().SetJPEG_Scale(scale);
        TFileStream stream(path, fmOpenRead);
        io.LoadFromStream(stream);
        // A 90° turn would give 32 × 64; ASSERT ends the row before reading pixels at points valid
        // only for 64 × 32.
        ASSERT_EQ(bitmap.Width(), 64) << int(scale);
        ASSERT_EQ(bitmap.Height(), 32) << int(scale);
        // Red stays left and blue right, as stored (JPEG keeps them close to pure).
        const TColor left = bitmap.Pixel(8, 16), right = bitmap.Pixel(56, 16);
        bitmap.ScanLineDone();
        // In TColor red is the low byte and blue bits 16 to 23, so these check red at the left and
        // blue at the right.
        EXPECT_GT(left & 0xFF, 200) << int(scale);
        EXPECT_GT((right >> 16) & 0xFF, 200) << int(scale);
    }
    TImageEnIO probe;
    // The size probe also reports the stored, unturned size.
    probe.ParamsFromFile(path);
    EXPECT_EQ(probe.Params().OriginalWidth(), 64);
    EXPECT_EQ(probe.Params().OriginalHeight(), 32);
}

TEST_F(ImageEnIOFiles, SizeProbeReadsTheHeaderOnly)
{
    REQUIRE_PICTURE("landscape.jpg")
    // The picture cut after its first 4 KiB: its header tells the size, its pixels cannot be decoded.
    const QByteArray head = ReadFile(Path(QStringLiteral("landscape.jpg"))).left(4096);
    // Four leading bytes show that the probe starts at the stream's current position rather than
    // at 0, and returns the stream to it afterwards.
    TBytesStream stream(QByteArray("skip") + head);
    stream.SetPosition(4);
    TImageEnIO io;
    // A requested width of 7 lets the test see the probe replace Width with the picture's 4000.
    io.Params().SetWidth(7);
    io.ParamsFromStreamFormat(stream, ioJPEG);
    EXPECT_EQ(io.Params().OriginalWidth(), 4000);
    EXPECT_EQ(io.Params().OriginalHeight(), 3000);
    EXPECT_EQ(io.Params().Width(), 4000);
    EXPECT_EQ(io.Params().Height(), 3000);
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(io.Params().BitsPerSample(), 8); // the defaults are set first
    EXPECT_EQ(io.Params().SamplesPerPixel(), 3);
    EXPECT_EQ(io.Params().PDF_PaperWidth(), 595);
}

// ---------------------------------------------------------------------------------------------

class ImageEnIOWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        // 37 × 23 has odd sides; the bitmap is green with a red band at the left that covers pixel
        // (2, 2), read back later.
        FBitmap.Allocate(37, 23);
        FBitmap.Fill(0x00FF00);
        FBitmap.Canvas().BeginScene();
        FBitmap.FillRect(0, 0, 10, 23, 0x0000FF);
        FBitmap.Canvas().EndScene();
        // Created after the bitmap is painted; as the last member it is destroyed before the
        // bitmap.
        FIO.reset(TImageEnIO::CreateFromBitmap(&FBitmap));
    }
    // Removed at the end of each test together with the files written in it.
    QTemporaryDir FDir;
    TIEBitmap FBitmap;
    std::unique_ptr<TImageEnIO> FIO;
};

TEST_F(ImageEnIOWrite, StreamsReadBackByOutsideTools)
{
    if (Tool(QStringLiteral("identify")).isEmpty() || PillowPython().isEmpty())
        GTEST_SKIP() << "ImageMagick's identify or Pillow is missing";
    struct Row {
        int32_t type;
        const char* file;
        const char* magick;
        const char* pillow;
    };
    // identify names the version-3 Windows bitmap BMP3, where Pillow says BMP.
    for (const Row& r : {Row{ioJPEG, "out.jpg", "JPEG", "JPEG"}, Row{ioPNG, "out.png", "PNG", "PNG"},
                         Row{ioBMP, "out.bmp", "BMP3", "BMP"}, Row{ioGIF, "out.gif", "GIF", "GIF"}}) {
        TMemoryStream stream;
        // Width is reset before each save, so the save itself is seen to write the bitmap's 37 ×
        // 23 back into Params.
        FIO->Params().SetWidth(0);
        FIO->SaveToStream(stream, r.type);
        EXPECT_EQ(FIO->Params().Width(), 37) << r.file;
        EXPECT_EQ(FIO->Params().Height(), 23) << r.file;
        const QString path = FDir.filePath(QString::fromLatin1(r.file));
        WriteFile(path, stream.Bytes());
        EXPECT_EQ(Identify(path), QStringLiteral("%1 37 23").arg(QString::fromLatin1(r.magick))) << r.file;
        EXPECT_EQ(Pillow(path), QStringLiteral("%1 37 23").arg(QString::fromLatin1(r.pillow))) << r.file;
        // pngcheck is optional; when present, a nonzero exit fails the row and shows its report.
        if (r.type == ioPNG && !Tool(QStringLiteral("pngcheck")).isEmpty()) {
            QByteArray out;
            EXPECT_TRUE(RunTool(Tool(QStringLiteral("pngcheck")), {path}, &out)) << out.toStdString();
        }
        // And back through the component.
        TIEBitmap back;
        TImageEnIO in;
        in.SetAttachedBitmap(&back);
        // Loading reads from the current position, so the stream is rewound to read back the same
        // bytes.
        stream.SetPosition(0);
        in.LoadFromStream(stream);
        EXPECT_EQ(back.Width(), 37) << r.file;
        const TColor c = back.Pixel(2, 2);
        back.ScanLineDone();
        // Pixel (2, 2) lies in the band painted 0x0000FF, whose low byte is red.
        EXPECT_GT(c & 0xFF, 200) << r.file; // red
    }
    // Other codes write nothing.
    TMemoryStream none;
    // Codes 1 and 0 are not among the four types written above; both saves go to one stream, whose
    // size stays 0.
    FIO->SaveToStream(none, 1);
    FIO->SaveToStream(none, 0);
    EXPECT_EQ(none.Size(), 0);
}

TEST_F(ImageEnIOWrite, SaveToFileByExtensionInAnyCase)
{
    if (Tool(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is missing";
    struct Row {
        const char* name;
        int32_t format;
        const char* magick;
        int32_t fileType;
    };
    // With format -1 the type comes from the extension in any letter case, including .jpe and
    // .jif; an explicit format wins, so e.dat is written as PNG and f.png as JPEG.
    for (const Row& r : {Row{"PHOTO.JPG", -1, "JPEG", ioJPEG}, Row{"a.jpeg", -1, "JPEG", ioJPEG},
                         Row{"b.JPE", -1, "JPEG", ioJPEG}, Row{"c.jif", -1, "JPEG", ioJPEG},
                         Row{"d.Png", -1, "PNG", ioPNG}, Row{"e.dat", ioPNG, "PNG", ioPNG},
                         Row{"f.png", ioJPEG, "JPEG", ioJPEG}}) {
        const QString path = FDir.filePath(QString::fromLatin1(r.name));
        FIO->SaveToFile(path, r.format);
        EXPECT_EQ(Identify(path), QStringLiteral("%1 37 23").arg(QString::fromLatin1(r.magick))) << r.name;
        // After a save Params record the path and the type actually written.
        EXPECT_EQ(FIO->Params().FileName(), path) << r.name;
        EXPECT_EQ(FIO->Params().FileType(), r.fileType) << r.name;
    }
    // A name or format that is neither JPEG nor PNG is reported, and nothing is written.
    for (const char* name : {"g.gif", "h.bmp", "noextension", "dir.jpg/file"}) {
        // "dir.jpg/file" shows that the extension is taken from the last part of the path only;
        // each of these raises EIEException and leaves no file.
        const QString path = FDir.filePath(QString::fromLatin1(name));
        EXPECT_THROW(FIO->SaveToFile(path), EIEException) << name;
        EXPECT_FALSE(QFile::exists(path)) << name;
    }
    // Raises nothing, since no exception is expected here.
    FIO->SaveToFile(QString()); // an empty name: nothing
    // IEFileTypeFromExtension takes the extension with its dot and matches JPEG names in any case;
    // .png and a dotless jpg give ioUnknown, though SaveToFile accepts .png names.
    EXPECT_EQ(IEFileTypeFromExtension(QStringLiteral(".JPG")), ioJPEG);
    EXPECT_EQ(IEFileTypeFromExtension(QStringLiteral(".jpeg")), ioJPEG);
    EXPECT_EQ(IEFileTypeFromExtension(QStringLiteral(".png")), ioUnknown);
    EXPECT_EQ(IEFileTypeFromExtension(QStringLiteral("jpg")), ioUnknown);
}

TEST_F(ImageEnIOWrite, SavingReplacesAFileWhole)
{
    const QString path = FDir.filePath(QStringLiteral("keep.png"));
    // A non-PNG file of the same name is placed first.
    WriteFile(path, QByteArray("old contents"));
    FIO->SaveToFilePNG(path);
    // The file starts with the PNG signature, so the old bytes were replaced rather than left in
    // front.
    EXPECT_TRUE(ReadFile(path).startsWith("\x89PNG"));
    // No keep.$$$ file is left beside the saved one.
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("keep.$$$"))));
}

TEST_F(ImageEnIOWrite, AnEmptyBitmapSavesAsOnePixel)
{
    if (Tool(QStringLiteral("identify")).isEmpty())
        GTEST_SKIP() << "ImageMagick's identify is missing";
    TIEBitmap empty;
    // A 0 × 0 bitmap is still written as a JPEG that identify reads as 1 × 1.
    empty.Allocate(0, 0);
    TImageEnIO io;
    io.SetAttachedBitmap(&empty);
    TMemoryStream stream;
    io.SaveToStreamJpeg(stream);
    const QString path = FDir.filePath(QStringLiteral("empty.jpg"));
    WriteFile(path, stream.Bytes());
    EXPECT_EQ(Identify(path), QStringLiteral("JPEG 1 1"));
}

TEST(ImageEnIO, NothingWithoutABitmap)
{
    QTemporaryDir dir;
    // A component with no attached bitmap: the saves write nothing, no file appears, and the loads
    // return without raising.
    TImageEnIO io;
    TMemoryStream stream;
    io.SaveToStream(stream, ioPNG);
    io.SaveToStreamJpeg(stream);
    EXPECT_EQ(stream.Size(), 0);
    io.SaveToFile(dir.filePath(QStringLiteral("x.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.png"))));
    TBytesStream data(ClaimingPng(2, 2));
    io.LoadFromStream(data);
    io.LoadFromFile(dir.filePath(QStringLiteral("missing.png")));
    // Neither load read the data stream, whose position is still 0.
    EXPECT_EQ(data.Position(), 0);
}

TEST(ImageEnIO, UnreadableStreamsRaiseAndKeepTheBitmap)
{
    TIEBitmap bitmap;
    bitmap.Allocate(5, 4);
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // Zero bytes, on which both the load and the measure raise with the exact messages below.
    TBytesStream empty{QByteArray()};
    try {
        io.LoadFromStream(empty);
        ADD_FAILURE() << "an empty stream loaded";
    } catch (const EIEException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageEnIO.InternalLoadFromStream: CGImageSourceCreateWithData failed"));
    }
    try {
        io.ParamsFromStreamOther(empty);
        ADD_FAILURE() << "an empty stream was measured";
    } catch (const EIEException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TImageEnIO.ParamsFromStreamOther: CGImageSourceCreateWithData failed"));
    }
    // 300 bytes of 'x' form no known picture; the failed load leaves the 5 × 4 bitmap as it was.
    TBytesStream garbage(QByteArray(300, 'x'));
    EXPECT_THROW(io.LoadFromStream(garbage), EIEException);
    EXPECT_EQ(bitmap.Width(), 5);
    // Measuring data that tells no size changes nothing.
    io.Params().SetOriginalWidth(11);
    garbage.SetPosition(0);
    io.ParamsFromStreamOther(garbage);
    EXPECT_EQ(io.Params().OriginalWidth(), 11);
}

// A PNG of a few hundred bytes that declares 30000 × 30000 pixels is refused before any large
// allocation, and the size probe reads a declared 16000 × 16000 without decoding; the child run
// caps single allocations at 64 MiB (under AddressSanitizer), so allocating the declared pixels
// would abort it.
TEST(ImageEnIOChild, GigapixelClaimRefused)
{
    const QByteArray png = ClaimingPng(30000, 30000);
    // Under 400 bytes, so any large allocation could only come from the declared size.
    ASSERT_LT(png.size(), 400);
    TIEBitmap bitmap;
    bitmap.Allocate(6, 6);
    TImageEnIO io;
    io.SetAttachedBitmap(&bitmap);
    // At AUTOCALC and HALF the component refuses with EIEException naming the declared size; at
    // FULLSIZE, below, the graphics layer raises EInvalidGraphic instead.
    for (TIOJPEGScale scale : {ioJPEG_AUTOCALC, ioJPEG_HALF}) {
        io.Params().SetJPEG_Scale(scale);
        TBytesStream stream(png);
        try {
            io.LoadFromStream(stream);
            ADD_FAILURE() << "the picture loaded at scale " << int(scale);
        } catch (const EIEException& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("30000 × 30000"))) << e.what();
        }
        // Each refusal leaves the attached 6 × 6 bitmap as it was.
        EXPECT_EQ(bitmap.Width(), 6);
    }
    io.Params().SetJPEG_Scale(ioJPEG_FULLSIZE);
    TBytesStream stream(png);
    EXPECT_THROW(io.LoadFromStream(stream), EInvalidGraphic); // the graphics layer's own check
    EXPECT_EQ(bitmap.Width(), 6);
    TImageEnIO probe;
    stream.SetPosition(0);
    // For a claim past the limits the probe reports 0 and raises nothing.
    probe.ParamsFromStreamOther(stream);
    EXPECT_EQ(probe.Params().OriginalWidth(), 0);
    // Within the limits the size probe answers what the header declares; decoding those pixels
    // would take 1 GiB.
    TBytesStream large(ClaimingPng(16000, 16000));
    probe.ParamsFromStreamOther(large);
    EXPECT_EQ(probe.Params().OriginalWidth(), 16000);
    EXPECT_EQ(probe.Params().OriginalHeight(), 16000);
}

TEST(ImageEnIO, GigapixelClaimRefusedWithoutLargeAllocations)
{
    // In the child this test skips, so the child never starts another child.
    if (TestSupport::IsChild())
        GTEST_SKIP();
    QProcessEnvironment env;
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    // Existing ASAN_OPTIONS are kept and the limits appended after a colon;
    // max_allocation_size_mb=64 with allocator_may_return_null=0 makes any single allocation over
    // 64 MiB abort the child rather than return null.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + u':') +
                   QStringLiteral("max_allocation_size_mb=64:allocator_may_return_null=0"));
    const TestSupport::TChildResult r = TestSupport::RunSelf(QStringLiteral("ImageEnIOChild.GigapixelClaimRefused"), env);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    // Checking gtest's summary as well as the exit code means a child that skipped the test or ran
    // none does not pass.
    EXPECT_TRUE(r.Output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << r.Output.toStdString();
}

TEST(ImageEnIO, SupportedFilesByTheGraphicsLayer)
{
    // The extension is matched in any letter case.
    EXPECT_TRUE(IsSupportedImageFile(QStringLiteral("/x/picture.BMP")));
    EXPECT_FALSE(IsSupportedImageFile(QStringLiteral("/x/song.sng")));
    EXPECT_FALSE(IsSupportedImageFile(QStringLiteral("/x/noextension")));
}

TEST(ImageEnIO, ParamsDefaultsAndDpi)
{
    TIOParamsVals p;
    EXPECT_EQ(p.JPEG_Scale(), ioJPEG_AUTOCALC); // zero-filled until the defaults are set
    EXPECT_EQ(p.BitsPerSample(), 0);
    // Set before SetDefaultParams so that the reset can be seen to clear it.
    p.SetJPEG_EnableAdjustOrientation(true);
    p.SetDefaultParams();
    EXPECT_EQ(p.PDF_PaperWidth(), 595);
    EXPECT_EQ(p.PDF_PaperHeight(), 842);
    EXPECT_EQ(p.BitsPerSample(), 8);
    EXPECT_EQ(p.SamplesPerPixel(), 3);
    EXPECT_FALSE(p.JPEG_EnableAdjustOrientation());
    // The DPI setters also fill the EXIF resolution fields.
    p.SetDpiX(72);
    p.SetDpiY(96);
    EXPECT_EQ(p.EXIF_XResolution(), 72);
    EXPECT_EQ(p.EXIF_YResolution(), 96);
    // On a colour map that was never allocated, freeing still leaves a count of 0 and a null
    // pointer.
    p.FreeColorMap();
    EXPECT_EQ(p.ColorMapCount(), 0);
    EXPECT_EQ(p.ColorMap(), nullptr);
}

} // namespace
