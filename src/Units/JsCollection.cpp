#include "Units/JsCollection.h"

#include "Platform/Rtl/ObjectText.h"
#include "Units/ComponentStreaming.h"
#include "Units/SafeSave.h"

#include <cstring>

namespace {

// Reads property records up to the end of the list (left unread): "items" (exact case) into
// fresh, counting the entries read whole; every other record is a property of props. A later
// non-empty "items" record replaces what an earlier one gave, as reading into one collection would.
void ReadRecords(TReaderExt& reader, TPersistent* props, TCollection& fresh, int32_t& whole)
{
    while (!reader.EndOfList()) {
        // The position is saved because ReadProperty reads the property name itself, so a record
        // other than "items" is read again from its start.
        const int64_t start = reader.Position();
        if (reader.ReadStrView() == "items") {
            reader.CheckValue(vaCollection);
            // Only a non-empty list clears what an earlier "items" record gave. An empty list
            // leaves fresh and whole untouched.
            if (!reader.EndOfList()) {
                fresh.Clear();
                whole = 0;
            }
            while (reader.NextItem()) { // an item's stored index is not used
                TCollectionItem* item = fresh.Add();
                reader.ReadProperties(item);
                reader.ReadListEnd();
                // An item is counted only after its properties and its list end were read, so an
                // item the reader fails inside stays uncounted.
                ++whole;
            }
        } else {
            reader.SetPosition(start);
            reader.ReadProperty(props);
        }
    }
}

bool StartsWithSignature(TStream& stream, bool raiseWhenShort)
{
    const int64_t start = stream.Position();
    char sig[4] = {};
    const int64_t n = stream.Read(sig, 4);
    // The position is restored before anything is decided, so the caller reads from where it
    // started.
    stream.SetPosition(start);
    // With raiseWhenShort false, a stream shorter than four bytes simply answers false.
    if (n < 4 && raiseWhenShort)
        throw EReadError(QStringLiteral("Stream read error: %1 bytes where a collection stream begins").arg(n));
    return n == 4 && std::memcmp(sig, "TPF0", 4) == 0;
}

// The header of a binary collection stream; answers the collection name.
QString ReadHeader(TReaderExt& reader)
{
    reader.ReadSignature();
    int flags, childPos;
    // The prefix is only stepped over; its flags and child position are not used.
    reader.ReadPrefix(flags, childPos);
    reader.ReadStrView(); // the class name is not checked against the collection's
    return reader.ReadStr();
}

} // namespace

// --- TJsCollection ---------------------------------------------------------------------------

void TJsCollection::DeclareProperties(TPropertyList& p)
{
    p.String("CollectionName", &TJsCollection::CollectionName, &TJsCollection::SetCollectionName);
}

QString TJsCollection::CollectionName() const
{
    // For example, a TJsCollection with no name set answers "JsCollection".
    return FCollectionName.isEmpty() ? ClassName().mid(1) : FCollectionName;
}

bool TJsCollection::IsValidCollectionName(const QString& name)
{
    if (name.isEmpty() || !(name[0].isLetter() || name[0] == u'_'))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() || c == u'_') || (c.isNumber() && !c.isDigit()))
            return false;
    return true;
}

void TJsCollection::SetCollectionName(const QString& name)
{
    if (!IsValidCollectionName(name))
        throw Exception(u'\'' + name + QStringLiteral("' is not a valid CollectionName!"));
    FCollectionName = name;
}

void TJsCollection::SaveToStream(TStream& stream)
{
    TWriterExt writer(stream);
    writer.WriteCollectionProperties(this);
    writer.WriteListEnd();
}

void TJsCollection::LoadFromStream(TStream& stream) { ReadStream(stream, false); }

void TJsCollection::ReadStream(TStream& stream, bool replaceAll)
{
    TCollection fresh(ItemClass());
    int32_t whole = 0;
    QString name = FCollectionName;
    {
        // The collection's own records go to a stand-in, so that a failure later in the stream
        // changes nothing here either.
        TJsCollection props(ItemClass());
        // Seeded with the current name, so a stream without a CollectionName record keeps it.
        props.FCollectionName = FCollectionName;
        TReaderExt reader(stream);
        ReadRecords(reader, &props, fresh, whole);
        name = props.FCollectionName;
    }
    // Reached only when reading succeeded; an exception from ReadRecords leaves both the name and
    // the items unchanged.
    FCollectionName = name;
    // LoadFromStream passes false, so an empty list keeps the old items; LoadFromFile passes true,
    // so a file with no items empties the collection.
    if (replaceAll || fresh.Count() > 0)
        TakeItems(fresh);
}

