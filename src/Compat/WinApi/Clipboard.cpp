/*
 * Provides Win32-style clipboard calls on top of Ui::TPasteboard. OpenClipboard and CloseClipboard
 * keep a nesting count; the first SetClipboardData inside an outermost bracket clears the
 * pasteboard, and blocks handed out by GetClipboardData are freed when that bracket closes.
 * Standard formats map to fixed pasteboard types, and registered formats map to their atom names.
 * TClipboard wraps these calls with its own reference count, empties the clipboard once per
 * bracket before its first write, and streams components and graphics through them.
 */
#include "Compat/WinApi/Clipboard.h"

#include "Compat/Graphics/Bitmap.h"
#include "Compat/Graphics/Graphic.h"
#include "Compat/WinApi/AtomTable.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Pasteboard.h"

#include <cstring>
#include <vector>

using Ui::TPasteboard;

namespace {
// OpenCount is the bracket depth. Written says whether the pasteboard was already cleared in the
// current outermost bracket. The two format fields hold the atoms this file registers for pictures
// and components.
struct TClipboardState {
    int32_t OpenCount = 0;
    bool Written = false;
    std::vector<HGLOBAL> HandedOut;   // freed when the outermost bracket closes
    bool Registered = false;
    uint16_t PictureFormat = 0;
    uint16_t ComponentFormat = 0;
};

TClipboardState& State()
{
    static TClipboardState state;
    return state;
}

TClipboard* GClipboard = nullptr;

// Every entry point calls this, so the fixed types are in the atom table before any lookup by name
// or number.
void EnsureRegistered()
{
    if (!State().Registered)
        RegisterClipboardFormats();
}

// The pasteboard type of a format; empty when it has none.
QString TypeOf(UINT format)
{
    EnsureRegistered();
    // CF_TEXT and CF_UNICODETEXT share the string type. A registered format uses its atom's name
    // as the type, so an unregistered number in that range yields no type.
    switch (format) {
    case CF_TEXT:
    case CF_UNICODETEXT: return Ui::PasteboardTypeString;
    case CF_BITMAP: return Ui::PasteboardTypePNG;
    case CF_HDROP: return Ui::PasteboardTypeFileURLs;
    default:
        if (format >= 0xC000 && format <= 0xFFFF)
            return AtomTable().GetName(format);
        return QString();
    }
}

HGLOBAL NewBlock(const void* data, size_t size)
{
    HGLOBAL block = GlobalAlloc(0x2002, size);
    // An allocation failure answers nullptr; a zero size still gets a block but skips the copy.
    if (!block)
        return nullptr;
    if (size)
        std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return block;
}

void FreeHandedOut()
{
    for (HGLOBAL block : State().HandedOut)
        GlobalFree(block);
    State().HandedOut.clear();
}

bool NotOpen()
{
    // The sense is inverted: true means the caller must fail, and the last error has already been
    // set.
    if (State().OpenCount > 0)
        return false;
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return true;
}

// The zero-terminated text of a block, never read past its size.
QString BlockText16(HGLOBAL block)
{
    // An odd byte count is rounded down, so the last half character is never read; reading stops
    // at the first zero unit or at the end.
    const size_t chars = GlobalSize(block) / 2;
    const auto* p = static_cast<const char16_t*>(GlobalLock(block));
    size_t n = 0;
    while (n < chars && p[n])
        ++n;
    return QString::fromUtf16(p, qsizetype(n));
}

QString BlockText8(HGLOBAL block)
{
    const size_t size = GlobalSize(block);
    const auto* p = static_cast<const char*>(GlobalLock(block));
    // memchr is bounded by the block size, so text without a zero byte takes the whole block.
    const void* zero = std::memchr(p, 0, size);
    const size_t n = zero ? size_t(static_cast<const char*>(zero) - p) : size;
    // The system's code page is UTF-8.
    return QString::fromUtf8(p, qsizetype(n));
}
} // namespace

