// The multi-picture scan: a two-picture stereo file built by tests/data/mpo/make_mpo.py (its
// index and attributes checked against exiftool), plain JPEGs, and damaged files that must end
// in a clean error or a shorter scan.
#include "Backgrounds/MPOInfo.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "TiffTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TiffTest;

namespace {

// Path of the two-picture stereo fixture under the test-data root, used both for the scan by file
// name and by exiftool.
const QString StereoFile = QStringLiteral(QV_TEST_DATA "/mpo/stereo.mpo");

// Reads the whole fixture into memory; a failed open is only a non-fatal test failure, and the
// read then yields an empty array, so later checks fail instead of the helper stopping.
QByteArray StereoBytes()
{
    QFile f(StereoFile);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Runs fill against a fresh TStringList and copies its entries, in order, into a QStringList, so a
// whole listing can be compared with one EXPECT_EQ.
QStringList Lines(const std::function<void(TStrings&)>& fill)
{
    TStringList strings;
    fill(strings);
    QStringList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings.Get(i);
    return lines;
}

// Scans bytes from an in-memory stream and returns the message of any Exception thrown. The marker
// "(no error)" makes a scan that unexpectedly succeeds show up as a mismatched string in the
// expectation. Throwables not derived from Exception are not caught here.
QString ErrorOf(const QByteArray& bytes)
{
    TMPOInfo info;
    TBytesStream stream(bytes);
    try {
        info.ScanForMPF(stream);
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

class MPOInfoTest : public testing::Test {
protected:
    // Saves the global format settings and forces '.' and ',' so number texts such as "0.077m" or
    // "-1.5" do not depend on the machine's locale; TearDown restores the saved copy so later
    // tests see the original settings.
    void SetUp() override
    {
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = u'.';
        FormatSettings().ThousandSeparator = u',';
    }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

TEST_F(MPOInfoTest, TwoPictureStereoFileAgreesWithExiftool)
{
    TMPOInfo info;
    // The overload taking a file name returns true only when an MP index was found.
    ASSERT_TRUE(info.ScanForMPF(StereoFile));
    ASSERT_EQ(info.Pictures().size(), 2u);
    EXPECT_EQ(info.ImageCount(), 2u);
    EXPECT_EQ(info.AttributeIFDCount(), 2);
    ASSERT_EQ(info.HeaderPositions().size(), 2u);
    EXPECT_EQ(info.IndexIFD()->Endian, TEndian::big);
    EXPECT_EQ(info.ImageStart(0), 0);
    // The test byte-swaps the stored entry offset, treating it as raw big-endian bytes, and adds
    // the first MP header's position, which is where the offset counts from.
    EXPECT_EQ(info.ImageStart(1), info.HeaderPositions()[0] + int64_t(__builtin_bswap32(info.Entries()[1].IndividualImageOffset)));
    // ImageStop is inclusive: with start 1000 and size 500 the stop is 1499.
    EXPECT_EQ(info.ImageStop(1), info.ImageStart(1) + info.ImageSize(1) - 1);
    EXPECT_EQ(info.ImageStop(1) + 1, QFileInfo(StereoFile).size());
    EXPECT_EQ(info.Pictures()[0]->EXIF->Make(), QStringLiteral("FUJIFILM"));
    // The second picture carries no EXIF tags; the parallax comes from the first picture's
    // Fujifilm maker note.
    EXPECT_EQ(info.Pictures()[1]->EXIF->Count(), 0);
    EXPECT_DOUBLE_EQ(info.Parallax(), -1.5);
    // Index 2 is past the end for two pictures, so both lookups throw EListError rather than
    // returning a value.
    EXPECT_THROW(info.ImageStart(2), EListError);
    EXPECT_THROW(info.GetAttributeIFD(2), EListError);

    QByteArray json;
    // -j asks for JSON, -n for numeric values, -G1 for family-1 group names, and -a keeps
    // duplicate tags. Only the MPF tags and Parallax are asked for. ASSERT stops the test if the
    // tool cannot be run.
    ASSERT_TRUE(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a"),
                                                     QStringLiteral("-MPF:all"), QStringLiteral("-Parallax"), StereoFile},
                        &json));
    // exiftool prints a JSON array with one object per file; there is only one file here.
    const QJsonObject tool = QJsonDocument::fromJson(json).array().at(0).toObject();
    EXPECT_EQ(tool.value(QStringLiteral("MPF0:MPFVersion")).toString(), info.IndexIFD()->MPFormatVersion());
    EXPECT_EQ(tool.value(QStringLiteral("MPF0:NumberOfImages")).toInt(), int(info.ImageCount()));
    for (int i = 0; i < 2; ++i) {
        // exiftool numbers the pictures from 1, so group MPImage1 is picture 0.
        const QString group = QStringLiteral("MPImage%1:").arg(i + 1);
        EXPECT_EQ(tool.value(group + QStringLiteral("MPImageLength")).toInteger(), info.ImageSize(i)) << i;
        // exiftool counts a start from the file's beginning, as the scan does here (the file starts at 0).
        EXPECT_EQ(tool.value(group + QStringLiteral("MPImageStart")).toInteger(), info.ImageStart(i)) << i;
    }
    EXPECT_DOUBLE_EQ(tool.value(QStringLiteral("FujiFilm:Parallax")).toDouble(), info.Parallax());
    EXPECT_DOUBLE_EQ(tool.value(QStringLiteral("MPF0:BaselineLength")).toDouble(), info.GetAttributeIFD(0)->BaselineLength());
    EXPECT_EQ(tool.value(QStringLiteral("MPF0:BaseViewpointNum")).toInt(), int(info.GetAttributeIFD(0)->BaseViewpointNum()));

    // The attribute listing gives only the tags present, in this order, with the angle in degrees
    // and the baseline in metres.
    EXPECT_EQ(Lines([&](TStrings& s) { info.GetAttributesAsStrings(0, s); }),
              (QStringList{QStringLiteral("BaseViewpointNum=1"), QString::fromUtf8("ConvergenceAngle=0\u00B0"),
                           QStringLiteral("BaselineLength=0.077m")}));
    EXPECT_EQ(Lines([&](TStrings& s) { info.GetAttributesAsStrings(1, s); }),
              (QStringList{QStringLiteral("PanOrientation=1"), QStringLiteral("PanOverlap_H=0.5"), QStringLiteral("PanOverlap_V=0.25"),
                           QStringLiteral("BaseViewpointNum=2"), QString::fromUtf8("ConvergenceAngle=-2.5\u00B0"),
                           QStringLiteral("BaselineLength=0.077m"), QStringLiteral("VerticalDivergence=0.125"),
                           QStringLiteral("AxisDistance_X=-0.75"), QStringLiteral("AxisDistance_Y=0"),
                           QStringLiteral("AxisDistance_Z=1000"), QStringLiteral("YawAngle=22.5"), QStringLiteral("PitchAngle=-1"),
                           QStringLiteral("RollAngle=1.5")}));
    // The setter changes the value the attribute IFD reports afterwards.
    info.GetAttributeIFD(1)->SetBaseViewpointNum(3);
    EXPECT_EQ(info.GetAttributeIFD(1)->BaseViewpointNum(), 3u);

    // A scan from the middle of a stream counts from where it started.
    TBytesStream shifted(QByteArray(100, 'x') + StereoBytes());
    // The first 100 filler bytes must be skipped, so the scan starts on the SOI marker.
    shifted.SetPosition(100);
    TMPOInfo again;
    ASSERT_TRUE(again.ScanForMPF(shifted));
    EXPECT_EQ(again.ImageStart(1), info.ImageStart(1));
    EXPECT_EQ(again.HeaderPositions(), info.HeaderPositions());
    // Clear drops the pictures and the image count, leaving the object ready for another scan.
    again.Clear();
    EXPECT_EQ(again.Pictures().size(), 0u);
    EXPECT_EQ(again.ImageCount(), 0u);
}

TEST_F(MPOInfoTest, PlainJpegHasOnePictureAndNoIndex)
{
    TIfdBuilder ifd0(TEndian::big);
    // The length 6 keeps the terminating NUL of "Canon" in the ASCII value.
    ifd0.Ascii(0x010F, QByteArray("Canon", 6));
    TIfdBuilder exif(TEndian::big);
    exif.Undefined(0x9000, "0221").Longs(0xA005, {0});
    // The interoperability IFD lies after everything else: point the Exif IFD at it.
    QByteArray jpeg = ExifJpeg(TEndian::big, ifd0, exif);
    TMPOInfo info;
    TBytesStream stream(jpeg);
    // Without an MP index the scan returns false but still records the single picture with its
    // EXIF data.
    EXPECT_FALSE(info.ScanForMPF(stream));
    ASSERT_EQ(info.Pictures().size(), 1u);
    EXPECT_EQ(info.Pictures()[0]->EXIF->Make(), QStringLiteral("Canon"));
    EXPECT_EQ(info.Pictures()[0]->EXIFAttributes->EXIFVersion(), QStringLiteral("0221"));
    // No index means no image count, no attribute IFDs and a parallax of 0.
    EXPECT_EQ(info.ImageCount(), 0u);
    EXPECT_EQ(info.AttributeIFDCount(), 0);
    EXPECT_DOUBLE_EQ(info.Parallax(), 0);
}

// Offsets inside the fixture, found by the scan itself.
struct TStereoLayout {
    QByteArray Bytes = StereoBytes();
    int64_t Header0 = 0;  // the first MP header (byte-order mark)
    int64_t EntriesAt = 0;
    TStereoLayout()
    {
        TMPOInfo info;
        TBytesStream stream(Bytes);
        info.ScanForMPF(stream);
        Header0 = info.HeaderPositions().at(0);
        // MPEntryOffset counts from the MP header, so adding Header0 gives an absolute position in
        // Bytes.
        EntriesAt = Header0 + info.IndexIFD()->MPEntryOffset().Offset;
    }
    // Overwrites four bytes at an absolute position with v in big-endian order, the fixture's byte
    // order; v = 4 is written as 00 00 00 04.
    void PutBig32(int64_t at, uint32_t v)
    {
        QByteArray b;
        Put32(b, v, TEndian::big);
        Bytes.replace(at, 4, b);
    }
};

TEST_F(MPOInfoTest, DamagedFiles)
{
    {
        TStereoLayout l;
        // The first "0100" after the header is the MP format version; an unknown version must stop
        // the scan with an error naming it.
        const qsizetype version = l.Bytes.indexOf("0100", l.Header0);
        l.Bytes.replace(version, 4, "0200");
        EXPECT_EQ(ErrorOf(l.Bytes), QStringLiteral("MPO: Unknown version \"0200\""));
    }
    {
        TStereoLayout l;
        // Overwriting the byte-order mark must raise an error, not a scan in a guessed byte order.
        l.Bytes.replace(l.Header0, 2, "XX");
        EXPECT_EQ(ErrorOf(l.Bytes), QStringLiteral("Header.MPEndian has unknown format."));
    }
    // A marker right after SOI that the scan does not handle is reported with its code in hex:
    // FF10 gives "10", and FFFF gives "FF".
    EXPECT_EQ(ErrorOf(QByteArray::fromHex("FFD8FF10")), QStringLiteral("Unknown TIFF Tag 10"));
    EXPECT_EQ(ErrorOf(QByteArray::fromHex("FFD8FFFF")), QStringLiteral("Unknown TIFF Tag FF"));
    EXPECT_TRUE(ErrorOf(StereoBytes().left(300)).startsWith(QStringLiteral("Stream read error"))); // ends inside a segment
    {
        // The second picture's offset points backwards: the scan ends at the first frame.
        TStereoLayout l;
        // MP entries are 16 bytes each, so EntriesAt + 16 is the second entry and +8 its offset
        // field. Pointing it at 4 makes it point back inside the first picture. The index was
        // still found (true), but only one picture and one attribute IFD are read.
        l.PutBig32(l.EntriesAt + 16 + 8, 4);
        TMPOInfo info;
        TBytesStream stream(l.Bytes);
        EXPECT_TRUE(info.ScanForMPF(stream));
        EXPECT_EQ(info.Pictures().size(), 1u);
        EXPECT_EQ(info.AttributeIFDCount(), 1);
    }
    {
        // An index that declares 2^32 - 1 pictures: only the entries the segment holds are read.
        TStereoLayout l;
        // This is the big-endian IFD entry for tag B001 (type 4, count 1, value 2), so its value
        // field starts 8 bytes in.
        const qsizetype count = l.Bytes.indexOf(QByteArray::fromHex("B00100040000000100000002"), l.Header0);
        ASSERT_GT(count, 0);
        l.PutBig32(count + 8, 0xFFFFFFFF);
        TMPOInfo info;
        TBytesStream stream(l.Bytes);
        EXPECT_TRUE(info.ScanForMPF(stream));
        // ImageCount reports the declared value unchanged. The bound of 20 entries shows the entry
        // list was not sized from that count.
        EXPECT_EQ(info.ImageCount(), 0xFFFFFFFFu);
        EXPECT_LT(info.Entries().size(), 20u);
        EXPECT_EQ(info.Pictures().size(), 2u);
    }
}

TEST_F(MPOInfoTest, ExifSegmentBeforeTheFirstPictureIsSkipped)
{
    TIfdBuilder ifd0(TEndian::little);
    ifd0.Ascii(0x010F, QByteArray("Canon", 6));
    const QByteArray jpeg = ExifJpeg(TEndian::little, ifd0, TIfdBuilder(TEndian::little));
    // Takes everything between SOI and the first FFDB marker, the Exif segment, so it can be
    // placed in front of a complete JPEG with no SOI of its own.
    const QByteArray exifSegment = jpeg.mid(2, jpeg.indexOf(QByteArray::fromHex("FFDB")) - 2);
    TMPOInfo info;
    TBytesStream stream(exifSegment + jpeg);
    // The stray segment before the first SOI must be skipped, so the only picture gets the real
    // JPEG's EXIF data.
    EXPECT_FALSE(info.ScanForMPF(stream));
    ASSERT_EQ(info.Pictures().size(), 1u);
    EXPECT_EQ(info.Pictures()[0]->EXIF->Make(), QStringLiteral("Canon"));
}

TEST_F(MPOInfoTest, OtherSegmentsAndUnknownByteOrders)
{
    // An APP1 that is no Exif (XMP), an APP1 "Exif" with an unknown byte-order mark, and a
    // segment length below 2: skipped, nothing read, no error.
    QByteArray bytes = QByteArray::fromHex("FFD8");
    // An XMP packet in APP1: not Exif, so it is skipped.
    bytes += Segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0<x/>", 33));
    // The Exif identifier is right but the byte-order mark is neither of the two known ones, so
    // nothing is read from it and no error is raised.
    bytes += Segment(0xE1, QByteArray("Exif\0\0XX*\0\x08\0\0\0", 14));
    // Two APP0 segments whose length fields are 0 and 1, shorter than the two length bytes
    // themselves.
    bytes += QByteArray::fromHex("FFE00000FFE00001");
    bytes += Segment(0xE2, QByteArray("ICC_PROFILE\0", 12));
    bytes += JpegBody();
    TMPOInfo info;
    TBytesStream stream(bytes);
    EXPECT_FALSE(info.ScanForMPF(stream));
    ASSERT_EQ(info.Pictures().size(), 1u);
    EXPECT_EQ(info.Pictures()[0]->EXIF->Count(), 0);
    // The identifier "Exif\1\0" differs from "Exif\0\0" in its fifth byte. This case must raise an
    // error quoting the bytes found, unlike the unknown byte order above.
    QByteArray wrong = QByteArray::fromHex("FFD8") + Segment(0xE1, QByteArray("Exif\1\0II*\0", 10));
    EXPECT_EQ(ErrorOf(wrong), QStringLiteral("Exif expected, but Exif\1 found."));
}

} // namespace
