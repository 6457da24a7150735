/*
 * Runs one HTTP or HTTPS request per stream and keeps the whole response in memory so it can be
 * read like a file. Any accessor calls EnsureStarted, which runs Execute once; Execute builds the
 * request, waits in a local event loop bounded by two timers and a size limit, then fills the
 * status, header lines, parsed content type and memory stream. Failures gather into one message
 * and leave as EHttpStreamError. Limits and trusted authorities are process-wide statics that
 * every later request reads. The static text helpers build form bodies, percent-encode and decode,
 * and map status and TLS error codes to names.
 */
#include "SongSelect/HttpStream.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {

// Function-local static shared by every stream; an empty list means the system's authorities stay
// in use.
QList<QSslCertificate>& TrustedCas()
{
    static QList<QSslCertificate> cas;
    return cas;
}

bool StartsWithNoCase(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

} // namespace

// FHasPostData records whether a list was given at all, so an empty list still sends an empty form
// POST rather than a GET.
THttpStream::THttpStream(const QString& url, const QString& proxy, const QStringList* postData, const QString& referrer)
    : FUrl(url), FProxy(proxy), FHasPostData(postData != nullptr), FReferrer(referrer)
{
    if (postData)
        FPostData = *postData;
}

// FHasPostData stays false here, so Execute posts this body only when it is non-empty and sends a
// GET otherwise.
THttpStream::THttpStream(const QString& url, const QString& proxy, const QByteArray& rawPostData, const QString& referrer)
    : FUrl(url), FProxy(proxy), FRawPostData(rawPostData), FReferrer(referrer)
{
}

THttpStream::~THttpStream() = default;

THttpLimits& THttpStream::Limits()
{
    static THttpLimits limits;
    return limits;
}

void THttpStream::SetTrustedCaCertificates(const QList<QSslCertificate>& certificates)
{
    TrustedCas() = certificates;
}

void THttpStream::EnsureStarted()
{
    if (FHasStarted)
        return;
    // The flag is set before Execute, so a request that throws is not retried by later accesses;
    // they see status 0 and an empty body.
    FHasStarted = true;
    Execute();
}

