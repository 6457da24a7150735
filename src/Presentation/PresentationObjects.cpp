/*
 * Provides the presentation-object base: interface lookup, deep copying, captions, editing through
 * a registered editor, and ownership of a bitmap and a metafile. A process-wide registry, created
 * on first use, maps class names and classes to item and editor classes. CreatePresentationObject
 * uses that registry to build an item by name and feed it stored data. The remaining functions
 * give the reference page size for metafiles, a shadow depth step and the current background slot,
 * which is kept in a file-level variable.
 */
#include "Presentation/PresentationObjects.h"

#include "Compat/Graphics/Metafile.h"
#include "Core/StructuredSettings.h"
#include "Units/Bitmap32.h"

#include <cmath>

namespace {
const TGUID EditorIID(QStringLiteral("{313042CF-A8EA-48A5-9636-F81D7E7DE9F3}"));
const TGUID OwnPresentationIID(QStringLiteral("{63629673-990D-49B4-B639-5E6F7FA38F79}"));
const TGUID MetaFileIID(QStringLiteral("{905F4850-3501-48A5-BECC-18FFC45D7B30}"));
const TGUID ControlWindowIID(QStringLiteral("{26851F1D-5635-4FA6-BB87-D9DAE76C5C31}"));
const TGUID InterfaceIID(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));

int32_t GBackgroundSlot = 0;
TRegisteredPresentationObjects* GRegistry = nullptr;

// Answers the interfaces an object implements (found through the C++ type).
template <class I> bool Answer(TObject* self, const TGUID& iid, void** obj)
{
    // The identifier must match before the cast is tried, so an object answers only for interfaces
    // its C++ type derives from.
    if (iid != I::IID())
        return false;
    if (auto* i = dynamic_cast<I*>(self)) {
        *obj = i;
        return true;
    }
    return false;
}

int32_t QueryKnownInterfaces(TObject* self, IInterface* asInterface, const TGUID& iid, void** obj)
{
    // Without an out pointer nothing can be returned. Otherwise the out pointer is cleared first,
    // so a failed lookup leaves it null.
    if (!obj)
        return E_NOINTERFACE_RESULT;
    *obj = nullptr;
    // The base interface identifier returns the pointer the caller passed in, not the result of a
    // cast.
    if (iid == InterfaceIID) {
        *obj = asInterface;
        return S_OK_RESULT;
    }
    // The interfaces are tried in this order; the first whose identifier matches and whose cast
    // succeeds wins.
    if (Answer<IStreamPersist>(self, iid, obj) || Answer<IPresentationEditor>(self, iid, obj) ||
        Answer<IPresentationWithOwnPresentation>(self, iid, obj) || Answer<IPresentationWithMetaFile>(self, iid, obj) ||
        Answer<IPresentationWithControlWindow>(self, iid, obj))
        return S_OK_RESULT;
    return E_NOINTERFACE_RESULT;
}
} // namespace

const TGUID& IPresentationEditor::IID() { return EditorIID; }
const TGUID& IPresentationWithOwnPresentation::IID() { return OwnPresentationIID; }
const TGUID& IPresentationWithMetaFile::IID() { return MetaFileIID; }
const TGUID& IPresentationWithControlWindow::IID() { return ControlWindowIID; }

int32_t TInterfacedPersistent::QueryInterface(const TGUID& iid, void** obj)
{
    return QueryKnownInterfaces(this, this, iid, obj);
}

// ---------------------------------------------------------------------------------------------
// TPresentationObject

TPresentationObject::TPresentationObject() = default;

TPresentationObject::~TPresentationObject()
{
    DropBitmaps();
}

int32_t TPresentationObject::QueryInterface(const TGUID& iid, void** obj)
{
    // The IStreamPersist base is passed as the object's base interface pointer.
    return QueryKnownInterfaces(this, static_cast<IStreamPersist*>(this), iid, obj);
}

void TPresentationObject::Assign(const TPersistent* source)
{
    auto* other = dynamic_cast<const TPresentationObject*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Self-assignment returns early; otherwise DropBitmaps would free the pictures before they
    // could be copied.
    if (other == this)
        return;
    DropBitmaps();
    // The pictures are copied into new objects, so each item owns its own.
    if (other->FBitmap32) {
        FBitmap32 = new TBitmap32;
        FBitmap32->Assign(other->FBitmap32);
    }
    if (other->FMetaFile) {
        FMetaFile = new TMetafile;
        FMetaFile->Assign(other->FMetaFile);
    }
    FFileName = other->FFileName;
    // The count is read through GetCount rather than the field.
    FCount = const_cast<TPresentationObject*>(other)->GetCount();
    FSongListID = other->FSongListID;
    FGUID = other->FGUID;
}

QString TPresentationObject::GetCaption()
{
    // Returns everything after the last slash; with no slash, lastIndexOf gives -1 and the whole
    // name is returned.
    int slash = FFileName.lastIndexOf(u'/');
    return FFileName.mid(slash + 1);
}

