#include "Core/ShortCuts.h"
#include "Platform/Rtl/Streams.h"
#include "SettingsTestSupport.h"

namespace {

class ShortCutsTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        FileName = AppData + "ShortCuts.ini";
        Logo = Table.New("Logo", "&Logo");
        Logo->SetCategory("&Presentation");
        Logo->ShortCutList.Add(TShortCut(0x7A)); // F11
        Black = Table.New("Black", "Black screen");
        Black->ShortCutList.Add("F9");
        Black->ShortCutList.Add("Ctrl+B");
    }
    QString FileName;
    TKeyboardShortCuts Table;
    TShortCutItem* Logo = nullptr;
    TShortCutItem* Black = nullptr;
};

TEST_F(ShortCutsTest, ListsSkipZerosRepeatsAndNonNumbers)
{
    TShortCutListEx list;
    list.SetAsText("123, abc,, 123 ,0,$1F, \t70000");
    EXPECT_EQ(list.AsText(), "123,31,4464") << "cut to 16 bits";
    list.SetAsText("0x1F");
    EXPECT_EQ(list.AsText(), QString()) << "only \"$\" marks hexadecimal here";
    list.SetAsText(QString::fromUtf8("\u0661\u0662\u0663,\u0967\u0968"));
    EXPECT_EQ(list.AsText(), "123,12") << "digits of other scripts";
    list.SetAsText(QString());
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(ShortCutsTest, UserChangesAndLookup)
{
    EXPECT_EQ(Logo->Caption(), "Logo");
    EXPECT_EQ(Logo->Category(), "Presentation");
    EXPECT_EQ(Table.New("LOGO", "Logo &again"), Logo) << "names without regard to case";
    EXPECT_EQ(Logo->Caption(), "Logo again");

    Logo->UserDeleteShortCut(0x42); // neither default nor added: nothing
    EXPECT_FALSE(Logo->IsCustomized());
    Logo->UserDeleteShortCut(0x7A);
    EXPECT_FALSE(Logo->IsShortCutActive(0x7A));
    Logo->UserAddShortCut(0x7A); // re-adding a default only cancels the removal
    EXPECT_FALSE(Logo->IsCustomized());
    EXPECT_TRUE(Logo->IsShortCutActive(0x7A));

    // A user-added combination of an earlier item wins over a later item's default.
    Logo->UserAddShortCut(0x78); // F9, Black's default
    EXPECT_EQ(Table.FindShortCut(0x78), Logo);
    EXPECT_TRUE(Table.IsUserAddedShortCut(0x78));
    Logo->UserDeleteShortCut(0x78);
    EXPECT_EQ(Table.FindShortCut(0x78), Black);
    Black->UserDeleteShortCut(0x78);
    EXPECT_EQ(Table.FindShortCut(0x78), nullptr);

    Black->UserAddShortCut(0x70);
    TShortCutListEx active;
    Black->GetActiveShortCuts(&active);
    EXPECT_EQ(active.AsText(), "16450,112") << "defaults first, then additions";
    EXPECT_EQ(Black->ActiveShortCuts(), "Ctrl+B\nF1\n");

    Table.Sort(); // by category + caption: "Black screen" before "PresentationLogo again"
    EXPECT_EQ(Table.Items(0), Black);
}

TEST_F(ShortCutsTest, FileRoundTripWithAdditionsAndDeletions)
{
    Logo->UserAddShortCut(0x4C);
    Logo->UserAddShortCut(0x204C);
    Black->UserDeleteShortCut(0x78);
    Table.SaveToFile(FileName);
    EXPECT_EQ(ReadBytes(FileName), "\xEF\xBB\xBFLogo.Added=76,8268\nBlack.Deleted=120\n");
    EXPECT_EQ(ModeOf(FileName), mode_t(0600));

    TKeyboardShortCuts other;
    TShortCutItem* logo = other.New("Logo", "Logo");
    TShortCutItem* black = other.New("Black", "Black");
    black->ShortCutList.Add(0x78);
    other.LoadFromFile(FileName);
    EXPECT_EQ(logo->UserAdded().AsText(), "76,8268");
    EXPECT_EQ(black->UserDeleted().AsText(), "120");
    EXPECT_FALSE(black->IsShortCutActive(0x78));

    // After a reset of every item the file goes.
    Logo->Reset();
    Black->Reset();
    Table.SaveToFile(FileName);
    EXPECT_FALSE(QFile::exists(FileName));
    other.LoadFromFile(FileName);
    EXPECT_FALSE(logo->IsCustomized() || black->IsCustomized());

    // A file that cannot be deleted is an error: the old changes would come back at the next start.
    QDir().mkpath(FileName + "/blocked");
    EXPECT_THROW(Table.SaveToFile(FileName), EFCreateError);
}

TEST_F(ShortCutsTest, ReadsOtherEncodingsAndNamesWithoutCase)
{
    // UTF-16 with a mark, CR LF, an unknown name, a name in other case, damaged parts.
    WriteBytes(FileName, Utf16("logo.added=123,abc,,123,0\r\nUnknown.Added=5\r\nBLACK.DELETED=16450\r\n"));
    Black->UserAddShortCut(0x41); // dropped by loading
    Table.LoadFromFile(FileName);
    EXPECT_EQ(Logo->UserAdded().AsText(), "123");
    EXPECT_EQ(Black->UserDeleted().AsText(), "16450");
    EXPECT_EQ(Black->UserAdded().Count(), 0);

    Table.LoadFromFile(QString::fromUtf8(QV_TEST_DATA) + "/settings/ShortCuts.ini");
    EXPECT_EQ(Logo->UserAdded().AsText(), "76");
    EXPECT_EQ(Black->UserDeleted().AsText(), "120");
}

} // namespace
