// Chord positions of a song: the two chord lists, the "#Chords" tag value and transposition.
#pragma once

#include "Platform/Rtl/Object.h"
#include "Units/TypedLists.h"
#include "Songs/MusicLabel.h"

#include <QString>

#include <memory>
#include <vector>

// Where one chord sits: the raw line of the song body (0-based), the character of the displayed
// text (0-based, markup not counted, -1 before the first character), half a character further
// right or not, and the chord name in the song notation ("#" sharp, "<" or "b" flat, "=" natural,
// "$$C=" custom and never transposed).
struct TChordPosition {
    int Char = 0;
    int Line = 0;
    bool HalfStep = false;
    QString Chord;
};

// The "#Chords" tag value: Base64 of the entries in the default code page of the user's
// language. EncodeChordsMime writes the current layout ("Char[.5],Line,Name" and CR).
// DecodeChordsMime reads both layouts and is lenient with damaged values: text that is no
// Base64 gives no chords, and an entry whose numbers are damaged is skipped, so one bad tag
// never makes a song unreadable. Entries with an empty chord name are skipped as well.
QString EncodeChordsMime(const std::vector<TChordPosition>& chords);
std::vector<TChordPosition> DecodeChordsMime(const QString& text);

// Orders positions by line, then character, then half step (whole positions first).
bool ChordPositionLess(const TChordPosition& a, const TChordPosition& b);

// One chord of the chord editor, presentation and printing. Owns the editor's label.
class TChordItem : public TObject {
public:
    TChordItem() = default;
    TChordItem(int aChar, int aLine, bool aHalfStep, const QString& aChord);

    int Char = 0;
    int Line = 0;
    bool HalfStep = false;
    QString Chord;

    TMusicLabel* Label() const { return FLabel.get(); }
    // Hands the label to the item, which frees it with itself (and frees a previous label).
    void SetLabel(TMusicLabel* label) { FLabel.reset(label); }

    // Shows the label in the colour: bold unless the colour is the normal 0xDD0000. Does nothing
    // without a label or when the label already has that colour.
    void SetHighLight(uint32_t color);

    TChordPosition Position() const { return {Char, Line, HalfStep, Chord}; }

private:
    std::unique_ptr<TMusicLabel> FLabel;
};

// The owning list of chord items. Used on the main thread only.
class TChordList : public TObject {
public:
    int Count() const { return int(FItems.size()); }
    // 0-based; out-of-range indexes raise EListError.
    TChordItem* GetItem(int index) const;
    // Replaces and frees the item at the index; the list owns the new one.
    void SetItem(int index, TChordItem* item);
    // The last item, nil when the list is empty.
    TChordItem* Last() const;
    void Clear() { FItems.clear(); }

    // Appends a chord and answers its index; -1 and nothing added when the name is blank.
    int Add(int aChar, int aLine, bool aHalfStep, const QString& aChord);
    // Removes every item at the position (both half-step variants).
    void Delete(int aChar, int aLine);
    // Removes the items of the line; the items of later lines move one line up.
    void DeleteLine(int aLine);
    // Moves the items of the line and of all later lines one line down.
    void InsertLine(int aLine);
    // The first item at the position with the half-step flag; when none and anyHalf, the first
    // at the position with either flag; nil otherwise.
    TChordItem* Find(int aChar, int aLine, bool aHalfStep, bool anyHalf) const;
    // Every item normal (0xDD0000), the items at the position red (255) when on.
    void Highlight(int aChar, int aLine, bool on);
    // By line, character, half step.
    void Sort();

    // Replaces the items by the chords of a "#Chords" value (lenient, see DecodeChordsMime) and
    // sorts them.
    void LoadFromMime(const QString& text);
    // The "#Chords" value of the items in their current order; empty for an empty list.
    QString SaveToMime() const;

    // Transposes every chord that is not a custom chord ("$$C=").
    void Transpose(int halfSteps, int accidental);
    // A chord name transposed by the half steps: accidental 0 spells with sharps, 1 with flats,
    // any other value keeps the root as it is. A name whose half steps are a multiple of 12 is
    // returned unchanged. A natural B is written "B=" when the song setting ChordUseBNatural is
    // on (off while the program's settings do not exist).
    static QString TransposeChord(const QString& chord, int halfSteps, int accidental);

private:
    std::vector<std::unique_ptr<TChordItem>> FItems;
};

// A chord of the song editor's chord collection. Published: Char, Chord, HalfStep, Line.
class TChord : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TChord>(); }
    static void DeclareProperties(TPropertyList& p);

    int Char = 0;
    QString Chord;
    bool HalfStep = false;
    int Line = 0;
    int DesiredPos = 0;  // where the song editor wants to place it; not stored

    // Copies the five fields.
    void Assign(const TPersistent* source) override;
};

// The song editor's chord collection: a sortable collection of TChord items. Main thread only.
class TChordCollection : public TSortableCollection {
public:
    using inherited = TSortableCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TChordCollection>(); }

    TChordCollection() : TSortableCollection(ClassOf<TChord>()) {}

    TChord* GetItem(int index) const;  // 0-based; out of range raises EListError
    // Puts the item in the place of the one at the index, which is freed; the collection owns
    // the new item (taken out of any collection it was in).
    void SetItem(int index, TChord* item);
    TChord* Add();
    TChord* Last() const;  // nil when the collection is empty
    // By line, character, half step; equal positions keep their order.
    void Sort();

    // The "#Chords" value: the getter writes it like TChordList::SaveToMime, the setter clears
    // the collection, reads it like TChordList::LoadFromMime and sorts.
    QString MimeText() const;
    void SetMimeText(const QString& text);
};
