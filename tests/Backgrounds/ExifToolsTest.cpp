// The reader against outside tools: JPEGs given Exif by exiftool in both byte orders, a
// directory we wrote, and Canon and Fujifilm maker notes, each listed by exiv2 or exiftool and
// compared entry by entry with what we read.
#include "Backgrounds/MPOInfo.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "TiffTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace TiffTest;

namespace {

// One line of exiv2's listing: group, numeric tag, type name, count and the value text as exiv2
// prints it.
struct TToolEntry {
    QString Group;
    uint16_t Tag = 0;
    QString Type;
    uint32_t Count = 0;
    QString Value;
};

// exiv2 -pv: "0x010f Image        Make                        Ascii       6  Canon".
QList<TToolEntry> Exiv2Entries(const QString& path)
{
    QByteArray out;
    EXPECT_TRUE(RunTool(QStringLiteral("exiv2"), {QStringLiteral("-pv"), path}, &out)) << path.toStdString();
    // Captures the hex tag, the group, the type and the count, skipping the tag's name; the value
    // after one or two spaces may be empty.
    static const QRegularExpression line(QStringLiteral("^0x([0-9a-f]{4}) (\\S+)\\s+\\S+\\s+(\\S+)\\s+(\\d+)  ?(.*)$"));
    QList<TToolEntry> entries;
    for (const QString& text : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(text);
        // Every non-empty line must match, so a change in exiv2's layout fails here instead of
        // silently dropping entries.
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        if (m.hasMatch())
            entries.append({m.captured(2), uint16_t(m.captured(1).toUInt(nullptr, 16)), m.captured(3), m.captured(4).toUInt(), m.captured(5)});
    }
    return entries;
}

// Indexed by TIFF type code, 1 for Byte through 12 for Double; code 0 has no name.
const char* const TypeNames[] = {"", "Byte", "Ascii", "Short", "Long", "Rational", "SByte", "Undefined",
                                 "SShort", "SLong", "SRational", "Float", "Double"};

// The value of our entry as exiv2 prints it; rationals as numbers.
QString OurValue(const TTiffTagList& list, const TTiffTagEx& entry)
{
    // Tag, type and count are stored in the directory's byte order; Conv16 and Conv32 give host
    // values.
    const uint16_t tag = list.Conv16(entry.IdTag);
    const uint16_t type = list.Conv16(entry.DataType);
    const uint32_t count = list.Conv32(uint32_t(entry.DataNum));
    QStringList parts;
    switch (type) {
    case TiffType::Byte:
    case TiffType::Short:
    case TiffType::Long:
        // Integer types are read one element at a time and joined by spaces, as exiv2 prints them.
        for (uint32_t i = 0; i < count; ++i)
            parts << QString::number(list.GetValueLongX(tag, i));
        return parts.join(u' ');
    case TiffType::Ascii: return QString::fromLatin1(list.GetValueAnsiString(tag));
    case TiffType::Undefined: {
        const QByteArray bytes = list.GetValueAnsiString(tag);
        // 0x9286 is the Exif UserComment; exiv2 prints its eight-byte character-code prefix as
        // "charset=Ascii", so only the text after it is kept.
        if (tag == 0x9286 && bytes.startsWith(QByteArray("ASCII\0\0\0", 8)))
            return QStringLiteral("charset=Ascii ") + QString::fromLatin1(bytes.mid(8));
        // Other undefined values become their byte values in decimal, split by spaces.
        for (char c : bytes)
            parts << QString::number(uint8_t(c));
        return parts.join(u' ');
    }
    case TiffType::Rational:
    case TiffType::SRational:
        for (uint32_t i = 0; i < count; ++i) {
            // Each rational takes two 32-bit words, numerator then denominator; the signed type
            // reads both as int32. Twelve significant digits match ToolValue, so 1/250 gives
            // "0.004" on both sides.
            const uint32_t num = list.Conv32(entry.LongX(2 * i)), den = list.Conv32(entry.LongX(2 * i + 1));
            const double value = type == TiffType::Rational ? double(num) / den : double(int32_t(num)) / int32_t(den);
            parts << QString::number(value, 'g', 12);
        }
        return parts.join(u' ');
    // Types not handled give "?", which no tool value equals, so they fail the comparison.
    default: return QStringLiteral("?");
    }
}

QString ToolValue(const TToolEntry& e)
{
    // Only rationals need converting: exiv2 prints them as fractions such as "-1/3", turned here
    // into the same 12-digit decimals OurValue gives.
    if (e.Type != QStringLiteral("Rational") && e.Type != QStringLiteral("SRational"))
        return e.Value;
    QStringList parts;
    for (const QString& fraction : e.Value.split(u' ', Qt::SkipEmptyParts)) {
        const QStringList nd = fraction.split(u'/');
        parts << QString::number(nd.at(0).toDouble() / nd.at(1).toDouble(), 'g', 12);
    }
    return parts.join(u' ');
}

// Every entry of the three standard directories agrees with exiv2 in tag, type, count and value,
// and exiv2 lists no entry there that we do not.
void ExpectAgreesWithExiv2(const QString& path, const TMPOIndividualPicture& picture)
{
    const QList<TToolEntry> tool = Exiv2Entries(path);
    // exiv2's groups Image, Photo and Iop are IFD0, the Exif sub-directory and the
    // interoperability directory.
    const std::pair<QString, const TTiffTagList*> directories[] = {
        {QStringLiteral("Image"), picture.EXIF.get()},
        {QStringLiteral("Photo"), picture.EXIFAttributes.get()},
        {QStringLiteral("Iop"), picture.Interoperability.get()},
    };
    for (const auto& [group, list] : directories) {
        int listed = 0;
        for (const TToolEntry& e : tool) {
            if (e.Group != group)
                continue;
            ++listed;
            const TTiffTagEx* entry = list->GetTag(e.Tag);
            // The ASSERT ends the helper at the first entry we lack.
            ASSERT_NE(entry, nullptr) << group.toStdString() << " " << std::hex << e.Tag;
            const uint16_t type = list->Conv16(entry->DataType);
            // Type codes of 13 and above print "?".
            EXPECT_EQ(QString::fromLatin1(type < 13 ? TypeNames[type] : "?"), e.Type) << std::hex << e.Tag;
            EXPECT_EQ(list->Conv32(uint32_t(entry->DataNum)), e.Count) << std::hex << e.Tag;
            EXPECT_EQ(OurValue(*list, *entry), ToolValue(e)) << std::hex << e.Tag;
        }
        EXPECT_EQ(listed, list->Count()) << group.toStdString();
        // An empty directory fails, so a reader that finds nothing cannot pass as agreement.
        EXPECT_GT(listed, 0) << group.toStdString();
    }
}

QStringList Lines(const TTiffTagList& list)
{
    TStringList strings;
    // GetAsStrings fills a TStringList; its lines are copied into a QStringList for contains
    // checks.
    list.GetAsStrings(strings);
    QStringList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings.Get(i);
    return lines;
}

class ExifTools : public testing::Test {
protected:
    void SetUp() override
    {
        // FormatSettings is global, so it is saved here and restored in TearDown; the dot
        // separator makes lines like "F Number=5.6" independent of the locale.
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = u'.';
        FormatSettings().ThousandSeparator = u',';
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override { FormatSettings() = FSaved; }

    QString MakeJpeg(const QString& name)
    {
        const QString path = FDir.filePath(name);
        // ImageMagick's convert draws a 64x48 red-to-blue gradient as a plain JPEG.
        EXPECT_TRUE(RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("gradient:red-blue"), path}));
        return path;
    }
    QByteArray JpegBodyOf(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll().mid(2); // after the start-of-image marker
    }
    QString Save(const QString& name, const QByteArray& bytes)
    {
        const QString path = FDir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QJsonObject ExiftoolJson(const QString& path, const QStringList& tags)
    {
        QByteArray json;
        // -j asks for JSON, -n for numbers instead of printed text, -G1 prefixes each key with its
        // group such as "Canon:", and -a keeps duplicate tags; the result is an array with one
        // object per file.
        EXPECT_TRUE(RunTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-j"), QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")} + tags + QStringList{path}, &json));
        return QJsonDocument::fromJson(json).array().at(0).toObject();
    }

    TFormatSettings FSaved;
    QTemporaryDir FDir;
};

