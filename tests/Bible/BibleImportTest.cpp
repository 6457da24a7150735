// The Zefania and ".xmm" importers on small hand-made files (tests/data/bible/import, checked
// well-formed by xmllint): the module lines each writes, the book names each completes, the
// errors, and the mended faults (numbers out of range, unsorted verses, line breaks in verses,
// wrong roots, encodings, names from outside, replacing an installed module).
#include "Bible/BibleImport.h"

#include "BibleTestSupport.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Platform/Rtl/Streams.h"
#include "BibleFileTestSupport.h"

#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <functional>

namespace {

// Reads a fixture from the import data folder. A failed open only records a failed expectation and
// returns empty bytes, so the test goes on and fails at its own comparison instead.
QByteArray ReadData(const QString& name)
{
    QFile file(BibleTestData(QStringLiteral("import/") + name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

// Fixture for the import tests. Each test gets a module list over a Bibles folder in the scratch
// directory and a record of the text of every dialog shown while Answers exists.
class BibleImportTest : public BibleTest {
protected:
    void SetUp() override
    {
        BibleTest::SetUp();
        // The trailing slash matters because Installed and the tests build module paths by
        // appending a file name straight to Folder.
        Folder = Dir.filePath(QStringLiteral("Bibles/"));
        Answers.emplace();
        // Messages grows by one entry per dialog shown, so tests can count replace questions with
        // Messages.size().
        Answers->OnShown = [this](const TShownDialog& shown) { Messages << shown.Text; };
        List = std::make_unique<TBibles>(Folder);
    }
    void TearDown() override
    {
        Answers.reset();
        // Clears any replace answer a test set with SetReplaceAnswer(true), so that answer does
        // not carry into the next test.
        Internal::SetReplaceAnswer(std::nullopt);
        List.reset();
        BibleTest::TearDown();
    }
    // Errors thrown by LoadFromBytes reach the caller. The entity-expansion check depends on this
    // when it expects Document(...) itself to throw.
    static TBibleXmlDocument Document(const QByteArray& bytes)
    {
        TBibleXmlDocument document;
        document.LoadFromBytes(bytes);
        return document;
    }
    // The plain lines of an installed module.
    QStringList Installed(const QString& fileName) const
    {
        // Reads the module back through TBible, so the comparison uses the deciphered plain lines
        // rather than the bytes on disk.
        TBible bible(Folder + fileName);
        return bible.Text().Lines();
    }
    QStringList Files() const
    {
        QStringList files;
        // Walks the whole scratch directory, not only Folder, so ExpectError also notices files
        // written outside the Bibles folder. Sorting makes the before/after comparison independent
        // of the directory iteration order.
        QDirIterator it(Dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    // Passes only if call throws Exception (or a subclass) with exactly this message and the file
    // tree is unchanged. An exception of any other type is not caught here, so gtest reports it as
    // a failure.
    template <typename Exception, typename Call>
    void ExpectError(Call call, const QString& message)
    {
        const QStringList before = Files();
        try {
            call();
            // Reached only when call returns normally.
            ADD_FAILURE() << "no error, expected " << message.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), message);
        }
        // Runs after both branches, so a file written before the throw is still caught.
        EXPECT_EQ(Files(), before) << "something was written";
    }
    // name is the source file name. The module name, and from it the .bib file name, is derived
    // from it (see ModuleNameFor below).
    bool Xmm(const QByteArray& bytes, const QString& name)
    {
        TBytesStream stream(bytes);
        return TXmmImport::Import(*List, stream, name);
    }

    QString Folder;
    QStringList Messages;
    std::optional<TDialogAnswers> Answers; // records the messages shown
    std::unique_ptr<TBibles> List;
};

// If xmllint cannot be started, waitForFinished returns false and the test fails at that assertion
// rather than being skipped.
TEST_F(BibleImportTest, FixturesAreWellFormedForXmllint)
{
    QDirIterator it(BibleTestData(QStringLiteral("import")), QDir::Files);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // At least eight fixtures must be present. Fewer means the data folder was not found or is
    // incomplete.
    ASSERT_GE(files.size(), 8);
    QProcess xmllint;
    // --noout suppresses the tree dump and --nonet forbids network fetches, so only
    // well-formedness errors reach stderr and the exit code.
    xmllint.start(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout"), QStringLiteral("--nonet")} + files);
    ASSERT_TRUE(xmllint.waitForFinished(30000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
}

TEST_F(BibleImportTest, ZefaniaRawBibleWritesSortedLinesWithTableNamesAndCleanTexts)
{
    // The source name zef-eng.xml becomes the module file zef-eng.bib, which Installed reads
    // below.
    ASSERT_TRUE(TQVRawBible::ImportFromXML(*List, Document(ReadData(QStringLiteral("zef-eng.xml"))),
                                           QStringLiteral("zef-eng.xml")));
    // The layout is header lines, "---", book lines, "---", then verse lines, each with a
    // six-digit hex code. For example, 030CFF is the third book in the document, chapter 0x0C =
    // 12, verse 0xFF = 255, the highest verse that still fits in two digits.
    const QStringList expected{
        "#Version=1", "#ImporterVersion=2", "#Name=Edge Cases XML", "#BibleVersion=2.1", "#Revision=7",
        "#(c)=Edge Cases XML", "#Identifier=EDGE", "#Language=ENG", "#UTF8=False", "---",
        // no names given: the German name and the whole abbreviation list of the table
        "1=1. Mose·1Mo,Gen·", "43=John·Jn·", "10=2 Samuel·2Sa·", "---",
        "010101First verse after the note.", "010102Second verse with runs.", "020001Prologue",
        // repeated codes keep their document order
        "020300Heading one", "020300Heading two", "020310For God so loved the world end.",
        // a line break between two blanks leaves two blanks
        "020311Broken  line.", "030CFFLast verse that fits."};
    EXPECT_EQ(Installed(QStringLiteral("zef-eng.bib")), expected);
    ASSERT_EQ(List->Count(), 1);
    // The list finds the module by its #Name, not by its file name.
    const TBiblePtr bible = List->ItemFromName(QStringLiteral("Edge Cases XML"));
    ASSERT_TRUE(bible);
    // GetRange takes a verse code and returns the verse text without the code prefix.
    EXPECT_EQ(bible->GetRange(QStringLiteral("020310")).Items(0)->FVerse, QStringLiteral("For God so loved the world end."));
}

TEST_F(BibleImportTest, ZefaniaBookNamesFollowTheLanguage)
{
    TQVRawBible hun;
    hun.ReadFromXMLZefania(Document(ReadData(QStringLiteral("zef-hun.xml"))));
    // The expected line is built from the table rather than written out. Row 1 of the Hungarian
    // table is split on '/': the second field is the name, and the first field without its first
    // two characters is the abbreviation.
    const QStringList huRow = LoadBibleBookRows(QStringLiteral("BibleBooks_HU")).at(1).split(QLatin1Char('/'));
    EXPECT_EQ(hun.BookNames(), QStringList{"1=" + huRow.at(1) + "·" + huRow.at(0).mid(2) + "·"});

    TQVRawBible rus;
    rus.ReadFromXMLZefania(Document(ReadData(QStringLiteral("zef-rus-90.xml"))));
    const QStringList ruRows = LoadBibleBookRows(QStringLiteral("BibleBooks_RU"));
    ASSERT_EQ(rus.BookNames().size(), 2);
    // The same construction for row 91, except that three leading characters of the first field
    // are dropped instead of two.
    EXPECT_EQ(rus.BookNames().at(1), "91=" + ruRows.at(91).section('/', 1, 1) + "·" + ruRows.at(91).section('/', 0, 0).mid(3) + "·");
    bool utf8 = false;
    // The out-parameter form reports whether the text needs UTF-8. The Russian text sets it, and
    // the header line below must say the same.
    rus.ModuleLines(&utf8);
    EXPECT_TRUE(utf8);
    EXPECT_TRUE(rus.ModuleLines().contains(QStringLiteral("#UTF8=True")));

    // The German-English table has no rows 90 and 91.
    TQVRawBible eng;
    // The throw comes from ReadFromXMLZefania itself, before any module file could be written.
    EXPECT_THROW(eng.ReadFromXMLZefania(Document(ReadData(QStringLiteral("zef-eng-90.xml")))), EBibleImportException);

    // Without INFORMATION: no identifier or language lines, the German-English table; an empty
    // "biblename" writes no name lines.
    TQVRawBible none;
    none.ReadFromXMLZefania(Document(ReadData(QStringLiteral("zef-noinfo.xml"))));
    EXPECT_EQ(none.ModuleLines(), QStringList({"#Version=1", "#ImporterVersion=2", "#UTF8=False", "---",
                                               "43=Johannes·Joh·", "---",
                                               "010101Im Anfang war das Wort, und das Wort war bei Gott."}));
}

TEST_F(BibleImportTest, ImportXmlBibleTakesDirectTextAndTheGermanTable)
{
    // Compared with TQVRawBible, this importer writes no #ImporterVersion or #UTF8 header line and
    // no trailing '·' on book lines. Its #Name also lacks the " XML" that the raw importer keeps
    // below.
    ASSERT_TRUE(ImportXmlBible(*List, Document(ReadData(QStringLiteral("zef-luther.xml"))), QStringLiteral("luther.xml")));
    EXPECT_EQ(Installed(QStringLiteral("luther.bib")),
              QStringList({"#Version=1", "#Name=Luther 1912", "#BibleVersion=1.0", "#(c)=Luther 1912", "---",
                           "1. Mose·1Mo", "---", "010101Am Anfang schuf Gott Himmel und Erde. Größe, Übel, süß.",
                           "010102Und die Erde war wüst und leer.", "010103Und Gott sprach: Es werde Licht."}));
    ASSERT_TRUE(ImportXmlBible(*List, Document(ReadData(QStringLiteral("zef-noinfo.xml"))), QStringLiteral("noinfo.xml")));
    EXPECT_EQ(Installed(QStringLiteral("noinfo.bib")),
              QStringList({"#Version=1", "---", "43=Johannes·Joh", "---",
                           "010101Im Anfang war das Wort, und das Wort war bei Gott."}));

    // The other importer keeps the name as written and counts the German text as code page 1252.
    TQVRawBible raw;
    raw.ReadFromXMLZefania(Document(ReadData(QStringLiteral("zef-luther.xml"))));
    EXPECT_EQ(raw.BibleName(), QStringLiteral("Luther 1912 XML"));
    EXPECT_TRUE(raw.ModuleLines().contains(QStringLiteral("#UTF8=False")));

    // The notes and chapter 0 of the edge file: its own errors.
    ExpectError<EXmlImportException>(
        [&] { ImportXmlBible(*List, Document(ReadData(QStringLiteral("zef-eng.xml"))), QStringLiteral("e.xml")); },
        QStringLiteral("missing or invalid CHAPTER Attribute cname"));
}

TEST_F(BibleImportTest, ZefaniaErrorsWriteNothing)
{
    // The two importers word the same faults differently: a wrong root gives "Expected root
    // XMLBIBLE" here and "Node XMLBIBLE not found" from ImportXmlBible. An empty default document
    // gives "Root empty".
    ExpectError<EBibleImportException>(
        [&] { TQVRawBible::ImportFromXML(*List, Document(ReadData(QStringLiteral("zef-wrongroot.xml"))), "w.xml"); },
        QStringLiteral("Expected root XMLBIBLE"));
    ExpectError<EXmlImportException>(
        [&] { ImportXmlBible(*List, Document(ReadData(QStringLiteral("zef-wrongroot.xml"))), "w.xml"); },
        QStringLiteral("Node XMLBIBLE not found"));
    ExpectError<EBibleImportException>([&] { TQVRawBible::ImportFromXML(*List, TBibleXmlDocument(), "w.xml"); },
                                       QStringLiteral("Root empty"));

    // doc wraps book elements in a root named "R". book builds book 1, "Gen", with one chapter and
    // one verse, and inserts the chapter and verse attributes as raw text so invalid values can be
    // tried.
    const auto doc = [](const QString& books) {
        return Document((QStringLiteral("<XMLBIBLE biblename=\"R\">") + books + QStringLiteral("</XMLBIBLE>")).toUtf8());
    };
    const auto book = [](const QString& chapter, const QString& verse) {
        return QStringLiteral("<BIBLEBOOK bnumber=\"1\" bname=\"Gen\"><CHAPTER cnumber=\"%1\"><VERS vnumber=\"%2\">t</VERS>"
                              "</CHAPTER></BIBLEBOOK>")
            .arg(chapter, verse);
    };
    // Each row holds the book elements, the raw importer's message and ImportXmlBible's message.
    // An empty Partner skips the second importer. A Partner starting with a quote means
    // EConvertError instead of EXmlImportException. An empty cnumber is reported by the raw
    // importer as Chapter -1.
    const struct {
        QString Books;
        QString Raw;
        QString Partner;
    } rows[] = {
        {book("1", "256"), "Number out of range 0-255 (Book Gen (1), Chapter 1, Verse 256)",
         "Number out of range 0-255 (Book Gen (1), Chapter 1, Verse 256)"},
        {book("300", "1"), "Number out of range 0-255 (Book Gen (1), Chapter 300, Verse 1)",
         "Number out of range 0-255 (Book Gen (1), Chapter 300, Verse 1)"},
        {book("1", "-5"), "Number out of range 0-255 (Book Gen (1), Chapter 1, Verse -5)",
         "Number out of range 0-255 (Book Gen (1), Chapter 1, Verse -5)"},
        {book("1", "x"), "missing or invalid VERS Attribute vnumber (Book Gen (1), Chapter 1)",
         "'x' is not a valid integer value"},
        {book("", "1"), "missing or invalid CHAPTER Attribute cnumber (Book Gen (1), Chapter -1)",
         "missing or invalid CHAPTER Attribute cname"},
        {book("1", "1").repeated(256), "Number out of range 0-255 (Book Gen (256), Chapter 1, Verse 1)",
         "Number out of range 0-255 (Book Gen (256), Chapter 1, Verse 1)"},
        {"<BIBLEBOOK bname=\"x\"/>", "missing or invalid BIBLEBOOK Attribute bnumber", ""},
    };
    // In the repeated row, all 256 books carry bnumber 1, yet the message says "(256)". The range
    // check therefore counts each book's position in the document, not its bnumber.
    for (const auto& row : rows) {
        // Shortened to 120 characters because the 256-book row is very long.
        SCOPED_TRACE(row.Books.left(120).toStdString());
        ExpectError<EBibleImportException>([&] { TQVRawBible::ImportFromXML(*List, doc(row.Books), "r.xml"); }, row.Raw);
        if (row.Partner.startsWith(QLatin1Char('\'')))
            ExpectError<EConvertError>([&] { ImportXmlBible(*List, doc(row.Books), "r.xml"); }, row.Partner);
        else if (!row.Partner.isEmpty())
            ExpectError<EXmlImportException>([&] { ImportXmlBible(*List, doc(row.Books), "r.xml"); }, row.Partner);
    }
    // A book element without attributes adds no book line and keeps the counter: its verses
    // would carry book 0.
    ExpectError<EXmlImportException>(
        [&] { ImportXmlBible(*List, doc("<BIBLEBOOK><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">t</VERS></CHAPTER></BIBLEBOOK>"), "r.xml"); },
        QStringLiteral("Number out of range 0-255 (Book  (0), Chapter 1, Verse 1)"));
    // ImportXmlBible requires at least one BIBLEBOOK under the root.
    ExpectError<EXmlImportException>([&] { ImportXmlBible(*List, doc(""), "r.xml"); }, QStringLiteral("BIBLEBOOK expected"));
    // None of the failed imports above left a module in the list.
    EXPECT_EQ(List->Count(), 0);
}

TEST_F(BibleImportTest, VerseCodesAreTheBooksPositionChapterAndVerseInHex)
{
    QString books;
    // Ten books, each with chapter 12 and one verse. The verse is 1, except in book 10, where it
    // is 255.
    for (int b = 1; b <= 10; ++b)
        books += QStringLiteral("<BIBLEBOOK bnumber=\"%1\" bname=\"B%1\"><CHAPTER cnumber=\"12\"><VERS vnumber=\"%2\">v</VERS>"
                                "</CHAPTER></BIBLEBOOK>")
                     .arg(b)
                     .arg(b == 10 ? 255 : 1);
    const TBibleXmlDocument document = Document(("<XMLBIBLE biblename=\"Hex\">" + books + "</XMLBIBLE>").toUtf8());
    TQVRawBible raw;
    raw.ReadFromXMLZefania(document);
    // The last code traces as book position 10 → 0A, chapter 12 → 0C, verse 255 → FF, giving
    // 0A0CFF followed by the text "v".
    EXPECT_EQ(raw.Text().last(), QStringLiteral("0A0CFFv"));
    ASSERT_TRUE(ImportXmlBible(*List, document, QStringLiteral("hex.xml")));
    // ImportXmlBible must produce the same last line as the raw reader.
    EXPECT_EQ(Installed(QStringLiteral("hex.bib")).last(), QStringLiteral("0A0CFFv"));
}

TEST_F(BibleImportTest, OutsideNamesStayInsideTheBiblesFolder)
{
    const TBibleXmlDocument document = Document(ReadData(QStringLiteral("zef-noinfo.xml")));
    // Only the base name of "../../evil.xml" is kept, so evil.bib lands in Folder.
    ASSERT_TRUE(TQVRawBible::ImportFromXML(*List, document, QStringLiteral("../../evil.xml")));
    // Backslash separators are stripped as well, so the result is win.bib.
    ASSERT_TRUE(ImportXmlBible(*List, document, QStringLiteral("C:\\temp\\..\\win.xml")));
    // The directory is dropped and the module name "luther" gives luther.bib.
    ASSERT_TRUE(Xmm(ReadData(QStringLiteral("xmm-basic.xmm")), QStringLiteral("/etc/luther.xmm")));
    QStringList names = QDir(Folder).entryList(QDir::Files);
    names.sort();
    EXPECT_EQ(names, QStringList({"evil.bib", "luther.bib", "win.bib"}));
    // Files counts the whole scratch tree, so exactly three files means nothing was written
    // outside Folder.
    EXPECT_EQ(Files().size(), 3);
    // ".." leaves no base name at all, so the import throws before writing anything.
    ExpectError<EBibleFileNameError>([&] { Xmm(ReadData(QStringLiteral("xmm-basic.xmm")), QStringLiteral("..")); },
                                     QStringLiteral("No file name is left of \"..\""));
}

TEST_F(BibleImportTest, XmmEventsBuildBooksAndVerses)
{
    // The .bib file is named after the module name ("King James Version") that ModuleNameFor
    // derives from kjv.xmm, not after the source file.
    ASSERT_TRUE(Xmm(ReadData(QStringLiteral("xmm-basic.xmm")), QStringLiteral("kjv.xmm")));
    EXPECT_EQ(Installed(QStringLiteral("King James Version.bib")),
              QStringList({"#Version=1", "#Name=King James Version", "#(c)=King James Version", "---", "Genesis",
                           "Genesis", "---", "010101In the beginning", "010102Light<br>came", "020304Numbered book, süß"}));
    // Recognised short names map to full names, with or without ".xmm" and with or without a
    // directory. Any other name is cut at its first dot, so "my.bible.xmm" gives "my".
    for (const auto& [file, name] : std::vector<std::pair<QString, QString>>{
             {"kjv.xmm", "King James Version"}, {"AMP", "Amplified Bible"}, {"luther.xmm", "luther"},
             {"my.bible.xmm", "my"}, {"prt-ibs.xmm", "Portuguese from IBS"}, {"dir/nvi.xmm", "Nueva Versión Internacional"}})
        EXPECT_EQ(TXmmImport::ModuleNameFor(file), name) << file.toStdString();

    // A numeric "n" on the first book leaves the name empty; a verse line break is removed.
    ASSERT_TRUE(Xmm("<x><b n=\"1\"><c n=\"2\"><v n=\"3\">a\r\nb</v></c></b></x>", QStringLiteral("num.xmm")));
    // The name "num" comes from num.xmm. The numeric book n leaves an empty book line. The verse
    // code 010203 is book position 1, chapter 2, verse 3, and its text "ab" has no line break
    // left.
    EXPECT_EQ(Installed(QStringLiteral("num.bib")),
              QStringList({"#Version=1", "#Name=num", "#(c)=num", "---", "", "---", "010203ab"}));
}

TEST_F(BibleImportTest, XmmDecodesAsDeclaredAndFallsBackOnlyForBytesThatAreNoUtf8)
{
    // The book name and verse are written in UTF-8 bytes, so the rows below can re-encode the same
    // body to Latin-1.
    const QByteArray body = "<bible><b n=\"G\xC3\xA4\"><c n=\"1\"><v n=\"1\">s\xC3\xBC\xC3\x9F</v></c></b></bible>";
    // A UTF-8 declaration over Latin-1 bytes still decodes correctly, because those bytes are not
    // valid UTF-8. A byte-order mark and single-quoted declarations must also be recognised.
    const struct {
        QByteArray Bytes;
        const char* Why;
    } rows[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + body, "UTF-8 as declared"},
        {body, "no declaration"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>" + QString::fromUtf8(body).toLatin1(), "ISO-8859-1 bytes"},
        {"<?xml version='1.0' encoding='ISO-8859-1'?>" + QString::fromUtf8(body).toLatin1(), "single quotes"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + QString::fromUtf8(body).toLatin1(), "code page 1252"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, "byte-order mark"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        // Each row gets its own source name, so each module has its own name and no replace
        // question is asked.
        const QString name = QStringLiteral("enc%1.xmm").arg(++n);
        ASSERT_TRUE(Xmm(row.Bytes, name));
        const QStringList lines = Installed(QStringLiteral("enc%1.bib").arg(n));
        // mid(4) skips the four header lines (#Version, #Name, #(c), ---), leaving the book line,
        // the separator and the verse. These must be the same for every row.
        EXPECT_EQ(lines.mid(4), QStringList({"Gä", "---", "010101süß"}));
    }
}

TEST_F(BibleImportTest, XmmErrorsWriteNothing)
{
    const QString name = QStringLiteral("bad.xmm");
    // The line and column come from the XML reader's own error.
    ExpectError<EXmlImportException>([&] { Xmm("<bible><b n=\"G\"><c n=\"1\"><v n=\"1\">open</c></bible>", name); },
                                     QStringLiteral("Opening and ending tag mismatch. (line 1, column 42)"));
    ExpectError<EXmlImportException>([&] { Xmm("<b n=\"G\"><c n=\"1\"><v n=\"256\">t</v></c></b>", name); },
                                     QStringLiteral("Number out of range 0-255 (Book G (1), Chapter 1, Verse 256)"));
    // The non-numeric chapter "one" becomes -1 and is reported as out of range, not as a parse
    // error.
    ExpectError<EXmlImportException>([&] { Xmm("<b n=\"G\"><c n=\"one\"><v n=\"1\">t</v></c></b>", name); },
                                     QStringLiteral("Number out of range 0-255 (Book G (1), Chapter -1, Verse 1)"));
    // A verse with no enclosing book gets book 0 and an empty book name in the message.
    ExpectError<EXmlImportException>([&] { Xmm("<x><c n=\"1\"><v n=\"1\">t</v></c></x>", name); },
                                     QStringLiteral("Number out of range 0-255 (Book  (0), Chapter 1, Verse 1)"));
    // Shorter than a declaration: parsed as it is.
    ExpectError<EXmlImportException>([&] { Xmm("<b", name); },
                                     QStringLiteral("Premature end of document. (line 1, column 0)"));
    // A document with no books still produces a module with a header and two empty sections.
    ASSERT_TRUE(Xmm("<x/>", QStringLiteral("tiny.xmm")));
    EXPECT_EQ(Installed(QStringLiteral("tiny.bib")), QStringList({"#Version=1", "#Name=tiny", "#(c)=tiny", "---", "---"}));
}

TEST_F(BibleImportTest, ReplacingAnInstalledModuleIsAskedFirst)
{
    ASSERT_TRUE(Xmm(ReadData(QStringLiteral("xmm-basic.xmm")), QStringLiteral("kjv.xmm")));
    const QString file = Folder + QStringLiteral("King James Version.bib");
    QFile original(file);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // The file's bytes are kept so that a refused replacement can be checked byte for byte.
    const QByteArray before = original.readAll();
    original.close();
    const TBiblePtr loaded = List->ItemFromName(QStringLiteral("King James Version"));
    // The first import replaced nothing, so no question was shown.
    EXPECT_TRUE(Messages.isEmpty());

    // The question comes, the answer is no: file and list stay as they were.
    EXPECT_FALSE(Xmm("<b n=\"Other\"><c n=\"1\"><v n=\"1\">t</v></c></b>", QStringLiteral("KJV")));
    EXPECT_EQ(Messages.size(), 1);
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(List->Count(), 1);
    // The same pointer is returned, so the loaded module was not reloaded or swapped.
    EXPECT_EQ(List->ItemFromName(QStringLiteral("King James Version")), loaded);

    // A Zefania module of the same name under another file name is asked about too; yes replaces.
    Internal::SetReplaceAnswer(true);
    // The name clash is found by module name even though the file name k.bib differs. The answer
    // set above makes this replace the entry.
    ASSERT_TRUE(TQVRawBible::ImportFromXML(
        *List, Document("<XMLBIBLE biblename=\"King James Version\"><BIBLEBOOK bnumber=\"1\"/></XMLBIBLE>"), "k.xml"));
    EXPECT_EQ(List->Count(), 1);
    // The count stays at one and the name now resolves to the new file.
    EXPECT_EQ(List->ItemFromName(QStringLiteral("King James Version"))->FileName(), Folder + QStringLiteral("k.bib"));
}

TEST_F(BibleImportTest, XmlFromOutsideLoadsNoEntitiesAndNoHugeFiles)
{
    // An external entity is not loaded: its reference is left out or refused, never read.
    const QString secret = Dir.filePath(QStringLiteral("secret.txt"));
    WriteBibleTestFile(secret, "SECRET");
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE XMLBIBLE [<!ENTITY x SYSTEM \"file://" + secret.toUtf8()
        + "\">]><XMLBIBLE biblename=\"E\"><BIBLEBOOK bnumber=\"1\"><CHAPTER cnumber=\"1\"><VERS vnumber=\"1\">a&x;b</VERS>"
          "</CHAPTER></BIBLEBOOK></XMLBIBLE>";
    // Either result is accepted: a parse error of type EBibleXmlError, or parsed text that does
    // not contain SECRET.
    try {
        TQVRawBible raw;
        raw.ReadFromXMLZefania(Document(external));
        EXPECT_FALSE(raw.Text().join(QString()).contains(QStringLiteral("SECRET")));
    } catch (const EBibleXmlError&) {
    }
    // Entities that expand without end hit the reader's limit.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">";
    // Entities b to j each expand to ten references to the previous one. Starting from ten
    // characters for a, &j; would expand to 10^10 characters.
    for (char c = 'b'; c <= 'j'; ++c)
        laughs += QByteArray("<!ENTITY ") + c + " \"" + QByteArray(10, '&').replace("&", QByteArray("&") + char(c - 1) + ";")
            + "\">";
    laughs += "]><x>&j;</x>";
    EXPECT_THROW(Document(laughs), EBibleXmlError);

    // More than 64 MiB is refused before it is read.
    const QString huge = Dir.filePath(QStringLiteral("huge.xmm"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A file one byte over BibleXmlMaxBytes is enough to test the limit. resize creates it
        // without writing any content.
        ASSERT_TRUE(file.resize(BibleXmlMaxBytes + 1));
    }
    TFileStream stream(huge, fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(TXmmImport::Import(*List, stream, QStringLiteral("huge.xmm")), EBibleXmlError);
    // The refused import writes no module file.
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("huge.bib")));
}

} // namespace

// Plain UTF-8 goes to the XML reader as bytes; every other form is decoded to text first. Both
// ways must give the same tree, and a declaration that does not fit the bytes must not win.
TEST_F(BibleImportTest, EveryByteFormReadsAsItsDecodedText)
{
    // Turns a tree into a string: "<Name" for elements, "[Value]" for text, " name=value" for
    // attributes, the children, then ">". Two trees give the same string only if names, values,
    // attributes and order all match.
    const auto dump = [](const TBibleXmlDocument& document) {
        QString out;
        const std::function<void(const TBibleXmlNode&)> walk = [&](const TBibleXmlNode& node) {
            out += node.IsElement() ? QStringLiteral("<%1").arg(node.Name) : QStringLiteral("[%1]").arg(node.Value);
            for (const auto& [name, value] : node.Attributes)
                out += QStringLiteral(" %1=%2").arg(name, value);
            for (const auto& child : node.Children)
                walk(*child);
            out += QLatin1Char('>');
        };
        if (document.Root())
            walk(*document.Root());
        return out;
    };
    // The attribute has ü and ß, and the text has ä and €. € has no Latin-1 code, which the
    // Latin-1 cases depend on.
    const QString body = QStringLiteral("<XMLBIBLE biblename=\"Gr\u00fc\u00df\">\n  <VERS vnumber=\"1\">\u00e4 \u20ac</VERS>\n</XMLBIBLE>");
    const QByteArray utf8 = body.toUtf8();
    // In the "Latin-1 declared" case, toLatin1 turns € into '?', so the expected text has '?'. In
    // the undeclared Latin-1 case, € is removed first; the ü byte is not valid UTF-8, which forces
    // the Latin-1 fallback. The UTF-16 case uses the string's own code units with no mark.
    const struct {
        const char* Case;
        QByteArray Bytes;
        QString Text; // what the tree's texts must hold
    } cases[] = {
        {"UTF-8, no declaration", utf8, body},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + utf8, body},
        {"UTF-8 declared in capitals", "<?xml version='1.0' encoding='UTF-8'?>\n" + utf8, body},
        {"byte-order mark beats a Latin-1 declaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + utf8,
         body},
        {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body.toLatin1(),
         QString(body).replace(QStringLiteral("\u20ac"), QStringLiteral("?"))},
        {"no UTF-8 and nothing declared: Latin-1", QString(body).remove(QChar(0x20ac)).toLatin1(),
         QString(body).remove(QChar(0x20ac))},
        {"UTF-16 without a mark", QByteArray(reinterpret_cast<const char*>(body.utf16()), body.size() * 2), body},
    };
    for (const auto& c : cases) {
        TBibleXmlDocument fromBytes;
        // The bytes take whichever decoding path their form selects, and the result is compared
        // with the expected text parsed directly.
        fromBytes.LoadFromBytes(c.Bytes);
        TBibleXmlDocument fromText;
        fromText.LoadFromText(c.Text);
        EXPECT_EQ(dump(fromBytes), dump(fromText)) << c.Case;
        // Checked separately because two empty trees, or two trees decoded wrongly in the same
        // way, would also compare equal.
        EXPECT_TRUE(dump(fromBytes).contains(QStringLiteral("Gr\u00fc\u00df"))) << c.Case;
    }
}
