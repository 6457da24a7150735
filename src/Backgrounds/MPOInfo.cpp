/*
 * Reads a JPEG or multi-picture file by walking its marker bytes, each 0xFF followed by a marker
 * code. Each picture start creates a TMPOIndividualPicture, and later Exif segments fill it. Each
 * multi-picture segment fills the shared index directory the first time and adds one attribute
 * directory each time. Frame and restart markers use the index entries to jump the stream to the
 * next picture's start rather than walk compressed data. The getters then turn the index entries,
 * kept in stored byte order, into byte ranges relative to the first multi-picture header.
 */
#include "Backgrounds/MPOInfo.h"

#include "ImageView/BufferedReadStream.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/Strings.h"
#include "Units/NumberConversions.h"

#include <algorithm>
#include <cstring>

namespace {

// Segment lengths are read high byte first whatever byte order the directories use: bytes 0x01
// 0x10 give 272.
uint16_t ReadBigEndianWord(TStream& stream)
{
    uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return uint16_t(b[0] << 8 | b[1]);
}

// The bytes up to the first zero byte.
QByteArray UpToZero(QByteArray bytes)
{
    // "MPF\0" gives "MPF"; bytes without a zero come back unchanged, so the identifier checks need
    // an exact match.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return bytes;
}

// Moves to the segment's end: the position after the marker plus its length.
void SkipSegment(TStream& stream, int64_t afterMarker)
{
    // The length counts its own two bytes, so the end is afterMarker + length: 200 and 0x0010 give
    // 216. This holds wherever earlier reads left the stream.
    stream.SetPosition(afterMarker);
    const uint16_t length = ReadBigEndianWord(stream);
    stream.SetPosition(afterMarker + length);
}

} // namespace

// Every list exists from construction and the pointers are const, so readers never meet a null
// list.
TMPOIndividualPicture::TMPOIndividualPicture()
    : EXIF(std::make_unique<TExifTiffTagList>()), EXIFAttributes(std::make_unique<TExifAttributesList>()),
      Interoperability(std::make_unique<TInterOperabilityList>()), FujiMakerNotes(std::make_unique<TFujiMakerNotes>()),
      CanonMakerNotes(std::make_unique<TCanonMakerNotes>()), PanasonicMakerNotes(std::make_unique<TPanasonicMakerNotes>()),
      SonyMakerNotes(std::make_unique<TSonyMakerNotes>())
{
}

TMPOIndividualPicture::~TMPOIndividualPicture() = default;

void ReadExifSegment(TStream& stream, TMPOIndividualPicture& picture)
{
    const int64_t afterMarker = stream.Position();
    ReadBigEndianWord(stream);
    // Only the first four bytes are checked here; an APP1 segment that is not Exif is skipped
    // unread.
    if (UpToZero(stream.ReadBytes(4)) == "Exif") {
        stream.SetPosition(afterMarker);
        ReadBigEndianWord(stream);
        // After the four bytes matched, this check passes only when the fifth byte is zero.
        const QByteArray ident = stream.ReadBytes(5);
        if (UpToZero(ident) != "Exif")
            throw EMPOFormatException(QStringLiteral("Exif expected, but %1 found.").arg(QString::fromLatin1(ident)));
        // header is where the TIFF header starts; every directory offset below counts from it.
        stream.Seek(1, TSeekOrigin::soCurrent);
        const int64_t header = stream.Position();
        const QByteArray tiff = stream.ReadBytes(8);
        TEndian endian;
        bool known = true;
        // With an unknown byte order no directory is read, but the segment is still skipped at the
        // end.
        if (tiff.startsWith("II"))
            endian = TEndian::little;
        else if (tiff.startsWith("MM"))
            endian = TEndian::big;
        else
            known = false;
        if (known) {
            uint32_t ifd0 = 0;
            // The offset is copied raw and converted by Conv32 only after Endian is set on the
            // next line; swapping the two lines would convert with the previous byte order.
            std::memcpy(&ifd0, tiff.constData() + 4, 4);
            picture.EXIF->Endian = endian;
            stream.SetPosition(header + int64_t(picture.EXIF->Conv32(ifd0)));
            picture.EXIF->ReadIFDBlock(stream, header);
            // The chain runs IFD0, then the Exif IFD, then the maker note and interoperability
            // directories it points to. Each list gets its byte order before its read.
            if (picture.EXIF->HasExifIFD()) {
                TExifAttributesList& attributes = *picture.EXIFAttributes;
                attributes.Endian = endian;
                stream.SetPosition(header + int64_t(picture.EXIF->ExifIFDOffset().Offset));
                attributes.ReadIFDBlock(stream, header);
                if (attributes.HasMakerNote()) {
                    stream.SetPosition(header + int64_t(attributes.MakerNoteOffset().Offset));
                    ReadMakerNote(stream, header, picture);
                }
                if (attributes.HasInterOperabilityIFD()) {
                    picture.Interoperability->Endian = endian;
                    stream.SetPosition(header + int64_t(attributes.InterOperabilityIFDOffset().Offset));
                    picture.Interoperability->ReadIFDBlock(stream, header);
                }
            }
        }
    }
    // The directory reads jump around, so the position is reset from afterMarker rather than taken
    // from where they stopped.
    SkipSegment(stream, afterMarker);
}

