// The page-layout document: a control that owns pages of shapes, draws the current page through
// its page-to-client matrix, hosts an editing tool, copies and pastes shapes, and loads and saves
// the layout file (JSON). Also the page, the page collection, the two class registries and the
// engine's exception. Main thread only.
#pragma once

#include "Compat/Controls/Controls.h"
#include "DTP/DtpShapes.h"

#include <functional>
#include <memory>

class TStream;

namespace QVdtp {

// "Invalid Document" (a layout that is no JSON object, or holds no page) and "Invalid document"
// (a single page's stream).
QV_DECLARE_EXCEPTION(EDtpException, Exception);

class TdtpDocument;
class TPageCollection;

// Layout files above this size are refused before they are read.
constexpr qint64 DtpMaxFileSize = qint64(16) << 20;

class TPage : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TPage>(); }
    static void DeclareProperties(TPropertyList& p);
    TPage();
    ~TPage() override;

    TColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TColor v) { FBackgroundColor = v; }
    TColor BackgroundColorOverride() const { return FBackgroundColorOverride; }
    void SetBackgroundColorOverride(TColor v) { FBackgroundColorOverride = v; }
    int32_t Width() const { return FWidth; }
    void SetWidth(int32_t v);
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t v);
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& v) { FCaption = v; }
    TShapeCollection& Shapes() const { return *FShapes; }
    void SetShapes(const TShapeCollection& shapes);
    TdtpDocument* Document() const;

    void Draw(TdtpCanvas& canvas);
    // The page object of the file, with "pageclass" first when withClass.
    void SaveToJSON(TDtpJsonObject& obj, bool withClass = true) const;
    void LoadFromJSON(const TDtpJsonObject& obj);
    // The page alone as UTF-8 JSON text; reading raises EDtpException "Invalid document" for
    // text that is no JSON object (the page is then unchanged).
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

private:
    std::unique_ptr<TShapeCollection> FShapes;
    TColor FBackgroundColor = clDtpNotSet;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    TColor FBackgroundColorOverride = clDtpNotSet;
    QString FCaption;
};

class TPageCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TPageCollection>(); }
    explicit TPageCollection(TdtpDocument* document);
    TdtpDocument* Document() const { return FDocument; }
    TPage* Items(int index) const { return static_cast<TPage*>(TCollection::Items(index)); }
    // A page of the default size and background.
    TPage* AddPage();
    TColor DefaultBackgroundColor() const { return FDefaultBackgroundColor; }
    int32_t DefaultHeight() const { return FDefaultHeight; }
    int32_t DefaultWidth() const { return FDefaultWidth; }
    void SaveToJSON(TDtpJsonArray& array) const;
    // Reads the pages into this collection (cleared first). A missing required member raises.
    void LoadFromJSON(const TDtpJsonArray& array);

private:
    TdtpDocument* FDocument;
    TColor FDefaultBackgroundColor = clWhite;
    int32_t FDefaultHeight = 540;
    int32_t FDefaultWidth = 960;
};

// The shape and page classes that layouts may name, in registration order. Names are compared
// without regard to ASCII case; the first registered match wins.
class TRegisteredClasses {
public:
    void Add(const TClassInfo* cls);
    const TClassInfo* Get(const QString& name) const;
    const std::vector<const TClassInfo*>& Classes() const { return FClasses; }

private:
    std::vector<const TClassInfo*> FClasses;
};
TRegisteredClasses& RegisteredShapes();
TRegisteredClasses& RegisteredPages();
// Registers the engine's eleven shape classes and TPage (once; again does nothing).
void RegisterDtpClasses();

// An editing tool hosted by the document (the tools themselves come with the layout editor).
class TTool {
public:
    explicit TTool(TdtpDocument& document) : FDocument(document) {}
    virtual ~TTool();
    TdtpDocument& Document() const { return FDocument; }
    virtual void Draw(TdtpCanvas&) {}
    virtual void MouseDown(TMouseButton, TShiftState, double /*x*/, double /*y*/) {}
    virtual void MouseMove(TShiftState, double /*x*/, double /*y*/) {}
    virtual void MouseUp(TMouseButton, TShiftState, double /*x*/, double /*y*/) {}
    virtual void KeyDown(uint16_t&, TShiftState) {}
    virtual void KeyUp(uint16_t&, TShiftState) {}
    virtual void KeyPress(QChar&) {}
    // An add-shape tool whose shape is placed or cancelled hands back to selecting.
    virtual bool Finished() const { return false; }

private:
    TdtpDocument& FDocument;
};
using TToolClass = std::function<TTool*(TdtpDocument&)>;

enum TResizeMode : uint8_t { rmNone, rmZoomPage, rmZoomPageNoAspect };

class TdtpDocument : public TCustomControl {
public:
    using inherited = TCustomControl;
    const TClassInfo* ClassType() const override { return ClassOf<TdtpDocument>(); }
    using TShapeEvent = std::function<void(TObject* sender, TShape* shape)>;
    using TNotifyEvent = std::function<void(TObject* sender)>;