void THttpStream::Execute()
{
    // Clears earlier results first, so a thrown failure leaves the parsed fields and the body
    // empty.
    FContentDispositionFileName.clear();
    FMemStream.Clear();
    FResponseHeaders.clear();

    const QUrl url(FUrl, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    // The address shown in the message leaves out query and user info.
    if (!url.isValid() || host.isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw EHttpStreamError(QStringLiteral("Invalid web address \"%1\"").arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
    // Checked before any connection is made, so no token or password goes out over plain http.
    const bool hasCredentials = !FBearer.isEmpty() || !FAuthorizationUser.isEmpty() || !FAuthorizationPassword.isEmpty();
    if (hasCredentials && scheme != QLatin1String("https"))
        throw EHttpStreamError(QStringLiteral("Refused to send credentials to %1 without encryption (the address must begin with https://)").arg(host));

    // The manager lives only for this call; reply is declared after it and is therefore destroyed
    // first.
    QNetworkAccessManager manager;
    if (FProxy.isEmpty()) {
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    } else {
        QString proxyHost;
        uint16_t proxyPort = 80;
        ParseProxy(FProxy, proxyHost, proxyPort);
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, proxyPort));
    }

    QNetworkRequest request(url);
    // Manual redirects make a 3xx answer come back as its own status instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (scheme == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!TrustedCas().isEmpty())
            tls.setCaCertificates(TrustedCas());
        request.setSslConfiguration(tls);
    }
    request.setRawHeader("User-Agent", "Mozilla/4.*");
    if (!FAccept.isEmpty())
        request.setRawHeader("Accept", FAccept.toUtf8());
    if (!FReferrer.isEmpty())
        request.setRawHeader("Referer", FReferrer.toUtf8());
    // setRawHeader replaces an existing header, so a bearer token set next takes the place of
    // basic credentials.
    if (!FAuthorizationUser.isEmpty() || !FAuthorizationPassword.isEmpty())
        request.setRawHeader("Authorization", "Basic " + (FAuthorizationUser + u':' + FAuthorizationPassword).toUtf8().toBase64());
    if (!FBearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + FBearer.toUtf8());
    // Extra lines come last and can override any header above; a line with no colon, or one
    // starting with a colon, is skipped, and name and value are trimmed.
    for (const QString& line : std::as_const(FAdditionalHeaders)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0)
            continue;
        request.setRawHeader(line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8());
    }

    std::unique_ptr<QNetworkReply> reply;
    // A form list takes precedence over a raw body when both could apply.
    if (FHasPostData) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        reply.reset(manager.post(request, StringsToPostData(FPostData)));
    } else if (!FRawPostData.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, FRawContentType.toUtf8());
        reply.reset(manager.post(request, FRawPostData));
    } else {
        reply.reset(manager.get(request));
    }

    // A copy, so changing the limits during the wait does not affect this request.
    const THttpLimits limits = Limits();
    QString failure;
    QStringList tlsErrors;
    QByteArray body;
    QEventLoop loop;
    QTimer connectTimer;
    QTimer totalTimer;
    connectTimer.setSingleShot(true);
    totalTimer.setSingleShot(true);
    // Only the first reason is kept; abort makes the reply finish, which quits the loop.
    auto abortWith = [&](const QString& reason) {
        if (failure.isEmpty())
            failure = reason;
        reply->abort();
    };
    QObject::connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        abortWith(QStringLiteral("%1 could not be reached within %2 seconds").arg(host).arg(limits.ConnectTimeoutMs / 1000.0));
    });
    QObject::connect(&totalTimer, &QTimer::timeout, &loop, [&] {
        abortWith(QStringLiteral("%1 did not answer within %2 seconds").arg(host).arg(limits.TotalTimeoutMs / 1000.0));
    });
    // Once the request is sent only the total timer still runs.
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &loop, [&] { connectTimer.stop(); });
    // The errors are only collected, never ignored, so the handshake fails and the reason is
    // reported after the loop.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        for (const QSslError& e : errors)
            tlsErrors << e.errorString();
    });
    auto tooLarge = [&] {
        abortWith(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(host).arg(limits.MaxBodyBytes));
    };
    // A declared Content-Length above the bound aborts before any body arrives.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.MaxBodyBytes)
            tooLarge();
    });
    // After a failure further data is dropped; a body that grows past the bound is cleared and the
    // request aborted.
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (!failure.isEmpty())
            return;
        body += reply->readAll();
        if (body.size() > limits.MaxBodyBytes) {
            body.clear();
            tooLarge();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connectTimer.start(limits.ConnectTimeoutMs);
    totalTimer.start(limits.TotalTimeoutMs);
    // A reply already finished would never emit finished again, so the loop would never quit; user
    // input stays blocked while it runs.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    connectTimer.stop();
    totalTimer.stop();

    // TLS errors count only when no time-out or size failure came first.
    if (failure.isEmpty() && !tlsErrors.isEmpty())
        failure = QStringLiteral("The secure connection to %1 was refused: %2").arg(host, tlsErrors.join(QStringLiteral("; ")));
    // No status attribute means no HTTP answer arrived at all; an HTTP error status is not treated
    // as a failure.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failure.isEmpty() && !status.isValid())
        failure = QStringLiteral("The request to %1 failed: %2").arg(host, reply->errorString());
    if (!failure.isEmpty())
        throw EHttpStreamError(failure);

    // Collects data still buffered after finished and checks the bound once more for it.
    body += reply->readAll();
    if (body.size() > limits.MaxBodyBytes)
        throw EHttpStreamError(QStringLiteral("The answer of %1 is larger than %2 bytes").arg(host).arg(limits.MaxBodyBytes));
    // Each header becomes one "Name: value" line, read as Latin-1.
    for (const auto& pair : reply->rawHeaderPairs())
        FResponseHeaders << QString::fromLatin1(pair.first) + QStringLiteral(": ") + QString::fromLatin1(pair.second);
    ParseContentType(FResponseHeaders, FContentType, FContentEncodingCharSet, FContentDispositionFileName);
    FMemStream.WriteBytes(body);
    FMemStream.SetPosition(0);
    // The status is stored last, so it stays 0 whenever Execute throws.
    FStatusCode = status.toUInt();
}

