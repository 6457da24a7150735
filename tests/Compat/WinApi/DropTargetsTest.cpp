// The drop-target registry, the fixed COM answers and releasing storage media.
#include "Compat/WinApi/DropTargets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A drop target that counts its references.
class TCountingTarget : public IDropTarget {
public:
    // Answers no interface and clears the out pointer.
    int32_t QueryInterface(const TGUID&, void** obj) override
    {
        *obj = nullptr;
        return E_NOINTERFACE_RESULT;
    }
    // Counts only; the targets live on the stack, so nothing is deleted at zero.
    int32_t _AddRef() override { return ++Refs; }
    int32_t _Release() override { return --Refs; }
    HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD*) override { return S_OK; }
    HRESULT DragOver(DWORD, POINT, DWORD*) override { return S_OK; }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD, POINT, DWORD*) override { return S_OK; }
    int32_t Refs = 0;
};

TEST(DropTargets, RegisterAndRevoke)
{
    const HWND wnd = AllocateHWnd([](TMessage&) {});
    TCountingTarget first, second;
    // One target per window: the second registration is refused and, as Refs shows, gets no
    // reference, while the registry holds one reference on the first.
    EXPECT_EQ(RegisterDragDrop(wnd, &first), S_OK);
    EXPECT_EQ(RegisterDragDrop(wnd, &second), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(WinDragDrop().Target(wnd), &first);
    EXPECT_EQ(first.Refs, 1);
    EXPECT_EQ(second.Refs, 0);
    // An unknown window and a null target are both refused, the latter leaving the window
    // unregistered.
    EXPECT_EQ(RegisterDragDrop(0x12345, &second), DRAGDROP_E_INVALIDHWND);
    const HWND other = AllocateHWnd([](TMessage&) {});
    EXPECT_EQ(RegisterDragDrop(other, nullptr), E_INVALIDARG);
    EXPECT_FALSE(WinDragDrop().IsRegistered(other));
    DeallocateHWnd(other);
    EXPECT_EQ(RevokeDragDrop(0x12345), DRAGDROP_E_NOTREGISTERED);

    // InitDrag makes wnd the current target; DragLeave clears that but keeps the drop effect,
    // which only FinalizeDrag resets to 0.
    WinDragDrop().InitDrag(wnd);
    WinDragDrop().SetDropEffect(1);
    EXPECT_TRUE(WinDragDrop().IsCurrentTarget(wnd));
    WinDragDrop().DragLeave();
    EXPECT_FALSE(WinDragDrop().IsCurrentTarget(wnd));
    EXPECT_EQ(WinDragDrop().DropEffect(), 1);
    WinDragDrop().FinalizeDrag();
    EXPECT_EQ(WinDragDrop().DropEffect(), 0);

    // Revoking gives back the registry's reference, bringing Refs to 0.
    EXPECT_EQ(RevokeDragDrop(wnd), S_OK);
    EXPECT_FALSE(WinDragDrop().IsRegistered(wnd));
    EXPECT_EQ(first.Refs, 0);
    EXPECT_EQ(RevokeDragDrop(wnd), DRAGDROP_E_NOTREGISTERED);
    DeallocateHWnd(wnd);
}

TEST(DropTargets, ADestroyedWindowTakesItsTargetAlong)
{
    const HWND wnd = AllocateHWnd([](TMessage&) {});
    TCountingTarget target;
    ASSERT_EQ(RegisterDragDrop(wnd, &target), S_OK);
    WinDragDrop().InitDrag(wnd);
    // Destroying the window in the middle of a drag releases its target and drops both its
    // registration and its current-target mark.
    DeallocateHWnd(wnd);
    EXPECT_EQ(target.Refs, 0);
    EXPECT_FALSE(WinDragDrop().IsRegistered(wnd));
    EXPECT_FALSE(WinDragDrop().IsCurrentTarget(wnd));
}

TEST(DropTargets, ComAnswers)
{
    // Points at itself, so the test can see the call clear it.
    void* out = &out;
    EXPECT_EQ(CoCreateInstance(TGUID::createUuid(), nullptr, 1, TGUID::createUuid(), &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(OleInitialize(nullptr), S_OK);
    char16_t* text = nullptr;
    // The string is allocated for the caller and freed with CoTaskMemFree; it comes back braced
    // and upper-case, whatever case it was parsed from.
    ASSERT_EQ(StringFromCLSID(TGUID(), &text), S_OK);
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("{00000000-0000-0000-0000-000000000000}"));
    CoTaskMemFree(text);
    ASSERT_EQ(StringFromCLSID(TGUID(QStringLiteral("{0000010e-0000-0000-c000-000000000046}")), &text), S_OK);
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("{0000010E-0000-0000-C000-000000000046}"));
    CoTaskMemFree(text);
}

TEST(DropTargets, ReleasingFileMediaDeletesOnlyOwnFiles)
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("own.tmp"));
    const QString foreign = dir.filePath(QStringLiteral("song.sng"));
    for (const QString& f : {own, foreign}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A medium made for the program's own temporary file deletes that file on release and is reset
    // to TYMED_NULL with no name.
    STGMEDIUM medium = CreateOwnFileMedium(own);
    ReleaseStgMedium(&medium);
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_EQ(medium.tymed, TYMED_NULL);
    EXPECT_EQ(medium.lpszFileName, nullptr);

    // A medium filled by someone else's data object names a file the program did not make.
    const QString name = foreign;
    medium.tymed = TYMED_FILE;
    // name.size() + 1 UTF-16 units, the terminator included, at 2 bytes each.
    medium.lpszFileName = static_cast<char16_t*>(CoTaskMemAlloc(size_t(name.size() + 1) * 2));
    std::memcpy(medium.lpszFileName, name.utf16(), size_t(name.size() + 1) * 2);
    // Releasing this medium leaves the file it names on disk.
    ReleaseStgMedium(&medium);
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST(DropTargets, ReleasingOtherMedia)
{
    STGMEDIUM medium;
    medium.tymed = TYMED_HGLOBAL;
    // Global memory with no release interface is freed and the handle cleared.
    medium.hGlobal = GlobalAlloc(0x2002, 10);   // freed (the leak checker would see it otherwise)
    ReleaseStgMedium(&medium);
    EXPECT_EQ(medium.hGlobal, nullptr);

    TCountingTarget releaser;
    releaser.Refs = 1;
    medium.tymed = TYMED_HGLOBAL;
    HGLOBAL kept = GlobalAlloc(0x2002, 10);
    medium.hGlobal = kept;
    medium.unkForRelease = &releaser;   // the release interface owns the contents
    // The release goes to the interface, taking Refs from 1 to 0, and the memory is left alone, so
    // the test frees kept itself.
    ReleaseStgMedium(&medium);
    EXPECT_EQ(releaser.Refs, 0);
    GlobalFree(kept);

    medium.tymed = TYMED_MFPICT;
    HGLOBAL picture = GlobalAlloc(0x2002, 16);
    medium.hMetaFilePict = picture;
    try {
        // Metafile pictures are not released: the call throws and leaves the handle set, so the
        // test still frees it below.
        ReleaseStgMedium(&medium);
        FAIL() << "no exception";
    } catch (const EQVMACNotImplemented& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("ReleaseStgMedium: TYMED_MFPICT not implemented"));
    }
    EXPECT_EQ(medium.hMetaFilePict, picture);
    GlobalFree(picture);
}

} // namespace
