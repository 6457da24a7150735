// Word searches over a module's verse texts: one hit per call from a position, so that a caller
// collects every hit by calling again until the end marker "\" comes back. Only the text after
// the six-character code is searched, formatting tags included. Main thread only.
#pragma once

#include "Bible/Bible.h"

// Raised when a search is called again with the end marker still in its result variable.
QV_DECLARE_EXCEPTION(EBibleSearchLoop, Exception);
// An invalid regular expression, or one that needs more matching steps than a verse may take.
QV_DECLARE_EXCEPTION(EBibleRegExpr, Exception);

inline const QString BibleSearchEnd = QStringLiteral("\\");

// Each takes the caller's result variable (in/out), the search text and the position (in/out:
// verse lines passed; 0 starts at the first verse). The result becomes the code of the first
// matching verse at or after the position, the position that verse's index plus 1; without a
// hit the result is "\" and the position stays.
//
// Case-insensitive substring.
void BibleFind(const TBible& bible, QString& result, const QString& text, int& position);
// Case-insensitive regular expression (PCRE2). Each verse's match may take at most
// BibleRegExprMatchLimit steps; one that needs more ends the search with EBibleRegExpr.
void BibleFindRegExpr(const TBible& bible, QString& result, const QString& pattern, int& position);
// Every term of the text split at " AND " (case-sensitive separator) occurs, without regard to
// case; an empty term never occurs.
void BibleFindBool(const TBible& bible, QString& result, const QString& text, int& position);

inline constexpr int BibleRegExprMatchLimit = 100000;
