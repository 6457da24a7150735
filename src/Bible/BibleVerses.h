// The verses of a passage and the markup of slide pages made from them: verse labels raised,
// bold and coloured, the module's seven formatting tags kept and every other angle bracket made
// harmless. Main thread only.
#pragma once

#include "Units/TypedLists.h"

#include <QString>

#include <cstdint>

class TSpecialCodesCollection;

// The colour of verse labels on slide pages (the slide rendering sets it before building a page).
int32_t BibleVerseNrColor();
void SetBibleVerseNrColor(int32_t color);

// The verse text as markup: "<br>", "<i>", "</i>", "<u>", "</u>", "<b>", "</b>" (any case) are
// kept in lower case; every other "<" becomes "‹" and every other ">" "›".
QString BibleTextToHtml(const QString& text);

class TBibleVerse : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TBibleVerse>(); }
    static void DeclareProperties(TPropertyList& p);

    QString FCode;    // published as Code: the six-character verse code
    QString FVerse;   // published as Text: the verse text as the module has it
    int32_t FPage = 0; // published as Page: slide page from 1; 0 is not yet paged
    QString FVersenr; // published as VerseNr: the label shown before the text

    void Assign(const TPersistent* source) override;
    // "<c:colour><super><b>" label "<&nbsp></b></super></c>"; the label escaped as verse text.
    QString VerseNrHtml() const;
    QString VerseHtml() const { return BibleTextToHtml(FVerse); }
};

class TBibleVerses : public KTLists::TCollection<TBibleVerse> {
public:
    using inherited = KTLists::TCollection<TBibleVerse>;
    const TClassInfo* ClassType() const override { return ClassOf<TBibleVerses>(); }

    using KTLists::TCollection<TBibleVerse>::Add;
    // A verse from a module line: code = the first six characters, text = the rest; the label is
    // the special item's verse and suffix, else the verse pair's number.
    TBibleVerse* Add(const QString& line, const TSpecialCodesCollection* specialCodes);

    QString AsText() const;           // the texts joined by single blanks
    QString AsHTMLForPreview() const; // the Bible panel's preview: labels red
    QString Page(int page) const;     // the page's verses; labels with more than one verse
    QString PageFirstVerse(int page) const;
    void ResetPages();                // verse i (from 0) on page i + 1
    bool IncPageVerses(int page);     // pulls the next page's verses up by one page
    bool SplitNeeded() const;         // some verse has page 0
    int PageCount() const;            // the largest page, at least 1
};

// Registers the streamed classes (a custom Bible item streams its verses).
void RegisterBibleClasses();
