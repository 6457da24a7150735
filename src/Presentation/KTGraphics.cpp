/*
 * Lays out and draws markup text on a canvas. Cmd splits markup into line feeds, tags and text,
 * and the helper turns these into paragraphs, each a list of line elements: text runs, pictures,
 * chords, chord gaps, spacers, line breaks and formatting. RenderPass measures every paragraph:
 * each element's Measure in list order, then line breaking, then width. It then places the block
 * by its vertical alignment and, when drawing, draws each paragraph line by line at its baseline.
 * Elements look ahead in their list through a stored index, so the list keeps those indexes equal
 * to positions. Breaks that BreakLines makes active stay active for later passes.
 */
#include "Presentation/KTGraphics.h"

#include "Compat/Graphics/Bitmap.h"
#include "Core/Folders.h"
#include "ImageView/ImageEnIO.h"
#include "ImageView/ImagingDefs.h"
#include "Platform/Rtl/Streams.h"
#include "Presentation/MarkupChordText.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <cstdlib>

Q_LOGGING_CATEGORY(lcMarkup, "quenvaro.presentation.markup")

namespace {

// Round as the layout rounds: halves to the even neighbour.
int32_t RoundEven(double v)
{
    // std::nearbyint rounds with the current mode, which by default sends halves to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    return int32_t(std::nearbyint(v));
}

template <typename T>
T* As(TKTLineElement* e)
{
    // Null when the element is not of that type; every type test here goes through it.
    return dynamic_cast<T*>(e);
}

bool IsTextOrPicture(TKTLineElement* e)
{
    // Only these count toward Width and ContainsText.
    return As<TKTText>(e) || As<TKTImage>(e);
}

TKTParagraph& ParagraphOf(const TKTLineElement& e)
{
    // The element must sit in a paragraph's list, which Add and Insert set.
    return *e.ParagraphList()->Paragraph();
}

} // namespace

// ---- TKTLineElementList ----

TKTLineElement* TKTLineElementList::Add(std::unique_ptr<TKTLineElement> element)
{
    // The index is taken before the push, so it equals the new element's position; the Measure
    // methods look ahead through it.
    element->SetListElemIndex(Count());
    element->SetParagraphList(this);
    FItems.push_back(std::move(element));
    return FItems.back().get();
}

void TKTLineElementList::Insert(int32_t index, std::unique_ptr<TKTLineElement> element)
{
    element->SetParagraphList(this);
    FItems.insert(FItems.begin() + index, std::move(element));
    // Every later element has moved one place up, so every element from index on is renumbered.
    UpdateListElemIndexes(index);
}

void TKTLineElementList::Remove(int32_t index)
{
    FItems.erase(FItems.begin() + index);
    // Every later element has moved one place down and is renumbered.
    UpdateListElemIndexes(index);
}

int32_t TKTLineElementList::Width() const
{
    int32_t w = 0;
    for (const auto& e : FItems)
        if (IsTextOrPicture(e.get()))
            w += e->Width();
    return w;
}

int32_t TKTLineElementList::LineWidth(int32_t from, int32_t to) const
{
    int32_t sum = 0, widest = 0;
    // Chords add no width to the line but may reach past it: text 40, chord 30, text 10 gives sums
    // of 40 and 50 but a widest of 70. A special-centre element ends the count.
    for (int32_t i = std::max(from, 0); i <= to && i < Count(); ++i) {
        TKTLineElement* e = Items(i);
        if (As<TKTSpecialCenter>(e))
            return widest;
        if (As<TKTGenericChord>(e)) {
            widest = std::max(widest, sum + e->Width());
            continue;
        }
        sum += e->Width();
        widest = std::max(widest, sum);
    }
    return widest;
}

int32_t TKTLineElementList::NextActiveLineBreak(int32_t startIndex) const
{
    // Inactive breaks, which are wrap places not taken, are skipped.
    for (int32_t i = std::max(startIndex, 0); i < Count(); ++i)
        if (auto* br = As<TKTLineBreak>(Items(i)); br && br->Active())
            return i;
    return -1;
}

void TKTLineElementList::UpdateListElemIndexes(int32_t startIndex)
{
    for (int32_t i = std::max(startIndex, 0); i < Count(); ++i)
        Items(i)->SetListElemIndex(i);
}

// ---- TKTText ----

void TKTText::Measure()
{
    TKTLineElement::Measure();
    TQVTextMetric m;
    FCanvasRender->GetQVTextMetrics(m);
    // The width is the whole run's in the current font; height, ascent and descent come from the
    // font's metrics, not from the text.
    FWidth = FCanvasRender->TextWidth(FText);
    FHeight = m.tmHeight;
    FAscent = m.tmAscent;
    FDescent = m.tmDescent;
}

void TKTText::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    // Draws at the cursor and moves it by the measured width rather than by a new measurement.
    r.TextOut(r.CurX(), r.CurY(), FText);
    r.SetCurX(r.CurX() + FWidth);
}

void TKTText::Combine(const TKTText& other)
{
    // The width is the sum of both measured widths, so combining after measuring keeps the layout;
    // the vertical metrics take the larger value.
    FText += other.FText;
    FWidth += other.FWidth;
    FAscent = std::max(FAscent, other.FAscent);
    FDescent = std::max(FDescent, other.FDescent);
    FHeight = std::max(FHeight, other.FHeight);
}

// ---- TKTImage ----

