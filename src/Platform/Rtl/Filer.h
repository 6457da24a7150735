// The binary component stream: value codes, the writer and the reader of published
// properties, collections and nested child components ("TPF0" streams).
//
// Every length and count read from a stream is checked against what is left before anything
// is allocated; a stream that ends early or holds an unknown value code raises EReadError.
// A writer or reader works on one stream on one thread.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Streams.h"

#include <QByteArrayView>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

class TReader;
class TWriter;
class TCollection;

enum TValueType : uint8_t {
    vaNull = 0, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString, vaInt64,
    vaUTF8String, vaDouble
};

// Flags of a child component's prefix byte (0xF0 | flags).
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

// How deep lists, collections and child objects may nest inside each other, in either form: a
// damaged or hostile stream must not exhaust the call stack.
constexpr int MaxStreamNesting = 200;

// A collection item may begin with an index: an integer of code vaInt8, vaInt16 or vaInt32
// (so one that fits 32 bits). Readers pass it over; the text form shows it as "item [n]".
constexpr bool IsItemIndexCode(TValueType code) { return code == vaInt8 || code == vaInt16 || code == vaInt32; }
constexpr bool FitsItemIndex(int64_t index) { return index >= INT32_MIN && index <= INT32_MAX; }

// One value without nested values, as stored: its code and its payload. Bytes point into the
// reader's buffer (or the text being parsed) and are valid only during the call that hands
// the value over.
struct TStreamScalar {
    TValueType Type = vaNull;
    int64_t Integer = 0;    // vaInt8, vaInt16, vaInt32, vaInt64; vaCurrency (value x 10000)
    double Double = 0;      // vaDouble, vaDate
    float Single = 0;       // vaSingle
    uint8_t Extended[10] = {}; // vaExtended
    // vaString, vaLString (Latin-1 bytes), vaUTF8String, vaWString (UTF-16 code units,
    // little-endian), vaIdent (UTF-8), vaBinary.
    QByteArrayView Bytes;
    // Strings only: the text when the producer already has it decoded (the text parser).
    const QString* Text = nullptr;

    bool IsString() const { return Type == vaString || Type == vaLString || Type == vaUTF8String || Type == vaWString; }
    QString ToString() const; // a string's text, an identifier's name
};

// The structure of a component stream as events, in stream order: the one grammar of both
// forms. The binary reader (TReader::ReadValueTo, ReadObjectTo) and the text parser produce
// them; the writer (binary), the text printer and passing over consume them. An object is
// BeginObject, its property records (PropertyName, then one value each), EndProperties, its
// child objects, EndObject. A value is a Scalar, a list (BeginList, values, EndList), a set
// (BeginSet, SetMember..., EndSet) or a collection (BeginCollection, items, EndCollection);
// an item is BeginItem, its property records, EndItem. The base class ignores every event.
class TStreamHandler {
public:
    virtual ~TStreamHandler() = default;
    virtual void BeginObject(int flags, int32_t childPos, QByteArrayView className, QByteArrayView objectName) {}
    virtual void EndProperties() {}
    virtual void EndObject() {}
    virtual void PropertyName(QByteArrayView name) {}
    virtual void Scalar(const TStreamScalar& value) {}
    virtual void BeginList() {}
    virtual void EndList() {}
    virtual void BeginSet() {}
    virtual void SetMember(QByteArrayView name) {}
    virtual void EndSet() {}
    virtual void BeginCollection() {}
    virtual void BeginItem(const int32_t* index) {} // nullptr: the item has no index
    virtual void EndItem() {}
    virtual void EndCollection() {}
};

// 80-bit extended precision: 64-bit significand with explicit leading bit, then sign and a
// 15-bit exponent (bias 16383), little-endian. Conversions are exact for every double.
void LongDoubleToExtended(long double value, uint8_t out[10]);
long double ExtendedToLongDouble(const uint8_t in[10]);

// Common base of writer and reader: the stream, the root component and defined properties.
class TFiler : public TObject {
public:
    TFiler(TStream& stream, int bufSize) : FStream(stream), FBufSize(bufSize > 0 ? bufSize : 4096) {}
    TComponent* Root() const { return FRoot; }
    void SetRoot(TComponent* root) { FRoot = root; }
    TStream& Stream() const { return FStream; }

    // A property the published list cannot express; the writer stores it when hasData.
    virtual void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                                const std::function<void(TWriter&)>& writeData, bool hasData) = 0;
    // The same as a vaBinary value handed over as a stream.
    virtual void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                                      const std::function<void(TStream&)>& writeData, bool hasData) = 0;

