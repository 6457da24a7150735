// What the schedule's entries ask of the control that shows them (the schedule list): its
// current entry, its modified flag, repainting, icons, the automatic save and whether it is
// placed on a window. The control implements it; the schedule never owns it.
#pragma once

class TAblaufPlanItem;

// Main thread only. Every call may come while the schedule is being changed; an implementation
// must not change the schedule's entries from inside these calls.
class IAblaufPlanOwner {
public:
    // The current entry's index (-1: none), and moving it.
    virtual int ItemIndex() const = 0;
    virtual void SetItemIndex(int index) = 0;
    // Whether the control is placed on a window: before that, changes are not reported.
    virtual bool IsPlacedOnWindow() const = 0;
    // Whether the control is rearranging entries itself (dragging): no repaint per change then.
    virtual bool IsRearranging() const = 0;
    // The schedule has unsaved changes.
    virtual void MarkModified() = 0;
    // Repaints one entry; nullptr: the whole list changed (scroll range and all entries).
    virtual void RepaintEntry(TAblaufPlanItem* item) = 0;
    // The entry's file or presentation class changed: its icon is to be looked up again.
    virtual void UpdateEntryIcon(TAblaufPlanItem* item) = 0;
    // A change was made that the automatic save should pick up.
    virtual void RequestAutoSave() = 0;
    virtual void ScrollIntoView(TAblaufPlanItem* item) = 0;

protected:
    ~IAblaufPlanOwner() = default;
};
