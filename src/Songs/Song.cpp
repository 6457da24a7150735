#include "Songs/Song.h"

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/StrUtils.h"
#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/SongParts.h"
#include "Songs/SongTextRules.h"

#include <QHash>

#include <algorithm>
#include <bit>

namespace {

// A "#flags text" line without its "#flags " part (all of it without a blank), right-trimmed.
QString WithoutFlags(const QString& text)
{
    // Without a leading '#' there is no flags part, so the whole text is kept.
    if (!text.startsWith(u'#'))
        return Internal::TrimRightBlanks(text);
    const qsizetype blank = text.indexOf(u' ');
    // A flags part with no blank after it leaves no text: "#H" gives an empty string.
    return blank < 0 ? QString() : Internal::TrimRightBlanks(text.mid(blank + 1));
}

// Drops every "<...>" tag; an unclosed "<" drops the rest.
QString WithoutMarkup(const QString& text)
{
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0) {
            result += QStringView(text).mid(pos);
            break;
        }
        // Text before each tag is kept and the tag is skipped, so "x<b>y</b>" gives "xy".
        result += QStringView(text).mid(pos, open - pos);
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            break;
        pos = close + 1;
    }
    return result;
}

bool IsOneOf(const QString& s, std::initializer_list<const char16_t*> values)
{
    for (const char16_t* v : values) {
        if (s == QStringView(v))
            return true;
    }
    return false;
}

// A key under which markers that SameText calls equal meet: each code point case-folded.
QString MarkerKey(const QString& marker)
{
    QList<uint> points = marker.toUcs4();
    for (uint& c : points)
        c = QChar::toCaseFolded(char32_t(c));
    // Folding code points rather than UTF-16 units keeps characters outside the BMP whole.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), points.size());
}

TLangSet LangBit(int lang)
{
    // Numbers outside 0 to 7 give the empty set, so the shift never passes the 8 bits of TLangSet.
    return lang >= 0 && lang < 8 ? TLangSet(1u << lang) : TLangSet(0);
}

} // namespace

bool IsSeparatorLine(const QString& line, TSeparator mode)
{
    const QString t = Internal::TrimBlanks(line);
    switch (mode) {
    // Only the weak and the other two-language modes accept "--". "--P" splits pages in strong,
    // weak and sepPage only, and "--A" only in twolang and anyseparator.
    case strong: return IsOneOf(t, {u"----", u"---", u"--P"});
    case weak: return IsOneOf(t, {u"----", u"---", u"--", u"--P"});
    case twolang:
    case anyseparator: return IsOneOf(t, {u"----", u"---", u"--", u"--A"});
    case sepPage: return t == u"--P";
    }
    return false;
}

// --- TSongLine, TSongLines ---

void TSongLine::Assign(const TSongLine& source)
{
    FontStyles = source.FontStyles;
    Hidden = source.Hidden;
    OnlyPrint = source.OnlyPrint;
    OnlyWhenChordsVisible = source.OnlyWhenChordsVisible;
    KeepXStart = source.KeepXStart;
    Lang = source.Lang;
    LineIndex = source.LineIndex;
    Text = source.Text;
    BlockStart = source.BlockStart;
}

TSongLine* TSongLines::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("Line index %1 out of range (0 to %2)").arg(index).arg(Count() - 1));
    return FItems[size_t(index)].get();
}

TSongLine* TSongLines::Add()
{
    FItems.push_back(std::make_unique<TSongLine>());
    return FItems.back().get();
}

TSongLine* TSongLines::Last()
{
    return FItems.empty() ? Add() : FItems.back().get();
}

int TSongLines::CountVisible() const
{
    // Counts the lines whose Hidden flag is off.
    return int(std::count_if(FItems.begin(), FItems.end(), [](const auto& line) { return !line->Hidden; }));
}

// --- TSongPage ---

