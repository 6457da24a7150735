/*
 * Saves and loads one persistent object as a component stream. Saving always writes the binary
 * form; for text it writes into a memory stream first and converts that. Loading converts text to
 * binary when the stream does not begin with "TPF0". It then walks the whole object once with a
 * plain TReader, restoring the position, and only afterwards reads into obj with TReaderExt.
 * Collections write and read their own properties followed by an "items" record. The signature
 * check and ReadPersistentClassName both leave the stream position where they found it.
 */
#include "Units/ComponentStreaming.h"

#include "Platform/Rtl/ObjectText.h"

#include <cstring>

namespace {

bool StartsWithSignature(TStream& stream)
{
    const int64_t start = stream.Position();
    char sig[4] = {};
    // This peeks and rewinds. A stream shorter than 4 bytes counts as having no signature, so
    // loading treats it as text.
    const int64_t n = stream.Read(sig, 4);
    stream.SetPosition(start);
    return n == 4 && std::memcmp(sig, "TPF0", 4) == 0;
}

// Checks that the stream holds one whole object without children, from signature to the two
// closing markers, every length within the data (position restored).
void ValidatePersistent(TStream& stream)
{
    const int64_t start = stream.Position();
    {
        // This is a plain TReader, not TReaderExt, so the override that answers every error with
        // true is not in play during this check. The reader lives only inside the block, ending
        // before the position is restored.
        TReader reader(stream, 4096);
        reader.ReadSignature();
        int flags, childPos;
        reader.ReadPrefix(flags, childPos);
        // These skip the class name and the object name.
        reader.ReadStrView();
        reader.ReadStrView();
        while (!reader.EndOfList())
            reader.SkipProperty();
        // The first closes the property list, and the second closes the child list, which must be
        // empty.
        reader.ReadListEnd();
        reader.ReadListEnd();
    }
    stream.SetPosition(start);
}

} // namespace

void TWriterExt::WriteCollectionProperties(TCollection* collection)
{
    WriteProperties(collection);
    WriteStr(QStringLiteral("items"));
    WriteCollection(collection);
}

// Every message gets the same answer, true, whatever the error.
bool TReaderExt::Error(const QString&) { return true; }

void TReaderExt::ReadCollectionProperties(TCollection* collection)
{
    while (!EndOfList()) {
        const int64_t start = Position();
        // The name is only peeked at. For any other name the position is rewound so that
        // ReadProperty reads the name itself.
        if (ReadStrView() == "items") {
            // "items" must be followed by a collection value, or the read fails here.
            CheckValue(vaCollection);
            ReadCollection(collection);
        } else {
            SetPosition(start);
            ReadProperty(collection);
        }
    }
}

void SavePersistentToStream(TPersistent* obj, TStream& stream, bool asText)
{
    TMemoryStream binary;
    TStream& target = asText ? binary : stream;
    {
        TWriterExt writer(target);
        if (auto* component = dynamic_cast<TComponent*>(obj))
            writer.SetRoot(component);
        // The class check runs before the signature is written.
        CheckClassType(obj);
        const QString className = obj->ClassName();
        writer.WriteSignature();
        writer.WriteStr(className);
        // The object name drops the first character, so "TSongItem" gives "SongItem".
        writer.WriteStr(className.mid(1));
        if (auto* collection = dynamic_cast<TCollection*>(obj))
            writer.WriteCollectionProperties(collection);
        else
            writer.WriteProperties(obj);
        writer.WriteListEnd();
        writer.WriteListEnd();
        // The flush happens inside the block, so binary holds every byte before the text
        // conversion.
        writer.FlushBuffer();
    }
    if (asText) {
        binary.SetPosition(0);
        ObjectBinaryToText(binary, stream);
    }
}

void LoadPersistentFromStream(TPersistent* obj, TStream& stream)
{
    TMemoryStream converted;
    TStream* source = &stream;
    if (!StartsWithSignature(stream)) {
        ObjectTextToBinary(stream, converted);
        converted.SetPosition(0);
        source = &converted;
    }
    auto* collection = dynamic_cast<TCollection*>(obj);
    // The dry run happens before the reader is attached to obj, so a damaged stream fails here
    // with obj unchanged.
    ValidatePersistent(*source);

    TReaderExt reader(*source);
    if (auto* component = dynamic_cast<TComponent*>(obj))
        reader.SetRoot(component);
    reader.ReadSignature();
    int flags, childPos;
    reader.ReadPrefix(flags, childPos);
    reader.ReadStr(); // class name and object name are not checked against obj
    reader.ReadStr();
    if (collection)
        reader.ReadCollectionProperties(collection);
    else
        reader.ReadProperties(obj);
    reader.ReadListEnd();
    reader.ReadListEnd();
}

QString ReadPersistentClassName(TStream& stream)
{
    const int64_t start = stream.Position();
    QString className;
    try {
        TMemoryStream converted;
        TStream* source = &stream;
        if (!StartsWithSignature(stream)) {
            ObjectTextToBinary(stream, converted);
            converted.SetPosition(0);
            source = &converted;
        }
        // Only the signature, the prefix and the first string are read, so the rest of the stream
        // goes unchecked.
        TReader reader(*source, 4096);
        reader.ReadSignature();
        int flags, childPos;
        reader.ReadPrefix(flags, childPos);
        className = reader.ReadStr();
    } catch (...) {
        // The position is restored before the error propagates, just as on success.
        stream.SetPosition(start);
        throw;
    }
    stream.SetPosition(start);
    return className;
}
