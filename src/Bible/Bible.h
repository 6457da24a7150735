// One Bible module (".bib"): the enciphered file deciphered into its lines, the header, the book
// table and the special codes; verse lookup on the sorted verse lines; typed passages turned into
// code lists, code lists into verses and into a passage text.
//
// A module is immutable after construction and owned by the Bible list. Main thread only (the
// verse list that GetRange fills is shared by every caller; callers copy what they keep).
#pragma once

#include "Bible/BibleBooks.h"
#include "Bible/BibleVerses.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class TStream;

// The deciphered lines of a module: read with byte-order-mark detection (UTF-8, UTF-16 LE or BE),
// code page 1252 without a mark; fewer than 3 bytes give no lines.
class TBibleText : public TObject {
public:
    void LoadFromStream(TStream& stream);
    void LoadFromBytes(const QByteArray& bytes);
    const QString& GetStrings(int index) const { return FLines.at(index); }
    int Count() const { return int(FLines.size()); }
    bool HadByteOrderMark() const { return FWide; }
    const QStringList& Lines() const { return FLines; }

private:
    QStringList FLines;
    bool FWide = false;
};

class TBible : public TObject {
public:
    // Reads and deciphers the module file with the module key (BibleModuleKey.h). A file that
    // cannot be read raises EFOpenError/EReadError; one that is no enciphered text raises
    // ECipherException "Invalid file format". A wrong key gives a module without books and
    // verses. Nothing is left behind when construction fails.
    explicit TBible(const QString& fileName);
    // The same from the enciphered bytes (fileName only recorded).
    TBible(const QByteArray& enciphered, const QString& fileName);
    ~TBible() override;

    // The module file's bytes for a text (lines joined with CR LF, UTF-8 with byte-order mark,
    // enciphered with the module key): what the Bible list saves.
    static QByteArray EncipherLines(const QStringList& lines);
    static QByteArray EncipherPlain(const QByteArray& plain);

    QString GetName() const { return HeaderValue(QStringLiteral("#Name")); }
    QString GetCopyright() const { return HeaderValue(QStringLiteral("#(c)")); }
    QString GetCopyrightText() const { return HeaderValue(QStringLiteral("#copyright")); }
    bool LoadInVersoval() const { return HeaderValue(QStringLiteral("#Versoval")) == QLatin1String("true"); }
    // The value of the first header line whose tag equals tag without regard to case.
    QString HeaderValue(const QString& tag) const;
    const QStringList& Header() const { return FHeader; }

    int BookCount() const { return FBooksInfo.Count(); }
    // The display name of the book at that position (1-based, as in codes); empty when none.
    QString GetBookNames(int bookNumber) const;
    const TBibleBookCollection& Books() const { return FBooksInfo; }
    const TSpecialCodesCollection& SpecialCodes() const { return FSpecialCodes; }
    const TBibleText& Text() const { return FText; }
    const QString& FileName() const { return FFileName; }
    int BooksInfoStart() const { return FBooksInfoStart; }
    int BibleStart() const { return FBibleStart; }
    // "bible:" + name, and "\" + codes when codes are given.
    QString GetVirtualFileName(const QString& codes = QString()) const;

    static bool IsValidCode(const QString& code) { return IsValidBibleCode(code); }

    // --- verse lookup ---
    // The line (index into Text()) of a code, with the forgiving fallbacks; -1 when none.
    int FindVerseLine(const QString& code) const;
    // Order of two codes of which one at least is special: -1, 0, 1.
    int CompareSpecialCodes(const QString& a, const QString& b) const;
    int FirstChapter(int book) const;
    int ChapterCount(int book) const;
    QString GetNextVerseCode(const QString& codeText) const;
    QString GetPrevVerseCode(const QString& codeText) const;
    // A verse line's code drawn uniformly from every verse line but the first; empty when the
    // module has fewer than two.
    QString RandomCode() const;

    // --- passages ---
    // The book's FNr for a typed book name or abbreviation; 0 when none.
    int Book2Number(const QString& bookText) const;
    // One typed passage ("Joh 3,16a", "John 3") as one code; empty when it names no verse.
    QString SinglePassageToCode(const QString& passage) const;
    // A typed passage with lists and ranges as a code list; empty when it names no verse.
    QString MultiPassageToCode(const QString& passage) const;
    // The verses of a code list in the module's own verse list (refilled by every call).
    TBibleVerses& GetRange(const QString& codes);
    // The passage text of a code list ("Johannes 3, 16 – 18", "John 3:16–18").
    QString Code2Text(const QString& codes) const;

private:
    void Load(const QByteArray& enciphered);
    void ParseLines();
    QStringView Key(int line) const { return QStringView(FText.GetStrings(line)).left(6); }
    int LastLine() const { return FText.Count() - 1; }
    bool HasVerses() const { return FBibleStart > 0 && FBibleStart <= LastLine(); }

    QStringList FHeader;
    QHash<QString, QString> FHeaderValues; // lower-case tag → value of its first line
    TBibleText FText;
    int FBooksInfoStart = 0;
    TBibleBookCollection FBooksInfo;
    int FBibleStart = 0;
    QString FFileName;
    TBibleVerses FBibleVerses;
    TSpecialCodesCollection FSpecialCodes;
};

// Texts of the passage operations.
extern const QString rsBookNotAvailable; // "Book doesn't exist."
extern const QString rsInvalidRequest;   // "Invalid request."

// Whether passage texts use the German separators (INI General/Language is "Deutsch").
bool BibleGermanInterface();
