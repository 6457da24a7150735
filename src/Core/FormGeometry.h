// The stored form positions (FormPositions.h) reach the layer's forms through this adapter: the
// forms lie below the settings and cannot implement the settings' interface themselves.
// Main thread only.
#pragma once

#include "Compat/Controls/Forms.h"
#include "Core/FormPositions.h"

class TFormGeometry : public IFormGeometry {
public:
    explicit TFormGeometry(TForm& form) : FForm(form) {}

    QString FormClassName() const override { return FForm.ClassName(); }
    QRect Bounds() const override { return QRect(FForm.Left(), FForm.Top(), FForm.Width(), FForm.Height()); }
    void SetFormPosition(int left, int top) override { FForm.SetBounds(left, top, FForm.Width(), FForm.Height()); }
    TWindowState WindowState() const override { return FForm.WindowState(); }
    void SetWindowState(TWindowState state) override { FForm.SetWindowState(state); }
    bool IsLayerForm() const override { return true; }
    int PixelsPerInch() const override { return FForm.PixelsPerInch(); }
    QRect NativeFrame() const override { return FForm.OSXBounds(); }
    void SetNativeFrame(const QRect& frame) override { FForm.SetOSXBounds(frame); }
    bool IsZoomed() const override { return FForm.WindowState() == wsMaximized; }

private:
    TForm& FForm;
};

// SaveForm and RestoreForm of a form under its class name (or the name given).
inline void SaveFormPosition(TFormPositionStorage& storage, TForm& form, const QString& name = QString())
{
    storage.SaveForm(TFormGeometry(form), name);
}
inline void RestoreFormPosition(const TFormPositionStorage& storage, TForm& form, const QString& name = QString())
{
    TFormGeometry geometry(form);
    storage.RestoreForm(geometry, name);
}
