/*
 * These tests check the binary object stream writer and reader against a sample persistent class
 * that declares one property of each kind. WriteObject frames its properties with a signature, the
 * class name, an object name and two list ends, and ReadObject consumes the same frame. Most
 * byte-exact, round-trip, numeric-code, error and length tests go through these two helpers.
 * TForgivingReader overrides Error so that property errors are collected and reading goes on.
 * Later tests cover property inheritance and the class registry, then form text converted to
 * binary and read into nested components, with fields and handlers bound by name and the form
 * written back to text.
 */
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/SampleKind.h"
#include "Platform/Rtl/Strings.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

// A short name as the stream stores it: one length byte, then the bytes.
QByteArray Str(const QByteArray& s) { return char(s.size()) + s; }
// Builds a byte string from hex text so that expected streams can be written in the same notation
// the failure messages print.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// One property of every kind the writer knows.
class TValueSample : public TPersistent {
public:
    using inherited = TPersistent;
    // The writer relies on this override; TForgotClassType below, which lacks it, makes writing
    // throw.
    const TClassInfo* ClassType() const override { return ClassOf<TValueSample>(); }
    // The order of declaration is the order in which properties are written, and
    // ExpectedSampleBytes follows it. Default() marks a value that is left out when the property
    // holds it.
    static void DeclareProperties(TPropertyList& p)
    {
        p.Boolean("Flag", &TValueSample::Flag);
        p.Boolean("Visible", &TValueSample::Visible).Default(true);
        // Count is read directly from the member but written through SetCount when the stream is
        // read.
        p.Integer("Count", &TValueSample::Count, &TValueSample::SetCount).Default(0);
        p.Int64("Big", &TValueSample::Big);
        p.Enum("Kind", &TValueSample::Kind, SampleKindNames()).Default(skSong);
        p.Set("Kinds", &TValueSample::Kinds, SampleKindNames()).Default(0);
        p.Char("Letter", &TValueSample::Letter);
        p.String("Title", &TValueSample::Title);
        // NoDefault makes Empty written even when it holds the empty text; without it, the test at
        // defaults shows empty strings are left out.
        p.String("Empty", &TValueSample::Empty).NoDefault();
        p.String("Chinese", &TValueSample::Chinese);
        p.String("Long", &TValueSample::Long);
        p.Float("Width", &TValueSample::Width);
        p.Float("Ratio", &TValueSample::Ratio, nullptr, TFloatType::ftSingle);
        p.Float("Precise", &TValueSample::Precise, nullptr, TFloatType::ftExtended);
        p.Variant("Value", &TValueSample::Value);
        p.Integer("Hidden", &TValueSample::Hidden).Stored(false);
        // Conditional is written only while IsConditionalStored returns true, so it is left out at
        // 5 and written at its starting 0.
        p.Integer("Conditional", &TValueSample::Conditional).Stored(&TValueSample::IsConditionalStored);
        // With only a getter, ReadOnly is never written; it is absent from both expected streams.
        p.Integer("ReadOnly", &TValueSample::GetReadOnly);
    }
    int32_t GetCount() const { return Count; }
    void SetCount(int32_t v) { Count = v; }
    int32_t GetReadOnly() const { return 99; }
    bool IsConditionalStored() const { return Conditional != 5; }

    bool Flag = false;
    bool Visible = true;
    int32_t Count = 0;
    int64_t Big = 0;
    TSampleKind Kind = skSong;
    uint32_t Kinds = 0;
    QChar Letter;
    QString Title, Empty, Chinese, Long;
    double Width = 0;
    float Ratio = 0;
    long double Precise = 0;
    TVariant Value;
    int32_t Hidden = 0;
    int32_t Conditional = 0;
};

QByteArray WriteObject(TPersistent* obj)
{
    TMemoryStream stream;
    {
        TWriter writer(stream);
        writer.WriteSignature();
        // The object name is the class name without its first letter: "TValueSample" becomes
        // "ValueSample".
        writer.WriteStr(obj->ClassName());
        writer.WriteStr(obj->ClassName().mid(1));
        writer.WriteProperties(obj);
        // The two list ends close the property list and the list that follows it;
        // ExpectedSampleBytes ends in the same two end markers.
        writer.WriteListEnd();
        writer.WriteListEnd();
    }
    // The writer's scope has closed before the bytes are taken, so they are read only after the
    // writer is gone.
    return stream.Bytes();
}