TEST_F(ExifTools, ExiftoolPicturesInBothByteOrdersAgreeWithExiv2)
{
    // II is little-endian and MM big-endian; each order also gets an Exif version, which decides
    // the name of the ISO line checked below.
    for (const auto& [order, version] : {std::pair{"II", "0221"}, std::pair{"MM", "0230"}}) {
        const QString path = MakeJpeg(QStringLiteral("exif-%1.jpg").arg(QString::fromLatin1(order)));
        ASSERT_TRUE(RunTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-ExifByteOrder=%1").arg(QString::fromLatin1(order)),
                             QStringLiteral("-Make=Canon"), QStringLiteral("-Model=Canon EOS 40D"), QStringLiteral("-Orientation#=6"),
                             QStringLiteral("-XResolution=300"), QStringLiteral("-YResolution=300"), QStringLiteral("-ResolutionUnit#=2"),
                             QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-ExposureTime=1/250"),
                             QStringLiteral("-FNumber=5.6"), QStringLiteral("-ISO=200"), QStringLiteral("-ExifVersion=%1").arg(QString::fromLatin1(version)),
                             QStringLiteral("-ExposureCompensation=-1/3"), QStringLiteral("-LensInfo=24 70 2.8 2.8"),
                             QStringLiteral("-SubjectArea=10 20 30 40"), QStringLiteral("-UserComment=hello"),
                             QStringLiteral("-InteropIndex=R98"), path}));
        TMPOInfo info;
        // A picture without an MPF segment gives false but still one picture.
        EXPECT_FALSE(info.ScanForMPF(path));
        ASSERT_EQ(info.Pictures().size(), 1u);
        const TMPOIndividualPicture& picture = *info.Pictures()[0];
        EXPECT_EQ(picture.EXIF->Endian, QByteArray(order) == "MM" ? TEndian::big : TEndian::little);
        ExpectAgreesWithExiv2(path, picture);
        const QStringList lines = Lines(*picture.EXIFAttributes);
        EXPECT_TRUE(lines.contains(QStringLiteral("Exposure Time=1/250"))) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("F Number=5.6")));
        // -1/3 appears with eight decimals.
        EXPECT_TRUE(lines.contains(QStringLiteral("Exposure bias=-0.33333333")));
        // Version 0221 names the value ISO Speed Ratings, 0230 Photographic Sensitivity.
        EXPECT_TRUE(lines.contains(QString::fromLatin1(version) == QStringLiteral("0221") ? QStringLiteral("ISO Speed Ratings=200")
                                                                                         : QStringLiteral("Photographic Sensitivity=200")));
        EXPECT_TRUE(Lines(*picture.EXIF).contains(QStringLiteral("Model=Canon EOS 40D")));
        EXPECT_EQ(picture.Interoperability->InteroperabilityIndex(), QStringLiteral("R98"));
        EXPECT_EQ(picture.Interoperability->InteroperabilityVersion(), QStringLiteral("0100"));
    }
}

