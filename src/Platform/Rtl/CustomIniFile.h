// The abstract INI-file interface: settings stores of the program and the colour picker's custom
// colours read and write through it.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QString>
#include <cstdint>

class TStrings;

// The INI-file interface. Sections and keys compare without regard to case. Values read back
// trimmed of surrounding blanks. The typed reads parse the text and answer the default for text
// that does not parse. Used on one thread at a time.
class TCustomIniFile : public TObject {
public:
    explicit TCustomIniFile(const QString& fileName) : FFileName(fileName) {}
    const QString& FileName() const { return FFileName; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    virtual void ReadSection(const QString& section, TStrings& strings) = 0;   // the keys
    virtual void ReadSections(TStrings& strings) = 0;
    // The sections whose names begin with Section + "\".
    virtual void ReadSections(const QString& section, TStrings& strings);
    virtual void ReadSectionValues(const QString& section, TStrings& strings) = 0; // "key=value"
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;

    virtual bool SectionExists(const QString& section);
    virtual bool ValueExists(const QString& section, const QString& ident);
    // Decimal, "$1F" or "0x1F", with an optional sign.
    virtual int32_t ReadInteger(const QString& section, const QString& ident, int32_t defaultValue);
    virtual void WriteInteger(const QString& section, const QString& ident, int32_t value);
    // An integer other than 0 is true; written as "1" or "0".
    virtual bool ReadBool(const QString& section, const QString& ident, bool defaultValue);
    virtual void WriteBool(const QString& section, const QString& ident, bool value);
    // "." or "," as the decimal separator; written with "." and the shortest exact digits.
    virtual double ReadFloat(const QString& section, const QString& ident, double defaultValue);
    virtual void WriteFloat(const QString& section, const QString& ident, double value);

protected:
    QString FFileName;
};
