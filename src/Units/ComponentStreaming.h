// Saving and loading one persistent object as a component stream (binary "TPF0" or text),
// the program's writer and reader extensions, and the class name at the start of a stream.
// Used on one thread per stream; the song index thread and the main thread each use their own.
#pragma once

#include "Platform/Rtl/Filer.h"

class TCollection;

// The writer of the program's stores: also writes a collection's own properties followed by
// its items under the name "items".
class TWriterExt : public TWriter {
public:
    explicit TWriterExt(TStream& stream) : TWriter(stream, 4096) {}
    void WriteCollectionProperties(TCollection* collection);
};

// The reader of the program's stores: an error inside a single property skips that property,
// so that stores of newer or older versions load as far as they can.
class TReaderExt : public TReader {
public:
    explicit TReaderExt(TStream& stream) : TReader(stream, 4096) {}
    bool Error(const QString& message) override;
    // Property records up to the end of the list (left unread); "items" (exact case) holds
    // the collection's items, every other record is a property of the collection.
    void ReadCollectionProperties(TCollection* collection);
};

// Writes obj at the stream's position: "TPF0", the class name, the object name (the class
// name without its first character), the properties (a collection's with its "items"), 0, 0.
// The text form when asText.
void SavePersistentToStream(TPersistent* obj, TStream& stream, bool asText = false);
// Reads an object in either form from the stream's position into obj. The whole stream is
// checked before obj is touched: a damaged stream raises EReadError (EParserError for text)
// and leaves obj as it was. Errors inside single properties skip those properties.
void LoadPersistentFromStream(TPersistent* obj, TStream& stream);
// The class name at the start of a stream in either form; the position is restored.
QString ReadPersistentClassName(TStream& stream);
