/*
 * Shows a multi-page layout as a scrolling, zooming control and loads and saves it as JSON. Page
 * and shape classes are looked up by name in two registries, which page loading and paste consult
 * before creating anything. Zoom, scroll offset, view matrix and centring combine in UpdateMatrix
 * into FProjectionMatrix. PaintTo draws the current page through that matrix with a TdtpCanvas,
 * and mouse positions go back through its inverse to page units before they reach the active tool.
 * Loading builds a complete new page collection first and only then swaps it in.
 */
#include "DTP/DtpDocument.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/Graphics/QuartzCanvas.h"
#include "Compat/WinApi/DataObjects.h"
#include "Compat/WinApi/GdiShapes.h"
#include "Compat/WinApi/MessageNumbers.h"
#include "Compat/WinApi/Monitors.h"
#include "Compat/WinApi/WindowScrolling.h"
#include "DTP/DtpUtil.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Units/SafeSave.h"
#include "Units/TransferObjects.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace QVdtp {

namespace {
const QString InvalidDocumentText = QStringLiteral("Invalid Document");
const QString InvalidPageText = QStringLiteral("Invalid document");

// Scroll message codes (low word of WParam).
enum TScrollCode : int { scLineUp, scLineDown, scPageUp, scPageDown, scThumbPosition, scThumbTrack, scTop, scBottom };
constexpr uint16_t VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27, VkDown = 0x28;

// Refuses a stream with more than DtpMaxFileSize bytes left before allocating anything; a negative
// remaining count reads nothing and yields an empty array.
QByteArray ReadStreamBytes(TStream& stream)
{
    const int64_t left = stream.Remaining();
    if (left > DtpMaxFileSize)
        throw EDtpException(QStringLiteral("The layout is larger than 16 MB (%1 bytes)").arg(left));
    QByteArray bytes(qsizetype(std::max<int64_t>(left, 0)), Qt::Uninitialized);
    if (!bytes.isEmpty())
        stream.ReadBuffer(bytes.data(), bytes.size());
    return bytes;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Registries

void TRegisteredClasses::Add(const TClassInfo* cls)
{
    // Null and already registered classes are ignored, so registering twice is harmless.
    if (cls && std::find(FClasses.begin(), FClasses.end(), cls) == FClasses.end())
        FClasses.push_back(cls);
}

const TClassInfo* TRegisteredClasses::Get(const QString& name) const
{
    // Names match case-insensitively over ASCII; the result is nullptr when none matches.
    for (const TClassInfo* c : FClasses)
        if (SameTextAscii(c->ClassName(), name))
            return c;
    return nullptr;
}

TRegisteredClasses& RegisteredShapes()
{
    // Function-local statics are built on first use, so registration from any start-up code does
    // not depend on the order of global initialization.
    static TRegisteredClasses shapes;
    return shapes;
}

TRegisteredClasses& RegisteredPages()
{
    static TRegisteredClasses pages;
    return pages;
}

void RegisterDtpClasses()
{
    // Paste and CanPaste accept only shape names registered here or through RegisterShape.
    for (const TClassInfo* c : {ClassOf<TColoredShape>(), ClassOf<TBitmapShape>(), ClassOf<TBaseTextShape>(),
                                ClassOf<TTextShape>(), ClassOf<TClockShape>(), ClassOf<TRectangleShape>(),
                                ClassOf<TEllipseShape>(), ClassOf<TLineShape>(), ClassOf<TArrowShape>(),
                                ClassOf<TStarShape>(), ClassOf<TQVHtmlTextShape>()})
        RegisteredShapes().Add(c);
    RegisteredPages().Add(ClassOf<TPage>());
}

TTool::~TTool() = default;

// ---------------------------------------------------------------------------------------------
// TPage

void TPage::DeclareProperties(TPropertyList& p)
{
    p.Integer("BackgroundColor", &TPage::BackgroundColor, &TPage::SetBackgroundColor);
    // BackgroundColorOverride is a property only: SaveToJSON and LoadFromJSON neither write nor
    // read it.
    p.Integer("BackgroundColorOverride", &TPage::BackgroundColorOverride, &TPage::SetBackgroundColorOverride);
    p.Integer("Width", &TPage::Width, &TPage::SetWidth);
    p.Integer("Height", &TPage::Height, &TPage::SetHeight);
    p.String("Caption", &TPage::Caption, &TPage::SetCaption);
}

TPage::TPage() : FShapes(std::make_unique<TShapeCollection>(nullptr, this)) {}

TPage::~TPage() = default;

TdtpDocument* TPage::Document() const
{
    // A page reaches its document only through a TPageCollection. A page not yet placed in one, as
    // during TPageCollection::LoadFromJSON, gets nullptr and so marks and repaints nothing.
    auto* c = dynamic_cast<TPageCollection*>(Collection());
    return c ? c->Document() : nullptr;
}

void TPage::SetWidth(int32_t v)
{
    // When the page is attached, a size change marks the document modified and repaints it;
    // AddPage goes through here too.
    FWidth = v;
    if (TdtpDocument* d = Document()) {
        d->SetModified(true);
        d->Invalidate();
    }
}

void TPage::SetHeight(int32_t v)
{
    FHeight = v;
    if (TdtpDocument* d = Document()) {
        d->SetModified(true);
        d->Invalidate();
    }
}

void TPage::SetShapes(const TShapeCollection& shapes)
{
    // Copies through a JSON round trip, so this page never shares shape objects with the source.
    TDtpJsonArray a;
    shapes.SaveToJSON(a);
    FShapes->LoadFromJSON(a);
}

void TPage::Draw(TdtpCanvas& canvas)
{
    TdtpDocument* doc = Document();
    // The override wins over the page's own colour, and a page with neither set is white.
    TColor back = FBackgroundColor == clDtpNotSet ? clWhite : FBackgroundColor;
    if (FBackgroundColorOverride != clDtpNotSet)
        back = FBackgroundColorOverride;
    canvas.Brush().SetColor(back);
    const TRect page{0, 0, FWidth, FHeight};
    // A page without a positive size is filled over the whole visible area, mapped back to page
    // units.
    if (FWidth <= 0 || FHeight <= 0)
        canvas.FillRect(canvas.ClipRect());
    else
        canvas.FillRect(page);
    const bool design = doc && doc->DesignMode();
    for (int i = 0; i < FShapes->Count(); ++i) {
        TShape* shape = FShapes->Items(i);
        // A hidden shape is not shown; while the layout is designed its frame shows where it is.
        if (!shape->Visible() && !design)
            continue;
        const TMatrix saved = canvas.Matrix();
        // A rotated shape turns about the centre of its bounds: move the centre to the origin,
        // rotate, move back, then apply the page matrix. For bounds (0, 0, 100, 50), the centre is
        // (50, 25) and the shape turns in place around it.
        if (shape->Rotation() != 0) {
            const TPoint c = RectCenter(NormalizeRect(shape->Bounds()));
            TMatrix m = MatrixMultiply(TranslationMatrixXY(-c.X, -c.Y), RotationMatrix(shape->Rotation()));
            m = MatrixMultiply(m, TranslationMatrixXY(c.X, c.Y));
            canvas.SetMatrix(MatrixMultiply(m, saved));
        }
        // Puts the page matrix back when the iteration ends, also on continue or an exception, so
        // one shape's rotation never reaches the next.
        struct TRestore {
            TdtpCanvas& C;
            TMatrix M;
            ~TRestore() { C.SetMatrix(M); }
        } restore{canvas, saved};
        const bool selected = doc && doc->SelectedShape() == shape;
        if (!shape->Visible()) {
            shape->DrawFrame(canvas);
            continue;
        }
        shape->BeforeDraw(canvas);
        shape->Draw(canvas, selected);
        shape->AfterDraw(canvas);
        if (design)
            shape->DrawDesign(canvas, selected);
    }
}

void TPage::SaveToJSON(TDtpJsonObject& obj, bool withClass) const
{
    if (withClass)
        obj.SetString(QStringLiteral("pageclass"), ClassName());
    // PageIndex is written, but LoadFromJSON does not read it; the page's place in the array
    // decides its index.
    obj.SetInteger(QStringLiteral("PageIndex"), Index());
    obj.SetInteger(QStringLiteral("BackgroundColor"), FBackgroundColor);
    obj.SetInteger(QStringLiteral("Width"), FWidth);
    obj.SetInteger(QStringLiteral("Height"), FHeight);
    obj.SetString(QStringLiteral("Caption"), FCaption);
    TDtpJsonArray shapes;
    FShapes->SaveToJSON(shapes);
    obj.Set(QStringLiteral("Shapes"), TDtpJsonValue::Array(std::move(shapes)));
}

void TPage::LoadFromJSON(const TDtpJsonObject& obj)
{
    // Everything is read before anything changes: a page that fails keeps what it had.
    const int32_t height = obj.RequiredInteger(QStringLiteral("Height"));
    const int32_t width = obj.RequiredInteger(QStringLiteral("Width"));
    const TColor background = obj.GetColorValue(QStringLiteral("BackgroundColor"), clDtpNotSet);
    const QString caption = obj.ReadString(QStringLiteral("Caption"), QString());
    auto shapes = std::make_unique<TShapeCollection>(nullptr);
    // A missing or non-array Shapes entry gives a page with no shapes.
    const TDtpJsonValue* list = obj.Find(QStringLiteral("Shapes"));
    if (list && list->AsArray())
        shapes->LoadFromJSON(*list->AsArray());
    FHeight = height;
    FWidth = width;
    FBackgroundColor = background;
    FCaption = caption;
    FShapes->Clear();
    // Each SetCollection moves the first remaining shape into this page, so the temporary
    // collection shrinks until it is empty and the file's order is kept.
    while (shapes->Count() > 0)
        shapes->Items(0)->SetCollection(FShapes.get());
    if (TdtpDocument* d = Document())
        d->Invalidate();
}

void TPage::SaveToStream(TStream& stream) const
{
    TDtpJsonObject obj;
    SaveToJSON(obj, false);
    stream.WriteBytes(WriteDtpJson(TDtpJsonValue::Object(std::move(obj))));
}

void TPage::LoadFromStream(TStream& stream)
{
    TDtpJsonValue v;
    if (!ParseDtpJson(ReadStreamBytes(stream), v) || !v.AsObject())
        throw EDtpException(InvalidPageText);
    LoadFromJSON(*v.AsObject());
}

// ---------------------------------------------------------------------------------------------
// TPageCollection

TPageCollection::TPageCollection(TdtpDocument* document) : TCollection(ClassOf<TPage>()), FDocument(document) {}

TPage* TPageCollection::AddPage()
{
    auto* page = static_cast<TPage*>(Add());
    // The page takes the collection's default size and colour through its setters, so an attached
    // document is marked modified.
    page->SetWidth(FDefaultWidth);
    page->SetHeight(FDefaultHeight);
    page->SetBackgroundColor(FDefaultBackgroundColor);
    return page;
}

void TPageCollection::SaveToJSON(TDtpJsonArray& array) const
{
    for (int i = 0; i < Count(); ++i) {
        TDtpJsonObject obj;
        Items(i)->SaveToJSON(obj);
        array.push_back(TDtpJsonValue::Object(std::move(obj)));
    }
}

void TPageCollection::LoadFromJSON(const TDtpJsonArray& array)
{
    // Existing pages go first. An exception from a page leaves the collection holding only the
    // pages loaded before it, which is why ReadPages fills a fresh collection. Entries that are
    // not objects or name no registered page class are skipped.
    Clear();
    for (const TDtpJsonValue& v : array) {
        const TDtpJsonObject* obj = v.AsObject();
        if (!obj)
            continue;
        const TClassInfo* cls = RegisteredPages().Get(obj->RequiredString(QStringLiteral("PageClass")));
        if (!cls)
            continue;
        // A page from the file starts from the page's own defaults, not the collection's.
        std::unique_ptr<TPage> page(static_cast<TPage*>(cls->CreateInstance()));
        page->LoadFromJSON(*obj);
        // The unique_ptr holds the page until its load has succeeded; only then does the
        // collection take it over.
        page.release()->SetCollection(this);
    }
}

// ---------------------------------------------------------------------------------------------
// TdtpDocument

TdtpDocument::TdtpDocument(TComponent* owner) : TCustomControl(owner), FPages(std::make_unique<TPageCollection>(this))
{
    SetDoubleBuffered(true);
    FPages->AddPage();
    // AddPage went through the page setters, which mark the document modified; a new document
    // starts unmodified.
    FModified = false;
    UpdateMatrix();
}

TdtpDocument::~TdtpDocument()
{
    // The tool is built with this document and is freed first, and the selection pointer is
    // cleared before the pages and their shapes go away.
    FDestroying = true;
    FTool.reset();
    FSelectedShape = nullptr;
    FPages.reset();
}

void TdtpDocument::Repaint() { Invalidate(); }

double TdtpDocument::ScaleFactorValue() const
{
    const double s = ScaleFactor();
    return s > 0 ? s : 1.0;
}

void TdtpDocument::SetPages(const TPageCollection& pages)
{
    // Copies through JSON into a new collection. Pages of unregistered classes are dropped, and
    // unlike ReadPages an empty result is accepted.
    TDtpJsonArray a;
    pages.SaveToJSON(a);
    auto copy = std::make_unique<TPageCollection>(this);
    copy->LoadFromJSON(a);
    SwapPages(std::move(copy));
}

TPage* TdtpDocument::CurrentPage() const
{
    return FCurrentPageIndex >= 0 && FCurrentPageIndex < FPages->Count() ? FPages->Items(FCurrentPageIndex) : nullptr;
}

void TdtpDocument::SetCurrentPageIndex(int32_t v)
{
    if (v == FCurrentPageIndex)
        return;
    // The selected shape belongs to the old page, so the selection is dropped.
    FSelectedShape = nullptr;
    FCurrentPageIndex = v;
    UpdateMatrix();
}

void TdtpDocument::SetZoom(double z)
{
    // NaN becomes 1, and the zoom is held in 0.001 to 10, so a request of 25 gives 10. The
    // relative tolerance skips the work when the zoom does not really change, but a repaint is
    // requested in any case.
    z = std::clamp(std::isnan(z) ? 1.0 : z, 0.001, 10.0);
    if (std::abs(z - FZoomX) > 1e-12 * std::max(std::abs(z), std::abs(FZoomX))) {
        FZoomX = FZoomY = z;
        // A zoom set by hand ends any fit-to-page mode; ZoomPage sets its mode only after calling
        // here.
        FResizeMode = rmNone;
        UpdateMatrix();
        UpdateScrollBars();
        if (OnViewChanged)
            OnViewChanged(this);
    }
    Repaint();
}

void TdtpDocument::SetViewMatrix(const TMatrix& m)
{
    FViewMatrix = m;
    UpdateMatrix();
}

void TdtpDocument::SetSelectedShape(TShape* shape)
{
    FSelectedShape = shape;
    Repaint();
    DoShapeSelect();
}

void TdtpDocument::SetDesignMode(bool v)
{
    FDesignMode = v;
    Repaint();
}

void TdtpDocument::DoShapeDoubleClick(TShape* shape)
{
    if (OnShapeDoubleClick)
        OnShapeDoubleClick(this, shape);
}

void TdtpDocument::DoShapeSelect()
{
    if (OnShapeSelect)
        OnShapeSelect(this, FSelectedShape);
}

void TdtpDocument::DoShapeChanged(TShape* shape)
{
    if (OnShapeChanged)
        OnShapeChanged(this, shape);
}

void TdtpDocument::DoShapeAdded(TShape* shape)
{
    if (OnShapeAdded)
        OnShapeAdded(this, shape);
}

void TdtpDocument::ShapeChanged(TShape* shape)
{
    // During a file load, OnShapeChanged is not raised, but the modified flag is still set;
    // LoadFromFile clears it afterwards.
    if (!FLoading)
        DoShapeChanged(shape);
    Repaint();
    FModified = true;
}

void TdtpDocument::UpdateMatrix()
{
    // Scales page units to device pixels by ScaleFactor times zoom, subtracts the scroll offset in
    // device pixels, applies FViewMatrix, then centres. A page 800 wide at zoom 0.5 and scale 1 is
    // 400 pixels wide, so in a client 1000 wide dx = 500 - 200 = 300.
    const double s = ScaleFactorValue();
    TMatrix m = MatrixMultiply(ScalingMatrix(s * FZoomX, s * FZoomY), TranslationMatrixXY(-FScrollPos.X, -FScrollPos.Y));
    m = MatrixMultiply(m, FViewMatrix);
    // A page smaller than the client is centred on each axis that has room to spare.
    if (TPage* page = CurrentPage()) {
        const double w = page->Width() * FZoomX * s, h = page->Height() * FZoomY * s;
        const int32_t cw = ClientWidth(), ch = ClientHeight();
        const int32_t dx = cw > w ? cw / 2 - RoundToInt(w / 2) : 0;
        const int32_t dy = ch > h ? ch / 2 - RoundToInt(h / 2) : 0;
        if (dx != 0 || dy != 0)
            m = MatrixMultiply(m, TranslationMatrixXY(dx, dy));
    }
    FProjectionMatrix = m;
    Repaint();
}

void TdtpDocument::UpdateScrollBars()
{
    TPage* page = CurrentPage();
    if (!page)
        return;
    const double s = ScaleFactorValue();
    // The scrollable extent is the scaled page size minus one, and a page step is the client size;
    // positions are clamped so the view cannot pass the page's end. For a page 1000 pixels tall in
    // a client 600 tall, the maximum is 999 and the position is held in 0 to 399.
    const int32_t w = RoundToInt(page->Width() * s * FZoomX), h = RoundToInt(page->Height() * s * FZoomY);
    FScrollBarMax = TSize{w - 1, h - 1};
    FPageAmount = TSize{ClientWidth(), ClientHeight()};
    FScrollPos.Y = std::clamp(FScrollPos.Y, 0, std::max(FScrollBarMax.cy - FPageAmount.cy, 0));
    FScrollPos.X = std::clamp(FScrollPos.X, 0, std::max(FScrollBarMax.cx - FPageAmount.cx, 0));
    // The bars are set only when a window handle exists; the positions kept here take effect
    // either way through UpdateMatrix.
    if (HandleAllocated()) {
        for (int bar : {SB_VERT, SB_HORZ}) {
            SCROLLINFO info;
            info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            info.nMin = 0;
            info.nMax = bar == SB_VERT ? FScrollBarMax.cy : FScrollBarMax.cx;
            info.nPage = UINT(std::max(bar == SB_VERT ? FPageAmount.cy : FPageAmount.cx, 0));
            info.nPos = bar == SB_VERT ? FScrollPos.Y : FScrollPos.X;
            SetScrollInfo(Handle(), bar, info, TRUE_BOOL);
        }
    }
    UpdateMatrix();
}

void TdtpDocument::Scroll(int bar, int code, int32_t trackPos)
{
    // Line steps move one device pixel and page steps move one client size. With a range of 999, a
    // page of 600 and the position at 300, page down gives min(900, 399) = 399. An unchanged
    // position returns without repainting.
    const int32_t range = bar == SB_HORZ ? FScrollBarMax.cx : FScrollBarMax.cy;
    const int32_t page = bar == SB_HORZ ? FPageAmount.cx : FPageAmount.cy;
    const int32_t old = bar == SB_HORZ ? FScrollPos.X : FScrollPos.Y;
    int32_t pos = old;
    switch (code) {
    case scLineUp: pos = std::max(pos - 1, 0); break;
    case scLineDown: pos = std::min(pos + 1, range); break;
    case scPageUp: pos = std::max(pos - page, 0); break;
    case scPageDown: pos = std::min(pos + page, range - page); break;
    case scThumbPosition:
    case scThumbTrack: {
        // The bar's own track position where the document has bars; else the message's.
        SCROLLINFO info;
        info.fMask = SIF_TRACKPOS;
        // The bar's track position is 32-bit, while the message carries only a signed 16-bit one.
        pos = HandleAllocated() && GetScrollInfo(Handle(), bar, info) ? info.nTrackPos : trackPos;
        break;
    }
    case scTop: pos = 0; break;
    case scBottom: pos = range - page; break;
    default: break;
    }
    if (pos == old)
        return;
    (bar == SB_HORZ ? FScrollPos.X : FScrollPos.Y) = pos;
    if (HandleAllocated())
        SetScrollPos(Handle(), bar, pos, TRUE_BOOL);
    UpdateMatrix();
}

void TdtpDocument::ZoomPage()
{
    // Going to the minimum first makes the fitting SetZoom below always count as a change, so the
    // matrix, scroll bars and OnViewChanged are refreshed even when the fit equals the old zoom. A
    // page of 1 unit or less on a side stays at the minimum. The fit keeps one pixel spare: a 1600
    // x 1200 page in an 801 x 601 client at scale 1 gives min(600 / 1200, 800 / 1600) = 0.5.
    SetZoom(0.001);
    TPage* page = CurrentPage();
    if (page && page->Width() > 1 && page->Height() > 1) {
        const double s = ScaleFactorValue();
        SetZoom(std::min((ClientHeight() - 1.0) / page->Height() / s, (ClientWidth() - 1.0) / page->Width() / s));
    }
    // Set after the SetZoom calls, which clear the mode.
    FResizeMode = rmZoomPage;
}

void TdtpDocument::ZoomPageNoAspect()
{
    TPage* page = CurrentPage();
    if (page && page->Width() > 1 && page->Height() > 1) {
        const double s = ScaleFactorValue();
        // Sets each axis's zoom directly, so the two may differ. SetZoom's limits and
        // OnViewChanged are not applied, and ApplyResizeMode refreshes the scroll bars.
        FZoomX = (ClientWidth() - 1.0) / page->Width() / s;
        FZoomY = (ClientHeight() - 1.0) / page->Height() / s;
        UpdateMatrix();
    }
    FResizeMode = rmZoomPageNoAspect;
}

void TdtpDocument::ApplyResizeMode()
{
    TPage* page = CurrentPage();
    if (!page)
        return;
    // Re-fits after a resize or load when a fit mode is active, then refreshes the scroll bars and
    // matrix.
    if (page->Height() > 0) {
        if (FResizeMode == rmZoomPage)
            ZoomPage();
        else if (FResizeMode == rmZoomPageNoAspect)
            ZoomPageNoAspect();
    }
    UpdateScrollBars();
}

void TdtpDocument::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    inherited::SetBounds(left, top, width, height);
    // FPages is null once the destructor has reset it.
    if (FPages)
        ApplyResizeMode();
}

void TdtpDocument::Dispatch(TMessage& m)
{
    switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The low word carries the scroll code and the high word the thumb position, read as
        // signed 16 bits.
        Scroll(m.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, int(m.WParam & 0xFFFF), int32_t(int16_t((m.WParam >> 16) & 0xFFFF)));
        return;
    case CM_WANTSPECIALKEY: {
        const auto key = uint16_t(m.WParam);
        // Answering 1 claims the four arrow keys for this control; other keys go to the inherited
        // handler.
        if (key == VkLeft || key == VkUp || key == VkRight || key == VkDown) {
            m.Result = 1;
            return;
        }
        break;
    }
    default: break;
    }
    inherited::Dispatch(m);
}

