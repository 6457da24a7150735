/*
 * Implements the program-wide clipboard helper over the platform clipboard and pasteboard. File
 * lists travel as local-file URLs. Stored objects travel in one registered private format as a
 * UTF-16 class-name prefix followed by the object's stream bytes. Web addresses are read from the
 * pasteboard's URL list. KTClipboard creates the single instance lazily; FinalizeKTClipboard
 * deletes it and the destructor clears the global pointer, so a later KTClipboard call builds a
 * fresh one. Open and Close bracket the writing of file lists, and every stored-object reader
 * compares the prefix before using the bytes.
 */
#include "Units/TransferObjects.h"

#include "Compat/WinApi/Shell.h"
#include "Platform/Rtl/Persistent.h"
#include "Platform/Ui/Pasteboard.h"
#include "Units/ComponentStreaming.h"
#include "Units/TextEncodings.h"

#include <QUrl>

namespace {
TKTClipboard* GKTClipboard = nullptr;

// The prefix bytes are the UTF-16 code units of the name plus ':', two bytes each: "TFoo" gives 5
// units and so 10 bytes.
QByteArray StoredPrefix(const QString& className)
{
    return QByteArray(reinterpret_cast<const char*>(QString(className + QLatin1Char(':')).utf16()),
                      (className.size() + 1) * 2);
}
} // namespace

TKTClipboard::TKTClipboard()
{
    // The format number is fetched once per instance, and every save, load and test below uses it,
    // so writers and readers agree on the format.
    FCF_PERSISTENT = uint16_t(RegisterClipboardFormat(QStringLiteral("KTFileUtils Persistent")));
    // Web addresses in the one-byte format are written in the code page of the user's locale.
    SetUrlTextEncoder([](const QString& text) { return EncodeText(text, DefaultTextCodePage()); });
}

TKTClipboard::~TKTClipboard()
{
    if (GKTClipboard == this)
        GKTClipboard = nullptr;
}

void TKTClipboard::Open() { Clipboard().Open(); }
void TKTClipboard::Close() { Clipboard().Close(); }

void TKTClipboard::CopyFilesToClipboard(const QStringList& files)
{
    if (files.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls.append(QUrl::fromLocalFile(f));
    // Open is paired with Close on both paths: an exception from the write still closes the
    // clipboard before it propagates to the caller.
    Open();
    try {
        // Empties the clipboard: the file list replaces what was there.
        Clipboard().SetAsHandle(0, nullptr);
        Ui::TPasteboard::WriteUrls(urls);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

bool TKTClipboard::GetFilesFromClipboard(QStringList& files)
{
    files.clear();
    if (!Ui::TPasteboard::HasType(Ui::PasteboardTypeFileURLs))
        return false;
    for (const QUrl& url : Ui::TPasteboard::Urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (IsAcceptablePastedPath(path))
            files.append(path);
    }
    return !files.isEmpty();
}

bool TKTClipboard::GetFilesFromIDataObject(QStringList& files, IDataObject* dataObject)
{
    if (!dataObject)
        return false;
    FORMATETC format;
    format.cfFormat = CF_HDROP;
    format.dwAspect = DVASPECT_CONTENT;
    format.lindex = -1;
    format.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium;
    if (dataObject->GetData(format, medium) != S_OK)
        return false;
    bool added = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // Index 0xFFFFFFFF asks for the count of names. Each name's length is then queried without
        // its terminator, so the buffer gets one more unit for it.
        const UINT count = DragQueryFile(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            const UINT length = DragQueryFile(medium.hGlobal, i, nullptr, 0);
            std::vector<char16_t> buffer(size_t(length) + 1, 0);
            DragQueryFile(medium.hGlobal, i, buffer.data(), length + 1);
            const QString name = QString::fromUtf16(buffer.data(), qsizetype(length));
            if (!name.isEmpty() && IsAcceptablePastedPath(name)) {
                files.append(name);
                added = true;
            }
        }
    }
    // Released whenever GetData succeeded, whether or not the medium held a usable list.
    ReleaseStgMedium(&medium);
    return added;
}

void TKTClipboard::SaveStoredObject(const QString& className, const QByteArray& stream)
{
    Clipboard().SetBuffer(FCF_PERSISTENT, StoredPrefix(className) + stream);
}

QByteArray TKTClipboard::StoredBytes(qsizetype maxBytes)
{
    return Clipboard().GetBuffer(FCF_PERSISTENT, maxBytes);
}

QByteArray TKTClipboard::LoadStoredObject(const QString& className)
{
    const QByteArray bytes = StoredBytes(MaxStoredObjectSize);
    const QByteArray prefix = StoredPrefix(className);
    // A shorter or different prefix, including an empty clipboard buffer, yields empty bytes,
    // which callers read as no object.
    if (!bytes.startsWith(prefix))
        return QByteArray();
    return bytes.mid(prefix.size());
}

bool TKTClipboard::HasPersistentFormat(const QString& className)
{
    // Only the prefix is read: a stored object of any size can be tested.
    const QByteArray prefix = StoredPrefix(className);
    if (!IsClipboardFormatAvailable(FCF_PERSISTENT))
        return false;
    return StoredBytes(MaxClipboardBlockSize).startsWith(prefix);
}

bool TKTClipboard::HasFormat(const TPersistent* obj) { return obj && HasPersistentFormat(obj->ClassName()); }

bool TKTClipboard::HasFormat(const TClassInfo* classInfo)
{
    return classInfo && HasPersistentFormat(classInfo->ClassName());
}

void TKTClipboard::SavePersistentToClipBoard(TPersistent* obj)
{
    TMemoryStream stream;
    SavePersistentToStream(obj, stream);
    SaveStoredObject(obj->ClassName(), stream.Bytes());
}

bool TKTClipboard::LoadPersistentFromClipBoard(TPersistent* obj)
{
    const QByteArray bytes = LoadStoredObject(obj->ClassName());
    // An empty stream counts as nothing stored, since LoadStoredObject answers empty for every
    // mismatch.
    if (bytes.isEmpty())
        return false;
    TBytesStream stream(bytes);
    // The prefix is only a label: the stream itself must name the same class.
    if (ReadPersistentClassName(stream) != obj->ClassName())
        return false;
    LoadPersistentFromStream(obj, stream);
    return true;
}

QString TKTClipboard::PersistentClassName()
{
    const QByteArray bytes = StoredBytes(MaxClipboardBlockSize);
    // Bytes are paired into UTF-16 units and capped at 255 units; an odd trailing byte is dropped.
    // Bytes for "TFoo:..." give "TFoo"; with no colon in the first 255 units the answer is empty.
    const qsizetype chars = std::min<qsizetype>(bytes.size() / 2, 255);
    const QString head = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), chars);
    const qsizetype colon = head.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : head.left(colon);
}

QString TKTClipboard::GetURL()
{
    for (const QUrl& url : Ui::TPasteboard::Urls())
        if (!url.isLocalFile() && url.isValid())
            return url.toString();
    return QString();
}

TKTClipboard& KTClipboard()
{
    if (!GKTClipboard)
        GKTClipboard = new TKTClipboard;
    return *GKTClipboard;
}

void FinalizeKTClipboard() { delete GKTClipboard; }
