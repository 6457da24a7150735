// Where per-user and machine-wide folders live on a freedesktop system: the base directories
// (XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_DATA_DIRS) and the user folders of user-dirs.dirs.
#pragma once

#include <QString>
#include <QStringList>

namespace Xdg {

// The user's home folder: $HOME, else the password database's entry; no trailing "/".
// Empty only when neither names one.
QString HomeFolder();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString DataHome();
// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
QString ConfigHome();
// The absolute entries of $XDG_DATA_DIRS, else /usr/local/share and /usr/share.
QStringList DataDirs();
// A user folder of user-dirs.dirs by its key without "XDG_" and "_DIR" ("DOCUMENTS", "VIDEOS",
// "PICTURES", "PUBLICSHARE", ...). A "$HOME" prefix is expanded; relative values are ignored.
// When the file or the line is missing: the home folder + "/" + fallbackName.
QString UserDir(const QString& key, const QString& fallbackName);

} // namespace Xdg
