// What the online song service answers: search hits, lyric previews, lyrics, song details, access
// rights and version, read from its JSON documents, and its error answers turned into user texts.
#pragma once

#include "Platform/Rtl/Exceptions.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// Raised with a text meant for the user: service errors, missing settings, bad answers.
QV_DECLARE_EXCEPTION(ESongSelectException, Exception);

// One search hit.
struct TSongSearchResult {
    bool HasSoundSample = false; // not filled from the service
    bool HasChordSheet = false;
    QString Title;
    QString ID;
    bool HasVocalSheet = false;
    bool HasLyrics = false;
    QStringList Keys; // not filled from the service
    QStringList Authors;
    int32_t SongNumber = 0;
    bool HasLeadSheet = false;
    bool HasChordPro = false;
    QString DefaultKey;
    QStringList LyricsPreview;
};

// One search: its hits (at most one page of 100) and the key it is cached under.
struct TSongSearchResults {
    std::vector<TSongSearchResult> Items;
    int32_t TotalResults = 0;
    QString SearchKeyword;
    bool MustHaveChordSheet = false;
    bool MustHaveLyrics = false;
};

struct TLyricsPreview {
    QStringList LyricsPreview;
    QString SongID;
    int32_t SongNumber = 0;
};

struct TLyricPart {
    int32_t PartTypeNumber = 0;
    QString PartType;
    QStringList Lyrics;
    QString PartLabel;
};

struct TLyrics {
    QString CCLID;
    std::vector<TLyricPart> LyricParts;
    QString Disclaimer;
    QString Title;
    int32_t SongNumber = 0;
    QStringList Authors;
    QString SongID;
    QStringList Copyrights;
};

struct TSongInfo {
    bool HasChordSheet = false;
    QStringList Catalogs;
    QString Tempo;
    QString Title;
    QString ID;
    bool HasVocalSheet = false;
    QStringList Copyrights;
    bool HasLyrics = false;
    QStringList AlsoKnownAs;
    QStringList Themes;
    QStringList Keys; // not filled from the service
    QStringList Authors;
    int32_t SongNumber = 0;
    bool HasLeadSheet = false;
    QString DefaultKey;
};

struct TSongSelectAccessRights {
    QString AccountNumber;
    QString LinkedOrganization;
    bool HasAccessToSongMetaData = false;
    bool HasAccessToChordPro = false;
    bool HasAccessToReportRehearseUsageOnRecordings = false;
    bool HasAccessToLyrics = false;
    bool HasAccessToReportUsageOnSongs = false;
    bool HasAccessToReportStreamUsageOnRecordings = false;
    bool HasAccessToChordSheet = false;
};

struct TSongSelectVersion {
    QString Version;
    QString ApiName;
    QString Build;
    QString Copyright;
};

// Readers of the service's JSON answers. Each raises ESongSelectException "Invalid JSon data" for
// a body that is no object, and one naming the member for a required member that is missing or
// of another type; nothing is returned then.
namespace SongSelectJson {
QJsonObject ParseObject(const QByteArray& body);
TSongSearchResults ReadSearch(const QByteArray& body);
TLyricsPreview ReadLyricPreview(const QByteArray& body);
TLyrics ReadLyrics(const QByteArray& body);
TSongInfo ReadSongInfo(const QByteArray& body);
TSongSelectAccessRights ReadRights(const QByteArray& body);
TSongSelectVersion ReadVersion(const QByteArray& body);
QString ReadChordPro(const QByteArray& body);
// Checked readers of one member.
QJsonValue Required(const QJsonObject& o, const char* name, QJsonValue::Type type);
} // namespace SongSelectJson

// An error answer: problem, advice and message, and the user text made of them.
class TSongSelectError {
public:
    virtual ~TSongSelectError() = default;
    virtual void LoadFromBytes(const QByteArray& body, const QString& charset) = 0;
    QString Description() const;

    QString Advice;
    QString Message;
    QString Problem;
    uint32_t HTTPStatus = 0;
};

// "a=b&c=d" bodies: oauth_problem and oauth_problem_advice, percent-decoded.
class TSongSelectErrorText : public TSongSelectError {
public:
    void LoadFromBytes(const QByteArray& body, const QString& charset) override;
};

// <error><Problem/><Advice/></error>, read without any document type processing.
class TSongSelectErrorXML : public TSongSelectError {
public:
    void LoadFromBytes(const QByteArray& body, const QString& charset) override;
};

// {"error": …, "message": …} or {"errors": [{"status": …, "details": …}]}.
class TSongSelectErrorJSon : public TSongSelectError {
public:
    void LoadFromBytes(const QByteArray& body, const QString& charset) override;
};

// The exception for an error answer (status 300 to 599): the header text of a 401 with
// "WWW-Authenticate", the reader chosen by the content type, or the unknown-error text.
ESongSelectException SongSelectErrorFromResponse(uint32_t status, const QStringList& responseHeaders,
                                                 const QString& contentType, const QString& charset,
                                                 const QByteArray& body);

// Lyrics made comparable: precomposed, dashes joined, "ß" as "SS", punctuation removed, blanks
// single; with removeLineBreaks line feeds go and carriage returns become blanks.
QString NormalizeLyricText(const QString& text, bool removeLineBreaks);
