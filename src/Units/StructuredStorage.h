// Compound files: one file on disk holding a tree of folders and named inner files, and the
// program's typed handle on it (texts, string lists, objects).
#pragma once

#include "Platform/Rtl/Streams.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <typeinfo>

class TPersistent;
class TStrings;

// Open modes of a compound file, as the container expects them.
constexpr uint16_t ssOpenReadWriteDenyWrite = 0x22;  // an existing file, other writers denied
constexpr uint16_t ssCreateDenyWrite = 0xFF20;       // a new file, other writers denied
constexpr uint16_t ssCreateInner = 0xFF00;           // create or replace an inner file
constexpr uint16_t ssOpenInnerRead = 0x0000;         // read an inner file

// The container of a compound file. Inner names are paths with "\" or "/" between folders;
// empty parts are ignored, names compare without regard to case, and folders exist while files
// are inside them. Every change is written at once: to the file through a safe save (the file
// holds the old or the new state, never a mix), or to the stream given to Initialize.
// A file is held with an exclusive lock while the container is open: a second container on it,
// in this or another process, fails to open. Damaged files raise EReadError on opening.
// The on-disk layout is described in docs/DESIGN.md. Used on one thread at a time.
class IGpStructuredStorage {
public:
    virtual ~IGpStructuredStorage() = default;
    // Opens (ssOpenReadWriteDenyWrite) or creates (ssCreateDenyWrite) the compound file; raises
    // EFOpenError, EFCreateError or EReadError naming the file and the reason.
    virtual void Initialize(const QString& fileName, uint16_t mode) = 0;
    // Works on a stream (not owned): an empty stream becomes an empty container.
    virtual void Initialize(TStream& stream) = 0;
    virtual bool FileExists(const QString& name) const = 0;
    virtual bool FolderExists(const QString& name) const = 0;
    // Deletes an inner file or a folder with all it holds; nothing when the name is unknown.
    virtual void Delete(const QString& name) = 0;
    // Creates or replaces an inner file. Raises EArgumentException for an empty name or a name
    // whose folder part is a file (or that names a folder), and the write errors of the save.
    virtual void WriteFile(const QString& name, const QByteArray& data) = 0;
    // The inner file's bytes; raises EFOpenError when it does not exist.
    virtual QByteArray ReadFile(const QString& name) const = 0;
    // A stream over a copy of the inner file (mode ssOpenInnerRead); the caller frees it.
    virtual std::unique_ptr<TStream> OpenFile(const QString& name, uint16_t mode) const = 0;
    // Inner names directly in a folder ("\" for the root), as first saved; folders end in "\".
    virtual QStringList ListFolder(const QString& folder) const = 0;
    // The compound file's name; empty when the container works on a stream.
    virtual QString FileName() const = 0;
};

// The container implementation.
class TGpStructuredStorage : public IGpStructuredStorage {
public:
    TGpStructuredStorage() = default;
    ~TGpStructuredStorage() override;
    void Initialize(const QString& fileName, uint16_t mode) override;
    void Initialize(TStream& stream) override;
    bool FileExists(const QString& name) const override;
    bool FolderExists(const QString& name) const override;
    void Delete(const QString& name) override;
    void WriteFile(const QString& name, const QByteArray& data) override;
    QByteArray ReadFile(const QString& name) const override;
    std::unique_ptr<TStream> OpenFile(const QString& name, uint16_t mode) const override;
    QStringList ListFolder(const QString& folder) const override;
    QString FileName() const override { return FFileName; }

    // The rooted form of an inner name: "\" + the parts joined by "\" (empty when no part).
    static QString NormalizeName(const QString& name);
    // The container's bytes for a set of inner files, and the reverse (raises EReadError that
    // names the offset of the fault). Exposed for tests and tools.
    struct TEntry {
        QString Name;
        QByteArray Data;
    };
    using TEntries = QMap<QString, TEntry>; // key: the case-folded rooted name
    static QByteArray Serialize(const TEntries& entries);
    static TEntries Parse(const QByteArray& image, const QString& where);

private:
    void Store(const TEntries& entries);
    TEntries FEntries;
    QString FFileName;
    int FHandle = -1;           // the locked compound file, or -1
    TStream* FStream = nullptr; // the stream backing, or nullptr
};

// The program's handle on a compound file. The constructor never raises because of the file:
// when it cannot be opened or created (in use by another running instance, read-only, damaged),
// the object works on an empty container in memory, keeps the reason in CreationErrorMsg and
// CreationException, and never touches the file. Names are rooted ("IniSFS.cfg" is
// "\IniSFS.cfg"). A name ending in ".sfs" (any case) is opened as ".sfs4".
// Main thread only.
class TGpStructuredStorageEx : public TObject {
public:
    explicit TGpStructuredStorageEx(const QString& fileName);
    ~TGpStructuredStorageEx() override;

    const QString& CreationErrorMsg() const { return FCreationErrorMsg; }
    // The class of the failure that made the object fall back to memory; nullptr when none.
    const std::type_info* CreationException() const { return FCreationException; }
    QString FileName() const { return FStorage->FileName(); }
    IGpStructuredStorage& Storage() { return *FStorage; }

    // A text: FF FE, then its UTF-16 code units, little-endian.
    void SaveWideString(const QString& name, const QString& value);
    // The text, or Default when the inner file is missing; the empty text when it exists
    // without the FF FE mark.
    QString LoadWideString(const QString& name, const QString& defaultValue = {});

    // A string list: each item followed by a line feed, UTF-8 with a byte-order mark (so that
    // no character is lost); reading honours a byte-order mark (UTF-8, UTF-16 LE or BE) and
    // reads text without one in the default text code page.
    void SaveStrings(const QString& name, const TStrings& strings);
    // Clears the list first, always; fills it when the inner file exists.
    void LoadStrings(const QString& name, TStrings& strings);

    // The published properties of obj as a component stream, binary unless asText.
    void SavePersistent(const QString& name, TPersistent* obj, bool asText = false);
    // Reads them back into obj: false (obj unchanged) when the inner file is missing. A damaged
    // stream raises the reader's EReadError and leaves obj as it was.
    bool LoadPersistent(const QString& name, TPersistent* obj);

    // Folders need no creation: answers true.
    bool ForceDirectories(const QString&) { return true; }

    static QString RootedName(const QString& name);

private:
    std::unique_ptr<IGpStructuredStorage> FStorage;
    std::unique_ptr<TMemoryStream> FMemoryStream;
    QString FCreationErrorMsg;
    const std::type_info* FCreationException = nullptr;
};

namespace Internal {
// A string list's text from the bytes of a file (byte-order mark honoured, else the default
// text code page),
// one item per line (LF, CR LF or CR); a final line break adds no empty item.
QStringList StringListFromBytes(const QByteArray& bytes);
QByteArray StringListToBytes(const QStringList& strings);
} // namespace Internal
