// Page navigation of the destinations, on a destination that records what it is asked to show.
#include "Presentation/PresentationDestinations.h"

#include "Presentation/PresentationSong.h"
#include "Presentation/Presenter.h"
#include "Songs/Song.h"
#include "Units/Bitmap32.h"

#include <gtest/gtest.h>

namespace {

// Keeps the page and state it is given, and refuses pages outside the item, as the outputs do.
class TRecordingDest : public TGeneralPresentationDest {
public:
    using TGeneralPresentationDest::TGeneralPresentationDest;
    int32_t CurrentPage = 0;
    bool IsVisible = true;
    TPresentationState State = psPage;
    QStringList Calls;

    void SetPage(int32_t page) override
    {
        TGeneralPresentationDest::SetPage(page);
        Calls << QStringLiteral("SetPage %1").arg(page);
        if (page >= 1 && page <= FParent->Count()) {
            CurrentPage = page;
            State = psPage;
        }
    }
    int32_t GetPage() override { return CurrentPage; }
    void SetVisible(bool value) override { IsVisible = value; }
    bool GetVisible() override { return IsVisible; }
    void SetNextBGVideo(const QString&) override {}
    QString GetNextBGVideo() override { return {}; }
    TPresentationState GetStatus() override { return State; }
    void Reset() override {}
    // Only this, Black and SetPage append to Calls and change State, so the Update rows can tell
    // from Calls which of the three ran.
    void ShowBackgroundOnly() override
    {
        Calls << QStringLiteral("Background");
        State = psBackground;
    }
    void SetPresentationBounds(int32_t, int32_t, int32_t, int32_t) override {}
    void Clear() override {}
    void Black() override
    {
        Calls << QStringLiteral("Black");
        State = psBlack;
    }
    void BlackNoTransition() override {}
    void FadeOut() override {}
    void ShowTestPicture() override {}
    void ShowLogo(const QString&) override {}
    int32_t GetWidth() override { return 1920; }
    int32_t GetHeight() override { return 1080; }
    bool CloseOnESC() override { return true; }
    void ShowVisitor(TPresentationObject*, int32_t) override {}
};

// An item of a given number of pages that is no song.
class TPagesItem : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPagesItem>(); }
    // FCount is the page count the presenter reports through Count(), which the recording
    // destination uses as its upper page bound.
    explicit TPagesItem(int32_t pages = 5) { FCount = pages; }
    TBitmap32* Render(int32_t w, int32_t h, int32_t, TRenderFlags, TColor) override { return NewRenderBitmap(w, h); }
};

// Pages: 1 verse, 2 verse, 3 chorus, 4 chorus, 5 verse, 6 bridge, 7 pre-chorus.
std::unique_ptr<TPresentationSong> ChorusSong()
{
    auto song = std::make_unique<TPresentationSong>();
    // Each "---" ends a page and a page's first line names its part, giving seven pages whose
    // captions the comment above lists.
    song->Song().AssignText({"Verse 1", "a", "---", "Verse 2", "b", "---", "Chorus", "c", "---", "Chorus", "d", "---",
                             "Verse 3", "e", "---", "Bridge", "f", "---", "Pre-Chorus", "g"});
    return song;
}

} // namespace