    explicit TdtpDocument(TComponent* owner = nullptr);
    ~TdtpDocument() override;
    void Dispatch(TMessage& message) override;

    TPageCollection& Pages() const { return *FPages; }
    void SetPages(const TPageCollection& pages);
    TPage* CurrentPage() const;
    int32_t CurrentPageIndex() const { return FCurrentPageIndex; }
    void SetCurrentPageIndex(int32_t v);
    double Zoom() const { return FZoomX; }
    double ZoomY() const { return FZoomY; }
    void SetZoom(double z);
    const TMatrix& ViewMatrix() const { return FViewMatrix; }
    void SetViewMatrix(const TMatrix& m);
    TTool* Tool() const { return FTool.get(); }
    TShape* SelectedShape() const { return FSelectedShape; }
    void SetSelectedShape(TShape* shape);
    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }
    const QString& FileName() const { return FFileName; }
    bool DesignMode() const { return FDesignMode; }
    void SetDesignMode(bool v);
    const TMatrix& ProjectionMatrix() const { return FProjectionMatrix; }
    TColor WorkSpaceColor() const { return FWorkSpaceColor; }
    void SetWorkSpaceColor(TColor v) { FWorkSpaceColor = v; }
    TResizeMode ResizeMode() const { return FResizeMode; }
    bool Loading() const { return FLoading; }

    TShapeEvent OnShapeDoubleClick, OnShapeSelect, OnShapeAdded, OnShapeChanged;
    TNotifyEvent OnToolSelected, OnViewChanged;

    void New();
    void Clear();
    // Loads the whole file into new pages and swaps them in only when all of it was read; on
    // any failure the document stays as it was (pages, file name, modified flag) and the error
    // goes on. Files larger than DtpMaxFileSize are refused.
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);
    void LoadFromJSON(const TDtpJsonObject& obj);
    void SaveToJSON(TDtpJsonObject& obj) const;
    // The layout as file text, and its reading from text (what the stream calls do).
    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& text);

    void SelectTool(const TToolClass& toolClass);
    TShape* ShapeAtPos(const TFloatPoint& p) const;
    void DeleteSelectedShapes();
    void Cut();
    void Copy();
    bool CanPaste();
    void Paste();
    void Print() {}
    void ZoomPage();
    void ZoomPageNoAspect();
    static void RegisterShape(const TClassInfo* shapeClass);
    void StartAll();

    // Client point (device pixels) to page units.
    TFloatPoint ClientToPage(int32_t x, int32_t y) const;
    // Draws what the control's paint draws onto any canvas (a bitmap, the control's own).
    void PaintTo(TCanvasQuartzEx& canvas);

    // Scroll ranges and positions (client pixels); bar 0 horizontal, 1 vertical.
    TSize ScrollBarMax() const { return FScrollBarMax; }
    TPoint ScrollPos() const { return FScrollPos; }
    TSize PageAmount() const { return FPageAmount; }
    // A scroll message's code (SB_LINEUP …) for a bar, with the bar's track position.
    void Scroll(int bar, int code, int32_t trackPos);
    // The scale factor of the control's screen (device pixels per client unit).
    double ScaleFactorValue() const;

    // What Changed of a shape does: the event (not while loading), repaint, Modified.
    void ShapeChanged(TShape* shape);
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
    using TCustomControl::SetBounds;

    void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void KeyPress(QChar& key) override;

protected:
    virtual void DoShapeDoubleClick(TShape* shape);
    virtual void DoShapeSelect();
    virtual void DoShapeChanged(TShape* shape);
    virtual void DoShapeAdded(TShape* shape);
    void Paint() override;

private:
    void UpdateMatrix();
    void UpdateScrollBars();
    void ApplyResizeMode();
    TFloatPoint MapClamped(int32_t x, int32_t y) const;
    void Repaint();
    // Reads a whole layout into a new collection (raises on any fault).
    std::unique_ptr<TPageCollection> ReadPages(const TDtpJsonObject& obj);
    void SwapPages(std::unique_ptr<TPageCollection> pages);

    std::unique_ptr<TPageCollection> FPages;
    double FZoomX = 1, FZoomY = 1;
    TMatrix FProjectionMatrix;
    bool FMouseDown = false;
    TResizeMode FResizeMode = rmNone;
    int32_t FCurrentPageIndex = 0;
    std::unique_ptr<TTool> FTool;
    TShape* FSelectedShape = nullptr;
    TMatrix FViewMatrix;
    bool FModified = false;
    bool FLoading = false;
    bool FDestroying = false;
    QString FFileName;
    TSize FScrollBarMax{};
    TPoint FScrollPos{};
    TSize FPageAmount{};
    TColor FWorkSpaceColor = TColor(0xFF00000C);
    bool FDesignMode = false;
};

} // namespace QVdtp