void TdtpDocument::New()
{
    FFileName.clear();
    Clear();
}

void TdtpDocument::Clear()
{
    FSelectedShape = nullptr;
    // Leaves one default page at index 0; the new page's setters mark the document modified.
    FPages->Clear();
    FPages->AddPage();
    FCurrentPageIndex = 0;
    UpdateMatrix();
}

void TdtpDocument::SwapPages(std::unique_ptr<TPageCollection> pages)
{
    // The selection is cleared before the assignment frees the old collection and its shapes.
    FSelectedShape = nullptr;
    FPages = std::move(pages);
    UpdateMatrix();
}

std::unique_ptr<TPageCollection> TdtpDocument::ReadPages(const TDtpJsonObject& obj)
{
    auto pages = std::make_unique<TPageCollection>(this);
    const TDtpJsonValue* list = obj.Find(QStringLiteral("Pages"));
    // A missing or non-array Pages entry gives no pages and so throws too.
    if (list && list->AsArray())
        pages->LoadFromJSON(*list->AsArray());
    // A layout without a page is no layout: the document keeps the one it has.
    if (pages->Count() == 0)
        throw EDtpException(InvalidDocumentText);
    return pages;
}

void TdtpDocument::LoadFromJSON(const TDtpJsonObject& obj)
{
    SwapPages(ReadPages(obj));
}

