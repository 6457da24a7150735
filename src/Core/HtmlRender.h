// The builder of text in the program's markup language: escaped plain text, tags for bold,
// italic, underline and colours, and the words of a search marked with a yellow background.
// One object per text being built; main thread (the folding reads the song settings).
#pragma once

#include "Compat/Graphics/Colors.h"
#include "Compat/Graphics/GraphicsTools.h"
#include "Platform/Rtl/Object.h"

#include <QString>
#include <QStringList>

class TStrings;

// The form in which words are highlighted: upper-cased by the locale's rules; with
// ignoreDiacritics also without diacritics and with every "ß" written "SS".
QString FoldHighlightText(const QString& text, bool ignoreDiacritics);

class THtmlRender : public TObject {
public:
    static constexpr TColor NotSet = clNone;
    static constexpr TColor HighlightColor = 0x0000FFFF; // yellow

    THtmlRender() { Clear(); }

    // Colours, attributes, highlights and the text back to their start, without writing tags.
    void Clear();
    // Closes the open attributes (writing their closing tags) and unsets the text colour.
    void Reset();
    // Appends the text with "<" and ">" escaped (so user text never makes a tag) and the
    // highlight words marked. The colour tags are written before every piece.
    void Add(const QString& s);
    // Appends markup unchanged.
    void AddHTML(const QString& s) { FHtml += s; }
    void AddLine(const QString& s);
    void BR() { FHtml += QStringLiteral("<p>"); }

    // Adds the word in folded form (by the song setting "ignore diacritics").
    void AddHighlight(const QString& s);
    // Adds the entries as they are.
    void AddHighlight(const TStrings& sl);
    void ClearHighlights() { FHighlightList.clear(); }
    const QStringList& HighlightList() const { return FHighlightList; }

    bool Bold() const { return FBold; }
    void SetBold(bool value);
    bool Italic() const { return FItalic; }
    void SetItalic(bool value);
    bool Underline() const { return FUnderline; }
    void SetUnderline(bool value);
    // The tags follow with the next text piece.
    TColor Color() const { return FColor; }
    void SetColor(TColor value) { FColor = value; }
    TColor bgColor() const { return FbgColor; }
    void SetbgColor(TColor value) { FbgColor = value; }
    TFontStyles FontStyle() const { return FFontStyle; }
    // Sets Bold, then Underline, then Italic.
    void SetFontStyle(TFontStyles value);

    const QString& Html() const { return FHtml; }

private:
    void WriteTag(const QString& tag, bool closing);
    void WriteColorTags();

    QStringList FHighlightList;
    QString FHtml;
    bool FBold = false, FItalic = false, FUnderline = false;
    TColor FColor = NotSet;
    TFontStyles FFontStyle = 0;
    TColor FbgColor = NotSet;
    TColor FActColor = NotSet, FActbgColor = NotSet;
};
