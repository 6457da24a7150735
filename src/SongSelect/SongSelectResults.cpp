/*
 * Turns the song service's answers into plain structures and user texts. The SongSelectJson
 * readers parse a body into an object, then pull each member through Required, which raises
 * ESongSelectException naming the member when it is absent or of another JSON type, so a reader
 * either fills its whole result or returns nothing. Error answers go through
 * SongSelectErrorFromResponse, which picks a text, XML or JSON reader by content type; the
 * reader's LoadFromBytes fills Problem, Advice and Message, and Description turns them into a
 * sentence. NormalizeLyricText reduces lyric text to a form meant for comparing.
 */
#include "SongSelect/SongSelectResults.h"

#include "SongSelect/HttpStream.h"
#include "Units/TextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace SongSelectJson {

namespace {

// Wording for the type named in Required's mismatch message, e.g. Double gives "is not a number";
// the readers here only ask for String, Object, Bool, Double and Array, so the default is not
// reached by them.
const char* TypeName(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool: return "a Boolean";
    case QJsonValue::Double: return "a number";
    case QJsonValue::String: return "a string";
    case QJsonValue::Array: return "an array";
    case QJsonValue::Object: return "an object";
    default: return "a value";
    }
}

// Str, Obj and Bool are Required plus the conversion; the type test has already passed, so the
// conversion never falls back to a default value.
QString Str(const QJsonObject& o, const char* name)
{
    return Required(o, name, QJsonValue::String).toString();
}

QJsonObject Obj(const QJsonObject& o, const char* name)
{
    return Required(o, name, QJsonValue::Object).toObject();
}

bool Bool(const QJsonObject& o, const char* name)
{
    return Required(o, name, QJsonValue::Bool).toBool();
}

// JSON numbers are doubles, so the value must survive a round trip through int32_t: 7.0 gives 7,
// while 3.5 becomes 3, compares unequal to 3.5 and is refused.
int32_t Int(const QJsonObject& o, const char* name)
{
    const double v = Required(o, name, QJsonValue::Double).toDouble();
    if (v != double(int32_t(v)))
        throw ESongSelectException(QStringLiteral("The member \"%1\" of the service's answer is no integer").arg(QLatin1String(name)));
    return int32_t(v);
}

// An array's elements as texts (numbers in their shortest form).
QStringList Texts(const QJsonArray& a)
{
    QStringList result;
    // Precision 17 with 'g' keeps a double's full value while dropping trailing zeros, e.g. 3
    // gives "3"; other kinds take QVariant's text conversion.
    for (const QJsonValue& v : a)
        result << (v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : v.toVariant().toString());
    return result;
}

QStringList TextArray(const QJsonObject& o, const char* name)
{
    return Texts(Required(o, name, QJsonValue::Array).toArray());
}

// A content flag is the Boolean "exists" of a nested object, e.g. {"lyrics":{"exists":true}}; a
// missing object or flag raises like any required member.
bool Exists(const QJsonObject& content, const char* name)
{
    return Bool(Obj(content, name), "exists");
}

// The key list must be present but may be empty; then the default key is an empty string.
QString FirstText(const QJsonObject& o, const char* name)
{
    const QStringList texts = TextArray(o, name);
    return texts.isEmpty() ? QString() : texts.front();
}

// Every piece is kept, even an empty one: "a | |b" split at '|' gives "a", "" and "b", and an
// empty text gives one empty line.
QStringList SplitTrimmed(const QString& text, QChar separator)
{
    QStringList lines = text.split(separator);
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

} // namespace

QJsonValue Required(const QJsonObject& o, const char* name, QJsonValue::Type type)
{
    // QJsonObject::value returns Undefined only for an absent member, so "missing" is told apart
    // from an explicit null, which then fails the type test instead.
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isUndefined())
        throw ESongSelectException(QStringLiteral("The service's answer lacks the member \"%1\"").arg(QLatin1String(name)));
    if (v.type() != type)
        throw ESongSelectException(QStringLiteral("The member \"%1\" of the service's answer is not %2")
                                       .arg(QLatin1String(name), QLatin1String(TypeName(type))));
    return v;
}

