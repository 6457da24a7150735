// libFuzzer harness for the readers of song input that comes from outside: song files, OnSong
// and ChordPro texts, the simple song writer's ChordPro import, the "#Chords" and "#Comments"
// tags, the page builder on damaged songs, the song index file and the expressions of
// FindRegExp. Not part of the test build (the test glob leaves out fuzz/); build it with clang
// from every library source (the readers reach into most layers), for example:
//   mkdir -p /tmp/songfuzz && for f in $(find src -name '*.cpp' ! -path 'src/App/*' ! -path '*/Midi/None/*'); do
//     clang++ -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fPIC -Isrc \
//       $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa) -c $f -o /tmp/songfuzz/$(echo $f | tr / _).o; done
//   ar rcs /tmp/songfuzz/libqv.a /tmp/songfuzz/*.o
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC -Isrc -Itests \
//     $(pkg-config --cflags Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport) tests/Songs/fuzz/SongFuzz.cpp \
//     -Wl,--start-group /tmp/songfuzz/libqv.a -Wl,--end-group \
//     $(pkg-config --libs Qt6Core Qt6Gui Qt6Widgets Qt6PrintSupport alsa) -lz -o song-fuzz
//   FZ_MODE=s ./song-fuzz corpus-s tests/data/songs
//     s: song file (".sng") with its pages, tags and both writers
//     o: OnSong text, c: ChordPro text (both into a song and written again)
//     w: the simple song writer's ChordPro import, its formatting and the key normalisation
//     t: the input as the "#Chords" and "#Comments" values; T: the same Base64-encoded first,
//        so that the decoded layouts are reached
//     p: the page builder: the first 8 bytes choose separator, lines per page, primary and
//        shown languages, title and copyright pages and a custom verse order length; the rest
//        is a song file
//     f: a song file folded for the index (TCachedSong::LoadFromFile)
//     i: the index file "songs.idx" (FZ_INDEX_SEED=<file> writes a small valid one first)
//     r: the input as a FindRegExp expression, limited as FindRegExp limits it, over a few folded
//        song texts; run with -timeout=1 so that a match the limit does not bound shows
// Every input must end in success or one of our exceptions; a crashing input goes to
// tests/data/songs/fuzz/ with a test in tests/Songs that expects a clean error or a sane result.
#include "Platform/Rtl/Streams.h"
#include "Songs/ChordList.h"
#include "Songs/PresentationServices.h"
#include "Songs/SimpleSongWriter.h"
#include "Songs/Song.h"
#include "Songs/SongCache.h"
#include "Songs/SongFile.h"
#include "Units/ComponentStreaming.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

void ExercisePages(TSong& song)
{
    const TSongPages& pages = song.Pages();
    for (int p = 1; p <= pages.Count(); ++p) {
        const TSongPage* page = pages.GetItem(p);
        page->GetAllLines();
        page->GetPreviewText(1);
        pages.GetRangeFor(p);
        for (int l = 0; l < page->Count(); ++l)
            page->GetTextWithoutTags(l);
    }
    for (int i = 0; i < song.Lines().size() && i < 64; ++i) {
        song.GetSongLine(i);
        song.GetPlainText(i);
    }
}

void ExerciseTags(TSongTags& tags)
{
    tags.Comments();
    tags.Key_Transposed();
    TChordList chords;
    chords.LoadFromMime(tags.Chords());
    chords.Transpose(tags.Transpose(), tags.TransposeAccidental());
    chords.SaveToMime();
    TChordCollection collection;
    collection.SetMimeText(tags.Chords());
    collection.MimeText();
}

