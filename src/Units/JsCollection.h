// Collections that stream themselves: TJsCollection (its bare property list) and
// TmxJsCollection (a whole "TPF0" stream in binary or text form, as schedule and profile files
// are stored). Main thread only; one stream at a time.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QString>

class TStream;

// A collection with a name of its own that saves and loads its items.
//
// Loading never leaves a collection half-filled: the items are read into a fresh list and take
// the place of the old ones only when the whole stream has been read; on any error the
// collection keeps its items, name and form, and the error reaches the caller. Lengths, counts
// and nesting come from outside input (files, packages, the clipboard) and are checked by the
// reader before anything is allocated.
class TJsCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TJsCollection>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TJsCollection(const TClassInfo* itemClass) : TCollection(itemClass) {}

    // The name that was set, else the class name without its first letter.
    QString CollectionName() const;
    // Accepts an identifier only (a letter or "_", then letters, digits or "_"); anything else
    // raises Exception "'<name>' is not a valid CollectionName!" and keeps the name.
    void SetCollectionName(const QString& name);

    // The property records ("CollectionName", then "items") and one end-of-list byte.
    virtual void SaveToStream(TStream& stream);
    // Reads the property records from the stream's position and leaves the final 0 unread. An
    // empty item list in the stream leaves the items in place.
    virtual void LoadFromStream(TStream& stream);
    // A safe save: the old file stays whole until the new one is complete; a failure raises.
    void SaveToFile(const QString& fileName);
    // The file's items replace this collection's (also by none); a file that cannot be opened
    // or read raises and leaves the collection as it was.
    void LoadFromFile(const QString& fileName);

    // From another TJsCollection: its name as read (so a derived name passes on), then its items.
    void Assign(const TPersistent* source) override;

    static bool IsValidCollectionName(const QString& name);

protected:
    // Reads one stream from its position. replaceAll: the stream's items replace the old ones
    // even when there are none.
    virtual void ReadStream(TStream& stream, bool replaceAll);
    // Moves the items of fresh into this collection in place of its own, in one update.
    void TakeItems(TCollection& fresh);
    // Keeps a name that came from a stream's header when it is an identifier; otherwise the
    // name derived from the class is used.
    void SetStreamedName(const QString& name) { FCollectionName = IsValidCollectionName(name) ? name : QString(); }
    // The name that was set or read; empty when the derived one is used.
    const QString& OwnCollectionName() const { return FCollectionName; }

private:
    QString FCollectionName;
};

// Where a tolerant reading found a stream damaged.
struct TCollectionDamage {
    bool Damaged = false;
    int32_t EntriesRead = 0; // whole entries read before the damage (or in all)
    QString Message;         // the reader's error: offset in the binary form, line in the text form
};

// A collection stored as a complete component stream: "TPF0", the class name, the collection
// name, the items, 0, 0 — or that stream's text form ("object Name: TClass ... end").
class TmxJsCollection : public TJsCollection {
public:
    using inherited = TJsCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TmxJsCollection>(); }
    static void DeclareProperties(TPropertyList& p);

    explicit TmxJsCollection(const TClassInfo* itemClass) : TJsCollection(itemClass) {}

    // The form of the last successful load; SaveToStream writes it. False for a new collection
    // and after reading text; an owner may clear it to force the text form.
    bool Binary() const { return FBinary; }
    void SetBinary(bool value) { FBinary = value; }

    void SaveToStream(TStream& stream) override;
    // Either form, from the stream's position (a stream not starting with "TPF0" is read as
    // text, a leading UTF-8 byte-order mark included). The header's class name is not checked.
    void LoadFromStream(TStream& stream) override;

    // For recovering a damaged file at start-up: the entries read whole before the damage
    // replace the collection's, and the answer tells where the damage lies. Never raises for
    // damaged content (a stream of fewer than four bytes is damaged too).
    TCollectionDamage LoadFromStreamTolerant(TStream& stream);

protected:
    void ReadStream(TStream& stream, bool replaceAll) override;

private:
    bool FBinary = false;
};

// Registers the collection classes with the class registry.
void RegisterJsCollectionClasses();
