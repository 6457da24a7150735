/*
 * Implements a presentation output that talks to an event hub instead of drawing: every action
 * goes through EventCentral under the category FType, and sizes, visibility and options are asked
 * back with Query. Pages, logos, backgrounds and test screens are rendered here to bitmaps or
 * metafiles and handed over with QVAction_Draw, usually after a state notification and a
 * transition-duration notification. FStatus tracks what was last shown and, with the parent
 * presenter's psNew flag, steers ChooseTransition. SetPage also records song usage and marks
 * schedule items. Helpers at the top test variants, resolve song backgrounds, parse CCLI tags and
 * match classes by name.
 */
#include "Presentation/EventPresentationDest.h"

#include "Compat/Graphics/Metafile.h"
#include "Core/IniData.h"
#include "Core/KnownFileTypes.h"
#include "Core/StructuredSettings.h"
#include "Output/StageOptions.h"
#include "Presentation/OutputServices.h"
#include "Presentation/PresentationImage.h"
#include "Presentation/PresentationSong.h"
#include "Presentation/Presenter.h"
#include "Songs/Song.h"
#include "Units/Bitmap32.h"
#include "Units/FileUtils.h"

#include <QDate>
#include <QRegularExpression>

namespace {

// Flags form a bit set indexed by TPresenterFlag; a null presenter has no flags.
bool HasFlag(TPresenter* presenter, TPresenterFlag flag) { return presenter && (presenter->Flags() & (1u << flag)); }

bool IsNumber(const TVariant& v)
{
    switch (v.Kind()) {
    case TVariant::TKind::Byte:
    case TVariant::TKind::Integer:
    case TVariant::TKind::Int64:
    case TVariant::TKind::UInt64:
    case TVariant::TKind::Double:
        return true;
    default:
        return false;
    }
}

bool IsTrue(const TVariant& v)
{
    // Only Boolean or numeric answers can be true; strings and empty variants are false.
    return (v.Kind() == TVariant::TKind::Boolean || IsNumber(v)) && v.AsBoolean();
}

// The song's background file, resolved against the backgrounds folder; empty when none.
QString SongBackgroundFile(TPresentationSong& song)
{
    // A relative name is resolved only when settings exist; otherwise it is returned as stored.
    QString file = song.Song().Tags().BackgroundImage();
    if (!file.isEmpty() && IsRelativePath(file) && IniData())
        file = MakeAbsolutePath(IniData()->Folder_BackgroundImages(), file);
    return file;
}

bool IsVideoFile(const QString& file) { return !file.isEmpty() && GetItemKind(file) == FileType_Video; }

TIniData* Ini() { return IniData(); }

} // namespace

bool IsKindOf(const TObject* object, const char* className)
{
    // Walks up the class chain, so a subclass of the named class matches too; a null object
    // matches nothing.
    for (const TClassInfo* c = object ? object->ClassType() : nullptr; c; c = c->Parent())
        if (c->ClassName() == QLatin1String(className))
            return true;
    return false;
}

std::vector<int32_t> CCLINumbersOfTag(const QString& tag)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^\\$[0-9A-Fa-f]+$"));
    // An empty tag yields a single 0, so reporting still runs once for a song without CCLI number.
    if (tag.isEmpty())
        return {0};
    std::vector<int32_t> numbers;
    // Parts are split at commas: a lone "-" is skipped, signed decimals and "$"-prefixed hex are
    // read, and anything else, or a value out of range, becomes 0. Example "123, $1F, -, abc"
    // gives {123, 31, 0}.
    for (const QString& raw : tag.split(u',')) {
        const QString part = raw.trimmed();
        if (part == u"-")
            continue;
        bool ok = false;
        int32_t value = 0;
        if (decimal.match(part).hasMatch())
            value = part.toInt(&ok);
        else if (hex.match(part).hasMatch())
            value = int32_t(part.mid(1).toUInt(&ok, 16));
        numbers.push_back(ok ? value : 0);
    }
    return numbers;
}

