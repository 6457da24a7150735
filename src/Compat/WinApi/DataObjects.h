// The OLE-style data object of drags and drops: TKTDataObject over a list of format entries
// (text, web addresses, file-drop lists, virtual files), and the check every file name that came
// from the clipboard or a drop passes before it is used. Main thread only.
#pragma once

#include "Compat/WinApi/Clipboard.h"
#include "Compat/WinApi/DropTargets.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TStream;

// Whether a file name that came from the clipboard or a drop may be used: absolute, free of
// control characters, and naming an existing regular file or folder. Everything pasted is
// untrusted: names that fail are dropped.
bool IsAcceptablePastedPath(const QString& path);

// How the one-byte web-address format encodes its text: by default Windows-1252 (the
// clipboard helper of the program installs the encoding of the user's locale).
void SetUrlTextEncoder(std::function<QByteArray(const QString&)> encoder);

// One format a data object offers.
class TFormatEtcItem : public TObject {
public:
    FORMATETC FormatEtc;
    virtual int32_t Medium() const { return TYMED_HGLOBAL; }
    virtual QByteArray Data() = 0;
    virtual int64_t Size() { return Data().size(); }
};

class TFormatEtcText : public TFormatEtcItem {
public:
    explicit TFormatEtcText(const QString& text);
    QByteArray Data() override;
    QString FText;
};

class TFormatEtcURL : public TFormatEtcItem {
public:
    TFormatEtcURL(const QString& url, bool wide);
    QByteArray Data() override;
    QString FURL;
    bool FWide;
};

// A file-drop list (format 15); its DROPFILES block is rebuilt after the names change.
class TFormatEtcHDrop : public TFormatEtcItem {
public:
    explicit TFormatEtcHDrop(const QStringList& fileNames);
    QByteArray Data() override;
    void SetFileNames(const QStringList& names)
    {
        FFileNames = names;
        FUpdateNeeded = true;
    }
    const QStringList& FileNames() const { return FFileNames; }

private:
    QStringList FFileNames;
    QByteArray FDropFiles;
    bool FUpdateNeeded = true;
};

// The stream interface over a stream it owns. Reference counted: frees itself (and the
// stream) when the last reference is released.
class TStreamAdapter : public TObject, public IStream {
public:
    explicit TStreamAdapter(std::unique_ptr<TStream> stream) : FStream(std::move(stream)) {}
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return ++FRefCount; }
    int32_t _Release() override;
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Seek(int64_t offset, DWORD origin, uint64_t* newPosition) override;
    HRESULT StatSize(uint64_t* size) override;

private:
    std::unique_ptr<TStream> FStream;
    int32_t FRefCount = 0;
};

// A file that exists only as bytes or as a stream ("FileContents", indexed among the virtual
// files). With a stream the medium is the stream; the entry holds one reference on it.
class TFormatEtcVirtualFile : public TFormatEtcItem {
public:
    TFormatEtcVirtualFile(const QString& fileName, const QByteArray& content);
    TFormatEtcVirtualFile(const QString& fileName, std::unique_ptr<TStream> stream);
    ~TFormatEtcVirtualFile() override;
    int32_t Medium() const override { return FStream ? TYMED_ISTREAM : TYMED_HGLOBAL; }
    QByteArray Data() override { return FContent; }
    // The file size the descriptor records: the stream's, or the content's length.
    uint64_t FileSize() const;
    QString FFileName;
    QByteArray FContent;
    IStream* FStream = nullptr;
};

// "FileGroupDescriptorW": a count and one 592-byte FILEDESCRIPTORW per virtual file.
class TFormatEtcFileGroupDescriptor : public TFormatEtcItem {
public:
    TFormatEtcFileGroupDescriptor();
    QByteArray Data() override { return FFGD; }
    void Rebuild(const std::vector<TFormatEtcVirtualFile*>& files);

private:
    QByteArray FFGD;
};

// A format with a given medium and no data of its own.
class TFormatEtcGenericItem : public TFormatEtcItem {
public:
    TFormatEtcGenericItem(uint16_t format, int32_t tymed);
    int32_t Medium() const override { return FTYMED; }
    QByteArray Data() override { return QByteArray(); }
    int32_t FTYMED;
};

// An OLE-style data object over a list of format entries. Reference counted: it frees itself
// when the last reference is released (it starts with none).
class TKTDataObject : public TObject, public IDataObject {
public:
    TKTDataObject() = default;
    void AddText(const QString& text);
    void AddURL(const QString& url);
    void AddFile(const QString& name, const QByteArray& content);
    void AddFile(const QString& name, std::unique_ptr<TStream> stream);
    void AddFilesHDrop(const QStringList& names);
    void AddGeneric(uint16_t format, int32_t tymed);
    int FormatCount() const { return int(FFormatEtcList.size()); }
    const FORMATETC& FormatAt(int index) const { return FFormatEtcList[size_t(index)]->FormatEtc; }

    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return ++FRefCount; }
    int32_t _Release() override;

    HRESULT GetData(const FORMATETC& format, STGMEDIUM& medium) override;
    HRESULT GetDataHere(const FORMATETC& format, STGMEDIUM& medium) override;
    HRESULT QueryGetData(const FORMATETC& format) override;
    HRESULT GetCanonicalFormatEtc(const FORMATETC& in, FORMATETC& out) override;
    HRESULT SetData(const FORMATETC& format, STGMEDIUM& medium, BOOL release) override;
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT DAdvise(const FORMATETC& format, DWORD advf, IInterface* sink, DWORD* connection) override;
    HRESULT DUnadvise(DWORD connection) override;
    HRESULT EnumDAdvise(IInterface** out) override;

private:
    friend class TFormatEtcListEnum;
    TFormatEtcItem* Find(const FORMATETC& format) const;
    void Added(std::unique_ptr<TFormatEtcItem> item, bool rebuildDescriptor);
    void RebuildDescriptor();
    std::vector<std::unique_ptr<TFormatEtcItem>> FFormatEtcList;
    int32_t FRefCount = 0;
};

// The format enumerator of a data object; keeps the object alive while it exists.
class TFormatEtcListEnum : public TObject, public IEnumFORMATETC {
public:
    TFormatEtcListEnum(TKTDataObject* owner, ULONG position);
    ~TFormatEtcListEnum() override;
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return ++FRefCount; }
    int32_t _Release() override;
    HRESULT Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumFORMATETC** out) override;

private:
    TKTDataObject* FOwner;
    ULONG FPosition;
    int32_t FRefCount = 0;
};
