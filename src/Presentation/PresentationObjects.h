// The item model: the base of every item that can be shown page by page, its render contract,
// the class registry that recreates items by class name and finds their editors, the interfaces
// item kinds may add, the reference page size and the program-wide presentation state.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Platform/Rtl/Interfaces.h"
#include "Platform/Rtl/Persistent.h"
#include "Songs/PresentationServices.h"
#include "Units/PersistMemoryStream.h"

#include <QString>

#include <cstdint>
#include <memory>

class TBitmap32;
class TMetafile;
class TMetafileCanvas;
class TStream;

// What a render is asked to do; bit n of the 32-bit value is the flag with ordinal n.
enum TRenderFlag : uint8_t {
    rf_CalcSize,
    rf_Thumbnail,
    rf_SplitPages,
    rf_Preview,
    rf_BackgroundOnly,
    rf_Stage,
    rf_OutputNDI,
    rf_NoBackground,
    rf_WhiteOnBlack,
    rf_ShadowOnly,
    rf_OutlineOnly,
    rf_PaintBackground,
    rf_WithChords,
    rf_StageWithCopyright,
    rf_DrawAllWhite,
    rf_Shading,
    rf_Alpha,
    rf_ColorLayerForAlpha,
};

// A set of render flags as its 32-bit value.
class TRenderFlags {
public:
    constexpr TRenderFlags() = default;
    constexpr TRenderFlags(std::initializer_list<TRenderFlag> flags)
    {
        for (TRenderFlag f : flags)
            FBits |= 1u << f;
    }
    static constexpr TRenderFlags FromBits(uint32_t bits)
    {
        TRenderFlags r;
        r.FBits = bits & 0x3FFFF;
        return r;
    }
    constexpr uint32_t Bits() const { return FBits; }
    constexpr bool Has(TRenderFlag f) const { return FBits & (1u << f); }
    constexpr TRenderFlags operator+(TRenderFlags other) const { return FromBits(FBits | other.FBits); }
    constexpr TRenderFlags operator-(TRenderFlags other) const { return FromBits(FBits & ~other.FBits); }
    constexpr bool operator==(const TRenderFlags&) const = default;

private:
    uint32_t FBits = 0;
};

// Background key colours of Render: draw the item's own background; transparent.
constexpr TColor BGKeyNotSet = 0x1FFFFFFF;
constexpr TColor BGKeyTransparent = 0x20000001;

using TLanguageSet = uint8_t; // bit n = language n

class TPresentationObject;
using TPresentationObjectClass = const TClassInfo*;
using TPersistentClass = const TClassInfo*;

QV_DECLARE_EXCEPTION(EFileVersionError, Exception);
QV_DECLARE_EXCEPTION(EFileFormatError, Exception);
QV_DECLARE_EXCEPTION(EProgNotAvailable, Exception);

// The editor of an item kind: works on the copy it is given; 1 means "take the changes".
class IPresentationEditor : public IInterface {
public:
    static const TGUID& IID();
    virtual int32_t Execute(TPresentationObject* presentationObject, int32_t page) = 0;

protected:
    ~IPresentationEditor() = default;
};

// Item kinds that page through a slide show of their own.
class IPresentationWithOwnPresentation : public IInterface {
public:
    static const TGUID& IID();
    virtual void ShowSlide(int32_t n) = 0;
    virtual void NextSlide() = 0;
    virtual void PreviousSlide() = 0;
    virtual void SlideCommand4() = 0;
    virtual void StartShow() = 0;
    virtual bool LoopAtEnd() = 0;

protected:
    ~IPresentationWithOwnPresentation() = default;
};

// Item kinds that draw their page into a metafile of the reference page size (their own
// arguments are given with the kind).
class IPresentationWithMetaFile : public IInterface {
public:
    static const TGUID& IID();

protected:
    ~IPresentationWithMetaFile() = default;
};

// Called once after the main window has loaded an item into the presenter.
class IPresentationWithControlWindow : public IInterface {
public:
    static const TGUID& IID();
    virtual void ControlWindowLoaded() = 0;

protected:
    ~IPresentationWithControlWindow() = default;
};

// A base for editor classes: a persistent object that answers interfaces, without counting.
class TInterfacedPersistent : public TPersistent, public IInterface {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TInterfacedPersistent>(); }
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
};

