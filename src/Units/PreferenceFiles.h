// Preference files: the INI-file interface over the per-user defaults store or over one XML
// property-list file, and the property-list reader and writer behind it.
#pragma once

#include "Units/IniFiles.h"

#include <QVariantMap>

// Without a file name the per-user defaults store is used, one dictionary shared by the whole
// program and kept in "UserDefaults.plist" of the program's configuration folder; a value's key
// is Section + "." + Ident. With a file name the dictionary is read from that property-list file
// (an empty one when the file does not exist) and the key is Ident alone. Reads answer the
// default for a missing key or a value of another type. Changes reach the disk with UpdateFile
// (through a safe save) or when a modified object is destroyed. A file that exists but cannot be
// read (a binary property list, damaged XML) answers every read with its default and is never
// overwritten: UpdateFile then raises EWriteError. Main thread only.
class TQVMacIniFile : public TCustomIniFile {
public:
    explicit TQVMacIniFile(const QString& fileName = {});
    ~TQVMacIniFile() override;

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue) override;
    // Stores a number (also in a property-list file, so that ReadInteger finds it again).
    void WriteInteger(const QString& section, const QString& ident, int32_t value) override;
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) override;
    void WriteBool(const QString& section, const QString& ident, bool value) override;
    // The keys of a section (all keys of a property-list file); sections are the key prefixes
    // before the first "." of the defaults store.
    void ReadSection(const QString& section, TStrings& strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSections(TStrings& strings) override;
    void ReadSectionValues(const QString& section, TStrings& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    void UpdateFile() override;

    bool Modified() const { return FModified; }
    // Where the defaults store lives; tests point it elsewhere. Empty: the standard place.
    static void SetUserDefaultsFile(const QString& fileName);
    static QString UserDefaultsFile();

private:
    QString Key(const QString& section, const QString& ident) const;
    QVariantMap& Store();
    void Set(const QString& key, const QVariant& value);

    QVariantMap FDictionary; // the file's dictionary (unused for the defaults store)
    bool FUserDefaults = false;
    bool FUnreadable = false;
    bool FModified = false;
};

namespace Internal {
// XML property lists: dict → QVariantMap, array → QVariantList, string → QString, integer →
// qint64, real → double, true/false → bool, date → QDateTime (UTC), data → QByteArray.
// Reading raises EReadError naming the line of the fault; the top level must be a dict.
QVariantMap ReadPropertyList(const QByteArray& xml, const QString& where);
QByteArray WritePropertyList(const QVariantMap& dictionary);
} // namespace Internal
