// The item model: the registry, the render contract, Edit on a copy, the reference page size.
#include "Presentation/PresentationObjects.h"

#include "Compat/Graphics/Metafile.h"
#include "Core/StructuredSettings.h"
#include "Songs/Song.h"
#include "Units/Bitmap32.h"

#include <gtest/gtest.h>

namespace {

// An item kind whose data is one line of text; it counts its renders.
class TTestItem : public TPresentationObject {
public:
    using inherited = TPresentationObject;
    const TClassInfo* ClassType() const override { return ClassOf<TTestItem>(); }

    QString Text;
    TRenderFlags LastFlags;
    int32_t LastPage = 0;

    void Assign(const TPersistent* source) override
    {
        TPresentationObject::Assign(source);
        if (auto* other = dynamic_cast<const TTestItem*>(source))
            Text = other->Text;
    }
    void LoadFromStream(TStream& stream) override
    {
        // It takes every byte left in the stream as UTF-8 text and reports one page, so a stream
        // not rewound first would lose its leading bytes.
        Text = QString::fromUtf8(stream.ReadBytes(stream.Remaining()));
        FCount = 1;
    }
    void SaveToStream(TStream& stream) override { stream.WriteBytes(Text.toUtf8()); }
    TBitmap32* Render(int32_t w, int32_t h, int32_t pageNr, TRenderFlags flags, TColor) override
    {
        LastFlags = flags;
        LastPage = pageNr;
        return NewRenderBitmap(w, h);
    }
};

// A kind derived from the test item that nobody registers.
class TTestItemChild : public TTestItem {
public:
    using inherited = TTestItem;
    const TClassInfo* ClassType() const override { return ClassOf<TTestItemChild>(); }
};

// An editor that changes the copy it is given and answers what the test asks for.
int32_t GEditorAnswer = 0;
class TTestEditor : public TInterfacedPersistent, public IPresentationEditor {
public:
    using inherited = TInterfacedPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TTestEditor>(); }
    int32_t QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedPersistent::QueryInterface(iid, obj); }
    // Both reference counting methods return -1 without counting.
    int32_t _AddRef() override { return -1; }
    int32_t _Release() override { return -1; }
    int32_t Execute(TPresentationObject* item, int32_t) override
    {
        // The editor changes only the item it is handed, so the caller's item shows the change
        // only if Edit copies it back.
        static_cast<TTestItem*>(item)->Text = QStringLiteral("edited");
        return GEditorAnswer;
    }
};

// A class that is no editor.
class TNotAnEditor : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TNotAnEditor>(); }
};

class PresentationObjectsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The registry and the settings pointer are global, so clearing them here keeps one test's
        // registrations and settings out of the next.
        FreeRegisteredPresentationObjects();
        SetIniSFS(nullptr);
    }
};

} // namespace

TEST_F(PresentationObjectsTest, AStreamOfClassNameAndDataRecreatesTheItem)
{
    auto& registry = RegisteredPresentationObjects();
    registry.RegisterClass(ClassOf<TTestItem>());
    TBytesStream data(QByteArray("Amazing grace"));
    data.SetPosition(5); // the entry rewinds its stream before the item reads it
    // The class name is matched without regard to case: "ttestitem" finds TTestItem here and
    // "TTESTITEM" does below.
    auto item = CreatePresentationObject(QStringLiteral("ttestitem"), data);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ClassName(), QStringLiteral("TTestItem"));
    EXPECT_EQ(static_cast<TTestItem*>(item.get())->Text, QStringLiteral("Amazing grace"));
    EXPECT_EQ(item->Count(), 1);

    // Written back through its stream interface, the same bytes.
    void* persist = nullptr;
    // The item answers for IStreamPersist but not for IPresentationEditor, which the editor class
    // implements instead.
    ASSERT_EQ(item->QueryInterface(IStreamPersist::IID(), &persist), S_OK_RESULT);
    TMemoryStream out;
    static_cast<IStreamPersist*>(persist)->SaveToStream(out);
    EXPECT_EQ(out.Bytes(), QByteArray("Amazing grace"));
    EXPECT_EQ(item->QueryInterface(IPresentationEditor::IID(), &persist), E_NOINTERFACE_RESULT);

    TBytesStream again(QByteArray("x"));
    // A class name the registry does not know yields an empty result, not an exception.
    EXPECT_FALSE(CreatePresentationObject(QStringLiteral("TUnknownItem"), again));
}

