#include "Units/IconvText_p.h"

#include "Platform/Rtl/Exceptions.h"

#include <cerrno>
#include <iconv.h>

namespace Internal {
namespace {

// One conversion descriptor for the length of a call.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FCd(::iconv_open(to, from))
    {
        if (FCd == reinterpret_cast<iconv_t>(-1))
            throw EConvertError(QStringLiteral("Character set conversion from %1 to %2 is not available")
                                    .arg(QString::fromLatin1(from), QString::fromLatin1(to)));
    }
    ~TIconv() { ::iconv_close(FCd); }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    // Converts as much as it can; answers the iconv result with errno kept.
    size_t Convert(const char*& in, size_t& inLeft, QByteArray& out)
    {
        char* inPtr = const_cast<char*>(in);
        char buffer[4096];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = ::iconv(FCd, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
        int error = errno;
        out.append(buffer, outPtr - buffer);
        in = inPtr;
        errno = error;
        return r;
    }

private:
    iconv_t FCd;
};

} // namespace

QByteArray IconvEncode(const char* charset, const QString& text)
{
    TIconv cd(charset, "UTF-16LE");
    QByteArray out;
    const char* in = reinterpret_cast<const char*>(text.utf16());
    size_t inLeft = size_t(text.size()) * 2;
    while (inLeft > 0) {
        if (cd.Convert(in, inLeft, out) != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A character the set cannot hold (or a lone surrogate): "?" for its code units.
        const char16_t unit = char16_t(uchar(in[0]) | (uchar(in[1]) << 8));
        const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
        out.append('?');
        in += skip;
        inLeft -= skip;
    }
    const char* none = nullptr;
    size_t zero = 0;
    cd.Convert(none, zero, out); // the closing shift sequence, where the set has one
    return out;
}

QString IconvDecode(const char* charset, const QByteArray& bytes)
{
    TIconv cd("UTF-16LE", charset);
    QByteArray out;
    const char* in = bytes.constData();
    size_t inLeft = size_t(bytes.size());
    while (inLeft > 0) {
        if (cd.Convert(in, inLeft, out) != size_t(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // An undefined byte, or an incomplete sequence at the end: the byte stands for itself.
        const char16_t unit = uchar(*in);
        out.append(char(unit & 0xFF));
        out.append(char(unit >> 8));
        ++in;
        --inLeft;
    }
    return QString(reinterpret_cast<const QChar*>(out.constData()), out.size() / 2);
}

} // namespace Internal
