/*
 * Implements the graphic base, its format registries, the picture holder and the icon graphic. A
 * graphic reports edits through Changed and OnChange, and it compares with another graphic by
 * comparing their serialised WriteData bytes. The file and clipboard lists are process-wide, made
 * on first use and searched newest-first, so a later registration overrides an earlier one. A
 * picture owns exactly one graphic at a time. It loads a replacement fully before swapping it in,
 * then rewires that graphic's events to itself. An icon shares a reference-counted image that
 * holds the raw icon-file bytes. It decodes one directory entry into a bitmap handle of the GDI
 * table only when a handle or size is first needed.
 */
#include "Compat/Graphics/Graphic.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QFileInfo>
#include <QHash>
#include <QPainter>

#include <cstring>

TGraphic* CreateGraphic(TGraphicClass cls)
{
    // Only a non-null, concrete descendant of TGraphic passes. Callers here wrap the result in a
    // unique_ptr or hand it to TakeGraphic, which takes ownership.
    RtlAssert(cls && cls->InheritsFrom(ClassOf<TGraphic>()) && !cls->IsAbstract(),
              QStringLiteral("Not a graphic class that can be made"));
    return static_cast<TGraphic*>(cls->CreateInstance());
}

void TGraphic::Assign(const TGraphic* source)
{
    // The base accepts no source at all, so any class that supports copying must override this.
    // TIcon falls back here for sources that are not icons.
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2")
                            .arg(source ? source->ClassName() : QStringLiteral("nil"), ClassName()));
}

void TGraphic::Changed(TObject*)
{
    // The flag is set before the event fires, so a handler already sees Modified() as true.
    FModified = true;
    if (OnChange)
        OnChange(this);
}

void TGraphic::DrawTransparent(Ui::TPlatformCanvas& canvas, const TRect& rect, float)
{
    Draw(canvas, rect);
}

// Two empty graphics are equal whatever their classes. Otherwise the classes must match and the
// WriteData byte streams must be identical. The const_cast exists because WriteData is not const.
bool TGraphic::Equals(const TGraphic* graphic)
{
    if (!graphic)
        return false;
    if (Empty() || graphic->Empty())
        return Empty() && graphic->Empty();
    if (ClassType() != graphic->ClassType())
        return false;
    TMemoryStream a, b;
    WriteData(a);
    const_cast<TGraphic*>(graphic)->WriteData(b);
    return a.Bytes() == b.Bytes();
}

void TGraphic::SetTransparent(bool value)
{
    // OnChange fires only on a real change, so setting the current value again is silent.
    if (value != FTransparent) {
        FTransparent = value;
        Changed(this);
    }
}

void TGraphic::LoadFromFile(const QString& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const QString& fileName)
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}

void TGraphic::SetSize(int32_t width, int32_t height)
{
    SetWidth(width);
    SetHeight(height);
}

void TGraphic::SetModified(bool value)
{
    // Setting true raises a change notification, while clearing is silent.
    if (value)
        Changed(this);
    else
        FModified = false;
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& r,
                        const QString& msg)
{
    if (OnProgress)
        OnProgress(sender, stage, percent, redraw, r, msg);
}

bool TGraphic::ShouldWriteData(const TGraphic* ancestor)
{
    // With no ancestor, only a non-empty graphic is written; with one, the data is written
    // whenever the two differ by Equals.
    if (!ancestor)
        return !Empty();
    return !Equals(ancestor);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Both lists are created by the Get functions and destroyed by FinalizeGraphicFormats.
// UnregisterGraphicClass tests these pointers directly so that it never creates a list.
std::unique_ptr<TFileFormatsList> GFileFormats;
std::unique_ptr<TClipboardFormats> GClipboardFormats;
// The function-local static is built on first call, so strings can be set before any list exists.
QHash<int32_t, QString>& ResourceStrings()
{
    static QHash<int32_t, QString> strings;
    return strings;
}
} // namespace

TFileFormatsList::TFileFormatsList()
{
    // These defaults sit at the front, so a later registration of the same extension wins, because
    // lookups run from the back.
    Add(QStringLiteral("bmp"), QStringLiteral("Bitmaps"), 0, ClassOf<TBitmap>());
    Add(QStringLiteral("jpg"), QString(), 0, ClassOf<TJPEGImage>());
    Add(QStringLiteral("jpeg"), QString(), 0, ClassOf<TJPEGImage>());
}

