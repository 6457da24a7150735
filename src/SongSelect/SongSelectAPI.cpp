/*
 * Implements the client of the online song service. Settings come from an INI object and a secrets
 * file, the login state is loaded from and saved to an owner-only file, and one global pointer
 * exposes the program's client. Login builds an authorization address with a random verifier,
 * challenge and state. It takes the redirect from an embedded view, a one-shot loopback listener
 * or a pasted address, checks the state and exchanges the code for tokens stored in a fresh
 * config. API requests refresh an expired token first, add the subscription key and bearer, and
 * keep song lookups in per-client caches.
 */
#include "SongSelect/SongSelectAPI.h"

#include "Compat/Dialogs/MessageDlg.h"
#include "Core/SecretsFile.h"
#include "Core/SettingsFiles.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/DesktopServices.h"
#include "SongSelect/AutomatedReporting.h"
#include "SongSelect/HttpStream.h"
#include "Units/IniFiles.h"
#include "Units/ObjectFiles.h"
#include "Units/TextUtils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

namespace {

// Set by SetSongSelectAPI; the destructor clears it only when it still points at the client being
// freed.
TSongSelectAPI* GSongSelectAPI = nullptr;

const QString LoginBeforeAccessing = QStringLiteral("Please log in so you can access CCLI\u00AE services.");

QString Trimmed(const QString& address)
{
    QString a = address.trimmed();
    while (a.endsWith(u'/'))
        a.chop(1);
    return a;
}

// A loopback address of the system-browser login: "http://127.0.0.1…", "http://[::1]…" or
// "http://localhost…".
bool IsLoopbackRedirect(const QString& address)
{
    const QUrl url(address);
    // Only plain http counts; an https redirect makes a system-browser login fall back to pasting
    // the answer.
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    // Among names only "localhost" is accepted: a host name is no literal address, so QHostAddress
    // of it is not loopback.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

// The code and state of a redirect address ("…?code=…&state=…" or its query alone).
void ReadRedirect(const QString& address, QString& code, QString& state, QString& error)
{
    // Drops everything up to the first '?' and from '#' on, so a full address, the request target
    // "/cb?code=…" from the loopback listener or a bare query all parse alike.
    QString query = address.trimmed();
    const qsizetype q = query.indexOf(u'?');
    if (q >= 0)
        query = query.mid(q + 1);
    const qsizetype hash = query.indexOf(u'#');
    if (hash >= 0)
        query = query.left(hash);
    const QUrlQuery parsed(query);
    // Absent keys give empty texts; CompleteLogin treats an empty error as none and an empty code
    // as a failure.
    code = parsed.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    state = parsed.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    error = parsed.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
}

// A random text of letters and digits (the verifier's alphabet), from the system's
// cryptographic source; bytes are taken modulo 62.
QString RandomAlphanumeric(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString result;
    result.reserve(length);
    for (int i = 0; i < length; ++i)
        result += QLatin1Char(alphabet[(QRandomGenerator::system()->generate() & 0xFF) % 62]);
    return result;
}

// Indexed by int(TChordStyle), so the order must follow the enum; the text is sent as the style
// query value.
const char* const StyleNames[] = {"Standard", "Number", "DoReMiFixed", "DoReMiMovable"};

} // namespace

TSongSelectAPI* SongSelectAPI()
{
    return GSongSelectAPI;
}

void SetSongSelectAPI(TSongSelectAPI* api)
{
    // Only stores the pointer; the caller keeps the client alive, for example through the
    // unique_ptr from CreateProgramSongSelectAPI.
    GSongSelectAPI = api;
}

std::unique_ptr<TSongSelectAPI> CreateProgramSongSelectAPI(TCustomIniFile& ini, const QString& secretsFileName,
                                                           const QString& settingsFolder)
{
    TSongSelectSettings settings;
    settings.Load(ini, secretsFileName);
    auto api = std::make_unique<TSongSelectAPI>(settings);
    // Adds a slash only when missing, so "/home/u/cfg" and "/home/u/cfg/" both give
    // "/home/u/cfg/SongSelect.cfg".
    const QString folder = settingsFolder.endsWith(u'/') ? settingsFolder : settingsFolder + u'/';
    // LoadConfig remembers this path; SaveConfig and later LoadConfig(QString()) calls reuse it.
    api->LoadConfig(folder + QStringLiteral("SongSelect.cfg"));
    api->AutomatedReporting().LoadFromFile(folder + QStringLiteral("CCLIAutomatedReporting.QVCCLIReport"));
    return api;
}

// ---------------------------------------------------------------------------------------------
// Configuration

void TSongSelectConfig::DeclareProperties(TPropertyList& p)
{
    using C = TSongSelectConfig;
    p.String("oauth_token", &C::oauth_token);
    p.String("oauth_token_secret", &C::oauth_token_secret);
    p.String("User", &C::User);
    p.String("Password", &C::Password).Stored(false);
    p.String("CCLI", &C::CCLI);
    p.String("Organization", &C::Organization);
    p.Boolean("SortAlphabetically", &C::SortAlphabetically).Default(0);
    p.String("oauth2_access_token", &C::oauth2_access_token);
    // Declared as a date-time float in days; the default 0 lies in the past, so CheckGetNewTokens
    // asks for a refresh.
    p.Float("oauth2_access_token_expiry", &C::oauth2_access_token_expiry, &C::oauth2_access_token_expiry, TFloatType::ftDateTime);
    p.String("oauth2_refresh_token", &C::oauth2_refresh_token);
    p.String("oauth2_id_token", &C::oauth2_id_token);
    p.Boolean("AutomatedReportingAskBeforeUpload", &C::AutomatedReportingAskBeforeUpload).Default(0);
    p.Boolean("AutomatedReportingShowInfoAboutMissingSongNumber", &C::AutomatedReportingShowInfoAboutMissingSongNumber).Default(0);
}

void TSongSelectConfig::Assign(const TPersistent* source)
{
    // Copies each field by hand; a new field must be added here as well as in DeclareProperties,
    // or StoreTokenResponse, which clones the config through Assign, drops it.
    if (auto* o = dynamic_cast<const TSongSelectConfig*>(source)) {
        oauth_token = o->oauth_token;
        oauth_token_secret = o->oauth_token_secret;
        User = o->User;
        Password = o->Password;
        CCLI = o->CCLI;
        Organization = o->Organization;
        SortAlphabetically = o->SortAlphabetically;
        oauth2_access_token = o->oauth2_access_token;
        oauth2_access_token_expiry = o->oauth2_access_token_expiry;
        oauth2_refresh_token = o->oauth2_refresh_token;
        oauth2_id_token = o->oauth2_id_token;
        AutomatedReportingAskBeforeUpload = o->AutomatedReportingAskBeforeUpload;
        AutomatedReportingShowInfoAboutMissingSongNumber = o->AutomatedReportingShowInfoAboutMissingSongNumber;
        return;
    }
    TPersistent::Assign(source);
}

void TSongSelectSettings::Load(TCustomIniFile& ini, const QString& secretsFileName)
{
    const QString s = SectionName();
    IdentityAddress = ini.ReadString(s, QStringLiteral("IdentityAddress"), QString());
    ApiAddress = ini.ReadString(s, QStringLiteral("ApiAddress"), QString());
    LoginRedirectAddress = ini.ReadString(s, QStringLiteral("LoginRedirectAddress"), QString());
    LogoutRedirectAddress = ini.ReadString(s, QStringLiteral("LogoutRedirectAddress"), QString());
    ReportingSiteAddress = ini.ReadString(s, QStringLiteral("ReportingSiteAddress"), QString());
    TermsAddress = ini.ReadString(s, QStringLiteral("TermsAddress"), QString());
    // The indexes 0, 1 and 2 take the values in the order the keys are listed.
    const TSecretValues secrets = ReadSecretsSection(
        secretsFileName, s, {QStringLiteral("ClientID"), QStringLiteral("ClientSecret"), QStringLiteral("SubscriptionKey")});
    ClientID = secrets[0].second;
    ClientSecret = secrets[1].second;
    SubscriptionKey = secrets[2].second;
}

void TSongSelectSettings::Save(TCustomIniFile& ini, const QString& secretsFileName) const
{
    const QString s = SectionName();
    ini.WriteString(s, QStringLiteral("IdentityAddress"), IdentityAddress);
    ini.WriteString(s, QStringLiteral("ApiAddress"), ApiAddress);
    ini.WriteString(s, QStringLiteral("LoginRedirectAddress"), LoginRedirectAddress);
    ini.WriteString(s, QStringLiteral("LogoutRedirectAddress"), LogoutRedirectAddress);
    ini.WriteString(s, QStringLiteral("ReportingSiteAddress"), ReportingSiteAddress);
    ini.WriteString(s, QStringLiteral("TermsAddress"), TermsAddress);
    WriteSecretsSection(secretsFileName, s,
                        {{QStringLiteral("ClientID"), ClientID},
                         {QStringLiteral("ClientSecret"), ClientSecret},
                         {QStringLiteral("SubscriptionKey"), SubscriptionKey}});
}

// ---------------------------------------------------------------------------------------------
// Client

TSongSelectAPI::TSongSelectAPI(const TSongSelectSettings& settings)
    : FSettings(settings), FConfig(std::make_unique<TSongSelectConfig>()),
      FAutomatedReporting(std::make_unique<TAutomatedReporting>(this))
{
    // Only these two get trailing slashes removed, since "/connect/…" and "/ss/v2…" are appended
    // to them; the redirect addresses are used as configured.
    FSettings.IdentityAddress = Trimmed(FSettings.IdentityAddress);
    FSettings.ApiAddress = Trimmed(FSettings.ApiAddress);
}

TSongSelectAPI::~TSongSelectAPI()
{
    // Saving can raise, and the exception must not leave the destructor, so it is only logged.
    try {
        SaveConfig();
    } catch (const Exception& e) {
        LogLine(QStringLiteral("SongSelect: the login state could not be saved: ") + e.Message());
    }
    // Freed explicitly after the save, while every other member of the client it was given still
    // exists.
    FAutomatedReporting.reset();
    if (GSongSelectAPI == this)
        GSongSelectAPI = nullptr;
}

TDateTime TSongSelectAPI::CurrentDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Local time as days: epoch milliseconds plus the UTC offset, divided by 86400000 ms per day,
    // plus 25569, the day number of the Unix epoch on this scale. One day after the epoch at
    // offset 0 gives 86400000 / 86400000 + 25569 = 25570.
    return double(now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000) / 86400000.0 + 25569.0;
}

