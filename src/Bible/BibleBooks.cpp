/*
 * Implements the verse-code arithmetic, the program-wide book-name table and the special-code
 * lookup declared in the header. BibleHexValue reads and BibleHex2 writes the two-character
 * hexadecimal fields of a code. AssignFromCode turns a code into the same decimal texts that
 * AddFromString stores, so Match can compare a computed code with each definition field by field.
 * The book-name table sits behind one function-local pointer that InitBibleBookNames creates,
 * DoneBibleBookNames frees and GetBibleBookNames requires.
 */
#include "Bible/BibleBooks.h"

#include "Core/IniData.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"
#include "Units/NumberConversions.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"

// The book-name tables are Qt resources of this library; a static library's resources must be
// initialised by name, outside every namespace.
static void InitBibleBookResources()
{
    Q_INIT_RESOURCE(BibleBooks);
}

namespace {
int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

std::unique_ptr<TBibleBookNames>& BookNamesInstance()
{
    // Created empty on the first call; every table function below reaches the table through this
    // one reference.
    static std::unique_ptr<TBibleBookNames> instance;
    return instance;
}

// A decimal number of a special code or typed passage; text that is no integer reads as 0.
int DecimalValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Ten or more digits could exceed the int range, so such texts read as 0, as blank ones do.
    if (trimmed.isEmpty() || trimmed.size() > 9)
        return 0;
    return int(StrToIntDefFolded(trimmed, 0));
}
} // namespace

int BibleHexValue(QStringView twoChars)
{
    QString text = twoChars.toString();
    // Digits are folded only when some character lies outside ASCII, so plain codes skip
    // FoldDigits.
    bool plain = true;
    for (QChar c : text)
        plain = plain && c.unicode() < 128;
    if (!plain)
        text = FoldDigits(text);
    int value = 0;
    // Digits accumulate most significant first: "2B" gives 2*16 + 11 = 43. Any non-hex character
    // makes the whole value 0, and an empty view gives 0 because the loop never runs.
    for (QChar c : text) {
        const int d = HexDigit(c);
        if (d < 0)
            return 0;
        value = value * 16 + d;
    }
    return value;
}

QString BibleHex2(int value)
{
    // Examples: 10 gives "0A" and 43 gives "2B".
    return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// --- TBibleBookNames ---

void TBibleBookNames::LoadLanguage(const QString& resourceName)
{
    // The old names are dropped first, so a failing resource or line leaves the table empty or
    // holding only the lines before it.
    FBookNames.clear();
    InitBibleBookResources();
    TBytesStream stream(Ui::LoadResource(Ui::RT_RCDATA, resourceName));
    QStringList lines;
    LoadStringsDetectEncoding(lines, stream);
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('/'));
        if (parts.size() != 2)
            throw EAssertionFailed(QStringLiteral("Book-name table %1: line \"%2\" has %3 parts")
                                       .arg(resourceName, line).arg(parts.size()));
        // Only the full name after "/" is kept; the row index is the line's position in the
        // resource, not the number before "=".
        FBookNames.append(parts.at(1));
    }
}

QString TBibleBookNames::BookName(int index) const
{
    if (index >= 0 && index < FBookNames.size())
        return FBookNames.at(index);
    return FBookNames.isEmpty() ? QString() : FBookNames.at(0);
}

void InitBibleBookNames()
{
    // A second call keeps the existing table and the names already loaded into it.
    if (!BookNamesInstance())
        BookNamesInstance() = std::make_unique<TBibleBookNames>();
}

void DoneBibleBookNames()
{
    BookNamesInstance().reset();
}

bool BibleBookNamesExist()
{
    return BookNamesInstance() != nullptr;
}

TBibleBookNames& GetBibleBookNames()
{
    RtlAssert(BookNamesInstance() != nullptr, QStringLiteral("The Bible book names do not exist"));
    return *BookNamesInstance();
}

// --- TBibleBook ---

QString TBibleBook::DisplayName() const
{
    const TIniData* ini = IniData();
    if (ini && ini->BibleCaptionLang == QLatin1String("biblemodule") && !FDescription.isEmpty())
        return FDescription;
    if (FBookID != 0 && BibleBookNamesExist())
        return GetBibleBookNames().BookName(FBookID);
    return FDescription;
}

