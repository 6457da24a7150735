/*
 * Reads and writes the binary component stream that begins with "TPF0": one value code per value,
 * followed by a little-endian payload. TWriter emits codes through a write buffer, walking a
 * component's published properties, its defined properties and then its children. TReader reads
 * either in place from a memory stream or through a refillable buffer. It creates components the
 * root lacks, queues component references as fixups resolved after the whole tree is read, and
 * calls Loaded on every loaded component at the end. ReadValueTo and ReadObjectTo walk the grammar
 * for any TStreamHandler; with an empty handler they skip or validate data. TNestingScope bounds
 * the recursion depth.
 */
#include "Platform/Rtl/Filer.h"

#include "Platform/Rtl/SoftAssert.h"

#include <QStringDecoder>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Little-endian reads and writes of fixed-size numbers.
template <class T> T FromLE(const uint8_t* p)
{
    T v;
    // memcpy reads unaligned stream bytes without alignment faults.
    std::memcpy(&v, p, sizeof v);
    return v; // the program runs on little-endian machines only (x86-64, ARM64)
}

// Returns the value's bytes in memory order.
template <class T> QByteArray ToLE(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// A property named in a stream exactly as declared, found without decoding the name (nullptr
// when there is none: the caller then looks the decoded name up, ignoring case).
const TPropInfo* FindPropertySpelt(const TClassInfo* classInfo, QByteArrayView name)
{
    // The size check rejects most names before the comparison. The comparison is case-sensitive,
    // so "caption" does not match a property declared "Caption" and is left to the
    // case-insensitive lookup.
    const QUtf8StringView utf8(name.data(), name.size());
    for (const TPropInfo& p : classInfo->Properties())
        if (p.Name.size() == name.size() && QAnyStringView::compare(p.Name, utf8) == 0)
            return &p;
    return nullptr;
}

} // namespace

// Raises EReadError on depth overflow; lowers the depth on scope exit.
class TNestingScope {
public:
    // EnterNesting raises after undoing its own increment, and a throwing constructor runs no
    // destructor, so the depth is lowered once only for each successful increment.
    explicit TNestingScope(TReader& reader) : FReader(reader) { FReader.EnterNesting(); }
    ~TNestingScope() { --FReader.FDepth; }
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;

private:
    TReader& FReader;
};

// --- extended precision -------------------------------------------------------------------

void LongDoubleToExtended(long double value, uint8_t out[10])
{
    // Builds the 10-byte extended layout: a 64-bit mantissa with an explicit integer bit, then a
    // word holding the sign and a 15-bit exponent biased by 16383. For 1.0, frexp gives m = 0.5
    // and e = 1, so biased = 16383, scaled = 2^63, the mantissa is 0x8000000000000000 and the
    // exponent is 0x3FFF.
    uint64_t mantissa = 0;
    uint16_t exponent = 0;
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e); // [0.5, 1)
        // frexp yields m in [0.5, 1) with value = m × 2^e. The extended form wants a significand
        // in [1, 2), which explains the e − 1.
        int biased = e - 1 + 16383;
        long double scaled = std::ldexp(m, 64);
        if (biased <= 0) { // subnormal: value = significand × 2^(1 − 16383 − 63)
            scaled = std::ldexp(std::fabs(value), 16383 + 63 - 1);
            biased = 0;
        }
        // Values at or above the largest uint64_t are capped, so the conversion to an integer
        // stays defined.
        mantissa = scaled >= 18446744073709551615.0L ? ~0ull : uint64_t(scaled);
        exponent = uint16_t(biased);
    }
    // The sign goes into the top exponent bit for every case, including -0, negative infinity and
    // a negative NaN.
    if (negative)
        exponent |= 0x8000;
    std::memcpy(out, &mantissa, 8);
    std::memcpy(out + 8, &exponent, 2);
}

long double ExtendedToLongDouble(const uint8_t in[10])
{
    uint64_t mantissa;
    uint16_t exponent;
    std::memcpy(&mantissa, in, 8);
    std::memcpy(&exponent, in + 8, 2);
    const bool negative = exponent & 0x8000;
    exponent &= 0x7FFF;
    long double value;
    // The shift drops the explicit integer bit, so only the fraction bits decide between infinity
    // and NaN.
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
    else
        value = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : int(exponent)) - 16383 - 63);
    return negative ? -value : value;
}

// --- TWriter ------------------------------------------------------------------------------

TWriter::~TWriter()
{
    try {
        FlushBuffer();
    } catch (...) {
        // Callers that need to know flush explicitly; a destructor must not raise.
    }
}

// The used count is cleared before writing, so if WriteBuffer raises, the destructor's flush finds
// nothing and does not write the same bytes twice.
void TWriter::FlushBuffer()
{
    if (FBufferUsed == 0)
        return;
    const int64_t pending = FBufferUsed;
    FBufferUsed = 0; // a failed write is not tried again by the destructor
    FStream.WriteBuffer(FBuffer.get(), pending);
}

// Flushes first so bytes keep their order. A block at least as large as the buffer goes straight
// to the stream; a smaller one becomes the new buffer content.
void TWriter::WriteSlow(const void* buffer, int64_t count)
{
    FlushBuffer();
    if (count >= FBufSize) {
        FStream.WriteBuffer(buffer, count);
        return;
    }
    std::memcpy(FBuffer.get(), buffer, size_t(count));
    FBufferUsed = int(count);
}

void TWriter::WriteSignature() { Write("TPF0", 4); }

void TWriter::WriteStr(const QString& name)
{
    WriteStrUtf8(name.toUtf8());
}

// One length byte limits the text to 255 bytes. When byte 255 is a UTF-8 continuation byte, the
// cut moves back to the start of that character, so no half character is written.
void TWriter::WriteStrUtf8(QByteArrayView bytes)
{
    if (bytes.size() > 255) {
        qsizetype cut = 255;
        while (cut > 0 && (uint8_t(bytes[cut]) & 0xC0) == 0x80) // keep whole characters
            --cut;
        bytes.truncate(cut);
    }
    const uint8_t len = uint8_t(bytes.size());
    Write(&len, 1);
    Write(bytes.data(), len);
}

