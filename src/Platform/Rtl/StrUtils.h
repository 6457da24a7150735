// The run-time library's small string functions over QString.
#pragma once

#include <QString>
#include <initializer_list>

// Removes leading and trailing blanks and control characters (every code unit up to U+0020);
// a no-break space and other Unicode spaces stay, as the run-time library's Trim keeps them.
QString Trim(const QString& text);
QString TrimLeft(const QString& text);
QString TrimRight(const QString& text);

// Equal without regard to case (Unicode simple case folding).
inline bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// True when text equals one of the names without regard to case.
bool IsOneOfText(const QString& text, std::initializer_list<QString> names);