void TSongPage::Assign(const TSongPage& source)
{
    if (&source == this)
        return;
    // The self-assignment check above is needed because this clear would destroy the source's
    // lines before they are copied.
    FLines.FItems.clear();
    for (const auto& line : source.FLines.FItems)
        FLines.Add()->Assign(*line);
    StartLine = source.StartLine;
    PreRefrain = source.PreRefrain;
    Refrain = source.Refrain;
    VerseMarker = source.VerseMarker;
    VerseMarkerRaw = source.VerseMarkerRaw;
    Bridge = source.Bridge;
    VerseMarkerLineIndex = source.VerseMarkerLineIndex;
    TruePageNumber = source.TruePageNumber;
    StartSequence = source.StartSequence;
}

QString TSongPage::GetText(int lineIndex) const
{
    return WithoutFlags(FLines.GetItem(lineIndex)->Text);
}

QString TSongPage::GetTextWithoutTags(int lineIndex) const
{
    return WithoutMarkup(GetText(lineIndex));
}

QString TSongPage::GetAllLines() const
{
    QStringList texts;
    for (const auto& line : FLines.FItems)
        texts << line->Text;
    return texts.join(u"\r\n");
}

QString TSongPage::GetPreviewText(int lang) const
{
    QString texts[2];
    int found = 0;
    for (int i = 0; i < Count() && found < 2; ++i) {
        if (!FLines.GetItem(i)->HasLang(lang))
            continue;
        const QString text = GetText(i);
        // Keeps the text before the first '@'.
        texts[found++] = text.left(text.indexOf(u'@') < 0 ? text.size() : text.indexOf(u'@'));
        // The length test uses the whole text, not the cut part. A first line of more than 9
        // characters is caption enough; shorter ones pull in a second line of the language.
        if (text.size() > 9)
            break;
    }
    // With fewer than two lines found, the missing parts are empty, so the result may be just a
    // blank or end in one.
    return texts[0] + u' ' + texts[1];
}

void TSongPage::SetPrimaryLang(int lang)
{
    auto& lines = FLines.FItems;
    const auto carriesOne = [](const std::unique_ptr<TSongLine>& line) { return line->HasLang(1); };
    // Runs end before a language-1 line that follows a line of another language.
    size_t runStart = 0;
    // The loop runs to lines.size() inclusive so that the last run is also closed and partitioned.
    for (size_t i = 0; i <= lines.size(); ++i) {
        const bool runEnds = i == lines.size() || (i > 0 && carriesOne(lines[i]) && !carriesOne(lines[i - 1]));
        if (!runEnds)
            continue;
        // Within each run, lines of lang and empty lines move ahead of the others in their old
        // order. With lang 2 and lines of languages 1,2,1,2, the runs [1,2] and [1,2] each become
        // [2,1].
        std::stable_partition(lines.begin() + qsizetype(runStart), lines.begin() + qsizetype(i),
                              [lang](const auto& line) { return line->HasLang(lang) || line->Text.isEmpty(); });
        runStart = i;
    }
    // Languages 1 and P trade places. A line of both (an empty line or a note belongs to all
    // languages) keeps both: it would otherwise vanish when only language 1 is shown.
    const TLangSet one = LangBit(1), primary = LangBit(lang);
    for (auto& line : lines) {
        const bool hasOne = line->Lang & one, hasPrimary = line->Lang & primary;
        if (hasOne && !hasPrimary)
            line->Lang = TLangSet((line->Lang & ~one) | primary);
        else if (hasPrimary && !hasOne)
            line->Lang = TLangSet((line->Lang | one) & ~primary);
    }
}

// --- TSongPages ---

TSongPage* TSongPages::GetItem(int pageNumber) const
{
    if (pageNumber < 1 || pageNumber > Count())
        throw EListError(QStringLiteral("Page %1 out of range (1 to %2)").arg(pageNumber).arg(Count()));
    // pageNumber is 1-based, hence the -1.
    return FItems[size_t(pageNumber - 1)].get();
}

TSongPage* TSongPages::Add()
{
    FItems.push_back(std::make_unique<TSongPage>());
    return FItems.back().get();
}

TSongPage* TSongPages::Last()
{
    return FItems.empty() ? Add() : FItems.back().get();
}

int TSongPages::Find(const QString& marker) const
{
    for (int i = 0; i < Count(); ++i) {
        if (SameText(FItems[size_t(i)]->VerseMarker, marker))
            return i + 1;
    }
    return -1;
}