TQVEventPresentationDest::TQVEventPresentationDest(TPresenter* parent, TQVNotifyActions category)
    : TGeneralPresentationDest(parent), FType(category), FRandom(std::random_device{}())
{
    FStage = category == QVNotify_Stage;
    EventCentral().Attach(this);
}

TQVEventPresentationDest::~TQVEventPresentationDest() { EventCentral().Detach(this); }

void TQVEventPresentationDest::Notify(TQVNotify_General action) { EventCentral().Notify(FType, action); }

void TQVEventPresentationDest::Notify(TQVNotify_General action, const TVariant& p1)
{
    EventCentral().Notify(FType, action, p1);
}

void TQVEventPresentationDest::Notify(TQVNotify_General action, const TVariant& p1, const TVariant& p2)
{
    EventCentral().Notify(FType, action, p1, p2);
}

void TQVEventPresentationDest::NotifyObject(TQVNotify_General action, const TVariant& p1, TObject* object)
{
    EventCentral().Notify(FType, action, p1, object);
}

TVariant TQVEventPresentationDest::Query(TQVNotify_General action, const TVariant& p1)
{
    return EventCentral().Query(FType, action, p1);
}

void TQVEventPresentationDest::Initialize()
{
    // Without settings all four bounds are zero.
    const QRect r = Ini() ? Ini()->PresentationSize : QRect();
    SetPresentationBounds(r.left(), r.top(), r.width(), r.height());
}

void TQVEventPresentationDest::SetVisible(bool value) { Notify(QVAction_Visible, value); }

// The query carries 1; an answer that is neither Boolean nor numeric means not visible.
bool TQVEventPresentationDest::GetVisible() { return IsTrue(Query(QVQuery_Visible, int32_t(1))); }

void TQVEventPresentationDest::SetNextBGVideo(const QString& value)
{
    FNextBGVideo = value;
    // The name is kept either way but prepared only with video transitions on; BGVideoStart plays
    // it on the presentation channel, whatever this output's category.
    if (IniSFS() && IniSFS()->Video()->VideoTransitions)
        BGVideoPrepare();
}

void TQVEventPresentationDest::BGVideoStart()
{
    if (IniSFS() && IniSFS()->Video()->VideoTransitions)
        EventCentral().Notify(QVNotify_Presentation, QVAction_BGVideoPlay, FNextBGVideo);
}

void TQVEventPresentationDest::SetMonitor(int32_t value)
{
    FMonitor = value;
    Notify(QVAction_Monitor, value);
}

void TQVEventPresentationDest::Reset()
{
    FPage = 0;
    EventCentral().Notify(QVNotify_Presentation, QVEvent_NewObjectLoaded);
}

void TQVEventPresentationDest::SetPresentationBounds(int32_t left, int32_t top, int32_t width, int32_t height)
{
    // The bounds go out as one string such as "0, 0, 1920, 1080". The size is then read back, and
    // a non-numeric answer leaves the cached width or height unchanged.
    Notify(QVAction_Borders, QStringLiteral("%1, %2, %3, %4").arg(left).arg(top).arg(width).arg(height));
    const TVariant w = Query(QVQuery_Size, QStringLiteral("w"));
    if (IsNumber(w))
        FWidth = w.AsInteger();
    const TVariant h = Query(QVQuery_Size, QStringLiteral("h"));
    if (IsNumber(h))
        FHeight = h.AsInteger();
}

int32_t TQVEventPresentationDest::GetWidth()
{
    // The cached FWidth is the fallback when the hub answers nothing numeric; GetHeight works the
    // same way.
    const TVariant w = Query(QVQuery_Size, QStringLiteral("w"));
    if (IsNumber(w))
        FWidth = w.AsInteger();
    return FWidth;
}

int32_t TQVEventPresentationDest::GetHeight()
{
    const TVariant h = Query(QVQuery_Size, QStringLiteral("h"));
    if (IsNumber(h))
        FHeight = h.AsInteger();
    return FHeight;
}

bool TQVEventPresentationDest::CloseOnESC()
{
    // Without a usable answer, ESC closes.
    const TVariant answer = Query(QVQuery_CloseOnESC, TVariant());
    if (answer.Kind() == TVariant::TKind::Boolean || IsNumber(answer))
        return answer.AsBoolean();
    return true;
}

