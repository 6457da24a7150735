/*
 * Reads a Bible module: TBlowfishCipher deciphers the bytes under ModuleKey(), LoadFromBytes
 * decodes them by their byte-order mark into lines, and ParseLines splits those lines at "---"
 * markers into header key=value lines, one line per book, and the verse lines from FBibleStart on.
 * Each verse line is reached through its six-character key of book, chapter and verse pairs by
 * FindVerseLine, which the navigation, range and chapter methods all rely on. Typed passages go
 * the other way: MultiPassageToCode normalizes separators and gets the first code from
 * SinglePassageToCode, giving codes joined by "+" or range signs that GetRange turns into verses
 * and Code2Text back into readable text.
 */
#include "Bible/Bible.h"

#include "Bible/BibleModuleKey.h"
#include "Bible/BlowfishCipher.h"
#include "Core/IniData.h"
#include "Platform/Rtl/Streams.h"
#include "Units/NumberConversions.h"
#include "Units/TextEncodings.h"
#include "Units/TextUtils.h"

#include <QFile>
#include <QRandomGenerator>

// Returned by Code2Text instead of any text when the first code's book pair is not among the
// module's books.
const QString rsBookNotAvailable = QStringLiteral("Book doesn't exist.");
// Returned by Code2Text, discarding the text built so far, when a later code names a different
// book from the code before it.
const QString rsInvalidRequest = QStringLiteral("Invalid request.");

namespace {
constexpr QChar SectionDot(0x00B7);  // separates name and abbreviations in book lines
constexpr QChar ChapterMark(0x00A7); // "§": a lettered chapter
constexpr QChar RangeDash(0x2013);   // "–": a range sign like "-"

// True for a code holding "#" or "§"; FindVerseLine then orders such codes through
// CompareSpecialCodes instead of by their verse pair.
bool IsSpecial(QStringView code)
{
    return code.contains(QLatin1Char('#')) || code.contains(ChapterMark);
}

// Length of the shared leading run: "010203" and "010305" share "010", giving 3. FindVerseLine's
// last fallback compares keys by it.
int CommonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a.at(i) == b.at(i))
        ++i;
    return int(i);
}

bool IsRangeSign(QChar c) { return c == QLatin1Char('-') || c == RangeDash; }
bool IsListOrRangeSign(QChar c) { return c == QLatin1Char('+') || IsRangeSign(c); }
// Only "0" to "9"; MultiPassageToCode applies it after FoldDigits, so digits of other scripts are
// kept too.
bool IsAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A typed number (digits of other scripts folded); no number reads as 0, a very long one as a
// value that every bound refuses.
int TypedNumber(const QString& text)
{
    // Empty text reads as 0, which SinglePassageToCode takes as a missing chapter or verse.
    if (text.isEmpty())
        return 0;
    // Ten or more characters give 1 << 30 = 1073741824, above the 256 limit the passage parsers
    // check; ParseLines turns it into book ID 0.
    if (text.size() > 9)
        return 1 << 30;
    // Text that does not parse also reads as 0, the default passed here.
    return int(StrToIntDefFolded(text, 0));
}

// Drops spaces and periods, so "1. Kor" becomes "1Kor"; Book2Number compares typed names with
// abbreviations and display names in this form.
QString RemoveBlanksAndStops(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('.'))
            result += c;
    return result;
}
} // namespace

// German only when ini data exists and its language is "Deutsch" in any letter case;
// MultiPassageToCode and Code2Text switch their separators on it.
bool BibleGermanInterface()
{
    const TIniData* ini = IniData();
    return ini && ini->Language.compare(QLatin1String("Deutsch"), Qt::CaseInsensitive) == 0;
}

// --- TBibleText ---

void TBibleText::LoadFromStream(TStream& stream)
{
    // Takes every byte from the stream's current position to its end.
    LoadFromBytes(stream.ReadBytes(stream.Remaining()));
}