TEST_F(ExifTools, DirectoryWeWroteIsListedByExiv2)
{
    for (TEndian e : {TEndian::little, TEndian::big}) {
        TExifTiffTagList list;
        list.Endian = e;
        // Each entry is made from tag, type and count, filled with bytes already in order e, then
        // stored under its tag.
        auto add = [&](uint16_t tag, uint16_t type, uint32_t count, const QByteArray& value) {
            TTiffTagEx* entry = list.NewEntry(tag, type, count);
            entry->SetData(value, e);
            list.SetTag(tag, entry);
        };
        QByteArray shorts, rationals, srational, longs;
        // Three shorts of 8 each, joined by the comma operator.
        Put16(shorts, 8, e), Put16(shorts, 8, e), Put16(shorts, 8, e);
        Put32(rationals, 72, e), Put32(rationals, 1, e);
        // uint32_t(-1) is the numerator -1, so this SRational is -1/3.
        Put32(srational, uint32_t(-1), e), Put32(srational, 3, e);
        Put32(longs, 100000, e), Put32(longs, 7, e);
        add(0x010F, TiffType::Ascii, 5, QByteArray("Fuji", 5)); // odd length
        add(0x0110, TiffType::Ascii, 9, QByteArray("Model X1", 9));
        add(0x0102, TiffType::Short, 3, shorts);
        add(0x011A, TiffType::Rational, 1, rationals);
        add(0x011B, TiffType::Rational, 1, rationals);
        add(0x0131, TiffType::Ascii, 4, QByteArray("abc", 4));
        add(0x9204, TiffType::SRational, 1, srational); // a tag of the Exif IFD here: exiv2 still names it
        add(0x0117, TiffType::Long, 2, longs);
        add(0x02BC, TiffType::Byte, 6, QByteArray("<x/> ", 6));
        add(0x0100, TiffType::Undefined, 3, QByteArray("\1\2\3", 3));
        // SetValueLong adds tag 0x0112 outside the lambda, so the list holds eleven entries.
        list.SetValueLong(0x0112, 1);
        TMemoryStream tiff;
        tiff.WriteBytes(TiffHeader(e));
        list.WriteIFDBlock(tiff, 0, true);
        // The file is rebuilt as a start marker, an APP1 segment holding "Exif", two zero bytes
        // and the TIFF data, then the body of a real JPEG without its own start marker.
        const QByteArray jpeg = QByteArray::fromHex("FFD8") + Segment(0xE1, QByteArray("Exif\0\0", 6) + tiff.Bytes())
                                + JpegBodyOf(MakeJpeg(QStringLiteral("body.jpg")));
        // int(e) in the file name keeps the two byte orders apart.
        const QString path = Save(QStringLiteral("written-%1.jpg").arg(int(e)), jpeg);
        const QList<TToolEntry> tool = Exiv2Entries(path);
        // exiv2 must list exactly our entries, no more and no fewer.
        ASSERT_EQ(tool.size(), list.Count());
        for (const TToolEntry& t : tool) {
            const TTiffTagEx* entry = list.GetTag(t.Tag);
            ASSERT_NE(entry, nullptr) << std::hex << t.Tag;
            EXPECT_EQ(QString::fromLatin1(TypeNames[list.Conv16(entry->DataType)]), t.Type) << std::hex << t.Tag;
            EXPECT_EQ(list.Conv32(uint32_t(entry->DataNum)), t.Count) << std::hex << t.Tag;
            if (t.Tag != 0x02BC) { // exiv2 shows XMP packets as text
                EXPECT_EQ(OurValue(list, *entry), ToolValue(t)) << std::hex << t.Tag;
            }
        }
    }
}

