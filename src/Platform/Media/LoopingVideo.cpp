#include "Platform/Media/LoopingVideo.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace Media {

struct TLoopingVideo::TPrivate {
    QMediaPlayer Player;
    QVideoSink Sink;
    QAudioOutput Audio;
};

namespace {

// Qt's GStreamer back end stops an MP4 file with a stream error on an X display without OpenGL
// (and its own loop fails at the end of the file); its FFmpeg back end plays both. Chosen before
// the first player exists, unless the environment names a back end.
std::unique_ptr<TLoopingVideo::TPrivate> NewPrivate()
{
    static const bool chosen = [] {
        if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        return true;
    }();
    (void)chosen;
    return std::make_unique<TLoopingVideo::TPrivate>();
}

} // namespace

TLoopingVideo::TLoopingVideo() : d(NewPrivate())
{
    d->Player.setVideoSink(&d->Sink);
    // The loop is ours: the player's own (setLoops) ends the pipeline with a stream error at the
    // end of an MP4 file under GStreamer. At the end the file starts again from its beginning.
    QObject::connect(&d->Player, &QMediaPlayer::mediaStatusChanged, &d->Player, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia && FLoop && !FFileName.isEmpty()) {
            d->Player.setPosition(0);
            d->Player.play();
        }
    });
    QObject::connect(&d->Sink, &QVideoSink::videoFrameChanged, &d->Sink, [this](const QVideoFrame& frame) {
        const QImage image = frame.toImage();
        if (image.isNull())
            return;
        FFrame = image;
        ++FFrameCount;
        if (OnFrame)
            OnFrame();
    });
    QObject::connect(&d->Player, &QMediaPlayer::durationChanged, &d->Player, [this](qint64 ms) {
        if (ms > 0 && OnDurationKnown)
            OnDurationKnown();
    });
}

TLoopingVideo::~TLoopingVideo()
{
    // No callback may reach a half-destroyed object.
    QObject::disconnect(&d->Sink, nullptr, nullptr, nullptr);
    QObject::disconnect(&d->Player, nullptr, nullptr, nullptr);
    d->Player.stop();
}

void TLoopingVideo::LoadFromFile(const QString& fileName)
{
    TearDown();
    FFileName = fileName;
    d->Player.setSource(QUrl::fromLocalFile(fileName));
}

void TLoopingVideo::TearDown()
{
    d->Player.stop();
    d->Player.setSource(QUrl());
    FFileName.clear();
    FFrame = QImage();
}

void TLoopingVideo::Play() { d->Player.play(); }
void TLoopingVideo::Stop() { d->Player.pause(); }
bool TLoopingVideo::Playing() const { return d->Player.playbackState() == QMediaPlayer::PlayingState; }

void TLoopingVideo::SetLoop(bool loop)
{
    FLoop = loop;
}

int64_t TLoopingVideo::CurrentTime() const { return FFileName.isEmpty() ? 0 : int64_t(d->Player.position()) * 10000; }
void TLoopingVideo::SetCurrentTime(int64_t time100ns) { d->Player.setPosition(qint64(time100ns / 10000)); }
int64_t TLoopingVideo::Duration() const { return FFileName.isEmpty() ? 0 : int64_t(d->Player.duration()) * 10000; }
float TLoopingVideo::Volume() const { return d->Audio.volume(); }

void TLoopingVideo::SetVolume(float volume)
{
    // The sound of a background video needs an audio device: it is opened for an audible video
    // only, so that a silent one plays on machines without any.
    d->Audio.setVolume(volume);
    d->Player.setAudioOutput(volume > 0 ? &d->Audio : nullptr);
}
QString TLoopingVideo::Error() const { return d->Player.errorString(); }

} // namespace Media
