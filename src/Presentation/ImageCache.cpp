#include "Presentation/ImageCache.h"

#include "Compat/WinApi/ZipFile.h"
#include "Core/Folders.h"
#include "Core/KnownFileTypes.h"
#include "Platform/Rtl/SoftAssert.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/ImageCodecs.h"
#include "Units/Bitmap32.h"
#include "Units/NumberConversions.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The instance behind ImageCache(); null before first use and again after FreeImageCache.
TImageCache* GImageCache = nullptr;

// T[x][y] = Round(x * y / 255), built once.
const std::array<std::array<uint8_t, 256>, 256>& BlendTable()
{
    // The lambda runs once, on first call; for example T[128][255] = 128 and T[128][128] =
    // Round(64.25) = 64.
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y)
                t[size_t(x)][size_t(y)] = uint8_t(std::lround(x * y / 255.0));
        return t;
    }();
    return table;
}

// Delphi's Round: halves go to the even neighbour.
int32_t RoundEven(double value)
{
    // nearbyint follows the default rounding mode, round-to-nearest-even, so 2.5 gives 2 and 3.5
    // gives 4.
    return int32_t(std::nearbyint(value));
}

// An integer literal of a colour: decimal digits with an optional sign, or hexadecimal digits
// after "$" (up to 32 bits); anything else is black.
int32_t ColorFromText(const QString& text)
{
    // "$FF" gives 255; "$" alone, more than eight digits or a non-hexadecimal digit gives 0, and
    // "$FFFFFFFF" becomes -1 through the cast.
    if (text.startsWith(u'$')) {
        const QString digits = text.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return 0;
        bool ok = false;
        const uint32_t value = digits.toUInt(&ok, 16);
        return ok ? int32_t(value) : 0;
    }
    // Every character after the optional sign is checked first, so "12abc", " 12" or a bare "-"
    // give 0 rather than a partial value.
    int i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    if (i == text.size())
        return 0;
    for (int j = i; j < text.size(); ++j)
        if (text[j] < u'0' || text[j] > u'9')
            return 0;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // "4294967295" parses as a 64-bit value but lies above INT32_MAX, so it gives 0.
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return int32_t(value);
}

// A colour value (red in the low byte) as an opaque pixel in the bitmap's byte order (R, G, B, A).
uint32_t OpaquePixel(int32_t color)
{
    // The top byte of the value is dropped and alpha forced to 255: 0x12345678 becomes 0xFF345678.
    return 0xFF000000u | (uint32_t(color) & 0xFFFFFFu);
}

// Milliseconds since 1970 of the file's modification; 0 when it does not exist.
int64_t ModificationTime(const QString& fileName)
{
    // 0 also serves as the stored date of names that are not files, so RequestImage's comparison
    // matches for them.
    QFileInfo info(fileName);
    if (!info.exists())
        return 0;
    return info.lastModified().toMSecsSinceEpoch();
}

bool IsArchiveEntry(const QString& name)
{
    // "pics.zip->a/b.png" names the entry "a/b.png" inside the archive "pics.zip".
    return name.contains(QStringLiteral("->"));
}

QString ModificationSource(const QString& name)
{
    // For an archive entry, the archive file's modification time stands for the entry's.
    return IsArchiveEntry(name) ? name.left(name.indexOf(QStringLiteral("->"))) : name;
}

void DecodeInto(TBitmap32& bitmap, const QByteArray& data)
{
    QImage surface;
    QString error;
    // The decoder refuses a picture beyond its limits before anything is allocated.
    if (!Ui::DecodeImage(data, surface, error))
        throw EInvalidGraphic(error);
    bitmap.FMXBitmap().Assign(surface);
}