TDateTime TSongSelectAPI::Now() const
{
    // A clock from SetClock replaces the system clock for token expiry.
    return FClock ? FClock() : CurrentDateTime();
}

void TSongSelectAPI::RequireSettings(bool identity, bool api) const
{
    // Collects every missing name before raising, so one message lists them all, e.g. "ClientID,
    // SubscriptionKey".
    QStringList missing;
    if (identity) {
        if (FSettings.IdentityAddress.isEmpty())
            missing << QStringLiteral("IdentityAddress");
        if (FSettings.LoginRedirectAddress.isEmpty())
            missing << QStringLiteral("LoginRedirectAddress");
        if (FSettings.ClientID.isEmpty())
            missing << QStringLiteral("ClientID");
        if (FSettings.ClientSecret.isEmpty())
            missing << QStringLiteral("ClientSecret");
    }
    if (api) {
        if (FSettings.ApiAddress.isEmpty())
            missing << QStringLiteral("ApiAddress");
        if (FSettings.SubscriptionKey.isEmpty())
            missing << QStringLiteral("SubscriptionKey");
    }
    if (!missing.isEmpty())
        throw ESongSelectException(
            QStringLiteral("The online song service is not set up: %1 missing in the section \"SongSelect\" of "
                           "\"Quenvaro.ini\" or of \"RemoteSecrets.ini\".")
                .arg(missing.join(QStringLiteral(", "))));
}

