/*
 * Covers the login half of TSongSelectAPI: PKCE verifier and challenge generation, login through
 * TScriptedPrompt's web view and through TScriptedBrowser with a loopback redirect, refresh
 * timing, logout, and the owner-only config file that holds the tokens. The fixture resets the
 * server, builds a client from Settings(), ties its clock to the Clock field and loads a config
 * path in a fresh temporary folder, so each test starts logged out with no file. Tests check
 * outcomes on the client and in the server's log, counting token requests with Requests. Separate
 * tests cover the settings and secrets INI files and a damaged config file.
 */
#include "SongSelect/SongSelectAPI.h"

#include "Compat/Dialogs/DialogTestHook.h"
#include "FakeService.h"
#include "Units/IniFiles.h"

#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace FakeService;

namespace {

// Returns the permission bits, setuid, setgid and sticky included through the 07777 mask, or -1
// when stat fails, so a missing file never equals 0600.
int Mode(const QString& name)
{
    struct stat st {};
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A missing or unreadable file gives an empty array, so the comparisons against saved content
// still run.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SongSelectLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reset clears the server's log, which Requests and the tests read.
        Reset();
        Api = std::make_unique<TSongSelectAPI>(Settings());
        // The lambda captures this, so a test moves the client's time just by changing Clock;
        // values are TDateTime days.
        Api->SetClock([this] { return Clock; });
        Api->SetLoginPrompt(&Prompt);
        // The file in the new temporary folder does not exist yet, so the client starts logged
        // out.
        Api->LoadConfig(ConfigName());
    }
    QString ConfigName() const { return Dir.filePath(QStringLiteral("SongSelect.cfg")); }
    // Counts log entries whose path equals the given text, over everything since SetUp's Reset.
    int Requests(const char* path)
    {
        int n = 0;
        for (const QJsonValue& e : Log())
            n += e[QLatin1String("path")].toString() == QLatin1String(path);
        return n;
    }

    QTemporaryDir Dir;
    TDateTime Clock = 46000.5;
    TScriptedPrompt Prompt;
    std::unique_ptr<TSongSelectAPI> Api;
};

} // namespace