void TdtpDocument::SaveToJSON(TDtpJsonObject& obj) const
{
    TDtpJsonArray pages;
    FPages->SaveToJSON(pages);
    obj.Set(QStringLiteral("Pages"), TDtpJsonValue::Array(std::move(pages)));
}

QByteArray TdtpDocument::SaveToBytes() const
{
    TDtpJsonObject obj;
    SaveToJSON(obj);
    return WriteDtpJson(TDtpJsonValue::Object(std::move(obj)));
}

void TdtpDocument::LoadFromBytes(const QByteArray& text)
{
    TDtpJsonValue v;
    if (!ParseDtpJson(text, v) || !v.AsObject())
        throw EDtpException(InvalidDocumentText);
    SwapPages(ReadPages(*v.AsObject()));
    // Unlike LoadFromJSON, a byte load re-fits the page for the current resize mode.
    ApplyResizeMode();
}

void TdtpDocument::LoadFromStream(TStream& stream)
{
    LoadFromBytes(ReadStreamBytes(stream));
}

void TdtpDocument::SaveToStream(TStream& stream)
{
    stream.WriteBytes(SaveToBytes());
}

void TdtpDocument::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // The size is checked before and after reading, and at most one byte past the limit is read,
    // so a file that grows or reports a wrong size is still refused.
    if (file.size() > DtpMaxFileSize)
        throw EDtpException(QStringLiteral("The layout file \"%1\" is larger than 16 MB").arg(fileName));
    const QByteArray text = file.read(DtpMaxFileSize + 1);
    if (text.size() > DtpMaxFileSize)
        throw EDtpException(QStringLiteral("The layout file \"%1\" is larger than 16 MB").arg(fileName));
    // FLoading keeps ShapeChanged from raising OnShapeChanged during the load, and it is cleared
    // on failure before the exception goes on.
    FLoading = true;
    try {
        LoadFromBytes(text);
    } catch (...) {
        FLoading = false;
        throw;
    }
    // Reached only after a successful load: first page, unmodified, remembered file name, no
    // selection.
    FCurrentPageIndex = 0;
    FModified = false;
    FFileName = fileName;
    FLoading = false;
    FSelectedShape = nullptr;
    UpdateMatrix();
}

