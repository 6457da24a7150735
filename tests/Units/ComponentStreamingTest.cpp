#include "Units/ComponentStreaming.h"

#include "Platform/Rtl/ObjectText.h"
#include "StreamingSamples.h"

#include <QColor>
#include <QFile>
#include <gtest/gtest.h>
#include <atomic>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

// The largest single allocation since Reset, seen through the address sanitizer's allocation
// hooks (not available without it: Largest then answers 0).
class TAllocationWatch {
public:
    static void Reset()
    {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        (void)installed;
#endif
        FLargest = 0;
    }
    static size_t Largest() { return FLargest; }

private:
    static void OnMalloc(const volatile void*, size_t size)
    {
        size_t current = FLargest.load();
        while (size > current && !FLargest.compare_exchange_weak(current, size)) {
        }
    }
    static void OnFree(const volatile void*) {}
    static inline std::atomic<size_t> FLargest{0};
};

constexpr size_t NoHugeAllocation = 16 * 1024 * 1024;

class ComponentStreamingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterRtlClasses();
        RegisterStreamingIdents();
    }
};

QByteArray Str(const QByteArray& s) { return char(s.size()) + s; }
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray Save(TPersistent* obj, bool asText = false)
{
    TMemoryStream stream;
    SavePersistentToStream(obj, stream, asText);
    return stream.Bytes();
}

