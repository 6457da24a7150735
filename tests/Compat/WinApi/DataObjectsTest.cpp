/*
 * Checks the clipboard and drag data object from the outside: which pasted or dropped paths are
 * accepted, the formats and byte layouts it offers for text, URLs and in-memory files, files
 * backed by a stream, and its enumerator and fixed COM answers. Each test builds a TKTDataObject
 * through TDataObjectRef, adds entries, reads them back with GetData, and hands every medium it
 * receives to ReleaseStgMedium. File contents are asked for by registering the FileContents format
 * name and passing the file's index as lindex.
 */
#include <gtest/gtest.h>

#include "Compat/WinApi/DataObjects.h"
#include "Compat/WinApi/DataObjectTestSupport.h"

#include "Compat/WinApi/Shell.h"
#include "Platform/Rtl/Streams.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstring>

namespace {

using TestSupport::Format;
using TestSupport::TDataObjectRef;

// Gives each test a fresh temporary directory, removed with the fixture, so the files made here do
// not outlive the test.
class DataObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    // Creates an empty file in the temporary directory and returns its full path; the file is
    // closed again when f goes out of scope, and a failed open is recorded without stopping the
    // test.
    QString MakeFile(const QString& name)
    {
        QFile f(Dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return f.fileName();
    }
    QTemporaryDir Dir;
};

// An existing file or directory named by an absolute path is accepted. A bare name, a trailing
// U+0085, an embedded newline, a missing file, /dev/null and an empty string are all refused, so
// existing alone is not enough.
TEST_F(DataObjectsTest, PastedAndDroppedPathsAreUntrusted)
{
    const QString good = MakeFile(QStringLiteral("good.sng"));
    EXPECT_TRUE(IsAcceptablePastedPath(good));
    EXPECT_TRUE(IsAcceptablePastedPath(Dir.path()));
    EXPECT_FALSE(IsAcceptablePastedPath(QStringLiteral("good.sng")));
    EXPECT_FALSE(IsAcceptablePastedPath(good + QChar(0x85)));
    EXPECT_FALSE(IsAcceptablePastedPath(Dir.filePath(QStringLiteral("bad\nname.sng"))));
    EXPECT_FALSE(IsAcceptablePastedPath(Dir.filePath(QStringLiteral("missing.sng"))));
    EXPECT_FALSE(IsAcceptablePastedPath(QStringLiteral("/dev/null")));
    EXPECT_FALSE(IsAcceptablePastedPath(QString()));
}

TEST_F(DataObjectsTest, DataObjectTextUrlAndVirtualFiles)
{
    TDataObjectRef data;
    data->AddText(QStringLiteral("Hi"));
    data->AddURL(QStringLiteral("https://example.org/ä"));
    data->AddFile(QStringLiteral("a.txt"), "12345");
    data->AddFile(QStringLiteral("b.txt"), "xy");
    // Descriptor first, then text, wide and narrow URL, and the two files numbered 0 and 1.
    ASSERT_EQ(data->FormatCount(), 6);
    const uint16_t contents = uint16_t(RegisterClipboardFormat(QStringLiteral("FileContents")));
    EXPECT_EQ(data->FormatAt(4).lindex, 0);
    EXPECT_EQ(data->FormatAt(5).lindex, 1);

    STGMEDIUM medium;
    ASSERT_EQ(data->GetData(Format(CF_UNICODETEXT, TYMED_HGLOBAL), medium), S_OK);
    // "Hi" in UTF-16 is two 2-byte units plus a 2-byte terminator: 6 bytes.
    EXPECT_EQ(GlobalSize(medium.hGlobal), 6u);
    ReleaseStgMedium(&medium);
    // lindex 1 selects the second file, so its two bytes come back.
    ASSERT_EQ(data->GetData(Format(contents, TYMED_HGLOBAL, 1), medium), S_OK);
    EXPECT_EQ(QByteArray(static_cast<const char*>(medium.hGlobal), 2), QByteArray("xy"));
    ReleaseStgMedium(&medium);
    ASSERT_EQ(data->GetData(Format(data->FormatAt(0).cfFormat, TYMED_HGLOBAL), medium), S_OK);
    // A 4-byte count followed by one 592-byte record per file; the test reads the first record's
    // size field 68 bytes into it and its UTF-16 name 72 bytes into it.
    ASSERT_EQ(GlobalSize(medium.hGlobal), 4u + 2 * 592u);
    const auto* fgd = static_cast<const uint8_t*>(medium.hGlobal);
    uint32_t count, flags, sizeLow;
    std::memcpy(&count, fgd, 4);
    std::memcpy(&flags, fgd + 4, 4);
    std::memcpy(&sizeLow, fgd + 4 + 68, 4);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(flags, 0x80000060u);
    // a.txt held "12345", so the first record's size is 5.
    EXPECT_EQ(sizeLow, 5u);
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(fgd + 4 + 72)), QStringLiteral("a.txt"));
    ReleaseStgMedium(&medium);
    const uint16_t narrowUrl = uint16_t(RegisterClipboardFormat(QStringLiteral("UniformResourceLocator")));
    ASSERT_EQ(data->GetData(Format(narrowUrl, TYMED_HGLOBAL), medium), S_OK);
    // One byte per character in Windows-1252 unless the program installs another encoding.
    EXPECT_EQ(QByteArray(static_cast<const char*>(medium.hGlobal), qsizetype(GlobalSize(medium.hGlobal))),
              QByteArray("https://example.org/\xE4", 21) + '\0');
    ReleaseStgMedium(&medium);
}

