/*
 * Keeps one folder of thumbnail files per document under a cache path, named from a hash of the
 * document's name. Each folder has an Index.cfg recording the document, its date, the last access
 * and one item per referenced picture. TouchIndex creates or refreshes that index on every lookup.
 * Both GetThumbnail overloads build file names and judge currency from file dates, and CleanUp
 * later removes folders whose document vanished or whose last access is old. Removal passes
 * through InsideThumbnails and deletes only thumbnail and index files; one shared manager is made
 * lazily by DocThumbnailManager.
 */
#include "Presentation/DocThumbnails.h"

#include "Core/Folders.h"
#include "Platform/Rtl/Streams.h"
#include "Units/ComponentStreaming.h"
#include "Units/FileUtils.h"
#include "Units/SafeSave.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace {

// Null until DocThumbnailManager first runs, and again after FreeDocThumbnailManager.
TDocThumbnailManager* GManager = nullptr;

TDateTime ToDateTime(const QDateTime& t)
{
    if (!t.isValid())
        return 0;
    QDateTime local = t.toLocalTime();
    // Local wall-clock milliseconds, UTC epoch plus the zone offset, become days, then 25569 days
    // move the origin from 1970-01-01 to 1899-12-30; an invalid time gives 0.
    return double(local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000) / 86400000.0 + 25569.0;
}

TDateTime Now()
{
    return ToDateTime(QDateTime::currentDateTime());
}

// A file's modification date; 0 when it cannot be read.
TDateTime FileDate(const QString& fileName)
{
    QFileInfo info(fileName);
    return info.exists() && info.isFile() ? ToDateTime(info.lastModified()) : 0;
}

// Equal within a tolerance relative to the size of the values.
bool SameDate(double a, double b)
{
    // The tolerance scales with the smaller magnitude, with a floor of 1e-12. For dates near 45000
    // days it is 4.5e-8 days, about 4 ms, so tiny differences from storing a date in the text
    // index do not count as a change.
    double epsilon = std::max(std::min(std::abs(a), std::abs(b)) * 1e-12, 1e-12);
    return std::abs(a - b) <= epsilon;
}

QString SizePart(int32_t width, int32_t height)
{
    // Both non-positive gives no size part; otherwise "WxH " with a trailing blank, e.g. 160 and
    // 120 give "160x120 ", even when only one is positive.
    return width <= 0 && height <= 0 ? QString() : QStringLiteral("%1x%2 ").arg(width).arg(height);
}

bool IsThumbnailExtension(const QString& fileName)
{
    // The comparison ignores case, and only these three kinds are ever deleted by the cache.
    QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"png" || suffix == u"bmp" || suffix == u"jpg";
}

