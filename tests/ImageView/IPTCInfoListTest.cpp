// The IPTC list against exiftool and exiv2: datasets exiftool writes into a JPEG read back from
// its APP13 segment, and our Photoshop-wrapped buffer put into a JPEG read by both tools; the
// buffer's worked cases and the list's own stream format with hostile counts.
#include "ImageView/IPTCInfoList.h"

#include "ImageView/ImagingTestSupport.h"
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    // Returns empty bytes when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The payload of the JPEG's first APP13 segment (empty when there is none).
QByteArray App13(const QByteArray& jpeg)
{
    // Starts after the 2-byte start marker. Each segment is FF, a marker byte and a big-endian
    // length that counts itself, so the payload is length - 2 bytes at i + 4 and the next segment
    // starts 2 + length further on.
    qsizetype i = 2;
    while (i + 4 <= jpeg.size() && uint8_t(jpeg[i]) == 0xFF) {
        const uint8_t marker = uint8_t(jpeg[i + 1]);
        const int length = (uint8_t(jpeg[i + 2]) << 8) | uint8_t(jpeg[i + 3]);
        if (marker == 0xED)
            return jpeg.mid(i + 4, length - 2);
        // Start of scan is followed by entropy-coded data, so the search ends there.
        if (marker == 0xDA)
            break;
        i += 2 + length;
    }
    return QByteArray();
}

