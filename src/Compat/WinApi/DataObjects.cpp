/*
 * Builds the data object for drags and drops: each Add call appends one format entry (two for a
 * web address) to TKTDataObject's list. GetData later finds the entry that matches a requested
 * FORMATETC and renders it, either as a new global block holding the entry's bytes or as a
 * reference to a virtual file's stream adapter. The data object, its format enumerators and the
 * stream adapters are reference counted through AnswerInterface and DropReference, and each frees
 * itself at zero. Adding a file renumbers the virtual files and rebuilds the file group
 * descriptor, so the descriptor lists them in list order.
 */
#include "Compat/WinApi/DataObjects.h"

#include "Compat/WinApi/KernelServices.h"
#include "Platform/Rtl/Streams.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstring>

namespace {
// The interface ids that QueryInterface answers to; each object answers to IUnknown and to its own
// one, and to nothing else.
const TGUID IID_IUnknown(QStringLiteral("{00000000-0000-0000-C000-000000000046}"));
const TGUID IID_IDataObject(QStringLiteral("{0000010E-0000-0000-C000-000000000046}"));
const TGUID IID_IEnumFORMATETC(QStringLiteral("{00000103-0000-0000-C000-000000000046}"));
const TGUID IID_IStream(QStringLiteral("{0000000C-0000-0000-C000-000000000046}"));

// The interface pointer for iid when it is IUnknown or the object's own interface, with a
// reference added; E_NOINTERFACE otherwise.
int32_t AnswerInterface(const TGUID& iid, const TGUID& own, IInterface* self, void* asOwn, void** obj)
{
    // asOwn is the pointer handed out and self is the interface whose count is raised; every
    // caller here passes the same object for both.
    if (iid == IID_IUnknown || iid == own) {
        *obj = asOwn;
        self->_AddRef();
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE_RESULT;
}

// Drops one reference; the object frees itself with the last.
template <class T> int32_t DropReference(T* self, int32_t& count)
{
    // The new count is read before the delete, because neither the object nor its counter may be
    // touched after the last reference drops; a caller that gets 0 must not use the object again.
    const int32_t n = --count;
    if (n == 0)
        delete self;
    return n;
}

// UTF-16 code units in memory order, followed by one 16-bit zero; "ab" gives 6 bytes.
QByteArray Utf16WithZero(const QString& text)
{
    QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    bytes.append(2, '\0');
    return bytes;
}

// Writes v little-endian into four bytes that already exist at at to at+3.
void PutLE32(QByteArray& b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
} // namespace

namespace {
std::function<QByteArray(const QString&)>& UrlTextEncoder()
{
    // The default narrow encoder converts through code page 1252 in two passes: the first call has
    // no buffer and only measures the output, and the second fills it. A measured length of zero
    // or less gives an empty array.
    static std::function<QByteArray(const QString&)> encoder = [](const QString& text) {
        const int n = WideCharToMultiByte(1252, 0, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()), nullptr, 0, nullptr, nullptr);
        QByteArray bytes(n, '\0');
        if (n > 0)
            WideCharToMultiByte(1252, 0, reinterpret_cast<const char16_t*>(text.utf16()), int(text.size()), bytes.data(), n, nullptr, nullptr);
        return bytes;
    };
    return encoder;
}
} // namespace

void SetUrlTextEncoder(std::function<QByteArray(const QString&)> encoder)
{
    // An empty function is ignored, so UrlTextEncoder keeps a callable encoder.
    if (encoder)
        UrlTextEncoder() = std::move(encoder);
}

bool IsAcceptablePastedPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    // C0 controls (below 0x20), DEL and the C1 range up to 0x9F are rejected before the file
    // system is touched; a name that contains a line break fails here.
    for (QChar c : path)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return false;
    const QFileInfo info(path);
    // Relative names fail even when they would resolve against the current folder.
    if (!info.isAbsolute())
        return false;
    // Existence is checked last, after the cheap checks on the text.
    return info.exists() && (info.isFile() || info.isDir());
}