void RegisterClipboardFormats()
{
    TClipboardState& s = State();
    if (s.Registered)
        return;
    // Registered is set before the RegisterClipboardFormat calls below, because those call
    // EnsureRegistered and would otherwise recurse into this function.
    s.Registered = true;
    TAtomTable& atoms = AtomTable();
    atoms.RegisterSystemAtom(Ui::PasteboardTypeString, CF_UNICODETEXT);
    atoms.RegisterSystemAtom(Ui::PasteboardTypePNG, CF_BITMAP);
    atoms.RegisterSystemAtom(Ui::PasteboardTypeFileURLs, CF_HDROP);
    atoms.RegisterSystemAtom(QStringLiteral("Dummy"), 0);
    s.PictureFormat = uint16_t(RegisterClipboardFormat(QStringLiteral("Quenvaro Picture")));
    s.ComponentFormat = uint16_t(RegisterClipboardFormat(QStringLiteral("Quenvaro Component")));
}

uint16_t PictureClipboardFormat()
{
    EnsureRegistered();
    return State().PictureFormat;
}

uint16_t ComponentClipboardFormat()
{
    EnsureRegistered();
    return State().ComponentFormat;
}

UINT RegisterClipboardFormat(const QString& name)
{
    EnsureRegistered();
    QString n = name;
    // Spaces become dots, so "A B" and "A.B" get the same atom.
    n.replace(QLatin1Char(' '), QLatin1Char('.'));
    return AtomTable().Register(n);
}

BOOL OpenClipboard(HWND)
{
    EnsureRegistered();
    TClipboardState& s = State();
    // Written is reset only on the outermost open, so nested opens do not cause a second clear.
    if (s.OpenCount == 0)
        s.Written = false;
    ++s.OpenCount;
    return TRUE_BOOL;
}

BOOL CloseClipboard()
{
    TClipboardState& s = State();
    const bool held = s.OpenCount > 0;
    // An unmatched close answers false, but blocks are still freed since the depth is 0.
    if (held)
        --s.OpenCount;
    // A caller of GetClipboardData may hold a block through nested brackets (and the implicit
    // ones of IsClipboardFormatAvailable): blocks go only when the outermost bracket ends.
    if (s.OpenCount == 0)
        FreeHandedOut();
    return ToBOOL(held);
}

BOOL EmptyClipboard()
{
    if (NotOpen())
        return FALSE_BOOL;
    // Written is left as it is, so the first SetClipboardData of the bracket still clears the
    // pasteboard once more.
    TPasteboard::Clear();
    return TRUE_BOOL;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block)
{
    if (NotOpen())
        return nullptr;
    TClipboardState& s = State();
    // The clear happens before the null-block check, so even a null block empties the pasteboard
    // on the bracket's first write.
    if (!s.Written) {
        TPasteboard::Clear();
        s.Written = true;
    }
    if (!block)
        return nullptr;
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        // CF_TEXT blocks are read as UTF-8 up to the first zero byte, and CF_UNICODETEXT blocks as
        // UTF-16.
        TPasteboard::WriteText(format == CF_TEXT ? BlockText8(block) : BlockText16(block));
    } else if (format == CF_BITMAP || (format >= 0xC000 && format <= 0xFFFF)) {
        const QString type = TypeOf(format);
        if (type.isEmpty())
            return nullptr;
        TPasteboard::WriteData(type, QByteArray(static_cast<const char*>(GlobalLock(block)), qsizetype(GlobalSize(block))));
    } else {
        return nullptr;
    }
    // On success the block is freed here and its handle is returned only as a non-null success
    // marker. On every null return the block stays with the caller.
    GlobalUnlock(block);
    GlobalFree(block);
    return block;
}

