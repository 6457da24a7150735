// The fake online song service of these tests (fake_service.py under Debian's python3) with a
// certificate authority made for the run by openssl, and a scripted browser that walks its login
// form. Started once for the test program; the client trusts only the run's CA.
#pragma once

#include "SongSelect/HttpStream.h"
#include "SongSelect/SongSelectAPI.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace FakeService {

struct TPorts {
    int Main = 0;       // identity and API, certificate for "localhost" from the run's CA
    int SelfSigned = 0; // a certificate outside the CA
    int Proxy = 0;      // HTTP CONNECT proxy
    int Silent = 0;     // accepts, never answers
};

// Starts the service on first use; a failure to start fails the calling test.
const TPorts& Ports();
QString Base(); // "https://localhost:<main>"
QString CaFolder();

// Control of the fake.
void Reset();
QJsonArray Log();      // what arrived since the last reset
QJsonArray Connects(); // "host:port" of the proxy's CONNECT requests
void PlanNext(const QJsonObject& answer); // status, type, body, headers of the next request
void Set(const QJsonObject& settings);

// Settings pointing at the fake, with its credentials.
TSongSelectSettings Settings();

// Walks the login form as a browser: GET the start page, POST the user's name and password,
// answer the redirect's address. Empty when the fake refused.
QString WalkLogin(const QString& startAddress);

// A login window stand-in: the web view walks the form; the code entry answers Paste; the
// browser wait spins the event loop until the client has its answer.
class TScriptedPrompt : public ISongSelectLoginPrompt {
public:
    bool ShowWebLogin(const QString& startAddress, const QString& redirectPrefix, QString& finalAddress) override;
    bool AskForCode(QString& pastedText) override;
    bool WaitForBrowser(const std::function<bool()>& finished) override;

    QString LastStart;
    QString Paste;
    bool Cancel = false;
    // Changes the redirect's answer before the client sees it (a forged state, for example).
    std::function<QString(const QString&)> Tamper;
};

// The system browser for https addresses (Qt's URL handler): walks the login form and then
// visits the loopback address the login returned to.
class TScriptedBrowser : public QObject {
    Q_OBJECT
public:
    TScriptedBrowser();
    ~TScriptedBrowser() override;
    QString Opened;
    int LoopbackStatus = 0;
public slots:
    void openUrl(const QUrl& url);
};

} // namespace FakeService
