// The song item: formats by extension, page captions, plain text by language, the copyright
// block, saving, the HTML preview and the transparent render.
#include "SongTestSupport.h"

#include "Platform/Rtl/Strings.h"
#include "Units/Bitmap32.h"

#include <QDir>
#include <QFile>

using namespace SongTest;

namespace {

const QString SongsData = QStringLiteral(QV_TEST_DATA "/songs/");

class PresentationSongTest : public SongFixture {
protected:
    // A copy of a test song under another name in the temporary folder.
    QString CopyAs(const QString& source, const QString& name)
    {
        const QString target = TempPath(name);
        // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(SongsData + source, target)) << qPrintable(source);
        // The owner gets read and write rights so tests can save over the copy whatever rights the
        // source file has.
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return target;
    }
    // Answers the save dialog with the name given, recording what it was asked.
    void AnswerSaveDialog(const QString& answer)
    {
        // The count is reset with each new answer, so Asked counts only the dialogs shown since
        // this call.
        Asked = 0;
        SetSongSaveDialog([this, answer](const QString& folder, const QString& title, const QString& name,
                                         const QString& filter, const QString& ext) {
            ++Asked;
            AskedTitle = title;
            AskedName = name;
            AskedFilter = filter;
            AskedExt = ext;
            Q_UNUSED(folder);
            return answer;
        });
    }
    int Asked = 0;
    QString AskedTitle, AskedName, AskedFilter, AskedExt;
};

} // namespace

TEST_F(PresentationSongTest, FormatByExtension)
{
    struct {
        const char* Source;
        const char* Name;
        TSongFileFormat Format;
    } rows[] = {
        {"roundtrip.sng", "a.sng", ffSng},
        {"roundtrip.sng", "a.SNG", ffSng},
        {"roundtrip.sng", "a.txt", ffSng},
        {"outside/welcome.onsong", "b.OnSong", ffOnSong},
        {"outside/swinglow.cho", "c.cho", ffChordPro},
        {"outside/swinglow.cho", "c.crd", ffChordPro},
        {"outside/swinglow.cho", "c.chopro", ffChordPro},
        {"outside/swinglow.cho", "c.chord", ffChordPro},
        {"outside/everything.pro", "c.pro", ffChordPro},
        {"outside/basic01.cho", "c.ChordPro", ffChordPro},
    };
    // The format follows the file extension without regard to case: .txt reads as a song file and
    // .cho, .crd, .chopro, .chord, .pro and .ChordPro all read as ChordPro.
    for (const auto& r : rows) {
        TPresentationSong song;
        const QString file = CopyAs(QString::fromLatin1(r.Source), QString::fromLatin1(r.Name));
        EXPECT_TRUE(song.LoadFromFile(file)) << r.Name;
        EXPECT_EQ(song.FileFormat(), r.Format) << r.Name;
        EXPECT_GT(song.Count(), 0) << r.Name;
        EXPECT_EQ(song.FileName(), file);
    }
}