void TdtpDocument::SaveToFile(const QString& fileName)
{
    const QByteArray text = SaveToBytes();
    // The bytes are produced before writing starts, and the file name and modified flag change
    // only if SaveFileSafe returns.
    SaveFileSafe(fileName, [&](TStream& s) { s.WriteBytes(text); }, fileName + QStringLiteral(".$$$"));
    FFileName = fileName;
    FModified = false;
}

void TdtpDocument::SelectTool(const TToolClass& toolClass)
{
    // The old tool is freed before the new one is created. An empty class leaves no tool, and
    // OnToolSelected fires either way.
    FTool.reset();
    if (toolClass)
        FTool.reset(toolClass(*this));
    if (OnToolSelected)
        OnToolSelected(this);
}

TShape* TdtpDocument::ShapeAtPos(const TFloatPoint& p) const
{
    TPage* page = CurrentPage();
    if (!page)
        return nullptr;
    // Searches from the last shape, the one drawn on top, downward; hidden shapes are hit only in
    // design mode.
    for (int i = page->Shapes().Count() - 1; i >= 0; --i) {
        TShape* s = page->Shapes().Items(i);
        if ((s->Visible() || FDesignMode) && s->PtInShape(p))
            return s;
    }
    return nullptr;
}

void TdtpDocument::DeleteSelectedShapes()
{
    delete FSelectedShape; // removes it from its page
    FSelectedShape = nullptr;
    Repaint();
}

