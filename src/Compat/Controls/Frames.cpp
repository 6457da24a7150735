/*
 * Builds frames whose contents come from resources. The constructor sets TFrame's style and its
 * default 320 × 240 bounds. InitInheritedComponent then reads the RCDATA resource named after each
 * class between TFrame and the concrete class into this same object, ancestors first, so later
 * resources override earlier ones. SetParent keeps the windowed subtree marked csRecreating while
 * the parent changes. GetChildren adds owned non-visual components when the frame is the streaming
 * root.
 */
#include "Compat/Controls/Frames.h"

#include "Compat/Controls/TextControls.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"

#include <vector>

namespace {

// Sets or clears csRecreating on a windowed control and every windowed control below it.
void MarkRecreating(TWinControl* control, bool on)
{
    control->SetControlState(on ? control->ControlState() | csRecreating : control->ControlState() & ~TControlState(csRecreating));
    for (TVclControl* child : control->WinControls())
        MarkRecreating(static_cast<TWinControl*>(child), on);
}

} // namespace

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner)
{
    FControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks | csParentBackground |
                    csPannable | csGestures;
    SetStyleLookup(QStringLiteral("Framestyle"));
    SetBounds(0, 0, 320, 240);
}

void TCustomFrame::InitInheritedComponent()
{
    // FInitialized is set before any reading, so a second call does nothing, even after an earlier
    // read threw.
    if (FInitialized)
        return;
    FInitialized = true;
    // A plain TFrame has no resource of its own and is left as the constructor made it, without
    // error.
    if (ClassType() == ClassOf<TFrame>())
        return;
    // The chain from TFrame's first descendant down to this class: ancestors' resources first,
    // each class's own on top of them.
    std::vector<const TClassInfo*> chain;
    // The walk stops at TFrame, TCustomFrame or a null parent. Inserting at the front puts
    // ancestors first: TMyFrame, derived from TBase, derived from TFrame, gives [TBase, TMyFrame].
    for (const TClassInfo* c = ClassType(); c && c != ClassOf<TFrame>() && c != ClassOf<TCustomFrame>(); c = c->Parent())
        chain.insert(chain.begin(), c);
    bool found = false;
    for (const TClassInfo* c : chain) {
        QByteArray bytes;
        // A class without a resource is skipped. Only a chain where no class has one raises.
        if (!Ui::FindResource(Ui::RT_RCDATA, c->ClassName(), bytes))
            continue;
        found = true;
        QByteArray binary = bytes;
        // Resources that lack the binary signature are taken as object text and converted before
        // reading.
        if (!bytes.startsWith("TPF0")) {
            TBytesStream text(bytes);
            TBytesStream out;
            ObjectTextToBinary(text, out);
            binary = out.Bytes();
        }
        TBytesStream stream(binary);
        TReader reader(stream);
        reader.ReadRootComponent(this);
    }
    // The error names the concrete class, not the class whose resource was looked up last.
    if (!found)
        throw Ui::EResNotFound(QStringLiteral("Resource %1 not found").arg(ClassName()));
}

void TCustomFrame::SetParent(Ui::TControl* parent)
{
    // Only a frame that already has a window is marked. The mark covers it and every windowed
    // descendant.
    const bool marked = HandleAllocated();
    if (marked) {
        MarkRecreating(this, true);
        // A frame with a window but no parent yet loses that window before it is attached.
        if (!Parent())
            DestroyHandle();
    }
    // The mark is cleared on both paths. On failure the exception is rethrown after clearing, so
    // the subtree never stays marked.
    try {
        inherited::SetParent(parent);
    } catch (...) {
        if (marked)
            MarkRecreating(this, false);
        throw;
    }
    if (marked)
        MarkRecreating(this, false);
}

void TCustomFrame::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    inherited::GetChildren(proc, root);
    // Extra children are listed only when this frame is the root being streamed.
    if (root != this)
        return;
    // Non-visual components (timers, action lists, menus) after the controls, in ownership order.
    for (int i = 0; i < ComponentCount(); ++i) {
        TComponent* c = Components(i);
        auto* control = dynamic_cast<Ui::TControl*>(c);
        // Passes components that are not controls and controls with no parent, in component order.
        if (!control || !control->Parent())
            proc(c);
    }
}

void TFrame::DeclareProperties(TPropertyList& p)
{
    DeclareControlBounds(p);
    p.Boolean("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll).Default(0);
    p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder);
    p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(0);
}
