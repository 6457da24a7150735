// Book names and verse codes of the Bible modules: the interface-language book-name table
// (resources "BibleBooks_" + language), the books a module carries, the rule for the name a book
// shows, and the special codes by which a module maps verses that the plain notation cannot name
// (lettered verse parts, chapter headings, lettered chapters).
//
// A verse code is six characters, two hexadecimal digits each for the book's position in its
// module, the chapter and the verse ("2B0310" is John 3:16 in a module in standard order);
// ".." in place of the verse names a whole chapter, "00" and "FF" the first and last verse in a
// range; book "00" is never valid and book "FF" means "not present". Code lists join codes with
// "+" and with "-" or "–" (a range from the previous code). Main thread only.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Units/TypedLists.h"

#include <QString>
#include <QStringList>

#include <memory>

// The number two code characters stand for, as "$" + the characters read as an integer literal
// after folding Unicode digits: "2B" is 43. An empty text, and one that is no hexadecimal number,
// read as 0 (typed passages and codes never raise).
int BibleHexValue(QStringView twoChars);
// A number as two upper-case hexadecimal digits (0..255; larger numbers give more digits).
QString BibleHex2(int value);

// The book names of the interface language, indexed by the standard book number (0 is the
// unknown book, 1..66 Genesis..Revelation, 67..91 the further books).
class TBibleBookNames : public TObject {
public:
    // Replaces the names by those of the resource (RCDATA "BibleBooks_DE", "BibleBooks_EN", …):
    // per line the standard number, "=", abbreviations, "/", the full name. A missing resource
    // raises EResNotFound (the table is empty then); a line that does not split into exactly two
    // parts at "/" raises EAssertionFailed.
    void LoadLanguage(const QString& resourceName);
    // The full name of a standard book number; a number outside the table gives row 0.
    QString BookName(int index) const;
    int Count() const { return FBookNames.size(); }

private:
    QStringList FBookNames;
};

// The program-wide table. InitBibleBookNames creates it (empty; the program globals load
// "BibleBooks_DE" into it), DoneBibleBookNames frees it. GetBibleBookNames raises
// EAssertionFailed when it does not exist.
void InitBibleBookNames();
void DoneBibleBookNames();
bool BibleBookNamesExist();
TBibleBookNames& GetBibleBookNames();

// One book of a module's book table (Bible.h fills them).
class TBibleBook : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBibleBook>(); }

    QStringList FShort;    // abbreviations, upper-cased
    QString FDescription;  // the name the module gives
    int FNr = 0;           // position in the module's book table, from 1: the number in codes
    int FBookID = 0;       // standard book number (row of the book-name tables)

    // The module's own name when "BibleCaptionLang" is "biblemodule" and the module has one;
    // else the interface-language name of FBookID; else (FBookID 0) the module's name.
    QString DisplayName() const override;
};

class TBibleBookCollection : public KTLists::TCollection<TBibleBook> {
public:
    using inherited = KTLists::TCollection<TBibleBook>;
    const TClassInfo* ClassType() const override { return ClassOf<TBibleBookCollection>(); }

    // The display name of the first book whose FNr is nr; empty when there is none.
    QString FindName(int nr) const;
    // The first book whose FNr is nr, nullptr when none.
    TBibleBook* FindNr(int nr) const;
};

// One special code of a module: "code/book/chapter/verse/suffix" of a "#SpecialCode<n>" line.
class TSpecialCodesItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TSpecialCodesItem>(); }

    QString FCode;      // the six characters the module's verse line uses
    QString FBookNr;    // decimal text
    QString FChapterNr; // decimal text or a letter
    QString FVerseNr;   // decimal text, or a range "n-m"
    QString FSubVerse;  // suffix of the verse label ("a")

    // Fills book, chapter and verse from a code (FCode and FSubVerse stay empty): the book's
    // decimal value; the chapter's, or the single character after "§"; verse "0" when the code
    // holds "#".
    void AssignFromCode(const QString& code);
    // The two numbers of FVerseNr ("7" gives 7, 7; "1-3" gives 1, 3; with several "-", the
    // numbers before the first and after the last). Numbers that do not convert read as 0.
    void VerseRange(int& from, int& to) const;
};

class TSpecialCodesCollection : public KTLists::TCollection<TSpecialCodesItem> {
public:
    using inherited = KTLists::TCollection<TSpecialCodesItem>;
    const TClassInfo* ClassType() const override { return ClassOf<TSpecialCodesCollection>(); }

    // Adds an item from "code/book/chapter/verse/suffix"; any other number of parts adds nothing.
    void AddFromString(const QString& definition);
    // The last item whose FCode equals the upper-cased code; nullptr when none does.
    TSpecialCodesItem* FindCode(const QString& code) const;
    // The item standing for a computed code: FindCode's, else the first item without suffix of
    // the same book and chapter whose verse (or verse range) holds the code's verse.
    TSpecialCodesItem* Match(const QString& code) const;
};

// Whether a code holds only "#", ".", "0"-"9", "A"-"F" (any case) and "§"; the empty text does.
bool IsValidBibleCode(const QString& code);
