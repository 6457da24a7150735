// INI files on the run-time library's interface (TCustomIniFile): the in-memory INI file, the
// file-based INI file that writes at once, and the INI file that keeps non-ASCII values of
// Internet shortcuts in twin sections.
#pragma once

#include "Platform/Rtl/CustomIniFile.h"
#include "Platform/Rtl/Exceptions.h"

#include <QList>
#include <QString>
#include <cstdint>

class TStrings;

QV_DECLARE_EXCEPTION(EIniFileException, Exception);

// Encodings of an INI file's text.
enum class TIniEncoding : uint8_t {
    ieDetect,  // by the byte-order mark; without one UTF-8 when valid, else Windows-1252;
               // written back in the encoding found (UTF-8 for a new file)
    ieAnsi,    // Windows-1252, no mark
    ieUtf8,    // UTF-8 (with a mark when the file had one)
    ieUtf16LE, // UTF-16 little-endian with a byte-order mark
};

// An INI file held in memory: read once by the constructor, written by UpdateFile through a safe
// save (the file holds the old or the new text, never a mix). Blank lines are dropped; comment
// lines and lines before the first section are kept. A missing file is an empty INI file.
// Line breaks in values become spaces, so a value can never add keys or sections; a key with a
// line break or "=", or a section name with a line break or "]", raises EIniFileException.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const QString& fileName, TIniEncoding encoding = TIniEncoding::ieDetect);

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void ReadSection(const QString& section, TStrings& strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSections(TStrings& strings) override;
    void ReadSectionValues(const QString& section, TStrings& strings) override;
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    // Writes the text when a file name is set; raises EWriteError/EFCreateError on failure.
    void UpdateFile() override;

    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding encoding) { FEncoding = encoding; }
    const QString& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const QString& lineBreak) { FLineBreak = lineBreak; }
    // The file's text as UpdateFile writes it (before encoding).
    QString Text() const;
    // Replaces the content by an INI text.
    void SetText(const QString& text);
    // Reads the file again, dropping unsaved changes.
    void Reload();

protected:
    // Fallback: the encoding of a file without a byte-order mark; keepFoundEncoding: write the
    // file back in the encoding it was read in.
    TMemIniFile(const QString& fileName, TIniEncoding fallback, bool keepFoundEncoding);
    struct TLine {
        QString Key;   // empty for a comment or other line kept as written
        QString Value; // the value, or the whole line when Key is empty
    };
    struct TSection {
        QString Name;
        QList<TLine> Lines;
    };
    TSection* FindSection(const QString& name);
    TLine* FindKey(TSection* section, const QString& ident);
    virtual void Changed() {}

    QList<TSection> FSections; // the first one, without a name, holds the lines before any section
    TIniEncoding FEncoding;
    bool FKeepFoundEncoding = true;
    bool FUtf8Mark = false;
    QString FLineBreak = QStringLiteral("\n");
};

// A file-based INI file: every write goes to the file at once (through a safe save), as the
// system's profile functions do. The file keeps its encoding: UTF-16 LE when it has that mark,
// otherwise Windows-1252 (characters it cannot hold become "?"); lines end with CR LF.
class TIniFile : public TMemIniFile {
public:
    explicit TIniFile(const QString& fileName);
    void UpdateFile() override;

protected:
    void Changed() override { UpdateFile(); }
};

// The program's INI file. An ".ini" file is converted to UTF-16 LE with a byte-order mark when it
// is opened (an empty one is created when missing). For an Internet shortcut (".url") a value with
// characters above 127 is written three times: under Section, under Section + ".A" unchanged and
// under Section + ".W" in UTF-7; reading prefers the UTF-7 twin while the plain value is unchanged.
class TIniFileEx : public TIniFile {
public:
    explicit TIniFileEx(const QString& fileName);

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    void ReadSections(TStrings& strings) override;
    void ReadSections(const QString& section, TStrings& strings) override;
    bool UrlFile() const { return FUrlFile; }

private:
    bool FUrlFile = false;
};

namespace Internal {
// Bytes of an INI or text file to text: byte-order mark honoured, else the given fallback
// (ieDetect: UTF-8 when valid, else Windows-1252). Answers the encoding found.
QString DecodeIniText(const QByteArray& bytes, TIniEncoding fallback, TIniEncoding* found, bool* utf8Mark);
QByteArray EncodeIniText(const QString& text, TIniEncoding encoding, bool utf8Mark);
} // namespace Internal