TEST_F(ExifTools, CanonCameraSettingsCarryExiftoolsValues)
{
    // The array starts with its own length in bytes, as cameras write it.
    std::vector<uint16_t> settings = {94, 2, 10, 3, 0, 1, 0, 1, 0, 1, 0, 8, 0, 0xFFFE, 1, 0, 0x4064, 3, 7, 0x3003, 3};
    // Padding to 47 shorts makes 94 bytes, the length the first element states.
    settings.resize(47, 0);
    const QByteArray body = JpegBodyOf(MakeJpeg(QStringLiteral("body.jpg")));
    // exiftool's name of each field we decode; Contrast and Saturation are signed there.
    const std::pair<uint32_t, const char*> fields[] = {
        {1, "MacroMode"}, {2, "SelfTimer"}, {3, "Quality"}, {4, "CanonFlashMode"}, {5, "ContinuousDrive"},
        {7, "FocusMode"}, {9, "RecordMode"}, {10, "CanonImageSize"}, {11, "EasyMode"}, {12, "DigitalZoom"},
        {13, "Contrast"}, {14, "Saturation"}, {17, "MeteringMode"}, {18, "FocusRange"}, {19, "AFPoint"},
        {20, "CanonExposureMode"},
    };
    for (TEndian e : {TEndian::little, TEndian::big}) {
        TIfdBuilder ifd0(e);
        ifd0.Ascii(0x010F, QByteArray("Canon", 6)).Ascii(0x0110, QByteArray("Canon EOS 40D", 14));
        // ExifJpeg passes the offset at which the maker note will sit, and the note is built for
        // it; tag 1 holds the settings array, tag 2 the rational 50/1.
        const QByteArray jpeg = ExifJpeg(e, ifd0, TIfdBuilder(e), [&](uint32_t noteAt) {
            TIfdBuilder note(e);
            note.Shorts(1, settings).Rational(2, 50, 1);
            return note.Build(noteAt);
        }, body);
        const QString path = Save(QStringLiteral("canon-%1.jpg").arg(int(e)), jpeg);
        TMPOInfo info;
        ASSERT_FALSE(info.ScanForMPF(path));
        const TCanonMakerNotes& canon = *info.Pictures().at(0)->CanonMakerNotes;
        const QJsonObject tool = ExiftoolJson(path, {QStringLiteral("-Canon:all")});
        for (const auto& [index, name] : fields) {
            const uint32_t raw = canon.GetValueLongX(1, index);
            // Index 13 holds 0xFFFE, which as int16_t is -2, the value exiftool prints for
            // Contrast and our line shows as "Low (-2)".
            const int ours = index == 13 || index == 14 ? int(int16_t(raw)) : int(raw);
            // A missing key gives -99999, so a field exiftool does not report fails instead of
            // matching 0.
            EXPECT_EQ(tool.value(QStringLiteral("Canon:") + QString::fromLatin1(name)).toInt(-99999), ours) << name;
        }
        // The ISO field: exiftool's number is the one our line shows.
        EXPECT_EQ(tool.value(QStringLiteral("Canon:CameraISO")).toInt(), 100);
        const QStringList lines = Lines(canon);
        EXPECT_TRUE(lines.contains(QStringLiteral("CCD ISO: 100")));
        EXPECT_TRUE(lines.contains(QStringLiteral("Contrast: Low (-2)")));
        EXPECT_TRUE(lines.contains(QStringLiteral("AF Point: Center")));
    }
}

