/*
 * Reads the markup language at the level of characters and tag text. SplitMarkup cuts the source
 * into tokens. ParseMarkupTag splits a tag's text into its name, value and first part.
 * ClassifyMarkupTag decides which element the tag makes. The remaining readers turn value parts
 * into numbers, decimals, colours, alignments and textstyle items. Each reader answers false, a
 * fallback, black or an empty result on input it cannot read, and never throws.
 */
#include "Presentation/MarkupLanguage.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>

std::vector<TMarkupToken> SplitMarkup(const QString& source)
{
    QString text = source;
    // Tabs are replaced before scanning, so each one is read as a tag. Example: "a\tb" gives Text
    // "a", Tag "tab", Text "b".
    text.replace(u'\t', QStringLiteral("<tab>"));
    text.remove(u'\r');
    std::vector<TMarkupToken> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\n') {
            tokens.push_back({TMarkupToken::LineFeed, QString()});
            ++i;
        } else if (c == u'<') {
            qsizetype close = text.indexOf(u'>', i + 1);
            // An unclosed tag runs to the end of the text; i then goes past n and the loop ends.
            if (close < 0)
                close = n;
            tokens.push_back({TMarkupToken::Tag, text.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else {
            // Plain text stops at the next "<" or line feed. A lone ">" stays in the text.
            qsizetype end = i;
            while (end < n && text[end] != u'<' && text[end] != u'\n')
                ++end;
            tokens.push_back({TMarkupToken::Text, text.mid(i, end - i)});
            i = end;
        }
    }
    return tokens;
}

TMarkupTag ParseMarkupTag(const QString& tagText)
{
    TMarkupTag tag;
    const qsizetype colon = tagText.indexOf(u':');
    // Without a colon both Value and FirstPart stay empty and HasValue stays false.
    if (colon < 0) {
        tag.Name = tagText.toLower();
    } else {
        tag.Name = tagText.left(colon).toLower();
        tag.Value = tagText.mid(colon + 1);
        tag.HasValue = true;
    }
    const qsizetype comma = tag.Value.indexOf(u',');
    tag.FirstPart = comma < 0 ? tag.Value : tag.Value.left(comma);
    static const QStringList lowered = {QStringLiteral("valign"), QStringLiteral("align"), QStringLiteral("textstyle"),
                                        QStringLiteral("textstylens"), QStringLiteral("textstylealignonly")};
    // Only the alignment and textstyle tags get a lower-case first part; other tags keep their
    // values as written, so names such as font names keep their case.
    if (lowered.contains(tag.Name))
        tag.FirstPart = tag.FirstPart.toLower();
    return tag;
}

QStringList MarkupValueParts(const QString& value)
{
    return value.split(u',');
}

bool ReadMarkupNumber(const QString& text, int32_t& value)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    qlonglong v = 0;
    // Hexadecimal form: one to eight digits. Example: "$FFFFFFFF" gives −1 and "$10" gives 16.
    if (text[0] == u'$') {
        const QString digits = text.mid(1);
        if (digits.isEmpty() || digits.size() > 8)
            return false;
        for (QChar c : digits)
            if (!std::isxdigit(c.unicode() < 128 ? c.unicode() : 'g'))
                return false;
        v = qlonglong(digits.toULongLong(&ok, 16));
        if (!ok)
            return false;
        value = int32_t(uint32_t(v)); // eight digits give the whole 32 bits, sign included
        return true;
    }
    qsizetype start = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (start == text.size())
        return false;
    // Only ASCII digits may follow the sign, so forms like " 5" or "5px" are refused before the
    // conversion.
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    v = text.toLongLong(&ok, 10);
    // Decimal values outside the 32-bit range are refused rather than wrapped.
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

bool IsMarkupVariable(const QString& part, char16_t& name)
{
    if (part.size() != 2 || part[0] != u'~')
        return false;
    name = part[1].unicode();
    return true;
}

double ReadMarkupDecimal(const QString& source, double fallback)
{
    QString text = source.trimmed();
    text.replace(u',', u'.');
    // Two or more separators are taken as grouping marks and all of them are dropped. Example:
    // "1.000,5" becomes "1.000.5" and then 10005.
    if (text.count(u'.') > 1)
        text.remove(u'.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    // NaN and infinity also give the fallback.
    return ok && std::isfinite(v) ? v : fallback;
}

TColor ReadMarkupColor(const QString& value)
{
    if (value.size() == 7 && value[0] == u'#') {
        bool ok = false;
        const uint32_t rgb = value.mid(1).toUInt(&ok, 16);
        for (qsizetype i = 1; i < 7; ++i)
            if (!std::isxdigit(value[i].unicode() < 128 ? value[i].unicode() : 'g'))
                ok = false;
        if (!ok)
            return 0;
        // Written red first; stored with red in the low byte.
        return TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
    }
    TColor color = 0;
    // A colour identifier is tried before a plain number, so a number is read only when no
    // identifier matches.
    if (IdentToColor(value, color))
        return color;
    int32_t number = 0;
    if (ReadMarkupNumber(value, number))
        return number;
    return 0;
}

bool ReadVAlignValue(const QString& v, TVerticalAlign& align, float& custom)
{
    if (v == u"t" || v == u"top") {
        align = vaTop;
    } else if (v == u"m" || v == u"middle" || v == u"c") {
        align = vaMiddle;
    } else if (v == u"b" || v == u"bottom") {
        align = vaBottom;
    } else {
        int32_t n = 0;
        if (!ReadMarkupNumber(v, n))
            return false;
        align = vaCustom;
        // The percentage is clamped before it is scaled. Example: "150" gives 1.0 and "-5" gives
        // 0.
        custom = float(std::clamp(n, 0, 100)) / 100.0f;
    }
    return true;
}

bool ReadAlignValue(const QString& v, TAlignValue& value)
{
    if (v == u"l" || v == u"left") {
        value.Align = paLeft;
    } else if (v == u"e" || v == u"c" || v == u"center") {
        value.Align = paCenter;
    } else if (v == u"r" || v == u"right") {
        value.Align = paRight;
    } else if (v == u"a" || v == u"rtl") {
        value.Align = paRTL;
    } else if (v == u"k" || v == u"keep") {
        // "keep" only sets the flag and leaves Align as the caller set it.
        value.Keep = true;
    } else {
        int32_t n = 0;
        if (!ReadMarkupNumber(v, n))
            return false;
        value.Align = paCustom;
        value.Custom = float(std::clamp(n, 0, 100)) / 100.0f;
    }
    return true;
}

std::vector<TTextStyleItem> ReadTextStyle(TTextStyleKind kind, const QString& letters)
{
    std::vector<TTextStyleItem> items;
    auto align = [&items](TParagraphAlign a) { items.push_back({true, a, QString()}); };
    auto element = [&items](const QString& tag) { items.push_back({false, paLeft, tag}); };
    // The alignment letters are handled first and count in every kind; the letters after them
    // depend on the kind.
    for (QChar c : letters) {
        switch (c.unicode()) {
        case u'a': align(paRTL); continue;
        case u'c':
        case u'e': align(paCenter); continue;
        case u'l': align(paLeft); continue;
        case u'r': align(paRight); continue;
        default: break;
        }
        // AlignOnly drops every letter that is not an alignment letter.
        if (kind == TTextStyleKind::AlignOnly)
            continue;
        if (c == u'p') {
            element(QStringLiteral("uppercase"));
        } else if (kind == TTextStyleKind::NoShadow) {
            if (c == u'b' || c == u'i' || c == u'u')
                element(QString(c));
        } else if (c == u's') {
            element(QStringLiteral("shadow"));
        } else {
            // Any other letter acts as the tag of that name without a value.
            element(QString(c));
        }
    }
    // Example: Full with "cbs" gives the centre alignment, then "b", then "shadow".
    return items;
}

TMarkupTagKind ClassifyMarkupTag(const TMarkupTag& tag)
{
    struct TEntry {
        const char16_t* Name;
        TMarkupTagKind Kind;
    };
    static const TEntry entries[] = {
        {u"valign", TMarkupTagKind::VAlign},
        {u"align", TMarkupTagKind::Align},
        {u"textstyle", TMarkupTagKind::TextStyle},
        {u"textstylens", TMarkupTagKind::TextStyleNoShadow},
        {u"textstylealignonly", TMarkupTagKind::TextStyleAlignOnly},
        {u"/textstyle", TMarkupTagKind::EndTextStyle},
        {u"linespacing", TMarkupTagKind::LineSpacing},
        {u"wordwrap", TMarkupTagKind::WordWrap},
        {u"/wordwrap", TMarkupTagKind::EndWordWrap},
        {u"chord", TMarkupTagKind::Chord},
        {u"incposx", TMarkupTagKind::Spacer},
        {u"incposy", TMarkupTagKind::Spacer},
        {u"tab", TMarkupTagKind::Spacer},
        {u"-", TMarkupTagKind::OptionalHyphen},
        {u"cst-x", TMarkupTagKind::ChordGap},
        {u"p", TMarkupTagKind::Paragraph},
        {u"br", TMarkupTagKind::LineBreak},
        {u"wbr", TMarkupTagKind::WordBreak},
        {u"@", TMarkupTagKind::SpecialCenter},
        {u"&gt", TMarkupTagKind::EntityText},
        {u"&lt", TMarkupTagKind::EntityText},
        {u"&at", TMarkupTagKind::EntityText},
        {u"&nbsp", TMarkupTagKind::NoBreakSpace},
        {u"img", TMarkupTagKind::Image},
    };
    // The first equal name wins, and names are compared exactly, so they must already be in lower
    // case.
    for (const TEntry& e : entries)
        if (tag.Name == QStringView(e.Name))
            return e.Kind;
    // Every name not in the table, including unknown names, becomes a formatting element.
    return TMarkupTagKind::Formatting;
}

QString MarkupEntityText(const QString& name)
{
    if (name == u"&lt")
        return QStringLiteral("<");
    if (name == u"&gt")
        return QStringLiteral(">");
    if (name == u"&at")
        return QStringLiteral("@");
    if (name == u"&nbsp")
        return QStringLiteral(" ");
    // A name that is not an entity gives an empty text.
    return QString();
}
