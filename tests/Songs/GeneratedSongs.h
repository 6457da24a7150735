// A folder of generated songs for the song index tests and benchmark: deterministic texts from a
// small vocabulary with mixed case, hyphens, punctuation and diacritics, categories, quick-find
// codes and one- or two-language pages.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace GeneratedSongs {

inline const QStringList& Vocabulary()
{
    static const QStringList words{
        "grace",  "Amazing", "love-song", "don't",   "Lord,",  "peace;",    "joy!",   "why?",   "Größe",
        "élan",   "heart",   "light",     "night",   "sing",   "praise",    "glory",  "King",   "hope",
        "faith",  "river",   "mountain",  "shine",   "Rock",   "hallelujah", "anthem", "Zion",   "2024",
        "seven",  "Über",    "straße",    "naïve",   "well-known", "holy", "spirit", "water", "fire",
        "morning", "evening", "Gnade",    "Frieden", "Licht",  "café",      "o'er",   "thee",   "thou"};
    return words;
}

inline const QStringList& CategoryNames()
{
    static const QStringList names{"Worship", "Praise", "Christmas", "Easter", "Lobpreis", "Anbetung", "Youth"};
    return names;
}

// A small linear congruential generator: the same songs on every machine.
struct TRandom {
    uint32_t State;
    explicit TRandom(uint32_t seed) : State(seed * 2654435761u + 12345u) {}
    uint32_t Next(uint32_t bound)
    {
        State = State * 1664525u + 1013904223u;
        return (State >> 8) % bound;
    }
};

inline QString Words(TRandom& r, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << Vocabulary()[r.Next(uint32_t(Vocabulary().size()))];
    return out.join(u' ');
}

// The text of song n: header lines, then pages ("---" before each), each page one or two lines
// per language.
inline QString SongText(int n)
{
    TRandom r(uint32_t(n) + 1);
    const int langCount = n % 3 == 0 ? 2 : 1;
    QStringList lines;
    lines << QStringLiteral("#Version=3") << QStringLiteral("#Title=") + Words(r, 3)
          << QStringLiteral("#Author=Author %1").arg(n % 97)
          << QStringLiteral("#Categories=%1, %2")
                 .arg(CategoryNames()[r.Next(uint32_t(CategoryNames().size()))],
                      CategoryNames()[r.Next(uint32_t(CategoryNames().size()))])
          << QStringLiteral("#QuickFind=Q%1").arg(n % 50) << QStringLiteral("#LangCount=%1").arg(langCount)
          << QStringLiteral("#Chords=MCwxLEc=");
    for (int page = 0; page < 6; ++page) {
        lines << QStringLiteral("---");
        for (int l = 0; l < 4 * langCount; ++l)
            lines << Words(r, 6 + int(r.Next(4)));
    }
    return lines.join(u'\n') + u'\n';
}

// Song n as a ChordPro text, as an import gets it: directives, an empty line, then parts with a
// comment naming each, lyric lines with bracket chords, an intro line of chords only.
inline QString ChordProText(int n)
{
    static const char* const chords[] = {"G", "D", "Em", "C", "Am7", "D/F#", "Bm", "Cmaj7"};
    TRandom r(uint32_t(n) + 7);
    QStringList lines;
    lines << QStringLiteral("{title: %1 %2}").arg(Words(r, 3)).arg(n) << QStringLiteral("{artist: Author %1}").arg(n % 97)
          << QStringLiteral("{key: %1}").arg(QString::fromLatin1(chords[r.Next(8)]))
          << QStringLiteral("{tempo: %1}").arg(60 + int(r.Next(80))) << QStringLiteral("{ccli: %1}").arg(1000000 + n)
          << QStringLiteral("{copyright: %1 Publisher}").arg(1950 + n % 70) << QString()
          << QStringLiteral("[G] [D] [Em] [C]");
    for (const char* part : {"Verse 1", "Chorus", "Verse 2", "Bridge", "Chorus"}) {
        lines << QString() << QStringLiteral("{comment: %1}").arg(QString::fromLatin1(part));
        for (int l = 0; l < 4; ++l) {
            QStringList words = Words(r, 6 + int(r.Next(4))).split(u' ');
            for (int w = 0; w < words.size(); w += 3)
                words[w].prepend(u'[' + QString::fromLatin1(chords[r.Next(8)]) + u']');
            lines << words.join(u' ');
        }
    }
    return lines.join(u'\n') + u'\n';
}

inline QString SongFileName(int n) { return QStringLiteral("Song %1.sng").arg(n, 5, 10, QLatin1Char('0')); }

// Writes songs 0 .. count-1 as UTF-8 with a byte-order mark into folder.
inline void WriteFolder(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int n = 0; n < count; ++n) {
        QFile f(folder + u'/' + SongFileName(n));
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray("\xEF\xBB\xBF") + SongText(n).toUtf8());
    }
}

} // namespace GeneratedSongs