// Uses the smallest code that holds the value: 100 takes vaInt8 with 1 byte, 300 takes vaInt16,
// 70000 takes vaInt32, and 2^40 takes vaInt64.
void TWriter::WriteInteger(int64_t value)
{
    if (value >= -128 && value <= 127) {
        WriteValue(vaInt8);
        const int8_t v = int8_t(value);
        Write(&v, 1);
    } else if (value >= -32768 && value <= 32767) {
        WriteValue(vaInt16);
        const QByteArray b = ToLE(int16_t(value));
        Write(b.constData(), 2);
    } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
        WriteValue(vaInt32);
        const QByteArray b = ToLE(int32_t(value));
        Write(b.constData(), 4);
    } else {
        WriteValue(vaInt64);
        const QByteArray b = ToLE(value);
        Write(b.constData(), 8);
    }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

// Text rule: UTF-8 when it is shorter than UTF-16 (vaUTF8String when any byte is 0x80 or
// above, else vaLString from 256 bytes, else vaString); otherwise, also for the empty text,
// vaWString with the UTF-16 code units.
void TWriter::WriteString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Compares the byte counts of both encodings. "héllo" is 6 UTF-8 bytes against 10 UTF-16 bytes
    // and goes as UTF-8. Three CJK characters are 9 bytes against 6 and go as vaWString. The empty
    // text gives 0 < 0, which is false, and goes as vaWString.
    if (utf8.size() < 2 * text.size()) {
        bool ascii = true;
        for (char c : utf8)
            if (uint8_t(c) >= 0x80) {
                ascii = false;
                break;
            }
        if (!ascii) {
            WriteValue(vaUTF8String);
            const QByteArray len = ToLE(int32_t(utf8.size()));
            Write(len.constData(), 4);
        } else if (utf8.size() >= 256) {
            WriteValue(vaLString);
            const QByteArray len = ToLE(int32_t(utf8.size()));
            Write(len.constData(), 4);
        } else {
            WriteValue(vaString);
            const uint8_t len = uint8_t(utf8.size());
            Write(&len, 1);
        }
        Write(utf8.constData(), utf8.size());
        return;
    }
    WriteValue(vaWString);
    const QByteArray len = ToLE(int32_t(text.size()));
    Write(len.constData(), 4);
    // The QChar array is copied raw, so the stream gets UTF-16 in this machine's little-endian
    // order.
    Write(text.constData(), text.size() * 2); // UTF-16 code units, little-endian
}

void TWriter::WriteFloat(long double value)
{
    WriteValue(vaExtended);
    uint8_t b[10];
    LongDoubleToExtended(value, b);
    Write(b, 10);
}

void TWriter::WriteSingle(float value)
{
    WriteValue(vaSingle);
    const QByteArray b = ToLE(value);
    Write(b.constData(), 4);
}

void TWriter::WriteCurrency(int64_t scaled)
{
    WriteValue(vaCurrency);
    const QByteArray b = ToLE(scaled);
    Write(b.constData(), 8);
}

void TWriter::WriteDate(double value)
{
    WriteValue(vaDate);
    const QByteArray b = ToLE(value);
    Write(b.constData(), 8);
}

void TWriter::WriteIdent(const QString& ident)
{
    WriteIdentUtf8(ident.toUtf8());
}

