// Collections that stream themselves, with a plain item class: the bare property list, the
// whole stream in both forms, and loads that fail without touching the collection.
#include "Units/JsCollection.h"

#include "Platform/Rtl/Streams.h"
#include "StreamingSamples.h"

#include <gtest/gtest.h>

namespace {

// The classes are registered before each test, so the loads below can find the classes named in
// the stream.
class JsCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterRtlClasses();
        RegisterStreamingIdents();
        RegisterJsCollectionClasses();
    }
};

// Gives two items with known captions and values, so the loaded copies can be compared by caption.
void Fill(TCollection& items)
{
    auto* a = static_cast<TSampleItem*>(items.Add());
    a->Caption = QStringLiteral("Verse 1");
    a->Value = -128;
    auto* b = static_cast<TSampleItem*>(items.Add());
    b->Caption = QStringLiteral("Chorus");
    b->Value = 40000;
}

// The static_cast assumes each item is a TSampleItem, which holds for every collection these tests
// create.
QStringList Captions(const TCollection& items)
{
    QStringList captions;
    for (int i = 0; i < items.Count(); ++i)
        captions << static_cast<TSampleItem*>(items.Items(i))->Caption;
    return captions;
}

TEST_F(JsCollectionTest, BareListRoundTripsAndKeepsItsName)
{
    TJsCollection items(ClassOf<TSampleItem>());
    items.SetCollectionName(QStringLiteral("Verses"));
    Fill(items);
    TMemoryStream s;
    items.SaveToStream(s);
    // The bytes after the list check that loading stops at the list's end.
    s.WriteBytes("after");
    s.SetPosition(0);
    TJsCollection back(ClassOf<TSampleItem>());
    back.LoadFromStream(s);
    EXPECT_EQ(back.CollectionName(), QStringLiteral("Verses"));
    EXPECT_EQ(Captions(back), QStringList({"Verse 1", "Chorus"}));
    // "after" is 5 bytes, plus the final 0: 6 bytes remain.
    EXPECT_EQ(s.Position(), s.Size() - 6); // the final 0 is left for the caller
}

TEST_F(JsCollectionTest, WholeStreamInBothFormsAndTheFlag)
{
    TmxJsCollection items(ClassOf<TSampleItem>());
    Fill(items);
    TMemoryStream text;
    items.SaveToStream(text);
    EXPECT_TRUE(text.Bytes().startsWith("object mxJsCollection: TmxJsCollection\n  items = <\n    item\n"));
    // Binary switches the next save from the text form to the binary form.
    items.SetBinary(true);
    TMemoryStream binary;
    items.SaveToStream(binary);
    EXPECT_TRUE(binary.Bytes().startsWith("TPF0\x0FTmxJsCollection\x0EmxJsCollection\x05items\x0E"));

    for (TMemoryStream* s : {&text, &binary}) {
        TmxJsCollection back(ClassOf<TSampleItem>());
        s->SetPosition(0);
        back.LoadFromStream(*s);
        // Loading sets the Binary flag from the form it found.
        EXPECT_EQ(back.Binary(), s == &binary);
        EXPECT_EQ(Captions(back), QStringList({"Verse 1", "Chorus"}));
    }
}

TEST_F(JsCollectionTest, DamagedStreamsLeaveTheCollectionAlone)
{
    TmxJsCollection source(ClassOf<TSampleItem>());
    Fill(source);
    source.SetBinary(true);
    TMemoryStream whole;
    source.SaveToStream(whole);
    const QByteArray bytes = whole.Bytes();
    // Every cut of the stream fails with a read error and changes nothing.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        // A fresh collection with its own item, name and flag shows that a failed load changes
        // none of them; cut 0 is the empty stream.
        TmxJsCollection items(ClassOf<TSampleItem>());
        static_cast<TSampleItem*>(items.Add())->Caption = QStringLiteral("kept");
        items.SetCollectionName(QStringLiteral("Mine"));
        TBytesStream s(bytes.left(cut));
        EXPECT_THROW(items.LoadFromStream(s), EReadError) << cut;
        EXPECT_EQ(Captions(items), QStringList{"kept"}) << cut;
        EXPECT_EQ(items.CollectionName(), QStringLiteral("Mine"));
        EXPECT_FALSE(items.Binary());
    }
}

} // namespace