QString TPresentationObject::GetPageCaption(int32_t index)
{
    if (index != 0)
        return {};
    QString name = GetCaption();
    int dot = name.lastIndexOf(u'.');
    // Only page 0 has a caption: for /pics/sun.jpg it is sun. A dot at position 0, as in .jpg,
    // keeps the name whole.
    return dot > 0 ? name.left(dot) : name;
}

bool TPresentationObject::LoadFromFile(const QString& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    // The name is stored before the stream is read, so LoadFromStream overrides can see it.
    FFileName = fileName;
    LoadFromStream(stream);
    return true;
}

void TPresentationObject::LoadFromStream(TStream&)
{
    throw EAssertionFailed(QStringLiteral("TPresentationObject.LoadFromStream not implemented"));
}

void TPresentationObject::SaveToStream(TStream&)
{
    throw EAssertionFailed(QStringLiteral("TPresentationObject.SaveToStream not implemented"));
}

int32_t TPresentationObject::Edit(int32_t page)
{
    TPersistentClass editorClass = RegisteredPresentationObjects().GetEditorClass(this);
    // 2 means no editor is registered for this kind; 0 is returned when a copy of the item cannot
    // be made or the editor does not answer.
    if (!editorClass)
        return 2;
    std::unique_ptr<TObject> made(ClassType()->CreateInstance());
    auto* copy = dynamic_cast<TPresentationObject*>(made.get());
    if (!copy)
        return 0;
    // The editor works on a copy of the same class. Only a result of 1 copies the edits back; any
    // other result leaves this item untouched.
    copy->Assign(this);
    int32_t result = 0;
    {
        std::unique_ptr<TObject> editor(editorClass->CreateInstance());
        if (auto* e = dynamic_cast<IPresentationEditor*>(editor.get()))
            result = e->Execute(copy, page);
    }
    if (result == 1)
        Assign(copy);
    return result;
}

TBitmap32* TPresentationObject::RenderBackgroundBMP(int32_t w, int32_t h, TRenderFlags flags, TColor bgKeyColor)
{
    // Always renders page 1, with rf_BackgroundOnly added to the caller's flags.
    return Render(w, h, 1, flags + TRenderFlags{rf_BackgroundOnly}, bgKeyColor);
}

void TPresentationObject::DropBitmaps()
{
    delete FBitmap32;
    FBitmap32 = nullptr;
    delete FMetaFile;
    FMetaFile = nullptr;
}

TBitmap32* TPresentationObject::NewRenderBitmap(int32_t w, int32_t h)
{
    // Each call frees the previous render bitmap, so earlier returned pointers become invalid.
    // Negative sizes become 0.
    delete FBitmap32;
    FBitmap32 = new TBitmap32;
    FBitmap32->SetSize(std::max(w, 0), std::max(h, 0));
    return FBitmap32;
}

// ---------------------------------------------------------------------------------------------
// Registry

TRegisteredPresentationObjects::TRegisteredPresentationObjects()
    : TCollection(ClassOf<TRegisteredPresentationObjectItem>())
{
}

TRegisteredPresentationObjectItem* TRegisteredPresentationObjects::Items(int index) const
{
    return static_cast<TRegisteredPresentationObjectItem*>(TCollection::Items(index));
}

TRegisteredPresentationObjectItem* TRegisteredPresentationObjects::Add()
{
    return static_cast<TRegisteredPresentationObjectItem*>(TCollection::Add());
}

