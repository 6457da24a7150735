/*
 * Exercises TSongSelectAPI's data calls for a logged-in client: search parsing and its cache,
 * lyrics, song info, rights and version requests, chord sheet and ChordPro downloads, error
 * answers chosen by content type, the error description table and the lookup of a song number from
 * lyric text. The fixture logs in through TScriptedPrompt under a fixed clock and remembers the
 * log size, so NewRequests counts only requests the test itself caused. PlanNext makes the server
 * give one scripted status, content type, body and headers to the next request, which the error
 * tests use to feed answers the client must turn into messages.
 */
#include "SongSelect/SongSelectAPI.h"

#include "FakeService.h"
#include "Platform/Rtl/Streams.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace FakeService;

namespace {

// A logged-in client against the fake.
class SongSelectRequests : public ::testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        Api = std::make_unique<TSongSelectAPI>(Settings());
        // With the clock fixed, the access token from login never expires during the test, so no
        // refresh request mixes into the counts.
        Api->SetClock([] { return 46000.5; });
        Api->SetLoginPrompt(&Prompt);
        // ASSERT in SetUp stops the test body when the login fails.
        Api->LogIn(false);
        ASSERT_TRUE(Api->IsLoggedIn());
        // Log size after login; NewRequests subtracts it.
        Start = Log().size();
    }
    int NewRequests() { return int(Log().size()) - Start; }
    // Only ESongSelectException is turned into text; any other exception still fails the test, and
    // a call that returns gives "(no error)", which no expected message equals.
    QString Failure(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const ESongSelectException& e) {
            return e.Message();
        }
        return QStringLiteral("(no error)");
    }
    // The planned answer serves the next request only; the one after reaches the server's normal
    // handling again.
    void PlanError(int status, const QString& type, const QString& body, const QJsonObject& headers = {})
    {
        PlanNext({{QStringLiteral("status"), status}, {QStringLiteral("type"), type}, {QStringLiteral("body"), body},
                  {QStringLiteral("headers"), headers}});
    }

    TScriptedPrompt Prompt;
    std::unique_ptr<TSongSelectAPI> Api;
    int Start = 0;
};

} // namespace

TEST_F(SongSelectRequests, SearchIsParsedAndCached)
{
    // As the logged queries show, the first flag adds lyricspreview=true and the second adds the
    // chord-sheet filter; results come in pages of 100.
    const TSongSearchResults& r = Api->Find(QStringLiteral("Morning"), true, false);
    // The answer holds 3 items but reports 250 hits, so TotalResults comes from the reported
    // count, not the item list.
    EXPECT_EQ(r.TotalResults, 250);
    ASSERT_EQ(r.Items.size(), 3u);
    const TSongSearchResult& hit = r.Items[0];
    EXPECT_EQ(hit.Title, QStringLiteral("Morning Light"));
    EXPECT_EQ(hit.ID, QStringLiteral("a1b2c3"));
    EXPECT_EQ(hit.SongNumber, 1001);
    EXPECT_EQ(hit.DefaultKey, QStringLiteral("G"));
    EXPECT_EQ(hit.Authors, (QStringList{QStringLiteral("Anna Example"), QStringLiteral("Ben Sample")}));
    EXPECT_EQ(hit.LyricsPreview, (QStringList{QStringLiteral("Morning light is breaking"), QStringLiteral("Over hills and valleys")}));
    EXPECT_TRUE(hit.HasChordSheet && hit.HasLeadSheet && hit.HasLyrics && hit.HasChordPro);
    EXPECT_FALSE(hit.HasVocalSheet || hit.HasSoundSample);
    // Absent authors and key parse as empty values rather than failing the search.
    EXPECT_TRUE(r.Items[1].Authors.isEmpty());
    EXPECT_TRUE(r.Items[1].DefaultKey.isEmpty());
    // The keyword is compared without case: "MORNING" returns the very same cached object, address
    // included, with no request.
    EXPECT_EQ(&Api->Find(QStringLiteral("MORNING"), true, false), &r);
    EXPECT_EQ(NewRequests(), 1);
    const QJsonObject query = Log().last()[QLatin1String("query")].toObject();
    EXPECT_EQ(query[QLatin1String("page[size]")].toArray()[0].toString(), QStringLiteral("100"));
    EXPECT_EQ(query[QLatin1String("lyricspreview")].toArray()[0].toString(), QStringLiteral("true"));
    EXPECT_FALSE(query.contains(QLatin1String("filter[musthavechordsheet]")));
    // Changing a flag makes another cache key, so the same keyword is searched again.
    Api->Find(QStringLiteral("morning"), true, true); // other flags: another search
    EXPECT_EQ(NewRequests(), 2);
    EXPECT_EQ(Log().last()[QLatin1String("query")][QLatin1String("filter[musthavechordsheet]")].toArray()[0].toString(), QStringLiteral("true"));
    // FindSongInResults looks only at results already fetched; a number not among them gives
    // nullptr.
    EXPECT_EQ(Api->FindSongInResults(1002)->Title, QStringLiteral("Great Is The Morning"));
    EXPECT_EQ(Api->FindSongInResults(7), nullptr);
}

