// The abstract graphic, the picture that holds one, the file- and clipboard-format lists, and the icon.
#pragma once

#include "Compat/Graphics/GraphicsTypes.h"
#include "Compat/WinApi/SystemMetricIndexes.h"
#include "Compat/WinApi/WinTypes.h"
#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Object.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Rtl/TypeInfo.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TPlatformCanvas;
}

using HBITMAP = HGDIOBJ;
using HDC = HGDIOBJ;

QV_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
QV_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);
QV_DECLARE_EXCEPTION(EOutOfResources, Exception);

class TGraphic;

// A class reference of the graphic classes (their record in the class registry): the format
// lists store these and make graphics of any listed class from them.
using TGraphicClass = const TClassInfo*;

enum TProgressStage : uint8_t { psStarting, psRunning, psEnding };
using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                          const TRect& r, const QString& msg)>;
using TNotifyEvent = std::function<void(TObject* sender)>;

// Clipboard format numbers.
constexpr uint16_t CF_BITMAP = 2;
constexpr uint16_t CF_METAFILEPICT = 3;
constexpr uint16_t CF_TIFF = 6;
constexpr uint16_t CF_ENHMETAFILE = 14;

// Base of the graphics. Draw paints into a platform canvas.
class TGraphic : public TObject {
public:
    using inherited = TObject;
    const TClassInfo* ClassType() const override { return ClassOf<TGraphic>(); }
    TGraphic() = default;

    virtual void Assign(const TGraphic* source);
    virtual void Changed(TObject* sender);
    virtual void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) = 0;
    virtual void DrawTransparent(Ui::TPlatformCanvas& canvas, const TRect& rect, float opacity);
    virtual bool Equals(const TGraphic* graphic);
    virtual bool GetEmpty() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual HANDLE GetPalette() const { return 0; }
    virtual bool GetTransparent() const { return FTransparent; }
    virtual int32_t GetWidth() const = 0;
    // The "Data" property of component streams.
    virtual void ReadData(TStream& stream) { LoadFromStream(stream); }
    virtual void SetHeight(int32_t value) = 0;
    virtual void SetPalette(HANDLE) {}
    virtual void SetTransparent(bool value);
    virtual void SetWidth(int32_t value) = 0;
    virtual void WriteData(TStream& stream) { SaveToStream(stream); }
    virtual bool GetSupportsPartialTransparency() const { return false; }
    virtual void LoadFromFile(const QString& fileName);
    virtual void SaveToFile(const QString& fileName);
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette) = 0;
    virtual void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette) = 0;
    virtual void SetSize(int32_t width, int32_t height);

    bool Empty() const { return GetEmpty(); }
    int32_t Width() const { return GetWidth(); }
    int32_t Height() const { return GetHeight(); }
    bool Transparent() const { return GetTransparent(); }
    bool IsReallyEmpty() const { return Empty() || Width() <= 1 || Height() <= 1; }
    bool Modified() const { return FModified; }
    void SetModified(bool value);
    bool PaletteModified() const { return FPaletteModified; }
    void SetPaletteModified(bool value) { FPaletteModified = value; }
    void Progress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& r, const QString& msg);
    // Whether a component stream writes the "Data" property against an ancestor (none: nil).
    bool ShouldWriteData(const TGraphic* ancestor);

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    bool FModified = false;
    bool FTransparent = false;
    bool FPaletteModified = false;
};

// A new graphic of a graphic class (which must be one that can be made: not TGraphic itself).
TGraphic* CreateGraphic(TGraphicClass cls);

// One entry of the file-format list.
struct TFileFormat {
    TGraphicClass GraphicClass = nullptr;
    QString Extension; // lower case, no dot
    QString Description;
    int32_t DescResID = 0;
};

class TFileFormatsList : public TObject {
public:
    TFileFormatsList();
    void Add(const QString& ext, const QString& desc, int32_t descID, TGraphicClass cls);
    TGraphicClass FindExt(const QString& ext) const;
    TGraphicClass FindClassName(const QString& name) const;
    void Remove(TGraphicClass cls);
    void BuildFilterStrings(TGraphicClass cls, QString& descriptions, QString& filters);
    int Count() const { return int(FItems.size()); }

private:
    std::vector<TFileFormat> FItems;
};

class TClipboardFormats : public TObject {
public:
    TClipboardFormats();
    void Add(uint16_t format, TGraphicClass cls);
    TGraphicClass FindFormat(uint16_t format) const;
    void Remove(TGraphicClass cls);

private:
    std::vector<TGraphicClass> FClasses;
    std::vector<uint16_t> FFormats;
};