void TWriter::WriteIdentUtf8(QByteArrayView ident)
{
    const QLatin1StringView word(ident.data(), ident.size()); // only ASCII words are compared
    // The keywords get their own codes in any spelling. An identifier written as "true" therefore
    // reads back through ReadIdent as "True".
    if (word.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0)
        WriteValue(vaFalse);
    else if (word.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0)
        WriteValue(vaTrue);
    else if (word.compare(QLatin1StringView("Null"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNull);
    else if (word.compare(QLatin1StringView("nil"), Qt::CaseInsensitive) == 0)
        WriteValue(vaNil);
    else {
        WriteValue(vaIdent);
        WriteStrUtf8(ident);
    }
}

// Byte, unsigned and signed integer kinds all go through AsInt64 and the smallest integer code.
// Doubles are widened to the 10-byte extended form.
void TWriter::WriteVariant(const TVariant& value)
{
    switch (value.Kind()) {
    case TVariant::TKind::Empty: WriteValue(vaNil); break;
    case TVariant::TKind::Null: WriteValue(vaNull); break;
    case TVariant::TKind::Boolean: WriteBoolean(value.AsBoolean()); break;
    case TVariant::TKind::Byte:
    case TVariant::TKind::Integer:
    case TVariant::TKind::Int64:
    case TVariant::TKind::UInt64: WriteInteger(value.AsInt64()); break;
    case TVariant::TKind::Double: WriteFloat(value.AsDouble()); break;
    case TVariant::TKind::String: WriteString(value.AsString()); break;
    }
}

void TWriter::WriteBinary(const QByteArray& bytes)
{
    WriteValue(vaBinary);
    const QByteArray len = ToLE(int32_t(bytes.size()));
    Write(len.constData(), 4);
    Write(bytes.constData(), bytes.size());
}

// Published properties come first, then those the instance defines itself. The reader searches
// them in that same order, published names first.
void TWriter::WriteProperties(TPersistent* instance)
{
    CheckClassType(instance);
    for (const TPropInfo& prop : instance->ClassType()->Properties())
        WriteProperty(instance, prop);
    instance->DefineProperties(*this);
}

void TWriter::WriteProperty(TPersistent* instance, const TPropInfo& prop)
{
    if (!prop.IsStored(instance))
        return;
    if (!prop.HasSetter) {
        // Only a sub-component's properties are written without a setter.
        if (prop.Kind != TTypeKind::tkClass)
            return;
        auto* component = dynamic_cast<TComponent*>(prop.GetObj(instance));
        if (!component || !(component->ComponentStyle() & csSubComponent))
            return;
    }
    switch (prop.Kind) {
    case TTypeKind::tkInteger: {
        const int32_t value = int32_t(prop.GetOrd(instance));
        // A value equal to the declared default is left out; reading then leaves the property at
        // whatever value it already has.
        if (prop.HasDefault && value == int32_t(prop.Default))
            return;
        WritePropName(prop.Name);
        QString ident;
        // When the integer's type has an identifier table with a name for this value, the name is
        // written; otherwise the number is.
        if (const TIntegerIdents* idents = FindIntegerIdents(prop.TypeName); idents && idents->IntToIdent(value, ident))
            WriteIdent(ident);
        else
            WriteInteger(value);
        return;
    }
    case TTypeKind::tkInt64: {
        const int64_t value = prop.GetOrd(instance);
        if (prop.HasDefault && value == prop.Default)
            return;
        WritePropName(prop.Name);
        WriteInteger(value);
        return;
    }
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: {
        const int64_t value = prop.GetOrd(instance);
        if (prop.HasDefault && value == prop.Default)
            return;
        WritePropName(prop.Name);
        // A character is written as a one-character string. ReadPropValue accepts either that
        // string or a plain integer code point.
        WriteString(QString(QChar(char16_t(value))));
        return;
    }
    case TTypeKind::tkEnumeration: {
        const int64_t value = prop.GetOrd(instance);
        if (prop.HasDefault && value == prop.Default)
            return;
        WritePropName(prop.Name);
        WriteIdent(prop.EnumNames->Name(value));
        return;
    }
    case TTypeKind::tkSet: {
        const uint32_t value = uint32_t(prop.GetOrd(instance));
        if (prop.HasDefault && value == uint32_t(prop.Default))
            return;
        WritePropName(prop.Name);
        WriteValue(vaSet);
        // Only bits 0 to 31 exist. Members are written from bit 0 upward, each as a short string.
        for (int i = 0; i < 32; ++i) {
            if (!(value & (1u << i)))
                continue;
            // A bit without a member name would end the set early (an empty name is its end
            // marker) and leave the rest of the stream unreadable: it is left out.
            const QString member = prop.EnumNames->Name(i);
            QV_CHECK(!member.isEmpty(), continue);
            WriteStr(member);
        }
        // The empty name ends the set.
        WriteStr(QString());
        return;
    }
    case TTypeKind::tkString: {
        const QString value = prop.GetStr(instance);
        // Without NoDefault, an empty string is taken as the default and not written. Floats use 0
        // in the same way.
        if (!prop.NoDefault && value.isEmpty())
            return;
        WritePropName(prop.Name);
        WriteString(value);
        return;
    }
    case TTypeKind::tkFloat: {
        const long double value = prop.GetFloat(instance);
        if (!prop.NoDefault && value == 0)
            return;
        WritePropName(prop.Name);
        WriteFloat(value);
        return;
    }
    case TTypeKind::tkClass: {
        TObject* value = prop.GetObj(instance);
        if (!value)
            return;
        // A collection is written inline, even when it is a component, because the test for
        // collections comes first.
        if (auto* collection = dynamic_cast<TCollection*>(value)) {
            WritePropName(prop.Name);
            WriteCollection(collection);
            return;
        }
        auto* component = dynamic_cast<TComponent*>(value);
        if (component && !(component->ComponentStyle() & csSubComponent)) {
            if (component->Name().isEmpty())
                return;
            WritePropName(prop.Name);
            // A component owned by another named owner is written as "Owner.Name".
            // ReadRootComponent only strips a leading root name, so other qualified names resolve
            // only if the root finds them as written.
            if (component->Owner() && component->Owner() != FRoot && !component->Owner()->Name().isEmpty())
                WriteIdent(component->Owner()->Name() + u'.' + component->Name());
            else
                WriteIdent(component->Name());
            return;
        }
        if (auto* sub = dynamic_cast<TPersistent*>(value)) {
            // A plain persistent object is not written as one value. Its own properties are
            // written with FPropPath extended by the property name and a dot, and ReadProperty
            // follows such dotted paths back to the object. The old path is restored afterwards.
            const QString saved = FPropPath;
            FPropPath += prop.Name + u'.';
            WriteProperties(sub);
            FPropPath = saved;
        }
        return;
    }
    case TTypeKind::tkMethod: {
        if (!prop.MethodAssigned(instance))
            return;
        auto* component = dynamic_cast<TComponent*>(instance);
        // Only a handler recorded by name, for example one bound while reading, can be stored.
        const QString handler = component ? component->BoundHandler(prop.Name) : QString();
        if (handler.isEmpty())
            return; // a handler set in code has no name to store
        WritePropName(prop.Name);
        WriteIdent(handler);
        return;
    }
    case TTypeKind::tkVariant:
        WritePropName(prop.Name);
        WriteVariant(prop.GetVar(instance));
        return;
    }
}

void TWriter::WriteCollection(TCollection* collection)
{
    WriteValue(vaCollection);
    const QString saved = FPropPath;
    // Item properties are written without the outer path prefix, because the reader reads each
    // item's properties on the item itself.
    FPropPath.clear();
    for (int i = 0; i < collection->Count(); ++i) {
        WriteListBegin();
        WriteProperties(collection->Items(i));
        WriteListEnd();
    }
    FPropPath = saved;
    WriteListEnd();
}

// Component layout: class name, object name, properties, end marker, children, end marker.
// ReadComponent consumes exactly this order.
void TWriter::WriteComponent(TComponent* component)
{
    CheckClassType(component);
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    WriteProperties(component);
    WriteListEnd();
    // FRoot is passed so that the component itself decides which children belong to this stream.
    component->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
    WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* root)
{
    // FRoot must be set before any property is written, because component references are qualified
    // relative to it.
    FRoot = root;
    WriteSignature();
    WriteComponent(root);
}

void TWriter::DefineProperty(const QString& name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& writeData, bool hasData)
{
    // Nothing at all is written when there is no data, so the name never appears without a value.
    if (!hasData || !writeData)
        return;
    WritePropName(name);
    writeData(*this);
}

void TWriter::DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>&,
                                   const std::function<void(TStream&)>& writeData, bool hasData)
{
    if (!hasData || !writeData)
        return;
    // The data is gathered in a memory stream first, because vaBinary needs its length before the
    // bytes.
    TMemoryStream data;
    writeData(data);
    WritePropName(name);
    WriteBinary(data.Bytes());
}

// Re-emits an object header received as a handler call. The prefix byte carries 0xF in the high
// nibble and the flags in the low one, and ReadPrefix recognises it by that nibble.
void TWriter::BeginObject(int flags, int32_t childPos, QByteArrayView className, QByteArrayView objectName)
{
    if (flags) {
        const uint8_t prefix = uint8_t(0xF0 | flags);
        Write(&prefix, 1);
        if (flags & ffChildPos)
            WriteInteger(childPos);
    }
    WriteStrUtf8(className);
    WriteStrUtf8(objectName);
}

// Re-encodes a value read elsewhere. Integer codes may shrink: a vaInt32 holding 5 is written as
// vaInt8, and a vaCurrency keeps its scaled integer.
void TWriter::Scalar(const TStreamScalar& value)
{
    switch (value.Type) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: WriteInteger(value.Integer); return;
    case vaExtended:
        WriteValue(vaExtended);
        Write(value.Extended, 10);
        return;
    case vaDouble: {
        WriteValue(vaDouble);
        const QByteArray b = ToLE(value.Double);
        Write(b.constData(), 8);
        return;
    }
    case vaSingle: WriteSingle(value.Single); return;
    case vaCurrency: WriteCurrency(value.Integer); return;
    case vaDate: WriteDate(value.Double); return;
    case vaString:
    case vaLString:
    case vaUTF8String:
    case vaWString: {
        // Plain ASCII bytes already are what the text rule writes for them.
        bool ascii = !value.Text && value.Type != vaWString && !value.Bytes.isEmpty();
        for (qsizetype i = 0; ascii && i < value.Bytes.size(); ++i)
            ascii = uint8_t(value.Bytes[i]) < 0x80;
        if (!ascii) {
            WriteString(value.Text ? *value.Text : value.ToString());
        } else if (value.Bytes.size() >= 256) {
            WriteValue(vaLString);
            const QByteArray len = ToLE(int32_t(value.Bytes.size()));
            Write(len.constData(), 4);
            Write(value.Bytes.data(), value.Bytes.size());
        } else {
            WriteValue(vaString);
            const uint8_t len = uint8_t(value.Bytes.size());
            Write(&len, 1);
            Write(value.Bytes.data(), len);
        }
        return;
    }
    case vaIdent: WriteIdentUtf8(value.Bytes); return;
    case vaBinary:
        WriteBinary(value.Bytes.toByteArray());
        return;
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: WriteValue(value.Type); return;
    case vaList:
    case vaSet:
    case vaCollection: break;
    }
    // Container codes have no scalar form, so they are refused here.
    RtlAssert(false, QStringLiteral("A scalar value cannot have code %1").arg(int(value.Type)));
}

