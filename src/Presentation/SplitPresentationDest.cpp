/*
 * Routes presentation operations to three kinds of output. The split destination fans each call
 * out to the main output, the stage output (only when its category is not QVNotify_None), the file
 * destination and the NDI destination. Page navigation is done by the main output alone, and the
 * others then re-show whatever page it reports. The file destination turns pages into text for the
 * writers it owns. The NDI destination re-checks the NDIEnabled setting on every call, creating or
 * freeing its composer to match, and sends either rendered frames or transparent frames.
 */
#include "Presentation/SplitPresentationDest.h"

#include "Compat/Controls/AppScreen.h"
#include "Core/StructuredSettings.h"
#include "Output/PresentationOutputs.h"
#include "Platform/Rtl/Exceptions.h"
#include "Presentation/EventPresentationDest.h"
#include "Presentation/PresentationImage.h"
#include "Presentation/PresentationSong.h"
#include "Presentation/Presenter.h"
#include "Songs/PresentationServices.h"

#include <QDebug>

// ---- TQVPresentationFileDest -----------------------------------------------------------------

TQVPresentationFileDest::TQVPresentationFileDest(TPresenter* parent) : TGeneralPresentationDest(parent) {}

TQVPresentationFileDest::~TQVPresentationFileDest() = default;

// Ownership moves into the vector, and writers receive text in insertion order.
void TQVPresentationFileDest::Add(std::unique_ptr<TQVPresentationWriter> writer)
{
    FFileDest.push_back(std::move(writer));
}

TQVPresentationWriter* TQVPresentationFileDest::GetItem(int32_t index) const
{
    // The check runs before the cast to size_t, so a negative index throws instead of wrapping to
    // a huge position.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FFileDest[size_t(index)].get();
}

void TQVPresentationFileDest::Delete(int32_t index)
{
    // Called only for its bounds check, so an out-of-range index throws before erase could touch
    // an invalid iterator.
    GetItem(index);
    // Erasing the unique_ptr destroys the writer.
    FFileDest.erase(FFileDest.begin() + index);
}

void TQVPresentationFileDest::AllBlack()
{
    for (auto& writer : FFileDest)
        writer->Black();
}

void TQVPresentationFileDest::AllText(const QString& text)
{
    for (auto& writer : FFileDest)
        writer->WriteText(text);
}

void TQVPresentationFileDest::SetPage(int32_t page)
{
    QString text;
    // Page 0 means no page has been shown yet, and it shows the first page. For example, page 0 of
    // a three-page item sends page 1's text, while page 5 leaves text empty and so clears every
    // writer.
    if (page == 0)
        page = 1;
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    if (item && page >= 1 && page <= item->Count())
        text = item->GetText(page, ShownLanguages());
    AllText(text);
}

void TQVPresentationFileDest::ShowVisitor(TPresentationObject* presentationObject, int32_t page)
{
    // A null object sends empty text, and 0 is passed where SetPage passes ShownLanguages().
    AllText(presentationObject ? presentationObject->GetText(page, 0) : QString());
}

void TQVPresentationFileDest::ShowTestPicture() { AllText(QStringLiteral("Test")); }

// ---- TQVPresentationDestNDI ------------------------------------------------------------------

TQVPresentationDestNDI::TQVPresentationDestNDI(TPresenter* parent) : TGeneralPresentationDest(parent) {}

TQVPresentationDestNDI::~TQVPresentationDestNDI() = default;

bool TQVPresentationDestNDI::UpdateOutputNDI()
{
    // The setting is read on every call, so switching it takes effect at the next operation.
    // Without settings the composer is freed.
    const bool enabled = IniSFS() && IniSFS()->Output()->NDIEnabled;
    if (enabled && !FOutputNDI) {
        FOutputNDI = std::make_unique<TPresentationOutputNDI>();
        // Shared by all instances, so the warning appears at most once per process, even if NDI is
        // switched off and on again.
        static bool told = false;
        if (!told) {
            told = true;
            qWarning("NDI output is switched on, but this program has no NDI sender: "
                     "frames are composed and not sent.");
        }
    } else if (!enabled) {
        FOutputNDI.reset();
    }
    // Settings are reapplied on every call, so changed colour or thread options reach an existing
    // composer too.
    UpdateNDISettings();
    return FOutputNDI != nullptr;
}

void TQVPresentationDestNDI::UpdateNDISettings()
{
    if (!FOutputNDI || !IniSFS())
        return;
    FOutputNDI->SetBackgroundColor(uint32_t(IniSFS()->Output()->NDIBackgroundColor32));
    FOutputNDI->SetUseThread(IniSFS()->Output()->NDIUseThread);
}

void TQVPresentationDestNDI::Transparent()
{
    if (UpdateOutputNDI())
        FOutputNDI->MakeTransparent();
}

