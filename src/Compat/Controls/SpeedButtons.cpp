/*
 * Implements a speed button: a graphic control painted as a flat or raised push button, with a
 * glyph and a caption. Buttons under the same windowed parent that share a nonzero GroupIndex act
 * like radio buttons. When one goes down it broadcasts CM_BUTTONPRESSED through the parent, and
 * each sibling's ButtonPressed releases itself and copies the sender's AllowAllUp. The mouse
 * handlers move FState among up, down and exclusive while FDragging is set, and MouseUp toggles
 * Down and clicks. Paint turns FState into an edge or frame plus the glyph drawing. The action
 * link passes an action's Checked and GroupIndex on to the button only while its link conditions
 * hold.
 */
#include "Compat/Controls/SpeedButtons.h"

#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Compat/Graphics/Themes.h"
#include "Compat/WinApi/GdiBitmaps.h"
#include "Compat/WinApi/Windows.h"

namespace {

// Built once on first use and shared by the Layout property declaration below.
const TEnumNames& ButtonLayoutNames()
{
    static const TEnumNames names(QStringLiteral("TButtonLayout"),
                                  {QStringLiteral("blGlyphLeft"), QStringLiteral("blGlyphRight"),
                                   QStringLiteral("blGlyphTop"), QStringLiteral("blGlyphBottom")});
    return names;
}

} // namespace

// ---- TSpeedButtonActionLink ----

TSpeedButtonActionLink::TSpeedButtonActionLink(TObject* client)
    : TGlyphActionLink(client, &dynamic_cast<TSpeedButton&>(*client).ButtonGlyph()),
      FButton(dynamic_cast<TSpeedButton*>(client))
{
}

bool TSpeedButtonActionLink::IsCheckedLinked()
{
    auto* action = dynamic_cast<TCustomAction*>(FAction);
    // Checked follows the action only for a grouped button that allows all up and whose Down
    // already equals the action's Checked; a non-TCustomAction action gives false.
    return TGlyphActionLink::IsCheckedLinked() && action && FButton->GroupIndex() != 0 && FButton->AllowAllUp() &&
           FButton->Down() == action->Checked();
}

bool TSpeedButtonActionLink::IsGroupIndexLinked()
{
    auto* action = dynamic_cast<TCustomAction*>(FAction);
    // Linked only while the button's index already equals the action's, so a differing index set
    // on the button is not overwritten.
    return TGlyphActionLink::IsGroupIndexLinked() && action && FButton->GroupIndex() == action->GroupIndex();
}

void TSpeedButtonActionLink::SetChecked(bool value)
{
    if (IsCheckedLinked())
        FButton->SetDown(value);
}

void TSpeedButtonActionLink::SetGroupIndex(int32_t value)
{
    if (IsGroupIndexLinked())
        FButton->SetGroupIndex(value);
}

// ---- TSpeedButton ----

void TSpeedButton::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    // Margin's default of -1 matches the lowest value SetMargin accepts.
    p.Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp).Default(0);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
    p.Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex).Default(0);
    p.Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown).Default(0);
    p.Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat).Default(0);
    // IsGlyphStored leaves the glyph out of form files while it comes from the action.
    p.Object("Glyph", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph).Stored(&TSpeedButton::IsGlyphStored);
    p.Enum("Layout", &TSpeedButton::Layout, &TSpeedButton::SetLayout, ButtonLayoutNames()).Default(blGlyphLeft);
    p.Integer("Margin", &TSpeedButton::Margin, &TSpeedButton::SetMargin).Default(-1);
    p.Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs).Default(1);
    p.Integer("Spacing", &TSpeedButton::Spacing, &TSpeedButton::SetSpacing).Default(4);
    p.Boolean("Transparent", &TSpeedButton::Transparent, &TSpeedButton::SetTransparent).Default(1);
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner), FGlyph(std::make_unique<TButtonGlyph>())
{
    // Every glyph change repaints the button.
    FGlyph->OnChange = [this](TObject*) { Invalidate(); };
    SetBounds(0, 0, 23, 22);
    // Replaces, rather than adds to, whatever style bits the base constructor set.
    FControlStyle = csCaptureMouse | csDoubleClicks | csParentBackground;
    SetParentFont(true);
    SetColor(clBtnFace);
}