void TBibleText::LoadFromBytes(const QByteArray& bytes)
{
    // Reset first, so input of fewer than 3 bytes leaves no lines and FWide false; a lone two-byte
    // UTF-16 mark ends up there too.
    FLines.clear();
    FWide = false;
    if (bytes.size() < 3)
        return;
    QString text;
    // A byte-order mark selects UTF-8, UTF-16 little or UTF-16 big endian and is dropped, and
    // FWide records that one was present; text without a mark is read as Windows-1252.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
        FWide = true;
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = DecodeText(bytes.mid(2), CodePage::UTF16LE);
        FWide = true;
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = DecodeText(bytes.mid(2), CodePage::UTF16BE);
        FWide = true;
    } else {
        text = DecodeText(bytes, CodePage::Windows1252);
    }
    FLines = SplitTextLines(text);
}

// --- TBible: loading ---

TBible::TBible(const QString& fileName) : FFileName(fileName)
{
    // Opened read-only, refusing other writers while open; the whole file is read at once.
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    Load(file.ReadBytes(file.Size()));
}

TBible::TBible(const QByteArray& enciphered, const QString& fileName) : FFileName(fileName)
{
    // fileName only names the module here; nothing is read from disk.
    Load(enciphered);
}

TBible::~TBible() = default;

void TBible::Load(const QByteArray& enciphered)
{
    // Same cipher and key as EncipherPlain, so bytes made there decipher here. ParseLines adds to
    // the header, book and special-code lists without clearing them first.
    TBlowfishCipher cipher;
    cipher.SetKey(ModuleKey());
    FText.LoadFromBytes(cipher.Decipher(enciphered));
    ParseLines();
}

QByteArray TBible::EncipherPlain(const QByteArray& plain)
{
    TBlowfishCipher cipher;
    cipher.SetKey(ModuleKey());
    return cipher.Encipher(plain);
}

QByteArray TBible::EncipherLines(const QStringList& lines)
{
    // The UTF-8 mark sends the bytes through LoadFromBytes's UTF-8 branch when read back; every
    // line, the last included, ends in CR LF.
    QByteArray plain("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        plain += line.toUtf8();
        plain += "\r\n";
    }
    return EncipherPlain(plain);
}

void TBible::ParseLines()
{
    // Section 0 is the header and section 1 the book lines; the second "---" sets FBibleStart to
    // the line after it and ends the scan. With fewer than two markers FBibleStart keeps the value
    // it had.
    int section = 0;
    for (int i = 0; i < FText.Count(); ++i) {
        const QString& line = FText.GetStrings(i);
        if (line == QLatin1String("---")) {
            ++section;
            if (section == 1) {
                FBooksInfoStart = i + 1;
            } else {
                FBibleStart = i + 1;
                break;
            }
            continue;
        }
        if (section == 0) {
            FHeader.append(line);
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                const QString tag = line.left(eq).toLower();
                // Tags are lower-cased and the first line with a tag wins; lines without "=" stay
                // only in FHeader.
                if (!FHeaderValues.contains(tag))
                    FHeaderValues.insert(tag, line.mid(eq + 1));
            }
            continue;
        }
        // Every book line adds a book, even one whose text turns out empty; position is its
        // 1-based place in the list and becomes FNr.
        TBibleBook* book = FBooksInfo.Add();
        const int position = FBooksInfo.Count();
        QString rest = line;
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        // A prefix such as "70=" gives ID 70; a non-number or an overlong number gives 0, and a
        // line without "=" takes its position as ID.
        if (eq >= 0) {
            book->FBookID = TypedNumber(rest.left(eq).trimmed());
            if (book->FBookID >= (1 << 30))
                book->FBookID = 0;
            rest = rest.mid(eq + 1);
        } else {
            book->FBookID = position;
        }
        book->FNr = position;
        // A trailing dot is dropped so it yields no empty abbreviation. "Genesis·GEN·GN" gives
        // description "Genesis" with abbreviations GEN and GN; a lone "Genesis" becomes its own
        // abbreviation GENESIS.
        if (rest.endsWith(SectionDot))
            rest.chop(1);
        if (rest.isEmpty())
            continue;
        const QStringList parts = rest.split(SectionDot);
        book->FDescription = parts.at(0);
        if (parts.size() == 1) {
            book->FShort.append(parts.at(0).toUpper());
        } else {
            for (qsizetype p = 1; p < parts.size(); ++p)
                book->FShort.append(parts.at(p).toUpper());
        }
    }
    // Definitions come from header tags #SpecialCode0, #SpecialCode1 and onward; HeaderValue
    // lower-cases the tag so it matches the stored keys.
    const int count = TypedNumber(HeaderValue(QStringLiteral("#SpecialCodeCount")));
    // A count beyond the header's own lines cannot name definitions that exist.
    for (int i = 0; i < count && i < FHeader.size(); ++i)
        FSpecialCodes.AddFromString(HeaderValue(QStringLiteral("#SpecialCode") + QString::number(i)));
}

