#include "Presentation/PresentationSong.h"

#include "Compat/Dialogs/CommonDialogs.h"
#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Metafile.h"
#include "Core/DefaultTexts.h"
#include "Core/Folders.h"
#include "Core/HtmlRender.h"
#include "Core/IniData.h"
#include "Core/KnownFileTypes.h"
#include "Core/StructuredSettings.h"
#include "Presentation/BGMixer.h"
#include "Presentation/InkCoverage.h"
#include "Presentation/PresentationBackground.h"
#include "Presentation/SongLanguageRanks.h"
#include "Songs/ChordList.h"
#include "Songs/Song.h"
#include "Songs/SongFile.h"
#include "Units/Bitmap32.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// When set through SetSongSaveDialog, SaveToFile calls it instead of the built-in save dialog; an
// empty result means the user cancelled.
TSongSaveDialog GSaveDialog;

const QString SaveSongAsTitle = QStringLiteral("Save Song As");
const QString CCLILicenseNumberText = QStringLiteral("Used By Permission. CCLI License #%1");
const QString CrLf = QStringLiteral("\r\n");

// The suffix after the last dot, lower-cased: "Song.SNG" gives "sng".
QString LowerSuffix(const QString& fileName) { return QFileInfo(fileName).suffix().toLower(); }

// Everything from the first "@" on removed.
QString CutAtAt(const QString& s)
{
    const qsizetype at = s.indexOf(u'@');
    return at < 0 ? s : s.left(at);
}

// Only spaces are removed, and only at the end; tabs, line ends and leading blanks stay.
QString TrimRightBlanks(const QString& s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == u' ')
        --end;
    return s.left(end);
}

// "(c)", "©" or "copyright" already in the text, else "© " before it.
QString WithCopyrightSign(const QString& text)
{
    if (text.contains(u"(c)") || text.contains(u"©") || text.toLower().contains(u"copyright"))
        return text;
    return QStringLiteral("© ") + text;
}