TEST(SongSelectPkce, RfcVectorAndGeneratedVerifiers)
{
    // RFC 7636, Appendix B.
    EXPECT_EQ(TSongSelectAPI::CodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    // The verifier is 44 letters and digits; the challenge is a 32-byte SHA-256 digest in unpadded
    // base64url, 32 × 8 / 6 = 42.67 rounded up to 43 characters of the URL-safe alphabet.
    const QRegularExpression verifierForm(QStringLiteral("^[A-Za-z0-9]{44}$"));
    const QRegularExpression challengeForm(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    QStringList sample;
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString v = TSongSelectAPI::MakeCodeVerifier();
        ASSERT_TRUE(verifierForm.match(v).hasMatch()) << v.toStdString();
        ASSERT_TRUE(challengeForm.match(TSongSelectAPI::CodeChallenge(v)).hasMatch());
        seen.insert(v);
        if (i < 20)
            sample << v;
    }
    // All 1000 verifiers must be distinct.
    EXPECT_EQ(seen.size(), 1000);
    QProcess p;
    // The first 20 verifiers go to Python as arguments; it prints one unpadded base64url SHA-256
    // per line, computed apart from the client's code.
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-c"), QStringLiteral("import sys, hashlib, base64\nfor v in sys.argv[1:]: print(base64.urlsafe_b64encode("
                                                  "hashlib.sha256(v.encode()).digest()).rstrip(b'=').decode())")}
                + sample);
    ASSERT_TRUE(p.waitForFinished(20000));
    // SkipEmptyParts drops the empty piece after the last newline, so the count equals the sample
    // size.
    const QStringList expected = QString::fromLatin1(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(expected.size(), sample.size());
    for (int i = 0; i < sample.size(); ++i)
        EXPECT_EQ(TSongSelectAPI::CodeChallenge(sample[i]), expected[i]);
}

TEST_F(SongSelectLogin, WebLoginStoresTokensOwnerOnly)
{
    EXPECT_FALSE(Api->IsLoggedIn());
    // false chooses the prompt's web view, so TScriptedPrompt walks the form and records the start
    // address in LastStart.
    Api->LogIn(false);
    ASSERT_TRUE(Api->IsLoggedIn());
    // The authorization address: its parameters, encoded once.
    const QString start = Prompt.LastStart;
    // Spaces in the scope become %20 and the redirect address is encoded once; a second encoding
    // would show %253A instead of %3A.
    EXPECT_TRUE(start.startsWith(Base() + QStringLiteral("/connect/authorize?response_type=code&client_id=quenvaro-test-client&scope=openid%20cclipartnerapi.read%20offline_access&redirect_uri=https%3A%2F%2Fapp.example.org%2Fsongselect%2Fauth-success&code_challenge=")))
        << start.toStdString();
    EXPECT_TRUE(start.contains(QStringLiteral("&code_challenge_method=S256&state=")));
    EXPECT_EQ(Api->Config().oauth2_id_token, QStringLiteral("id-1"));
    // The expiry is the injected clock plus the 3600-second lifetime in days: 3600 / 86400 = 1/24
    // day later.
    EXPECT_DOUBLE_EQ(Api->Config().oauth2_access_token_expiry, Clock + 3600.0 / 86400.0);
    // Saved at once, owner-only, in the binary form.
    EXPECT_EQ(Mode(ConfigName()), 0600);
    const QByteArray file = ReadAll(ConfigName());
    EXPECT_TRUE(file.startsWith("TPF0"));
    // Besides the TPF0 marker at its start, the file holds the access token as plain Latin-1
    // bytes.
    EXPECT_TRUE(file.contains(Api->Config().oauth2_access_token.toLatin1()));
    // A second client reads the same login state.
    TSongSelectAPI other(Settings());
    other.LoadConfig(ConfigName());
    EXPECT_TRUE(other.IsLoggedIn());
    EXPECT_EQ(other.Config().oauth2_refresh_token, Api->Config().oauth2_refresh_token);
}

TEST_F(SongSelectLogin, PasswordIsNeverWritten)
{
    // The password sits in the config, but SaveConfig must write neither its value nor the
    // property name, while the user name does go into the file.
    Api->Config().Password = QStringLiteral("do-not-store");
    Api->Config().User = QStringLiteral("kept-user");
    Api->SaveConfig();
    const QByteArray file = ReadAll(ConfigName());
    EXPECT_FALSE(file.contains("do-not-store"));
    EXPECT_FALSE(file.contains("Password"));
    EXPECT_TRUE(file.contains("kept-user"));
}

TEST_F(SongSelectLogin, RefreshOnlyAfterTheExpiryHasPassed)
{
    Api->LogIn(false);
    const QString firstAccess = Api->Config().oauth2_access_token;
    // Clock set to the expiry itself tests the boundary: the check is strict, so no request is
    // made.
    Clock = Api->Config().oauth2_access_token_expiry;
    const int before = Log().size();
    Api->CheckGetNewTokens();
    EXPECT_EQ(Log().size(), before) << "an expiry equal to now is not expired";
    // 1/86400000 day is one millisecond past the expiry, enough to trigger exactly one refresh
    // request.
    Clock += 1.0 / 86400000.0;
    Api->CheckGetNewTokens();
    const QJsonArray log = Log();
    ASSERT_EQ(log.size(), before + 1);
    const QJsonObject form = log.last()[QLatin1String("form")].toObject();
    // Form fields arrive as arrays of values; the refresh sends the client secret in the form body
    // and no Authorization header.
    EXPECT_EQ(form[QLatin1String("grant_type")].toArray()[0].toString(), QStringLiteral("refresh_token"));
    EXPECT_EQ(form[QLatin1String("client_secret")].toArray()[0].toString(), QStringLiteral("test-client-secret"));
    EXPECT_FALSE(log.last()[QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));
    EXPECT_NE(Api->Config().oauth2_access_token, firstAccess);
    EXPECT_TRUE(Api->IsLoggedIn());
}

TEST_F(SongSelectLogin, RefusedRefreshLeavesTheFile)
{
    Api->LogIn(false);
    const QByteArray saved = ReadAll(ConfigName());
    // refuse_refresh makes the token endpoint turn down the refresh grant.
    Set({{QStringLiteral("refuse_refresh"), true}});
    // One day past the expiry, so a refresh is attempted.
    Clock = Api->Config().oauth2_access_token_expiry + 1;
    try {
        Api->CheckGetNewTokens();
        ADD_FAILURE() << "the refused refresh passed";
    } catch (const ESongSelectException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Access to CCLI\u00AE denied (invalid_grant). Please login again."));
    }
    // The refusal leaves the saved file byte for byte as it was, and the client still counts as
    // logged in.
    EXPECT_EQ(ReadAll(ConfigName()), saved);
    EXPECT_TRUE(Api->IsLoggedIn());
}

TEST_F(SongSelectLogin, ForgedStateOrVerifierGivesNoTokens)
{
    // Tamper changes the redirect address the client receives: first the state is replaced, then
    // removed.
    Prompt.Tamper = [](const QString& address) {
        return QString(address).replace(QRegularExpression(QStringLiteral("state=[^&]*")), QStringLiteral("state=forged"));
    };
    EXPECT_THROW(Api->LogIn(false), ESongSelectException);
    // A wrong or missing state is refused before the code is exchanged, and no file is created.
    EXPECT_EQ(Requests("/connect/token"), 0);
    Prompt.Tamper = [](const QString& address) {
        return QString(address).remove(QRegularExpression(QStringLiteral("&state=[^&]*")));
    };
    EXPECT_THROW(Api->LogIn(false), ESongSelectException);
    EXPECT_EQ(Requests("/connect/token"), 0);
    EXPECT_FALSE(Api->IsLoggedIn());
    EXPECT_FALSE(QFile::exists(ConfigName()));

    // A code sent with another verifier than the one of its challenge.
    Prompt.Tamper = [this](const QString& address) {
        Api->SetCodeVerifier(TSongSelectAPI::MakeCodeVerifier());
        return address;
    };
    try {
        Api->LogIn(false);
        ADD_FAILURE() << "a wrong verifier gave tokens";
    } catch (const ESongSelectException& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("invalid_grant"))) << e.Message().toStdString();
    }
    // Requests counts since SetUp, so 1 means only this third attempt reached the token endpoint.
    EXPECT_EQ(Requests("/connect/token"), 1);
    EXPECT_FALSE(Api->IsLoggedIn());
}

