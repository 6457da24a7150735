// The binary component stream: value codes, the writer and the reader of published
// properties, collections and nested child components ("TPF0" streams).
//
// Every length and count read from a stream is checked against what is left before anything
// is allocated; a stream that ends early or holds an unknown value code raises EReadError.
// A writer or reader works on one stream on one thread.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "Platform/Rtl/Streams.h"

#include <functional>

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
class TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream, int bufSize = 4096) : TFiler(stream, bufSize) {}
    ~TWriter() override;
    void FlushBuffer();

    void Write(const void* buffer, int64_t count);
    void WriteValue(TValueType value);
    void WriteSignature();
    void WriteStr(const QString& name);   // short name: UTF-8, at most 255 bytes
    void WriteInteger(int64_t value);     // the smallest of int8, int16, int32, int64
    void WriteBoolean(bool value);
    void WriteString(const QString& text); // the text rule (see WriteString in Filer.cpp)
    void WriteFloat(long double value);   // vaExtended
    void WriteSingle(float value);
    void WriteCurrency(int64_t scaled);   // value × 10000
    void WriteDate(double value);
    void WriteIdent(const QString& ident); // False, True, nil and Null as their own codes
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

protected:
    void WritePropName(const QString& name) { WriteStr(FPropPath + name); }
    QString FPropPath; // "Sub." while writing a sub-object's properties

private:
    QByteArray FBuffer;
};

// Reads values and objects through a read-ahead buffer; the destructor leaves the stream
// positioned right after what was consumed.
class TReader : public TFiler {
public:
    explicit TReader(TStream& stream, int bufSize = 4096);
    ~TReader() override;

    // Raises EReadError "Stream read error: ..." when fewer than count bytes are left.
    void Read(void* buffer, int64_t count);
    QByteArray ReadBytes(int64_t count);
    int64_t Position() const { return FBufStart + FBufPos; }
    void SetPosition(int64_t position);
    int64_t Remaining() const { return FStreamSize - Position(); }

    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    void CheckValue(TValueType expected); // raises "Invalid stream format" when different
    void ReadSignature();                  // "TPF0" or "Invalid stream format"
    void ReadPrefix(int& flags, int& childPos);
    QString ReadStr();                     // short name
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

    void SkipValue();
    void SkipProperty() { ReadStr(); SkipValue(); }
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
    void Fill(int64_t position);
    void EnterNesting();

    QByteArray FBuf;
    int64_t FBufStart = 0;
    int64_t FBufPos = 0;
    int64_t FStreamSize = 0;
    int FDepth = 0;
    QString FPropName; // the defined property being looked for
    std::vector<TFixup> FFixups;
    std::vector<TComponent*> FLoaded;
    friend class TNestingScope;
};
