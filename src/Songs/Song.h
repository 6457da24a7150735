// The song in memory: raw body lines, header tags and the pages derived from both.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Songs/MusicLabel.h"
#include "Songs/SongTags.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TChordList;
class TStream;

// Which lines split pages. A song starts with weak; printing uses strong; anyseparator and
// sepPage serve as test modes of the page builder.
enum TSeparator : uint8_t { strong, weak, twolang, anyseparator, sepPage };

// True when the line, trimmed of blanks and control characters at both ends, is a page
// separator of the mode (exact and case-sensitive).
bool IsSeparatorLine(const QString& line, TSeparator mode);

// A set of language numbers: bit n = language n (0 to 7).
using TLangSet = uint8_t;
// All languages of a song (bits 1 to 4).
inline constexpr TLangSet AllSongLanguages = 0x1E;

// The pages and lines a verse order may show at least; a song larger than this may show itself
// once over in any order.
inline constexpr qint64 MinVerseOrderBudget = 100000;

// One display line of a page.
class TSongLine : public TObject {
public:
    TFontStyles FontStyles = 0;          // flags "B", "I", "U"
    bool Hidden = false;                 // flag "H"
    bool KeepXStart = false;             // flag "C"
    TLangSet Lang = 0;
    int LineIndex = 0;                   // raw line in TSong::Lines()
    QString Text;                        // the text shown; markup allowed
    bool BlockStart = false;             // not set by the page builder
    bool OnlyPrint = false;              // flag "P"
    bool OnlyWhenChordsVisible = false;  // flag "A"
    bool Note = false;                   // flag "N"

    int IndexInFSongText() const { return FIndexInFSongText; }
    bool HasLang(int lang) const { return lang >= 0 && lang < 8 && (Lang & (1u << lang)); }
    // Copies all but IndexInFSongText and Note.
    void Assign(const TSongLine& source);

private:
    friend class TSong;
    int FIndexInFSongText = 0;
};

// The lines of a page, 0-based.
class TSongLines : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    TSongLine* GetItem(int index) const;  // out of range raises EListError
    TSongLine* Add();
    TSongLine* Last();  // the last line, or a new one when there is none
    int CountVisible() const;

private:
    friend class TSongPage;
    std::vector<std::unique_ptr<TSongLine>> FItems;
};

// One page of a song.
class TSongPage : public TObject {
public:
    TSongPage() = default;

    TSongLines& Lines() { return FLines; }
    const TSongLines& Lines() const { return FLines; }
    int Count() const { return FLines.Count(); }

    // Raw line index of the first line after the separator that opened the page; 0 for the page
    // opened at the start; -1 for a continuation page made by the line limit.
    int StartLine = 0;
    bool PreRefrain = false;
    bool Refrain = false;
    bool Bridge = false;
    QString VerseMarker;      // the part name: the marker line without a leading "$$M="
    QString VerseMarkerRaw;   // the marker line as written
    bool PageUsedInVerseOrderList = false;
    int VerseMarkerLineIndex = -2;  // raw line of the marker line; -2 without one
    bool NewPage = false;     // opened by "--P": a new sheet when printing
    int TruePageNumber = -1;  // 1-based number of the separator block; -1 outside the blocks
    bool StartSequence = false;  // first page of its block

    // Copies the lines and all fields but NewPage and PageUsedInVerseOrderList.
    void Assign(const TSongPage& source);

    // Text access; lineIndex is 0-based within the page, out of range raises EListError.
    // GetText: the text without a leading "#flags " part, right-trimmed.
    QString GetText(int lineIndex) const;
    QString GetTextWithoutTags(int lineIndex) const;
    QString GetAllLines() const;  // all Text joined with CR LF
    // A short thumbnail caption: the first one or two lines of the language.
    QString GetPreviewText(int lang) const;
    // Reorders and relabels the lines so that language lang shows as language 1.
    void SetPrimaryLang(int lang);

    // The line with its chords as markup (chords expected sorted); a negative lineIndex
    // addresses the raw line StartLine + lineIndex with an empty text. Chords may be nil.
    QString GetTextWithChords(int lineIndex, const TChordList* chords) const;
    // The chords of the page's marker line as markup.
    QString VerseMarkerChordsQVHTML(const TChordList* chords) const;

private:
    TSongLines FLines;
};

// The pages of a song, 1-based.
class TSongPages : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    TSongPage* GetItem(int pageNumber) const;  // 1 to Count; others raise EListError
    TSongPage* Add();
    TSongPage* Last();  // the last page, or a new one when there is none
    void Clear() { FItems.clear(); }
    // Number of the first page whose VerseMarker equals marker without regard to case, or -1.
    int Find(const QString& marker) const;
    // First and last page number of the separator block that holds the page.
    std::pair<int, int> GetRangeFor(int pageNumber) const;