void TFileFormatsList::Add(const QString& ext, const QString& desc, int32_t descID, TGraphicClass cls)
{
    // Extensions are lower-cased and duplicates are kept; FindExt lower-cases its argument too, so
    // matching ignores case.
    FItems.push_back({cls, ext.toLower(), desc, descID});
}

TGraphicClass TFileFormatsList::FindExt(const QString& ext) const
{
    QString e = ext.toLower();
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->Extension == e)
            return it->GraphicClass;
    return nullptr;
}

TGraphicClass TFileFormatsList::FindClassName(const QString& name) const
{
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
        if (it->GraphicClass->ClassName() == name)
            return it->GraphicClass;
    return nullptr;
}

void TFileFormatsList::Remove(TGraphicClass cls)
{
    // Every entry whose class inherits cls is removed, so entries for subclasses go as well.
    std::erase_if(FItems, [cls](const TFileFormat& f) { return f.GraphicClass->InheritsFrom(cls); });
}

// Example with only the three defaults and a cls that each of their classes inherits: the walk
// runs jpeg, jpg, bmp. That gives filters "*.jpeg;*.jpg;*.bmp", and since the count is 3 the "All
// (…)|…|" pair is prepended. Entries without a description still get " (*.jpg)|*.jpg".
void TFileFormatsList::BuildFilterStrings(TGraphicClass cls, QString& descriptions, QString& filters)
{
    descriptions.clear();
    filters.clear();
    int count = 0;
    for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
        if (!it->GraphicClass->InheritsFrom(cls) || it->Extension.isEmpty())
            continue;
        if (count > 0) {
            descriptions += u'|';
            filters += u';';
        }
        // A resource description is looked up on first use and cached into the entry, which is why
        // this method is not const. An unknown id leaves the description empty.
        if (it->Description.isEmpty() && it->DescResID != 0)
            it->Description = ResourceStrings().value(it->DescResID);
        descriptions += QStringLiteral("%1 (*.%2)|*.%2").arg(it->Description, it->Extension);
        filters += QStringLiteral("*.%1").arg(it->Extension);
        ++count;
    }
    if (count > 1)
        descriptions.prepend(QStringLiteral("%1 (%2)|%2|").arg(QStringLiteral("All"), filters));
}

TClipboardFormats::TClipboardFormats()
{
    // The metafile class registers its own formats (3 and 14) when it exists.
    Add(CF_BITMAP, ClassOf<TBitmap>());
    Add(CF_TIFF, ClassOf<TBitmap>());
}

void TClipboardFormats::Add(uint16_t format, TGraphicClass cls)
{
    // The two vectors are parallel: index i of FClasses and FFormats forms one registration, so
    // every change must touch both.
    FClasses.push_back(cls);
    FFormats.push_back(format);
}

TGraphicClass TClipboardFormats::FindFormat(uint16_t format) const
{
    // The search runs newest-first, so a re-registered format maps to the latest class.
    for (size_t i = FFormats.size(); i-- > 0;)
        if (FFormats[i] == format)
            return FClasses[i];
    return nullptr;
}

void TClipboardFormats::Remove(TGraphicClass cls)
{
    // The walk runs backwards so that erasing index i does not shift indices still to be visited.
    for (size_t i = FFormats.size(); i-- > 0;)
        if (FClasses[i]->InheritsFrom(cls)) {
            FClasses.erase(FClasses.begin() + ptrdiff_t(i));
            FFormats.erase(FFormats.begin() + ptrdiff_t(i));
        }
}

TFileFormatsList& GetFileFormats()
{
    // The list is built lazily with its default entries, and each call returns the same instance
    // until FinalizeGraphicFormats resets it.
    if (!GFileFormats)
        GFileFormats = std::make_unique<TFileFormatsList>();
    return *GFileFormats;
}

TClipboardFormats& GetClipboardFormats()
{
    if (!GClipboardFormats)
        GClipboardFormats = std::make_unique<TClipboardFormats>();
    return *GClipboardFormats;
}

void SetGraphicResourceString(int32_t id, const QString& text)
{
    ResourceStrings().insert(id, text);
}

QString GraphicFilter(TGraphicClass cls)
{
    QString descriptions, filters;
    GetFileFormats().BuildFilterStrings(cls, descriptions, filters);
    // Dialogs need only the combined description string; the bare filter list is dropped.
    return descriptions;
}

