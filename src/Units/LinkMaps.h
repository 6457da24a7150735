// Link maps of the linker and crash-log symbolication: turns code addresses into the names of
// public symbols (and source lines) read from a map file, and merges those names into crash
// reports and debug logs. Diagnostic tooling; one object per caller and thread. Malformed
// numbers raise EConvertError, a segment out of sequence EAssertionFailed, an entry of an unknown
// segment EListError; a map that fails to load leaves the object as it was.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Streams.h" // EFOpenError, EFCreateError

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TQVMapAddressItem : public TObject {
public:
    TQVMapAddressItem(const QString& name, uint32_t offset) : FName(name), FOffset(offset) {}
    const QString& Name() const { return FName; }
    uint32_t Offset() const { return FOffset; }

private:
    QString FName;     // the public symbol's full name
    uint32_t FOffset;  // within its segment
};

class TQVMapLineNumberItem : public TObject {
public:
    TQVMapLineNumberItem(const QString& unitName, int lineNr, uint32_t offset)
        : FUnitName(unitName), FLineNr(lineNr), FOffset(offset) {}
    const QString& UnitName() const { return FUnitName; }
    int LineNr() const { return FLineNr; }
    uint32_t Offset() const { return FOffset; }

private:
    QString FUnitName;
    int FLineNr;
    uint32_t FOffset;
};

// Orders items by offset (the comparers the segment sorts with).
struct TQVSortMapAddressItem {
    bool operator()(const std::unique_ptr<TQVMapAddressItem>& a, const std::unique_ptr<TQVMapAddressItem>& b) const
    {
        return a->Offset() < b->Offset();
    }
};
struct TQVSortMapLineNumberItem {
    bool operator()(const std::unique_ptr<TQVMapLineNumberItem>& a,
                    const std::unique_ptr<TQVMapLineNumberItem>& b) const
    {
        return a->Offset() < b->Offset();
    }
};

// One segment of the map with its symbols and line numbers (both owned, sorted by offset once
// the map is loaded).
class TQVMapSegmentType : public TObject {
public:
    TQVMapSegmentType(const QString& name, const QString& nameOfClass, uint32_t offset, uint32_t length)
        : FName(name), FNameOfClass(nameOfClass), FOffset(offset), FLength(length) {}
    const QString& Name() const { return FName; }
    const QString& NameOfClass() const { return FNameOfClass; }
    uint32_t Offset() const { return FOffset; }
    uint32_t Length() const { return FLength; }
    const std::vector<std::unique_ptr<TQVMapAddressItem>>& Addresses() const { return FAddresses; }
    const std::vector<std::unique_ptr<TQVMapLineNumberItem>>& LineNumbers() const { return FLineNumbers; }

    // Start ≤ address ≤ start + length.
    bool Contains(uint64_t address) const;
    // Index of the symbol holding the address (the last one past the end), or -1.
    int Find(uint64_t address) const;
    // Index of the line-number entry holding the address, or -1.
    int FindLineNumber(uint64_t address) const;

    void AddAddress(const QString& name, uint32_t offset);
    void AddLineNumber(const QString& unitName, int lineNr, uint32_t offset);
    void Sort();

private:
    QString FName;
    QString FNameOfClass;
    uint32_t FOffset;
    uint32_t FLength;
    std::vector<std::unique_ptr<TQVMapAddressItem>> FAddresses;
    std::vector<std::unique_ptr<TQVMapLineNumberItem>> FLineNumbers;
};

class TQVGenericMapFile : public TObject {
public:
    virtual void LoadFromFile(const QString& fileName) = 0;
};

// A map in the Windows-style linker format. Entry 0 of SegmentTypes is a default segment;
// segment number n of the map is entry n.
class TQVMapFile : public TQVGenericMapFile {
public:
    TQVMapFile();
    void LoadFromFile(const QString& fileName) override;
    void LoadFromString(const QString& text);
    const std::vector<std::unique_ptr<TQVMapSegmentType>>& SegmentTypes() const { return FSegmentTypes; }

    // The public symbol holding the address, or an empty text.
    QString GetFunctionName(uint64_t address) const;
    // The name, then " [line]" when a line entry holds the address, then " + $distance" (hex)
    // when the address is not the line's first.
    QString GetFunctionNameWithLineNr(uint64_t address) const;
    // Segment start plus offset of the last symbol of that name (case ignored); 0 when none.
    uint64_t GetAddress(const QString& functionName) const;

private:
    const TQVMapSegmentType* SegmentOf(uint64_t address) const;

    QString FCurrentUnitName;
    std::vector<std::unique_ptr<TQVMapSegmentType>> FSegmentTypes;
};

// The map of the Apple linker: its sections are recognised, no symbols are kept, so a map of
// this kind answers no lookups.
class TQVMapFileMacOS64 : public TQVGenericMapFile {
public:
    enum TSection { msNone, msObjectFiles, msSections, msSymbols, msDeadStrippedSymbols };
    void LoadFromFile(const QString& fileName) override;
    // The sections met in the last file, in file order.
    const std::vector<TSection>& SectionsSeen() const { return FSectionsSeen; }

private:
    std::vector<TSection> FSectionsSeen;
};

// A crash report (or debug log) as lines, and the merges that add symbol names to it.
class TQVOSXCrashLog : public TObject {
public:
    QStringList& CrashReport() { return FCrashReport; }
    void LoadFromFile(const QString& fileName);
    void LoadFromString(const QString& text);
    void SaveToFile(const QString& fileName) const;

    // Stack frames ("n  image  0xADDRESS …" inside a "Thread " listing) get the function name
    // and line of their address.
    void MergeWithMapFile(const TQVMapFile& mapFile);
    // Inside a listing, "[0x…]" addresses below 2^32 get their function name appended.
    void MergeDeadlockWithMapFile(const TQVMapFile& mapFile);
    // Keeps the "Breakpoint Expression EAX,h: $…" lines, numbered, with their function names.
    void MergeWithStartUpDebug(const TQVMapFile& mapFile);
    // Lines naming TMethodImplementationIntercept get the function of the address in columns 52–59.
    void MergeWithLogFile(const TQVMapFile& mapFile);

private:
    QStringList FCrashReport;
    const TQVMapFile* FMapFile = nullptr; // the map in use during a merge
};