protected:
    TStream& FStream;
    int FBufSize;
    TComponent* FRoot = nullptr;
};

// Writes values and objects through a buffer; FlushBuffer (or the destructor) writes it out.
// As a stream handler it writes what it is told by the writing rules: integers in their
// smallest code, strings by the text rule, False, True, nil and Null identifiers as their codes.
class TWriter : public TFiler, public TStreamHandler {
public:
    explicit TWriter(TStream& stream, int bufSize = 4096)
        : TFiler(stream, bufSize), FBuffer(std::make_unique<char[]>(size_t(FBufSize)))
    {
    }
    ~TWriter() override;
    void FlushBuffer();

    void Write(const void* buffer, int64_t count)
    {
        if (count >= 0 && count < FBufSize - FBufferUsed) {
            if (count > 0) // an empty piece may come without memory
                std::memcpy(FBuffer.get() + FBufferUsed, buffer, size_t(count));
            FBufferUsed += int(count);
            return;
        }
        WriteSlow(buffer, count);
    }
    void WriteValue(TValueType value)
    {
        const uint8_t b = value;
        Write(&b, 1);
    }
    void WriteSignature();
    void WriteStr(const QString& name);   // short name: UTF-8, at most 255 bytes
    void WriteStrUtf8(QByteArrayView utf8);   // the same from UTF-8 bytes (cut at a character)
    void WriteInteger(int64_t value);     // the smallest of int8, int16, int32, int64
    void WriteBoolean(bool value);
    void WriteString(const QString& text); // the text rule (see WriteString in Filer.cpp)
    void WriteFloat(long double value);   // vaExtended
    void WriteSingle(float value);
    void WriteCurrency(int64_t scaled);   // value × 10000
    void WriteDate(double value);
    void WriteIdent(const QString& ident); // False, True, nil and Null as their own codes
    void WriteIdentUtf8(QByteArrayView utf8);
    void WriteVariant(const TVariant& value);
    void WriteBinary(const QByteArray& bytes);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }

    // Published properties by the writing rules, then the defined properties.
    void WriteProperties(TPersistent* instance);
    void WriteProperty(TPersistent* instance, const TPropInfo& prop);
    void WriteCollection(TCollection* collection); // vaCollection and the items
    // A component with its children: class, name, properties, 0, children, 0.
    void WriteComponent(TComponent* component);
    void WriteRootComponent(TComponent* root);     // "TPF0" and the root component

    void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    // TStreamHandler: the events of an object or a value, written out.
    void BeginObject(int flags, int32_t childPos, QByteArrayView className, QByteArrayView objectName) override;
    void EndProperties() override { WriteValue(vaNull); }
    void EndObject() override { WriteValue(vaNull); }
    void PropertyName(QByteArrayView name) override { WriteStrUtf8(name); }
    void Scalar(const TStreamScalar& value) override;
    void BeginList() override { WriteValue(vaList); }
    void EndList() override { WriteValue(vaNull); }
    void BeginSet() override { WriteValue(vaSet); }
    void SetMember(QByteArrayView name) override { WriteStrUtf8(name); }
    void EndSet() override { WriteValue(vaNull); }
    void BeginCollection() override { WriteValue(vaCollection); }
    void BeginItem(const int32_t* index) override;
    void EndItem() override { WriteValue(vaNull); }
    void EndCollection() override { WriteValue(vaNull); }

protected:
    void WritePropName(const QString& name) { WriteStr(FPropPath + name); }
    QString FPropPath; // "Sub." while writing a sub-object's properties

private:
    void WriteSlow(const void* buffer, int64_t count);

    std::unique_ptr<char[]> FBuffer; // FBufSize bytes, FBufferUsed of them pending
    int FBufferUsed = 0;
};

// Reads values and objects through a read-ahead buffer; the destructor leaves the stream
// positioned right after what was consumed.
class TReader : public TFiler {
public:
    explicit TReader(TStream& stream, int bufSize = 4096);
    ~TReader() override;

    // Raises EReadError "Stream read error: ..." when fewer than count bytes are left.
    void Read(void* buffer, int64_t count)
    {
        if (count > 0 && count <= FBufLen - FBufPos) {
            std::memcpy(buffer, FBufData + FBufPos, size_t(count));
            FBufPos += count;
            return;
        }
        ReadSlow(buffer, count);
    }
    QByteArray ReadBytes(int64_t count);
    // count bytes in one piece, valid until the next read (checked like Read).
    QByteArrayView ReadView(int64_t count);
    int64_t Position() const { return FBufStart + FBufPos; }
    void SetPosition(int64_t position);
    int64_t Remaining() const { return FStreamSize - Position(); }