void TQVEventPresentationDest::Clear()
{
    Notify(QVAction_Clear);
    // After clearing, the status is black, so the next ChooseTransition falls back to the general
    // setting.
    FStatus = psBlack;
}

TTransitionChoice TQVEventPresentationDest::ChooseTransition(int16_t transitionType, int32_t duration)
{
    // The request is replaced by the general setting, duration included, when it is −1, when no
    // page is currently shown, or when the parent item is new; the first page of an item therefore
    // uses the general transition.
    if (transitionType == -1 || FStatus != psPage || HasFlag(FParent, psNew)) {
        transitionType = Ini() ? Ini()->TransitionType : 0;
        duration = Ini() ? Ini()->TransitionDuration : 0;
    }
    TTransitionChoice choice;
    // −2 picks uniformly from RandomTransitionTable; −1, reachable only if the general setting is
    // −1, means no effect; other values keep their low byte, e.g. 0x0105 gives 5.
    if (transitionType == -2)
        choice.Effect = RandomTransitionTable[std::uniform_int_distribution<size_t>(0, RandomTransitionTable.size() - 1)(FRandom)];
    else if (transitionType == -1)
        choice.Effect = 0;
    else
        choice.Effect = uint8_t(transitionType & 0xFF);
    choice.Duration = duration;
    return choice;
}

void TQVEventPresentationDest::Black()
{
    // The duration is sent before the state change, and both use the general transition settings.
    const TTransitionChoice t = ChooseTransition(Ini() ? Ini()->TransitionType : 0, Ini() ? Ini()->TransitionDuration : 0);
    Notify(QVAction_SetTransitionMSecs, t.Duration);
    Notify(QVAction_PresentationState, int32_t(psBlack), int32_t(t.Effect));
    FStatus = psBlack;
}

void TQVEventPresentationDest::BlackNoTransition()
{
    // Effect 0 and no duration notification.
    Notify(QVAction_PresentationState, int32_t(psBlack), int32_t(0));
    FStatus = psBlack;
}

void TQVEventPresentationDest::FadeOut()
{
    // A fixed fade effect; no duration is sent here.
    Notify(QVAction_PresentationState, int32_t(psBlack), int32_t(FadeOutEffect));
    FStatus = psBlack;
}

void TQVEventPresentationDest::ShowTestPicture()
{
    // The metafile is drawn with effect 0 after QVAction_ClosePP goes out on the general channel.
    FStatus = psTest;
    TPresentationTestScreen screen;
    screen.SetVersionInfo(VersionText());
    if (FType == QVNotify_Stage)
        screen.SetInfoString(QStringLiteral("Stage"));
    EventCentral().Notify(QVNotify_General, QVAction_ClosePP);
    Notify(QVAction_PresentationState, int32_t(psTest));
    NotifyObject(QVAction_Draw, int32_t(0), screen.RenderMetaFile());
}

void TQVEventPresentationDest::ShowLogo(const QString& fileName)
{
    TPresentationImage image;
    // FStatus becomes psLogo only at the end, so ChooseTransition below still sees the previous
    // status.
    image.LoadFromFile(fileName);
    EventCentral().Notify(QVNotify_General, QVAction_ClosePP);
    Notify(QVAction_PresentationState, int32_t(psLogo));
    const TTransitionChoice t = ChooseTransition(Ini() ? Ini()->TransitionType : 0, Ini() ? Ini()->TransitionDuration : 0);
    Notify(QVAction_SetTransitionMSecs, t.Duration);
    const int32_t w = GetWidth(), h = GetHeight();
    // An output without size gets the state but nothing to draw, as for pages.
    if (w >= 2 && h >= 2)
        NotifyObject(QVAction_Draw, int32_t(t.Effect), image.Render(w, h, 1, TRenderFlags{}, BGKeyNotSet));
    FStatus = psLogo;
}

