// The scroll-bar control, as far as the emulated window scroll bars of windowed controls need
// it: kind, range, page and position, set and read through SBM_SETSCROLLINFO and
// SBM_GETSCROLLINFO with the record's bar SB_CTL. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"

enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

class TScrollBar : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TScrollBar>(); }
    static void DeclareProperties(TPropertyList& p);
    explicit TScrollBar(TComponent* owner = nullptr);

    void Dispatch(TMessage& message) override;

    TScrollBarKind Kind() const { return FKind; }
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
    // The position is kept within Min … Max − PageSize + 1 (Min … Max without a page).
    void SetParams(int32_t position, int32_t min, int32_t max);

    std::function<void(TObject*)> OnChange;

private:
    void SBMSetScrollInfo(TMessage& m);
    void SBMGetScrollInfo(TMessage& m);
    TScrollBarKind FKind = sbHorizontal;
    int32_t FMin = 0, FMax = 100, FPageSize = 0, FPosition = 0;
};
