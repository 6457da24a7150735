// Importers of free Bibles into modules: Zefania XML (two importers with their own header tags,
// book-name completion and verse-text rules) and ".xmm" files (one pass of parser events).
//
// Every importer checks its numbers (a book position outside 1-255, a chapter or verse outside
// 0-255 raise an error naming book, chapter and verse), sorts the verse lines by their code
// (stably: repeated codes keep document order) and saves only as its last step, through
// TBibles::SaveBible, so an error leaves nothing written. The module file name is made from the
// outside name by SafeModuleFileName; when that file or a module of the same name exists the
// user is asked first (TBibles::ConfirmReplace). Main thread only.
#pragma once

#include "Bible/BibleList.h"
#include "Bible/BibleXml.h"

#include <QString>
#include <QStringList>

class TStream;

QV_DECLARE_EXCEPTION(EXmlImportException, Exception);
QV_DECLARE_EXCEPTION(EBibleImportException, Exception);

// The text of a Zefania verse node: the character data of the node and of its "VERS" and "STYLE"
// elements, in order; notes, cross-references and other markup contribute nothing.
QString GetVerseText(const TBibleXmlNode& node);

// "<name without its extension>.bib" of a name from outside, made safe.
QString ModuleFileNameFor(const QString& sourceName);

// Stable sort of verse lines by their six-character code.
void SortVerseLines(QStringList& lines);

class TQVRawBible : public TObject {
public:
    TQVRawBible();
    ~TQVRawBible() override;

    // Reads a Zefania document and saves its module as "<name>.bib" into the list's folder.
    // Answers false when the user keeps an installed module of that file or name. A document
    // whose root is not "XMLBIBLE" raises "Expected root XMLBIBLE" and writes nothing.
    static bool ImportFromXML(TBibles& bibles, const TBibleXmlDocument& document, const QString& name);
    static bool ImportFromXML(TBibles& bibles, TStream& stream, const QString& name);

    // Fills the fields; raises EBibleImportException on bad input.
    void ReadFromXMLZefania(const TBibleXmlDocument& document);
    // The module lines (header, book table, sorted verses) and the "#UTF8" marker.
    QStringList ModuleLines(bool* utf8 = nullptr) const;
    bool WriteBible(TBibles& bibles, const QString& fileName);

    int FileVersion() const { return FFileVersion; }
    const QString& BibleName() const { return FBibleName; }
    const QString& BibleVersion() const { return FBibleVersion; }
    const QString& BibleRevision() const { return FBibleRevision; }
    const QString& BibleCopyright() const { return FBibleCopyright; }
    const QString& Language() const { return FLanguage; }
    const QString& Identifier() const { return FIdentifier; }
    const QStringList& Text() const { return FText; }
    const QStringList& BookNames() const { return FBookNames; }

private:
    void LoadDefaultBookNames(const QString& resourceName);

    int FFileVersion = 1;
    QString FBibleRevision;
    QString FBibleName;
    QString FBibleCopyright;
    QString FBibleVersion;
    QString FLanguage;
    QString FIdentifier;
    QStringList FText;
    QStringList FBookNames;
    QStringList FDefaultBookNames;
    int FImporterVersion = 2;
};

// The second Zefania importer: "#Name" without " XML", book names completed from
// "BibleBooks_DE", verse text from the direct character data (CR and LF removed). Answers false
// when the user keeps the installed module; raises EXmlImportException on bad input.
bool ImportXmlBible(TBibles& bibles, const TBibleXmlDocument& document, const QString& name);

// The lines of the book-name table resource ("BibleBooks_DE", …).
QStringList LoadBibleBookRows(const QString& resourceName);

// ".xmm" files.
class TXmmImport : public TObject {
public:
    enum class TElement { None, BibleBook, Chapter, Verse, Attr };

    // Reads the stream from its position and saves the module "<name before the first .>.bib"
    // (well-known abbreviations give the full name). Answers false when the user keeps the
    // installed module. A malformed document raises EXmlImportException with line and column
    // and writes nothing.
    static bool Import(TBibles& bibles, TStream& stream, const QString& fileName);
    bool ImportStream(TBibles& bibles, TStream& stream, const QString& fileName);

    // The module name of a file name.
    static QString ModuleNameFor(const QString& fileName);
    // The module lines of the last ImportStream (also when the user declined).
    const QStringList& ModuleLines() const { return FSL; }

    void DoStartElement(const QString& name);
    void DoAttribute(const QString& name, const QString& value);
    void DoCharData(const QString& text);
    void DoEndElement(const QString& name);

private:
    TElement FElement = TElement::None;
    QString FBookName;
    QStringList FBooks;
    QStringList FVerses;
    int FBook = 0;
    qint64 FChapter = 0;
    qint64 FVerse = 0;
    QStringList FSL;
    QString FCurLine;
    qint64 FNumber = -1;
};