private:
    friend class TSong;
    std::vector<std::unique_ptr<TSongPage>> FItems;
};

// A song: owns its raw lines, tags and pages. The pages are rebuilt from the raw lines, the
// tags, the display fields and the program-wide ShownLanguages after every change that affects
// them; the page builder raises nothing. Main thread only.
//
// Published: the display fields (Separator, PrimaryLang, UseVerseOrder, CustomVerseOrder,
// MaxLinesPerPage, TitleOnSeparatePage, ShowCopyright, CopyrightOnPage). The lines and tags are
// stored by the song file, the pages are derived.
class TSong : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSong>(); }
    static void DeclareProperties(TPropertyList& p);

    TSong();
    ~TSong() override;

    // Raw body lines. After changing them directly, call UpdateLang.
    QStringList& Lines() { return FSongText; }
    const QStringList& Lines() const { return FSongText; }
    TSongTags& Tags() { return *FTags; }
    const TSongTags& Tags() const { return *FTags; }
    const TSongPages& Pages() const { return *FSongPages; }
    TSongPages& Pages() { return *FSongPages; }

    // Tags, raw lines and the display fields but Separator and PrimaryLang; then rebuilds.
    void Assign(const TSong& source);
    void Assign(const TPersistent* source) override;
    // Replaces the raw lines and rebuilds.
    void AssignText(const QStringList& lines);
    // Rebuilds the pages (after ShownLanguages or a plain display field changed).
    void UpdateLang();

    // The page line built from raw line index, nil when no page shows it.
    TSongLine* GetSongLine(int index) const;
    // Raw line index without a leading "#flags " part, right-trimmed; empty when out of range.
    QString GetTextLines(int index) const;
    // GetTextLines without markup.
    QString GetPlainText(int index) const;

    TSeparator Separator() const { return FSeparator; }
    void SetSeparator(TSeparator mode);  // rebuilds
    int PrimaryLang() const { return FPrimaryLang; }
    // Ignores values equal to the current one, below 1 or above Tags().LangCount(); rebuilds.
    void SetPrimaryLang(int lang);
    bool UseVerseOrder() const { return FUseVerseOrder; }
    void SetUseVerseOrder(bool on);  // rebuilds when changed
    QString CustomVerseOrder() const { return FCustomVerseOrder; }
    void SetCustomVerseOrder(const QString& order);  // always rebuilds

    // Plain display fields: only stored; the caller rebuilds once with UpdateLang.
    int MaxLinesPerPage() const { return FMaxLinesPerPage; }
    void SetMaxLinesPerPage(int lines) { FMaxLinesPerPage = lines; }
    bool TitleOnSeparatePage() const { return FTitleOnSeparatePage; }
    void SetTitleOnSeparatePage(bool on) { FTitleOnSeparatePage = on; }
    bool ShowCopyright() const { return FShowCopyright; }
    void SetShowCopyright(bool on) { FShowCopyright = on; }
    QString CopyrightOnPage() const { return FCopyrightOnPage; }
    void SetCopyrightOnPage(const QString& where) { FCopyrightOnPage = where; }

    // The last step of the page builder: keeps and repeats the pages in the verse order.
    void ApplyVerseOrder();

    // The song file (SongFile.cpp). LoadFromStream reads from the stream's position; fileName
    // only names the file in error messages (ESngFileFormatError, ESngFileVersionError).
    // SaveToFile writes OnSong text for a ".onsong" name, the song file otherwise; the old file
    // stays whole until the new one is complete.
    void LoadFromStream(TStream& stream, const QString& fileName);
    void LoadFromFile(const QString& fileName);
    void SaveToStream(TStream& stream);
    void SaveToFile(const QString& fileName);

    // OnSong and ChordPro text (OnSongChordPro.cpp).
    void LoadFromStreamOnSong(TStream& stream);
    void LoadFromStreamChordPro(TStream& stream);
    void SaveToStreamOnSong(TStream& stream);

private:
    void BuildPages();
    TSongPage* StartPage(int startLine, int& blockCounter, int& rotation);

    QStringList FSongText;
    std::unique_ptr<TSongTags> FTags;
    std::unique_ptr<TSongPages> FSongPages;
    TSeparator FSeparator = weak;
    int FPrimaryLang = 1;
    bool FUseVerseOrder = true;
    QString FCustomVerseOrder;
    int FMaxLinesPerPage = 0;
    bool FTitleOnSeparatePage = false;
    bool FShowCopyright = false;
    QString FCopyrightOnPage;
};

// Registers the persistent classes of the song model (TSong, TSongTags, TFormat, TChord,
// TChordCollection) with the class registry. Called at start-up after the lower layers' own.
void RegisterSongClasses();
