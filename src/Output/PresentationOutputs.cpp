/*
 * Implements the outputs that are not windows. A text-file writer rewrites one file whole through
 * the safe save on every page change. An SRT recorder turns each shown text into a timed cue and
 * closes it on the next text or black. A frame composer keeps the newest fill-colour or blended
 * frame. Both text writers split lines with LinesOf. The recorder reads an injectable millisecond
 * clock relative to its creation, and ToSRT and SaveToFile close the running cue first.
 */
#include "Output/PresentationOutputs.h"

#include "Platform/Rtl/Exceptions.h"
#include "Units/Bitmap32.h"
#include "Units/SafeSave.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList LinesOf(const QString& text)
{
    // The alternation tries CR LF before a lone CR, so "a\r\nb" gives two lines with no empty one
    // between them.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    // A text ending in a line break has no further line after it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The text-file target must be a plain file the user may write, or a link (which is replaced,
// not followed), or not exist yet. Renaming needs only the folder's permission; this keeps a
// read-only file or a device named in imported settings from being replaced.
void CheckTextTarget(const QString& fileName)
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat st {};
    // lstat does not follow a link, so a link passes and is replaced by the save's rename. A
    // missing file (lstat fails) also passes and is left to the save to create.
    if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return;
    if (!S_ISREG(st.st_mode))
        throw EFCreateError(QStringLiteral("Cannot write \"%1\": it is not a plain file").arg(fileName));
    if (::access(native.constData(), W_OK) != 0)
        throw EFCreateError(QStringLiteral("Cannot write \"%1\": the file is read-only").arg(fileName));
}

} // namespace

// ---- TQVPresentationWriterTextFile -----------------------------------------------------------

