/*
 * Decides the kind of a schedule item from its file name or address, gives each kind a marker
 * colour and builds the filter strings of the open dialogs. GetItemKind lower-cases the name,
 * splits off a scheme, takes the text from the last dot as the extension and runs a fixed chain of
 * checks in which the first match wins. ItemKindColor goes through GetItemKind, and every filter
 * function goes through BuildFileFilter. Each extension list is a function-local static, built on
 * its first call and shared after that.
 */
#include "Core/KnownFileTypes.h"

#include <QFileInfo>

const QString rsItems = QStringLiteral("Items");
const QString rsFiles = QStringLiteral("Files");
const QString rsSchedule = QStringLiteral("Schedule");
const QString rsSlideShow = QStringLiteral("SlideShow");
const QString rsSlideShowZip = QStringLiteral("SlideShow with embedded images");

// GetItemKind counts only ".sng" and ".onsong" as songs. The ChordPro entries of this list reach
// no song branch there.
const QStringList& SongFileExtensions()
{
    static const QStringList list{".sng", ".onsong", ".cho", ".crd", ".chopro", ".chord", ".pro", ".chordpro"};
    return list;
}

const QStringList& VideoFileExtensions1()
{
    static const QStringList list{".avi", ".mpg", ".mpeg", ".wmv", ".dvb", ".m2v", ".asf", ".m1v", ".gvi",
                                  ".mkv", ".mts", ".m2ts", ".webm", ".f4v", ".f4p", ".f4a", ".f4b", ".ts"};
    return list;
}

const QStringList& VideoFileExtensions2()
{
    static const QStringList list{".mov", ".mp4", ".m4v", ".3gp", ".3gp2", ".amr", ".aif",
                                  ".aiff", ".flc", ".cif", ".dv", ".dif", ".qt", ".mqv"};
    return list;
}

const QStringList& AudioFileExtensions()
{
    static const QStringList list{".wav", ".mp3", ".wma", ".mid", ".ogg", ".cda", ".mka", ".flac", ".m4a"};
    return list;
}

const QStringList& PowerPointFileExtensions()
{
    static const QStringList list{".ppt", ".pps", ".pptx", ".pptm", ".ppsx", ".ppsm", ".odp"};
    return list;
}

const QStringList& HtmlFileExtensions()
{
    static const QStringList list{".html", ".htm", ".php", ".shtml"};
    return list;
}

TKnownFileTypes GetItemKind(const QString& fileName)
{
    if (fileName.isEmpty())
        return FileType_NoFile;
    QString name = fileName.toLower();
    QString scheme;
    const qsizetype colon = name.indexOf(u':');
    if (colon >= 2) { // at the third character or later: "c:" is a drive letter
        scheme = name.left(colon);
        name = name.mid(colon + 1);
    }
    // The extension keeps its dot and runs from the last dot of the whole remainder, folders
    // included. If a dot stands only in a folder name ("c:\my.dir\file"), the extension becomes
    // ".dir\file", which matches no check.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? name.mid(dot) : QString();
    auto is = [&ext](std::initializer_list<const char*> list) {
        for (const char* e : list)
            if (ext == QLatin1String(e))
                return true;
        return false;
    };

    if (ext == u".sng" || ext == u".onsong")
        return FileType_Song;
    if (!ext.isEmpty() && (VideoFileExtensions1().contains(ext) || VideoFileExtensions2().contains(ext)))
        return FileType_Video;
    if (scheme == u"http" || scheme == u"https")
        return FileType_InternetExplorer;
    if (scheme == u"mms")
        return FileType_Video;
    if (scheme == u"bible")
        return FileType_PlugIn_Bible;
    if (is({".qvss", ".diashow"}))
        return FileType_SlideShow;
    if (is({".qvssz"}))
        return FileType_SlideShowZ;
    if (is({".vob"}))
        return FileType_Video;
    if (is({".ifo"}))
        return FileType_DVD;
    if (is({".qvpas"}))
        return FileType_QVScript;
    if (is({".pdf"}))
        return FileType_PDF;
    if (is({".xps"}))
        return FileType_XPS;
    if (!ext.isEmpty()) {
        if (AudioFileExtensions().contains(ext))
            return FileType_Audio;
        if (PowerPointFileExtensions().contains(ext))
            return FileType_PPT;
        if (HtmlFileExtensions().contains(ext))
            return FileType_InternetExplorer;
    }
    if (is({".key"}))
        return FileType_Keynote;
    if (is({".png", ".jpg", ".bmp", ".tiff", ".jpeg"}))
        return FileType_Image;
    if (is({".gif"}))
        return FileType_AnimatedGIF;
    if (is({".col", ".tcol"}))
        return FileType_AblaufPlan;
    QString bare = name;
    bare.replace(u'\\', u'/');
    if (QFileInfo(bare).fileName() == u"stream")
        return FileType_Stream;
    return FileType_Unknown;
}

