/*
 * Turns Bible XML bytes into text, a tree or events, using QXmlStreamReader. Bytes are decoded by
 * byte-order mark, by a UTF-16 "<", or by the declared encoding. The decoded text then has its
 * declaration rewritten to UTF-8 and is re-encoded as UTF-8, so the reader never decodes it a
 * second time. Input that is already plain UTF-8 skips that round trip. Parse builds a
 * TBibleXmlNode tree with a stack of open elements, and ParseBibleXmlEvents hands the same reader
 * events to callbacks. Every entry point checks the size limit first.
 */
#include "Bible/BibleXml.h"

#include "Platform/Rtl/Streams.h"
#include "Units/TextEncodings.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace {

const QRegularExpression& DeclarationPattern()
{
    // Group 1 captures the opening quote so that group 2 ends at the matching quote; for example,
    // "<?xml version="1.0" encoding='ISO-8859-1'?>" yields ISO-8859-1.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*<\\?xml\\s[^>]*?encoding\\s*=\\s*([\"'])([^\"']*)\\1"));
    return pattern;
}

void CheckSize(qint64 size)
{
    if (size > BibleXmlMaxBytes)
        throw EBibleXmlError(QStringLiteral("The file is larger than %1 MiB").arg(BibleXmlMaxBytes / (1024 * 1024)));
}

QString DecodeUtf8OrLatin1(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // The stateless decoder reports invalid sequences through hasError; such bytes are read as
    // ISO-8859-1 instead, a decoding that cannot fail.
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// The text as QXmlStreamReader reads it whatever its version: UTF-8 bytes with the declaration
// naming UTF-8 (the text is decoded already).
QByteArray ReaderBytes(const QString& text)
{
    const QRegularExpressionMatch m = DeclarationPattern().match(text);
    if (!m.hasMatch())
        return text.toUtf8();
    QString copy = text;
    // Only the encoding value is replaced. Without this, a declaration naming, say, windows-1252
    // would make the reader decode the UTF-8 bytes as that encoding.
    copy.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("UTF-8"));
    return copy.toUtf8();
}

// Valid UTF-8 without a byte-order mark whose declaration says UTF-8 or names no encoding: the
// reader decodes it exactly as DecodeXmlBytes would, so it gets the bytes as they are, which
// saves decoding the whole file to text and encoding it back.
bool IsPlainUtf8Xml(const QByteArray& bytes)
{
    // Any byte-order mark or UTF-16 start needs the decoding route of DecodeXmlBytes.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")
        || bytes.startsWith(QByteArray("<\0", 2)) || bytes.startsWith(QByteArray("\0<", 2)))
        return false;
    // Only the first 512 bytes are searched for the declaration, read as Latin-1 so each byte is
    // one character.
    const QRegularExpressionMatch m = DeclarationPattern().match(QString::fromLatin1(bytes.left(512)));
    // isValidUtf8 scans the whole buffer. Aliases such as "utf8" take the decoding route, which
    // treats them as UTF-8 as well.
    return (!m.hasMatch() || m.capturedView(2).compare(u"utf-8", Qt::CaseInsensitive) == 0) && bytes.isValidUtf8();
}

// Element and attribute names and the indentation between elements repeat for every verse: one
// shared copy of each saves two allocations per element of a large Bible.
class TSharedTexts {
public:
    QString Get(QStringView text)
    {
        for (const QString& known : FTexts)
            if (known == text)
                return known;
        QString copy = text.toString();
        if (FTexts.size() < MaxTexts)
            FTexts.push_back(copy);
        return copy;
    }

private:
    static constexpr size_t MaxTexts = 32;
    std::vector<QString> FTexts;
};

[[noreturn]] void RaiseParseError(const QXmlStreamReader& reader)
{
    throw EBibleXmlError(QStringLiteral("%1 (line %2, column %3)")
                             .arg(reader.errorString())
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber()));
}

} // namespace

QString DeclaredXmlEncoding(const QByteArray& bytes)
{
    // Uses the same 512-byte window and returns the value with its case as written.
    const QRegularExpressionMatch m = DeclarationPattern().match(QString::fromLatin1(bytes.left(512)));
    return m.hasMatch() ? m.captured(2) : QString();
}

QString DecodeXmlBytes(const QByteArray& bytes)
{
    // Checked before any decoding allocates the text.
    CheckSize(bytes.size());
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeText(bytes.mid(2), CodePage::UTF16LE);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeText(bytes.mid(2), CodePage::UTF16BE);
    // UTF-16 without a mark: "<" as a 16-bit code.
    if (bytes.startsWith(QByteArray("<\0", 2)))
        return DecodeText(bytes, CodePage::UTF16LE);
    if (bytes.startsWith(QByteArray("\0<", 2)))
        return DecodeText(bytes, CodePage::UTF16BE);
    // Lowered once so the comparisons below need only lower-case names.
    const QString encoding = DeclaredXmlEncoding(bytes).toLower();
    if (encoding.isEmpty() || encoding == u"utf-8" || encoding == u"utf8")
        return DecodeUtf8OrLatin1(bytes);
    if (encoding == u"iso-8859-1" || encoding == u"latin1" || encoding == u"latin-1" || encoding == u"us-ascii"
        || encoding == u"ascii")
        return QString::fromLatin1(bytes);
    if (encoding == u"windows-1252" || encoding == u"cp1252")
        return DecodeText(bytes, CodePage::Windows1252);
    // Any other name goes to QStringDecoder, which yields an invalid decoder for a name it does
    // not know.
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid())
        throw EBibleXmlError(QStringLiteral("Unknown encoding \"%1\"").arg(DeclaredXmlEncoding(bytes)));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw EBibleXmlError(QStringLiteral("The text is no valid \"%1\"").arg(DeclaredXmlEncoding(bytes)));
    return text;
}