void TWriter::BeginItem(const int32_t* index)
{
    // The item index comes before the list code, the same order in which NextItem reads it.
    if (index)
        WriteInteger(*index); // fits 32 bits: one of the index codes
    WriteValue(vaList);
}

// --- TReader ------------------------------------------------------------------------------

TReader::TReader(TStream& stream, int bufSize) : TFiler(stream, bufSize)
{
    // The size is read once, and every later bound check uses it.
    FStreamSize = stream.Size();
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        // A memory stream is read where it lies: no copy into a buffer.
        FDirect = true;
        FBufData = memory->Memory();
        FBufLen = FStreamSize;
        FBufStart = 0;
        FBufPos = stream.Position();
    } else {
        FBufStart = stream.Position();
    }
}

TReader::~TReader()
{
    // Hands the logical position back to the stream, because buffered read-ahead has moved the
    // stream's own position further.
    FStream.SetPosition(Position());
}

void TReader::StreamFormatError(const QString& what) const
{
    throw EReadError(QStringLiteral("Invalid stream format: %1 at offset %2").arg(what).arg(Position()));
}

void TReader::PropValueError() { throw EReadError(QStringLiteral("Invalid property value")); }

void TReader::EnterNesting()
{
    if (++FDepth > MaxStreamNesting) {
        --FDepth;
        StreamFormatError(QStringLiteral("nesting deeper than %1 levels").arg(MaxStreamNesting));
    }
}

// Reads from position on, at least atLeast bytes (already checked against what is left).
void TReader::Fill(int64_t position, int64_t atLeast)
{
    // Loads max(FBufSize, atLeast) bytes, clipped to what the stream still holds. With a buffer of
    // 4096 and 100 bytes left, for example, it loads 100.
    FStream.SetPosition(position);
    FBufStart = position;
    FBufPos = 0;
    const int64_t n = std::min<int64_t>(std::max<int64_t>(FBufSize, atLeast), FStreamSize - position);
    FBuf.resize(qsizetype(std::max<int64_t>(n, 0)));
    if (n > 0)
        FStream.ReadBuffer(FBuf.data(), n);
    FBufData = FBuf.constData();
    FBufLen = FBuf.size();
}

void TReader::SetPosition(int64_t position)
{
    if (FDirect) {
        // In direct mode the position is clamped to the memory stream's bounds instead of seeking.
        FBufPos = std::clamp<int64_t>(position, 0, FBufLen);
        return;
    }
    // A target inside the current buffer only moves the offset. Otherwise the buffer is emptied,
    // so the next read fills from the new position.
    if (position >= FBufStart && position <= FBufStart + FBufLen) {
        FBufPos = position - FBufStart;
        return;
    }
    FStream.SetPosition(position);
    FBufStart = position;
    FBufPos = 0;
    FBuf.clear();
    FBufData = FBuf.constData();
    FBufLen = 0;
}

