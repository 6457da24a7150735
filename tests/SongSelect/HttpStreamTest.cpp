/*
 * Checks THttpStream in two layers: static text helpers (form bodies, URL encoding measured
 * against Python's urllib, status and TLS error names, Content-Type and proxy parsing) and real
 * requests to the FakeService server started once for the run. The request tests call Reset first
 * and then read the server's Log or Connects, so they see exactly the requests and CONNECT tunnels
 * their own streams caused. Time-out tests go through TShortLimits, because THttpStream::Limits()
 * is process-wide state that every later stream would otherwise inherit.
 */
#include "SongSelect/HttpStream.h"

#include "FakeService.h"

#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

using namespace FakeService;

namespace {

// Runs code with python3 -c; args become sys.argv[1:]. Only standard output is returned, decoded
// as UTF-8, so a script that fails prints nothing and the caller gets an empty string.
QString Python(const QString& code, const QStringList& args = {})
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), code} + args);
    // EXPECT, not ASSERT: gtest's fatal assertions need a void function and this one returns the
    // output; a time-out after 20 s records a failure, and whatever output there is still comes
    // back.
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Shortened time-outs for the tests that wait for them; restored afterwards.
struct TShortLimits {
    // Copied as a whole struct before the constructor writes, so the destructor puts back every
    // limit, including ones this helper never touches, even when the test returns early.
    THttpLimits Saved = THttpStream::Limits();
    explicit TShortLimits(int connectMs, int totalMs)
    {
        THttpStream::Limits().ConnectTimeoutMs = connectMs;
        THttpStream::Limits().TotalTimeoutMs = totalMs;
    }
    ~TShortLimits() { THttpStream::Limits() = Saved; }
};

} // namespace

// Each string is split at its first '=' into name and value, both URL-encoded, and the pairs are
// joined with '&'.
TEST(HttpStreamText, FormBodies)
{
    EXPECT_EQ(THttpStream::StringsToPostData({QStringLiteral("grant_type=authorization_code"), QStringLiteral("code=a b")}),
              QByteArray("grant_type=authorization_code&code=a%20b"));
    // No '=' means an empty value, so "abc" becomes "abc="; an empty list yields an empty body,
    // not a lone '='.
    EXPECT_EQ(THttpStream::StringsToPostData({QStringLiteral("abc")}), QByteArray("abc="));
    EXPECT_EQ(THttpStream::StringsToPostData({}), QByteArray());
    // Only the first '=' separates: name "a", value "b=c&d", whose '=' and '&' become %3D and %26
    // so the server still sees one field.
    EXPECT_EQ(THttpStream::StringsToPostData({QStringLiteral("a=b=c&d")}), QByteArray("a=b%3Dc%26d"));
}

TEST(HttpStreamText, UrlEncodeOfEveryAsciiCharacterMatchesPython)
{
    QString all;
    // Characters 1 to 127; NUL is left out.
    for (int c = 1; c < 128; ++c)
        all += QChar(c);
    // Python's quote with the characters the encoder keeps besides letters, digits and "-._~".
    const QString expected = Python(QStringLiteral("import sys, urllib.parse; print(urllib.parse.quote(''.join(map(chr, range(1, 128))), safe=\"'()*|~\"), end='')"));
    ASSERT_FALSE(expected.isEmpty());
    // One mismatch among the 127 characters fails the comparison; an empty Python output was
    // caught by the ASSERT above.
    EXPECT_EQ(THttpStream::UrlEncode(all), expected);
    EXPECT_EQ(THttpStream::UrlEncode(QStringLiteral("a b")), QStringLiteral("a%20b"));
    // Decoding the encoded text must give back every character, so encoder and decoder agree over
    // the whole range.
    EXPECT_EQ(THttpStream::UrlDecode(THttpStream::UrlEncode(all)), all);
    // Malformed escapes survive: "%zz" has no hex digits and the trailing "%4" lacks its second
    // digit, so both are copied as they stand while "%25" becomes '%'.
    EXPECT_EQ(THttpStream::UrlDecode(QStringLiteral("100%25 %zz %4")), QStringLiteral("100% %zz %4"));
    // Decoded bytes are read as UTF-8: the two bytes C3 9F form the single character ß, not two
    // Latin-1 ones.
    EXPECT_EQ(THttpStream::UrlDecode(QStringLiteral("%C3%9F")), QStringLiteral("\u00DF"));
}