void TSongSelectAPI::LoadConfig(const QString& fileName)
{
    // An empty name re-reads the remembered file, so token calls work on the file's current
    // content.
    if (!fileName.isEmpty())
        FConfigFileName = fileName;
    // No name or no file leaves the current state untouched, including tokens held only in memory.
    if (FConfigFileName.isEmpty() || !QFile::exists(FConfigFileName))
        return;
    // Reading into a fresh object keeps the current state until the whole file was read.
    auto fresh = std::make_unique<TSongSelectConfig>();
    try {
        LoadPersistentFromFile(fresh.get(), FConfigFileName);
    } catch (const Exception& e) {
        // Keep what cannot be read for a look by hand, and go on logged out.
        const QString kept = FConfigFileName + QStringLiteral(".damaged");
        // An older ".damaged" copy is removed first, since QFile::rename does not overwrite an
        // existing file.
        QFile::remove(kept);
        QFile::rename(FConfigFileName, kept);
        // The failed read also logs the client out in memory, not only on disk.
        FConfig = std::make_unique<TSongSelectConfig>();
        MessageDlg(QStringLiteral("The online song service's login state could not be read and was kept as \"%1\"; "
                                  "please log in again.\n%2")
                       .arg(kept, e.Message()),
                   mtError, mbOK, 0);
        return;
    }
    FConfig = std::move(fresh);
}

