/*
 * Tests reading the GNU build id from ELF files and turning it into a UUID-shaped string. The
 * running test executable is cross-checked against readelf when that tool and a build id are
 * present; synthetic files from MakeElf cover 32- and 64-bit, little- and big-endian forms.
 * Non-ELF, missing, byte-damaged and truncated files must end in EReadError or EFOpenError. The
 * fixture's Write overwrites one fixed file in a temporary folder on every call.
 */
#include "Units/ExecutableIdentity.h"

#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// A minimal ELF file: header, one PT_NOTE program header, and a note segment holding an unrelated
// note and then the GNU build id.
QByteArray MakeElf(bool is64, bool bigEndian, const QByteArray& buildId)
{
    QByteArray b;
    // put appends the low width bytes of v in the chosen byte order, e.g. put(0x0102, 2) gives 02
    // 01 little-endian and 01 02 big-endian.
    auto put = [&](uint64_t v, int width) {
        char buf[8];
        for (int i = 0; i < width; ++i)
            buf[i] = char(bigEndian ? (v >> (8 * (width - 1 - i))) : (v >> (8 * i)));
        b.append(buf, width);
    };
    const int word = is64 ? 8 : 4;
    const int ehsize = is64 ? 64 : 52, phentsize = is64 ? 56 : 32;
    QByteArray notes;
    {
        // put always appends to b, so b is swapped out to build the note segment with the same
        // byte order and restored afterwards.
        QByteArray saved = b;
        b.clear();
        // Each note is name size, descriptor size, type, the name padded to 4 bytes, then the
        // descriptor; the GNU build id note uses type 3.
        put(4, 4), put(4, 4), put(1, 4), b.append("XYZ\0", 4), put(0xDEADBEEF, 4); // another note
        put(4, 4), put(uint64_t(buildId.size()), 4), put(3, 4), b.append("GNU\0", 4), b.append(buildId);
        // Pads the id to a multiple of 4: 20 bytes need none, 18 bytes get 2.
        b.append((4 - buildId.size() % 4) % 4, '\0');
        notes = b;
        b = saved;
    }
    b.append("\x7F" "ELF", 4);
    // Class 2 is 64-bit and 1 is 32-bit, data 2 is big-endian and 1 little-endian; the 9 zero
    // bytes complete the 16-byte identification.
    b.append(char(is64 ? 2 : 1)).append(char(bigEndian ? 2 : 1)).append(char(1));
    b.append(9, '\0');
    put(2, 2), put(62, 2), put(1, 4);                 // type, machine, version
    // The program header table starts right after the ELF header, and there are no section
    // headers.
    put(0, word), put(uint64_t(ehsize), word), put(0, word); // entry, phoff, shoff
    put(0, 4), put(uint64_t(ehsize), 2), put(uint64_t(phentsize), 2), put(1, 2); // flags, sizes, phnum
    put(0, 2), put(0, 2), put(0, 2);                  // shentsize, shnum, shstrndx
    // 64 + 56 = 120 in the 64-bit form, 52 + 32 = 84 in the 32-bit form.
    const uint64_t notesAt = uint64_t(ehsize + phentsize);
    if (is64) {
        // Type 4 is PT_NOTE; the 64-bit layout puts flags second, while the 32-bit layout puts
        // them after the sizes.
        put(4, 4), put(4, 4), put(notesAt, 8), put(0, 8), put(0, 8);
        put(uint64_t(notes.size()), 8), put(uint64_t(notes.size()), 8), put(4, 8);
    } else {
        put(4, 4), put(notesAt, 4), put(0, 4), put(0, 4);
        put(uint64_t(notes.size()), 4), put(uint64_t(notes.size()), 4), put(4, 4), put(4, 4);
    }
    return b + notes;
}

class ExecutableIdentityTest : public ::testing::Test {
protected:
    QString Write(const QByteArray& bytes)
    {
        // Truncate makes a shorter write replace a longer earlier one completely.
        const QString path = FTemp.filePath("file");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    QTemporaryDir FTemp;
};

TEST_F(ExecutableIdentityTest, OwnBuildIdAsReadelfShowsIt)
{
    const QString readelf = QStandardPaths::findExecutable("readelf");
    if (readelf.isEmpty())
        GTEST_SKIP() << "readelf (binutils) is not installed: cannot cross-check the build id";
    QProcess p;
    // readelf must be given this executable's own path: /proc/self/exe would be readelf itself.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    p.start(readelf, {"-n", self});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString listing = QString::fromUtf8(p.readAllStandardOutput());
    const auto match = QRegularExpression("Build ID: ([0-9a-f]+)").match(listing);
    if (!match.hasMatch())
        GTEST_SKIP() << "this test executable was linked without a build id";
    const QByteArray expected = QByteArray::fromHex(match.captured(1).toLatin1());
    EXPECT_EQ(ReadElfBuildId("/proc/self/exe"), expected);
    EXPECT_EQ(ExecutableUUID(), BuildIdToUUID(expected));
    // The UUID text begins with the first eight hex digits of the id.
    EXPECT_TRUE(ExecutableUUID().startsWith(match.captured(1).left(8) + '-'));
}

TEST_F(ExecutableIdentityTest, AllFourElfForms)
{
    const QByteArray id = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f10111213");
    for (bool is64 : {true, false})
        for (bool bigEndian : {false, true})
            EXPECT_EQ(ReadElfBuildId(Write(MakeElf(is64, bigEndian, id))), id) << is64 << bigEndian;
    // The first 16 bytes are written as lowercase 8-4-4-4-12 groups; a shorter id is padded with
    // zeros, and an empty one gives all zeros.
    EXPECT_EQ(BuildIdToUUID(id), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    EXPECT_EQ(BuildIdToUUID(QByteArray::fromHex("a1b2c3d4e5f60718")), "a1b2c3d4-e5f6-0718-0000-000000000000");
    EXPECT_EQ(BuildIdToUUID({}), "00000000-0000-0000-0000-000000000000");
}

TEST_F(ExecutableIdentityTest, NotElfAndDamagedFiles)
{
    // The text is longer than an ELF header, so the rejection comes from its content rather than
    // its length.
    const QString text = Write("not an executable at all, but longer than a header");
    try {
        ReadElfBuildId(text);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Invalid File: " + text);
    }
    EXPECT_THROW(ReadElfBuildId(QStringLiteral(QV_TEST_DATA "/macho/hello-x86_64")), EReadError);
    EXPECT_THROW(ReadElfBuildId(FTemp.filePath("missing")), EFOpenError);

    // Every byte of a small ELF file set to 0xFF and to 0x7F: an id, none, or one of our errors.
    const QByteArray good = MakeElf(true, false, QByteArray(20, 'x'));
    // Only EReadError is caught and the result is ignored, so any other exception or a crash fails
    // the test.
    for (qsizetype at = 0; at < good.size(); ++at)
        for (char value : {char(0xFF), char(0x7F)}) {
            QByteArray bytes = good;
            bytes[at] = value;
            try {
                ReadElfBuildId(Write(bytes));
            } catch (const EReadError&) {
            }
        }
    // 80 bytes hold the whole 64-byte header but cut the program header, which runs to byte 120.
    EXPECT_THROW(ReadElfBuildId(Write(good.left(80))), EReadError);
}

} // namespace