void TReader::ReadSlow(void* buffer, int64_t count)
{
    // The bound check comes before any copying, so an oversized request raises without consuming
    // anything.
    if (count < 0 || count > Remaining())
        throw EReadError(QStringLiteral("Stream read error: %1 bytes asked at offset %2, %3 left")
                             .arg(count).arg(Position()).arg(Remaining()));
    if (count == 0)
        return;
    // A direct reader has nothing to refill, so a read that has to come here raises.
    if (FDirect)
        throw EReadError(QStringLiteral("Stream read error at offset %1").arg(Position()));
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        int64_t avail = FBufLen - FBufPos;
        if (avail <= 0) {
            // Refills from the current position. A fill that yields nothing means the stream ended
            // early.
            Fill(Position(), 0);
            avail = FBufLen;
            if (avail <= 0)
                throw EReadError(QStringLiteral("Stream read error at offset %1").arg(Position()));
        }
        const int64_t n = std::min(avail, count);
        std::memcpy(out, FBufData + FBufPos, size_t(n));
        FBufPos += n;
        out += n;
        count -= n;
    }
}

QByteArrayView TReader::ReadView(int64_t count)
{
    // A bad count goes through ReadSlow only for its error message with offsets.
    if (count < 0 || count > Remaining())
        ReadSlow(nullptr, count); // raises with the offsets
    // The refill asks for at least count bytes, so the view is always contiguous. It stays valid
    // only until the next refill.
    if (count > FBufLen - FBufPos)
        Fill(Position(), count);
    const QByteArrayView view(FBufData + FBufPos, qsizetype(count));
    FBufPos += count;
    return view;
}

QByteArray TReader::ReadBytes(int64_t count)
{
    return ReadView(count).toByteArray();
}

void TReader::CheckValue(TValueType expected)
{
    const int64_t at = Position();
    if (ReadValue() != expected) {
        // Steps back onto the code, so the error offset names the byte that was wrong.
        SetPosition(at);
        StreamFormatError(QStringLiteral("value code %1 expected").arg(int(expected)));
    }
}

void TReader::ReadSignature()
{
    char sig[4];
    Read(sig, 4);
    if (std::memcmp(sig, "TPF0", 4) != 0)
        throw EReadError(QStringLiteral("Invalid stream format"));
}

void TReader::ReadPrefix(int& flags, int& childPos)
{
    flags = 0;
    childPos = -1;
    const uint8_t b = NextValue();
    // The prefix byte is optional and only peeked first. Any byte with high nibble 0xF is taken as
    // a prefix, and only then is it consumed.
    if ((b & 0xF0) == 0xF0) {
        ReadValue();
        flags = b & 0x0F;
        if (flags & ffChildPos)
            childPos = ReadInteger();
    }
}

QByteArrayView TReader::ReadStrView()
{
    return ReadView(uint8_t(ReadValue()));
}

QString TReader::ReadStr() { return QString::fromUtf8(ReadStrView()); }

// The length is checked against the bytes left, so a corrupt length cannot make a reader ask for
// more than the stream holds.
int32_t TReader::ReadLength()
{
    uint8_t b[4];
    Read(b, 4);
    const int32_t len = FromLE<int32_t>(b);
    if (len < 0 || len > Remaining())
        throw EReadError(QStringLiteral("Stream read error: length %1 at offset %2 exceeds the %3 bytes left")
                             .arg(len).arg(Position() - 4).arg(Remaining()));
    return len;
}

// The payload of every code without nested values: the one place that knows their layouts.
void TReader::ReadScalarPayload(TValueType type, TStreamScalar& value)
{
    value.Type = type;
    uint8_t b[8];
    switch (type) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: return;
    case vaInt8: Read(b, 1); value.Integer = int8_t(b[0]); return;
    case vaInt16: Read(b, 2); value.Integer = FromLE<int16_t>(b); return;
    case vaInt32: Read(b, 4); value.Integer = FromLE<int32_t>(b); return;
    case vaInt64:
    case vaCurrency: Read(b, 8); value.Integer = FromLE<int64_t>(b); return;
    case vaExtended: Read(value.Extended, 10); return;
    case vaDouble:
    case vaDate: Read(b, 8); value.Double = FromLE<double>(b); return;
    case vaSingle: Read(b, 4); value.Single = FromLE<float>(b); return;
    case vaString:
    case vaIdent: value.Bytes = ReadView(uint8_t(ReadValue())); return;
    case vaBinary:
    case vaLString:
    case vaUTF8String: value.Bytes = ReadView(ReadLength()); return;
    case vaWString: {
        Read(b, 4);
        const int32_t count = FromLE<int32_t>(b);
        // The product is formed in 64 bits; for example, count 0x40000000 gives 2^31 bytes, which
        // would overflow int32_t.
        if (count < 0 || int64_t(count) * 2 > Remaining())
            throw EReadError(QStringLiteral("Stream read error: %1 characters at offset %2 exceed the %3 bytes left")
                                 .arg(count).arg(Position() - 4).arg(Remaining()));
        value.Bytes = ReadView(int64_t(count) * 2);
        return;
    }
    case vaList:
    case vaSet:
    case vaCollection: break;
    }
    // Steps back onto the code so the error reports its offset.
    SetPosition(Position() - 1);
    StreamFormatError(QStringLiteral("unknown value code %1").arg(int(type)));
}

TStreamScalar TReader::ReadScalar()
{
    TStreamScalar value;
    const TValueType type = ReadValue();
    // A container where a scalar is expected counts as a wrong property value, not as a malformed
    // stream.
    if (type == vaList || type == vaSet || type == vaCollection)
        PropValueError();
    ReadScalarPayload(type, value);
    return value;
}