TEST(HttpStreamText, StatusAndTlsErrorNames)
{
    struct {
        uint32_t Code;
        const char* Text;
    } const rows[] = {{200, "OK"}, {306, "(reserviert)"}, {418, "I\u2019m a teapot"}, {427, "Unknown Status Code"},
                      {444, "No Response (Nginx)"}, {599, "Network connect timeout error (Unknown)"}, {600, "Unknown Status Code"}};
    // Codes without a name, 427 inside the table's range and 600 past it, give "Unknown Status
    // Code"; 599 shows the 5xx range still has named entries at its end.
    for (const auto& r : rows)
        EXPECT_EQ(THttpStream::HttpStatusText(r.Code), QString::fromUtf8(r.Text)) << r.Code;
    EXPECT_EQ(THttpStream::TlsErrorText(0x12001), QStringLiteral("ERROR_SSL_CONNECTION_CANCELLED_BY_USER"));
    EXPECT_EQ(THttpStream::TlsErrorText(0x12801), QStringLiteral("ERROR_SSL_UNEXPECTED_MESSAGE"));
    EXPECT_EQ(THttpStream::TlsErrorText(0x1280E), QStringLiteral("ERROR_SSL_UNKNOWN_CA"));
    EXPECT_EQ(THttpStream::TlsErrorText(0x12819), QStringLiteral("ERROR_SSL_UNKNOWN_PROTOCOL_ERROR"));
    // A code with no name comes back as its decimal value: 0x1281A = 65536 + 8192 + 2048 + 16 + 10
    // = 75802.
    EXPECT_EQ(THttpStream::TlsErrorText(0x1281A), QStringLiteral("75802"));
}

TEST(HttpStreamText, ContentTypeHeaders)
{
    struct {
        QStringList Lines;
        const char* Type;
        const char* Charset;
    } const rows[] = {
        {{QStringLiteral("Content-Type: application/json; charset=\"UTF-8\"")}, "application/json", "UTF-8"},
        {{QStringLiteral("content-type:text/html;charset=iso-8859-1")}, "text/html", "iso-8859-1"},
        {{QStringLiteral("Content-Type: text/plain; format=flowed; charset=utf-8")}, "text/plain", ""},
        {{QStringLiteral("Content-Type: text/plain; charset=a"), QStringLiteral("Content-Type: application/xml")}, "application/xml", ""},
        {{QStringLiteral("X-Other: 1")}, "", ""},
    };
    for (const auto& r : rows) {
        QString type, charset, file;
        // Header names match without regard to case and the space after the colon is optional;
        // quotes around the charset are removed. A charset after another parameter is not read, as
        // the format=flowed row expects; a second Content-Type line replaces type and charset
        // together, and with no such header both stay empty.
        THttpStream::ParseContentType(r.Lines, type, charset, file);
        EXPECT_EQ(type, QLatin1String(r.Type)) << r.Lines.join(u'|').toStdString();
        EXPECT_EQ(charset, QLatin1String(r.Charset)) << r.Lines.join(u'|').toStdString();
    }
    QString type, charset, file;
    // The filename parameter is found under a name in capitals and kept with its quotes; the size
    // parameter after it is not part of it.
    THttpStream::ParseContentType({QStringLiteral("Content-Disposition: attachment; FILENAME=\"sheet.pdf\"; size=3")}, type, charset, file);
    EXPECT_EQ(file, QStringLiteral("\"sheet.pdf\""));
}