// Mirrors WriteObject: the signature and both names are read and discarded, then the properties
// are applied to obj.
void ReadObject(TReader& reader, TPersistent* obj)
{
    reader.ReadSignature();
    reader.ReadStr();
    reader.ReadStr();
    reader.ReadProperties(obj);
    reader.ReadListEnd();
    reader.ReadListEnd();
}

// Sets every property away from its declared default so that each is written. Count 200 does not
// fit in one byte, Big is above 2147483647, Title and Chinese are non-ASCII, and Long has 300
// characters, more than one length byte can hold. Hidden and Conditional are set to show that they
// are still left out.
TValueSample* FilledSample(TValueSample* s)
{
    s->Flag = false;
    s->Visible = false;
    s->Count = 200;
    s->Big = 5000000000;
    s->Kind = skImage;
    s->Kinds = (1u << skSong) | (1u << skImage);
    s->Letter = u'x';
    s->Title = QStringLiteral("Grüße");
    s->Chinese = QStringLiteral("中文");
    s->Long = QString(300, u'a');
    s->Width = 1.5;
    s->Ratio = 0.25f;
    s->Precise = 1.3L;
    s->Value = int32_t(7);
    s->Hidden = 3;
    s->Conditional = 5;
    return s;
}

// The bytes the writing rules give for FilledSample, assembled from the format's tables.
QByteArray ExpectedSampleBytes()
{
    // Each block is a property name followed by its value bytes, in declaration order, after the
    // signature and the two names.
    QByteArray e = "TPF0" + Str("TValueSample") + Str("ValueSample");
    e += Str("Flag") + Hex("08");                           // Boolean without default: always
    e += Str("Visible") + Hex("08");                        // differs from its default True
    e += Str("Count") + Hex("03c800");                      // 200 needs int16
    e += Str("Big") + Hex("1300f2052a01000000");            // int64
    e += Str("Kind") + Hex("07") + Str("skImage");
    e += Str("Kinds") + Hex("0b") + Str("skSong") + Str("skImage") + Hex("00");
    e += Str("Letter") + Hex("06") + Str("x");
    e += Str("Title") + Hex("1407000000") + QByteArray("Gr\xc3\xbc\xc3\x9f" "e");
    e += Str("Empty") + Hex("1200000000");                  // no default: the empty text as UTF-16
    e += Str("Chinese") + Hex("12020000002d4e8765");        // UTF-8 is not shorter
    e += Str("Long") + Hex("0c2c010000") + QByteArray(300, 'a');
    e += Str("Width") + Hex("0500000000000000c0ff3f");
    e += Str("Ratio") + Hex("050000000000000080fd3f");
    e += Str("Precise") + Hex("0566666666666666a6ff3f");  // 1.3 in 80 bits, as Free Pascal writes it
    e += Str("Value") + Hex("0207");
    // Hidden (stored false), Conditional (stored-condition false) and ReadOnly are left out.
    e += Hex("0000");
    return e;
}

TEST(FilerTest, WriterFollowsEveryRuleByteForByte)
{
    TValueSample sample;
    const QByteArray bytes = WriteObject(FilledSample(&sample));
    const QByteArray expected = ExpectedSampleBytes();
    // Comparing hex with spaces makes a mismatch show up as the exact differing byte.
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    TValueSample defaults; // at their defaults only what has none declared remains (and the no-default text)
    // With no value changed, Flag, Big, Letter, Value and Conditional are written because none
    // declares a default, and Empty because of NoDefault. Empty strings and zero floats are left
    // out, and Visible, Count, Kind and Kinds equal their declared defaults.
    EXPECT_EQ(WriteObject(&defaults), "TPF0" + Str("TValueSample") + Str("ValueSample") + Str("Flag") + Hex("08") +
                                          Str("Big") + Hex("0200") + Str("Letter") + Hex("060100") +
                                          Str("Empty") + Hex("1200000000") + Str("Value") + Hex("0d") +
                                          Str("Conditional") + Hex("0200") + Hex("0000"));
}

