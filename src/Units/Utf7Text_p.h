// Private to the INI files: text to and from UTF-7 (Windows code page 65000) through iconv,
// which knows UTF-7 by name only.
#pragma once

#include <QByteArray>
#include <QString>

namespace Internal {

// The UTF-7 form of a text, closed (a base64 run ends with "-" where needed).
QByteArray EncodeUtf7(const QString& text);
// A UTF-7 text; a byte that is no valid UTF-7 stands for itself.
QString DecodeUtf7(const QByteArray& bytes);

} // namespace Internal
