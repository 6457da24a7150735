// The song page: its markup (GetPageHTML), drawing it with the footer, title and previews on a
// metafile of the reference page size (RenderMetaFile), and the font auto-size search.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Graphics/Metafile.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Presentation/BGMixer.h"
#include "Presentation/PresentationSong.h"
#include "Presentation/SongLanguageRanks.h"
#include "Presentation/SongPageCanvas.h"
#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"
#include "Songs/SongParts.h"

#include <algorithm>
#include <cmath>

namespace {

// Col writes a colour as its unsigned decimal value; for example 0xFFB062 becomes "16756834"
// inside a tag such as "<c:16756834>".
QString Num(int64_t v) { return QString::number(v); }
QString Col(TColor c) { return QString::number(uint32_t(c)); }

// Strips trailing spaces only; tabs and other blanks stay.
QString TrimRightBlanks(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    return s.left(end);
}

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Delphi's EnsureRange: the maximum wins when the limits cross.
int32_t EnsureRange(int32_t v, int32_t lo, int32_t hi)
{
    // Example: EnsureRange(5, 10, 8) first raises 5 to 10 and then lowers it to 8.
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}


// The busy cursor while the sizes are searched.
class TBusyCursor {
public:
    // Sets the hourglass for the lifetime of the object and restores the default cursor on every
    // exit, including early returns.
    TBusyCursor() { Screen().SetCursor(crHourGlass); }
    ~TBusyCursor() { Screen().SetCursor(crDefault); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Returns the global settings when IniData() answers non-null. Otherwise it returns a static
// default built with nullptr, so callers always get a reference.
TIniData& Ini()
{
    static TIniData fallback(nullptr);
    TIniData* ini = IniData();
    return ini ? *ini : fallback;
}

// Follows the same fallback rule as Ini, for the structured settings.
TIniSFS& Sfs()
{
    static TIniSFS fallback(nullptr);
    TIniSFS* sfs = IniSFS();
    return sfs ? *sfs : fallback;
}

} // namespace

// Drops the last word while the text is wider than width; a text with no blank left that is still
// too wide becomes empty. Example: if "Grace, how sweet" is too wide but "Grace, how" fits, the
// loop stops there and the final trim leaves "Grace, how". If only "Grace," fits, the result is
// "Grace".
QString CutPagePreview(const QString& text, int32_t width, const std::function<int32_t(const QString&)>& textWidth)
{
    QString s = text;
    while (!s.isEmpty() && textWidth(s) > width) {
        const qsizetype blank = s.lastIndexOf(u' ');
        s = blank < 0 ? QString() : s.left(blank);
    }
    qsizetype end = s.size();
    while (end > 0 && (s[end - 1] == u' ' || s[end - 1] == u',' || s[end - 1] == u'.'))
        --end;
    return s.left(end);
}

// ---------------------------------------------------------------------------------------------
// Language ranks

TSongLanguageRanks::TSongLanguageRanks(uint8_t languages, int32_t langCount)
{
    // First becomes the lowest set bit n with n ≤ langCount. If no bit qualifies, First keeps its
    // default of 1, including for an empty set.
    for (int32_t n = 0; n < 8; ++n)
        if ((languages & (1u << n)) && n <= langCount) {
            First = n;
            break;
        }
    for (int32_t n = 0; n < 8; ++n)
        if ((languages & (1u << n)) && n <= langCount)
            Shown |= uint8_t(1u << n);
    // A non-empty set with no usable language shows language 1. Example: set {3} with langCount 2
    // gives Shown = 0x02, so ranks become {0,1,-1,-1,-1}, First = 1 and ShownCount = 1.
    if (languages != 0 && Shown == 0)
        Shown = 0x02;
    bool anyShown = false;
    // Language 0 alone does not count as shown here. An empty set, or a set containing only
    // language 0, gives every language 1..4 the rank n and ShownCount = langCount.
    for (int32_t n = 1; n <= std::min(langCount, 7); ++n)
        anyShown = anyShown || (Shown & (1u << n));
    if (!anyShown) {
        for (int32_t n = 1; n <= 4; ++n)
            Rank[size_t(n)] = n;
        ShownCount = langCount;
        return;
    }
    // Ranks follow language order among the shown languages. Example: {2,4} gives Rank[2] = 1 and
    // Rank[4] = 2. Languages 5..7 add to ShownCount but get no rank.
    int32_t count = 0;
    for (int32_t n = 1; n <= 4; ++n)
        if (Shown & (1u << n))
            Rank[size_t(n)] = ++count;
    for (int32_t n = 5; n <= 7; ++n)
        if (Shown & (1u << n))
            ++count;
    ShownCount = count;
}

int32_t TSongLanguageRanks::LineRank(uint8_t lineLanguages, int32_t* lowest) const
{
    // Only bits 0..4 are tested, lowest first, so a line in languages 1 and 2 takes the rank of
    // language 1.
    for (int32_t n = 0; n <= 4; ++n)
        if (lineLanguages & (1u << n)) {
            if (lowest)
                *lowest = n;
            return Rank[size_t(n)];
        }
    if (lowest)
        *lowest = -1;
    return -2;
}

// ---------------------------------------------------------------------------------------------
// Page markup

QString TPresentationSong::GetPageHTML(int32_t pageNr, THTMLRenderFlags flags, TLanguageSet languages)
{
    TIniData& ini = Ini();
    TSongTags& tags = FSong->Tags();
    // The ranks come from the set passed in, not from the item's shown languages. RenderMetaFile
    // passes ranks.Shown.
    const TSongLanguageRanks ranks(languages, tags.LangCount());
    const bool chords = flags & HtmlFlag(rf_Chords);
    const TBGMixedProfile& bg = *FBG;

    // The item's internal prefix comes first, then the song's own pre-page format. Word wrap is
    // added only for screen markup, never for print.
    QString result = FFormat_PrePage_Internal + tags.Format_PrePage();
    if (Sfs().Song()->WordWrap && !(flags & HtmlFlag(rf_Print)))
        result += QStringLiteral("<wordwrap>");

    const TSongPage& first = *FSong->Pages().GetItem(pageNr);
    const QString marker = first.VerseMarker;
    if ((flags & HtmlFlag(rf_Tags)) && !marker.isEmpty()) {
        TColor color = bg.VerseTagColor;
        // A profile tag colour of 0x20000000 defers to the colour VerseMarkerColor gives for this
        // marker. If that answer is 0x1FFFFFFF, the fixed colour 0xFFB062 is used instead.
        if (color == 0x20000000) {
            color = TColor(VerseMarkerColor(marker));
            if (color == 0x1FFFFFFF)
                color = 0xFFB062;
        }
        result += QStringLiteral("<textstylens:") + bg.VerseTagStyle + QStringLiteral("></h:~T><c:") + Col(color) +
                  QStringLiteral(">") + marker;
        if (chords)
            result += QStringLiteral("   ") + first.VerseMarkerChordsQVHTML(FChordList.get());
        result += QStringLiteral("</c><br></textstyle>");
    } else if (chords) {
        const QString markerChords = first.VerseMarkerChordsQVHTML(FChordList.get());
        if (!markerChords.isEmpty())
            result += QStringLiteral("<textstylens:") + bg.Lang1Style + QStringLiteral("></h:~T><chordfonti><chord:") +
                      marker + QStringLiteral(":,X></chordfonti> ") + markerChords + QStringLiteral("<p></textstyle>");
    }
    result += QStringLiteral("<textstylens:") + bg.Lang1Style + QStringLiteral("></h:~T></c:") + Col(bg.Lang1Color) +
              QStringLiteral("></textstyle>");
    if (chords) {
        // With chords, the page's chord text at index -1 is placed before the first line when it
        // is not empty.
        const QString before = first.GetTextWithChords(-1, FChordList.get());
        if (!before.isEmpty())
            result += before + QStringLiteral("<p>");
    }

    // With rf_JoinPages, every page in the range GetRangeFor gives is emitted in order, not only
    // pageNr.
    int32_t from = pageNr, to = pageNr;
    if (flags & HtmlFlag(rf_JoinPages))
        std::tie(from, to) = FSong->Pages().GetRangeFor(pageNr);
    const bool lang1ChordsOnly = ini.LangChords == u"lang_1";
    for (int32_t p = from; p <= to; ++p) {
        const TSongPage& page = *FSong->Pages().GetItem(p);
        int32_t previousRank = 1;
        for (int j = 0; j < page.Count(); ++j) {
            const TSongLine& line = *page.Lines().GetItem(j);
            // Separator lines are skipped before any formatting, so they never get a paragraph
            // break of their own.
            if (IsPageSeparatorLine(line.Text))
                continue;
            QString text = TrimRightBlanks(chords ? page.GetTextWithChords(j, FChordList.get()) : page.GetText(j));
            // Wrapping order: the frame is innermost, shading goes around it, and Format_Preline
            // goes in front of both. The " @" split below therefore looks at the already wrapped
            // text.
            if (bg.Frame)
                text = QStringLiteral("<frame:") + Num(ini.FrameWidth) + u',' + Num(ini.FramePadding) + u'>' + text +
                       QStringLiteral("</frame>");
            if (bg.Shading)
                text = QStringLiteral("<shading:") + Col(bg.ShadingColor) + u',' + Num(ini.ShadingPadding) +
                       QStringLiteral("><shadingminwidth:") + Num(ini.ShadingMinWidth) + u'>' + text +
                       QStringLiteral("</shading>");
            text = tags.Format_Preline() + text;
            QString right;
            bool hasRight = false;
            // Everything after the first " @" is kept apart and re-attached after the styling as
            // "<@>   " + rest. Example: "Amazing grace @ v1" becomes text "Amazing grace" and
            // right " v1".
            if (const qsizetype at = text.indexOf(u" @"); at >= 0) {
                right = text.mid(at + 2);
                hasRight = true;
                text = TrimRightBlanks(text.left(at));
            }
            // A line is dropped when it is hidden, print-only outside print, chord-only without
            // chords, or outside the shown set. A line in language 0 always passes the language
            // test.
            if (line.Hidden || (line.OnlyPrint && !(flags & HtmlFlag(rf_Print))) ||
                (line.OnlyWhenChordsVisible && !chords) ||
                (languages != 0 && !line.HasLang(0) && (line.Lang & languages) == 0))
                continue;
            // Rank -1 means a language that is not shown; such a line gets no style tag. Rank -2
            // means the line has none of languages 0..4 and is styled as rank 1.
            int32_t rank = ranks.LineRank(line.Lang);
            bool ranked = rank >= 0;
            if (rank == -2) { // none of the languages 0..4
                rank = 1;
                ranked = true;
            }
            // Notes appear only with chords. Rank 100 gives them a fixed red style and the full
            // text height.
            if (line.Note) {
                if (!chords)
                    continue;
                rank = 100;
                ranked = true;
            }
            // The spacer goes before a line when more than one language is shown and either the
            // flag forces it or the line returns to rank 1 from another rank. Example: ranks 1, 2,
            // 1 put a spacer only before the third line. previousRank starts at 1, and j = 0 never
            // gets one.
            if (j > 0 && ranks.ShownCount > 1 &&
                ((flags & HtmlFlag(rf_AlwaysUseLineSpacer)) || (rank == 1 && previousRank != 1)))
                result += QStringLiteral("<incposy:~Y>");
            // Ranks 2..99 use the translation height ~t. Ranks 0, 1, 100 and unranked lines use
            // ~T.
            result += ranked && rank >= 2 && rank <= 99 ? QStringLiteral("</h:~t>") : QStringLiteral("</h:~T>");
            // With the setting "lang_1", lines above rank 1 (notes included) have "<chord:"
            // rewritten to "< chord:".
            if (rank > 1 && lang1ChordsOnly)
                text.replace(QStringLiteral("<chord:"), QStringLiteral("< chord:"));
            if (line.KeepXStart)
                result += QStringLiteral("<align:keep>");
            bool font = false;
            if (ranked) {
                auto style = [&](const QString& s, TColor c) {
                    result += QStringLiteral("<textstylens:") + s + QStringLiteral("><c:") + Col(c) + u'>';
                };
                switch (rank) {
                case 0: style(bg.TitleStyle, bg.TitleColor); break;
                case 1: style(bg.Lang1Style, bg.Lang1Color); break;
                case 2: style(bg.Lang2Style, bg.Lang2Color); break;
                case 3: style(bg.Lang3Style, bg.Lang3Color); break;
                case 4: style(bg.Lang4Style, bg.Lang4Color); break;
                case 100: result += QStringLiteral("<textstylens:><c:#E40000>"); break;
                default: break;
                }
                // Ranks 2..4 take the song's second-language font when the song names one,
                // otherwise the settings' font; with neither, no font tag is written.
                if (rank >= 2 && rank <= 4) {
                    QString name = tags.FontLang2();
                    if (name.isEmpty())
                        name = ini.FontNameLang2;
                    if (!name.isEmpty()) {
                        result += QStringLiteral("<font:") + name + u'>';
                        font = true;
                    }
                }
            }
            if (hasRight)
                text += QStringLiteral("<@>   ") + right;
            result += text;
            if (font)
                result += QStringLiteral("</font>");
            result += QStringLiteral("</textstyle>");
            // Lines inside a page are joined by "<p>"; the last line of a page gets none here.
            if (j != page.Count() - 1)
                result += QStringLiteral("<p>");
            previousRank = rank;
        }
        // Joined pages are separated by exactly one "<p>", which is added only when the text does
        // not already end with one.
        if (p != to && !result.endsWith(u"<p>", Qt::CaseInsensitive))
            result += QStringLiteral("<p>");
    }
    // With a language set given, a trailing "<p><incposy:~Y>" (15 characters) and then a trailing
    // "<p>" are removed.
    if (languages != 0) {
        if (result.endsWith(u"<p><incposy:~Y>"))
            result.chop(15);
        if (result.endsWith(u"<p>"))
            result.chop(3);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Drawing a page

void TPresentationSong::DrawBlock(TSongPageCanvas& helper, TRenderFlags flags)
{
    // A measuring pass returns nothing, so its blocks need not be drawn.
    if (!flags.Has(rf_CalcSize)) {
        // The shadow and outline passes redraw the same held text through DrawShadow in their own
        // colour; the text pass draws it normally.
        if (flags.Has(rf_ShadowOnly))
            helper.DrawShadow(FBG->ShadowColor);
        else if (flags.Has(rf_OutlineOnly))
            helper.DrawShadow(FBG->OutlineColor);
        else
            helper.Draw();
    }
    // Clearing runs even when measuring, so the held text of one block never carries into the next
    // block.
    helper.Clear();
}

std::unique_ptr<TMetafile> TPresentationSong::RenderMetaFile(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags)
{
    // Pages are numbered from 1, so page 0 and anything past Count yield no metafile.
    if (pageNr < 1 || pageNr > GetCount())
        return nullptr;
    TIniData& ini = Ini();
    TIniSFS& sfs = Sfs();
    TSongSettings& songSettings = *sfs.Song();
    TOutputSettings& output = *sfs.Output();
    TSongTags& tags = FSong->Tags();
    const TBGMixedProfile& bg = *FBG;
    const bool ndi = flags.Has(rf_OutputNDI);

    // The text box is the metafile size minus the profile's margins. Example: width 1920 with Left
    // 60 and Right 60 gives boxW 1800.
    const TMetafileSize size = GetMetafileSize(w, h);
    const int32_t left = bg.TextBounds.Left, top = bg.TextBounds.Top;
    const int32_t boxW = size.Width - left - bg.TextBounds.Right;
    const int32_t boxH = size.Height - top - bg.TextBounds.Bottom;
    int32_t total = 0;

    if (flags.Has(rf_WithChords))
        LoadChords();
    // The ranks use the item's shown languages. First picks the title language and the language of
    // the previews.
    const TSongLanguageRanks ranks(ShownLanguages(), tags.LangCount());
    const int32_t firstLang = ranks.First;

    // A song chord colour of 0x1FFFFFFF falls back to the profile's chord colour.
    TColor chordColor = TColor(tags.ColorChords());
    if (chordColor == 0x1FFFFFFF)
        chordColor = bg.ChordColor;
    {
        TSongPageCanvas helper(w, h);
        helper.SetChordFontColor(chordColor);
        // The song's own font, when named, replaces the settings' first-language font.
        helper.SetFontName(ini.FontNameLang1);
        if (!tags.Font().isEmpty())
            helper.SetFontName(tags.Font());
        const int32_t titleSize = tags.TitleFontSize() != 0 ? tags.TitleFontSize() : songSettings.TitleFontHeight;

        // A measuring pass tries FCalcFontSize. Otherwise the song's #FontSize is used, and 0
        // means the automatic size. Both are clamped, so a trial outside the limits measures the
        // clamped size.
        int32_t s = flags.Has(rf_CalcSize) ? FCalcFontSize : tags.FontSize();
        if (s == 0)
            s = AutoFontSize(pageNr, w, h, flags);
        s = ndi ? EnsureRange(s, output.SongsMinFontSize, output.SongsMaxFontSize)
                : EnsureRange(s, ini.MinFontSize, ini.MaxFontSize);

        // Heights are twice the font size. Example: s = 30, TranslationFontSize 80, line spacing
        // 1.2 and ChordFontPercent 70 give T = 60, t = 48, Y = 12 and a chord height of 42,
        // clamped between 2·ChordFontMin and 2·ChordFontMax.
        const int32_t textHeight = 2 * s;
        const int32_t translationHeight = (2 * s * ini.TranslationFontSize) / 100;
        helper.SetVarStore(u'T', int16_t(textHeight));
        helper.SetVarStore(u't', int16_t(translationHeight));
        helper.SetVarStore(u'Y', int16_t(std::lround((ini.ParagraphLineSpacing() - 1) * 2 * s)));
        helper.SetVarStore(u'©', int16_t(2 * ini.CopyrightFontSize));
        helper.SetChordFont(ini.FontNameLang1, EnsureRange(int32_t(std::lround(0.01 * 2 * s * ini.ChordFontPercent)),
                                                           2 * ini.ChordFontMin, 2 * ini.ChordFontMax));
        if (flags.Has(rf_WithChords)) {
            if (bg.ChordStyle.contains(u'B'))
                helper.Cmd(QStringLiteral("<chordfontb>"));
            if (bg.ChordStyle.contains(u'I'))
                helper.Cmd(QStringLiteral("<chordfonti>"));
        }
        // The first blocks use the full text box. The main text gets a smaller box once the footer
        // height is known.
        helper.SetBounds(left, top, boxW, boxH);
        // The outline tag is written only when the profile has an outline and the configured width
        // is negative.
        if (bg.Outline && ini.OutlineWidth < 0)
            helper.Cmd(QStringLiteral("<outline:") + Col(bg.OutlineColor) + QStringLiteral("><outlinewidth:") +
                       Num(ini.OutlineWidth) + u'>');

        // Church song number.
        if (songSettings.ChurchSongID_Show && (!songSettings.ChurchSongID_Page1Only || pageNr == 1)) {
            // The number comes from the song book field when the setting names "songbook",
            // otherwise from the church song ID. It is shown only for the positions topright and
            // bottomright.
            const QString number =
                SameText(songSettings.ChurchSongID_Field, QStringLiteral("songbook")) ? tags.Songbook() : tags.ChurchSongID();
            const bool top = SameText(songSettings.ChurchSongID_Position, QStringLiteral("topright"));
            const bool bottom = SameText(songSettings.ChurchSongID_Position, QStringLiteral("bottomright"));
            if (top || bottom) {
                helper.TagColor(bg.TitleColor);
                helper.Cmd(QStringLiteral("<h:") + Num(2 * songSettings.ChurchSongID_FontHeight) +
                           (top ? QStringLiteral("><valign:top><align:r>") : QStringLiteral("><valign:bottom><align:r>")));
                const bool font = !songSettings.ChurchSongID_FontName.isEmpty();
                if (font)
                    helper.Cmd(QStringLiteral("<font:") + songSettings.ChurchSongID_FontName + u'>');
                helper.Cmd(number);
                if (font)
                    helper.Cmd(QStringLiteral("</font>"));
                helper.Cmd(QStringLiteral("</h>"));
                // A long number at the bottom goes with the footer, which it would otherwise cover.
                if (bottom && number.size() > 4)
                    helper.Cmd(QStringLiteral("<p>"));
                else
                    DrawBlock(helper, flags);
            }
        }

        // Copyright block.
        bool copyright = false;
        const QChar where = ini.CopyrightOnPage;
        const bool onThisPage = where == u'E' || (where == u'F' && pageNr == 1) ||
                                ((where == u'L' || where == u'X') && pageNr == GetCount());
        if (ini.ShowCopyright && !flags.Has(rf_Stage) && onThisPage) {
            const QString text = GetCopyrightHTML(0);
            if (!text.isEmpty()) {
                const bool font = !ini.CopyrightFont.isEmpty();
                helper.Cmd(QStringLiteral("</c:") + Col(bg.CopyrightColor) + QStringLiteral("><valign:bottom><textstylens:") +
                           ini.CopyrightStyle + u'>' + (font ? QStringLiteral("<font:") + ini.CopyrightFont + u'>' : QString()) +
                           text + QStringLiteral("</textstyle>") + (font ? QStringLiteral("</font>") : QString()));
                copyright = true;
            }
        }

        // Previews of the neighbouring pages.
        if (ini.TextPreview) {
            // The previews come from the neighbouring pages, so page 1 has no previous preview and
            // the last page has no next one.
            QString previous = GetPreviewText(pageNr - 1, firstLang);
            QString next = GetPreviewText(pageNr + 1, firstLang);
            if (!(previous + next).isEmpty()) {
                const auto width = [&helper](const QString& t) { return helper.MeasureWidth(t, 36); };
                // Each side is cut to half the box width at height 36. The next preview starts at
                // half the metafile width.
                previous = CutPagePreview(previous, boxW / 2, width);
                next = CutPagePreview(next, boxW / 2, width);
                if (copyright)
                    helper.Cmd(QStringLiteral("<p>"));
                helper.Cmd(QStringLiteral("<valign:bottom><align:left></h:36></textstyle></c:") + Col(bg.ColorTPLinks) +
                           u'>' + previous + QStringLiteral("</c:") + Col(bg.ColorTPRechts) + QStringLiteral("><posx:") +
                           Num(size.Width / 2) + u'>' + next);
            }
        }

        // The footer.
        total += helper.HeldHeight();
        // The footer height has to be added to total before this DrawBlock, because the block's
        // Clear empties what HeldHeight measures.
        DrawBlock(helper, flags);

        // Verse sequence.
        if (songSettings.ShowVerseSequenceOnPresentation) {
            // Every page's short marker is joined with "-", and the current page is bold. Example:
            // page 2 of three gives "V1-<b>C</b>-V2".
            QStringList parts;
            for (int32_t p = 1; p <= GetCount(); ++p) {
                const QString name = ShortVerseMarker(FSong->Pages().GetItem(p)->VerseMarker);
                parts << (p == pageNr ? QStringLiteral("<b>") + name + QStringLiteral("</b>") : name);
            }
            helper.Cmd(QStringLiteral("<valign:top><align:r></h:") + Num(2 * titleSize) +
                       QStringLiteral("></textstyle></c:") + Col(bg.ColorTPLinks) + u'>' + parts.join(u'-') +
                       QStringLiteral("</c>"));
            DrawBlock(helper, flags);
        }

        // Vertical position and the box left free by the footer.
        const int32_t position = ndi ? output.TextPosition : ini.TextPosition;
        helper.Cmd(position == 1   ? QStringLiteral("<valign:middle>")
                   : position == 2 ? QStringLiteral("<valign:bottom>")
                                   : QStringLiteral("<valign:top>"));
        // Middle keeps the box centred by cutting the footer height from both ends. Example: boxH
        // 1000 and total 80 give a box 840 high starting 80 lower; other positions keep the top
        // and use 920.
        if (position == 1)
            helper.SetBounds(left, top + total, boxW, boxH - 2 * total);
        else
            helper.SetBounds(left, top, boxW, boxH - total);
        if (songSettings.LineSpacing != 1.0)
            helper.Cmd(QStringLiteral("<linespacing:") + QString::number(songSettings.LineSpacing, 'g', 15) + u'>');

        // Title.
        const QString title = tags.Title();
        // The title shows on page 1 only, unless TitlePosition is "everypage". It never shows when
        // the title is empty or TitlePosition is "hidden".
        const bool noTitle = (pageNr != 1 && !SameText(ini.TitlePosition, QStringLiteral("everypage"))) ||
                             title.isEmpty() || SameText(ini.TitlePosition, QStringLiteral("hidden"));
        if (noTitle) {
            if (songSettings.AlwaysUseTitleGap)
                helper.Cmd(QStringLiteral("<incposy:") + Num(s) + u'>');
        } else {
            QString markup;
            // On a page whose marker is "Title", the title gets its own vertical alignment from
            // TitleVPosition.
            if (SameText(FSong->Pages().GetItem(pageNr)->VerseMarker, QStringLiteral("Title")))
                markup += QStringLiteral("<valign:") + Num(ini.TitleVPosition) + u'>';
            const bool font = !songSettings.TitleFontName.isEmpty();
            if (font)
                markup += QStringLiteral("<font:") + songSettings.TitleFontName + u'>';
            markup += QStringLiteral("<h:") + Num(2 * titleSize) + QStringLiteral("><textstylens:") + bg.TitleStyle +
                      QStringLiteral("><c:") + Col(bg.TitleColor) + QStringLiteral("><wordwrap>");
            // One size step (s) of space follows the title. Without a title, AlwaysUseTitleGap
            // adds the same gap.
            markup += PageTitle(firstLang) + QStringLiteral("</wordwrap></textstyle><p>") + QStringLiteral("<incposy:") + Num(s) + u'>';
            if (font)
                markup += QStringLiteral("</font>");
            helper.Cmd(markup);
        }
        if (position == 3)
            helper.Cmd(QStringLiteral("<incposy:~g>"));

        // The page text.
        THTMLRenderFlags htmlFlags = 0;
        // Equal text and translation heights force a spacer before every line after the first.
        // JoinPages applies only when a line limit is set, and never for thumbnails or NDI.
        if (flags.Has(rf_WithChords))
            htmlFlags |= HtmlFlag(rf_Chords);
        if (translationHeight == textHeight)
            htmlFlags |= HtmlFlag(rf_AlwaysUseLineSpacer);
        if (output.SongsMaxLinesPerPage != 0 && !flags.Has(rf_Thumbnail) && !ndi)
            htmlFlags |= HtmlFlag(rf_JoinPages);
        helper.Cmd(GetPageHTML(pageNr, htmlFlags, ranks.Shown));

        // The next-page preview is placed right under the text in the next-preview colour, with
        // its own paragraph spacing.
        if (ini.TextPreviewNearSong) {
            const QString next = GetPreviewText(pageNr + 1, firstLang);
            if (!next.isEmpty()) {
                helper.NewLineIfNotEmpty();
                helper.Cmd(QStringLiteral("<incposy:~Y></textstylens:") + bg.Lang1Style + QStringLiteral("></h:~T><c:") +
                           Col(bg.ColorTPRechts) + u'>' + next + QStringLiteral("</c><p>"));
            }
        }
        // The gap ~g is stored after the text is held and before it is drawn: half the space left
        // below it. Example: boxH 1000, total 80 and held 600 give g = 160.
        if (position == 3)
            helper.SetVarStore(u'g', int16_t((boxH - total - helper.HeldHeight()) / 2));

        if (flags.Has(rf_CalcSize)) {
            // A measuring pass only ANDs TryDraw into FLastCalcSizeOk; the caller must set it to
            // true first. The metafile is still finished so the canvas closes, and then it is
            // discarded.
            FLastCalcSizeOk = FLastCalcSizeOk && helper.TryDraw();
            helper.Clear();
        } else {
            DrawBlock(helper, flags);
        }
        std::unique_ptr<TMetafile> metafile = helper.Finish();
        if (flags.Has(rf_CalcSize))
            return nullptr;
        return metafile;
    }
}

// Swaps language 1 and the primary language. Example: with primary 2, firstLang 1 takes language
// 2's title and firstLang 2 takes language 1's. An empty language title falls back to the main
// title.
QString TPresentationSong::PageTitle(int32_t firstLang)
{
    TSongTags& tags = FSong->Tags();
    const int32_t primary = FSong->PrimaryLang();
    int32_t lang = firstLang;
    if (primary != 1) {
        if (lang == 1)
            lang = primary;
        else if (lang == primary)
            lang = 1;
    }
    QString title = tags.GetTitleLangX(lang);
    return title.isEmpty() ? tags.Title() : title;
}

// ---------------------------------------------------------------------------------------------
// Font auto-size

int32_t TPresentationSong::AutoFontSize(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags)
{
    // With UseMaxFontSizeOnEveryPage, each page is searched on its own from the maximum (50 for
    // stage) on every call. The result overwrites the cache of that kind.
    TIniData& ini = Ini();
    if (ini.UseMaxFontSizeOnEveryPage) {
        if (flags.Has(rf_Stage))
            return FAutoSizeStage = CalcPageFontSize(pageNr, 50, w, h, flags);
        if (flags.Has(rf_WithChords))
            return FAutoSizeChords = CalcPageFontSize(pageNr, ini.MaxFontSize, w, h, flags);
        return FAutoSize = CalcPageFontSize(pageNr, ini.MaxFontSize, w, h, flags);
    }
    // Otherwise one size per kind (stage, chords, normal) is searched for the whole song once and
    // reused until the cache is reset to 0.
    int32_t& cache = flags.Has(rf_Stage) ? FAutoSizeStage : flags.Has(rf_WithChords) ? FAutoSizeChords : FAutoSize;
    if (cache == 0)
        cache = CalcSongFontSize(w, h, flags);
    return cache;
}

// Applies the same size rule as a non-measuring RenderMetaFile, without drawing.
int32_t TPresentationSong::PageFontSize(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags)
{
    TIniData& ini = Ini();
    TOutputSettings& output = *Sfs().Output();
    int32_t s = FSong->Tags().FontSize();
    if (s == 0)
        s = AutoFontSize(pageNr, w, h, flags);
    return flags.Has(rf_OutputNDI) ? EnsureRange(s, output.SongsMinFontSize, output.SongsMaxFontSize)
                                   : EnsureRange(s, ini.MinFontSize, ini.MaxFontSize);
}

int32_t TPresentationSong::CalcSongFontSize(int32_t w, int32_t h, TRenderFlags flags)
{
    TBusyCursor busy;
    TIniData& ini = Ini();
    // The stage starts at no less than 50. Other outputs start at the larger of the two configured
    // maximums, and at no less than 10.
    int32_t hi = flags.Has(rf_Stage) ? std::max(ini.MaxFontSize, 50)
                                     : std::max({ini.MaxFontSize, Sfs().Output()->SongsMaxFontSize, 10});
    // Each page's result becomes the upper limit for the next page, so the sizes never grow and
    // the last result is the smallest.
    for (int32_t p = 1; p <= GetCount(); ++p)
        hi = CalcPageFontSize(p, hi, w, h, flags);
    return hi;
}

int32_t TPresentationSong::CalcPageFontSize(int32_t pageNr, int32_t hi, int32_t w, int32_t h, TRenderFlags flags)
{
    // The lower end is the smaller of the two configured minimums.
    int32_t lo = std::min(Ini().MinFontSize, Sfs().Output()->SongsMinFontSize);
    const TRenderFlags measuring = flags + TRenderFlags{rf_CalcSize};
    // From page 2 on, the previous page's size is tried first and returned as is when it fits,
    // which saves the search.
    if (pageNr >= 2) {
        // The pass starts from "fits", as every pass of the search does.
        FLastCalcSizeOk = true;
        FCalcFontSize = hi;
        RenderMetaFile(pageNr, w, h, measuring);
        if (FLastCalcSizeOk)
            return hi;
    }
    int32_t mid = 0;
    do {
        // Each pass starts from "fits", because RenderMetaFile only ANDs its result in.
        FLastCalcSizeOk = true;
        mid = (hi + lo) / 2;
        FCalcFontSize = mid;
        RenderMetaFile(pageNr, w, h, measuring);
        if (FLastCalcSizeOk)
            lo = mid;
        else
            hi = mid;
    } while ((lo + hi) / 2 != mid);
    return mid;
}