TEST(FilerTest, SetBitsWithoutAMemberNameAreLeftOut)
{
    // An empty name ends a set: writing one for a stray bit would cut the set short and make
    // the rest of the stream unreadable.
    TValueSample sample;
    // Bit 7 has no name in the kind list, while skBible has one.
    sample.Kinds = (1u << skBible) | (1u << 7);
    sample.Title = QStringLiteral("after the set");
    const QByteArray bytes = WriteObject(&sample);
    // Only skBible is written before the set's end, and Letter follows straight after it.
    EXPECT_TRUE(bytes.contains(Str("Kinds") + Hex("0b") + Str("skBible") + Hex("00") + Str("Letter")));
    TBytesStream stream(bytes);
    TReader reader(stream);
    TValueSample back;
    ReadObject(reader, &back);
    EXPECT_EQ(back.Kinds, 1u << skBible);
    // Title comes after the set in the stream, so reading it back intact shows the set ended where
    // it should.
    EXPECT_EQ(back.Title, sample.Title);
}

TEST(FilerTest, IntegersTakeTheSmallestCode)
{
    const struct {
        int64_t Value;
        const char* Bytes;
    } cases[] = {
        {0, "0200"}, {127, "027f"}, {-128, "0280"}, {128, "038000"}, {200, "03c800"}, {-129, "037fff"},
        {32767, "03ff7f"}, {40000, "04409c0000"}, {-2147483648LL, "0400000080"}, {2147483648LL, "130000008000000000"},
    };
    // Each value must use the smallest code that holds it: -128..127 fit in one byte, 128 and -129
    // need two, 40000 and -2147483648 need four, and 2147483648 needs eight.
    for (const auto& c : cases) {
        TMemoryStream stream;
        {
            TWriter writer(stream);
            writer.WriteInteger(c.Value);
        }
        EXPECT_EQ(stream.Bytes().toHex(), QByteArray(c.Bytes)) << c.Value;
        stream.SetPosition(0);
        TReader reader(stream);
        // The same reader call accepts every width, so ReadInt64 widens whatever code it finds.
        EXPECT_EQ(reader.ReadInt64(), c.Value);
    }
}

TEST(FilerTest, ExtendedConversionIsBitExact)
{
    const struct {
        long double Value;
        const char* Bytes;
    } cases[] = {
        {0.0L, "00000000000000000000"},
        {-0.0L, "00000000000000000080"},
        {1.0L, "0000000000000080ff3f"},
        {-2.5L, "00000000000000a000c0"},
        {1.3L, "66666666666666a6ff3f"},
        {0.1, "00d0ccccccccccccfb3f"}, // the double 0.1 widened
        {std::numeric_limits<long double>::infinity(), "0000000000000080ff7f"},
        {std::numeric_limits<long double>::denorm_min(), "01000000000000000000"},
    };
    for (const auto& c : cases) {
        uint8_t bytes[10];
        LongDoubleToExtended(c.Value, bytes);
        const QByteArray expected = QByteArray::fromHex(c.Bytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 10).toHex(), expected.toHex()) << double(c.Value);
        const long double back = ExtendedToLongDouble(reinterpret_cast<const uint8_t*>(expected.constData()));
        // Comparing ten raw bytes of the long double assumes it holds the 80-bit extended format
        // in those bytes on the platform that runs the test.
        EXPECT_EQ(std::memcmp(&back, &c.Value, 10), 0) << double(c.Value);
    }
    // NaN payloads are not compared byte for byte; only that the value stays a NaN is checked.
    uint8_t nan[10];
    LongDoubleToExtended(std::numeric_limits<long double>::quiet_NaN(), nan);
    EXPECT_TRUE(std::isnan(ExtendedToLongDouble(nan)));
}

// An object whose Error hook skips failed properties, as the program's reader does.
class TForgivingReader : public TReader {
public:
    using TReader::TReader;
    // Returning true tells the reader to skip the failed property and go on; each message is kept
    // for checking.
    bool Error(const QString& message) override
    {
        Errors.append(message);
        return true;
    }
    QStringList Errors;
};