// The dark flag changes only songs, Bible items and the default branch. Unknown stays black in
// both modes. NoFile and kinds without a case of their own (Audio, PPT, PDF…) take the default,
// which is light grey when dark is set.
uint32_t ItemKindColor(const QString& fileName, bool dark)
{
    switch (GetItemKind(fileName)) {
    case FileType_Unknown: return 0x000000;
    case FileType_Song: return dark ? 0x3C98FF : 0x0000FF;
    case FileType_PlugIn_Bible: return dark ? 0xBB0100 : 0x530000;
    case FileType_Video:
    case FileType_VLCVideo:
    case FileType_QuickTime: return 0xFF0000;
    case FileType_DVD: return 0x530080;
    case FileType_Image:
    case FileType_AnimatedGIF: return 0x008000;
    case FileType_Flash:
    case FileType_FLV: return 0xC10000;
    case FileType_InternetExplorer: return 0xFF00FF;
    default: return dark ? 0xE9E9E9 : 0x000000;
    }
}

// For example, "Audio" with {".wav", ".mp3"} gives "Audio (*.wav, *.mp3)|*.wav;*.mp3". An entry
// without a leading dot, such as "video_ts.ifo", is kept as it is and so matches that exact file
// name.
QString BuildFileFilter(const QString& caption, const QStringList& extensions)
{
    QStringList shown;
    for (const QString& e : extensions)
        shown << (e.startsWith(u'.') ? u'*' + e : e);
    return caption + QStringLiteral(" (") + shown.join(QStringLiteral(", ")) + QStringLiteral(")|") + shown.join(u';');
}

QString SongFileFilter() { return BuildFileFilter(QStringLiteral("Songs"), {".sng"}); }

QString VideoFileFilter()
{
    return BuildFileFilter(QStringLiteral("Video, DVD, Flash"),
                           {".avi", ".mpg", ".mpeg", ".mov", ".wmv", ".m2v", ".mp4", ".swf", ".flv", ".mts", ".dv",
                            ".dif", "video_ts.ifo"});
}

QString AudioFileFilter() { return BuildFileFilter(QStringLiteral("Audio"), AudioFileExtensions()); }
QString PowerPointFileFilter() { return BuildFileFilter(QStringLiteral("PowerPoint-") + rsFiles, PowerPointFileExtensions()); }
QString HtmlFileFilter() { return BuildFileFilter(QStringLiteral("HTML"), HtmlFileExtensions()); }
// With an empty caption the description part starts with " (" directly.
QString ImageFileFilter() { return BuildFileFilter(QString(), {".bmp", ".jpg", ".jpeg", ".png", ".gif"}); }

QString ImageVideoFileFilter()
{
    return BuildFileFilter(QString(), {".jpg", ".bmp", ".png", ".gif", ".avi", ".wmv", ".mpg", ".m2v", ".mp4"});
}

// The two filters are joined by one more '|', which gives two description/pattern pairs in one
// string.
QString SlideShowFileFilter()
{
    return BuildFileFilter(rsSlideShow, {".qvss"}) + u'|' + BuildFileFilter(rsSlideShowZip, {".qvssz"});
}

QString ScheduleTemplateFileFilter() { return BuildFileFilter(rsSchedule, {".col", ".tcol"}); }
QString ScheduleFileFilter() { return BuildFileFilter(rsSchedule, {".col"}); }
QString PdfFileFilter() { return BuildFileFilter(QStringLiteral("PDF-") + rsFiles, {".pdf"}); }
QString KeynoteFileFilter() { return BuildFileFilter(QStringLiteral("Keynote-") + rsFiles, {".key"}); }

// The combined "Items" entry comes first, followed by the per-kind filters, each one a
// description/pattern pair separated by '|'.
QString AllItemsFileFilter()
{
    return BuildFileFilter(rsItems, {".sng", ".qvss", ".diashow", ".bmp", ".jpg", ".png", ".gif", ".wmf", ".emf",
                                     ".avi", ".wav", ".mp3", ".mpg", ".ppt", ".pps", ".pptx", ".pptm", ".ppsx",
                                     ".ppsm", ".odp", ".xps", ".swf", ".flv", ".mpo", ".pdf"})
        + u'|' + QStringList{SongFileFilter(), VideoFileFilter(), AudioFileFilter(), PowerPointFileFilter(),
                             HtmlFileFilter(), ImageFileFilter()}.join(u'|');
}
