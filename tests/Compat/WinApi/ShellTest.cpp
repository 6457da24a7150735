// The shell operations: web addresses, documents, folders and allowed programs, each handed to
// the desktop only in its own way; the drop-file list and upper-casing.
#include "Compat/WinApi/Shell.h"

#include "Compat/Graphics/Bitmap.h"
#include "Platform/Ui/ChildProcess.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <gtest/gtest.h>

// Receives what the program hands to the desktop.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // QDesktopServices::setUrlHandler calls this by name, so it must stay a slot named Open.
    void Open(const QUrl& url) { Urls.append(url); }
};

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Routing the three schemes to the recorder keeps the tests from launching real programs
        // and lets them count what was handed to the desktop.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &Recorder, "Open");
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        // Clearing the allowed programs keeps one test's AllowShellProgram from letting a later
        // test start that program.
        ClearShellPrograms();
    }
    QString MakeFile(const QString& name, const QByteArray& content, bool executable = false)
    {
        const QString path = Dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    TUrlRecorder Recorder;
    QTemporaryDir Dir;
};

TEST(ShellParameters, Splitting)
{
    struct Case { const char* Text; QStringList Items; };
    // Double quotes group words and are dropped. Leading blanks are skipped, blanks after the last
    // item leave one empty item, and an unclosed quote runs to the end. Characters such as ; and ~
    // are plain text, so "a;rm -rf ~" gives three ordinary items.
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"", {}},
        {"  x", {"x"}},
        {"x  ", {"x", ""}},
        {"\"open quote", {"open quote"}},
        {"--fullscreen \"/media/a b.mp4\"", {"--fullscreen", "/media/a b.mp4"}},
        {"a;rm -rf ~", {"a;rm", "-rf", "~"}},
    };
    for (const Case& c : cases) {
        const TRecStringDynArray r = SplitShellParameters(QString::fromUtf8(c.Text));
        EXPECT_EQ(r.Items, c.Items) << c.Text;
        EXPECT_EQ(r.Count, c.Items.size()) << c.Text;
    }
}

TEST_F(ShellTest, WebAddresses)
{
    // An empty operation and "OPEN" in upper case both hand the address on and return 33; the
    // scheme's case does not matter either.
    EXPECT_EQ(ShellExecute(0, QString(), QStringLiteral("https://example.org/a?b=1"), QString(), QString(), 1), 33);
    EXPECT_EQ(ShellExecute(0, QStringLiteral("OPEN"), QStringLiteral("HTTP://example.org"), QString(), QString(), 1), 33);
    ASSERT_EQ(Recorder.Urls.size(), 2);
    EXPECT_EQ(Recorder.Urls[0], QUrl(QStringLiteral("https://example.org/a?b=1")));
    // Another operation treats the address as a file name: nothing happens.
    EXPECT_EQ(ShellExecute(0, QStringLiteral("print"), QStringLiteral("https://example.org"), QString(), QString(), 1), 0);
    // ShellOpenURL refuses file and javascript addresses and an https address without a host. Each
    // returns 0 and reaches nothing.
    EXPECT_EQ(ShellOpenURL(QStringLiteral("file:///etc/passwd")), 0);
    EXPECT_EQ(ShellOpenURL(QStringLiteral("javascript:alert(1)")), 0);
    EXPECT_EQ(ShellOpenURL(QStringLiteral("https://")), 0);
    EXPECT_EQ(Recorder.Urls.size(), 2);
    EXPECT_EQ(ShellExecute(0, QString(), QString(), QString(), QString(), 1), 2);
}

TEST_F(ShellTest, FoldersAreShownOnlyWithExplore)
{
    // Only "explore" shows a folder, handed on as a local file URL; "open" and an empty operation
    // return 0 for the same folder.
    EXPECT_EQ(ShellExecute(0, QStringLiteral("explore"), Dir.path(), QString(), QString(), 1), 33);
    ASSERT_EQ(Recorder.Urls.size(), 1);
    EXPECT_EQ(Recorder.Urls[0], QUrl::fromLocalFile(Dir.path()));
    EXPECT_EQ(ShellExecute(0, QStringLiteral("open"), Dir.path(), QString(), QString(), 1), 0);
    EXPECT_EQ(ShellExecute(0, QString(), Dir.path(), QString(), QString(), 1), 0);
    EXPECT_EQ(Recorder.Urls.size(), 1);
}