QString TBible::HeaderValue(const QString& tag) const
{
    // Keys were stored lower-case, so lookup ignores case; an absent tag gives the empty string.
    return FHeaderValues.value(tag.toLower());
}

QString TBible::GetBookNames(int bookNumber) const
{
    // bookNumber is the 1-based list position; outside 1..Count() the result is the empty string.
    if (bookNumber < 1 || bookNumber > FBooksInfo.Count())
        return QString();
    return FBooksInfo.Items(bookNumber - 1)->DisplayName();
}

QString TBible::GetVirtualFileName(const QString& codes) const
{
    // "bible:" and the module name, followed by a backslash and the codes when there are any.
    QString result = QStringLiteral("bible:") + GetName();
    if (!codes.isEmpty())
        result += QLatin1Char('\\') + codes;
    return result;
}

// --- verse lookup ---

int TBible::FindVerseLine(const QString& fullCode) const
{
    // Only the first six characters count. Codes below the first verse key clamp to the first
    // verse line and codes above the last key to the last line, so a returned line is not always
    // an exact match; FirstChapter compares Key(line) itself for that reason.
    if (fullCode.size() < 6 || !HasVerses())
        return -1;
    const QStringView code = QStringView(fullCode).left(6);
    const QStringView bookPair = code.left(2);
    // Book "00" is never a verse, and "FF" stands for a book the module does not have.
    if (bookPair == QLatin1String("00") || bookPair.compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0)
        return -1;
    const int first = FBibleStart;
    const int last = LastLine();
    if (code.compare(Key(first)) < 0)
        return first;
    if (code.compare(Key(last)) > 0)
        return last;

    // One bisection over the first `length` characters of the keys: the last line it met whose
    // key equals target there, or -1; `mid` is left at the line it ended on.
    int mid = -1;
    // lo and hi only ever move to mid; once an update leaves the next midpoint equal to mid, lo
    // and hi are at most one apart and the loop returns.
    auto bisect = [&](QStringView target, qsizetype length) {
        int found = -1;
        int lo = first, hi = last;
        for (;;) {
            mid = (lo + hi) / 2;
            const int c = Key(mid).left(length).compare(target);
            if (c == 0)
                found = mid;
            if (c < 0)
                lo = mid;
            else
                hi = mid;
            if ((lo + hi) / 2 == mid)
                return found;
        }
    };
    // An exact six-character key is taken first; an equal key moves hi down, so found leans toward
    // the earliest equal line.
    if (const int result = bisect(code, code.size()); result >= 0)
        return result;

    // The chapter: the same bisection on the book and chapter pairs.
    const QStringView prefix = code.left(4);
    const int chapterLine = bisect(prefix, prefix.size());
    // Verse "00" asks for the chapter's first line and "FF" for its last, the forms GetRange
    // builds for a whole chapter.
    const bool endsFirst = code.right(2) == QLatin1String("00");
    const bool endsLast = code.right(2).compare(QLatin1String("FF"), Qt::CaseInsensitive) == 0;
    if (chapterLine >= 0) {
        int chapterFirst = chapterLine, chapterLast = chapterLine;
        // The bisection hit one line of the chapter; these loops widen it to the whole run of
        // lines sharing the book and chapter pairs.
        while (chapterFirst - 1 >= first && Key(chapterFirst - 1).left(4) == prefix)
            --chapterFirst;
        while (chapterLast + 1 <= last && Key(chapterLast + 1).left(4) == prefix)
            ++chapterLast;
        if (endsFirst)
            return chapterFirst;
        if (endsLast)
            return chapterLast;
        for (int i = chapterFirst; i <= chapterLast; ++i)
            if (Key(i) == code)
                return i;
        // A verse the translation lacks: beyond the verses the next chapter starts with, it is
        // shown as the chapter's last verse. The module's last chapter has no next chapter; its
        // own last verse stands in for the comparison.
        const int next = chapterLast + 1 <= last ? chapterLast + 1 : chapterLast;
        const QStringView nextKey = Key(next);
        bool beyond;
        if (IsSpecial(code) || IsSpecial(nextKey))
            beyond = CompareSpecialCodes(code.toString(), nextKey.toString()) > 0;
        else
            beyond = BibleHexValue(code.mid(4, 2)) > BibleHexValue(nextKey.mid(4, 2));
        if (beyond)
            return chapterLast;
    }
    // A linear scan still finds an exact key the bisections passed over; it is skipped for the 00
    // and FF chapter forms.
    if (!endsFirst && !endsLast) {
        for (int i = first; i <= last; ++i)
            if (Key(i) == code)
                return i;
    }
    // Last resort: of the line the chapter bisection ended on and the line after it, take the one
    // sharing the longer prefix with the code, and accept it only when at least the book and
    // chapter pairs agree.
    int use = mid;
    if (mid + 1 <= last && CommonPrefix(Key(mid + 1), code) > CommonPrefix(Key(mid), code))
        use = mid + 1;
    if (CommonPrefix(Key(use), code) >= 4)
        return use;
    return -1;
}

