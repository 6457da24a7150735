// The shapes of a layout page: the abstract TShape with geometry, handles, persistence and
// change notification, the eleven kinds the engine registers, and the page's shape collection.
// Shapes live on the main thread; a shape is owned by its collection (freeing it removes it).
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "DTP/DtpCanvas.h"
#include "DTP/DtpJson.h"
#include "Platform/Rtl/Persistent.h"
#include "Units/Geometry.h"

#include <memory>

class TPicture;
class TGraphic;

namespace QVdtp {

class TdtpDocument;
class TPage;
class TShapeCollection;

// "Not set": a text box without fill, a page without its own background.
constexpr TColor clDtpNotSet = 0x1FFFFFFF;

class TShape : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TShape>(); }
    static void DeclareProperties(TPropertyList& p);

    TShape() = default;

    double AspectRatio() const { return FAspectRatio; }
    void SetAspectRatio(double v);
    const TRect& Bounds() const { return FBounds; }
    void SetBounds(const TRect& r);
    double Rotation() const { return FRotation; }
    void SetRotation(double v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    int32_t Left() const { return FBounds.Left; }
    int32_t Top() const { return FBounds.Top; }
    int32_t Right() const { return FBounds.Right; }
    int32_t Bottom() const { return FBounds.Bottom; }
    void SetLeft(int32_t v) { SetBounds(TRect{v, FBounds.Top, FBounds.Right, FBounds.Bottom}); }
    void SetTop(int32_t v) { SetBounds(TRect{FBounds.Left, v, FBounds.Right, FBounds.Bottom}); }
    void SetRight(int32_t v) { SetBounds(TRect{FBounds.Left, FBounds.Top, v, FBounds.Bottom}); }
    void SetBottom(int32_t v) { SetBounds(TRect{FBounds.Left, FBounds.Top, FBounds.Right, v}); }
    TPoint TopLeft() const { return TPoint{FBounds.Left, FBounds.Top}; }
    TPoint BottomRight() const { return TPoint{FBounds.Right, FBounds.Bottom}; }
    int32_t Width() const { return FBounds.Right - FBounds.Left; }
    int32_t Height() const { return FBounds.Bottom - FBounds.Top; }
    void SetWidth(int32_t v) { SetRight(FBounds.Left + v); }
    void SetHeight(int32_t v) { SetBottom(FBounds.Top + v); }
    // The document of the owning shape collection; nil in any other collection.
    TdtpDocument* Document() const;

    virtual void BeforeDraw(TdtpCanvas&) {}
    virtual void AfterDraw(TdtpCanvas&) {}
    virtual void Draw(TdtpCanvas&, bool /*selected*/) {}
    virtual void DrawHandles(TdtpCanvas& canvas);
    virtual void DrawDesign(TdtpCanvas&, bool /*selected*/) {}
    virtual void Normalize();
    virtual void SaveToJSON(TDtpJsonObject& obj) const;
    virtual void LoadFromJSON(const TDtpJsonObject& obj);
    virtual bool PtInShape(const TFloatPoint& p) const;
    virtual bool ShapeInRect(const TFloatRect& r) const;
    virtual void Start() {}
    // Whether the frame (not the figure) is what a line-like shape shows when selected.
    virtual bool IsLine() const { return false; }

    void Assign(const TPersistent* source) override;
    void DefineProperties(TFiler& filer) override;
    void MoveTo(const TPoint& p);
    void Changed();
    void DrawFrame(TdtpCanvas& canvas);

protected:
    double FRotation = 0;
    bool FVisible = false;
    TRect FBounds;
    double FAspectRatio = 0;
};

class TColoredShape : public TShape {
public:
    using inherited = TShape;
    const TClassInfo* ClassType() const override { return ClassOf<TColoredShape>(); }
    static void DeclareProperties(TPropertyList& p);

    int32_t BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int32_t v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor v);

    void BeforeDraw(TdtpCanvas& canvas) override;
    void AfterDraw(TdtpCanvas& canvas) override;
    void SaveToJSON(TDtpJsonObject& obj) const override;
    void LoadFromJSON(const TDtpJsonObject& obj) override;

protected:
    int32_t FBorderWidth = 1;
    TColor FColor = clWhite;
    TColor FFillColor = clDtpNotSet;
};

class TRectangleShape : public TColoredShape {
public:
    using inherited = TColoredShape;
    const TClassInfo* ClassType() const override { return ClassOf<TRectangleShape>(); }
    TRectangleShape() { FFillColor = 0x00FFFF; }
    void Draw(TdtpCanvas& canvas, bool selected) override;
};

class TEllipseShape : public TRectangleShape {
public:
    using inherited = TRectangleShape;
    const TClassInfo* ClassType() const override { return ClassOf<TEllipseShape>(); }
    void Draw(TdtpCanvas& canvas, bool selected) override;
};

class TLineShape : public TColoredShape {
public:
    using inherited = TColoredShape;
    const TClassInfo* ClassType() const override { return ClassOf<TLineShape>(); }
    void Draw(TdtpCanvas& canvas, bool selected) override;
    bool PtInShape(const TFloatPoint& p) const override;
    bool IsLine() const override { return true; }
};

class TArrowShape : public TLineShape {
public:
    using inherited = TLineShape;
    const TClassInfo* ClassType() const override { return ClassOf<TArrowShape>(); }
    void Draw(TdtpCanvas& canvas, bool selected) override;
};