TEST(FilerTest, ReaderRoundTripsAndAcceptsEveryNumericCode)
{
    TValueSample written;
    TMemoryStream stream;
    stream.WriteBytes(WriteObject(FilledSample(&written)));
    stream.SetPosition(0);
    TValueSample read;
    {
        TReader reader(stream);
        ReadObject(reader, &read);
    }
    // The reader stops exactly at the end, so it consumed every byte the writer produced.
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(read.Count, 200);
    EXPECT_EQ(read.Big, 5000000000);
    EXPECT_EQ(read.Kind, skImage);
    EXPECT_EQ(read.Kinds, written.Kinds);
    EXPECT_EQ(read.Letter, u'x');
    EXPECT_EQ(read.Title, written.Title);
    EXPECT_EQ(read.Chinese, written.Chinese);
    EXPECT_EQ(read.Long, written.Long);
    // Exact equality: 1.3L must survive the extended round trip bit for bit.
    EXPECT_EQ(read.Precise, 1.3L);
    EXPECT_EQ(read.Value, TVariant(int32_t(7)));
    EXPECT_FALSE(read.Visible);

    // Float properties take single (15), currency (16), date (17), double (21) and integers.
    const struct {
        const char* Bytes;
        double Expected;
    } floats[] = {
        {"0f0000c03f", 1.5}, {"10b888000000000000", 3.5}, {"110000000000000e40", 3.75},
        {"15000000000000f83f", 1.5}, {"0209", 9.0},
    };
    for (const auto& f : floats) {
        // A minimal stream: class name "T", an empty object name and only Width, so each float
        // code is read into a double property.
        TBytesStream s("TPF0" + Str("T") + Str("") + Str("Width") + Hex(f.Bytes) + Hex("0000"));
        TValueSample target;
        TReader reader(s);
        ReadObject(reader, &target);
        EXPECT_EQ(target.Width, f.Expected) << f.Bytes;
    }
}

TEST(FilerTest, PropertyErrorsAreSkippedOnlyWhenTheReaderSaysSo)
{
    // An unknown property, a value of the wrong kind and an unknown enumeration name, between
    // two good ones.
    const QByteArray bytes = "TPF0" + Str("TValueSample") + Str("ValueSample") + Str("Count") + Hex("0205") +
                             Str("Gone") + Hex("01020306") + Str("abc") + Hex("00") + Str("Kind") + Hex("0209") +
                             Str("Kinds") + Hex("0b") + Str("skNope") + Hex("00") + Str("Title") + Hex("06") +
                             Str("ok") + Hex("0000");
    {
        TBytesStream s(bytes);
        TValueSample target;
        TReader strict(s);
        EXPECT_THROW(ReadObject(strict, &target), EReadError);
        // The strict reader throws on the first bad property, but Count, read before it, has
        // already been set to 5: properties are applied as they are read.
        EXPECT_EQ(target.Count, 5);
    }
    TBytesStream s(bytes);
    TValueSample target;
    target.Kind = skBible;
    TForgivingReader reader(s);
    ReadObject(reader, &target);
    EXPECT_EQ(target.Count, 5);
    EXPECT_EQ(target.Title, "ok");
    EXPECT_EQ(target.Kind, skBible); // keeps its previous value
    // Gone is skipped as a whole value, so reading resumes at Kind. The two "Invalid property
    // value" messages come from the integer given for the enumeration Kind and from skNope in
    // Kinds.
    EXPECT_EQ(reader.Errors,
              QStringList({"Property Gone does not exist", "Invalid property value", "Invalid property value"}));
}

TEST(FilerTest, LengthsAreCheckedBeforeAllocating)
{
    const QByteArray cases[] = {
        "TPF0" + Str("T") + Str("") + Str("Title") + Hex("14ffffff7f") + "abc",    // 2 GB UTF-8 string
        "TPF0" + Str("T") + Str("") + Str("Title") + Hex("12ffffff3f") + "ab",     // 1 G UTF-16 units
        "TPF0" + Str("T") + Str("") + Str("Title") + Hex("14ffffffff"),            // negative length
        "TPF0" + Str("T") + Str("") + Str("Title") + Hex("06ff") + "short",        // short string past the end
        "TPF0" + Str("T") + Str("") + Str("Title") + Hex("16"),                    // unknown value code
        "TPF0" + Str("T") + Str("") + Str("Count") + Hex("0201"),                  // no end markers
    };
    for (const QByteArray& bytes : cases) {
        TBytesStream s(bytes);
        TValueSample target;
        TForgivingReader reader(s);
        // These failures concern the stream itself, not a single property, so they throw even
        // through a reader that forgives property errors.
        EXPECT_THROW(ReadObject(reader, &target), EReadError) << bytes.toHex().constData();
    }
    // Deep nesting ends with an error, not a stack overflow.
    TBytesStream deep("TPF0" + Str("T") + Str("") + Str("Value") + QByteArray(100000, '\x01'));
    TValueSample target;
    TForgivingReader reader(deep);
    EXPECT_THROW(ReadObject(reader, &target), EReadError);
}