int TBible::CompareSpecialCodes(const QString& a, const QString& b) const
{
    // A code without a definition is compared through a temporary item built from the code itself.
    TSpecialCodesItem probeA, probeB;
    const TSpecialCodesItem* itemA = FSpecialCodes.FindCode(a);
    if (!itemA) {
        probeA.AssignFromCode(a);
        itemA = &probeA;
    }
    const TSpecialCodesItem* itemB = FSpecialCodes.FindCode(b);
    if (!itemB) {
        probeB.AssignFromCode(b);
        itemB = &probeB;
    }
    // A single-letter sub-verse ranks by its letter, "a" as 1 and "b" as 2; anything else ranks 0.
    auto rank = [](const TSpecialCodesItem* item) {
        return item->FSubVerse.size() == 1 ? int(item->FSubVerse.at(0).toLower().unicode()) - 96 : 0;
    };
    int a1, a2, b1, b2;
    itemA->VerseRange(a1, a2);
    itemB->VerseRange(b1, b2);
    if (a1 > a2)
        std::swap(a1, a2);
    if (b1 > b2)
        std::swap(b1, b2);
    // m is the lowest verse of both ranges and M the highest. The range that alone holds m sorts
    // first; when both hold m, the one that alone reaches M sorts first, so 5–7 against 5–6 gives
    // -1. Equal single verses, or ranges both reaching M, fall to the sub-verse rank: 5a sorts
    // before 5b.
    const int m = std::min(a1, b1);
    const int M = std::max(a2, b2);
    int order = 0;
    if (m != M) {
        const bool aHasM = a1 <= m && m <= a2, bHasm = b1 <= m && m <= b2;
        const bool aHasMax = a1 <= M && M <= a2, bHasMax = b1 <= M && M <= b2;
        if (aHasM && !bHasm)
            order = -1;
        else if (bHasm && !aHasM)
            order = 1;
        else if (aHasMax && bHasMax)
            order = 0;
        else if (aHasMax)
            order = -1;
        else if (bHasMax)
            order = 1;
    }
    if (order == 0) {
        const int ra = rank(itemA), rb = rank(itemB);
        order = ra < rb ? -1 : (ra > rb ? 1 : 0);
    }
    return order;
}