TEST_F(SongSelectLogin, CancelledLoginKeepsTheTokens)
{
    Api->LogIn(false);
    const QString access = Api->Config().oauth2_access_token;
    // Cancel makes the scripted web view report a cancelled login; LogIn returns without an
    // exception and the earlier tokens stay.
    Prompt.Cancel = true;
    Api->LogIn(false);
    EXPECT_EQ(Api->Config().oauth2_access_token, access);
}

TEST_F(SongSelectLogin, LogOutClearsTokensAndKeepsTheIdentityToken)
{
    Api->LogIn(false);
    // LogOut(false) clears the access token and sets the expiry to 0 but keeps the identity token,
    // which the logout address carries as id_token_hint.
    Api->LogOut(false);
    EXPECT_FALSE(Api->IsLoggedIn());
    EXPECT_EQ(Api->Config().oauth2_id_token, QStringLiteral("id-1"));
    EXPECT_EQ(Api->Config().oauth2_access_token_expiry, 0);
    EXPECT_EQ(Api->LogoutAddress(), Base() + QStringLiteral("/connect/endsession?id_token_hint=id-1&client_id=quenvaro-test-client"
                                                            "&post_logout_redirect_uri=https%3A%2F%2Fapp.example.org%2Fsongselect%2Flogout-success"));
    // The client calls the endsession address once itself, and the logged-out state reaches the
    // file, as the rereading client shows.
    EXPECT_EQ(Requests("/connect/endsession"), 1);
    TSongSelectAPI reread(Settings());
    reread.LoadConfig(ConfigName());
    EXPECT_FALSE(reread.IsLoggedIn());
    EXPECT_EQ(reread.Config().oauth2_id_token, QStringLiteral("id-1"));
    // Refreshing while logged out asks for a login.
    reread.SetClock([] { return 50000.0; });
    try {
        reread.CheckGetNewTokens();
        ADD_FAILURE();
    } catch (const ESongSelectException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Please log in so you can access CCLI\u00AE services."));
    }
}

TEST_F(SongSelectLogin, SystemBrowserThroughTheLoopbackRedirect)
{
    TSongSelectSettings s = Settings();
    // A loopback redirect with no port: the client picks the port, as redirect.port() > 0 shows,
    // and the redirect_uri it sends carries it.
    s.LoginRedirectAddress = QStringLiteral("http://127.0.0.1/songselect/auth-success");
    TSongSelectAPI api(s);
    api.SetLoginPrompt(&Prompt);
    api.LoadConfig(ConfigName());
    // TScriptedBrowser is declared as the handler for https addresses, so LogIn(true) opens the
    // authorization page through it; it walks the form, visits the loopback address and records
    // that answer's status.
    TScriptedBrowser browser;
    api.LogIn(true);
    EXPECT_TRUE(api.IsLoggedIn());
    EXPECT_EQ(browser.LoopbackStatus, 200);
    const QUrlQuery query(QUrl(browser.Opened).query());
    // FullyDecoded turns the encoded redirect_uri back into an address so host, port and path can
    // be checked one by one.
    const QUrl redirect(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    EXPECT_EQ(redirect.host(), QStringLiteral("127.0.0.1"));
    EXPECT_GT(redirect.port(), 0);
    EXPECT_EQ(redirect.path(), QStringLiteral("/songselect/auth-success"));
}

TEST_F(SongSelectLogin, PastedAddressMustCarryTheState)
{
    TScriptedBrowser browser; // opens the page; the user copies the address by hand
    // The pasted text holds only a code, with no state to compare with the one sent, so the client
    // refuses it before any token request.
    Prompt.Paste = QStringLiteral("just-a-code");
    EXPECT_THROW(Api->LogIn(true), ESongSelectException);
    EXPECT_EQ(Requests("/connect/token"), 0);
}

TEST(SongSelectSettingsTest, UnconfiguredOperationsSayWhatIsMissing)
{
    Reset();
    // Default settings carry no addresses or credentials; each of the four calls throws before it
    // opens the prompt or sends a request.
    TSongSelectAPI api{TSongSelectSettings()};
    TScriptedPrompt prompt;
    api.SetLoginPrompt(&prompt);
    for (const auto& call : std::vector<std::function<void()>>{[&] { api.LogIn(false); }, [&] { api.Find(QStringLiteral("x"), false, false); },
                                                               [&] { api.GetVersion(); }, [&] { api.GetNewTokens(); }}) {
        try {
            call();
            ADD_FAILURE() << "an unconfigured call went through";
        } catch (const ESongSelectException& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("The online song service is not set up:"))) << e.Message().toStdString();
        }
    }
    // LastStart stays empty because the prompt was never shown, and the log confirms no request
    // arrived.
    EXPECT_TRUE(prompt.LastStart.isEmpty());
    EXPECT_EQ(Log().size(), 0);
}

