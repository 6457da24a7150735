/*
 * Wraps a metafile canvas and the canvas helper built on it behind a private TImpl. The
 * constructor opens the scene, and each public call forwards to either the helper or the canvas.
 * Finish releases the helper, ends the scene and frees the canvas, then hands out the completed
 * metafile. The destructor finishes only when Finish has not already run, because Finish leaves
 * Canvas empty. None of the forwarding calls may be made after Finish, since Helper is then null.
 */
#include "Presentation/SongPageCanvas.h"

#include "Compat/Graphics/CanvasHelper.h"
#include "Compat/Graphics/Metafile.h"
#include "Presentation/KTGraphics.h"
#include "Presentation/PresentationObjects.h"

struct TSongPageCanvas::TImpl {
    std::unique_ptr<TMetafile> Metafile;
    std::unique_ptr<TMetafileCanvas> Canvas;
    std::unique_ptr<ICanvasHelper> Helper;
};

TSongPageCanvas::TSongPageCanvas(int32_t w, int32_t h) : FImpl(std::make_unique<TImpl>())
{
    // The helper is created on the canvas, so it must be built after the canvas and released
    // before it (see Finish).
    FImpl->Canvas = CreateMetafileCanvas(FImpl->Metafile, w, h);
    FImpl->Helper = CreateCanvasHelper(*FImpl->Canvas);
    FImpl->Canvas->BeginScene();
    FImpl->Canvas->Brush().SetStyle(bsClear);
}

TSongPageCanvas::~TSongPageCanvas()
{
    if (FImpl->Canvas)
        Finish();
}

void TSongPageCanvas::Cmd(const QString& text) { FImpl->Helper->Cmd(text); }
void TSongPageCanvas::NewLineIfNotEmpty() { FImpl->Helper->NewLineIfNotEmpty(); }
void TSongPageCanvas::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    FImpl->Helper->SetBounds(left, top, width, height);
}
void TSongPageCanvas::SetVarStore(char16_t index, int16_t value) { FImpl->Helper->SetVarStore(index, value); }
void TSongPageCanvas::TagColor(TColor color) { FImpl->Helper->Tag_C(color); }
void TSongPageCanvas::SetChordFontColor(TColor color) { FImpl->Helper->GetChordFont().SetColor(color); }
void TSongPageCanvas::SetChordFont(const QString& name, int32_t height)
{
    TFont& font = FImpl->Helper->GetChordFont();
    font.SetName(name);
    font.SetHeight(height);
}
// The held height is the Bottom of the helper's DrawRect. The page builder adds it to the footer
// total before DrawBlock clears the held text.
int32_t TSongPageCanvas::HeldHeight() { return FImpl->Helper->DrawRect().Bottom; }
bool TSongPageCanvas::TryDraw() { return FImpl->Helper->TryDraw(); }
void TSongPageCanvas::Draw() { FImpl->Helper->Draw(); }
void TSongPageCanvas::DrawShadow(TColor color) { FImpl->Helper->DrawShadow(color); }
void TSongPageCanvas::Clear() { FImpl->Helper->Clear(); }
void TSongPageCanvas::SetFontName(const QString& name) { FImpl->Canvas->KTFont().SetName(name); }

// Sets the shared canvas font to this height and style 0, and leaves it that way. The previews
// measure at height 36, so later text in the canvas font starts from that height unless markup
// changes it.
int32_t TSongPageCanvas::MeasureWidth(const QString& text, int32_t height)
{
    TFont& font = FImpl->Canvas->KTFont();
    font.SetHeight(height);
    font.SetStyle(0);
    return TCanvasCHelper(*FImpl->Canvas).TextWidth(text);
}

std::unique_ptr<TMetafile> TSongPageCanvas::Finish()
{
    // The order is helper, then scene end, then canvas. Only after the canvas is gone does
    // Metafile hold the finished drawing that is moved out.
    FImpl->Helper.reset();
    FImpl->Canvas->EndScene();
    FImpl->Canvas.reset(); // completes the metafile
    return std::move(FImpl->Metafile);
}