QString TStreamScalar::ToString() const
{
    switch (Type) {
    case vaString:
    // Short and long strings hold single-byte characters and are decoded as Latin-1; only
    // vaUTF8String and identifiers decode as UTF-8.
    case vaLString: return QString::fromLatin1(Bytes);
    case vaUTF8String:
    case vaIdent: return QString::fromUtf8(Bytes);
    case vaWString: {
        // An odd byte count ignores the last byte.
        QString s(Bytes.size() / 2, Qt::Uninitialized);
        std::memcpy(s.data(), Bytes.data(), size_t(Bytes.size())); // UTF-16, little-endian
        return s;
    }
    case vaFalse: return QStringLiteral("False");
    case vaTrue: return QStringLiteral("True");
    case vaNil: return QStringLiteral("nil");
    case vaNull: return QStringLiteral("Null");
    default: return QString();
    }
}

bool TReader::NextSetMember(QByteArrayView& name)
{
    // An empty member name ends the set, matching what the writer emits.
    name = ReadStrView();
    return !name.isEmpty();
}

bool TReader::NextItem(std::optional<int32_t>* index)
{
    const TValueType next = NextValue();
    // vaNull ends the collection and is consumed here.
    if (next == vaNull) {
        ReadValue();
        return false;
    }
    if (IsItemIndexCode(next)) {
        const int32_t value = ReadInteger();
        if (index)
            *index = value;
    }
    ReadListBegin();
    return true;
}

int32_t TReader::ReadInteger()
{
    // A value is range-checked after reading, so a vaInt64 holding 2^31 raises a property value
    // error.
    const int64_t v = ReadInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        PropValueError();
    return int32_t(v);
}

int64_t TReader::ReadInt64()
{
    const TStreamScalar v = ReadScalar();
    // Floats, strings and other scalars are refused instead of being converted.
    if (!IsItemIndexCode(v.Type) && v.Type != vaInt64)
        PropValueError();
    return v.Integer;
}

bool TReader::ReadBoolean()
{
    switch (ReadScalar().Type) {
    case vaTrue: return true;
    case vaFalse: return false;
    default: PropValueError();
    }
}

QString TReader::ReadString()
{
    const TStreamScalar v = ReadScalar();
    if (!v.IsString())
        PropValueError();
    return v.ToString();
}

long double TReader::ReadFloat()
{
    const TStreamScalar v = ReadScalar();
    switch (v.Type) {
    case vaExtended: return ExtendedToLongDouble(v.Extended);
    case vaDouble:
    case vaDate: return v.Double;
    case vaSingle: return v.Single;
    // Currency is a count of ten-thousandths, so a stored 15000 reads as 1.5.
    case vaCurrency: return static_cast<long double>(v.Integer) / 10000;
    case vaInt8:
    case vaInt16:
    case vaInt32:
    case vaInt64: return static_cast<long double>(v.Integer);
    default: PropValueError();
    }
}

QString TReader::ReadIdent()
{
    const TStreamScalar v = ReadScalar();
    switch (v.Type) {
    case vaIdent:
    case vaFalse:
    case vaTrue:
    case vaNil:
    case vaNull: return v.ToString();
    default: PropValueError();
    }
}

TVariant TReader::ReadVariant()
{
    const TStreamScalar v = ReadScalar();
    switch (v.Type) {
    case vaNil: return TVariant();
    case vaNull: return TVariant::Null();
    case vaFalse: return TVariant(false);
    case vaTrue: return TVariant(true);
    case vaInt8:
    case vaInt16:
    case vaInt32: return TVariant(int32_t(v.Integer));
    case vaInt64: return TVariant(v.Integer);
    case vaExtended: return TVariant(double(ExtendedToLongDouble(v.Extended)));
    case vaDouble:
    case vaDate: return TVariant(v.Double);
    case vaSingle: return TVariant(double(v.Single));
    case vaCurrency: return TVariant(double(static_cast<long double>(v.Integer) / 10000));
    case vaString:
    case vaLString:
    case vaWString:
    case vaUTF8String: return TVariant(v.ToString());
    default: PropValueError();
    }
}

QByteArray TReader::ReadBinaryValue()
{
    CheckValue(vaBinary);
    // The length is read after the code and checked against the bytes left before copying.
    return ReadBytes(ReadLength());
}

// The one walk over the binary grammar of a value.
void TReader::ReadValueTo(TStreamHandler& handler)
{
    // Each nested list, set or collection recurses through here, so TNestingScope caps the depth
    // of any value.
    TNestingScope nesting(*this);
    const TValueType type = ReadValue();
    switch (type) {
    case vaList:
        handler.BeginList();
        while (!EndOfList())
            ReadValueTo(handler);
        // Consumes the end marker that EndOfList only peeked.
        ReadValue();
        handler.EndList();
        return;
    case vaSet: {
        handler.BeginSet();
        QByteArrayView member;
        while (NextSetMember(member))
            handler.SetMember(member);
        handler.EndSet();
        return;
    }
    case vaCollection: {
        handler.BeginCollection();
        std::optional<int32_t> index;
        while (NextItem(&index)) {
            // The index pointer is valid only during the call, and the index is reset so that an
            // item without one does not inherit the previous item's index.
            handler.BeginItem(index ? &*index : nullptr);
            index.reset();
            while (!EndOfList()) {
                handler.PropertyName(ReadStrView());
                ReadValueTo(handler);
            }
            ReadValue();
            handler.EndItem();
        }
        handler.EndCollection();
        return;
    }
    default: {
        TStreamScalar value;
        ReadScalarPayload(type, value);
        handler.Scalar(value);
    }
    }
}

void TReader::ReadObjectTo(TStreamHandler& handler)
{
    TNestingScope nesting(*this);
    int flags, childPos;
    ReadPrefix(flags, childPos);
    // The class name is kept while the object name is read: a view may not survive a refill.
    const QByteArray className = ReadStrView().toByteArray();
    handler.BeginObject(flags, childPos, className, ReadStrView());
    while (!EndOfList()) {
        handler.PropertyName(ReadStrView());
        ReadValueTo(handler);
    }
    // After the properties come the child objects, each read recursively until the second end
    // marker.
    ReadListEnd();
    handler.EndProperties();
    while (!EndOfList())
        ReadObjectTo(handler);
    ReadListEnd();
    handler.EndObject();
}

void TReader::SkipValue()
{
    TStreamHandler nothing;
    ReadValueTo(nothing);
}

