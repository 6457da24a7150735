/*
 * Gives the hint window's messages their handling. Hit tests answer transparent, frame paint and
 * print are swallowed, and a caption change resizes the window to the measured text. CreateParams
 * replaces the inherited window style and adds save-bits to the class style.
 */
#include "Compat/Controls/HintWindow.h"

#include "Compat/Graphics/VclCanvas.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Windows.h"

namespace {
constexpr uint32_t HintWindowStyle = 0x80800000u; // WS_POPUP | WS_BORDER
constexpr uint32_t ClassSaveBits = 0x800;         // CS_SAVEBITS
constexpr LRESULT TransparentHit = -1;            // HTTRANSPARENT
} // namespace

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) { SetColor(0x80FFFF); }

void THintWindow::CreateParams(TCreateParams& params)
{
    inherited::CreateParams(params);
    params.Style = HintWindowStyle;
    // The class style keeps its inherited bits and gains save-bits, while Style is replaced
    // outright.
    params.WindowClass.style |= ClassSaveBits;
    if (NewStyleControls())
        params.ExStyle = WS_EX_TOOLWINDOW;
}

bool THintWindow::IsHintMsg(const TMessage& m)
{
    const uint32_t msg = m.Msg;
    return (msg >= 0x100 && msg <= 0x109) || msg == CM_ACTIVATE || msg == CM_DEACTIVATE || msg == CM_APPKEYDOWN ||
           msg == CM_APPSYSCOMMAND || msg == 0x111 /* WM_COMMAND */ || (msg >= 0x201 && msg <= 0x20E) ||
           msg == WM_NCMOUSEMOVE;
}

TRect THintWindow::CalcHintRect(int32_t maxWidth, const QString&, void*) { return {0, 0, maxWidth, 0}; }

void THintWindow::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    // Transparent hit tests let the pointer reach what lies beneath. Frame painting and printing
    // never reach the base class.
    case WM_NCHITTEST: m.Result = TransparentHit; return;
    case WM_NCPAINT:
    case WM_PRINT: return;
    case CM_TEXTCHANGED:
        // The base class handles the text change first, so Caption already holds the new text.
        inherited::Dispatch(m);
        if (!FActivating) {
            // Measured on a screen device context with the control's font: its own canvas
            // draws only inside a paint.
            const QString text = Caption();
            const HDC dc = GetDC(0);
            TVCLCanvas canvas;
            canvas.SetHandle(dc);
            canvas.Font().Assign(Font());
            const TSize size = canvas.TextExtent(text);
            // The canvas lets go of the handle before the context is released, so it never holds a
            // released context.
            canvas.SetHandle(0);
            ReleaseDC(0, dc);
            // The measured text plus a fixed margin: a caption of 50 × 13 gives a window of 56 ×
            // 17.
            SetWidth(size.cx + 6);
            SetHeight(size.cy + 4);
        }
        return;
    default: inherited::Dispatch(m);
    }
}
