/*
 * Holds the page-separator test, the program-wide shown-language bits in one file-local variable
 * read and written without locking, and the chord tags, each the chord name between "<chord:" and
 * ">" with an optional position suffix.
 */
#include "Songs/PresentationServices.h"

#include "Songs/SongTextRules.h"

namespace {
// 0 shows all languages until SetShownLanguages runs.
uint8_t gShownLanguages = 0;
}

bool IsPageSeparatorLine(const QString& line)
{
    const QString trimmed = Internal::TrimBlanks(line);
    return trimmed == u"---" || trimmed == u"----";
}

uint8_t ShownLanguages()
{
    return gShownLanguages;
}

void SetShownLanguages(uint8_t languages)
{
    gShownLanguages = languages;
}

QString ChordTag(const QString& chord)
{
    return QStringLiteral("<chord:") + chord + u'>';
}

QString ChordTagHalfStep(const QString& chord)
{
    return QStringLiteral("<chord:") + chord + QStringLiteral(",5>");
}

QString ChordTagBeforeLine(const QString& chord)
{
    return QStringLiteral("<chord:") + chord + QStringLiteral(",-1>");
}

QString ChordTagMarkerLine(const QString& chord)
{
    return QStringLiteral("<chord:") + chord + QStringLiteral(",X>");
}