void FinalizeGraphicFormats()
{
    // After this, the next Get call builds fresh lists holding only the defaults, so registrations
    // made since start-up are gone.
    GFileFormats.reset();
    GClipboardFormats.reset();
}

// ---------------------------------------------------------------------------------------------

TPicture::TPicture()
{
    // The lists are made here so that the default formats are registered before the picture uses
    // them.
    GetFileFormats();
    GetClipboardFormats();
}

TPicture::~TPicture()
{
    delete FGraphic;
}

void TPicture::TakeGraphic(TGraphic* graphic)
{
    // The incoming graphic is wired to report changes and progress through this picture, and the
    // previous one is deleted last. The handlers capture this picture, so the graphic must stay
    // owned by it.
    TGraphic* old = FGraphic;
    FGraphic = graphic;
    if (graphic) {
        graphic->OnChange = [this](TObject* sender) { Changed(sender); };
        graphic->OnProgress = [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                                     const TRect& r, const QString& msg) {
            if (OnProgress)
                OnProgress(sender, stage, percent, redraw, r, msg);
        };
    }
    delete old;
}

void TPicture::SetGraphic(const TGraphic* value)
{
    // Passing the held graphic changes nothing and fires nothing. Passing null clears the picture
    // and fires even if it was already empty.
    if (value == FGraphic && value)
        return;
    if (!value) {
        TakeGraphic(nullptr);
    } else {
        // A copy of the same class is made; if Assign throws, the unique_ptr frees it and the
        // current graphic stays.
        std::unique_ptr<TGraphic> graphic(CreateGraphic(value->ClassType()));
        graphic->Assign(value);
        TakeGraphic(graphic.release());
    }
    Changed(this);
}

void TPicture::ForceType(TGraphicClass cls)
{
    // A graphic of cls or a subclass is kept. Anything else is replaced by a new empty one, so its
    // content is lost.
    if (FGraphic && FGraphic->ClassType()->InheritsFrom(cls))
        return;
    TakeGraphic(CreateGraphic(cls));
    Changed(this);
}

TBitmap* TPicture::Bitmap()
{
    ForceType(ClassOf<TBitmap>());
    return static_cast<TBitmap*>(FGraphic);
}

void TPicture::Assign(const TPicture* source)
{
    SetGraphic(source ? source->Graphic() : nullptr);
}

void TPicture::AssignTo(TGraphic* dest) const
{
    // The held graphic's class must inherit the destination's class, and an empty picture always
    // throws.
    if (FGraphic && dest && FGraphic->ClassType()->InheritsFrom(dest->ClassType()))
        dest->Assign(FGraphic);
    else
        throw EConvertError(QStringLiteral("Cannot assign a TPicture to a %1").arg(dest ? dest->ClassName() : QString()));
}

void TPicture::LoadFromFile(const QString& fileName)
{
    // The suffix alone picks the class: "photo.JPG" gives "JPG", which FindExt lowers and finds as
    // a JPEG. A missing suffix or an unknown one throws.
    QString ext = QFileInfo(fileName).suffix();
    TGraphicClass cls = GetFileFormats().FindExt(ext);
    if (!cls)
        throw EInvalidGraphic(QStringLiteral("Unknown picture file extension (.%1)").arg(ext));
    std::unique_ptr<TGraphic> graphic(CreateGraphic(cls));
    // Progress is forwarded directly while loading. TakeGraphic then replaces the handler with the
    // picture's own forwarding.
    graphic->OnProgress = OnProgress;
    graphic->LoadFromFile(fileName);
    // The swap happens only after a successful load, so a failing file leaves the current graphic
    // in place.
    TakeGraphic(graphic.release());
    Changed(this);
}

void TPicture::SaveToFile(const QString& fileName)
{
    if (FGraphic)
        FGraphic->SaveToFile(fileName);
}

void TPicture::LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette)
{
    TGraphicClass cls = GetClipboardFormats().FindFormat(format);
    if (!cls)
        throw EInvalidGraphic(QStringLiteral("Unsupported clipboard format"));
    std::unique_ptr<TGraphic> graphic(CreateGraphic(cls));
    graphic->OnProgress = OnProgress;
    graphic->LoadFromClipboardFormat(format, data, palette);
    TakeGraphic(graphic.release());
    Changed(this);
}