void Load(TPersistent* obj, const QByteArray& bytes)
{
    TBytesStream stream(bytes);
    LoadPersistentFromStream(obj, stream);
}

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(QV_TEST_DATA "/streaming/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

void ExpectFilledSample(const TSample& s)
{
    EXPECT_FALSE(s.Flag);
    EXPECT_FALSE(s.Visible);
    EXPECT_EQ(s.Count, 200);
    EXPECT_EQ(s.Big, 5000000000);
    EXPECT_EQ(s.Kind, skImage);
    EXPECT_EQ(s.Kinds, 5u);
    EXPECT_EQ(s.Title, "Amazing Grace");
    EXPECT_EQ(s.Width, 1.5);
    EXPECT_EQ(s.Scale, 0.25f);
    EXPECT_EQ(s.Precise, 1.3L);
    EXPECT_EQ(s.GetFont()->Name, "Arial");
    EXPECT_EQ(s.GetFont()->Size, 24);
    ASSERT_EQ(s.GetItems()->Count(), 2);
    EXPECT_EQ(s.Item(0)->Caption, "Verse 1");
    EXPECT_EQ(s.Item(0)->Value, -128);
    EXPECT_EQ(s.Item(1)->Caption, "Chorus");
    EXPECT_EQ(s.Item(1)->Value, 40000);
    EXPECT_EQ(s.GetLines()->ToStringList(), QStringList({"first line", "second"}));
}

// Free Pascal's own writer produced the fixture: sub-object dotted names, the collection of
// items, "Lines.Strings", int8/16/32/64, Booleans, sets, 80-bit floats.
TEST_F(ComponentStreamingTest, WritesTheSameBytesAsFreePascal)
{
    TSample sample;
    sample.Fill();
    EXPECT_EQ(Save(&sample).toHex(' '), Fixture("fpc-sample.bin").toHex(' '));
}

TEST_F(ComponentStreamingTest, LoadsWhatFreePascalWrote)
{
    TSample sample;
    Load(&sample, Fixture("fpc-sample.bin"));
    ExpectFilledSample(sample);
    TSample fromText; // Free Pascal's text form (its own float printing and spacing)
    Load(&fromText, Fixture("fpc-sample.txt"));
    ExpectFilledSample(fromText);
}

TEST_F(ComponentStreamingTest, TextAndBinaryFormsLoadEqualObjects)
{
    TSample sample;
    sample.Fill();
    // The text keeps 16 significant digits, which read back as a double: the program's
    // properties are doubles; an 80-bit property keeps double precision through text.
    sample.Precise = 1.3;
    const QByteArray text = Save(&sample, true);
    EXPECT_TRUE(text.startsWith("object Sample: TSample\n  Flag = False\n"));
    EXPECT_TRUE(text.contains("\n  Precise = 1.300000000000000000\n"));
    TSample a, b;
    Load(&a, Save(&sample));
    Load(&b, text);
    EXPECT_EQ(b.Precise, (long double)1.3);
    a.Precise = b.Precise = 1.3L;
    ExpectFilledSample(a);
    ExpectFilledSample(b);
    EXPECT_EQ(Save(&a), Save(&b));

    TStringStream textStream(QString::fromLatin1(text));
    TBytesStream binaryStream(Save(&sample));
    EXPECT_EQ(ReadPersistentClassName(textStream), "TSample");
    EXPECT_EQ(ReadPersistentClassName(binaryStream), "TSample");
    EXPECT_EQ(textStream.Position(), 0);
    EXPECT_EQ(binaryStream.Position(), 0);
}

TEST_F(ComponentStreamingTest, NamedColoursAndCursors)
{
    const struct {
        uint32_t Color;
        QByteArray Value; // as stored after the name "Color"
    } colours[] = {
        {0x1FFFFFFF, Hex("07") + Str("clNone")},
        {0x000000, Hex("07") + Str("clBlack")},
        {0xFF00000F, Hex("07") + Str("clBtnFace")},
        {0x123456, Hex("0456341200")}, // no name: the integer 1193046
    };
    for (const auto& c : colours) {
        TLookSettings look;
        look.Color = c.Color;
        const QByteArray bytes = Save(&look);
        EXPECT_TRUE(bytes.contains(Str("Color") + c.Value)) << bytes.toHex(' ').constData();
        TLookSettings back;
        Load(&back, bytes);
        EXPECT_EQ(back.Color, c.Color);
    }
    TLookSettings look;
    look.Background = 0xFFF0F8FF;
    look.Cursor = -11;
    const QByteArray text = Save(&look, true);
    EXPECT_EQ(text, "object LookSettings: TLookSettings\n  Color = clBlack\n  Background = claAliceblue\n"
                    "  Cursor = crHourGlass\nend\n");
    // Reading takes names (any case, and the second name of a value) or numbers.
    TLookSettings back;
    Load(&back, "object X: TLookSettings\n  Color = CLRED\n  Background = claNull\n  Cursor = crSize\nend\n");
    EXPECT_EQ(back.Color, 0x0000FFu);
    EXPECT_EQ(back.Background, 0u);
    EXPECT_EQ(back.Cursor, -22);
    Load(&back, "object X: TLookSettings\n  Cursor = -21\nend\n");
    EXPECT_EQ(back.Cursor, -21);
}

TEST_F(ComponentStreamingTest, AlphaColourNamesAreTheSvgKeywords)
{
    // Qt's table of the SVG 1.1 colour keywords is the outside reference: every keyword reads
    // as "cla" + the keyword with a capital first letter, and writing its value gives the
    // first keyword of that value in alphabetical order.
    int keywords = 0;
    QString previousValueName;
    for (const QString& keyword : QColor::colorNames()) {
        if (keyword == u"transparent")
            continue; // no SVG 1.1 keyword
        ++keywords;
        const QString ident = QStringLiteral("cla") + keyword.left(1).toUpper() + keyword.mid(1);
        const uint32_t argb = QColor::fromString(keyword).rgba();
        TLookSettings back;
        Load(&back, "object X: TLookSettings\n  Background = " + ident.toLatin1() + "\nend\n");
        EXPECT_EQ(back.Background, argb) << ident.toStdString();
        TLookSettings look;
        look.Background = argb;
        const QByteArray text = Save(&look, true);
        const qsizetype at = text.indexOf("Background = cla");
        ASSERT_GE(at, 0) << ident.toStdString();
        const QByteArray written = text.mid(at + 13, text.indexOf('\n', at) - at - 13);
        EXPECT_LE(written.toLower(), ident.toLatin1().toLower()) << "an earlier keyword of the same value comes first";
        TLookSettings again;
        Load(&again, text);
        EXPECT_EQ(again.Background, argb);
    }
    EXPECT_EQ(keywords, 147);
}

TEST_F(ComponentStreamingTest, FontCharsetsAreWrittenByName)
{
    const struct {
        int32_t Charset;
        const char* Text; // the value after "Charset = "; nullptr: at its default, not written
    } cases[] = {
        {1, nullptr}, {0, "ANSI_CHARSET"}, {204, "RUSSIAN_CHARSET"}, {255, "OEM_CHARSET"}, {100, "100"},
    };
    for (const auto& c : cases) {
        TLookSettings look;
        look.Charset = c.Charset;
        const QByteArray text = Save(&look, true);
        if (!c.Text) {
            EXPECT_FALSE(text.contains("Charset")) << text.constData();
            continue;
        }
        EXPECT_TRUE(text.contains(QByteArray("  Charset = ") + c.Text + "\n")) << text.constData();
        TLookSettings back;
        Load(&back, Save(&look));
        EXPECT_EQ(back.Charset, c.Charset);
    }
    TLookSettings back;
    Load(&back, "object X: TLookSettings\n  Charset = easteurope_charset\nend\n");
    EXPECT_EQ(back.Charset, 238);
}

TEST_F(ComponentStreamingTest, UnknownPropertiesAndBadValuesAreSkipped)
{
    TLookSettings look;
    look.LineSpacing = 7;
    Load(&look, "object X: TLookSettings\n  Note = 'before'\n  Removed = 12\n  LineSpacing = 'text'\n"
                "  Cursor = crNoSuchCursor\n  Color = clLime\nend\n");
    EXPECT_EQ(look.Note, "before");
    EXPECT_EQ(look.LineSpacing, 7); // keeps its value
    EXPECT_EQ(look.Cursor, 0);
    EXPECT_EQ(look.Color, 0x00FF00u);
}

TEST_F(ComponentStreamingTest, CollectionsReplaceOrKeepTheirItems)
{
    TSample target;
    for (int i = 0; i < 5; ++i)
        target.GetItems()->Add();
    TSample three;
    for (int i = 0; i < 3; ++i)
        static_cast<TSampleItem*>(three.GetItems()->Add())->Value = i + 1;
    Load(&target, Save(&three));
    ASSERT_EQ(target.GetItems()->Count(), 3);
    EXPECT_EQ(target.Item(2)->Value, 3);

    TSampleItems empty;
    TSampleItems keeper;
    keeper.Add();
    keeper.Add();
    Load(&keeper, Save(&empty)); // a stored empty collection leaves the target as it was
    EXPECT_EQ(keeper.Count(), 2);
}

TEST_F(ComponentStreamingTest, StoredCollectionsWriteTheirItemsUnderItems)
{
    TSampleItems items;
    items.CollectionName = QStringLiteral("Plan");
    static_cast<TSampleItem*>(items.Add())->Caption = QStringLiteral("A");
    const QByteArray expected = "TPF0" + Str("TSampleItems") + Str("SampleItems") + Str("CollectionName") + Hex("06") +
                                Str("Plan") + Str("items") + Hex("0e01") + Str("Caption") + Hex("06") + Str("A") +
                                Hex("00000000");
    EXPECT_EQ(Save(&items).toHex(' '), expected.toHex(' '));
    TSampleItems back;
    Load(&back, expected);
    EXPECT_EQ(back.CollectionName, "Plan");
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(static_cast<TSampleItem*>(back.Items(0))->Caption, "A");

    // An empty schedule as another part of the program writes it.
    TSampleItems none;
    EXPECT_EQ(Save(&none), "TPF0" + Str("TSampleItems") + Str("SampleItems") + Str("items") + Hex("0e000000"));
}

TEST_F(ComponentStreamingTest, ALongStringWrapsAt64Characters)
{
    TLookSettings look;
    look.Note = QString(100, u'x');
    const QByteArray text = Save(&look, true);
    EXPECT_TRUE(text.contains("  Note = \n    '" + QByteArray(64, 'x') + "' +\n    '" + QByteArray(36, 'x') + "'\n"));
    TLookSettings back;
    Load(&back, text);
    EXPECT_EQ(back.Note, look.Note);
}

TEST_F(ComponentStreamingTest, FloatTextReadsBackToTheNearestDouble)
{
    TLookSettings look;
    look.LineSpacing = 1.3;
    const QByteArray text = Save(&look, true);
    EXPECT_TRUE(text.contains("  LineSpacing = 1.300000000000000000\n"));
    TLookSettings back;
    Load(&back, text);
    EXPECT_EQ(back.LineSpacing, 1.3);
}

// Objects stored one after the other, in either form and mixed: each load stops right after
// its own object (after "end" and its line break in the text form), so the next load finds the
// next object.
TEST_F(ComponentStreamingTest, ObjectsBackToBackLoadOneAfterTheOther)
{
    for (const auto& forms : {std::pair{false, false}, std::pair{true, true}, std::pair{true, false}, std::pair{false, true}}) {
        TLookSettings first, second;
        first.LineSpacing = 1.5;
        first.Note = QStringLiteral("first");
        second.LineSpacing = 2.5;
        second.Note = QStringLiteral("second");
        TMemoryStream stream;
        SavePersistentToStream(&first, stream, forms.first);
        const int64_t secondStart = stream.Position();
        SavePersistentToStream(&second, stream, forms.second);
        stream.SetPosition(0);

        TLookSettings a, b;
        LoadPersistentFromStream(&a, stream);
        EXPECT_EQ(stream.Position(), secondStart) << forms.first;
        EXPECT_EQ(ReadPersistentClassName(stream), QStringLiteral("TLookSettings"));
        LoadPersistentFromStream(&b, stream);
        EXPECT_EQ(a.Note, "first");
        EXPECT_EQ(a.LineSpacing, 1.5);
        EXPECT_EQ(b.Note, "second");
        EXPECT_EQ(b.LineSpacing, 2.5);
        EXPECT_EQ(stream.Position(), stream.Size());
    }
}

// A damaged store raises a clean error and loads nothing into the object.
TEST_F(ComponentStreamingTest, DamagedStreamsLoadNothing)
{
    TSample source;
    source.Fill();
    const QByteArray good = Save(&source);
    TSample target;
    const QByteArray before = Save(&target);
    for (int cut = 0; cut < good.size(); ++cut) {
        EXPECT_THROW(Load(&target, good.left(cut)), Exception) << cut;
        ASSERT_EQ(Save(&target), before) << "half-loaded at cut " << cut;
    }
    // A crafted length of 2 GB in the title: refused before anything is allocated.
    QByteArray crafted = good;
    const int title = crafted.indexOf(Str("Title"));
    crafted.replace(title + 6, 2, Hex("14ffffff7f"));
    TAllocationWatch::Reset();
    EXPECT_THROW(Load(&target, crafted), EReadError);
    EXPECT_LT(TAllocationWatch::Largest(), NoHugeAllocation);
    EXPECT_EQ(Save(&target), before);
}

// Truncated and corrupted streams in both forms: every outcome is a load or a clean
// Exception; the sanitizers watch for crashes and the length checks for huge allocations.
TEST_F(ComponentStreamingTest, FuzzedStreamsFailCleanly)
{
    TSample source;
    source.Fill();
    const QByteArray inputs[] = {Save(&source), Save(&source, true), Fixture("fpc-sample.txt")};
    std::mt19937 random(20261214);
    int loads = 0, errors = 0;
    TAllocationWatch::Reset();
    for (const QByteArray& input : inputs) {
        for (int round = 0; round < 1500; ++round) {
            QByteArray damaged = input;
            const int edits = 1 + int(random() % 4);
            for (int e = 0; e < edits; ++e) {
                const int at = int(random() % damaged.size());
                switch (random() % 4) {
                case 0: damaged[at] = char(random()); break;
                case 1: damaged[at] = char(0xFF); break;
                case 2: damaged.truncate(at); break;
                default: damaged.insert(at, char(random() % 24)); break;
                }
                if (damaged.isEmpty())
                    break;
            }
            TSample target;
            try {
                Load(&target, damaged);
                ++loads;
            } catch (const Exception&) {
                ++errors;
            }
        }
    }
    EXPECT_GT(loads, 0);
    EXPECT_GT(errors, 0);
    EXPECT_LT(TAllocationWatch::Largest(), NoHugeAllocation);
}

} // namespace