TEST(HttpStreamText, ProxyPorts)
{
    struct {
        const char* Proxy;
        const char* Host;
        uint16_t Port;
    } const rows[] = {{"proxy.example", "proxy.example", 80}, {"proxy.example:abc", "proxy.example", 80},
                      {"proxy.example:3128", "proxy.example", 3128}, {"proxy.example:0", "proxy.example", 80},
                      {"proxy.example:70000", "proxy.example", 80}};
    for (const auto& r : rows) {
        QString host;
        uint16_t port = 0;
        // Text before the colon is the host; a missing, non-numeric, zero or above-65535 port
        // falls back to 80, so "proxy.example:70000" gives 80, not 70000 minus 65536.
        THttpStream::ParseProxy(QLatin1String(r.Proxy), host, port);
        EXPECT_EQ(host, QLatin1String(r.Host)) << r.Proxy;
        EXPECT_EQ(port, r.Port) << r.Proxy;
    }
}

TEST(HttpStreamService, OneRequestForEveryAccessAndTheMethodByBody)
{
    // Reset empties the server's log, so the two entries counted below come from this test alone.
    Reset();
    {
        // A null post-data pointer makes a GET; the request goes out lazily on the first access,
        // which is why a header added after construction still reaches the server.
        THttpStream http(Base() + QStringLiteral("/ss/v2"), QString(), nullptr, QString());
        http.AdditionalHeaders() << QStringLiteral("Ocp-Apim-Subscription-Key: test-subscription-key");
        EXPECT_EQ(http.StatusCode(), 200u);
        // A second access reuses the stored answer: the log below holds one GET, not two.
        EXPECT_EQ(http.StatusCode(), 200u);
        EXPECT_EQ(http.ContentType(), QStringLiteral("application/json"));
        EXPECT_EQ(http.ContentEncodingCharSet(), QStringLiteral("utf-8"));
        EXPECT_EQ(http.Position(), 0);
        char first = 0;
        EXPECT_EQ(http.Read(&first, 1), 1);
        EXPECT_EQ(first, '{');
    }
    const QStringList empty;
    // A pointer to an empty list makes a POST with an empty form body, so the method depends on
    // whether the pointer is null, not on the list's content.
    THttpStream post(Base() + QStringLiteral("/connect/endsession"), QString(), &empty, QString());
    EXPECT_EQ(post.StatusCode(), 200u);
    const QJsonArray log = Log();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0][QLatin1String("method")].toString(), QStringLiteral("GET"));
    EXPECT_EQ(log[1][QLatin1String("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(log[1][QLatin1String("body")].toString(), QString());
    EXPECT_EQ(log[1][QLatin1String("headers")][QLatin1String("Content-Type")].toString(),
              QStringLiteral("application/x-www-form-urlencoded"));
}

TEST(HttpStreamService, HeadersAsTheServerSawThem)
{
    Reset();
    THttpStream http(Base() + QStringLiteral("/ss/v2/rights"), QString(), nullptr, QStringLiteral("https://app.example.org/"));
    http.SetBearer(QStringLiteral("not-a-real-token"));
    http.SetAccept(QStringLiteral("application/json"));
    http.AdditionalHeaders() << QStringLiteral("Ocp-Apim-Subscription-Key: test-subscription-key");
    EXPECT_EQ(http.StatusCode(), 401u); // the fake knows no such token; the status is no failure
    EXPECT_FALSE(http.Body().isEmpty());
    const QJsonObject headers = Log()[0][QLatin1String("headers")].toObject();
    // The User-Agent is set by THttpStream itself; Authorization, Accept and Referer come from the
    // setters and the constructor's last argument.
    EXPECT_EQ(headers[QLatin1String("User-Agent")].toString(), QStringLiteral("Mozilla/4.*"));
    EXPECT_EQ(headers[QLatin1String("Authorization")].toString(), QStringLiteral("Bearer not-a-real-token"));
    EXPECT_EQ(headers[QLatin1String("Ocp-Apim-Subscription-Key")].toString(), QStringLiteral("test-subscription-key"));
    EXPECT_EQ(headers[QLatin1String("Accept")].toString(), QStringLiteral("application/json"));
    EXPECT_EQ(headers[QLatin1String("Referer")].toString(), QStringLiteral("https://app.example.org/"));
}

TEST(HttpStreamService, ThroughTheConnectProxy)
{
    Reset();
    THttpStream http(Base() + QStringLiteral("/ss/v2"), QStringLiteral("127.0.0.1:%1").arg(Ports().Proxy), nullptr, QString());
    http.AdditionalHeaders() << QStringLiteral("Ocp-Apim-Subscription-Key: test-subscription-key");
    EXPECT_EQ(http.StatusCode(), 200u);
    const QJsonArray connects = Connects();
    ASSERT_EQ(connects.size(), 1);
    // The tunnel is asked for by the URL's host name and port, not a resolved address, so the
    // certificate made for localhost still matches through the proxy.
    EXPECT_EQ(connects[0].toString(), QStringLiteral("localhost:%1").arg(Ports().Main));
}

TEST(HttpStreamService, RefusedBeforeAnyRequest)
{
    Reset();
    struct {
        QString Url;
        bool Bearer;
        const char* Reason;
    } const rows[] = {
        {QStringLiteral("https://localhost:%1/ss/v2").arg(Ports().SelfSigned), false, "secure connection"},
        {QStringLiteral("https://127.0.0.1:%1/ss/v2").arg(Ports().Main), false, "secure connection"},
        {QStringLiteral("http://localhost:%1/connect/token").arg(Ports().Main), true, "without encryption"},
        {QStringLiteral("ftp://localhost/x"), false, "Invalid web address"},
    };
    for (const auto& r : rows) {
        THttpStream http(r.Url, QString(), nullptr, QString());
        if (r.Bearer)
            http.SetBearer(QStringLiteral("secret-token"));
        try {
            http.StatusCode();
            ADD_FAILURE() << "no error for " << r.Url.toStdString();
        } catch (const EHttpStreamError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(r.Reason))) << e.Message().toStdString();
            // The message must not echo the token, which is set only on the plain-http row.
            EXPECT_FALSE(e.Message().contains(QLatin1String("secret-token")));
        }
        // After a failure the stream keeps status 0 and returns it without throwing again or
        // reconnecting.
        EXPECT_EQ(http.StatusCode(), 0u) << "a second access does not retry";
    }
    // An empty log shows none of the four rows reached the main server's request handling.
    EXPECT_EQ(Log().size(), 0);
}