void TJsCollection::TakeItems(TCollection& fresh)
{
    BeginUpdate();
    try {
        Clear();
        // Each SetCollection moves the item out of fresh, so index 0 is always the next item, and
        // the loop ends when fresh is empty.
        while (fresh.Count() > 0)
            fresh.Items(0)->SetCollection(this);
    } catch (...) {
        // EndUpdate also runs on failure, so BeginUpdate and EndUpdate stay paired.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TJsCollection::SaveToFile(const QString& fileName)
{
    SaveFileSafe(fileName, [this](TStream& s) { SaveToStream(s); });
}

void TJsCollection::LoadFromFile(const QString& fileName)
{
    TBytesStream bytes;
    {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        // The file is copied into memory and closed before any parsing starts.
        bytes.LoadFromStream(file);
    }
    bytes.SetPosition(0);
    ReadStream(bytes, true);
}

void TJsCollection::Assign(const TPersistent* source)
{
    // CollectionName() is used rather than the field, so a derived name becomes this collection's
    // set name.
    if (auto* other = dynamic_cast<const TJsCollection*>(source))
        FCollectionName = other->CollectionName();
    TCollection::Assign(source);
}

// --- TmxJsCollection -------------------------------------------------------------------------

void TmxJsCollection::DeclareProperties(TPropertyList& p)
{
    // The name travels in the stream's header instead.
    p.String("CollectionName", &TmxJsCollection::CollectionName, &TmxJsCollection::SetCollectionName).Stored(false);
}

void TmxJsCollection::SaveToStream(TStream& stream)
{
    TMemoryStream binary;
    // The binary form is written straight to the stream; the text form is first built in memory as
    // binary and then converted.
    TStream& target = FBinary ? stream : binary;
    {
        TWriterExt writer(target);
        writer.WriteSignature();
        writer.WriteStr(ClassName());
        writer.WriteStr(CollectionName());
        writer.WriteCollectionProperties(this);
        writer.WriteListEnd();
        // These two list ends are the ones ReadStream consumes after the records.
        writer.WriteListEnd();
    }
    if (!FBinary) {
        binary.SetPosition(0);
        ObjectBinaryToText(binary, stream);
    }
}

void TmxJsCollection::LoadFromStream(TStream& stream) { ReadStream(stream, false); }

void TmxJsCollection::ReadStream(TStream& stream, bool replaceAll)
{
    // Fewer than four bytes raises here, before anything has been read or changed.
    const bool binary = StartsWithSignature(stream, true);
    TMemoryStream converted;
    TStream* source = &stream;
    if (!binary) {
        ObjectTextToBinary(stream, converted);
        converted.SetPosition(0);
        source = &converted;
    }
    TCollection fresh(ItemClass());
    int32_t whole = 0;
    QString name;
    {
        TmxJsCollection props(ItemClass());
        TReaderExt reader(*source);
        name = ReadHeader(reader);
        ReadRecords(reader, &props, fresh, whole);
        reader.ReadListEnd();
        reader.ReadListEnd();
    }
    // Name, form and items are adopted only after every read step succeeded.
    SetStreamedName(name);
    FBinary = binary;
    if (replaceAll || fresh.Count() > 0)
        TakeItems(fresh);
}

TCollectionDamage TmxJsCollection::LoadFromStreamTolerant(TStream& stream)
{
    TCollectionDamage damage;
    TCollection fresh(ItemClass());
    int32_t whole = 0;
    // If the header cannot be read, the collection keeps the name it already had.
    QString name = OwnCollectionName();
    bool binary = false;
    try {
        // A short stream raises here and is caught by the outer handler below.
        binary = StartsWithSignature(stream, true);
        TMemoryStream converted;
        TStream* source = &stream;
        if (!binary) {
            try {
                ObjectTextToBinary(stream, converted);
            } catch (const Exception& e) {
                // What was converted before the fault still holds the entries above it.
                damage.Damaged = true;
                damage.Message = e.Message();
            }
            converted.SetPosition(0);
            source = &converted;
        }
        TmxJsCollection props(ItemClass());
        TReaderExt reader(*source);
        try {
            name = ReadHeader(reader);
            ReadRecords(reader, &props, fresh, whole);
            reader.ReadListEnd();
            reader.ReadListEnd();
        } catch (const Exception& e) {
            // A conversion error recorded earlier is kept as the message; otherwise the reader's
            // error is stored with its offset.
            if (!damage.Damaged) {
                damage.Damaged = true;
                damage.Message = QStringLiteral("%1 (at offset %2)").arg(e.Message()).arg(reader.Position());
            }
        }
    } catch (const Exception& e) {
        damage.Damaged = true;
        damage.Message = e.Message();
    }
    // An entry the damage cut through is dropped; those before it are whole.
    while (fresh.Count() > whole)
        fresh.Delete(fresh.Count() - 1);
    // For example, three items were added and reading failed inside the third: whole is 2, the
    // third is deleted, and 2 is reported.
    damage.EntriesRead = whole;
    SetStreamedName(name);
    FBinary = binary;
    // Unconditional, so even zero whole entries replace the old items.
    TakeItems(fresh);
    return damage;
}

void RegisterJsCollectionClasses()
{
    RegisterClass<TJsCollection>();
    RegisterClass<TmxJsCollection>();
}
