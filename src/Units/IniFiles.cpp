/*
 * Keeps a whole INI file in memory as an ordered list of sections, each holding lines.
 * FSections[0] is a nameless section for the lines before the first header. Reload reads the
 * bytes, DecodeIniText picks the encoding from a byte-order mark or by testing for UTF-8, and
 * SetText parses the text. The read and write methods work only on that list; each change calls
 * Changed, and UpdateFile encodes Text() back in the remembered encoding and saves it through
 * SaveFileSafe. TIniFile fixes ANSI with CRLF, and TIniFileEx converts ".ini" files to UTF-16 LE
 * first and mirrors non-ASCII values of ".url" files into ".A" and ".W" twin sections.
 */
#include "Units/IniFiles.h"

#include "Platform/Rtl/Strings.h"
#include "Units/SafeSave.h"
#include "Units/TextEncodings.h"
#include "Units/Utf7Text_p.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cmath>

namespace {

// Section and key names match regardless of case, so "[Main]" and "[MAIN]" are one section.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A missing file is no error: it answers empty bytes with exists set to false. Only a file that
// exists but cannot be opened raises.
QByteArray ReadFileBytes(const QString& fileName, bool* exists)
{
    QFile f(fileName);
    *exists = f.exists();
    if (!*exists)
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    return f.readAll();
}

void WriteFileBytes(const QString& fileName, const QByteArray& bytes)
{
    SaveFileSafe(fileName, [&bytes](TStream& s) { s.WriteBytes(bytes); });
}

// Parses "123", "-5", "$1F", "0x1F"; false when the text is no 32-bit integer.
QString SingleLine(QString value)
{
    // Each value must stay on one line of the file, so every line break becomes one space:
    // "a\r\nb" gives "a b", not two spaces.
    value.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    value.replace(u'\r', u' ');
    value.replace(u'\n', u' ');
    return value;
}

void CheckNames(const QString& section, const QString& ident)
{
    // A section name with "]" or a line break, or a key that is blank, has "=" or a line break,
    // would be parsed differently when read back, so it raises.
    if (section.contains(u'\n') || section.contains(u'\r') || section.contains(u']'))
        throw EIniFileException(QStringLiteral("Invalid INI section name \"%1\"").arg(section));
    if (ident.trimmed().isEmpty() || ident.contains(u'\n') || ident.contains(u'\r') || ident.contains(u'='))
        throw EIniFileException(QStringLiteral("Invalid INI key name \"%1\" in section \"%2\"").arg(ident, section));
}

} // namespace

// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------

namespace Internal {

QString DecodeIniText(const QByteArray& bytes, TIniEncoding fallback, TIniEncoding* found, bool* utf8Mark)
{
    *utf8Mark = false;
    // Byte-order marks are checked before any guessing. The three-byte UTF-8 mark is remembered so
    // it can be written again.
    if (bytes.startsWith("\xFF\xFE")) {
        *found = TIniEncoding::ieUtf16LE;
        return DecodeText(bytes.mid(2), CodePage::UTF16LE);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *found = TIniEncoding::ieUtf8;
        *utf8Mark = true;
        return QString::fromUtf8(bytes.mid(3));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        *found = TIniEncoding::ieUtf16LE; // written back in the little-endian form
        return DecodeText(bytes.mid(2), CodePage::UTF16BE);
    }
    // Without a mark, text that decodes as UTF-8 without errors is UTF-8; that includes plain
    // ASCII and an empty file. Anything else falls back to ANSI.
    if (fallback == TIniEncoding::ieDetect) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError()) {
            *found = TIniEncoding::ieUtf8;
            return text;
        }
        fallback = TIniEncoding::ieAnsi;
    }
    *found = fallback;
    switch (fallback) {
    case TIniEncoding::ieUtf8: return QString::fromUtf8(bytes);
    case TIniEncoding::ieUtf16LE: return DecodeText(bytes, CodePage::UTF16LE);
    default: return DecodeText(bytes, CodePage::Windows1252);
    }
}