TEST_F(SongSelectRequests, BlankKeywordNoHitsAndQueryValuesArriveWhole)
{
    // A keyword of spaces returns an empty result without a request.
    EXPECT_TRUE(Api->Find(QStringLiteral("   "), false, false).Items.empty());
    EXPECT_EQ(NewRequests(), 0);
    // No hits parses to an empty list and a total of 0.
    const TSongSearchResults& none = Api->Find(QStringLiteral("nothing at all"), false, false);
    EXPECT_TRUE(none.Items.empty());
    EXPECT_EQ(none.TotalResults, 0);
    // Each keyword holds characters with meaning in a query string; the server must see it whole
    // as one filter[search] value, so it is fully encoded, once.
    for (const QString& keyword : {QStringLiteral("Rock & Roll"), QStringLiteral("Mary+Martha"), QStringLiteral("a=b?c/d#e"),
                                   QStringLiteral("Größer \"Gott\" <wir> 'loben'")}) {
        Api->Find(keyword, false, false);
        const QJsonObject query = Log().last()[QLatin1String("query")].toObject();
        EXPECT_EQ(query[QLatin1String("filter[search]")].toArray()[0].toString(), keyword);
        // Every search asks for page 1.
        EXPECT_EQ(query[QLatin1String("page[number]")].toArray()[0].toString(), QStringLiteral("1"));
    }
}

TEST_F(SongSelectRequests, MissingRequiredMemberFailsWithoutCacheEntry)
{
    // An item without the required "title" member makes the search throw with the member name in
    // the message.
    EXPECT_TRUE(Failure([&] { Api->Find(QStringLiteral("without title"), false, false); }).contains(QLatin1String("\"title\"")));
    // The second identical search sends another request: a failed answer leaves no cache entry.
    EXPECT_TRUE(Failure([&] { Api->Find(QStringLiteral("without title"), false, false); }).contains(QLatin1String("\"title\"")));
    EXPECT_EQ(NewRequests(), 2) << "a failed search is not cached";
    // A JSON array at top level, where an object is expected, gives "Invalid JSon data".
    PlanError(200, QStringLiteral("application/json"), QStringLiteral("[1, 2]"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(5); }), QStringLiteral("Invalid JSon data"));
    // songNumber as the string "5" instead of a number is refused with the member named.
    PlanError(200, QStringLiteral("application/json"), QStringLiteral("{\"data\": {\"songNumber\": \"5\", \"songID\": \"x\", \"lyricsPreview\": \"\"}}"));
    EXPECT_TRUE(Failure([&] { Api->LyricPreview(5); }).contains(QLatin1String("songNumber")));
    // The plan served one request only, so this call gets the normal answer, and the earlier
    // failure was not cached.
    EXPECT_EQ(Api->LyricPreview(5).SongNumber, 5);
    // 5 = 2 searches + 1 Lyrics + 2 LyricPreview calls.
    EXPECT_EQ(NewRequests(), 5);
}

