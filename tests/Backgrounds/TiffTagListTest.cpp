// The tag directory: hand-made directories in both byte orders read into entries, their getters,
// value texts and listings, the errors of wrong types and missing tags, data beyond the stream,
// and directories written and read back.
#include "Backgrounds/TiffTagList.h"

#include "Platform/Rtl/FormatSettings.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "TiffTestSupport.h"

#include <gtest/gtest.h>

using namespace TiffTest;

namespace {

// Lines: Collects the listing that GetAsStrings produces into a QStringList, so a whole listing
// can be compared in one EXPECT_EQ. Any exception GetAsStrings raises reaches the caller, which
// ErrorOf relies on further down.
QStringList Lines(const TTiffTagList& list)
{
    TStringList strings;
    list.GetAsStrings(strings);
    QStringList lines;
    for (int i = 0; i < strings.Count(); ++i)
        lines << strings.Get(i);
    return lines;
}

// ReadAt0: A template, so it serves TTiffTagList and each list derived from it. Endian must be set
// before ReadIFDBlock, because the entries are decoded in that byte order. The directory is read
// at the stream's start with base 0, so the offsets TIfdBuilder::Build(0) writes count from the
// first byte.
template <typename List>
void ReadAt0(List& list, const QByteArray& bytes, TEndian endian)
{
    TBytesStream stream(bytes);
    list.Endian = endian;
    list.ReadIFDBlock(stream, 0);
}

// Sets '.' and ',' in the global FormatSettings so that number texts such as "4,438.35616438" are
// the same on every locale. TearDown puts the saved copy back so later tests see their own
// settings.
class TiffTagListOrder : public testing::TestWithParam<TEndian> {
protected:
    void SetUp() override
    {
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = u'.';
        FormatSettings().ThousandSeparator = u',';
    }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

TEST_P(TiffTagListOrder, ValuesAndTexts)
{
    const TEndian e = GetParam();
    TIfdBuilder b(e);
    // There is one entry for each kind of value. A Byte entry with count 0 has no value, 7/0 has a
    // zero denominator, type 13 is a type the value texts do not know, and the two strings sit on
    // either side of the four-byte limit.
    b.Ascii(0x010E, QByteArray("abc", 4))           // count 4: in DataPos
        .Ascii(0x0131, QByteArray("abcd", 5))       // count 5: at the offset
        .Shorts(0x0102, {1, 2, 3})
        .Shorts(0x0112, {1})
        .Longs(0x0201, {70000})
        .Raw(0x0202, TiffType::Byte, 0, QByteArray())
        .SRational(0x9204, -1, 3)
        .Rational(0x011A, 1, 250)
        .Rational(0x011B, 324000, 73)
        .Rational(0x011C, 7, 0)
        .Raw(0x0213, 13, 1, QByteArray(4, '\0'))
        .Undefined(0x9000, "0230");
    TTiffTagList list;
    ReadAt0(list, b.Build(0), e);
    // All twelve entries are kept, including the empty one and the one of unknown type.
    ASSERT_EQ(list.Count(), 12);
    // ValueInDataPos tells whether the value sits in the entry's own four bytes. For the 5-byte
    // string, Data() answers the bytes fetched from the offset after the directory.
    EXPECT_TRUE(list.GetTag(0x010E)->ValueInDataPos());
    EXPECT_FALSE(list.GetTag(0x0131)->ValueInDataPos());
    EXPECT_EQ(list.GetTag(0x0131)->Data(), QByteArray("abcd", 5));
    struct Row {
        uint16_t tag;
        const char* text;
    };
    // Expected value texts. Several values are shown in parentheses and a single value is shown
    // bare. A rational is shown as a decimal: 1/250 = 0.004, and 324000/73 = 4438.356164383… gives
    // 8 decimals with the thousands separator. 7/0 is shown as 7, and type 13 gets a marker text
    // instead of a value.
    const Row rows[] = {
        {0x010E, "abc"}, {0x0131, "abcd"}, {0x0102, "(1, 2, 3)"}, {0x0112, "1"}, {0x0201, "70000"},
        {0x0202, ""}, {0x9204, "-0.33333333"}, {0x011A, "0.004"}, {0x011B, "4,438.35616438"},
        {0x011C, "7"}, {0x0213, "?? DataType = 13"}, {0x9000, "0230"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(list.RAWDisplayValue(r.tag), QString::fromUtf8(r.text)) << std::hex << r.tag;
    EXPECT_EQ(list.GetValueLong(0x0112), 1u);
    EXPECT_EQ(list.GetValueLong(0x0201), 70000u);
    // GetValueLongX indexes the values: index 2 of (1, 2, 3) is 3.
    EXPECT_EQ(list.GetValueLongX(0x0102, 2), 3u);
    EXPECT_EQ(list.GetValueLongX(0x0102, 3), 0u); // beyond the count
    EXPECT_DOUBLE_EQ(list.GetValueFloat(0x011A), 0.004);
    EXPECT_DOUBLE_EQ(list.GetValueFloat(0x9204), -1.0 / 3);
    EXPECT_DOUBLE_EQ(list.GetValueFloat(0x011C), 7); // a zero denominator counts as 1
    // The rational getter keeps numerator and denominator as stored instead of reducing them.
    const TRational r = list.GetValueRational(0x011B);
    EXPECT_TRUE(r.Valid);
    EXPECT_EQ(r.inum, 324000);
    EXPECT_EQ(r.iden, 73);
    const TSRational s = list.GetValueSRational(0x9204);
    EXPECT_EQ(s.inum, -1);
    EXPECT_EQ(s.iden, 3);
    EXPECT_EQ(list.GetValueAnsiString(0x010E), QByteArray("abc"));
    // For a LONG of count 1, the test expects Len to be the count and Offset to be the stored
    // value.
    const TMPDataPosLen p = list.GetValueDataPosLen(0x0201);
    EXPECT_EQ(p.Len, 1u);
    EXPECT_EQ(p.Offset, 70000u);
}

// Each entry i has tag i and the single short i, so tag 4095 answers 4095. With 4097 entries the
// reader takes none and stops right after reading the 16-bit entry count.
TEST_P(TiffTagListOrder, DirectoryOf4096EntriesIsReadAndOf4097Ignored)
{
    const TEndian e = GetParam();
    for (int n : {4096, 4097}) {
        TIfdBuilder b(e);
        for (int i = 0; i < n; ++i)
            b.Shorts(uint16_t(i), {uint16_t(i)});
        TBytesStream stream(b.Build(0));
        TTiffTagList list;
        list.Endian = e;
        list.ReadIFDBlock(stream, 0);
        if (n == 4096) {
            EXPECT_EQ(list.Count(), 4096);
            EXPECT_EQ(list.GetValueLong(4095), 4095u);
        } else {
            EXPECT_EQ(list.Count(), 0);
            EXPECT_EQ(stream.Position(), 2); // left after the count
        }
    }
}

// The listing follows directory order, not tag order, since 0x1234 comes after 0x9000. Maker note,
// user comment and the interoperability pointer are shown only as present. An unknown tag is shown
// as "$" plus hex. 28/5 prints as 5.6, while the exposure time keeps its fraction.
TEST_P(TiffTagListOrder, ExifListing)
{
    const TEndian e = GetParam();
    for (const char* version : {"0221", "0230"}) {
        TIfdBuilder b(e);
        b.Rational(0x829A, 1, 250)
            .Rational(0x829D, 28, 5)
            .Shorts(0x8827, {200})
            .Undefined(0x9000, version)
            .Shorts(0x1234, {7, 8})
            .Undefined(0x927C, "MAKERNOTE")
            .Undefined(0x9286, QByteArray("ASCII\0\0\0hi", 10))
            .Longs(0xA005, {400})
            .Shorts(0xA403, {1});
        TExifAttributesList list;
        ReadAt0(list, b.Build(0), e);
        // The name of tag 0x8827 depends on the value of tag 0x9000: "0221" gives the older name
        // and "0230" the newer one.
        const QString iso = QString::fromLatin1(version) == QStringLiteral("0221") ? QStringLiteral("ISO Speed Ratings=200")
                                                                                  : QStringLiteral("Photographic Sensitivity=200");
        EXPECT_EQ(Lines(list), (QStringList{QStringLiteral("Exposure Time=1/250"), QStringLiteral("F Number=5.6"), iso,
                                            QStringLiteral("EXIF Version=") + QString::fromLatin1(version),
                                            QStringLiteral("$1234=(7, 8)"), QStringLiteral("Maker Notes exist"),
                                            QStringLiteral("User Comments exist"),
                                            QStringLiteral("Interoperability Pointer exists"), QStringLiteral("White balance=1")}));
        EXPECT_EQ(list.PhotographicSensitivity(), 200);
        // The test expects white balance value 1 to read as "Manual".
        EXPECT_EQ(list.WhiteBalanceMode(), QStringLiteral("Manual"));
        EXPECT_EQ(list.InterOperabilityIFDOffset().Offset, 400u);
        EXPECT_TRUE(list.HasMakerNote());
    }
}

// Known IFD0 tags get names, and both IFD pointers are listed as present. The unknown 0x00FE
// becomes "$FE=0", in hex without leading zeros.
TEST_P(TiffTagListOrder, Ifd0Listing)
{
    const TEndian e = GetParam();
    TIfdBuilder b(e);
    b.Ascii(0x010F, QByteArray("Canon", 6))
        .Ascii(0x0110, QByteArray("EOS", 4))
        .Shorts(0x0112, {6})
        .Rational(0x011A, 72, 1)
        .Longs(0x8769, {100})
        .Longs(0x8825, {300})
        .Shorts(0x00FE, {0});
    TExifTiffTagList list;
    ReadAt0(list, b.Build(0), e);
    EXPECT_EQ(Lines(list), (QStringList{QStringLiteral("Make=Canon"), QStringLiteral("Model=EOS"),
                                        QStringLiteral("Orientation=6"), QStringLiteral("XResolution=72"),
                                        QStringLiteral("Attribute IFD exists"), QStringLiteral("GPS IFD exists"),
                                        QStringLiteral("$FE=0")}));
    TStringList raw;
    // The raw listing names tags in decimal: 0x010F is 271.
    list.GetRawAsStrings(raw);
    EXPECT_EQ(raw.Get(0), QStringLiteral("271"));
    EXPECT_EQ(list.Make(), QStringLiteral("Canon"));
    EXPECT_EQ(list.ExifIFDOffset().Offset, 100u);
    EXPECT_EQ(list.GPSIFDOffset().Offset, 300u);
    TTiffTagList plain;
    // Build is const, so it yields the same bytes a second time.
    ReadAt0(plain, b.Build(0), e);
    // The base list has no names, so Orientation 0x0112 is listed by its decimal number, 274.
    EXPECT_EQ(Lines(plain).at(2), QStringLiteral("274=6"));
}

// Runs every test of the fixture in both byte orders, with "Little" and "Big" as name suffixes.
INSTANTIATE_TEST_SUITE_P(BothOrders, TiffTagListOrder, testing::Values(TEndian::little, TEndian::big),
                         [](const auto& info) { return info.param == TEndian::big ? "Big" : "Little"; });

} // namespace

namespace {

// ErrorOf: Answers the message of an EMPOFormatException, or "(no error)" when the call returns,
// so a missing error shows in the comparison. Other exceptions pass through and fail the test.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EMPOFormatException& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// Tags are named in uppercase hex without leading zeros and types in decimal. The float and
// rational getters prefix their messages with "MPO: ", the others do not. A missing tag raises
// only in the offset getters and RAWDisplayValue.
TEST(TiffTagList, WrongTypesAndMissingTags)
{
    TIfdBuilder b(TEndian::big);
    b.Rational(0x011A, 72, 1).Shorts(0x0112, {6}).Ascii(0x010F, QByteArray("Fuji", 5)).SRational(0x9204, -1, 3);
    TExifTiffTagList list;
    ReadAt0(list, b.Build(0), TEndian::big);
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Row rows[] = {
        {"GetValueLong of a RATIONAL", [&] { list.GetValueLong(0x011A); }, "Tag 11A has wrong datatype 5"},
        {"GetValueLongX of ASCII", [&] { list.GetValueLongX(0x010F, 0); }, "Tag 10F has wrong datatype 2"},
        {"GetValueFloat of a SHORT", [&] { list.GetValueFloat(0x0112); }, "MPO: Tag 112 has wrong datatype 3"},
        {"GetValueRational of an SRATIONAL", [&] { list.GetValueRational(0x9204); }, "MPO: Tag 9204 has wrong datatype 10"},
        {"GetValueSRational of a RATIONAL", [&] { list.GetValueSRational(0x011A); }, "MPO: Tag 11A has wrong datatype 5"},
        {"GetValueDataPosLen of a missing tag", [&] { list.GetValueDataPosLen(0x8769); }, "Tag 8769 does not exist"},
        {"ExifIFDOffset without the pointer", [&] { list.ExifIFDOffset(); }, "Tag 8769 does not exist"},
        {"RAWDisplayValue of a missing tag", [&] { list.RAWDisplayValue(0x1234); }, "Tag 1234 does not exist"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ErrorOf(r.call), QString::fromLatin1(r.message)) << r.name;
    // A missing tag is no error for the value getters.
    EXPECT_EQ(list.GetValueLong(0x0100), 0u);
    EXPECT_EQ(list.GetValueLongX(0x0100, 3), 0u);
    EXPECT_EQ(list.GetValueFloat(0x0100), 0);
    EXPECT_FALSE(list.GetValueRational(0x0100).Valid);
    // A missing rational answers Valid false with -1 in its fields, for both signed and unsigned
    // getters.
    EXPECT_EQ(list.GetValueRational(0x0100).inum, -1);
    EXPECT_EQ(list.GetValueSRational(0x0100).iden, -1);
    EXPECT_TRUE(list.GetValueAnsiString(0x0100).isEmpty());
    EXPECT_EQ(list.Model(), QString());
    // A listing that meets an entry it cannot read stops with the error.
    TIfdBuilder bad(TEndian::little);
    // Exposure time 0x829A stored as a SHORT: the attribute listing reads it as a rational and
    // raises, instead of skipping the entry.
    bad.Shorts(0x0112, {1}).Raw(0x829A, TiffType::Short, 1, QByteArray(2, '\1'));
    TExifAttributesList attributes;
    ReadAt0(attributes, bad.Build(0), TEndian::little);
    EXPECT_EQ(ErrorOf([&] { Lines(attributes); }), QStringLiteral("MPO: Tag 829A has wrong datatype 3"));
}

// These three entries claim data outside the stream. One has an offset past the end. One has a
// byte length that exceeds 32 bits. One sits near the top of the offset range. Each is logged and
// kept without data, not rejected.
TEST(TiffTagList, DataBeyondTheStreamIsLeftOut)
{
    for (TEndian e : {TEndian::little, TEndian::big}) {
        TIfdBuilder b(e);
        b.Raw(0x011A, TiffType::Rational, 1, QByteArray(), 5000)       // beyond the end
            .Raw(0x0102, TiffType::Short, 0x80000004u, QByteArray(), 8)  // count × 2 wraps to 8 in 32 bits
            .Raw(0x0131, TiffType::Ascii, 12, QByteArray(), 0xFFFFFFF0u)
            .Shorts(0x0112, {3});
        TTiffTagList list;
        // The warnings go to stdout, so they are captured for the checks below.
        testing::internal::CaptureStdout();
        ReadAt0(list, b.Build(0), e);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("EXIF bytelen for tag 11A exceeds file size"), std::string::npos) << log;
        EXPECT_NE(log.find("EXIF bytelen for tag 102 exceeds file size"), std::string::npos) << log;
        EXPECT_NE(log.find("EXIF bytelen for tag 131 exceeds file size"), std::string::npos) << log;
        ASSERT_EQ(list.Count(), 4); // kept, without data
        const TTiffTagEx* rational = list.GetTag(0x011A);
        EXPECT_FALSE(rational->HasData());
        // Element getters of an entry without data answer 0 instead of raising.
        EXPECT_EQ(rational->ByteX(5), 0);
        EXPECT_EQ(rational->LongX(1), 0u);
        EXPECT_EQ(rational->DoubleX(0), 0);
        EXPECT_FALSE(list.GetValueRational(0x011A).Valid);
        EXPECT_EQ(list.GetValueFloat(0x011A), 0);
        EXPECT_EQ(list.RAWDisplayValue(0x011A), QStringLiteral("N/A"));
        // The expected length is computed in 64 bits: 2 × 0x80000004 = 0x100000008, not the
        // wrapped value 8.
        EXPECT_EQ(list.GetTag(0x0102)->DataLength(), 2ull * 0x80000004u);
        EXPECT_EQ(list.RAWDisplayValue(0x0102), QString());
        EXPECT_EQ(list.GetValueLong(0x0102), 0u);
        EXPECT_EQ(list.GetValueLongX(0x0102, 1), 0u);
        EXPECT_EQ(list.RAWDisplayValue(0x0131), QString());
        EXPECT_EQ(list.RAWDisplayValue(0x0112), QStringLiteral("3"));
        EXPECT_EQ(Lines(list).size(), 4);
    }
}

TEST(TiffTagList, ValuesTakeNoMoreThanTheStreamHolds)
{
    // 1000 entries that all point at the same 2000 bytes: the first value is read, the others
    // are kept without data instead of taking a copy each.
    TIfdBuilder b(TEndian::little);
    for (int i = 0; i < 1000; ++i)
        b.Raw(uint16_t(i), TiffType::Undefined, 2000, QByteArray(), 0);
    // The directory takes 2 + 12 × 1000 + 4 = 12006 bytes, and 2000 padding bytes follow. Every
    // entry reads 2000 bytes from offset 0.
    const QByteArray bytes = b.Build(0).leftJustified(12006 + 2000, 'v');
    TTiffTagList list;
    testing::internal::CaptureStdout();
    ReadAt0(list, bytes, TEndian::little);
    // The log is only silenced here, not checked.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(list.Count(), 1000);
    int withData = 0;
    for (int i = 0; i < list.Count(); ++i)
        withData += list.Items(i)->HasData() ? 1 : 0;
    EXPECT_GE(withData, 1);
    // The test expects copied data to stay within the stream's size. With 14006 bytes, at most 7
    // of the 1000 entries may keep their value.
    EXPECT_LE(int64_t(withData) * 2000, bytes.size());
}

TEST(TiffTagList, ShortStreamRaisesTheReadError)
{
    TIfdBuilder b(TEndian::little);
    b.Shorts(0x0112, {3}).Shorts(0x0113, {3});
    const QByteArray bytes = b.Build(0);
    // Cuts fall inside the entry count (1), the first entry (13 of its 14 bytes), and the
    // next-directory offset (27, and the last byte). A short directory raises EReadError, unlike
    // data beyond the stream, which is only logged.
    for (int cut : {1, 13, 27, int(bytes.size()) - 1}) {
        TBytesStream stream(bytes.left(cut));
        TTiffTagList list;
        EXPECT_THROW(list.ReadIFDBlock(stream, 0), EReadError) << cut;
    }
}

TEST(TiffTagList, WordXAssertsItsIndex)
{
    TIfdBuilder b(TEndian::little);
    b.Shorts(0x0112, {3, 4});
    TTiffTagList list;
    ReadAt0(list, b.Build(0), TEndian::little);
    EXPECT_EQ(list.GetTag(0x0112)->WordX(1), 4);
    // WordX checks its index by assertion, whereas GetValueLongX answers 0 past the count.
    EXPECT_THROW(list.GetTag(0x0112)->WordX(2), EAssertionFailed);
}

// Entries are added out of tag order and written sorted. The second SetValueLong on 0x0100 leaves
// one entry, so 5 are read back. The stream starts with 6 filler bytes, so the offsets written
// count from the stream's start.
TEST(TiffTagList, WrittenDirectoriesReadBack)
{
    for (TEndian e : {TEndian::little, TEndian::big}) {
        TTiffTagList list;
        list.Endian = e;
        auto add = [&](uint16_t tag, uint16_t type, uint32_t count, const QByteArray& value) {
            TTiffTagEx* entry = list.NewEntry(tag, type, count);
            entry->SetData(value, e);
            list.SetTag(tag, entry);
        };
        QByteArray shorts, rational;
        // The comma operator keeps the three appends in order.
        Put16(shorts, 1, e), Put16(shorts, 2, e), Put16(shorts, 3, e);
        Put32(rational, 1, e), Put32(rational, 250, e);
        add(0x0131, TiffType::Ascii, 5, QByteArray("abcd", 5)); // odd: the next value starts one later
        add(0x829A, TiffType::Rational, 1, rational);
        add(0x0102, TiffType::Short, 3, shorts);
        add(0x010E, TiffType::Ascii, 3, QByteArray("ab", 3));
        list.SetValueLong(0x0100, 640);
        list.SetValueLong(0x0100, 1920); // replaces
        TMemoryStream stream;
        stream.WriteBytes(QByteArray(6, 'x')); // the directory starts 6 bytes after the base
        list.WriteIFDBlock(stream, 0, false);
        const int64_t end = stream.Position();
        EXPECT_EQ(end % 2, 0);
        TTiffTagList back;
        back.Endian = e;
        stream.SetPosition(6);
        back.ReadIFDBlock(stream, 0);
        ASSERT_EQ(back.Count(), 5);
        uint16_t previous = 0;
        for (int i = 0; i < back.Count(); ++i) {
            const TTiffTagEx& entry = *back.Items(i);
            // Entries keep the tag in the list's byte order; Conv16 turns it into the number.
            const uint16_t tag = back.Conv16(entry.IdTag);
            EXPECT_GT(tag, previous); // ascending, whatever the byte order
            previous = tag;
            const TTiffTagEx& original = *list.GetTag(tag);
            EXPECT_EQ(entry.DataType, original.DataType);
            EXPECT_EQ(entry.DataNum, original.DataNum);
            EXPECT_EQ(back.RAWDisplayValue(tag), list.RAWDisplayValue(tag));
            if (!entry.ValueInDataPos()) {
                EXPECT_EQ(back.Conv32(entry.DataPos) % 2, 0u) << "word-aligned data of " << tag;
            }
        }
        // With false, the written next-directory offset is the stream position after the block.
        // With true, it is written as 0, as checked below.
        EXPECT_EQ(back.OffsetOfNextIFD(), uint32_t(end));
        EXPECT_EQ(back.GetValueLong(0x0100), 1920u);
        stream.SetPosition(6);
        list.WriteIFDBlock(stream, 0, true);
        stream.SetPosition(6);
        back.ReadIFDBlock(stream, 0);
        EXPECT_EQ(back.OffsetOfNextIFD(), 0u);
    }
}

} // namespace