TEST_F(PresentationObjectsTest, RegisteringTwiceOrEditorFirstLeavesOneEntry)
{
    auto& registry = RegisteredPresentationObjects();
    // The editor is registered before its item class and the class is registered twice, yet the
    // registry keeps a single entry carrying both.
    registry.RegisterEditor(ClassOf<TTestItem>(), ClassOf<TTestEditor>());
    registry.RegisterClass(ClassOf<TTestItem>());
    registry.RegisterClass(ClassOf<TTestItem>());
    ASSERT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.Items(0)->PresentationObjectClass(), ClassOf<TTestItem>());
    EXPECT_EQ(registry.Items(0)->PresentationObjectClassName(), QStringLiteral("TTestItem"));
    EXPECT_EQ(registry.Items(0)->EditorClass(), ClassOf<TTestEditor>());
    EXPECT_EQ(registry.GetClass(QStringLiteral("TTESTITEM")), ClassOf<TTestItem>());
    // GetClass finds only registered classes, so the unregistered child gives nullptr.
    EXPECT_EQ(registry.GetClass(QStringLiteral("TTestItemChild")), nullptr);

    // An unregistered kind gets the editor of its registered ancestor.
    TTestItemChild child;
    EXPECT_EQ(registry.GetEditorClass(&child), ClassOf<TTestEditor>());
    EXPECT_EQ(registry.Find(ClassOf<TTestItemChild>()), -1);
    // Find by class matches only the exact class, giving -1 for the child, while Find by object
    // reaches the TTestItem entry at index 0.
    EXPECT_EQ(registry.Find(&child), 0);
}

TEST_F(PresentationObjectsTest, EditWorksOnACopy)
{
    TTestItem item;
    item.Text = QStringLiteral("original");
    // With no editor registered Edit returns 2 without touching the item.
    EXPECT_EQ(item.Edit(-1), 2); // no editor registered

    RegisteredPresentationObjects().RegisterEditor(ClassOf<TTestItem>(), ClassOf<TTestEditor>());
    // For the answers 0, 2 and -1 Edit passes the answer back and the item keeps "original"; only
    // answer 1 below copies the edited text into the item.
    for (int32_t answer : {0, 2, -1}) {
        GEditorAnswer = answer;
        EXPECT_EQ(item.Edit(1), answer);
        EXPECT_EQ(item.Text, QStringLiteral("original"));
    }
    GEditorAnswer = 1;
    EXPECT_EQ(item.Edit(-1), 1);
    EXPECT_EQ(item.Text, QStringLiteral("edited"));

    item.Text = QStringLiteral("original");
    // Registering again replaces the editor; a class without IPresentationEditor makes Edit return
    // 0 and leaves the item unchanged.
    RegisteredPresentationObjects().RegisterEditor(ClassOf<TTestItem>(), ClassOf<TNotAnEditor>());
    EXPECT_EQ(item.Edit(-1), 0);
    EXPECT_EQ(item.Text, QStringLiteral("original"));
}

TEST_F(PresentationObjectsTest, RenderContract)
{
    TTestItem item;
    TBitmap32* first = item.Render(64, 48, 1, {}, BGKeyNotSet);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Width(), 64);
    // The second render frees the first bitmap (AddressSanitizer reports a leak or a reuse).
    TBitmap32* second = item.Render(32, 24, 1, {}, BGKeyNotSet);
    // Bitmap32 returns the bitmap of the latest render.
    EXPECT_EQ(item.Bitmap32(), second);
    EXPECT_EQ(second->Height(), 24);

    item.RenderBackgroundBMP(10, 10, TRenderFlags{rf_Stage}, BGKeyNotSet);
    EXPECT_EQ(item.LastPage, 1);
    // The background render asks for page 1 and passes the given rf_Stage flag together with one
    // more bit; the test fixes the exact bits.
    EXPECT_EQ(item.LastFlags.Bits(), 0x10u | 0x20u);
    item.DropBitmaps();
    EXPECT_EQ(item.Bitmap32(), nullptr);

    EXPECT_EQ(TRenderFlags{rf_ColorLayerForAlpha}.Bits(), 0x20000u);
    // The + operator combines two flag sets into one bit mask.
    EXPECT_EQ((TRenderFlags{rf_OutputNDI} + TRenderFlags{rf_Alpha}).Bits(), 0x10040u);
}