QString TBibleBookCollection::FindName(int nr) const
{
    const TBibleBook* book = FindNr(nr);
    return book ? book->DisplayName() : QString();
}

TBibleBook* TBibleBookCollection::FindNr(int nr) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FNr == nr)
            return Items(i);
    return nullptr;
}

// --- special codes ---

void TSpecialCodesItem::AssignFromCode(const QString& code)
{
    const QStringView view(code);
    // Characters 0-1 are the book, 2-3 the chapter and 4-5 the verse, and a short code gives empty
    // views that read as 0. Example: "2B0310" gives book "43", chapter "3" and verse "16".
    FBookNr = QString::number(BibleHexValue(view.mid(0, 2)));
    const QStringView chapter = view.mid(2, 2);
    if (!chapter.isEmpty() && chapter.front() == QChar(0x00A7))
        FChapterNr = chapter.mid(1).toString();
    else
        FChapterNr = QString::number(BibleHexValue(chapter));
    // A "#" anywhere in the code makes the verse "0", whatever characters 4-5 hold.
    FVerseNr = code.contains(QLatin1Char('#')) ? QStringLiteral("0") : QString::number(BibleHexValue(view.mid(4, 2)));
    FSubVerse.clear();
    FCode.clear();
}

void TSpecialCodesItem::VerseRange(int& from, int& to) const
{
    const qsizetype first = FVerseNr.indexOf(QLatin1Char('-'));
    if (first < 0) {
        from = to = DecimalValue(FVerseNr);
        return;
    }
    from = DecimalValue(FVerseNr.left(first));
    to = DecimalValue(FVerseNr.mid(FVerseNr.lastIndexOf(QLatin1Char('-')) + 1));
}

void TSpecialCodesCollection::AddFromString(const QString& definition)
{
    const QStringList parts = definition.split(QLatin1Char('/'));
    if (parts.size() != 5)
        return;
    TSpecialCodesItem* item = Add();
    item->FCode = parts.at(0);
    item->FBookNr = parts.at(1);
    item->FChapterNr = parts.at(2);
    item->FVerseNr = parts.at(3);
    item->FSubVerse = parts.at(4);
}

TSpecialCodesItem* TSpecialCodesCollection::FindCode(const QString& code) const
{
    if (Count() == 0)
        return nullptr;
    const QString upper = code.toUpper();
    // Searching from the end lets a later definition with the same code win. The comparison is
    // exact, so only items whose FCode is stored in upper case can match.
    for (int i = Count() - 1; i >= 0; --i)
        if (Items(i)->FCode == upper)
            return Items(i);
    return nullptr;
}

TSpecialCodesItem* TSpecialCodesCollection::Match(const QString& code) const
{
    if (Count() == 0)
        return nullptr;
    if (TSpecialCodesItem* item = FindCode(code))
        return item;
    // The probe's suffix is empty, so only items without a suffix pass the comparison below.
    TSpecialCodesItem probe;
    probe.AssignFromCode(code);
    const int verse = DecimalValue(probe.FVerseNr);
    for (int i = 0; i < Count(); ++i) {
        TSpecialCodesItem* item = Items(i);
        if (item->FBookNr.compare(probe.FBookNr, Qt::CaseInsensitive) != 0
            || item->FChapterNr.compare(probe.FChapterNr, Qt::CaseInsensitive) != 0
            || item->FSubVerse.compare(probe.FSubVerse, Qt::CaseInsensitive) != 0)
            continue;
        // A single verse is compared as text and a range numerically: an item verse of "1-3" takes
        // code verse 2.
        if (!item->FVerseNr.contains(QLatin1Char('-'))) {
            if (item->FVerseNr.compare(probe.FVerseNr, Qt::CaseInsensitive) == 0)
                return item;
            continue;
        }
        int from = 0, to = 0;
        item->VerseRange(from, to);
        if (verse >= from && verse <= to)
            return item;
    }
    return nullptr;
}

bool IsValidBibleCode(const QString& code)
{
    for (QChar c : code) {
        const char16_t u = c.unicode();
        const bool ok = u == '#' || u == '.' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F')
                        || (u >= 'a' && u <= 'f') || u == 0x00A7;
        if (!ok)
            return false;
    }
    return true;
}
