// Settings kept in their own sections of "Quenvaro.ini": the on-screen message ("Message"), the
// network remote control ("Remote", its user names and passwords in an owner-only file of their
// own) and the three print layouts ("PrintSettings - 0" … "- 2").
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <algorithm>
#include <QString>
#include <array>
#include <memory>

class TCustomIniFile;
class TMemIniFile;

// A settings object bound to one section of an INI file (not owned). The constructor loads.
class TGeneralSettingsMaster : public TObject {
public:
    TGeneralSettingsMaster(TCustomIniFile* iniFile, const QString& sectionName);
    virtual void Load() = 0;
    virtual void Save() = 0;
    const QString& SectionName() const { return FSectionName; }

protected:
    int32_t ReadInteger(const QString& key, int32_t defaultValue) const;
    bool ReadBool(const QString& key, bool defaultValue) const;
    QString ReadString(const QString& key, const QString& defaultValue) const;
    void WriteInteger(const QString& key, int32_t value);
    void WriteBool(const QString& key, bool value);
    void WriteString(const QString& key, const QString& value);
    // Base64 of the UTF-8 bytes. A missing key gives ""; text that is no Base64 gives the default.
    QString ReadBase64(const QString& key, const QString& defaultValue) const;
    void WriteBase64(const QString& key, const QString& value);
    TCustomIniFile* FIniFile;
    QString FSectionName;
};

class TNurseryMessageSettings : public TGeneralSettingsMaster {
public:
    TNurseryMessageSettings(TCustomIniFile* iniFile, const QString& sectionName);
    void Load() override;
    void Save() override;
    // name=value lines; BGTransparency as stored, Booleans "True"/"False".
    QString GetSettingsAsString() const;

    uint32_t TextColor = 255;
    uint32_t BGColor = 128;
    QString TextStyle;
    int32_t BGTransparency() const { return std::clamp(FBGTransparency, 0, 100); }
    void SetBGTransparency(int32_t value) { FBGTransparency = value; }
    bool Scrolling = false;
    bool FlashIn = false;
    int32_t FontSize = 20;
    bool FullWidth = true;
    int32_t Position = 0;
    int32_t Speed = 2;
    QString FontName;
    int32_t Count = 0;

private:
    int32_t FBGTransparency = 40;
};

// The remote-control settings. Port, Active and the client host and port stay in the shared
// section; User, Password, ClientUser and ClientPass are kept in an owner-only secrets file
// beside it (read from the shared section as well, where older versions stored them, and removed
// from there on the next save).
class TRemoteSettings : public TGeneralSettingsMaster {
public:
    // secretsFileName: the owner-only file for the credentials; empty keeps them in memory only.
    TRemoteSettings(TCustomIniFile* iniFile, const QString& sectionName, const QString& secretsFileName);
    ~TRemoteSettings() override;
    void Load() override;
    // Writes the shared section into the INI object and the secrets file to disk at once (or
    // deletes it when no credential is left; one that cannot be deleted raises EFCreateError).
    void Save() override;

    bool Active = false;
    QString Password;
    int32_t Port = 19150;
    QString User;
    QString ClientUser;
    QString ClientPass;
    QString ClientHost;
    int32_t ClientPort = 19150;

private:
    QString FSecretsFileName;
};

// The values of one print layout.
struct TQVPrintSettingsValues {
    bool VerseTags = true;
    bool VerseTagsColored = false;
    QString VerseTagStyle = QStringLiteral("I");
    bool KeyInTitle = false;
    bool VerseOrder = false;
    QString FontName;
    int32_t MarginLeft = 200, MarginTop = 200, MarginRight = 200, MarginBottom = 200; // the margin rectangle
    int32_t Align = 0;
    bool Chords = false;
    QString TitleSize = QStringLiteral("song1.5");
    int32_t TitleSizeCustom = 33;
    QString TextSize = QStringLiteral("auto");
    int32_t TextSizeCustom = 25;
    int32_t TranslationFontSizePercent = 80;
    bool Copyright = true;
    bool IndexTab = false;
    bool IndexTabR = false;
    bool PrintChurchSongID = false;
    bool PrintComments = false;
    bool PrintTempo = false;
    uint32_t ChordColor = 0;
    uint32_t ChordColorBass = 0x20000000; // none
    QString ChordStyle;
    uint32_t CopyrightColor = 0;
    QString CopyrightStyle = QStringLiteral("R");
    double CopyrightFontSize = 10.5;
    bool UseColors = false; // read, never written
    std::array<QString, 5> LangStyles{QStringLiteral("LBU"), QStringLiteral("LB"), QStringLiteral("I"),
                                      QStringLiteral("I"), QStringLiteral("I")};
    std::array<uint32_t, 5> LangColors{};
};

// One print layout.
class TQVPrintSettingsItem : public TPersistent, public TQVPrintSettingsValues {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TQVPrintSettingsItem>(); }

    void LoadFromIni(TCustomIniFile& ini, const QString& section);
    void SaveToIni(TCustomIniFile& ini, const QString& section) const;
    // Another layout: every value is copied; anything else as any persistent object.
    void Assign(const TPersistent* source) override;

    QString GetLangStyles(int index) const { return LangStyles.at(size_t(index)); }
    void SetLangStyles(int index, const QString& value) { LangStyles.at(size_t(index)) = value; }
    uint32_t GetLangColors(int index) const { return LangColors.at(size_t(index)); }
    void SetLangColors(int index, uint32_t value) { LangColors.at(size_t(index)) = value; }
};

// The three print layouts.
class TQVPrintSettings : public TObject {
public:
    TQVPrintSettings();
    void LoadFromIni(TCustomIniFile& ini);
    void SaveToIni(TCustomIniFile& ini) const;
    // Index 0 to 2; another raises EListError.
    TQVPrintSettingsItem& GetItem(int index) const;
    static QString SectionName(int index) { return QStringLiteral("PrintSettings - ") + QString::number(index); }

private:
    std::array<std::unique_ptr<TQVPrintSettingsItem>, 3> FItems;
};

// The float texts the settings write: shortest digits that read back exactly, with the locale's
// decimal separator (the readers accept "." and ",").
QString SettingsFloatToText(double value);
QString SettingsSingleToText(float value);