namespace {

QString InsideFolder(const QString& folder)
{
    // The trailing slash keeps a folder from matching a sibling that shares its prefix: "/data/"
    // does not match "/database/x".
    const QString clean = QDir::cleanPath(folder);
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

bool LooksAbsolute(const QString& name)
{
    // "/x", "\x" and drive names ("C:…") from schedules made on other systems alike.
    return name.startsWith(u'/') || name.startsWith(u'\\') || name.startsWith(u'~') ||
           (name.size() >= 2 && name[1] == u':' && name[0].isLetter());
}

} // namespace

bool ResolveMarkupImagePath(const QString& name, QString& path, QString& reason)
{
    // path is cleared first, so every failure leaves it empty and reason says why.
    path.clear();
    if (name.trimmed().isEmpty()) {
        reason = QStringLiteral("The picture has no file name.");
        return false;
    }
    // Names with "://" are references resolved by ResolveItemPath and skip the absolute-path test.
    const bool reference = name.contains(QStringLiteral("://"));
    if (!reference && LooksAbsolute(name)) {
        reason = QStringLiteral("The picture \"%1\" is named by an absolute path; only pictures inside the data, songs "
                                "and backgrounds folders are shown.")
                     .arg(name);
        return false;
    }
    QString resolved;
    try {
        // A reference that cannot be resolved throws, and its message becomes the reason.
        resolved = ResolveItemPath(name);
    } catch (const EFolderReferenceError& e) {
        reason = e.Message();
        return false;
    }
    const QString clean = QDir::cleanPath(resolved);
    // Accepted only when the cleaned path lies inside one of the three folders; a folder that is
    // not set is skipped.
    for (const QString& folder : {GetSngBaseDirAbsolute(), GetBackgroundBaseDirAbsolute(), GetAppDataDir()}) {
        if (folder.isEmpty())
            continue;
        const QString inside = InsideFolder(folder);
        // A cleaned path keeps a ".." that climbs above the root: that is never inside.
        if (clean.startsWith(inside) && !clean.contains(QStringLiteral("/../")) && !clean.endsWith(QStringLiteral("/.."))) {
            path = clean;
            return true;
        }
    }
    reason = QStringLiteral("The picture \"%1\" lies outside the data, songs and backgrounds folders.").arg(name);
    return false;
}

TKTImage::TKTImage(TCanvasRender& render, const QString& fileName) : TKTLineElement(render)
{
    QString path;
    // On success the file is decoded; on failure FLoadError already holds the reason from
    // ResolveMarkupImagePath.
    if (ResolveMarkupImagePath(fileName, path, FLoadError)) {
        try {
            auto bitmap = std::make_unique<TBitmap>();
            TFileStream stream(path, fmOpenRead | fmShareDenyNone);
            TImageEnIO io;
            io.SetAttachedBitmap(bitmap.get());
            // Whole, never scaled; the header is held to the decoder's limits before decoding.
            io.Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
            io.Params().SetWidth(0);
            io.Params().SetHeight(0);
            io.LoadFromStream(stream);
            // FImage is set only after the decode returns, so a throwing decode leaves no picture
            // and puts the exception's message in FLoadError.
            FImage = std::move(bitmap);
        } catch (const Exception& e) {
            FLoadError = QStringLiteral("The picture \"%1\" cannot be shown: %2").arg(fileName, e.Message());
        }
    }
    // Without a picture the size is not taken from it and the reason is logged; Draw still
    // advances by FWidth.
    if (FImage) {
        FWidth = FImage->Width();
        FHeight = FImage->Height();
    } else {
        qCWarning(lcMarkup).noquote() << FLoadError;
    }
}

TKTImage::~TKTImage() = default;

void TKTImage::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    // CurY is the line's baseline, and MeasureChordSpacing counts a picture's whole height as
    // ascent. So the picture's top sits at the top of the line's ascent, and the tallest picture
    // ends on the baseline.
    if (FImage)
        r.DrawImage(r.CurX(), r.CurY() - ParagraphOf(*this).MaxAscent(), FImage.get());
    r.SetCurX(r.CurX() + FWidth);
}

// ---- TKTUnboundText ----

void TKTUnboundText::Measure()
{
    TKTLineElement::Measure();
    TQVTextMetric m;
    FCanvasRender->GetQVTextMetrics(m);
    FInternalWidth = FCanvasRender->TextWidth(FText);
    FInternalHeight = m.tmHeight;
    FInternalAscent = m.tmAscent;
    FInternalDescent = m.tmDescent;
    // A width of 0 means it takes no room in the line; its own size is kept apart for centring.
    FWidth = 0;
}

void TKTUnboundText::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    // −1 centres by the measured size in the render box; any other value is an absolute position.
    // The cursor is not moved.
    const int32_t x = FPosX == -1 ? r.Left() + (r.Width() - FInternalWidth) / 2 : FPosX;
    const int32_t y = FPosY == -1 ? r.Top() + (r.Height() - FInternalHeight) / 2 : FPosY;
    r.TextOut(x, y, FText);
}

// ---- TKTGenericChord ----

TKTGenericChord::TKTGenericChord(TCanvasRender& render, const QString& value) : TKTLineElement(render)
{
    const TMarkupChord chord = ReadMarkupChord(value);
    FText = chord.Text;
    FPosition = chord.Position;
    FChordAsText = chord.ChordAsText;
}

