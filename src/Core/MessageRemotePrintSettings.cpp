/*
 * Reads and writes the message, remote-control and print-layout sections of an ini file, and turns
 * floats into settings text. TGeneralSettingsMaster binds one ini object to one section name and
 * offers typed reads and writes plus Base64-encoded strings. TNurseryMessageSettings and
 * TRemoteSettings derive from it and call their own Load in their constructors, and each Save
 * writes the fields back under the same keys. TRemoteSettings looks for the four credentials in a
 * separate secrets file first, and on save removes them from the shared section. TQVPrintSettings
 * keeps the print layouts, each loaded from and saved to its own section by TQVPrintSettingsItem.
 */
#include "Core/MessageRemotePrintSettings.h"

#include "Core/SecretsFile.h"
#include "Core/SettingsFiles.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/FormatSettings.h"
#include "Units/IniFiles.h"
#include "Units/NumberConversions.h"

#include <QByteArray>
#include <QFile>
#include <charconv>

namespace {

// Keys of the credentials, kept out of the shared settings text.
const char* const SecretKeys[] = {"User", "Pass", "ClientUser", "ClientPass"};

// std::to_chars with no format or precision writes the shortest text that reads back to the same
// value. The '.' is then swapped for the locale's decimal separator, so 1.3 becomes "1,3" under a
// comma locale. The 64-byte buffer covers any shortest double text, exponents included.
template <typename T>
QString ShortestText(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text.replace(u'.', FormatSettings().DecimalSeparator);
    return text;
}

// Text whose length is not a multiple of 4 is refused before decoding, for example "abc".
// AbortOnBase64DecodingErrors refuses characters outside the Base64 alphabet, and any character
// that toLatin1 cannot map becomes '?', which fails the same way. The decoded bytes are read as
// UTF-8.
QString DecodeBase64Text(const QString& text, bool* ok)
{
    const QByteArray raw = text.toLatin1();
    *ok = raw.size() % 4 == 0;
    if (!*ok)
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    *ok = bool(decoded);
    return *ok ? QString::fromUtf8(*decoded) : QString();
}

} // namespace

// The float overload rounds at float precision, so Schedule_WidthPercent 18.8f is written as
// "18.8" and not as the longer expansion of the same value in double.
QString SettingsFloatToText(double value) { return ShortestText(value); }
QString SettingsSingleToText(float value) { return ShortestText(value); }

// ---------------------------------------------------------------------------------------------

TGeneralSettingsMaster::TGeneralSettingsMaster(TCustomIniFile* iniFile, const QString& sectionName)
    : FIniFile(iniFile), FSectionName(sectionName)
{
    // Load is called by the most derived constructor: C++ has no derived object here yet.
}

// All reads and writes go to FSectionName of the ini object given to the constructor.
int32_t TGeneralSettingsMaster::ReadInteger(const QString& key, int32_t defaultValue) const
{
    return FIniFile->ReadInteger(FSectionName, key, defaultValue);
}

bool TGeneralSettingsMaster::ReadBool(const QString& key, bool defaultValue) const
{
    return FIniFile->ReadBool(FSectionName, key, defaultValue);
}

QString TGeneralSettingsMaster::ReadString(const QString& key, const QString& defaultValue) const
{
    return FIniFile->ReadString(FSectionName, key, defaultValue);
}

void TGeneralSettingsMaster::WriteInteger(const QString& key, int32_t value) { FIniFile->WriteInteger(FSectionName, key, value); }
void TGeneralSettingsMaster::WriteBool(const QString& key, bool value) { FIniFile->WriteBool(FSectionName, key, value); }
void TGeneralSettingsMaster::WriteString(const QString& key, const QString& value) { FIniFile->WriteString(FSectionName, key, value); }

