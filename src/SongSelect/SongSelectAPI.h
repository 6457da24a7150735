// The client of the online song service: its addresses and credentials, the stored login state
// ("SongSelect.cfg"), the OAuth 2 code login with PKCE and its tokens, the song requests with
// their caches, and the usage queue it owns.
#pragma once

#include "Platform/Rtl/Persistent.h"
#include "SongSelect/SongSelectResults.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TCustomIniFile;
class TStream;
class TAutomatedReporting;

// A date and time as days since 1899-12-30 (local time).
using TDateTime = double;

// The persistent login state. Password is never written; the other texts are kept as read.
class TSongSelectConfig : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSongSelectConfig>(); }
    static void DeclareProperties(TPropertyList& p);
    void Assign(const TPersistent* source) override;

    QString oauth_token;
    QString oauth_token_secret;
    QString User;
    QString Password;
    QString CCLI;
    QString Organization;
    bool SortAlphabetically = false;
    QString oauth2_access_token;
    TDateTime oauth2_access_token_expiry = 0;
    QString oauth2_refresh_token;
    QString oauth2_id_token;
    bool AutomatedReportingAskBeforeUpload = false;
    bool AutomatedReportingShowInfoAboutMissingSongNumber = false;
};

// Where the service lives and who the program is to it. Addresses are keys of the section
// "SongSelect" of "Quenvaro.ini" (empty by default); client ID, client secret and subscription
// key sit in the section "SongSelect" of the owner-only "RemoteSecrets.ini".
struct TSongSelectSettings {
    QString IdentityAddress;       // the identity service, e.g. "https://id.example.org"
    QString ApiAddress;            // the song and reporting API host
    QString LoginRedirectAddress;  // the page the login returns to (a loopback http address for the system-browser login)
    QString LogoutRedirectAddress; // the page the log-out returns to
    QString ReportingSiteAddress;  // the reporting web site (its song search page)
    QString TermsAddress;          // the terms-of-use page the windows link to
    QString ClientID;
    QString ClientSecret;
    QString SubscriptionKey;

    static QString SectionName() { return QStringLiteral("SongSelect"); }
    void Load(TCustomIniFile& ini, const QString& secretsFileName);
    // Addresses into the INI object (the caller saves it), credentials into the secrets file at once.
    void Save(TCustomIniFile& ini, const QString& secretsFileName) const;
};

// What the windows do for a login; implemented by the login dialogs, scripted in tests.
class ISongSelectLoginPrompt {
public:
    virtual ~ISongSelectLoginPrompt() = default;
    // Shows startAddress in an embedded web view until it navigates to an address beginning with
    // redirectPrefix; answers that address in finalAddress. False: cancelled.
    virtual bool ShowWebLogin(const QString& startAddress, const QString& redirectPrefix, QString& finalAddress) = 0;
    // The system browser has the login page; the user pastes the address the login returned to
    // (it carries the code and the login's state). False: cancelled.
    virtual bool AskForCode(QString& pastedText) = 0;
    // The system browser has the login page and its answer comes to a loopback address: keeps the
    // program waiting (with a way to cancel) until finished() answers true. False: cancelled.
    virtual bool WaitForBrowser(const std::function<bool()>& finished) = 0;
};

// The one client of the program. Owns its login state, caches and usage queue; main thread only.
// Every request blocks until its answer is in (see THttpStream). Failures raise
// ESongSelectException (service errors, missing settings, bad answers) or EHttpStreamError
// (transport); nothing stored changes then. Unconfigured, every operation raises one message
// naming what is missing and sends nothing.
class TSongSelectAPI : public TObject {
public:
    explicit TSongSelectAPI(const TSongSelectSettings& settings);
    // Saves the login state and the queue.
    ~TSongSelectAPI() override;

    const TSongSelectSettings& Settings() const { return FSettings; }
    void SetLoginPrompt(ISongSelectLoginPrompt* prompt) { FPrompt = prompt; }
    // The clock of token expiry and of the usage dates (tests set a manual one).
    void SetClock(std::function<TDateTime()> clock) { FClock = std::move(clock); }
    TDateTime Now() const;
    static TDateTime CurrentDateTime();