void TKTGenericChord::Measure()
{
    TKTLineElement::Measure();
    TCanvasRender& r = *FCanvasRender;
    FLetterWidth = 0;
    // FLetterWidth shifts the chord from the cursor. Position −1 moves it left by the width of
    // "X", and position 0 keeps it at the cursor. Any other value moves it right by half the first
    // letter that follows, or by half a space or minus when a space, minus or X gap comes first.
    // The search stops at the next chord.
    if (FPosition == -1) {
        FLetterWidth = -r.TextWidth(QStringLiteral("X"));
    } else if (FPosition != 0) {
        const TKTLineElementList& list = *FParagraphList;
        for (int32_t i = FListElemIndex + 1; i < list.Count(); ++i) {
            TKTLineElement* e = list.Items(i);
            if (auto* text = As<TKTText>(e)) {
                if (!text->Text().isEmpty())
                    FLetterWidth = r.TextWidth(text->Text().left(1)) / 2;
                break;
            }
            if (auto* spacer = As<TKTChordSpacer>(e)) {
                const TKTChordSpacerType t = spacer->ChordSpacerType();
                if (t == cst_space || t == cst_minus || t == cst_X) {
                    FLetterWidth = r.TextWidth(t == cst_minus ? QStringLiteral("-") : QStringLiteral(" ")) / 2;
                    break;
                }
            }
            if (As<TKTGenericChord>(e))
                break;
        }
    }
    // Measured in the chord font, which is pushed and popped so that the text font is back for the
    // next element.
    r.PushFont();
    r.Font().Assign(r.ChordFont());
    r.UpdateFont();
    TQVTextMetric m;
    r.GetQVTextMetrics(m);
    // FWidth includes the letter shift, so collision checks see where the chord really ends.
    FWidth = ChordTextWidth(r, FText) + FLetterWidth;
    FHeight = m.tmHeight;
    FAscent = m.tmAscent;
    FDescent = m.tmDescent;
    r.PopFont();
}

void TKTGenericChord::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    r.PushFont();
    r.Font().Assign(r.ChordFont());
    r.UpdateFont();
    const int32_t x = r.CurX() + FLetterWidth;
    // A chord as text sits on the line and moves the cursor to its end. Any other chord stands one
    // line height above the baseline and leaves the cursor alone, so the syllable after it starts
    // under it.
    const int32_t y = FChordAsText ? r.CurY() : r.CurY() - ParagraphOf(*this).MaxLineHeight();
    const int32_t end = DrawChordText(r, x, y, FText);
    if (FChordAsText)
        r.SetCurX(end);
    r.PopFont();
}

// ---- TKTChordSpacer ----

namespace {

QString SpacerCharacter(TKTChordSpacerType type)
{
    return type == cst_minus || type == cst_optionalMinus ? QStringLiteral("-") : QStringLiteral(" ");
}

} // namespace

void TKTChordSpacer::Measure()
{
    TKTLineElement::Measure();
    TCanvasRender& r = *FCanvasRender;
    // An optional minus with no text anywhere after it in the paragraph becomes no gap.
    if (FChordSpacerType == cst_optionalMinus) {
        bool textAfter = false;
        for (int32_t i = FListElemIndex + 1; i < FParagraphList->Count() && !textAfter; ++i)
            textAfter = As<TKTText>(FParagraphList->Items(i)) != nullptr;
        if (!textAfter)
            FChordSpacerType = cst_none;
    }
    FText = SpacerCharacter(FChordSpacerType);
    // A space or X gap takes a space's width and a minus takes a minus's. Every other type starts
    // at 0, and MeasureChordSpacing may widen it later.
    switch (FChordSpacerType) {
    case cst_space:
    case cst_X: FWidth = r.TextWidth(QStringLiteral(" ")); break;
    case cst_minus: FWidth = r.TextWidth(QStringLiteral("-")); break;
    default: FWidth = 0; break;
    }
}

void TKTChordSpacer::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    // This check runs at draw time and changes the type for good, so later passes keep cst_none.
    if (FChordSpacerType == cst_optionalMinus) {
        // A gap followed by another gap before its syllable is no break inside a word.
        for (int32_t i = FListElemIndex + 1; i < FParagraphList->Count(); ++i) {
            TKTLineElement* e = FParagraphList->Items(i);
            if (As<TKTText>(e))
                break;
            if (As<TKTChordSpacer>(e) || As<TKTSpacer>(e)) {
                FChordSpacerType = cst_none;
                FText = SpacerCharacter(cst_none);
                break;
            }
        }
    }
    // The character is drawn, centred in the gap, only when the gap is wider than it. A plain
    // space gap one space wide draws nothing, while an optional minus widened by
    // MeasureChordSpacing shows a hyphen. An X gap never draws.
    if (FChordSpacerType != cst_X) {
        const int32_t charWidth = r.TextWidth(FText);
        if (FWidth > charWidth)
            r.TextOut(r.CurX() + (FWidth - charWidth) / 2, r.CurY(), FText);
    }
    r.SetCurX(r.CurX() + FWidth);
}

// ---- TKTSpacer ----

void TKTSpacer::Measure()
{
    TKTLineElement::Measure();
    TCanvasRender& r = *FCanvasRender;
    // The first part of the spacer's own tag is either a variable, whose stored value is used, or
    // a number; anything else gives 0.
    const TMarkupTag tag = ParseMarkupTag(FFormatString);
    int32_t value = 0;
    char16_t var = 0;
    if (IsMarkupVariable(tag.FirstPart, var))
        value = r.GetVarStore(var);
    else if (!ReadMarkupNumber(tag.FirstPart, value))
        value = 0;
    FWidth = 0;
    FHeight = 0;
    // For a tab, FCurParaWidth is the pen position MeasureChordSpacing set just before, so the tab
    // reaches the next stop from there.
    if (tag.Name == u"incposx")
        FWidth = value;
    else if (tag.Name == u"incposy")
        FHeight = value;
    else if (tag.Name == u"tab")
        FWidth = r.NextTabFromPos(FCurParaWidth) - FCurParaWidth;
}

