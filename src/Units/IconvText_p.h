// Private to the storage and INI units: text to and from a character set through iconv.
#pragma once

#include <QByteArray>
#include <QString>

namespace Internal {

// Encodes text in the named iconv character set ("WINDOWS-1252", "UTF-7"); characters the set
// cannot hold become "?". Raises EConvertError when iconv does not know the set.
QByteArray IconvEncode(const char* charset, const QString& text);

// Decodes bytes of the named character set. A byte the set leaves undefined becomes the
// character of the same number (as Windows decodes them), so no byte is silently dropped.
QString IconvDecode(const char* charset, const QByteArray& bytes);

} // namespace Internal