void LoadArchiveEntry(TBitmap32& bitmap, const QString& name)
{
    // Callers pass only names containing "->", so arrow is never -1 here.
    const qsizetype arrow = name.indexOf(QStringLiteral("->"));
    const QString archive = name.left(arrow);
    const QString entry = name.mid(arrow + 2);
    TZipFile zip;
    // An entry is read into memory whole: its size is checked before any byte is inflated.
    zip.Limits().MaxEntrySize = ImageCacheMaxEntrySize;
    zip.Limits().MaxTotalSize = ImageCacheMaxEntrySize;
    zip.Open(archive, TZipMode::zmRead);
    TZipHeader header;
    QByteArray data;
    {
        // The inner block ends the stream's life before the archive is closed.
        std::unique_ptr<TStream> stream = zip.Read(entry, header); // a missing entry raises
        char buffer[65536];
        for (int64_t n; (n = stream->Read(buffer, sizeof buffer)) > 0;)
            data.append(buffer, qsizetype(n));
    }
    zip.Close();
    DecodeInto(bitmap, data);
}

void LoadImageFile(TBitmap32& bitmap, const QString& name, QString& error)
{
    QFile file(name);
    // A missing or unopenable file is reported through error, while a failed decode throws; both
    // end as cis_error in Execute.
    if (!QFileInfo::exists(name) || !file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file %1").arg(name);
        return;
    }
    DecodeInto(bitmap, file.readAll());
}

} // namespace

// --- Colours and gradients ---------------------------------------------------------------------

uint32_t BlendColors(uint32_t a, uint32_t b, int32_t weight)
{
    // Weights outside 1..254 pick one colour whole, so the table is indexed only within 0..255.
    if (weight <= 0)
        return b;
    if (weight >= 255)
        return a;
    const auto& t = BlendTable();
    const auto& ta = t[size_t(weight)];
    const auto& tb = t[size_t(255 - weight)];
    uint32_t result = 0;
    // Each byte, alpha included, is blended on its own; since T[w][x] + T[255-w][y] is at most
    // 255, no channel carries into the next. Example a=0xFF0000FF, b=0xFF00FF00, weight 128: red
    // 128+0, green 0+127, alpha 128+127=255.
    for (int shift = 0; shift < 32; shift += 8)
        result |= uint32_t(ta[(a >> shift) & 0xFF] + tb[(b >> shift) & 0xFF]) << shift;
    return result;
}

void ParseColorList(const QString& colorList, std::vector<int32_t>& colors, std::vector<double>& stops)
{
    // Spaces are removed first; an empty list becomes one black entry.
    QString list = colorList;
    list.remove(u' ');
    if (list.isEmpty())
        list = QStringLiteral("0");
    colors.clear();
    stops.clear();
    // Each entry is "colour@stop"; a missing or unparsable stop is marked -1 until filled below.
    for (const QString& entry : list.split(u',')) {
        const qsizetype at = entry.indexOf(u'@');
        colors.push_back(ColorFromText(at >= 0 ? entry.left(at) : entry));
        double stop = -1;
        if (at < 0 || !TryStrToFloatTolerant(entry.mid(at + 1), stop))
            stop = -1;
        stops.push_back(stop);
    }
    const int n = int(stops.size());
    // The ends default to 0 (top) and 1 (bottom).
    if (stops[0] < 0)
        stops[0] = 0;
    if (stops[size_t(n - 1)] < 0)
        stops[size_t(n - 1)] = 1;
    // A run of unset stops is spread evenly up to the next stop above 0, or up to the last:
    // "a,b,c,d" with no stops gives 0, 1/3, 2/3, 1.
    for (int i = 1; i < n - 1; ++i) {
        if (stops[size_t(i)] >= 0)
            continue;
        const double p = stops[size_t(i - 1)];
        int next = i + 1;
        while (next < n - 1 && !(stops[size_t(next)] > 0))
            ++next;
        const double target = stops[size_t(next)];
        const int run = next - i;
        for (int k = 1; k <= run; ++k)
            stops[size_t(i + k - 1)] = p + (target - p) / (run + 1) * k;
        // Resumes the scan at next, since the whole run was filled.
        i = next - 1;
    }
}