std::pair<int, int> TSongPages::GetRangeFor(int pageNumber) const
{
    std::pair<int, int> range{pageNumber, pageNumber};
    // Out of range, and for pages outside any block, the range is the page alone.
    if (pageNumber < 1 || pageNumber > Count())
        return range;
    const int block = GetItem(pageNumber)->TruePageNumber;
    if (block == -1)
        return range;
    // The walk back stops at the block's first page, and the walk forward stops before the next
    // block's first page. Page copies made by the verse order may repeat a TruePageNumber in
    // another run. For a block on pages 4, 5 and 6 where 4 starts it, page 5 gives (4, 6).
    for (int i = pageNumber; i >= 1; --i) {
        const TSongPage* page = GetItem(i);
        if (page->TruePageNumber == block)
            range.first = i;
        if (page->StartSequence)
            break;
    }
    for (int i = pageNumber + 1; i <= Count(); ++i) {
        const TSongPage* page = GetItem(i);
        if (page->StartSequence)
            break;
        if (page->TruePageNumber == block)
            range.second = i;
    }
    return range;
}

// --- TSong ---

TSong::TSong() : FTags(std::make_unique<TSongTags>()), FSongPages(std::make_unique<TSongPages>())
{
    // Goes through the setter, not the field, so the pages exist from construction on.
    SetSeparator(weak);
}

TSong::~TSong() = default;

void TSong::DeclareProperties(TPropertyList& p)
{
    // The names are listed in the order of the TSeparator values: strong, weak, twolang,
    // anyseparator, sepPage.
    static const TEnumNames separatorNames(QStringLiteral("TSeparator"),
                                           {QStringLiteral("strong"), QStringLiteral("weak"), QStringLiteral("twolang"),
                                            QStringLiteral("anyseparator"), QStringLiteral("sepPage")});
    p.Enum("Separator", &TSong::Separator, &TSong::SetSeparator, separatorNames).Default(weak);
    p.Integer("PrimaryLang", &TSong::PrimaryLang, &TSong::SetPrimaryLang).Default(1);
    p.Boolean("UseVerseOrder", &TSong::UseVerseOrder, &TSong::SetUseVerseOrder).Default(1);
    p.String("CustomVerseOrder", &TSong::CustomVerseOrder, &TSong::SetCustomVerseOrder);
    p.Integer("MaxLinesPerPage", &TSong::MaxLinesPerPage, &TSong::SetMaxLinesPerPage).Default(0);
    p.Boolean("TitleOnSeparatePage", &TSong::TitleOnSeparatePage, &TSong::SetTitleOnSeparatePage).Default(0);
    p.Boolean("ShowCopyright", &TSong::ShowCopyright, &TSong::SetShowCopyright).Default(0);
    p.String("CopyrightOnPage", &TSong::CopyrightOnPage, &TSong::SetCopyrightOnPage);
}

void TSong::Assign(const TSong& source)
{
    if (&source == this)
        return;
    // The pages are not copied but rebuilt once at the end from the copied fields, with this
    // song's own Separator and PrimaryLang.
    FTags->Assign(*source.FTags);
    FSongText = source.FSongText;
    FCustomVerseOrder = source.FCustomVerseOrder;
    FTitleOnSeparatePage = source.FTitleOnSeparatePage;
    FMaxLinesPerPage = source.FMaxLinesPerPage;
    FUseVerseOrder = source.FUseVerseOrder;
    FShowCopyright = source.FShowCopyright;
    FCopyrightOnPage = source.FCopyrightOnPage;
    BuildPages();
}

void TSong::Assign(const TPersistent* source)
{
    if (auto* song = dynamic_cast<const TSong*>(source)) {
        Assign(*song);
        return;
    }
    // Sources that are not songs go to the base class.
    inherited::Assign(source);
}

void TSong::AssignText(const QStringList& lines)
{
    FSongText = lines;
    BuildPages();
}

void TSong::UpdateLang()
{
    BuildPages();
}