TEST(HttpStreamService, SilentServerTimesOutWhileTimersGoOn)
{
    // Connect limit 800 ms, total 1500 ms; the silent port accepts the TCP connection but never
    // completes the TLS handshake, so the connect limit is hit first and appears in the message as
    // 0.8 seconds.
    TShortLimits limits(800, 1500);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // A 50 ms timer on this thread could tick about 16 times in the 800 ms wait, so at least 5
    // ticks show the wait keeps serving the event loop instead of blocking it.
    timer.start(50);
    THttpStream http(QStringLiteral("https://localhost:%1/").arg(Ports().Silent), QString(), nullptr, QString());
    try {
        http.StatusCode();
        ADD_FAILURE() << "a server that never answers gave an answer";
    } catch (const EHttpStreamError& e) {
        // The shortened connect limit ended it (the handshake never finished).
        EXPECT_EQ(e.Message(), QStringLiteral("localhost could not be reached within 0.8 seconds"));
    }
    EXPECT_GE(ticks, 5) << "the main thread's timers went on while the request waited";
}

TEST(HttpStreamService, BodyPastTheBoundFails)
{
    // Limits raised to 15 s and 60 s so that only the body size bound, 16777216 bytes (16 MiB),
    // can end the request for the 100 MiB body.
    TShortLimits limits(15000, 60000);
    THttpStream http(Base() + QStringLiteral("/_test/big"), QString(), nullptr, QString());
    try {
        http.StatusCode();
        ADD_FAILURE() << "a 100 MiB body was taken";
    } catch (const EHttpStreamError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("larger than 16777216 bytes"))) << e.Message().toStdString();
    }
    // Nothing read before the bound was hit is kept in Body.
    EXPECT_EQ(http.Body().size(), 0);
}