TEST_F(ExifTools, FujifilmNoteCarriesExiftoolsValues)
{
    TIfdBuilder note(TEndian::little);
    // The note is little-endian while the Exif around it is big-endian, so the reader cannot take
    // the note's byte order from the outer directory.
    note.Undefined(0x0000, "0130")
        .Shorts(0x1001, {3})
        .Shorts(0x1002, {256})
        .Shorts(0x1003, {128})
        .Shorts(0x1010, {1})
        .SRational(0x1011, -2, 3)
        .Shorts(0x1020, {1})
        .Shorts(0x1021, {1})
        .Shorts(0x1031, {3})
        .Shorts(0x1100, {1})
        .Shorts(0x1300, {1})
        .Shorts(0x1301, {1})
        .Shorts(0x1302, {0})
        .Shorts(0x1400, {3})
        .SRational(0xB211, -3, 2);
    TIfdBuilder ifd0(TEndian::big);
    ifd0.Ascii(0x010F, QByteArray("FUJIFILM", 9));
    // noteAt is ignored because the offsets count from the note's own start: "FUJIFILM" is 8 bytes
    // and the little-endian 12 after it points just past itself, where the directory built for
    // offset 12 begins.
    const QByteArray jpeg = ExifJpeg(TEndian::big, ifd0, TIfdBuilder(TEndian::big), [&](uint32_t) {
        return QByteArray("FUJIFILM") + QByteArray::fromHex("0C000000") + note.Build(12);
    }, JpegBodyOf(MakeJpeg(QStringLiteral("body.jpg"))));
    const QString path = Save(QStringLiteral("fuji.jpg"), jpeg);
    TMPOInfo info;
    ASSERT_FALSE(info.ScanForMPF(path));
    const TFujiMakerNotes& fuji = *info.Pictures().at(0)->FujiMakerNotes;
    const QJsonObject tool = ExiftoolJson(path, {QStringLiteral("-FujiFilm:all")});
    // Version "0130" becomes the number 130, and the Parallax of -3/2 is compared as -1.5.
    const std::pair<const char*, double> values[] = {
        {"Version", fuji.GetValueAnsiString(0).toDouble()}, {"Sharpness", fuji.Sharpness()},
        {"WhiteBalance", fuji.WhiteBalance()}, {"Saturation", fuji.ColorSaturation()}, {"FujiFlashMode", fuji.FlashMode()},
        {"FlashExposureComp", fuji.FlashStrength()}, {"Macro", fuji.Macro()}, {"FocusMode", fuji.FocusMode()},
        {"PictureMode", fuji.PictureMode()}, {"AutoBracketing", fuji.AutoBracketing()}, {"BlurWarning", fuji.BlurWarning()},
        {"FocusWarning", fuji.FocusWarning()}, {"ExposureWarning", fuji.AutoExposureWarning()},
        {"DynamicRange", fuji.DynamicRange()}, {"Parallax", SRationalFloat(fuji.Parallax())},
    };
    for (const auto& [name, ours] : values) {
        const QJsonValue theirs = tool.value(QStringLiteral("FujiFilm:") + QString::fromLatin1(name));
        EXPECT_FALSE(theirs.isUndefined()) << name;
        // exiftool may give a value as a string, which is converted before the comparison within
        // 1e-9.
        EXPECT_NEAR(theirs.isString() ? theirs.toString().toDouble() : theirs.toDouble(), ours, 1e-9) << name;
    }
    // TMPOInfo's own Parallax must read the same -3/2 from the Fuji note.
    EXPECT_DOUBLE_EQ(info.Parallax(), -1.5);
}

} // namespace
