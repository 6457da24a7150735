// Persistent classes shared by the component-streaming tests. TSample mirrors the Pascal class
// of tests/fpc/StreamCheck.pas property for property, so that both writers can be compared.
#pragma once

#include "Platform/Rtl/SampleKind.h"
#include "Platform/Rtl/Strings.h"
#include "Compat/Graphics/IntegerIdents.h"

// Collection item with two stored properties. TSample's Items collection is created for this
// class, so its Add yields TSampleItem objects.
class TSampleItem : public TCollectionItem {
public:
    using inherited = TCollectionItem;
    const TClassInfo* ClassType() const override { return ClassOf<TSampleItem>(); }
    // Declared defaults match the member initialisers: Value is 0 in both places, and Caption
    // declares none. Keep the two in step when either changes.
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Caption", &TSampleItem::Caption);
        p.Integer("Value", &TSampleItem::Value).Default(0);
    }
    // Copies both fields when the source is another TSampleItem. Any other source is passed to the
    // base class's Assign, which decides what it accepts.
    void Assign(const TPersistent* source) override
    {
        if (auto* other = dynamic_cast<const TSampleItem*>(source)) {
            Caption = other->Caption;
            Value = other->Value;
            return;
        }
        TCollectionItem::Assign(source);
    }
    QString Caption;
    int32_t Value = 0;
};

// Nested persistent that TSample owns and streams under "Font". Its Size default of 10 is the same
// as the initialiser.
class TSampleFont : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TSampleFont>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Name", &TSampleFont::Name);
        p.Integer("Size", &TSampleFont::Size).Default(10);
    }
    QString Name;
    int32_t Size = 10;
};

// Component whose properties cover boolean, integer, 64-bit, enum, set, string, three float widths
// and three kinds of owned sub-object.
class TSample : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TSample>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.Boolean("Flag", &TSample::Flag);
        p.Boolean("Visible", &TSample::Visible).Default(true);
        // Visible defaults to true, Count to 0 and Kind to skSong, each matching its initialiser
        // below.
        p.Integer("Count", &TSample::Count).Default(0);
        p.Int64("Big", &TSample::Big);
        // Kind and Kinds both use SampleKindNames. Kinds is a bit set in which bit n stands for
        // kind n, as the shifts in Fill show.
        p.Enum("Kind", &TSample::Kind, SampleKindNames()).Default(skSong);
        p.Set("Kinds", &TSample::Kinds, SampleKindNames()).Default(0);
        p.String("Title", &TSample::Title);
        p.Float("Width", &TSample::Width);
        // Scale and Precise state their float type, single for the float and extended for the long
        // double. Width is declared without one.
        p.Float("Scale", &TSample::Scale, nullptr, TFloatType::ftSingle);
        p.Float("Precise", &TSample::Precise, nullptr, TFloatType::ftExtended);
        // Object properties go through getter and setter pairs. The getter hands out the owned
        // object, and the setter copies into it with Assign, so the sample keeps ownership and
        // never adopts the pointer it is given.
        p.Object("Font", &TSample::GetFont, &TSample::SetFont);
        p.Object("Items", &TSample::GetItems, &TSample::SetItems);
        p.Object("Lines", &TSample::GetLines, &TSample::SetLines);
    }
    using TComponent::TComponent;

    TSampleFont* GetFont() const { return FFont.get(); }
    void SetFont(TSampleFont* font) { FFont->Assign(font); }
    TCollection* GetItems() const { return FItems.get(); }
    void SetItems(TCollection* items) { FItems->Assign(items); }
    TStringList* GetLines() const { return FLines.get(); }
    void SetLines(TStringList* lines) { FLines->Assign(lines); }
    // The cast is unchecked: it relies on FItems having TSampleItem as its item class and on i
    // being in range.
    TSampleItem* Item(int i) const { return static_cast<TSampleItem*>(FItems->Items(i)); }

    // Fills the values StreamCheck.pas writes.
    void Fill()
    {
        Flag = false;
        Visible = false;
        // 200 and 0 are the values other than default for Count and Kinds, so these properties
        // move off their declared defaults.
        Count = 200;
        // 5000000000 is beyond the 32-bit range, so only the Int64 property can hold it.
        Big = 5000000000;
        Kind = skImage;
        // Sets the bits for skSong and skImage, giving a value that differs from the default 0.
        Kinds = (1u << skSong) | (1u << skImage);
        Title = QStringLiteral("Amazing Grace");
        Width = 1.5;
        Scale = 0.25f;
        Precise = 1.3L;
        FFont->Name = QStringLiteral("Arial");
        FFont->Size = 24;
        // Add creates an item of the collection's item class, TSampleItem, which is why the
        // static_cast holds.
        auto* a = static_cast<TSampleItem*>(FItems->Add());
        a->Caption = QStringLiteral("Verse 1");
        // -128 is negative, and 40000 is beyond the 16-bit range.
        a->Value = -128;
        auto* b = static_cast<TSampleItem*>(FItems->Add());
        b->Caption = QStringLiteral("Chorus");
        b->Value = 40000;
        FLines->Add(QStringLiteral("first line"));
        FLines->Add(QStringLiteral("second"));
    }

    bool Flag = false;
    bool Visible = true;
    int32_t Count = 0;
    int64_t Big = 0;
    TSampleKind Kind = skSong;
    uint32_t Kinds = 0;
    QString Title;
    double Width = 0;
    float Scale = 0;
    long double Precise = 0;

private:
    // Owned sub-objects are created with the sample. The getters therefore never return null, and
    // the setters dereference them without a check.
    std::unique_ptr<TSampleFont> FFont = std::make_unique<TSampleFont>();
    // The item class is fixed here; Add and Item depend on it.
    std::unique_ptr<TCollection> FItems = std::make_unique<TCollection>(ClassOf<TSampleItem>());
    std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
};

// Named integer types and the rest of the settings-style properties.
class TLookSettings : public TPersistent {
public:
    using inherited = TPersistent;
    const TClassInfo* ClassType() const override { return ClassOf<TLookSettings>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        // Named ties each integer property to a type name from IntegerIdents.h. Cursor and Charset
        // also declare defaults that match their initialisers.
        p.Integer("Color", &TLookSettings::Color).Named(ColorTypeName);
        p.Integer("Background", &TLookSettings::Background).Named(AlphaColorTypeName);
        p.Integer("Cursor", &TLookSettings::Cursor).Named(CursorTypeName).Default(0);
        p.Float("LineSpacing", &TLookSettings::LineSpacing);
        p.String("Note", &TLookSettings::Note);
        p.Integer("Charset", &TLookSettings::Charset).Named(FontCharsetTypeName).Default(1);
    }
    uint32_t Color = 0;
    uint32_t Background = 0;
    int32_t Cursor = 0;
    int32_t Charset = 1; // DEFAULT_CHARSET
    double LineSpacing = 0;
    QString Note;
};

// A stored collection class: its own properties, then its items under "items".
class TSampleItems : public TCollection {
public:
    using inherited = TCollection;
    const TClassInfo* ClassType() const override { return ClassOf<TSampleItems>(); }
    // CollectionName is the collection's own stored property, apart from its items.
    static void DeclareProperties(TPropertyList& p) { p.String("CollectionName", &TSampleItems::CollectionName); }
    // The item class is always TSampleItem, so Add on this collection creates sample items.
    TSampleItems() : TCollection(ClassOf<TSampleItem>()) {}
    QString CollectionName;
};
