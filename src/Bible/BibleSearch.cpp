/*
 * Three verse searches share one scanning frame. Scan checks the caller's result for the end
 * marker, presets the marker, and walks the text lines from the Bible's start plus the position.
 * It stops at the first line whose text after the six-character code satisfies a predicate. Each
 * search only builds that predicate; the regular-expression search also inserts a PCRE2 match
 * limit and maps a compile error's offset back into the caller's pattern.
 */
#include "Bible/BibleSearch.h"

#include <QRegularExpression>

namespace {

// The common frame: the loop check, the end marker, the scan from the position.
template <typename Match>
void Scan(const TBible& bible, QString& result, int& position, Match&& matches)
{
    // The marker left in result by the previous call shows that a caller kept calling after the
    // end, which would otherwise repeat forever.
    if (result == BibleSearchEnd)
        throw EBibleSearchLoop(QStringLiteral("Loop in Biblesearchfunction detected; aborting..."));
    // Preset here so every early return below reports no hit.
    result = BibleSearchEnd;
    const int start = bible.BibleStart();
    if (start <= 0)
        return;
    const TBibleText& text = bible.Text();
    const int last = text.Count() - 1;
    const qint64 first = qint64(start) + position;
    if (position < 0 || first > last)
        return;
    for (int i = int(first); i <= last; ++i) {
        const QString& line = text.GetStrings(i);
        if (matches(QStringView(line).mid(std::min<qsizetype>(6, line.size())))) {
            result = line.left(6);
            // The position becomes the hit's offset from start plus one, so the next call resumes
            // just after the hit.
            position = i - start + 1;
            return;
        }
    }
}

} // namespace

void BibleFind(const TBible& bible, QString& result, const QString& text, int& position)
{
    const QString needle = text.toLower();
    Scan(bible, result, position, [&](QStringView verse) { return verse.toString().toLower().contains(needle); });
}

void BibleFindRegExpr(const TBible& bible, QString& result, const QString& pattern, int& position)
{
    // PCRE2 reads its settings "(*NAME)" and "(*NAME=n)" only at the very start, and of two
    // limits the later counts: ours goes after the pattern's own, so none can lift it.
    static const QRegularExpression settings(QStringLiteral("^(?:\\(\\*[A-Z_]+(?:=\\d+)?\\))*"));
    const qsizetype at = settings.match(pattern).capturedLength();
    const QString limit = QStringLiteral("(*LIMIT_MATCH=%1)").arg(BibleRegExprMatchLimit);
    // Example: for the pattern "(*UTF)abc", at is 6 and the compiled pattern is
    // "(*UTF)(*LIMIT_MATCH=100000)abc".
    const QRegularExpression re(pattern.left(at) + limit + pattern.mid(at), QRegularExpression::CaseInsensitiveOption);
    if (!re.isValid()) {
        const qsizetype offset = re.patternErrorOffset();
        throw EBibleRegExpr(QStringLiteral("%1 at offset %2 of the regular expression \"%3\"")
                                .arg(re.errorString())
                                .arg(offset >= at + limit.size() ? offset - limit.size() : std::min(offset, at))
                                .arg(pattern));
    }
    re.optimize();
    Scan(bible, result, position, [&](QStringView verse) {
        const QRegularExpressionMatch m = re.match(verse);
        // A match that ran out of steps answers an invalid match object, not "no match".
        if (!m.isValid())
            throw EBibleRegExpr(QStringLiteral("The regular expression \"%1\" needs too many steps; a simpler one will do")
                                    .arg(pattern));
        return m.hasMatch();
    });
}

void BibleFindBool(const TBible& bible, QString& result, const QString& text, int& position)
{
    // Example: "a AND " splits into "a" and an empty term, which makes anyEmpty true and matches
    // no verse.
    QStringList terms = text.split(QStringLiteral(" AND "));
    for (QString& term : terms)
        term = term.toUpper();
    // Checked once, outside the predicate, so that every verse is rejected without converting its
    // text.
    const bool anyEmpty = std::any_of(terms.begin(), terms.end(), [](const QString& t) { return t.isEmpty(); });
    Scan(bible, result, position, [&](QStringView verse) {
        if (anyEmpty)
            return false;
        const QString upper = verse.toString().toUpper();
        for (const QString& term : terms)
            if (!upper.contains(term))
                return false;
        return true;
    });
}
