// Dialog keys, the emulated window scroll bars, and drags: dropped files reaching the drop
// target of a window, and the control drag messages.
#include "Compat/Controls/Controls.h"
#include "Compat/Controls/ScrollBars.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/DataObjects.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"
#include "Compat/WinApi/Shell.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

// ---- dialog keys ----

// A windowed control that notes its key messages and answers WM_GETDLGCODE with Code.
struct TKeyedControl : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TKeyedControl>(); }
    LRESULT Code = 0;
    uint16_t SpecialKey = 0;
    QStringList Seen;
    void Dispatch(TMessage& m) override
    {
        switch (m.Msg) {
        case WM_GETDLGCODE: m.Result = Code; return;
        case CM_WANTSPECIALKEY: m.Result = m.WParam == SpecialKey ? 1 : 0; return;
        case WM_KEYDOWN: Seen << QStringLiteral("down %1").arg(m.WParam); break;
        case WM_CHAR: Seen << QStringLiteral("char %1").arg(m.WParam); break;
        case CM_DIALOGKEY: Seen << QStringLiteral("dialog %1").arg(m.WParam); break;
        case WM_CANCELMODE: Seen << QStringLiteral("cancel"); break;
        default: break;
        }
        inherited::Dispatch(m);
    }
};

// What the form class will be for these tests: a form window with an active control, which
// answers CM_DIALOGKEY with Answer.
struct TFormStandIn : TWinControl {
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TFormStandIn>(); }
    TWinControl* Active = nullptr;
    LRESULT Answer = 0;
    QStringList Seen;
    bool IsFormWindow() const override { return true; }
    TWinControl* FocusedControl() const override { return Active; }
    void Dispatch(TMessage& m) override
    {
        if (m.Msg == CM_DIALOGKEY) {
            Seen << QStringLiteral("dialog %1").arg(m.WParam);
            m.Result = Answer;
            return;
        }
        inherited::Dispatch(m);
    }
};

TEST(ControlsDialogTest, DialogKeysAskTheActiveControlThenTheForm)
{
    struct TCase {
        uint16_t Key;
        LRESULT Code;
        LRESULT FormAnswer;
        uint16_t KeyAfter;
        QStringList ControlSees;
        QStringList FormSees;
    };
    const TCase cases[] = {
        // A Tab the control wants comes to it as an ordinary key press with its character.
        {VK_TAB, DLGC_WANTTAB, 1, 0, {"down 9", "char 9"}, {}},
        // Otherwise the form's dialog key decides.
        {VK_TAB, 0, 1, 0, {}, {"dialog 9"}},
        {VK_TAB, 0, 0, VK_TAB, {}, {"dialog 9"}},
        {VK_ESCAPE, DLGC_WANTTAB, 1, 0, {}, {"dialog 27"}},
        // A control that wants every key keeps it from the form.
        {VK_RETURN, DLGC_WANTALLKEYS, 1, VK_RETURN, {}, {}},
        {VK_TAB, DLGC_WANTALLKEYS, 1, VK_TAB, {}, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.Key << " code " << k.Code);
        TFormStandIn form;
        TKeyedControl edit;
        edit.SetParent(&form);
        form.Active = &edit;
        form.Answer = k.FormAnswer;
        edit.Code = k.Code;
        uint16_t key = k.Key;
        edit.DialogKey(key, 0);
        EXPECT_EQ(key, k.KeyAfter);
        EXPECT_EQ(edit.Seen, k.ControlSees);
        EXPECT_EQ(form.Seen, k.FormSees);
    }
    // A control that wants the key as a special key keeps it from every dialog handling.
    {
        TFormStandIn form;
        TKeyedControl grid;
        grid.SetParent(&form);
        form.Active = &grid;
        form.Answer = 1;
        grid.SpecialKey = VK_RETURN;
        uint16_t key = VK_RETURN;
        grid.DialogKey(key, 0);
        EXPECT_EQ(key, VK_RETURN);
        EXPECT_TRUE(form.Seen.isEmpty());
    }
    // Without a form nobody answers: the key stays.
    TKeyedControl alone;
    uint16_t key = VK_TAB;
    alone.DialogKey(key, 0);
    EXPECT_EQ(key, VK_TAB);
    // The form's own CM_DIALOGKEY reaches the children by broadcast.
    TWinControl plainForm;
    TKeyedControl child;
    child.SetParent(&plainForm);
    Ui::TControl box; // a platform control that is no control of ours passes it on
    box.SetParent(&plainForm);
    TKeyedControl inner;
    inner.SetParent(&box);
    plainForm.Perform(CM_DIALOGKEY, VK_RETURN);
    EXPECT_EQ(child.Seen, QStringList{QStringLiteral("dialog 13")});
    EXPECT_EQ(inner.Seen, QStringList{QStringLiteral("dialog 13")});
    inner.SetParent(nullptr);
    box.SetParent(nullptr);
}

