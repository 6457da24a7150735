/*
 * Keeps owning lists of monitors and their display modes. TKTOrderedMonitorList makes one item per
 * screen from Ui::Screens, named "Monitor N", sorts the items by that number and moves the screen
 * under the main window's centre to the front. TKTDisplayModeList holds modes ordered by width,
 * height, depth and refresh rate. Its FindOptimumDisplayMode sorts the list, picks the closest
 * size, then narrows by depth and then by rate. TKTMonitor folds its modes into one entry per
 * size, and TKTMonitors finds a monitor by device name or by a point inside its rectangle. Index
 * accessors throw EListError for an index out of range.
 */
#include "Compat/WinApi/Monitors.h"

#include "Platform/Ui/Screens.h"

#include <algorithm>
#include <climits>

namespace {
[[noreturn]] void IndexError(int index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// Strict weak order by width, then height, then depth, then rate; Left, Top, Flags and ColorDepths
// play no part, so ModeEqual treats modes that differ only there as duplicates.
bool ModeLess(const TKTDisplayMode& a, const TKTDisplayMode& b)
{
    if (a.Width != b.Width) return a.Width < b.Width;
    if (a.Height != b.Height) return a.Height < b.Height;
    if (a.Bits != b.Bits) return a.Bits < b.Bits;
    return a.Frequency < b.Frequency;
}

bool ModeEqual(const TKTDisplayMode& a, const TKTDisplayMode& b) { return !ModeLess(a, b) && !ModeLess(b, a); }

// The number after "Monitor " (-1 when the name holds none), so that names sort by number.
qint64 MonitorNumber(const QString& name)
{
    // Only the trailing run of digits counts, so "Monitor 2" gets 2 and sorts before "Monitor 10".
    // A name with no trailing digits, or with digits too large for qint64, gives -1 because
    // toLongLong fails.
    qsizetype i = name.size();
    while (i > 0 && name.at(i - 1).isDigit())
        --i;
    bool ok = false;
    const qint64 n = name.mid(i).toLongLong(&ok);
    return ok ? n : -1;
}
} // namespace

// Only A-Z are folded to lower case; every other character, accented letters included, must match
// exactly. Strings of different lengths never match.
bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a.at(i).unicode()) != lower(b.at(i).unicode()))
            return false;
    return true;
}

TKTOrderedMonitorItem::TKTOrderedMonitorItem(int screenMonitorNum, const RECT& bounds)
    : FScreenMonitorNum(screenMonitorNum), FDeviceName(QStringLiteral("Monitor %1").arg(screenMonitorNum)), FRect(bounds)
{
}

bool TKTOrderedMonitorItemComparer::operator()(const TKTOrderedMonitorItem& a, const TKTOrderedMonitorItem& b) const
{
    const qint64 na = MonitorNumber(a.DeviceName()), nb = MonitorNumber(b.DeviceName());
    if (na != nb)
        return na < nb;
    // The case-insensitive text decides only between names with the same number, including two
    // names with no number (both -1).
    return a.DeviceName().compare(b.DeviceName(), Qt::CaseInsensitive) < 0;
}

void TKTOrderedMonitorList::Initialize()
{
    FItems.clear();
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    // Each screen's index becomes its monitor number. The stable sort below puts the items in
    // ascending number order whatever order they were added in.
    for (int i = int(screens.size()) - 1; i >= 0; --i) {
        const QRect& b = screens[size_t(i)].Bounds;
        RECT r;
        r.left = b.left();
        r.top = b.top();
        // right and bottom are exclusive: left 0 and width 1920 give right 1920.
        r.right = b.left() + b.width();
        r.bottom = b.top() + b.height();
        FItems.push_back(std::make_unique<TKTOrderedMonitorItem>(i, r));
    }
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return TKTOrderedMonitorItemComparer()(*a, *b); });
    const std::optional<QRect> main = Ui::MainWindowBounds();
    if (!main)
        return;
    // The screen holding the window's centre goes to the front and the rest keep their order. With
    // three screens and the window on screen 2, the order becomes 2, 0, 1. If no item has that
    // number, nothing moves.
    const int mainScreen = Ui::ScreenIndexAt(main->center());
    for (size_t pos = 0; pos < FItems.size(); ++pos)
        if (FItems[pos]->ScreenMonitorNum() == mainScreen) {
            std::unique_ptr<TKTOrderedMonitorItem> item = std::move(FItems[pos]);
            FItems.erase(FItems.begin() + pos);
            FItems.insert(FItems.begin(), std::move(item));
            break;
        }
}