TFormatEtcText::TFormatEtcText(const QString& text) : FText(text)
{
    FormatEtc.cfFormat = CF_UNICODETEXT;
    FormatEtc.tymed = TYMED_HGLOBAL;
}

// Rendered anew on each call from the stored text.
QByteArray TFormatEtcText::Data() { return Utf16WithZero(FText); }

TFormatEtcURL::TFormatEtcURL(const QString& url, bool wide) : FURL(url), FWide(wide)
{
    // Both formats are looked up by name; the wide entry carries UTF-16 and the narrow one carries
    // the encoder's bytes.
    FormatEtc.cfFormat = uint16_t(RegisterClipboardFormat(wide ? QStringLiteral("UniformResourceLocatorW")
                                                                : QStringLiteral("UniformResourceLocator")));
    FormatEtc.tymed = TYMED_HGLOBAL;
}

QByteArray TFormatEtcURL::Data()
{
    if (FWide)
        return Utf16WithZero(FURL);
    // The narrow text ends in one zero byte; the wide form ends in two.
    QByteArray bytes = UrlTextEncoder()(FURL);
    bytes.append('\0');
    return bytes;
}

TFormatEtcHDrop::TFormatEtcHDrop(const QStringList& fileNames) : FFileNames(fileNames)
{
    FormatEtc.cfFormat = CF_HDROP;
    FormatEtc.tymed = TYMED_HGLOBAL;
}

QByteArray TFormatEtcHDrop::Data()
{
    // The block is cached and rebuilt only after SetFileNames has marked it stale, because GetData
    // asks for it on every request.
    if (FUpdateNeeded) {
        // DROPFILES header: offset 0 holds 20, the offset where the names start, and offset 16
        // marks the names as wide; the other header bytes stay zero.
        QByteArray block(20, '\0');
        PutLE32(block, 0, 20);
        PutLE32(block, 16, 0xFFFFFFFFu);   // wide: TRUE as the run-time library writes it
        for (const QString& name : FFileNames)
            block += Utf16WithZero(name);
        // One more 16-bit zero after the last name's own zero ends the list; for the names "a" and
        // "b" the block is 20 + 4 + 4 + 2 = 30 bytes.
        block.append(2, '\0');
        FDropFiles = block;
        FUpdateNeeded = false;
    }
    return FDropFiles;
}

int32_t TStreamAdapter::QueryInterface(const TGUID& iid, void** obj)
{
    return AnswerInterface(iid, IID_IStream, static_cast<IStream*>(this), static_cast<IStream*>(this), obj);
}

int32_t TStreamAdapter::_Release() { return DropReference(this, FRefCount); }