    TValueType ReadValue()
    {
        if (FBufPos < FBufLen)
            return TValueType(uint8_t(FBufData[FBufPos++]));
        uint8_t b;
        ReadSlow(&b, 1);
        return TValueType(b);
    }
    TValueType NextValue()
    {
        const TValueType v = ReadValue();
        --FBufPos; // the byte is in the buffer: ReadValue just had it there
        return v;
    }
    bool EndOfList() { return NextValue() == vaNull; }
    void CheckValue(TValueType expected); // raises "Invalid stream format" when different
    void ReadSignature();                  // "TPF0" or "Invalid stream format"
    void ReadPrefix(int& flags, int& childPos);
    QString ReadStr();                     // short name
    QByteArrayView ReadStrView();          // short name as UTF-8, valid until the next read
    int32_t ReadInteger();
    int64_t ReadInt64();
    bool ReadBoolean();
    QString ReadString();                  // any of the four string codes
    long double ReadFloat();               // any numeric code
    QString ReadIdent();                   // vaIdent, False, True, nil, Null
    TVariant ReadVariant();
    QByteArray ReadBinaryValue();          // vaBinary with its length checked
    void ReadListBegin() { CheckValue(vaList); }
    void ReadListEnd() { CheckValue(vaNull); }
    int32_t ReadLength(); // a 4-byte length, checked against what is left (times unit)
    // The next value when it has no nested values (codes of lists, sets and collections raise
    // "Invalid property value"); unknown codes raise "Invalid stream format".
    TStreamScalar ReadScalar();
    // Inside a set: false at its end (consumed), else the next member's name.
    bool NextSetMember(QByteArrayView& name);
    // Inside a collection: false at its end (consumed), else the item's index (when it has
    // one and index is given) and the start of its property records are read.
    bool NextItem(std::optional<int32_t>* index = nullptr);

    // One whole value, or one whole object with its children, handed to handler as events.
    void ReadValueTo(TStreamHandler& handler);
    void ReadObjectTo(TStreamHandler& handler);
    void SkipValue();
    void SkipProperty() { ReadStrView(); SkipValue(); }
    // Checks the structure of one whole object (signature to closing markers) without
    // applying anything; the position is restored. Raises what a load would raise.
    void ValidateObject();

    // One property record: a failure inside it passes over the value and is reported to
    // Error; when Error answers false, the failure propagates.
    void ReadProperty(TPersistent* instance);
    void ReadProperties(TPersistent* instance); // until the end of the record list (not read)
    void ReadCollection(TCollection* collection); // after vaCollection: the items and their end
    // Reads a "TPF0" stream into root (created from the stream's class when nullptr), with
    // its nested child components: children are found by name among root's components or
    // created by the class registry with root as owner, bound to root's published fields of
    // that name, and given their parent. Event properties bind root's published methods.
    TComponent* ReadRootComponent(TComponent* root);

    void DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                        const std::function<void(TWriter&)>& writeData, bool hasData) override;
    void DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                              const std::function<void(TStream&)>& writeData, bool hasData) override;

    // Answers whether an error inside a single property is handled (skipped). The plain
    // reader handles none.
    virtual bool Error(const QString& message) { return false; }

protected:
    [[noreturn]] void StreamFormatError(const QString& what) const;
    [[noreturn]] static void PropValueError();
    void ReadPropValue(TPersistent* instance, const TPropInfo& prop);
    void ReadComponent(TComponent* parent);
    void SkipComponent();

private:
    struct TFixup {
        TPersistent* Instance;
        const TPropInfo* Prop;
        QString Name;
    };
    void Fill(int64_t position, int64_t atLeast);
    void ReadSlow(void* buffer, int64_t count);
    void ReadScalarPayload(TValueType type, TStreamScalar& value);
    void EnterNesting();

    // The bytes at FBufStart: the memory of a memory stream itself, or FBuf filled from the
    // stream FBufSize bytes at a time.
    QByteArray FBuf;
    const char* FBufData = nullptr;
    int64_t FBufLen = 0;
    int64_t FBufStart = 0;
    int64_t FBufPos = 0;
    int64_t FStreamSize = 0;
    bool FDirect = false;
    int FDepth = 0;
    QString FPropName; // the defined property being looked for
    std::vector<TFixup> FFixups;
    std::vector<TComponent*> FLoaded;
    friend class TNestingScope;
};