TKTOrderedMonitorItem* TKTOrderedMonitorList::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[size_t(index)].get();
}

TKTOrderedMonitorItem* TKTOrderedMonitorList::FindMonitorByDeviceName(const QString& name) const
{
    for (const auto& item : FItems)
        if (SameTextAscii(item->DeviceName(), name))
            return item.get();
    return nullptr;
}

TKTDisplayMode::TKTDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency, uint32_t flags)
    : Bits(bits), Width(width), Height(height), Flags(flags), Frequency(frequency)
{
    // Only depths below 256 are recorded in ColorDepths; a larger depth leaves it empty.
    if (bits < 256)
        ColorDepths.set(bits);
}

void TKTDisplayMode::Assign(const TPersistent* source)
{
    const auto* mode = dynamic_cast<const TKTDisplayMode*>(source);
    if (!mode) {
        // A source that is not a display mode is handed to the base class.
        TPersistent::Assign(source);
        return;
    }
    Left = mode->Left;
    Top = mode->Top;
    Width = mode->Width;
    Height = mode->Height;
    Bits = mode->Bits;
    Flags = mode->Flags;
    Frequency = mode->Frequency;
    ColorDepths = mode->ColorDepths;
}

QString TKTDisplayMode::Description() const
{
    // Gives text such as "1920×1080 32 60Hz"; flag bit 1 adds a grayscale tag and bit 2 an
    // interlaced tag.
    QString s = QStringLiteral("%1\u00D7%2 %3 %4Hz").arg(Width).arg(Height).arg(Bits).arg(Frequency);
    if (Flags & 1)
        s += QStringLiteral(" [GRAYSCALE]");
    if (Flags & 2)
        s += QStringLiteral(" [INTERLACED]");
    return s;
}

TKTDisplayMode* TKTDisplayModeList::Add(std::unique_ptr<TKTDisplayMode> mode)
{
    FItems.push_back(std::move(mode));
    return FItems.back().get();
}

TKTDisplayMode* TKTDisplayModeList::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[size_t(index)].get();
}

void TKTDisplayModeList::Delete(int index)
{
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems.erase(FItems.begin() + index);
}

void TKTDisplayModeList::Sort()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return ModeLess(*a, *b); });
}

