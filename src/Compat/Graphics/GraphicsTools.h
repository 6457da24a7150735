// The VCL-style drawing tools TFont, TPen and TKTBrush, their shared tool records, recalls and
// the checkerboard pattern cache.
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Locks.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Persistent.h"

#include <QString>
#include <QtCore/qnamespace.h>
#include <functional>
#include <thread>

class QBrush;
#include <QImage>
class QFont;
class QPen;
namespace Ui {
struct TPlatformBrush;
struct TStrokeBrush;
}

enum TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
// A set of TFontStyle: bit n stands for the style of ordinal n.
using TFontStyles = uint8_t;
constexpr TFontStyles FontStyleBit(TFontStyle s) { return TFontStyles(1u << s); }
enum TFontQuality : uint8_t { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType, fqClearTypeNatural };
enum TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle, psAlternate };
enum TPenMode : uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle : uint8_t {
    bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross, bsImage, bsGradient, bsResource
};

// The raster mix (R2_ value) of a pen mode.
int PenModeToRop2(TPenMode mode);

// Tool records. Handle is the emulated GDI handle made from the record (0 until asked for); it
// takes no part in comparing and hashing, so equal tools share one record and one handle.
struct TFontData {
    HGDIOBJ Handle = 0;
    int32_t Height = 0;        // negative: character height in pixels; positive: cell height
    int32_t Orientation = 0;   // tenths of a degree
    TFontPitch Pitch = fpDefault;
    TFontStyles Style = 0;
    uint8_t Charset = DEFAULT_CHARSET;
    QString Name;              // the whole face name, any script
    TFontQuality Quality = fqDefault;
    bool operator==(const TFontData& o) const;
};

struct TPenData {
    HGDIOBJ Handle = 0;
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = psSolid;
    uint8_t Alpha = 255;
    bool operator==(const TPenData& o) const;
};

// Bitmap is the pattern bitmap (the VCL-style TBitmap, known to this unit as TObject).
struct TBrushData {
    HGDIOBJ Handle = 0;
    TColor Color = clWhite;
    TObject* Bitmap = nullptr;
    TBrushStyle Style = bsSolid;
    bool OwnsBitmap = false;
    uint8_t Alpha = 255;
    bool operator==(const TBrushData& o) const;
};

uint16_t ToolDataHash(const TFontData& d);
uint16_t ToolDataHash(const TPenData& d);
uint16_t ToolDataHash(const TBrushData& d);

// How this unit reaches the bitmap class that is built on it: copying a pattern bitmap and
// making the 8 × 8 checkerboard of two colours. The bitmap unit registers them at start-up.
struct TPatternBitmapOps {
    std::function<TObject*(TObject* source)> Copy;
    std::function<TObject*(TColor background, TColor foreground)> MakeChecker;
    // The pixels of a pattern bitmap, the texture of the platform's brush.
    std::function<QImage(TObject* bitmap)> ToImage;
};
void SetPatternBitmapOps(TPatternBitmapOps ops);

class TGraphicsObject;

// One shared tool record with its reference count; shared only between tools of one thread.
template <typename TData>
struct TResource {
    TResource* Next = nullptr;
    int32_t RefCount = 0;
    uint16_t HashCode = 0;
    std::thread::id Owner;
    TData Data;
};

// The program-wide list of shared tool records of one kind. Every operation holds the list's lock.
template <typename TData>
class TResourceManager : public TObject {
public:
    using TRes = TResource<TData>;
    ~TResourceManager() override;

    TRes* AllocResource(const TData& data);
    void FreeResource(TRes* resource);
    // The object takes the record of Data; Changed is called when that is another record.
    void ChangeResource(TGraphicsObject* object, TRes*& slot, const TData& data);
    void AssignResource(TGraphicsObject* object, TRes*& slot, TRes* resource);
    void Lock() { FLock.Enter(); }
    void Unlock() { FLock.Leave(); }
    TCriticalSection& CriticalSection() { return FLock; }
    int Count();

protected:
    virtual void FreeToolData(TRes*) {}

private:
    TRes* FResList = nullptr;
    TCriticalSection FLock;
};

class TBrushResourceManager : public TResourceManager<TBrushData> {
protected:
    void FreeToolData(TRes* resource) override;
};

TResourceManager<TFontData>& FontManager();
TResourceManager<TPenData>& PenManager();
TBrushResourceManager& BrushManager();

