// Hot-key markers of captions ("&File"). Any thread.
#pragma once

#include <QString>

// The caption without its "&" hot-key markers ("&&" stays one "&"); on a far-east locale a
// parenthesised "(&X)" group goes as a whole.
QString StripHotkey(const QString& caption);
