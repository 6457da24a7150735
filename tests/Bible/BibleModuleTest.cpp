// The module loader: plain texts of every shape, encodings, damaged files, the wrong key, and
// module files checked with openssl and the Python oracle.
#include "Bible/BlowfishCipher.h"
#include "BibleTestSupport.h"
#include "GeneratedBible.h"
#include "Platform/Rtl/Streams.h"
#include "Units/TextEncodings.h"

#include <QFile>

namespace {

// Adds WriteFile to the BibleTest fixture so that tests can put raw bytes into the fixture's
// directory `Dir` and load them by path.
class BibleModuleTest : public BibleTest {
protected:
    // Returns the path even when the open fails; the failure is recorded as a test failure, and
    // any load of that path afterwards fails too.
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = Dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

QByteArray Plain(const QStringList& lines)
{
    // A UTF-8 byte-order mark, then the lines joined with CR LF and one more CR LF after the last
    // line; the oracle and openssl checks below compare against exactly these bytes.
    return "\xEF\xBB\xBF" + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

TEST_F(BibleModuleTest, PlainTexts)
{
    // The middle dot separates a book line's name from its abbreviations, as in
    // "43=Johannes·Joh·".
    const QString dot(QChar(0x00B7));
    {   // No "---": every line is header; no books, no verses.
        // With no "---" line, BooksInfoStart and BibleStart stay 0 and the second line, though
        // shaped like a verse, is only header.
        auto bible = Module({QStringLiteral("#Name=Only header"), QStringLiteral("2B0310Text")});
        EXPECT_EQ(bible->Header().size(), 2);
        EXPECT_EQ(bible->BookCount(), 0);
        EXPECT_EQ(bible->BooksInfoStart(), 0);
        EXPECT_EQ(bible->BibleStart(), 0);
        EXPECT_EQ(bible->FindVerseLine(QStringLiteral("2B0310")), -1);
        EXPECT_EQ(bible->GetName(), QStringLiteral("Only header"));
    }
    {   // A third "---" is a verse line; book lines of every form.
        // The book lines cover: number, name and abbreviation; a name alone; an empty number; a
        // number with no text; no "=" at all; and a negative number.
        auto bible = Module({QStringLiteral("#NAME=Test"), QStringLiteral("#(c)=Copyright line"),
                             QStringLiteral("#copyright=Long text"), QStringLiteral("#Versoval=true"),
                             QStringLiteral("#SpecialCodeCount=2"), QStringLiteral("#SpecialCode0=010101/1/1/1/a"),
                             QStringLiteral("#SpecialCode1=010102/1/1/2/b"), QStringLiteral("#SpecialCode2=010103/1/1/3/c"),
                             QStringLiteral("---"), QStringLiteral("43=Johannes") + dot + QStringLiteral("Joh") + dot,
                             QStringLiteral("Genesis"), QStringLiteral("=Ohne") + dot + QStringLiteral("a") + dot + QStringLiteral("b"),
                             QStringLiteral("4="), QStringLiteral("Fünf") + dot + QStringLiteral("5Mo"),
                             QStringLiteral("-3=Negativ"), QStringLiteral("---"), QStringLiteral("010101Verse one"),
                             QStringLiteral("---"), QStringLiteral("010201Verse two")});
        EXPECT_EQ(bible->GetName(), QStringLiteral("Test")); // tags without regard to case
        EXPECT_EQ(bible->GetCopyright(), QStringLiteral("Copyright line"));
        EXPECT_EQ(bible->GetCopyrightText(), QStringLiteral("Long text"));
        EXPECT_TRUE(bible->LoadInVersoval());
        EXPECT_EQ(bible->GetVirtualFileName(), QStringLiteral("bible:Test"));
        EXPECT_EQ(bible->GetVirtualFileName(QStringLiteral("2B0310")), QStringLiteral("bible:Test\\2B0310"));
        // SpecialCodeCount=2 limits reading to SpecialCode0 and SpecialCode1, so SpecialCode2 is
        // ignored.
        EXPECT_EQ(bible->SpecialCodes().Count(), 2); // the index-2 line is beyond the count
        ASSERT_EQ(bible->BookCount(), 6);
        const TBibleBookCollection& books = bible->Books();
        EXPECT_EQ(books.Items(0)->FDescription, QStringLiteral("Johannes"));
        // Abbreviations are stored upper-cased.
        EXPECT_EQ(books.Items(0)->FShort, QStringList{QStringLiteral("JOH")});
        EXPECT_EQ(books.Items(0)->FBookID, 43);
        EXPECT_EQ(books.Items(0)->FNr, 1);
        EXPECT_EQ(books.Items(1)->FShort, QStringList{QStringLiteral("GENESIS")}); // the name alone
        EXPECT_EQ(books.Items(1)->FBookID, 2);                                   // its position
        EXPECT_EQ(books.Items(2)->FBookID, 0);                                   // empty number
        EXPECT_EQ(books.Items(2)->FShort, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_TRUE(books.Items(3)->FDescription.isEmpty());
        EXPECT_TRUE(books.Items(3)->FShort.isEmpty());
        EXPECT_EQ(books.Items(4)->FBookID, 5);
        EXPECT_EQ(books.Items(4)->FNr, 5);
        EXPECT_EQ(books.Items(5)->FBookID, -3);
        // Book 6 holds ID -3, which gives the unknown book's name; index 7 is past the six books
        // and gives an empty string.
        EXPECT_EQ(bible->GetBookNames(6), QStringLiteral("Unbekannt")); // below 1: the unknown book
        EXPECT_EQ(bible->GetBookNames(1), QStringLiteral("Johannes"));
        EXPECT_EQ(bible->GetBookNames(7), QString());
        ASSERT_EQ(bible->BibleStart(), 16);
        EXPECT_EQ(bible->Text().GetStrings(bible->BibleStart() + 1), QStringLiteral("---"));
        EXPECT_EQ(bible->Text().Count(), 19);
    }
    {   // Two bytes: an empty module.
        auto bible = ModuleFromPlain(QByteArrayLiteral("AB"));
        EXPECT_EQ(bible->Text().Count(), 0);
        EXPECT_EQ(bible->BookCount(), 0);
    }
}

TEST_F(BibleModuleTest, EveryEncodingReadsTheSameLines)
{
    // Every non-ASCII character here (ü, Ü, ö, the middle dot) exists in code page 1252, so all
    // four encodings can carry the same text.
    const QString text = QStringLiteral("#Name=Lutherbibel für Übung\r\n---\r\n45=Römer\u00B7Röm\u00B7\r\n---\r\n2D0101Paulus, ein Knecht\r\n");
    // An FF FE mark followed by the string's UTF-16 code units as they are stored in memory.
    const QByteArray utf16le = QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QByteArray utf16be = "\xFE\xFF";
    // Big-endian is built by hand, high byte first, after an FE FF mark.
    for (QChar c : text) {
        utf16be.append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() & 0xFF));
    }
    // UTF-16LE, UTF-16BE and UTF-8 each carry a byte-order mark; the code page 1252 bytes carry
    // none. Each must yield the same name, the same upper-cased abbreviation with its umlaut, and
    // the same verse text.
    const QByteArray variants[] = {utf16le, utf16be, "\xEF\xBB\xBF" + text.toUtf8(), EncodeText(text, 1252)};
    for (const QByteArray& plain : variants) {
        auto bible = ModuleFromPlain(plain);
        EXPECT_EQ(bible->GetName(), QStringLiteral("Lutherbibel für Übung"));
        ASSERT_EQ(bible->BookCount(), 1);
        EXPECT_EQ(bible->Books().Items(0)->FShort, QStringList{QStringLiteral("RÖM")});
        EXPECT_EQ(bible->GetRange(QStringLiteral("2D0101")).AsText(), QStringLiteral("Paulus, ein Knecht"));
    }
}

TEST_F(BibleModuleTest, DamagedFilesRaiseInvalidFileFormat)
{
    // The real module key enciphers a single block, so the file deciphers correctly but holds a
    // bad count.
    TBlowfishCipher cipher;
    cipher.SetKey(ModuleKey());
    // The last byte of the final block counts how many of that block's bytes are text (see the
    // openssl check below), so 9 is out of range.
    uint8_t countNine[8] = {0, 0, 0, 0, 0, 0, 0, 9};
    QByteArray nine(8, '\0');
    cipher.EncryptBlock(countNine, reinterpret_cast<uint8_t*>(nine.data()));
    // The files are empty, 7 bytes (not a whole block), 12 bytes (one block plus four), and one
    // well-formed block with count 9.
    const QByteArray files[] = {QByteArray(), QByteArray(7, 'x'), QByteArray(12, 'x'), nine};
    for (const QByteArray& bytes : files) {
        const QString path = WriteFile(QStringLiteral("damaged.bib"), bytes);
        try {
            TBible bible(path);
            ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
        }
    }
    // A missing file raises a file-open error rather than a cipher exception.
    EXPECT_THROW(TBible(Dir.filePath(QStringLiteral("missing.bib"))), EFOpenError);
}

// Another key deciphers the final block to a random count: above 7 (31 keys in 32) the file is
// refused as damaged; otherwise the text is noise without "---" lines and the module is empty.
TEST_F(BibleModuleTest, WrongKeyGivesAnEmptyModuleOrInvalidFormat)
{
    QStringList lines = {QStringLiteral("#Name=Right key"), QStringLiteral("---"), QStringLiteral("43=Johannes"), QStringLiteral("---")};
    // Forty verses of John 3 give the file many blocks, so a wrong key yields long noise, not a
    // short header.
    for (int v = 1; v <= 40; ++v)
        lines.append(QStringLiteral("2B03") + BibleHex2(v) + QStringLiteral("Vers"));
    const QByteArray file = TBible::EncipherLines(lines);
    int empty = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        // Each pass installs a different key, built from "wrong i" as a digit-group literal.
        SetModuleKeyLiteral(Internal::StrToDigitGroups("wrong " + QByteArray::number(i)));
        try {
            TBible bible(file, QStringLiteral("x.bib"));
            ++empty;
            EXPECT_EQ(bible.BookCount(), 0);
            EXPECT_EQ(bible.BibleStart(), 0);
            EXPECT_NE(bible.GetName(), QStringLiteral("Right key"));
            EXPECT_EQ(bible.FindVerseLine(QStringLiteral("2B0310")), -1);
            EXPECT_EQ(bible.GetRange(QStringLiteral("2B0310")).Count(), 0);
        } catch (const ECipherException& e) {
            ++refused;
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
        }
    }
    EXPECT_GT(empty, 0);
    // With odds of 31 in 32, refusals should far outnumber empty modules; the check before this
    // one makes sure the empty path was reached at least once.
    EXPECT_GT(refused, empty);
}

TEST_F(BibleModuleTest, WrittenFileReadsBackAndMatchesOutsideTools)
{
    const QStringList lines = {QStringLiteral("#Name=Prüfung"), QStringLiteral("---"),
                               QStringLiteral("43=Johannes\u00B7Joh\u00B7"), QStringLiteral("---"),
                               QStringLiteral("2B0310Denn also hat Gott die Welt geliebt")};
    const QByteArray file = TBible::EncipherLines(lines);
    const QString path = WriteFile(QStringLiteral("Pruefung.bib"), file);
    TBible bible(path);
    EXPECT_EQ(bible.Text().Lines(), lines);
    EXPECT_EQ(bible.FileName(), path);

    // The Python oracle writes the same file from the test passphrase and the plain bytes.
    const QByteArray plain = Plain(lines);
    // The oracle gets one argument, the passphrase in hex, a space, and the plain bytes in hex,
    // and it answers with one line: the module file in hex.
    const QStringList oracle = RunPythonOracle(QStringLiteral("module"),
                                               {QString::fromLatin1(TestPassphrase().toUtf8().toHex() + ' ' + plain.toHex())});
    ASSERT_EQ(oracle.size(), 1);
    EXPECT_EQ(oracle[0], QString::fromLatin1(file.toHex()));

    // openssl's Blowfish (legacy provider) deciphers it to UTF-8 with a byte-order mark.
    QProcess openssl;
    // Blowfish in ECB mode without padding, keyed with the module key in hex; Blowfish needs the
    // legacy provider.
    openssl.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-bf-ecb"),
                                              QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
                                              QStringLiteral("default"), QStringLiteral("-nopad"), QStringLiteral("-K"),
                                              QString::fromLatin1(ModuleKey().toHex()), QStringLiteral("-in"), path});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    const QByteArray deciphered = openssl.readAllStandardOutput();
    ASSERT_EQ(deciphered.size(), file.size());
    // The final block's last byte counts its meaningful bytes; for example, with count 3 the text
    // is everything before the last 8 bytes plus the first 3 bytes of them.
    const int count = uint8_t(deciphered.back());
    ASSERT_LT(count, 8);
    const QByteArray text = deciphered.left(deciphered.size() - 8) + deciphered.mid(deciphered.size() - 8, count);
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(text, plain);
}

