// The split destination's fan-out, the file destination's texts and the NDI destination's frames,
// on destinations that observe a recording hub observer.
#include "OutputTestSupport.h"

#include "Output/PresentationOutputs.h"
#include "Presentation/EventPresentationDest.h"
#include "Presentation/PresentationImage.h"
#include "Presentation/Presenter.h"
#include "Presentation/SplitPresentationDest.h"

using namespace OutputTest;

namespace {

// Keeps what its writer calls were, in one log shared by all writers.
class TLogWriter : public TQVPresentationWriter {
public:
    TLogWriter(QStringList& log, QString name) : FLog(log), FName(std::move(name)) {}
    void Black() override { FLog << FName + " black"; }
    void WriteText(const QString& text) override { FLog << FName + " " + text; }

private:
    QStringList& FLog;
    QString FName;
};

class SplitDestTest : public SongTest::SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        auto item = std::make_unique<TPagesItem>(3);
        Item = item.get();
        Presenter.SetPresentationObject(std::move(item));
        Main = std::make_unique<TQVEventPresentationDest>(&Presenter, QVNotify_Presentation);
        Stage = std::make_unique<TQVEventPresentationDest>(&Presenter, QVNotify_Stage);
        Files = std::make_unique<TQVPresentationFileDest>(&Presenter);
        Files->Add(std::make_unique<TLogWriter>(Writes, "w1"));
        Files->Add(std::make_unique<TLogWriter>(Writes, "w2"));
        Split = std::make_unique<TQVPresentationSplitDest>(&Presenter);
        Split->SetPresentation(Main.get());
        Split->SetStageDest(Stage.get());
        Split->SetFileDest(Files.get());
        Split->SetPrimaryDisplaySize([] { return std::pair{1280, 1024}; });
    }
    // The categories of the draw and state broadcasts, in order.
    QStringList Categories()
    {
        QStringList cats;
        for (const QString& line : Window.Take())
            if (line.contains(", 7, "))
                cats << line.section(u',', 0, 0).mid(1);
        return cats;
    }

    TPresenter Presenter;
    TPagesItem* Item = nullptr;
    TRecordingWindow Window;
    QStringList Writes;
    std::unique_ptr<TQVEventPresentationDest> Main, Stage;
    std::unique_ptr<TQVPresentationFileDest> Files;
    std::unique_ptr<TQVPresentationSplitDest> Split;
};

} // namespace

TEST_F(SplitDestTest, FanOutOrderAndFollowingTheMainOutput)
{
    Sfs->Output()->NDIEnabled = true;
    Split->SetPage(2);
    EXPECT_EQ(Categories(), (QStringList{"6", "9"}));
    EXPECT_EQ(Writes, (QStringList{"w1 text of page 2", "w2 text of page 2"}));
    ASSERT_TRUE(Split->DestNDI()->OutputNDI());
    EXPECT_EQ(Split->DestNDI()->OutputNDI()->FrameCount(), 1);
    // The NDI frame came last: after both windows' renders.
    EXPECT_EQ(Item->Renders.last(), QStringLiteral("2 %1 1fffffff").arg((1u << rf_OutputNDI) | (1u << rf_Alpha), 0, 16));

    // The main output refuses to step past the last page; the others re-show its page.
    Split->SetPage(3);
    Writes.clear();
    Window.Take();
    Split->NextPage(false);
    EXPECT_EQ(Main->GetPage(), 3);
    EXPECT_EQ(Categories(), (QStringList{"9"}));
    EXPECT_EQ(Writes, (QStringList{"w1 text of page 3", "w2 text of page 3"}));

    // Black reaches all four.
    Writes.clear();
    const int32_t frames = Split->DestNDI()->OutputNDI()->FrameCount();
    Split->Black();
    EXPECT_EQ(Categories(), (QStringList{"6", "9"}));
    EXPECT_EQ(Writes, (QStringList{"w1 black", "w2 black"}));
    EXPECT_EQ(Split->DestNDI()->OutputNDI()->FrameCount(), frames + 1);
}

