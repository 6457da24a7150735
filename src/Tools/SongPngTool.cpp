// quenvaro-song-png: writes every page of a song file (.sng, OnSong, ChordPro) as a PNG picture
// at the given output size, the way the audience sees it. Built beside the program, not
// installed.
//
//   quenvaro-song-png [options] <song file> <width>x<height> <output folder>
//
//   --background <picture>   the picture behind the text (default: the song's own, else black)
//   --chords                 chords above the lines
//   --languages <digits>     the languages shown, e.g. 12 (default: every language of the song)
//   --font <family>          the font of the text (default: the settings' "Arial")
//   --no-shadow, --no-outline  switch the drop shadow or the outline off (both are on)
//   --min <size>, --max <size>  the font size limits of the auto-size (default 10 and 30)
//
// The pages are written as "<song name>-<width>x<height>-<page>.png"; each name is printed. The
// settings are the built-in defaults in a temporary settings folder: nothing of the user's
// settings is read or written.
#include "Core/GlobalSettings.h"
#include "Core/IniData.h"
#include "Core/StructuredSettings.h"
#include "Presentation/BGMixer.h"
#include "Presentation/ImageCache.h"
#include "Presentation/PresentationBackground.h"
#include "Presentation/PresentationSong.h"
#include "Songs/PresentationServices.h"
#include "Units/Bitmap32.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: quenvaro-song-png [--background <picture>] [--chords] [--languages <digits>] "
                         "[--font <family>] [--no-shadow] [--no-outline] [--min <size>] [--max <size>] "
                         "<song file> <width>x<height> <output folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Pictures only: no window is shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    QString background, font;
    bool chords = false, shadow = true, outline = true;
    uint8_t languages = 0;
    int minSize = 10, maxSize = 30;
    QStringList positional;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--background" && hasValue)
            background = QFileInfo(args[++i]).absoluteFilePath();
        else if (a == u"--font" && hasValue)
            font = args[++i];
        else if (a == u"--languages" && hasValue) {
            for (QChar c : args[++i])
                if (c >= u'1' && c <= u'4')
                    languages |= uint8_t(1u << (c.unicode() - u'0'));
        } else if ((a == u"--min" || a == u"--max") && hasValue) {
            bool ok = false;
            const int v = args[++i].toInt(&ok);
            if (!ok || v < 1 || v > 500)
                return Usage();
            (a == u"--min" ? minSize : maxSize) = v;
        } else if (a == u"--chords")
            chords = true;
        else if (a == u"--no-shadow")
            shadow = false;
        else if (a == u"--no-outline")
            outline = false;
        else if (a.startsWith(u"--"))
            return Usage();
        else
            positional << a;
    }
    if (positional.size() != 3)
        return Usage();
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(positional[1]);
    if (!size.hasMatch())
        return Usage();
    const int w = size.captured(1).toInt(), h = size.captured(2).toInt();
    if (w < 16 || h < 16 || w > 16384 || h > 16384) {
        std::fprintf(stderr, "quenvaro-song-png: the size must lie between 16 and 16384 pixels\n");
        return 2;
    }
    const QString songFile = positional[0];
    const QDir outDir(positional[2]);
    if (!outDir.exists()) {
        std::fprintf(stderr, "quenvaro-song-png: no folder %s\n", qPrintable(positional[2]));
        return 2;
    }

    QTemporaryDir settingsDir;
    if (!settingsDir.isValid()) {
        std::fprintf(stderr, "quenvaro-song-png: no temporary folder\n");
        return 1;
    }
    SetGlobalSettings(new TQVGlobalSettings({QStringLiteral("-QVAppData"), settingsDir.path() + u'/'}));
    auto ini = std::make_unique<TIniData>(nullptr);
    SetIniData(ini.get());
    auto sfs = std::make_unique<TIniSFS>(nullptr);
    SetIniSFS(sfs.get());
    ini->MinFontSize = minSize;
    ini->MaxFontSize = maxSize;
    sfs->Output()->SongsMinFontSize = minSize;
    sfs->Output()->SongsMaxFontSize = maxSize;
    ini->ChordsOnPresentation = chords;
    if (!font.isEmpty()) {
        ini->FontNameLang1 = font;
        ini->FontNameLang2 = font;
    }
    if (!background.isEmpty())
        ini->DefaultBackground = background;
    auto presentationBackground = std::make_unique<TPresentationBackground>();
    SetPresentationBackground(presentationBackground.get());
    TBGProfilesItem& master = *presentationBackground->BGMixer()->Profiles()->ForceItem(ProfileMaster);
    master.Shadow = shadow;
    master.Outline = outline;
    master.ShadowSet = master.OutlineSet = true;
    SetShownLanguages(languages);

    int result = 0;
    try {
        TPresentationSong song;
        song.LoadFromFile(songFile);
        if (!background.isEmpty())
            song.UseDefaultBackground();
        const TRenderFlags flags = chords ? TRenderFlags{rf_WithChords} : TRenderFlags{};
        const QString base = QFileInfo(songFile).completeBaseName();
        if (song.Count() == 0)
            std::fprintf(stderr, "quenvaro-song-png: %s has no pages\n", qPrintable(songFile));
        for (int32_t page = 1; page <= song.Count(); ++page) {
            TBitmap32* bitmap = song.Render(w, h, page, flags, BGKeyNotSet);
            const QString name = outDir.filePath(QStringLiteral("%1-%2x%3-%4.png").arg(base).arg(w).arg(h).arg(page));
            if (!bitmap || !bitmap->ToImage().save(name, "PNG")) {
                std::fprintf(stderr, "quenvaro-song-png: could not write %s\n", qPrintable(name));
                result = 1;
                break;
            }
            std::printf("%s\n", qPrintable(name));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "quenvaro-song-png: %s: %s\n", qPrintable(songFile), qPrintable(e.Message()));
        result = 1;
    }
    SetPresentationBackground(nullptr);
    presentationBackground.reset();
    SetIniSFS(nullptr);
    SetIniData(nullptr);
    SetGlobalSettings(nullptr);
    FreeImageCache();
    return result;
}