TEST_F(PresentationSongTest, PageCaptions)
{
    // "---" separates the six pages; index 6 is past the last page and -1 is before the first, so
    // both give an empty caption.
    auto song = SongOf({"Amen", "Second @right", "---", "1234567890", "Second", "---", "Verse 2", "Text", "---",
                        "$$M=Chorus", "Text", "---", "Sing"});
    struct {
        int Index;
        const char* Caption;
    } rows[] = {
        {1, "Amen Second "},    // a short first line takes the second, each cut at "@"
        {2, "1234567890 "},     // ten characters stand alone
        {3, "Verse 2"},         // the part marker
        {4, "$$M=Chorus"},      // as written
        {5, "Sing "},           // no second line
        {6, ""},
        {-1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(song->GetPageCaption(r.Index), QString::fromUtf8(r.Caption)) << r.Index;
    TPresentationSong loaded;
    loaded.LoadFromFile(CopyAs(QStringLiteral("roundtrip.sng"), QStringLiteral("Großer Gott.sng")));
    // Page 0 is captioned with the file name without its extension.
    EXPECT_EQ(loaded.GetPageCaption(0), QStringLiteral("Großer Gott"));
}

TEST_F(PresentationSongTest, PlainTextByLanguage)
{
    // Each stanza alternates the two languages line by line: "Eins"/"One" and then "Zwei"/"Two".
    auto song = SongOf({"Eins <b>fett</b>", "One", "Zwei", "Two"}, {"#LangCount=2"});
    // Mask bit 1 selects the first language and bit 2 the second, 0 selects both; markup such as
    // <b> is removed and lines are joined with CRLF.
    EXPECT_EQ(song->GetText(1, 0x02), QStringLiteral("Eins fett\r\nZwei"));
    EXPECT_EQ(song->GetText(1, 0x04), QStringLiteral("One\r\nTwo"));
    EXPECT_EQ(song->GetText(1, 0x06), QStringLiteral("Eins fett\r\nOne\r\nZwei\r\nTwo"));
    EXPECT_EQ(song->GetText(1, 0), QStringLiteral("Eins fett\r\nOne\r\nZwei\r\nTwo"));

    TStringList pages;
    song->FillSongPagesHTML(pages, 0, 0x02);
    ASSERT_EQ(pages.Count(), 2);
    // Entry 0 is empty and entry 1 holds page 1, showing only the language the mask selects.
    EXPECT_TRUE(pages.Strings(0).isEmpty());
    EXPECT_TRUE(pages.Strings(1).contains(u"Zwei"));
    EXPECT_FALSE(pages.Strings(1).contains(u"Two"));
}

TEST_F(PresentationSongTest, CopyrightTemplate)
{
    struct {
        const char* Template;
        QStringList Tags;
        const char* Expected;
    } rows[] = {
        {"[Text: {TEXT}]", {}, ""},
        {"[Text: {TEXT}]", {"#Author=A"}, "<h:~©>Text: A</h>"},
        {"[Text: {TEXT}][ Music: {MUSIC}]", {"#Author=A", "#Melody=A"}, ""},
        {"[Words and music: {TEXT&MUSIC}]", {"#Author=A", "#Melody=A"}, "<h:~©>Words and music: A</h>"},
        {"{(c)}", {"#(c)=2001 Someone"}, "<h:~©>© 2001 Someone</h>"},
        {"{(c)}", {"#(c)=(c) 2001 Someone"}, "<h:~©>(c) 2001 Someone</h>"},
        {"{(c)}", {"#(c)=Copyright 2001"}, "<h:~©>Copyright 2001</h>"},
        {"[{(c)-nat}]", {"#NatCopyright=2002 Verlag"}, "<h:~©>© 2002 Verlag</h>"},
        {"[Rights: {RIGHTS}]", {"#Rights=Rechte: Verlag"}, "<h:~©>Rights:  Verlag</h>"},
        {"[Rights: {RIGHTS}]", {"#Rights=Verlag"}, "<h:~©>Rights: Verlag</h>"},
        {"[CCLI {CCLI}]", {"#CCLI=-"}, ""},
        {"[CCLI {CCLI}]", {"#CCLI=123"}, "<h:~©>CCLI 999</h>"},
        {"[#{CCLISONGNUMBER}]", {"#CCLI=123"}, "<h:~©>#123</h>"},
        {"{title}\r\n\r\n\r\n[{INFO}]", {"#Title=T", "#AddCopyrightInfo= extra "}, "<h:~©>T\nextra</h>"},
        {"{title}\r\n[x {INFO}]\r\nend", {"#Title=T"}, "<h:~©>T\nend</h>"},
    };
    // The church CCLI number set here is what {CCLI} prints, so the row with song number 123
    // expects 999, while {CCLISONGNUMBER} prints the song's 123.
    Sfs->Song()->SetChurchCCLI(QStringLiteral("999"));
    for (const auto& r : rows) {
        CopyrightDisplayTemplate = QString::fromUtf8(r.Template);
        auto song = SongOf({"x"}, r.Tags);
        // The rights row "Rechte: Verlag" expects "Rights:  Verlag", with the leading "Rechte:"
        // gone; the {INFO} rows expect trimmed text and no empty lines.
        EXPECT_EQ(song->GetCopyrightHTML(0), QString::fromUtf8(r.Expected)) << r.Template << " " << qPrintable(r.Tags.join(u' '));
    }
}

TEST_F(PresentationSongTest, CopyrightForPrinting)
{
    auto song = SongOf({"x"}, {"#Author=A", "#Melody=M", "#(c)=2001 X", "#Rights=Alle Rechte vorbehalten"});
    Sfs->Song()->SetChurchCCLI(QStringLiteral(" 42 "));
    const QString block = song->GetCopyrightHTML(HtmlFlag(rf_Print));
    // For printing every field gets its own line, author and melody behind the labels at indexes 1
    // and 3, closed by the permission line with the trimmed church number 42.
    EXPECT_EQ(block, QStringLiteral("<h:~©>%1A\n%2M\n© 2001 X\nAlle Rechte vorbehalten\nUsed By Permission. CCLI License #42</h>")
                         .arg(CopyrightLabels[1], CopyrightLabels[3]));
}

TEST_F(PresentationSongTest, SaveFromOnSongAsksAndBecomesASongFile)
{
    TPresentationSong song;
    song.LoadFromFile(CopyAs(QStringLiteral("outside/welcome.onsong"), QStringLiteral("welcome.onsong")));
    // The suggested name drops ':', '?' and '"' from the title, giving "Welcome to".
    song.Song().Tags().SetTitle(QStringLiteral("Wel:come? \"to\""));
    AnswerSaveDialog(QString());
    // An empty answer from the dialog cancels, and SaveToFile then returns false.
    EXPECT_FALSE(song.SaveToFile(song.FileName())) << "cancelled";
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(AskedTitle, QStringLiteral("Save Song As"));
    EXPECT_EQ(AskedName, QStringLiteral("Welcome to"));
    EXPECT_EQ(AskedExt, QStringLiteral("sng"));
    // The dialog proposes the sng extension and offers no OnSong filter, so an OnSong song can
    // only be saved as a song file.
    EXPECT_FALSE(AskedFilter.contains(u"onsong"));

    const QString target = TempPath(QStringLiteral("welcome.sng"));
    AnswerSaveDialog(target);
    EXPECT_TRUE(song.SaveToFile(QString()));
    // After saving, the item's file name and format become those of the new song file.
    EXPECT_EQ(song.FileName(), target);
    EXPECT_EQ(song.FileFormat(), ffSng);
    TSong reread;
    reread.LoadFromFile(target);
    EXPECT_EQ(reread.Pages().Count(), song.Count());

    // From now on a song file: saved in place without asking.
    AnswerSaveDialog(QString());
    EXPECT_TRUE(song.SaveToFile(QString()));
    EXPECT_EQ(Asked, 0);
}

TEST_F(PresentationSongTest, OnSongExportKeepsTheItemsName)
{
    Sfs->Song()->OnSongExport = true;
    TPresentationSong song;
    const QString file = CopyAs(QStringLiteral("roundtrip.sng"), QStringLiteral("export.sng"));
    song.LoadFromFile(file);
    const QString exported = TempPath(QStringLiteral("export.onsong"));
    EXPECT_TRUE(song.SaveToFile(exported));
    // With OnSongExport on, saving to another name writes OnSong text but leaves the item's file
    // name unchanged.
    EXPECT_EQ(song.FileName(), file);
    QFile written(exported);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The check excludes song-file text whether it starts with "#Title" directly or after a UTF-8
    // byte order mark.
    EXPECT_FALSE(text.startsWith("#Title") || text.startsWith("\xEF\xBB\xBF#")) << "OnSong text, not a song file";

    // "?" asks, offering the OnSong filter.
    AnswerSaveDialog(QString());
    EXPECT_FALSE(song.SaveToFile(QStringLiteral("?")));
    EXPECT_TRUE(AskedFilter.endsWith(u"|OnSong (*.onsong)|*.onsong"));
}

TEST_F(PresentationSongTest, WebSongAlwaysAsks)
{
    auto song = SongOf({"x"});
    TMemoryStream stream;
    song->SaveToStream(stream);
    stream.SetPosition(0);
    // Loaded through the stream as the presenter does with a downloaded song.
    struct TWebSong : TPresentationSong {
        // FFileName is set directly so the item carries a web address as its name without loading
        // a file.
        void SetName(const QString& n) { FFileName = n; }
    } web;
    web.SetName(QStringLiteral("http://example.org/song.sng"));
    web.LoadFromStream(stream);
    AnswerSaveDialog(QString());
    EXPECT_FALSE(web.SaveToFile(TempPath(QStringLiteral("given.sng"))));
    EXPECT_EQ(Asked, 1);
}

TEST_F(PresentationSongTest, HtmlPreviewStopsAfter101Lines)
{
    QStringList body;
    // 150 numbered lines with "---" after every fourth line, so the cut falls inside a page.
    for (int i = 0; i < 150; ++i) {
        body << QStringLiteral("Line %1").arg(i);
        if (i % 4 == 3)
            body << QStringLiteral("---");
    }
    auto song = SongOf(body);
    const QString html = song->RenderHTML(QString());
    EXPECT_TRUE(html.contains(u"Line 100"));
    EXPECT_FALSE(html.contains(u"Line 101"));
    EXPECT_TRUE(html.endsWith(u"...<p>")) << qPrintable(html.right(40));
    auto shortSong = SongOf({"Left @right"});
    // The "@" that splits a line is shown in the preview as spaces between its two parts.
    EXPECT_TRUE(shortSong->RenderHTML(QString()).contains(u"Left   right"));
    EXPECT_FALSE(shortSong->RenderHTML(QString()).contains(u"..."));
}

TEST_F(PresentationSongTest, TransparentKeyLeavesEveryPixelWithoutInkTransparent)
{
    // A plain color background makes every pixel without ink equal to the corner pixel on the
    // opaque render.
    Ini->DefaultBackground = QStringLiteral("color://$804020");
    auto song = SongOf({"Amazing grace", "how sweet the sound"});
    const QImage opaque = ImageOf(song->Render(320, 240, 1, {}, BGKeyNotSet));
    EXPECT_EQ(qAlpha(opaque.pixel(0, 0)), 255);
    const QImage keyed = ImageOf(song->Render(320, 240, 1, {}, BGKeyTransparent));
    int ink = 0, clear = 0;
    for (int y = 0; y < keyed.height(); ++y)
        for (int x = 0; x < keyed.width(); ++x) {
            const QRgb p = keyed.pixel(x, y);
            if (qAlpha(p) == 0)
                ++clear;
            else
                ++ink;
            // Where the keyed page has no ink, the background showed on the opaque one.
            if (qAlpha(p) == 0) {
                // Pixel (0,0) stands for the background here: each fully transparent pixel of the
                // keyed page must have the background color on the opaque page.
                ASSERT_EQ(opaque.pixel(x, y), opaque.pixel(0, 0)) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 100);
    // The text must cover more than 100 pixels, and more than half of the page must be clear.
    EXPECT_GT(clear, keyed.width() * keyed.height() / 2);
    // The song has one page, so page 2 and page 0 render nothing.
    EXPECT_EQ(song->Render(320, 240, 2, {}, BGKeyNotSet), nullptr);
    EXPECT_EQ(song->Render(320, 240, 0, {}, BGKeyNotSet), nullptr);
}