TEST_F(SongSelectRequests, SongDataRequests)
{
    const TLyricsPreview& preview = Api->LyricPreview(1001);
    EXPECT_EQ(preview.SongNumber, 1001);
    // The expected preview ends in an empty line after the two lyric lines.
    EXPECT_EQ(preview.LyricsPreview, (QStringList{QStringLiteral("Morning light is breaking"), QStringLiteral("Over hills and valleys"), QString()}));
    const TLyrics& lyrics = Api->Lyrics(1001);
    EXPECT_EQ(lyrics.CCLID, QStringLiteral("123456"));
    ASSERT_EQ(lyrics.LyricParts.size(), 2u);
    EXPECT_EQ(lyrics.LyricParts[0].PartLabel, QStringLiteral("Verse 1"));
    EXPECT_EQ(lyrics.LyricParts[0].Lyrics.size(), 2);
    // A part without a type number parses as 0.
    EXPECT_EQ(lyrics.LyricParts[1].PartTypeNumber, 0);
    const TSongInfo& info = Api->GetSongInfo(1001);
    EXPECT_EQ(info.Tempo, QStringLiteral("72"));
    EXPECT_EQ(info.Themes.size(), 2);
    EXPECT_EQ(info.AlsoKnownAs, QStringList{QStringLiteral("Dawn Song")});
    const TSongSelectAccessRights& rights = Api->Rights();
    EXPECT_EQ(rights.LinkedOrganization, QStringLiteral("Example Church"));
    EXPECT_TRUE(rights.HasAccessToReportUsageOnSongs);
    EXPECT_FALSE(rights.HasAccessToChordPro);
    // The repeated calls for song 1001 come from the caches, so only the first four reached the
    // server.
    Api->LyricPreview(1001);
    Api->Lyrics(1001);
    Api->GetSongInfo(1001);
    Api->Rights();
    EXPECT_EQ(NewRequests(), 4) << "cached";
    // The version request carries no Authorization header, unlike the song requests.
    EXPECT_EQ(Api->GetVersion().Build, QStringLiteral("42"));
    EXPECT_FALSE(Log().last()[QLatin1String("headers")].toObject().contains(QLatin1String("Authorization")));

    TMemoryStream pdf;
    // An empty key is still sent as "key="; rawquery holds the exact query text, so parameter
    // order and spelling matter.
    Api->GetChordSheet(1001, pdf, QString(), TSongSelectAPI::TChordStyle::Standard, 2);
    EXPECT_TRUE(pdf.Bytes().startsWith("%PDF-1.4"));
    EXPECT_EQ(Log().last()[QLatin1String("rawquery")].toString(), QStringLiteral("key=&style=Standard&columns=2"));
    TMemoryStream chordPro;
    Api->GetChordPro(1001, chordPro, QStringLiteral("A"), TSongSelectAPI::TChordStyle::DoReMiMovable);
    // ChordPro adds footer=none and names the style by its enum name, DoReMiMovable.
    EXPECT_EQ(Log().last()[QLatin1String("rawquery")].toString(), QStringLiteral("key=A&style=DoReMiMovable&footer=none"));
    // The body is stored byte for byte: the UTF-8 byte order mark and the non-ASCII letters stay
    // as UTF-8 bytes.
    EXPECT_EQ(chordPro.Bytes(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("{title: Morning Light}\n[G]Morning light is [D]breaking\n\u00DCber Berge \u2013 weit\n").toUtf8());
}

TEST_F(SongSelectRequests, ErrorAnswersByContentType)
{
    // A 401 with an empty JSON object yields the WWW-Authenticate header value as the message.
    PlanError(401, QStringLiteral("application/json"), QStringLiteral("{}"),
              {{QStringLiteral("WWW-Authenticate"), QStringLiteral("Bearer error=\"invalid_token\"")}});
    EXPECT_EQ(Failure([&] { Api->Rights(); }), QStringLiteral("Bearer error=\"invalid_token\""));
    // A JSON message member is passed on as it stands.
    PlanError(403, QStringLiteral("application/json"), QStringLiteral("{\"error\": \"permission_denied\", \"message\": \"No lyrics for you.\"}"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }), QStringLiteral("No lyrics for you."));
    // With an errors array, the second entry's status goes through the description table and its
    // details are appended; the first entry's "x" appears nowhere.
    PlanError(400, QStringLiteral("application/json"),
              QStringLiteral("{\"errors\": [{\"status\": \"x\", \"details\": \"first\"}, {\"status\": \"token_rejected\", \"details\": \"second\"}]}"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }),
              QStringLiteral("Access denied: Please make sure that username/password/CCL # are valid (token_rejected). second"));
    // A form-encoded body: oauth_problem plus the URL-decoded advice, %5F becoming '_', give
    // LYRICS_DENIED and its table text.
    PlanError(400, QStringLiteral("application/octet-stream"), QStringLiteral("oauth_problem=permission_denied&oauth_problem_advice=LYRICS%5FDENIED"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }), QStringLiteral("Permission denied: Lyrics are not available to you."));
    // XML with a charset parameter: the Problem and Advice elements feed the same table.
    PlanError(400, QStringLiteral("application/xml; charset=UTF-8"),
              QStringLiteral("<?xml version=\"1.0\"?><Error><Problem>timestamp_refused</Problem><Advice>x</Advice></Error>"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }),
              QStringLiteral("Timestamp refused. Please set the date, time and timezone of your PC to a correct value."));
    // A DTD with an internal entity makes parsing fail with a document type error; the entity
    // never reaches the advice.
    PlanError(400, QStringLiteral("application/xml"),
              QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE error [<!ENTITY x \"&#38;#60;\">]><Error><Problem>p</Problem><Advice>&x;</Advice></Error>"));
    EXPECT_TRUE(Failure([&] { Api->Lyrics(9); }).contains(QLatin1String("document type"))) << "no entity is expanded";
    // A root element other than Error is reported with the name that arrived instead.
    PlanError(400, QStringLiteral("application/xml"), QStringLiteral("<problem>x</problem>"));
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }), QStringLiteral("TSongSelectError: Expected root node \"Error\", but received problem"));
    // A body that is none of JSON, XML or form: an empty one is described by the status name, a
    // non-empty one by the body itself, as the 302 row shows.
    PlanError(500, QStringLiteral("text/html"), QString());
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }), QStringLiteral("Unknown Error (HTTP Status code: 500), Error Internal Server Error"));
    PlanError(302, QStringLiteral("text/plain"), QStringLiteral("moved"), {{QStringLiteral("Location"), QStringLiteral("https://elsewhere.example/")}});
    EXPECT_EQ(Failure([&] { Api->Lyrics(9); }), QStringLiteral("Unknown Error (HTTP Status code: 302), Error moved"));
    // Nine planned answers, nine requests: the 302 was reported as an error and its Location was
    // not visited.
    EXPECT_EQ(NewRequests(), 9) << "the redirect was not followed";
}