int TKTDisplayModeList::FindOptimumDisplayMode(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency)
{
    if (FItems.empty())
        return -1;
    // Sorting here reorders the list itself, so the returned index refers to the sorted order. The
    // sort also makes candidates.front() the lowest value in narrow.
    Sort();
    uint32_t w = width, h = height;
    // A depth of 0 asks for 32 bits. A rate of 0 becomes INT_MAX, so narrow keeps the highest rate
    // there is.
    const uint32_t b = bits ? bits : 32;
    const uint32_t f = frequency ? frequency : uint32_t(INT_MAX);
    auto candidatesOf = [&](uint32_t cw, uint32_t ch) {
        std::vector<int> c;
        for (int i = 0; i < Count(); ++i)
            if (FItems[size_t(i)]->Width == cw && FItems[size_t(i)]->Height == ch)
                c.push_back(i);
        return c;
    };
    std::vector<int> candidates = candidatesOf(w, h);
    if (candidates.empty()) {
        // With no exact size, the last sorted mode that is narrower, or equally wide and lower, is
        // taken; if none is, pick stays 0, the smallest mode. With 800×600, 1024×768 and 1280×1024
        // and a wish of 1100×800, the pick is 1024×768.
        int pick = 0;
        for (int i = 0; i < Count(); ++i) {
            const auto& m = *FItems[size_t(i)];
            if (m.Width < w || (m.Width == w && m.Height < h))
                pick = i;
        }
        w = FItems[size_t(pick)]->Width;
        h = FItems[size_t(pick)]->Height;
        candidates = candidatesOf(w, h);
    }
    // Keeps the candidates whose value equals the wish, or else the highest below it, or else
    // the lowest one there is.
    auto narrow = [&](uint32_t wish, uint32_t TKTDisplayMode::*field) {
        bool exact = false;
        bool below = false;
        uint32_t best = 0;
        for (int i : candidates) {
            const uint32_t v = FItems[size_t(i)].get()->*field;
            if (v == wish)
                exact = true;
            else if (v < wish && (!below || v > best)) {
                below = true;
                best = v;
            }
        }
        // Example with rates 60 and 75: a wish of 70 keeps 60, a wish of 50 keeps 60 as the
        // lowest, and a wish of 0 keeps 75.
        const uint32_t chosen = exact ? wish : below ? best : FItems[size_t(candidates.front())].get()->*field;
        std::vector<int> kept;
        for (int i : candidates)
            if (FItems[size_t(i)].get()->*field == chosen)
                kept.push_back(i);
        RtlAssert(!kept.empty());
        candidates = std::move(kept);
    };
    narrow(b, &TKTDisplayMode::Bits);
    narrow(f, &TKTDisplayMode::Frequency);
    // The kept candidates match in width, height, depth and rate, so taking the last one picks the
    // final duplicate.
    return candidates.back();
}

void TKTMonitor::RefreshDisplayModes()
{
    FDisplayModes.Clear();
    if (FDeviceName.isEmpty())
        return;
    // No device modes can be enumerated here; the rules stay for a list that has some.
    FDisplayModes.Sort();
    // The loop walks backwards, so deleting item i never shifts the items still to be compared.
    // After the sort, equal modes are adjacent, and each run shrinks to its last member.
    for (int i = FDisplayModes.Count() - 2; i >= 0; --i)
        if (ModeEqual(*FDisplayModes.Items(i), *FDisplayModes.Items(i + 1)))
            FDisplayModes.Delete(i);
}

QString TKTMonitor::Description() const
{
    QString s = FDeviceString;
    if (!FMonitorName.isEmpty())
        s += QStringLiteral(" - ") + FMonitorName;
    if (FPrimary) s += QStringLiteral(" [PRIMARY]");
    if (FAttached) s += QStringLiteral(" [ATTACHED]");
    // The tags follow the monitor's flag fields in a fixed order after the device string and the
    // optional monitor name.
    if (FMultiDriver) s += QStringLiteral("[MULTI]");
    if (FMirroringDriver) s += QStringLiteral(" [PSEUDO]");
    if (FVGACompatible) s += QStringLiteral(" [VGA]");
    if (FRemovable) s += QStringLiteral(" [REMOVABLE]");
    if (FModesPruned) s += QStringLiteral(" [MODESPRUNED]");
    if (FRemote) s += QStringLiteral(" [REMOTE]");
    if (FDisconnect) s += QStringLiteral(" [DISCONNECT]");
    return s;
}

TKTDisplayModeList& TKTMonitor::Resolutions()
{
    // The list is rebuilt on every call, and the reference returned is that same member.
    // Consecutive modes of one size merge into the first of them, whose ColorDepths gains each
    // further depth below 256: 1024×768 at 16 and 32 bits becomes one entry with both depths. Only
    // neighbouring modes merge, so this relies on the size order that Sort gives.
    FFilteredResolutions.Clear();
    for (int i = 0; i < FDisplayModes.Count(); ++i) {
        const TKTDisplayMode& m = *FDisplayModes.Items(i);
        TKTDisplayMode* last = FFilteredResolutions.Last();
        if (last && last->Width == m.Width && last->Height == m.Height) {
            if (m.Bits < 256)
                last->ColorDepths.set(m.Bits);
        } else {
            FFilteredResolutions.Add(std::make_unique<TKTDisplayMode>(m));
        }
    }
    return FFilteredResolutions;
}

