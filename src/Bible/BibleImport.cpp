/*
 * Turns XML Bibles into module lines and hands them to the Bible list for saving. Three importers
 * build the same layout: header tags, "---", one line per book, "---", then the verse lines, each
 * a six-character code followed by the text and sorted by that code. TQVRawBible and
 * ImportXmlBible walk a parsed document tree and take book names from the resource tables when the
 * XML lacks them. TXmmImport instead receives parse events whose handlers share the current book,
 * chapter, verse, number and text fields. Every importer asks TBibles::ConfirmReplace before
 * SaveBible and returns false when replacement is refused.
 */
#include "Bible/BibleImport.h"

#include "Bible/BibleBooks.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"
#include "Units/NumberConversions.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"

#include <algorithm>

// The book-name tables are resources of this library; a static library's resources must be
// initialised by name, outside every namespace.
static void InitImportBookResources()
{
    Q_INIT_RESOURCE(BibleBooks);
}

namespace {

// Separates a book's name from its abbreviations in the book lines these importers write.
constexpr QChar SectionDot(0x00B7);

// An integer literal (digits of other scripts folded), else the default; also for a literal
// beyond 64 bits.
qint64 IntegerOr(const QString& text, qint64 defaultValue)
{
    const QString folded = FoldDigits(text);
    int64_t value = 0;
    // Text that is no integer, or one beyond 64 bits, gives the default, so callers pass -1 to
    // mean missing or invalid.
    if (!IsIntegerString(folded) || !TryStrToInt64Ex(folded, value))
        return defaultValue;
    return value;
}

QString VersePrefix(qint64 book, qint64 chapter, qint64 verse)
{
    // Callers check FitsCode first, so each part becomes exactly two digits: book 43, chapter 3
    // and verse 16 give "2B0310".
    return BibleHex2(int(book)) + BibleHex2(int(chapter)) + BibleHex2(int(verse));
}

bool FitsCode(qint64 book, qint64 chapter, qint64 verse)
{
    // Book 0 is excluded because code book "00" is never valid, while chapter and verse 0 are
    // allowed; 255 is the largest value two hex digits hold.
    return book >= 1 && book <= 255 && chapter >= 0 && chapter <= 255 && verse >= 0 && verse <= 255;
}

QString RangeMessage(const QString& bookName, qint64 book, qint64 chapter, qint64 verse)
{
    return QStringLiteral("Number out of range 0-255 (Book %1 (%2), Chapter %3, Verse %4)")
        .arg(bookName)
        .arg(book)
        .arg(chapter)
        .arg(verse);
}

QString WithoutLineBreaks(QString text)
{
    // Only CR and LF are removed; unlike VerseLine, runs of spaces are kept.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The module line of a verse: runs of spaces become one space, then line breaks go, so that a
// space on each side of a line break stays two spaces. One pass instead of replacing until no
// double space is left: the import does this for every verse.
QString VerseLine(const QString& prefix, const QString& text)
{
    QString line;
    line.reserve(prefix.size() + text.size());
    line += prefix;
    // A default QChar is no space, so a leading run of spaces keeps one space; "a  b" gives "a b".
    QChar previous;
    for (const QChar c : text) {
        const bool repeatedSpace = c == u' ' && previous == u' ';
        previous = c;
        if (!repeatedSpace && c != u'\r' && c != u'\n')
            line += c;
    }
    return line;
}

bool IsNamed(const TBibleXmlNode& node, const char16_t* name)
{
    // Text nodes never match, and element names compare without regard to case.
    return node.IsElement() && node.Name.compare(QStringView(name), Qt::CaseInsensitive) == 0;
}

bool SameText(const QString& a, const char16_t* b) { return a.compare(QStringView(b), Qt::CaseInsensitive) == 0; }

} // namespace

QStringList LoadBibleBookRows(const QString& resourceName)
{
    InitImportBookResources();
    TBytesStream stream(Ui::LoadResource(Ui::RT_RCDATA, resourceName));
    QStringList lines;
    LoadStringsDetectEncoding(lines, stream);
    return lines;
}

QString GetVerseText(const TBibleXmlNode& node)
{
    QString text;
    // A text node or a VERS or STYLE element contributes its own value; any other element is left
    // out together with everything it contains.
    if (!node.IsElement() || IsNamed(node, u"VERS") || IsNamed(node, u"STYLE"))
        text = node.Value;
    for (const auto& child : node.Children) {
        if (!child->IsElement() || IsNamed(*child, u"VERS") || IsNamed(*child, u"STYLE"))
            text += GetVerseText(*child);
    }
    return text;
}

QString ModuleFileNameFor(const QString& sourceName)
{
    QString base = SafeModuleFileName(sourceName);
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 is no extension separator, so only a real last extension is replaced by
    // ".bib".
    if (dot > 0)
        base.truncate(dot);
    return SafeModuleFileName(base + QStringLiteral(".bib"));
}

void SortVerseLines(QStringList& lines)
{
    // Only the six-character code decides. Because codes are fixed width with upper-case digits,
    // text order equals book, chapter, verse order, and the stable sort keeps duplicate codes in
    // their input order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return QStringView(a).left(6) < QStringView(b).left(6); });
}

// --- TQVRawBible ---

TQVRawBible::TQVRawBible() { LoadDefaultBookNames(QStringLiteral("BibleBooks_DE_EN")); }

TQVRawBible::~TQVRawBible() = default;

void TQVRawBible::LoadDefaultBookNames(const QString& resourceName)
{
    // Rows are indexed by standard book number; ReadFromXMLZefania picks them by the bnumber
    // attribute.
    FDefaultBookNames = LoadBibleBookRows(resourceName);
}

bool TQVRawBible::ImportFromXML(TBibles& bibles, const TBibleXmlDocument& document, const QString& name)
{
    // A fresh importer is used for each call, so names and verses of an earlier import never carry
    // over.
    TQVRawBible raw;
    // A document of another kind is no Bible: nothing is written for it.
    raw.ReadFromXMLZefania(document);
    return raw.WriteBible(bibles, name);
}

bool TQVRawBible::ImportFromXML(TBibles& bibles, TStream& stream, const QString& name)
{
    TBibleXmlDocument document;
    document.LoadFromBytes(ReadXmlStream(stream));
    return ImportFromXML(bibles, document, name);
}

void TQVRawBible::ReadFromXMLZefania(const TBibleXmlDocument& document)
{
    // Book names and verses of a former read are cleared. Identifier and language are overwritten
    // only when an INFORMATION element exists.
    FBookNames.clear();
    FText.clear();
    const TBibleXmlNode* root = document.Root();
    if (!root)
        throw EBibleImportException(QStringLiteral("Root empty"));
    if (!SameText(root->Name, u"XMLBIBLE"))
        throw EBibleImportException(QStringLiteral("Expected root XMLBIBLE"));
    FBibleName = root->AttributeByName(QStringLiteral("biblename"));
    FBibleVersion = root->AttributeByName(QStringLiteral("version"));
    FBibleRevision = root->AttributeByName(QStringLiteral("revision"));
    FBibleCopyright = FBibleName;
    // An INFORMATION element without "identifier" or "language" leaves that value empty.
    if (const TBibleXmlNode* info = root->FindNode(QStringLiteral("INFORMATION"))) {
        FIdentifier = info->ChildText(QStringLiteral("identifier"));
        FLanguage = info->ChildText(QStringLiteral("language"));
    }
    // The language picks the book-name table; when nothing matches, the table loaded before stays
    // in use.
    if (SameText(FLanguage, u"CHI"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_CN"));
    else if (SameText(FLanguage, u"NL"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_NL"));
    else if (SameText(FLanguage, u"ROU"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_ROU"));
    else if (SameText(FLanguage, u"HUN"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_HU"));
    else if (SameText(FLanguage, u"RUS"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_RU"));
    else if (SameText(FBibleName, u"Ukrainian Version XML"))
        LoadDefaultBookNames(QStringLiteral("BibleBooks_UA"));
    // For these languages the table's names replace those of the XML. For the others, including
    // the ROU and Ukrainian tables, the table only fills an empty bname or bsname.
    const bool tableNames = SameText(FLanguage, u"HUN") || SameText(FLanguage, u"CHI") || SameText(FLanguage, u"NL")
        || SameText(FLanguage, u"RUS");

    // book counts BIBLEBOOK elements. It is the book's position in the module and the number
    // written into codes, while bnumber only picks the table row.
    int book = 0;
    for (const auto& bookNode : root->Children) {
        if (!IsNamed(*bookNode, u"BIBLEBOOK"))
            continue;
        ++book;
        const qint64 standard = IntegerOr(bookNode->AttributeByName(QStringLiteral("bnumber")), -1);
        // -1 stands both for "missing" and for a literal -1; other negative values fail the range
        // check below.
        if (standard == -1)
            throw EBibleImportException(QStringLiteral("missing or invalid BIBLEBOOK Attribute bnumber"));
        QString shortName = bookNode->AttributeByName(QStringLiteral("bsname"));
        QString name = bookNode->AttributeByName(QStringLiteral("bname"));
        if (standard < 0 || standard >= FDefaultBookNames.size())
            throw EBibleImportException(QStringLiteral("List index out of bounds (%1)").arg(standard));
        // A row reads "number=abbreviations/name"; FetchToken drops the number, leaving
        // abbreviations with what follows "=".
        const QStringList parts = SplitStringTokens(FDefaultBookNames.at(int(standard)), QLatin1Char('/'));
        if (parts.size() >= 2) {
            QString abbreviations = parts.at(0);
            FetchToken(abbreviations, QLatin1Char('='));
            if (shortName.isEmpty() || tableNames)
                shortName = abbreviations;
            if (name.isEmpty() || tableNames)
                name = parts.at(1);
        }
        // Standard 43 with name N and abbreviations S gives the book line "43=N·S·".
        FBookNames.append(QString::number(standard) + QLatin1Char('=') + name + SectionDot + shortName + SectionDot);
        for (const auto& chapterNode : bookNode->Children) {
            if (!IsNamed(*chapterNode, u"CHAPTER"))
                continue;
            const qint64 chapter = IntegerOr(chapterNode->AttributeByName(QStringLiteral("cnumber")), -1);
            // Chapter 0 is accepted here and by FitsCode; only a missing or negative number fails.
            if (chapter < 0)
                throw EBibleImportException(
                    QStringLiteral("missing or invalid CHAPTER Attribute cnumber (Book %1 (%2), Chapter %3)")
                        .arg(name)
                        .arg(book)
                        .arg(chapter));
            for (const auto& verseNode : chapterNode->Children) {
                if (!IsNamed(*verseNode, u"VERS"))
                    continue;
                const qint64 verse = IntegerOr(verseNode->AttributeByName(QStringLiteral("vnumber")), -1);
                if (verse == -1)
                    throw EBibleImportException(
                        QStringLiteral("missing or invalid VERS Attribute vnumber (Book %1 (%2), Chapter %3)")
                            .arg(name)
                            .arg(book)
                            .arg(chapter));
                // Values above 255 cannot be written as two hex digits. The exception leaves
                // ImportFromXML before WriteBible, so nothing is saved.
                if (!FitsCode(book, chapter, verse))
                    throw EBibleImportException(RangeMessage(name, book, chapter, verse));
                // FText keeps document order; sorting happens only on the copy in ModuleLines.
                FText.append(VerseLine(VersePrefix(book, chapter, verse), GetVerseText(*verseNode)));
            }
        }
    }
}

QStringList TQVRawBible::ModuleLines(bool* utf8) const
{
    // This system's ANSI code page counts as 1252: only the texts decide. The separator "·"
    // that this importer puts into every book line is no text of the Bible and does not count.
    bool marker = false;
    const QString bookTable = FBookNames.join(QStringLiteral("\r\n")).remove(SectionDot);
    const bool bookTableGerman = IsAsciiOrGermanText(bookTable);
    // Only the first 101 verse lines in document order are examined, so a character beyond them
    // cannot set the marker. A book table that is not ASCII or German text sets it on its own.
    for (int i = 0; i < std::min<qsizetype>(101, FText.size()); ++i)
        if (!bookTableGerman || !IsAsciiOrGermanText(FText.at(i))) {
            marker = true;
            break;
        }
    QStringList lines;
    // Tags with empty values are left out, so absent attributes leave no header line; the two
    // version numbers are always written.
    auto tag = [&](const char* name, const QString& value) {
        if (!value.isEmpty())
            lines.append(QLatin1String(name) + QLatin1Char('=') + value);
    };
    tag("#Version", QString::number(FFileVersion));
    tag("#ImporterVersion", QString::number(FImporterVersion));
    tag("#Name", FBibleName);
    tag("#BibleVersion", FBibleVersion);
    tag("#Revision", FBibleRevision);
    tag("#(c)", FBibleCopyright);
    tag("#Identifier", FIdentifier);
    tag("#Language", FLanguage);
    // #UTF8 records the same decision that is returned through utf8 and that WriteBible passes to
    // SaveBible.
    tag("#UTF8", marker ? QStringLiteral("True") : QStringLiteral("False"));
    lines.append(QStringLiteral("---"));
    lines.append(FBookNames);
    lines.append(QStringLiteral("---"));
    QStringList verses = FText;
    SortVerseLines(verses);
    lines.append(verses);
    // utf8 may be null when only the lines are wanted.
    if (utf8)
        *utf8 = marker;
    return lines;
}

bool TQVRawBible::WriteBible(TBibles& bibles, const QString& fileName)
{
    bool utf8 = false;
    const QStringList lines = ModuleLines(&utf8);
    const QString target = ModuleFileNameFor(fileName);
    // A refusal leaves the existing module as it was and reports false.
    if (!bibles.ConfirmReplace(FBibleName, target))
        return false;
    bibles.SaveBible(lines, target, true, utf8);
    return true;
}

// --- ImportXmlBible ---

bool ImportXmlBible(TBibles& bibles, const TBibleXmlDocument& document, const QString& name)
{
    // German rows indexed by standard book number, used only for books whose XML gives no name.
    const QStringList rows = LoadBibleBookRows(QStringLiteral("BibleBooks_DE"));
    const TBibleXmlNode* root = document.Root();
    // The root name is compared without regard to case, but BIBLEBOOK, CHAPTER and VERS below must
    // match exactly.
    if (!root || !SameText(root->Name, u"XMLBIBLE"))
        throw EXmlImportException(QStringLiteral("Node XMLBIBLE not found"));
    QStringList lines;
    const QString moduleName = ReplaceTextCF(root->AttributeByName(QStringLiteral("biblename")), QStringLiteral(" XML"), QString());
    auto tag = [&](const char* tagName, const QString& value) {
        if (!value.isEmpty())
            lines.append(QLatin1String(tagName) + QLatin1Char('=') + value);
    };
    tag("#Version", QStringLiteral("1"));
    tag("#Name", moduleName);
    tag("#BibleVersion", root->AttributeByName(QStringLiteral("version")));
    tag("#Revision", root->AttributeByName(QStringLiteral("revision")));
    tag("#(c)", moduleName);
    lines.append(QStringLiteral("---"));
    // Only the presence of children is checked; a root with children but no BIBLEBOOK gives a
    // module without books or verses.
    if (root->Children.empty())
        throw EXmlImportException(QStringLiteral("BIBLEBOOK expected"));
    QStringList verses;
    int counter = 0;
    for (const auto& bookNode : root->Children) {
        if (!bookNode->IsElement() || bookNode->Name != u"BIBLEBOOK")
            continue;
        QString bookName = bookNode->AttributeByName(QStringLiteral("bname"));
        // counter advances only for books that have attributes, and verses take their book number
        // from it. Verses of a BIBLEBOOK without attributes therefore get the preceding book's
        // number, or 0 before any book, which FitsCode rejects.
        if (!bookNode->Attributes.empty()) {
            ++counter;
            // bnumber picks the table row; without it the book's position is used.
            const qint64 standard = bookNode->HasAttribute(QStringLiteral("bnumber"))
                ? StrToIntFolded(bookNode->AttributeByName(QStringLiteral("bnumber")))
                : counter;
            QString line = bookName;
            if (bookNode->HasAttribute(QStringLiteral("bsname")))
                line += SectionDot + bookNode->AttributeByName(QStringLiteral("bsname"));
            // The table is consulted only when the XML gives neither bname nor bsname. The row
            // then yields "number=name·first abbreviation", the abbreviations cut at the first
            // comma.
            if ((line.isEmpty() || line == QString(SectionDot)) && standard >= 0 && standard < rows.size()) {
                const QStringList parts = SplitStringTokens(rows.at(int(standard)), QLatin1Char('/'));
                if (parts.size() == 2) {
                    QString abbreviations = parts.at(0);
                    const QString number = FetchToken(abbreviations, QLatin1Char('='));
                    line = number + QLatin1Char('=') + parts.at(1) + SectionDot + CopyBeforeChar(abbreviations, QLatin1Char(','));
                    // bookName then names the book in range errors.
                    bookName = parts.at(1);
                }
            }
            lines.append(line);
        }
        for (const auto& chapterNode : bookNode->Children) {
            if (!chapterNode->IsElement() || chapterNode->Name != u"CHAPTER")
                continue;
            qint64 chapter = 0;
            if (chapterNode->HasAttribute(QStringLiteral("cnumber")))
                chapter = StrToIntFolded(chapterNode->AttributeByName(QStringLiteral("cnumber")));
            // A missing cnumber leaves 0 and fails the same way as cnumber 0.
            if (chapter == 0)
                throw EXmlImportException(QStringLiteral("missing or invalid CHAPTER Attribute cname"));
            for (const auto& verseNode : chapterNode->Children) {
                if (!verseNode->IsElement() || verseNode->Name != u"VERS")
                    continue;
                qint64 verse = -1;
                if (verseNode->HasAttribute(QStringLiteral("vnumber")))
                    verse = StrToIntFolded(verseNode->AttributeByName(QStringLiteral("vnumber")));
                // Only a missing vnumber or the value -1 fails here; other negative values fail at
                // FitsCode.
                if (verse == -1)
                    throw EXmlImportException(QStringLiteral("missing VERS attribute cverse"));
                // A VERS without children has no text and writes no line.
                if (verseNode->Children.empty())
                    continue;
                if (!FitsCode(counter, chapter, verse))
                    throw EXmlImportException(RangeMessage(bookName, counter, chapter, verse));
                QString text;
                // Only direct children's values are joined, so deeper text is not included, and
                // runs of spaces are kept.
                for (const auto& part : verseNode->Children)
                    text += part->Value;
                verses.append(VersePrefix(counter, chapter, verse) + WithoutLineBreaks(text));
            }
        }
    }
    SortVerseLines(verses);
    lines.append(QStringLiteral("---"));
    lines.append(verses);
    const QString target = ModuleFileNameFor(name);
    if (!bibles.ConfirmReplace(moduleName, target))
        return false;
    // Saved with utf8 false, whereas the other importers decide the flag or set it.
    bibles.SaveBible(lines, target, true, false);
    return true;
}

// --- TXmmImport ---

namespace {
struct TXmmName {
    const char16_t* Abbreviation;
    const char16_t* Name;
};
constexpr TXmmName XmmNames[] = {
    {u"amp", u"Amplified Bible"},
    {u"ESV", u"English Standard Version"},
    {u"KJV", u"King James Version"},
    {u"LBLA", u"La Biblia de las Américas"},
    {u"MSG", u"The Message"},
    {u"NIV", u"New International Version"},
    {u"NKJV", u"New King James Version"},
    {u"NLT", u"New Living Translation"},
    {u"NVI", u"Nueva Versión Internacional"},
    {u"PRT-IBS", u"Portuguese from IBS"},
    {u"SVL", u"Levande Bibeln"},
};
} // namespace

QString TXmmImport::ModuleNameFor(const QString& fileName)
{
    const QString name = CopyBeforeChar(SafeModuleFileName(fileName), QLatin1Char('.'));
    // The file's name before its first dot is compared with the abbreviations in any case. A match
    // gives the full name, which then also names the ".bib" file.
    for (const TXmmName& row : XmmNames)
        if (SameText(name, row.Abbreviation))
            return QString::fromUtf16(row.Name);
    return name;
}

bool TXmmImport::Import(TBibles& bibles, TStream& stream, const QString& fileName)
{
    TXmmImport importer;
    return importer.ImportStream(bibles, stream, fileName);
}

bool TXmmImport::ImportStream(TBibles& bibles, TStream& stream, const QString& fileName)
{
    // Decoded as declared (UTF-8 falling back to ISO-8859-1 only for bytes that are no UTF-8);
    // an input too short to hold a declaration goes to the parser as it is.
    const QString text = DecodeXmlBytes(ReadXmlStream(stream));
    const QString moduleName = ModuleNameFor(fileName);
    // Per-import state is reset so one object can import again; FNumber and FBookName keep their
    // former values.
    FSL.clear();
    FBooks.clear();
    FVerses.clear();
    // The header already ends with "---"; the book lines and a second "---" are appended after
    // parsing.
    FSL << QStringLiteral("#Version=1") << QStringLiteral("#Name=") + moduleName << QStringLiteral("#(c)=") + moduleName
        << QStringLiteral("---");
    FBook = 0;
    FChapter = 0;
    FVerse = 0;
    FElement = TElement::None;
    TBibleXmlEvents events;
    events.StartElement = [this](const QString& name) { DoStartElement(name); };
    events.Attribute = [this](const QString& name, const QString& value) { DoAttribute(name, value); };
    events.CharData = [this](const QString& t) { DoCharData(t); };
    events.EndElement = [this](const QString& name) { DoEndElement(name); };
    try {
        ParseBibleXmlEvents(text, events);
    } catch (const EBibleXmlError& e) {
        throw EXmlImportException(e.Message());
    }
    SortVerseLines(FVerses);
    FSL.append(FBooks);
    FSL.append(QStringLiteral("---"));
    FSL.append(FVerses);
    const QString target = SafeModuleFileName(moduleName + QStringLiteral(".bib"));
    if (!bibles.ConfirmReplace(moduleName, target))
        return false;
    // For this format utf8 is always true.
    bibles.SaveBible(FSL, target, true, true);
    return true;
}

void TXmmImport::DoAttribute(const QString& name, const QString& value)
{
    // FNumber changes only on an "n" attribute, so an element without one gets the last number
    // read; an unreadable "n" gives -1.
    if (name == u"n")
        FNumber = IntegerOr(value, -1);
    // While FNumber is -1, every attribute value, that of "n" included, becomes the book name that
    // the next "b" element records.
    if (FNumber == -1)
        FBookName = value;
}

void TXmmImport::DoStartElement(const QString& name)
{
    // Book lines are the plain names, without number or abbreviations. FBook counts books from 1
    // and is the book number in the codes.
    if (name == u"b") {
        FElement = TElement::BibleBook;
        FBooks.append(FBookName);
        ++FBook;
    } else if (name == u"c") {
        FElement = TElement::Chapter;
        FChapter = FNumber;
    } else if (name == u"v") {
        FElement = TElement::Verse;
        FVerse = FNumber;
        // Each verse's text starts empty. FElement stays Verse after a verse ends, so text between
        // verses is collected but cleared by the next "v".
        FCurLine.clear();
    }
}

void TXmmImport::DoCharData(const QString& text)
{
    if (FElement == TElement::Verse)
        FCurLine += text;
}

void TXmmImport::DoEndElement(const QString& name)
{
    if (name == u"br") {
        // A line break becomes a literal "<br>", so the verse stays one module line.
        FCurLine += QStringLiteral("<br>");
    } else if (name == u"v") {
        // The check runs at the verse's end, and the error names the last book read.
        if (!FitsCode(FBook, FChapter, FVerse))
            throw EXmlImportException(RangeMessage(FBooks.isEmpty() ? QString() : FBooks.last(), FBook, FChapter, FVerse));
        // A line break inside the text would split the module line.
        FVerses.append(VersePrefix(FBook, FChapter, FVerse) + WithoutLineBreaks(FCurLine));
    }
}
