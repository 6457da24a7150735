// The general pasteboard: the system clipboard as a list of typed data, on QClipboard and
// QMimeData. Types are MIME strings ("text/plain", "image/png", "text/uri-list") or the private
// names the program registers. Main thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace Ui {

// The MIME types that stand for the pasteboard's string, PNG and file-list types.
inline const QString PasteboardTypeString = QStringLiteral("text/plain");
inline const QString PasteboardTypePNG = QStringLiteral("image/png");
inline const QString PasteboardTypeFileURLs = QStringLiteral("text/uri-list");

class TPasteboard {
public:
    // The types on the pasteboard, in the order the owner offers them.
    static QStringList Types();
    static bool HasType(const QString& type);
    // The raw bytes of a type; empty when absent or when there are more than maxBytes of them.
    static QByteArray Data(const QString& type, qsizetype maxBytes);
    // The text of the string type (null when there is none).
    static QString Text();
    static QList<QUrl> Urls();

    // Empties the pasteboard; what is written next starts a new content.
    static void Clear();
    // Each adds to what was written since the last Clear: the pasteboard then holds all of it.
    static void WriteText(const QString& text);
    static void WriteData(const QString& type, const QByteArray& data);
    static void WriteUrls(const QList<QUrl>& urls);
};

} // namespace Ui
