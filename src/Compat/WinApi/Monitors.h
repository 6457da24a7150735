// The displays for choosing output screens: the ordered monitor list (the displays the platform
// reports, main window's display first) and the display-device model, which has no enumeration
// on this platform and stays empty. Main thread only.
#pragma once

#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <bitset>
#include <functional>
#include <memory>
#include <vector>

// One display of the ordered list.
class TKTOrderedMonitorItem : public TObject {
public:
    TKTOrderedMonitorItem(int screenMonitorNum, const RECT& bounds);
    int ScreenMonitorNum() const { return FScreenMonitorNum; }
    const QString& DeviceName() const { return FDeviceName; }
    uintptr_t DeviceHandle() const { return FDeviceHandle; }
    const RECT& BoundsRect() const { return FRect; }

private:
    int FScreenMonitorNum;
    QString FDeviceName;       // "Monitor " and the index
    uintptr_t FDeviceHandle = 0;
    RECT FRect;
};

// The displays ordered by their number, the one that holds the main window first. Owns its items.
class TKTOrderedMonitorList : public TObject {
public:
    void Initialize();
    int Count() const { return int(FItems.size()); }
    TKTOrderedMonitorItem* Items(int index) const;   // EListError outside the list
    // First item whose name equals name without regard to ASCII case; nil when none.
    TKTOrderedMonitorItem* FindMonitorByDeviceName(const QString& name) const;

private:
    std::vector<std::unique_ptr<TKTOrderedMonitorItem>> FItems;
};

// Whether two names are equal without regard to ASCII letter case (other letters must match).
bool SameTextAscii(const QString& a, const QString& b);

// The order of the list: by the number in the names ("Monitor 2" before "Monitor 10").
struct TKTOrderedMonitorItemComparer {
    bool operator()(const TKTOrderedMonitorItem& a, const TKTOrderedMonitorItem& b) const;
};

using TMonitorColorDepths = std::bitset<256>;

class TKTDisplayMode : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TKTDisplayMode>(); }
    TKTDisplayMode() = default;
    TKTDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency, uint32_t flags = 0);
    explicit TKTDisplayMode(const TKTDisplayMode& source) : TPersistent() { Assign(&source); }
    // From another display mode: position, size, bits, flags, frequency and depths; other
    // sources go to the persistent object's Assign.
    void Assign(const TPersistent* source) override;
    QString Description() const;

    TMonitorColorDepths ColorDepths;
    uint32_t Bits = 0, Width = 0, Height = 0, Flags = 0, Frequency = 0;
    int32_t Top = 0, Left = 0;
};

// Owning list of display modes.
class TKTDisplayModeList : public TObject {
public:
    TKTDisplayMode* Add(std::unique_ptr<TKTDisplayMode> mode);
    int Count() const { return int(FItems.size()); }
    TKTDisplayMode* Items(int index) const;
    TKTDisplayMode* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // Ascending by width, height, bits per pixel, frequency.
    void Sort();
    // The mode closest to the wish (see the display settings); -1 for an empty list.
    int FindOptimumDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency);

private:
    std::vector<std::unique_ptr<TKTDisplayMode>> FItems;
};

// EDID data of a monitor; nothing can be read here, so every field stays zero.
struct TEDIDData {
    uint8_t EdidVersionMinor = 0, EdidVersionMajor = 0, MonitorWidthCM = 0, MonitorHeightCM = 0;
    int32_t MonitorWidthMM = 0, MonitorHeightMM = 0, YearOfManufacture = 0;
    bool Projector = false, ValidData = false;
    QString MonitorName;
    uint32_t Serial = 0;
    uint16_t ManufacturerID = 0;
};

// A display device of the device model. None is ever made by the enumeration on this platform;
// tests build them to exercise the mode rules.
class TKTMonitor : public TObject {
public:
    TKTMonitor() = default;
    void Refresh() { FMonitorName.clear(); }
    void RefreshDisplayModes();
    QString Description() const;
    TKTDisplayModeList& Resolutions();
    TKTDisplayModeList& DisplayModes() { return FDisplayModes; }
    TKTDisplayMode& DisplayMode() { return FCurrentDisplayMode; }
    const QString& MonitorName() const { return FMonitorName; }
    const QString& MonitorDeviceInterfaceName() const { return FDeviceInterfaceName; }
    const TEDIDData& EDIDData();
    // No mode is changed on this platform: always false.
    bool SetResolution(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency);
    bool SetResolution(const TKTDisplayMode& mode, bool ignoreFrequency);

    int FDispNum = 0;
    QString FDeviceName, FDeviceInterfaceName, FDeviceString, FMonitorName, FDeviceKey;
    bool FAttached = false, FMultiDriver = false, FPrimary = false, FMirroringDriver = false, FVGACompatible = false,
         FRemovable = false, FDisconnect = false, FRemote = false, FModesPruned = false;
    const QString& DeviceName() const { return FDeviceName; }
    const QString& DeviceString() const { return FDeviceString; }
    const QString& DeviceKey() const { return FDeviceKey; }
    bool Primary() const { return FPrimary; }
    bool PseudeDevice() const { return FMirroringDriver; }   // a mirroring driver
    // Refreshes the device first, as the state is read from the system each time.
    bool Attached()
    {
        Refresh();
        return FAttached;
    }
    void SetAttached(bool) {}   // the state is the system's: writing changes nothing

private:
    TKTDisplayModeList FDisplayModes;
    TKTDisplayModeList FFilteredResolutions;
    TKTDisplayMode FCurrentDisplayMode;
    TKTDisplayMode FRegistryDisplayMode;
    std::unique_ptr<TEDIDData> FEDIDData;
};

// Owning list of display devices. Positions outside the list raise EListError.
class TKTMonitorList : public TObject {
public:
    TKTMonitor* Add(std::unique_ptr<TKTMonitor> monitor);
    int Count() const { return int(FItems.size()); }
    TKTMonitor* Items(int index) const;
    TKTMonitor* First() const { return Items(0); }
    TKTMonitor* Last() const { return Items(Count() - 1); }
    int IndexOf(const TKTMonitor* monitor) const;                // -1 when not in the list
    void Insert(int index, std::unique_ptr<TKTMonitor> monitor); // 0..Count
    std::unique_ptr<TKTMonitor> Extract(TKTMonitor* monitor);    // out of the list, not freed; nil when absent
    int Remove(TKTMonitor* monitor);                             // frees it; its former position or -1
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TKTMonitor>> FItems;
};

// The display-device model. Refresh finds no device on this platform, so the list stays empty.
class TKTMonitors : public TObject {
public:
    TKTMonitors() { Refresh(); }
    void Refresh() { FMonitors.Clear(); }
    int Count() const { return FMonitors.Count(); }
    TKTMonitor* Monitors(int index) const { return FMonitors.Items(index); }   // EListError outside the list
    int FindMonitor(const QString& deviceName) const;
    TKTMonitor* FindMonitorByDeviceName(const QString& name) const;
    TKTMonitor* MonitorFromPoint(const POINT& point) const;
    // Stored only: no display-change notification exists here.
    std::function<void(TObject*)> OnDisplayChange;
    // For tests of the look-ups.
    void AddForTesting(std::unique_ptr<TKTMonitor> monitor) { FMonitors.Add(std::move(monitor)); }

private:
    TKTMonitorList FMonitors;
};
