/*
 * Offers the ini-file interface over property-list dictionaries. With an empty file name the
 * object works on one process-wide defaults dictionary keyed "section.ident"; otherwise it works
 * on its own dictionary read from the named file, keyed by ident alone. Dictionaries are read on
 * construction and changed in memory by the Write and Delete methods, which set FModified.
 * UpdateFile writes them back, and the destructor calls it when something changed. The XML reader
 * and writer at the end map dict, array, string, integer, real, true/false, date and data elements
 * to QVariant types and back.
 */
#include "Units/PreferenceFiles.h"

#include "Platform/Rtl/Strings.h"
#include "Units/SafeSave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtDebug>
#include <algorithm>
#include <cmath>

namespace {

// The program-wide defaults store, loaded on first use.
struct TUserDefaults {
    QString FileName;
    QVariantMap Dictionary;
    // Loaded keeps the first defaults instance's load from being repeated. Unreadable makes every
    // later UpdateFile raise, so a file that could not be parsed stays as found.
    bool Loaded = false;
    bool Unreadable = false;
};

TUserDefaults& Defaults()
{
    // A function-local static, built on first call and shared by every instance with an empty file
    // name.
    static TUserDefaults defaults;
    return defaults;
}

bool IsNumber(const QVariant& v)
{
    const int t = v.typeId();
    // Bool counts as a number, so the string and integer readers also accept true/false values.
    return t == QMetaType::LongLong || t == QMetaType::Double || t == QMetaType::Bool || t == QMetaType::Int;
}

bool IsString(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Reads a dictionary from a file; unreadable: the file exists but holds no XML property list.
QVariantMap LoadDictionary(const QString& fileName, bool* unreadable)
{
    *unreadable = false;
    QFile f(fileName);
    // A missing file gives an empty dictionary and is not marked unreadable, so the first save may
    // create it.
    if (!f.exists())
        return {};
    try {
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
        // Both an open failure and a parse error end in the handler: a warning is logged, the
        // dictionary is empty and unreadable is set.
        return Internal::ReadPropertyList(f.readAll(), fileName);
    } catch (const Exception& e) {
        qWarning().noquote() << "Preference file not readable:" << e.Message();
        *unreadable = true;
        return {};
    }
}

// NSString-style number prefix: blanks, a sign, digits; 0 when there are none.
int32_t LeadingInteger(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // "  -12abc" gives -12. "99999999999" is clamped to INT32_MAX. A run beyond 64 bits, a bare
    // sign or no digits fail toLongLong and give 0.
    bool ok = false;
    const qlonglong v = text.mid(start, i - start).toLongLong(&ok);
    return ok ? int32_t(std::clamp<qlonglong>(v, INT32_MIN, INT32_MAX)) : 0;
}

// NSString-style truth: "Y", "y", "T", "t" or a digit 1-9 after blanks, a sign and zeros.
bool LeadingTruth(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // A leading Y or T answers before any sign is looked at. "  +007" is true; "0", "-0" and "no"
    // are false.
    if (i < text.size() && QStringLiteral("YyTt").contains(text[i]))
        return true;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i] == u'0')
        ++i;
    return i < text.size() && text[i] >= u'1' && text[i] <= u'9';
}

} // namespace

void TQVMacIniFile::SetUserDefaultsFile(const QString& fileName)
{
    // Resetting the whole store drops the loaded dictionary and both flags, so the next defaults
    // instance reads the new file.
    Defaults() = TUserDefaults{};
    Defaults().FileName = fileName;
}

QString TQVMacIniFile::UserDefaultsFile()
{
    // Unless a name was set first, the file lies in the application's writable configuration
    // folder.
    if (Defaults().FileName.isEmpty())
        Defaults().FileName = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/UserDefaults.plist");
    return Defaults().FileName;
}

// The shared store is loaded only by the first defaults instance. Later ones see its in-memory
// contents, including other instances' unsaved changes.
TQVMacIniFile::TQVMacIniFile(const QString& fileName) : TCustomIniFile(fileName), FUserDefaults(fileName.isEmpty())
{
    if (FUserDefaults) {
        TUserDefaults& d = Defaults();
        if (!d.Loaded) {
            d.Dictionary = LoadDictionary(UserDefaultsFile(), &d.Unreadable);
            d.Loaded = true;
        }
    } else {
        FDictionary = LoadDictionary(fileName, &FUnreadable);
    }
}

TQVMacIniFile::~TQVMacIniFile()
{
    // Nothing is written unless this instance changed something. A save failure is logged because
    // raising from a destructor would terminate.
    if (!FModified)
        return;
    try {
        UpdateFile();
    } catch (const Exception& e) {
        qWarning().noquote() << "Preferences not saved:" << e.Message();
    }
}

QString TQVMacIniFile::Key(const QString& section, const QString& ident) const
{
    // A file store ignores the section, so the same ident in two sections is one key.
    return FUserDefaults ? section + u'.' + ident : ident;
}

