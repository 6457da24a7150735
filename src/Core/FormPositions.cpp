/*
 * Keeps the size, place and window state of windows by name in a collection of TFormPositionItem
 * entries, and puts them back. SaveForm reads a window through IFormGeometry: its Bounds, or for
 * layer forms its native frame, pixel density and zoom state. RestoreForm applies every entry of
 * that name: it sets the window state, scales the stored rectangle by the recorded DPI against the
 * current one, and limits it to the monitor from RestoreMonitorRect. A window left without a
 * usable rectangle, or not maximised, is centred on that monitor. Names are compared with
 * AnsiCompareText, without regard to case.
 */
#include "Core/FormPositions.h"

#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/Screens.h"

#include <algorithm>
#include <cmath>

namespace {

// A window may stand this far beyond the monitor's left and right edges (its frame's shadow).
constexpr int HorizontalSlack = 20;
// Stored coordinates beyond this are far off any monitor; keeping within it, no sum overflows.
constexpr double CoordinateLimit = double(1 << 29);

bool SameFormName(const QString& a, const QString& b) { return AnsiCompareText(a, b) == 0; }

// The stored rectangle, scaled by numerator / denominator. The four numbers come from the settings
// file and may be anything 32 bits hold: the edges are computed in floating point and kept within
// CoordinateLimit.
QRect StoredRect(const TFormPositionItem& item, int numerator, int denominator)
{
    // Callers pass a denominator of 1 or a positive ppi, so it is never zero. Right and bottom are
    // summed in double, so Left + Width cannot overflow int32. Clamping to ±2^29 keeps right −
    // left within int. Example: Left 100, DPI 144, ppi 96 gives scale 1.5 and a left edge of 150.
    const double scale = double(numerator) / denominator;
    auto edge = [scale](double value) { return std::clamp(std::round(value * scale), -CoordinateLimit, CoordinateLimit); };
    const double left = edge(item.Left), top = edge(item.Top);
    const double right = edge(double(item.Left) + item.Width), bottom = edge(double(item.Top) + item.Height);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

// Integer halves; a window wider than the monitor starts before its left edge, e.g. width 2000 on
// a 1920-wide monitor at 0 gives left −40.
void CentreOn(IFormGeometry& form, const QRect& monitor)
{
    const QRect bounds = form.Bounds();
    form.SetFormPosition(monitor.left() + (monitor.width() - bounds.width()) / 2,
                         monitor.top() + (monitor.height() - bounds.height()) / 2);
}

} // namespace

// Built on first use and shared; the order of the names follows TWindowState.
const TEnumNames& WindowStateNames()
{
    static const TEnumNames names(QStringLiteral("TWindowState"),
                                  {QStringLiteral("wsNormal"), QStringLiteral("wsMinimized"), QStringLiteral("wsMaximized")});
    return names;
}

void TFormPositionItem::DeclareProperties(TPropertyList& p)
{
    p.String("FormName", &TFormPositionItem::FormName);
    p.Integer("Left", &TFormPositionItem::Left);
    p.Integer("Top", &TFormPositionItem::Top);
    p.Integer("Width", &TFormPositionItem::Width);
    p.Integer("Height", &TFormPositionItem::Height);
    p.Enum("WindowState", &TFormPositionItem::WindowState, WindowStateNames());
    p.Integer("DPI", &TFormPositionItem::DPI);
}

// Copies all seven fields from another TFormPositionItem; any other source goes to the base class.
void TFormPositionItem::Assign(const TPersistent* source)
{
    if (auto* item = dynamic_cast<const TFormPositionItem*>(source)) {
        FormName = item->FormName;
        Left = item->Left;
        Top = item->Top;
        Width = item->Width;
        Height = item->Height;
        WindowState = item->WindowState;
        DPI = item->DPI;
        return;
    }
    inherited::Assign(source);
}

// The collection creates TFormPositionItem entries, which the static_casts in Add and GetItem rely
// on.
TFormPositionStorage::TFormPositionStorage() : TCollection(ClassOf<TFormPositionItem>()) {}

TFormPositionItem* TFormPositionStorage::Add() { return static_cast<TFormPositionItem*>(TCollection::Add()); }

TFormPositionItem* TFormPositionStorage::GetItem(int index) const
{
    return static_cast<TFormPositionItem*>(Items(index));
}

void TFormPositionStorage::SetItem(int index, const TFormPositionItem* value) { GetItem(index)->Assign(value); }

QString TFormPositionStorage::NameOf(const IFormGeometry& form, const QString& name)
{
    return name.isEmpty() ? form.FormClassName() : name;
}

// The search runs backwards, so of several entries with the name only the last is updated. For
// other windows only the rectangle is written, and DPI and WindowState keep their old values (0
// and wsNormal in a new entry). A minimised layer form is saved as wsNormal.
void TFormPositionStorage::SaveForm(const IFormGeometry& form, const QString& name)
{
    const QString formName = NameOf(form, name);
    TFormPositionItem* item = nullptr;
    for (int i = Count() - 1; i >= 0 && !item; --i)
        if (SameFormName(GetItem(i)->FormName, formName))
            item = GetItem(i);
    if (!item)
        item = Add();
    item->FormName = formName;
    QRect r = form.Bounds();
    if (form.IsLayerForm()) {
        item->DPI = form.PixelsPerInch();
        r = form.NativeFrame();
        item->WindowState = form.IsZoomed() ? wsMaximized : wsNormal;
    }
    item->Left = r.left();
    item->Top = r.top();
    item->Width = r.width();
    item->Height = r.height();
}

// The index from ScreenIndexAt is checked against the screen list before use, since the main
// window's centre may lie on no monitor.
QRect TFormPositionStorage::RestoreMonitorRect()
{
    const std::vector<Ui::TScreenInfo> screens = Ui::Screens();
    if (const std::optional<QRect> main = Ui::MainWindowBounds()) {
        const int index = Ui::ScreenIndexAt(main->center());
        if (index >= 0 && size_t(index) < screens.size())
            return screens[size_t(index)].Bounds;
    }
    for (const Ui::TScreenInfo& screen : screens)
        if (screen.Primary)
            return screen.Bounds;
    return screens.empty() ? QRect(0, 0, 1024, 768) : screens.front().Bounds;
}

// Example: monitor (1920, 0, 1920×1080) and stored (0, 100, 800×600) give width 800, minLeft 1900,
// maxLeft 3060, and so left 1900, top 100. A stored width of 3000 is cut to 1960, and left becomes
// 1900. The std::max calls keep each upper bound at or above its lower one, as std::clamp
// requires.
QRect TFormPositionStorage::LimitToMonitor(const QRect& stored, const QRect& monitor)
{
    if (stored.width() <= 0 || stored.height() <= 0)
        return {};
    // Measured within the monitor's own rectangle, so that a window restored on a monitor that
    // does not start at the desktop's origin keeps its size. The size is kept as far as the
    // monitor allows; the place is moved into the monitor.
    const int width = std::min(stored.width(), monitor.width() + 2 * HorizontalSlack);
    const int height = std::min(stored.height(), monitor.height());
    const int minLeft = monitor.left() - HorizontalSlack;
    const int maxLeft = std::max(minLeft, monitor.left() + monitor.width() + HorizontalSlack - width);
    const int left = std::clamp(stored.left(), minLeft, maxLeft);
    const int maxTop = std::max(monitor.top(), monitor.top() + monitor.height() - height);
    const int top = std::clamp(stored.top(), monitor.top(), maxTop);
    return QRect(left, top, width, height);
}

// Matching entries are applied in collection order, so a later one overrides an earlier one.
// Scaling applies only when a DPI was recorded, the form is a layer form and its ppi is positive.
void TFormPositionStorage::RestoreForm(IFormGeometry& form, const QString& name) const
{
    const QString formName = NameOf(form, name);
    const QRect monitor = RestoreMonitorRect();
    for (int i = 0; i < Count(); ++i) {
        const TFormPositionItem* item = GetItem(i);
        if (!SameFormName(item->FormName, formName))
            continue;
        form.SetWindowState(item->WindowState);
        const int ppi = form.PixelsPerInch();
        const bool scaled = item->DPI != 0 && form.IsLayerForm() && ppi > 0;
        QRect r = LimitToMonitor(StoredRect(*item, scaled ? item->DPI : 1, scaled ? ppi : 1), monitor);
        // Empty when the stored width or height is not positive, since LimitToMonitor returns an
        // empty rectangle then.
        if (r.isEmpty())
            CentreOn(form, monitor);
        else if (form.IsLayerForm())
            form.SetNativeFrame(r);
        else
            return; // other windows keep what they have; they are not centred either
    }
    // Reached after every matching entry of a layer form, or when no entry matches. Any window not
    // maximised is then centred by its Bounds, keeping its size.
    if (form.WindowState() != wsMaximized)
        CentreOn(form, monitor);
}

// The loop walks backwards, so deleting an entry does not shift the ones still to be checked.
void TFormPositionStorage::RemoveForm(const IFormGeometry& form, const QString& name)
{
    const QString formName = NameOf(form, name);
    for (int i = Count() - 1; i >= 0; --i)
        if (SameFormName(GetItem(i)->FormName, formName))
            Delete(i);
}

bool TFormPositionStorage::ContainsForm(const IFormGeometry& form, const QString& name) const
{
    const QString formName = NameOf(form, name);
    for (int i = Count() - 1; i >= 0; --i)
        if (SameFormName(GetItem(i)->FormName, formName))
            return true;
    return false;
}