TFileFormatsList& GetFileFormats();
TClipboardFormats& GetClipboardFormats();
// The description texts of resource ids (file formats registered by resource).
void SetGraphicResourceString(int32_t id, const QString& text);
// The filter of the file dialogs for a class.
QString GraphicFilter(TGraphicClass cls);
// Shut-down of the graphic unit: the format lists are freed.
void FinalizeGraphicFormats();

class TBitmap;

// Holds one graphic of any registered class.
class TPicture : public TObject {
public:
    TPicture();
    ~TPicture() override;

    TGraphic* Graphic() const { return FGraphic; }
    void SetGraphic(const TGraphic* value);
    TBitmap* Bitmap();
    int32_t Width() const { return FGraphic ? FGraphic->Width() : 0; }
    int32_t Height() const { return FGraphic ? FGraphic->Height() : 0; }

    void Assign(const TPicture* source);
    void Assign(const TGraphic* source) { SetGraphic(source); }
    void AssignTo(TGraphic* dest) const;
    void LoadFromFile(const QString& fileName);
    void SaveToFile(const QString& fileName);
    void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette);
    void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette);
    // The stream persistence of a picture goes through its bitmap.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream);

    static bool SupportsClipboardFormat(uint16_t format);
    static bool SupportsFileFormat(const QString& extension);
    static void RegisterFileFormat(const QString& ext, const QString& desc, TGraphicClass cls);
    static void RegisterFileFormatRes(const QString& ext, int32_t descID, TGraphicClass cls);
    static void RegisterClipboardFormat(uint16_t format, TGraphicClass cls);
    static void UnregisterGraphicClass(TGraphicClass cls);

    // The "Data" property: the class name (a length byte and 8-bit characters), then the
    // graphic's own data.
    bool ShouldWriteData(const TPicture* ancestor) const;
    void WriteData(TStream& stream);
    void ReadData(TStream& stream);

    void Changed(TObject* sender);
    TNotifyEvent OnChange;
    TProgressEvent OnProgress;
    std::function<void()> Notify; // the change notifier

private:
    void ForceType(TGraphicClass cls);
    void TakeGraphic(TGraphic* graphic); // frees the old one, wires the new one
    TGraphic* FGraphic = nullptr;
};

// The icon file header and one directory entry.
struct TCursorOrIcon {
    uint16_t Reserved = 0, wType = 0, Count = 0;
};
struct TIconRec {
    uint8_t Width = 0, Height = 0;
    uint16_t Colors = 0, Reserved1 = 0, Reserved2 = 0;
    uint32_t DIBSize = 0, DIBOffset = 0;
};

// Shared, reference-counted image data of graphics.
class TSharedImage : public TObject {
public:
    void Reference() { ++FRefCount; }
    void Release();
    int32_t RefCount() const { return FRefCount; }

protected:
    virtual void FreeImageHandles() = 0;

private:
    int32_t FRefCount = 0;
};

constexpr int32_t SystemIconSize = 32;

using HICON = HANDLE;

class TIconImage : public TSharedImage {
public:
    ~TIconImage() override;
    std::unique_ptr<TMemoryStream> FMemoryImage;
    TPoint FSize;
    HICON FHandle = 0;

protected:
    void FreeImageHandles() override;
};

// The icon graphic. The bytes of the icon file are kept as loaded; the handle is a bitmap handle
// of the decoded entry that suits the requested size best.
class TIcon : public TGraphic {
public:
    using inherited = TGraphic;
    const TClassInfo* ClassType() const override { return ClassOf<TIcon>(); }
    TIcon();
    ~TIcon() override;
    void Assign(const TGraphic* source) override;
    void Draw(Ui::TPlatformCanvas& canvas, const TRect& rect) override;
    bool GetEmpty() const override;
    int32_t GetHeight() const override;
    int32_t GetWidth() const override;
    void SetHeight(int32_t value) override;
    void SetWidth(int32_t value) override;
    void SetSize(int32_t width, int32_t height) override;
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void LoadFromClipboardFormat(uint16_t format, void* data, HANDLE palette) override;
    void SaveToClipboardFormat(uint16_t& format, void*& data, HANDLE& palette) override;

    HICON Handle();
    void SetHandle(HICON value);
    bool HandleAllocated() const { return FImage->FHandle != 0; }
    HICON ReleaseHandle();

private:
    void NewImage(HICON handle, std::unique_ptr<TMemoryStream> stream);
    void HandleNeeded();
    TIconImage* FImage = nullptr;
    TPoint FRequestedSize;
};
