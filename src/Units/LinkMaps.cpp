/*
 * Parses a linker's text map into numbered segments, each holding public names and line-number
 * entries sorted by offset, and answers which function and source line an address falls in.
 * LoadFromString walks the lines as a state machine switched by heading lines, builds a new
 * segment list, and replaces the loaded one only when all the text parsed. TQVOSXCrashLog keeps
 * crash or log text as lines and rewrites them with names looked up in a map file; during each
 * merge FMapFile points at that map through TMapInUse. TQVMapFileMacOS64 only records which
 * section headings appear.
 */
#include "Units/LinkMaps.h"

#include "Units/NumberConversions.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>

namespace {

// Hexadecimal fields are read as "$" literals of the run-time library: EConvertError when invalid.
uint64_t HexValue(const QString& digits)
{
    // The "$" prefix makes StrToIntFolded read the digits as hexadecimal.
    return uint64_t(StrToIntFolded(QLatin1Char('$') + digits));
}

uint32_t HexValue32(const QString& digits)
{
    const uint64_t value = HexValue(digits);
    // For example, "100000000" needs more than 32 bits and raises.
    if (value > UINT32_MAX)
        throw EConvertError(QStringLiteral("'$%1' is not a valid integer value").arg(digits));
    return uint32_t(value);
}

int DecimalValue(const QString& digits)
{
    const int64_t value = StrToIntFolded(digits);
    // Empty digits are rejected explicitly, whatever StrToIntFolded answers for them.
    if (digits.isEmpty() || value < INT32_MIN || value > INT32_MAX)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return int(value);
}

// "SSSS:OOOOOOOO" → segment number and offset.
std::pair<uint32_t, uint32_t> SegmentAndOffset(const QString& field)
{
    const qsizetype colon = field.indexOf(QLatin1Char(':'));
    if (colon < 0)
        throw EConvertError(QStringLiteral("'%1' is not a segment and offset").arg(field));
    // For example, "0001:00401000" gives segment 1 and offset 0x401000.
    return {HexValue32(field.left(colon)), HexValue32(field.mid(colon + 1))};
}

QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    return QString::fromUtf8(file.readAll());
}

QStringList SplitLines(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineEnd);
    // A final line break leaves an empty last piece, so "a\nb\n" gives two lines and empty text
    // gives none.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

const QRegularExpression& Blanks()
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return blanks;
}