void PaintColorList(TBitmap32& bitmap, const QString& colorList)
{
    std::vector<int32_t> colors;
    std::vector<double> stops;
    ParseColorList(colorList, colors, stops);
    if (colors.size() != stops.size())
        throw Exception(QStringLiteral("Gradient XColors <> XStops"));
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0)
        return;
    // Rows are painted into a separate surface, which is then assigned to the bitmap whole.
    QImage surface(w, h, QImage::Format_RGBA8888_Premultiplied);
    surface.fill(Qt::transparent); // rows no stop reaches (stops out of order) stay clear
    // Rows outside the bitmap are ignored, so stops below 0 or above 1 are clipped.
    auto line = [&surface, w, h](int32_t row, uint32_t pixel) {
        if (row < 0 || row >= h)
            return;
        auto* p = reinterpret_cast<uint32_t*>(surface.scanLine(row));
        std::fill(p, p + w, pixel);
    };
    // Pixels are R, G, B, A in memory: a little-endian word 0xAABBGGRR, the colour value's order.
    std::vector<uint32_t> pixels;
    for (int32_t c : colors)
        pixels.push_back(OpaquePixel(c));
    // n is the index of the last colour.
    const size_t n = pixels.size() - 1;
    // Rows above the first stop take the first colour: h=768 and stop 0.25 fill rows 0..191.
    const int32_t top = RoundEven(h * stops[0]);
    if (stops[0] > 0)
        for (int32_t row = 0; row < top; ++row)
            line(row, pixels[0]);
    // Between two stops the weight of the later colour climbs from 0 at y1: with h=100 and stops 0
    // and 1, row 50 gets weight 128. Equal y1 and y2 skip the loop, so the division never sees 0.
    for (size_t i = 0; i < n; ++i) {
        const int32_t y1 = RoundEven(h * stops[i]);
        const int32_t y2 = RoundEven(h * stops[i + 1]);
        for (int32_t row = std::max(y1, 0); row < y2 && row < h; ++row)
            line(row, BlendColors(pixels[i + 1], pixels[i], ((row - y1) * 256) / (y2 - y1)));
    }
    // Rows from the last stop to the bottom take the last colour.
    for (int32_t row = std::max(RoundEven(h * stops[n]), 0); row < h; ++row)
        line(row, pixels[n]);
    bitmap.FMXBitmap().Assign(surface);
}

// --- TCachedImage and its lists ----------------------------------------------------------------

TCachedImage::TCachedImage(const QString& name, int32_t width, int32_t height, bool thumbNail)
    : FWidth(width), FHeight(height), FThumbNail(thumbNail), FAbsoluteFileName(name)
{
}

TCachedImage::~TCachedImage() = default;

// A linear scan that returns the first entry of that name.
int TCachedImageList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FAbsoluteFileName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Entries are added at the end, so the longest-waiting entry is found first.
int TCachedImageList::IndexForProcessing() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FStatus == cis_waiting)
            return i;
    return -1;
}

int TCachedImageList::IndexOfProcessing() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FStatus == cis_processing)
            return i;
    return -1;
}

// Deletes from the front, so the earliest-added entries go first.
void TCachedImageList::SetMax(int maxCount)
{
    while (Count() > maxCount)
        Delete(0);
}

TThreadCachedImageList::TThreadCachedImageList() : FList(std::make_unique<TCachedImageList>()) {}

// Takes the lock so the list is not destroyed while another holder uses it.
TThreadCachedImageList::~TThreadCachedImageList()
{
    std::lock_guard lock(FLock);
    FList.reset();
}

// Returns with the lock held; each call must be matched by UnlockList.
TCachedImageList& TThreadCachedImageList::LockList()
{
    FLock.lock();
    return *FList;
}

void TThreadCachedImageList::UnlockList()
{
    FLock.unlock();
}

void TThreadCachedImageList::Add(TCachedImage* item)
{
    std::lock_guard lock(FLock);
    // Duplicates are judged by pointer identity, not by name; with neither dupAccept nor dupError,
    // a duplicate is left out without error.
    if (FDuplicates == TCachedDuplicates::dupAccept || FList->IndexOf(item) < 0) {
        FList->Add(item);
        return;
    }
    if (FDuplicates == TCachedDuplicates::dupError)
        throw EListError(QStringLiteral("List does not allow duplicates"));
}

