// The PNG command renders our sample songs and the public ChordPro and OnSong files at two output
// sizes over a picture, with shadow, outline, chords and two languages; then tesseract, a reader
// nobody here wrote, reads every 1920 x 1080 page rendered without chords: it must find 95 % of
// the words the pages show, and 90 % on every page. The pictures stay beside the test program
// ("song-pages/") for a person to look at.
#include "SongTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace SongTest;

namespace {

const QString Tool = QStringLiteral(QV_SONG_PNG_BINARY);
const QString TextFont = QStringLiteral("Liberation Sans");

struct TRun {
    int ExitCode = -1;
    QString Out, Err;
};

TRun RunProgram(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    // One thread: tesseract's parallel passes crawl on a machine that is busy anyway.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.Err = QStringLiteral("timed out");
        return r;
    }
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A calm night-sky picture: a dark gradient with a few soft lights.
QString WriteBackground(const QString& path)
{
    QImage image(1600, 900, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 900);
    sky.setColorAt(0, QColor(12, 20, 48));
    sky.setColorAt(1, QColor(48, 24, 64));
    p.fillRect(image.rect(), sky);
    const QPoint lights[] = {{200, 150}, {1300, 220}, {800, 700}, {1450, 780}, {420, 620}};
    for (const QPoint& c : lights) {
        QRadialGradient glow(c, 260);
        glow.setColorAt(0, QColor(90, 110, 170, 110));
        glow.setColorAt(1, QColor(90, 110, 170, 0));
        p.fillRect(image.rect(), glow);
    }
    p.end();
    image.save(path);
    return path;
}

// Lower-case words of at least two letters or digits, their diacritics dropped: the reader's
// English and German data mistake one accent for another ("crème" read "créme"), which says
// nothing of whether the word is legible on the page.
QHash<QString, int> Words(const QString& text)
{
    QHash<QString, int> words;
    static const QRegularExpression marks(QStringLiteral("\\p{M}"));
    static const QRegularExpression split(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QString folded = text.normalized(QString::NormalizationForm_D).remove(marks).toLower();
    for (const QString& w : folded.split(split, Qt::SkipEmptyParts))
        if (w.size() >= 2)
            ++words[w];
    return words;
}

// The text the page shows: its visible lines in the shown languages, right parts included.
QString ShownText(TPresentationSong& song, int page)
{
    const TSongPage& p = *song.Song().Pages().GetItem(page);
    QStringList lines;
    for (int j = 0; j < p.Count(); ++j) {
        const TSongLine& line = *p.Lines().GetItem(j);
        if (line.Hidden || line.OnlyPrint || line.OnlyWhenChordsVisible || line.Note || IsPageSeparatorLine(line.Text))
            continue;
        lines << p.GetTextWithoutTags(j).replace(u'@', u' ');
    }
    return lines.join(u'\n');
}

class SongPagesOcrTest : public SongFixture {};

} // namespace

TEST_F(SongPagesOcrTest, RenderedPagesReadBack)
{
    ASSERT_TRUE(QFileInfo(Tool).isExecutable()) << qPrintable(Tool);
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    ASSERT_FALSE(tesseract.isEmpty()) << "tesseract-ocr (scripts/deps.txt) is not installed";

    const QString outRoot = QCoreApplication::applicationDirPath() + QStringLiteral("/song-pages");
    QDir(outRoot).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(outRoot));
    const QString background = WriteBackground(outRoot + QStringLiteral("/night.png"));
    const QString data = QStringLiteral(QV_TEST_DATA "/songs/");
    const QStringList songs{"roundtrip.sng", "cp1252-crlf.sng", "utf16le-crlf.sng", "decomposed.sng",
                            "outside/welcome.onsong", "outside/swinglow.cho", "outside/basic01.cho",
                            "outside/everything.pro"};
    int pagesRead = 0, allWords = 0, allRight = 0;
    for (const QString& name : songs) {
        const QString file = data + name;
        SetShownLanguages(0x06);
        TPresentationSong song;
        song.LoadFromFile(file);
        const int pages = song.Count();
        ASSERT_GT(pages, 0) << qPrintable(name);
        const QString base = QFileInfo(file).completeBaseName();

        // With chords, at both sizes.
        for (const char* size : {"1920x1080", "1024x768"}) {
            const QString dir = outRoot + QStringLiteral("/chords-") + QLatin1String(size);
            QDir().mkpath(dir);
            const TRun r = RunProgram(Tool, {"--background", background, "--chords", "--languages", "12", "--font", TextFont, file,
                                      QLatin1String(size), dir});
            ASSERT_EQ(r.ExitCode, 0) << qPrintable(name) << ": " << qPrintable(r.Err);
            const QStringList written = r.Out.split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(written.size(), pages) << qPrintable(name);
            const QImage first(written.first());
            EXPECT_EQ(QStringLiteral("%1x%2").arg(first.width()).arg(first.height()), QLatin1String(size));
        }

        // Without chords at 1920 x 1080: read back.
        const QString dir = outRoot + QStringLiteral("/text-1920x1080");
        QDir().mkpath(dir);
        const TRun r = RunProgram(Tool, {"--background", background, "--languages", "12", "--font", TextFont, file, "1920x1080", dir});
        ASSERT_EQ(r.ExitCode, 0) << qPrintable(name) << ": " << qPrintable(r.Err);
        for (int page = 1; page <= pages; ++page) {
            const QString png = QDir(dir).filePath(QStringLiteral("%1-1920x1080-%2.png").arg(base).arg(page));
            const QHash<QString, int> expected = Words(ShownText(song, page));
            if (expected.isEmpty())
                continue;
            const TRun ocr = RunProgram(tesseract, {png, "stdout", "-l", "eng+deu"});
            ASSERT_EQ(ocr.ExitCode, 0) << qPrintable(ocr.Err);
            const QHash<QString, int> read = Words(ocr.Out);
            int total = 0, right = 0;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                total += it.value();
                right += std::min(it.value(), read.value(it.key()));
            }
            allWords += total;
            allRight += right;
            // A page may lose a word to a symbol glued to it ("/or" read "lor"); all pages
            // together must give back 95 %.
            EXPECT_GE(right * 100, total * 90) << qPrintable(name) << " page " << page << ": " << right << " of " << total
                                               << " words read\nexpected: " << qPrintable(ShownText(song, page))
                                               << "\nread: " << qPrintable(ocr.Out);
            ++pagesRead;
        }
    }
    EXPECT_GT(pagesRead, 15);
    EXPECT_GE(allRight * 100, allWords * 95) << allRight << " of " << allWords << " words read";
    std::printf("tesseract read %d of %d words on %d pages\n", allRight, allWords, pagesRead);
}