HRESULT TStreamAdapter::Read(void* buffer, ULONG count, ULONG* read)
{
    try {
        // A short read, such as one at the end of the stream, reports S_FALSE; stream exceptions
        // become E_FAIL and do not propagate through the interface.
        const int64_t n = FStream->Read(buffer, count);
        if (read)
            *read = ULONG(n);
        return n == int64_t(count) ? S_OK : S_FALSE;
    } catch (const Exception&) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::Seek(int64_t offset, DWORD origin, uint64_t* newPosition)
{
    // Origins past STREAM_SEEK_END are refused before the stream is touched; the three valid
    // origins map one to one onto the stream's origins.
    if (origin > STREAM_SEEK_END)
        return E_FAIL;
    try {
        const int64_t p = FStream->Seek(offset, origin == STREAM_SEEK_SET   ? TSeekOrigin::soBeginning
                                               : origin == STREAM_SEEK_CUR ? TSeekOrigin::soCurrent
                                                                           : TSeekOrigin::soEnd);
        if (newPosition)
            *newPosition = uint64_t(p);
        return S_OK;
    } catch (const Exception&) {
        return E_FAIL;
    }
}

HRESULT TStreamAdapter::StatSize(uint64_t* size)
{
    // A stream that cannot tell its size answers E_NOTIMPL, which FileSize turns into 0.
    try {
        *size = uint64_t(FStream->Size());
        return S_OK;
    } catch (const Exception&) {
        return E_NOTIMPL;
    }
}

TFormatEtcVirtualFile::TFormatEtcVirtualFile(const QString& fileName, const QByteArray& content)
    : FFileName(fileName), FContent(content)
{
    // Both constructors register the same format name; the entries are told apart by lindex, which
    // Added assigns.
    FormatEtc.cfFormat = uint16_t(RegisterClipboardFormat(QStringLiteral("FileContents")));
    FormatEtc.tymed = TYMED_HGLOBAL;
}

TFormatEtcVirtualFile::TFormatEtcVirtualFile(const QString& fileName, std::unique_ptr<TStream> stream)
    : FFileName(fileName)
{
    FormatEtc.cfFormat = uint16_t(RegisterClipboardFormat(QStringLiteral("FileContents")));
    // The adapter starts with no references. The entry takes the first one here and gives it up in
    // the destructor, so a receiver that still holds the stream keeps it alive.
    FormatEtc.tymed = TYMED_ISTREAM;
    FStream = new TStreamAdapter(std::move(stream));
    FStream->_AddRef();
}

TFormatEtcVirtualFile::~TFormatEtcVirtualFile()
{
    if (FStream)
        FStream->_Release();
}

uint64_t TFormatEtcVirtualFile::FileSize() const
{
    if (!FStream)
        return uint64_t(FContent.size());
    uint64_t size = 0;
    // Size 0 is recorded when the stream's size cannot be read.
    return FStream->StatSize(&size) == S_OK ? size : 0;
}

TFormatEtcFileGroupDescriptor::TFormatEtcFileGroupDescriptor()
{
    FormatEtc.cfFormat = uint16_t(RegisterClipboardFormat(QStringLiteral("FileGroupDescriptorW")));
    FormatEtc.tymed = TYMED_HGLOBAL;
    // Until Rebuild runs, the descriptor is only a four-byte zero count.
    FFGD = QByteArray(4, '\0');
}

void TFormatEtcFileGroupDescriptor::Rebuild(const std::vector<TFormatEtcVirtualFile*>& files)
{
    constexpr qsizetype DescriptorSize = 592;
    // A 4-byte count, then one 592-byte descriptor per file, all zero until filled: two files give
    // 4 + 2 × 592 = 1188 bytes.
    QByteArray fgd(4 + DescriptorSize * qsizetype(files.size()), '\0');
    PutLE32(fgd, 0, uint32_t(files.size()));
    // Windows file time of now, whole seconds.
    const uint64_t now = uint64_t(QDateTime::currentSecsSinceEpoch()) * 10000000ULL + 116444736000000000ULL;
    for (size_t i = 0; i < files.size(); ++i) {
        const qsizetype at = 4 + DescriptorSize * qsizetype(i);
        PutLE32(fgd, at, 0x80000060u);                    // Unicode, file size, last write time
        PutLE32(fgd, at + 56, uint32_t(now));
        PutLE32(fgd, at + 60, uint32_t(now >> 32));
        const uint64_t size = files[i]->FileSize();
        // The size is stored high half first at offset 64, then the low half at 68.
        PutLE32(fgd, at + 64, uint32_t(size >> 32));
        PutLE32(fgd, at + 68, uint32_t(size));
        // At most 259 characters are copied from offset 72, so the name always ends in a zero from
        // the zero-filled buffer: 72 + 260 × 2 = 592.
        const QString name = files[i]->FFileName.left(259);
        std::memcpy(fgd.data() + at + 72, name.utf16(), size_t(name.size()) * 2);
    }
    FFGD = fgd;
}

TFormatEtcGenericItem::TFormatEtcGenericItem(uint16_t format, int32_t tymed) : FTYMED(tymed)
{
    FormatEtc.cfFormat = format;
    FormatEtc.tymed = DWORD(tymed);
}

void TKTDataObject::Added(std::unique_ptr<TFormatEtcItem> item, bool rebuildDescriptor)
{
    FFormatEtcList.push_back(std::move(item));
    // Virtual files are numbered in list order.
    int32_t n = 0;
    // Each addition renumbers the lindex of every virtual file, counting virtual files only: after
    // text, file A, text, file B, A has 0 and B has 1.
    for (auto& e : FFormatEtcList)
        if (auto* v = dynamic_cast<TFormatEtcVirtualFile*>(e.get()))
            v->FormatEtc.lindex = n++;
    // Text, URL and generic entries pass false. Files and file-drop lists pass true, so a
    // file-drop list on its own also brings a descriptor entry with a count of zero.
    if (rebuildDescriptor)
        RebuildDescriptor();
}

void TKTDataObject::RebuildDescriptor()
{
    TFormatEtcFileGroupDescriptor* descriptor = nullptr;
    std::vector<TFormatEtcVirtualFile*> files;
    for (auto& e : FFormatEtcList) {
        if (auto* d = dynamic_cast<TFormatEtcFileGroupDescriptor*>(e.get()))
            descriptor = d;
        else if (auto* v = dynamic_cast<TFormatEtcVirtualFile*>(e.get()))
            files.push_back(v);
    }
    // A missing descriptor is created and put at the front of the list, so it is enumerated before
    // the entries it describes.
    if (!descriptor) {
        auto d = std::make_unique<TFormatEtcFileGroupDescriptor>();
        descriptor = d.get();
        FFormatEtcList.insert(FFormatEtcList.begin(), std::move(d));
    }
    descriptor->Rebuild(files);
}

void TKTDataObject::AddText(const QString& text) { Added(std::make_unique<TFormatEtcText>(text), false); }

void TKTDataObject::AddURL(const QString& url)
{
    // The wide form is added first, so it is offered before the narrow one.
    Added(std::make_unique<TFormatEtcURL>(url, true), false);
    Added(std::make_unique<TFormatEtcURL>(url, false), false);
}

void TKTDataObject::AddFile(const QString& name, const QByteArray& content)
{
    Added(std::make_unique<TFormatEtcVirtualFile>(name, content), true);
}

void TKTDataObject::AddFile(const QString& name, std::unique_ptr<TStream> stream)
{
    Added(std::make_unique<TFormatEtcVirtualFile>(name, std::move(stream)), true);
}

void TKTDataObject::AddFilesHDrop(const QStringList& names)
{
    Added(std::make_unique<TFormatEtcHDrop>(names), true);
}

void TKTDataObject::AddGeneric(uint16_t format, int32_t tymed)
{
    Added(std::make_unique<TFormatEtcGenericItem>(format, tymed), false);
}

int32_t TKTDataObject::QueryInterface(const TGUID& iid, void** obj)
{
    return AnswerInterface(iid, IID_IDataObject, static_cast<IDataObject*>(this), static_cast<IDataObject*>(this), obj);
}

int32_t TKTDataObject::_Release() { return DropReference(this, FRefCount); }

TFormatEtcItem* TKTDataObject::Find(const FORMATETC& format) const
{
    for (const auto& e : FFormatEtcList) {
        const FORMATETC& f = e->FormatEtc;
        // A request matches when the format id, aspect and lindex are equal and its tymed mask
        // includes the entry's single medium; the first match in list order wins.
        if (f.cfFormat == format.cfFormat && (DWORD(e->Medium()) & format.tymed) != 0 &&
            f.dwAspect == format.dwAspect && f.lindex == format.lindex)
            return e.get();
    }
    return nullptr;
}

HRESULT TKTDataObject::GetData(const FORMATETC& format, STGMEDIUM& medium)
{
    // The medium is cleared first, so every failure returns it empty.
    medium = STGMEDIUM();
    TFormatEtcItem* item = Find(format);
    if (!item)
        return DV_E_FORMATETC;
    if (item->Medium() == TYMED_ISTREAM) {
        auto* file = dynamic_cast<TFormatEtcVirtualFile*>(item);
        if (!file || !file->FStream)
            return E_FAIL;
        // Handed out at its start, so that the receiver reads the whole file.
        file->FStream->_AddRef();
        // The reference added just before belongs to the receiver, and the entry keeps its own;
        // the result of the seek is not checked.
        file->FStream->Seek(0, STREAM_SEEK_SET, nullptr);
        medium.tymed = TYMED_ISTREAM;
        medium.stm = file->FStream;
        return S_OK;
    }
    if (item->Medium() != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    const QByteArray data = item->Data();
    // Each call allocates a new block, even for empty data, so every request gets its own copy of
    // the bytes.
    HGLOBAL block = GlobalAlloc(0x2002, size_t(data.size()));
    if (!block)
        return E_OUTOFMEMORY;
    if (!data.isEmpty())
        std::memcpy(GlobalLock(block), data.constData(), size_t(data.size()));
    GlobalUnlock(block);
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = block;
    return S_OK;
}

HRESULT TKTDataObject::GetDataHere(const FORMATETC&, STGMEDIUM&) { return E_NOTIMPL; }
// Only looks the format up; nothing is rendered.
HRESULT TKTDataObject::QueryGetData(const FORMATETC& format) { return Find(format) ? S_OK : S_FALSE; }

HRESULT TKTDataObject::GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out)
{
    // Every request is declared canonical as it is, only without a target device.
    out = in;
    out.ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT TKTDataObject::SetData(const FORMATETC&, STGMEDIUM&, BOOL) { return E_NOTIMPL; }

HRESULT TKTDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out)
{
    // Only the get direction is listed; SetData accepts nothing either.
    if (direction != DATADIR_GET) {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    auto* e = new TFormatEtcListEnum(this, 0);
    // The enumerator starts with no references, so this one belongs to the caller; the
    // enumerator's own reference on the data object keeps the list alive while it is read.
    e->_AddRef();
    *out = e;
    return S_OK;
}

HRESULT TKTDataObject::DAdvise(const FORMATETC&, DWORD, IInterface*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TKTDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT TKTDataObject::EnumDAdvise(IInterface**) { return OLE_E_ADVISENOTSUPPORTED; }

TFormatEtcListEnum::TFormatEtcListEnum(TKTDataObject* owner, ULONG position) : FOwner(owner), FPosition(position)
{
    // The owner stays referenced for the enumerator's whole life and is released in its
    // destructor.
    FOwner->_AddRef();
}

TFormatEtcListEnum::~TFormatEtcListEnum() { FOwner->_Release(); }

int32_t TFormatEtcListEnum::QueryInterface(const TGUID& iid, void** obj)
{
    return AnswerInterface(iid, IID_IEnumFORMATETC, static_cast<IEnumFORMATETC*>(this), static_cast<IEnumFORMATETC*>(this), obj);
}

int32_t TFormatEtcListEnum::_Release() { return DropReference(this, FRefCount); }

HRESULT TFormatEtcListEnum::Next(ULONG count, FORMATETC* out, ULONG* fetched)
{
    ULONG n = 0;
    const ULONG size = ULONG(FOwner->FFormatEtcList.size());
    // Copies up to count entries from the current position; asking for 5 with 2 left fetches 2 and
    // answers S_FALSE.
    while (n < count && FPosition < size)
        out[n++] = FOwner->FFormatEtcList[FPosition++]->FormatEtc;
    if (fetched)
        *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT TFormatEtcListEnum::Skip(ULONG count)
{
    const ULONG size = ULONG(FOwner->FFormatEtcList.size());
    // A skip past the end stops at the end and reports S_FALSE.
    if (size - FPosition < count) {
        FPosition = size;
        return S_FALSE;
    }
    FPosition += count;
    return S_OK;
}

HRESULT TFormatEtcListEnum::Reset()
{
    FPosition = 0;
    return S_OK;
}

HRESULT TFormatEtcListEnum::Clone(IEnumFORMATETC** out)
{
    // The clone shares the owner but keeps its own position from here on.
    auto* e = new TFormatEtcListEnum(FOwner, FPosition);
    e->_AddRef();
    *out = e;
    return S_OK;
}