TSpeedButton::~TSpeedButton()
{
    // The link goes before the glyph object it points at.
    FActionLink.reset();
    FGlyph.reset();
}

std::unique_ptr<TBasicActionLink, TActionLinkDeleter> TSpeedButton::CreateActionLink()
{
    return std::unique_ptr<TBasicActionLink, TActionLinkDeleter>(new TSpeedButtonActionLink(this));
}

void TSpeedButton::ActionChange(TObject* sender, bool checkDefaults)
{
    inherited::ActionChange(sender, checkDefaults);
    auto* action = dynamic_cast<TCustomAction*>(sender);
    auto* link = dynamic_cast<TSpeedButtonActionLink*>(FActionLink.get());
    if (!action || !link)
        return;
    // The action's group index is adopted only when the button has none, so a nonzero index from
    // the form is kept.
    if (FGroupIndex == 0)
        SetGroupIndex(action->GroupIndex());
    link->GlyphActionChange(sender, checkDefaults);
    Invalidate();
}

bool TSpeedButton::IsGlyphStored() const
{
    auto* link = dynamic_cast<TGlyphActionLink*>(FActionLink.get());
    return !(link && link->GlyphFromAction());
}

void TSpeedButton::Loaded()
{
    inherited::Loaded();
    // Rebuilds the glyph images once streaming has set Glyph and NumGlyphs, greyed when disabled.
    FGlyph->CreateButtonGlyph(Enabled() ? bsUp : bsDisabled);
}

bool TSpeedButton::Inside(int32_t x, int32_t y) const
{
    // Takes client coordinates, as the mouse handlers receive them.
    return x >= 0 && x < ClientWidth() && y >= 0 && y <= ClientHeight();
}

void TSpeedButton::SetAllowAllUp(bool v)
{
    if (v == FAllowAllUp)
        return;
    FAllowAllUp = v;
    // Rebroadcasting lets the other group members copy the new AllowAllUp in ButtonPressed.
    UpdateExclusive();
}

void TSpeedButton::SetGroupIndex(int32_t v)
{
    if (v == FGroupIndex)
        return;
    FGroupIndex = v;
    UpdateExclusive();
}

void TSpeedButton::SetDown(bool v)
{
    // An ungrouped button can never latch down: any true request becomes false.
    if (FGroupIndex == 0)
        v = false;
    if (v == FDown)
        return;
    // A down button in a group without AllowAllUp cannot be raised here; it goes up only when a
    // sibling is pressed, because ButtonPressed clears FDown directly.
    if (FDown && !FAllowAllUp)
        return;
    FDown = v;
    if (v) {
        // Coming from bsDown (mouse still pressed) the sunken look is already drawn, so only a
        // change from bsUp needs a repaint.
        if (FState == bsUp)
            Invalidate();
        FState = bsExclusive;
    } else {
        FState = bsUp;
        Repaint();
    }
    // Only going down is broadcast, so the siblings release.
    if (v)
        UpdateExclusive();
}

void TSpeedButton::SetFlat(bool v)
{
    if (v == FFlat)
        return;
    FFlat = v;
    Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* v)
{
    FGlyph->SetGlyph(v);
    Invalidate();
}

void TSpeedButton::SetLayout(TButtonLayout v)
{
    if (v == FLayout)
        return;
    FLayout = v;
    Invalidate();
}

void TSpeedButton::SetMargin(int32_t v)
{
    // Values below -1 are ignored.
    if (v < -1 || v == FMargin)
        return;
    FMargin = v;
    Invalidate();
}

void TSpeedButton::SetNumGlyphs(TNumGlyphs v)
{
    // Only the top is clamped: 6 becomes 4.
    if (v > 4)
        v = 4;
    if (v != FGlyph->NumGlyphs()) {
        FGlyph->SetNumGlyphs(v);
        Invalidate();
    }
}

void TSpeedButton::SetSpacing(int32_t v)
{
    if (v == FSpacing)
        return;
    FSpacing = v;
    Invalidate();
}

void TSpeedButton::SetTransparent(bool v)
{
    FTransparent = v;
    // Dropping csOpaque lets the parent's background show through.
    if (v)
        FControlStyle &= ~TControlStyle(csOpaque);
    else
        FControlStyle |= csOpaque;
    Invalidate();
}

