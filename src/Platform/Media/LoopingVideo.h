// A background video on the platform's media player: loaded from a file, played in a loop
// without sound by default, its latest decoded frame kept for the compositor. Main thread only.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Media {

// One video file and its player. A file that cannot be played still makes a player; it simply
// never delivers a frame (Error() then says why).
class TLoopingVideo {
public:
    TLoopingVideo();
    ~TLoopingVideo();
    TLoopingVideo(const TLoopingVideo&) = delete;
    TLoopingVideo& operator=(const TLoopingVideo&) = delete;

    void LoadFromFile(const QString& fileName);
    // Unloads the file; the player stays for the next LoadFromFile.
    void TearDown();
    const QString& FileName() const { return FFileName; }
    void Play();
    // Pauses; the position stays.
    void Stop();
    bool Playing() const;
    bool Loop() const { return FLoop; }
    void SetLoop(bool loop);
    // Position and length in 100-ns units; 0 while unknown.
    int64_t CurrentTime() const;
    void SetCurrentTime(int64_t time100ns);
    int64_t Duration() const;
    float Volume() const;
    void SetVolume(float volume);
    QString Error() const;
    // The latest frame (null before the first one) and how many frames arrived so far.
    QImage LatestFrame() const { return FFrame; }
    int64_t FrameCount() const { return FFrameCount; }
    // Called on every new frame and when the length becomes known.
    std::function<void()> OnFrame;
    std::function<void()> OnDurationKnown;

    struct TPrivate;

private:
    std::unique_ptr<TPrivate> d;
    QString FFileName;
    bool FLoop = true;
    QImage FFrame;
    int64_t FFrameCount = 0;
};

} // namespace Media