TEST(SongSelectSettingsTest, SecretsShareTheOwnerOnlyFile)
{
    QTemporaryDir dir;
    const QString secrets = dir.filePath(QStringLiteral("RemoteSecrets.ini"));
    // General settings go to one INI file and the secrets to RemoteSecrets.ini, which can also
    // hold a Remote section written elsewhere.
    TMemIniFile ini(dir.filePath(QStringLiteral("Quenvaro.ini")));
    TSongSelectSettings s = Settings();
    // Non-ASCII letters, '=', ';' and brackets all have meaning in INI syntax; the secret must
    // still come back unchanged.
    s.ClientSecret = QStringLiteral("sécret = with ; odd [chars]");
    s.Save(ini, secrets);
    EXPECT_EQ(Mode(secrets), 0600);
    EXPECT_FALSE(ReadAll(secrets).contains("test-subscription-key")); // Base64, not in the clear
    TMemIniFile shared(secrets);
    // Adding the Remote section shows that loading and saving leave the other section alone.
    shared.WriteString(QStringLiteral("Remote"), QStringLiteral("User"), QStringLiteral("dXNlcg=="));
    shared.UpdateFile();
    TSongSelectSettings back;
    back.Load(ini, secrets);
    EXPECT_EQ(back.ClientSecret, s.ClientSecret);
    EXPECT_EQ(back.ApiAddress, s.ApiAddress);
    EXPECT_EQ(back.SubscriptionKey, s.SubscriptionKey);
    // Emptied: the section goes, the other one keeps the file.
    TSongSelectSettings none;
    // Saving empty settings removes the SongSelect section; the file stays because the Remote
    // section still holds data.
    none.Save(ini, secrets);
    EXPECT_TRUE(QFile::exists(secrets));
    EXPECT_FALSE(ReadAll(secrets).contains("SongSelect"));
    TMemIniFile left(secrets);
    left.EraseSection(QStringLiteral("Remote"));
    left.UpdateFile();
    // With Remote erased, saving and then emptying leaves nothing in the file, so it is deleted.
    s.Save(ini, secrets);
    none.Save(ini, secrets);
    EXPECT_FALSE(QFile::exists(secrets));
}

TEST(SongSelectConfigFile, DamagedFileIsKeptAndTheClientStartsLoggedOut)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("SongSelect.cfg"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The TPF0 marker followed by bytes that do not form a valid config.
    f.write("TPF0\x11TSongSelectConfig\x10SongSelectConfig\x06garbage");
    f.close();
    QStringList shown;
    std::optional<TDialogAnswers> answers;
    answers.emplace();
    // While answers is set, its OnShown hook collects the text of each dialog; resetting it ends
    // the collection before the checks.
    answers->OnShown = [&](const TShownDialog& dialog) { shown << dialog.Text; };
    TSongSelectAPI api(Settings());
    api.LoadConfig(name);
    // Loading an empty name after the failure shows no second dialog, as a count of one proves.
    api.LoadConfig(QString());
    answers.reset();
    EXPECT_FALSE(api.IsLoggedIn());
    EXPECT_EQ(shown.size(), 1);
    // The damaged file is renamed with .damaged rather than deleted, and the original name is left
    // free.
    EXPECT_TRUE(QFile::exists(name + QStringLiteral(".damaged")));
    EXPECT_FALSE(QFile::exists(name));
}
