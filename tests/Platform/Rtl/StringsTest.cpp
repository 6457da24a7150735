/*
 * Tests the string list: sorted insertion under the duplicate rules and case sensitivity,
 * name=value access, delimited and comma text with quoting, line splitting, ownership of attached
 * objects, Assign, change events and custom ordering. An owning list frees the object of a deleted
 * entry and those left when it is destroyed, but not one replaced through PutObject.
 */
#include "Platform/Rtl/Strings.h"

#include <gtest/gtest.h>

namespace {

// Counts its live instances: lists that own their objects must free each exactly once.
struct TCounted : TObject {
    // Each constructor raises it and each destructor lowers it, so it counts the instances alive
    // at any moment.
    static inline int Live = 0;
    TCounted() { ++Live; }
    ~TCounted() override { --Live; }
};

TEST(StringsTest, SortedListsKeepOrderAndHandleDuplicates)
{
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "banana", "apple"})
        list.Add(QString::fromUtf8(s));
    // Case-insensitive by default: "apple" is a duplicate of "Apple" and is ignored.
    EXPECT_EQ(list.ToStringList(), QStringList({"Apple", "banana", "pear"}));
    // The index of the existing "Apple" comes back and nothing is added.
    EXPECT_EQ(list.Add("APPLE"), 0); // dupIgnore answers the existing index
    EXPECT_EQ(list.IndexOf("BANANA"), 1);
    int index = -1;
    EXPECT_FALSE(list.Find("cherry", index));
    // On a miss, Find still sets the index to where the string would go: after "banana" at 1,
    // before "pear".
    EXPECT_EQ(index, 2);
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.Put(0, "x"), EStringListError);

    list.SetDuplicates(dupError);
    EXPECT_THROW(list.Add("Pear"), EStringListError);
    list.SetDuplicates(dupAccept);
    list.Add("Pear");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_TRUE(list.Find("PEAR", index));
    EXPECT_EQ(index, 2); // the first of the equal strings

    list.SetCaseSensitive(true);
    // After switching to case-sensitive, only the exact spelling is found; the position itself is
    // not checked.
    EXPECT_EQ(list.IndexOf("pear") >= 0, true);
    EXPECT_EQ(list.IndexOf("PEAR"), -1);
}

