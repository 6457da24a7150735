// The outputs that are not windows: the text writers of the file destination (a text file that
// always holds the shown page's text, and a subtitle recording saved as SRT), and the NDI frame
// composer that builds the 1920 × 1080 frames of the shown pages.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TBitmap32;

// A text writer of the file destination. The destination owns its writers. Main thread only.
class TQVPresentationWriter {
public:
    virtual ~TQVPresentationWriter() = default;
    // The output goes dark (no text).
    virtual void Black() = 0;
    // The output now shows text.
    virtual void WriteText(const QString& text) = 0;

    const QString& FileName() const { return FFileName; }
    virtual void SetFileName(const QString& value) { FFileName = value; }

protected:
    QString FFileName;
};

// Keeps a text file holding the text of the page shown: each line of the text followed by LF, in
// UTF-8 without byte-order mark; black leaves it empty. The file is replaced whole on every change
// (a temporary file and one rename, without waiting for the disk), so a reader polling it sees
// the old or the new text, never a part; a link at the target is replaced, never written through.
// A failure (no folder, no permission, not a plain file) is logged once and kept in LastError; the
// presentation goes on, and the next successful write clears it.
class TQVPresentationWriterTextFile : public TQVPresentationWriter {
public:
    void Black() override;
    void WriteText(const QString& text) override;

    // The last failure's message; empty after a successful write.
    const QString& LastError() const { return FLastError; }
    // How many writes failed since the last success.
    int32_t FailureCount() const { return FFailureCount; }

    // The file's bytes for a text: lines split at CR LF, CR or LF, each followed by LF.
    static QByteArray Encode(const QString& text);

private:
    void Write(const QByteArray& bytes);
    QString FLastError;
    int32_t FFailureCount = 0;
};

// One recorded text: start and stop in milliseconds from the start of the recording.
struct TSubTitleItem {
    int64_t StartMs = 0;
    int64_t StopMs = 0;
    QString Text;
    // "HH:MM:SS,mmm --> HH:MM:SS,mmm"; hours are counted in total, so they pass 24.
    QString StartStopAsText() const;
};

// Milliseconds of a steady clock; the subtitle writer reads its times from one.
using TMillisecondClock = std::function<int64_t()>;

// Records every shown text with its start and stop time and saves the recording as SRT (UTF-8
// with byte-order mark, LF line breaks). An empty text is a gap, like black: SRT has no empty
// cue. Times run from the writer's creation.
class TQVPresentationWriterSubTitleSRT : public TQVPresentationWriter {
public:
    // clock: empty for the system's steady clock.
    explicit TQVPresentationWriterSubTitleSRT(TMillisecondClock clock = {});

    void Black() override;
    void WriteText(const QString& text) override;
    // Closes the running text and writes every recorded text through the safe save (raises on
    // failure; the recording stays).
    void SaveToFile(const QString& fileName);
    // The file's bytes.
    QByteArray ToSRT();
    // Forgets every recorded text; the time origin stays.
    void Clear();

    const std::vector<TSubTitleItem>& Items() const { return FSubTitleList; }
    bool Running() const { return FCurrentItem != nullptr; }

private:
    int64_t Elapsed() const;
    TMillisecondClock FClock;
    std::vector<TSubTitleItem> FSubTitleList;
    std::unique_ptr<TSubTitleItem> FCurrentItem;
    int64_t FRefTime = 0;
};

// Composes the NDI frames: 1920 × 1080 frames of the fill colour, or a picture blended over the
// fill colour. This program has no NDI sender: the newest frame is kept (LastFrame) and counted,
// nothing is transmitted. Main thread only.
class TPresentationOutputNDI {
public:
    TPresentationOutputNDI();
    ~TPresentationOutputNDI();

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // ARGB; a colour without alpha (below 0x01000000) is stored as 0.
    void SetBackgroundColor(uint32_t color);
    uint32_t BackgroundColor() const { return FBackgroundColor; }
    void SetUseThread(bool value) { FUseThread = value; }
    bool UseThread() const { return FUseThread; }
    // On: one fill-colour frame, then no frames until it is switched off.
    void PermanentBlack(bool value);
    bool IsPermanentBlack() const { return FPermanentBlack; }

    void Black() { MakeTransparent(); }
    // A frame of the fill colour.
    void MakeTransparent();
    // The frame for the picture; nil gives a fill-colour frame.
    void SendImage(TBitmap32* picture);

    // The last composed frame (nil before the first) and how many were composed.
    TBitmap32* LastFrame() const { return FLastFrame.get(); }
    int32_t FrameCount() const { return FFrameCount; }

private:
    void Emit(std::unique_ptr<TBitmap32> frame);
    int32_t FWidth = 1920;
    int32_t FHeight = 1080;
    uint32_t FBackgroundColor = 0;
    bool FUseThread = false;
    bool FPermanentBlack = false;
    std::unique_ptr<TBitmap32> FLastFrame;
    int32_t FFrameCount = 0;
};
