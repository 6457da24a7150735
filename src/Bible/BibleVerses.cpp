/*
 * Keeps a passage's verses as a streamed collection and builds slide-page markup from them. Each
 * verse carries a page number: ResetPages puts one verse on each page, and IncPageVerses merges
 * pages by pulling later verses back one page. Page and PageFirstVerse collect a page's markup,
 * with every text and label escaped by BibleTextToHtml. The label colour is a process-wide atomic
 * that the renderer sets before it builds pages.
 */
#include "Bible/BibleVerses.h"

#include "Bible/BibleBooks.h"
#include "Core/IniData.h"

#include <atomic>

namespace {
// Atomic, so a read and a write from different threads never tear; it starts at 255, the value the
// preview labels also use.
std::atomic<int32_t> VerseNrColor{255};

// The formatting tags a verse text may carry into a slide.
constexpr QLatin1StringView FormatTags[] = {
    QLatin1StringView("<br>"), QLatin1StringView("<i>"), QLatin1StringView("</i>"), QLatin1StringView("<u>"),
    QLatin1StringView("</u>"), QLatin1StringView("<b>"), QLatin1StringView("</b>")};

bool ShowVerseNumbers()
{
    const TIniData* ini = IniData();
    // Labels are shown when no settings are loaded.
    return !ini || ini->BibleShowVerseNr;
}
} // namespace

int32_t BibleVerseNrColor() { return VerseNrColor.load(); }
void SetBibleVerseNrColor(int32_t color) { VerseNrColor.store(color); }

QString BibleTextToHtml(const QString& text)
{
    // Text without any angle bracket needs no change and is returned without building a copy.
    if (!text.contains(QLatin1Char('<')) && !text.contains(QLatin1Char('>')))
        return text;
    QString result;
    result.reserve(text.size() + 8);
    // One pass: a kept tag is copied in lower case where it stands, any other bracket replaced.
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size();) {
        const QChar c = view.at(i);
        if (c == QLatin1Char('<')) {
            bool kept = false;
            for (QLatin1StringView tag : FormatTags) {
                // mid clamps at the end of the text, so a "<" near the end compares a shorter view
                // and fails; for example, "<I>" becomes "<i>" but "<br/>" becomes "‹br/›".
                if (view.mid(i, tag.size()).compare(tag, Qt::CaseInsensitive) == 0) {
                    result += tag;
                    i += tag.size();
                    kept = true;
                    break;
                }
            }
            if (!kept) {
                // An unknown "<" becomes U+2039, and its ">" later becomes U+203A, so markup such
                // as "<script>" shows as plain text.
                result += QChar(0x2039);
                ++i;
            }
        } else if (c == QLatin1Char('>')) {
            result += QChar(0x203A);
            ++i;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

void TBibleVerse::DeclareProperties(TPropertyList& p)
{
    p.String("Code", &TBibleVerse::FCode);
    p.String("Text", &TBibleVerse::FVerse);
    p.Integer("Page", &TBibleVerse::FPage).Default(0);
    p.String("VerseNr", &TBibleVerse::FVersenr);
}

void TBibleVerse::Assign(const TPersistent* source)
{
    if (auto* verse = dynamic_cast<const TBibleVerse*>(source)) {
        FCode = verse->FCode;
        FVerse = verse->FVerse;
        FPage = verse->FPage;
        FVersenr = verse->FVersenr;
        return;
    }
    inherited::Assign(source);
}

QString TBibleVerse::VerseNrHtml() const
{
    return QStringLiteral("<c:") + QString::number(BibleVerseNrColor()) + QStringLiteral("><super><b>")
           + BibleTextToHtml(FVersenr) + QStringLiteral("<&nbsp></b></super></c>");
}

TBibleVerse* TBibleVerses::Add(const QString& line, const TSpecialCodesCollection* specialCodes)
{
    TBibleVerse* verse = Add();
    // On a line shorter than six characters, left and mid give a short code and an empty text.
    verse->FCode = line.left(6);
    verse->FVerse = line.mid(6);
    const TSpecialCodesItem* item = specialCodes ? specialCodes->FindCode(verse->FCode) : nullptr;
    if (item)
        verse->FVersenr = item->FVerseNr + item->FSubVerse;
    else
        verse->FVersenr = QString::number(BibleHexValue(QStringView(verse->FCode).mid(4, 2)));
    return verse;
}

QString TBibleVerses::AsText() const
{
    QString result;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            result += QLatin1Char(' ');
        result += Items(i)->FVerse;
    }
    return result;
}

QString TBibleVerses::AsHTMLForPreview() const
{
    // A single verse is previewed without its label.
    if (Count() == 1)
        return Items(0)->FVerse;
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const TBibleVerse* verse = Items(i);
        if (i > 0)
            result += QLatin1Char(' ');
        // A fixed colour code here, unlike Page, which takes the label colour from
        // BibleVerseNrColor.
        result += QStringLiteral("<c:255>") + BibleTextToHtml(verse->FVersenr) + QStringLiteral(" </c>") + verse->VerseHtml();
    }
    return result;
}

QString TBibleVerses::Page(int page) const
{
    // A slide with only one verse gets no label; with two or more verses, each verse is labelled
    // when verse numbers are shown.
    const bool labels = Count() > 1 && ShowVerseNumbers();
    QString result;
    for (int i = 0; i < Count(); ++i) {
        const TBibleVerse* verse = Items(i);
        if (verse->FPage != page)
            continue;
        // Each verse is preceded by a blank, and mid(1) drops the first one; a page with no verses
        // yields an empty string.
        result += QLatin1Char(' ');
        if (labels)
            result += verse->VerseNrHtml();
        result += verse->VerseHtml();
    }
    return result.mid(1);
}

QString TBibleVerses::PageFirstVerse(int page) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FPage == page)
            return Items(i)->VerseNrHtml() + Items(i)->VerseHtml();
    return QString();
}

void TBibleVerses::ResetPages()
{
    for (int i = 0; i < Count(); ++i)
        Items(i)->FPage = i + 1;
}

bool TBibleVerses::IncPageVerses(int page)
{
    // Example: with pages 1, 2, 3, 4, IncPageVerses(1) finds index 1 and decrements it and every
    // later verse, giving 1, 1, 2, 3. With no verse on page+1, nothing changes and the result is
    // false.
    int last = -1;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FPage == page + 1)
            last = i;
    if (last < 0)
        return false;
    for (int i = last; i < Count(); ++i)
        --Items(i)->FPage;
    return true;
}

bool TBibleVerses::SplitNeeded() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FPage == 0)
            return true;
    return false;
}

int TBibleVerses::PageCount() const
{
    // Starts at 1, so an empty or wholly unpaged list still counts one page.
    int result = 1;
    for (int i = 0; i < Count(); ++i)
        result = std::max(result, int(Items(i)->FPage));
    return result;
}

void RegisterBibleClasses()
{
    RegisterClass<TBibleVerse>();
    RegisterClass<TBibleVerses>();
}