void TQVEventPresentationDest::ShowBackgroundOnly()
{
    // Black at the end of the no-item branch overwrites this with psBlack.
    FStatus = psBackground;
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    if (item) {
        const TTransitionChoice t =
            ChooseTransition(Ini() ? Ini()->TransitionType : 0, Ini() ? Ini()->TransitionDuration : 0);
        Notify(QVAction_SetTransitionMSecs, t.Duration);
        Notify(QVAction_PresentationState, int32_t(psBackground));
        TColor key = BGKeyNotSet;
        // For songs, a video background is prepared and the rendering uses VideoKeyColor as key; a
        // still background clears any prepared video with an empty name. Other items send no video
        // notification.
        if (auto* song = dynamic_cast<TPresentationSong*>(item)) {
            const QString file = SongBackgroundFile(*song);
            if (IsVideoFile(file)) {
                Notify(QVAction_BGVideoPrepare, file);
                key = VideoKeyColor;
            } else {
                Notify(QVAction_BGVideoPrepare, QString());
            }
        }
        const int32_t w = GetWidth(), h = GetHeight();
        if (w >= 2 && h >= 2)
            NotifyObject(QVAction_Draw, int32_t(t.Effect), item->RenderBackgroundBMP(w, h, TRenderFlags{}, key));
    } else if (FParent && FParent->DXOverlay()) {
        Notify(QVAction_VideoBGColor, int32_t(FParent->LastOverlayColor()));
    } else {
        Black();
    }
}

void TQVEventPresentationDest::RecordUsage()
{
    // FParent must be set; SetPage reaches this only after finding its item through FParent.
    auto* song = dynamic_cast<TPresentationSong*>(FParent->PresentationObject());
    IUsageRecorder* recorder = UsageRecorder();
    if (!song || !recorder)
        return;
    const QString songsFolder = Ini() ? Ini()->Folder_Songs() : QString();
    // The file name is stored relative to the songs folder when one is configured.
    const QString fileName = songsFolder.isEmpty() ? song->FileName() : MakeRelativePath(songsFolder, song->FileName());
    TSongTags& tags = song->Song().Tags();
    const QString title = tags.Title();
    // Three independent recorders: the statistics file, CCLI reporting once per number in the tag,
    // and VGMusik with today's date.
    if (IniSFS() && IniSFS()->Song()->CreateSongStatistik && recorder->SongStatistikExists())
        recorder->SongStatistikAddSong(song->Song(), fileName);
    if (Ini() && Ini()->CCLIAutomatedReporting)
        for (int32_t number : CCLINumbersOfTag(tags.CCLI()))
            recorder->AutomatedReportingAdd(number, title);
    if (recorder->VGMusikEnabled())
        recorder->VGMusikAdd(fileName, title, tags.Author(), tags.Copyright(), QDate::currentDate());
}

void TQVEventPresentationDest::DrawStagePages(int32_t w, int32_t h, int32_t page, TRenderFlags flags, uint8_t effect)
{
    TPresentationObject* item = FParent->PresentationObject();
    auto withOptions = [&](const TPresentationShapeStageOptions& options) {
        TRenderFlags f = flags;
        if (options.ShowChords)
            f = f + TRenderFlags{rf_WithChords};
        if (options.ShowCopyright)
            f = f + TRenderFlags{rf_StageWithCopyright};
        return f;
    };
    // Without stage options from the hub the current page is not drawn, but the preview step still
    // runs.
    if (auto* options = dynamic_cast<TPresentationShapeStageOptions*>(EventCentral().QueryObject(FType, QVQuery_StageOptions)))
        NotifyObject(QVAction_Draw, int32_t(effect), item->Render(w, h, page, withOptions(*options), options->KeyingColor));
    // The preview needs both a true answer and a next-page options object.
    if (!IsTrue(Query(QVQuery_StageHasNextPagePreview, int32_t(1))))
        return;
    auto* next = dynamic_cast<TPresentationShapeStageOptions*>(EventCentral().QueryObject(FType, QVQuery_StageOptionsNextPage));
    if (!next)
        return;
    // After the last page there is no next page to preview: the stage gets the item's background
    // alone, so it never keeps showing a stale preview and never receives nil.
    TBitmap32* bitmap = page + 1 <= item->Count() ? item->Render(w, h, page + 1, withOptions(*next), next->KeyingColor)
                                                  : item->RenderBackgroundBMP(w, h, withOptions(*next), next->KeyingColor);
    // With 5 pages, page 4 previews page 5 and page 5 previews the background; a null bitmap sends
    // nothing.
    if (bitmap)
        NotifyObject(QVAction_DrawNextPage, int32_t(effect), bitmap);
}

