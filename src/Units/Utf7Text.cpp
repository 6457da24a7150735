#include "Units/Utf7Text_p.h"

#include "Units/TextEncodings.h"

#include <cerrno>
#include <iconv.h>

namespace Internal {
namespace {

// Runs one conversion to its end; bad input units are replaced by `replace` (which receives
// the input pointer and answers how many bytes it consumed).
template <typename Replace>
QByteArray Convert(const char* to, const char* from, const char* in, size_t inLeft, Replace replace)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw EEncodingError(QStringLiteral("Conversion from %1 to %2 is not available").arg(QLatin1StringView(from), QLatin1StringView(to)));
    QByteArray result;
    char buffer[4096];
    bool closing = false;
    while (true) {
        char* inPtr = const_cast<char*>(in);
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // With no input left, one more call writes the closing sequence of the shift state.
        const size_t r = closing ? ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                 : ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const int error = errno;
        result.append(buffer, outPtr - buffer);
        in = inPtr;
        if (r != size_t(-1)) {
            if (closing)
                break;
            closing = inLeft == 0;
            continue;
        }
        if (error == E2BIG)
            continue;
        const size_t used = replace(in, inLeft, result);
        in += used;
        inLeft -= used;
    }
    ::iconv_close(cd);
    return result;
}

} // namespace

QByteArray EncodeUtf7(const QString& text)
{
    return Convert("UTF-7", "UTF-16LE", reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2,
                   [](const char*, size_t inLeft, QByteArray& out) {
                       out.append('?'); // a lone surrogate
                       return std::min<size_t>(2, inLeft);
                   });
}

QString DecodeUtf7(const QByteArray& bytes)
{
    const QByteArray utf16 = Convert("UTF-16LE", "UTF-7", bytes.constData(), size_t(bytes.size()),
                                     [](const char* in, size_t, QByteArray& out) {
                                         out.append(*in).append('\0');
                                         return size_t(1);
                                     });
    return DecodeText(utf16, CodePage::UTF16LE);
}

} // namespace Internal