TSongLine* TSong::GetSongLine(int index) const
{
    // A linear search over every line of every page. After a verse order, the first copy of the
    // line is returned because copies keep the raw index.
    for (const auto& page : FSongPages->FItems) {
        for (int i = 0; i < page->Count(); ++i) {
            TSongLine* line = page->Lines().GetItem(i);
            if (line->IndexInFSongText() == index)
                return line;
        }
    }
    return nullptr;
}

QString TSong::GetTextLines(int index) const
{
    // QStringList::value gives an empty string for an index out of range.
    return WithoutFlags(FSongText.value(index));
}

QString TSong::GetPlainText(int index) const
{
    return WithoutMarkup(GetTextLines(index));
}

void TSong::SetSeparator(TSeparator mode)
{
    FSeparator = mode;
    BuildPages();
}

void TSong::SetPrimaryLang(int lang)
{
    // The upper bound is the song's tag language count, so the song's tags must be set before a
    // primary language above 1 sticks.
    if (lang == FPrimaryLang || lang <= 0 || lang > FTags->LangCount())
        return;
    FPrimaryLang = lang;
    BuildPages();
}

void TSong::SetUseVerseOrder(bool on)
{
    if (on == FUseVerseOrder)
        return;
    FUseVerseOrder = on;
    BuildPages();
}

void TSong::SetCustomVerseOrder(const QString& order)
{
    FCustomVerseOrder = order;
    BuildPages();
}

TSongPage* TSong::StartPage(int startLine, int& blockCounter, int& rotation)
{
    // Each separator block counts as one TruePageNumber. Rotation restarts so that each block
    // begins with language 1.
    ++blockCounter;
    TSongPage* page = FSongPages->Add();
    rotation = 1;
    page->StartLine = startLine;
    page->TruePageNumber = blockCounter;
    page->StartSequence = true;
    return page;
}