TEST_F(SplitDestTest, DisabledStageIsSkipped)
{
    Split->SetStageDest(nullptr);
    Split->SetPage(1);
    Split->ShowTestPicture();
    Split->ShowBackgroundOnly();
    Split->ShowLogo(TempPath("none.png"));
    Split->ShowVisitor(Item, 2);
    EXPECT_EQ(Categories(), (QStringList{"6", "6", "6", "6", "6"}));
    EXPECT_EQ(Writes, (QStringList{"w1 text of page 1", "w2 text of page 1", "w1 Test", "w2 Test", "w1 black",
                                   "w2 black", "w1 black", "w2 black", "w1 text of page 2", "w2 text of page 2"}));
}

TEST_F(SplitDestTest, SizeFallsBackFromMainToStageToTheDisplay)
{
    Window.Category = QVNotify_Stage; // only the stage window answers
    Window.Width = 800;
    Window.Height = 600;
    EXPECT_EQ(Split->GetWidth(), 800);
    EXPECT_EQ(Split->GetHeight(), 600);
    Window.AnswerSize = false;
    Split->SetStageDest(nullptr);
    EXPECT_EQ(Split->GetWidth(), 1280);
    EXPECT_EQ(Split->GetHeight(), 1024);
    Window.AnswerSize = true;
    Window.Category = QVNotify_Presentation;
    EXPECT_EQ(Split->GetWidth(), 800);
}

TEST_F(SplitDestTest, FileDestinationTexts)
{
    TQVPresentationFileDest empty(&Presenter);
    empty.SetPage(1); // no writers: nothing happens
    EXPECT_THROW(empty.GetItem(0), EListError);

    Files->SetPage(0);
    Files->SetPage(4);
    Files->ShowVisitor(Item, 3);
    Files->FadeOut();
    EXPECT_EQ(Writes, (QStringList{"w1 text of page 1", "w2 text of page 1", "w1 ", "w2 ", "w1 text of page 3",
                                   "w2 text of page 3", "w1 black", "w2 black"}));
    Files->Delete(0);
    EXPECT_EQ(Files->Count(), 1);
    EXPECT_THROW(Files->Delete(1), EListError);
}

TEST_F(SplitDestTest, NDIFramesFollowTheSettings)
{
    TQVPresentationDestNDI& ndi = *Split->DestNDI();
    Sfs->Output()->NDIEnabled = false;
    ndi.SetPage(1);
    EXPECT_FALSE(ndi.OutputNDI());
    EXPECT_EQ(ndi.GetWidth(), 0);

    // Switched on: the composer exists from the next page on, with the fill colour of the settings.
    Sfs->Output()->NDIEnabled = true;
    Sfs->Output()->NDIBackgroundColor32 = int32_t(0x80FF0000u);
    ndi.SetPage(0); // the main output had no page yet: a transparent frame, no render of page 0
    ASSERT_TRUE(ndi.OutputNDI());
    EXPECT_EQ(ndi.GetWidth(), 1920);
    EXPECT_EQ(ndi.OutputNDI()->BackgroundColor(), 0x80FF0000u);
    EXPECT_EQ(ndi.OutputNDI()->FrameCount(), 1);
    EXPECT_TRUE(Item->Renders.isEmpty());

    // The item filter: a picture item only with NDISendImages; other kinds always.
    auto image = std::make_unique<TPresentationImage>();
    image->LoadFromFile(TempPath("none.png"));
    Presenter.SetPresentationObject(std::move(image));
    Sfs->Output()->NDISendImages = false;
    ndi.SetPage(1);
    const QImage transparent = SongTest::ImageOf(ndi.OutputNDI()->LastFrame());
    EXPECT_EQ(transparent.size(), QSize(1920, 1080));
    EXPECT_EQ(transparent.pixel(10, 10), 0x80FF0000u);
    Sfs->Output()->NDISendImages = true;
    ndi.SetPage(1);
    EXPECT_EQ(SongTest::ImageOf(ndi.OutputNDI()->LastFrame()).pixel(5, 5) & 0xFFFFFF, 0u) << "the picture's black";

    Sfs->Output()->NDISendSongs = false;
    Presenter.SetPresentationObject(SongOf({"Verse 1", "a"}));
    ndi.SetPage(1);
    EXPECT_EQ(SongTest::ImageOf(ndi.OutputNDI()->LastFrame()).pixel(10, 10), 0x80FF0000u);

    // Switched off again: the composer goes at the next operation.
    Sfs->Output()->NDIEnabled = false;
    ndi.Reset();
    EXPECT_FALSE(ndi.OutputNDI());
}