TEST_F(PresentationObjectsTest, BaseStreamingRaisesAssertions)
{
    class TPlain : public TTestItem {
    public:
        void LoadFromStream(TStream& s) override { TPresentationObject::LoadFromStream(s); }
    } plain;
    TMemoryStream stream;
    try {
        plain.LoadFromStream(stream);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TPresentationObject.LoadFromStream not implemented"));
    }
    // A missing file raises an Exception rather than returning quietly.
    EXPECT_THROW(plain.LoadFromFile(QStringLiteral("/nonexistent/file.item")), Exception);
}

TEST_F(PresentationObjectsTest, AssignCopiesBitmapAndData)
{
    TTestItem a, b;
    a.Render(8, 8, 1, {}, BGKeyNotSet);
    a.SetSongListID(7);
    a.SetGUID(QStringLiteral("{g}"));
    b.Assign(&a);
    ASSERT_TRUE(b.Bitmap32());
    // Assign gives the target its own bitmap of the same size instead of sharing the source's
    // pointer.
    EXPECT_NE(b.Bitmap32(), a.Bitmap32());
    EXPECT_EQ(b.Bitmap32()->Width(), 8);
    EXPECT_EQ(b.SongListID(), 7);
    EXPECT_EQ(b.GUID(), QStringLiteral("{g}"));
    // Assigning from a null source raises EConvertError.
    EXPECT_THROW(b.Assign(static_cast<const TPersistent*>(nullptr)), EConvertError);
}

TEST_F(PresentationObjectsTest, MetafileSizeAndShadowDepth)
{
    struct {
        int32_t W, H, EW, EH;
    } rows[] = {{1920, 1080, 1365, 768}, {1080, 1920, 1024, 1820}, {800, 0, 768, 1024}, {1024, 768, 1024, 768},
                {1280, 800, 1229, 768}};
    for (const auto& r : rows) {
        TMetafileSize s = GetMetafileSize(r.W, r.H);
        EXPECT_EQ(s.Width, r.EW) << r.W << "x" << r.H;
        EXPECT_EQ(s.Height, r.EH) << r.W << "x" << r.H;
    }
    auto settings = std::make_unique<TIniSFS>(nullptr);
    SetIniSFS(settings.get());
    struct {
        TPresentationAspectRatio Ratio;
        int32_t EW;
    } fixed[] = {{par4_3, 1024}, {par16_9, 1365}, {par16_10, 1228}};
    for (const auto& f : fixed) {
        settings->Presentation()->AspectRatio = f.Ratio;
        EXPECT_EQ(GetMetafileSize(1080, 1920).Width, f.EW);
        EXPECT_EQ(GetMetafileSize(1080, 1920).Height, 768);
    }

    struct {
        int32_t V, Depth;
    } depths[] = {{-10, 1}, {10, 1}, {11, 2}, {36, 2}, {-36, 2}, {37, 3}, {INT32_MIN, 3}};
    for (const auto& d : depths)
        EXPECT_EQ(DefaultShadowDepth(d.V), d.Depth) << d.V;
}

TEST_F(PresentationObjectsTest, CreateMetafileCanvasMakesAPageOfTheReferenceSize)
{
    std::unique_ptr<TMetafile> metafile;
    {
        auto canvas = CreateMetafileCanvas(metafile, 1920, 1080);
        canvas->FillRect2(TRectF{0, 0, 100, 100}, 0xFFFF0000);
    }
    ASSERT_TRUE(metafile);
    // 1920x1080 maps to 1365x768, the same as the first row of the size table.
    EXPECT_EQ(metafile->Width(), 1365);
    EXPECT_EQ(metafile->Height(), 768);
    EXPECT_EQ(metafile->MMWidth(), 1365);
    EXPECT_EQ(metafile->PageCount(), 1);
}

TEST_F(PresentationObjectsTest, ShownLanguagesAreWhatTheSongPageBuilderReads)
{
    // Two languages, at most two visible lines a page: with one language shown the limit counts
    // that language's lines only, so the stanza stays on one page.
    TSong song;
    song.Tags().SetLangCount(2);
    song.SetMaxLinesPerPage(2);
    song.AssignText({QStringLiteral("Line one"), QStringLiteral("Zeile eins"), QStringLiteral("Line two"),
                     QStringLiteral("Zeile zwei")});
    SetShownLanguages(0);
    song.UpdateLang();
    // With all languages shown, four lines at two per page make two pages.
    EXPECT_EQ(song.Pages().Count(), 2);
    SetShownLanguages(1u << 1);
    song.UpdateLang();
    EXPECT_EQ(ShownLanguages(), 2);
    EXPECT_EQ(song.Pages().Count(), 1);
    // The shown languages are global, so they are reset to 0 for later tests.
    SetShownLanguages(0);
}