QJsonObject ParseObject(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // A syntax error and a valid document whose top level is an array are refused with the same
    // message.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ESongSelectException(QStringLiteral("Invalid JSon data"));
    return doc.object();
}

TSongSearchResults ReadSearch(const QByteArray& body)
{
    const QJsonObject top = ParseObject(body);
    TSongSearchResults r;
    // The total comes from the pagination block and may exceed the number of hits in this one
    // answer.
    r.TotalResults = Int(Obj(top, "pagination"), "totalItems");
    const QJsonArray hits = Required(Obj(top, "data"), "results", QJsonValue::Array).toArray();
    for (const QJsonValue& value : hits) {
        // The first hit that is not an object aborts the whole search; no partial list is
        // returned.
        if (!value.isObject())
            throw ESongSelectException(QStringLiteral("A search hit of the service's answer is no object"));
        const QJsonObject h = value.toObject();
        TSongSearchResult hit;
        // Authors is the only optional member of a hit: absent or not an array leaves the list
        // empty instead of raising.
        if (h.value(QLatin1String("authors")).isArray())
            hit.Authors = Texts(h.value(QLatin1String("authors")).toArray());
        const QJsonObject content = Obj(h, "content");
        hit.HasChordSheet = Exists(content, "chordSheet");
        hit.HasVocalSheet = Exists(content, "vocalSheet");
        hit.HasLeadSheet = Exists(content, "leadSheet");
        hit.HasLyrics = Exists(content, "lyrics");
        hit.HasChordPro = Exists(content, "chordpro");
        hit.ID = Str(h, "id");
        hit.SongNumber = Int(h, "songNumber");
        hit.DefaultKey = FirstText(h, "defaultKey");
        hit.Title = Str(h, "title");
        // The search preview arrives as one string with '|' between its lines.
        hit.LyricsPreview = SplitTrimmed(Str(h, "lyricsPreview"), u'|');
        r.Items.push_back(std::move(hit));
    }
    return r;
}

TLyricsPreview ReadLyricPreview(const QByteArray& body)
{
    const QJsonObject data = Obj(ParseObject(body), "data");
    TLyricsPreview r;
    r.SongNumber = Int(data, "songNumber");
    r.SongID = Str(data, "songID");
    // Unlike the search hit's preview, this one is split at line feeds.
    r.LyricsPreview = SplitTrimmed(Str(data, "lyricsPreview"), u'\n');
    return r;
}

TLyrics ReadLyrics(const QByteArray& body)
{
    const QJsonObject data = Obj(ParseObject(body), "data");
    TLyrics r;
    r.Authors = TextArray(data, "authors");
    r.Copyrights = TextArray(data, "copyrights");
    r.SongNumber = Int(data, "songNumber");
    r.SongID = Str(data, "songID");
    r.Disclaimer = Str(data, "disclaimer");
    r.Title = Str(data, "title");
    r.CCLID = Str(data, "cclid");
    // Parts keep the order of the answer; the first part that is not an object aborts the read.
    for (const QJsonValue& value : Required(data, "lyricParts", QJsonValue::Array).toArray()) {
        if (!value.isObject())
            throw ESongSelectException(QStringLiteral("A lyric part of the service's answer is no object"));
        const QJsonObject p = value.toObject();
        TLyricPart part;
        part.PartType = Str(p, "partType");
        part.PartLabel = Str(p, "partLabel");
        part.PartTypeNumber = Int(p, "partTypeNumber");
        QString lyrics = Str(p, "lyrics");
        // CR LF pairs are folded first so the split at line feeds leaves no trailing carriage
        // returns; a lone CR stays inside its line.
        lyrics.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        part.Lyrics = lyrics.split(u'\n');
        r.LyricParts.push_back(std::move(part));
    }
    return r;
}