TEST(SongSelectTokens, OnlyOverHttps)
{
    // No fixture here, so the log is cleared explicitly.
    Reset();
    TSongSelectSettings s = Settings();
    // Identity address on plain http: the token request is refused before any connection, and the
    // empty log confirms nothing arrived.
    s.IdentityAddress = QStringLiteral("http://localhost:%1").arg(Ports().Main);
    TSongSelectAPI api(s);
    try {
        api.LoginGetToken(QStringLiteral("some-code"));
        ADD_FAILURE() << "a token was asked for over http";
    } catch (const ESongSelectException& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("only requested over https"))) << e.Message().toStdString();
    }
    EXPECT_EQ(Log().size(), 0);
}

TEST(SongSelectErrorText, DescriptionTable)
{
    // The common suffix appended to descriptions of unexpected problems.
    const QString u = QStringLiteral("Please check if this problem is fixed by a newer version of Quenvaro. If this issue is not fixed, please contact Quenvaro.");
    struct {
        const char* Problem;
        const char* Advice;
        const char* Message;
        QString Expected;
    } const rows[] = {
        {"additional_authorization_required", "XAUTH_DENIED", "", QStringLiteral("Access denied: Quenvaro attempted to authenticate using xAuth, but their account does not allow xAuth.\n") + u},
        {"consumer_key_rejected", "invalid_key_format", "", QStringLiteral("Consumer\u00A0key\u00A0did\u00A0not\u00A0conform\u00A0to\u00A0a\u00A0known\u00A0GUID\u00A0format. ") + u},
        {"consumer_key_rejected", "other", "", QStringLiteral("Unspecified error (consumer_key_rejected, other). ") + u},
        {"consumer_key_unknown", "", "", QStringLiteral("This version of Quenvaro has been blocked from accessing SongSelect (consumer_key_unknown, ). ") + u},
        {"nonce_used", "N", "", QStringLiteral("Unspecified error (nonce_used, N). ") + u},
        {"parameter_absent", "p", "", QStringLiteral("A required OAuth parameter was not passed. The parameter name(s) are in the oauth_parameters_absent parameter per the ProblemReporting spec (parameter_absent, p). ") + u},
        {"parameter_rejected", "The parameter \"x_auth_ccl_id\" was rejected", "", QStringLiteral("Access denied: CCL# is not valid.")},
        {"parameter_rejected", "other", "", QStringLiteral("Access denied (parameter_rejected, other).")},
        {"timestamp_refused", "", "", QStringLiteral("Timestamp refused. Please set the date, time and timezone of your PC to a correct value.")},
        {"token_rejected", "REQUEST_TOKEN_USED", "", QStringLiteral("The\u00A0request\u00A0token\u00A0has\u00A0already\u00A0be\u00A0consumed. ") + u},
        {"token_rejected", "TOKEN_FAILED_VALIDATION", "", QStringLiteral("Access denied: Please make sure that username/password/CCL # are valid (TOKEN_FAILED_VALIDATION).")},
        {"token_rejected", "", "", QStringLiteral("Access denied: Please make sure that username/password/CCL # are valid (token_rejected).")},
        {"consumer_key_refused", "PARTNER_BEHAVIOR", "", QStringLiteral("CCLI has blocked Quenvaro from accessing SongSelect due\u00A0to\u00A0unusual\u00A0behavior. (i.e. request flood, etc)")},
        {"consumer_key_refused", "PARTNER_RATE_LIMIT_EXCEEDED", "", QStringLiteral("Access denied: Allowed\u00A0number\u00A0of\u00A0API\u00A0calls\u00A0per\u00A0hour\u00A0for\u00A0Quenvaro\u00A0has\u00A0been\u00A0exceeded. Please try again later and let Quenvaro know about this issue.")},
        {"permission_denied", "COPYRIGHTED_MATERIAL_DENIED", "", QStringLiteral("Permission denied: Copyrighted songs are not available to you.")},
        {"permission_denied", "LYRICS_DENIED", "", QStringLiteral("Permission denied: Lyrics are not available to you.")},
        {"permission_denied", "CHORD_SHEETS_DENIED", "", QStringLiteral("Permission denied: Chord sheets are not available to you.")},
        {"permission_denied", "SONGSELECT_DENIED", "", QStringLiteral("Permission denied: You do not have access to SongSelect.")},
        {"permission_denied", "SONGSELECT_EXPIRED", "", QStringLiteral("Permission denied: Please renew your SongSelect subscription.")},
        {"permission_denied", "REQUEST_TOKEN_DENIED_BY_USER", "", QStringLiteral("Permission denied: Occurs when a request token the user denied access to has an attempt to exchange for an access token. ") + u},
        {"permission_denied", "COPY_LIMIT_EXCEEDED", "", QStringLiteral("Permission denied: You have reached the maximum number of copies. Please purchase additional copies from CCLI. Titles that have already been copied may still be requested.")},
        {"permission_denied", "", "", QStringLiteral("Unspecified error (permission_denied). ") + u},
        {"permission_denied", "", "Some text", QStringLiteral("Some text")},
        {"user_refused", "", "", QStringLiteral("The access token has been revoked (your organization may have revoked your rights).")},
        {"user_refused", "ACCESS_DENIED_BY_ORGANIZATION", "", QStringLiteral("Access denied: Your account has been disabled by your church / organization.")},
        {"user_refused", "INVALID_XAUTH_CREDENTIALS", "", QStringLiteral("Access denied: username/password/CCL # are not valid.")},
        {"user_refused", "USER_BEHAVIOR", "", QStringLiteral("Access denied: Your account is blocked by CCLI because of unusual behaviour (i.e. request flood, etc). Please contact CCLI.")},
        {"internal_server_error", "db", "", QStringLiteral("Internal Server Error (internal_server_error, db).")},
        {"INVALID_GRANT", "", "more", QStringLiteral("Access to CCLI\u00AE denied (invalid_grant). Please login again. more")},
        {"500", "x", "", QStringLiteral("Internal Server Error (500).")},
        {"unheard_of", "", "", QStringLiteral("Unspecified error (unheard_of). ") + u},
    };
    // A known problem and advice pair picks its own text; for several problems an unknown advice
    // falls back to "Unspecified error (problem, advice).". The problem matches without case, as
    // INVALID_GRANT shows, and a non-empty Message is appended or, for permission_denied without
    // advice, replaces the text. Texts with non-breaking spaces are compared exactly.
    for (const auto& r : rows) {
        TSongSelectErrorJSon e;
        e.Problem = QString::fromUtf8(r.Problem);
        e.Advice = QString::fromUtf8(r.Advice);
        e.Message = QString::fromUtf8(r.Message);
        EXPECT_EQ(e.Description(), r.Expected) << r.Problem << " / " << r.Advice;
    }
}