// Index of the last entry whose offset is at most `relative` (the last entry past the end), or -1.
template <typename Items> int FindByOffset(const Items& items, uint64_t relative)
{
    if (items.empty())
        return -1;
    // An address past the last entry maps to that entry without a search.
    if (relative > items.back()->Offset())
        return int(items.size()) - 1;
    // upper_bound finds the first entry above relative; the one before it is the answer. For
    // offsets 0, 0x10 and 0x40 with relative 0x20, it points at index 2, so the answer is 1. This
    // needs the order Sort gives.
    const auto it = std::upper_bound(items.begin(), items.end(), relative,
                                     [](uint64_t value, const auto& item) { return value < item->Offset(); });
    return it == items.begin() ? -1 : int(it - items.begin()) - 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool TQVMapSegmentType::Contains(uint64_t address) const
{
    // Both ends are inclusive, and the sum is taken in 64 bits; a segment at 0x1000 of length
    // 0x200 contains 0x1200.
    return FOffset <= address && address <= uint64_t(FOffset) + FLength;
}

int TQVMapSegmentType::Find(uint64_t address) const
{
    // The search runs on the offset relative to the segment's start; an address below the start
    // has no entry.
    return address < FOffset ? -1 : FindByOffset(FAddresses, address - FOffset);
}

int TQVMapSegmentType::FindLineNumber(uint64_t address) const
{
    return address < FOffset ? -1 : FindByOffset(FLineNumbers, address - FOffset);
}

void TQVMapSegmentType::AddAddress(const QString& name, uint32_t offset)
{
    FAddresses.push_back(std::make_unique<TQVMapAddressItem>(name, offset));
}

void TQVMapSegmentType::AddLineNumber(const QString& unitName, int lineNr, uint32_t offset)
{
    FLineNumbers.push_back(std::make_unique<TQVMapLineNumberItem>(unitName, lineNr, offset));
}

void TQVMapSegmentType::Sort()
{
    // Stable sorts keep entries with equal keys in file order.
    std::stable_sort(FAddresses.begin(), FAddresses.end(), TQVSortMapAddressItem());
    // The line blocks come unit by unit; the binary search needs them in address order too.
    std::stable_sort(FLineNumbers.begin(), FLineNumbers.end(), TQVSortMapLineNumberItem());
}

// ---------------------------------------------------------------------------------------------

TQVMapFile::TQVMapFile()
{
    // Index 0 is a placeholder, so the map's segment numbers, which must start at 1, index the
    // list directly.
    FSegmentTypes.push_back(std::make_unique<TQVMapSegmentType>(QString(), QString(), 0, 0));
}

void TQVMapFile::LoadFromFile(const QString& fileName) { LoadFromString(ReadText(fileName)); }

void TQVMapFile::LoadFromString(const QString& text)
{
    enum { sNone, sSegments, sDetails, sPublics, sLines } section = sNone;
    std::vector<std::unique_ptr<TQVMapSegmentType>> segments;
    // Parsing into a local list means an error leaves the previously loaded segments in place.
    segments.push_back(std::make_unique<TQVMapSegmentType>(QString(), QString(), 0, 0));
    QString unitName;
    auto segment = [&](uint32_t number) -> TQVMapSegmentType& {
        // Numbers past the declared segments raise; 0 refers to the placeholder.
        if (number >= segments.size())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(number));
        return *segments[number];
    };

    for (const QString& line : SplitLines(text)) {
        if (line.startsWith(QLatin1String(" Start"))) {
            section = sSegments;
            continue;
        }
        if (line.startsWith(QLatin1String("Detailed map of segments"))) {
            section = sDetails;
            continue;
        }
        if (line.startsWith(QLatin1String("  Address"))) {
            section = sPublics;
            continue;
        }
        if (line.startsWith(QLatin1String("Line numbers"))) {
            section = sLines;
            const qsizetype open = line.indexOf(QLatin1Char('('));
            const qsizetype close = line.indexOf(QLatin1Char(')'), open + 1);
            // unitName is the text between the first "(" and the next ")", or empty when there is
            // none.
            unitName = open >= 0 && close > open ? line.mid(open + 1, close - open - 1) : QString();
            continue;
        }
        // Parsing stops at either heading; the rest of the text is ignored.
        if (line.startsWith(QLatin1String("Bound resource files")) ||
            line.startsWith(QLatin1String("Program entry point")))
            break;
        const QStringList fields = line.split(Blanks(), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        switch (section) {
        case sSegments: {
            if (fields.size() < 3)
                throw EConvertError(QStringLiteral("'%1' is no segment line").arg(line.trimmed()));
            const auto [number, start] = SegmentAndOffset(fields[0]);
            QString length = fields[1];
            // A trailing "H" is dropped before the hex read, so "00001234H" gives 0x1234.
            if (length.endsWith(QLatin1Char('H'), Qt::CaseInsensitive))
                length.chop(1);
            // Segments must be numbered consecutively from 1 in file order.
            if (number != segments.size())
                throw EAssertionFailed(QStringLiteral("Assertion failure: segment %1 where %2 was expected")
                                           .arg(number).arg(segments.size()));
            // fields.value(3) gives an empty string when the fourth column is missing.
            segments.push_back(std::make_unique<TQVMapSegmentType>(fields[2], fields.value(3), start, HexValue32(length)));
            break;
        }
        case sPublics: {
            const auto [number, offset] = SegmentAndOffset(fields[0]);
            // The name is the rest of the line after the first field, so a name containing spaces
            // is kept whole.
            const QString name = line.trimmed().mid(fields[0].size()).trimmed();
            segment(number).AddAddress(name, offset);
            break;
        }
        case sLines:
            // Fields come in pairs of line number and segment:offset; an unpaired last field is
            // ignored.
            for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
                const int lineNr = DecimalValue(fields[i]);
                const auto [number, offset] = SegmentAndOffset(fields[i + 1]);
                segment(number).AddLineNumber(unitName, lineNr, offset);
            }
            break;
        case sNone:
        case sDetails:
            break;
        }
    }
    // Sorting prepares the binary searches in FindByOffset.
    for (auto& s : segments)
        s->Sort();
    FSegmentTypes = std::move(segments);
    // The unit name kept is that of the last line-number heading read.
    FCurrentUnitName = unitName;
}