void TPicture::SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette)
{
    if (FGraphic)
        FGraphic->SaveToClipboardFormat(format, data, palette);
}

void TPicture::LoadFromStream(TStream& stream)
{
    // The picture becomes a bitmap first, so any other graphic is discarded before the stream is
    // read.
    Bitmap()->LoadFromStream(stream);
}

void TPicture::SaveToStream(TStream& stream)
{
    Bitmap()->SaveToStream(stream);
}

bool TPicture::SupportsClipboardFormat(uint16_t format)
{
    return GetClipboardFormats().FindFormat(format) != nullptr;
}

bool TPicture::SupportsFileFormat(const QString& extension)
{
    // One leading dot is stripped, so ".bmp" and "bmp" both match.
    QString e = extension.startsWith(u'.') ? extension.mid(1) : extension;
    return GetFileFormats().FindExt(e) != nullptr;
}

void TPicture::RegisterFileFormat(const QString& ext, const QString& desc, TGraphicClass cls)
{
    GetFileFormats().Add(ext, desc, 0, cls);
}

void TPicture::RegisterFileFormatRes(const QString& ext, int32_t descID, TGraphicClass cls)
{
    GetFileFormats().Add(ext, QString(), descID, cls);
}

void TPicture::RegisterClipboardFormat(uint16_t format, TGraphicClass cls)
{
    GetClipboardFormats().Add(format, cls);
}

void TPicture::UnregisterGraphicClass(TGraphicClass cls)
{
    // An unmade list has nothing to remove, and testing the pointers avoids building one just to
    // shrink it.
    if (GFileFormats)
        GFileFormats->Remove(cls);
    if (GClipboardFormats)
        GClipboardFormats->Remove(cls);
}

bool TPicture::ShouldWriteData(const TPicture* ancestor) const
{
    if (!ancestor)
        return FGraphic != nullptr;
    // Writing is needed when one side has a graphic and the other has none. When both have one, it
    // is needed when they differ.
    if ((FGraphic == nullptr) != (ancestor->FGraphic == nullptr))
        return true;
    return FGraphic && !FGraphic->Equals(ancestor->FGraphic);
}

void TPicture::WriteData(TStream& stream)
{
    QByteArray name = FGraphic ? FGraphic->ClassName().toLatin1() : QByteArray();
    // The name is cut to 255 bytes so its length fits the single length byte. Example: TBitmap
    // writes 7 followed by the seven name bytes, while an empty picture writes a single 0.
    name.truncate(255);
    uint8_t len = uint8_t(name.size());
    stream.WriteBuffer(&len, 1);
    stream.WriteBuffer(name.constData(), len);
    if (FGraphic)
        FGraphic->WriteData(stream);
}

void TPicture::ReadData(TStream& stream)
{
    uint8_t len = 0;
    stream.ReadBuffer(&len, 1);
    // The class comes from the file-format list, so only registered classes can be read back.
    QString name = QString::fromLatin1(stream.ReadBytes(len));
    TGraphicClass cls = GetFileFormats().FindClassName(name);
    std::unique_ptr<TGraphic> graphic;
    // An unknown or empty name clears the picture, and the graphic's data is not read from the
    // stream.
    if (cls) {
        graphic.reset(CreateGraphic(cls));
        graphic->ReadData(stream);
    }
    TakeGraphic(graphic.release());
    Changed(this);
}

void TPicture::Changed(TObject*)
{
    if (OnChange)
        OnChange(this);
    if (Notify)
        Notify();
}

// ---------------------------------------------------------------------------------------------

void TSharedImage::Release()
{
    // At zero the handles are freed and the object deletes itself, so no pointer to it may be used
    // afterwards. The count starts at 0, so a new image needs one Reference.
    if (--FRefCount <= 0) {
        FreeImageHandles();
        delete this;
    }
}

TIconImage::~TIconImage() = default;

void TIconImage::FreeImageHandles()
{
    // Freeing never raises: the handle is a bitmap handle of the table, deleted quietly.
    if (FHandle) {
        QV_CHECK(GdiTable().DeleteHandle(FHandle), (void)0);
        // The handle is cleared so a second call frees nothing.
        FHandle = 0;
    }
}


TIcon::TIcon()
{
    // Icons start transparent and with an empty image, so FImage is never null, which every other
    // method relies on.
    FTransparent = true;
    NewImage(0, nullptr);
}