void TReader::SkipComponent()
{
    TStreamHandler nothing;
    ReadObjectTo(nothing);
}

// Reads the whole object with a handler that does nothing, so malformed data raises here. The
// position is then restored for the real read.
void TReader::ValidateObject()
{
    const int64_t start = Position();
    ReadSignature();
    SkipComponent();
    SetPosition(start);
}

void TReader::ReadProperties(TPersistent* instance)
{
    while (!EndOfList())
        ReadProperty(instance);
}

void TReader::ReadProperty(TPersistent* instance)
{
    // Property names come first, then values. ReadValueTo and ReadObjectTo expect the same order.
    const QByteArrayView pathBytes = ReadStrView();
    const int64_t valueStart = Position();
    // The common case, a plain name spelt as declared, is found without decoding the name.
    const TPropInfo* direct = pathBytes.contains('.') ? nullptr : FindPropertySpelt(instance->ClassType(), pathBytes);
    // The name is decoded now because the next read may refill the buffer and invalidate the view.
    const QString path = direct ? QString() : QString::fromUtf8(pathBytes); // before the next read
    try {
        if (direct) {
            ReadPropValue(instance, *direct);
            return;
        }
        TPersistent* target = instance;
        QString name = path;
        // Walks a dotted path through class properties. "Font.Size" makes target the Font object
        // and name "Size". Any step that is not a persistent object raises.
        if (path.contains(u'.')) {
            const QStringList parts = path.split(u'.');
            for (int i = 0; i + 1 < parts.size(); ++i) {
                const TPropInfo* prop = target->ClassType()->FindProperty(parts[i]);
                TPersistent* next = prop && prop->Kind == TTypeKind::tkClass ? dynamic_cast<TPersistent*>(prop->GetObj(target)) : nullptr;
                if (!next)
                    throw EReadError(QStringLiteral("Invalid property path"));
                target = next;
            }
            name = parts.last();
        }
        if (const TPropInfo* prop = target->ClassType()->FindProperty(name)) {
            ReadPropValue(target, *prop);
        } else {
            // FPropName marks the name as pending. DefineProperties calls DefineProperty, which
            // clears it once a matching definition has read the value. If it is still set
            // afterwards, no definition claimed the name.
            FPropName = name;
            target->DefineProperties(*this);
            if (!FPropName.isEmpty()) {
                FPropName.clear();
                throw EReadError(QStringLiteral("Property %1 does not exist").arg(path));
            }
        }
    } catch (const Exception& e) {
        FPropName.clear();
        // Pass over the value; a structure that cannot be passed over is no longer a
        // single property's problem and propagates as the stream's error.
        SetPosition(valueStart);
        SkipValue();
        // When Error answers true, reading goes on with the next property; otherwise the exception
        // propagates.
        if (!Error(e.Message()))
            throw;
    }
}

void TReader::ReadPropValue(TPersistent* instance, const TPropInfo& prop)
{
    // Class properties are let through without a setter, because a collection is read into the
    // existing object and a reference goes to SetObj.
    if (!prop.HasSetter && prop.Kind != TTypeKind::tkClass)
        throw EReadError(QStringLiteral("Property %1 is read-only").arg(prop.Name));
    switch (prop.Kind) {
    case TTypeKind::tkInteger: {
        // An identifier is mapped through the type's identifier table; a missing table or an
        // unknown name is a value error.
        if (NextValue() == vaIdent) {
            const QString ident = ReadIdent();
            int32_t value = 0;
            const TIntegerIdents* idents = FindIntegerIdents(prop.TypeName);
            if (!idents || !idents->IdentToInt(ident, value))
                PropValueError();
            prop.SetOrd(instance, value);
        } else {
            prop.SetOrd(instance, ReadInteger());
        }
        return;
    }
    case TTypeKind::tkInt64: prop.SetOrd(instance, ReadInt64()); return;
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar: {
        const TValueType next = NextValue();
        if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
            const int32_t v = ReadInteger();
            // A character read as an integer must fit one UTF-16 code unit, 0 to 0xFFFF.
            if (v < 0 || v > 0xFFFF)
                PropValueError();
            prop.SetOrd(instance, v);
            return;
        }
        const QString s = ReadString();
        if (s.size() != 1)
            PropValueError();
        prop.SetOrd(instance, s[0].unicode());
        return;
    }
    case TTypeKind::tkEnumeration: {
        const int index = prop.EnumNames->IndexOf(ReadIdent());
        if (index < 0)
            PropValueError();
        prop.SetOrd(instance, index);
        return;
    }
    case TTypeKind::tkSet: {
        CheckValue(vaSet);
        uint32_t bits = 0;
        for (QByteArrayView member; NextSetMember(member);) {
            const int index = prop.EnumNames->IndexOf(QString::fromUtf8(member));
            // Members beyond bit 31 would not fit the 32-bit set value, so they are refused.
            if (index < 0 || index > 31)
                PropValueError();
            bits |= 1u << index;
        }
        prop.SetOrd(instance, bits);
        return;
    }
    case TTypeKind::tkString: prop.SetStr(instance, ReadString()); return;
    case TTypeKind::tkFloat: prop.SetFloat(instance, ReadFloat()); return;
    case TTypeKind::tkClass: {
        switch (NextValue()) {
        case vaNil:
            ReadValue();
            if (!prop.SetObj || !prop.SetObj(instance, nullptr))
                PropValueError();
            return;
        case vaIdent:
            if (!prop.SetObj)
                PropValueError();
            // A reference is not resolved yet; ReadRootComponent resolves it after every component
            // of the stream exists.
            FFixups.push_back({instance, &prop, ReadIdent()});
            return;
        case vaCollection: {
            // The collection is read into the object the property already holds; no new collection
            // is created.
            auto* collection = dynamic_cast<TCollection*>(prop.GetObj(instance));
            if (!collection)
                PropValueError();
            ReadValue();
            ReadCollection(collection);
            return;
        }
        default: PropValueError();
        }
    }
    case TTypeKind::tkMethod: {
        const QString handler = ReadIdent();
        auto* component = dynamic_cast<TComponent*>(instance);
        // ReadIdent answers "nil" for both the nil code and that identifier; either one clears the
        // handler and its recorded name.
        if (handler == u"nil") {
            prop.ClearMethod(instance);
            if (component)
                component->SetBoundHandler(prop.Name, QString());
            return;
        }
        // Handlers are looked up among the root's methods and bound to the root.
        const TMethodInfo* method = FRoot ? FRoot->ClassType()->FindMethod(handler) : nullptr;
        if (!method || !prop.SetMethod(instance, method->Bind(FRoot)))
            PropValueError();
        if (component)
            component->SetBoundHandler(prop.Name, method->Name);
        return;
    }
    case TTypeKind::tkVariant: prop.SetVar(instance, ReadVariant()); return;
    }
}