TEST(PresentationDestinations, NextAndPreviousPage)
{
    TPresenter presenter;
    presenter.SetPresentationObject(std::make_unique<TPagesItem>(5));
    TRecordingDest dest(&presenter);
    // Each row sets a starting page and expects the page after one NextPage or PrevPage; with five
    // pages, looping wraps 5 to 1 and 1 to 5, and previous from page 0 with loop lands on 5 while
    // without loop it stays at 0.
    struct {
        const char* What;
        int32_t From;
        bool Next, Loop;
        int32_t Expected;
    } rows[] = {
        {"next", 2, true, false, 3},
        {"next past the last", 5, true, false, 5},
        {"next past the last, loop", 5, true, true, 1},
        {"next from nothing shown", 0, true, false, 1},
        {"previous", 3, false, false, 2},
        {"previous on page 1", 1, false, false, 1},
        {"previous on page 1, loop", 1, false, true, 5},
        {"previous on page 0", 0, false, false, 0},
        {"previous on page 0, loop", 0, false, true, 5},
    };
    for (const auto& r : rows) {
        // The page is written straight into the recording field, so no SetPage call is involved in
        // setting up a row.
        dest.CurrentPage = r.From;
        if (r.Next)
            dest.NextPage(r.Loop);
        else
            dest.PrevPage(r.Loop);
        EXPECT_EQ(dest.CurrentPage, r.Expected) << r.What;
    }
    // Without loop the request past the end reaches the destination, which refuses it.
    dest.CurrentPage = 5;
    dest.Calls.clear();
    dest.NextPage(false);
    // The destination receives page 6 and keeps page 5 because 6 exceeds the item's five pages.
    EXPECT_EQ(dest.Calls, QStringList{"SetPage 6"});
}

TEST(PresentationDestinations, SongParts)
{
    TPresenter presenter;
    presenter.SetPresentationObject(ChorusSong());
    // Seven is the count of "---"-separated blocks in ChorusSong, so the page numbers below follow
    // its comment.
    ASSERT_EQ(presenter.Count(), 7);
    TRecordingDest dest(&presenter);

    dest.CurrentPage = 6;
    // From page 6, past both chorus pages 3 and 4, ChorusNext goes to 4, the last chorus page.
    dest.ChorusNext();
    EXPECT_EQ(dest.CurrentPage, 4) << "the song's last chorus page, not the first";
    dest.CurrentPage = 1;
    // From page 1 the next chorus page is 3, and from 3 it moves on to 4.
    dest.ChorusNext();
    EXPECT_EQ(dest.CurrentPage, 3);
    dest.ChorusNext();
    EXPECT_EQ(dest.CurrentPage, 4);

    dest.CurrentPage = 7;
    // Chorus goes to the first chorus page, 3, even from page 7 after all of them; Bridge and
    // PreRefrain then find the single pages 6 and 7.
    dest.Chorus();
    EXPECT_EQ(dest.CurrentPage, 3);
    dest.Bridge();
    EXPECT_EQ(dest.CurrentPage, 6);
    dest.PreRefrain();
    EXPECT_EQ(dest.CurrentPage, 7);
    // CurHTML gives the text of the shown page: page 7 holds "g" and page 3 holds "c".
    EXPECT_EQ(dest.CurHTML(), QStringLiteral("g"));
    dest.SetPage(3);
    EXPECT_EQ(dest.CurHTML(), QStringLiteral("c"));
}

TEST(PresentationDestinations, PartsDoNothingForOtherItems)
{
    TPresenter presenter;
    presenter.SetPresentationObject(std::make_unique<TPagesItem>(7));
    TRecordingDest dest(&presenter);
    dest.CurrentPage = 6;
    dest.Chorus();
    dest.Bridge();
    dest.PreRefrain();
    dest.ChorusNext();
    // An empty Calls means none of the four part commands called SetPage, Black or
    // ShowBackgroundOnly for an item that is no song.
    EXPECT_TRUE(dest.Calls.isEmpty());
    EXPECT_EQ(dest.CurrentPage, 6);

    // A song without a chorus does not move either.
    auto song = std::make_unique<TPresentationSong>();
    // Two verse pages and no chorus page, so the chorus commands have no target.
    song->Song().AssignText({"Verse 1", "a", "---", "Verse 2", "b"});
    presenter.SetPresentationObject(std::move(song));
    dest.CurrentPage = 2;
    dest.ChorusNext();
    dest.Chorus();
    EXPECT_TRUE(dest.Calls.isEmpty());
}