// ---- TMPOInfo

TMPOInfo::TMPOInfo() : FIndexIFD(std::make_unique<TMPOTiffTagList>()) {}

TMPOInfo::~TMPOInfo() = default;

// FCurrentPicture points into FPictures, so it is reset with the list.
void TMPOInfo::Clear()
{
    FEntries.clear();
    FIndexIFD->Clear();
    FAttributeIFDs.clear();
    FPictures.clear();
    FHeaderPositions.clear();
    FHeaderPosition = 0;
    FCurrentPicture = nullptr;
}

// Bounded by the entries actually read, which can be fewer than NumberOfImages when the segment
// had no room for more.
const TMPEntry& TMPOInfo::Entry(int index) const
{
    if (index < 0 || size_t(index) >= FEntries.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FEntries[size_t(index)];
}

// The first picture starts at the scan's start. Others count from the first header: header 100 and
// an offset of 5000 give 5100.
int64_t TMPOInfo::ImageStart(int index) const
{
    const TMPEntry& entry = Entry(index);
    if (index == 0)
        return 0;
    const int64_t first = FHeaderPositions.empty() ? 0 : FHeaderPositions.front();
    return first + int64_t(FIndexIFD->Conv32(entry.IndividualImageOffset));
}

// Inclusive last byte: start 5100 and size 2000 give 7099.
int64_t TMPOInfo::ImageStop(int index) const { return ImageStart(index) + int64_t(ImageSize(index)) - 1; }

uint32_t TMPOInfo::ImageSize(int index) const { return FIndexIFD->Conv32(Entry(index).IndividualImageSize); }

TMPOTiffTagList* TMPOInfo::GetAttributeIFD(int index) const
{
    if (index < 0 || size_t(index) >= FAttributeIFDs.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FAttributeIFDs[size_t(index)].get();
}

// Lines follow the table order, and tags the directory lacks are skipped. Kind 2 appends the unit
// after NumberText8's text.
void TMPOInfo::GetAttributesAsStrings(int index, TStrings& strings) const
{
    const TMPOTiffTagList& ifd = *GetAttributeIFD(index);
    auto dec = [&](uint16_t tag) { return QString::number(ifd.GetValueLong(tag)); };
    auto flt = [&](uint16_t tag) { return FloatToStrInvariant(ifd.GetValueFloat(tag)); };
    struct TLine {
        uint16_t Tag;
        const char* Label;
        int Kind; // 0 decimal, 1 float, 2 number format with a unit
        const char* Unit;
    };
    static constexpr TLine Lines[] = {
        {0xB201, "PanOrientation=", 0, ""}, {0xB202, "PanOverlap_H=", 1, ""},
        {0xB203, "PanOverlap_V=", 1, ""}, {0xB204, "BaseViewpointNum=", 0, ""},
        {0xB205, "ConvergenceAngle=", 2, "\u00B0"}, {0xB206, "BaselineLength=", 2, "m"},
        {0xB207, "VerticalDivergence=", 1, ""}, {0xB208, "AxisDistance_X=", 1, ""},
        {0xB209, "AxisDistance_Y=", 1, ""}, {0xB20A, "AxisDistance_Z=", 1, ""},
        {0xB20B, "YawAngle=", 1, ""}, {0xB20C, "PitchAngle=", 1, ""}, {0xB20D, "RollAngle=", 1, ""},
    };
    for (const TLine& line : Lines) {
        if (!ifd.HasTag(line.Tag))
            continue;
        const QString label = QString::fromLatin1(line.Label);
        if (line.Kind == 0)
            strings.Add(label + dec(line.Tag));
        else if (line.Kind == 1)
            strings.Add(label + flt(line.Tag));
        else
            strings.Add(label + NumberText8(ifd.GetValueFloat(line.Tag)) + QString::fromUtf8(line.Unit));
    }
}

// Later pictures overwrite earlier ones, so the last picture holding a parallax wins.
double TMPOInfo::Parallax() const
{
    double parallax = 0;
    for (const auto& picture : FPictures)
        if (picture->FujiMakerNotes->HasParallax())
            parallax = SRationalFloat(picture->FujiMakerNotes->Parallax());
    return parallax;
}

bool TMPOInfo::ScanForMPF(const QString& fileName)
{
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return ScanForMPF(file);
}

bool TMPOInfo::ScanForMPF(TStream& source)
{
    // A scan never mixes with the results of an earlier one.
    Clear();
    TIEBufferedReadStream stream(source, 8192, true);
    bool found = false;
    uint8_t byte = 0;
    while (stream.Read(&byte, 1) == 1) {
        if (byte != 0xFF)
            continue;
        uint8_t marker = 0;
        if (stream.Read(&marker, 1) != 1)
            break;
        // These codes carry no length field, so scanning just continues with the next byte.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD9)
            continue;
        if (marker == 0xD8) {
            // Exif segments that follow are read into this picture until the next 0xD8.
            FPictures.push_back(std::make_unique<TMPOIndividualPicture>());
            FCurrentPicture = FPictures.back().get();
        } else if (marker == 0xE1) {
            if (FCurrentPicture)
                ReadExifSegment(stream, *FCurrentPicture);
            else
                SkipSegment(stream, stream.Position()); // no picture yet to hold it
        } else if (marker == 0xE2) {
            // ProbeMPF comes first so that it runs even after found is already true.
            found = ProbeMPF(stream) || found;
        } else if (marker == 0xC4 || marker == 0xC8 || marker == 0xCC || (marker >= 0xDA && marker <= 0xE0)
                   || (marker >= 0xE3 && marker <= 0xFE)) {
            // The length includes its two bytes, so 0x0010 skips 14 more; a length below 2 skips
            // nothing.
            const uint16_t length = ReadBigEndianWord(stream);
            stream.Seek(std::max(0, int(length) - 2), TSeekOrigin::soCurrent);
        } else if (marker >= 0xC0 && marker <= 0xCF) {
            // Compressed data follows these codes and is not walked. The scan jumps to the next
            // picture or ends.
            if (!JumpToNextPicture(stream, false))
                break;
        } else if (marker >= 0xD0 && marker <= 0xD7) {
            // Restart codes only jump while the index declares more pictures than attribute
            // directories have been read.
            if (size_t(FAttributeIFDs.size()) < ImageCount() && !JumpToNextPicture(stream, true))
                break;
        } else {
            // Any code not handled above ends the scan with an exception; what was read so far
            // stays.
            throw EMPOFormatException(QStringLiteral("Unknown TIFF Tag %1").arg(QString::number(marker, 16).toUpper()));
        }
    }
    return found;
}

bool TMPOInfo::JumpToNextPicture(TStream& stream, bool atRestart)
{
    // Each multi-picture segment that yields an attribute directory adds one, so k is the index of
    // the next picture.
    const size_t k = FAttributeIFDs.size();
    if (!atRestart && (!FIndexIFD->HasTag(0xB001) || k >= ImageCount()))
        return false;
    if (k >= FEntries.size())
        return false; // the index declared more pictures than its segment held
    const int64_t start = ImageStart(int(k));
    // Only forward jumps are taken, so an offset pointing back cannot make the scan loop.
    if (start <= stream.Position())
        return false;
    stream.SetPosition(start);
    return true;
}

bool TMPOInfo::ProbeMPF(TStream& stream)
{
    // The segment is peeked, reread in full when it is multi-picture, and always skipped from
    // afterMarker.
    const int64_t afterMarker = stream.Position();
    ReadBigEndianWord(stream);
    const bool isMPF = UpToZero(stream.ReadBytes(4)) == "MPF";
    if (isMPF) {
        stream.SetPosition(afterMarker);
        ReadMPFSegment(stream);
    }
    SkipSegment(stream, afterMarker);
    return isMPF;
}

void TMPOInfo::ReadMPFSegment(TStream& stream)
{
    const int64_t afterMarker = stream.Position();
    const uint16_t segmentLength = ReadBigEndianWord(stream);
    const QByteArray ident = stream.ReadBytes(4);
    if (UpToZero(ident) != "MPF")
        throw EMPOFormatException(QStringLiteral("MPF expected, but %1 found.").arg(QString::fromLatin1(ident)));
    // Each segment's header position is kept, but ImageStart counts only from the first.
    FHeaderPosition = stream.Position();
    FHeaderPositions.push_back(FHeaderPosition);
    const QByteArray header = stream.ReadBytes(8);
    if (header.startsWith(QByteArray("\x4D\x4D\x00\x2A", 4)))
        FIndexIFD->Endian = TEndian::big;
    else if (header.startsWith(QByteArray("\x49\x49\x2A\x00", 4)))
        FIndexIFD->Endian = TEndian::little;
    else
        throw EMPOFormatException(QStringLiteral("Header.MPEndian has unknown format."));
    uint32_t first = 0;
    std::memcpy(&first, header.constData() + 4, 4);
    stream.SetPosition(FHeaderPosition + int64_t(FIndexIFD->Conv32(first)));
    // Only the first segment reads the index directory; later segments go straight to their
    // attribute directory.
    if (FIndexIFD->Count() == 0) {
        FIndexIFD->ReadIFDBlock(stream, FHeaderPosition);
        const QString version = FIndexIFD->MPFormatVersion();
        if (version != QStringLiteral("0100"))
            throw EMPOFormatException(QStringLiteral("MPO: Unknown version \"%1\"").arg(version));
        const int64_t entriesAt = FHeaderPosition + int64_t(FIndexIFD->MPEntryOffset().Offset);
        stream.SetPosition(entriesAt);
        FEntries.clear();
        // The file's count is bounded by what the segment (and the stream) can hold.
        const int64_t segmentEnd = std::min(afterMarker + int64_t(segmentLength), stream.Size());
        // The room is counted in 16-byte entries. With a segment end of 1500 and entries at 1050,
        // room is 450 / 16 = 28, so at most 28 entries are read.
        const int64_t room = std::max<int64_t>(0, segmentEnd - entriesAt) / 16;
        const int64_t count = std::min<int64_t>(FIndexIFD->NumberOfImages(), room);
        const QByteArray raw = stream.ReadBytes(count * 16);
        FEntries.resize(size_t(count));
        // Entries stay in stored byte order; the getters convert them with the index's Conv32.
        if (count > 0)
            std::memcpy(FEntries.data(), raw.constData(), size_t(raw.size()));
        // Without a next directory this segment adds no attribute directory, so
        // JumpToNextPicture's k does not grow.
        if (FIndexIFD->OffsetOfNextIFD() == 0)
            return;
        stream.SetPosition(FHeaderPosition + int64_t(FIndexIFD->OffsetOfNextIFD()));
    }
    auto attributes = std::make_unique<TMPOTiffTagList>();
    attributes->Endian = FIndexIFD->Endian;
    FAttributeIFDs.push_back(std::move(attributes));
    FAttributeIFDs.back()->ReadIFDBlock(stream, FHeaderPosition);
}