// The first occurrence of the placeholder, without regard to case, replaced by a value that is
// not empty.
void ReplaceFirst(QString& text, const QString& placeholder, const QString& value)
{
    // An empty value leaves the placeholder in the text, so the later pass over "[…]" parts
    // removes the optional part that holds it.
    if (value.isEmpty())
        return;
    const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

// Removes the first occurrence anywhere in the text, matched in any case; the text is unchanged
// when the word is absent.
void RemoveFirst(QString& text, const QString& word)
{
    const qsizetype at = text.indexOf(word, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.remove(at, word.size());
}

QString Label(int index)
{
    static const char16_t* const english[] = {u"Originaltitle: ", u"Text: ", u"Text & Music: ", u"Music: ",
                                              u"Translation: ", u"Rights: "};
    if (index < CopyrightLabels.size())
        return CopyrightLabels[index];
    return QString::fromUtf16(english[index]);
}

// Begins a scene on the bitmap's canvas and ends it again.
class TScene {
public:
    // Ties the scene to the object's life, so EndScene also runs when drawing throws.
    explicit TScene(TBitmap32& bitmap) : FCanvas(bitmap.Canvas()) { FCanvas.BeginScene(); }
    ~TScene() { FCanvas.EndScene(); }
    TScene(const TScene&) = delete;
    TScene& operator=(const TScene&) = delete;

private:
    TCanvasQuartzEx& FCanvas;
};

// A null metafile draws nothing; otherwise the whole metafile is stretched into rect, which may be
// moved off the origin (the shadow).
void StretchMetafile(TBitmap32& bitmap, TMetafile* metafile, const TRect& rect)
{
    if (!metafile)
        return;
    TScene scene(bitmap);
    TCanvasCHelper(bitmap).StretchDraw(rect, metafile);
}

} // namespace

// Passing an empty function brings back the built-in dialog.
void SetSongSaveDialog(TSongSaveDialog dialog) { GSaveDialog = std::move(dialog); }

// ---------------------------------------------------------------------------------------------

TPresentationSong::TPresentationSong()
    : FSong(std::make_unique<TSong>()), FChordList(std::make_unique<TChordList>()),
      FBG(std::make_unique<TBGMixedProfile>()), FBGImage(std::make_unique<TPresentationBGImage>())
{
}

TPresentationSong::~TPresentationSong() = default;

// Pages are numbered 1..Count, as the range checks below expect.
int32_t TPresentationSong::GetCount() { return FSong->Pages().Count(); }

QString TPresentationSong::GetComment() { return FSong->Tags().Comments(); }

// Index 0 goes to the base class. A page with a verse marker shows the marker as written;
// otherwise the first line up to "@" plus a space, followed by the second line when the first is
// short. Example: "Amen" (4 characters) and "Hallelujah@G" give "Amen Hallelujah". The length test
// uses the first line before it is cut at "@".
QString TPresentationSong::GetPageCaption(int32_t index)
{
    if (index == 0)
        return inherited::GetPageCaption(0);
    if (index < 1 || index > GetCount())
        return QString();
    const TSongPage& page = *FSong->Pages().GetItem(index);
    if (!page.VerseMarker.isEmpty())
        return page.VerseMarkerRaw;
    const QString first = page.Count() > 0 ? page.GetText(0) : QString();
    QString caption = CutAtAt(first) + u' ';
    if (first.size() <= 9 && page.Count() > 1)
        caption += CutAtAt(page.GetText(1));
    return caption;
}

// The format must be set before the base class opens the file, because the base's LoadFromFile
// calls LoadFromStream, which dispatches on FFileFormat.
bool TPresentationSong::LoadFromFile(const QString& fileName)
{
    switch (SongFileKindOf(fileName)) {
    case TSongFileKind::OnSong: FFileFormat = ffOnSong; break;
    case TSongFileKind::ChordPro: FFileFormat = ffChordPro; break;
    case TSongFileKind::SongFile: FFileFormat = ffSng; break;
    }
    return inherited::LoadFromFile(fileName);
}

void TPresentationSong::LoadFromStream(TStream& stream)
{
    switch (FFileFormat) {
    case ffOnSong: FSong->LoadFromStreamOnSong(stream); break;
    case ffChordPro: FSong->LoadFromStreamChordPro(stream); break;
    case ffSng: FSong->LoadFromStream(stream, FFileName); break;
    }
    // Font sizes searched for the old content no longer fit, so the next render searches them
    // again.
    ResetAutoSize();
}

// Writes through TSong::SaveToStream whatever FFileFormat is.
void TPresentationSong::SaveToStream(TStream& stream) { FSong->SaveToStream(stream); }

bool TPresentationSong::SaveToFile(const QString& fileName)
{
    QString n = fileName;
    // Songs that cannot be written back where they came from are saved under a new name.
    if (LowerSuffix(FFileName) == u"xml" || FFileName.startsWith(u"http://") || FFileFormat != ffSng) {
        n.clear();
        FFileName.clear();
    }
    // "?" from the caller asks for a name even when the item has a file.
    if ((n.isEmpty() && FFileName.isEmpty()) || n == u"?") {
        QString proposed = FSong->Tags().Title();
        // Characters not allowed in file names are dropped from the proposed title: "Why? Me"
        // becomes "Why Me".
        static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
        proposed.removeIf([](QChar c) { return forbidden.contains(c); });
        QString filter = SongFileFilter();
        if (TIniSFS* sfs = IniSFS(); sfs && sfs->Song()->OnSongExport)
            filter += QStringLiteral("|OnSong (*.onsong)|*.onsong");
        const QString folder = GetSngBaseDirAbsolute();
        QString chosen;
        if (GSaveDialog) {
            chosen = GSaveDialog(folder, SaveSongAsTitle, proposed, filter, QStringLiteral("sng"));
        } else {
            TSaveDialog dialog;
            dialog.Title = SaveSongAsTitle;
            dialog.InitialDir = folder;
            dialog.FileName = proposed;
            dialog.Filter = filter;
            dialog.DefaultExt = QStringLiteral("sng");
            dialog.Options |= ofOverwritePrompt;
            if (dialog.Execute())
                chosen = dialog.FileName;
        }
        // On cancel nothing is written; a name cleared above stays cleared.
        if (chosen.isEmpty())
            return false;
        n = chosen;
    }
    if (!n.isEmpty()) {
        // An OnSong export leaves the item on its song file.
        if (LowerSuffix(n) == u"sng")
            FFileName = n;
    } else {
        // No name was given and no dialog was needed, so the song is written back to its own file.
        n = FFileName;
    }
    if (n.isEmpty())
        return false;
    FSong->SaveToFile(n);
    // From now on the item counts as a .sng song, so a later save needs no dialog unless the name
    // is XML or a web address.
    FFileFormat = ffSng;
    return true;
}

void TPresentationSong::Update()
{
    inherited::Update();
    // An edit may change line lengths, so the searched font sizes are dropped.
    ResetAutoSize();
}

void TPresentationSong::ResetAutoSize()
{
    FAutoSize = 0;
    FAutoSizeChords = 0;
    FAutoSizeStage = 0;
}

void TPresentationSong::UseDefaultBackground() { FBGImage->SetUseDefaultBackground(true); }

void TPresentationSong::LoadChords()
{
    // The chords come from the song's MIME chord tag and are then shifted by the song's transpose
    // steps and accidental choice.
    FChordList->LoadFromMime(FSong->Tags().Chords());
    FChordList->Transpose(FSong->Tags().Transpose(), FSong->Tags().TransposeAccidental());
}

QString TPresentationSong::GetPreviewText(int32_t pageIndex, int32_t lang)
{
    if (pageIndex < 1 || pageIndex > GetCount())
        return QString();
    return FSong->Pages().GetItem(pageIndex)->GetPreviewText(lang);
}

// Lines of language 0 are always kept; a line of languages 1 to 4 is kept when any of its
// languages is ranked among the selected ones. Tags are stripped and lines are joined with CR LF.
QString TPresentationSong::GetText(int32_t pageNr, TLanguageSet languages)
{
    const TSongLanguageRanks ranks(languages, FSong->Tags().LangCount());
    const TSongPage& page = *FSong->Pages().GetItem(pageNr);
    QStringList lines;
    for (int j = 0; j < page.Count(); ++j) {
        const TSongLine& line = *page.Lines().GetItem(j);
        bool taken = line.HasLang(0);
        for (int n = 1; n <= 4 && !taken; ++n)
            taken = line.HasLang(n) && ranks.Ranked(n);
        if (taken)
            lines << page.GetTextWithoutTags(j);
    }
    return lines.join(CrLf);
}

void TPresentationSong::FillSongPagesHTML(TStrings& list, THTMLRenderFlags flags, TLanguageSet languages)
{
    list.Clear();
    // An empty first entry makes the list index equal to the page number.
    list.Add(QString());
    for (int32_t p = 1; p <= GetCount(); ++p)
        list.Add(GetPageHTML(p, flags, languages));
}

QString TPresentationSong::GetCopyrightHTML(THTMLRenderFlags flags)
{
    TSongTags& tags = FSong->Tags();
    const QString author = tags.Author(), melody = tags.Musik();
    // One "Text & Music" entry is used only when author and melody are equal and not empty.
    const bool textAndMusicApart = author != melody || author.isEmpty();
    const QString churchCCLI = IniSFS() ? IniSFS()->Song()->ChurchCCLI() : QString();
    QString text;
    // Print output lists the tags with fixed labels; screen output fills the configured template
    // instead.
    if (flags & HtmlFlag(rf_Print)) {
        QStringList lines;
        if (!tags.OTitle().isEmpty())
            lines << Label(0) + tags.OTitle();
        if (textAndMusicApart) {
            if (!author.isEmpty())
                lines << Label(1) + author;
            if (!melody.isEmpty())
                lines << Label(3) + melody;
        } else {
            lines << Label(2) + author;
        }
        if (!tags.Translation().isEmpty())
            lines << Label(4) + tags.Translation();
        if (!tags.Copyright().isEmpty())
            lines << WithCopyrightSign(tags.Copyright());
        if (!tags.NatCopyright().isEmpty())
            lines << WithCopyrightSign(tags.NatCopyright());
        if (const QString rights = tags.Rights(); !rights.isEmpty())
            lines << (rights.toLower().contains(u"rechte") ? rights : Label(5) + rights);
        // Info that is only blanks is left out; the same holds for the church CCLI number.
        if (!QString(tags.AddCopyrightInfo()).remove(u' ').isEmpty())
            lines << tags.AddCopyrightInfo();
        if (!QString(churchCCLI).remove(u' ').isEmpty())
            lines << CCLILicenseNumberText.arg(churchCCLI.trimmed());
        text = lines.join(u'\n');
    } else {
        text = CopyrightDisplayTemplate;
        const QString title = tags.Title();
        ReplaceFirst(text, QStringLiteral("{TITEL}"), title);
        ReplaceFirst(text, QStringLiteral("{TITLE}"), title);
        ReplaceFirst(text, QStringLiteral("{OTITEL}"), tags.OTitle());
        ReplaceFirst(text, QStringLiteral("{OTITLE}"), tags.OTitle());
        ReplaceFirst(text, QStringLiteral("{TRANSLATION}"), tags.Translation());
        ReplaceFirst(text, QStringLiteral("{ÜBERSETZUNG}"), tags.Translation());
        const QString songCCLI = tags.CCLI().trimmed();
        // A song marked "-" in its CCLI tag does not show the church licence number.
        if (!churchCCLI.isEmpty() && tags.CCLI() != u"-")
            ReplaceFirst(text, QStringLiteral("{CCLI}"), churchCCLI);
        ReplaceFirst(text, QStringLiteral("{BIBLE}"), tags.Bible().trimmed());
        ReplaceFirst(text, QStringLiteral("{SONGBOOK}"), tags.Songbook().trimmed());
        if (textAndMusicApart) {
            ReplaceFirst(text, QStringLiteral("{TEXT}"), author);
            ReplaceFirst(text, QStringLiteral("{MUSIK}"), melody);
            ReplaceFirst(text, QStringLiteral("{MUSIC}"), melody);
        } else {
            ReplaceFirst(text, QStringLiteral("{TEXT&MUSIK}"), author);
            ReplaceFirst(text, QStringLiteral("{TEXT&MUSIC}"), author);
        }
        ReplaceFirst(text, QStringLiteral("{PHOTO}"), FBG->Copyright.trimmed());
        if (const QString c = tags.Copyright().trimmed(); !c.isEmpty())
            ReplaceFirst(text, QStringLiteral("{(c)}"), WithCopyrightSign(c));
        if (const QString c = tags.NatCopyright().trimmed(); !c.isEmpty())
            ReplaceFirst(text, QStringLiteral("{(c)-nat}"), WithCopyrightSign(c));
        QString rights = tags.Rights().trimmed();
        // A leading "Rechte" word is stripped: "Rechte: XY" becomes " XY" before it is placed.
        if (rights.toLower().startsWith(u"rechte")) {
            RemoveFirst(rights, QStringLiteral("rechte:"));
            RemoveFirst(rights, QStringLiteral("rechte"));
        }
        ReplaceFirst(text, QStringLiteral("{RECHTE}"), rights);
        ReplaceFirst(text, QStringLiteral("{RIGHTS}"), rights);
        if (songCCLI != u"-")
            ReplaceFirst(text, QStringLiteral("{CCLISONGNUMBER}"), songCCLI);
        ReplaceFirst(text, QStringLiteral("{INFO}"), tags.AddCopyrightInfo().trimmed());

        // Optional parts: "[…]" vanishes with its brackets when a placeholder in it stayed.
        QString kept;
        // Trace: "A [by {MUSIC}] B" splits into "A [by {MUSIC}" and " B"; the braces stayed, so
        // "by {MUSIC}" goes and "A  B" remains. With {MUSIC} filled as "Bach", "A by Bach B"
        // remains.
        for (const QString& piece : text.split(u']')) {
            const qsizetype open = piece.indexOf(u'[');
            if (open < 0) {
                kept += piece;
                continue;
            }
            kept += piece.left(open);
            const QString optional = piece.mid(open + 1);
            if (!(optional.contains(u'{') && optional.contains(u'}')))
                kept += optional;
        }
        // Line ends of any kind count alike; empty lines go.
        text = kept.replace(CrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
        // Repeated collapsing turns any run of empty lines into one line end: "\n\n\n" becomes
        // "\n".
        while (text.contains(u"\n\n"))
            text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    }
    text = text.trimmed();
    if (text.isEmpty())
        return QString();
    return QStringLiteral("<h:~©>") + text + QStringLiteral("</h>");
}

QString TPresentationSong::RenderHTML(const QString& highlight)
{
    // Long songs are cut after 101 lines and end in "...".
    constexpr int MaxLines = 101;
    THtmlRender html;
    html.AddHighlight(highlight);
    const int langCount = FSong->Tags().LangCount();
    int lines = 0;
    bool limited = false;
    for (int32_t p = 1; p <= GetCount() && !limited; ++p) {
        const TSongPage& page = *FSong->Pages().GetItem(p);
        for (int j = 0; j < page.Count(); ++j) {
            if (lines >= MaxLines) {
                limited = true;
                break;
            }
            const TSongLine& line = *page.Lines().GetItem(j);
            html.Reset();
            // The line's lowest language picks its style: 0 one colour, 1 bold when the song has
            // several languages, 2 another colour in italics, any higher language a third colour.
            // A line without any language is styled as language 1.
            int lang = 1;
            for (int n = 0; n <= langCount; ++n)
                if (line.HasLang(n)) {
                    lang = n;
                    break;
                }
            switch (lang) {
            case 0: html.SetColor(0x0080FF); break;
            case 1:
                if (langCount > 1)
                    html.SetBold(true);
                break;
            case 2:
                html.SetColor(0xFF0000);
                html.SetItalic(true);
                break;
            default: html.SetColor(0x808080); break;
            }
            QString text = TrimRightBlanks(page.GetText(j));
            // The part after "@" is moved off by three spaces: "Amazing grace @G" becomes "Amazing
            // grace   G".
            if (const qsizetype at = text.indexOf(u'@'); at >= 0)
                text = TrimRightBlanks(text.left(at)) + QStringLiteral("   ") + text.mid(at + 1);
            html.AddLine(text);
            ++lines;
        }
        if (limited)
            break;
        // The reset and line break after each page separate pages in the preview.
        html.Reset();
        html.BR();
    }
    if (limited)
        html.AddLine(QStringLiteral("..."));
    return html.Html();
}

QString TPresentationSong::InterpretFormatType(int32_t formatIndex, int32_t formatAsLang)
{
    // -1 in formatAsLang means the format index itself names the language.
    const int32_t n = formatAsLang == -1 ? formatIndex : formatAsLang;
    TColor color = 0;
    if (TPresentationBackground* background = PresentationBackground(); background && background->BGMixer()) {
        const TBGMixedProfile& bg = background->BG();
        switch (n) {
        case 1: color = bg.Lang1Color; break;
        case 2: color = bg.Lang2Color; break;
        case 3: color = bg.Lang3Color; break;
        case 4: color = bg.Lang4Color; break;
        default: color = bg.TitleColor; break;
        }
    }
    // Without a background mixer the colour stays 0; otherwise languages 1 to 4 take their own
    // colour and every other value the title colour. The colour is written as an unsigned decimal.
    return QStringLiteral("<c:%1>").arg(uint32_t(color));
}

void TPresentationSong::Assign(const TPersistent* source)
{
    // From another song item the base fields, the song and its file format are taken; from a bare
    // TSong only the song content, so file name, GUID and format stay.
    if (auto* other = dynamic_cast<const TPresentationSong*>(source)) {
        inherited::Assign(source);
        FSong->Assign(*other->FSong);
        ResetAutoSize();
        FCalcFontSize = 0;
        FFileFormat = other->FFileFormat;
    } else if (auto* song = dynamic_cast<const TSong*>(source)) {
        FSong->Assign(*song);
        ResetAutoSize();
        FCalcFontSize = 0;
    } else {
        inherited::Assign(source);
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

void TPresentationSong::DrawBackground(int32_t w, int32_t h, TRenderFlags flags, TColor bgKeyColor)
{
    // Pages of one item share the background: it is scaled once per output size and copied.
    const TBGMixedProfile& bg = FBGImage->BG();
    // Any change of image file, output size, layer alpha, layer colour or key colour rebuilds the
    // scaled background.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6")
                            .arg(FBGImage->FileName())
                            .arg(w)
                            .arg(h)
                            .arg(bg.TRLayerAlpha)
                            .arg(uint32_t(bg.TRLayerColor))
                            .arg(uint32_t(bgKeyColor));
    // An empty image bitmap also forces a rebuild, so a late-loaded image is picked up.
    if (!FScaledBG || key != FScaledBGKey || FBGImage->Bitmap().Empty()) {
        FScaledBG = std::make_unique<TBitmap32>();
        FScaledBG->SetSize(w, h);
        FBGImage->DrawTo(FScaledBG.get(), w, h, flags, bgKeyColor);
        FScaledBGKey = key;
    }
    // Copied into the page's own pixels: a page of the same size keeps its memory (a fresh
    // buffer costs more to touch than to fill).
    FBitmap32->Draw(0, 0, FScaledBG.get());
}

TBitmap32* TPresentationSong::Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor)
{
    if (pageNr < 1 || pageNr > GetCount())
        return nullptr;
    // A transparent key colour means no background at all and an alpha channel.
    if (bgKeyColor == BGKeyTransparent)
        flags = flags + TRenderFlags{rf_NoBackground, rf_Alpha};
    // A page over the background is covered whole by it, so the last page's bitmap is reused.
    const bool background = !flags.Has(rf_NoBackground) && !flags.Has(rf_Alpha);
    // A page drawn without a background needs a fresh, clear bitmap; with a background only a size
    // change or an empty bitmap does.
    if (!background || !FBitmap32 || FBitmap32->Width() != w || FBitmap32->Height() != h || FBitmap32->Empty())
        NewRenderBitmap(w, h);
    // The background file is taken from the song's tags again on each render, so tag edits show
    // without reloading.
    FBGImage->SetFileName(FSong->Tags().BackgroundImage());
    FBGImage->MixBG();
    if (background)
        DrawBackground(w, h, flags, bgKeyColor);
    // rf_BackgroundOnly stops after the background.
    if (!flags.Has(rf_BackgroundOnly))
        DrawTextLayerTo(FBitmap32, w, h, pageNr, flags);
    return FBitmap32;
}

void TPresentationSong::MixProfile(TRenderFlags flags)
{
    // FBG is a copy of the image's mixed profile; an NDI output replaces it with the mixer's
    // output profile.
    FBGImage->SetSongFileName(FFileName);
    FBGImage->MixBG();
    FBG->Assign(&FBGImage->BG());
    if (flags.Has(rf_OutputNDI)) {
        if (TPresentationBackground* background = PresentationBackground(); background && background->BGMixer()) {
            background->BGMixer()->MixOutput();
            FBG->Assign(&background->BGMixer()->MixedProfile());
        }
    }
}

void TPresentationSong::DrawTextLayerTo(TBitmap32* bitmap, int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags)
{
    if (!bitmap || pageNr < 1 || pageNr > GetCount())
        return;
    MixProfile(flags);
    TIniData* ini = IniData();
    // Without settings the outline is 2 pixels wide; a width of 0 turns the outline off except on
    // thumbnails.
    const int32_t outlineWidth = ini ? ini->OutlineWidth : 2;
    const bool outline = FBG->Outline && (outlineWidth > 0 || flags.Has(rf_Thumbnail));

    if (FBG->Shadow || outline) {
        // The text is laid out in one colour (rf_ShadowOnly) as the source of shadow and outline.
        std::unique_ptr<TMetafile> mono = RenderMetaFile(pageNr, w, h, flags + TRenderFlags{rf_ShadowOnly});
        // The first layout of a song searches its font size, which the shadow's depth follows.
        int32_t d = 0;
        if (FBG->Shadow) {
            // Depth grows with font size and output width: font size 20 gives
            // DefaultShadowDepth(40) = 3, and 3 / 1024 × 1920 rounds to 6. A set depth overrides
            // this, an outline adds 2, and a thumbnail always uses 1.
            d = int32_t(std::lround(double(DefaultShadowDepth(2 * FCalcFontSize)) / 1024.0 * w));
            if (ini && ini->ShadowDepth != -1)
                d = ini->ShadowDepth;
            if (outline)
                d += 2;
            if (flags.Has(rf_Thumbnail))
                d = 1;
        }
        if (!outline) {
            // A shadow alone is the text drawn once more, moved.
            StretchMetafile(*bitmap, mono.get(), TRect{d, d, d + w, d + h});
        } else {
            // The shadow and the outline are the page's text in one colour each: it is laid out
            // and drawn once, as coverage, and both are composed from that coverage instead of
            // drawing the text once more for the shadow and twenty times for the outline.
            if (!FInkCoverage)
                FInkCoverage = std::make_unique<TInkCoverage>();
            TInkCoverage& coverage = *FInkCoverage;
            coverage.Prepare(w, h);
            StretchMetafile(coverage.Bitmap(), mono.get(), TRect{0, 0, w, h});
            TShadowOutline look;
            look.Shadow = FBG->Shadow;
            look.ShadowColor = FBG->ShadowColor;
            look.ShadowOffset = d;
            look.Outline = true;
            look.OutlineColor = FBG->OutlineColor;
            // Reach is kept to 1 or 2 pixels; a width of 0 on a thumbnail still gives 1.
            look.OutlineReach = std::clamp(outlineWidth, 1, 2);
            coverage.ComposeOnto(*bitmap, look);
        }
    }
    // The coloured text is drawn last so it lies over the shadow and outline.
    std::unique_ptr<TMetafile> text = RenderMetaFile(pageNr, w, h, flags);
    StretchMetafile(*bitmap, text.get(), TRect{0, 0, w, h});
}