void TKTSpacer::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    // Moves the cursor in both directions and draws nothing.
    r.SetCurX(r.CurX() + FWidth);
    r.SetCurY(r.CurY() + FHeight);
}

// ---- TKTParagraph ----

TKTParagraph::TKTParagraph(TCanvasRender& render)
    : TKTLineElement(render), FLineElementList(std::make_unique<TKTLineElementList>(this))
{
}

TKTParagraph::~TKTParagraph() = default;

void TKTParagraph::Add(std::unique_ptr<TKTLineElement> element)
{
    FLineElementList->Add(std::move(element));
}

void TKTParagraph::AddChordSpacer(std::unique_ptr<TKTChordSpacer> spacer)
{
    // A gap of unknown type takes its type from what precedes it, looking back past chords. Text
    // there means the chord stands inside a word. A line break gives none, but the search goes on
    // past it. Anything else keeps the last gap's type, and running out of elements keeps the type
    // found so far.
    if (spacer->ChordSpacerType() == cst_unknown) {
        TKTChordSpacerType type = FLastChordSpacerType;
        for (int32_t i = FLineElementList->Count() - 1; i >= 0; --i) {
            TKTLineElement* e = FLineElementList->Items(i);
            if (As<TKTGenericChord>(e))
                continue;
            if (As<TKTText>(e)) {
                type = cst_optionalMinus; // the chord stands inside a word
                break;
            }
            if (As<TKTLineBreak>(e)) {
                type = cst_none;
                continue;
            }
            type = FLastChordSpacerType;
            break;
        }
        spacer->SetChordSpacerType(type);
    }
    // Remembered for the next gap of unknown type.
    FLastChordSpacerType = spacer->ChordSpacerType();
    FLineElementList->Add(std::move(spacer));
}

bool TKTParagraph::ContainsText() const
{
    for (int32_t i = 0; i < FLineElementList->Count(); ++i)
        if (IsTextOrPicture(FLineElementList->Items(i)))
            return true;
    return false;
}

void TKTParagraph::MeasureChordSpacing(int32_t& maxHeight, int32_t& maxAscent, int32_t& chordHeight,
                                       int32_t& verticalMoves)
{
    TKTLineElementList& list = *FLineElementList;
    // x is the pen position from the paragraph's start, running over all its lines; chordEnd is
    // where the last chord above the line ends.
    int32_t x = 0, chordEnd = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TKTLineElement* e = list.Items(i);
        // A spacer needs the position before its own Measure, for tabs.
        if (auto* spacer = As<TKTSpacer>(e))
            spacer->SetCurParaWidth(x);
        e->Measure();
        if (auto* text = As<TKTText>(e)) {
            maxHeight = std::max(maxHeight, text->Height());
            maxAscent = std::max(maxAscent, text->Ascent());
            x += text->Width();
        } else if (As<TKTImage>(e)) {
            maxHeight = std::max(maxHeight, e->Height());
            // A picture's whole height counts as ascent, so it stands on the baseline.
            maxAscent = std::max(maxAscent, e->Height());
            x += e->Width();
        } else if (As<TKTSpacer>(e)) {
            verticalMoves += e->Height();
            x += e->Width();
        } else if (As<TKTChordSpacer>(e)) {
            x += e->Width();
        } else if (auto* chord = As<TKTGenericChord>(e)) {
            if (chord->ChordAsText()) {
                maxHeight = std::max(maxHeight, chord->Height());
                maxAscent = std::max(maxAscent, chord->Ascent());
                x += chord->Width();
                continue;
            }
            chordHeight = std::max(chordHeight, chord->Height());
            if (x < chordEnd) {
                // The chord would start before the previous one ends: widen the gap before its
                // syllable so that it starts one space after it.
                for (int32_t j = i - 1; j >= 0; --j) {
                    // Looks back only as far as the previous chord; when no gap lies between the
                    // two, they stay overlapping.
                    TKTLineElement* before = list.Items(j);
                    if (As<TKTGenericChord>(before))
                        break;
                    if (As<TKTChordSpacer>(before)) {
                        // Example: the previous chord ends at 100, x is 80, a space is 5 wide and
                        // the gap 0: widened is 25 and x becomes 105.
                        const int32_t widened = FCanvasRender->TextWidth(QStringLiteral(" ")) + chordEnd - x;
                        // The chord now stands where the widened gap ends.
                        x += widened - before->Width();
                        before->SetWidth(widened);
                        break;
                    }
                }
            }
            // The end includes the chord's letter shift.
            chordEnd = x + chord->Width();
        }
    }
}