int TBible::FirstChapter(int book) const
{
    const TBibleBook* entry = FBooksInfo.FindNr(book);
    // Only the book whose ID is 70 can start at chapter 0; any other book, or a number not in the
    // list, starts at 1.
    if (!entry || entry->FBookID != 70)
        return 1;
    // Sirach may open with a prologue as chapter 0; only a line of exactly that code counts.
    const QString code = BibleHex2(book) + QStringLiteral("0001");
    // FindVerseLine may answer a nearby line, so chapter 0 counts only when the line's key is
    // exactly chapter 00, verse 01.
    const int line = FindVerseLine(code);
    return line > 0 && Key(line) == code ? 0 : 1;
}

int TBible::ChapterCount(int book) const
{
    if (!HasVerses() || FBooksInfo.Count() == 0)
        return 0;
    // The book ends where the next book's first chapter starts; the last book in the list ends at
    // the end of the text.
    int end = FText.Count();
    if (book < FBooksInfo.Items(FBooksInfo.Count() - 1)->FNr) {
        const int nextBook = book + 1;
        const int line = FindVerseLine(BibleHex2(nextBook) + (FirstChapter(nextBook) == 0 ? QStringLiteral("0000") : QStringLiteral("0100")));
        if (line >= 0)
            end = line;
    }
    const int lastVerse = end - 1;
    if (lastVerse < FBibleStart)
        return 0;
    // The chapter pair of the book's last verse line gives the count, plus one when chapter 0
    // exists: a book running from prologue 0 to chapter 51 gives 52.
    int result = BibleHexValue(Key(lastVerse).mid(2, 2));
    if (FirstChapter(book) == 0)
        ++result;
    return result;
}

QString TBible::GetNextVerseCode(const QString& codeText) const
{
    // Only the last six characters are looked up. With no line found, or the found line being the
    // last, the input comes back unchanged; otherwise the step is taken from the found line, which
    // may be a nearby one.
    const int line = FindVerseLine(codeText.right(6));
    if (line < 0 || line >= LastLine())
        return codeText;
    return Key(line + 1).toString();
}

QString TBible::GetPrevVerseCode(const QString& codeText) const
{
    const int line = FindVerseLine(codeText.right(6));
    // Same as GetNextVerseCode in the other direction; the first verse line has no previous one.
    if (line < 0 || line - 1 < FBibleStart)
        return codeText;
    return Key(line - 1).toString();
}

QString TBible::RandomCode() const
{
    if (!HasVerses() || LastLine() < FBibleStart + 1)
        return QString();
    // bounded(n) yields 0..n−1, so the line lies from FBibleStart + 1 to LastLine(); the check
    // above requires LastLine() to be past FBibleStart.
    const int line = FBibleStart + 1 + int(QRandomGenerator::global()->bounded(LastLine() - FBibleStart));
    return Key(line).toString();
}

// --- passages ---

int TBible::Book2Number(const QString& bookText) const
{
    // Answers the book's FNr, its list position, not its ID. Tries an exact abbreviation, then an
    // exact display name with blanks and periods removed, then an abbreviation prefix, then a name
    // prefix; within each step the first book in list order wins.
    if (bookText.isEmpty())
        return 0;
    const QString s = RemoveBlanksAndStops(bookText).toUpper();
    const int count = FBooksInfo.Count();
    for (int i = 0; i < count; ++i)
        for (const QString& abbreviation : FBooksInfo.Items(i)->FShort)
            if (abbreviation.compare(s, Qt::CaseInsensitive) == 0)
                return FBooksInfo.Items(i)->FNr;
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        names.append(RemoveBlanksAndStops(FBooksInfo.Items(i)->DisplayName()));
        if (names.last().compare(s, Qt::CaseInsensitive) == 0)
            return FBooksInfo.Items(i)->FNr;
    }
    // Input of only blanks and periods stops here, since an empty prefix would match the first
    // book.
    if (s.isEmpty())
        return 0;
    for (int i = 0; i < count; ++i)
        for (const QString& abbreviation : FBooksInfo.Items(i)->FShort)
            if (abbreviation.startsWith(s, Qt::CaseInsensitive))
                return FBooksInfo.Items(i)->FNr;
    for (int i = 0; i < count; ++i)
        if (names.at(i).startsWith(s, Qt::CaseInsensitive))
            return FBooksInfo.Items(i)->FNr;
    return 0;
}