// The base of every item. Pages are numbered from 1 to Count. The item owns the bitmap of its
// last Render (valid until the next Render, DropBitmaps or the item's end) and the metafile it
// keeps. Reference counting does nothing: the owner frees the item. Main thread only.
class TPresentationObject : public TPersistent, public IStreamPersist {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TPresentationObject>(); }

    TPresentationObject();
    ~TPresentationObject() override;

    // IInterface without reference counting; IStreamPersist is answered for every kind (the
    // kinds that cannot stream raise in LoadFromStream/SaveToStream).
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }

    // Another item: bitmap and metafile copied, file name, Count, SongListID and GUID taken.
    void Assign(const TPersistent* source) override;
    virtual QString GetCaption();
    virtual QString GetSongListFmtValue() { return {}; }
    virtual QString GetPageCaption(int32_t index);
    virtual int32_t GetCount() { return FCount; }
    virtual QString GetComment() { return {}; }
    virtual QString GetNotes(int32_t pageNr) { return {}; }
    virtual int32_t GetPreviewCount() { return GetCount(); }
    // Opens the file (other writers denied), keeps its name and reads it with LoadFromStream;
    // errors of opening and reading reach the caller.
    virtual bool LoadFromFile(const QString& fileName);
    // EAssertionFailed "TPresentationObject.LoadFromStream not implemented" (and SaveToStream).
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // Runs the registered editor on a copy; 1 takes the copy back. 2 when no editor is registered,
    // 0 when the editor is no IPresentationEditor.
    virtual int32_t Edit(int32_t page);
    virtual void Update() {}
    // Page pageNr drawn at w × h, or nil when the kind has nothing for that page. BGKeyColor:
    // BGKeyNotSet draws the item's background, BGKeyTransparent none, any other colour a fill.
    virtual TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor bgKeyColor) = 0;
    TBitmap32* RenderBackgroundBMP(int32_t w, int32_t h, TRenderFlags flags, TColor bgKeyColor);
    virtual void DrawTextLayerTo(TBitmap32* bitmap, int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags) {}
    virtual QString GetText(int32_t pageNr, TLanguageSet languages) { return {}; }
    virtual void UseDefaultBackground() {}

    void DropBitmaps();

    int32_t Count() { return GetCount(); }
    const QString& FileName() const { return FFileName; }
    QString Caption() { return GetCaption(); }
    int32_t SongListID() const { return FSongListID; }
    void SetSongListID(int32_t value) { FSongListID = value; }
    QString SongListFmtValue() { return GetSongListFmtValue(); }
    QString Comment() { return GetComment(); }
    int32_t PreviewCount() { return GetPreviewCount(); }
    const QString& GUID() const { return FGUID; }
    void SetGUID(const QString& value) { FGUID = value; }
    const QString& CommentForBottomPane() const { return FCommentForBottomPane; }
    void SetCommentForBottomPane(const QString& value) { FCommentForBottomPane = value; }
    TBitmap32* Bitmap32() const { return FBitmap32; }
    TMetafile* MetaFile() const { return FMetaFile; }

protected:
    // Frees the last render's bitmap and makes a new one of w × h (the render contract).
    TBitmap32* NewRenderBitmap(int32_t w, int32_t h);

    TBitmap32* FBitmap32 = nullptr;
    TMetafile* FMetaFile = nullptr;
    QString FFileName;
    int32_t FCount = 0;
    int32_t FSongListID = 0;
    QString FCommentForBottomPane;
    QString FGUID;
};

// One entry of the class registry.
class TRegisteredPresentationObjectItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TRegisteredPresentationObjectItem>(); }

    TPersistentClass EditorClass() const { return FEditorClass; }
    void SetEditorClass(TPersistentClass value) { FEditorClass = value; }
    TPresentationObjectClass PresentationObjectClass() const { return FPresentationObjectClass; }
    void SetPresentationObjectClass(TPresentationObjectClass value) { FPresentationObjectClass = value; }
    const QString& PresentationObjectClassName() const { return FPresentationObjectClassName; }
    void SetPresentationObjectClassName(const QString& value) { FPresentationObjectClassName = value; }

private:
    TPersistentClass FEditorClass = nullptr;
    TPresentationObjectClass FPresentationObjectClass = nullptr;
    QString FPresentationObjectClassName;
};

// The classes of the item kinds, in registration order, each with its editor. Main thread only.
class TRegisteredPresentationObjects : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TRegisteredPresentationObjects>(); }

    TRegisteredPresentationObjects();

    TRegisteredPresentationObjectItem* Items(int index) const;
    TRegisteredPresentationObjectItem* Add();
    // Index of the first entry whose class name equals the name without regard to case; -1.
    int Find(const QString& className) const;
    // Index of the first entry whose class is the object's class or one of its ancestors; -1.
    int Find(const TPresentationObject* presentationObject) const;
    // The entry holding exactly that class, else the one found by its name; -1.
    int Find(TPresentationObjectClass presentationObjectClass) const;
    TRegisteredPresentationObjectItem* FindItem(const QString& className) const;
    TRegisteredPresentationObjectItem* FindItem(TPresentationObjectClass presentationObjectClass) const;
    TPresentationObjectClass GetClass(const QString& className) const;
    TPersistentClass GetEditorClass(const TPresentationObject* presentationObject) const;
    // Finds or adds the entry of the class; registering twice leaves one entry.
    void RegisterClass(TPresentationObjectClass cls);
    void RegisterEditor(TPresentationObjectClass cls, TPersistentClass editorClass);
};

// The program-wide registry, made on first use; FreeRegisteredPresentationObjects ends it.
TRegisteredPresentationObjects& RegisteredPresentationObjects();
void FreeRegisteredPresentationObjects();

// Recreates an item of a schedule entry: the registered class of that name made by its virtual
// constructor and filled from the data stream (read from its start). Nil when the class is not
// registered; reading errors reach the caller (the new item is freed).
std::unique_ptr<TPresentationObject> CreatePresentationObject(const QString& className, TStream& data);

// The reference page size in which items lay out their page for an output of w × h.
struct TMetafileSize {
    int32_t Width = 0, Height = 0;
};
TMetafileSize GetMetafileSize(int32_t w, int32_t h);
// A new metafile of the reference page size for an output of w × h and a canvas drawing into it.
// The caller draws, frees the canvas (which completes the metafile) and owns the metafile.
std::unique_ptr<TMetafileCanvas> CreateMetafileCanvas(std::unique_ptr<TMetafile>& metafile, int32_t w, int32_t h);
// 1 when |v| ≤ 10, 2 when |v| ≤ 36, 3 otherwise.
int32_t DefaultShadowDepth(int32_t v);

// The shown languages are the song model's own storage (ShownLanguages / SetShownLanguages of
// Songs/PresentationServices.h): the song page builder reads what the item model sets.

// 0 = the configured default background; 1..10 = a numbered background slot of the settings.
int32_t BackgroundSlot();
void SetBackgroundSlot(int32_t slot);