void WriteIndexSeed(const char* fileName)
{
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("Seed.sng"));
    QFile file(song);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("#Title=Seed\n#Categories=Praise\n---\nLine one\nLine two\n");
    file.close();
    TSongIndex index;
    index.SetVersion(TSongIndex::CurrentVersion);
    static_cast<TCachedSong*>(index.CachedSongList()->Add())->LoadFromFile(song, false);
    TMemoryStream out;
    SavePersistentToStream(&index, out);
    QFile seed(QString::fromLocal8Bit(fileName));
    if (seed.open(QIODevice::WriteOnly))
        seed.write(out.Bytes());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const char* modeText = std::getenv("FZ_MODE");
    const char mode = modeText ? modeText[0] : 's';
    static int argc = 1;
    static char name[] = "song-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        auto* a = new QCoreApplication(argc, argv);
        RegisterSongClasses();
        RegisterSongCacheClasses();
        if (const char* seed = std::getenv("FZ_INDEX_SEED"))
            WriteIndexSeed(seed);
        return a;
    }();
    (void)app;
    try {
        if (mode == 's' || mode == 'p') {
            QByteArray text = bytes;
            uint8_t choice[8] = {};
            if (mode == 'p') {
                for (int i = 0; i < 8 && i < text.size(); ++i)
                    choice[i] = uint8_t(text[i]);
                text.remove(0, std::min<qsizetype>(8, text.size()));
            }
            SetShownLanguages(uint8_t(choice[3] & 0x1E));
            TSong song;
            song.SetMaxLinesPerPage(int8_t(choice[1]));
            song.SetTitleOnSeparatePage(choice[4] & 1);
            song.SetShowCopyright(choice[4] & 2);
            song.SetCopyrightOnPage(choice[4] & 4 ? QStringLiteral("X") : QString());
            TBytesStream in(text);
            song.LoadFromStream(in, QStringLiteral("fuzz.sng"));
            ExercisePages(song);
            if (mode == 'p') {
                song.SetSeparator(TSeparator(choice[0] % 5));
                song.SetPrimaryLang(choice[2] % 6);
                ExercisePages(song);
                song.SetCustomVerseOrder(song.Lines().mid(0, choice[5] % 8).join(u','));
                ExercisePages(song);
                song.SetUseVerseOrder(false);
            } else {
                ExerciseTags(song.Tags());
            }
            TMemoryStream out;
            song.SaveToStream(out);
            TMemoryStream onSong;
            song.SaveToStreamOnSong(onSong);
            SetShownLanguages(0);
        } else if (mode == 'o' || mode == 'c') {
            TSong song;
            TBytesStream in(bytes);
            if (mode == 'o')
                song.LoadFromStreamOnSong(in);
            else
                song.LoadFromStreamChordPro(in);
            ExercisePages(song);
            ExerciseTags(song.Tags());
            TMemoryStream out;
            song.SaveToStream(out);
            TMemoryStream onSong;
            song.SaveToStreamOnSong(onSong);
        } else if (mode == 'w') {
            TSimpleSNG song;
            TBytesStream in(bytes);
            song.LoadFromStreamChordPro(in);
            song.FormatChords();
            song.FormatText();
            song.FormatTextBrackets();
            song.Title();
            QStringList lines;
            song.AssignTo(lines);
            NormaliseSongKey(QString::fromUtf8(bytes));
        } else if (mode == 't' || mode == 'T') {
            const QString value = mode == 'T' ? QString::fromLatin1(bytes.toBase64()) : QString::fromLatin1(bytes);
            TSongTags tags;
            tags.SetChords(value);
            tags.SetValues(QStringLiteral("#Comments"), value);
            ExerciseTags(tags);
            DecodeChordsMime(value);
        } else if (mode == 'f') {
            static QTemporaryDir dir;
            const QString fileName = dir.filePath(QStringLiteral("fuzz.sng"));
            QFile file(fileName);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.write(bytes);
                file.close();
                TCachedSong cached;
                cached.LoadFromFile(fileName, size % 2 == 0);
                cached.Text();
                cached.Pattern();
            }
        } else if (mode == 'i') {
            TSongIndex index;
            TBytesStream in(bytes);
            LoadPersistentFromStream(&index, in);
            for (int i = 0; i < index.CachedSongList()->Count(); ++i) {
                const TCachedSong* song = index.CachedSongList()->Items(i);
                song->Text();
                song->Pattern();
                song->FirstLineLetters();
                song->FoldedFileName(true);
            }
            TMemoryStream out;
            SavePersistentToStream(&index, out);
        } else if (mode == 'r') {
            static const QStringList texts = [] {
                QStringList t;
                t << FoldSongText(QStringLiteral("#Title=Amazing Grace\n---\nAmazing grace how sweet the sound\n"), false)
                  << FoldSongText(QString(4000, u'a') + QStringLiteral("\nb"), false)
                  << FoldSongText(QStringLiteral("Größe; Ärger, \u00E9t\u00E9 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"), true);
                return t;
            }();
            qsizetype limitAt = 0;
            const QRegularExpression re(
                Internal::LimitRegExp(Internal::FoldRegExp(QString::fromUtf8(bytes), size % 2 == 0), limitAt),
                QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
            if (re.isValid()) {
                for (const QString& text : texts)
                    re.match(text).hasMatch();
            }
        }
    } catch (const Exception&) {
    } catch (const std::exception&) {
        // The index loader turns every std::exception into an empty index; other readers must
        // end in one of our exceptions.
        if (mode != 'i')
            throw;
    }
    return 0;
}
