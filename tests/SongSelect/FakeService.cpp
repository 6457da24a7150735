/*
 * Runs a Python fake of the web service in a child process, started on first need and stopped by a
 * global test environment after all tests. Ports() makes a CA, a server certificate signed by it
 * and a self-signed certificate with openssl in a temporary folder. It then trusts that CA for
 * THttpStream, starts the script and reads its first output line as JSON giving the ports. The
 * control helpers send requests to /_test/ paths to reset the service, read its logs, plan its
 * next answer or change its settings. TScriptedPrompt and TScriptedBrowser act out a login by
 * fetching the login page, posting the form with fixed credentials and following the redirect.
 */
#include "FakeService.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QTimer>
#include <gtest/gtest.h>

namespace FakeService {

namespace {

// All state of the single fake service process. Folder holds the certificates and is openssl's
// working folder, and Ports holds what the script reports when it starts.
struct TService {
    QTemporaryDir Folder;
    QProcess Process;
    TPorts Ports;
    bool Started = false;
};

// Null until the first Ports() call. After that, every test in the run shares it until the
// environment's TearDown deletes it.
TService* GService = nullptr;

bool Run(const QString& program, const QStringList& args, const QString& folder)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// The run's CA, a server certificate from it for "localhost" only, and a self-signed one.
bool MakeCertificates(const QString& dir)
{
    const QString ossl = QStringLiteral("openssl");
    // EC keys on the P-256 curve. -nodes writes the private keys unencrypted, so openssl asks for
    // no passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The extension file must exist before the signing step reads it through -extfile. It limits
    // the server certificate to serverAuth for localhost.
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n");
    ext.close();
    // The steps run in order and stop at the first failure. The CA comes first because the server
    // request is signed with it, and the self-signed certificate depends on neither.
    return Run(ossl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                   + QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Quenvaro Test CA"),
                                 QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                 QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
               dir)
        && Run(ossl, QStringList{QStringLiteral("req")} + ec
                   + QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=localhost")},
               dir)
        && Run(ossl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                      QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                      QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                      QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
               dir)
        && Run(ossl, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec
                   + QStringList{QStringLiteral("-keyout"), QStringLiteral("self.key"), QStringLiteral("-out"), QStringLiteral("self.pem"),
                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=DNS:localhost")},
               dir);
}

class TEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Closing the script's input asks it to stop. After 5 seconds it is killed and waited for
        // again. The trusted CA list is then emptied so later streams don't rely on the run's CA,
        // and deleting GService removes the temporary folder.
        if (!GService)
            return;
        GService->Process.closeWriteChannel();
        if (!GService->Process.waitForFinished(5000))
            GService->Process.kill();
        GService->Process.waitForFinished(5000);
        THttpStream::SetTrustedCaCertificates({});
        delete GService;
        GService = nullptr;
    }
};

// Registered during static initialization. gtest takes ownership of the environment and runs its
// TearDown after all tests.
[[maybe_unused]] ::testing::Environment* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TEnvironment);

QByteArray Control(const QString& path, const QByteArray& body = QByteArray())
{
    // Sends the body to the fake service's control path with a JSON content type. A status other
    // than 200 is a non-fatal failure naming the path, and the body is returned either way.
    THttpStream http(Base() + path, QString(), body, QString());
    http.SetRawContentType(QStringLiteral("application/json"));
    EXPECT_EQ(http.StatusCode(), 200u) << path.toStdString();
    return http.Body();
}

} // namespace

const TPorts& Ports()
{
    // The first call does all the set-up. Later calls return the stored ports without trying
    // again, even after a failed start.
    if (GService)
        return GService->Ports;
    GService = new TService;
    const QString dir = GService->Folder.path();
    // On failure the ports are returned without any values read, and no service is started.
    if (!MakeCertificates(dir))
        return GService->Ports;
    // Trusting the run's CA before any request lets connections to the main port verify. The
    // self-signed port's certificate is not from this CA.
    THttpStream::SetTrustedCaCertificates(QSslCertificate::fromPath(dir + QStringLiteral("/ca.pem")));
    // The script gets the certificate folder and the test data folder as arguments.
    GService->Process.start(QStringLiteral("/usr/bin/python3"),
                            {QStringLiteral(QV_SOURCE_DIR "/tests/SongSelect/fake_service.py"), dir,
                             QStringLiteral(QV_TEST_DATA "/songselect")});
    // Waits 10 seconds for the process to start and 20 seconds for its first output.
    if (!GService->Process.waitForStarted(10000) || !GService->Process.waitForReadyRead(20000)) {
        ADD_FAILURE() << "the fake service did not start: " << GService->Process.readAllStandardError().toStdString();
        return GService->Ports;
    }
    // The first output line must be a JSON object, and a missing key reads as 0.
    const QJsonObject ports = QJsonDocument::fromJson(GService->Process.readLine()).object();
    GService->Ports.Main = ports.value(QLatin1String("main")).toInt();
    GService->Ports.SelfSigned = ports.value(QLatin1String("self")).toInt();
    GService->Ports.Proxy = ports.value(QLatin1String("proxy")).toInt();
    GService->Ports.Silent = ports.value(QLatin1String("silent")).toInt();
    return GService->Ports;
}