TEST_F(ShellTest, DocumentsButNeverPrograms)
{
    const QString pdf = MakeFile(QStringLiteral("Liedblatt.pdf"), "%PDF-1.4\n");
    const QString noExtension = MakeFile(QStringLiteral("notes"), "plain words\n");
    EXPECT_EQ(ShellExecute(0, QString(), pdf, QString(), QString(), 1), 33);
    EXPECT_EQ(ShellExecute(0, QString(), noExtension, QString(), QString(), 1), 33);
    ASSERT_EQ(Recorder.Urls.size(), 2);
    EXPECT_EQ(Recorder.Urls[0], QUrl::fromLocalFile(pdf));

    // Each file is refused for a different reason: its permission, its name or its first bytes.
    // The extension does not help, so "run.pdf" and "elf.mp4" are refused for their content.
    const QString refused[] = {
        MakeFile(QStringLiteral("tool"), "plain words\n", true),                         // execute permission
        MakeFile(QStringLiteral("run.pdf"), "#!/bin/sh\necho hi\n"),                     // a script by content
        MakeFile(QStringLiteral("start.desktop"), "[Desktop Entry]\nExec=xterm\n"),      // desktop entry
        MakeFile(QStringLiteral("setup.exe"), QByteArray("MZ\x90\0", 4)),                // Windows program
        MakeFile(QStringLiteral("x.sh"), "echo hi\n"),                                   // shell script by name
        MakeFile(QStringLiteral("elf.mp4"), QByteArray("\x7F" "ELF\2\1\1", 7)),          // program by content
    };
    for (const QString& f : refused) {
        EXPECT_EQ(ShellExecute(0, QString(), f, QStringLiteral("--x"), QString(), 1), 0) << f.toStdString();
        EXPECT_EQ(ShellOpenDocument(f), 0) << f.toStdString();
    }
    // A relative path, a missing file and the print operation are refused too, so the recorder
    // still holds only the two documents.
    EXPECT_EQ(ShellOpenDocument(QStringLiteral("relative.pdf")), 0);
    EXPECT_EQ(ShellOpenDocument(Dir.filePath(QStringLiteral("missing.pdf"))), 0);
    EXPECT_EQ(ShellExecute(0, QStringLiteral("print"), pdf, QString(), QString(), 1), 0);
    EXPECT_EQ(Recorder.Urls.size(), 2);
}

// Started by ShellTest.AllowedProgramsStartWithArgumentLists: writes its arguments to a file.
TEST(ShellEcho, WriteArguments)
{
    // The variable tells the child where to write; without it this test skips, so it does nothing
    // in a normal run.
    const QString target = qEnvironmentVariable("QV_SHELL_ECHO");
    if (target.isEmpty())
        GTEST_SKIP() << "started by ShellTest.AllowedProgramsStartWithArgumentLists";
    // Writing to a ".part" file and renaming it at the end means the parent, which waits for the
    // final name, never reads a half-written list.
    QFile out(target + QStringLiteral(".part"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QCoreApplication::arguments().mid(1).join(QLatin1Char('\n')).toUtf8());
    out.close();
    QFile::rename(target + QStringLiteral(".part"), target);
}

TEST_F(ShellTest, AllowedProgramsStartWithArgumentLists)
{
    const QString self = QCoreApplication::applicationFilePath();
    const QString echo = Dir.filePath(QStringLiteral("args.txt"));
    qputenv("QV_SHELL_ECHO", echo.toUtf8());
    // The quoted words, "$(id)" and ";x" must arrive as literal arguments, which shows the
    // parameters are split without a shell.
    const QString params = QStringLiteral("--gtest_filter=ShellEcho.* \"two words\" $(id) ;x");
    // Not allowed: neither started nor handed to the desktop.
    EXPECT_EQ(ShellExecute(0, QString(), self, params, QString(), 1), 0);
    AllowShellProgram(self);
    // Once allowed, the same call starts the program itself in Dir and returns 33.
    EXPECT_EQ(ShellExecute(0, QStringLiteral("open"), self, params, Dir.path(), 1), 33);
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms for up to 20 seconds. The variable is removed afterwards so processes
    // started later do not inherit it.
    while (!QFile::exists(echo) && t.elapsed() < 20000)
        QThread::msleep(20);
    qunsetenv("QV_SHELL_ECHO");
    QFile in(echo);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // GoogleTest takes its own option out of the list before the child reads it.
    EXPECT_EQ(QString::fromUtf8(in.readAll()).split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("two words"), QStringLiteral("$(id)"), QStringLiteral(";x")}));
    // The program was started directly, so nothing reached the desktop; a program that does not
    // exist starts nothing and gives 0.
    EXPECT_TRUE(Recorder.Urls.isEmpty());
    EXPECT_EQ(ShellStartProgram(Dir.filePath(QStringLiteral("none")), {}, QString()), 0);
}