void TSongSelectAPI::SaveConfig()
{
    if (FConfigFileName.isEmpty())
        return;
    // Tokens are secrets: the file is owner-only whatever the folder's defaults are.
    PrepareOwnerOnlyFile(FConfigFileName);
    QFile::setPermissions(FConfigFileName, QFile::ReadOwner | QFile::WriteOwner);
    SavePersistentToFile(FConfig.get(), FConfigFileName, false);
}

bool TSongSelectAPI::IsLoggedIn() const
{
    // Both tokens must be present; an expired access token still counts, since the refresh token
    // renews it on the next request.
    return !FConfig->oauth2_access_token.isEmpty() && !FConfig->oauth2_refresh_token.isEmpty();
}

QString TSongSelectAPI::MakeCodeVerifier()
{
    return RandomAlphanumeric(44);
}

QString TSongSelectAPI::CodeChallenge(const QString& verifier)
{
    // SHA-256 of the verifier's UTF-8 bytes, base64url without '=' padding; the 32-byte digest
    // always gives 43 characters.
    const QByteArray digest = QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

void TSongSelectAPI::SetCodeVerifier(const QString& verifier)
{
    // Setting both together means a fixed verifier also yields the matching challenge in the
    // authorization address.
    FCode_Verifier = verifier;
    FCode_Challenge = CodeChallenge(verifier);
}

QString TSongSelectAPI::QueryEncode(const QString& text)
{
    // Keeps only letters, digits and "-._~"; "openid offline_access" becomes
    // "openid%20offline_access".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString TSongSelectAPI::LoginRedirect() const
{
    return FSettings.LoginRedirectAddress.trimmed();
}

void TSongSelectAPI::LogIn(bool useSystemBrowser)
{
    RequireSettings(true, false);
    // All three ways of receiving the answer go through the prompt, so a missing one is refused
    // before anything is generated or opened.
    if (!FPrompt)
        throw ESongSelectException(QStringLiteral("The login needs a window that is not there."));
    // A fresh verifier and state for each attempt; CompleteLogin compares the answer's state with
    // FState and clears it after one use.
    SetCodeVerifier(MakeCodeVerifier());
    FState = RandomAlphanumeric(32);

    // A loopback redirect (RFC 8252) receives the answer of the system browser itself: one
    // request on 127.0.0.1 at a free port, then the listener is closed.
    const bool loopback = useSystemBrowser && IsLoopbackRedirect(LoginRedirect());
    // The listener exists only during this call, so the browser's redirect must arrive before
    // LogIn returns.
    QTcpServer listener;
    QString redirect = LoginRedirect();
    if (loopback) {
        // Port 0 lets the system choose a free port, which then replaces the configured one.
        if (!listener.listen(QHostAddress::LocalHost, 0))
            throw ESongSelectException(QStringLiteral("The login could not listen on 127.0.0.1: %1").arg(listener.errorString()));
        QUrl url(LoginRedirect());
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(listener.serverPort());
        redirect = url.toString();
    }
    // The token request must repeat the exact redirect_uri sent here, and a loopback port differs
    // on each login.
    FRedirectUsed = redirect;
    auto param = [](const char* name, const QString& value) {
        return QueryEncode(QString::fromLatin1(name)) + u'=' + QueryEncode(value);
    };
    FAuthorizationAddress = FSettings.IdentityAddress + QStringLiteral("/connect/authorize?")
        + QStringList{param("response_type", QStringLiteral("code")), param("client_id", FSettings.ClientID),
                      param("scope", QStringLiteral("openid cclipartnerapi.read offline_access")),
                      param("redirect_uri", redirect), param("code_challenge", FCode_Challenge),
                      param("code_challenge_method", QStringLiteral("S256")), param("state", FState)}
              .join(u'&');

    QString answer;
    if (!useSystemBrowser) {
        // Embedded view: the first address starting with the redirect is the answer; a cancel
        // returns quietly without tokens.
        if (!FPrompt->ShowWebLogin(FAuthorizationAddress, redirect, answer))
            return;
    } else if (loopback) {
        QByteArray request;
        bool done = false;
        // Handles the first connection only; accepting is paused after it, so later connections
        // are not accepted.
        QObject::connect(&listener, &QTcpServer::newConnection, &listener, [&] {
            QTcpSocket* socket = listener.nextPendingConnection();
            if (!socket)
                return;
            listener.pauseAccepting();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                request += socket->readAll();
                // Collects bytes until the blank line ending the HTTP headers or more than 64 KiB,
                // then answers a text page, closes and sets done for WaitForBrowser.
                if (request.size() > 65536 || request.contains("\r\n\r\n")) {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
                                  "The login is complete; you can close this window and return to Quenvaro.\r\n");
                    socket->disconnectFromHost();
                    done = true;
                }
            });
            // The socket, created as a child of the listener, frees itself once disconnected.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        });
        if (!Ui::OpenUrl(QUrl(FAuthorizationAddress, QUrl::StrictMode)))
            throw ESongSelectException(QStringLiteral("No web browser could be started for the login."));
        // A cancel, or a wait that ends before a request was complete, returns without tokens.
        if (!FPrompt->WaitForBrowser([&] { return done; }) || !done)
            return;
        listener.close();
        // A request line "GET /cb?code=…&state=… HTTP/1.1" splits on spaces; word 1 is the target
        // ReadRedirect parses. Fewer than two words give an empty answer, which then fails the
        // state check.
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        answer = words.size() >= 2 ? QString::fromLatin1(words[1]) : QString();
    } else {
        if (!Ui::OpenUrl(QUrl(FAuthorizationAddress, QUrl::StrictMode)))
            throw ESongSelectException(QStringLiteral("No web browser could be started for the login."));
        if (!FPrompt->AskForCode(answer))
            return;
    }
    // Reached only after an answer came back; every cancel has returned above.
    CompleteLogin(answer);
}

void TSongSelectAPI::CompleteLogin(const QString& redirectAddress)
{
    QString code, state, error;
    ReadRedirect(redirectAddress, code, state, error);
    // The service's refusal is reported before the state check, with its error value, e.g.
    // "access_denied".
    if (!error.isEmpty())
        throw ESongSelectException(QStringLiteral("The login was refused (%1).").arg(error));
    // An empty FState means no login is pending (none started, or its answer was already used), so
    // any answer is refused.
    if (FState.isEmpty() || state != FState)
        throw ESongSelectException(QStringLiteral(
            "The login answer does not belong to this login (its state is missing or differs); no token was requested. "
            "Please log in again."));
    if (code.isEmpty())
        throw ESongSelectException(QStringLiteral("The login answer carries no code; no token was requested."));
    // Cleared before the exchange, so even a failed token request cannot reuse this answer.
    FState.clear(); // one answer per login
    LoginGetToken(code);
}

void TSongSelectAPI::TokenRequest(const QStringList& fields, bool basicAuth)
{
    const QString url = FSettings.IdentityAddress + QStringLiteral("/connect/token");
    // Refused before anything is sent, since the request carries the client secret.
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        throw ESongSelectException(QStringLiteral("Tokens are only requested over https; the identity address \"%1\" is not.")
                                       .arg(FSettings.IdentityAddress));
    THttpStream http(url, QString(), &fields, QString());
    // The code exchange sends the client ID and secret as basic credentials; the refresh puts them
    // in the fields instead.
    if (basicAuth) {
        http.SetAuthorizationUser(FSettings.ClientID);
        http.SetAuthorizationPassword(FSettings.ClientSecret);
    }
    const uint32_t status = http.StatusCode();
    // 300 to 599 raise the decoded service error; other statuses outside 200 to 299 store nothing.
    if (status >= 300 && status <= 599)
        throw SongSelectErrorFromResponse(status, http.ResponseHeaders(), http.ContentType(), http.ContentEncodingCharSet(), http.Body());
    if (status >= 200 && status <= 299)
        StoreTokenResponse(http.Body());
}

void TSongSelectAPI::StoreTokenResponse(const QByteArray& body)
{
    using namespace SongSelectJson;
    const QJsonObject o = ParseObject(body);
    const QString access = Required(o, "access_token", QJsonValue::String).toString();
    const QString refresh = Required(o, "refresh_token", QJsonValue::String).toString();
    const QString id = Required(o, "id_token", QJsonValue::String).toString();
    const double expiresIn = Required(o, "expires_in", QJsonValue::Double).toDouble();
    // JSON numbers are doubles: 3600 passes, 3600.5 is refused.
    if (expiresIn != std::floor(expiresIn))
        throw ESongSelectException(QStringLiteral("The member \"expires_in\" of the service's answer is no integer"));
    auto fresh = std::make_unique<TSongSelectConfig>();
    // The clone keeps user and option fields, then takes the new tokens; the old state stays until
    // the move below.
    fresh->Assign(FConfig.get());
    fresh->oauth2_access_token = access;
    fresh->oauth2_refresh_token = refresh;
    fresh->oauth2_id_token = id;
    // Seconds to days: expires_in 3600 adds 3600 / 86400 ≈ 0.0417 day to Now().
    fresh->oauth2_access_token_expiry = Now() + expiresIn / 86400.0;
    FConfig = std::move(fresh);
    // Saved at once, so the file holds the new tokens when the call returns.
    SaveConfig();
}

void TSongSelectAPI::LoginGetToken(const QString& code)
{
    RequireSettings(true, false);
    // The redirect LogIn sent, with its loopback port; the configured one when LogIn has not run.
    const QString redirect = FRedirectUsed.isEmpty() ? LoginRedirect() : FRedirectUsed;
    TokenRequest({QStringLiteral("grant_type=authorization_code"), QStringLiteral("code=") + code,
                  QStringLiteral("redirect_uri=") + redirect, QStringLiteral("code_verifier=") + FCode_Verifier,
                  QStringLiteral("client_id=") + FSettings.ClientID},
                 true);
}

void TSongSelectAPI::GetNewTokens()
{
    RequireSettings(true, false);
    // Re-reads the remembered file first, so the refresh uses the tokens stored there.
    LoadConfig(QString());
    if (FConfig->oauth2_access_token.isEmpty())
        throw ESongSelectException(LoginBeforeAccessing);
    TokenRequest({QStringLiteral("grant_type=refresh_token"), QStringLiteral("client_id=") + FSettings.ClientID,
                  QStringLiteral("client_secret=") + FSettings.ClientSecret,
                  QStringLiteral("refresh_token=") + FConfig->oauth2_refresh_token},
                 false);
}

void TSongSelectAPI::CheckGetNewTokens()
{
    LoadConfig(QString());
    // Refreshes only once the expiry has passed; Now() equal to the expiry is still valid.
    if (Now() > FConfig->oauth2_access_token_expiry)
        GetNewTokens();
}

void TSongSelectAPI::LogOut(bool useSystemBrowser)
{
    RequireSettings(true, false);
    // The id token of the stored state is sent as the hint, so the file is re-read first.
    LoadConfig(QString());
    auto param = [](const char* name, const QString& value) {
        return QueryEncode(QString::fromLatin1(name)) + u'=' + QueryEncode(value);
    };
    FLogoutAddress = FSettings.IdentityAddress + QStringLiteral("/connect/endsession?")
        + QStringList{param("id_token_hint", FConfig->oauth2_id_token), param("client_id", FSettings.ClientID),
                      param("post_logout_redirect_uri", FSettings.LogoutRedirectAddress)}
              .join(u'&');
    if (useSystemBrowser) {
        // The page is only opened, not awaited; the local tokens are cleared whether or not a
        // browser started.
        Ui::OpenUrl(QUrl(FLogoutAddress, QUrl::StrictMode));
    } else if (FPrompt) {
        QString ignored;
        // The view stops when the service reaches its own logout page; the address it ends on is
        // not used.
        FPrompt->ShowWebLogin(FLogoutAddress, FSettings.IdentityAddress + QStringLiteral("/account/logout?logoutId="), ignored);
    }
    // The id token stays; clearing the access and refresh tokens is enough for IsLoggedIn to
    // answer false, with or without a prompt.
    FConfig->oauth2_access_token.clear();
    FConfig->oauth2_refresh_token.clear();
    FConfig->oauth2_access_token_expiry = 0;
    SaveConfig();
}

// ---------------------------------------------------------------------------------------------
// Requests

uint32_t TSongSelectAPI::ApiRequest(const QString& pathAndQuery, const QByteArray* jsonBody, QByteArray& body, bool withToken)
{
    // Identity settings are needed only with a token, since a refresh may then be requested.
    RequireSettings(withToken, true);
    if (withToken)
        CheckGetNewTokens();
    const QString url = FSettings.ApiAddress + pathAndQuery;
    std::unique_ptr<THttpStream> http;
    if (jsonBody) {
        http = std::make_unique<THttpStream>(url, QString(), *jsonBody, QString());
        http->SetRawContentType(QStringLiteral("application/json"));
    } else {
        http = std::make_unique<THttpStream>(url, QString(), nullptr, QString());
    }
    // Every API request carries the subscription key, with or without a bearer token.
    http->AdditionalHeaders() << QStringLiteral("Ocp-Apim-Subscription-Key: ") + FSettings.SubscriptionKey;
    if (withToken)
        http->SetBearer(FConfig->oauth2_access_token);
    const uint32_t status = http->StatusCode();
    // A 404 on a song search without body is returned instead of raised, so Find turns it into an
    // empty result.
    if (status >= 300 && status <= 599 && !(status == 404 && !jsonBody && pathAndQuery.startsWith(QLatin1String("/ss/v2/songs?"))))
        throw SongSelectErrorFromResponse(status, http->ResponseHeaders(), http->ContentType(), http->ContentEncodingCharSet(), http->Body());
    // The body comes back for every status that did not raise; callers check for 200 to 299
    // themselves.
    body = http->Body();
    return status;
}

const TSongSelectVersion& TSongSelectAPI::GetVersion()
{
    QByteArray body;
    // Asked without a token, so it works logged out.
    const uint32_t status = ApiRequest(QStringLiteral("/ss/v2"), nullptr, body, false);
    if (status >= 200 && status <= 299)
        FVersion = std::make_unique<TSongSelectVersion>(SongSelectJson::ReadVersion(body));
    else if (!FVersion)
        FVersion = std::make_unique<TSongSelectVersion>();
    return *FVersion;
}

const TSongSearchResults& TSongSelectAPI::Find(const QString& keyword, bool mustHaveLyrics, bool mustHaveChordSheet)
{
    // Hits match the keyword ignoring case and both flags exactly, so "Amazing" and "amazing"
    // share one request; entries live as long as the client.
    for (const auto& r : FSearchResultCache)
        if (r->SearchKeyword.compare(keyword, Qt::CaseInsensitive) == 0 && r->MustHaveLyrics == mustHaveLyrics
            && r->MustHaveChordSheet == mustHaveChordSheet)
            return *r;
    auto result = std::make_unique<TSongSearchResults>();
    // A blank keyword sends nothing and caches an empty result under the keyword as given.
    if (!keyword.trimmed().isEmpty()) {
        SpeedMeasureStart();
        // Only the first page of at most 100 hits is fetched.
        QString query = QStringLiteral("/ss/v2/songs?filter[search]=") + QueryEncode(keyword)
            + QStringLiteral("&page[number]=1&page[size]=100");
        if (mustHaveChordSheet)
            query += QStringLiteral("&filter[musthavechordsheet]=true");
        query += QStringLiteral("&lyricspreview=true");
        QByteArray body;
        const uint32_t status = ApiRequest(query, nullptr, body);
        // Any other status, such as the 404 ApiRequest lets through, leaves the result empty, and
        // that is cached too.
        if (status >= 200 && status <= 299)
            *result = SongSelectJson::ReadSearch(body);
        SpeedMeasure(QStringLiteral("Search"));
    }
    result->SearchKeyword = keyword;
    result->MustHaveLyrics = mustHaveLyrics;
    result->MustHaveChordSheet = mustHaveChordSheet;
    FSearchResultCache.push_back(std::move(result));
    // The reference points into a unique_ptr the vector holds, so it stays valid while the cache
    // grows.
    return *FSearchResultCache.back();
}

const TSongSearchResult* TSongSelectAPI::FindSongInResults(int32_t songNumber) const
{
    // Newest search first, so a song in several searches yields the latest hit; null when no
    // cached search holds the number.
    for (auto it = FSearchResultCache.rbegin(); it != FSearchResultCache.rend(); ++it)
        for (const TSongSearchResult& hit : (*it)->Items)
            if (hit.SongNumber == songNumber)
                return &hit;
    return nullptr;
}

namespace {

template <class T, class Reader>
const T& Cached(std::vector<std::unique_ptr<T>>& cache, int32_t songNumber, TSongSelectAPI& api, const QString& path, Reader read)
{
    // Successful answers are cached per song number and fetched once.
    for (const auto& item : cache)
        if (item->SongNumber == songNumber)
            return *item;
    QByteArray body;
    const uint32_t status = api.ApiRequest(path, nullptr, body);
    auto item = std::make_unique<T>();
    if (status >= 200 && status <= 299) {
        *item = read(body);
        cache.push_back(std::move(item));
        return *cache.back();
    }
    // No result for another status: an empty answer that is not kept.
    static T empty;
    empty = T();
    return empty;
}

} // namespace

const TLyricsPreview& TSongSelectAPI::LyricPreview(int32_t songNumber)
{
    return Cached(FLyricPreviews, songNumber, *this, QStringLiteral("/ss/v2/songs/%1/lyrics-preview").arg(songNumber),
                  SongSelectJson::ReadLyricPreview);
}

const TLyrics& TSongSelectAPI::Lyrics(int32_t songNumber)
{
    SpeedMeasureStart();
    const TLyrics& r = Cached(FLyrics, songNumber, *this, QStringLiteral("/ss/v2/songs/%1/lyrics").arg(songNumber),
                              SongSelectJson::ReadLyrics);
    SpeedMeasure(QStringLiteral("lyrics"));
    return r;
}

const TSongInfo& TSongSelectAPI::GetSongInfo(int32_t songNumber)
{
    return Cached(FSongInfos, songNumber, *this, QStringLiteral("/ss/v2/songs/%1").arg(songNumber), SongSelectJson::ReadSongInfo);
}

void TSongSelectAPI::GetChordSheet(int32_t songNumber, TStream& dest, const QString& key, TChordStyle style, int columns)
{
    QByteArray body;
    const uint32_t status = ApiRequest(QStringLiteral("/ss/v2/songs/%1/get-chord-sheet-pdf?key=%2&style=%3&columns=%4")
                                           .arg(songNumber)
                                           .arg(key, QLatin1String(StyleNames[int(style)]))
                                           .arg(columns),
                                       nullptr, body);
    // The PDF bytes are written as received; any other status writes nothing.
    if (status >= 200 && status <= 299)
        dest.WriteBytes(body);
}

void TSongSelectAPI::GetChordPro(int32_t songNumber, TStream& dest, const QString& key, TChordStyle style)
{
    QByteArray body;
    const uint32_t status = ApiRequest(QStringLiteral("/ss/v2/songs/%1/chordpro?key=%2&style=%3&footer=none")
                                           .arg(songNumber)
                                           .arg(key, QLatin1String(StyleNames[int(style)])),
                                       nullptr, body);
    if (status < 200 || status > 299)
        return;
    QString text = SongSelectJson::ReadChordPro(body);
    // Line endings become LF only before the text is written as UTF-8 behind a byte order mark.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    dest.WriteBytes(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

const TSongSelectAccessRights& TSongSelectAPI::Rights()
{
    // Another status than an error or success gives no rights and is not kept.
    static const TSongSelectAccessRights NoRights;
    // Fetched once; a success is kept until the client is freed.
    if (!FAccessRights) {
        QByteArray body;
        const uint32_t status = ApiRequest(QStringLiteral("/ss/v2/rights"), nullptr, body);
        if (status >= 200 && status <= 299)
            FAccessRights = std::make_unique<TSongSelectAccessRights>(SongSelectJson::ReadRights(body));
        else
            return NoRights;
    }
    return *FAccessRights;
}

int32_t TSongSelectAPI::FindSongNumber(const QString& title, const QString& songText)
{
    // The song text is normalized once, each preview line separately with the other flag, and must
    // contain every line.
    const QString text = NormalizeLyricText(songText, true);
    QString keyword = title;
    // Digits and parentheses are removed and only the ends trimmed: "Song 2 (Live)" searches "Song
    // Live".
    keyword.removeIf([](QChar c) { return c.isDigit() || c == u'(' || c == u')'; });
    keyword = keyword.trimmed();
    const TSongSearchResults& results = Find(keyword, false, false);
    // -2 also covers a blank title and a failed search, which both give an empty result.
    if (results.Items.empty())
        return -2;
    int32_t found = 0;
    int matching = 0;
    for (const TSongSearchResult& hit : results.Items) {
        // A preview without any words matches nothing.
        bool matches = false;
        // Every non-empty preview line must occur; the first one missing rejects the hit, and a
        // preview of empty lines matches nothing.
        for (const QString& line : hit.LyricsPreview) {
            if (line.isEmpty())
                continue;
            matches = text.contains(NormalizeLyricText(line, false), Qt::CaseInsensitive);
            if (!matches)
                break;
        }
        if (!matches)
            continue;
        // A second matching hit ends the search at once with -1.
        if (++matching > 1)
            return -1;
        found = hit.SongNumber;
    }
    // 0 when hits existed but none matched; otherwise the single matching song number.
    return found;
}