// A missing key gives an empty string, not defaultValue. defaultValue is returned only when the
// key exists but its text fails to decode. So a stored "abc" (length 3) gives defaultValue, while
// a key that is absent gives "".
QString TGeneralSettingsMaster::ReadBase64(const QString& key, const QString& defaultValue) const
{
    if (!FIniFile->ValueExists(FSectionName, key))
        return QString();
    bool ok = false;
    const QString text = DecodeBase64Text(ReadString(key, QString()), &ok);
    return ok ? text : defaultValue;
}

// The inverse of ReadBase64: UTF-8 bytes, Base64-encoded, stored as ASCII text.
void TGeneralSettingsMaster::WriteBase64(const QString& key, const QString& value)
{
    WriteString(key, QString::fromLatin1(value.toUtf8().toBase64()));
}

// ---------------------------------------------------------------------------------------------

TNurseryMessageSettings::TNurseryMessageSettings(TCustomIniFile* iniFile, const QString& sectionName)
    : TGeneralSettingsMaster(iniFile, sectionName)
{
    Load();
}

// Some keys differ from the field names: Transparency is FBGTransparency, Scroll is Scrolling and
// Font is FontName. Colours are stored as signed integers and cast to uint32_t.
void TNurseryMessageSettings::Load()
{
    TextColor = uint32_t(ReadInteger(QStringLiteral("TextColor"), 255));
    BGColor = uint32_t(ReadInteger(QStringLiteral("BGColor"), 128));
    TextStyle = ReadString(QStringLiteral("TextStyle"), QString());
    FBGTransparency = ReadInteger(QStringLiteral("Transparency"), 40);
    Scrolling = ReadBool(QStringLiteral("Scroll"), false);
    FlashIn = ReadBool(QStringLiteral("FlashIn"), false);
    FontSize = ReadInteger(QStringLiteral("FontSize"), 20);
    FullWidth = ReadBool(QStringLiteral("FullWidth"), true);
    Position = ReadInteger(QStringLiteral("Position"), 0);
    Speed = ReadInteger(QStringLiteral("Speed"), 2);
    FontName = ReadString(QStringLiteral("Font"), QString());
    Count = ReadInteger(QStringLiteral("Count"), 0);
}

// Uses the same keys as Load, so a Save followed by a Load gives back the same values.
void TNurseryMessageSettings::Save()
{
    WriteInteger(QStringLiteral("TextColor"), int32_t(TextColor));
    WriteInteger(QStringLiteral("BGColor"), int32_t(BGColor));
    WriteString(QStringLiteral("TextStyle"), TextStyle);
    WriteInteger(QStringLiteral("Transparency"), FBGTransparency);
    WriteBool(QStringLiteral("Scroll"), Scrolling);
    WriteBool(QStringLiteral("FlashIn"), FlashIn);
    WriteInteger(QStringLiteral("FontSize"), FontSize);
    WriteBool(QStringLiteral("FullWidth"), FullWidth);
    WriteInteger(QStringLiteral("Position"), Position);
    WriteInteger(QStringLiteral("Speed"), Speed);
    WriteString(QStringLiteral("Font"), FontName);
    WriteInteger(QStringLiteral("Count"), Count);
}

// Builds one "Name=value" line per field with its own names (BGTransparency, Scrolling, FontName)
// instead of the file's keys. Booleans are written as "True" or "False", and a final '\n' ends the
// last line, for example "Count=0\n".
QString TNurseryMessageSettings::GetSettingsAsString() const
{
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    // Colours as the signed numbers the file holds (system colours are negative).
    return QStringList{QStringLiteral("TextColor=") + QString::number(int32_t(TextColor)),
                       QStringLiteral("BGColor=") + QString::number(int32_t(BGColor)),
                       QStringLiteral("TextStyle=") + TextStyle,
                       QStringLiteral("BGTransparency=") + QString::number(FBGTransparency),
                       QStringLiteral("Scrolling=") + b(Scrolling),
                       QStringLiteral("FlashIn=") + b(FlashIn),
                       QStringLiteral("FontSize=") + QString::number(FontSize),
                       QStringLiteral("FullWidth=") + b(FullWidth),
                       QStringLiteral("Position=") + QString::number(Position),
                       QStringLiteral("Speed=") + QString::number(Speed),
                       QStringLiteral("FontName=") + FontName,
                       QStringLiteral("Count=") + QString::number(Count)}
               .join(u'\n')
        + u'\n';
}