void TdtpDocument::Copy()
{
    if (FSelectedShape)
        KTClipboard().SavePersistentToClipBoard(FSelectedShape);
}

void TdtpDocument::Cut()
{
    if (!FSelectedShape)
        return;
    Copy();
    DeleteSelectedShapes();
}

bool TdtpDocument::CanPaste()
{
    const QString name = KTClipboard().PersistentClassName();
    return !name.isEmpty() && RegisteredShapes().Get(name) != nullptr;
}

static bool IsPictureFile(const QString& fileName)
{
    // A picture file must have a supported suffix and decode to a non-empty size.
    const QFileInfo info(fileName);
    if (!info.isFile() || !TPicture::SupportsFileFormat(info.suffix()))
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The header is enough for the decoder to say what the file is and how large.
    QSize size;
    QString error;
    return Ui::ProbeImageSize(file.read(1 << 20), size, error) && !size.isEmpty();
}

void TdtpDocument::Paste()
{
    TPage* page = CurrentPage();
    if (!page)
        return;
    const QString name = KTClipboard().PersistentClassName();
    if (!name.isEmpty()) {
        // Only a registered shape class is made, and only a stream of exactly that class loads.
        const TClassInfo* cls = RegisteredShapes().Get(name);
        if (!cls)
            return;
        // The unique_ptr frees the shape if the clipboard stream does not load into it.
        std::unique_ptr<TShape> shape(static_cast<TShape*>(cls->CreateInstance()));
        if (!KTClipboard().LoadPersistentFromClipBoard(shape.get()))
            return;
        // A pasted shape lands 15 units right of and below the selected shape's top-left corner,
        // or at the page origin when nothing is selected.
        TPoint target{0, 0};
        if (FSelectedShape) {
            const TRect n = NormalizeRect(FSelectedShape->Bounds());
            target = TPoint{n.Left + 15, n.Top + 15};
        }
        TShape* added = shape.release();
        added->SetCollection(&page->Shapes());
        added->MoveTo(target);
        SetSelectedShape(added);
        Repaint();
        return;
    }
    QStringList files;
    if (!KTClipboard().GetFilesFromClipboard(files))
        return;
    // Only the first picture file among the pasted files becomes a 200 x 200 bitmap shape at the
    // origin, and it is not selected.
    for (const QString& f : files) {
        if (!IsPictureFile(f))
            continue;
        auto* shape = static_cast<TBitmapShape*>(page->Shapes().AddShape(ClassOf<TBitmapShape>()));
        shape->SetImageFileName(f);
        shape->SetBounds(TRect{0, 0, 200, 200});
        shape->SetVisible(true);
        Repaint();
        return;
    }
}