class TStarShape : public TColoredShape {
public:
    using inherited = TColoredShape;
    const TClassInfo* ClassType() const override { return ClassOf<TStarShape>(); }
    TStarShape() { FAspectRatio = 1; }
    void Draw(TdtpCanvas& canvas, bool selected) override;
    // The twelve vertices of the star, inner vertex first (page units, rounded).
    std::vector<TPoint> Vertices() const;
    // Outer and inner radius.
    int32_t OuterRadius() const;
    int32_t InnerRadius() const;
};

// A picture stretched to the bounds, or a placeholder. The picture comes only from a local
// file, decoded within the decoder's limits; a file that cannot be decoded leaves the
// placeholder (LoadError says why) and is not tried again until the name changes.
class TBitmapShape : public TShape {
public:
    using inherited = TShape;
    const TClassInfo* ClassType() const override { return ClassOf<TBitmapShape>(); }
    static void DeclareProperties(TPropertyList& p);
    TBitmapShape();
    ~TBitmapShape() override;

    const QString& ImageFileName() const { return FImageFileName; }
    void SetImageFileName(const QString& v);
    TGraphic* Graphic() const;
    void SetGraphic(TGraphic* graphic);
    const QString& LoadError() const { return FLoadError; }

    void Draw(TdtpCanvas& canvas, bool selected) override;
    void SaveToJSON(TDtpJsonObject& obj) const override;
    void LoadFromJSON(const TDtpJsonObject& obj) override;
    // Loads the picture when it is not loaded and the file has not failed before.
    void EnsureLoaded();

private:
    std::unique_ptr<TPicture> FBitmap;
    QString FImageFileName;
    QString FLoadError;
    bool FLoadTried = false;
};

class TBaseTextShape : public TShape {
public:
    using inherited = TShape;
    const TClassInfo* ClassType() const override { return ClassOf<TBaseTextShape>(); }
    static void DeclareProperties(TPropertyList& p);

    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    TColor FillColor() const { return FFillColor; }
    void SetFillColor(TColor v);
    TDtpAlignment TextAlign() const { return FTextAlign; }
    void SetTextAlign(TDtpAlignment v);
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles v);
    int32_t FontSize() const { return FFontSize; }
    void SetFontSize(int32_t v);
    const QString& FontName() const { return FFontName; }
    void SetFontName(const QString& v);

    void DrawDesign(TdtpCanvas& canvas, bool selected) override;
    void SaveToJSON(TDtpJsonObject& obj) const override;
    void LoadFromJSON(const TDtpJsonObject& obj) override;
    // Fill, font and wrapped text: the drawing that text, clock and timer shapes share.
    void DrawText(TdtpCanvas& canvas, const QString& text);
    // The font height the text is drawn with: −MulDiv(FontSize, 96, 72).
    int32_t FontHeight() const;

protected:
    TColor FColor = clWhite;
    TColor FFillColor = clDtpNotSet;
    TDtpAlignment FTextAlign = TDtpAlignment::LeftJustify;
    TFontStyles FFontStyle = 0;
    int32_t FFontSize = 48;
    QString FFontName = QStringLiteral("Arial");
};

class TTextShape : public TBaseTextShape {
public:
    using inherited = TBaseTextShape;
    const TClassInfo* ClassType() const override { return ClassOf<TTextShape>(); }
    static void DeclareProperties(TPropertyList& p);
    const QString& Text() const { return FText; }
    void SetText(const QString& v);
    void Draw(TdtpCanvas& canvas, bool selected) override;
    void SaveToJSON(TDtpJsonObject& obj) const override;
    void LoadFromJSON(const TDtpJsonObject& obj) override;

private:
    QString FText;
};

class TQVHtmlTextShape : public TShape {
public:
    using inherited = TShape;
    const TClassInfo* ClassType() const override { return ClassOf<TQVHtmlTextShape>(); }
    static void DeclareProperties(TPropertyList& p);
    const QString& HTML() const { return FHTML; }
    void SetHTML(const QString& v);
    void Draw(TdtpCanvas& canvas, bool selected) override;
    void SaveToJSON(TDtpJsonObject& obj) const override;
    void LoadFromJSON(const TDtpJsonObject& obj) override;

private:
    QString FHTML;
};

// The current time as wrapped text; a one-second platform timer repaints the document.
class TClockShape : public TBaseTextShape {
public:
    using inherited = TBaseTextShape;
    const TClassInfo* ClassType() const override { return ClassOf<TClockShape>(); }
    TClockShape();
    ~TClockShape() override;
    void Draw(TdtpCanvas& canvas, bool selected) override;
    // The text drawn: the current time in the long time format.
    static QString TimeText();
    // What the timer does each second (public for the tests).
    void Tick();

private:
    uint64_t FTimer = 0;
};

// The shapes of one page, in drawing order (later ones on top). Owns its shapes.
class TShapeCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TShapeCollection>(); }
    // The shapes of a page find their document through the page's collection.
    explicit TShapeCollection(TdtpDocument* document, TPage* page = nullptr);
    TdtpDocument* Document() const;
    TPage* Page() const { return FPage; }
    TShape* Items(int index) const { return static_cast<TShape*>(TCollection::Items(index)); }
    // A new shape of the class (a registered shape class), appended.
    TShape* AddShape(const TClassInfo* shapeClass);
    void SaveToJSON(std::vector<TDtpJsonValue>& array) const;
    void LoadFromJSON(const std::vector<TDtpJsonValue>& array);

private:
    TdtpDocument* FDocument;
    TPage* FPage;
};

} // namespace QVdtp
