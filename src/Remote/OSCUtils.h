// The OSC 1.0 wire layer: packing and reading of the four standard argument types, messages and
// bundles, and address-pattern matching.
//
// Everything here works on one datagram held in a QByteArray (implicitly shared, so the messages
// cut out of a datagram all keep it without copying). Received bytes are outside input: every
// read checks its length against the datagram, an argument that does not fit drops itself and
// the rest of its message, and a bundle element with a bad size ends its bundle. Nothing here
// asserts on received data. No global state; a packet is used by one thread at a time.
#pragma once

#include "Platform/Rtl/Object.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TFormatSettings;

namespace Remote {

uint32_t ByteSwap32(uint32_t value);
QByteArray PackOSCInt(int32_t value);
QByteArray PackOSCFloat(float value);
QByteArray PackOSCString(const QString& text);
QByteArray PackOSCBlob(const QByteArray& bytes);
// int32 from the first 4 bytes, big-endian; 0 when there are fewer than 4.
int32_t OSCIntFromBytes(const QByteArray& bytes);

// The readers advance pos (a byte offset into bytes). They never read outside bytes: a read
// that does not fit answers false and leaves pos where it was.
// A string ends at its first NUL or at the end of the bytes; pos moves past its padding.
QByteArray ReadOSCString(const QByteArray& bytes, int& pos);
bool ReadOSCRaw4(const QByteArray& bytes, int& pos, QByteArray& value);
bool ReadOSCInt(const QByteArray& bytes, int& pos, int32_t& value);
bool ReadOSCFloat(const QByteArray& bytes, int& pos, float& value);
// A negative count or one larger than what is left is refused.
bool ReadOSCBlob(const QByteArray& bytes, int& pos, QByteArray& value);

// OSC 1.0 address-pattern matching ("?", "*", "[set]", "[!set]", "{a,b}"), case-sensitive.
// Runs in time proportional to the product of the two lengths, however many "*" the pattern
// (which comes from the wire) holds.
bool MatchOSCPattern(const QString& pattern, const QString& test);

class TOSCMessage;

// A message or a bundle. Unpack returns a packet the caller owns.
class TOSCPacket : public TObject {
public:
    // Bundles nested deeper than this are read as empty.
    static constexpr int MaxBundleDepth = 16;

    // The next message matching address that has not answered since its last Unmatch, or nil.
    virtual TOSCMessage* MatchAddress(const QString& address) = 0;
    virtual QByteArray ToOSCBytes() const = 0;
    virtual void Unmatch() = 0;

    // The whole datagram as a packet; a first byte "#" makes it a bundle. Nil for no bytes.
    static std::unique_ptr<TOSCPacket> Unpack(const QByteArray& bytes, int count);
    // The packet at offset; count is its end (exclusive) inside bytes.
    static std::unique_ptr<TOSCPacket> Unpack(const QByteArray& bytes, int offset, int count,
                                              double timeTag, int depth = 0);

protected:
    QByteArray FBytes;
};

class TOSCMessage : public TOSCPacket {
public:
    // A message for sending.
    explicit TOSCMessage(const QString& address);
    // A message over a received buffer (filled by Unpack).
    explicit TOSCMessage(const QByteArray& bytes);

    static std::unique_ptr<TOSCMessage> UnpackMessage(const QByteArray& bytes, int offset,
                                                      double timeTag);
    // Reads type tags and arguments once. An argument that does not fit the datagram ends the
    // reading: the tags and arguments read whole stay, the rest is dropped.
    void Decode();

    void AddInteger(int32_t value);
    void AddFloat(float value);
    void AddString(const QString& value);
    void AddBlob(const QByteArray& value);
    // 0 added, 1 unknown tag, 2 the text is no number of that kind (nothing added).
    int AddAsBytes(QChar typeTag, const QString& value, const TFormatSettings& settings);

    // Index errors raise EListError.
    QByteArray GetArgument(int index) const;
    int32_t GetArgumentAsInt(int index) const;
    float GetArgumentAsFloat(int index) const;
    QString GetArgumentAsString(int index) const;
    // The tag character after the "," at position index (of the tag string, which also holds
    // the tags without data such as T and F).
    QChar GetTypeTag(int index) const;

    QByteArray ToOSCBytes() const override;
    TOSCMessage* MatchAddress(const QString& address) override;
    void Unmatch() override { FMatched = false; }

    const QString& Address() const { return FAddress; }
    void SetAddress(const QString& address) { FAddress = address; }
    int ArgumentCount() const { return int(FArguments.size()); }
    bool IsDecoded() const { return FIsDecoded; }
    bool Matched() const { return FMatched; }
    double TimeTag() const { return FTimeTag; }
    int TypeTagOffset() const { return FTypeTagOffset; }
    const QString& TypeTags() const { return FTypeTags; }

private:
    void CheckIndex(int index) const;

    QString FAddress;
    QList<QByteArray> FArguments;
    bool FIsDecoded = false;
    bool FMatched = false;
    double FTimeTag = 0;
    int FTypeTagOffset = 0;
    QString FTypeTags = QStringLiteral(",");
};

class TOSCBundle : public TOSCPacket {
public:
    TOSCBundle() = default;
    explicit TOSCBundle(const QByteArray& bytes) { FBytes = bytes; }

    static std::unique_ptr<TOSCBundle> UnpackBundle(const QByteArray& bytes, int offset, int count,
                                                    int depth);
    void Add(std::unique_ptr<TOSCPacket> packet) { FPackets.push_back(std::move(packet)); }
    int Count() const { return int(FPackets.size()); }
    TOSCPacket* Packet(int index) const { return FPackets.at(size_t(index)).get(); }
    double TimeTag() const { return FTimeTag; }

    // Always sent with the time tag "immediately".
    QByteArray ToOSCBytes() const override;
    TOSCMessage* MatchAddress(const QString& address) override;
    void Unmatch() override;

private:
    std::vector<std::unique_ptr<TOSCPacket>> FPackets;
    double FTimeTag = 0;
};

} // namespace Remote
