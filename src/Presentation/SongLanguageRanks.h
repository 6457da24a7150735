// Which of a song's languages a page shows and in which rank (the rank chooses style, colour and
// height of a line): derived from a language set (bit n = language n) and the song's count.
#pragma once

#include <array>
#include <cstdint>

struct TSongLanguageRanks {
    // The first shown language: the lowest n of the set not above the count; 1 when none.
    int32_t First = 1;
    // The shown set; empty when the set given was empty (all languages).
    uint8_t Shown = 0;
    // Rank of languages 0..4: 0 for language 0, 1.. for the shown languages in order, -1 for a
    // language not shown. When no language 1..count is shown, language n has rank n.
    std::array<int32_t, 5> Rank{0, -1, -1, -1, -1};
    // How many languages are shown (the count itself when none of 1..count is).
    int32_t ShownCount = 0;

    TSongLanguageRanks(uint8_t languages, int32_t langCount);
    // The rank of the line's lowest language among 0..4; -2 when it has none of them.
    int32_t LineRank(uint8_t lineLanguages, int32_t* lowest = nullptr) const;
    bool Ranked(int32_t lang) const { return lang >= 0 && lang <= 4 && Rank[size_t(lang)] >= 0; }
};
