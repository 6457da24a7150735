// The song item: a song file (.sng, OnSong or ChordPro) shown page by page. A page is the item's
// background with the text layer over it; the text layer is the page markup (SongPageMarkup.cpp)
// laid out on a metafile of the reference page size at the largest font size that fits, drawn
// three times: shadow, offset outline and text. Also the page captions and plain texts, the
// copyright block from its template, saving, and the HTML preview of the find dialogs.
#pragma once

#include "Presentation/PresentationObjects.h"

#include <QString>

#include <functional>
#include <memory>

class TBGMixedProfile;
class TInkCoverage;
class TChordList;
class TPresentationBGImage;
class TSong;
class TStrings;
class TSongPageCanvas;

// The format a song was read from.
enum TSongFileFormat : uint8_t { ffSng, ffOnSong, ffChordPro };

// What the page markup is built for; bit n = the flag of ordinal n.
enum THTMLRenderFlag : uint8_t { rf_Chords, rf_Print, rf_AlwaysUseLineSpacer, rf_Tags, rf_JoinPages, rf_nowordwrap };
using THTMLRenderFlags = uint8_t;
constexpr THTMLRenderFlags HtmlFlag(THTMLRenderFlag f) { return THTMLRenderFlags(1u << f); }

// The save dialog of SaveToFile: given the folder, the title, the proposed name, the filter and
// the default extension, it answers the chosen file name, or an empty string when cancelled.
// The default is the dialog layer's save dialog (TSaveDialog), which its test hook answers.
using TSongSaveDialog = std::function<QString(const QString& folder, const QString& title, const QString& fileName,
                                              const QString& filter, const QString& defaultExt)>;
void SetSongSaveDialog(TSongSaveDialog dialog); // empty: the dialog layer's save dialog

// A neighbouring page's preview cut word by word until it is no wider than width, then without
// trailing blanks, commas and full stops.
QString CutPagePreview(const QString& text, int32_t width, const std::function<int32_t(const QString&)>& textWidth);