const TEDIDData& TKTMonitor::EDIDData()
{
    // Made empty on first use; later calls return the same object.
    if (!FEDIDData)
        FEDIDData = std::make_unique<TEDIDData>();
    return *FEDIDData;
}

bool TKTMonitor::SetResolution(uint32_t width, uint32_t height, uint32_t bits, uint32_t frequency)
{
    FDisplayModes.FindOptimumDisplayMode(width, height, bits, frequency);
    return false;
}

bool TKTMonitor::SetResolution(const TKTDisplayMode& mode, bool ignoreFrequency)
{
    // ignoreFrequency passes 0, which FindOptimumDisplayMode reads as a wish for the highest rate.
    return SetResolution(mode.Width, mode.Height, mode.Bits, ignoreFrequency ? 0 : mode.Frequency);
}

TKTMonitor* TKTMonitorList::Add(std::unique_ptr<TKTMonitor> monitor)
{
    FItems.push_back(std::move(monitor));
    return FItems.back().get();
}

TKTMonitor* TKTMonitorList::Items(int index) const
{
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[size_t(index)].get();
}

int TKTMonitorList::IndexOf(const TKTMonitor* monitor) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == monitor)
            return i;
    return -1;
}

void TKTMonitorList::Insert(int index, std::unique_ptr<TKTMonitor> monitor)
{
    // index may equal Count, which appends.
    if (index < 0 || index > Count())
        IndexError(index);
    FItems.insert(FItems.begin() + index, std::move(monitor));
}

// Hands ownership back to the caller; a monitor not in the list gives nullptr and leaves the list
// unchanged.
std::unique_ptr<TKTMonitor> TKTMonitorList::Extract(TKTMonitor* monitor)
{
    const int i = IndexOf(monitor);
    if (i < 0)
        return nullptr;
    std::unique_ptr<TKTMonitor> out = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    return out;
}

// Destroys the monitor and answers the position it had, or -1 when it was not listed.
int TKTMonitorList::Remove(TKTMonitor* monitor)
{
    const int i = IndexOf(monitor);
    if (i >= 0)
        FItems.erase(FItems.begin() + i);
    return i;
}

// Exact, case-sensitive match, searched from the end, so the last of any duplicates wins;
// FindMonitorByDeviceName below folds ASCII case and returns the first match.
int TKTMonitors::FindMonitor(const QString& deviceName) const
{
    for (int i = Count() - 1; i >= 0; --i)
        if (FMonitors.Items(i)->DeviceName() == deviceName)
            return i;
    return -1;
}

TKTMonitor* TKTMonitors::FindMonitorByDeviceName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(FMonitors.Items(i)->DeviceName(), name))
            return FMonitors.Items(i);
    return nullptr;
}

TKTMonitor* TKTMonitors::MonitorFromPoint(const POINT& point) const
{
    for (int i = 0; i < Count(); ++i) {
        TKTMonitor* m = FMonitors.Items(i);
        TKTDisplayMode& d = m->DisplayMode();
        // The sums are taken in 64 bits so that Left plus Width cannot overflow. The rectangle is
        // half-open: with Left 1920 and Width 1920, x 3840 is outside. Where rectangles overlap,
        // the first monitor wins.
        const int64_t right = int64_t(d.Left) + d.Width, bottom = int64_t(d.Top) + d.Height;
        if (point.x >= d.Left && point.x < right && point.y >= d.Top && point.y < bottom)
            return m;
    }
    return nullptr;
}
