/*
 * Fonts, pens and brushes keep their settings in shared, reference-counted records, one per
 * distinct value and thread, held in a list by a manager for each tool type. Every setter edits a
 * copy of its tool's record and moves the tool to the matching record, raising Changed only when
 * the record differs. A handle is made from a record on first demand and deleted with the record's
 * last reference. The managers, default font data and a pattern-bitmap cache live between
 * InitializeGraphicsUnit and FinalizeGraphicsUnit. Pattern bitmaps are copied and converted
 * through hooks set by SetPatternBitmapOps.
 */
#include "Compat/Graphics/GraphicsTools.h"

#include "Compat/Graphics/GdiObjects.h"
#include "Compat/Graphics/IntegerIdents.h"
#include "Compat/WinApi/DeviceContexts.h"
#include "Compat/WinApi/HandleTable.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Ui/PlatformBitmap.h"

#include <QBrush>
#include <QImage>
#include <QColor>
#include <QFont>
#include <QPen>

#include <cmath>
#include <limits>
#include <mutex>

namespace {

uint16_t HashStep(uint16_t h, uint8_t byte)
{
    // Rotates the 16-bit value left by 5 and then XORs in the byte. For example, from 0 the byte
    // 0x41 gives 0x41, and a following byte 0x02 gives (0x41 << 5) ^ 0x02 = 0x822.
    h = uint16_t((h << 5) | (h >> 11));
    return uint16_t(h ^ byte);
}

template <typename T>
uint16_t HashValue(uint16_t h, const T& v)
{
    // Feeds the value's raw bytes in memory order. A pointer is hashed by its address, and a
    // value's hash depends on the platform's byte order.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    for (size_t i = 0; i < sizeof(T); ++i)
        h = HashStep(h, p[i]);
    return h;
}

TPatternBitmapOps& PatternOps()
{
    // This is a function-local static, so SetPatternBitmapOps may install the hooks before any
    // other code in the unit runs.
    static TPatternBitmapOps ops;
    return ops;
}

TResourceManager<TFontData>* GFontManager = nullptr;
TResourceManager<TPenData>* GPenManager = nullptr;
TBrushResourceManager* GBrushManager = nullptr;

struct TPattern {
    COLORREF Background, Foreground;
    std::unique_ptr<TObject> Bitmap;
};
struct TPatternManager {
    TCriticalSection Lock;
    std::vector<TPattern> Patterns;
};
TPatternManager* GPatternManager = nullptr;

// Creating a handle registers the object; a full table frees it again and answers 0.
HGDIOBJ Register(uint16_t type, TObject* object)
{
    HGDIOBJ h = GdiTable().CreateHandle(type, object);
    if (h == 0)
        delete object;
    return h;
}

// The handles are made by the flat API's creators; a font's face name is then set whole (a
// LOGFONT holds 32 characters at most, so a longer or non-Latin name would pick the wrong font).
HGDIOBJ MakeFontHandle(const TFontData& d)
{
    // The name "Default" stands for the current default font's name, and DEFAULT_CHARSET is
    // replaced by the default font's charset when that one is specific.
    QString name = d.Name;
    if (name == QLatin1String("Default"))
        name = DefaultFontData().Name;
    uint8_t charset = d.Charset;
    if (charset == DEFAULT_CHARSET && DefaultFontData().Charset != DEFAULT_CHARSET)
        charset = DefaultFontData().Charset;
    LOGFONTW lf;
    lf.lfHeight = d.Height;
    lf.lfEscapement = d.Orientation;
    lf.lfOrientation = d.Orientation;
    // Only the bold bit is carried into the weight, so 700 or 400 is written and no weight in
    // between.
    lf.lfWeight = d.Style & FontStyleBit(fsBold) ? 700 : 400;
    lf.lfItalic = d.Style & FontStyleBit(fsItalic) ? 1 : 0;
    lf.lfUnderline = d.Style & FontStyleBit(fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = d.Style & FontStyleBit(fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = charset;
    lf.lfOutPrecision = d.Orientation != 0 ? 7 : 0;
    lf.lfQuality = d.Quality;
    // These pitch codes match the ones SetHandle reads back from the low four bits, so a round
    // trip keeps fpFixed and fpVariable.
    lf.lfPitchAndFamily = d.Pitch == fpVariable ? 2 : d.Pitch == fpFixed ? 1 : 0;
    HFONT h = CreateFontIndirect(lf);
    if (auto* f = dynamic_cast<TFontImpl*>(GdiTable().GetObject(h)))
        f->SetFaceName(name);
    return h;
}

HGDIOBJ MakePenHandle(const TPenData& d)
{
    // A negative width is clamped to 0 before it reaches CreatePen.
    return CreatePen(uint32_t(d.Style), uint32_t(std::max(d.Width, 0)), COLORREF(ColorToRGB(d.Color)));
}

HGDIOBJ MakeBrushHandle(const TBrushData& d)
{
    if (d.Bitmap) {
        // The brush keeps its own copy of the pattern; deleting the brush deletes it.
        HGDIOBJ pattern = 0;
        // Without a Copy hook, or when the copy fails, the brush is still made as a pattern brush,
        // with a hatch handle of 0.
        if (PatternOps().Copy) {
            if (TObject* copy = PatternOps().Copy(d.Bitmap))
                pattern = Register(GDI_TYPE_BITMAP, copy);
        }
        auto* b = new TBrushImpl;
        b->SetColor(ColorToRGB(d.Color));
        b->SetStyle(BS_PATTERN);
        // The pattern's handle travels in the hatch field, so the brush object refers to the
        // registered copy.
        b->SetHatch(intptr_t(pattern));
        return Register(GDI_TYPE_BRUSH, b);
    }
    LOGBRUSH lb;
    lb.lbColor = COLORREF(ColorToRGB(d.Color));
    if (d.Style == bsSolid) {
        lb.lbStyle = BS_SOLID;
    } else if (d.Style == bsClear) {
        lb.lbStyle = BS_NULL;
    } else {
        lb.lbStyle = BS_HATCHED;
        // The hatched styles follow bsSolid and bsClear in the style order, so subtracting 2 gives
        // hatch indices from 0. For example, bsHorizontal gives 0 and bsDiagCross gives 5;
        // SetHandle adds the 2 back.
        lb.lbHatch = uint64_t(int64_t(d.Style) - 2);
    }
    return CreateBrushIndirect(lb);
}

// Makes the handle of a shared record once, under the manager's lock.
template <typename TData, typename F>
HGDIOBJ EnsureHandle(TResourceManager<TData>& manager, TResource<TData>* resource, F make)
{
    // The manager's lock stops two threads from each making a handle for the same record, which
    // would leave one of the handles without an owner.
    TLockGuard guard(manager.CriticalSection());
    if (resource->Data.Handle == 0)
        resource->Data.Handle = make(resource->Data);
    return resource->Data.Handle;
}

// Runs an edit of a tool's record under the owner's lock when it has one.
template <typename F>
void WithOwnerLock(TCriticalSection* lock, F f)
{
    // A tool without an owner lock is edited unlocked, so the caller must then keep the tool to
    // one thread.
    if (lock) {
        TLockGuard guard(*lock);
        f();
    } else {
        f();
    }
}

// Every setter: a copy of the tool's record (handle cleared), one field changed, and the tool
// moved to the record of the new data, under the owner's lock.
template <typename TData, typename F>
void EditRecord(TResourceManager<TData>& manager, TGraphicsObject* tool, TCriticalSection* lock, TResource<TData>*& slot,
                F edit)
{
    WithOwnerLock(lock, [&] {
        TData d = slot->Data;
        // The handle is cleared so a new record never takes over the old record's handle;
        // otherwise two records would hold one handle and each would delete it when freed.
        // Equality ignores Handle, so the comparison below is unaffected.
        d.Handle = 0;
        edit(d);
        // An edit that leaves the data equal keeps the current record and raises no change event.
        if (!(d == slot->Data))
            manager.ChangeResource(tool, slot, d);
    });
}

// Assign: the tool shares the source's record, both owners locked.
template <typename TData>
void ShareRecord(TResourceManager<TData>& manager, TGraphicsObject* tool, TCriticalSection* lock, TResource<TData>*& slot,
                 TCriticalSection* sourceLock, TResource<TData>* source)
{
    // The tool's own lock is taken before the source's. Two tools assigned to each other from two
    // threads at once would take the locks in opposite orders.
    WithOwnerLock(lock, [&] { WithOwnerLock(sourceLock, [&] { manager.AssignResource(tool, slot, source); }); });
}

} // namespace

int PenModeToRop2(TPenMode mode)
{
    // There are sixteen entries, one for each pen mode named in PenModeNames, indexed by the
    // mode's ordinal value.
    static constexpr int Rop2[] = {1, 16, 11, 6, 13, 4, 14, 5, 12, 3, 15, 2, 9, 8, 7, 10};
    return Rop2[mode];
}

bool TFontData::operator==(const TFontData& o) const
{
    // Handle is left out so that a record with a handle and a fresh copy without one still count
    // as the same data.
    return Height == o.Height && Orientation == o.Orientation && Pitch == o.Pitch && Style == o.Style
        && Charset == o.Charset && Name == o.Name && Quality == o.Quality;
}

bool TPenData::operator==(const TPenData& o) const
{
    return Color == o.Color && Width == o.Width && Style == o.Style && Alpha == o.Alpha;
}

bool TBrushData::operator==(const TBrushData& o) const
{
    // Bitmap is compared by address, so two brushes with equal but separate bitmaps get separate
    // records.
    return Color == o.Color && Bitmap == o.Bitmap && Style == o.Style && OwnsBitmap == o.OwnsBitmap && Alpha == o.Alpha;
}

uint16_t ToolDataHash(const TFontData& d)
{
    uint16_t h = 0;
    h = HashValue(h, d.Height);
    h = HashValue(h, d.Orientation);
    h = HashValue(h, d.Pitch);
    h = HashValue(h, d.Style);
    h = HashValue(h, d.Charset);
    // The name is hashed one 16-bit code unit at a time, each contributing two bytes.
    for (QChar c : d.Name)
        h = HashValue(h, c.unicode());
    return HashValue(h, d.Quality);
}

uint16_t ToolDataHash(const TPenData& d)
{
    uint16_t h = HashValue(uint16_t(0), d.Color);
    h = HashValue(h, d.Width);
    h = HashValue(h, d.Style);
    return HashValue(h, d.Alpha);
}

uint16_t ToolDataHash(const TBrushData& d)
{
    uint16_t h = HashValue(uint16_t(0), d.Color);
    h = HashValue(h, d.Bitmap);
    h = HashValue(h, d.Style);
    h = HashValue(h, d.OwnsBitmap);
    return HashValue(h, d.Alpha);
}

void SetPatternBitmapOps(TPatternBitmapOps ops)
{
    // The hooks are replaced as a whole; a hook left empty in the new set is empty afterwards.
    PatternOps() = std::move(ops);
}

// ---- shared records ----

template <typename TData>
TResourceManager<TData>::~TResourceManager()
{
    // Tools still alive at shut-down keep dangling records; free the list all the same.
    while (FResList) {
        // Unlike FreeResource, this loop leaves the records' handles in the handle table; only the
        // tool data, such as a brush's owned bitmap, is released here.
        TRes* next = FResList->Next;
        FreeToolData(FResList);
        delete FResList;
        FResList = next;
    }
}

template <typename TData>
TResource<TData>* TResourceManager<TData>::AllocResource(const TData& data)
{
    TLockGuard guard(FLock);
    // The record found must match on owner thread, hash and data, so equal data on two threads
    // gives two records. The hash only speeds up the search; equality decides.
    uint16_t hash = ToolDataHash(data);
    std::thread::id owner = std::this_thread::get_id();
    TRes* r = FResList;
    while (r && !(r->Owner == owner && r->HashCode == hash && r->Data == data))
        r = r->Next;
    if (!r) {
        // A new record is pushed at the front of the list. Its reference count is raised below, in
        // the same way as for a reused record.
        r = new TRes;
        r->Data = data;
        r->HashCode = hash;
        r->Owner = owner;
        r->Next = FResList;
        FResList = r;
    }
    ++r->RefCount;
    return r;
}

template <typename TData>
void TResourceManager<TData>::FreeResource(TRes* resource)
{
    if (!resource)
        return;
    bool last = false;
    {
        TLockGuard guard(FLock);
        // Only the count and the unlinking happen under the lock. The handle and tool data are
        // released after it, so deleting a handle never runs while the manager is locked.
        if (--resource->RefCount == 0) {
            last = true;
            TRes** link = &FResList;
            while (*link && *link != resource)
                link = &(*link)->Next;
            if (*link)
                *link = resource->Next;
        }
    }
    if (last) {
        // A record whose handle was never asked for has Handle 0 and skips the handle table.
        if (resource->Data.Handle != 0)
            GdiTable().DeleteHandle(resource->Data.Handle);
        FreeToolData(resource);
        delete resource;
    }
}

template <typename TData>
void TResourceManager<TData>::ChangeResource(TGraphicsObject* object, TRes*& slot, const TData& data)
{
    TRes* old = slot;
    // The new record is taken before the old one is released. When the data maps back to the same
    // record, the count therefore rises to 2 and falls back to 1, instead of reaching 0 and
    // freeing the record in use.
    TRes* fresh = AllocResource(data);
    slot = fresh;
    if (fresh != old)
        object->Changed();
    FreeResource(old);
}

template <typename TData>
void TResourceManager<TData>::AssignResource(TGraphicsObject* object, TRes*& slot, TRes* resource)
{
    if (slot == resource)
        return;
    TRes* old = slot;
    // When both records belong to the same thread, sharing is just another reference, and the
    // source's handle is shared as well.
    if (old && resource && old->Owner == resource->Owner) {
        {
            TLockGuard guard(FLock);
            ++resource->RefCount;
        }
        slot = resource;
        object->Changed();
        FreeResource(old);
    } else {
        // Records are never shared between threads.
        TData copy = resource->Data;
        copy.Handle = 0;
        ChangeResource(object, slot, copy);
    }
}

// Counts the records in the list under the lock by walking it, so the cost grows with the list's
// length.
template <typename TData>
int TResourceManager<TData>::Count()
{
    TLockGuard guard(FLock);
    int n = 0;
    for (TRes* r = FResList; r; r = r->Next)
        ++n;
    return n;
}

template class TResourceManager<TFontData>;
template class TResourceManager<TPenData>;
template class TResourceManager<TBrushData>;

void TBrushResourceManager::FreeToolData(TRes* resource)
{
    // Only a record marked as owning its bitmap deletes it. A bitmap that was merely referenced
    // stays with whoever supplied it.
    if (resource->Data.OwnsBitmap) {
        delete resource->Data.Bitmap;
        resource->Data.Bitmap = nullptr;
    }
}

TResourceManager<TFontData>& FontManager()
{
    // The manager is created on first use. After FinalizeGraphicsUnit deletes it, a later call
    // creates an empty one.
    if (!GFontManager)
        GFontManager = new TResourceManager<TFontData>;
    return *GFontManager;
}

TResourceManager<TPenData>& PenManager()
{
    if (!GPenManager)
        GPenManager = new TResourceManager<TPenData>;
    return *GPenManager;
}

TBrushResourceManager& BrushManager()
{
    if (!GBrushManager)
        GBrushManager = new TBrushResourceManager;
    return *GBrushManager;
}

TFontData& DefaultFontData()
{
    // The data starts as an 11-pixel "Helvetica". InitializeGraphicsUnit and FinalizeGraphicsUnit
    // change it later, and the change affects only tools created or edited afterwards.
    static TFontData data = [] {
        TFontData d;
        d.Height = -11;
        d.Name = QStringLiteral("Helvetica");
        return d;
    }();
    return data;
}

const TPenData& DefaultPenData()
{
    static const TPenData data;
    return data;
}

const TBrushData& DefaultBrushData()
{
    static const TBrushData data;
    return data;
}

void TGraphicsObject::Changed()
{
    // Tools without a listener change silently.
    if (OnChange)
        OnChange(this);
}

// ---- TFont ----

TFont::TFont()
{
    // The handle is cleared so that a default whose Handle field has been set is never shared as
    // the new font's handle.
    TFontData d = DefaultFontData();
    d.Handle = 0;
    FResource = FontManager().AllocResource(d);
}

TFont::~TFont()
{
    FontManager().FreeResource(FResource);
}

const TFontData& TFont::Data() const { return FResource->Data; }

void TFont::Change(const std::function<void(TFontData&)>& edit)
{
    EditRecord(FontManager(), this, FOwnerLock, FResource, edit);
}

void TFont::Assign(const TFont& source)
{
    if (&source == this)
        return;
    // Colour and pixels per inch are not part of the shared record, so they are dealt with on
    // their own after the record is shared.
    ShareRecord(FontManager(), this, FOwnerLock, FResource, source.FOwnerLock, source.FResource);
    SetColor(source.FColor);
    // When the two fonts have different pixels per inch, the height is recomputed so the point
    // size stays the same. For example, a source with height -12 at 72 pixels per inch has size
    // 12, and at 96 pixels per inch that becomes height -16.
    if (FPixelsPerInch != source.FPixelsPerInch)
        SetSize(source.Size());
}

void TFont::Assign(const QFont& source)
{
    SetName(source.family());
    // The fractional point size is rounded and turned into a height through this font's own pixels
    // per inch. Of the Qt font's style, only the four style flags are taken.
    SetSize(int32_t(std::nearbyint(source.pointSizeF())));
    SetStyle(TFontStyles((source.bold() ? FontStyleBit(fsBold) : 0) | (source.italic() ? FontStyleBit(fsItalic) : 0)
                         | (source.underline() ? FontStyleBit(fsUnderline) : 0)
                         | (source.strikeOut() ? FontStyleBit(fsStrikeOut) : 0)));
}

QString TFont::Name() const { return FResource->Data.Name; }
void TFont::SetName(const QString& name)
{
    // An empty name is ignored, so the font keeps its current face.
    if (!name.isEmpty())
        Change([&](TFontData& d) { d.Name = name; });
}
int32_t TFont::Height() const { return FResource->Data.Height; }
void TFont::SetHeight(int32_t v) { Change([&](TFontData& d) { d.Height = v; }); }
int32_t TFont::Orientation() const { return FResource->Data.Orientation; }
void TFont::SetOrientation(int32_t v) { Change([&](TFontData& d) { d.Orientation = v; }); }
TFontPitch TFont::Pitch() const { return FResource->Data.Pitch; }
void TFont::SetPitch(TFontPitch v) { Change([&](TFontData& d) { d.Pitch = v; }); }
TFontStyles TFont::Style() const { return FResource->Data.Style; }
void TFont::SetStyle(TFontStyles v) { Change([&](TFontData& d) { d.Style = v; }); }
uint8_t TFont::Charset() const { return FResource->Data.Charset; }
void TFont::SetCharset(uint8_t v) { Change([&](TFontData& d) { d.Charset = v; }); }
TFontQuality TFont::Quality() const { return FResource->Data.Quality; }
void TFont::SetQuality(TFontQuality v) { Change([&](TFontData& d) { d.Quality = v; }); }

void TFont::SetColor(TColor v)
{
    if (v == FColor)
        return;
    FColor = v;
    Changed();
}

int32_t TFont::Size() const
{
    // Both a pixels-per-inch value of 0 and a result outside the int32 range give 1 instead of a
    // size.
    if (FPixelsPerInch == 0)
        return 1;
    // A negative height is a character height in pixels. For example, -11 at 96 pixels per inch
    // gives round(11 × 72 / 96) = round(8.25) = 8.
    double v = std::nearbyint(-double(Height()) * 72.0 / FPixelsPerInch);
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return 1;
    return int32_t(v);
}

void TFont::SetSize(int32_t v)
{
    // For example, size 8 at 96 pixels per inch gives -round(8 × 96 / 72) = -round(10.67) = -11. A
    // result outside the int32 range is replaced by 1.
    double h = -std::nearbyint(double(v) * FPixelsPerInch / 72.0);
    if (h > std::numeric_limits<int32_t>::max() || h < std::numeric_limits<int32_t>::min())
        h = 1;
    SetHeight(int32_t(h));
}

double TFont::CocoaSize() const
{
    int32_t h = Height();
    // A positive height is divided by 1.3, so 13 gives 10.0. A height of 0 gives 17, and a
    // negative height gives its magnitude.
    if (h > 0)
        return h / 1.3;
    if (h == 0)
        return 17.0;
    return -double(h);
}

HGDIOBJ TFont::Handle() { return EnsureHandle(FontManager(), FResource, MakeFontHandle); }

bool TFont::HandleAllocated() const { return FResource && FResource->Data.Handle != 0; }

void TFont::SetHandle(HGDIOBJ h)
{
    TFontData d = DefaultFontData();
    d.Handle = 0;
    // A handle that is not a font leaves d at the default data, so the font falls back to the
    // defaults.
    if (GdiTable().GetType(h) == GDI_TYPE_FONT) {
        auto* f = static_cast<TFontImpl*>(GdiTable().GetFont(h));
        d.Height = int32_t(f->Height());
        d.Style = TFontStyles((f->Weight() >= 700 ? FontStyleBit(fsBold) : 0) | (f->Italic() == 1 ? FontStyleBit(fsItalic) : 0)
                              | (f->Underline() == 1 ? FontStyleBit(fsUnderline) : 0)
                              | (f->StrikeOut() == 1 ? FontStyleBit(fsStrikeOut) : 0));
        d.Charset = f->CharSet();
        d.Name = f->FaceName();
        int pitch = f->PitchAndFamily() & 0xF;
        d.Pitch = pitch == 1 ? fpFixed : pitch == 2 ? fpVariable : fpDefault;
        d.Orientation = int32_t(f->Orientation());
    }
    // Every field is overwritten, so no earlier setting survives. The Handle stays 0, so Handle()
    // later makes a new font handle of its own.
    Change([&](TFontData& target) { target = d; });
    // The record now stands for that handle (the handle stays the caller's).
}

QFont TFont::QtFont() const
{
    // The point size comes from CocoaSize, not Size, so pixels per inch plays no part here.
    QFont f(Name());
    f.setPointSizeF(CocoaSize());
    TFontStyles s = Style();
    f.setBold(s & FontStyleBit(fsBold));
    f.setItalic(s & FontStyleBit(fsItalic));
    f.setUnderline(s & FontStyleBit(fsUnderline));
    f.setStrikeOut(s & FontStyleBit(fsStrikeOut));
    return f;
}

void TFont::Changed()
{
    TGraphicsObject::Changed();
    // The adapter runs after the OnChange listener has been told.
    if (FontAdapter)
        FontAdapter();
}

// ---- TPen ----

Qt::PenStyle PenStyleToQt(TPenStyle style)
{
    // psAlternate is drawn dotted like psDot. Any style not listed, psInsideFrame among them, is
    // drawn solid.
    switch (style) {
    case psDash: return Qt::DashLine;
    case psDot: case psAlternate: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psUserStyle: return Qt::CustomDashLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

TPenStyle QtToPenStyle(Qt::PenStyle style)
{
    // Several pen styles meet in one Qt style, so a round trip turns psAlternate into psDot and
    // psInsideFrame into psSolid.
    switch (style) {
    case Qt::DashLine: return psDash;
    case Qt::DotLine: return psDot;
    case Qt::DashDotLine: return psDashDot;
    case Qt::DashDotDotLine: return psDashDotDot;
    case Qt::CustomDashLine: return psUserStyle;
    case Qt::NoPen: return psClear;
    default: return psSolid;
    }
}

TPen::TPen() { FResource = PenManager().AllocResource(DefaultPenData()); }
TPen::~TPen() { PenManager().FreeResource(FResource); }
const TPenData& TPen::Data() const { return FResource->Data; }

void TPen::Change(const std::function<void(TPenData&)>& edit)
{
    EditRecord(PenManager(), this, FOwnerLock, FResource, edit);
}

void TPen::Assign(const TPen& source)
{
    if (&source == this)
        return;
    // The mode is not part of the shared record, so it is copied on its own.
    ShareRecord(PenManager(), this, FOwnerLock, FResource, source.FOwnerLock, source.FResource);
    SetMode(source.FMode);
}

TColor TPen::Color() const { return FResource->Data.Color; }
void TPen::SetColor(TColor v) { Change([&](TPenData& d) { d.Color = v; }); }
int32_t TPen::Width() const { return FResource->Data.Width; }
void TPen::SetWidth(int32_t v)
{
    // A negative width is ignored and the old width stays.
    if (v >= 0)
        Change([&](TPenData& d) { d.Width = v; });
}
TPenStyle TPen::Style() const { return FResource->Data.Style; }
void TPen::SetStyle(TPenStyle v) { Change([&](TPenData& d) { d.Style = v; }); }
uint8_t TPen::Alpha() const { return FResource->Data.Alpha; }
void TPen::SetAlpha(uint8_t v) { Change([&](TPenData& d) { d.Alpha = v; }); }

void TPen::SetMode(TPenMode v)
{
    if (v == FMode)
        return;
    FMode = v;
    Changed();
}

HGDIOBJ TPen::Handle() { return EnsureHandle(PenManager(), FResource, MakePenHandle); }
bool TPen::HandleAllocated() const { return FResource && FResource->Data.Handle != 0; }

void TPen::SetHandle(HGDIOBJ h)
{
    TPenData d = DefaultPenData();
    uint16_t type = GdiTable().GetType(h);
    if (type == GDI_TYPE_PEN || type == GDI_TYPE_BRUSH) {
        auto* p = static_cast<TBrushImpl*>(GdiTable().GetObject(h));
        // The style is masked to its style bits and capped at psAlternate, the last pen style.
        d.Style = TPenStyle(std::min<uint32_t>(p->PenStyle() & PS_STYLE_MASK, psAlternate));
        d.Width = int32_t(p->PenWidth());
        d.Color = p->Color();
    }
    Change([&](TPenData& target) { target = d; });
}

QPen TPen::QtPen() const
{
    QColor c = QColor::fromRgba(ToAlphaColor(Color()));
    // The pen's own alpha replaces whatever alpha the colour conversion produced.
    c.setAlpha(Alpha());
    QPen pen(c);
    pen.setWidth(Width());
    pen.setStyle(PenStyleToQt(Style()));
    return pen;
}

// ---- TKTBrush ----

TKTBrush::TKTBrush() { FResource = BrushManager().AllocResource(DefaultBrushData()); }
// Releasing the last reference also deletes the record's handle, and the bitmap if the record owns
// it.
TKTBrush::~TKTBrush() { BrushManager().FreeResource(FResource); }
const TBrushData& TKTBrush::Data() const { return FResource->Data; }

void TKTBrush::Change(const std::function<void(TBrushData&)>& edit)
{
    // A change of colour, style or alpha leaves the pattern behind.
    EditRecord(BrushManager(), this, FOwnerLock, FResource, [&](TBrushData& d) {
        d.Bitmap = nullptr;
        d.OwnsBitmap = false;
        edit(d);
    });
}

void TKTBrush::Assign(const TKTBrush& source)
{
    if (&source == this)
        return;
    // The brush has no field outside its record, so sharing the record copies everything.
    ShareRecord(BrushManager(), this, FOwnerLock, FResource, source.FOwnerLock, source.FResource);
}

void TKTBrush::Assign(const QBrush& source)
{
    SetAlphaColor(source.color().rgba());
    // Qt styles other than these three leave the brush's style unchanged, so only the colour and
    // alpha are taken.
    switch (source.style()) {
    case Qt::NoBrush: SetStyle(bsClear); break;
    case Qt::SolidPattern: SetStyle(bsSolid); break;
    case Qt::TexturePattern: SetStyle(bsImage); break;
    default: break;
    }
}

TColor TKTBrush::Color() const { return FResource->Data.Color; }
void TKTBrush::SetColor(TColor v)
{
    // Setting the same colour on a clear brush still goes through, so the brush becomes solid
    // again.
    if (v != Color() || Style() == bsClear)
        Change([&](TBrushData& d) {
            d.Color = v;
            if (d.Style == bsClear)
                d.Style = bsSolid;
        });
}
TBrushStyle TKTBrush::Style() const { return FResource->Data.Style; }
void TKTBrush::SetStyle(TBrushStyle v)
{
    // Re-running for a clear brush whose colour is not white makes every clear brush end up with
    // white, which keeps clear brushes on one shared record.
    if (v != Style() || (v == bsClear && Color() != clWhite))
        Change([&](TBrushData& d) {
            d.Style = v;
            if (v == bsClear)
                d.Color = clWhite;
        });
}
uint8_t TKTBrush::Alpha() const { return FResource->Data.Alpha; }
void TKTBrush::SetAlpha(uint8_t v)
{
    if (v != Alpha())
        Change([&](TBrushData& d) { d.Alpha = v; });
}
TAlphaColor TKTBrush::AlphaColor() const
{
    // Alpha fills the top byte and the colour's RGB the low 24 bits. For example, alpha 0x80 with
    // red 0x0000FF gives 0x800000FF.
    return (TAlphaColor(Alpha()) << 24) | (ToAlphaColor(Color()) & 0xFFFFFF);
}
void TKTBrush::SetAlphaColor(TAlphaColor v)
{
    // The colour is set first because its edit keeps the record's alpha, which SetAlpha then
    // overwrites.
    SetColor(AlphaColorToColor(v));
    SetAlpha(uint8_t(v >> 24));
}
TObject* TKTBrush::Bitmap() const { return FResource->Data.Bitmap; }
void TKTBrush::SetBitmap(TObject* bitmap)
{
    // The brush is built from the default data, so its colour, style and alpha are reset along
    // with the new bitmap.
    TBrushData d = DefaultBrushData();
    d.Bitmap = bitmap;
    WithOwnerLock(FOwnerLock, [&] { BrushManager().ChangeResource(this, FResource, d); });
}

HGDIOBJ TKTBrush::Handle() { return EnsureHandle(BrushManager(), FResource, MakeBrushHandle); }
bool TKTBrush::HandleAllocated() const { return FResource && FResource->Data.Handle != 0; }

void TKTBrush::SetHandle(HGDIOBJ h)
{
    TBrushData d = DefaultBrushData();
    if (GdiTable().GetType(h) == GDI_TYPE_BRUSH) {
        auto* b = static_cast<TBrushImpl*>(GdiTable().GetBrush(h));
        switch (b->Style()) {
        case BS_SOLID: d.Style = bsSolid; break;
        case BS_NULL: d.Style = bsClear; break;
        case BS_PATTERN: {
            // The pattern's picture comes along: a copy owned by the record.
            TObject* source = b->Hatch() != 0 && GdiTable().GetType(HANDLE(b->Hatch())) == GDI_TYPE_BITMAP
                ? GdiTable().GetBitmap(HANDLE(b->Hatch()))
                : nullptr;
            // Without a Copy hook the pattern is dropped and the brush keeps only its style and
            // colour.
            QV_CHECK(!source || PatternOps().Copy, source = nullptr);
            d.Bitmap = source ? PatternOps().Copy(source) : nullptr;
            d.OwnsBitmap = d.Bitmap != nullptr;
            break;
        }
        // Other styles are hatched: 2 is added back to the hatch index and the result is capped at
        // bsDiagCross.
        default: d.Style = TBrushStyle(std::min<intptr_t>(b->Hatch() + 2, bsDiagCross)); break;
        }
        d.Color = b->Color();
    }
    // The record is replaced outright, not edited, so the pattern fields set above are kept.
    WithOwnerLock(FOwnerLock, [&] { BrushManager().ChangeResource(this, FResource, d); });
}

QBrush TKTBrush::QtBrush() const
{
    // The alpha is included, so every brush built below from c carries the brush's transparency.
    QColor c = QColor::fromRgba(AlphaColor());
    // A pattern brush paints its bitmap, as its handle does.
    if (Bitmap() && PatternOps().ToImage) {
        QImage texture = PatternOps().ToImage(Bitmap());
        // A null image falls through to the style mapping, as a brush without a bitmap would.
        if (!texture.isNull())
            return QBrush(texture);
    }
    switch (Style()) {
    case bsSolid: return QBrush(c, Qt::SolidPattern);
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    // bsImage and any style not listed are painted solid in the brush's colour.
    default: return QBrush(c, Qt::SolidPattern);
    }
}

// ---- patterns and the unit's life cycle ----

TObject* AllocPatternBitmap(TColor background, TColor foreground)
{
    // Returns nullptr before InitializeGraphicsUnit or after FinalizeGraphicsUnit, and when no
    // checker hook is installed.
    if (!GPatternManager || !PatternOps().MakeChecker)
        return nullptr;
    // The colours are compared after conversion to RGB, so two colour values that convert to the
    // same RGB share one bitmap.
    COLORREF bk = COLORREF(ColorToRGB(background)), fg = COLORREF(ColorToRGB(foreground));
    TLockGuard guard(GPatternManager->Lock);
    for (TPattern& p : GPatternManager->Patterns)
        if (p.Background == bk && p.Foreground == fg)
            return p.Bitmap.get();
    TObject* bitmap = PatternOps().MakeChecker(TColor(bk), TColor(fg));
    GPatternManager->Patterns.push_back({bk, fg, std::unique_ptr<TObject>(bitmap)});
    return bitmap;
}

void FreePatterns()
{
    if (!GPatternManager)
        return;
    TLockGuard guard(GPatternManager->Lock);
    // Clearing the list deletes every cached bitmap, so any pointer handed out earlier becomes
    // invalid.
    GPatternManager->Patterns.clear();
}

void InitializeGraphicsUnit()
{
    // Asking for these stock objects once creates them before any tool or device context needs
    // them.
    GetStockObject(BLACK_PEN);
    GetStockObject(NULL_BRUSH);
    GetStockObject(SYSTEM_FONT);
    // Only the height and name are changed, and only tools created or edited after this call see
    // the new default.
    DefaultFontData().Height = -11;
    DefaultFontData().Name = QStringLiteral("LucidaGrande");
    FontManager();
    PenManager();
    BrushManager();
    // A repeated call keeps the existing cache and its bitmaps.
    if (!GPatternManager)
        GPatternManager = new TPatternManager;
}

void FinalizeGraphicsUnit()
{
    // The pattern cache goes first, which deletes its bitmaps. Each manager's destructor then
    // frees its remaining records without deleting their handles.
    delete GPatternManager;
    GPatternManager = nullptr;
    delete GFontManager;
    GFontManager = nullptr;
    delete GPenManager;
    GPenManager = nullptr;
    delete GBrushManager;
    GBrushManager = nullptr;
    // The height set at start-up stays at -11; only the name goes back.
    DefaultFontData().Name = QStringLiteral("Helvetica");
}

// ---- the VCL view of the platform's fill and stroke ----

TKTBrush* TBrushHelper::Create()
{
    return new TKTBrush;
}

TBrushStyle TBrushHelper::Style(const Ui::TPlatformBrush& brush)
{
    // Every kind other than None and Bitmap reads as bsSolid.
    switch (brush.Kind) {
    case Ui::TBrushKind::None: return bsClear;
    case Ui::TBrushKind::Bitmap: return bsImage;
    default: return bsSolid;
    }
}

void TBrushHelper::SetStyle(Ui::TPlatformBrush& brush, TBrushStyle style)
{
    switch (style) {
    case bsSolid: brush.Kind = Ui::TBrushKind::Solid; break;
    case bsClear: brush.Kind = Ui::TBrushKind::None; break;
    case bsImage: brush.Kind = Ui::TBrushKind::Bitmap; break;
    // The hatched styles have no platform kind, so they leave the brush unchanged.
    default: break;
    }
}

TColor TBrushHelper::Color(const Ui::TPlatformBrush& brush)
{
    return AlphaColorToColor(brush.Color);
}

void TBrushHelper::SetColor(Ui::TPlatformBrush& brush, TColor color)
{
    // This mirrors TKTBrush::SetColor: setting a colour on an empty fill makes it solid.
    if (brush.Kind == Ui::TBrushKind::None)
        brush.Kind = Ui::TBrushKind::Solid;
    brush.Color = ToAlphaColor(color);
}

Ui::TStrokeBrush TPenHelper::Create()
{
    Ui::TStrokeBrush stroke;
    stroke.Kind = Ui::TBrushKind::Solid;
    // The alpha is in the top byte, as in TKTBrush::AlphaColor, so the stroke is opaque black.
    stroke.Color = 0xFF000000;
    return stroke;
}

TPenStyle TPenHelper::Style(const Ui::TStrokeBrush& stroke)
{
    switch (stroke.Dash) {
    case Ui::TStrokeDash::Dash: return psDash;
    case Ui::TStrokeDash::Dot: return psDot;
    case Ui::TStrokeDash::DashDot: return psDashDot;
    case Ui::TStrokeDash::DashDotDot: return psDashDotDot;
    case Ui::TStrokeDash::Custom: return psUserStyle;
    default: return psSolid;
    }
}

void TPenHelper::SetStyle(Ui::TStrokeBrush& stroke, TPenStyle style)
{
    // psClear hides the stroke and keeps its dash, so a later visible style brings the stroke back
    // with a dash of its own.
    if (style == psClear) {
        stroke.Kind = Ui::TBrushKind::None;
        return;
    }
    switch (style) {
    case psSolid: stroke.Dash = Ui::TStrokeDash::Solid; break;
    case psDash: stroke.Dash = Ui::TStrokeDash::Dash; break;
    case psDot: stroke.Dash = Ui::TStrokeDash::Dot; break;
    case psDashDot:
    case psDashDotDot: stroke.Dash = Ui::TStrokeDash::DashDotDot; break;
    case psUserStyle: stroke.Dash = Ui::TStrokeDash::Custom; break;
    default: break;
    }
    // Every other style, including one that sets no dash, makes the stroke visible again.
    stroke.Kind = Ui::TBrushKind::Solid;
}

int32_t TPenHelper::Width(const Ui::TStrokeBrush& stroke)
{
    // The thickness is rounded to the nearest integer, so 1.5 gives 2 under the default rounding
    // mode.
    return int32_t(std::nearbyint(stroke.Thickness));
}

void TPenHelper::SetWidth(Ui::TStrokeBrush& stroke, int32_t width)
{
    stroke.Thickness = float(width);
}

// ---- published properties of the tools ----

namespace {
const TEnumNames& FontStyleNames()
{
    static const TEnumNames n(QStringLiteral("TFontStyle"), {QStringLiteral("fsBold"), QStringLiteral("fsItalic"),
                                                             QStringLiteral("fsUnderline"), QStringLiteral("fsStrikeOut")});
    return n;
}
const TEnumNames& FontPitchNames()
{
    static const TEnumNames n(QStringLiteral("TFontPitch"), {QStringLiteral("fpDefault"), QStringLiteral("fpVariable"), QStringLiteral("fpFixed")});
    return n;
}
const TEnumNames& FontQualityNames()
{
    static const TEnumNames n(QStringLiteral("TFontQuality"),
                              {QStringLiteral("fqDefault"), QStringLiteral("fqDraft"), QStringLiteral("fqProof"),
                               QStringLiteral("fqNonAntialiased"), QStringLiteral("fqAntialiased"), QStringLiteral("fqClearType"),
                               QStringLiteral("fqClearTypeNatural")});
    return n;
}
const TEnumNames& PenStyleNames()
{
    static const TEnumNames n(QStringLiteral("TPenStyle"),
                              {QStringLiteral("psSolid"), QStringLiteral("psDash"), QStringLiteral("psDot"), QStringLiteral("psDashDot"),
                               QStringLiteral("psDashDotDot"), QStringLiteral("psClear"), QStringLiteral("psInsideFrame"),
                               QStringLiteral("psUserStyle"), QStringLiteral("psAlternate")});
    return n;
}
const TEnumNames& PenModeNames()
{
    static const TEnumNames n(QStringLiteral("TPenMode"),
                              {QStringLiteral("pmBlack"), QStringLiteral("pmWhite"), QStringLiteral("pmNop"), QStringLiteral("pmNot"),
                               QStringLiteral("pmCopy"), QStringLiteral("pmNotCopy"), QStringLiteral("pmMergePenNot"),
                               QStringLiteral("pmMaskPenNot"), QStringLiteral("pmMergeNotPen"), QStringLiteral("pmMaskNotPen"),
                               QStringLiteral("pmMerge"), QStringLiteral("pmNotMerge"), QStringLiteral("pmMask"),
                               QStringLiteral("pmNotMask"), QStringLiteral("pmXor"), QStringLiteral("pmNotXor")});
    return n;
}
const TEnumNames& BrushStyleNames()
{
    static const TEnumNames n(QStringLiteral("TBrushStyle"),
                              {QStringLiteral("bsSolid"), QStringLiteral("bsClear"), QStringLiteral("bsHorizontal"),
                               QStringLiteral("bsVertical"), QStringLiteral("bsFDiagonal"), QStringLiteral("bsBDiagonal"),
                               QStringLiteral("bsCross"), QStringLiteral("bsDiagCross"), QStringLiteral("bsImage"),
                               QStringLiteral("bsGradient"), QStringLiteral("bsResource")});
    return n;
}
} // namespace

void TFont::DeclareProperties(TPropertyList& p)
{
    // The charset, height and name are stored only when they differ from the current default font
    // data, so what gets written follows the defaults in force at that moment.
    p.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Named(FontCharsetTypeName)
        .StoredFn([](const TObject* o) { return static_cast<const TFont*>(o)->Charset() != DefaultFontData().Charset; });
    p.Integer("Color", &TFont::Color, &TFont::SetColor).Named(ColorTypeName).Default(int32_t(clWindowText));
    p.Integer("Height", &TFont::Height, &TFont::SetHeight)
        .StoredFn([](const TObject* o) { return static_cast<const TFont*>(o)->Height() != DefaultFontData().Height; });
    p.String("Name", &TFont::Name, &TFont::SetName)
        .StoredFn([](const TObject* o) { return static_cast<const TFont*>(o)->Name() != DefaultFontData().Name; });
    p.Integer("Orientation", &TFont::Orientation, &TFont::SetOrientation).Default(0);
    p.Enum("Pitch", &TFont::Pitch, &TFont::SetPitch, FontPitchNames()).Default(fpDefault);
    // Size is derived from Height and the pixels per inch, so only Height is stored.
    p.Integer("Size", &TFont::Size, &TFont::SetSize).Stored(false);
    p.Set("Style", &TFont::Style, &TFont::SetStyle, FontStyleNames()).Default(0);
    p.Enum("Quality", &TFont::Quality, &TFont::SetQuality, FontQualityNames()).Default(fqDefault);
}

void TFont::AssignTo(TPersistent* dest) const
{
    // Only a TFont target takes the record-sharing Assign; any other target is passed to the base
    // class.
    if (auto* font = dynamic_cast<TFont*>(dest))
        font->Assign(*this);
    else
        inherited::AssignTo(dest);
}

void TPen::DeclareProperties(TPropertyList& p)
{
    p.Integer("Color", &TPen::Color, &TPen::SetColor).Named(ColorTypeName).Default(int32_t(clBlack));
    p.Enum("Mode", &TPen::Mode, &TPen::SetMode, PenModeNames()).Default(pmCopy);
    p.Enum("Style", &TPen::Style, &TPen::SetStyle, PenStyleNames()).Default(psSolid);
    p.Integer("Width", &TPen::Width, &TPen::SetWidth).Default(1);
}

void TPen::AssignTo(TPersistent* dest) const
{
    // Only a TPen target takes the record-sharing Assign; any other target is passed to the base
    // class.
    if (auto* pen = dynamic_cast<TPen*>(dest))
        pen->Assign(*this);
    else
        inherited::AssignTo(dest);
}

void TKTBrush::DeclareProperties(TPropertyList& p)
{
    // Only colour and style are published for a brush; alpha and bitmap are not streamed.
    p.Integer("Color", &TKTBrush::Color, &TKTBrush::SetColor).Named(ColorTypeName).Default(int32_t(clWhite));
    p.Enum("Style", &TKTBrush::Style, &TKTBrush::SetStyle, BrushStyleNames()).Default(bsSolid);
}

void TKTBrush::AssignTo(TPersistent* dest) const
{
    // Only a TKTBrush target takes the record-sharing Assign; any other target is passed to the
    // base class.
    if (auto* brush = dynamic_cast<TKTBrush*>(dest))
        brush->Assign(*this);
    else
        inherited::AssignTo(dest);
}