void TThreadCachedImageList::Remove(TCachedImage* item)
{
    std::lock_guard lock(FLock);
    FList->Remove(item);
}

void TThreadCachedImageList::Delete(int index)
{
    std::lock_guard lock(FLock);
    FList->Delete(index);
}

void TThreadCachedImageList::Clear()
{
    std::lock_guard lock(FLock);
    FList->Clear();
}

bool TThreadCachedImageList::IsInList(const QString& name)
{
    std::lock_guard lock(FLock);
    return FList->IndexOfName(name) >= 0;
}

// Done means finished either way; an unlisted name gives false.
bool TThreadCachedImageList::IsDone(const QString& name)
{
    std::lock_guard lock(FLock);
    const int i = FList->IndexOfName(name);
    return i >= 0 && (FList->Items(i)->FStatus == cis_error || FList->Items(i)->FStatus == cis_done);
}

// --- TImageCache -------------------------------------------------------------------------------

TImageCache::TImageCache()
    : FCachedImageList(std::make_unique<TThreadCachedImageList>()),
      FCachedThumbNailList(std::make_unique<TThreadCachedImageList>())
{
}

TImageCache::~TImageCache() = default;

// The width and height arguments are not used. A failed check returns the previous result
// unchanged.
TBitmap32* TImageCache::RequestImage(const QString& fileName, int32_t, int32_t, TImageCacheFlags flags)
{
    QV_CHECK(!((flags & cis_now) && (flags & cis_request)) && "Image cannot be requested using cis_now and cis_request",
             return FResultBitmap32.get());
    QV_CHECK(!(flags & cis_thumbnail) && "Requestimage doesn't support thumbnails yet", return FResultBitmap32.get());
    QString name;
    try {
        // Relative names resolve against the background base folder; an error leaves an empty 0x0
        // result with FErrorMsg set.
        name = ResolveItemPath(fileName, GetBackgroundBaseDirAbsolute());
    } catch (const Exception& e) {
        // A reference that leads outside its folder is not read; it is delivered as an error.
        FErrorMsg = e.Message();
        FResultBitmap32 = std::make_unique<TBitmap32>();
        FResultBitmap32->SetSize(0, 0);
        return FResultBitmap32.get();
    }

    {
        TCachedImageList& list = FCachedImageList->LockList();
        int index = list.IndexOfName(name);
        // An entry being decoded is kept; any other is requeued when the stored date differs, for
        // example after the file was saved again.
        if (index >= 0 && list.Items(index)->FStatus != cis_processing) {
            const bool hasFile = !name.contains(QStringLiteral("://"));
            const int64_t now = hasFile ? ModificationTime(ModificationSource(name)) : 0;
            if (now != list.Items(index)->FModificationDate) {
                DropImage(name);
                index = -1;
            }
        }
        if (index < 0)
            FCachedImageList->Add(new TCachedImage(name, 0, 0, false));
        FCachedImageList->UnlockList();
    }

    // With cis_now, decoding runs on the calling thread. Execute takes the first waiting entry,
    // which may be another name, so this can take several rounds; it stops once nothing waits or
    // the name has left the list.
    if (flags & cis_now) {
        while (!FCachedImageList->IsDone(name)) {
            TCachedImageList& list = FCachedImageList->LockList();
            const bool progress = list.IndexForProcessing() >= 0 && list.IndexOfName(name) >= 0;
            FCachedImageList->UnlockList();
            if (!progress)
                break;
            Execute();
        }
    }

    // cis_request only queues and returns the previous result; otherwise a finished entry is
    // copied out, while an unfinished one leaves the previous result in place.
    if (!(flags & cis_request) && FCachedImageList->IsDone(name)) {
        TCachedImageList& list = FCachedImageList->LockList();
        TCachedImage* item = list.Items(list.IndexOfName(name));
        FErrorMsg = item->FErrorMsg;
        auto result = std::make_unique<TBitmap32>();
        result->SetSize(0, 0);
        if (item->Bitmap32())
            result->Assign(item->Bitmap32()); // shares the pixels until either side changes
        FResultBitmap32 = std::move(result);
        FCachedImageList->UnlockList();
    }
    return FResultBitmap32.get();
}