void TSpeedButton::UpdateExclusive()
{
    auto* parent = dynamic_cast<TWinControl*>(Parent());
    if (FGroupIndex == 0 || !parent)
        return;
    // WParam carries the group index and LParam the sender, which ButtonPressed reads back.
    TMessage m{CM_BUTTONPRESSED, WPARAM(FGroupIndex), LPARAM(reinterpret_cast<intptr_t>(this)), 0};
    parent->Broadcast(m);
}

void TSpeedButton::UpdateTracking()
{
    // Only flat, enabled buttons track hovering.
    if (!FFlat || !Enabled())
        return;
    const TPoint p = CalcCursorPos(this);
    // Set to the opposite of where the mouse is, so that the message performed next sets it
    // right and repaints.
    FMouseInControl = !(p.X >= 0 && p.Y >= 0 && p.X < Width() && p.Y < Height());
    Perform(FMouseInControl ? CM_MOUSELEAVE : CM_MOUSEENTER);
}

void TSpeedButton::ButtonPressed(TMessage& m)
{
    auto* sender = reinterpret_cast<TSpeedButton*>(m.LParam);
    // Broadcast reaches the sender too, and other groups' buttons, so both are filtered out.
    if (int32_t(m.WParam) != FGroupIndex || !sender || sender == this)
        return;
    // Releases this button without calling SetDown, which would refuse when AllowAllUp is false,
    // and unchecks its action.
    if (sender->Down() && FDown) {
        FDown = false;
        FState = bsUp;
        if (auto* action = dynamic_cast<TCustomAction*>(Action()))
            action->SetChecked(false);
        Invalidate();
    }
    // Copied whether or not this button was down, keeping AllowAllUp the same across the group.
    FAllowAllUp = sender->AllowAllUp();
}

void TSpeedButton::DialogChar(TMessage& m)
{
    bool visibleChain = Visible();
    // The accelerator fires only when the button and every ancestor are visible.
    for (Ui::TControl* c = Parent(); visibleChain && c; c = c->Parent())
        visibleChain = c->Visible();
    if (IsAccel(uint16_t(m.WParam), Caption()) && Enabled() && visibleChain) {
        Click();
        m.Result = 1;
        return;
    }
    inherited::Dispatch(m);
}

void TSpeedButton::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
        inherited::Dispatch(m);
        // OnDblClick is raised after the base handling, and only while the button is down.
        if (FDown && OnDblClick)
            OnDblClick(this);
        return;
    case CM_ENABLEDCHANGED:
        // A disabled button gets its greyed glyph image.
        FGlyph->CreateButtonGlyph(Enabled() ? bsUp : bsDisabled);
        UpdateTracking();
        Repaint();
        return;
    case CM_DIALOGCHAR: DialogChar(m); return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        Invalidate();
        // Falls through to the inherited dispatch after invalidating.
        break;
    case CM_SYSCOLORCHANGE:
        FGlyph->Invalidate();
        FGlyph->CreateButtonGlyph(FState);
        break;
    case CM_MOUSEENTER:
        inherited::Dispatch(m);
        // No hover highlight while automatic dragging is on or while any window holds the mouse
        // capture.
        if (FFlat && !FMouseInControl && Enabled() && DragMode() != dmAutomatic && GetCapture() == 0) {
            FMouseInControl = true;
            Repaint();
        }
        return;
    case CM_MOUSELEAVE:
        inherited::Dispatch(m);
        if (FFlat && FMouseInControl && Enabled() && !FDragging) {
            FMouseInControl = false;
            Invalidate();
        }
        return;
    case CM_BUTTONPRESSED: ButtonPressed(m); return;
    default: break;
    }
    inherited::Dispatch(m);
}

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseDown(button, shift, x, y);
    if (button == mbLeft && Enabled()) {
        // A button already down keeps its exclusive look while pressed.
        if (!FDown) {
            FState = bsDown;
            Invalidate();
        }
        FDragging = true;
    }
}