// ---------------------------------------------------------------------------------------------

TRemoteSettings::TRemoteSettings(TCustomIniFile* iniFile, const QString& sectionName, const QString& secretsFileName)
    : TGeneralSettingsMaster(iniFile, sectionName), FSecretsFileName(secretsFileName)
{
    Load();
}

TRemoteSettings::~TRemoteSettings() = default;

void TRemoteSettings::Load()
{
    Active = ReadBool(QStringLiteral("Active"), false);
    Port = ReadInteger(QStringLiteral("Port"), 19150);
    ClientHost = ReadBase64(QStringLiteral("ClientHost"), QString());
    ClientPort = ReadInteger(QStringLiteral("ClientPort"), 19150);
    // The credentials: the owner-only file wins; older files keep them in the shared section.
    std::unique_ptr<TMemIniFile> secrets;
    // The secrets file is opened only when a name is set and the file exists. If it cannot be
    // read, the exception is swallowed, secrets stays empty and the shared section is used.
    if (!FSecretsFileName.isEmpty() && QFile::exists(FSecretsFileName)) {
        try {
            secrets = std::make_unique<TMemIniFile>(FSecretsFileName, TIniEncoding::ieUtf8);
        } catch (const Exception&) {
            secrets.reset(); // unreadable: the shared section's values, if any
        }
    }
    // When the secrets file holds the key in the same section name, its value wins even if it
    // fails to decode; then the fallback is returned and the shared section is not read.
    auto read = [&](const char* key, const QString& undecodable) {
        const QString k = QString::fromLatin1(key);
        if (secrets && secrets->ValueExists(FSectionName, k)) {
            bool ok = false;
            const QString text = DecodeBase64Text(secrets->ReadString(FSectionName, k, QString()), &ok);
            return ok ? text : undecodable;
        }
        return ReadBase64(k, undecodable);
    };
    // In the shared-section branch, User's default "Quenvaro" appears only for a stored value that
    // does not decode. A missing key still gives "" (see ReadBase64).
    Password = read("Pass", QString());
    User = read("User", QStringLiteral("Quenvaro"));
    ClientUser = read("ClientUser", QString());
    ClientPass = read("ClientPass", QString());
}

void TRemoteSettings::Save()
{
    WriteBool(QStringLiteral("Active"), Active);
    WriteInteger(QStringLiteral("Port"), Port);
    WriteBase64(QStringLiteral("ClientHost"), ClientHost);
    WriteInteger(QStringLiteral("ClientPort"), ClientPort);
    // A key may stand in the file more than once (edited by hand, or by an older version);
    // DeleteKey removes one line, so go on until no copy of a credential is left.
    for (const char* key : SecretKeys)
        while (FIniFile->ValueExists(FSectionName, QString::fromLatin1(key)))
            FIniFile->DeleteKey(FSectionName, QString::fromLatin1(key));
    if (FSecretsFileName.isEmpty())
        return;
    // The file is shared with other settings' secrets: only this section is replaced, and the
    // file goes when no section keeps anything.
    const QString values[] = {User, Password, ClientUser, ClientPass};
    // values[i] is paired with SecretKeys[i], so both arrays must keep the order User, Pass,
    // ClientUser, ClientPass.
    TSecretValues secrets;
    for (int i = 0; i < 4; ++i)
        secrets.append({QString::fromLatin1(SecretKeys[i]), values[i]});
    WriteSecretsSection(FSecretsFileName, FSectionName, secrets);
}

// ---------------------------------------------------------------------------------------------

