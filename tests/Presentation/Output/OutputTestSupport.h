// What the output destination tests share: a hub observer that records every broadcast and
// answers the windows' queries, and an item whose renders are recorded.
#pragma once

#include "../SongTestSupport.h"
#include "Core/EventCentral.h"
#include "Output/StageOptions.h"
#include "Presentation/PresentationObjects.h"
#include "Units/Bitmap32.h"

#include <QStringList>

#include <optional>

namespace OutputTest {

// Records "(category, action, Param1, Param2, object)" of every broadcast that is no query, and
// answers the queries the way a window would.
class TRecordingWindow : public TObservedObject {
public:
    TRecordingWindow() { EventCentral().Attach(this); }
    ~TRecordingWindow() override { EventCentral().Detach(this); }

    void QVBroadcast(TQVBroadCastMessage& msg) override
    {
        switch (msg.Action) {
        case QVQuery_Size:
            if (!AnswerSize || (Category && msg.Category != *Category))
                return;
            msg.Result = msg.Param1.AsString() == u"w" ? Width : Height;
            return;
        case QVQuery_Visible:
            msg.Result = true;
            return;
        case QVQuery_StageOptions:
            if (StageOptions)
                msg.AObject = &*StageOptions;
            return;
        case QVQuery_StageOptionsNextPage:
            if (NextPageOptions)
                msg.AObject = &*NextPageOptions;
            return;
        case QVQuery_StageHasNextPagePreview:
            if (HasNextPagePreview)
                msg.Result = *HasNextPagePreview;
            return;
        case QVQuery_EVRActive:
        case QVQuery_CloseOnESC:
        case QVQuery_CurrentPage:
            return;
        default:
            break;
        }
        Log << QStringLiteral("(%1, %2, %3, %4, %5)")
                   .arg(int(msg.Category))
                   .arg(int(msg.Action))
                   .arg(Text(msg.Param1), Text(msg.Param2), ObjectText(msg.AObject));
        if (auto* bitmap = dynamic_cast<TBitmap32*>(msg.AObject))
            LastImage = SongTest::ImageOf(bitmap);
    }

    static QString Text(const TVariant& v) { return v.IsEmpty() ? QStringLiteral("-") : v.AsString(); }
    static QString ObjectText(TObject* object)
    {
        if (!object)
            return QStringLiteral("nil");
        if (auto* bitmap = dynamic_cast<TBitmap32*>(object))
            return QStringLiteral("bitmap %1x%2").arg(bitmap->Width()).arg(bitmap->Height());
        return object->ClassName();
    }
    QStringList Take()
    {
        QStringList log = Log;
        Log.clear();
        return log;
    }

    bool AnswerSize = true;
    std::optional<TQVNotifyActions> Category;
    int32_t Width = 320, Height = 180;
    std::optional<TPresentationShapeStageOptions> StageOptions;
    std::optional<TPresentationShapeStageOptions> NextPageOptions;
    std::optional<bool> HasNextPagePreview;
    QStringList Log;
    QImage LastImage;
};

// An item of a given number of pages; nil for a page outside them, as a song answers. Records
// "page flags key" of every render.
class TPagesItem : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TPagesItem>(); }
    explicit TPagesItem(int32_t pages = 3) { FCount = pages; }
    TBitmap32* Render(int32_t w, int32_t h, int32_t page, TRenderFlags flags, TColor key) override
    {
        Renders << QStringLiteral("%1 %2 %3").arg(page).arg(flags.Bits(), 0, 16).arg(uint32_t(key), 0, 16);
        if (page < 1 || page > FCount)
            return nullptr;
        return NewRenderBitmap(w, h);
    }
    QString GetText(int32_t page, TLanguageSet) override { return QStringLiteral("text of page %1").arg(page); }
    QStringList Renders;
};

} // namespace OutputTest