// Owns its song, chord list, background and mixed profile. Main thread only.
class TPresentationSong : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationSong>(); }

    TPresentationSong();
    ~TPresentationSong() override;

    TSong& Song() { return *FSong; }
    const TSong& Song() const { return *FSong; }
    TChordList& ChordList() { return *FChordList; }
    // The text profile mixed for the last render.
    const TBGMixedProfile& BG() const { return *FBG; }
    TBGMixedProfile& BG() { return *FBG; }
    // The profile for the song's text: the background's mix (with rf_OutputNDI the output's).
    void MixProfile(TRenderFlags flags);
    TPresentationBGImage& BGImage() { return *FBGImage; }
    int32_t CalcFontSize() const { return FCalcFontSize; }
    bool LastCalcSizeOk() const { return FLastCalcSizeOk; }
    const QString& Format_PrePage_Internal() const { return FFormat_PrePage_Internal; }
    void SetFormat_PrePage_Internal(const QString& value) { FFormat_PrePage_Internal = value; }
    TSongFileFormat FileFormat() const { return FFileFormat; }
    // The cached automatic sizes (0 = not computed): normal outputs, with chords, the stage.
    int32_t AutoSize() const { return FAutoSize; }
    int32_t AutoSizeChords() const { return FAutoSizeChords; }
    int32_t AutoSizeStage() const { return FAutoSizeStage; }

    // A song item: its song, file format; the cached sizes start again. A TSong: its song only.
    void Assign(const TPersistent* source) override;
    // 0: the file name without folder and extension; a page: its part marker as written, or its
    // first line (with the second when the first has at most 9 characters), each cut at "@".
    QString GetPageCaption(int32_t index) override;
    int32_t GetCount() override;
    // The song's comments.
    QString GetComment() override;
    // The format by the extension (.onsong; .cho, .crd, .chopro, .chord, .pro, .chordpro; else
    // .sng), then the file is read; its reading errors reach the caller.
    bool LoadFromFile(const QString& fileName) override;
    // The reader of FileFormat; the cached sizes start again.
    void LoadFromStream(TStream& stream) override;
    // The song file format.
    void SaveToStream(TStream& stream) override;
    // Saves under fileName, or asks for a name (see the .cpp); false when cancelled or nameless.
    bool SaveToFile(const QString& fileName);
    void Update() override;
    void ResetAutoSize();
    void UseDefaultBackground() override;
    void LoadChords();

    // Background, then the text layer; nil for a page outside 1..Count. BGKeyTransparent leaves
    // every pixel without ink transparent.
    TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor) override;
    // Shadow, outline and text passes of the page onto the bitmap.
    void DrawTextLayerTo(TBitmap32* bitmap, int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags) override;
    // Lines of language 0 and of the ranked languages of the set, without markup, CR LF between.
    QString GetText(int32_t pageNr, TLanguageSet languages) override;
    // The short preview of a page in one language; empty outside 1..Count.
    QString GetPreviewText(int32_t pageIndex, int32_t lang);
    // Entry 0 empty, entry p the markup of page p.
    void FillSongPagesHTML(TStrings& list, THTMLRenderFlags flags, TLanguageSet languages);
    // The copyright block: labelled lines for printing (rf_Print), else the template filled in;
    // inside "<h:~©>" … "</h>", or empty.
    QString GetCopyrightHTML(THTMLRenderFlags flags);
    // The song as markup for the find dialogs, the word highlighted; at most 101 lines, then "...".
    QString RenderHTML(const QString& highlight);
    // "<c:" + a language colour of the program-wide mixed profile + ">".
    static QString InterpretFormatType(int32_t formatIndex, int32_t formatAsLang);

    // ---- the page markup and the font auto-size (SongPageMarkup.cpp) ----
    // Page pageNr drawn on a new metafile of the reference page size for w × h; nil outside
    // 1..Count and always nil with rf_CalcSize (then only LastCalcSizeOk changes).
    std::unique_ptr<TMetafile> RenderMetaFile(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags);
    // The markup of the page text.
    QString GetPageHTML(int32_t pageNr, THTMLRenderFlags flags, TLanguageSet languages);
    // The largest size below hi at which the page fits (hi itself when a later page fits at
    // hi), the smaller minimum when none does.
    int32_t CalcPageFontSize(int32_t pageNr, int32_t hi, int32_t w, int32_t h, TRenderFlags flags);
    // The smallest of the pages' sizes, each page searched below the previous one's.
    int32_t CalcSongFontSize(int32_t w, int32_t h, TRenderFlags flags);
    // The title shown with the first shown language (the primary language's title in place of
    // language 1's and the other way round); #Title when that is empty.
    QString PageTitle(int32_t firstLang);
    // The font size a render of the page uses (the #FontSize tag or the automatic size, clamped).
    int32_t PageFontSize(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags);

private:
    // Draws the background into FBitmap32, reusing the picture scaled to the last size.
    void DrawBackground(int32_t w, int32_t h, TRenderFlags flags, TColor bgKeyColor);
    void DrawBlock(TSongPageCanvas& page, TRenderFlags flags);
    int32_t AutoFontSize(int32_t pageNr, int32_t w, int32_t h, TRenderFlags flags);

    std::unique_ptr<TSong> FSong;
    int32_t FAutoSize = 0;
    int32_t FAutoSizeChords = 0;
    int32_t FAutoSizeStage = 0;
    int32_t FCalcFontSize = 0;
    bool FLastCalcSizeOk = false;
    std::unique_ptr<TChordList> FChordList;
    std::unique_ptr<TBGMixedProfile> FBG;
    std::unique_ptr<TPresentationBGImage> FBGImage;
    QString FFormat_PrePage_Internal;
    TSongFileFormat FFileFormat = ffSng;

    // The background as last drawn at an output size, and what it was drawn from.
    std::unique_ptr<TBitmap32> FScaledBG;
    QString FScaledBGKey;
    std::unique_ptr<TInkCoverage> FInkCoverage;
};