QString WithSlash(QString path)
{
    // A trailing "/" lets names be appended directly.
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Index

void TDocThumbnailsItem::DeclareProperties(TPropertyList& p)
{
    p.String("ImageName", &TDocThumbnailsItem::ImageName);
    p.Float("ImageDate", &TDocThumbnailsItem::ImageDate, &TDocThumbnailsItem::ImageDate, TFloatType::ftDateTime);
    p.String("ThumbName", &TDocThumbnailsItem::ThumbName);
}

void TDocThumbnailsItem::Assign(const TPersistent* source)
{
    // Another item copies all three fields; any other source goes to TCollectionItem.
    if (auto* other = dynamic_cast<const TDocThumbnailsItem*>(source)) {
        ImageName = other->ImageName;
        ImageDate = other->ImageDate;
        ThumbName = other->ThumbName;
        return;
    }
    TCollectionItem::Assign(source);
}

TDocThumbnailsItem* TDocThumbnailsCollection::Find(const QString& absImageFileName) const
{
    // A linear search that ignores case; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ImageName.compare(absImageFileName, Qt::CaseInsensitive) == 0)
            return GetItem(i);
    return nullptr;
}

void TDocThumbnailsInfo::DeclareProperties(TPropertyList& p)
{
    p.Object("Items", &TDocThumbnailsInfo::Items, &TDocThumbnailsInfo::SetItems);
    p.String("FileName", &TDocThumbnailsInfo::FileName);
    p.Float("FileDate", &TDocThumbnailsInfo::FileDate, &TDocThumbnailsInfo::FileDate, TFloatType::ftDateTime);
    p.Float("LastAccess", &TDocThumbnailsInfo::LastAccess, &TDocThumbnailsInfo::LastAccess, TFloatType::ftDateTime);
    p.Integer("NextThumbID", &TDocThumbnailsInfo::NextThumbID);
}

TDocThumbnailsInfo::TDocThumbnailsInfo() : FItems(std::make_unique<TDocThumbnailsCollection>()) {}

TDocThumbnailsInfo::~TDocThumbnailsInfo() = default;

void TDocThumbnailsInfo::Clear()
{
    FileName.clear();
    FileDate = 0;
}

void TDocThumbnailsInfo::LoadFromFile(const QString& fileName)
{
    Clear();
    // Opened for reading while others may read but not write the file.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadPersistentFromStream(this, stream);
}

void TDocThumbnailsInfo::SaveToFile(const QString& fileName)
{
    // Commit is reached only when streaming did not raise.
    TSafeSave save(fileName, fileName + QStringLiteral(".$$$"));
    SavePersistentToStream(this, save.Stream(), true);
    save.Commit();
}

// ---------------------------------------------------------------------------------------------
// Manager

TDocThumbnailManager::TDocThumbnailManager()
    : FThumbnailPath(WithSlash(GetAppDataDir()) + QStringLiteral("Thumbnails/Documents/"))
{
}

TDocThumbnailManager::TDocThumbnailManager(const QString& thumbnailPath) : FThumbnailPath(WithSlash(thumbnailPath)) {}

TDocThumbnailManager::~TDocThumbnailManager()
{
    try {
        CleanUp(false);
    } catch (...) {
        // A destructor never raises; what stays is removed on a later run.
    }
}

QString TDocThumbnailManager::DocumentFolder(const QString& fileName) const
{
    // The name is hashed as given, as UTF-8 with SHA-256 and the first 32 hex digits, so different
    // spellings of one path, such as other letter case, get different folders.
    QByteArray hash = QCryptographicHash::hash(fileName.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return FThumbnailPath + QString::fromLatin1(hash) + u'/';
}

bool TDocThumbnailManager::InsideThumbnails(const QString& folder) const
{
    // The parent of the cache folder is the "Thumbnails" folder.
    QString thumbnails = QDir::cleanPath(FThumbnailPath + QStringLiteral("..")) + u'/';
    // With cache path "/d/Thumbnails/Documents/" the bound is "/d/Thumbnails/":
    // "/d/Thumbnails/Documents/ab12/" is inside, while "/d/Thumbnails/" itself and "/d/Other/" are
    // not. cleanPath resolves "..", so a folder cannot climb out.
    QString clean = QDir::cleanPath(folder) + u'/';
    return clean.startsWith(thumbnails) && clean != thumbnails;
}

QString TDocThumbnailManager::TouchIndex(const QString& fileName)
{
    // A loaded index keeps its items and NextThumbID; FileName, FileDate and LastAccess are
    // rewritten on each call, and LastAccess is what CleanUp ages.
    QString folder = DocumentFolder(fileName);
    try {
        ForceDirectoriesEx(folder);
        TDocThumbnailsInfo info;
        QString index = folder + QStringLiteral("Index.cfg");
        if (QFileInfo::exists(index)) {
            try {
                info.LoadFromFile(index);
            } catch (const Exception&) {
                // A damaged index is written anew.
            }
        }
        info.FileName = fileName;
        info.FileDate = FileDate(fileName);
        info.LastAccess = Now();
        info.SaveToFile(index);
    } catch (const Exception&) {
        // Not reported: the thumbnail is then made again.
    }
    // The folder is answered even when creating it or saving the index failed.
    return folder;
}

TThumbInfo TDocThumbnailManager::GetThumbnail(const QString& fileName, int32_t pageNr, int32_t width, int32_t height,
                                              const QString& ext)
{
    QString folder = TouchIndex(fileName);
    TThumbInfo result;
    // For example page 3 at 160 × 120 with ".png" gives "Page 160x120 3.png" in the document
    // folder.
    result.FileName = folder + QStringLiteral("Page ") + SizePart(width, height) + QString::number(pageNr) + ext;
    QFileInfo thumb(result.FileName);
    // The thumbnail must be strictly newer than the document; a missing document has date 0, so
    // any existing thumbnail then counts as current.
    result.Current = thumb.exists() && ToDateTime(thumb.lastModified()) > FileDate(fileName);
    return result;
}

TThumbInfo TDocThumbnailManager::GetThumbnail(const QString& fileName, const QString& imageFileName, int32_t width,
                                              int32_t height, const QString& ext)
{
    // Pictures of an unnamed document share the "untitled" folder.
    QString document = fileName.trimmed().isEmpty() ? QStringLiteral("untitled") : fileName;
    QString folder = TouchIndex(document);
    // The index TouchIndex just wrote is read again to find or add the picture's item.
    QString index = folder + QStringLiteral("Index.cfg");
    QString thumbName;
    try {
        TDocThumbnailsInfo info;
        if (QFileInfo::exists(index)) {
            try {
                info.LoadFromFile(index);
            } catch (const Exception&) {
            }
        }
        TDocThumbnailsItem* item = info.Items()->Find(imageFileName);
        if (!item) {
            item = info.Items()->Add();
            item->ImageName = imageFileName;
            // New pictures get IMG0000, IMG0001 and so on from NextThumbID; past 9999 the number
            // grows to five digits.
            item->ThumbName = QStringLiteral("IMG%1").arg(info.NextThumbID, 4, 10, QChar(u'0'));
            ++info.NextThumbID;
        }
        thumbName = item->ThumbName;
        TDateTime date = FileDate(imageFileName);
        // A new item has ImageDate 0, so an existing picture counts as changed on first sight,
        // which clears leftover thumbnails with the same IMG name. A missing picture also has date
        // 0 and then matches a stored 0.
        if (!SameDate(date, item->ImageDate) && InsideThumbnails(folder)) {
            // The picture changed: its thumbnails of every size and kind go, others stay.
            const QString suffix = thumbName.toLower();
            for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
                // "THM 160x120 IMG0003.png" has base "thm 160x120 img0003", which starts with
                // "thm" and ends with "img0003"; page thumbnails start with "page" and stay.
                QString base = f.completeBaseName().toLower();
                if (IsThumbnailExtension(f.fileName()) && base.startsWith(u"thm") && base.endsWith(suffix))
                    QFile::remove(f.absoluteFilePath());
            }
        }
        item->ImageDate = date;
        info.SaveToFile(index);
    } catch (const Exception&) {
    }
    TThumbInfo result;
    result.FileName = folder + QStringLiteral("THM ") + SizePart(width, height) + thumbName + ext;
    // If the index work raised before the name was known, thumbName is empty and the answer is
    // never current.
    result.Current = !thumbName.isEmpty() && QFileInfo::exists(result.FileName);
    return result;
}

bool TDocThumbnailManager::HasAllThumbnails(const QString& fileName, int32_t pageCount, int32_t width, int32_t height,
                                            const QString& ext)
{
    // Each page goes through GetThumbnail and so through TouchIndex, rewriting the index once per
    // page; a pageCount of zero or less answers true.
    for (int32_t page = 0; page < pageCount; ++page)
        if (!GetThumbnail(fileName, page, width, height, ext).Current)
            return false;
    return true;
}

void TDocThumbnailManager::CleanUp(bool all)
{
    // Without a cache folder there is nothing to do.
    QDir cache(FThumbnailPath);
    if (!cache.exists())
        return;
    const TDateTime now = Now();
    // Hidden subfolders are included; a folder without an index is kept unless all is set.
    for (const QFileInfo& entry : cache.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QString folder = WithSlash(entry.absoluteFilePath());
        bool remove = all;
        if (!remove) {
            QString index = folder + QStringLiteral("Index.cfg");
            if (QFileInfo::exists(index)) {
                TDocThumbnailsInfo info;
                try {
                    info.LoadFromFile(index);
                    bool gone = !QFileInfo::exists(info.FileName) &&
                                !info.FileName.startsWith(QStringLiteral("$$NOFILE_"), Qt::CaseInsensitive);
                    // Stale after more than 9 days, counted in TDateTime days, without an access.
                    remove = gone || now - info.LastAccess > 9;
                } catch (const Exception&) {
                    // An unreadable index says nothing about its document: the folder stays.
                }
            }
        }
        if (remove)
            RemoveFolder(folder);
    }
}

void TDocThumbnailManager::RemoveFolder(const QString& folder)
{
    // Anything outside the cache's parent, or not a directory, is left alone; inside, only
    // thumbnail files and the index are deleted.
    if (!InsideThumbnails(folder) || !QFileInfo(folder).isDir())
        return;
    QDir dir(folder);
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Hidden))
        if (IsThumbnailExtension(f.fileName()) || f.fileName().compare(u"index.cfg", Qt::CaseInsensitive) == 0)
            QFile::remove(f.absoluteFilePath());
    dir.rmdir(folder); // fails, silently, while other files remain
}

TDocThumbnailManager& DocThumbnailManager()
{
    // The first use creates the manager with the default cache path.
    if (!GManager)
        GManager = new TDocThumbnailManager;
    return *GManager;
}

void FreeDocThumbnailManager()
{
    // Deleting runs the destructor's stale-folder sweep; a later DocThumbnailManager call makes a
    // fresh manager.
    delete GManager;
    GManager = nullptr;
}