    // Empty fileName: the current one. A file that exists is read into a fresh state that then
    // replaces the current one. A file that cannot be read is kept under the name with
    // ".damaged" appended, the client starts logged out and says so once.
    void LoadConfig(const QString& fileName);
    // Owner-only, through a safe save. No file name: nothing.
    void SaveConfig();
    TSongSelectConfig& Config() { return *FConfig; }
    const QString& ConfigFileName() const { return FConfigFileName; }
    bool IsLoggedIn() const;

    void LogIn(bool useSystemBrowser);
    void LoginGetToken(const QString& code);
    void GetNewTokens();
    void CheckGetNewTokens();
    void LogOut(bool useSystemBrowser);

    // PKCE: a 44-character verifier of letters and digits, and its S256 challenge.
    static QString MakeCodeVerifier();
    static QString CodeChallenge(const QString& verifier);
    // Query values: everything outside the unreserved characters percent-encoded.
    static QString QueryEncode(const QString& text);
    // The addresses of the last LogIn / LogOut (for the windows and tests).
    const QString& AuthorizationAddress() const { return FAuthorizationAddress; }
    const QString& LogoutAddress() const { return FLogoutAddress; }
    const QString& CodeVerifier() const { return FCode_Verifier; }
    void SetCodeVerifier(const QString& verifier); // also the challenge

    enum class TChordStyle { Standard, Number, DoReMiFixed, DoReMiMovable };

    const TSongSelectVersion& GetVersion();
    const TSongSearchResults& Find(const QString& keyword, bool mustHaveLyrics, bool mustHaveChordSheet);
    const TSongSearchResult* FindSongInResults(int32_t songNumber) const;
    const TLyricsPreview& LyricPreview(int32_t songNumber);
    const TLyrics& Lyrics(int32_t songNumber);
    const TSongInfo& GetSongInfo(int32_t songNumber);
    void GetChordSheet(int32_t songNumber, TStream& dest, const QString& key, TChordStyle style, int columns);
    void GetChordPro(int32_t songNumber, TStream& dest, const QString& key, TChordStyle style);
    const TSongSelectAccessRights& Rights();
    // The CCLI number of a song from its words: the number, 0 (hits, none matching), -1 (more
    // than one matching), -2 (no hits).
    int32_t FindSongNumber(const QString& title, const QString& songText);

    TAutomatedReporting& AutomatedReporting() { return *FAutomatedReporting; }

    // For the usage report: an API request with the subscription key and the bearer token;
    // raises the decoded service error for 300 to 599. Answers the status and the body.
    uint32_t ApiRequest(const QString& pathAndQuery, const QByteArray* jsonBody, QByteArray& body, bool withToken = true);
    // Raises the one "not set up" message when something the operation needs is missing.
    void RequireSettings(bool identity, bool api) const;

private:
    void StoreTokenResponse(const QByteArray& body);
    void TokenRequest(const QStringList& fields, bool basicAuth);
    QString LoginRedirect() const;
    void CompleteLogin(const QString& redirectAddress);

    TSongSelectSettings FSettings;
    ISongSelectLoginPrompt* FPrompt = nullptr;
    std::function<TDateTime()> FClock;
    QString FCode_Verifier;
    QString FCode_Challenge;
    QString FState;
    QString FRedirectUsed;
    QString FAuthorizationAddress;
    QString FLogoutAddress;
    std::vector<std::unique_ptr<TLyricsPreview>> FLyricPreviews;
    std::vector<std::unique_ptr<TLyrics>> FLyrics;
    std::vector<std::unique_ptr<TSongSearchResults>> FSearchResultCache;
    std::vector<std::unique_ptr<TSongInfo>> FSongInfos;
    std::unique_ptr<TSongSelectAccessRights> FAccessRights;
    std::unique_ptr<TSongSelectConfig> FConfig;
    QString FConfigFileName;
    std::unique_ptr<TSongSelectVersion> FVersion;
    std::unique_ptr<TAutomatedReporting> FAutomatedReporting;
};

// The program's start-up in one call: the settings from the INI object and the secrets file, the
// login state "SongSelect.cfg" and the queue "CCLIAutomatedReporting.QVCCLIReport" from the
// per-user settings folder. At the end the program calls AutomatedReporting().CleanUp() and frees
// the client, which saves both files.
std::unique_ptr<TSongSelectAPI> CreateProgramSongSelectAPI(TCustomIniFile& ini, const QString& secretsFileName,
                                                           const QString& settingsFolder);

// The program-wide client (none until the program globals set it).
TSongSelectAPI* SongSelectAPI();
void SetSongSelectAPI(TSongSelectAPI* api);