QString TBible::SinglePassageToCode(const QString& passage) const
{
    // Upper-cased with spaces removed; "?" at the start or a lone digit gives no code, and a valid
    // six-character code passes through unchanged.
    QString s = passage.toUpper();
    s.remove(QLatin1Char(' '));
    if (s.isEmpty() || s.startsWith(QLatin1Char('?')))
        return QString();
    if (s.size() == 6 && IsValidCode(s))
        return s;
    if (s.size() == 1 && s.at(0).isDigit())
        return QString();

    // Leading digits belong to the book, as in "1KOR13,4": book "1KOR", chapter "13" up to the ","
    // or ":", verse "4"; the first non-digit after the verse starts the suffix.
    enum { BookDigits, Book, Chapter, Verse, Suffix } state = BookDigits;
    QString book, chapter, verse, suffix;
    for (QChar c : s) {
        bool stop = false;
        switch (state) {
        case BookDigits:
            if (!c.isDigit())
                state = Book;
            book += c;
            break;
        case Book:
            if (c.isDigit()) {
                state = Chapter;
                chapter += c;
            } else {
                book += c;
            }
            break;
        case Chapter:
            if (c == QLatin1Char(',') || c == QLatin1Char(':'))
                state = Verse;
            else
                chapter += c;
            break;
        case Verse:
            if (c.isDigit()) {
                verse += c;
            } else {
                state = Suffix;
                suffix += c;
            }
            break;
        case Suffix:
            if (c == QLatin1Char('a') || c == QLatin1Char('b'))
                suffix += c;
            else
                stop = true;
            break;
        }
        if (stop)
            break;
    }
    // Four or more chapter characters, more than three verse digits, or a value of 256 or more
    // gives no code, since each value must fit one code pair.
    if (chapter.size() >= 4 || verse.size() > 3)
        return QString();
    const int chapterNr = TypedNumber(chapter);
    const int verseNr = TypedNumber(verse);
    if (chapterNr >= 256 || verseNr >= 256 || chapterNr < 0 || verseNr < 0)
        return QString();
    const int bookNr = Book2Number(book);
    if (bookNr == 0)
        return QString();
    // A suffix selects a defined special code whose book, chapter text, verse text and sub-verse
    // all match.
    if (!suffix.isEmpty()) {
        for (int i = 0; i < FSpecialCodes.Count(); ++i) {
            const TSpecialCodesItem* item = FSpecialCodes.Items(i);
            if (TypedNumber(item->FBookNr) == bookNr && item->FChapterNr == chapter && item->FVerseNr == verse
                && item->FSubVerse.compare(suffix, Qt::CaseInsensitive) == 0)
                return item->FCode;
        }
    }
    QString code = BibleHex2(bookNr) + BibleHex2(chapterNr) + BibleHex2(verseNr);
    // A plain code that a special code matches is replaced by that code; with no verse the verse
    // pair becomes "..", a whole chapter that GetRange expands.
    if (const TSpecialCodesItem* item = FSpecialCodes.Match(code))
        code = item->FCode;
    if (verse.isEmpty())
        code = code.left(code.size() - 2) + QStringLiteral("..");
    return code;
}

