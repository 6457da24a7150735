// A page change through the split destination as the main window issues it: the main output
// renders a song page at 1920 × 1080 into a broadcast nobody shows, once with the live text-file
// output on and once without. The text file is replaced atomically without waiting for the disk,
// so both must be the same within noise (the key-to-frame budget is 16.7 ms).
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Output/PresentationOutputs.h"
#include "Presentation/EventPresentationDest.h"
#include "Presentation/PresentationBackground.h"
#include "Presentation/PresentationSong.h"
#include "Presentation/Presenter.h"
#include "Presentation/SplitPresentationDest.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"

#include "BenchApplication.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Answers the output size, as the projector window does.
class TSizeWindow : public TObservedObject {
public:
    // Attaching in the constructor and detaching in the destructor keep this object on the event
    // hub for exactly its lifetime, so the output size is answered only while a setting exists.
    TSizeWindow() { EventCentral().Attach(this); }
    ~TSizeWindow() override { EventCentral().Detach(this); }
    void QVBroadcast(TQVBroadCastMessage& msg) override
    {
        // Only the size query is answered: a first parameter of "w" gives 1920 and any other
        // string gives 1080; every other action leaves the message as it was.
        if (msg.Action == QVQuery_Size)
            msg.Result = msg.Param1.AsString() == u"w" ? 1920 : 1080;
    }
};

// Temp is declared first, so it is destroyed last and the app data folder and "live.txt" outlive
// every object that may still write there.
struct TOutputSetting {
    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TIniSFS> Sfs;
    std::unique_ptr<TPresentationBackground> Background;
    TPresenter Presenter;
    TSizeWindow Window;
    std::unique_ptr<TQVEventPresentationDest> Main;
    std::unique_ptr<TQVPresentationFileDest> Files;
    std::unique_ptr<TQVPresentationSplitDest> Split;

    explicit TOutputSetting(bool textFile)
    {
        EnsureGuiApplication();
        // The app data path points into the temporary folder, with a trailing slash, so settings
        // written during the run never reach a real profile.
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), Temp.path() + u'/'}));
        // Ini and Sfs are owned here while the globals only hold the raw pointers, which is why
        // the destructor clears those globals before the members go.
        Ini = std::make_unique<TIniData>(nullptr);
        SetIniData(Ini.get());
        Sfs = std::make_unique<TIniSFS>(nullptr);
        SetIniSFS(Sfs.get());
        Ini->FontNameLang1 = Ini->FontNameLang2 = QStringLiteral("Liberation Sans");
        Background = std::make_unique<TPresentationBackground>();
        SetPresentationBackground(Background.get());
        SetShownLanguages(0);
        auto song = std::make_unique<TPresentationSong>();
        QStringList body;
        // Ten pages of four lines with a "---" line only between pages; the page number in each
        // first line makes every page's text differ.
        for (int page = 1; page <= 10; ++page) {
            if (page > 1)
                body << QStringLiteral("---");
            body << QStringLiteral("Amazing grace, how sweet the sound %1").arg(page)
                 << QStringLiteral("That saved a wretch like me.") << QStringLiteral("I once was lost, but now am found,")
                 << QStringLiteral("Was blind, but now I see.");
        }
        song->Song().AssignText(body);
        Presenter.SetPresentationObject(std::move(song));
        Main = std::make_unique<TQVEventPresentationDest>(&Presenter, QVNotify_Presentation);
        Files = std::make_unique<TQVPresentationFileDest>(&Presenter);
        if (textFile) {
            auto writer = std::make_unique<TQVPresentationWriterTextFile>();
            writer->SetFileName(Temp.filePath(QStringLiteral("live.txt")));
            Files->Add(std::move(writer));
        }
        Split = std::make_unique<TQVPresentationSplitDest>(&Presenter);
        Split->SetPresentation(Main.get());
        Split->SetFileDest(Files.get());
    }
    // Teardown runs in reverse of set-up: the three destinations that point at Presenter go first,
    // then the song, then the globals in the opposite order to their setting.
    ~TOutputSetting()
    {
        Split.reset();
        Files.reset();
        Main.reset();
        Presenter.FreePresentationObject();
        SetPresentationBackground(nullptr);
        SetIniSFS(nullptr);
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
    }
};

void PageChange(benchmark::State& state, bool textFile)
{
    TOutputSetting setting(textFile);
    int page = 0;
    for (auto _ : state) {
        // page % 10 + 1 cycles 1 to 10 (page 9 gives 10, page 10 gives 1), so consecutive
        // iterations always ask for a different page and each one is a real change.
        setting.Split->SetPage(page % 10 + 1);
        ++page;
    }
}

void BM_PageChangeWithoutTextFile(benchmark::State& state) { PageChange(state, false); }
void BM_PageChangeWithTextFile(benchmark::State& state) { PageChange(state, true); }

} // namespace

BENCHMARK(BM_PageChangeWithoutTextFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChangeWithTextFile)->Unit(benchmark::kMillisecond);