void TdtpDocument::RegisterShape(const TClassInfo* shapeClass) { RegisteredShapes().Add(shapeClass); }

void TdtpDocument::StartAll()
{
    if (TPage* page = CurrentPage())
        for (int i = 0; i < page->Shapes().Count(); ++i)
            page->Shapes().Items(i)->Start();
}

TFloatPoint TdtpDocument::ClientToPage(int32_t x, int32_t y) const
{
    // Applies the inverse projection in row-vector form; a singular projection gives a default
    // point. With a projection of x' = 2x + 100, client x 300 maps to page x 100.
    TMatrix inverse;
    double det = 0;
    if (!MatrixInverse(FProjectionMatrix, inverse, det))
        return {};
    return TFloatPoint{x * inverse.m11 + y * inverse.m21 + inverse.m31, x * inverse.m12 + y * inverse.m22 + inverse.m32};
}

TFloatPoint TdtpDocument::MapClamped(int32_t x, int32_t y) const
{
    // Positions outside the control, as during a drag, are pulled to its edge first, so x = -5
    // becomes 0.
    x = std::clamp(x, 0, std::max(ClientWidth() - 1, 0));
    y = std::clamp(y, 0, std::max(ClientHeight() - 1, 0));
    return ClientToPage(x, y);
}

void TdtpDocument::PaintTo(TCanvasQuartzEx& canvas)
{
    TdtpCanvas dc(canvas);
    if (TPage* page = CurrentPage()) {
        canvas.Brush().SetColor(FWorkSpaceColor);
        TRect clip{};
        canvas.GetClipBox(clip);
        TCanvasCHelper(canvas).FillRect(clip);
        XFORM world{};
        // The canvas may already carry a world transformation; the projection is combined with it
        // so the page lands where that transformation puts it.
        GetWorldTransform(canvas.Handle(), &world);
        const TMatrix worldMatrix = MakeMatrix(world.eM11, world.eM12, 0, world.eM21, world.eM22, 0, world.eDx, world.eDy, 1);
        dc.SetMatrix(MatrixMultiply(FProjectionMatrix, worldMatrix));
        page->Draw(dc);
    }
    // The tool is drawn last, over the page, and also when there is no page.
    if (FTool)
        FTool->Draw(dc);
}