QVariantMap& TQVMacIniFile::Store() { return FUserDefaults ? Defaults().Dictionary : FDictionary; }

void TQVMacIniFile::Set(const QString& key, const QVariant& value)
{
    Store().insert(key, value);
    FModified = true;
}

QString TQVMacIniFile::ReadString(const QString& section, const QString& ident, const QString& defaultValue)
{
    const QVariant v = Store().value(Key(section, ident));
    if (IsString(v))
        return v.toString();
    // Only the defaults store turns numbers into text: a bool reads "0" or "1", and other numbers
    // read as QVariant::toString gives them.
    if (FUserDefaults && IsNumber(v))
        return v.typeId() == QMetaType::Bool ? QString::number(int(v.toBool())) : v.toString();
    return defaultValue;
}

void TQVMacIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    Set(Key(section, ident), value);
}

int32_t TQVMacIniFile::ReadInteger(const QString& section, const QString& ident, int32_t defaultValue)
{
    const QVariant v = Store().value(Key(section, ident));
    if (v.typeId() == QMetaType::Double) {
        // A real of the file, truncated like a number's integer value; converting a huge or
        // missing value to a 64-bit integer first would be undefined.
        const double d = v.toDouble();
        if (std::isnan(d))
            return 0;
        // 3.9 gives 3, -3.9 gives -3, and 1e20 gives INT32_MAX.
        return int32_t(std::clamp(std::trunc(d), double(INT32_MIN), double(INT32_MAX)));
    }
    if (IsNumber(v))
        return int32_t(std::clamp<qlonglong>(v.toLongLong(), INT32_MIN, INT32_MAX));
    if (FUserDefaults && IsString(v))
        return LeadingInteger(v.toString());
    return defaultValue;
}

void TQVMacIniFile::WriteInteger(const QString& section, const QString& ident, int32_t value)
{
    Set(Key(section, ident), qint64(value));
}

bool TQVMacIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue)
{
    const QVariant v = Store().value(Key(section, ident));
    if (IsNumber(v))
        return v.typeId() == QMetaType::Double ? v.toDouble() != 0 : v.toLongLong() != 0;
    if (FUserDefaults && IsString(v))
        return LeadingTruth(v.toString());
    return defaultValue;
}

void TQVMacIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    Set(Key(section, ident), value);
}

void TQVMacIniFile::ReadSection(const QString& section, TStrings& strings)
{
    strings.Clear();
    const QString prefix = FUserDefaults ? section + u'.' : QString();
    // The prefix matches without regard to case. For a file store the prefix is empty, so every
    // key is listed whatever the section.
    for (auto it = Store().cbegin(); it != Store().cend(); ++it)
        if (it.key().startsWith(prefix, Qt::CaseInsensitive))
            strings.Add(it.key().mid(prefix.size()));
}

void TQVMacIniFile::ReadSections(TStrings& strings)
{
    strings.Clear();
    if (!FUserDefaults)
        return;
    for (auto it = Store().cbegin(); it != Store().cend(); ++it) {
        // dot > 0 skips keys without a dot and keys starting with one. Sections keep their
        // first-seen order, and IndexOf skips duplicates.
        const qsizetype dot = it.key().indexOf(u'.');
        if (dot > 0 && strings.IndexOf(it.key().left(dot)) < 0)
            strings.Add(it.key().left(dot));
    }
}

void TQVMacIniFile::ReadSectionValues(const QString& section, TStrings& strings)
{
    TStringList keys;
    // Builds "ident=value" lines from the section's idents; values that are not strings convert as
    // ReadString converts them.
    ReadSection(section, keys);
    strings.Clear();
    for (int i = 0; i < keys.Count(); ++i)
        strings.Add(keys[i] + u'=' + ReadString(section, keys[i], QString()));
}

void TQVMacIniFile::EraseSection(const QString& section)
{
    TStringList keys;
    ReadSection(section, keys);
    // The keys are listed first and removed afterwards, so the map is not changed while it is
    // being iterated.
    for (int i = 0; i < keys.Count(); ++i)
        DeleteKey(section, keys[i]);
}

void TQVMacIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (Store().remove(Key(section, ident)) > 0)
        FModified = true;
}

void TQVMacIniFile::UpdateFile()
{
    const QString fileName = FUserDefaults ? UserDefaultsFile() : FFileName;
    // An unreadable file raises before anything is written, leaving the file as found.
    if (FUserDefaults ? Defaults().Unreadable : FUnreadable)
        throw EWriteError(QStringLiteral("\"%1\" was not readable and is left as it is").arg(fileName));
    // The result of mkpath is not checked; a missing folder shows up when the file is written.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    const QByteArray xml = Internal::WritePropertyList(Store());
    SaveFileSafe(fileName, [&xml](TStream& s) { s.WriteBytes(xml); });
    // The flag is cleared only after a successful save, so the destructor tries a failed save
    // again.
    FModified = false;
}

// ---------------------------------------------------------------------------------------------
// XML property lists