void TQVPrintSettingsItem::LoadFromIni(TCustomIniFile& ini, const QString& s)
{
    // The helpers fix the section s and turn each literal key into a QString.
    auto i = [&](const char* key, int32_t def) { return ini.ReadInteger(s, QString::fromLatin1(key), def); };
    auto b = [&](const char* key, bool def) { return ini.ReadBool(s, QString::fromLatin1(key), def); };
    auto t = [&](const char* key, const QString& def) { return ini.ReadString(s, QString::fromLatin1(key), def); };
    MarginTop = i("MarginTop", 200);
    MarginLeft = i("MarginLeft", 200);
    MarginRight = i("MarginRight", 200);
    MarginBottom = i("MarginBottom", 200);
    Align = i("Align", 0);
    UseColors = b("UseColors", false);
    Chords = b("Chords", false);
    FontName = t("FontName", QString());
    TextSizeCustom = i("CustomFontSize", 25);
    TranslationFontSizePercent = i("TranslationFontSize", 80);
    TextSize = t("FontSize", QStringLiteral("auto"));
    // Older files store the size mode as a number: 0 gives "auto", 1 "auto_maxwidth", 2 "onepage",
    // 3 "custom", and both 4 and anything out of range (for example 7) give "auto".
    if (IsIntegerString(TextSize)) { // older files store the mode as a number
        int64_t mode = -1;
        TryStrToInt64Ex(TextSize, mode);
        static const char* const names[] = {"auto", "auto_maxwidth", "onepage", "custom", "auto"};
        TextSize = QString::fromLatin1(mode >= 0 && mode <= 4 ? names[mode] : "auto");
    }
    TitleSize = t("TitleSize", QStringLiteral("song1.5"));
    TitleSizeCustom = i("TitleSizeCustom", 33);
    Copyright = b("Copyright", true);
    IndexTab = b("IndexTab", false);
    IndexTabR = b("IndexTabR", false);
    PrintChurchSongID = b("ChurchSongID", false);
    PrintComments = b("PrintComments", false);
    for (int n = 0; n < 5; ++n)
        LangColors[size_t(n)] = uint32_t(i(qPrintable(QStringLiteral("Lang%1Color").arg(n)), 0));
    // The default style of language 0 is "LBU", of language 1 "LB", and of languages 2 to 4 "I".
    static const char* const styles[] = {"LBU", "LB", "I", "I", "I"};
    for (int n = 0; n < 5; ++n)
        LangStyles[size_t(n)] = t(qPrintable(QStringLiteral("Lang%1Styles").arg(n)), QString::fromLatin1(styles[n]));
    CopyrightColor = uint32_t(i("CopyrightColor", 0));
    CopyrightStyle = t("CopyrightStyle", QStringLiteral("R"));
    // The size is read as text so that fractions such as 10.5 survive, and 10.5 is also the
    // fallback when the conversion fails.
    CopyrightFontSize = StrToFloatDefTolerant(t("CopyrightFontSize", QStringLiteral("10.5")), 10.5);
    ChordColor = uint32_t(i("ChordColor", 0));
    ChordColorBass = uint32_t(i("ChordColorBass", 0x20000000));
    VerseTagStyle = t("VerseTagStyle", QStringLiteral("I"));
    ChordStyle = t("ChordStyle", QString());
    VerseTags = b("VerseTags", true);
    VerseTagsColored = b("VerseTagsColored", false);
    KeyInTitle = b("KeyInTitle", false);
    VerseOrder = b("VerseOrder", false);
    PrintTempo = b("PrintTempo", false);
}

