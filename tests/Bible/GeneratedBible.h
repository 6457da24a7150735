// Plain lines of generated Bible modules for tests and benchmarks: the 66 books in standard
// order with the names and abbreviations of a book-name table, the chapters of the usual
// Protestant canon (1,189), and 31,102 verses spread over them ("<book> <chapter>:<verse>" as
// text). Psalm 119 has 176 verses, as in print.
#pragma once

#include "Bible/BibleBooks.h"
#include "Platform/Rtl/Streams.h"
#include "Platform/Ui/Resources.h"
#include "Units/TextEncodings.h"

#include <QStringList>

namespace GeneratedBible {

constexpr int ChapterCounts[66] = {50, 40, 27, 36, 34, 24, 21, 4,  31, 24, 22, 25, 29, 36, 10, 13, 10,
                                   42, 150, 31, 12, 8, 66, 52, 5,  48, 12, 14, 3,  9,  1,  4,  7,  3,
                                   3,  3,  2,  14, 4,  28, 16, 24, 21, 28, 16, 16, 13, 6,  6,  4,  4,
                                   5,  3,  6,  4,  3,  1,  13, 5,  5,  3,  5,  1,  1,  1,  22};
constexpr int TotalChapters = 1189;
constexpr int TotalVerses = 31102;

// Verses of each chapter, in canon order: 26 each, 27 for every sixth chapter until the total
// is reached, Psalm 119 with 176 (the surplus taken from the first chapters' extra verse).
inline std::vector<int> VerseCounts()
{
    std::vector<int> counts(TotalChapters, 26);
    int psalm119 = 0;
    for (int b = 0; b < 18; ++b)
        psalm119 += ChapterCounts[b];
    psalm119 += 118;
    counts[psalm119] = 176;
    int total = 0;
    for (int c : counts)
        total += c;
    for (int i = 0; total < TotalVerses; i += 6)
        if (i != psalm119) {
            ++counts[i];
            ++total;
        }
    return counts;
}

// The book lines of a table: "<n>=<name>·<abbreviation>·…·" for books 1..66.
inline QStringList BookLines(const QString& table)
{
    TBibleBookNames probe; // makes the resources known
    probe.LoadLanguage(QStringLiteral("BibleBooks_DE"));
    TBytesStream stream(Ui::LoadResource(Ui::RT_RCDATA, table));
    QStringList lines;
    LoadStringsDetectEncoding(lines, stream);
    QStringList result;
    for (int n = 1; n <= 66; ++n) {
        const QStringList parts = lines.at(n).split(QLatin1Char('/'));
        const QString abbreviations = parts.at(0).section(QLatin1Char('='), 1);
        result.append(QString::number(n) + QLatin1Char('=') + parts.at(1) + QChar(0x00B7)
                      + abbreviations.split(QLatin1Char(',')).join(QChar(0x00B7)) + QChar(0x00B7));
    }
    return result;
}

// A whole module: header, books of the table, every verse. With textLength, each verse text is
// filled up to that many characters (a printed Bible averages some 140 a verse).
inline QStringList ModuleLines(const QString& table, const QString& name = QStringLiteral("Generated"), int textLength = 0)
{
    const QString filler = QStringLiteral(" und es geschah, dass das Wort zu ihnen kam und sie hörten es gern;").repeated(4);
    QStringList lines = {QStringLiteral("#Version=1"), QStringLiteral("#Name=") + name,
                         QStringLiteral("#(c)=public domain"), QStringLiteral("---")};
    lines += BookLines(table);
    lines.append(QStringLiteral("---"));
    const std::vector<int> verses = VerseCounts();
    int chapterIndex = 0;
    for (int b = 1; b <= 66; ++b)
        for (int c = 1; c <= ChapterCounts[b - 1]; ++c, ++chapterIndex)
            for (int v = 1; v <= verses[chapterIndex]; ++v)
            {
                QString text = QString::number(b) + QLatin1Char(' ') + QString::number(c) + QLatin1Char(':') + QString::number(v);
                if (text.size() < textLength)
                    text += filler.left(textLength - text.size());
                lines.append(BibleHex2(b) + BibleHex2(c) + BibleHex2(v) + text);
            }
    return lines;
}

} // namespace GeneratedBible