TEST_F(SongSelectRequests, FindSongNumberFromTheWords)
{
    // Only digits and parentheses: an empty search, no hits.
    EXPECT_EQ(Api->FindSongNumber(QStringLiteral("(123) 45"), QStringLiteral("words")), -2);
    // -2 comes without any request.
    EXPECT_EQ(NewRequests(), 0);
    // Line breaks, punctuation and case differ from the previews; matching runs on normalized
    // text, so "breaking!\r\nOver" still matches.
    const QString text = QStringLiteral("Morning light is breaking!\r\nOver hills and valleys.\r\nGREAT IS THE MORNING, great is the day");
    // Both previews occur in the text: two matches.
    EXPECT_EQ(Api->FindSongNumber(QStringLiteral("Morning (2)"), text), -1);
    // Exactly one preview found gives its song number; none found gives 0.
    EXPECT_EQ(Api->FindSongNumber(QStringLiteral("Morning"), QStringLiteral("Morning light is breaking over hills and valleys")), 1001);
    EXPECT_EQ(Api->FindSongNumber(QStringLiteral("Morning"), QStringLiteral("Something else entirely")), 0);
    // With true, ß becomes "SS", the hyphen goes together with its surrounding spaces and joins
    // the words into "StraSSeweit", the comma, parentheses and extra spaces shrink to one space,
    // the apostrophe and '?' are dropped and the line break becomes a space.
    EXPECT_EQ(NormalizeLyricText(QStringLiteral("Stra\u00DFe - weit ,  (fern)\u2019s?\r\nZwei"), true), QStringLiteral("StraSSeweit ferns Zwei"));
    // With false, line breaks stay.
    EXPECT_EQ(NormalizeLyricText(QStringLiteral("a\r\nb"), false), QStringLiteral("a\r\nb"));
    // The u followed by a combining diaeresis is composed into the single character ü.
    EXPECT_EQ(NormalizeLyricText(QStringLiteral("u\u0308ber"), false), QStringLiteral("\u00FCber"));
}