void TSong::BuildPages()
{
    const int langCount = FTags->LangCount();
    const TLangSet shown = ShownLanguages();
    // An empty ShownLanguages set means all languages of the song are shown.
    qint64 shownCount = shown == 0 ? langCount : std::popcount(shown);
    if (shownCount <= 0)
        shownCount = 1;
    // The limit counts visible lines of all languages on a page. 64 bits: the values come from
    // settings and song files and may be anything.
    qint64 limit = 0;
    if (FMaxLinesPerPage != 0) {
        // The limit is rounded down to a multiple of the shown languages and is never below their
        // count. It is then scaled to all languages. With a limit of 7, 2 shown and 4 languages:
        // 7/2*2 = 6, then 6*4/2 = 12.
        limit = FMaxLinesPerPage > shownCount ? FMaxLinesPerPage / shownCount * shownCount : shownCount;
        limit = limit * langCount / shownCount;
    }

    FSongPages->Clear();
    int blockCounter = 0;
    int rotation = 1;
    TSongPage* page = nullptr;
    // The title page is its own block with the marker "Title", which ApplyVerseOrder looks for.
    if (FTitleOnSeparatePage && !Internal::TrimBlanks(FTags->Title()).isEmpty()) {
        page = StartPage(0, blockCounter, rotation);
        page->VerseMarker = page->VerseMarkerRaw = QStringLiteral("Title");
    }
    // With no raw lines, page may stay null, but the loop below then never runs.
    if (!FSongText.isEmpty())
        page = StartPage(0, blockCounter, rotation);

    // When weak mode shows all languages, it works as twolang: "--A" then splits a page and "--P"
    // does not.
    const TSeparator mode = (FSeparator == weak && shown == 0) ? twolang : FSeparator;
    // The visible lines of the page being filled, counted as they come: counting the page anew
    // for each line takes time in the square of its lines, and a damaged song may hold millions
    // of hidden lines on one page.
    qint64 visibleOnPage = 0;
    for (int i = 0; i < FSongText.size(); ++i) {
        const QString& raw = FSongText.at(i);
        if (IsSeparatorLine(raw, mode)) {
            page = StartPage(i + 1, blockCounter, rotation);
            visibleOnPage = 0;
            page->NewPage = IsSeparatorLine(raw, sepPage);
            continue;
        }
        const TVerseMarkerKind kind = VerseMarkerKind(raw);
        // A marker line sets the page's kind and name and adds no line. A second marker on the
        // same page overwrites the first. VerseMarker drops a "$$M=" prefix in any case.
        if (kind != TVerseMarkerKind::None) {
            page->Bridge = kind == TVerseMarkerKind::Bridge;
            page->Refrain = kind == TVerseMarkerKind::Chorus;
            page->PreRefrain = kind == TVerseMarkerKind::PreChorus;
            page->VerseMarkerRaw = raw;
            page->VerseMarker = raw.startsWith(u"$$M=", Qt::CaseInsensitive) ? raw.mid(4) : raw;
            page->VerseMarkerLineIndex = i;
            continue;
        }
        // Separator lines the current mode does not split at are dropped, so they never show as
        // text.
        if (IsSeparatorLine(raw, anyseparator))
            continue;

        TSongLine* line = page->Lines().Add();
        // Keeping the raw index lets GetSongLine find this line.
        line->FIndexInFSongText = i;
        bool keepsRotation = false;
        if (raw.startsWith(u'#')) {
            const qsizetype blank = raw.indexOf(u' ');
            const qsizetype flagsEnd = blank < 0 ? raw.size() : blank;
            // The flag characters run from after the '#' to the first blank, case-insensitively.
            // "#2B text" gives language 2, bold and the text "text".
            for (qsizetype f = 1; f < flagsEnd; ++f) {
                switch (raw.at(f).toUpper().unicode()) {
                case u'0': case u'1': case u'2': case u'3': case u'4':
                    line->Lang |= LangBit(raw.at(f).unicode() - u'0');
                    break;
                case u'A': line->OnlyWhenChordsVisible = true; break;
                case u'B': case u'F': line->FontStyles |= FontStyleBit(fsBold); break;
                case u'C': line->KeepXStart = true; break;
                case u'H': line->Hidden = true; break;
                case u'I': case u'K': line->FontStyles |= FontStyleBit(fsItalic); break;
                case u'N': line->Note = true; keepsRotation = true; break;
                case u'P': line->OnlyPrint = true; break;
                case u'U': line->FontStyles |= FontStyleBit(fsUnderline); break;
                case u'#': keepsRotation = true; break;
                default: break;
                }
            }
            // Flags with no blank after them leave an empty text.
            line->Text = blank < 0 ? QString() : raw.mid(blank + 1);
        } else {
            line->Text = raw;
        }
        // Without a language digit, a note belongs to every language and other lines take the
        // rotation's language.
        if (line->Lang == 0)
            line->Lang = line->Note ? AllSongLanguages : LangBit(rotation);
        // Rotation moves on only for non-empty lines without the N or '#' flag. With 2 languages,
        // lines A, B, C get languages 1, 2, 1.
        if (!raw.isEmpty() && !keepsRotation && ++rotation > langCount)
            rotation = 1;
        // An empty raw line belongs to all languages, whatever the rotation gave it.
        if (raw.isEmpty())
            line->Lang = AllSongLanguages;
        line->LineIndex = i;
        if (!line->Hidden)
            ++visibleOnPage;

        // A continuation page opens when the limit is reached, unless this is the last line or the
        // next raw line is a weak separator that opens a page itself. It keeps the block number,
        // has StartLine -1 and is not the start of a sequence.
        if (limit > 0 && visibleOnPage >= limit && i + 1 < FSongText.size()
            && !IsSeparatorLine(FSongText.at(i + 1), weak)) {
            page = FSongPages->Add();
            visibleOnPage = 0;
            page->StartLine = -1;
            page->TruePageNumber = blockCounter;
            page->StartSequence = false;
        }
    }

    if (FShowCopyright && FCopyrightOnPage == u"X" && FTags->CopyrightAvailable()) {
        TSongPage* copyright = FSongPages->Add();
        copyright->VerseMarker = copyright->VerseMarkerRaw = QStringLiteral("Copyright");
    }
    // Language relabelling runs before the verse order, so the copies carry the relabelled
    // languages.
    if (FPrimaryLang != 1 && langCount != 1) {
        for (auto& p : FSongPages->FItems)
            p->SetPrimaryLang(FPrimaryLang);
    }
    if ((!FTags->VerseOrder().isEmpty() || !FCustomVerseOrder.isEmpty()) && FUseVerseOrder)
        ApplyVerseOrder();
}