// A JPEG with payload as an APP13 segment right after its start marker.
QByteArray WithApp13(const QByteArray& jpeg, const QByteArray& payload)
{
    // The length field counts its own 2 bytes; a 36-byte payload, for example, gives 00 26. The
    // segment goes right after the first two bytes.
    QByteArray segment("\xFF\xED", 2);
    segment.append(char(((payload.size() + 2) >> 8) & 0xFF));
    segment.append(char((payload.size() + 2) & 0xFF));
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

class IPTCTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both tools are needed; the fixture skips if either is missing.
        for (const char* tool : {"exiftool", "exiv2"})
            if (ToolPath(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "no " << tool;
        Jpeg = Dir.filePath(QStringLiteral("plain.jpg"));
        // Builds a 16x16 gray JPEG to carry the segments.
        ASSERT_TRUE(MakePicture(Jpeg, {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:gray")}));
    }
    QTemporaryDir Dir;
    QString Jpeg;
};

TEST_F(IPTCTools, ReadsWhatExiftoolWrites)
{
    ASSERT_TRUE(RunProgram(ToolPath(QStringLiteral("exiftool")),
                           {QStringLiteral("-Keywords=alpha"), QStringLiteral("-Keywords=beta gamma"),
                            QStringLiteral("-Caption-Abstract=A caption, long enough"), QStringLiteral("-By-line=Ann"),
                            QStringLiteral("-overwrite_original"), Jpeg}));
    const QByteArray payload = App13(ReadAll(Jpeg));
    ASSERT_TRUE(payload.startsWith("Photoshop 3.0"));
    TIEIPTCInfoList list;
    // UserChanged is set first to show that loading a standard buffer clears it.
    list.UserChanged = true;
    ASSERT_TRUE(list.LoadFromStandardBuffer(payload.constData(), payload.size()));
    EXPECT_FALSE(list.UserChanged);
    QStringList keywords;
    // Keywords are repeated 2:25 datasets, one per value; the caption is 2:120 and the by-line is
    // 2:80.
    for (int32_t i = 0; i < list.Count(); ++i)
        if (list.GetRecordNumber(i) == 2 && list.GetDataSet(i) == 25)
            keywords << list.GetStrings(i);
    EXPECT_EQ(keywords, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta gamma")}));
    EXPECT_EQ(list.GetItemBytes(list.IndexOf(2, 120)), QByteArray("A caption, long enough"));
    EXPECT_EQ(list.GetItemBytes(list.IndexOf(2, 80)), QByteArray("Ann"));
}

TEST_F(IPTCTools, ToolsReadOurBuffer)
{
    TIEIPTCInfoList list;
    list.AddStringItem(2, 25, "alpha");
    list.AddStringItem(2, 25, "beta");
    list.AddStringItem(2, 120, "Our caption");
    list.AddStringItem(2, 80, "Ben");
    list.AddStringItem(2, 5, ""); // empty: left out
    const QByteArray buffer = list.SaveToStandardBuffer(true);
    // The headed buffer is padded to an even length.
    EXPECT_EQ(buffer.size() % 2, 0);
    const QString path = Dir.filePath(QStringLiteral("ours.jpg"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(WithApp13(ReadAll(Jpeg), buffer));
    }
    QByteArray out;
    ASSERT_TRUE(RunProgram(ToolPath(QStringLiteral("exiftool")), {QStringLiteral("-j"), QStringLiteral("-IPTC:all"), path}, &out));
    const QJsonObject tags = QJsonDocument::fromJson(out).array().at(0).toObject();
    EXPECT_EQ(tags.value(QStringLiteral("Keywords")).toArray(), (QJsonArray{QStringLiteral("alpha"), QStringLiteral("beta")}))
        << out.toStdString();
    EXPECT_EQ(tags.value(QStringLiteral("Caption-Abstract")).toString(), QStringLiteral("Our caption"));
    EXPECT_EQ(tags.value(QStringLiteral("By-line")).toString(), QStringLiteral("Ben"));
    // ObjectName is absent because the empty 2:5 item was not written.
    EXPECT_FALSE(tags.contains(QStringLiteral("ObjectName")));

    ASSERT_TRUE(RunProgram(ToolPath(QStringLiteral("exiv2")), {QStringLiteral("-pi"), path}, &out));
    QStringList lines;
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line).simplified();
    // Each exiv2 line is key, type, byte count and value, in the order written.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Iptc.Application2.Keywords String 5 alpha"),
                                  QStringLiteral("Iptc.Application2.Keywords String 4 beta"),
                                  QStringLiteral("Iptc.Application2.Caption String 11 Our caption"),
                                  QStringLiteral("Iptc.Application2.Byline String 3 Ben")}))
        << out.toStdString();
}

TEST(IPTCInfoList, StandardBufferCases)
{
    TIEIPTCInfoList prefixOnly;
    prefixOnly.AddStringItem(2, 0, "\x00\x04");
    prefixOnly.AddStringItem(2, 25, "");
    // Without the header, the buffer opens with a 7-byte 2:0 dataset (1C 02 00, length 00 02,
    // value 00 02) plus one pad byte for the odd total. Nothing is written for the empty 2:25.
    // With the header, only the 26-byte header with size 0 is left, and an empty list gives no
    // bytes.
    EXPECT_EQ(prefixOnly.SaveToStandardBuffer(false), QByteArray("\x1C\x02\x00\x00\x02\x00\x02\x00", 8));
    const QByteArray headed = prefixOnly.SaveToStandardBuffer(true);
    EXPECT_EQ(headed, QByteArray("Photoshop 3.0\0" "8BIM\x04\x04\0\0\0\0\0\0", 26));
    EXPECT_TRUE(TIEIPTCInfoList().SaveToStandardBuffer(true).isEmpty());

    // A 40,000-byte value takes the extended length and reads back unchanged.
    TIEIPTCInfoList big;
    QByteArray value(40000, 'x');
    value[39999] = 'z';
    big.AddStringItem(2, 202, value);
    const QByteArray bytes = big.SaveToStandardBuffer(false);
    // After the 7-byte 2:0 dataset comes 1C, record 2 and dataset 202 (CA). Then 80 04 says the
    // length sits in the next 4 bytes, and 00 00 9C 40 is 40000.
    EXPECT_EQ(bytes.mid(7, 9), QByteArray("\x1C\x02\xCA\x80\x04\x00\x00\x9C\x40", 9));
    TIEIPTCInfoList back;
    ASSERT_TRUE(back.LoadFromStandardBuffer(bytes.constData(), bytes.size()));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetRecordNumber(0), 2);
    EXPECT_EQ(back.GetDataSet(0), 0);
    EXPECT_EQ(back.GetItemBytes(0), QByteArray("\x00\x02", 2));
    EXPECT_EQ(back.GetItemBytes(1), value);

    // The odd total gets one pad byte, which reading ignores; the header's size counts datasets only.
    TIEIPTCInfoList odd;
    odd.AddStringItem(2, 120, "abcd"); // 5 + 4 bytes
    const QByteArray padded = odd.SaveToStandardBuffer(true);
    // The buffer is the 26-byte header, 9 bytes of dataset and 1 pad byte; the size field at
    // offset 22 holds 9.
    EXPECT_EQ(padded.size(), 26 + 9 + 1);
    EXPECT_EQ(padded.mid(22, 4), QByteArray("\x00\x00\x00\x09", 4));
    ASSERT_TRUE(back.LoadFromStandardBuffer(padded.constData(), padded.size()));
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetStrings(0), QStringLiteral("abcd"));

    // Without the Photoshop header: from the first $1C; with it but without the marker: nothing.
    const QByteArray loose = QByteArray("junk") + odd.SaveToStandardBuffer(false);
    ASSERT_TRUE(back.LoadFromStandardBuffer(loose.constData(), loose.size()));
    // The unheaded form carries the 2:0 dataset, hence 2 items.
    EXPECT_EQ(back.Count(), 2);
    const QByteArray unmarked = QByteArray("Photoshop 3.0\0", 14) + odd.SaveToStandardBuffer(false);
    // The header text without the 8BIM resource fails and empties the list.
    EXPECT_FALSE(back.LoadFromStandardBuffer(unmarked.constData(), unmarked.size()));
    EXPECT_EQ(back.Count(), 0);
    // A resource size that holds $1C is not taken for a dataset.
    TIEIPTCInfoList sized;
    // 7163 value bytes plus a 5-byte dataset head make 7168 = 0x1C00, so the size field holds a 1C
    // byte.
    sized.AddStringItem(2, 120, QByteArray(7163, 'q')); // $1C00 bytes of datasets
    const QByteArray tricky = sized.SaveToStandardBuffer(true);
    EXPECT_EQ(tricky.mid(22, 4), QByteArray("\x00\x00\x1C\x00", 4));
    ASSERT_TRUE(back.LoadFromStandardBuffer(tricky.constData(), tricky.size()));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.GetItemBytes(0), QByteArray(7163, 'q'));
    // A value that runs past the end stops the reading; what came before stays.
    const QByteArray cut = bytes.left(bytes.size() - 1);
    EXPECT_TRUE(back.LoadFromStandardBuffer(cut.constData(), cut.size()));
    EXPECT_EQ(back.Count(), 1);
    EXPECT_FALSE(back.LoadFromStandardBuffer(cut.constData(), 0));
}

