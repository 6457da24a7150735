/*
 * Parses chord markup and draws chord names piece by piece. ReadMarkupChord splits
 * "text,position", and ChordTextPieces sorts each character into normal, small (digits, + and -)
 * or sign (< and =). DrawChordText and ChordTextWidth draw or measure those pieces, and
 * WithPieceFont switches the renderer's font for each piece. Custom chords that start with "$$C="
 * skip both the sorting and the M7/M9 rewriting. The bass colour is pushed at the first bass piece
 * and popped once at the end.
 */
#include "Presentation/MarkupChordText.h"

#include "Presentation/MarkupLanguage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TMarkupChord ReadMarkupChord(const QString& value)
{
    TMarkupChord chord;
    const qsizetype comma = value.indexOf(u',');
    chord.Text = comma < 0 ? value : value.left(comma);
    if (!IsCustomChordText(chord.Text)) {
        // Example: "CM7" becomes "Cmaj7". Every occurrence is rewritten.
        chord.Text.replace(QStringLiteral("M7"), QStringLiteral("maj7"));
        chord.Text.replace(QStringLiteral("M9"), QStringLiteral("maj9"));
    }
    if (comma >= 0) {
        const QString position = value.mid(comma + 1);
        int32_t n = 0;
        // Example: "Am,3" gives position 3, "Am,12" is clamped to 10, and "Am,X" marks the chord
        // as text; an X or an unreadable number leaves the position unchanged.
        if (position == u"X")
            chord.ChordAsText = true;
        else if (ReadMarkupNumber(position, n))
            chord.Position = int8_t(std::clamp(n, -1, 10));
    }
    return chord;
}

bool IsCustomChordText(const QString& text)
{
    return text.startsWith(QStringLiteral("$$C="), Qt::CaseInsensitive);
}

std::vector<TChordPiece> ChordTextPieces(const QString& text, bool bassColoured)
{
    std::vector<TChordPiece> pieces;
    if (IsCustomChordText(text)) {
        // The four-character prefix is dropped, and each remaining character is drawn in the
        // normal font without bass colouring.
        for (QChar c : text.mid(4))
            pieces.push_back({TChordPiece::Normal, c, false});
        return pieces;
    }
    bool bass = false;
    for (QChar c : text) {
        // When bass colouring is on, the '/' and every character after it count as bass.
        if (c == u'/' && bassColoured)
            bass = true;
        TChordPiece::TKind kind = TChordPiece::Normal;
        if (c.isDigit() || c == u'+' || c == u'-')
            kind = TChordPiece::Small;
        else if (c == u'<' || c == u'=')
            kind = TChordPiece::Sign;
        pieces.push_back({kind, c, bass});
    }
    return pieces;
}

QString ChordPieceText(const TChordPiece& piece)
{
    if (piece.Kind == TChordPiece::Sign)
        return piece.Char == u'<' ? QStringLiteral("\u266D") : QStringLiteral("\u266E");
    return QString(piece.Char);
}

namespace {

// The reduced height of the small characters: positive (a cell height), 75 % of the font's.
int32_t SmallHeight(TFont& font)
{
    // Example: a height of -20 gives 15.
    return int32_t(std::nearbyint(std::abs(font.Height()) * 0.75));
}

// Draws or measures with the font a piece needs, the renderer's font put back afterwards.
template <typename F>
auto WithPieceFont(TCanvasRender& render, TChordPiece::TKind kind, F&& f)
{
    // Normal pieces use the renderer's font unchanged, with no push.
    if (kind == TChordPiece::Normal)
        return f();
    render.PushFont();
    if (kind == TChordPiece::Small)
        render.Font().SetHeight(SmallHeight(render.Font()));
    else
        render.Font().SetName(QString::fromUtf16(ChordSignFontName));
    render.UpdateFont();
    auto result = f();
    render.PopFont();
    return result;
}

} // namespace

int32_t ChordTextWidth(TCanvasRender& render, const QString& text)
{
    QString normal, small, signs;
    // The pieces are grouped by kind and measured as three strings, so the order of kinds does not
    // change the width; the normal group is measured with a trailing space.
    for (const TChordPiece& p : ChordTextPieces(text, false)) {
        if (p.Kind == TChordPiece::Normal)
            normal += p.Char;
        else if (p.Kind == TChordPiece::Small)
            small += p.Char;
        else
            signs += p.Char;
    }
    int32_t width = 0;
    if (!normal.isEmpty())
        width += render.TextWidth(normal + u' ');
    if (!small.isEmpty())
        width += WithPieceFont(render, TChordPiece::Small, [&] { return render.TextWidth(small); });
    if (!signs.isEmpty())
        width += WithPieceFont(render, TChordPiece::Sign, [&] { return render.TextWidth(signs); });
    return width;
}

int32_t DrawChordText(TCanvasRender& render, int32_t x, int32_t y, const QString& text)
{
    // Bass colouring is off when the bass colour is ChordColorBassNone.
    const bool bassColoured = render.ChordColorBass() != ChordColorBassNone;
    bool bassStarted = false;
    for (const TChordPiece& p : ChordTextPieces(text, bassColoured)) {
        if (p.Bass && !bassStarted) {
            render.PushFontColor();
            render.Font().SetColor(render.ChordColorBass());
            bassStarted = true;
        }
        const QString shown = ChordPieceText(p);
        x += WithPieceFont(render, p.Kind, [&] {
            // The font already has the reduced height here.
            const int32_t raise =
                p.Kind == TChordPiece::Small ? int32_t(std::nearbyint(std::abs(render.Font().Height()) / 3.0)) : 0;
            render.TextOut(x, y - raise, shown);
            // The width is measured in the piece's font, before PopFont restores the renderer's
            // font, and it advances x.
            return render.TextWidth(shown);
        });
    }
    if (bassStarted)
        render.PopFontColor();
    return x;
}

int32_t ChordLetterOffset(TCanvasRender& render, int8_t position, QChar syllableFirst)
{
    // Position -1 moves the chord left by the width of an "X". Position 0, or no first syllable
    // character, gives no offset. Otherwise the offset is half the first letter's width; for
    // example, a width of 10 gives 5.
    if (position == -1)
        return -render.TextWidth(QStringLiteral("X"));
    if (position == 0 || syllableFirst.isNull())
        return 0;
    return render.TextWidth(QString(syllableFirst)) / 2;
}
