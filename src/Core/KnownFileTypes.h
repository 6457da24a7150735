// The kind of a schedule item decided from its file name, extension or address, the marker
// colour of each kind, and the filters of the open dialogs.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

enum TKnownFileTypes : uint8_t {
    FileType_NoFile = 0,
    FileType_Unknown = 1,
    FileType_Song = 2,
    FileType_PlugIn_Bible = 3,
    FileType_Audio = 4,
    FileType_Video = 5,
    FileType_VLCVideo = 6,
    FileType_DVD = 7,
    FileType_QuickTime = 8,
    FileType_Image = 9,
    FileType_Flash = 10,
    FileType_FLV = 11,
    FileType_DiaShow = 12,
    FileType_SlideShow = 13,
    FileType_SlideShowZ = 14,
    FileType_AnimatedGIF = 15,
    FileType_XML = 16,
    FileType_PPT = 17,
    FileType_PDF = 18,
    FileType_Keynote = 19,
    FileType_InternetExplorer = 20, // a web page
    FileType_Impress = 21,
    FileType_QVScript = 22,
    FileType_QVCommand = 23,
    FileType_XPS = 24,
    FileType_Stream = 25,
    FileType_AblaufPlan = 26, // a schedule
};

// Extension lists (lower case, with the dot).
const QStringList& SongFileExtensions();   // ".sng", ".onsong", then the ChordPro family
const QStringList& VideoFileExtensions1(); // 18
const QStringList& VideoFileExtensions2(); // 14
const QStringList& AudioFileExtensions();  // 9
const QStringList& PowerPointFileExtensions(); // 7
const QStringList& HtmlFileExtensions();   // 4

// The kind of a file name or address; "c:" is a drive letter, not a scheme.
TKnownFileTypes GetItemKind(const QString& fileName);
// The marker colour of the item's kind, red in the low byte.
uint32_t ItemKindColor(const QString& fileName, bool dark);

// Translatable captions of the filters.
extern const QString rsItems, rsFiles, rsSchedule, rsSlideShow, rsSlideShowZip;

// Caption + " (*.a, x.ifo)|*.a;x.ifo": entries beginning with "." get a "*" in front.
QString BuildFileFilter(const QString& caption, const QStringList& extensions);
QString SongFileFilter();
QString VideoFileFilter();
QString AudioFileFilter();
QString PowerPointFileFilter();
QString HtmlFileFilter();
QString ImageFileFilter();
QString ImageVideoFileFilter();
QString SlideShowFileFilter();
QString ScheduleTemplateFileFilter();
QString ScheduleFileFilter();
QString PdfFileFilter();
QString KeynoteFileFilter();
QString AllItemsFileFilter();
