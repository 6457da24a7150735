// The XML reading the Bible importers need, on QXmlStreamReader: the bytes of a file decoded as
// its declaration says, a small element tree for the Zefania importers, and a one-pass event
// reader for ".xmm" files that hands an element's attributes over before its start.
//
// Input comes from the Internet: no DTD and no external entity is loaded (QXmlStreamReader
// resolves none), expansion of the document's own entities keeps QXmlStreamReader's limit, and
// inputs above BibleXmlMaxBytes are refused before they are parsed. Main thread or any one
// thread at a time.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TStream;

// A document that is no well-formed XML ("<message> (line l, column c)"), or too large.
QV_DECLARE_EXCEPTION(EBibleXmlError, Exception);

inline constexpr qint64 BibleXmlMaxBytes = 64LL * 1024 * 1024;

// The encoding the XML declaration names (as written), empty when the document has none.
QString DeclaredXmlEncoding(const QByteArray& bytes);
// The document as text: after a UTF-16 or UTF-8 byte-order mark by it; else by the declared
// encoding, where UTF-8 or none falls back to ISO-8859-1 when the bytes are no valid UTF-8.
// An encoding this system does not know raises EBibleXmlError. Larger inputs than
// BibleXmlMaxBytes raise EBibleXmlError.
QString DecodeXmlBytes(const QByteArray& bytes);
// All bytes from the stream's position (refusing more than BibleXmlMaxBytes before reading).
QByteArray ReadXmlStream(TStream& stream);

enum class TBibleXmlNodeKind { Element, CharData };

// One node of the tree: an element with its attributes and children, or character data (text
// and CDATA sections; comments and processing instructions are not kept).
struct TBibleXmlNode {
    TBibleXmlNodeKind Kind = TBibleXmlNodeKind::Element;
    QString Name;  // element name as written
    QString Value; // the text of character data; empty for elements
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TBibleXmlNode>> Children;

    bool IsElement() const { return Kind == TBibleXmlNodeKind::Element; }
    bool HasAttribute(const QString& name) const;
    // The attribute's value, empty when absent (names compared exactly).
    QString AttributeByName(const QString& name) const;
    // The first element below this one (any depth, document order) whose name equals name
    // without regard to case; nullptr when none.
    const TBibleXmlNode* FindNode(const QString& name) const;
    // The character data of the first child element of that name (without regard to case);
    // empty when there is none.
    QString ChildText(const QString& name) const;
};

// A parsed document: the root element, or none for a document without one.
class TBibleXmlDocument {
public:
    // Parses the bytes (decoded by DecodeXmlBytes); raises EBibleXmlError with line and column.
    void LoadFromBytes(const QByteArray& bytes);
    void LoadFromText(const QString& text);
    const TBibleXmlNode* Root() const { return FRoot.get(); }
    // The encoding named by the declaration of the last load; empty when none.
    const QString& DeclaredEncoding() const { return FEncoding; }

private:
    // Builds the tree from UTF-8 bytes whose declaration, if any, names UTF-8.
    void Parse(const QByteArray& readerBytes);

    std::unique_ptr<TBibleXmlNode> FRoot;
    QString FEncoding;
};

// The events of one pass over a document.
struct TBibleXmlEvents {
    std::function<void(const QString& name)> StartElement;
    std::function<void(const QString& name, const QString& value)> Attribute;
    std::function<void(const QString& text)> CharData;
    std::function<void(const QString& name)> EndElement;
};
// Runs the events over the text: for each element first Attribute for each of its attributes,
// then StartElement; CharData for text and CDATA; EndElement at its end. A document that is no
// well-formed XML raises EBibleXmlError with line and column (events already given stay given).
void ParseBibleXmlEvents(const QString& text, const TBibleXmlEvents& events);