QString TBible::MultiPassageToCode(const QString& passage) const
{
    QString s = passage.toUpper();
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return QString();

    // List marks. After a chapter-verse separator every later "," or "." separates list entries
    // until a "+" or ";". The part after a range sign may name its own chapter: there ":" (and
    // "," in German, where "." lists) separates the end's chapter from its verse. Chapter-verse
    // separators are written "," for the steps below.
    const bool german = BibleGermanInterface();
    bool chapterSeen = false;
    bool rangeEnd = false;
    // E.g. English "JOH3:16,18-20" becomes "JOH3,16+18-20", while German "JOH3,16-4,2" keeps its
    // second "," as the separator of the range end's chapter.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('+') || c == QLatin1Char(';')) {
            chapterSeen = false;
            rangeEnd = false;
        } else if (IsRangeSign(c)) {
            rangeEnd = true;
        } else if (rangeEnd && (c == QLatin1Char(':') || (german && c == QLatin1Char(',')))) {
            s[i] = QLatin1Char(',');
            rangeEnd = false;
            chapterSeen = true;
        } else if (chapterSeen && (c == QLatin1Char(',') || c == QLatin1Char('.'))) {
            s[i] = QLatin1Char('+');
            rangeEnd = false;
        } else if (c == QLatin1Char(',') || c == QLatin1Char(':')) {
            s[i] = QLatin1Char(',');
            chapterSeen = true;
        }
    }

    // The text before the first list or range sign names the book; if it yields no code, there is
    // no result at all.
    qsizetype cut = 0;
    while (cut < s.size() && !IsListOrRangeSign(s.at(cut)))
        ++cut;
    QString lastCode = SinglePassageToCode(s.left(cut));
    if (lastCode.isEmpty())
        return QString();
    QString result = lastCode;

    // Only signs, "," and ASCII digits are kept from the rest, so later entries cannot change the
    // book.
    QString rest;
    for (QChar c : FoldDigits(s.mid(cut)))
        if (IsListOrRangeSign(c) || c == QLatin1Char(',') || IsAsciiDigit(c))
            rest += c;

    qsizetype pos = 0;
    while (pos < rest.size()) {
        const QChar separator = rest.at(pos++);
        // Signs following the first are skipped; only the first one is kept as the separator.
        while (pos < rest.size() && IsListOrRangeSign(rest.at(pos)))
            ++pos;
        const qsizetype start = pos;
        while (pos < rest.size() && !IsListOrRangeSign(rest.at(pos)))
            ++pos;
        const QString part = rest.mid(start, pos - start);
        if (part.isEmpty())
            break;
        // A "chapter,verse" part takes the book of the code before it, a bare number its book and
        // chapter: after "JOH3,16", "-18" gives the same chapter with verse 18. Any value of 256
        // or more discards the whole result.
        QString code;
        const qsizetype comma = part.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            const int chapterNr = TypedNumber(part.left(comma));
            const int verseNr = TypedNumber(part.mid(comma + 1).section(QLatin1Char(','), 0, 0));
            if (chapterNr >= 256 || verseNr >= 256)
                return QString();
            code = lastCode.left(2) + BibleHex2(chapterNr) + BibleHex2(verseNr);
        } else {
            const int verseNr = TypedNumber(part);
            if (verseNr >= 256)
                return QString();
            code = lastCode.left(4) + BibleHex2(verseNr);
        }
        result += separator;
        result += code;
        lastCode = code;
    }
    return result;
}

TBibleVerses& TBible::GetRange(const QString& codesText)
{
    // The verse list is a member, cleared and refilled here; the returned reference shows this
    // call's result only until the next call.
    FBibleVerses.Clear();
    if (codesText.size() < 6)
        return FBibleVerses;
    QString first = codesText.left(6);
    QString rest = codesText.mid(6);
    // A ".." chapter code becomes a range from the chapter's first line to its last, dropping
    // anything that followed it.
    if (first.endsWith(QStringLiteral(".."))) {
        first = first.left(4) + QStringLiteral("00");
        rest = QStringLiteral("-") + first.left(4) + QStringLiteral("FF");
    }
    int current = FindVerseLine(first);
    if (current < 0)
        return FBibleVerses;
    FBibleVerses.Add(FText.GetStrings(current), &FSpecialCodes);
    qsizetype pos = 0;
    // Each step reads one separator and a six-character code; a short tail or a code with no line
    // ends the list. "+" adds that line and moves current to it; a range sign adds every line
    // after current up to the found one, none when it lies at or before current, and leaves
    // current where it was.
    while (pos < rest.size()) {
        const QChar separator = rest.at(pos++);
        if (pos >= rest.size() || rest.size() - pos < 6)
            break;
        const QString code = rest.mid(pos, 6);
        pos += 6;
        if (separator == QLatin1Char('+')) {
            const int line = FindVerseLine(code);
            if (line < 0)
                break;
            FBibleVerses.Add(FText.GetStrings(line), &FSpecialCodes);
            current = line;
        } else if (IsRangeSign(separator)) {
            const int line = FindVerseLine(code);
            if (line < 0)
                break;
            for (int i = current + 1; i <= line; ++i)
                FBibleVerses.Add(FText.GetStrings(i), &FSpecialCodes);
        }
    }
    return FBibleVerses;
}

