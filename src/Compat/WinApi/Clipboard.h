// The clipboard of the flat API and the class library's clipboard object, on the general
// pasteboard (QClipboard). Formats are 16-bit ids whose pasteboard types are the names the atom
// table holds for them. Main thread only; no lock.
#pragma once

#include "Compat/Graphics/Graphic.h"
#include "Compat/WinApi/KernelServices.h"
#include "Compat/WinApi/Windows.h"
#include "Platform/Rtl/Persistent.h"

#include <QByteArray>
#include <QString>
#include <functional>


// CF_BITMAP and CF_METAFILEPICT are the graphics layer's (Graphic.h).
constexpr uint16_t CF_TEXT = 1;
constexpr uint16_t CF_PALETTE = 9;
constexpr uint16_t CF_UNICODETEXT = 13;
constexpr uint16_t CF_HDROP = 15;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// The most bytes one clipboard block may hold; larger data from another program is not read.
constexpr qsizetype MaxClipboardBlockSize = qsizetype(256) << 20;

QV_DECLARE_EXCEPTION(EClipboardException, Exception);

// Registers the fixed formats (0 "Dummy", 2 PNG, 13 text, 15 file list) and the clipboard
// object's two private formats. Runs at start-up; every clipboard call makes sure it ran.
void RegisterClipboardFormats();
uint16_t PictureClipboardFormat();
uint16_t ComponentClipboardFormat();

BOOL OpenClipboard(HWND owner);
// Blocks handed out by GetClipboardData stay valid until the close that ends the outermost
// open bracket.
BOOL CloseClipboard();
BOOL EmptyClipboard();
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);
UINT RegisterClipboardFormat(const QString& name);

// The class library's clipboard object over the flat functions. The first write of an open
// bracket replaces the clipboard's content, later writes of the same bracket add to it.
// Pictures go to and come from it in the clipboard formats of the picture classes.
class TClipboard : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TClipboard>(); }
    ~TClipboard() override;
    virtual void Clear();
    virtual void Close();
    virtual void Open();

    void SetAsHandle(uint16_t format, HGLOBAL handle);
    HGLOBAL GetAsHandle(uint16_t format);
    bool HasFormat(uint16_t format);
    QString AsText();
    void SetAsText(const QString& text);
    int GetTextBuf(char16_t* buffer, int bufferSize);
    void SetTextBuf(const char16_t* buffer);
    int FormatCount();
    uint16_t Formats(int index);
    // Stores the bytes under the format (replacing the content when first in the bracket);
    // EOutOfResources when the format stores nothing.
    void SetBuffer(uint16_t format, const QByteArray& data);
    // The bytes of the format (at most maxBytes), empty when absent or larger.
    QByteArray GetBuffer(uint16_t format, qsizetype maxBytes = MaxClipboardBlockSize);

    // Stores the component (and its children) as a component stream under the component format.
    void SetComponent(TComponent* component);
    // A component of the expected class (or a descendant) read from the component format, given
    // to owner (when set) and placed under parent (when set); nil when the clipboard holds none,
    // holds another class, or a stream larger than MaxComponentSize. Data put there by another
    // program is untrusted: a damaged stream raises EReadError and creates nothing.
    TComponent* GetComponent(TComponent* owner, TComponent* parent, const TClassInfo* expected);
    static constexpr qsizetype MaxComponentSize = qsizetype(64) << 20;

    // A picture or graphic stores itself in its clipboard format (a bitmap as PNG), replacing
    // the content when first in the bracket. Other sources: the persistent object's Assign.
    using TPersistent::Assign;
    void Assign(const TGraphic* source);
    void Assign(const TPicture* source);
    // The first available format the picture classes load goes into the picture
    // (EClipboardException "Invalid clipboard format" when there is none). A bitmap loads the
    // PNG (EInvalidGraphic "Unsupported clipboard format" without one); another graphic class
    // raises EConvertError. Damaged or oversized images raise EInvalidGraphic and leave the
    // destination as it was.
    void AssignTo(TPicture* dest);
    void AssignTo(TGraphic* dest);

protected:
    using TPersistent::AssignTo;

private:
    void Adding();
    // Stores what save writes in its clipboard format (as Assign does).
    void StoreGraphic(const std::function<void(uint16_t&, void*&, HANDLE&)>& save);
    int32_t FOpenRefCount = 0;
    HWND FClipboardWindow = 0;
    bool FEmptied = false;
};

// The program-wide clipboard object, created on first use.
TClipboard& Clipboard();
void FinalizeClipboard();