int32_t TKTParagraph::BreakLines()
{
    TKTLineElementList& list = *FLineElementList;
    // Wraps at inactive word breaks by making them active. candidate is the last inactive break
    // seen while the line still fitted; when the line grows past the box width, that break is
    // activated and the scan resumes just after it.
    const int32_t available = FCanvasRender->Width();
    int32_t w = 0, lines = 1;
    TKTLineBreak* candidate = nullptr;
    int32_t candidateIndex = -1;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TKTLineElement* e = list.Items(i);
        if (auto* br = As<TKTLineBreak>(e)) {
            if (br->Active()) {
                ++lines;
                w = 0;
                candidate = nullptr;
            } else if (w < available) {
                candidate = br;
                candidateIndex = i;
            } else {
                // A break reached with the line already full becomes active itself when no earlier
                // break fits.
                TKTLineBreak* made = candidate ? candidate : br;
                const int32_t madeIndex = candidate ? candidateIndex : i;
                made->SetActive(true);
                i = madeIndex; // the scan goes on after the break made active
                ++lines;
                w = 0;
                candidate = nullptr;
            }
            continue;
        }
        // Chords and formatting take no width here. Example: box 100, a word of 60, a break, a
        // word of 50. The break becomes the candidate at 60, the total of 110 activates it, and
        // the scan restarts at the second word with 50, giving two lines. A single unit wider than
        // the box with no candidate stays on its line.
        if (IsTextOrPicture(e) || As<TKTSpacer>(e) || As<TKTChordSpacer>(e)) {
            w += e->Width();
            if (w > available && candidate) {
                candidate->SetActive(true);
                i = candidateIndex;
                ++lines;
                w = 0;
                candidate = nullptr;
            }
        }
    }
    // Activated breaks stay active in the list, so later passes count them as given.
    return lines;
}

int32_t TKTParagraph::MeasureWidth()
{
    TKTLineElementList& list = *FLineElementList;
    // w is the current line's width, reset at each active break, and widest is the widest line so
    // far. first is fixed at the first non-zero widest value, and centred paragraphs start from
    // it.
    int32_t w = 0, widest = 0, first = 0;
    auto grow = [&](int32_t value) {
        widest = std::max(widest, value);
        if (first == 0)
            first = widest;
    };
    for (int32_t i = 0; i < list.Count(); ++i) {
        TKTLineElement* e = list.Items(i);
        if (auto* br = As<TKTLineBreak>(e)) {
            if (br->Active())
                w = 0;
        } else if (As<TKTSpecialCenter>(e)) {
            FSpecialCenter = true;
        } else if (IsTextOrPicture(e) || As<TKTSpacer>(e) || As<TKTChordSpacer>(e)) {
            // After a special-centre element, a centred paragraph counts each element twice.
            w += (FAlign == paCenter && FSpecialCenter) ? 2 * e->Width() : e->Width();
            grow(w);
        } else if (auto* chord = As<TKTGenericChord>(e)) {
            // A chord at position −1 stands left of its syllable. Centred, it widens the line by
            // twice the "X" width; right-aligned, by once; left-aligned, not at all.
            if (chord->Position() == -1 && !chord->ChordAsText()) {
                if (FAlign == paCenter)
                    w += std::abs(2 * chord->LetterWidth());
                else if (FAlign == paRight)
                    w += std::abs(chord->LetterWidth());
                else
                    continue;
                widest = std::max(widest, w); // the first width is never taken from this
            } else {
                // Any other chord may reach past the line's end.
                grow(w + chord->Width());
            }
        }
    }
    const int32_t left = FCanvasRender->Left(), available = FCanvasRender->Width();
    // Without keep-align the paragraph records where its first line will start. With it, the
    // paragraph takes the previous start and reports its width from the box's left edge to that
    // start plus first.
    if (!FKeepAlign)
        FCanvasRender->SetLastParagraphStart(FAlign == paCenter ? left + (available - first) / 2 : left);
    else
        widest = FCanvasRender->LastParagraphStart() - left + first;
    return widest;
}

void TKTParagraph::Measure()
{
    TKTLineElement::Measure();
    // The render's direction follows the paragraph before any element is measured.
    FCanvasRender->SetRTL(FAlign == paRTL);
    FSpecialCenter = false;
    int32_t maxHeight = 0, maxAscent = 0, chordHeight = 0, verticalMoves = 0;
    // The order is needed: breaking lines uses the widths measured and widened here, and the width
    // depends on which breaks are active.
    MeasureChordSpacing(maxHeight, maxAscent, chordHeight, verticalMoves);
    const int32_t lines = BreakLines();
    FParagraphWidth = MeasureWidth();
    if (maxHeight == 0) {
        // No text and no picture: the paragraph is one line of the current font high.
        TKTText probe(*FCanvasRender, QStringLiteral("X"));
        probe.Measure();
        maxHeight = probe.Height();
        maxAscent = probe.Ascent();
    }
    FMaxLineHeight = maxHeight;
    FChordHeight = chordHeight;
    // Example: chord height 10, 2 lines, max height 20 and spacing 1.5 give 20 + 60 = 80, plus any
    // vertical spacer moves.
    FParagraphHeight = chordHeight * lines + RoundEven(double(FLineSpacing) * (lines * maxHeight)) + verticalMoves;
    FMaxAscent = maxAscent;
    FMaxDescent = maxHeight - maxAscent;
}

void TKTParagraph::MergeTextRuns()
{
    TKTLineElementList& list = *FLineElementList;
    // Joins text, a zero-width gap, an inactive break and text into one run, so a unit split for
    // wrapping or chords that was not broken is drawn as one string. i starts at 2 and stops
    // before the last element, so all four places exist. Removal goes from the highest index down,
    // so the lower ones stay put. i is not advanced after a merge, so the joined run can take the
    // next unit too.
    int32_t i = 2;
    while (i < list.Count() - 1) {
        auto* br = As<TKTLineBreak>(list.Items(i));
        auto* before = As<TKTText>(list.Items(i - 2));
        auto* gap = As<TKTChordSpacer>(list.Items(i - 1));
        auto* after = As<TKTText>(list.Items(i + 1));
        if (br && !br->Active() && before && gap && gap->Width() == 0 && after) {
            before->Combine(*after);
            list.Remove(i + 1);
            list.Remove(i);
            list.Remove(i - 1);
        } else {
            ++i;
        }
    }
}