void THttpStream::ParseContentType(const QStringList& headerLines, QString& contentType, QString& charset,
                                   QString& dispositionFileName)
{
    // Lines are read in order and a later matching line overwrites an earlier result.
    for (const QString& line : headerLines) {
        if (StartsWithNoCase(line, QStringLiteral("Content-Disposition:"))) {
            // A Content-Disposition line without "filename=" clears any name found before.
            const qsizetype at = line.indexOf(QStringLiteral("filename="), 0, Qt::CaseInsensitive);
            if (at < 0) {
                dispositionFileName.clear();
                continue;
            }
            // Skips the 9 characters of "filename="; quotes are kept, so filename="a.txt" gives
            // "a.txt" with its quotes.
            QString rest = line.mid(at + 9);
            const qsizetype semi = rest.indexOf(u';');
            dispositionFileName = semi >= 0 ? rest.left(semi) : rest;
        } else if (StartsWithNoCase(line, QStringLiteral("Content-type:"))) {
            // Skips the 13 characters of "Content-type:" and then leading blanks.
            QString rest = line.mid(13);
            while (!rest.isEmpty() && rest.front().isSpace())
                rest.remove(0, 1);
            const qsizetype semi = rest.indexOf(u';');
            contentType = semi >= 0 ? rest.left(semi) : rest;
            charset.clear();
            if (semi < 0)
                continue;
            // Only the first parameter is checked: "text/html; charset=\"utf-8\"" gives type
            // "text/html" and charset "utf-8".
            const QString param = rest.mid(semi + 1).trimmed();
            if (!StartsWithNoCase(param, QStringLiteral("charset=")))
                continue;
            QString value = param.mid(8);
            // Only the first parameter counts; a value ends at the next ";".
            if (value.startsWith(u'"')) {
                value.remove(0, 1);
                const qsizetype quote = value.indexOf(u'"');
                charset = quote >= 0 ? value.left(quote) : value;
            } else {
                const qsizetype end = value.indexOf(u';');
                charset = (end >= 0 ? value.left(end) : value).trimmed();
            }
        }
    }
}

void THttpStream::ParseProxy(const QString& proxy, QString& host, uint16_t& port)
{
    // Splits at the first colon: "proxy:8080" gives host "proxy", port 8080; "proxy:0" or
    // "proxy:x" keeps port 80.
    const qsizetype colon = proxy.indexOf(u':');
    host = colon >= 0 ? proxy.left(colon) : proxy;
    port = 80;
    if (colon < 0)
        return;
    bool ok = false;
    const int value = proxy.mid(colon + 1).toInt(&ok);
    if (ok && value >= 1 && value <= 65535)
        port = uint16_t(value);
}

uint32_t THttpStream::StatusCode()
{
    EnsureStarted();
    return FStatusCode;
}

QString THttpStream::ContentType()
{
    EnsureStarted();
    return FContentType;
}

QString THttpStream::ContentEncodingCharSet()
{
    EnsureStarted();
    return FContentEncodingCharSet;
}

QStringList THttpStream::ResponseHeaders()
{
    EnsureStarted();
    return FResponseHeaders;
}

QString THttpStream::ContentDispositionFileName()
{
    EnsureStarted();
    return FContentDispositionFileName;
}

QByteArray THttpStream::Body()
{
    EnsureStarted();
    return FMemStream.Bytes();
}

int64_t THttpStream::Read(void* buffer, int64_t count)
{
    EnsureStarted();
    return FMemStream.Read(buffer, count);
}

// Writes change only the in-memory copy of the response, after the request has run.
int64_t THttpStream::Write(const void* buffer, int64_t count)
{
    EnsureStarted();
    return FMemStream.Write(buffer, count);
}

int64_t THttpStream::Seek(int64_t offset, TSeekOrigin origin)
{
    EnsureStarted();
    return FMemStream.Seek(offset, origin);
}

int64_t THttpStream::Size()
{
    EnsureStarted();
    return FMemStream.Size();
}

void THttpStream::SetSize(int64_t newSize)
{
    EnsureStarted();
    FMemStream.SetSize(newSize);
}

// Only the first "=" splits a line: ["a=b c", "k=v=w", "x"] gives "a=b%20c&k=v%3Dw&x=".
QByteArray THttpStream::StringsToPostData(const QStringList& lines)
{
    QString result;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += u'&';
        const QString& line = lines[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            result += UrlEncode(line.left(eq)) + u'=' + UrlEncode(line.mid(eq + 1));
        else
            result += UrlEncode(line) + u'=';
    }
    // Latin-1 conversion loses nothing because UrlEncode emits only ASCII.
    return result.toLatin1();
}

