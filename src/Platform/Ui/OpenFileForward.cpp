/*
 * Lets a second start of the program hand file names to the instance already running, over a local
 * socket in the user's runtime folder. ForwardToRunningInstance writes one framed request and
 * waits for a one-byte answer. TOpenFileServer listens there and buffers each connection's bytes
 * until the whole body has come. Each name is then checked with AcceptableForwardedFile: a
 * canonical path goes to OnFile, a refused name with its reason to OnRefused. A connection is
 * aborted after ConnectionLimitMs, 5000 ms, if it is still open.
 */
#include "Platform/Ui/OpenFileForward.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

namespace Ui {
namespace {
// A request: the length of the body (32 bits, big-endian), then the names in UTF-8, each ended
// by a NUL (a character no path can hold). The answer is one byte.
constexpr quint32 MaxRequestBytes = 1 << 20;
// Names past the first thousand of one request are dropped without any OnRefused call.
constexpr int MaxNames = 1000;
constexpr char Answer = 'K';
constexpr int ConnectionLimitMs = 5000;

bool HasUrlScheme(const QString& name)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(name).hasMatch();
}
} // namespace

QString OpenFileSocketPath()
{
    // The folder is per user; when XDG_RUNTIME_DIR is unset, Qt's runtime location is used.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(folder).filePath(QStringLiteral("quenvaro-open"));
}

std::optional<QString> AcceptableForwardedFile(const QString& name, QString* reason)
{
    auto refuse = [reason](const QString& why) -> std::optional<QString> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (name.isEmpty())
        return refuse(QStringLiteral("empty name"));
    if (HasUrlScheme(name))
        return refuse(QStringLiteral("a URL, not a file path"));
    if (!QDir::isAbsolutePath(name))
        return refuse(QStringLiteral("not an absolute path"));
    // canonicalFilePath resolves links and dot segments and is empty for a path that does not
    // exist, so the file must exist when the request is handled.
    const QString canonical = QFileInfo(name).canonicalFilePath();
    if (canonical.isEmpty())
        return refuse(QStringLiteral("no such file"));
    return canonical;
}

QString ForwardableName(const QString& argument)
{
    // Relative names are made absolute against this process's current folder, since the receiver
    // refuses relative paths; empty names and URLs pass unchanged and are refused there.
    if (argument.isEmpty() || HasUrlScheme(argument))
        return argument;
    return QFileInfo(argument).absoluteFilePath();
}

bool ForwardToRunningInstance(const QStringList& names, const QString& socketPath, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray body;
    for (const QString& name : names) {
        if (name.contains(QChar(0)))
            continue;   // cannot be a path; the framing could not carry it either
        body += name.toUtf8();
        body += '\0';
    }
    // The same cap the server aborts on; the check comes after connecting, so an oversized request
    // answers false and sends nothing.
    if (body.size() > qsizetype(MaxRequestBytes))
        return false;
    char length[4];
    qToBigEndian(quint32(body.size()), length);
    socket.write(length, 4);
    socket.write(body);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer may already have arrived while the bytes were written; the loop waits only while
    // none is there.
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    char answer = 0;
    // Only the answer byte counts as received; a connection closed without it answers false.
    return socket.read(&answer, 1) == 1 && answer == Answer;
}

struct TOpenFileServer::TImpl {
    TOpenFileServer* Owner;
    std::unique_ptr<QLocalServer> Server;

    void Accept()
    {
        // Each connection gets its own heap buffer, deleted when the socket is destroyed; the
        // disconnect schedules that destruction, and the timer, tied to the socket, cuts a
        // connection that lingers.
        while (QLocalSocket* socket = Server->nextPendingConnection()) {
            auto* buffer = new QByteArray;
            QTimer::singleShot(ConnectionLimitMs, socket, [socket] { socket->abort(); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer] { Read(socket, *buffer); });
        }
    }

    // Runs on each readyRead with whatever has come and returns until the 4-byte length and the
    // whole body are buffered: a 10-byte body needs 14 bytes.
    void Read(QLocalSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        if (buffer.size() < 4)
            return;
        const quint32 length = qFromBigEndian<quint32>(buffer.constData());
        // A length above 1 MiB aborts at once, so the server never buffers toward it.
        if (length > MaxRequestBytes) {
            socket->abort();
            return;
        }
        if (buffer.size() < qsizetype(4 + length))
            return;
        const QByteArray body = buffer.mid(4, length);
        buffer.clear();
        // "a\0b\0" splits into "a", "b" and ""; the loop stops before the last part, and an empty
        // body gives one part and no names.
        const QList<QByteArray> parts = body.split('\0');
        // Everything before the last NUL; a trailing piece without its NUL is no name.
        int handled = 0;
        for (qsizetype i = 0; i + 1 < parts.size() && handled < MaxNames; ++i, ++handled) {
            const QString name = QString::fromUtf8(parts[i]);
            QString reason;
            if (const std::optional<QString> path = AcceptableForwardedFile(name, &reason)) {
                if (Owner->OnFile)
                    Owner->OnFile(*path);
            } else if (Owner->OnRefused) {
                Owner->OnRefused(name, reason);
            }
        }
        // The answer goes out after every callback has run; bytes beyond the body were cleared
        // with the buffer and are never read.
        socket->write(&Answer, 1);
        socket->flush();
        socket->disconnectFromServer();
    }
};

TOpenFileServer::TOpenFileServer() : FImpl(std::make_unique<TImpl>()) { FImpl->Owner = this; }

TOpenFileServer::~TOpenFileServer() { Close(); }

bool TOpenFileServer::Listen(const QString& socketPath)
{
    // Listening again first closes the earlier server.
    Close();
    // Somebody listens there already, or a program that ended left its socket behind. (Listening
    // would not tell: with the user-access option the new socket replaces the old file.)
    if (QFileInfo::exists(socketPath)) {
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        // A connection within one second means a live instance owns the path, and Listen answers
        // false; otherwise the file is taken as left behind and removed.
        if (probe.waitForConnected(1000))
            return false;
        QLocalServer::removeServer(socketPath);
    }
    auto server = std::make_unique<QLocalServer>();
    // Made in a folder only the user can enter and then given the user's permissions alone: no
    // other account can connect.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath))
        return false;
    // The slot holds FImpl's raw pointer; it lives on the server, which FImpl owns, so it cannot
    // outlast the object it calls.
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [impl = FImpl.get()] { impl->Accept(); });
    FImpl->Server = std::move(server);
    return true;
}

QString TOpenFileServer::SocketPath() const { return FImpl->Server ? FImpl->Server->fullServerName() : QString(); }

void TOpenFileServer::Close()
{
    if (FImpl->Server) {
        FImpl->Server->close();
        // Resetting destroys the server, which ends its connection to Accept.
        FImpl->Server.reset();
    }
}

} // namespace Ui