void TKTParagraph::Draw()
{
    TCanvasRender& r = *FCanvasRender;
    r.SetRTL(FAlign == paRTL);
    TKTLineElementList& list = *FLineElementList;
    // An empty paragraph only takes its height.
    if (list.Count() == 0) {
        r.SetCurY(r.CurY() + FParagraphHeight);
        return;
    }
    // Runs before the lines are found and removes only inactive breaks, so the active breaks still
    // mark the lines.
    MergeTextRuns();
    const int32_t left = r.Left(), available = r.Width();
    bool firstLine = true;
    int32_t j = 0;
    // One pass per line between active breaks. An active break at the very end yields a last,
    // empty line, matching the count BreakLines gave.
    while (j <= list.Count()) {
        int32_t end = list.NextActiveLineBreak(j);
        const int32_t last = end < 0 ? list.Count() - 1 : end - 1;
        const int32_t b = list.LineWidth(j, last);
        // CurY moves to the line's baseline, below the chord row.
        r.SetCurY(r.CurY() + FMaxAscent + FChordHeight);
        switch (FAlign) {
        case paLeft:
        case paRTL: r.SetCurX(left); break;
        case paCenter: r.SetCurX(left + (available - b) / 2); break;
        case paRight: r.SetCurX(left + available - b); break;
        // The custom value is the share of the free width left of the line: 0.5 with 100 free
        // gives 50.
        case paCustom: r.SetCurX(left + RoundEven(double(FAlignCustom) * (available - b))); break;
        case paKeep: break;
        }
        // A centred paragraph with keep-align starts where the previous one did.
        if (FAlign == paCenter && FKeepAlign)
            r.SetCurX(r.LastParagraphStart());
        // The first line's start is stored for a following paragraph with keep-align.
        if (firstLine)
            r.SetLastParagraphStart(r.CurX());
        firstLine = false;
        for (int32_t k = j; k <= last; ++k)
            list.Items(k)->Draw();
        r.SetCurY(r.CurY() + FMaxDescent);
        // Extra spacing is added per line: 1.5 with a line height of 20 adds 10.
        if (FLineSpacing != 1.0f)
            r.SetCurY(r.CurY() + RoundEven(double(FLineSpacing) * FMaxLineHeight) - FMaxLineHeight);
        if (end < 0)
            break;
        j = end + 1;
    }
}

// ---- TCanvasHelper ----

