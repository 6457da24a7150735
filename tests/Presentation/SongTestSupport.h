// What the song item tests share: the settings, the background mixer on an empty settings
// folder, the pinned test font, and songs made from text.
#pragma once

#include "Core/DefaultTexts.h"
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "MarkupTestSupport.h"
#include "Presentation/BGMixer.h"
#include "Presentation/ImageCache.h"
#include "Presentation/PresentationBackground.h"
#include "Presentation/PresentationSong.h"
#include "Songs/PresentationServices.h"
#include "Songs/Song.h"
#include "Units/Bitmap32.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace SongTest {

// The global settings point at an empty temporary folder. The settings objects and the background
// are installed as globals, and both language fonts use the test family, so sizes and ink do not
// depend on the machine.
class SongFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), Temp.path() + u'/'}));
        Ini = std::make_unique<TIniData>(nullptr);
        SetIniData(Ini.get());
        Sfs = std::make_unique<TIniSFS>(nullptr);
        SetIniSFS(Sfs.get());
        Ini->FontNameLang1 = MarkupTest::Family();
        Ini->FontNameLang2 = MarkupTest::Family();
        Background = std::make_unique<TPresentationBackground>();
        SetPresentationBackground(Background.get());
        SetShownLanguages(0);
        SavedTemplate = CopyrightDisplayTemplate;
    }
    // The globals are cleared before their objects go: the background is reset here, while Ini and
    // Sfs are destroyed with the fixture.
    void TearDown() override
    {
        CopyrightDisplayTemplate = SavedTemplate;
        SetShownLanguages(0);
        // Clears any song save dialog a test installed.
        SetSongSaveDialog({});
        SetPresentationBackground(nullptr);
        Background.reset();
        SetIniSFS(nullptr);
        SetIniData(nullptr);
        SetGlobalSettings(nullptr);
        FreeImageCache();
    }
    // ForceItem yields the master profile, so tests can switch shadow and outline for all renders.
    TBGProfilesItem& Master() { return *Background->BGMixer()->Profiles()->ForceItem(ProfileMaster); }
    // A song item of the body lines (pages split by "---") and header tags.
    static std::unique_ptr<TPresentationSong> SongOf(const QStringList& body, const QStringList& tags = {})
    {
        auto item = std::make_unique<TPresentationSong>();
        for (const QString& tag : tags) {
            // Splits at the first "=", so a value may itself contain "=". With no "=", indexOf
            // gives -1, and both left(-1) and mid(0) return the whole tag.
            const qsizetype eq = tag.indexOf(u'=');
            item->Song().Tags().SetValues(tag.left(eq), tag.mid(eq + 1));
        }
        item->Song().AssignText(body);
        return item;
    }
    QString TempPath(const QString& name) const { return Temp.filePath(name); }

    QTemporaryDir Temp;
    std::unique_ptr<TIniData> Ini;
    std::unique_ptr<TIniSFS> Sfs;
    std::unique_ptr<TPresentationBackground> Background;
    QString SavedTemplate;
};

// The tests read pixels with qAlpha and friends, so the bitmap is brought into ARGB32.
inline QImage ImageOf(TBitmap32* bitmap) { return bitmap->ToImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace SongTest