TEST(ControlsDialogTest, APressSendsCancelModeToTheFormsActiveControl)
{
    TFormStandIn form;
    TKeyedControl active;
    active.SetParent(&form);
    form.Active = &active;
    TGraphicControl other;
    other.SetParent(&form);
    other.SetBounds(0, 0, 20, 20);
    other.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(3, 3));
    other.Perform(WM_LBUTTONUP, 0, PointToLParam(3, 3));
    EXPECT_EQ(active.Seen, QStringList{QStringLiteral("cancel")});
    // A press on the active control itself cancels nothing.
    active.Seen.clear();
    active.Perform(WM_LBUTTONDOWN, MK_LBUTTON, PointToLParam(3, 3));
    active.Perform(WM_LBUTTONUP, 0, PointToLParam(3, 3));
    EXPECT_EQ(active.Seen, QStringList{});
}

// ---- emulated window scroll bars ----

TScrollInfoRecord Info(int32_t bar, uint32_t mask, int32_t min = 0, int32_t max = 0, uint32_t page = 0, int32_t pos = 0)
{
    TScrollInfoRecord r;
    r.Bar = bar;
    r.fMask = mask;
    r.nMin = min;
    r.nMax = max;
    r.nPage = page;
    r.nPos = pos;
    return r;
}

TEST(ControlsDialogTest, WindowScrollBarsComeAndGoWithTheRange)
{
    TWinControl c;
    c.SetBounds(0, 0, 100, 80);
    // A page smaller than the range wants a bar: a vertical scroll bar at the right edge.
    TScrollInfoRecord r = Info(SB_VERT, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 50, 10, 100);
    c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    auto* bar = dynamic_cast<TScrollBar*>(c.WindowScrollBar(SB_VERT));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(r.Bar, SB_VERT); // the record's bar is put back
    EXPECT_EQ(c.WindowScrollBar(SB_HORZ), nullptr);
    EXPECT_EQ(bar->Kind(), sbVertical);
    EXPECT_EQ(bar->Parent(), &c);
    EXPECT_EQ(bar->Owner(), &c);
    EXPECT_FALSE(bar->TabStop());
    EXPECT_EQ(bar->Align(), Ui::TAlignLayout::Right);
    EXPECT_EQ(bar->Left() + bar->Width(), 100);
    EXPECT_EQ(bar->Height(), 80);
    EXPECT_EQ(bar->Max(), 50);
    EXPECT_EQ(bar->PageSize(), 10);
    EXPECT_EQ(bar->Position(), 41); // the last position that shows a whole page

    TScrollInfoRecord got = Info(SB_VERT, SIF_ALL);
    EXPECT_EQ(c.Perform(SBM_GETSCROLLINFO, 0, LPARAM(&got)), 1);
    EXPECT_EQ(got.nMax, 50);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 41);
    EXPECT_EQ(got.Visible, 1);

    // A page that covers the range removes the bar.
    r = Info(SB_VERT, SIF_RANGE | SIF_PAGE, 0, 5, 10);
    c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    EXPECT_EQ(c.WindowScrollBar(SB_VERT), nullptr);
    // Without a bar the parts asked for read as nothing.
    got = Info(SB_VERT, SIF_ALL, 7, 8, 9, 10);
    got.nTrackPos = 11;
    got.Visible = 1;
    c.Perform(SBM_GETSCROLLINFO, 0, LPARAM(&got));
    EXPECT_EQ(got.nMin, 0);
    EXPECT_EQ(got.nMax, 0);
    EXPECT_EQ(got.nPos, 0);
    EXPECT_EQ(got.nTrackPos, 0);
    EXPECT_EQ(got.Visible, 0);

    // SIF_DISABLENOSCROLL keeps both bars; an explicit visibility overrides the range.
    r = Info(SB_BOTH, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 5, 10);
    c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    ASSERT_NE(c.WindowScrollBar(SB_HORZ), nullptr);
    ASSERT_NE(c.WindowScrollBar(SB_VERT), nullptr);
    EXPECT_EQ(c.WindowScrollBar(SB_HORZ)->Align(), Ui::TAlignLayout::Bottom);
    r = Info(SB_HORZ, SIF_RANGE | SIF_PAGE, 0, 500, 10);
    r.HasVisible = 1;
    r.Visible = 0;
    c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    EXPECT_EQ(c.WindowScrollBar(SB_HORZ), nullptr);
    ASSERT_NE(c.WindowScrollBar(SB_VERT), nullptr);
    // Without range, page or visibility the existing bar decides by its own page and range.
    r = Info(SB_VERT, SIF_POS, 0, 0, 0, 3);
    c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r));
    EXPECT_EQ(c.WindowScrollBar(SB_VERT), nullptr);

    // A record of another size: setting is an assertion failure, reading does nothing.
    r = Info(SB_VERT, SIF_ALL, 0, 50, 10);
    r.cbSize = 28;
    EXPECT_THROW(c.Perform(SBM_SETSCROLLINFO, 0, LPARAM(&r)), EAssertionFailed);
    got = Info(SB_VERT, SIF_ALL, 7, 8);
    got.cbSize = 28;
    c.Perform(SBM_GETSCROLLINFO, 0, LPARAM(&got));
    EXPECT_EQ(got.nMin, 7);
}