TEST_F(BibleModuleTest, KeySettingFromTheSecretsFile)
{
    const QByteArray file = TBible::EncipherLines({QStringLiteral("#Name=Keyed")});
    // An INI file whose [Bible] ModuleKey holds the test passphrase as a digit-group literal.
    const QString secrets = WriteFile(QStringLiteral("BibleSecrets.ini"),
                                      "[Bible]\nModuleKey=" + Internal::StrToDigitGroups(TestPassphrase().toLatin1()) + "\n");
    LoadModuleKeySetting(secrets);
    EXPECT_FALSE(ModuleKeyIsDefault());
    EXPECT_EQ(TBible(file, QString()).GetName(), QStringLiteral("Keyed"));
    // A value that is no digit-group literal, and a missing file, keep the built-in default.
    LoadModuleKeySetting(WriteFile(QStringLiteral("Bad.ini"), "[Bible]\nModuleKey=12x\n"));
    EXPECT_TRUE(ModuleKeyIsDefault());
    LoadModuleKeySetting(Dir.filePath(QStringLiteral("none.ini")));
    EXPECT_TRUE(ModuleKeyIsDefault());
    // Under the default key, the file enciphered with the test key no longer reads as "Keyed".
    EXPECT_NE(TBible(file, QString()).GetName(), QStringLiteral("Keyed"));
}

} // namespace
