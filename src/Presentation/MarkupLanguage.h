// The text markup language every shown text is written in: how a text is cut into plain text,
// line feeds and tags; a tag's name and values; numbers, variables and colours; the alignment
// values; the entities; the textstyle letters; and which kind of element each tag makes.
// Unreadable input never raises: it falls back to the defaults of each tag.
#pragma once

#include "Compat/Graphics/Colors.h"

#include <QString>

#include <cstdint>
#include <vector>

// One piece of a marked-up text.
struct TMarkupToken {
    enum TKind : uint8_t { Text, LineFeed, Tag };
    TKind Kind = Text;
    QString Value; // the plain text, or the tag text without its angle brackets
    bool operator==(const TMarkupToken&) const = default;
};

// Cuts a text into plain text, line feeds and tags: every tab becomes the tag "tab", carriage
// returns are dropped, a tag runs from "<" to the next ">" (without one, to the end of the text).
std::vector<TMarkupToken> SplitMarkup(const QString& text);

// A tag's text taken apart: the name (before the first colon, lower case, not trimmed), the
// value (everything after it) and the value's first comma part (lower case for the alignment
// and textstyle tags, as written otherwise).
struct TMarkupTag {
    QString Name, Value, FirstPart;
    bool HasValue = false; // a colon was written
};
TMarkupTag ParseMarkupTag(const QString& tagText);
// The value's comma parts.
QStringList MarkupValueParts(const QString& value);

// An integer in decimal with an optional sign, or in hexadecimal after "$"; false otherwise.
bool ReadMarkupNumber(const QString& text, int32_t& value);
// A two-character part "~x" names variable x.
bool IsMarkupVariable(const QString& part, char16_t& name);
// A decimal read tolerantly (comma or point; a separator written more than once is dropped);
// fallback when it cannot be read.
double ReadMarkupDecimal(const QString& text, double fallback);
// "#" with six hexadecimal digits (red first), a colour identifier ("clRed"), or a number;
// anything else black.
TColor ReadMarkupColor(const QString& value);

// Placement of the whole text in its box, and alignment of a paragraph's lines.
enum TVerticalAlign : uint8_t { vaTop, vaMiddle, vaBottom, vaCustom };
enum TParagraphAlign : uint8_t { paLeft, paCenter, paRight, paKeep, paCustom, paRTL };

// The value of "valign" (first part, lower case): false for a value it ignores; custom gives
// the fraction 0..1 of the free height above the text.
bool ReadVAlignValue(const QString& firstPart, TVerticalAlign& align, float& custom);
// The value of "align": false for a value it ignores; keep only marks the paragraph (the kind
// stays as it was); custom gives the fraction 0..1 of the free width left of each line.
struct TAlignValue {
    TParagraphAlign Align = paLeft;
    float Custom = 0;
    bool Keep = false;
};
bool ReadAlignValue(const QString& firstPart, TAlignValue& value);

// What a textstyle letter makes: an alignment of the paragraph, or a formatting element given
// by its tag text ("b", "uppercase", "shadow" …).
struct TTextStyleItem {
    bool IsAlign = false;
    TParagraphAlign Align = paLeft;
    QString TagText;
    bool operator==(const TTextStyleItem&) const = default;
};
enum class TTextStyleKind : uint8_t { Full, NoShadow, AlignOnly };
std::vector<TTextStyleItem> ReadTextStyle(TTextStyleKind kind, const QString& letters);

// Which element a tag makes, in the order the tags are checked (the first match wins).
enum class TMarkupTagKind : uint8_t {
    VAlign, Align, TextStyle, TextStyleNoShadow, TextStyleAlignOnly, EndTextStyle, LineSpacing, WordWrap, EndWordWrap,
    Chord, Spacer, OptionalHyphen, ChordGap, Paragraph, LineBreak, WordBreak, SpecialCenter, EntityText, NoBreakSpace,
    Image, Formatting
};
TMarkupTagKind ClassifyMarkupTag(const TMarkupTag& tag);
// The text of an entity tag ("&lt" "<", "&gt" ">", "&at" "@", "&nbsp" a space).
QString MarkupEntityText(const QString& name);
// The tags that "/textstyle" stands for.
inline constexpr const char16_t* EndTextStyleMarkup = u"</b></i></u></uppercase>";