// Base of the tools: a change notification and an optional lock of the owner (a canvas).
// Persistent: form resources set the tools' published properties ("Font.Name", "Pen.Color").
class TGraphicsObject : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TGraphicsObject>(); }
    std::function<void(TObject* sender)> OnChange;
    TCriticalSection* OwnerCriticalSection() const { return FOwnerLock; }
    void SetOwnerCriticalSection(TCriticalSection* lock) { FOwnerLock = lock; }
    virtual bool HandleAllocated() const = 0;
    virtual void Changed();

protected:
    TCriticalSection* FOwnerLock = nullptr;
};

// A VCL-style font. Name, height, orientation, pitch, style, charset and quality live in the
// shared record; Color in the object. Size is in points at PixelsPerInch.
class TFont : public TGraphicsObject {
public:
    using inherited = TGraphicsObject;
    const TClassInfo* ClassType() const override { return ClassOf<TFont>(); }
    // Charset, Color, Height, Name, Orientation, Pitch, Size (not stored), Style, Quality; each
    // left out of a stream while it equals the default font's.
    static void DeclareProperties(TPropertyList& p);
    TFont();
    ~TFont() override;
    using TPersistent::Assign;
    void Assign(const TFont& source);
    // From the platform's font: name := family, size := its rounded point size, style.
    void Assign(const QFont& source);

    QString Name() const;
    void SetName(const QString& name);   // an empty name is ignored
    int32_t Height() const;
    void SetHeight(int32_t v);
    int32_t Orientation() const;
    void SetOrientation(int32_t v);
    TFontPitch Pitch() const;
    void SetPitch(TFontPitch v);
    TFontStyles Style() const;
    void SetStyle(TFontStyles v);
    uint8_t Charset() const;
    void SetCharset(uint8_t v);
    TFontQuality Quality() const;
    void SetQuality(TFontQuality v);
    TColor Color() const { return FColor; }
    void SetColor(TColor v);
    int32_t Size() const;
    void SetSize(int32_t v);
    int32_t PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t v) { FPixelsPerInch = v; }
    // Size in points for the platform: Height > 0 → Height / 1.3, 0 → 17, < 0 → −Height.
    double CocoaSize() const;

    // The emulated font handle of the record, made on first request and shared with equal fonts.
    HGDIOBJ Handle();
    // Takes the record read back from a font handle (its face name whole).
    void SetHandle(HGDIOBJ h);
    bool HandleAllocated() const override;
    // The platform mirror: family, size (CocoaSize) and style.
    QFont QtFont() const;
    void Changed() override;
    // Called after every change besides OnChange (the font adapter of a control).
    std::function<void()> FontAdapter;

    const TFontData& Data() const;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void Change(const std::function<void(TFontData&)>& edit);
    TResource<TFontData>* FResource = nullptr;
    TColor FColor = clWindowText;
    int32_t FPixelsPerInch = 96;
};

// Qt's dash style of a pen style: each style its own (dash-dot stays dash-dot), psClear none.
Qt::PenStyle PenStyleToQt(TPenStyle style);
TPenStyle QtToPenStyle(Qt::PenStyle style);

class TPen : public TGraphicsObject {
public:
    using inherited = TGraphicsObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPen>(); }
    // Color, Mode, Style, Width (defaults: black, pmCopy, psSolid, 1).
    static void DeclareProperties(TPropertyList& p);
    TPen();
    ~TPen() override;
    using TPersistent::Assign;
    void Assign(const TPen& source);

    TColor Color() const;
    void SetColor(TColor v);
    int32_t Width() const;
    void SetWidth(int32_t v);            // below 0 is ignored
    TPenStyle Style() const;
    void SetStyle(TPenStyle v);
    uint8_t Alpha() const;
    void SetAlpha(uint8_t v);
    TPenMode Mode() const { return FMode; }
    void SetMode(TPenMode v);

    HGDIOBJ Handle();
    void SetHandle(HGDIOBJ h);
    bool HandleAllocated() const override;
    QPen QtPen() const;
    const TPenData& Data() const;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void Change(const std::function<void(TPenData&)>& edit);
    TResource<TPenData>* FResource = nullptr;
    TPenMode FMode = pmCopy;
};

