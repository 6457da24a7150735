// PDF documents held in memory: page count, page sizes and pages rendered to pixels (QtPdf).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

class QBuffer;
class QPdfDocument;

namespace Ui {

// One PDF document read from bytes. Damaged or foreign bytes give a document of 0 pages, not an
// error: callers draw nothing for a page that is not there. Main thread only.
class TPdfDocument {
public:
    explicit TPdfDocument(const QByteArray& data);
    ~TPdfDocument();
    TPdfDocument(const TPdfDocument&) = delete;
    TPdfDocument& operator=(const TPdfDocument&) = delete;

    int PageCount() const;
    // The media box of a page (0-based) in points; empty for a page that is not there.
    QSizeF PageSize(int pageIndex) const;
    // The page drawn at the given pixel size on a transparent background; a null image for a
    // page that is not there or a size without pixels.
    QImage Render(int pageIndex, QSize size) const;

private:
    QByteArray FData;
    std::unique_ptr<QBuffer> FBuffer;
    std::unique_ptr<QPdfDocument> FDocument;
};

} // namespace Ui