TEST(StringsTest, UnsortedIndexOfIgnoresCaseUnlessCaseSensitive)
{
    TStringList list;
    list.SetCommaText("b,A,c");
    EXPECT_EQ(list.IndexOf("a"), 1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("a"), -1);
    list.SetSorted(true);
    EXPECT_EQ(list.ToStringList(), QStringList({"A", "b", "c"}));
    EXPECT_THROW(list.Get(3), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
}

TEST(StringsTest, NameValuePairs)
{
    TStringList list;
    list.Add("Width=100");
    list.Add("Title=a=b");
    list.Add("NoPair");
    EXPECT_EQ(list.Values("width"), "100");
    // Everything after the first '=' is the value, so "a=b" stays whole.
    EXPECT_EQ(list.Values("Title"), "a=b");
    EXPECT_EQ(list.Names(1), "Title");
    // An entry without a separator has an empty name and an empty value.
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    list.SetValues("Height", "20");
    EXPECT_EQ(list[3], "Height=20");
    // An empty value removes the entry: 4 entries become 3.
    list.SetValues("Width", "");
    EXPECT_EQ(list.IndexOfName("Width"), -1);
    EXPECT_EQ(list.Count(), 3);
    list.SetNameValueSeparator(u':');
    list.Add("Key:Value");
    EXPECT_EQ(list.Values("key"), "Value");
}

struct TDelimitedCase {
    const char* Text;
    bool Strict;
    QStringList Items;
};

TEST(StringsTest, DelimitedTextParsing)
{
    // In the quoted rows, blanks around the quotes are dropped, a comma inside them is kept and a
    // doubled quote yields one quote. Empty text yields no items at all.
    const TDelimitedCase cases[] = {
        {"a,b,c", false, {"a", "b", "c"}},
        {"a b,c", false, {"a", "b", "c"}},                    // blanks separate when not strict
        {"a b,c", true, {"a b", "c"}},
        {" \"x, y\" , z", false, {"x, y", "z"}},
        {"\"say \"\"hi\"\"\",2", false, {"say \"hi\"", "2"}},
        {"a,", false, {"a", ""}},                             // a trailing delimiter adds an empty item
        {"a,,b", false, {"a", "", "b"}},
        {"\"open", false, {"open"}},                          // an unterminated quote runs to the end
        {"", false, {}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetStrictDelimiter(c.Strict);
        list.SetDelimitedText(QString::fromUtf8(c.Text));
        EXPECT_EQ(list.ToStringList(), c.Items) << c.Text;
    }
}

TEST(StringsTest, CommaTextQuotesWhatNeedsIt)
{
    TStringList list;
    list.AddStrings(QStringList{"plain", "with space", "a,b", "q\"q", ""});
    // Items with a blank, a comma or a quote are quoted with inner quotes doubled; the trailing
    // empty item is written bare.
    EXPECT_EQ(list.CommaText(), "plain,\"with space\",\"a,b\",\"q\"\"q\",");
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(back.ToStringList(), list.ToStringList());

    TStringList single;
    single.Add("");
    // A lone empty item is quoted, since bare empty text reads back as a list with no items.
    EXPECT_EQ(single.CommaText(), "\"\"");

    list.SetDelimiter(u';');
    EXPECT_EQ(list.CommaText(), "plain,\"with space\",\"a,b\",\"q\"\"q\","); // comma text ignores the delimiter
    // With ';' as the delimiter, "a,b" no longer needs quotes, but "with space" still does because
    // blanks separate items.
    EXPECT_EQ(list.DelimitedText(), "plain;\"with space\";a,b;\"q\"\"q\";");
}

TEST(StringsTest, TextSplitsAtEveryLineBreakKind)
{
    TStringList list;
    list.SetText("one\r\ntwo\rthree\nfour\n");
    EXPECT_EQ(list.ToStringList(), QStringList({"one", "two", "three", "four"}));
    // Text ends every line, the last included, with one "\n", and the input's trailing break added
    // no empty line.
    EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n");
    list.SetText("\n\nx");
    EXPECT_EQ(list.ToStringList(), QStringList({"", "", "x"}));
}

TEST(StringsTest, ObjectsAreFreedOnlyWhenOwned)
{
    {
        TStringList owning(true);
        owning.AddObject("a", new TCounted);
        owning.AddObject("b", new TCounted);
        // Deleting the entry frees its object: Live goes from 2 to 1.
        owning.Delete(0);
        EXPECT_EQ(TCounted::Live, 1);
        TObject* old = owning.Objects(0);
        owning.PutObject(0, new TCounted); // replacing leaves the old object to the caller
        EXPECT_EQ(TCounted::Live, 2);
        delete old;
        owning.Add("c");
        // After "c" is added, moving entry 0 to 1 carries its object along to index 1.
        owning.Move(0, 1); // moving keeps the object
        EXPECT_EQ(TCounted::Live, 1);
        EXPECT_NE(owning.Objects(1), nullptr);
    }
    EXPECT_EQ(TCounted::Live, 0);
    TCounted keep;
    {
        TStringList borrowing;
        borrowing.AddObject("k", &keep);
        EXPECT_EQ(borrowing.IndexOfObject(&keep), 0);
    }
    // A list without ownership leaves keep alive: Live is still 1.
    EXPECT_EQ(TCounted::Live, 1);
}

TEST(StringsTest, AssignCopiesStringsObjectsAndSortingRules)
{
    TStringList source;
    source.SetCaseSensitive(true);
    source.SetDuplicates(dupAccept);
    source.SetSorted(true);
    TCounted object;
    source.AddObject("b", &object);
    source.Add("a");
    source.Add("a");
    TStringList copy;
    copy.Add("old");
    copy.Assign(&source);
    // Assign replaces "old" and brings the sorting rules along, so both equal "a" entries survive
    // and "b" keeps its object at index 2.
    EXPECT_EQ(copy.ToStringList(), QStringList({"a", "a", "b"}));
    EXPECT_EQ(copy.Objects(2), &object);
    EXPECT_TRUE(copy.Sorted());
    EXPECT_TRUE(copy.CaseSensitive());
    EXPECT_EQ(copy.Duplicates(), dupAccept);
    EXPECT_TRUE(copy.Equals(source));
    EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(StringsTest, ChangeEventsFireOnceAroundUpdates)
{
    TStringList list;
    int changing = 0, changed = 0;
    list.OnChanging = [&](TObject*) { ++changing; };
    list.OnChange = [&](TObject*) { ++changed; };
    list.Add("a");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
    // Setting three items at once counts as one change, not three.
    list.SetCommaText("x,y,z"); // one update bracket
    EXPECT_EQ(changing, 2);
    EXPECT_EQ(changed, 2);
}

TEST(StringsTest, CustomSortAndMove)
{
    TStringList list;
    list.SetCommaText("10,9,100,1");
    // The comparator returns the numeric difference, giving 1,9,10,100 instead of the text order
    // 1,10,100,9.
    list.CustomSort([](TStringList& l, int i, int j) { return l[i].toInt() - l[j].toInt(); });
    EXPECT_EQ(list.CommaText(), "1,9,10,100");
    // Move takes "1" out of index 0 and reinserts it at 3; Exchange then swaps the two ends.
    list.Move(0, 3);
    EXPECT_EQ(list.CommaText(), "9,10,100,1");
    list.Exchange(0, 3);
    EXPECT_EQ(list.CommaText(), "1,10,100,9");
}

} // namespace