TIcon::~TIcon()
{
    FImage->Release();
}

void TIcon::NewImage(HICON handle, std::unique_ptr<TMemoryStream> stream)
{
    auto* image = new TIconImage;
    image->FHandle = handle;
    image->FMemoryImage = std::move(stream);
    // The new image is referenced before the old one is released, leaving it with a count of 1
    // owned by this icon.
    image->Reference();
    if (FImage)
        FImage->Release();
    FImage = image;
}

void TIcon::Assign(const TGraphic* source)
{
    if (!source) {
        NewImage(0, nullptr);
    } else if (auto* icon = dynamic_cast<const TIcon*>(source)) {
        // Icons share the source's image instead of copying it. Referencing first keeps the image
        // alive even if releasing the old one frees it.
        if (icon->FImage != FImage) {
            icon->FImage->Reference();
            FImage->Release();
            FImage = icon->FImage;
        }
    } else {
        // Any other class throws in the base, and no change is reported.
        TGraphic::Assign(source);
        return;
    }
    Changed(this);
}

bool TIcon::GetEmpty() const
{
    return FImage->FHandle == 0 && !FImage->FMemoryImage;
}

int32_t TIcon::GetWidth() const
{
    // An unknown size with no file bytes reports 32. With bytes present, it decodes them, which
    // may throw. An empty-type icon decodes to nothing and reports 0.
    if (FImage->FSize.X == 0) {
        if (!FImage->FMemoryImage)
            return SystemIconSize;
        const_cast<TIcon*>(this)->HandleNeeded();
    }
    return FImage->FSize.X;
}

int32_t TIcon::GetHeight() const
{
    if (FImage->FSize.Y == 0) {
        if (!FImage->FMemoryImage)
            return SystemIconSize;
        const_cast<TIcon*>(this)->HandleNeeded();
    }
    return FImage->FSize.Y;
}

void TIcon::SetWidth(int32_t value)
{
    // The request only steers which directory entry HandleNeeded picks, so it is refused once an
    // entry has been decoded.
    if (FImage->FHandle)
        throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
    FRequestedSize.X = value;
}

void TIcon::SetHeight(int32_t value)
{
    if (FImage->FHandle)
        throw EInvalidGraphicOperation(QStringLiteral("Cannot change the size of an icon"));
    FRequestedSize.Y = value;
}

void TIcon::SetSize(int32_t width, int32_t height)
{
    SetWidth(width);
    SetHeight(height);
}

namespace {
uint16_t Le16(const char* p)
{
    // Reads a little-endian 16-bit value; the uint8_t casts keep negative char bytes from
    // sign-extending.
    return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8));
}
uint32_t Le32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) | (uint32_t(uint8_t(p[2])) << 16) |
           (uint32_t(uint8_t(p[3])) << 24);
}
void PutLe16(QByteArray& out, uint16_t v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void PutLe32(QByteArray& out, uint32_t v)
{
    PutLe16(out, uint16_t(v & 0xFFFF));
    PutLe16(out, uint16_t(v >> 16));
}
} // namespace

void TIcon::LoadFromStream(TStream& stream)
{
    auto memory = std::make_unique<TMemoryStream>();
    // Everything left in the stream is taken as the icon file.
    int64_t count = stream.Remaining();
    if (count > 0)
        memory->WriteBytes(stream.ReadBytes(count));
    // Only the 6-byte header and its type field (0 empty, 1 icon) are checked here; the directory
    // is checked on first decode.
    if (memory->Size() < 6)
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    uint16_t type = Le16(memory->Memory() + 2);
    if (type != 0 && type != 1)
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    memory->SetPosition(0);
    NewImage(0, std::move(memory));
    Changed(this);
}