TEST(PresentationDestinations, UpdateBlackOrPageAndHide)
{
    TPresenter presenter;
    presenter.SetPresentationObject(std::make_unique<TPagesItem>(3));
    TRecordingDest dest(&presenter);
    dest.CurrentPage = 2;

    // Update repeats what the destination shows: nothing while invisible or showing a logo or test
    // picture, Black again for black, the background again for background, and the current page 2
    // again for a page.
    struct {
        bool Visible;
        TPresentationState State;
        QStringList Expected;
    } rows[] = {
        {false, psPage, {}},
        {true, psLogo, {}},
        {true, psTest, {}},
        {true, psBlack, {"Black"}},
        {true, psBackground, {"Background"}},
        {true, psPage, {"SetPage 2"}},
    };
    for (const auto& r : rows) {
        dest.IsVisible = r.Visible;
        dest.State = r.State;
        dest.Calls.clear();
        dest.Update();
        EXPECT_EQ(dest.Calls, r.Expected) << int(r.State);
    }

    dest.State = psPage;
    // BlackOrPage turns a page or the background to black, and black back to the page.
    dest.BlackOrPage();
    EXPECT_EQ(dest.State, psBlack);
    dest.BlackOrPage();
    EXPECT_EQ(dest.State, psPage);
    dest.State = psBackground;
    dest.BlackOrPage();
    EXPECT_EQ(dest.State, psBlack);

    // The presenter's no-transition flag is set only while the update runs.
    TPresenterFlags during = 0;
    class TFlagDest : public TRecordingDest {
    public:
        using TRecordingDest::TRecordingDest;
        TPresenterFlags* Seen = nullptr;
        // The page is re-sent from inside the update, so reading the presenter flags here captures
        // them while the update runs.
        void SetPage(int32_t page) override
        {
            *Seen = FParent->Flags();
            TRecordingDest::SetPage(page);
        }
    } flagDest(&presenter);
    flagDest.Seen = &during;
    flagDest.CurrentPage = 1;
    flagDest.UpdateNoTransition();
    // During the update only the psNoTransition bit is set, and the presenter's flags are zero
    // again after it returns.
    EXPECT_EQ(during, 1u << psNoTransition);
    EXPECT_EQ(presenter.Flags(), 0u);

    int stops = 0;
    // The hook is a global callback, so it is reset to nullptr at the end to keep it away from
    // later tests.
    SetStopAutoAdvanceTimer([&] { ++stops; });
    dest.Hide();
    EXPECT_FALSE(dest.IsVisible);
    EXPECT_EQ(stops, 1);
    dest.SetPreview(true);
    // This second Hide runs with preview on and must leave the stop count at one.
    dest.Hide();
    EXPECT_EQ(stops, 1);
    SetStopAutoAdvanceTimer(nullptr);
}

TEST(PresentationDestinations, ExternalOverlayKeyRefreshesItemAndPresenter)
{
    class TCountingPresenter : public TPresenter {
    public:
        QStringList Calls;
        void Update() override { Calls << QStringLiteral("Update"); }
        void UpdateThumbNails(bool withProgress) override
        {
            // A bool passed to arg prints as 0 or 1, which is why the expected entry reads
            // "UpdateThumbNails 0".
            Calls << QStringLiteral("UpdateThumbNails %1").arg(withProgress);
        }
    } presenter;
    TRecordingDest dest(&presenter);
    dest.SetExternalOverlayKey(true);
    EXPECT_TRUE(dest.ExternalOverlayKey());
    // With no presentation object set, changing the key flag refreshes nothing on the presenter.
    EXPECT_TRUE(presenter.Calls.isEmpty()) << "nothing to refresh without an item";
    presenter.SetPresentationObject(std::make_unique<TPagesItem>(2));
    dest.SetExternalOverlayKey(false);
    EXPECT_FALSE(dest.ExternalOverlayKey());
    // With an item present, clearing the flag calls the presenter's Update and then
    // UpdateThumbNails without progress, in that order.
    EXPECT_EQ(presenter.Calls, (QStringList{"Update", "UpdateThumbNails 0"}));
}