// --- class registry and declarations --------------------------------------------------------

class TDerivedSample : public TValueSample {
public:
    using inherited = TValueSample;
    const TClassInfo* ClassType() const override { return ClassOf<TDerivedSample>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Extra", &TDerivedSample::Extra);
        // Redeclaring Count replaces the ancestor's entry and changes its default; it does not add
        // a new one.
        p.Integer("Count", &TValueSample::Count).Default(200); // redeclared with another default
    }
    QString Extra;
};

// Lacks a ClassType override, so writing it throws EAssertionFailed.
class TForgotClassType : public TValueSample {
public:
    using inherited = TValueSample;
};

class TForgotInherited : public TDerivedSample { // sees TDerivedSample's `inherited`
public:
    const TClassInfo* ClassType() const override { return ClassOf<TForgotInherited>(); }
};

TEST(FilerTest, DeclarationsFollowAncestorsAndRegistryFindsByName)
{
    const TClassInfo* c = ClassOf<TDerivedSample>();
    EXPECT_EQ(c->ClassName(), "TDerivedSample");
    EXPECT_EQ(c->Parent(), ClassOf<TValueSample>());
    const auto& props = c->Properties();
    // Only Extra is added; the redeclared Count takes the place of the inherited one.
    ASSERT_EQ(props.size(), ClassOf<TValueSample>()->Properties().size() + 1);
    EXPECT_EQ(props[2].Name, "Count"); // keeps its ancestor's place
    EXPECT_EQ(props[2].Default, 200);
    EXPECT_EQ(props.back().Name, "Extra");
    // FindProperty matches names regardless of case.
    EXPECT_EQ(c->FindProperty("extra"), &props.back());

    // RegisterRtlClasses puts the library's own classes into the registry, which the TStringList
    // lookup below depends on.
    RegisterRtlClasses();
    RegisterClass<TDerivedSample>();
    // FindClass also matches regardless of case and returns the same class record that ClassOf
    // gives.
    EXPECT_EQ(FindClass("tderivedsample"), c);
    EXPECT_THROW(FindClass("TNoSuchClass"), EClassNotFound);
    std::unique_ptr<TObject> created(c->CreateInstance());
    EXPECT_TRUE(created->InheritsFrom(ClassOf<TPersistent>()));
    EXPECT_THROW(ClassOf<TStrings>()->CreateInstance(), EInvalidOperation); // abstract
    EXPECT_EQ(FindClass("TStringList")->ClassName(), "TStringList");

    TForgotClassType forgot;
    EXPECT_THROW(WriteObject(&forgot), EAssertionFailed);
    // The class record is rejected when it is built, because the parent named by inherited is
    // TValueSample while the real parent is TDerivedSample.
    EXPECT_THROW(ClassOf<TForgotInherited>(), EAssertionFailed);
}

// --- components and form resources ----------------------------------------------------------

class TTestControl : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TTestControl>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Caption", &TTestControl::FCaption);
        p.Method("OnClick", &TTestControl::OnClick);
    }
    using TComponent::TComponent;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return FParent; }
    void SetParentComponent(TComponent* parent) override { FParent = parent; }
    // Children are found by scanning the root's owned components for those whose parent is this
    // control, so they are listed in the owner's order.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override
    {
        for (int i = 0; i < root->ComponentCount(); ++i)
            if (root->Components(i)->GetParentComponent() == this)
                proc(root->Components(i));
    }
    // Counts calls so the form test can check that Loaded runs exactly once per component after
    // reading.
    void Loaded() override
    {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    QString FCaption;
    TComponent* FParent = nullptr;
    std::function<void(TObject*)> OnClick;
    int LoadedCalls = 0;
};

class TTestButton : public TTestControl {
public:
    using inherited = TTestControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTestButton>(); }
    using TTestControl::TTestControl;
};