namespace KTGraphics {

// Draws through a GDI-style render over the canvas.
TCanvasHelper::TCanvasHelper(TCanvasQuartzEx& canvas) : TCanvasHelper(std::make_unique<TCanvasRenderGDI>(canvas)) {}

TCanvasHelper::TCanvasHelper(std::unique_ptr<TCanvasRender> render) : FCanvasRender(std::move(render))
{
    FVAlign = vaTop;
}

// Never draws: a helper used only to measure must leave the canvas as it was.
TCanvasHelper::~TCanvasHelper()
{
    FParagraphList.clear();
}

TKTParagraph& TCanvasHelper::StartParagraph()
{
    auto paragraph = std::make_unique<TKTParagraph>(*FCanvasRender);
    // A new paragraph inherits the previous one's alignment and line spacing, but neither
    // keep-align nor the custom alignment value.
    if (!FParagraphList.empty()) {
        paragraph->SetAlign(FParagraphList.back()->Align());
        paragraph->SetLineSpacing(FParagraphList.back()->LineSpacing());
    }
    FParagraphList.push_back(std::move(paragraph));
    return *FParagraphList.back();
}

TKTParagraph& TCanvasHelper::LastParagraph()
{
    // Starts a paragraph when there is none, so callers always get one.
    return FParagraphList.empty() ? StartParagraph() : *FParagraphList.back();
}

void TCanvasHelper::SetWordWrap(bool value)
{
    Cmd(value ? QStringLiteral("<wordwrap>") : QStringLiteral("</wordwrap>"));
}

void TCanvasHelper::SetOutLine(TColor value)
{
    // ColorNotSet ends the outline; any other colour opens one with the colour's number.
    Cmd(value == ColorNotSet ? QStringLiteral("</o>") : QStringLiteral("<o:%1>").arg(value));
}

void TCanvasHelper::Cmd(const QString& text)
{
    if (FParagraphList.empty())
        StartParagraph();
    for (const TMarkupToken& token : SplitMarkup(text)) {
        switch (token.Kind) {
        // A line feed in the text starts a new paragraph.
        case TMarkupToken::LineFeed: StartParagraph(); break;
        case TMarkupToken::Tag: ParseTag(token.Value); break;
        case TMarkupToken::Text: AddText(token.Value); break;
        }
    }
}

void TCanvasHelper::NewLineIfNotEmpty()
{
    // Only a paragraph holding text or a picture counts as not empty.
    if (!FParagraphList.empty() && FParagraphList.back()->ContainsText())
        StartParagraph();
}

void TCanvasHelper::ParseTag(const QString& tagText)
{
    const TMarkupTag tag = ParseMarkupTag(tagText);
    TCanvasRender& r = *FCanvasRender;
    auto add = [this](std::unique_ptr<TKTLineElement> e) { LastParagraph().Add(std::move(e)); };
    switch (ClassifyMarkupTag(tag)) {
    case TMarkupTagKind::VAlign: ReadVAlignValue(tag.FirstPart, FVAlign, FVAlignCustom); break;
    case TMarkupTagKind::Align: {
        TAlignValue value;
        if (!ReadAlignValue(tag.FirstPart, value))
            break;
        TKTParagraph& p = LastParagraph();
        // A keep value only sets the flag and leaves the paragraph's alignment as it is.
        if (value.Keep) {
            p.SetKeepAlign(true);
        } else {
            p.SetAlign(value.Align);
            p.SetAlignCustom(value.Custom);
        }
        break;
    }
    case TMarkupTagKind::TextStyle:
    case TMarkupTagKind::TextStyleNoShadow:
    case TMarkupTagKind::TextStyleAlignOnly: {
        const TMarkupTagKind kind = ClassifyMarkupTag(tag);
        const TTextStyleKind style = kind == TMarkupTagKind::TextStyle           ? TTextStyleKind::Full
                                     : kind == TMarkupTagKind::TextStyleNoShadow ? TTextStyleKind::NoShadow
                                                                                 : TTextStyleKind::AlignOnly;
        // Alignment items in a style change the paragraph; all others become formatting elements,
        // in order.
        for (const TTextStyleItem& item : ReadTextStyle(style, tag.FirstPart)) {
            if (item.IsAlign)
                LastParagraph().SetAlign(item.Align);
            else
                add(std::make_unique<TKTFormatting>(r, item.TagText));
        }
        break;
    }
    // Ends the style by running fixed markup through Cmd.
    case TMarkupTagKind::EndTextStyle: Cmd(QString::fromUtf16(EndTextStyleMarkup)); break;
    // Line spacing falls back to 1.0 when the value cannot be read.
    case TMarkupTagKind::LineSpacing: LastParagraph().SetLineSpacing(float(ReadMarkupDecimal(tag.Value, 1.0))); break;
    // Word wrap affects only text added after the tag.
    case TMarkupTagKind::WordWrap: FWordWrap = true; break;
    case TMarkupTagKind::EndWordWrap: FWordWrap = false; break;
    case TMarkupTagKind::Chord: AddChord(tag.Value); break;
    case TMarkupTagKind::Spacer: add(std::make_unique<TKTSpacer>(r, tagText)); break;
    // These gaps have a fixed type, so AddChordSpacer keeps it.
    case TMarkupTagKind::OptionalHyphen: LastParagraph().AddChordSpacer(std::make_unique<TKTChordSpacer>(r, cst_optionalMinus)); break;
    case TMarkupTagKind::ChordGap: LastParagraph().AddChordSpacer(std::make_unique<TKTChordSpacer>(r, cst_X)); break;
    case TMarkupTagKind::Paragraph: StartParagraph(); break;
    // A line break is active from the start; a word break is only a place BreakLines may use.
    case TMarkupTagKind::LineBreak: add(std::make_unique<TKTLineBreak>(r, lbs_Newline, true)); break;
    case TMarkupTagKind::WordBreak: add(std::make_unique<TKTLineBreak>(r, lbs_WordWrap, false)); break;
    case TMarkupTagKind::SpecialCenter: add(std::make_unique<TKTSpecialCenter>(r, tagText)); break;
    case TMarkupTagKind::EntityText: AddText(MarkupEntityText(tag.Name)); break;
    // An element of its own, so AddText never splits the text there.
    case TMarkupTagKind::NoBreakSpace: add(std::make_unique<TKTText>(r, QStringLiteral(" "))); break;
    // The picture is resolved and decoded right here, while the markup is parsed.
    case TMarkupTagKind::Image: add(std::make_unique<TKTImage>(r, tag.Value)); break;
    case TMarkupTagKind::Formatting: add(std::make_unique<TKTFormatting>(r, tagText)); break;
    }
}

void TCanvasHelper::AddChord(const QString& value)
{
    // From now on AddText splits text into units, so chords can fall between them.
    FHasChords = true;
    TKTParagraph& p = LastParagraph();
    bool spacerFirst = false;
    // Looks back to the last chord or line break. A gap after it, even with text in between, is
    // reused; otherwise a gap of unknown type is added for AddChordSpacer to type.
    for (int32_t i = p.Elements().Count() - 1; i >= 0; --i) {
        TKTLineElement* e = p.Elements().Items(i);
        if (As<TKTChordSpacer>(e)) {
            spacerFirst = true;
            break;
        }
        if (As<TKTGenericChord>(e) || As<TKTLineBreak>(e))
            break;
    }
    if (!spacerFirst)
        p.AddChordSpacer(std::make_unique<TKTChordSpacer>(*FCanvasRender, cst_unknown));
    p.Add(std::make_unique<TKTGenericChord>(*FCanvasRender, value));
}

void TCanvasHelper::AddText(const QString& text)
{
    TKTParagraph& p = LastParagraph();
    TCanvasRender& r = *FCanvasRender;
    // Without wrapping or chords, the text stays one run.
    if (!FWordWrap && !FHasChords) {
        p.Add(std::make_unique<TKTText>(r, text));
        return;
    }
    // Units end after a run of spaces; the spaces count in their widths.
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype space = text.indexOf(u' ', start);
        if (space < 0) {
            // The last unit has no trailing space and gets no gap or break after it.
            p.Add(std::make_unique<TKTText>(r, text.mid(start)));
            return;
        }
        qsizetype end = space;
        while (end < n && text[end] == u' ')
            ++end;
        // Example: "ab  cd" with wrapping gives "ab  ", a gap, a word break, then "cd".
        p.Add(std::make_unique<TKTText>(r, text.mid(start, end - start)));
        p.AddChordSpacer(std::make_unique<TKTChordSpacer>(r, cst_none));
        if (FWordWrap)
            p.Add(std::make_unique<TKTLineBreak>(r, lbs_WordWrap, false));
        start = end;
    }
}

