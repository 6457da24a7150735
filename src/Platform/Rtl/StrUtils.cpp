/*
 * Trims code units up to U+0020 from either end of a text by moving index bounds inward, and
 * matches a text against several names without regard to case.
 */
#include "Platform/Rtl/StrUtils.h"

namespace {
bool IsTrimmed(QChar c) { return c.unicode() <= 32; }
}

QString Trim(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // The second scan stops at begin, so an all-blank text yields an empty string.
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString TrimLeft(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && IsTrimmed(text[begin]))
        ++begin;
    return text.mid(begin);
}

QString TrimRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    return text.left(end);
}

bool IsOneOfText(const QString& text, std::initializer_list<QString> names)
{
    // An empty list answers false.
    for (const QString& name : names)
        if (SameText(text, name))
            return true;
    return false;
}