HGLOBAL GetClipboardData(UINT format)
{
    if (NotOpen())
        return nullptr;
    HGLOBAL block = nullptr;
    if (format == CF_TEXT || format == CF_UNICODETEXT) {
        if (!TPasteboard::HasType(Ui::PasteboardTypeString))
            return nullptr;
        const QString text = TPasteboard::Text();
        // The limit counts UTF-16 units; for example, "ab" becomes a CF_UNICODETEXT block of 3
        // units, or 6 bytes, including the zero.
        if (text.size() > MaxClipboardBlockSize / 2)
            return nullptr;
        if (format == CF_UNICODETEXT) {
            std::vector<char16_t> chars(size_t(text.size()) + 1, 0);
            std::memcpy(chars.data(), text.utf16(), size_t(text.size()) * 2);
            block = NewBlock(chars.data(), chars.size() * 2);
        } else {
            const QByteArray bytes = text.toUtf8();
            // The size + 1 takes the zero byte that QByteArray keeps after its data, as the
            // CF_TEXT terminator.
            block = NewBlock(bytes.constData(), size_t(bytes.size()) + 1);
        }
    } else if (format == CF_BITMAP || (format >= 0xC000 && format <= 0xFFFF)) {
        const QString type = TypeOf(format);
        if (type.isEmpty() || !TPasteboard::HasType(type))
            return nullptr;
        const QByteArray data = TPasteboard::Data(type, MaxClipboardBlockSize);
        if (data.isEmpty())
            return nullptr;
        block = NewBlock(data.constData(), size_t(data.size()));
    }
    // The caller must not free the block: it is freed when the outermost bracket closes. Formats
    // outside both branches answer nullptr.
    if (block)
        State().HandedOut.push_back(block);
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Its own bracket nests inside any open one, so its close frees nothing while an outer bracket
    // is still open.
    OpenClipboard(0);
    const QString type = TypeOf(format == CF_TEXT ? CF_UNICODETEXT : format);
    const bool available = !type.isEmpty() && TPasteboard::HasType(type);
    CloseClipboard();
    return ToBOOL(available);
}

int CountClipboardFormats()
{
    const bool open = State().OpenCount > 0;
    if (!open)
        OpenClipboard(0);
    // All pasteboard types are counted, including ones without an atom, so this can exceed what
    // EnumClipboardFormats walks.
    const int count = int(TPasteboard::Types().size());
    if (!open)
        CloseClipboard();
    return count;
}

UINT EnumClipboardFormats(UINT format)
{
    if (NotOpen())
        return 0;
    std::vector<UINT> formats;
    for (const QString& type : TPasteboard::Types()) {
        // Types with no atom are skipped.
        const int64_t id = AtomTable().GetValue(type);
        if (id >= 0)
            formats.push_back(UINT(id));
    }
    // 0 starts the walk. Each later call answers the format after the given one, and 0 after the
    // last. For example, with [CF_UNICODETEXT, CF_BITMAP], 0 gives CF_UNICODETEXT, that gives
    // CF_BITMAP, and that gives 0.
    if (format == 0)
        return formats.empty() ? 0 : formats.front();
    for (size_t i = 0; i + 1 < formats.size(); ++i)
        if (formats[i] == format)
            return formats[i + 1];
    return 0;
}

TClipboard::~TClipboard()
{
    if (GClipboard == this)
        GClipboard = nullptr;
}

void TClipboard::Open()
{
    // Only the outermost Open reaches OpenClipboard. Its failure raises with the last error, and
    // FEmptied restarts for the new bracket.
    if (FOpenRefCount == 0) {
        if (!OpenClipboard(FClipboardWindow))
            throw EClipboardException(QStringLiteral("Cannot open clipboard: %1").arg(QStringLiteral("Error %1").arg(GetLastError())));
        FEmptied = false;
    }
    ++FOpenRefCount;
}

void TClipboard::Close()
{
    if (FOpenRefCount == 0)
        return;
    // An unmatched Close is ignored; the last one also forgets the window.
    if (--FOpenRefCount == 0) {
        CloseClipboard();
        FClipboardWindow = 0;
    }
}

void TClipboard::Clear()
{
    Open();
    EmptyClipboard();
    Close();
}

void TClipboard::Adding()
{
    // Outside a bracket nothing is cleared. Clear nests its own Open and Close, so the object's
    // count never drops to 0 here.
    if (FOpenRefCount != 0 && !FEmptied) {
        Clear();
        FEmptied = true;
    }
}

void TClipboard::SetAsHandle(uint16_t format, HGLOBAL handle)
{
    Open();
    Adding();
    // The result of SetClipboardData is not checked.
    SetClipboardData(format, handle);
    Close();
}

HGLOBAL TClipboard::GetAsHandle(uint16_t format)
{
    Open();
    HGLOBAL block = GetClipboardData(format);
    Close();
    return block;
}

bool TClipboard::HasFormat(uint16_t format)
{
    if (IsClipboardFormatAvailable(format))
        return true;
    // For the picture format it also answers true when any enumerated format is one TPicture can
    // load.
    if (format != PictureClipboardFormat())
        return false;
    Open();
    bool found = false;
    for (UINT f = EnumClipboardFormats(0); f != 0 && !found; f = EnumClipboardFormats(f))
        found = TPicture::SupportsClipboardFormat(uint16_t(f));
    Close();
    return found;
}