QString THttpStream::UrlEncode(const QString& text)
{
    static const QByteArray keep = QByteArrayLiteral("'()*-._|~");
    QString result;
    // Works on UTF-8 bytes: "é" is C3 A9 and becomes "%C3%A9".
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || keep.contains(char(b));
        if (plain)
            result += QLatin1Char(char(b));
        else
            result += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString THttpStream::UrlDecode(const QString& text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Only a "%" followed by two hex digits is decoded; "a%2Fb" gives "a/b", while "%zz" or a
        // trailing "%4" is copied unchanged, and "+" stays "+".
        if (in[i] == '%' && i + 2 < in.size() && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
            out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
            i += 2;
        } else {
            out += in[i];
        }
    }
    // Decoded bytes that are not valid UTF-8 turn into replacement characters.
    return QString::fromUtf8(out);
}

QString THttpStream::HttpStatusText(uint32_t code)
{
    struct TEntry {
        uint32_t Code;
        const char* Text;
    };
    static const TEntry table[] = {
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
        {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
        {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {306, "(reserviert)"}, {307, "Temporary Redirect"},
        {308, "Permanent Redirect"}, {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"},
        {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Time-out"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Request Entity Too Large"},
        {414, "Request-URL Too Long"}, {415, "Unsupported Media Type"}, {416, "Requested range not satisfiable"},
        {417, "Expectation Failed"}, {418, "I\u2019m a teapot"}, {419, "Authentication Timeout"},
        {420, "Policy Not Fulfilled"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
        {424, "Failed Dependency"}, {425, "Unordered Collection"}, {426, "Upgrade Required"},
        {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
        {440, "Login Timeout"}, {444, "No Response (Nginx)"}, {449, "Retry With"},
        {450, "Blocked by Windows Parental Controls"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Time-out"}, {505, "HTTP Version not supported"}, {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"}, {508, "Loop Detected"}, {509, "Bandwidth Limit Exceeded"},
        {510, "Not Extended"}, {511, "Network Authentication Required"}, {520, "Unknown Error"},
        {522, "Origin Connection Time-out"}, {598, "Network read timeout error (Unknown)"},
        {599, "Network connect timeout error (Unknown)"},
    };
    // Linear search over the table; a code not listed gives "Unknown Status Code".
    for (const TEntry& e : table)
        if (e.Code == code)
            return QString::fromUtf8(e.Text);
    return QStringLiteral("Unknown Status Code");
}

QString THttpStream::TlsErrorText(uint32_t code)
{
    static const char* const first[] = {"ERROR_SSL_CONNECTION_CANCELLED_BY_USER", "ERROR_SSL_TIMEOUT",
                                        "ERROR_SSL_UNSUPPORTED_MAC_ALGORITHM"};
    static const char* const alerts[] = {
        "ERROR_SSL_UNEXPECTED_MESSAGE", "ERROR_SSL_BAD_RECORD_MAC", "ERROR_SSL_DECRYPTION_FAILED",
        "ERROR_SSL_RECORD_OVERFLOW", "ERROR_SSL_DECOMPRESSION_FAILURE", "ERROR_SSL_HANDSHAKE_FAILURE",
        "ERROR_SSL_NO_CERTIFICATE", "ERROR_SSL_BAD_CERTIFICATE", "ERROR_SSL_UNSUPPORTED_CERTIFICATE",
        "ERROR_SSL_CERTIFICATE_REVOKED", "ERROR_SSL_CERTIFICATE_EXPIRED", "ERROR_SSL_CERTIFICATE_UNKNOWN",
        "ERROR_SSL_ILLEGAL_PARAMETER", "ERROR_SSL_UNKNOWN_CA", "ERROR_SSL_ACCESS_DENIED", "ERROR_SSL_DECODE_ERROR",
        "ERROR_SSL_DECRYPT_ERROR", "ERROR_SSL_EXPORT_RESTRICTION", "ERROR_SSL_PROTOCOL_VERSION",
        "ERROR_SSL_INSUFFICIENT_SECURITY", "ERROR_SSL_INTERNAL_ERROR", "ERROR_SSL_USER_CANCELED",
        "ERROR_SSL_NO_RENEGOTIATION", "ERROR_SSL_CLOSE_NOTIFY", "ERROR_SSL_UNKNOWN_PROTOCOL_ERROR"};
    // Two contiguous code ranges index the two name arrays by offset from their first code; any
    // other code comes back as its decimal number.
    if (code >= 0x12001 && code <= 0x12003)
        return QString::fromLatin1(first[code - 0x12001]);
    if (code >= 0x12801 && code <= 0x12819)
        return QString::fromLatin1(alerts[code - 0x12801]);
    return QString::number(code);
}