TSongInfo ReadSongInfo(const QByteArray& body)
{
    const QJsonObject data = Obj(ParseObject(body), "data");
    TSongInfo r;
    r.AlsoKnownAs = TextArray(data, "alsoKnownAs");
    r.Authors = TextArray(data, "authors");
    r.Catalogs = TextArray(data, "catalogs");
    r.Copyrights = TextArray(data, "copyrights");
    // No ChordPro flag is read here, unlike in ReadSearch.
    const QJsonObject content = Obj(data, "content");
    r.HasChordSheet = Exists(content, "chordSheet");
    r.HasVocalSheet = Exists(content, "vocalSheet");
    r.HasLeadSheet = Exists(content, "leadSheet");
    r.HasLyrics = Exists(content, "lyrics");
    r.ID = Str(data, "id");
    r.DefaultKey = FirstText(data, "defaultKey");
    r.SongNumber = Int(data, "songNumber");
    // Tempo is read leniently and with a capital T: a missing or non-string member yields an empty
    // string rather than an exception.
    r.Tempo = data.value(QLatin1String("Tempo")).toString();
    r.Themes = TextArray(data, "themes");
    r.Title = Str(data, "title");
    return r;
}

TSongSelectAccessRights ReadRights(const QByteArray& body)
{
    const QJsonObject data = Obj(ParseObject(body), "data");
    TSongSelectAccessRights r;
    r.LinkedOrganization = Str(data, "linkedOrganization");
    r.AccountNumber = Str(data, "accountNumber");
    // Each right is the Boolean "hasAccess" inside an object named after the right; any one
    // missing raises, so rights are never half filled.
    auto access = [&](const char* name) { return Bool(Obj(data, name), "hasAccess"); };
    r.HasAccessToSongMetaData = access("songMetadata");
    r.HasAccessToChordSheet = access("chordSheet");
    r.HasAccessToChordPro = access("chordPro");
    r.HasAccessToLyrics = access("lyrics");
    r.HasAccessToReportStreamUsageOnRecordings = access("reportStreamUsageOnRecordings");
    r.HasAccessToReportUsageOnSongs = access("reportUsageOnSongs");
    r.HasAccessToReportRehearseUsageOnRecordings = access("reportRehearseUsageOnRecordings");
    return r;
}

TSongSelectVersion ReadVersion(const QByteArray& body)
{
    const QJsonObject data = Obj(ParseObject(body), "data");
    TSongSelectVersion r;
    r.ApiName = Str(data, "apiName");
    r.Version = Str(data, "version");
    r.Build = Str(data, "build");
    r.Copyright = Str(data, "copyright");
    return r;
}

QString ReadChordPro(const QByteArray& body)
{
    // The ChordPro text is returned as one string, not split into lines.
    return Str(Obj(ParseObject(body), "data"), "chordPro");
}

} // namespace SongSelectJson

// ---------------------------------------------------------------------------------------------
// Error answers