QString TClipboard::AsText()
{
    Open();
    QString text;
    if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT))
        text = BlockText16(block);
    Close();
    return text;
}

void TClipboard::SetAsText(const QString& text)
{
    // The terminator is included, so "hi" is stored as 6 bytes.
    std::vector<char16_t> chars(size_t(text.size()) + 1, 0);
    std::memcpy(chars.data(), text.utf16(), size_t(text.size()) * 2);
    SetBuffer(CF_UNICODETEXT, QByteArray(reinterpret_cast<const char*>(chars.data()), qsizetype(chars.size() * 2)));
}

int TClipboard::GetTextBuf(char16_t* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    Open();
    int n = 0;
    if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
        const QString text = BlockText16(block);
        // The copy is cut to bufferSize - 1 units. For example, "hello" with bufferSize 4 copies
        // "hel" plus a zero and answers 3.
        n = int(std::min<qsizetype>(text.size(), bufferSize - 1));
        std::memcpy(buffer, text.utf16(), size_t(n) * 2);
        buffer[n] = 0;
    }
    Close();
    return n;
}

void TClipboard::SetTextBuf(const char16_t* buffer)
{
    size_t n = 0;
    // A null buffer gives empty text.
    while (buffer && buffer[n])
        ++n;
    SetAsText(QString::fromUtf16(buffer, qsizetype(n)));
}

int TClipboard::FormatCount() { return CountClipboardFormats(); }

uint16_t TClipboard::Formats(int index)
{
    Open();
    UINT f = EnumClipboardFormats(0);
    // Index 0 is the first enumerated format, and each further step moves one along the walk.
    for (int i = 0; i < index; ++i)
        f = EnumClipboardFormats(f);
    Close();
    return uint16_t(f);
}

void TClipboard::SetBuffer(uint16_t format, const QByteArray& data)
{
    Open();
    HGLOBAL block = GlobalAlloc(0x2002, size_t(data.size()));
    if (!block) {
        Close();
        throw EOutOfResources(QStringLiteral("Out of system resources"));
    }
    if (!data.isEmpty())
        std::memcpy(GlobalLock(block), data.constData(), size_t(data.size()));
    GlobalUnlock(block);
    // If Adding raises, the new block never reached the clipboard, so it is freed here before the
    // error passes on.
    try {
        Adding();
    } catch (...) {
        GlobalFree(block);
        Close();
        throw;
    }
    // On success SetClipboardData has already freed the block, so only the failure path frees it
    // here.
    if (!SetClipboardData(format, block)) {
        GlobalFree(block);
        Close();
        throw EOutOfResources(QStringLiteral("Out of system resources"));
    }
    Close();
}

QByteArray TClipboard::GetBuffer(uint16_t format, qsizetype maxBytes)
{
    Open();
    QByteArray data;
    if (HGLOBAL block = GetClipboardData(format)) {
        const size_t size = GlobalSize(block);
        // A block larger than maxBytes gives an empty array rather than a truncated one.
        if (qsizetype(size) <= maxBytes)
            data = QByteArray(static_cast<const char*>(GlobalLock(block)), qsizetype(size));
    }
    Close();
    return data;
}

void TClipboard::SetComponent(TComponent* component)
{
    TMemoryStream stream;
    {
        // The writer is destroyed at the end of this scope, before stream.Bytes() is taken, so its
        // buffered output is in the stream.
        TWriter writer(stream, 4096);
        writer.WriteRootComponent(component);
    }
    SetBuffer(ComponentClipboardFormat(), stream.Bytes());
}