QByteArray EncodeIniText(const QString& text, TIniEncoding encoding, bool utf8Mark)
{
    switch (encoding) {
    case TIniEncoding::ieUtf16LE: return QByteArray("\xFF\xFE", 2) + EncodeText(text, CodePage::UTF16LE);
    case TIniEncoding::ieAnsi: return EncodeText(text, CodePage::Windows1252);
    // UTF-8, and any other value, carries a mark only when the read file had one. UTF-16 LE always
    // gets its mark, and ANSI never has one.
    default: return (utf8Mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }
}

} // namespace Internal

TMemIniFile::TMemIniFile(const QString& fileName, TIniEncoding encoding)
    : TMemIniFile(fileName, encoding, encoding == TIniEncoding::ieDetect)
{
}

TMemIniFile::TMemIniFile(const QString& fileName, TIniEncoding fallback, bool keepFoundEncoding)
    : TCustomIniFile(fileName), FEncoding(fallback), FKeepFoundEncoding(keepFoundEncoding)
{
    Reload();
}

void TMemIniFile::Reload()
{
    bool exists = false;
    // With no file name, or no file, decoding starts from empty bytes, which leaves just the empty
    // leading section.
    const QByteArray bytes = FFileName.isEmpty() ? QByteArray() : ReadFileBytes(FFileName, &exists);
    TIniEncoding found = FEncoding;
    const QString text = Internal::DecodeIniText(bytes, FEncoding, &found, &FUtf8Mark);
    // A file written later keeps the encoding it was read in, unless one was asked for.
    if (FKeepFoundEncoding)
        FEncoding = found;
    SetText(text);
}

