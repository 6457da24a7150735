// Files handed to the running program: a second start of the program forwards the file names of
// its command line to the first one over a local socket in the user's runtime folder and ends.
// The socket is the user's alone (no permission for group or others, through Qt's user-access
// option), and what arrives is only ever a file path: made canonical, required to exist, never a
// URL, never given to a shell. Main thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {

// The socket's path: "quenvaro-open" in $XDG_RUNTIME_DIR (Qt's runtime location when unset).
QString OpenFileSocketPath();

// A name as it arrives: the canonical path of an existing file, or nullopt with the reason
// (empty, a URL scheme, not absolute, not existing).
std::optional<QString> AcceptableForwardedFile(const QString& name, QString* reason = nullptr);

// A command-line argument as a second start sends it: a relative path made absolute against the
// starting folder; anything with a URL scheme unchanged (the receiver refuses it).
QString ForwardableName(const QString& argument);

// Hands the names to the program listening at the path. True when it took them (it answered),
// False when nobody listens or the answer did not come within the limit.
bool ForwardToRunningInstance(const QStringList& names, const QString& socketPath = OpenFileSocketPath(),
                              int timeoutMs = 5000);

// The running program's end: listens at the path and gives each acceptable name to OnFile,
// each refused one with its reason to OnRefused.
class TOpenFileServer {
public:
    TOpenFileServer();
    ~TOpenFileServer();
    TOpenFileServer(const TOpenFileServer&) = delete;
    TOpenFileServer& operator=(const TOpenFileServer&) = delete;

    // False when another program listens there already (or the socket cannot be made); a stale
    // socket of a program that ended is replaced.
    bool Listen(const QString& socketPath = OpenFileSocketPath());
    QString SocketPath() const;
    void Close();

    std::function<void(const QString& canonicalPath)> OnFile;
    std::function<void(const QString& name, const QString& reason)> OnRefused;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace Ui
