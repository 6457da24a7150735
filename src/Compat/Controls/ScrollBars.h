// The scroll-bar control: kind, range, page and position as properties, the Windows scroll-bar
// messages (SBM_SETSCROLLINFO / SBM_GETSCROLLINFO with the record's bar SB_CTL, and the
// emulated window scroll bars of windowed controls are such controls), scroll requests
// (CN_HSCROLL / CN_VSCROLL) and its own drawing and mouse and keyboard handling: arrow buttons,
// track and thumb. Every change of the position made through the properties or by the user
// reaches the parent as WM_HSCROLL / WM_VSCROLL. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };
enum TScrollCode : uint8_t { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
using TScrollBarInc = int32_t; // 1 … 32767

class TScrollBar : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollBar>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TScrollBar(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;

    TScrollBarKind Kind() const { return FKind; }
    // Turns the bar over: width and height change places (unless loading).
    void SetKind(TScrollBarKind v);
    int32_t Min() const { return FMin; }
    int32_t Max() const { return FMax; }
    int32_t PageSize() const { return FPageSize; }
    int32_t Position() const { return FPosition; }
    void SetMin(int32_t v) { SetParams(FPosition, v, FMax); }
    void SetMax(int32_t v) { SetParams(FPosition, FMin, v); }
    void SetPosition(int32_t v) { SetParams(v, FMin, FMax); }
    // A page larger than the range is taken as the range plus one.
    void SetPageSize(int32_t v);
    // Raises EInvalidOperation "Scrollbar property out of range" when max is below min or below
    // the page. The position is kept within Min … Max − PageSize + 1 (Min … Max without a page).
    // A new position fires Change.
    void SetParams(int32_t position, int32_t min, int32_t max);
    TScrollBarInc SmallChange() const { return FSmallChange; }
    void SetSmallChange(TScrollBarInc v) { FSmallChange = std::clamp(v, 1, 32767); }
    TScrollBarInc LargeChange() const { return FLargeChange; }
    void SetLargeChange(TScrollBarInc v) { FLargeChange = std::clamp(v, 1, 32767); }
    // The sign of line and page steps: −1 for a horizontal bar that runs right to left.
    int32_t RTLFactor() const;
    // Whether the user is dragging the thumb.
    bool Tracking() const { return FDragging; }

    // A scroll request: the new position by code, clamped, then OnScroll, then Position.
    void DoScroll(TScrollCode code);

    using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int32_t& position)>;
    std::function<void(TObject*)> OnChange;
    TScrollEvent OnScroll;

    // Geometry of the drawing: the arrow buttons are squares at both ends, the thumb moves on the
    // track between them. In the bar's own coordinates along its length.
    int32_t ButtonLength() const;
    int32_t TrackLength() const;
    int32_t ThumbLength() const;
    int32_t ThumbStart() const;

protected:
    virtual void Change();
    virtual void Scroll(TScrollCode code, int32_t& position);
    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void PaintWindow(HDC dc) override;

private:
    using TWinControl::MouseDown;
    using TWinControl::MouseMove;
    using TWinControl::MouseUp;
    using TWinControl::KeyDown;
    void SBMSetScrollInfo(TMessage& m);
    void SBMGetScrollInfo(TMessage& m);
    int32_t LastPosition() const;
    int32_t PositionAtThumbStart(int32_t start) const;
    TScrollBarKind FKind = sbHorizontal;
    int32_t FMin = 0, FMax = 100, FPageSize = 0, FPosition = 0;
    int32_t FTrackPosition = 0;
    TScrollBarInc FSmallChange = 1, FLargeChange = 1;
    bool FDragging = false;
    int32_t FDragOffset = 0;
};
