/*
 * Reads the system clipboard through QClipboard's current QMimeData. Writes collect everything
 * written since the last Clear into one process-wide record, and each write republishes that
 * record as a new QMimeData. Before a write, the record is dropped when the clipboard no longer
 * holds the object last published, so content from another program is never merged into ours.
 * Every access goes through Clipboard(), which yields null when the application is not a
 * QGuiApplication; reads are then empty and writes only collect.
 */
#include "Platform/Ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Ui {
namespace {
// What this program wrote since the last clear. QClipboard takes one QMimeData at a time, so
// each write hands it a new one holding everything written so far.
struct TWritten {
    // Each type appears once, in the order it was first written.
    QList<std::pair<QString, QByteArray>> Formats;
    QString Text;
    bool HasText = false;
    QList<QUrl> Urls;
    const QMimeData* Current = nullptr;   // what we handed to the clipboard last
};

TWritten& Written()
{
    static TWritten written;
    return written;
}

QClipboard* Clipboard()
{
    // With no application, or only a QCoreApplication, there is no clipboard.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

const QMimeData* Current()
{
    QClipboard* c = Clipboard();
    return c ? c->mimeData(QClipboard::Clipboard) : nullptr;
}

void Publish()
{
    QClipboard* c = Clipboard();
    if (!c)
        return;
    TWritten& w = Written();
    // The clipboard takes ownership of this object on setMimeData; Current keeps only its address
    // for the comparison in ForgetWhenReplaced.
    auto* mime = new QMimeData;
    if (!w.Urls.isEmpty())
        mime->setUrls(w.Urls);
    if (w.HasText)
        mime->setText(w.Text);
    for (const auto& [type, data] : w.Formats)
        mime->setData(type, data);
    w.Current = mime;
    c->setMimeData(mime, QClipboard::Clipboard);
}

// Another program's content replaced ours: what we wrote before is gone.
void ForgetWhenReplaced()
{
    TWritten& w = Written();
    // Before the first publish Current is null, so nothing is forgotten.
    if (w.Current && Current() != w.Current)
        w = TWritten();
}
} // namespace

QStringList TPasteboard::Types()
{
    const QMimeData* m = Current();
    return m ? m->formats() : QStringList();
}

bool TPasteboard::HasType(const QString& type)
{
    const QMimeData* m = Current();
    return m && m->hasFormat(type);
}

QByteArray TPasteboard::Data(const QString& type, qsizetype maxBytes)
{
    const QMimeData* m = Current();
    if (!m || !m->hasFormat(type))
        return QByteArray();
    QByteArray data = m->data(type);
    // An oversize type gives the same empty result as an absent one.
    if (data.size() > maxBytes)
        return QByteArray();
    return data;
}

QString TPasteboard::Text()
{
    const QMimeData* m = Current();
    if (!m || !m->hasFormat(PasteboardTypeString))
        return QString();
    return m->text();
}

QList<QUrl> TPasteboard::Urls()
{
    const QMimeData* m = Current();
    return m && m->hasUrls() ? m->urls() : QList<QUrl>();
}

void TPasteboard::Clear()
{
    // The record is reset even without a clipboard, so the next write starts from nothing.
    Written() = TWritten();
    if (QClipboard* c = Clipboard())
        c->clear(QClipboard::Clipboard);
}

void TPasteboard::WriteText(const QString& text)
{
    ForgetWhenReplaced();
    Written().Text = text;
    Written().HasText = true;
    Publish();
}

void TPasteboard::WriteData(const QString& type, const QByteArray& data)
{
    ForgetWhenReplaced();
    auto& formats = Written().Formats;
    // A type written again gets its bytes replaced in place and keeps its position; a new type
    // goes to the end.
    for (auto& f : formats)
        if (f.first == type) {
            f.second = data;
            Publish();
            return;
        }
    formats.append({type, data});
    Publish();
}

void TPasteboard::WriteUrls(const QList<QUrl>& urls)
{
    ForgetWhenReplaced();
    Written().Urls = urls;
    Publish();
}

} // namespace Ui