int TRegisteredPresentationObjects::Find(const QString& className) const
{
    // Names are compared case-insensitively.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->PresentationObjectClassName().compare(className, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TRegisteredPresentationObjects::Find(const TPresentationObject* presentationObject) const
{
    if (!presentationObject)
        return -1;
    // The first registered class the object inherits from wins, so registration order decides
    // between a base class and a derived class.
    for (int i = 0; i < Count(); ++i) {
        TPresentationObjectClass cls = Items(i)->PresentationObjectClass();
        if (cls && presentationObject->InheritsFrom(cls))
            return i;
    }
    return -1;
}

int TRegisteredPresentationObjects::Find(TPresentationObjectClass presentationObjectClass) const
{
    if (!presentationObjectClass)
        return -1;
    // Looks for the exact class pointer first, then falls back to a case-insensitive match on the
    // class name.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->PresentationObjectClass() == presentationObjectClass)
            return i;
    return Find(presentationObjectClass->ClassName());
}

TRegisteredPresentationObjectItem* TRegisteredPresentationObjects::FindItem(const QString& className) const
{
    int i = Find(className);
    return i < 0 ? nullptr : Items(i);
}

TRegisteredPresentationObjectItem* TRegisteredPresentationObjects::FindItem(TPresentationObjectClass cls) const
{
    int i = Find(cls);
    return i < 0 ? nullptr : Items(i);
}

TPresentationObjectClass TRegisteredPresentationObjects::GetClass(const QString& className) const
{
    auto* item = FindItem(className);
    return item ? item->PresentationObjectClass() : nullptr;
}

TPersistentClass TRegisteredPresentationObjects::GetEditorClass(const TPresentationObject* presentationObject) const
{
    int i = Find(presentationObject);
    return i < 0 ? nullptr : Items(i)->EditorClass();
}

void TRegisteredPresentationObjects::RegisterClass(TPresentationObjectClass cls)
{
    RtlAssert(cls && cls->InheritsFrom(ClassOf<TPresentationObject>()), QStringLiteral("Not a presentation object class"));
    // Registering a class again updates its entry instead of adding a second one.
    auto* item = FindItem(cls);
    if (!item)
        item = Add();
    item->SetPresentationObjectClass(cls);
    item->SetPresentationObjectClassName(cls->ClassName());
}

void TRegisteredPresentationObjects::RegisterEditor(TPresentationObjectClass cls, TPersistentClass editorClass)
{
    // The class is registered first, so FindItem always finds an entry here.
    RegisterClass(cls);
    FindItem(cls)->SetEditorClass(editorClass);
}

TRegisteredPresentationObjects& RegisteredPresentationObjects()
{
    // Created on the first call. After FreeRegisteredPresentationObjects, the next call starts a
    // new empty registry.
    if (!GRegistry)
        GRegistry = new TRegisteredPresentationObjects;
    return *GRegistry;
}

void FreeRegisteredPresentationObjects()
{
    delete GRegistry;
    GRegistry = nullptr;
}

std::unique_ptr<TPresentationObject> CreatePresentationObject(const QString& className, TStream& data)
{
    TPresentationObjectClass cls = RegisteredPresentationObjects().GetClass(className);
    // Unknown, abstract and non-presentation classes give null.
    if (!cls || cls->IsAbstract())
        return nullptr;
    std::unique_ptr<TObject> made(cls->CreateInstance());
    std::unique_ptr<TPresentationObject> item(dynamic_cast<TPresentationObject*>(made.get()));
    if (!item)
        return nullptr;
    // item owns the object now, so made lets go of it without freeing it.
    made.release();
    // Data is read from its start. An item that does not answer IStreamPersist is returned with
    // its defaults.
    data.SetPosition(0);
    void* persist = nullptr;
    if (item->QueryInterface(IStreamPersist::IID(), &persist) == S_OK_RESULT)
        static_cast<IStreamPersist*>(persist)->LoadFromStream(data);
    return item;
}

// ---------------------------------------------------------------------------------------------
// Reference page size

TMetafileSize GetMetafileSize(int32_t w, int32_t h)
{
    // A fixed aspect setting returns a size with height 768 and ignores w and h. parAuto, or no
    // settings, derives the size from the output.
    TPresentationAspectRatio ratio = parAuto;
    if (TIniSFS* settings = IniSFS())
        ratio = settings->Presentation()->AspectRatio;
    switch (ratio) {
    case par4_3:
        return {1024, 768};
    case par16_9:
        return {1365, 768};
    case par16_10:
        return {1228, 768};
    default:
        break;
    }
    // Examples: 1920 × 1080 has aspect 1.78 and gives 1365 × 768; 1080 × 1920 gives 1024 × 1820; a
    // square output gives 1024 × 1024. Height 0 gives 768 × 1024.
    if (h == 0)
        return {768, 1024};
    float aspect = float(w) / float(h);
    if (h < w)
        return {int32_t(std::nearbyint(aspect * 768.0f)), 768};
    return {1024, int32_t(std::nearbyint(1024.0f / aspect))};
}

std::unique_ptr<TMetafileCanvas> CreateMetafileCanvas(std::unique_ptr<TMetafile>& metafile, int32_t w, int32_t h)
{
    // The metafile is sized before the canvas is made on it; the millimetre sizes are then set to
    // the same numbers.
    TMetafileSize size = GetMetafileSize(w, h);
    metafile = std::make_unique<TMetafile>();
    metafile->SetWidth(size.Width);
    metafile->SetHeight(size.Height);
    auto canvas = std::make_unique<TMetafileCanvas>(metafile.get(), 0);
    metafile->SetMMWidth(size.Width);
    metafile->SetMMHeight(size.Height);
    return canvas;
}

int32_t DefaultShadowDepth(int32_t v)
{
    // The value is widened to 64 bits so the magnitude of the smallest int32_t fits. Magnitudes up
    // to 10 give 1, up to 36 give 2, and larger ones give 3.
    int64_t a = std::abs(int64_t(v));
    if (a <= 10)
        return 1;
    if (a <= 36)
        return 2;
    return 3;
}

int32_t BackgroundSlot()
{
    return GBackgroundSlot;
}

void SetBackgroundSlot(int32_t slot)
{
    GBackgroundSlot = slot;
}