void TMemIniFile::SetText(const QString& text)
{
    // Section 0 is recreated first, so lines before any header always have a place.
    FSections.clear();
    FSections.append(TSection{});
    qsizetype current = 0;
    for (QString line : SplitTextLines(text)) {
        // Lines are trimmed, and blank lines are dropped, so they are not written back.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.contains(u']')) {
            // A repeated section continues the first one of that name.
            const QString name = line.mid(1, line.indexOf(u']') - 1).trimmed();
            current = -1;
            for (qsizetype i = 1; i < FSections.size() && current < 0; ++i)
                if (SameName(FSections[i].Name, name))
                    current = i;
            if (current < 0) {
                FSections.append(TSection{name, {}});
                current = FSections.size() - 1;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Comments and lines without a key are stored with an empty key and written back verbatim;
        // "=x" (with "=" at index 0) counts as such a line. Duplicate keys are all kept.
        if (line.startsWith(u';') || line.startsWith(u'#') || eq <= 0)
            FSections[current].Lines.append(TLine{QString(), line});
        else
            FSections[current].Lines.append(TLine{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
}

QString TMemIniFile::Text() const
{
    QString text;
    for (const TSection& s : FSections) {
        // Example with CRLF: "a=1\r\n\r\n[S]\r\nk=v\r\n". A blank line goes before each later
        // section, the leading section has no header, and a named empty section still gets one.
        if (!s.Name.isEmpty() || !s.Lines.isEmpty()) {
            if (!text.isEmpty())
                text += FLineBreak;
            if (&s != &FSections.first())
                text += u'[' + s.Name + u']' + FLineBreak;
        }
        for (const TLine& l : s.Lines)
            text += (l.Key.isEmpty() ? l.Value : l.Key + u'=' + l.Value) + FLineBreak;
    }
    return text;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& name)
{
    // The search starts at 1, so the nameless leading section is never found by name.
    for (qsizetype i = 1; i < FSections.size(); ++i)
        if (SameName(FSections[i].Name, name))
            return &FSections[i];
    return nullptr;
}

TMemIniFile::TLine* TMemIniFile::FindKey(TSection* section, const QString& ident)
{
    if (section)
        for (TLine& l : section->Lines)
            if (!l.Key.isEmpty() && SameName(l.Key, ident))
                return &l;
    return nullptr;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    // With duplicate keys from a file, the first one is read.
    const TLine* line = FindKey(FindSection(section), ident);
    return line ? line->Value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    CheckNames(section, ident);
    TSection* s = FindSection(section);
    if (!s) {
        FSections.append(TSection{section, {}});
        s = &FSections.last();
    }
    // An existing key keeps its place and its spelling; a new key goes to the end of the section,
    // and a new section goes to the end of the file.
    if (TLine* line = FindKey(s, ident))
        line->Value = SingleLine(value).trimmed();
    else
        s->Lines.append(TLine{ident.trimmed(), SingleLine(value).trimmed()});
    Changed();
}

void TMemIniFile::ReadSection(const QString& section, TStrings& strings)
{
    strings.Clear();
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Key.isEmpty())
                strings.Add(l.Key);
}

void TMemIniFile::ReadSections(TStrings& strings)
{
    strings.Clear();
    // Names are listed in file order; the nameless leading section is left out.
    for (qsizetype i = 1; i < FSections.size(); ++i)
        strings.Add(FSections[i].Name);
}

void TMemIniFile::ReadSectionValues(const QString& section, TStrings& strings)
{
    strings.Clear();
    if (const TSection* s = FindSection(section))
        for (const TLine& l : s->Lines)
            if (!l.Key.isEmpty())
                strings.Add(l.Key + u'=' + l.Value);
}

void TMemIniFile::EraseSection(const QString& section)
{
    for (qsizetype i = 1; i < FSections.size(); ++i)
        if (SameName(FSections[i].Name, section)) {
            // Only the first matching section is removed; SetText has already merged repeated
            // headers into one.
            FSections.removeAt(i);
            Changed();
            return;
        }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    // Only the first line with that key is removed; further duplicates read from a file remain.
    for (qsizetype i = 0; i < s->Lines.size(); ++i)
        if (!s->Lines[i].Key.isEmpty() && SameName(s->Lines[i].Key, ident)) {
            s->Lines.removeAt(i);
            Changed();
            return;
        }
}

void TMemIniFile::UpdateFile()
{
    // A file without a name is kept in memory only; nothing is written.
    if (!FFileName.isEmpty())
        WriteFileBytes(FFileName, Internal::EncodeIniText(Text(), FEncoding, FUtf8Mark));
}

// ---------------------------------------------------------------------------------------------

TIniFile::TIniFile(const QString& fileName) : TMemIniFile(fileName, TIniEncoding::ieAnsi, true)
{
    // ANSI is only the fallback: keepFoundEncoding is true, so a file read with a mark is written
    // back in that encoding.
    SetLineBreak(QStringLiteral("\r\n"));
}

void TIniFile::UpdateFile()
{
    try {
        TMemIniFile::UpdateFile();
    } catch (const Exception& e) {
        // Any failure while saving is raised again as EIniFileException naming the file.
        throw EIniFileException(QStringLiteral("Unable to write to \"%1\": %2").arg(FFileName, e.Message()));
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// An ".ini" file becomes UTF-16 LE with a byte-order mark before it is opened.
QString PrepareIniFile(const QString& fileName)
{
    // Only names ending in ".ini" (any case) are converted; other names pass through untouched.
    if (QFileInfo(fileName).suffix().compare(QStringLiteral("ini"), Qt::CaseInsensitive) != 0)
        return fileName;
    bool exists = false;
    const QByteArray bytes = ReadFileBytes(fileName, &exists);
    if (!exists) {
        // A missing file is created holding just the UTF-16 LE mark, so the first read already
        // finds that encoding.
        WriteFileBytes(fileName, QByteArray("\xFF\xFE", 2));
    } else if (!bytes.startsWith("\xFF\xFE")) {
        // Read as a string list: byte-order mark honoured, else Windows-1252.
        QStringList lines;
        TBytesStream stream(bytes);
        LoadStringsDetectEncoding(lines, stream);
        QString text;
        for (const QString& line : lines)
            text += line + QStringLiteral("\r\n");
        // Rewritten with CRLF line ends and the UTF-16 LE mark. TIniFile then finds that mark and
        // keeps the encoding for later writes.
        WriteFileBytes(fileName, Internal::EncodeIniText(text, TIniEncoding::ieUtf16LE, false));
    }
    return fileName;
}

const QString kAnsiTwin = QStringLiteral(".A");
const QString kWideTwin = QStringLiteral(".W");

bool IsTwinSection(const QString& name)
{
    return name.endsWith(kAnsiTwin, Qt::CaseInsensitive) || name.endsWith(kWideTwin, Qt::CaseInsensitive);
}

void RemoveTwinSections(TStrings& strings)
{
    // Deleting from the end keeps the indices of unvisited entries valid.
    for (int i = strings.Count() - 1; i >= 0; --i)
        if (IsTwinSection(strings[i]))
            strings.Delete(i);
}

bool HasNonAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 127)
            return true;
    return false;
}

} // namespace

TIniFileEx::TIniFileEx(const QString& fileName) : TIniFile(PrepareIniFile(fileName))
{
    // The suffix is checked on the name given here, the same name PrepareIniFile received before
    // the base constructor read the file.
    FUrlFile = QFileInfo(fileName).suffix().compare(QStringLiteral("url"), Qt::CaseInsensitive) == 0;
}

void TIniFileEx::WriteString(const QString& section, const QString& ident, const QString& value)
{
    if (!FUrlFile) {
        TIniFile::WriteString(section, ident, value);
        return;
    }
    // In a ".url" file a non-ASCII value is written three times: plainly, as a copy under
    // "<section>.A", and UTF-7 encoded under "<section>.W". An ASCII value removes both twins so
    // stale copies cannot win on reading.
    if (HasNonAscii(value)) {
        TIniFile::WriteString(section, ident, value);
        TIniFile::WriteString(section + kAnsiTwin, ident, value);
        TIniFile::WriteString(section + kWideTwin, ident, QString::fromLatin1(Internal::EncodeUtf7(value)));
    } else {
        TIniFile::WriteString(section, ident, value);
        TIniFile::DeleteKey(section + kAnsiTwin, ident);
        TIniFile::DeleteKey(section + kWideTwin, ident);
    }
}

QString TIniFileEx::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    const QString v = TIniFile::ReadString(section, ident, defaultValue);
    if (!FUrlFile)
        return v;
    const QString a = TIniFile::ReadString(section + kAnsiTwin, ident, defaultValue);
    const QString w = Internal::DecodeUtf7(TIniFile::ReadString(section + kWideTwin, ident, defaultValue).toLatin1());
    // The UTF-7 twin is used only while the plain value is non-empty and still equals its ".A"
    // copy. A plain value changed elsewhere no longer matches and is answered itself.
    return (!v.isEmpty() && v == a && !w.isEmpty()) ? w : v;
}

void TIniFileEx::DeleteKey(const QString& section, const QString& ident)
{
    // Removing a key from a ".url" file removes its twins too.
    TIniFile::DeleteKey(section, ident);
    if (FUrlFile) {
        TIniFile::DeleteKey(section + kAnsiTwin, ident);
        TIniFile::DeleteKey(section + kWideTwin, ident);
    }
}

void TIniFileEx::ReadSections(TStrings& strings)
{
    TIniFile::ReadSections(strings);
    // Twin sections are hidden from callers, who see only the plain sections.
    if (FUrlFile)
        RemoveTwinSections(strings);
}

void TIniFileEx::ReadSections(const QString& section, TStrings& strings)
{
    TIniFile::ReadSections(section, strings);
    if (FUrlFile)
        RemoveTwinSections(strings);
}