void TImageCache::Execute()
{
    QString name;
    {
        TCachedImageList& list = FCachedImageList->LockList();
        const int index = list.IndexForProcessing();
        if (index < 0) {
            FCachedImageList->UnlockList();
            return;
        }
        // Marking the entry processing under the lock hides it from IndexForProcessing and keeps
        // RequestImage from dropping it.
        list.Items(index)->FStatus = cis_processing;
        name = list.Items(index)->FAbsoluteFileName;
        FCachedImageList->UnlockList();
    }

    ++FDecodeCount;
    QString error;
    auto work = std::make_unique<TBitmap32>();
    work->SetSize(0, 0);
    const qsizetype sep = name.indexOf(QStringLiteral("://"));
    const QString scheme = sep >= 0 ? name.left(sep) : QString();
    const QString rest = sep >= 0 ? name.mid(sep + 3) : name;
    int64_t modified = 0;
    try {
        if (GetItemKind(name) == FileType_Video) {
            // A placeholder: the video itself is never read here.
            if (scheme.isEmpty())
                modified = ModificationTime(name);
            work->SetSize(800, 600);
            work->FillRectS(0, 0, 800, 600, 0);
        } else if (!scheme.isEmpty()) {
            // Any other scheme leaves the 0x0 bitmap with no error, so that entry finishes as done
            // with an empty picture.
            if (scheme == u"color") {
                work->SetSize(1024, 768);
                PaintColorList(*work, rest);
            }
        } else if (rest.contains(QStringLiteral("->"))) {
            modified = ModificationTime(ModificationSource(rest));
            LoadArchiveEntry(*work, rest);
        } else {
            modified = ModificationTime(rest);
            LoadImageFile(*work, rest, error);
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (auto* ex = dynamic_cast<const Exception*>(&e))
            error = ex->Message();
        work.reset();
    }

    TCachedImageList& list = FCachedImageList->LockList();
    // The entry is found again by status, because its index may have changed while the lock was
    // released; a different name there is reported as an error.
    const int index = list.IndexOfProcessing();
    if (index < 0) {
        FCachedImageList->UnlockList();
        QV_CHECK(!"Assertion failure", return);
    }
    TCachedImage* item = list.Items(index);
    if (item->FAbsoluteFileName != name)
        error = QStringLiteral("ImageCache.Execute Sync Error");
    // The date is stored on error as well, so a failed file is requeued once its modification time
    // changes.
    item->FModificationDate = modified;
    if (!error.isEmpty()) {
        item->FErrorMsg = error;
        item->FStatus = cis_error;
    } else {
        item->FBitmap32 = std::make_unique<TBitmap32>();
        item->FBitmap32->Assign(work.get());
        item->FStatus = cis_done;
    }
    // Trimming after the result is stored can evict this entry as well.
    list.SetMax(ImageCacheMaxPictures);
    FCachedImageList->UnlockList();
}

// Every entry of that name is removed from both lists, with the search repeated after each delete.
void TImageCache::DropImage(const QString& fileName)
{
    for (TThreadCachedImageList* cached : {FCachedImageList.get(), FCachedThumbNailList.get()}) {
        TCachedImageList& list = cached->LockList();
        for (int i = list.IndexOfName(fileName); i >= 0; i = list.IndexOfName(fileName))
            list.Delete(i);
        cached->UnlockList();
    }
}

void TImageCache::Clear()
{
    FCachedImageList->Clear();
    FCachedThumbNailList->Clear();
}

TImageCache& ImageCache()
{
    if (!GImageCache)
        GImageCache = new TImageCache;
    return *GImageCache;
}

// Resetting the pointer lets a later ImageCache call create a fresh instance.
void FreeImageCache()
{
    delete GImageCache;
    GImageCache = nullptr;
}