const TQVMapSegmentType* TQVMapFile::SegmentOf(uint64_t address) const
{
    // The first segment containing the address wins; the placeholder contains only address 0.
    for (const auto& s : FSegmentTypes)
        if (s->Contains(address))
            return s.get();
    return nullptr;
}

QString TQVMapFile::GetFunctionName(uint64_t address) const
{
    const TQVMapSegmentType* s = SegmentOf(address);
    if (!s)
        return {};
    const int i = s->Find(address);
    return i < 0 ? QString() : s->Addresses()[size_t(i)]->Name();
}

QString TQVMapFile::GetFunctionNameWithLineNr(uint64_t address) const
{
    const TQVMapSegmentType* s = SegmentOf(address);
    if (!s)
        return {};
    const int i = s->Find(address);
    QString result = i < 0 ? QString() : s->Addresses()[size_t(i)]->Name();
    const int l = s->FindLineNumber(address);
    if (l >= 0) {
        const TQVMapLineNumberItem& line = *s->LineNumbers()[size_t(l)];
        result += QStringLiteral(" [%1]").arg(line.LineNr());
        const uint64_t lineAddress = uint64_t(s->Offset()) + line.Offset();
        if (address != lineAddress)
            result += QStringLiteral(" + $") + QString::number(address - lineAddress, 16).toUpper();
    }
    return result;
}

uint64_t TQVMapFile::GetAddress(const QString& functionName) const
{
    uint64_t result = 0;
    // There is no early exit: among case-insensitive duplicates the last one wins, and 0 means no
    // match.
    for (const auto& s : FSegmentTypes)
        for (const auto& a : s->Addresses())
            if (a->Name().compare(functionName, Qt::CaseInsensitive) == 0)
                result = uint64_t(s->Offset()) + a->Offset();
    return result;
}

// ---------------------------------------------------------------------------------------------

void TQVMapFileMacOS64::LoadFromFile(const QString& fileName)
{
    std::vector<TSection> seen;
    for (const QString& line : SplitLines(ReadText(fileName))) {
        // Only "#" heading lines count; they are recorded in file order, repeats included.
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("# Object files:")))
            seen.push_back(msObjectFiles);
        else if (line.startsWith(QLatin1String("# Sections:")))
            seen.push_back(msSections);
        else if (line.startsWith(QLatin1String("# Symbols:")))
            seen.push_back(msSymbols);
        else if (line.startsWith(QLatin1String("# Dead Stripped Symbols:")))
            seen.push_back(msDeadStrippedSymbols);
    }
    FSectionsSeen = std::move(seen);
}

// ---------------------------------------------------------------------------------------------

namespace {

// Sets the map in use for the length of one merge, also when the merge raises.
class TMapInUse {
public:
    TMapInUse(const TQVMapFile*& slot, const TQVMapFile& map) : FSlot(slot) { FSlot = &map; }
    // The slot is cleared even when a merge raises, so FMapFile is null outside a merge.
    ~TMapInUse() { FSlot = nullptr; }

private:
    const TQVMapFile*& FSlot;
};

} // namespace

void TQVOSXCrashLog::LoadFromFile(const QString& fileName) { LoadFromString(ReadText(fileName)); }

void TQVOSXCrashLog::LoadFromString(const QString& text) { FCrashReport = SplitLines(text); }