void TdtpDocument::Paint()
{
    if (TCanvasQuartzEx* c = CanvasOfDC(Canvas().Handle()))
        PaintTo(*c);
}

void TdtpDocument::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    if (CanFocus())
        SetFocus();
    // The release of a double click is not paired with a press, so MouseUp does not pass it to the
    // tool.
    if (!(shift & Ui::ssDouble))
        FMouseDown = true;
    inherited::MouseDown(button, shift, x, y);
    const TFloatPoint p = MapClamped(x, y);
    if (FTool)
        FTool->MouseDown(button, shift, p.X, p.Y);
}

void TdtpDocument::MouseMove(TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseMove(shift, x, y);
    const TFloatPoint p = MapClamped(x, y);
    if (FTool)
        FTool->MouseMove(shift, p.X, p.Y);
}

void TdtpDocument::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y)
{
    inherited::MouseUp(button, shift, x, y);
    if (!FMouseDown)
        return;
    FMouseDown = false;
    const TFloatPoint p = MapClamped(x, y);
    if (FTool) {
        FTool->MouseUp(button, shift, p.X, p.Y);
        // A tool that reports itself finished after the release is dropped, leaving no tool.
        if (FTool && FTool->Finished())
            SelectTool({});
    }
}

void TdtpDocument::KeyDown(uint16_t& key, TShiftState shift)
{
    // The tool sees each key, and may change it through the reference, before the inherited
    // handler.
    if (FTool)
        FTool->KeyDown(key, shift);
    inherited::KeyDown(key, shift);
}

void TdtpDocument::KeyUp(uint16_t& key, TShiftState shift)
{
    if (FTool)
        FTool->KeyUp(key, shift);
    inherited::KeyUp(key, shift);
}

void TdtpDocument::KeyPress(QChar& key)
{
    if (FTool) {
        FTool->KeyPress(key);
        if (FTool->Finished())
            SelectTool({});
    }
    inherited::KeyPress(key);
}

} // namespace QVdtp
