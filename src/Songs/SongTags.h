// The song header: the tag lines of a song with typed properties for single tags.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Strings.h"
#include "Songs/MusicLabel.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

// Colour value that means "not set".
inline constexpr int ColorNotSet = 0x1FFFFFFF;

// Per-language format record. Not stored in the song file. Published: UseColor, Color (a
// colour value) and FontStyle; the number is read-only.
class TFormat : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TFormat>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TFormat(int nr = 0) : FNr(nr) {}
    int Nr() const { return FNr; }
    // Copies all four fields, the number too.
    void Assign(const TFormat& source);
    void Assign(const TPersistent* source) override;

    bool useColor = false;
    int Color = 0;
    TFontStyles FontStyle = 0;

private:
    uint8_t FontStyleBits() const { return FontStyle; }
    void SetFontStyleBits(uint8_t bits) { FontStyle = TFontStyles(bits & 0x0F); }
    int FNr;
};

// The header tags in file order: each line normally "#Name=Value". A string list of the run-time
// library (unsorted, "=" separator) whose names compare without regard to case by code unit, not
// by the locale's collation, so a file reads the same on every system. The first line of a name
// counts; lines that match no property are kept and written back unchanged. Writing a property
// replaces the value of its first line in place (keeping the name as the line spells it),
// appends a line when there is none, and deletes the line for the property's empty value.
//
// Damaged optional tags never raise: every integer tag but "#Version" reads its default when it
// is no integer (after folding digits of other scripts), and "#Comments" that is no Base64 reads
// empty. "#Version" raises EConvertError, so a song file can refuse a version it cannot read.
//
// Owns its five formats. Main thread only.
class TSongTags : public TStringList {
public:
    using inherited = TStringList;
    const TClassInfo* ClassType() const override { return ClassOf<TSongTags>(); }

    TSongTags();  // holds the single line "#LangCount=1"
    ~TSongTags() override;

    // --- the string list ---
    QStringList Lines() const { return ToStringList(); }
    // Empties the lines, renews the five formats and sets the format count to 0.
    void Clear() override;
    // The lines, the formats and the format count.
    void Assign(const TSongTags& source) { Assign(static_cast<const TPersistent*>(&source)); }
    void Assign(const TPersistent* source) override;
    // Writes the value in place (the line keeps its spelling of the name); see above.
    void SetValues(const QString& name, const QString& value);
    int CompareStrings(const QString& s1, const QString& s2) const override;

    // --- formats ---
    TFormat& Format(int index) const;  // 0 to 4; others raise EListError
    int FormatCount() const { return FFormatCount; }
    void SetFormatCount(int count) { FFormatCount = count; }

    // --- properties ---
    int Version() const;  // raises EConvertError for a value that is no integer
    void SetVersion(int v);
    QString Title();  // moves an old "#Titel" value to "#Title"; see the .cpp
    void SetTitle(const QString& v);
    QString BackgroundImage() const;
    void SetBackgroundImage(const QString& v);
    int FontSize() const;
    void SetFontSize(int v);
    QString Chords() const;
    void SetChords(const QString& v);
    QString Font() const;
    void SetFont(const QString& v);
    QString FontLang2() const;
    void SetFontLang2(const QString& v);
    int OutLineColor() const;
    void SetOutLineColor(int v);
    int ColorChords() const;
    void SetColorChords(int v);
    int LangCount() const;
    void SetLangCount(int v);
    int TitleFontSize() const;
    void SetTitleFontSize(int v);
    bool OutlinedFont() const;
    void SetOutlinedFont(bool v);
    QString QuickFind() const;
    void SetQuickFind(const QString& v);
    QString TextAlign() const;
    void SetTextAlign(const QString& v);
    QString TitleAlign() const;
    void SetTitleAlign(const QString& v);
    QString OTitle() const;
    void SetOTitle(const QString& v);
    QString Author() const;
    void SetAuthor(const QString& v);
    QString Translation() const;
    void SetTranslation(const QString& v);
    QString Copyright() const;
    void SetCopyright(const QString& v);
    QString NatCopyright() const;
    void SetNatCopyright(const QString& v);
    QString Musik() const;
    void SetMusik(const QString& v);
    QString Rights() const;
    void SetRights(const QString& v);
    QString KeyWords() const;
    void SetKeyWords(const QString& v);
    QString Key() const;
    void SetKey(const QString& v);
    QString Key_Transposed() const;
    int Transpose() const;
    void SetTranspose(int v);
    int TransposeAccidental() const;
    void SetTransposeAccidental(int v);
    int Capo() const;
    void SetCapo(int v);
    int Speed() const;
    void SetSpeed(int v);
    int Tempo() const;
    void SetTempo(int v);
    QString Time() const;
    void SetTime(const QString& v);
    QString Bible() const;
    void SetBible(const QString& v);
    QString Songbook() const;
    void SetSongbook(const QString& v);
    QString AddCopyrightInfo() const;
    void SetAddCopyrightInfo(const QString& v);
    QString ChurchSongID() const;
    void SetChurchSongID(const QString& v);
    QString ID() const;
    void SetID(const QString& v);
    QString Comments() const;
    void SetComments(const QString& v);
    QString Editor() const;
    void SetEditor(const QString& v);
    QString CCLI() const;
    void SetCCLI(const QString& v);
    QString Categories() const;
    void SetCategories(const QString& v);
    QString Format_Preline() const;
    void SetFormat_Preline(const QString& v);
    QString Format_PrePage() const;
    void SetFormat_PrePage(const QString& v);
    QString SongQA() const;
    void SetSongQA(const QString& v);
    QString VerseOrder() const;
    void SetVerseOrder(const QString& v);
    uint8_t DefaultPrimaryLang() const;
    void SetDefaultPrimaryLang(uint8_t v);
    QString AudioFile() const;
    void SetAudioFile(const QString& v);

    // --- operations ---
    // After reading a song file: "#LangCount" rewritten as its integer, "1" when missing or no
    // integer, deleted when 0.
    void DoLoad();
    // Before writing a song file: "#Editor" and "#Version" of this program.
    void DoSave();
    bool CopyrightAvailable() const;
    int TextAlignment() const;   // 1 left, 2 center, 3 right, 0 otherwise
    int TitleAlignment() const;
    QString GetTitleLangX(int index);  // 1 the title, 2 to 4 "#TitleLang2".."4", else empty
    void SetTitleLangX(int index, const QString& value);

private:
    int IntTag(const QString& name, int defaultValue) const;
    void SetIntTag(const QString& name, int value, int deletedFor);

    std::array<std::unique_ptr<TFormat>, 5> FFormat;
    int FFormatCount = 0;
};

// What the song file writes into "#Editor".
inline constexpr const char16_t* SongEditorName = u"Quenvaro 6.04i";
// The song file format version this program writes and the highest it reads.
inline constexpr int SongFileVersion = 3;

// Name and value of tag lines "#Name=Value" in any list: the first line of a name counts
// (names without regard to case); setting replaces its value in place, appends a line when there
// is none, and deletes the line for an empty value. Set values are one line: CR, LF and CR LF
// become blanks (also in TSongTags::SetValues).
int IndexOfTagName(const QStringList& lines, const QString& name);
QString TagValue(const QStringList& lines, const QString& name);
void SetTagValue(QStringList& lines, const QString& name, const QString& value);

// The languages 1 to 4 named by the digits of "#DefaultLang" of a tag list (bit n = language n;
// other characters ignored; empty when the tag is missing).
uint8_t DefaultLangsFromTags(const TSongTags& tags);
uint8_t DefaultLangsFromTags(const QStringList& tags);