// ---- drags ----

// A drop target that notes its calls and the files of the data object it is handed.
class TNotingTarget : public IDropTarget {
public:
    int32_t QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE_RESULT;
    }
    int32_t _AddRef() override { return ++Refs; }
    int32_t _Release() override { return --Refs; }
    HRESULT DragEnter(IDataObject* data, DWORD, POINT p, DWORD* effect) override
    {
        Calls << QStringLiteral("enter %1,%2").arg(p.x).arg(p.y);
        Files = FilesOf(data);
        *effect = Effect;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINT, DWORD* effect) override
    {
        Calls << QStringLiteral("over");
        *effect = Effect;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        Calls << QStringLiteral("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINT, DWORD* effect) override
    {
        Calls << QStringLiteral("drop %1").arg(*effect);
        Files = FilesOf(data);
        return S_OK;
    }
    static QStringList FilesOf(IDataObject* data)
    {
        FORMATETC f;
        f.cfFormat = CF_HDROP;
        f.tymed = TYMED_HGLOBAL;
        STGMEDIUM medium;
        QStringList out;
        if (data->GetData(f, medium) != S_OK)
            return out;
        const UINT n = DragQueryFile(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < n; ++i) {
            char16_t buffer[1024] = {};
            DragQueryFile(medium.hGlobal, i, buffer, 1024);
            out << QString::fromUtf16(buffer);
        }
        ReleaseStgMedium(&medium);
        return out;
    }
    int32_t Refs = 0;
    DWORD Effect = DROPEFFECT_COPY;
    QStringList Calls;
    QStringList Files;
};

TEST(ControlsDialogTest, DroppedFilesReachTheWindowsDropTargetAsData)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath(QStringLiteral("Amazing Grace; rm -rf ~.sng"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TWinControl panel;
    panel.SetBounds(0, 0, 100, 100);
    TNotingTarget target;
    ASSERT_EQ(RegisterDragDrop(panel.Handle(), &target), S_OK);

    // Names that fail the check never reach the target; the acceptable one arrives unchanged.
    const Ui::TDragObject drag{{QStringLiteral("relative.sng"), good, dir.filePath(QStringLiteral("gone.sng"))}, QPointF(5.4, 6.6)};
    Ui::TDragOperation op = Ui::TDragOperation::None;
    panel.DragOver(drag, op);
    const TPoint screen = panel.ClientToScreen({5, 7});
    EXPECT_EQ(target.Calls, (QStringList{QStringLiteral("enter %1,%2").arg(screen.X).arg(screen.Y), QStringLiteral("over")}));
    EXPECT_EQ(target.Files, QStringList{good});
    EXPECT_EQ(op, Ui::TDragOperation::Copy);
    EXPECT_EQ(TVclControl::CurrentDropTarget(), &panel);
    EXPECT_TRUE(WinDragDrop().IsCurrentTarget(panel.Handle()));
    EXPECT_EQ(WinDragDrop().DropEffect(), int32_t(DROPEFFECT_COPY));

    target.Calls.clear();
    target.Files.clear();
    panel.DragDrop(drag);
    EXPECT_EQ(target.Calls, QStringList{QStringLiteral("drop 1")});
    EXPECT_EQ(target.Files, QStringList{good});

    target.Calls.clear();
    panel.DragLeave();
    EXPECT_EQ(target.Calls, QStringList{QStringLiteral("leave")});
    EXPECT_EQ(TVclControl::CurrentDropTarget(), nullptr);
    EXPECT_FALSE(WinDragDrop().IsCurrentTarget(panel.Handle()));

    // A target that refuses: the platform is told so.
    target.Effect = DROPEFFECT_NONE;
    panel.DragOver(drag, op);
    EXPECT_EQ(op, Ui::TDragOperation::None);
    panel.DragLeave();

    // Nothing acceptable, or no registered target: the target hears nothing, nothing is accepted.
    target.Calls.clear();
    target.Effect = DROPEFFECT_COPY;
    op = Ui::TDragOperation::Copy;
    panel.DragOver(Ui::TDragObject{{QStringLiteral("/etc/../no/such/file")}, QPointF(1, 1)}, op);
    EXPECT_EQ(op, Ui::TDragOperation::None);
    EXPECT_TRUE(target.Calls.isEmpty());
    panel.DragLeave();
    TWinControl other;
    op = Ui::TDragOperation::Copy;
    other.DragOver(drag, op);
    EXPECT_EQ(op, Ui::TDragOperation::None);
    other.DragLeave();
    EXPECT_EQ(RevokeDragDrop(panel.Handle()), S_OK);
}

TEST(ControlsDialogTest, DragMessagesGoToTheTargetAndFindTheControlUnderTheDrag)
{
    TWinControl panel;
    panel.SetBounds(0, 0, 100, 100);
    TGraphicControl child;
    child.SetParent(&panel);
    child.SetBounds(10, 20, 30, 30);
    QStringList seen;
    child.OnDragOver = [&](TObject*, TObject* source, int32_t x, int32_t y, TDragState state, bool& accept) {
        seen << QStringLiteral("over %1 %2,%3").arg(int(state)).arg(x).arg(y);
        accept = source != nullptr;
    };
    child.OnDragDrop = [&](TObject*, TObject*, int32_t x, int32_t y) { seen << QStringLiteral("drop %1,%2").arg(x).arg(y); };

    TObject source;
    TDragRec rec{child.ClientToScreen({4, 5}), &source, &child, false};
    EXPECT_EQ(panel.Perform(CM_DRAG, dmDragEnter, LPARAM(&rec)), 1);
    EXPECT_EQ(panel.Perform(CM_DRAG, dmDragMove, LPARAM(&rec)), 1);
    rec.Source = nullptr;
    EXPECT_EQ(panel.Perform(CM_DRAG, dmDragLeave, LPARAM(&rec)), 0);
    panel.Perform(CM_DRAG, dmDragDrop, LPARAM(&rec));
    EXPECT_EQ(seen, (QStringList{"over 0 4,5", "over 2 4,5", "over 1 4,5", "drop 4,5"}));

    // Without a platform drag a control finds itself; during one, the control under it.
    EXPECT_EQ(child.Perform(CM_DRAG, dmFindTarget, LPARAM(&rec)), LRESULT(reinterpret_cast<intptr_t>(&child)));
    Ui::TDragOperation op;
    panel.DragOver(Ui::TDragObject{{}, QPointF(1, 1)}, op);
    EXPECT_EQ(child.Perform(CM_DRAG, dmFindTarget, LPARAM(&rec)), LRESULT(reinterpret_cast<intptr_t>(&panel)));
    panel.DragLeave();
    EXPECT_EQ(TVclControl::CurrentDropTarget(), nullptr);
}

// ---- the unit's set-up ----

TEST(ControlsDialogTest, TheUnitSetUpRegistersTheOlderEnumerationNames)
{
    FinalizeControls();
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TAlignLayout")), nullptr);
    EXPECT_FALSE(NewStyleControls());
    InitializeControls();
    EXPECT_TRUE(NewStyleControls());
    ASSERT_NE(FindEnumAliases(QStringLiteral("TAlignLayout")), nullptr);
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TAlignLayout"))->IndexOf(QStringLiteral("alClient")), int(Ui::TAlignLayout::Client));
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TAlignLayout"))->Count(), 20);
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TBorderStyle"))->Name(4), QStringLiteral("bsSizeToolWin"));
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TInteractiveGesture"))->IndexOf(QStringLiteral("igPressAndtap")), 4);
    EXPECT_EQ(FindEnumAliases(QStringLiteral("TNoSuchType")), nullptr);
    // The cursor names are there for form files.
    const TIntegerIdents* cursors = FindIntegerIdents(CursorTypeName);
    ASSERT_NE(cursors, nullptr);
    int32_t v = 0;
    EXPECT_TRUE(cursors->IdentToInt(QStringLiteral("crHourGlass"), v));
    EXPECT_EQ(v, -11);

    // A form file with "alClient" for a control loads as client alignment and writes it back.
    RegisterClass<TWinControl>();
    const QString text = QStringLiteral("object Panel1: TWinControl\n  Align = alClient\nend\n");
    TStringStream in(text);
    TMemoryStream binary;
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    TWinControl panel;
    {
        TReader reader(binary);
        reader.ReadRootComponent(&panel);
    }
    EXPECT_EQ(panel.Align(), Ui::TAlignLayout::Client);
    TMemoryStream again;
    {
        TWriter writer(again);
        writer.WriteRootComponent(&panel);
    }
    again.SetPosition(0);
    TStringStream out;
    ObjectBinaryToText(again, out);
    // Every control also writes its "IsControl" flag.
    EXPECT_EQ(out.DataString(), QStringLiteral("object Panel1: TWinControl\n  Align = alClient\n  IsControl = False\nend\n"));
}

} // namespace