void TQVPrintSettingsItem::SaveToIni(TCustomIniFile& ini, const QString& s) const
{
    auto i = [&](const QString& key, int32_t v) { ini.WriteInteger(s, key, v); };
    auto b = [&](const char* key, bool v) { ini.WriteBool(s, QString::fromLatin1(key), v); };
    auto t = [&](const QString& key, const QString& v) { ini.WriteString(s, key, v); };
    i("MarginTop", MarginTop);
    i("MarginLeft", MarginLeft);
    i("MarginRight", MarginRight);
    i("MarginBottom", MarginBottom);
    i("Align", Align);
    b("Chords", Chords);
    t("FontName", FontName);
    i("CustomFontSize", TextSizeCustom);
    t("FontSize", TextSize);
    i("TranslationFontSize", TranslationFontSizePercent);
    t("TitleSize", TitleSize);
    i("TitleSizeCustom", TitleSizeCustom);
    b("Copyright", Copyright);
    b("IndexTab", IndexTab);
    b("IndexTabR", IndexTabR);
    b("ChurchSongID", PrintChurchSongID);
    b("PrintComments", PrintComments);
    for (int n = 0; n < 5; ++n) {
        i(QStringLiteral("Lang%1Color").arg(n), int32_t(LangColors[size_t(n)]));
        t(QStringLiteral("Lang%1Styles").arg(n), LangStyles[size_t(n)]);
    }
    i("CopyrightColor", int32_t(CopyrightColor));
    t("CopyrightStyle", CopyrightStyle);
    // One decimal place with the locale's separator (no grouping: the reader could not undo it).
    t("CopyrightFontSize", FloatToStrFInvariant(CopyrightFontSize, 15, 1, false, false).replace(u'.', FormatSettings().DecimalSeparator));
    i("ChordColor", int32_t(ChordColor));
    i("ChordColorBass", int32_t(ChordColorBass));
    t("VerseTagStyle", VerseTagStyle);
    t("ChordStyle", ChordStyle);
    b("VerseTags", VerseTags);
    b("VerseTagsColored", VerseTagsColored);
    b("KeyInTitle", KeyInTitle);
    b("VerseOrder", VerseOrder);
    b("PrintTempo", PrintTempo);
}

// Another TQVPrintSettingsItem copies all fields of its TQVPrintSettingsValues base in one
// assignment. Any other source goes to TPersistent::Assign.
void TQVPrintSettingsItem::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TQVPrintSettingsItem*>(source)) {
        static_cast<TQVPrintSettingsValues&>(*this) = *other;
        return;
    }
    inherited::Assign(source);
}

// ---------------------------------------------------------------------------------------------

TQVPrintSettings::TQVPrintSettings()
{
    // Each slot gets its own item, so GetItem can dereference any slot in range.
    for (auto& item : FItems)
        item = std::make_unique<TQVPrintSettingsItem>();
}

// An index outside FItems throws. GetItem(3) raises EListError "Print layout 3 does not exist (0
// to 2)".
TQVPrintSettingsItem& TQVPrintSettings::GetItem(int index) const
{
    if (index < 0 || size_t(index) >= FItems.size())
        throw EListError(QStringLiteral("Print layout %1 does not exist (0 to 2)").arg(index));
    return *FItems[size_t(index)];
}

void TQVPrintSettings::LoadFromIni(TCustomIniFile& ini)
{
    for (int n = 0; n < 3; ++n)
        FItems[size_t(n)]->LoadFromIni(ini, SectionName(n));
    // Layout 1 reads Chords and Align a second time with the defaults true and 1. When the keys
    // are present the stored values come back unchanged, so only a missing key ends up different
    // from layouts 0 and 2.
    TQVPrintSettingsItem& layout1 = *FItems[1];
    layout1.Chords = ini.ReadBool(SectionName(1), QStringLiteral("Chords"), true);
    layout1.Align = ini.ReadInteger(SectionName(1), QStringLiteral("Align"), 1);
}

// Writes layouts 0 to 2, each to its own SectionName(n), the same sections LoadFromIni reads.
void TQVPrintSettings::SaveToIni(TCustomIniFile& ini) const
{
    for (int n = 0; n < 3; ++n)
        FItems[size_t(n)]->SaveToIni(ini, SectionName(n));
}
