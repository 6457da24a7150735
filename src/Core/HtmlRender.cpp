#include "Core/HtmlRender.h"

#include "Core/StructuredSettings.h"
#include "Platform/Rtl/Strings.h"
#include "Units/TextUtils.h"

#include <QLocale>
#include <vector>

namespace {

// A folded text with, for every code unit, the range of the original text it came from.
struct TFoldedText {
    QString Text;
    std::vector<qsizetype> SourceStart, SourceEnd;
};

// Folds code point by code point, so that a hit in the folded text can be cut from the original
// at the right place also where folding changes the length ("ß" becomes "SS", a combining mark
// disappears).
TFoldedText FoldWithSources(const QString& text, bool ignoreDiacritics)
{
    TFoldedText folded;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString piece = FoldHighlightText(text.mid(i, n), ignoreDiacritics);
        for (QChar c : piece) {
            folded.Text += c;
            folded.SourceStart.push_back(i);
            folded.SourceEnd.push_back(i + n);
        }
        i += n;
    }
    return folded;
}

// The original range of the folded hit [pos, pos + length); code points that folded to nothing
// right after the hit (combining marks) go with it.
std::pair<qsizetype, qsizetype> SourceRange(const TFoldedText& folded, qsizetype textLength, qsizetype pos, qsizetype length)
{
    const qsizetype start = folded.SourceStart[size_t(pos)];
    const qsizetype last = pos + length - 1;
    qsizetype end = folded.SourceEnd[size_t(last)];
    if (size_t(last + 1) < folded.SourceStart.size())
        end = std::max(end, folded.SourceStart[size_t(last + 1)]);
    else
        end = textLength;
    return {start, end};
}

QString EscapeMarkup(const QString& text)
{
    // The entities are tags of their own (the bare letters "&lt" would show as themselves);
    // one pass, so the ">" of an entity written here is never escaped again.
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'<')
            out += QStringLiteral("<&lt>");
        else if (c == u'>')
            out += QStringLiteral("<&gt>");
        else
            out += c;
    }
    return out;
}

} // namespace

QString FoldHighlightText(const QString& text, bool ignoreDiacritics)
{
    QString folded = QLocale().toUpper(text);
    if (ignoreDiacritics) {
        folded = RemoveDiacritics(folded);
        folded.replace(QStringLiteral("ß"), QStringLiteral("SS"));
    }
    return folded;
}

void THtmlRender::Clear()
{
    FColor = NotSet;
    FbgColor = NotSet;
    FActColor = NotSet;
    FActbgColor = NotSet;
    FBold = false;
    FItalic = false;
    FUnderline = false;
    FHighlightList.clear();
    FHtml.clear();
}

void THtmlRender::Reset()
{
    SetBold(false);
    SetItalic(false);
    SetUnderline(false);
    FColor = NotSet;
}

void THtmlRender::WriteTag(const QString& tag, bool closing)
{
    FHtml += u'<';
    if (closing)
        FHtml += u'/';
    FHtml += tag;
    FHtml += u'>';
}

void THtmlRender::WriteColorTags()
{
    if (FColor != NotSet)
        WriteTag(QStringLiteral("c:") + QString::number(FColor), false);
    else
        WriteTag(QStringLiteral("/c:clBlack"), false);
    if (FbgColor != NotSet)
        WriteTag(QStringLiteral("bgcolor:") + QString::number(FbgColor), false);
    else
        WriteTag(QStringLiteral("/bgcolor"), false);
    FActColor = FColor;
    FActbgColor = FbgColor;
}

void THtmlRender::Add(const QString& s)
{
    // The words are searched in the plain text and every piece is escaped as it is appended, so
    // a word never matches inside an escape ("lt" in "<&lt>") and splits it.
    const bool ignoreDiacritics = SongFindIgnoreDiacritics();
    QString rest = s;
    while (!rest.isEmpty()) {
        const TFoldedText folded = FoldWithSources(rest, ignoreDiacritics);
        qsizetype best = -1, bestLength = 0;
        for (const QString& entry : FHighlightList) {
            const QString word = ignoreDiacritics ? FoldHighlightText(entry, true) : entry;
            if (word.isEmpty())
                continue;
            const qsizetype pos = folded.Text.indexOf(word);
            if (pos >= 0 && (best < 0 || pos < best)) {
                best = pos;
                bestLength = word.size();
            }
        }
        WriteColorTags();
        if (best < 0) {
            FHtml += EscapeMarkup(rest);
            return;
        }
        const auto [start, end] = SourceRange(folded, rest.size(), best, bestLength);
        FHtml += EscapeMarkup(rest.left(start));
        FbgColor = HighlightColor;
        WriteColorTags();
        FHtml += EscapeMarkup(rest.mid(start, end - start));
        FbgColor = NotSet;
        rest.remove(0, end);
    }
}

void THtmlRender::AddLine(const QString& s)
{
    Add(s);
    BR();
}

void THtmlRender::AddHighlight(const QString& s) { FHighlightList.append(FoldHighlightText(s, SongFindIgnoreDiacritics())); }

void THtmlRender::AddHighlight(const TStrings& sl)
{
    for (int i = 0; i < sl.Count(); ++i)
        FHighlightList.append(sl.Strings(i));
}

void THtmlRender::SetBold(bool value)
{
    if (value == FBold)
        return;
    FBold = value;
    WriteTag(QStringLiteral("B"), !value);
}

void THtmlRender::SetItalic(bool value)
{
    if (value == FItalic)
        return;
    FItalic = value;
    WriteTag(QStringLiteral("I"), !value);
}

void THtmlRender::SetUnderline(bool value)
{
    if (value == FUnderline)
        return;
    FUnderline = value;
    WriteTag(QStringLiteral("U"), !value);
}

void THtmlRender::SetFontStyle(TFontStyles value)
{
    SetBold(value & FontStyleBit(fsBold));
    SetUnderline(value & FontStyleBit(fsUnderline));
    SetItalic(value & FontStyleBit(fsItalic));
    FFontStyle = value;
}
