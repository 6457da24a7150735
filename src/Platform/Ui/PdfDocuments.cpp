/*
 * Wraps a QPdfDocument that reads through a QBuffer over the object's own copy of the bytes. Each
 * query checks the load status first, so a document that failed to load reports 0 pages and
 * refuses every page index.
 */
#include "Platform/Ui/PdfDocuments.h"

#include <QBuffer>
#include <QPdfDocument>

namespace Ui {

TPdfDocument::TPdfDocument(const QByteArray& data) : FData(data)
{
    FBuffer = std::make_unique<QBuffer>(&FData);
    FBuffer->open(QIODevice::ReadOnly);
    FDocument = std::make_unique<QPdfDocument>();
    // A whole buffer is read at once; the document is ready (or failed) when load returns.
    FDocument->load(FBuffer.get());
}

TPdfDocument::~TPdfDocument()
{
    FDocument->close();
    FDocument.reset();
}

int TPdfDocument::PageCount() const
{
    return FDocument->status() == QPdfDocument::Status::Ready ? FDocument->pageCount() : 0;
}

QSizeF TPdfDocument::PageSize(int pageIndex) const
{
    // Through PageCount, every index is out of range for a document that is not Ready.
    if (pageIndex < 0 || pageIndex >= PageCount())
        return {};
    return FDocument->pagePointSize(pageIndex);
}

QImage TPdfDocument::Render(int pageIndex, QSize size) const
{
    if (pageIndex < 0 || pageIndex >= PageCount() || size.isEmpty())
        return {};
    return FDocument->render(pageIndex, size);
}

} // namespace Ui