// Asking for the size can create or free the composer, and the size is 0 while NDI is off.
int32_t TQVPresentationDestNDI::GetWidth() { return UpdateOutputNDI() ? FOutputNDI->Width() : 0; }

int32_t TQVPresentationDestNDI::GetHeight() { return UpdateOutputNDI() ? FOutputNDI->Height() : 0; }

bool TQVPresentationDestNDI::SendsItem(const TPresentationObject* item)
{
    // Without settings every kind is sent, and kinds not matched below are sent as well.
    const TOutputSettings* s = IniSFS() ? IniSFS()->Output() : nullptr;
    if (!s)
        return true;
    // Songs and images are matched by type, the other kinds by class name. Images and slide shows
    // share NDISendImages.
    if (dynamic_cast<const TPresentationSong*>(item))
        return s->NDISendSongs;
    if (IsKindOf(item, "TPresentationBible"))
        return s->NDISendBible;
    if (IsKindOf(item, "TPresentationPowerPoint"))
        return s->NDISendPowerPoint;
    if (IsKindOf(item, "TPresentationObjectPDF"))
        return s->NDISendPDFXPS;
    if (dynamic_cast<const TPresentationImage*>(item) || IsKindOf(item, "TPresentationSlideShow"))
        return s->NDISendImages;
    return true;
}

void TQVPresentationDestNDI::SetPage(int32_t page)
{
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    // When NDI is off or there is no item, nothing happens and the base page is not updated
    // either.
    if (!UpdateOutputNDI() || !item)
        return;
    TGeneralPresentationDest::SetPage(page);
    if (!SendsItem(item)) {
        FOutputNDI->MakeTransparent();
        return;
    }
    const int32_t w = GetWidth(), h = GetHeight();
    // With a size below 2 pixels nothing is sent, so the previous frame stays.
    if (w < 2 || h < 2)
        return;
    // The main output's page may be none yet (0) or refused: nothing to render is a
    // transparent frame.
    if (page < 1 || page > item->Count()) {
        FOutputNDI->MakeTransparent();
        return;
    }
    // Rendered with alpha, so what the item does not draw stays transparent.
    FOutputNDI->SendImage(item->Render(w, h, page, TRenderFlags{rf_OutputNDI, rf_Alpha}, BGKeyNotSet));
}

// ---- TQVPresentationSplitDest ----------------------------------------------------------------

TQVPresentationSplitDest::TQVPresentationSplitDest(TPresenter* parent)
    : TGeneralPresentationDest(parent), FPresentationDestNDI(std::make_unique<TQVPresentationDestNDI>(parent))
{
}

TQVPresentationSplitDest::~TQVPresentationSplitDest() = default;

// The NDI destination is always called, because it is created in the constructor and never
// released.
void TQVPresentationSplitDest::ForAll(const std::function<void(TGeneralPresentationDest&)>& call)
{
    if (FPresentation)
        call(*FPresentation);
    if (FStageDest && FStageDest->Category() != QVNotify_None)
        call(*FStageDest);
    if (FPresentationFileDest)
        call(*FPresentationFileDest);
    call(*FPresentationDestNDI);
}

// Only main and stage are reset, so they pick up the new overlay-key value; file and NDI are left
// as they are.
void TQVPresentationSplitDest::SetExternalOverlayKey(bool value)
{
    TGeneralPresentationDest::SetExternalOverlayKey(value);
    if (FPresentation)
        FPresentation->Reset();
    if (FStageDest && FStageDest->Category() != QVNotify_None)
        FStageDest->Reset();
}

void TQVPresentationSplitDest::SetPage(int32_t page)
{
    TGeneralPresentationDest::SetPage(page);
    if (FPresentation)
        FPresentation->SetPage(page);
    if (FStageDest && FStageDest->Category() != QVNotify_None)
        FStageDest->SetPage(page);
    if (FPresentationFileDest)
        FPresentationFileDest->SetPage(page);
    // NDI takes the page the main output ended on, so a refused move renders what the main output
    // shows. The file destination still gets the requested page.
    FPresentationDestNDI->SetPage(FPresentation ? FPresentation->GetPage() : page);
}

// The other outputs re-show the main output's page, also when it refused to move.
void TQVPresentationSplitDest::FollowMain()
{
    // With no main output the page is 0, so the file writers get page 1's text while NDI sends a
    // transparent frame.
    const int32_t page = FPresentation ? FPresentation->GetPage() : 0;
    if (FStageDest && FStageDest->Category() != QVNotify_None)
        FStageDest->SetPage(page);
    if (FPresentationFileDest)
        FPresentationFileDest->SetPage(page);
    FPresentationDestNDI->SetPage(page);
}

