// The simple song writer of the importers: a song file made from a plain tag list, text lines
// and a chord list, without a whole TSong.
#pragma once

#include "Platform/Rtl/Object.h"
#include "Songs/ChordList.h"

#include <QString>
#include <QStringList>

class TStream;
class TSongImportBatch;

// The key of a song in the song notation from a typed key text: "fis-moll" "F#m", "Es-Dur" "Eb",
// "e" "Em", "H" "B", "Cm#" "C#m". Empty for an empty text.
QString NormaliseSongKey(const QString& key);

// The part-marker test of the importers: stricter than the song's own (no "$$M=" markers, a
// designator only a number, or a capital letter after "Part"/"Teil") and with fewer names
// (no "Outro", "Instrumental", "Turnaround", "Title", "Copyright", "Chor", "Solo").
bool IsVerseMarkerLine(const QString& line);

// Main thread only.
class TSimpleSNG : public TObject {
public:
    TSimpleSNG() = default;

    // Header lines "#Name=Value" (first line of a name counts, names without regard to case,
    // an empty value deletes) and the body lines.
    QStringList& Tags() { return FTags; }
    const QStringList& Tags() const { return FTags; }
    QStringList& Text() { return FText; }
    const QStringList& Text() const { return FText; }
    TChordList& Chords() { return FChords; }
    const TChordList& Chords() const { return FChords; }

    void Clear();
    // The tag lines, "---" and the text lines (no "#Chords" line).
    void AssignTo(QStringList& dest) const;

    // Writes the song file: the tag lines, "#Chords=" and the chords, "---", the text lines, as
    // UTF-8 with byte-order mark and LF line ends, as they stand (no normalisation, "#Editor" and
    // "#Version" untouched). An existing file is replaced only when OverwriteQuestion answers
    // yes, and only once the new one is complete.
    void SaveToFile(const QString& fileName);
    // Asked before SaveToFile replaces an existing file; the importers' writer always answers yes.
    virtual bool OverwriteQuestion(const QString& fileName);
    // Writes the song into the folder (made when missing) under a name from the title, or the
    // first text line: letters A-Z, a-z, the German umlauts and "ß", digits and blanks, at most
    // 50 characters, without blanks at the ends, "Unbenannt <number>" when nothing is left.
    // Never replaces a file: when the name holds the same bytes already it is kept, otherwise
    // " (2)", " (3)" ... is added. The file is on disk under its name when this returns (a batch
    // of one song). Answers the file written (or kept); empty without text lines.
    QString SaveToDir(const QString& folder);
    // The same as one song of an import: the song is queued in the batch, which names it and
    // makes it durable (see TSongImportBatch; its Finish answers the file names). False, and
    // nothing queued, without text lines.
    bool SaveToDir(const QString& folder, TSongImportBatch& batch);

    // Reads ChordPro text into tags, text lines and chords (replacing all three).
    void LoadFromStreamChordPro(TStream& stream);

    // Clean-up of pasted song text: see the .cpp.
    void FormatText();
    void FormatTextBrackets();
    void FormatChords();

    // --- header properties ---
    QString Editor() const { return Values("#Editor"); }
    void SetEditor(const QString& v) { SetValues("#Editor", v); }
    QString Title();  // moves an old "#Titel" value to "#Title"
    void SetTitle(const QString& v) { SetValues("#Title", v); }
    QString OTitle() const { return Values("#OTitle"); }
    void SetOTitle(const QString& v) { SetValues("#OTitle", v); }
    QString Author() const { return Values("#Author"); }
    void SetAuthor(const QString& v) { SetValues("#Author", v); }
    QString Musik() const { return Values("#Melody"); }
    void SetMusik(const QString& v) { SetValues("#Melody", v); }
    QString Time() const { return Values("#Time"); }
    void SetTime(const QString& v) { SetValues("#Time", v); }
    QString Translation() const { return Values("#Translation"); }
    void SetTranslation(const QString& v) { SetValues("#Translation", v); }
    QString Rights() const { return Values("#Rights"); }
    void SetRights(const QString& v) { SetValues("#Rights", v); }
    QString Copyright() const { return Values("#(c)"); }
    void SetCopyright(const QString& v) { SetValues("#(c)", v); }
    QString NatCopyRight() const { return Values("#NatCopyright"); }
    void SetNatCopyRight(const QString& v) { SetValues("#NatCopyright", v); }
    QString Keywords() const { return Values("#Keywords"); }
    void SetKeywords(const QString& v) { SetValues("#Keywords", v); }
    QString Key() const { return Values("#Key"); }
    void SetKey(const QString& v) { SetValues("#Key", NormaliseSongKey(v)); }
    QString Bible() const { return Values("#Bible"); }
    void SetBible(const QString& v) { SetValues("#Bible", v); }
    QString SongBook() const { return Values("#Songbook"); }
    void SetSongBook(const QString& v) { SetValues("#SongBook", v); }
    QString CCLI() const { return Values("#CCLI"); }
    void SetCCLI(const QString& v) { SetValues("#CCLI", v); }
    QString QuickFind() const { return Values("#QuickFind"); }
    void SetQuickFind(const QString& v) { SetValues("#QuickFind", v); }
    QString ID() const { return Values("#ID"); }
    void SetID(const QString& v) { SetValues("#ID", v); }
    int Tempo() const { return IntValue("#Tempo", 0); }
    void SetTempo(int v) { SetValues("#Tempo", v == 0 ? QString() : QString::number(v)); }
    QString ChurchSongID() const { return Values("#ChurchSongID"); }
    void SetChurchSongID(const QString& v) { SetValues("#ChurchSongID", v); }
    QString VerseOrder() const { return Values("#VerseOrder"); }
    void SetVerseOrder(const QString& v) { SetValues("#VerseOrder", v); }
    QString Categories() const { return Values("#Categories"); }
    void SetCategories(const QString& v) { SetValues("#Categories", v); }
    int LangCount() const { return IntValue("#LangCount", 1); }
    void SetLangCount(int v) { SetValues("#LangCount", v == 0 ? QString() : QString::number(v)); }
    QString AddCopyrightInfo() const { return Values("#AddCopyrightInfo"); }
    void SetAddCopyrightInfo(const QString& v) { SetValues("#AddCopyrightInfo", v); }
    QString BackgroundImage() const { return Values("#BackgroundImage"); }
    void SetBackgroundImage(const QString& v) { SetValues("#BackgroundImage", v); }

private:
    QString Values(const char* name) const { return Values(QString::fromLatin1(name)); }
    QString Values(const QString& name) const;
    void SetValues(const char* name, const QString& value) { SetValues(QString::fromLatin1(name), value); }
    void SetValues(const QString& name, const QString& value);
    int IntValue(const char* name, int defaultValue) const;
    QByteArray FileBytes() const;

    QStringList FTags;
    QStringList FText;
    TChordList FChords;
};
