/*
 * Resolves freedesktop base folders and user folders from environment variables, the password
 * database and user-dirs.dirs, with fixed defaults as fallbacks. Nothing is cached: each call
 * reads the environment or the file afresh. DataHome, ConfigHome and UserDir build on HomeFolder,
 * and UserDir reads its file under ConfigHome.
 */
#include "Platform/Rtl/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <pwd.h>
#include <unistd.h>

namespace Xdg {
namespace {
// An unset or relative value yields an empty string, which callers take as "use the default".
QString AbsoluteEnv(const char* name)
{
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
}
} // namespace

QString HomeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        // The password database is consulted only when HOME is unset or empty.
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    if (home.isEmpty())
        return {};
    home = QDir::cleanPath(home);
    // A home of "/" is reported as empty, the same as having no home.
    return home == u"/" ? QString() : home;
}

QString DataHome()
{
    const QString env = AbsoluteEnv("XDG_DATA_HOME");
    return env.isEmpty() ? HomeFolder() + QStringLiteral("/.local/share") : env;
}

QString ConfigHome()
{
    const QString env = AbsoluteEnv("XDG_CONFIG_HOME");
    return env.isEmpty() ? HomeFolder() + QStringLiteral("/.config") : env;
}

QStringList DataDirs()
{
    QStringList dirs;
    // Empty segments, from "::" or a trailing colon, are dropped, and relative entries are
    // skipped.
    for (const QString& entry : qEnvironmentVariable("XDG_DATA_DIRS").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            dirs << QDir::cleanPath(entry);
    }
    if (dirs.isEmpty())
        dirs << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    return dirs;
}

QString UserDir(const QString& key, const QString& fallbackName)
{
    const QString home = HomeFolder();
    QFile file(ConfigHome() + QStringLiteral("/user-dirs.dirs"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QString wanted = QStringLiteral("XDG_") + key + QStringLiteral("_DIR=");
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.startsWith(wanted))
                continue;
            QString value = line.mid(wanted.size());
            // Only double-quoted values count; any other value lets the scan go on to later lines.
            if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
                continue;
            value = value.mid(1, value.size() - 2);
            // Only a leading "$HOME" is expanded: "$HOME/Docs" becomes the home folder + "/Docs".
            if (value.startsWith(u"$HOME"))
                value = home + value.mid(5);
            // The first matching line whose value is absolute wins, and later lines are not read.
            if (QDir::isAbsolutePath(value))
                return QDir::cleanPath(value);
        }
    }
    return home + u'/' + fallbackName;
}

} // namespace Xdg
