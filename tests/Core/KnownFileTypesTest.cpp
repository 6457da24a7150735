/*
 * Exercises the file-type helpers through table-driven cases. GetItemKind maps a file name or
 * address to a schedule item kind, and ItemKindColor picks a light or dark display colour for that
 * kind. The filter builders produce dialog filter strings made of caption and pattern pairs joined
 * by '|'. Each row holds its input as a UTF-8 C string, converted with QString::fromUtf8 and
 * streamed into the failure message, so a failing row names itself.
 */
#include "Core/KnownFileTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(KnownFileTypes, ItemKinds)
{
    // Each row pairs an input with the kind it must yield. The rows cover extensions in either
    // case, URL schemes, a drive-letter path and names without an extension. They also cover the
    // bare name stream, which is recognised as the last path component and only when it matches
    // exactly, as the streams row shows.
    const struct {
        const char* Name;
        TKnownFileTypes Kind;
    } cases[] = {
        {"", FileType_NoFile},
        {"Song.SNG", FileType_Song},
        {"a.onsong", FileType_Song},
        {"a.cho", FileType_Unknown},                 // ChordPro is no schedule item kind
        {"c:\\Videos\\clip.mp4", FileType_Video},    // a drive letter is no scheme
        {"clip.webm", FileType_Video},
        {"http://host/clip.mp4", FileType_Video},    // the extension wins over the scheme
        {"https://host/page", FileType_InternetExplorer},
        {"mms://host/live", FileType_Video},
        {"bible:Joh 3,16", FileType_PlugIn_Bible},
        {"show.qvss", FileType_SlideShow},
        {"show.diashow", FileType_SlideShow},
        {"show.qvssz", FileType_SlideShowZ},
        {"VTS_01_1.VOB", FileType_Video},
        {"VIDEO_TS.IFO", FileType_DVD},
        {"x.qvpas", FileType_QVScript},
        {"x.pdf", FileType_PDF},
        {"x.xps", FileType_XPS},
        {"x.flac", FileType_Audio},
        {"x.odp", FileType_PPT},
        {"x.shtml", FileType_InternetExplorer},
        {"x.key", FileType_Keynote},
        {"x.tiff", FileType_Image},
        {"x.gif", FileType_AnimatedGIF},
        {"Sunday.TCOL", FileType_AblaufPlan},
        {"Sunday.col", FileType_AblaufPlan},
        {"stream", FileType_Stream},
        {"/some/folder/stream", FileType_Stream},
        {"streams", FileType_Unknown},
        {"x.swf", FileType_Unknown},
        {"noextension", FileType_Unknown},
    };
    // EXPECT_EQ does not abort the test the way ASSERT_EQ would, so a single run reports every
    // wrong row, not just the first one.
    for (const auto& c : cases)
        EXPECT_EQ(GetItemKind(QString::fromUtf8(c.Name)), c.Kind) << c.Name;
}

TEST(KnownFileTypes, KindColoursHaveRedInTheLowByte)
{
    // Light and Dark are read with red in the lowest byte, so 0x0000FF is pure red and 0xFF0000 is
    // pure blue. Rows where the two differ are the kinds that get a separate dark-mode colour.
    const struct {
        const char* Name;
        uint32_t Light, Dark;
    } cases[] = {
        {"x.xyz", 0x000000, 0x000000},           // unknown
        {"x.sng", 0x0000FF, 0x3C98FF},           // red; orange
        {"bible:x", 0x530000, 0xBB0100},
        {"x.mp4", 0xFF0000, 0xFF0000},           // blue
        {"x.ifo", 0x530080, 0x530080},
        {"x.png", 0x008000, 0x008000},
        {"x.gif", 0x008000, 0x008000},
        {"http://x", 0xFF00FF, 0xFF00FF},
        {"x.pdf", 0x000000, 0xE9E9E9},           // every other kind
        {"", 0x000000, 0xE9E9E9},
    };
    // Each name is tried with the dark flag false and then true. A kind that keeps its colour in
    // dark mode therefore has equal Light and Dark values.
    for (const auto& c : cases) {
        EXPECT_EQ(ItemKindColor(QString::fromUtf8(c.Name), false), c.Light) << c.Name;
        EXPECT_EQ(ItemKindColor(QString::fromUtf8(c.Name), true), c.Dark) << c.Name;
    }
}

TEST(KnownFileTypes, FileFilters)
{
    // A pattern that starts with a dot gains a leading '*', so .wav becomes *.wav, while a full
    // file name such as x.ifo is used unchanged. The caption lists the patterns separated by
    // commas, and the part after '|' lists them separated by semicolons.
    EXPECT_EQ(BuildFileFilter("Audio", {".wav", "x.ifo"}), "Audio (*.wav, x.ifo)|*.wav;x.ifo");
    // An empty caption still leaves the space before the parenthesis; ImageFileFilter below shows
    // the same output.
    EXPECT_EQ(BuildFileFilter(QString(), {".a"}), " (*.a)|*.a");
    EXPECT_EQ(SongFileFilter(), "Songs (*.sng)|*.sng");
    EXPECT_EQ(ScheduleTemplateFileFilter(), "Schedule (*.col, *.tcol)|*.col;*.tcol");
    EXPECT_EQ(SlideShowFileFilter(),
              "SlideShow (*.qvss)|*.qvss|SlideShow with embedded images (*.qvssz)|*.qvssz");
    EXPECT_EQ(PdfFileFilter(), "PDF-Files (*.pdf)|*.pdf");
    EXPECT_EQ(ImageFileFilter(), " (*.bmp, *.jpg, *.jpeg, *.png, *.gif)|*.bmp;*.jpg;*.jpeg;*.png;*.gif");
    // Only the tail of the video filter is checked: it ends with the DVD entry, which is a whole
    // file name rather than an extension pattern.
    EXPECT_TRUE(VideoFileFilter().endsWith("*.dv;*.dif;video_ts.ifo"));
    EXPECT_EQ(PowerPointFileFilter(),
              "PowerPoint-Files (*.ppt, *.pps, *.pptx, *.pptm, *.ppsx, *.ppsm, *.odp)|*.ppt;*.pps;*.pptx;*.pptm;*.ppsx;*.ppsm;*.odp");
    // Items, then six filters: every part a caption and a pattern list.
    const QStringList parts = AllItemsFileFilter().split('|');
    // The fourteen parts form seven pairs. Re-joining parts 2 and 3 and parts 12 and 13 must give
    // the song filter and the image filter, which fixes which type filter comes first and which
    // comes last.
    ASSERT_EQ(parts.size(), 14);
    EXPECT_TRUE(parts[0].startsWith("Items (*.sng, *.qvss, *.diashow,"));
    EXPECT_TRUE(parts[1].endsWith(";*.mpo;*.pdf"));
    EXPECT_EQ(parts[2] + '|' + parts[3], SongFileFilter());
    EXPECT_EQ(parts[12] + '|' + parts[13], ImageFileFilter());
}

} // namespace