// Only the main output decides whether and where to move; looping is its concern.
void TQVPresentationSplitDest::NextPage(bool loop)
{
    if (FPresentation)
        FPresentation->NextPage(loop);
    FollowMain();
}

void TQVPresentationSplitDest::PrevPage(bool loop)
{
    if (FPresentation)
        FPresentation->PrevPage(loop);
    FollowMain();
}

// Without a main output the reported state is page 0, no background video, black, and ESC closes.
int32_t TQVPresentationSplitDest::GetPage() { return FPresentation ? FPresentation->GetPage() : 0; }
QString TQVPresentationSplitDest::GetNextBGVideo() { return FPresentation ? FPresentation->GetNextBGVideo() : QString(); }
TPresentationState TQVPresentationSplitDest::GetStatus() { return FPresentation ? FPresentation->GetStatus() : psBlack; }
bool TQVPresentationSplitDest::CloseOnESC() { return FPresentation ? FPresentation->CloseOnESC() : true; }

void TQVPresentationSplitDest::SetNextBGVideo(const QString& value)
{
    if (FPresentation)
        FPresentation->SetNextBGVideo(value);
}

void TQVPresentationSplitDest::SetPresentationBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    if (FPresentation)
        FPresentation->SetPresentationBounds(left, top, width, height);
}

// File and NDI ignore visibility, so only main and stage get it.
void TQVPresentationSplitDest::SetVisible(bool value)
{
    if (FPresentation)
        FPresentation->SetVisible(value);
    if (FStageDest && FStageDest->Category() != QVNotify_None)
        FStageDest->SetVisible(value);
}

bool TQVPresentationSplitDest::GetVisible()
{
    // Visible when either screen output is visible; NDI is not counted.
    return (FPresentation && FPresentation->GetVisible()) ||
           (FStageDest && FStageDest->Category() != QVNotify_None && FStageDest->GetVisible());
}

// Each of these blanking calls reaches all four outputs. On the file destination it sends black to
// the writers, and on NDI it sends a transparent frame.
void TQVPresentationSplitDest::Reset() { ForAll([](TGeneralPresentationDest& d) { d.Reset(); }); }
void TQVPresentationSplitDest::ShowBackgroundOnly() { ForAll([](TGeneralPresentationDest& d) { d.ShowBackgroundOnly(); }); }
void TQVPresentationSplitDest::Clear() { ForAll([](TGeneralPresentationDest& d) { d.Clear(); }); }
void TQVPresentationSplitDest::Black() { ForAll([](TGeneralPresentationDest& d) { d.Black(); }); }
void TQVPresentationSplitDest::BlackNoTransition() { ForAll([](TGeneralPresentationDest& d) { d.BlackNoTransition(); }); }
void TQVPresentationSplitDest::FadeOut() { ForAll([](TGeneralPresentationDest& d) { d.FadeOut(); }); }
void TQVPresentationSplitDest::ShowTestPicture() { ForAll([](TGeneralPresentationDest& d) { d.ShowTestPicture(); }); }

void TQVPresentationSplitDest::ShowLogo(const QString& fileName)
{
    ForAll([&](TGeneralPresentationDest& d) { d.ShowLogo(fileName); });
}

void TQVPresentationSplitDest::ShowVisitor(TPresentationObject* presentationObject, int32_t page)
{
    ForAll([&](TGeneralPresentationDest& d) { d.ShowVisitor(presentationObject, page); });
}

std::pair<int32_t, int32_t> TQVPresentationSplitDest::PrimaryDisplaySize() const
{
    // An injected size function takes priority. Without it, the platform's primary monitor is
    // used, and (0, 0) when there is none.
    if (FPrimaryDisplaySize)
        return FPrimaryDisplaySize();
    TMonitorRef monitor = Screen().PrimaryMonitor();
    return monitor ? std::pair{monitor->Width(), monitor->Height()} : std::pair{0, 0};
}

int32_t TQVPresentationSplitDest::GetWidth()
{
    // The fallback runs main, then stage, then primary display. For example, main 0 and stage 1920
    // gives 1920. Width and height are chosen independently, so they may come from different
    // sources.
    int32_t w = FPresentation ? FPresentation->GetWidth() : 0;
    if (w == 0 && FStageDest && FStageDest->Category() != QVNotify_None)
        w = FStageDest->GetWidth();
    return w != 0 ? w : PrimaryDisplaySize().first;
}

int32_t TQVPresentationSplitDest::GetHeight()
{
    int32_t h = FPresentation ? FPresentation->GetHeight() : 0;
    if (h == 0 && FStageDest && FStageDest->Category() != QVNotify_None)
        h = FStageDest->GetHeight();
    return h != 0 ? h : PrimaryDisplaySize().second;
}