QByteArray TQVPresentationWriterTextFile::Encode(const QString& text)
{
    // Example: "a\r\nb\n" splits to "a" and "b" and gives "a\nb\n". An empty text gives no bytes,
    // the same file as black.
    QByteArray bytes;
    for (const QString& line : LinesOf(text)) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

void TQVPresentationWriterTextFile::Black()
{
    // Without a file name both Black and WriteText do nothing, so no failure is recorded.
    if (!FFileName.isEmpty())
        Write({});
}

void TQVPresentationWriterTextFile::WriteText(const QString& text)
{
    if (!FFileName.isEmpty())
        Write(Encode(text));
}

void TQVPresentationWriterTextFile::Write(const QByteArray& bytes)
{
    try {
        // The target is checked before each save, because what lies at the path can change between
        // writes.
        CheckTextTarget(FFileName);
        SaveFileSafe(FFileName, [&](TStream& s) { s.WriteBytes(bytes); }, {}, TSafeSaveSync::AtomicOnly);
    } catch (const Exception& e) {
        // Reported once per run of failures: the page change goes on whatever the file does.
        if (FFailureCount++ == 0)
            qWarning().noquote() << "Text output:" << e.Message();
        FLastError = e.Message();
        return;
    }
    // Success resets the count, so the next run of failures is logged again.
    FFailureCount = 0;
    FLastError.clear();
}

// ---- TSubTitleItem / TQVPresentationWriterSubTitleSRT ----------------------------------------

namespace {
QString SrtTime(int64_t ms)
{
    // Negative times are clamped to zero. Example: 3723004 ms gives hours 1, minutes 62 % 60 = 2,
    // seconds 3723 % 60 = 3, milliseconds 4, that is "01:02:03,004".
    if (ms < 0)
        ms = 0;
    const int64_t hours = ms / 3600000;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

QString TSubTitleItem::StartStopAsText() const { return SrtTime(StartMs) + QStringLiteral(" --> ") + SrtTime(StopMs); }

TQVPresentationWriterSubTitleSRT::TQVPresentationWriterSubTitleSRT(TMillisecondClock clock)
    : FClock(clock ? std::move(clock) : TMillisecondClock(SteadyMs))
{
    // An empty clock falls back to SteadyMs. This first reading is the origin that Elapsed
    // subtracts.
    FRefTime = FClock();
}

int64_t TQVPresentationWriterSubTitleSRT::Elapsed() const { return FClock() - FRefTime; }

void TQVPresentationWriterSubTitleSRT::Black()
{
    // With no running cue, Black does nothing, so repeated blacks add no items.
    if (!FCurrentItem)
        return;
    FCurrentItem->StopMs = Elapsed();
    FSubTitleList.push_back(*FCurrentItem);
    FCurrentItem.reset();
}

void TQVPresentationWriterSubTitleSRT::WriteText(const QString& text)
{
    // The previous cue is closed first, so each cue stops exactly when the next text starts.
    Black();
    // A cue cannot hold an empty line (it would end the cue): blank lines are left out, and a
    // text without any line is a gap like black.
    QStringList lines;
    for (const QString& line : LinesOf(text))
        if (!line.trimmed().isEmpty())
            lines << line;
    if (lines.isEmpty())
        return;
    FCurrentItem = std::make_unique<TSubTitleItem>();
    FCurrentItem->StartMs = Elapsed();
    FCurrentItem->Text = lines.join(u'\n');
}

QByteArray TQVPresentationWriterSubTitleSRT::ToSRT()
{
    Black();
    // The UTF-8 byte-order mark comes first. Then each cue is written as its number counted from
    // 1, its time line, its text and a blank line.
    QByteArray bytes("\xEF\xBB\xBF");
    int index = 0;
    for (const TSubTitleItem& item : FSubTitleList) {
        bytes += QByteArray::number(++index) + '\n';
        bytes += item.StartStopAsText().toUtf8() + '\n';
        bytes += item.Text.toUtf8() + '\n';
        bytes += '\n';
    }
    return bytes;
}

void TQVPresentationWriterSubTitleSRT::SaveToFile(const QString& fileName)
{
    const QByteArray bytes = ToSRT();
    // ToSRT has already moved the running cue into the list, so it is saved; if the save throws,
    // the list keeps it.
    SaveFileSafe(fileName, [&](TStream& s) { s.WriteBytes(bytes); });
}

void TQVPresentationWriterSubTitleSRT::Clear()
{
    // FRefTime is kept, so items recorded after Clear continue on the same time line.
    FCurrentItem.reset();
    FSubTitleList.clear();
}

// ---- TPresentationOutputNDI ------------------------------------------------------------------

TPresentationOutputNDI::TPresentationOutputNDI() = default;
TPresentationOutputNDI::~TPresentationOutputNDI() = default;

// Example: 0x00FF0000 (no alpha) is stored as 0, which SendImage treats as no fill and copies the
// picture as it is.
void TPresentationOutputNDI::SetBackgroundColor(uint32_t color) { FBackgroundColor = color < 0x01000000u ? 0 : color; }

void TPresentationOutputNDI::PermanentBlack(bool value)
{
    // The fill frame is emitted before the flag is set, since MakeTransparent returns early once
    // the flag is on. Switching off emits nothing.
    if (value)
        MakeTransparent();
    FPermanentBlack = value;
}

void TPresentationOutputNDI::Emit(std::unique_ptr<TBitmap32> frame)
{
    FLastFrame = std::move(frame);
    ++FFrameCount;
}

void TPresentationOutputNDI::MakeTransparent()
{
    if (FPermanentBlack)
        return;
    auto frame = std::make_unique<TBitmap32>();
    frame->SetSize(FWidth, FHeight);
    frame->FMXBitmap().Clear(FBackgroundColor);
    Emit(std::move(frame));
}

void TPresentationOutputNDI::SendImage(TBitmap32* picture)
{
    if (FPermanentBlack)
        return;
    if (!picture) {
        MakeTransparent();
        return;
    }
    auto frame = std::make_unique<TBitmap32>();
    // With a zero fill the picture is copied unchanged. Otherwise it is blended over a fill of the
    // picture's own size, not of FWidth × FHeight.
    if (FBackgroundColor == 0) {
        frame->Assign(picture);
    } else {
        frame->SetSize(picture->Width(), picture->Height());
        frame->FMXBitmap().Clear(FBackgroundColor);
        frame->SetDrawMode(dmBlend);
        // The caller's picture is left in blend mode after this call.
        picture->SetDrawMode(dmBlend);
        frame->Draw(frame->BoundsRect(), picture->BoundsRect(), picture);
    }
    Emit(std::move(frame));
}