QByteArray ReadXmlStream(TStream& stream)
{
    // Only the bytes from the current position are counted, and they are checked before ReadBytes
    // allocates them.
    CheckSize(stream.Size() - stream.Position());
    return stream.ReadBytes(stream.Size() - stream.Position());
}

// --- TBibleXmlNode ---

bool TBibleXmlNode::HasAttribute(const QString& name) const
{
    // The first attribute with exactly this name wins.
    for (const auto& [n, v] : Attributes)
        if (n == name)
            return true;
    return false;
}

QString TBibleXmlNode::AttributeByName(const QString& name) const
{
    for (const auto& [n, v] : Attributes)
        if (n == name)
            return v;
    return QString();
}

const TBibleXmlNode* TBibleXmlNode::FindNode(const QString& name) const
{
    // Depth-first: a child's whole subtree is searched before its next sibling, which gives
    // document order.
    for (const auto& child : Children) {
        if (!child->IsElement())
            continue;
        if (child->Name.compare(name, Qt::CaseInsensitive) == 0)
            return child.get();
        if (const TBibleXmlNode* found = child->FindNode(name))
            return found;
    }
    return nullptr;
}

QString TBibleXmlNode::ChildText(const QString& name) const
{
    for (const auto& child : Children) {
        if (child->IsElement() && child->Name.compare(name, Qt::CaseInsensitive) == 0) {
            QString text;
            // Only the direct text children of the first matching element are joined; for example,
            // "<t>a<b>x</b>c</t>" gives "ac".
            for (const auto& part : child->Children)
                if (!part->IsElement())
                    text += part->Value;
            return text;
        }
    }
    return QString();
}

// --- TBibleXmlDocument ---

void TBibleXmlDocument::LoadFromBytes(const QByteArray& bytes)
{
    // Checked before IsPlainUtf8Xml scans the whole buffer.
    CheckSize(bytes.size());
    if (IsPlainUtf8Xml(bytes))
        Parse(bytes);
    else
        LoadFromText(DecodeXmlBytes(bytes));
    // Set after Parse, which clears it, and read from the original bytes, since the bytes passed
    // to the reader may have a rewritten declaration.
    FEncoding = DeclaredXmlEncoding(bytes);
}

void TBibleXmlDocument::LoadFromText(const QString& text)
{
    CheckSize(text.size());
    Parse(ReaderBytes(text));
}

void TBibleXmlDocument::Parse(const QByteArray& readerBytes)
{
    // Cleared first so that a failed parse leaves no root from an earlier load.
    FRoot.reset();
    FEncoding.clear();
    QXmlStreamReader reader(readerBytes);
    TSharedTexts names;
    // The root stays local and moves into FRoot only after an error-free read, so an exception
    // leaves Root() null.
    std::unique_ptr<TBibleXmlNode> root;
    // Raw pointers to the elements still open; each stays valid because moving its unique_ptr into
    // the parent does not move the node.
    std::vector<TBibleXmlNode*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<TBibleXmlNode>();
            node->Name = names.Get(reader.qualifiedName());
            const QXmlStreamAttributes attributes = reader.attributes();
            node->Attributes.reserve(size_t(attributes.size()));
            for (const QXmlStreamAttribute& a : attributes)
                node->Attributes.emplace_back(names.Get(a.qualifiedName()), a.value().toString());
            TBibleXmlNode* raw = node.get();
            // The first element becomes the root; text before it arrives while open is empty and
            // is dropped.
            if (open.empty())
                root = std::move(node);
            else
                open.back()->Children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            // QXmlStreamReader reports only an EndElement that matches an open StartElement, so
            // open is not empty here.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                auto node = std::make_unique<TBibleXmlNode>();
                node->Kind = TBibleXmlNodeKind::CharData;
                // Whitespace-only text such as indentation is shared through names; any other text
                // gets its own copy.
                node->Value = reader.isWhitespace() ? names.Get(reader.text()) : reader.text().toString();
                open.back()->Children.push_back(std::move(node));
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        RaiseParseError(reader);
    FRoot = std::move(root);
}

void ParseBibleXmlEvents(const QString& text, const TBibleXmlEvents& events)
{
    CheckSize(text.size());
    QXmlStreamReader reader(ReaderBytes(text));
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = reader.qualifiedName().toString();
            // Each callback is tested for being set, so a caller registers only the events it
            // needs.
            for (const QXmlStreamAttribute& a : reader.attributes())
                if (events.Attribute)
                    events.Attribute(a.qualifiedName().toString(), a.value().toString());
            if (events.StartElement)
                events.StartElement(name);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (events.EndElement)
                events.EndElement(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            // Whitespace between elements is also delivered here, unfiltered.
            if (events.CharData)
                events.CharData(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // The loop ends at the first error, so events delivered before it stay delivered when the
    // exception is raised.
    if (reader.hasError())
        RaiseParseError(reader);
}