namespace {

// Sentence appended to several descriptions, after a line feed, after a blank, or through blankU
// in Description.
const QString UpdateText = QStringLiteral(
    "Please check if this problem is fixed by a newer version of Quenvaro. If this issue is not fixed, please contact Quenvaro.");

// Case-insensitive, so "TOKEN_REJECTED" and "token_rejected" are treated alike.
bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// The tests run in sequence and a later match overwrites r, but the problem names and advice pairs
// differ, so at most one branch applies, apart from user_refused, which first sets a general text
// and may then replace it by its advice.
QString TSongSelectError::Description() const
{
    const QString& p = Problem;
    const QString& a = Advice;
    const QString blankU = u' ' + UpdateText;
    // The multi-argument arg fills %1 with the problem and %2 with the advice in one pass, so a
    // '%' inside either is not substituted again.
    auto two = [&](const QString& format) { return format.arg(p, a); };
    QString r;
    if (Same(p, "additional_authorization_required") && Same(a, "XAUTH_DENIED"))
        r = QStringLiteral("Access denied: Quenvaro attempted to authenticate using xAuth, but their account does not allow xAuth.\n") + UpdateText;
    if (Same(p, "consumer_key_rejected") && Same(a, "INVALID_KEY_FORMAT"))
        r = QStringLiteral("Consumer\u00A0key\u00A0did\u00A0not\u00A0conform\u00A0to\u00A0a\u00A0known\u00A0GUID\u00A0format. ") + UpdateText;
    if (Same(p, "consumer_key_unknown"))
        r = two(QStringLiteral("This version of Quenvaro has been blocked from accessing SongSelect (%1, %2).")) + blankU;
    if (Same(p, "nonce_used"))
        r = two(QStringLiteral("Unspecified error (%1, %2).")) + blankU;
    if (Same(p, "parameter_absent"))
        r = two(QStringLiteral("A required OAuth parameter was not passed. The parameter name(s) are in the "
                               "oauth_parameters_absent parameter per the ProblemReporting spec (%1, %2).")) + blankU;
    // The advice is compared with the whole sentence, case-insensitively; any other advice is
    // shown verbatim in the generic denial.
    if (Same(p, "parameter_rejected"))
        r = Same(a, "The parameter \"x_auth_ccl_id\" was rejected") ? QStringLiteral("Access denied: CCL# is not valid.")
                                                                     : two(QStringLiteral("Access denied (%1, %2)."));
    if (Same(p, "timestamp_refused"))
        r = QStringLiteral("Timestamp refused. Please set the date, time and timezone of your PC to a correct value.");
    if (Same(p, "token_rejected")) {
        if (Same(a, "REQUEST_TOKEN_USED"))
            r = QStringLiteral("The\u00A0request\u00A0token\u00A0has\u00A0already\u00A0be\u00A0consumed. ") + UpdateText;
        else if (Same(a, "TOKEN_FAILED_VALIDATION"))
            r = QStringLiteral("Access denied: Please make sure that username/password/CCL # are valid (TOKEN_FAILED_VALIDATION).");
        else
            r = QStringLiteral("Access denied: Please make sure that username/password/CCL # are valid (token_rejected).");
    }
    if (Same(p, "consumer_key_refused") && Same(a, "PARTNER_BEHAVIOR"))
        r = QStringLiteral("CCLI has blocked Quenvaro from accessing SongSelect due\u00A0to\u00A0unusual\u00A0behavior. (i.e. request flood, etc)");
    if (Same(p, "consumer_key_refused") && Same(a, "PARTNER_RATE_LIMIT_EXCEEDED"))
        r = QStringLiteral("Access denied: Allowed\u00A0number\u00A0of\u00A0API\u00A0calls\u00A0per\u00A0hour\u00A0for\u00A0Quenvaro\u00A0has"
                           "\u00A0been\u00A0exceeded. Please try again later and let Quenvaro know about this issue.");
    // A permission_denied with unlisted advice leaves r empty here, so it ends in the "Unspecified
    // error" fallback unless a message is present.
    if (Same(p, "permission_denied")) {
        if (Same(a, "COPYRIGHTED_MATERIAL_DENIED"))
            r = QStringLiteral("Permission denied: Copyrighted songs are not available to you.");
        else if (Same(a, "LYRICS_DENIED"))
            r = QStringLiteral("Permission denied: Lyrics are not available to you.");
        else if (Same(a, "CHORD_SHEETS_DENIED"))
            r = QStringLiteral("Permission denied: Chord sheets are not available to you.");
        else if (Same(a, "SONGSELECT_DENIED"))
            r = QStringLiteral("Permission denied: You do not have access to SongSelect.");
        else if (Same(a, "SONGSELECT_EXPIRED"))
            r = QStringLiteral("Permission denied: Please renew your SongSelect subscription.");
        else if (Same(a, "REQUEST_TOKEN_DENIED_BY_USER"))
            r = QStringLiteral("Permission denied: Occurs when a request token the user denied access to has an attempt to "
                               "exchange for an access token. ") + UpdateText;
        else if (Same(a, "COPY_LIMIT_EXCEEDED"))
            r = QStringLiteral("Permission denied: You have reached the maximum number of copies. Please purchase additional "
                               "copies from CCLI. Titles that have already been copied may still be requested.");
    }
    if (Same(p, "user_refused")) {
        r = QStringLiteral("The access token has been revoked (your organization may have revoked your rights).");
        if (Same(a, "ACCESS_DENIED_BY_ORGANIZATION"))
            r = QStringLiteral("Access denied: Your account has been disabled by your church / organization.");
        else if (Same(a, "INVALID_XAUTH_CREDENTIALS"))
            r = QStringLiteral("Access denied: username/password/CCL # are not valid.");
        else if (Same(a, "USER_BEHAVIOR"))
            r = QStringLiteral("Access denied: Your account is blocked by CCLI because of unusual behaviour (i.e. request flood, "
                               "etc). Please contact CCLI.");
    }
    if (Same(p, "internal_server_error"))
        r = two(QStringLiteral("Internal Server Error (%1, %2)."));
    if (Same(p, "invalid_grant"))
        r = QStringLiteral("Access to CCLI\u00AE denied (invalid_grant). Please login again.");
    // Compared exactly rather than with Same; a JSON answer whose status is 500 lands here.
    if (p == QLatin1String("500"))
        r = QStringLiteral("Internal Server Error (%1).").arg(p);

    // The server's message follows any mapped text after a blank, or stands alone when nothing
    // matched.
    if (!Message.isEmpty())
        r += (r.isEmpty() ? QString() : QStringLiteral(" ")) + Message;
    // Only when neither a mapping nor a message produced text; e.g. problem "x" with no advice
    // gives "Unspecified error (x)." then a blank and UpdateText.
    if (r.isEmpty())
        r = (a.isEmpty() ? QStringLiteral("Unspecified error (%1).").arg(p) : two(QStringLiteral("Unspecified error (%1, %2).")))
            + blankU;
    return r;
}

void TSongSelectErrorText::LoadFromBytes(const QByteArray& body, const QString&)
{
    QString text = QString::fromUtf8(body);
    // Turning '&' into a line break before any value is decoded means an encoded "%26" inside a
    // value stays part of it; both separators then split alike.
    text.replace(u'&', u'\n');
    for (const QString& line : text.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = THttpStream::UrlDecode(line.mid(eq + 1));
        // Other names are ignored, and a repeated name overwrites the earlier value.
        if (name == QLatin1String("oauth_problem"))
            Problem = value;
        else if (name == QLatin1String("oauth_problem_advice"))
            Advice = value;
    }
}

void TSongSelectErrorXML::LoadFromBytes(const QByteArray& body, const QString& charset)
{
    // A document type declaration is refused before its entities could be expanded: an error
    // body can neither pull in files nor grow without bound.
    QXmlStreamReader xml;
    // A body declared UTF-8 is decoded up front; otherwise the raw bytes go in and
    // QXmlStreamReader takes the encoding from the XML declaration or its default.
    if (charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        xml.addData(QString::fromUtf8(body));
    else
        xml.addData(body);
    QString root;
    QString current;
    // Element depth: 1 is the root, 2 its children; each child is consumed whole, so readNext
    // never reports a deeper start element.
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::DTD)
            throw ESongSelectException(QStringLiteral("The service's error answer carries a document type declaration, which is not read."));
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                // The root name is checked case-insensitively, so <Error> and <error> both pass.
                root = xml.name().toString();
                if (root.compare(QLatin1String("error"), Qt::CaseInsensitive) != 0)
                    throw ESongSelectException(QStringLiteral("TSongSelectError: Expected root node \"Error\", but received %1").arg(root));
            } else if (depth == 2) {
                current = xml.name().toString();
                // readElementText reads through the child's end tag, whose EndElement token
                // readNext then never returns, hence the manual decrement. Child names match
                // case-sensitively; unknown children are skipped and a repeated one overwrites.
                const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                --depth;
                if (current == QLatin1String("Advice"))
                    Advice = text;
                else if (current == QLatin1String("Problem"))
                    Problem = text;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // A body without any root element is refused as well as malformed XML.
    if (xml.hasError() || root.isEmpty())
        throw ESongSelectException(QStringLiteral("The service's error answer is no readable XML: %1").arg(xml.errorString()));
}

void TSongSelectErrorJSon::LoadFromBytes(const QByteArray& body, const QString&)
{
    // Only Problem and Message are reset; Advice keeps whatever the object held before.
    Problem.clear();
    Message.clear();
    const QJsonObject o = SongSelectJson::ParseObject(body);
    Problem = o.value(QLatin1String("error")).toString();
    Message = o.value(QLatin1String("message")).toString();
    // Each element of "errors" overwrites Problem and Message, so the last entry wins; a numeric
    // status becomes text, e.g. {"errors":[{"status":500,"details":"x"}]} yields Problem "500"
    // and, through Description, "Internal Server Error (500). x". An element that is not an object
    // yields empty strings.
    const QJsonValue errors = o.value(QLatin1String("errors"));
    if (errors.isArray()) {
        for (const QJsonValue& e : errors.toArray()) {
            const QJsonObject eo = e.toObject();
            Problem = eo.value(QLatin1String("status")).toVariant().toString();
            Message = eo.value(QLatin1String("details")).toString();
        }
    }
}

ESongSelectException SongSelectErrorFromResponse(uint32_t status, const QStringList& responseHeaders,
                                                 const QString& contentType, const QString& charset,
                                                 const QByteArray& body)
{
    // A 401 answer carrying a WWW-Authenticate header is reported by that header's value alone,
    // without reading the body; the first such header wins, and 17 is the length of
    // "WWW-Authenticate:".
    if (status == 401) {
        for (const QString& line : responseHeaders)
            if (line.startsWith(QLatin1String("WWW-Authenticate:"), Qt::CaseInsensitive))
                return ESongSelectException(line.mid(17).trimmed());
    }
    std::unique_ptr<TSongSelectError> reader;
    // The content type must equal one of the three types exactly, case aside; any other type falls
    // to the generic text below.
    if (contentType.compare(QLatin1String("application/octet-stream"), Qt::CaseInsensitive) == 0)
        reader = std::make_unique<TSongSelectErrorText>();
    else if (contentType.compare(QLatin1String("application/xml"), Qt::CaseInsensitive) == 0)
        reader = std::make_unique<TSongSelectErrorXML>();
    else if (contentType.compare(QLatin1String("application/json"), Qt::CaseInsensitive) == 0)
        reader = std::make_unique<TSongSelectErrorJSon>();
    if (reader) {
        // The status is set before loading; a reader that raises while loading passes its own
        // exception on instead of this one being returned.
        reader->HTTPStatus = status;
        reader->LoadFromBytes(body, charset);
        return ESongSelectException(reader->Description());
    }
    // Example: status 404 with a blank body gives "Unknown Error (HTTP Status code: 404), Error "
    // followed by the status text from THttpStream.
    QString text = QString::fromUtf8(body);
    if (text.trimmed().isEmpty())
        text = THttpStream::HttpStatusText(status);
    return ESongSelectException(QStringLiteral("Unknown Error (HTTP Status code: %1), Error %2").arg(status).arg(text));
}

QString NormalizeLyricText(const QString& text, bool removeLineBreaks)
{
    // Precomposition comes first so that the later character tests meet composed letters.
    QString s = PrecomposeString(text);
    // Blanks around hyphens are removed until none is left, because one pass of each replacement
    // can leave a new pair: "a  -  b" takes two rounds to become "a-b", and the hyphen itself is
    // dropped below, giving "ab". Each replacement shortens the text, so the loop ends.
    while (s.contains(QLatin1String(" -")) || s.contains(QLatin1String("- "))) {
        s.replace(QLatin1String(" -"), QLatin1String("-"));
        s.replace(QLatin1String("- "), QLatin1String("-"));
    }
    s.replace(u'\u00DF', QLatin1String("SS"));
    // The removal set includes the hyphen, so joined dashes vanish entirely, as do straight and
    // curly apostrophes.
    static const QString removed = QStringLiteral("!'(),-.:;?\u2019");
    s.removeIf([](QChar c) { return removed.contains(c); });
    // With line breaks removed, "x\r\ny" becomes "x y": the CR turns into the separating blank and
    // the LF goes.
    if (removeLineBreaks) {
        s.remove(u'\n');
        s.replace(u'\r', u' ');
    }
    // Runs of blanks shrink to one, including runs left by removed punctuation or converted
    // carriage returns.
    while (s.contains(QLatin1String("  ")))
        s.replace(QLatin1String("  "), QLatin1String(" "));
    return s;
}
