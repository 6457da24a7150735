// JPEG and multi-picture (MPO) files: the marker scan, each picture's Exif directories and maker
// notes, the multi-picture index with every picture's byte range, and the stereo attributes.
#pragma once

#include "Backgrounds/MakerNotes.h"
#include "Backgrounds/TiffTagList.h"

#include <QString>
#include <memory>
#include <vector>

// One index entry, 16 bytes kept as stored (the multi-picture byte order).
struct TMPEntry {
    uint32_t IndividualImageAttributes = 0;
    uint32_t IndividualImageSize = 0;
    uint32_t IndividualImageOffset = 0; // from the first picture's multi-picture header; 0 for the first
    uint16_t DependantImage1EntryNumber = 0;
    uint16_t DependantImage2EntryNumber = 0;
};
static_assert(sizeof(TMPEntry) == 16);
using TMPEntryList = std::vector<TMPEntry>;

// The multi-picture index directory and the attribute directories.
class TMPOTiffTagList : public TTiffTagList {
public:
    QString MPFormatVersion() const { return QString::fromLatin1(GetValueAnsiString(0xB000)); }
    uint32_t NumberOfImages() const { return GetValueLong(0xB001); }
    TMPDataPosLen MPEntryOffset() const { return GetValueDataPosLen(0xB002); } // absent: raises
    uint32_t PanOrientation() const { return GetValueLong(0xB201); }
    double PanOverlap_H() const { return GetValueFloat(0xB202); }
    double PanOverlap_V() const { return GetValueFloat(0xB203); }
    uint32_t BaseViewpointNum() const { return GetValueLong(0xB204); }
    void SetBaseViewpointNum(uint32_t value) { SetValueLong(0xB204, value); }
    double ConvergenceAngle() const { return GetValueFloat(0xB205); }
    double BaselineLength() const { return GetValueFloat(0xB206); }
    double VerticalDivergence() const { return GetValueFloat(0xB207); }
    double AxisDistance_X() const { return GetValueFloat(0xB208); }
    double AxisDistance_Y() const { return GetValueFloat(0xB209); }
    double AxisDistance_Z() const { return GetValueFloat(0xB20A); }
    double YawAngle() const { return GetValueFloat(0xB20B); }
    double PitchAngle() const { return GetValueFloat(0xB20C); }
    double RollAngle() const { return GetValueFloat(0xB20D); }
};

// One picture's metadata; owns its lists.
class TMPOIndividualPicture : public TObject {
public:
    TMPOIndividualPicture();
    ~TMPOIndividualPicture() override;

    const std::unique_ptr<TExifTiffTagList> EXIF;
    const std::unique_ptr<TExifAttributesList> EXIFAttributes;
    const std::unique_ptr<TInterOperabilityList> Interoperability;
    const std::unique_ptr<TFujiMakerNotes> FujiMakerNotes;
    const std::unique_ptr<TCanonMakerNotes> CanonMakerNotes;
    const std::unique_ptr<TPanasonicMakerNotes> PanasonicMakerNotes;
    const std::unique_ptr<TSonyMakerNotes> SonyMakerNotes;
};
using TMPOIndividualPictureList = std::vector<std::unique_ptr<TMPOIndividualPicture>>;

// Reads the APP1 segment that follows the marker at the stream's position into picture; the
// stream is left after the segment. Segments other than Exif are skipped.
void ReadExifSegment(TStream& stream, TMPOIndividualPicture& picture);

// The pictures and multi-picture index of one JPEG or MPO file. Reusable: every scan starts
// afresh. Bad data raises EMPOFormatException (or the stream's EReadError); what was read before
// stays until the next scan. One thread at a time.
class TMPOInfo : public TObject {
public:
    TMPOInfo();
    ~TMPOInfo() override;

    void Clear();
    // True when at least one multi-picture segment was read. The scan reads from the stream's
    // position, and all positions it keeps count from there.
    bool ScanForMPF(TStream& stream);
    bool ScanForMPF(const QString& fileName);

    uint32_t ImageCount() const { return FIndexIFD->NumberOfImages(); }
    // Index outside the entries read: EListError.
    int64_t ImageStart(int index) const;
    int64_t ImageStop(int index) const;
    uint32_t ImageSize(int index) const;
    TMPOTiffTagList* GetAttributeIFD(int index) const;
    void GetAttributesAsStrings(int index, TStrings& strings) const;

    TMPOTiffTagList* IndexIFD() const { return FIndexIFD.get(); }
    const TMPOIndividualPictureList& Pictures() const { return FPictures; }
    const TMPEntryList& Entries() const { return FEntries; }
    int AttributeIFDCount() const { return int(FAttributeIFDs.size()); }
    const std::vector<int64_t>& HeaderPositions() const { return FHeaderPositions; }
    // Of the last picture whose Fujifilm notes hold a parallax; 0 when none does.
    double Parallax() const;

private:
    bool ProbeMPF(TStream& stream);
    void ReadMPFSegment(TStream& stream);
    bool JumpToNextPicture(TStream& stream, bool atRestart);
    const TMPEntry& Entry(int index) const;

    TMPEntryList FEntries;
    std::unique_ptr<TMPOTiffTagList> FIndexIFD;
    std::vector<std::unique_ptr<TMPOTiffTagList>> FAttributeIFDs;
    TMPOIndividualPictureList FPictures;
    std::vector<int64_t> FHeaderPositions;
    int64_t FHeaderPosition = 0;
    TMPOIndividualPicture* FCurrentPicture = nullptr;
};