class TTestForm : public TTestControl {
public:
    using inherited = TTestControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTestForm>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        // Field binds the component named OkButton in the stream to this member.
        p.Field("OkButton", &TTestForm::OkButton);
        // Handler makes the name OkButtonClick resolvable, so "OnClick = OkButtonClick" becomes a
        // call to this method on the form.
        p.Handler("OkButtonClick", &TTestForm::OkButtonClick);
        // Default names a component, which is set through SetDefaultButton once every child
        // exists.
        p.Object("Default", &TTestForm::DefaultButton, &TTestForm::SetDefaultButton);
    }
    using TTestControl::TTestControl;
    // The form is the root, so it reports no parent.
    bool HasParent() const override { return false; }
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override
    {
        // Passing this as the root lists the form's own components whose parent is the form, which
        // here is Panel1 only.
        TTestControl::GetChildren(proc, this);
    }
    void OkButtonClick(TObject* sender) { LastSender = sender; }
    void SetDefaultButton(TTestButton* b) { DefaultButton = b; }
    TTestButton* OkButton = nullptr;
    TTestButton* DefaultButton = nullptr;
    TObject* LastSender = nullptr;
};

// Panel1 is parented to the form and OkButton to Panel1, but both are owned by the form. Tag is
// not declared by these classes, so it is read through TComponent's properties.
const char* const FormText = "object MainForm: TTestForm\n"
                             "  Caption = 'Main'\n"
                             "  Default = OkButton\n"
                             "  object Panel1: TTestControl\n"
                             "    Caption = 'Panel'\n"
                             "    object OkButton: TTestButton\n"
                             "      Tag = 3\n"
                             "      Caption = 'OK'\n"
                             "      OnClick = OkButtonClick\n"
                             "    end\n"
                             "  end\n"
                             "end\n";

TEST(FilerTest, FormResourcesReadNestedChildrenAndBindByName)
{
    RegisterClass<TTestControl>();
    RegisterClass<TTestButton>();
    RegisterClass<TTestForm>();
    TStringStream text(QString::fromUtf8(FormText));
    TMemoryStream binary;
    // The text form is converted to the binary stream before reading; the reader only takes
    // binary.
    ObjectTextToBinary(text, binary);
    binary.SetPosition(0);

    TTestForm form;
    {
        TReader reader(binary);
        // The stream is read into a form that already exists, so its name, fields and children
        // come from the stream.
        reader.ReadRootComponent(&form);
    }
    EXPECT_EQ(form.Name(), "MainForm");
    EXPECT_EQ(form.FCaption, "Main");
    ASSERT_NE(form.OkButton, nullptr);
    auto* panel = dynamic_cast<TTestControl*>(form.FindComponent("Panel1"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(form.OkButton->Owner(), &form);
    EXPECT_EQ(form.OkButton->GetParentComponent(), panel);
    EXPECT_EQ(form.OkButton->FCaption, "OK");
    EXPECT_EQ(form.OkButton->Tag(), 3);
    EXPECT_EQ(form.DefaultButton, form.OkButton); // a reference resolved after every child exists
    EXPECT_EQ(form.OkButton->LoadedCalls, 1);
    EXPECT_FALSE(form.OkButton->ComponentState() & csLoading);
    ASSERT_TRUE(form.OkButton->OnClick);
    form.OkButton->OnClick(form.OkButton);
    EXPECT_EQ(form.LastSender, form.OkButton);

    // Written back, the form gives the same text.
    TMemoryStream again;
    {
        TWriter writer(again);
        writer.WriteRootComponent(&form);
    }
    again.SetPosition(0);
    TStringStream out;
    ObjectBinaryToText(again, out);
    // The round trip must reproduce the text exactly, including indentation, property order and
    // nesting.
    EXPECT_EQ(out.DataString(), QString::fromUtf8(FormText));

    // The owner frees the children; a freed child leaves its owner's list.
    delete panel;
    EXPECT_EQ(form.ComponentCount(), 1);
}

TEST(FilerTest, FormErrorsNameTheProblem)
{
    TTestForm form;
    TStringStream text("object F: TTestForm\n  object X: TUnknownThing\n  end\nend\n");
    TMemoryStream binary;
    ObjectTextToBinary(text, binary);
    binary.SetPosition(0);
    TReader reader(binary);
    try {
        reader.ReadRootComponent(&form);
        // Reaching this line means the unknown class was accepted, which the test treats as a
        // failure.
        FAIL() << "no error";
    } catch (const EClassNotFound& e) {
        // The message must name the missing class.
        EXPECT_EQ(e.Message(), "Class TUnknownThing not found");
    }
}

} // namespace