// Builds a DROPFILES block with the names.
HGLOBAL DropBlock(const QStringList& names, uint32_t wide = 1, bool terminated = true)
{
    QByteArray list;
    // Each name is copied as UTF-16 with its terminating zero, (size + 1) * 2 bytes. Two more zero
    // bytes end the list unless terminated is false.
    for (const QString& n : names)
        list += QByteArray(reinterpret_cast<const char*>(n.utf16()), (n.size() + 1) * 2);
    if (terminated)
        list.append(2, '\0');
    // The block is a 20-byte zeroed header followed by the list. The first four bytes hold the
    // list's offset, 20, and bytes 16 to 19 hold the wide flag.
    HGLOBAL block = GlobalAlloc(0x2002, size_t(20 + list.size()));
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memset(p, 0, 20);
    const uint32_t offset = 20;
    std::memcpy(p, &offset, 4);
    std::memcpy(p + 16, &wide, 4);
    std::memcpy(p + 20, list.constData(), size_t(list.size()));
    return block;
}

TEST(ShellDrop, DragQueryFile)
{
    HGLOBAL block = DropBlock({QStringLiteral("/a"), QStringLiteral("/tmp/0123456"), QStringLiteral("/ü")});
    // Index 0xFFFFFFFF asks for the count, 3 here, and an index past the end gives 0.
    EXPECT_EQ(DragQueryFile(block, 0xFFFFFFFFu, nullptr, 0), 3u);
    EXPECT_EQ(DragQueryFile(block, 3, nullptr, 0), 0u);
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // A 4-character buffer is too small for "/tmp/0123456", so the call returns the name's length,
    // 12, and writes nothing.
    EXPECT_EQ(DragQueryFile(block, 1, small, 4), 12u);
    EXPECT_EQ(small[0], u'x');
    char16_t buffer[16];
    // The result counts characters without the terminator, 2 for "/ü", and the terminator is
    // written, since fromUtf16 reads up to it.
    EXPECT_EQ(DragQueryFile(block, 2, buffer, 16), 2u);
    EXPECT_EQ(QString::fromUtf16(buffer), QStringLiteral("/ü"));
    GlobalFree(block);

    // A block whose wide flag is 0, or whose list lacks the closing zero bytes, raises
    // EAssertionFailed instead of being read.
    block = DropBlock({QStringLiteral("/a")}, 0);
    EXPECT_THROW(DragQueryFile(block, 0xFFFFFFFFu, nullptr, 0), EAssertionFailed);
    GlobalFree(block);
    block = DropBlock({QStringLiteral("/a"), QStringLiteral("/b")}, 1, false);
    EXPECT_THROW(DragQueryFile(block, 0xFFFFFFFFu, nullptr, 0), EAssertionFailed);
    GlobalFree(block);
}

TEST(ShellText, CharUpper)
{
    EXPECT_EQ(CharUpper(char16_t(u'ä')), u'Ä');
    char16_t text[] = u"straße";
    // Upper-casing "straße" gives "STRASSE", seven characters, but the array holds six, so the
    // last S is cut off.
    CharUpper(text);
    EXPECT_EQ(QString::fromUtf16(text), QStringLiteral("STRASS"));   // cut to the text's length
}

TEST(ShellGraphics, LoadGraphicFromFile)
{
    QTemporaryDir dir;
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(10, 200, 30));
    const QString png = dir.filePath(QStringLiteral("background.png"));
    ASSERT_TRUE(image.save(png));
    TBitmap bitmap;
    LoadGraphicFromFile(bitmap, png);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.ToImage().pixel(2, 1), qRgb(10, 200, 30));

    // A missing file raises EFOpenError. A file with only a PNG signature and garbage raises
    // EInvalidGraphic, and the bitmap keeps its earlier width of 3.
    EXPECT_THROW(LoadGraphicFromFile(bitmap, dir.filePath(QStringLiteral("missing.png"))), EFOpenError);
    QFile damaged(dir.filePath(QStringLiteral("damaged.png")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\nnot really");
    damaged.close();
    EXPECT_THROW(LoadGraphicFromFile(bitmap, damaged.fileName()), EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), 3);
}

} // namespace

#include "ShellTest.moc"