QString Base()
{
    return QStringLiteral("https://localhost:%1").arg(Ports().Main);
}

QString CaFolder()
{
    // Called for its effect of creating GService before the folder is read.
    Ports();
    return GService->Folder.path();
}

void Reset()
{
    Control(QStringLiteral("/_test/reset"));
}

QJsonArray Log()
{
    // Log and Connects read two keys of the same reply, each with its own request.
    return QJsonDocument::fromJson(Control(QStringLiteral("/_test/log"))).object().value(QLatin1String("log")).toArray();
}

QJsonArray Connects()
{
    return QJsonDocument::fromJson(Control(QStringLiteral("/_test/log"))).object().value(QLatin1String("connects")).toArray();
}

void PlanNext(const QJsonObject& answer)
{
    Control(QStringLiteral("/_test/next"), QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

void Set(const QJsonObject& settings)
{
    Control(QStringLiteral("/_test/set"), QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

// The identity and API addresses both point at the fake service. The two redirect addresses get no
// request here, because ShowWebLogin only compares the result against a prefix.
TSongSelectSettings Settings()
{
    TSongSelectSettings s;
    s.IdentityAddress = Base();
    s.ApiAddress = Base();
    s.LoginRedirectAddress = QStringLiteral("https://app.example.org/songselect/auth-success");
    s.LogoutRedirectAddress = QStringLiteral("https://app.example.org/songselect/logout-success");
    s.ClientID = QStringLiteral("quenvaro-test-client");
    s.ClientSecret = QStringLiteral("test-client-secret");
    s.SubscriptionKey = QStringLiteral("test-subscription-key");
    return s;
}

QString WalkLogin(const QString& startAddress)
{
    // Fetches the start page, takes the hex transaction value from its form, posts it with fixed
    // credentials and returns the Location of the 302 answer. Any step that fails gives an empty
    // string.
    THttpStream page(startAddress, QString(), nullptr, QString());
    if (page.StatusCode() != 200)
        return QString();
    const auto match = QRegularExpression(QStringLiteral("name=\"tx\" value=\"([0-9a-f]+)\"")).match(QString::fromUtf8(page.Body()));
    if (!match.hasMatch())
        return QString();
    const QStringList form{QStringLiteral("tx=") + match.captured(1), QStringLiteral("username=singer"), QStringLiteral("password=hymn")};
    THttpStream post(Base() + QStringLiteral("/connect/authorize"), QString(), &form, QString());
    if (post.StatusCode() != 302)
        return QString();
    // mid(9) drops the nine characters of "Location:", in whatever case, before trimming.
    for (const QString& line : post.ResponseHeaders())
        if (line.startsWith(QLatin1String("Location:"), Qt::CaseInsensitive))
            return line.mid(9).trimmed();
    return QString();
}

bool TScriptedPrompt::ShowWebLogin(const QString& startAddress, const QString& redirectPrefix, QString& finalAddress)
{
    // Recorded before the Cancel check, so a cancelled login still shows where it started.
    LastStart = startAddress;
    if (Cancel)
        return false;
    // A logout address is only fetched. It succeeds without touching finalAddress.
    if (startAddress.contains(QLatin1String("/connect/endsession"))) {
        THttpStream page(startAddress, QString(), nullptr, QString());
        page.StatusCode();
        return true;
    }
    finalAddress = WalkLogin(startAddress);
    // Tamper can change the redirect, to test how the caller handles a wrong one.
    if (Tamper)
        finalAddress = Tamper(finalAddress);
    return finalAddress.startsWith(redirectPrefix);
}

bool TScriptedPrompt::AskForCode(QString& pastedText)
{
    // Paste is handed out even when cancelling; only the return value tells the caller to stop.
    pastedText = Paste;
    return !Cancel;
}

bool TScriptedPrompt::WaitForBrowser(const std::function<bool()>& finished)
{
    QElapsedTimer clock;
    clock.start();
    // Runs the event loop in steps of up to 50 ms, for at most 20 seconds, so deferred work such
    // as TScriptedBrowser's timer can run. The result is a fresh check of finished.
    while (!finished() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return finished();
}

TScriptedBrowser::TScriptedBrowser()
{
    // While this object lives, QDesktopServices sends https addresses to its openUrl slot instead
    // of a browser. The destructor removes the handler.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

TScriptedBrowser::~TScriptedBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TScriptedBrowser::openUrl(const QUrl& url)
{
    // Stored fully encoded and read again when the deferred step runs.
    Opened = url.toString(QUrl::FullyEncoded);
    // A browser answers later, not inside the call that opened it.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop after openUrl has returned.
        const QString back = WalkLogin(Opened);
        // Only a loopback answer comes back to the program; another page stays in the browser.
        if (!back.startsWith(QLatin1String("http://127.0.0.1:")))
            return;
        // The loopback address is fetched as a browser would fetch it, and its status is kept for
        // the test to check.
        THttpStream loopback(back, QString(), nullptr, QString());
        LoopbackStatus = int(loopback.StatusCode());
    });
}

} // namespace FakeService