void TQVEventPresentationDest::SetPage(int32_t page)
{
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    if (!item) {
        TGeneralPresentationDest::SetPage(page);
        return;
    }
    // The page is checked before anything is stored: a refused page leaves the shown page's
    // text, and page 0 stands for page 1.
    if (page < 0 || page > item->Count())
        return;
    if (page == 0)
        page = 1;
    TGeneralPresentationDest::SetPage(page);
    // Only the main presentation output marks schedule items as used.
    if (FType == QVNotify_Presentation && ScheduleHooks())
        ScheduleHooks()->MarkUsed(item->SongListID());
    // Usage is recorded for song items while psNew is set; only the presentation output clears
    // psNew, near the end of this method.
    if (HasFlag(FParent, psNew) && dynamic_cast<TPresentationSong*>(item))
        RecordUsage();

    TTransitionChoice t;
    // psNoTransition means none; slide shows and texts use their own settings; a timer object
    // switches without transition except while new. ChooseTransition may still substitute the
    // general setting.
    if (HasFlag(FParent, psNoTransition)) {
        t = {};
    } else if (IsKindOf(item, "TPresentationSlideShow")) {
        t = ChooseTransition(Ini() ? Ini()->TransitionTypeSlideShow : 0, Ini() ? Ini()->TransitionDurationSlideShow : 0);
    } else if (IsKindOf(item, "TPresentationObjectTimer") && !HasFlag(FParent, psNew)) {
        t = {};
    } else {
        t = ChooseTransition(Ini() ? Ini()->TransitionTypeText : 0, Ini() ? Ini()->TransitionDurationText : 0);
    }
    // The page is stored and its state sent before drawing; FStatus becomes psPage only after the
    // draw, so this call's ChooseTransition saw the previous status.
    FPage = page;
    Notify(QVAction_PresentationState, int32_t(psPage), page);
    Show();
    // Here the duration follows Show and the state change, while Black sends it first.
    Notify(QVAction_SetTransitionMSecs, t.Duration);

    TRenderFlags flags;
    if (Ini() && Ini()->ChordsOnPresentation)
        flags = flags + TRenderFlags{rf_WithChords};
    if (FType == QVNotify_Stage)
        flags = flags + TRenderFlags{rf_Stage};
    const int32_t w = GetWidth(), h = GetHeight();
    // Outputs smaller than 2 × 2 draw nothing, but state, status and flags still change.
    if (w >= 2 && h >= 2) {
        if (FType == QVNotify_Stage) {
            DrawStagePages(w, h, page, flags, t.Effect);
        } else {
            if (auto* song = dynamic_cast<TPresentationSong*>(item)) {
                const QString file = SongBackgroundFile(*song);
                // A video background prepares the video and adds rf_Alpha to the render; a still
                // background clears the prepared video.
                if (IsVideoFile(file)) {
                    Notify(QVAction_BGVideoPrepare, file);
                    flags = flags + TRenderFlags{rf_Alpha};
                } else {
                    Notify(QVAction_BGVideoPrepare, QString());
                }
            }
            NotifyObject(QVAction_Draw, int32_t(t.Effect), item->Render(w, h, page, flags, BGKeyNotSet));
        }
    }
    FStatus = psPage;
    if (FType == QVNotify_Presentation)
        FParent->SetFlags(FParent->Flags() & ~(1u << psNew));
    // In live mode the preview output forwards the page to the presenter's split destination.
    if (FParent->LiveMode() && FType == QVNotify_Preview && FParent->Preview() && FParent->SplitDest())
        FParent->SplitDest()->SetPage(page);
}