void TSong::ApplyVerseOrder()
{
    // A custom order that is blank after trimming falls back to the tag's order.
    const QString order = Internal::TrimBlanks(FCustomVerseOrder).isEmpty() ? FTags->VerseOrder() : FCustomVerseOrder;
    // The built pages are taken out of the list, and only copies go back in. A page the order does
    // not name is dropped, and the originals are freed when this method returns.
    std::vector<std::unique_ptr<TSongPage>> pages = std::move(FSongPages->FItems);
    FSongPages->FItems.clear();
    for (auto& p : pages)
        p->PageUsedInVerseOrderList = false;
    // The order comes from the song file and may name a part millions of times: the copies end
    // where they would hold more than the song itself or MinVerseOrderBudget pages and lines.
    qint64 songSize = 0;
    for (const auto& p : pages)
        songSize += 1 + p->Count();
    // Each copy costs 1 plus its lines. A song of 3 pages of 4 lines has size 15, so its budget is
    // max(15, 100000) = 100000.
    qint64 budget = std::max(songSize, MinVerseOrderBudget);
    // TSongLine::Assign leaves out the raw line index and the note flag; a page shown through
    // the verse order keeps both, so GetSongLine and note lines work as without an order.
    const auto addCopy = [this, &budget](TSongPage& page) {
        budget -= 1 + page.Count();
        page.PageUsedInVerseOrderList = true;
        TSongPage* copy = FSongPages->Add();
        copy->Assign(page);
        for (int i = 0; i < page.Count(); ++i) {
            // Restores the two fields that TSongLine::Assign leaves out.
            copy->Lines().GetItem(i)->FIndexInFSongText = page.Lines().GetItem(i)->FIndexInFSongText;
            copy->Lines().GetItem(i)->Note = page.Lines().GetItem(i)->Note;
        }
    };

    // The title page, if there is one, always comes first, once.
    for (auto& p : pages) {
        if (SameText(p->VerseMarker, QStringLiteral("Title"))) {
            addCopy(*p);
            break;
        }
    }
    // The pages by marker: looking each item up among all pages takes time in the product of
    // items and pages. The key is a candidate only; SameText decides, as it always did.
    QHash<QString, std::vector<size_t>> byMarker;
    for (size_t i = 0; i < pages.size(); ++i)
        byMarker[MarkerKey(pages[i]->VerseMarker)].push_back(i);
    for (const QString& item : SplitVerseOrder(order)) {
        // "STOP" ends the order. An exhausted budget ends it too.
        if (SameText(item, QStringLiteral("STOP")) || budget <= 0)
            break;
        auto found = pages.end();
        for (const size_t i : byMarker.value(MarkerKey(item))) {
            if (SameText(pages[i]->VerseMarker, item)) {
                found = pages.begin() + qsizetype(i);
                break;
            }
        }
        // Items that name no page are skipped.
        if (found == pages.end())
            continue;
        const QString marker = (*found)->VerseMarker;
        addCopy(**found);
        // Pages after the named one that have no marker, or the same marker, follow it, such as
        // continuation pages from the line limit. With pages V1, an unmarked page and C, the item
        // "V1" copies V1 and the unmarked page.
        for (auto next = found + 1; next != pages.end() && budget > 0; ++next) {
            if (!(*next)->VerseMarker.isEmpty() && !SameText((*next)->VerseMarker, marker))
                break;
            addCopy(**next);
        }
    }
    for (auto& p : pages) {
        if (SameText(p->VerseMarker, QStringLiteral("Copyright"))) {
            if (!p->PageUsedInVerseOrderList)
                addCopy(*p);
            break;
        }
    }
}

void RegisterSongClasses()
{
    RegisterClass<TSong>();
    RegisterClass<TSongTags>();
    RegisterClass<TFormat>();
    RegisterClass<TChord>();
    RegisterClass<TChordCollection>();
}