void TCanvasHelper::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    FCanvasRender->SetBounds(left, top, width, height);
}

void TCanvasHelper::SetBounds(const TRect& rect)
{
    // Right and bottom are exclusive, so width and height are plain differences.
    SetBounds(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void TCanvasHelper::RenderPass(bool drawing)
{
    TCanvasRender& r = *FCanvasRender;
    FDrawHeight = 0;
    FDrawWidth = 0;
    // Reset so that the first paragraph with keep-align starts from 0.
    r.SetLastParagraphStart(0);
    bool anyText = false;
    for (const auto& p : FParagraphList)
        anyText = anyText || p->ContainsText();
    // Text is aligned to its bottom for middle and custom vertical alignment, and to its baseline
    // otherwise.
    r.SetTextAlign(FVAlign == vaMiddle || FVAlign == vaCustom ? TextAlignBottom : TextAlignBaseline);
    TCanvasStateStorage state;
    // Measuring can change the render's state. It is recalled so that drawing starts from the
    // state measuring started from.
    state.Store(r);
    int32_t height = 0, width = 0;
    for (const auto& p : FParagraphList) {
        p->Measure();
        height += p->ParagraphHeight();
        width = std::max(width, p->ParagraphWidth());
    }
    state.Recall();
    const int32_t top = r.Top(), boxHeight = r.Height();
    switch (FVAlign) {
    case vaTop: r.SetCurY(top); break;
    case vaMiddle: r.SetCurY(top + (boxHeight - height) / 2); break;
    case vaBottom: r.SetCurY(top + boxHeight - height); break;
    // Clamped to y 0, not to the box's top.
    case vaCustom: r.SetCurY(std::max(0, top + RoundEven(double(FVAlignCustom) * (boxHeight - height)))); break;
    }
    if (drawing)
        for (const auto& p : FParagraphList)
            p->Draw();
    r.ClearFontStack();
    FDrawHeight = height;
    FDrawWidth = width;
    // Recalled again so that the pass leaves the render as it found it.
    state.Recall();
    // A block with no text or picture, only spacers or chords, reports no height.
    if (!anyText)
        FDrawHeight = 0;
}

void TCanvasHelper::Draw()
{
    // Draws, then calls Clear.
    RenderPass(true);
    Clear();
}

bool TCanvasHelper::TryDraw()
{
    RenderPass(false);
    // Fits only when both sizes are strictly smaller than the box.
    return FDrawHeight < FCanvasRender->Height() && FDrawWidth < FCanvasRender->Width();
}

TRect TCanvasHelper::DrawRect()
{
    RenderPass(false);
    return TRect{0, 0, FDrawWidth, FDrawHeight};
}

TSize TCanvasHelper::DrawSize()
{
    RenderPass(false);
    return TSize{FDrawWidth, FDrawHeight};
}

void TCanvasHelper::DrawShadow(TColor shadowColor)
{
    TCanvasRender& r = *FCanvasRender;
    r.PushFont();
    // A full draw pass in shadow-only mode with the colour, which is reset afterwards; the font is
    // pushed and popped around it.
    r.SetTextOutShadowOnly(shadowColor);
    RenderPass(true);
    r.SetTextOutShadowOnly(ColorNotSet);
    r.PopFont();
}

void TCanvasHelper::DrawAllWhite()
{
    TCanvasRender& r = *FCanvasRender;
    r.PushFont();
    // Only the all-white bit is set and cleared again; the other flags are kept.
    r.SetFlags(TKTCanvasRenderFlags(r.Flags() | CanvasRenderFlag(crf_AllWhite)));
    RenderPass(true);
    r.SetFlags(TKTCanvasRenderFlags(r.Flags() & ~CanvasRenderFlag(crf_AllWhite)));
    r.PopFont();
}

void TCanvasHelper::Tag_C(TColor color)
{
    TCanvasRender& r = *FCanvasRender;
    // ColorNotSet closes the colour with "/c"; any other colour opens one.
    if (color == ColorNotSet)
        LastParagraph().Add(std::make_unique<TKTFormatting>(r, QStringLiteral("/c")));
    else
        LastParagraph().Add(std::make_unique<TKTFormatting>(r, TKTFormatting::C, color));
}

void TCanvasHelper::Tag_H(int32_t height)
{
    TCanvasRender& r = *FCanvasRender;
    // −1 closes the height with "/h".
    if (height == -1)
        LastParagraph().Add(std::make_unique<TKTFormatting>(r, QStringLiteral("/h")));
    else
        LastParagraph().Add(std::make_unique<TKTFormatting>(r, TKTFormatting::H, height));
}

void TCanvasHelper::Tag_UnboundText(int32_t posX, int32_t posY, const QString& text)
{
    // Takes no width in the line and draws at its own position.
    LastParagraph().Add(std::make_unique<TKTUnboundText>(*FCanvasRender, posX, posY, text));
}

} // namespace KTGraphics

std::unique_ptr<ICanvasHelper> CreateCanvasHelper(TCanvasQuartzEx& canvas)
{
    // Callers get the helper through the interface, over a GDI-style render of the canvas.
    return std::make_unique<KTGraphics::TCanvasHelper>(canvas);
}
