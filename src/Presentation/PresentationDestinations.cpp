/*
 * Implements the destination operations that can be built from the virtual page, status and
 * visibility calls, so each concrete output supplies only those primitives. Song pages are read
 * from the presenter's current item when it is a song. Pages are numbered from 1, and every page
 * change goes through SetPage, whose base part records the page text in FCurHTML.
 */
#include "Presentation/PresentationDestinations.h"

#include "Presentation/PresentationSong.h"
#include "Presentation/Presenter.h"
#include "Songs/Song.h"

namespace {
TPresentationSong* SongOf(TPresenter* presenter)
{
    return presenter ? dynamic_cast<TPresentationSong*>(presenter->PresentationObject()) : nullptr;
}

bool IsChorus(const TSongPage& page) { return page.Refrain; }
} // namespace

TGeneralPresentationDest::TGeneralPresentationDest(TPresenter* parent) : FParent(parent) {}

TGeneralPresentationDest::~TGeneralPresentationDest() = default;

void TGeneralPresentationDest::SetExternalOverlayKey(bool value)
{
    FExternalOverlayKey = value;
    if (FParent && FParent->PresentationObject()) {
        FParent->PresentationObject()->Update();
        FParent->Update();
        FParent->UpdateThumbNails(false);
    }
}

void TGeneralPresentationDest::SetPage(int32_t page)
{
    // This is cleared first so that a non-song item or an out-of-range page leaves no text from
    // the previous page.
    FCurHTML.clear();
    if (TPresentationSong* song = SongOf(FParent)) {
        const TSongPages& pages = song->Song().Pages();
        if (page >= 1 && page <= pages.Count())
            FCurHTML = pages.GetItem(page)->GetAllLines();
    }
}

void TGeneralPresentationDest::NextPage(bool loop)
{
    int32_t current = GetPage();
    // Without a parent the count is 0, so with loop every call goes to page 1.
    if (loop && current + 1 > (FParent ? FParent->Count() : 0))
        SetPage(1);
    else
        SetPage(current + 1);
}

void TGeneralPresentationDest::PrevPage(bool loop)
{
    int32_t current = GetPage();
    if (current >= 2)
        SetPage(current - 1);
    else if (loop)
        LastPage();
}

void TGeneralPresentationDest::Update()
{
    if (!GetVisible())
        return;
    switch (GetStatus()) {
    case psBlack:
        Black();
        break;
    case psBackground:
        ShowBackgroundOnly();
        break;
    case psPage:
        SetPage(GetPage());
        break;
    default:
        break;
    }
}

void TGeneralPresentationDest::UpdateNoTransition()
{
    if (!FParent) {
        Update();
        return;
    }
    // The no-transition bit is set only for this one Update and cleared afterwards, so later
    // changes use transitions again.
    FParent->SetFlags(FParent->Flags() | (1u << psNoTransition));
    Update();
    FParent->SetFlags(FParent->Flags() & ~(1u << psNoTransition));
}

void TGeneralPresentationDest::Hide()
{
    SetVisible(false);
    if (!FPreview)
        StopAutoAdvanceTimer();
}

void TGeneralPresentationDest::BlackOrPage()
{
    // Acts as a toggle: any state but black goes to black, and black returns to the current page.
    if (GetStatus() != psBlack)
        Black();
    else
        SetPage(GetPage());
}

void TGeneralPresentationDest::LastPage()
{
    SetPage(FParent ? FParent->Count() : 0);
}

void TGeneralPresentationDest::ShowFirstPageOf(TPart part)
{
    TPresentationSong* song = SongOf(FParent);
    if (!song)
        return;
    const TSongPages& pages = song->Song().Pages();
    for (int32_t i = 1; i <= pages.Count(); ++i) {
        const TSongPage& page = *pages.GetItem(i);
        // The first page from page 1 that has the part wins; its position relative to the current
        // page is not considered.
        bool has = part == TPart::Chorus ? page.Refrain : part == TPart::Bridge ? page.Bridge : page.PreRefrain;
        if (has) {
            SetPage(i);
            return;
        }
    }
}

void TGeneralPresentationDest::Chorus() { ShowFirstPageOf(TPart::Chorus); }
void TGeneralPresentationDest::Bridge() { ShowFirstPageOf(TPart::Bridge); }
void TGeneralPresentationDest::PreRefrain() { ShowFirstPageOf(TPart::PreChorus); }

void TGeneralPresentationDest::ChorusNext()
{
    TPresentationSong* song = SongOf(FParent);
    if (!song)
        return;
    const TSongPages& pages = song->Song().Pages();
    // GetPage may return 0 before any page is shown; the clamp makes the search start at page 1.
    int32_t from = GetPage() + 1;
    if (from < 1)
        from = 1;
    for (int32_t i = from; i <= pages.Count(); ++i)
        if (IsChorus(*pages.GetItem(i))) {
            SetPage(i);
            return;
        }
    // This is the fallback when no chorus follows. With chorus pages 2 and 5 and page 5 current,
    // the forward scan finds nothing, and this scan picks page 5 again.
    for (int32_t i = pages.Count(); i >= 1; --i)
        if (IsChorus(*pages.GetItem(i))) {
            SetPage(i);
            return;
        }
}
