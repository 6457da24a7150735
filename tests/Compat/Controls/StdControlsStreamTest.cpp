// The published properties of the text controls and the scroll bar, read from the text form of
// a component stream as form resources carry them, and written back.
#include "Compat/Controls/Edits.h"
#include "Compat/Controls/ScrollBars.h"
#include "Compat/Controls/StdCtrls.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Streams.h"

#include <gtest/gtest.h>

namespace {

TEST(StdControlsStreamTest, AGroupBoxWithItsControlsReadsAndWritesBack)
{
    // Registers the control classes so that the reader can create each object in the text by its
    // class name.
    RegisterStdControlClasses();
    const QString text = QStringLiteral(
        "object Box1: TGroupBox\n"
        "  Left = 8\n  Top = 8\n  Width = 300\n  Height = 200\n  Caption = '&Options'\n"
        "  object Label1: TLabel\n"
        "    Left = 10\n    Top = 20\n    Width = 80\n    Height = 30\n    Caption = 'Name:'\n"
        "    Alignment = taRightJustify\n    AutoSize = False\n    Layout = tlCenter\n    WordWrap = True\n"
        "  end\n"
        "  object Edit1: TEdit\n"
        "    Left = 100\n    Top = 20\n    Width = 150\n    Height = 21\n    TabOrder = 0\n    Text = 'abc'\n"
        "    CharCase = ecUpperCase\n    NumbersOnly = True\n    PasswordChar = '#'\n"
        "  end\n"
        "  object Memo1: TMemo\n"
        "    Left = 10\n    Top = 60\n    Width = 185\n    Height = 89\n    TabOrder = 1\n    Text = 'one'\n"
        "    WordWrap = False\n    ScrollBars = ssVertical\n"
        "  end\n"
        "  object ScrollBar1: TScrollBar\n"
        "    Left = 270\n    Top = 20\n    Width = 8\n    Height = 121\n    TabOrder = 2\n    Kind = sbVertical\n"
        "    LargeChange = 10\n    Max = 50\n    Position = 20\n    SmallChange = 2\n"
        "  end\n"
        "  object StaticText1: TStaticText\n"
        "    Left = 10\n    Top = 160\n    Width = 60\n    Height = 17\n    Caption = 'Static'\n    AutoSize = False\n"
        "  end\n"
        "end\n");
    TStringStream in(text);
    TMemoryStream binary;
    // The reader takes only the binary format, so the text form is converted first. The stream is
    // then rewound to 0 so that reading starts at the first object.
    ObjectTextToBinary(in, binary);
    binary.SetPosition(0);
    // The root object's properties are read into this existing box, and the nested objects become
    // its children and its components.
    TGroupBox box;
    {
        // The reader lives in its own scope, so it is gone before any property is checked.
        TReader reader(binary);
        reader.ReadRootComponent(&box);
    }
    // Each nested object is found by name among the box's components. An object of the wrong class
    // gives null from dynamic_cast, and the assertion below catches that.
    auto* label = dynamic_cast<TLabel*>(box.FindComponent(QStringLiteral("Label1")));
    auto* edit = dynamic_cast<TEdit*>(box.FindComponent(QStringLiteral("Edit1")));
    auto* memo = dynamic_cast<TMemo*>(box.FindComponent(QStringLiteral("Memo1")));
    auto* bar = dynamic_cast<TScrollBar*>(box.FindComponent(QStringLiteral("ScrollBar1")));
    ASSERT_TRUE(label && edit && memo && bar);
    EXPECT_EQ(box.Caption(), QStringLiteral("&Options"));
    EXPECT_EQ(label->Parent(), &box);
    EXPECT_EQ(label->Alignment(), TAlignment::taRightJustify);
    EXPECT_FALSE(label->AutoSize());
    EXPECT_EQ(label->Layout(), tlCenter);
    // AutoSize is False in the stream, so the label keeps the width of 80 it was given.
    EXPECT_EQ(label->Width(), 80);
    EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
    EXPECT_EQ(edit->CharCase(), ecUpperCase);
    EXPECT_TRUE(edit->NumbersOnly());
    EXPECT_EQ(edit->PasswordChar(), QChar(u'*'));
    EXPECT_EQ(memo->Text(), QStringLiteral("one"));
    EXPECT_FALSE(memo->WordWrap());
    EXPECT_EQ(memo->ScrollBars(), ssVertical);
    EXPECT_EQ(bar->Kind(), sbVertical);
    EXPECT_EQ(bar->Width(), 8);
    EXPECT_EQ(bar->Height(), 121);
    EXPECT_EQ(bar->Max(), 50);
    EXPECT_EQ(bar->Position(), 20);
    EXPECT_EQ(bar->LargeChange(), 10);
    EXPECT_EQ(bar->SmallChange(), 2);

    // The same box is written back to binary and then converted to text, to check that the values
    // read in come out again in the text form.
    TMemoryStream again;
    {
        TWriter writer(again);
        writer.WriteRootComponent(&box);
    }
    again.SetPosition(0);
    TStringStream out;
    ObjectBinaryToText(again, out);
    const QString written = out.DataString();
    // Each expected line is searched for as a substring, and a failure prints the whole written
    // text.
    for (const char* line : {"PasswordChar = '*'", "Kind = sbVertical", "Layout = tlCenter", "CharCase = ecUpperCase",
                             "ScrollBars = ssVertical", "LargeChange = 10"})
        EXPECT_TRUE(written.contains(QLatin1String(line))) << line << "\n" << written.toStdString();
    EXPECT_FALSE(written.contains(QLatin1String("Increment")));
}

} // namespace
