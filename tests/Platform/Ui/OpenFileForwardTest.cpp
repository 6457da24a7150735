// The forward of a second start's file names to the running program over the user's socket.
#include "Platform/Ui/OpenFileForward.h"

#include "Platform/Ui/ChildProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The child test reads the socket path and the newline-joined names from these two variables. The
// parent sets them only while its child runs, so a set SocketVariable marks a process as that
// child.
const char* const SocketVariable = "QV_TEST_FORWARD_SOCKET";
const char* const NamesVariable = "QV_TEST_FORWARD_NAMES";

TEST(OpenFileForward, AcceptableNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Sunday.col"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Every accepted name must come back as this one path: the form through sub/.. and the
    // symbolic link both lead to the same real file.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    ASSERT_TRUE(QFile::link(file, dir.filePath(QStringLiteral("link.col"))));
    // The sub folder has to exist so that the path through it and back up reaches Sunday.col.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    struct TCase {
        QString Name;
        bool Accepted;
    };
    const TCase cases[] = {
        {file, true},
        {dir.filePath(QStringLiteral("sub/../Sunday.col")), true},   // canonical form only
        {dir.filePath(QStringLiteral("link.col")), true},
        {dir.filePath(QStringLiteral("missing.col")), false},
        {QStringLiteral("file://") + file, false},
        {QStringLiteral("http://example.org/x.col"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("Sunday.col"), false},                       // relative: whose folder?
        {QString(), false},
    };
    // Each case checks three things: whether it was accepted must match, an accepted name must
    // answer the canonical path, and a refused one must leave a non-empty reason.
    for (const TCase& c : cases) {
        QString reason;
        const std::optional<QString> got = Ui::AcceptableForwardedFile(c.Name, &reason);
        EXPECT_EQ(got.has_value(), c.Accepted) << c.Name.toStdString() << ": " << reason.toStdString();
        if (got)
            EXPECT_EQ(*got, canonical);
        else
            EXPECT_FALSE(reason.isEmpty());
    }
    // ForwardableName leaves a name with a scheme as given and makes a relative name absolute
    // against this process's current folder. A relative name like "Sunday.col" is refused by
    // AcceptableForwardedFile, so it has to be made absolute first.
    EXPECT_EQ(Ui::ForwardableName(QStringLiteral("http://x/y")), QStringLiteral("http://x/y"));
    EXPECT_EQ(Ui::ForwardableName(QStringLiteral("a.col")), QDir::current().absoluteFilePath(QStringLiteral("a.col")));
}

TEST(OpenFileForward, SecondStartHandsItsFilesOver)
{
    // Only the top process runs this test. It skips in any child test process and in the
    // OpenFileForwardChild run, where SocketVariable is set, so a child never starts children of
    // its own.
    if (TestSupport::IsChild() || qEnvironmentVariableIsSet(SocketVariable))
        GTEST_SKIP() << "the parent of OpenFileForwardChild.*";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Easter.col"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The socket lives in the temporary folder, so the test neither meets nor replaces any other
    // listener's socket.
    const QString socketPath = dir.filePath(QStringLiteral("quenvaro-open"));

    Ui::TOpenFileServer server;
    QStringList opened, refused;
    // OnFile receives the canonical path of each accepted file. OnRefused receives the refused
    // name as sent; its reason is ignored here.
    server.OnFile = [&](const QString& path) { opened << path; };
    server.OnRefused = [&](const QString& name, const QString&) { refused << name; };
    ASSERT_TRUE(server.Listen(socketPath));
    // Owner-only: a socket that only its owner may read and write.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // 0077 covers the group and other permission bits, which must all be clear; 0600 is the
    // owner's read and write bits, which must both be set.
    EXPECT_EQ(st.st_mode & 0077, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_mode & 0600, 0600u) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_uid, ::getuid());
    // A second server finds the first one listening and stays out.
    Ui::TOpenFileServer second;
    // Listen answers false while a live server holds the path.
    EXPECT_FALSE(second.Listen(socketPath));

    // The second start: another process with a real file, a missing one and URLs.
    const QStringList names{file, dir.filePath(QStringLiteral("missing.col")), QStringLiteral("file://") + file,
                            QStringLiteral("https://example.org/evil.col")};
    // The child inherits the environment when it starts, so both variables are set first. They are
    // removed right after, so later tests in this process do not take themselves for the child.
    qputenv(SocketVariable, socketPath.toUtf8());
    qputenv(NamesVariable, names.join(QLatin1Char('\n')).toUtf8());
    // The server answers the child from this process, so the child's forward only succeeds if this
    // process's events are handled while it waits.
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(
        QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=OpenFileForwardChild.*")}, 60000);
    qunsetenv(SocketVariable);
    qunsetenv(NamesVariable);
    EXPECT_TRUE(r.Finished);
    EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
    EXPECT_TRUE(r.Output.contains("[  PASSED  ] 1 test")) << r.Output.toStdString();
    EXPECT_EQ(opened, QStringList{QFileInfo(file).canonicalFilePath()});
    EXPECT_EQ(refused, names.mid(1));

    // Nobody listening: the forward answers no (the second start then runs as the first).
    server.Close();
    // With the server closed, the path has no listener, so the forward answers false within its
    // 1000 wait.
    EXPECT_FALSE(Ui::ForwardToRunningInstance({file}, socketPath, 1000));
    // A socket left behind by a program that ended (bound, never removed) is taken over.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    // The address is zeroed and the name must be strictly shorter than sun_path, so a terminating
    // zero always follows it.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(socketPath));
    Ui::TOpenFileServer again;
    // Unlike a live listener, a dead socket file does not make Listen fail.
    EXPECT_TRUE(again.Listen(socketPath));
}

TEST(OpenFileForwardChild, Forward)
{
    // In an ordinary test run the variable is unset, so this test only skips.
    if (!qEnvironmentVariableIsSet(SocketVariable))
        GTEST_SKIP() << "runs as a child of OpenFileForward.SecondStartHandsItsFilesOver";
    // This split matches the parent's join, so no name may contain a newline.
    const QStringList names = qEnvironmentVariable(NamesVariable).split(QLatin1Char('\n'));
    // The forward answers true even though the running program refuses three of these names. The
    // parent checks the refusals through its own callbacks.
    EXPECT_TRUE(Ui::ForwardToRunningInstance(names, qEnvironmentVariable(SocketVariable)));
}

TEST(OpenFileForward, DamagedRequestsAreDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("quenvaro-open"));
    Ui::TOpenFileServer server;
    int calls = 0;
    server.OnFile = [&](const QString&) { ++calls; };
    server.OnRefused = [&](const QString&, const QString&) { ++calls; };
    ASSERT_TRUE(server.Listen(socketPath));
    // A length beyond the limit: the connection is dropped without an answer.
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(3000));
    // These four bytes are sent as the request's length, and no body follows them.
    socket.write(QByteArray::fromHex("7fffffff"));
    socket.flush();
    // The loop ends when the server drops the connection. A 5000 ms single shot caps the wait, so
    // a server that keeps the connection open fails the checks below instead of hanging the test.
    QEventLoop loop;
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    // No bytes waiting means the server wrote no answer before disconnecting.
    EXPECT_EQ(socket.bytesAvailable(), 0);
    EXPECT_EQ(calls, 0);
}

} // namespace