namespace Internal {
namespace {

[[noreturn]] void Fail(QXmlStreamReader& xml, const QString& where, const QString& what)
{
    throw EReadError(QStringLiteral("\"%1\" is not a valid property list: %2 at line %3")
                         .arg(where, what).arg(xml.lineNumber()));
}

// Reads the element the reader stands on (a start element) and everything inside it.
QVariant ReadValue(QXmlStreamReader& xml, const QString& where, int depth)
{
    // Caps the recursion, so a deeply nested file fails with EReadError instead of exhausting the
    // stack.
    if (depth > 64)
        Fail(xml, where, QStringLiteral("nesting too deep"));
    const QString name = xml.name().toString();
    if (name == u"dict") {
        QVariantMap map;
        while (xml.readNextStartElement()) {
            if (xml.name() != u"key")
                Fail(xml, where, QStringLiteral("<key> expected"));
            // readElementText leaves the reader on the key's end element, so the next start
            // element is the value.
            const QString key = xml.readElementText();
            if (!xml.readNextStartElement())
                Fail(xml, where, QStringLiteral("value of \"%1\" missing").arg(key));
            // A repeated key keeps its last value.
            map.insert(key, ReadValue(xml, where, depth + 1));
        }
        return map;
    }
    if (name == u"array") {
        QVariantList list;
        while (xml.readNextStartElement())
            list.append(ReadValue(xml, where, depth + 1));
        return list;
    }
    if (name == u"true" || name == u"false") {
        // Skips to the end tag of the empty element, so this branch ends where the others do.
        xml.skipCurrentElement();
        return QVariant(name == u"true");
    }
    const QString text = xml.readElementText();
    // readElementText fails on a child element inside a scalar, and that error is reported here.
    if (xml.hasError())
        Fail(xml, where, xml.errorString());
    if (name == u"string")
        return text;
    if (name == u"integer") {
        bool ok = false;
        // trimmed allows the whitespace that formatted files put around numbers; a value beyond 64
        // bits fails.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok)
            Fail(xml, where, QStringLiteral("bad integer \"%1\"").arg(text.left(40)));
        return QVariant(qint64(v));
    }
    if (name == u"real") {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            Fail(xml, where, QStringLiteral("bad real \"%1\"").arg(text.left(40)));
        return v;
    }
    if (name == u"date") {
        const QDateTime v = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        if (!v.isValid())
            Fail(xml, where, QStringLiteral("bad date \"%1\"").arg(text.left(40)));
        return v.toUTC();
    }
    // Without the abort option, fromBase64 passes over characters it cannot decode instead of
    // failing.
    if (name == u"data")
        return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64Encoding);
    Fail(xml, where, QStringLiteral("unknown element <%1>").arg(name));
}

void WriteValue(QXmlStreamWriter& xml, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = v.toMap();
        xml.writeStartElement(QStringLiteral("dict"));
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            xml.writeTextElement(QStringLiteral("key"), it.key());
            WriteValue(xml, it.value());
        }
        xml.writeEndElement();
        break;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant& item : v.toList())
            WriteValue(xml, item);
        xml.writeEndElement();
        break;
    }
    case QMetaType::Bool: xml.writeEmptyElement(v.toBool() ? QStringLiteral("true") : QStringLiteral("false")); break;
    case QMetaType::Int:
    case QMetaType::LongLong: xml.writeTextElement(QStringLiteral("integer"), QString::number(v.toLongLong())); break;
    case QMetaType::Double: xml.writeTextElement(QStringLiteral("real"), QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)); break;
    case QMetaType::QDateTime: xml.writeTextElement(QStringLiteral("date"), v.toDateTime().toUTC().toString(Qt::ISODate)); break;
    case QMetaType::QByteArray: xml.writeTextElement(QStringLiteral("data"), QString::fromLatin1(v.toByteArray().toBase64())); break;
    // Any other type, QString among them, is written as a string holding its toString text.
    default: xml.writeTextElement(QStringLiteral("string"), v.toString()); break;
    }
}

} // namespace

QVariantMap ReadPropertyList(const QByteArray& bytes, const QString& where)
{
    // The binary form is recognised by its leading bytes and refused with its own message.
    if (bytes.startsWith("bplist"))
        throw EReadError(QStringLiteral("\"%1\" is a binary property list, which is not supported").arg(where));
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != u"plist")
        Fail(xml, where, QStringLiteral("<plist> expected"));
    // The top level must be a dict, and ReadValue is entered already standing on it.
    if (!xml.readNextStartElement() || xml.name() != u"dict")
        Fail(xml, where, QStringLiteral("a <dict> at the top level expected"));
    QVariantMap result = ReadValue(xml, where, 0).toMap();
    if (xml.hasError())
        Fail(xml, where, xml.errorString());
    return result;
}

QByteArray WritePropertyList(const QVariantMap& dictionary)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // tabs, as property lists are usually written
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    WriteValue(xml, dictionary);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace Internal