void TIcon::HandleNeeded()
{
    if (FImage->FHandle || !FImage->FMemoryImage)
        return;
    const QByteArray& bytes = FImage->FMemoryImage->Bytes();
    auto invalid = [](const QString& what) {
        return EInvalidGraphic(QStringLiteral("Icon image is not valid: %1").arg(what));
    };
    if (bytes.size() < 6)
        throw invalid(QStringLiteral("the header is cut short"));
    uint16_t type = Le16(bytes.constData() + 2), count = Le16(bytes.constData() + 4);
    if (type == 0)
        return; // an empty icon
    if (type != 1)
        throw EInvalidGraphic(QStringLiteral("Icon image is not valid"));
    // The header is 6 bytes and each directory entry is 16, so for example two entries need at
    // least 38 bytes.
    if (count == 0 || 6 + int64_t(count) * 16 > bytes.size())
        throw invalid(QStringLiteral("%1 directory entries do not fit into %2 bytes").arg(count).arg(bytes.size()));
    std::vector<TIconRec> entries(count);
    for (int i = 0; i < count; ++i) {
        const char* p = bytes.constData() + 6 + i * 16;
        TIconRec& e = entries[size_t(i)];
        e.Width = uint8_t(p[0]);
        e.Height = uint8_t(p[1]);
        e.Colors = uint8_t(p[2]);
        e.DIBSize = Le32(p + 8);
        e.DIBOffset = Le32(p + 12);
    }
    // The entry that suits the requested size best, among the colour counts the screen shows
    // (a 32-bit screen shows them all).
    TPoint want = FRequestedSize;
    if (want.X == 0 && want.Y == 0)
        want = {SystemIconSize, SystemIconSize};
    // A stored side of 0 means 256. A colour count of 0 ranks above every stated count.
    auto side = [](uint8_t v) { return v == 0 ? 256 : int(v); };
    auto colours = [](uint16_t v) { return v == 0 ? INT32_MAX : int(v); };
    size_t best = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        const TIconRec &e = entries[i], &b = entries[best];
        // An entry with fewer colours than the current best is never chosen.
        if (colours(e.Colors) < colours(b.Colors))
            continue;
        int ew = side(e.Width), eh = side(e.Height), bw = side(b.Width), bh = side(b.Height);
        // Example with the request 32×32: against a 16×16 best, a 48×48 entry is just as close (16
        // vs 16) but larger than asked while the best is not, so the smaller one stays. A 32×32
        // entry is closer and not larger, so it wins.
        bool closer = std::abs(ew - want.X) <= std::abs(bw - want.X) && std::abs(eh - want.Y) <= std::abs(bh - want.Y);
        bool largerOk = !(ew > want.X || eh > want.Y) || (bw - want.X >= ew - want.X && bh - want.Y >= eh - want.Y);
        if (closer && largerOk)
            best = i;
    }
    const TIconRec& e = entries[best];
    // The chosen image must be non-empty, lie inside the file and start after the directory.
    if (e.DIBSize == 0 || int64_t(e.DIBOffset) + e.DIBSize > bytes.size() || e.DIBOffset < 6 + uint32_t(count) * 16)
        throw invalid(QStringLiteral("entry %1 (%2 bytes at %3) lies outside the %4 bytes of the file")
                          .arg(best)
                          .arg(e.DIBSize)
                          .arg(e.DIBOffset)
                          .arg(bytes.size()));
    // One-entry icon file of the chosen image, decoded by the platform's icon reader.
    QByteArray single;
    PutLe16(single, 0);
    PutLe16(single, 1);
    PutLe16(single, 1);
    // The first 8 bytes of the chosen entry are copied as they stand; its size and offset are then
    // rewritten for the new file.
    single.append(bytes.constData() + 6 + best * 16, 8);
    PutLe32(single, e.DIBSize);
    // 22 is the 6-byte header plus the one 16-byte entry, so the image follows right after.
    PutLe32(single, 22);
    single.append(bytes.constData() + e.DIBOffset, qsizetype(e.DIBSize));
    QImage surface;
    QString error;
    Ui::TImageLimits limits;
    // Decoding refuses images with a side above 1024.
    limits.MaxSide = 1024;
    if (!Ui::DecodeImage(single, surface, error, limits))
        throw invalid(error);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->FMXBitmap().Assign(surface);
    HANDLE h = GdiTable().CreateHandle(GDI_TYPE_BITMAP, bitmap.get());
    if (!h)
        throw EInvalidGraphic(QStringLiteral("Out of system resources"));
    // The bitmap is released only once the table holds it, so a failed handle frees the bitmap.
    bitmap.release();
    FImage->FHandle = h;
    // The size comes from the decoded image, not from the directory entry.
    FImage->FSize = {surface.width(), surface.height()};
}

HICON TIcon::Handle()
{
    // This can throw on bad bytes, and it returns 0 for an empty icon.
    HandleNeeded();
    return FImage->FHandle;
}