void TQVOSXCrashLog::SaveToFile(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    QString text;
    // Each line is written ending in LF.
    for (const QString& line : FCrashReport)
        text += line + QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    // QFile buffers small writes: a full disk shows only when the buffer goes out.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EWriteError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}

void TQVOSXCrashLog::MergeWithMapFile(const TQVMapFile& mapFile)
{
    const TMapInUse inUse(FMapFile, mapFile);
    QStringList result;
    bool inListing = false;
    for (const QString& line : FCrashReport) {
        // A line starting with "Thread " opens a stack listing; an empty line closes it.
        if (line.startsWith(QLatin1String("Thread ")))
            inListing = true;
        else if (line.isEmpty())
            inListing = false;
        else if (inListing) {
            const QStringList fields = line.split(Blanks(), Qt::SkipEmptyParts);
            bool isFrame = false;
            // A frame has at least three fields and an integer first field; toInt is called only
            // for that test.
            if (fields.size() >= 3)
                fields[0].toInt(&isFrame);
            if (isFrame && fields[2].startsWith(QLatin1String("0x"))) {
                const QString name = FMapFile->GetFunctionNameWithLineNr(HexValue(fields[2].mid(2)));
                if (!name.isEmpty()) {
                    // A resolved frame is rebuilt with padded columns; lines without a name are
                    // kept as they were.
                    result << fields[0].leftJustified(3) + ' ' + fields[1].leftJustified(30) + ' ' + fields[2] + ' ' + name;
                    continue;
                }
            }
        }
        result << line;
    }
    // The report is replaced only at the end, so a HexValue error leaves it unchanged.
    FCrashReport = result;
}

void TQVOSXCrashLog::MergeDeadlockWithMapFile(const TQVMapFile& mapFile)
{
    const TMapInUse inUse(FMapFile, mapFile);
    QStringList result;
    bool inListing = false;
    for (QString line : FCrashReport) {
        if (line.startsWith(QLatin1String("Thread ")))
            inListing = true;
        else if (line.isEmpty())
            inListing = false;
        else if (inListing) {
            const qsizetype at = line.indexOf(QLatin1String("[0x"));
            if (at >= 0) {
                const qsizetype close = line.indexOf(QLatin1Char(']'), at);
                // Without a "]", the rest of the line after "[0x" is read.
                const uint64_t address = HexValue(line.mid(at + 3, close < 0 ? -1 : close - at - 3));
                // Only addresses below 2^32 get a name appended.
                if (address < (uint64_t(1) << 32))
                    line += ' ' + FMapFile->GetFunctionName(address);
            }
        }
        result << line;
    }
    FCrashReport = result;
}

void TQVOSXCrashLog::MergeWithStartUpDebug(const TQVMapFile& mapFile)
{
    static const QLatin1String marker("Breakpoint Expression EAX,h: ");
    const TMapInUse inUse(FMapFile, mapFile);
    QStringList result;
    for (const QString& line : FCrashReport) {
        const QString trimmed = line.trimmed();
        // Lines without the marker are dropped; kept lines are numbered from 1.
        if (!trimmed.startsWith(marker))
            continue;
        const qsizetype dollar = trimmed.indexOf(QLatin1Char('$'));
        // The value is the text after the first "$" up to the next whitespace.
        const QString value = dollar < 0 ? QString() : trimmed.mid(dollar + 1).section(Blanks(), 0, 0);
        result << QString::number(result.size() + 1) + ' ' + trimmed + ' ' + FMapFile->GetFunctionName(HexValue(value));
    }
    FCrashReport = result;
}

void TQVOSXCrashLog::MergeWithLogFile(const TQVMapFile& mapFile)
{
    const TMapInUse inUse(FMapFile, mapFile);
    QStringList result;
    for (QString line : FCrashReport) {
        if (line.contains(QLatin1String("TMethodImplementationIntercept")))
            line += ' ' + FMapFile->GetFunctionName(HexValue(line.mid(51, 8)));
        result << line;
    }
    FCrashReport = result;
}