TComponent* TClipboard::GetComponent(TComponent* owner, TComponent* parent, const TClassInfo* expected)
{
    // An empty result covers both a missing format and a block over MaxComponentSize.
    const QByteArray bytes = GetBuffer(ComponentClipboardFormat(), MaxComponentSize);
    if (bytes.isEmpty())
        return nullptr;
    TBytesStream stream(bytes);
    QString className;
    {
        // The first pass reads only the signature, the prefix and the class name; the stream is
        // rewound before each later pass.
        TReader reader(stream, 256);
        reader.ReadSignature();
        int flags = 0, childPos = 0;
        reader.ReadPrefix(flags, childPos);
        className = reader.ReadStr();
    }
    // Only the class the caller asked for is made: another program may have put any class
    // name there.
    const TClassInfo* classInfo = GetClass(className);
    if (!classInfo || !expected || !classInfo->InheritsFrom(expected))
        return nullptr;
    stream.SetPosition(0);
    {
        TReader check(stream, 256);
        // Validation reads the whole object before anything is constructed from it.
        check.ValidateObject();
    }
    stream.SetPosition(0);
    TComponent* component = nullptr;
    {
        TReader reader(stream, 256);
        component = reader.ReadRootComponent(nullptr);
    }
    // The component is read without an owner; the owner and parent are attached afterwards, each
    // only when given.
    if (component && owner)
        owner->InsertComponent(component);
    if (component && parent)
        component->SetParentComponent(parent);
    return component;
}

namespace {
// The pasteboard holds no palettes (format 9 has no type), so pictures load without one.
constexpr HANDLE NoPalette = 0;

// Closes the clipboard object's bracket when the scope ends, also on an error.
struct TCloseGuard {
    // The guard holds a reference, so the TClipboard must outlive the scope.
    TClipboard& Board;
    ~TCloseGuard() { Board.Close(); }
};
} // namespace

void TClipboard::StoreGraphic(const std::function<void(uint16_t&, void*&, HANDLE&)>& save)
{
    uint16_t format = 0;
    void* data = nullptr;
    // A palette (format 9) has no pasteboard type: nothing would be stored for it.
    HANDLE palette = 0;
    // The callback fills in the format, the block and the palette; the palette is not used after
    // this call.
    save(format, data, palette);
    auto block = static_cast<HGLOBAL>(data);
    Open();
    TCloseGuard guard{*this};
    try {
        // If Adding raises, the block is freed here and the guard still closes the bracket.
        Adding();
    } catch (...) {
        GlobalFree(block);
        throw;
    }
    // A block the clipboard did not take stays ours.
    if (!SetClipboardData(format, block) && block)
        GlobalFree(block);
}

void TClipboard::Assign(const TGraphic* source)
{
    // A null source goes to TPersistent::Assign(nullptr) instead of storing anything.
    if (!source)
        return TPersistent::Assign(nullptr);
    auto* graphic = const_cast<TGraphic*>(source);
    StoreGraphic([graphic](uint16_t& f, void*& d, HANDLE& p) { graphic->SaveToClipboardFormat(f, d, p); });
}

void TClipboard::Assign(const TPicture* source)
{
    if (!source)
        return TPersistent::Assign(nullptr);
    auto* picture = const_cast<TPicture*>(source);
    StoreGraphic([picture](uint16_t& f, void*& d, HANDLE& p) { picture->SaveToClipboardFormat(f, d, p); });
}

void TClipboard::AssignTo(TPicture* dest)
{
    if (!dest)
        throw EConvertError(QStringLiteral("Cannot assign a TClipboard to a nil"));
    Open();
    TCloseGuard guard{*this};
    // The first enumerated format that TPicture supports is loaded. The guard closes the bracket
    // and frees the block only after the load returns.
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
        if (!TPicture::SupportsClipboardFormat(uint16_t(f)))
            continue;
        // The blocks stay valid until the bracket closes.
        dest->LoadFromClipboardFormat(uint16_t(f), GetClipboardData(f), NoPalette);
        return;
    }
    throw EClipboardException(QStringLiteral("Invalid clipboard format"));
}

void TClipboard::AssignTo(TGraphic* dest)
{
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    // Only a TBitmap is accepted; any other graphic, or null, raises with its class name.
    if (!bitmap)
        throw EConvertError(QStringLiteral("Cannot assign a TClipboard to a %1").arg(dest ? dest->ClassName() : QStringLiteral("nil")));
    Open();
    TCloseGuard guard{*this};
    bitmap->LoadFromClipboardFormat(CF_BITMAP, GetClipboardData(CF_BITMAP), NoPalette);
}

TClipboard& Clipboard()
{
    // The instance is made on first call; it is not locked.
    if (!GClipboard)
        GClipboard = new TClipboard;
    return *GClipboard;
}

void FinalizeClipboard()
{
    // The destructor clears GClipboard, so a later Clipboard call builds a new instance.
    delete GClipboard;
}