QString TBible::Code2Text(const QString& codesText) const
{
    if (codesText.isEmpty())
        return QString();
    // German writes ", " between chapter and verse and pads separators with spaces; otherwise ":"
    // and no padding. Chapter 3, verses 16 to 18 read "<book> 3:16–18" or "<book> 3, 16 – 18".
    const bool german = BibleGermanInterface();
    const QString chapterSeparator = german ? QStringLiteral(", ") : QStringLiteral(":");
    const QString gap = german ? QStringLiteral(" ") : QString();
    QString first = codesText.left(6);
    if (!IsValidCode(first))
        return QString();
    const QStringView firstView(first);
    QString result;
    const int book = BibleHexValue(firstView.left(2));
    // Book pair 0 shows no name; a number missing from the list answers rsBookNotAvailable alone.
    if (book != 0) {
        if (!FBooksInfo.FindNr(book))
            return rsBookNotAvailable;
        result = FBooksInfo.FindName(book);
    }
    // A special code shows its chapter, verse and sub-verse text; otherwise chapter 0 and a ".."
    // verse are left out.
    if (const TSpecialCodesItem* item = FSpecialCodes.FindCode(first)) {
        result += QLatin1Char(' ') + item->FChapterNr + chapterSeparator + item->FVerseNr + item->FSubVerse;
    } else {
        const int chapter = BibleHexValue(firstView.mid(2, 2));
        if (chapter > 0)
            result += QLatin1Char(' ') + QString::number(chapter);
        if (firstView.mid(4, 2) != QLatin1String(".."))
            result += chapterSeparator + QString::number(BibleHexValue(firstView.mid(4, 2)));
    }

    QString previous = first;
    qsizetype pos = 6;
    // Each later code must share the previous code's book, and a short or invalid code ends the
    // text. Within the same chapter only the verse is shown, and a verse 0 not at all.
    while (pos < codesText.size()) {
        QChar separator = codesText.at(pos++);
        if (codesText.size() - pos < 6)
            break;
        const QString code = codesText.mid(pos, 6);
        pos += 6;
        if (!IsValidCode(code))
            break;
        if (separator == QLatin1Char('-'))
            separator = RangeDash;
        const QStringView view(code);
        const TSpecialCodesItem* item = FSpecialCodes.FindCode(code);
        if (view.left(2) != QStringView(previous).left(2))
            return rsInvalidRequest;
        result += gap + separator + gap;
        if (view.left(4) == QStringView(previous).left(4)) {
            if (item) {
                result += item->FVerseNr + item->FSubVerse;
            } else {
                const int verse = BibleHexValue(view.mid(4, 2));
                if (verse != 0)
                    result += QString::number(verse);
            }
        } else if (item) {
            result += item->FChapterNr + chapterSeparator + item->FVerseNr + item->FSubVerse;
        } else {
            const int chapter = BibleHexValue(view.mid(2, 2));
            if (chapter > 0)
                result += QString::number(chapter);
            if (view.mid(4, 2) != QLatin1String(".."))
                result += chapterSeparator + QString::number(BibleHexValue(view.mid(4, 2)));
        }
        previous = code;
    }
    return result;
}