void TSpeedButton::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    if (FDragging) {
        // While dragging, the pressed look follows the pointer: bsDown only when inside, and a
        // down button stays bsExclusive either way.
        TButtonState newState = FDown ? bsExclusive : bsUp;
        if (Inside(x, y))
            newState = FDown ? bsExclusive : bsDown;
        if (newState != FState) {
            FState = newState;
            Invalidate();
        }
    } else if (!Inside(x, y)) {
        UpdateTracking();
    }
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    // A release without a preceding left press on an enabled button is ignored.
    if (!FDragging)
        return;
    FDragging = false;
    const bool doClick = Inside(x, y);
    if (FGroupIndex == 0) {
        FState = bsUp;
        FMouseInControl = false;
        if (doClick)
            Invalidate();
    } else if (doClick) {
        // SetDown may refuse, for example when releasing a down button without AllowAllUp, so
        // FDown is read again afterwards.
        SetDown(!FDown);
        if (FDown)
            Repaint();
    } else {
        // A release outside the button restores the look that matches Down.
        if (FDown)
            FState = bsExclusive;
        Repaint();
    }
    if (doClick)
        Click();
    // Resets the hover highlight to wherever the pointer now is.
    UpdateTracking();
}

QString TSpeedButton::FittedCaption(TVCLCanvas& canvas)
{
    QString caption = Caption();
    if (caption.isEmpty())
        return caption;
    // With a 2-pixel margin, a side glyph also takes its width and the spacing: width 80, glyph 16
    // and spacing 4 leave 58.
    int32_t available = Width() - 2;
    if ((FLayout == blGlyphLeft || FLayout == blGlyphRight) && !Glyph()->Empty())
        available = Width() - Glyph()->Width() - FSpacing - 2;
    if (canvas.TextWidth(caption) > std::max(available - 2, 0)) {
        // Once "..." is appended, the character just before it is removed until the text fits or
        // only "..." is left.
        caption += QStringLiteral("...");
        while (canvas.TextWidth(caption) > available && caption.size() > 3)
            caption.remove(caption.size() - 4, 1);
    }
    return caption;
}

void TSpeedButton::Paint()
{
    // Disabling forces bsDisabled and cancels a drag; on re-enabling, a grouped down button
    // returns to bsExclusive, otherwise to bsUp.
    if (!Enabled()) {
        FState = bsDisabled;
        FDragging = false;
    } else if (FState == bsDisabled) {
        FState = FDown && FGroupIndex != 0 ? bsExclusive : bsUp;
    }
    TControlCanvas& canvas = Canvas();
    canvas.SetFont(Font());
    TRect paintRect{0, 0, Width(), Height()};
    // Makes sure the canvas has a valid device context before Handle is read.
    canvas.RequiredState(csHandleValid);
    const HDC dc = canvas.Handle();
    const bool down = FState == bsDown || FState == bsExclusive;
    if (FFlat) {
        // Flat buttons draw an edge only when pressed or hovered; BF_MIDDLE fills the face when
        // not transparent.
        if (down || (FMouseInControl && FState != bsDisabled)) {
            DrawEdge(dc, paintRect, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER,
                     BF_RECT | (FTransparent ? 0 : BF_MIDDLE));
        } else if (!FTransparent) {
            canvas.Brush().SetColor(Color());
            canvas.FillRect(paintRect);
        }
        // Keeps the glyph and caption inside the one-pixel flat edge.
        paintRect = TRect{paintRect.Left + 1, paintRect.Top + 1, paintRect.Right - 1, paintRect.Bottom - 1};
    } else {
        DrawFrameControl(dc, paintRect, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (down ? DFCS_PUSHED : 0));
    }
    TPoint offset{0, 0};
    if (down) {
        // A latched button shows the dither pattern, except a flat one under the pointer.
        if (FState == bsExclusive && (!FFlat || !FMouseInControl)) {
            canvas.Brush().SetBitmap(AllocPatternBitmap(clBtnFace, clWhite));
            canvas.FillRect(paintRect);
            canvas.Brush().SetBitmap(nullptr);
        }
        // Pressed content is drawn one pixel right and down.
        offset = TPoint{1, 1};
    }
    const QString caption = FittedCaption(canvas);
    FGlyph->Draw(canvas, paintRect, offset, caption, FLayout, FMargin, FSpacing, FState, FTransparent,
                 DrawTextBiDiModeFlags(0));
}
