// The document thumbnail cache: small pictures that belong to a document (its pages, or pictures
// it refers to) kept in a folder of their own per document under the user's data folder, with an
// index ("Index.cfg") that tells whether they are still current. The callers make and read the
// pictures; the cache names them, tells whether they are up to date and keeps the folders tidy.
#pragma once

#include "Platform/Rtl/Persistent.h"

#include <QString>

#include <cstdint>
#include <memory>

// A date and time as days since 1899-12-30 (local time).
using TDateTime = double;

// One picture of a document: its file, its file date when last compared, its "IMG" name.
class TDocThumbnailsItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TDocThumbnailsItem>(); }
    static void DeclareProperties(TPropertyList& p);

    void Assign(const TPersistent* source) override;

    QString ImageName;
    TDateTime ImageDate = 0;
    QString ThumbName;
};

class TDocThumbnailsCollection : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TDocThumbnailsCollection>(); }
    TDocThumbnailsCollection() : TCollection(ClassOf<TDocThumbnailsItem>()) {}

    TDocThumbnailsItem* Add() { return static_cast<TDocThumbnailsItem*>(TCollection::Add()); }
    TDocThumbnailsItem* GetItem(int index) const { return static_cast<TDocThumbnailsItem*>(Items(index)); }
    // The first item whose ImageName equals the name without regard to case; nil when none.
    TDocThumbnailsItem* Find(const QString& absImageFileName) const;
};

// The content of a document folder's "Index.cfg", in the text form of the component stream.
class TDocThumbnailsInfo : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TDocThumbnailsInfo>(); }
    static void DeclareProperties(TPropertyList& p);

    TDocThumbnailsInfo();
    ~TDocThumbnailsInfo() override;

    TDocThumbnailsCollection* Items() const { return FItems.get(); }
    void SetItems(TDocThumbnailsCollection* items) { FItems->Assign(items); }
    // Empties FileName and sets FileDate to 0; the rest stays.
    void Clear();
    // Clear, then the file's properties; a damaged file raises (EReadError) and leaves the rest.
    void LoadFromFile(const QString& fileName);
    // Written through ".$$$", which then replaces the file.
    void SaveToFile(const QString& fileName);

    QString FileName;
    TDateTime FileDate = 0;
    TDateTime LastAccess = 0;
    int32_t NextThumbID = 0;

private:
    std::unique_ptr<TDocThumbnailsCollection> FItems;
};

struct TThumbInfo {
    QString FileName; // the full name of the thumbnail file
    bool Current = false;
};

// Names and checks the thumbnails of documents under one cache folder. File-system failures are
// not reported: the answer then names a file that does not exist, and the caller makes the
// thumbnail again. Main thread only.
class TDocThumbnailManager : public TObject {
public:
    // The cache folder: the user's data folder + "Thumbnails/Documents/".
    TDocThumbnailManager();
    // Another cache folder (its parent plays the part of "Thumbnails").
    explicit TDocThumbnailManager(const QString& thumbnailPath);
    // Removes the stale document folders.
    ~TDocThumbnailManager() override;

    // A page thumbnail of the document: current when the file exists and is newer than the
    // document.
    TThumbInfo GetThumbnail(const QString& fileName, int32_t pageNr, int32_t width, int32_t height, const QString& ext);
    // A thumbnail of a picture the document refers to: current when the file exists (a picture
    // whose date changed loses its old thumbnails first).
    TThumbInfo GetThumbnail(const QString& fileName, const QString& imageFileName, int32_t width, int32_t height,
                            const QString& ext);
    // Whether the page thumbnails of pages 0 to pageCount − 1 are all current.
    bool HasAllThumbnails(const QString& fileName, int32_t pageCount, int32_t width, int32_t height, const QString& ext);
    // Removes every document folder (all) or the stale ones: those whose document is gone (but
    // for "$$NOFILE_…" documents) or which were not used for more than 9 days.
    void CleanUp(bool all);

    const QString& ThumbnailPath() const { return FThumbnailPath; }
    // The folder of a document's thumbnails: named by a hash of the document's full name only, so
    // documents of one name in different folders never share a folder, and no name from a
    // schedule reaches the path.
    QString DocumentFolder(const QString& fileName) const;

private:
    QString TouchIndex(const QString& fileName);
    bool InsideThumbnails(const QString& folder) const;
    void RemoveFolder(const QString& folder);

    QString FThumbnailPath;
};

// The program-wide manager, made on first use; FreeDocThumbnailManager ends it (cleaning up).
TDocThumbnailManager& DocThumbnailManager();
void FreeDocThumbnailManager();
