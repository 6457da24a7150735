// The stored size, place and window state of the program's windows by name, kept in the
// structured settings ("FormStorage" of "IniSFS.cfg"). Main thread only.
#pragma once

#include "Compat/Controls/WindowState.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Persistent.h"

#include <QRect>
#include <QString>

const TEnumNames& WindowStateNames(); // wsNormal, wsMinimized, wsMaximized

// What the form positions need of a window. The form layer sits below these settings, so it
// cannot implement this itself: the layer's forms get a small adapter where they call
// SaveForm/RestoreForm. Rectangles are in the desktop's coordinates (origin top-left).
class IFormGeometry {
public:
    virtual ~IFormGeometry() = default;
    virtual QString FormClassName() const = 0;
    // The form's own Left, Top, Width and Height.
    virtual QRect Bounds() const = 0;
    // Moves the form, keeping its size.
    virtual void SetFormPosition(int left, int top) = 0;
    virtual TWindowState WindowState() const = 0;
    virtual void SetWindowState(TWindowState state) = 0;
    // Windows of the program's form layer: they have a native frame and a pixel density.
    virtual bool IsLayerForm() const = 0;
    virtual int PixelsPerInch() const = 0;
    virtual QRect NativeFrame() const = 0;
    virtual void SetNativeFrame(const QRect& frame) = 0;
    virtual bool IsZoomed() const = 0;
};

// One stored window.
class TFormPositionItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TFormPositionItem>(); }
    static void DeclareProperties(TPropertyList& p);
    void Assign(const TPersistent* source) override;

    QString FormName; // compared without regard to case
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    TWindowState WindowState = wsNormal;
    int32_t DPI = 0; // pixels per inch when saved; 0 when not recorded
};

// The stored windows; an empty name in the calls below means the form's class name.
class TFormPositionStorage : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TFormPositionStorage>(); }
    TFormPositionStorage();

    TFormPositionItem* Add();
    TFormPositionItem* GetItem(int index) const; // EListError outside the list
    void SetItem(int index, const TFormPositionItem* value);

    // Updates the last entry of that name, or appends one.
    void SaveForm(const IFormGeometry& form, const QString& name = QString());
    // Applies the entries of that name: the window state, and the stored rectangle moved into
    // the monitor of the main window (or the primary monitor) with its size kept as far as the
    // monitor allows. A window that ends up not maximised is then centred on that monitor.
    void RestoreForm(IFormGeometry& form, const QString& name = QString()) const;
    void RemoveForm(const IFormGeometry& form, const QString& name = QString());
    bool ContainsForm(const IFormGeometry& form, const QString& name = QString()) const;

    // The monitor RestoreForm places windows on: the one holding the centre of the main window,
    // else the primary one (else the first, else 1024 x 768 at the origin).
    static QRect RestoreMonitorRect();
    // The stored rectangle limited to the monitor (empty when the stored one is empty).
    static QRect LimitToMonitor(const QRect& stored, const QRect& monitor);

private:
    static QString NameOf(const IFormGeometry& form, const QString& name);
};