void TReader::ReadCollection(TCollection* collection)
{
    TNestingScope nesting(*this);
    collection->BeginUpdate();
    try {
        // An empty collection in the stream leaves the existing items in place; otherwise they are
        // all replaced by the stream's items.
        if (!EndOfList())
            collection->Clear();
        while (NextItem()) { // the stored index is not used
            TCollectionItem* item = collection->Add();
            ReadProperties(item);
            ReadListEnd();
        }
    } catch (...) {
        // EndUpdate runs on both paths, so a failed read does not leave the collection in update
        // mode.
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TReader::ReadComponent(TComponent* parent)
{
    TNestingScope nesting(*this);
    int flags, childPos;
    ReadPrefix(flags, childPos);
    const QString className = ReadStr();
    const QString name = ReadStr();
    // An existing component of the root with the same name and class, compared ignoring case, is
    // reused; otherwise a new one is created.
    TComponent* component = FRoot->FindComponent(name);
    if (!component || component->ClassName().compare(className, Qt::CaseInsensitive) != 0) {
        const TClassInfo* classInfo = FindClass(className);
        if (!classInfo->InheritsFrom(ClassOf<TComponent>()))
            throw EReadError(QStringLiteral("%1 is no component class").arg(className));
        // The unique_ptr owns the new component until InsertComponent succeeds. If InsertComponent
        // raises, the component is freed.
        std::unique_ptr<TObject> created(classInfo->CreateInstance(nullptr));
        component = static_cast<TComponent*>(created.get());
        component->SetName(name);
        FRoot->InsertComponent(component); // checks that the name is free
        created.release();
        // A root field named like the component is set to it. A field of another type makes the
        // read fail.
        if (const TFieldInfo* field = FRoot->ClassType()->FindField(name))
            if (!field->Set(FRoot, component))
                throw EReadError(QStringLiteral("Field %1 does not hold a %2").arg(name, className));
    }
    // Each component stays in loading state until ReadRootComponent has resolved the references
    // and calls Loaded.
    component->SetLoading(true);
    FLoaded.push_back(component);
    component->SetParentComponent(parent);
    ReadProperties(component);
    ReadListEnd();
    while (!EndOfList())
        ReadComponent(component);
    ReadListEnd();
}

TComponent* TReader::ReadRootComponent(TComponent* root)
{
    ReadSignature();
    int flags, childPos;
    ReadPrefix(flags, childPos);
    const QString className = ReadStr();
    const QString name = ReadStr();
    std::unique_ptr<TComponent> created;
    if (!root) {
        const TClassInfo* classInfo = FindClass(className);
        if (!classInfo->InheritsFrom(ClassOf<TComponent>()))
            throw EReadError(QStringLiteral("%1 is no component class").arg(className));
        created.reset(static_cast<TComponent*>(classInfo->CreateInstance(nullptr)));
        root = created.get();
    }
    // A root that already has a name keeps it; the name in the stream is used only for an unnamed
    // root.
    if (root->Name().isEmpty())
        root->SetName(name);
    FRoot = root;
    // Left over from an earlier read that raised, so cleared before this one starts.
    FLoaded.clear();
    FFixups.clear();
    root->SetLoading(true);
    FLoaded.push_back(root);
    try {
        ReadProperties(root);
        ReadListEnd();
        while (!EndOfList())
            ReadComponent(root);
        ReadListEnd();
    } catch (...) {
        for (TComponent* c : FLoaded)
            c->SetLoading(false);
        throw;
    }
    // Component references are resolved once every component of the stream exists.
    for (const TFixup& f : FFixups) {
        QString target = f.Name;
        const int dot = target.indexOf(u'.');
        // A leading root name is stripped: "Form1.Button1" under root "Form1" looks up "Button1".
        // A name that is not found leaves the property unchanged.
        if (dot > 0 && target.left(dot).compare(root->Name(), Qt::CaseInsensitive) == 0)
            target = target.mid(dot + 1);
        if (TComponent* c = root->FindComponent(target))
            f.Prop->SetObj(f.Instance, c);
    }
    FFixups.clear();
    // Loaded is called in reading order, root first, and only after all references are set.
    for (TComponent* c : FLoaded) {
        c->SetLoading(false);
        c->Loaded();
    }
    FLoaded.clear();
    // Ownership of a root created here passes to the caller.
    created.release();
    return root;
}

void TReader::DefineProperty(const QString& name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool)
{
    // Acts only for the name ReadProperty left pending. Clearing FPropName tells ReadProperty that
    // the value was consumed.
    if (FPropName.isEmpty() || !readData || name.compare(FPropName, Qt::CaseInsensitive) != 0)
        return;
    FPropName.clear();
    readData(*this);
}

void TReader::DefineBinaryProperty(const QString& name, const std::function<void(TStream&)>& readData,
                                   const std::function<void(TStream&)>&, bool)
{
    if (FPropName.isEmpty() || !readData || name.compare(FPropName, Qt::CaseInsensitive) != 0)
        return;
    FPropName.clear();
    // The vaBinary value is read whole, and its bytes are handed to readData as a stream of their
    // own.
    TBytesStream data(ReadBinaryValue());
    readData(data);
}
