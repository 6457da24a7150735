// The desktop's Trash: moving a file or folder there as the freedesktop Trash specification
// describes (files/ and info/ with a .trashinfo beside each entry).
#pragma once

#include <QString>

// Moves fileName to the Trash of the volume that holds it: the user's
// $XDG_DATA_HOME/Trash for the home volume, else the volume's own trash folder. Answers whether
// the move happened; trashedPath (when given) receives the entry's new path. Never raises.
bool MoveToTrash(const QString& fileName, QString* trashedPath = nullptr);
