#include "Compat/Controls/ScrollBars.h"

#include <algorithm>

namespace {
const TEnumNames& ScrollBarKindNames()
{
    static const TEnumNames names(QStringLiteral("TScrollBarKind"), {QStringLiteral("sbHorizontal"), QStringLiteral("sbVertical")});
    return names;
}
} // namespace

void TScrollBar::DeclareProperties(TPropertyList& p)
{
    p.Enum("Kind", &TScrollBar::Kind, &TScrollBar::SetKind, ScrollBarKindNames()).Default(sbHorizontal);
    p.Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax).Default(100);
    p.Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin).Default(0);
    p.Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize).Default(0);
    p.Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition).Default(0);
}

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 121, 16);
    SetTabStop(true);
}

void TScrollBar::SetKind(TScrollBarKind v)
{
    if (v == FKind)
        return;
    FKind = v;
    // The bar turns over: width and height change places.
    if (!Loading())
        SetBounds(Left(), Top(), Height(), Width());
}

void TScrollBar::SetPageSize(int32_t v)
{
    v = std::max(v, 0);
    if (v > FMax - FMin + 1)
        v = FMax - FMin + 1;
    if (v == FPageSize)
        return;
    FPageSize = v;
    SetParams(FPosition, FMin, FMax);
}

void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max)
{
    if (max < min)
        max = min;
    const int32_t last = FPageSize > 0 ? std::max(min, max - FPageSize + 1) : max;
    position = std::clamp(position, min, last);
    const bool changed = position != FPosition;
    if (min == FMin && max == FMax && !changed)
        return;
    FMin = min;
    FMax = max;
    FPageSize = std::min(FPageSize, FMax - FMin + 1);
    FPosition = position;
    Invalidate();
    if (changed && OnChange)
        OnChange(this);
}

void TScrollBar::SBMSetScrollInfo(TMessage& m)
{
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    if (!info || info->cbSize != sizeof(TScrollInfoRecord)) {
        m.Result = 0;
        return;
    }
    int32_t min = FMin, max = FMax, pos = FPosition;
    if (info->fMask & SIF_RANGE) {
        min = info->nMin;
        max = info->nMax;
    }
    if (info->fMask & SIF_PAGE) {
        // Range first, so that the page is measured against the new one.
        SetParams(pos, min, max);
        SetPageSize(int32_t(std::min<uint32_t>(info->nPage, uint32_t(INT32_MAX))));
    }
    if (info->fMask & SIF_POS)
        pos = info->nPos;
    SetParams(pos, min, max);
    if (info->HasVisible & ScrollInfoVisibleValid)
        SetVisible(info->Visible != 0);
    if (info->HasVisible & ScrollInfoEnabledValid)
        SetEnabled(info->Enabled != 0);
    m.Result = FPosition;
}

void TScrollBar::SBMGetScrollInfo(TMessage& m)
{
    auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam);
    if (!info || info->cbSize != sizeof(TScrollInfoRecord)) {
        m.Result = 0;
        return;
    }
    if (info->fMask & SIF_RANGE) {
        info->nMin = FMin;
        info->nMax = FMax;
    }
    if (info->fMask & SIF_PAGE)
        info->nPage = uint32_t(FPageSize);
    if (info->fMask & SIF_POS)
        info->nPos = FPosition;
    if (info->fMask & SIF_TRACKPOS)
        info->nTrackPos = FPosition;
    info->HasVisible = 1;
    info->Visible = Visible() ? 1 : 0;
    m.Result = 1;
}

void TScrollBar::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case SBM_SETSCROLLINFO:
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar == SB_CTL)
            return SBMSetScrollInfo(m);
        break;
    case SBM_GETSCROLLINFO:
        if (auto* info = reinterpret_cast<TScrollInfoRecord*>(m.LParam); info && info->Bar == SB_CTL)
            return SBMGetScrollInfo(m);
        break;
    default: break;
    }
    inherited::Dispatch(m);
}