TEST_F(DataObjectsTest, VirtualFileAsStream)
{
    TDataObjectRef data;
    auto stream = std::make_unique<TBytesStream>(QByteArray("stream content"));
    // The stream is left at position 6, yet the read below gets all 14 bytes and the descriptor
    // reports 14, so the entry is served and sized from the stream's start.
    stream->SetPosition(6);
    data->AddFile(QStringLiteral("s.txt"), std::move(stream));
    // One file gives two formats: the group descriptor and its contents.
    ASSERT_EQ(data->FormatCount(), 2);
    const uint16_t contents = uint16_t(RegisterClipboardFormat(QStringLiteral("FileContents")));
    STGMEDIUM medium;
    // A stream-backed file is offered only as a stream; global memory is refused with S_FALSE.
    EXPECT_EQ(data->QueryGetData(Format(contents, TYMED_HGLOBAL, 0)), S_FALSE);
    ASSERT_EQ(data->GetData(Format(contents, TYMED_ISTREAM, 0), medium), S_OK);
    ASSERT_EQ(medium.tymed, TYMED_ISTREAM);
    char buffer[32] = {};
    ULONG read = 0;
    // 32 bytes asked and 14 read: a short read answers S_FALSE.
    EXPECT_EQ(medium.stm->Read(buffer, 32, &read), S_FALSE);
    EXPECT_EQ(QByteArray(buffer, int(read)), QByteArray("stream content"));
    ReleaseStgMedium(&medium);   // the entry keeps its own reference

    ASSERT_EQ(data->GetData(Format(data->FormatAt(0).cfFormat, TYMED_HGLOBAL), medium), S_OK);
    uint32_t sizeLow;
    std::memcpy(&sizeLow, static_cast<const uint8_t*>(medium.hGlobal) + 4 + 68, 4);
    EXPECT_EQ(sizeLow, 14u);
    ReleaseStgMedium(&medium);
}

TEST_F(DataObjectsTest, EnumeratorAndFixedAnswers)
{
    TDataObjectRef data;
    data->AddText(QStringLiteral("a"));
    data->AddGeneric(0xC123, TYMED_ISTREAM);
    data->AddText(QStringLiteral("b"));
    IEnumFORMATETC* e = nullptr;
    // Only DATADIR_GET is served; any other direction answers E_NOTIMPL.
    EXPECT_EQ(data->EnumFormatEtc(2, &e), E_NOTIMPL);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &e), S_OK);
    FORMATETC got[4];
    ULONG fetched = 0;
    // Entries come in the order added, so the second fetched is the generic format.
    EXPECT_EQ(e->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[1].cfFormat, 0xC123);
    IEnumFORMATETC* clone = nullptr;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    // One entry is left after the first two, so asking for four fetches one and answers S_FALSE.
    EXPECT_EQ(e->Next(4, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    // Skipping more than remain answers S_FALSE; after Reset, skipping exactly the three entries
    // answers S_OK.
    EXPECT_EQ(clone->Skip(5), S_FALSE);
    EXPECT_EQ(clone->Reset(), S_OK);
    EXPECT_EQ(clone->Skip(3), S_OK);
    clone->_Release();
    e->_Release();

    STGMEDIUM medium;
    EXPECT_EQ(data->GetData(Format(0xC123, TYMED_ISTREAM), medium), E_FAIL);   // a stream medium that is no file
    EXPECT_EQ(data->GetDataHere(Format(CF_UNICODETEXT, TYMED_HGLOBAL), medium), E_NOTIMPL);
    EXPECT_EQ(data->SetData(Format(CF_UNICODETEXT, TYMED_HGLOBAL), medium, TRUE_BOOL), E_NOTIMPL);
    EXPECT_EQ(data->DAdvise(Format(1, 1), 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
    void* asked = nullptr;
    ASSERT_EQ(data->QueryInterface(TGUID(QStringLiteral("{0000010E-0000-0000-C000-000000000046}")), &asked), S_OK);
    EXPECT_EQ(asked, static_cast<IDataObject*>(data.Object));
    // Gives back the reference a successful COM QueryInterface hands out.
    data->_Release();
    EXPECT_EQ(data->QueryInterface(TGUID::createUuid(), &asked), E_NOINTERFACE_RESULT);
    // A failed query clears the out pointer.
    EXPECT_EQ(asked, nullptr);
    FORMATETC in = Format(CF_UNICODETEXT, TYMED_HGLOBAL), out;
    in.ptd = &in;
    // The canonical answer copies the format but drops the target-device pointer.
    EXPECT_EQ(data->GetCanonicalFormatEtc(in, out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(out.ptd, nullptr);
    EXPECT_EQ(out.cfFormat, CF_UNICODETEXT);
}

} // namespace
