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

TLoopingVideo::TLoopingVideo() : d(std::make_unique<TPrivate>())
{
    d->Player.setVideoSink(&d->Sink);
    d->Player.setAudioOutput(&d->Audio);
    d->Player.setLoops(QMediaPlayer::Infinite);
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
    d->Player.setLoops(loop ? QMediaPlayer::Infinite : 1);
}

int64_t TLoopingVideo::CurrentTime() const { return FFileName.isEmpty() ? 0 : int64_t(d->Player.position()) * 10000; }
void TLoopingVideo::SetCurrentTime(int64_t time100ns) { d->Player.setPosition(qint64(time100ns / 10000)); }
int64_t TLoopingVideo::Duration() const { return FFileName.isEmpty() ? 0 : int64_t(d->Player.duration()) * 10000; }
float TLoopingVideo::Volume() const { return d->Audio.volume(); }
void TLoopingVideo::SetVolume(float volume) { d->Audio.setVolume(volume); }
QString TLoopingVideo::Error() const { return d->Player.errorString(); }

} // namespace Media
