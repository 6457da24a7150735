// One HTTP or HTTPS request whose response body reads like a file, and the text helpers of web
// requests: form bodies, percent-encoding, status and TLS error names.
#pragma once

#include "Platform/Rtl/Exceptions.h"
#include "Platform/Rtl/Streams.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// A request that could not be completed: no connection, a refused certificate, a time-out, a
// body past the bound, credentials on a plain connection. The message names host and reason.
QV_DECLARE_EXCEPTION(EHttpStreamError, Exception);

// Limits of every request. Tests shorten the time-outs; nothing else changes them.
struct THttpLimits {
    int ConnectTimeoutMs = 15000;  // until the request is on the wire (TCP, proxy, TLS)
    int TotalTimeoutMs = 60000;    // until the whole response is in
    int64_t MaxBodyBytes = 16 * 1024 * 1024;
};

// The request is sent on the first access of any kind (size, position, read, status, headers) and
// the caller waits for the whole response in a local event loop that leaves out user input: timers,
// sockets and posted work go on, no click or key reaches a handler meanwhile. An HTTP error status
// is no failure: StatusCode holds it and the body what the server sent. A failure of connection,
// proxy, TLS, time-out or size bound raises EHttpStreamError out of that first access; the stream
// then stays "started" with an empty body and later accesses do not retry.
// Redirects are not followed: a 3xx answer is returned like any other status.
// Only https carries credentials (bearer or basic): such a request to an http address is refused
// before anything is sent. Certificates are checked (TLS 1.2 at least, host name verified) and
// their errors are never ignored. Main thread only; one request per object.
class THttpStream : public TStream {
public:
    // postData: "name=value" lines for a form POST (nullptr: GET unless a raw body is set).
    // The list is copied; nothing is sent yet.
    THttpStream(const QString& url, const QString& proxy, const QStringList* postData, const QString& referrer);
    // rawPostData: the request body of a POST; empty means GET.
    THttpStream(const QString& url, const QString& proxy, const QByteArray& rawPostData, const QString& referrer);
    ~THttpStream() override;

    void SetBearer(const QString& token) { FBearer = token; }
    void SetAuthorizationUser(const QString& user) { FAuthorizationUser = user; }
    void SetAuthorizationPassword(const QString& password) { FAuthorizationPassword = password; }
    void SetAccept(const QString& accept) { FAccept = accept; }
    // Content type of a raw body; form posts are always "application/x-www-form-urlencoded".
    void SetRawContentType(const QString& contentType) { FRawContentType = contentType; }
    // Extra request header lines ("Name: value"), sent as they are.
    QStringList& AdditionalHeaders() { return FAdditionalHeaders; }

    uint32_t StatusCode();
    QString ContentType();
    QString ContentEncodingCharSet();
    QStringList ResponseHeaders();
    QString ContentDispositionFileName();
    // The whole body (after the request).
    QByteArray Body();

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t newSize) override;

    // "application/x-www-form-urlencoded" body of "name=value" lines (a line without "=" gives
    // its encoded text and "=").
    static QByteArray StringsToPostData(const QStringList& lines);
    // Every byte of the text's UTF-8 form outside letters, digits and ' ( ) * - . _ | ~ as "%XX"
    // (upper-case hexadecimal); a blank is %20.
    static QString UrlEncode(const QString& text);
    // "%XX" to its byte; everything else copied. The bytes are read as UTF-8.
    static QString UrlDecode(const QString& text);
    static QString HttpStatusText(uint32_t statusCode);
    static QString TlsErrorText(uint32_t errorCode);
    // Proxy "host[:port]": the port when it is an integer from 1 to 65535, otherwise 80.
    static void ParseProxy(const QString& proxy, QString& host, uint16_t& port);
    // The response header lines' media type and charset (see the reading rules in the .cpp).
    static void ParseContentType(const QStringList& headerLines, QString& contentType, QString& charset,
                                 QString& dispositionFileName);

    static THttpLimits& Limits();
    // Certificate authorities trusted instead of the system's (tests: the CA made for the run).
    // An empty list goes back to the system's.
    static void SetTrustedCaCertificates(const QList<QSslCertificate>& certificates);

private:
    void EnsureStarted();
    void Execute();

    QString FUrl;
    QString FProxy;
    bool FHasPostData = false;
    QStringList FPostData;
    QByteArray FRawPostData;
    QString FRawContentType = QStringLiteral("application/x-www-form-urlencoded");
    QString FReferrer;
    QString FAccept;
    QString FBearer;
    QString FAuthorizationUser;
    QString FAuthorizationPassword;
    QStringList FAdditionalHeaders;

    bool FHasStarted = false;
    TMemoryStream FMemStream;
    QStringList FResponseHeaders;
    uint32_t FStatusCode = 0;
    QString FContentType;
    QString FContentEncodingCharSet;
    QString FContentDispositionFileName;
};