TEST(IPTCInfoList, StreamFormatAndHostileCounts)
{
    TIEIPTCInfoList list;
    list.AddStringItem(2, 25, "one");
    // Inserted at index 0, the 1:90 item becomes item 0.
    list.InsertStringItem(0, 1, 90, "\x1B%G");
    list.AddBufferItem(2, 120, "caption", 7);
    TMemoryStream stream;
    list.SaveToStream(stream);
    // The stream holds an 8-byte head (version and count), then 12 bytes per item (record,
    // dataset, length) plus its bytes: 8 + 36 + 3 + 3 + 7 = 57.
    EXPECT_EQ(stream.Size(), 8 + 3 * 12 + 3 + 3 + 7);
    stream.SetPosition(0);
    TIEIPTCInfoList back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.GetItemBytes(0), QByteArray("\x1B%G"));
    EXPECT_EQ(back.GetDataSet(2), 120);
    // Unlike loading a standard buffer, loading from a stream leaves UserChanged true.
    EXPECT_TRUE(back.UserChanged);

    // Writes a 32-bit value in host byte order.
    const auto le = [](int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const QByteArray hostile[] = {
        le(0) + le(0x7FFFFFFF),                                   // a count the stream cannot hold
        le(0) + le(-1),                                           // a negative count
        le(0) + le(1) + le(2) + le(25) + le(0x7FFFFFF0) + "abc",  // a length beyond the end
        le(0) + le(1) + le(2) + le(25) + le(-5),                  // a negative length
        le(0) + le(2) + le(2) + le(25) + le(1) + "a",             // fewer items than counted
        le(0),                                                    // cut after the version
    };
    for (const QByteArray& bad : hostile) {
        TBytesStream s(bad);
        // Each malformed stream throws EReadError, and the list keeps its earlier 3 items.
        EXPECT_THROW(back.LoadFromStream(s), EReadError);
        EXPECT_EQ(back.Count(), 3) << "the list keeps what it had";
    }
    // Out-of-range indexes give null data, length 0 and an empty string, while DeleteItem throws
    // EListError.
    EXPECT_EQ(back.GetItemData(7), nullptr);
    EXPECT_EQ(back.GetItemLength(-1), 0);
    EXPECT_EQ(back.GetStrings(3), QString());
    EXPECT_THROW(back.DeleteItem(3), EListError);
    back.SetStrings(1, QStringLiteral("zwei"));
    EXPECT_EQ(back.GetItemBytes(1), QByteArray("zwei"));
    TIEIPTCInfoList copy;
    copy.Assign(&back);
    // Assigning null leaves copy's 3 items in place.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.Count(), 3);
}

} // namespace