void TQVEventPresentationDest::NextPage(bool loop)
{
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    IPresentationWithOwnPresentation* own = nullptr;
    // Items with their own presentation (QueryInterface answering 0) drive their slides themselves
    // on outputs other than preview and stage. The first step, or a step past the last page when
    // the item loops, starts the show; any other step advances one slide. psNew is cleared here as
    // well.
    if (item && FType != QVNotify_Preview && FType != QVNotify_Stage &&
        item->QueryInterface(IPresentationWithOwnPresentation::IID(), reinterpret_cast<void**>(&own)) == 0 && own) {
        FParent->SetFlags(FParent->Flags() & ~(1u << psNew));
        Show();
        Notify(QVAction_Remote_NextPage, int32_t(0), int32_t(0));
        if (FPage == 0 || (loop && own->LoopAtEnd() && FPage == item->Count()))
            own->StartShow();
        else
            own->NextSlide();
        if (ScheduleHooks())
            ScheduleHooks()->MarkUsed(item->SongListID());
        return;
    }
    TGeneralPresentationDest::NextPage(loop);
}

void TQVEventPresentationDest::PrevPage(bool loop)
{
    TPresentationObject* item = FParent ? FParent->PresentationObject() : nullptr;
    IPresentationWithOwnPresentation* own = nullptr;
    // Going back through an own presentation happens on every output except the preview, the stage
    // included.
    if (item && FType != QVNotify_Preview &&
        item->QueryInterface(IPresentationWithOwnPresentation::IID(), reinterpret_cast<void**>(&own)) == 0 && own) {
        Show();
        own->PreviousSlide();
        Notify(QVAction_Remote_PrevPage, int32_t(0), int32_t(0));
        return;
    }
    TGeneralPresentationDest::PrevPage(loop);
}

TColor TQVEventPresentationDest::GetOverlayKeyColor()
{
    const bool overlayEnabled = Ini() && Ini()->VideoOverlayEnable;
    // With no external key, or with the video overlay enabled, the key follows the active video
    // path: VideoKeyColor for EVR, else the overlay's last colour, else none. Only an external key
    // without overlay uses the configured colour.
    if (!FExternalOverlayKey || overlayEnabled) {
        if (IsTrue(EventCentral().Query(QVNotify_Video, QVQuery_EVRActive, int32_t(0))))
            return VideoKeyColor;
        if (FParent && FParent->DXOverlay())
            return FParent->LastOverlayColor();
        return BGKeyNotSet;
    }
    return Ini() ? Ini()->ExternalOverlayKeyColor : BGKeyNotSet;
}

void TQVEventPresentationDest::ShowVisitor(TPresentationObject* presentationObject, int32_t)
{
    // The effect comes from the text transition type, but the duration from the general setting.
    const TTransitionChoice t =
        ChooseTransition(Ini() ? Ini()->TransitionTypeText : 0, Ini() ? Ini()->TransitionDuration : 0);
    NotifyObject(QVAction_PresentationState, int32_t(psVisitor), presentationObject);
    Notify(QVAction_SetTransitionMSecs, t.Duration);
    TRenderFlags flags;
    if (Ini() && Ini()->ChordsOnPresentation)
        flags = flags + TRenderFlags{rf_WithChords};
    EventCentral().Notify(QVNotify_General, QVAction_ClosePP);
    const int32_t w = GetWidth(), h = GetHeight();
    // Rendered as page 1 with the current overlay key; a null object or an output below 2 × 2 gets
    // the state but no drawing.
    if (presentationObject && w > 1 && h > 1)
        NotifyObject(QVAction_Draw, int32_t(t.Effect), presentationObject->Render(w, h, 1, flags, GetOverlayKeyColor()));
    FStatus = psPage;
}

void TQVEventPresentationDest::QVBroadcast(TQVBroadCastMessage& msg)
{
    // Only a page-changed broadcast is taken: FPage and FStatus follow a page change made
    // elsewhere, without drawing anything.
    if (msg.Action == QVAction_Presentation_PageChanged) {
        FPage = msg.Param1.AsInteger();
        FStatus = psPage;
    }
}