void TIcon::SetHandle(HICON value)
{
    NewImage(value, nullptr);
    // The file bytes are dropped. The size is known only when the handle names a bitmap in the GDI
    // table.
    if (auto* bitmap = dynamic_cast<TBitmap*>(GdiTable().GetObject(value)))
        FImage->FSize = {bitmap->Width(), bitmap->Height()};
    Changed(this);
}

HICON TIcon::ReleaseHandle()
{
    // A shared image is first copied, so the other icons keep their handle. If the handle cannot
    // be copied, 0 is returned.
    if (FImage->RefCount() > 1) {
        // Shared: this icon takes a copy of its own.
        auto memory = FImage->FMemoryImage ? std::make_unique<TMemoryStream>() : nullptr;
        if (memory)
            memory->WriteBytes(FImage->FMemoryImage->Bytes());
        TPoint size = FImage->FSize;
        HICON h = 0;
        if (auto* src = dynamic_cast<TBitmap*>(GdiTable().GetObject(FImage->FHandle))) {
            auto copy = std::make_unique<TBitmap>();
            copy->Assign(src);
            h = GdiTable().CreateHandle(GDI_TYPE_BITMAP, copy.get());
            if (h)
                copy.release();
        }
        NewImage(h, std::move(memory));
        FImage->FSize = size;
    }
    HICON result = FImage->FHandle;
    // The handle is detached so FreeImageHandles will not delete it, and the caller owns it. File
    // bytes stay, so a later Handle() decodes again.
    FImage->FHandle = 0;
    Changed(this);
    return result;
}

void TIcon::SaveToStream(TStream& stream)
{
    // Loaded file bytes are written back unchanged.
    if (FImage->FMemoryImage) {
        stream.WriteBytes(FImage->FMemoryImage->Bytes());
        return;
    }
    auto* bitmap = FImage->FHandle ? dynamic_cast<TBitmap*>(GdiTable().GetObject(FImage->FHandle)) : nullptr;
    if (!bitmap) {
        // Six zero bytes form a type-0 header, which LoadFromStream accepts as an empty icon.
        QByteArray empty(6, '\0');
        stream.WriteBytes(empty);
        return;
    }
    // One entry holding the picture as PNG (the icon format allows PNG entries).
    QByteArray png;
    QString error;
    if (!Ui::EncodeImage(bitmap->ToImage(), QStringLiteral("png"), png, error))
        throw EInvalidGraphic(error);
    QByteArray out;
    PutLe16(out, 0);
    PutLe16(out, 1);
    PutLe16(out, 1);
    // Sides of 256 or more are stored as 0, which the reader counts as 256.
    out.append(char(bitmap->Width() >= 256 ? 0 : bitmap->Width()));
    out.append(char(bitmap->Height() >= 256 ? 0 : bitmap->Height()));
    out.append(char(0));
    out.append(char(0));
    // Then come 1 plane, 32 bits per pixel, the PNG length, and offset 22 just past the single
    // entry.
    PutLe16(out, 1);
    PutLe16(out, 32);
    PutLe32(out, uint32_t(png.size()));
    PutLe32(out, 22);
    out.append(png);
    stream.WriteBytes(out);
}

void TIcon::Draw(Ui::TPlatformCanvas& canvas, const TRect& rect)
{
    HICON h = Handle();
    auto* bitmap = h ? dynamic_cast<TBitmap*>(GdiTable().GetObject(h)) : nullptr;
    if (!bitmap)
        return;
    // A scene is opened only if none is open, and only the one opened here is ended.
    bool opened = canvas.BeginSceneCount() == 0 && canvas.BeginScene();
    const Ui::TPlatformBitmap& b = bitmap->FMXBitmap();
    // The bitmap is drawn at its own size at the rectangle's top-left; the rectangle's extent is
    // not used.
    canvas.DrawBitmap(b, QRectF(0, 0, b.Width(), b.Height()), QRectF(rect.Left, rect.Top, b.Width(), b.Height()), 1, true);
    if (opened)
        canvas.EndScene();
}

void TIcon::LoadFromClipboardFormat(uint16_t, void*, HANDLE)
{
    // Icons take no part in the clipboard, so both directions throw.
    throw EInvalidGraphicOperation(QStringLiteral("Clipboard does not support Icons"));
}

void TIcon::SaveToClipboardFormat(uint16_t&, void*&, HANDLE&)
{
    throw EInvalidGraphicOperation(QStringLiteral("Clipboard does not support Icons"));
}