class TKTBrush : public TGraphicsObject {
public:
    using inherited = TGraphicsObject;
    const TClassInfo* ClassType() const override { return ClassOf<TKTBrush>(); }
    // Color, Style (defaults: white, bsSolid).
    static void DeclareProperties(TPropertyList& p);
    TKTBrush();
    ~TKTBrush() override;
    using TPersistent::Assign;
    void Assign(const TKTBrush& source);
    // From the platform's brush: its colour, then no brush → bsClear, solid → bsSolid,
    // a texture → bsImage; other patterns leave the style.
    void Assign(const QBrush& source);

    TColor Color() const;
    void SetColor(TColor v);             // also turns bsClear into bsSolid
    TBrushStyle Style() const;
    void SetStyle(TBrushStyle v);        // bsClear also makes the colour white
    uint8_t Alpha() const;
    void SetAlpha(uint8_t v);
    TAlphaColor AlphaColor() const;
    void SetAlphaColor(TAlphaColor v);
    TObject* Bitmap() const;
    void SetBitmap(TObject* bitmap);     // not owned

    // A pattern brush's handle owns a copy of the pattern bitmap.
    HGDIOBJ Handle();
    // Reading a pattern brush back copies its pattern bitmap.
    void SetHandle(HGDIOBJ h);
    bool HandleAllocated() const override;
    QBrush QtBrush() const;
    const TBrushData& Data() const;

protected:
    void AssignTo(TPersistent* dest) const override;

private:
    void Change(const std::function<void(TBrushData&)>& edit);
    TResource<TBrushData>* FResource = nullptr;
};

// Saves a tool at creation and puts it back when destroyed.
template <typename TTool>
class TToolRecall {
public:
    explicit TToolRecall(TTool* tool) : FTool(tool) { FSaved.Assign(*tool); }
    ~TToolRecall()
    {
        if (FTool)
            FTool->Assign(FSaved);
    }
    void Forget() { FTool = nullptr; }
    TToolRecall(const TToolRecall&) = delete;
    TToolRecall& operator=(const TToolRecall&) = delete;

private:
    TTool* FTool;
    TTool FSaved;
};
using TFontRecall = TToolRecall<TFont>;
using TPenRecall = TToolRecall<TPen>;
using TBrushRecall = TToolRecall<TKTBrush>;

// The VCL vocabulary on the platform's own fill and stroke records (the canvases' Fill and Stroke).
namespace TBrushHelper {
// A new VCL-style brush, owned by the caller: code written against the VCL makes VCL brushes.
TKTBrush* Create();
// No fill → bsClear, a bitmap → bsImage, solid → bsSolid.
TBrushStyle Style(const Ui::TPlatformBrush& brush);
// bsSolid, bsClear and bsImage set the kind; other styles change nothing.
void SetStyle(Ui::TPlatformBrush& brush, TBrushStyle style);
// Red and blue exchanged, alpha dropped.
TColor Color(const Ui::TPlatformBrush& brush);
// A brush without fill becomes solid; the colour is ToAlphaColor's (opaque, system colours
// resolved, clNone and clDefault black).
void SetColor(Ui::TPlatformBrush& brush, TColor color);
} // namespace TBrushHelper

namespace TPenHelper {
// A solid black stroke.
Ui::TStrokeBrush Create();
// By the dash: psDash, psDot, psDashDot, psDashDotDot, psUserStyle for a custom dash, else psSolid.
TPenStyle Style(const Ui::TStrokeBrush& stroke);
// psClear removes the stroke; every other style makes it solid and sets the dash of its name
// (psDashDot and psDashDotDot both dash-dot-dot, psUserStyle custom; the others leave the dash).
void SetStyle(Ui::TStrokeBrush& stroke, TPenStyle style);
int32_t Width(const Ui::TStrokeBrush& stroke); // the thickness rounded
void SetWidth(Ui::TStrokeBrush& stroke, int32_t width);
} // namespace TPenHelper

// The cached 8 × 8 checkerboard bitmap for a pair of colours (resolved with ColorToRGB), owned by
// the cache; nil before start-up or when no bitmap class is registered.
TObject* AllocPatternBitmap(TColor background, TColor foreground);
void FreePatterns();

// The default records of new tools, and the unit's start-up and shut-down.
TFontData& DefaultFontData();
const TPenData& DefaultPenData();
const TBrushData& DefaultBrushData();
void InitializeGraphicsUnit();
void FinalizeGraphicsUnit();
