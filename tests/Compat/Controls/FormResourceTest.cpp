// Form resources: a form read from its embedded text resource builds the same tree as the form
// built in code; Free Pascal's Classes unit accepts every form resource and our reader reads its
// binary form into the same tree; damaged resources are refused naming resource, line and object.
#include "Compat/Controls/Forms.h"

#include "Compat/Graphics/IntegerIdents.h"
#include "Platform/Rtl/Filer.h"
#include "Platform/Rtl/ObjectText.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/Resources.h"
#include "fpc/StreamCheckProgram.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Published bounds and caption of the test controls (the controls of the program publish theirs).
template <class T> void DeclareControlProperties(TPropertyList& p)
{
    // The five properties are bound to TVclControl's accessors, so panel, button and label all
    // publish the same names. A resource that sets any other property on them is refused as not
    // existing, as the Colour case below expects.
    p.Integer("Left", &TVclControl::Left, &TVclControl::SetLeft);
    p.Integer("Top", &TVclControl::Top, &TVclControl::SetTop);
    p.Integer("Width", &TVclControl::Width, &TVclControl::SetWidth);
    p.Integer("Height", &TVclControl::Height, &TVclControl::SetHeight);
    p.String("Caption", &TVclControl::Caption, &TVclControl::SetCaption);
}

// TTestPanel converts to TWinControl*, which lets BuildInCode use it as the parent of the label,
// the buttons and Panel3.
class TTestPanel : public TCustomControl {
public:
    using inherited = TCustomControl;
    // ClassType returns this class's own info rather than the base class's. That is the class name
    // DescribeTree prints and the resource must name.
    const TClassInfo* ClassType() const override { return ClassOf<TTestPanel>(); }
    static void DeclareProperties(TPropertyList& p) { DeclareControlProperties<TTestPanel>(p); }
    explicit TTestPanel(TComponent* owner = nullptr) : TCustomControl(owner) {}
};

class TTestButton : public TWinControl {
public:
    using inherited = TWinControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTestButton>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        DeclareControlProperties<TTestButton>(p);
        // OnClick is published as a method property bound to OnButtonClick. The test below checks
        // that the form remembers the handler name ButtonClick for it. The damaged-resource case
        // expects an undeclared name to be refused.
        p.Method("OnClick", &TTestButton::OnButtonClick);
    }
    explicit TTestButton(TComponent* owner = nullptr) : TWinControl(owner) {}
    std::function<void(TObject*)> OnButtonClick;
};

class TTestLabel : public TGraphicControl {
public:
    using inherited = TGraphicControl;
    const TClassInfo* ClassType() const override { return ClassOf<TTestLabel>(); }
    static void DeclareProperties(TPropertyList& p) { DeclareControlProperties<TTestLabel>(p); }
    explicit TTestLabel(TComponent* owner = nullptr) : TGraphicControl(owner) {}
};

// This forward declaration lets TTestAction hold a pointer to its list before the list's members
// are declared.
class TTestActionList;

// An action of the test: a caption, shortcuts and a handler, kept in an action list.
class TTestAction : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TTestAction>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        p.String("Caption", &TTestAction::Caption);
        // ShortCut declares a default of 0, the same value as the field's initializer.
        p.Integer("ShortCut", &TTestAction::ShortCut).Default(0);
        // SecondaryShortCuts is an object property read through Secondary. SetSecondary copies the
        // given list into the owned one and never takes the pointer.
        p.Object("SecondaryShortCuts", &TTestAction::Secondary, &TTestAction::SetSecondary);
        p.Method("OnExecute", &TTestAction::OnExecute);
    }
    explicit TTestAction(TComponent* owner = nullptr) : TComponent(owner) {}
    ~TTestAction() override;
    // HasParent and the parent-component pair make the action list, not the form, the action's
    // parent. DescribeTree prints it as "parent ActionList1".
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;
    TStringList* Secondary() const { return FSecondary.get(); }
    // Assign copies the strings into FSecondary, which the action owns and frees with itself.
    void SetSecondary(TStringList* v) { FSecondary->Assign(v); }

    QString Caption;
    int32_t ShortCut = 0;
    std::function<void(TObject*)> OnExecute;
    // ActionList is set by SetParentComponent, and the destructor uses it to take the action back
    // out of the list.
    TTestActionList* ActionList = nullptr;

private:
    // FSecondary is created with the action, so Secondary never returns null and DescribeTree can
    // read it unchecked.
    std::unique_ptr<TStringList> FSecondary = std::make_unique<TStringList>();
};

class TTestActionList : public TComponent {
public:
    using inherited = TComponent;
    const TClassInfo* ClassType() const override { return ClassOf<TTestActionList>(); }
    explicit TTestActionList(TComponent* owner = nullptr) : TComponent(owner) {}
    // The writer finds the actions through their list, as the reader puts them there.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    // Actions holds pointers it does not own; the actions belong to their owner component, and
    // each one removes itself on destruction.
    std::vector<TTestAction*> Actions;
};

TTestAction::~TTestAction()
{
    // Without this erase, an action destroyed before its list would stay in Actions, and
    // GetChildren would later call through a dangling pointer.
    if (ActionList)
        std::erase(ActionList->Actions, this);
}
void TTestActionList::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root)
{
    // Only actions owned by root are reported, so writing root lists its own actions and none
    // owned by another component.
    for (TTestAction* a : Actions)
        if (a->Owner() == root)
            proc(a);
}
TComponent* TTestAction::GetParentComponent() const { return ActionList; }
// A parent that is not a TTestActionList is ignored and leaves ActionList as it was.
void TTestAction::SetParentComponent(TComponent* parent)
{
    if (auto* list = dynamic_cast<TTestActionList*>(parent)) {
        ActionList = list;
        list->Actions.push_back(this);
    }
}

// TFormResourceTestForm is the form the test resource describes. Its fields and handlers are
// declared so a reader can bind components to members by name and handler names in the text to
// member functions.
class TFormResourceTestForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TFormResourceTestForm>(); }
    static void DeclareProperties(TPropertyList& p)
    {
        // Components with no field here, such as Panel2, Panel3 or Button2, are still created and
        // owned by the form. Only these names are bound to members.
        p.Field("ActionList1", &TFormResourceTestForm::ActionList1);
        p.Field("ActionSave", &TFormResourceTestForm::ActionSave);
        p.Field("Panel1", &TFormResourceTestForm::Panel1);
        p.Field("Button1", &TFormResourceTestForm::Button1);
        p.Field("Label1", &TFormResourceTestForm::Label1);
        // Handlers are found by these names; a resource naming one that is not declared here is
        // refused, as in the NoSuchHandler case.
        p.Handler("FormCreate", &TFormResourceTestForm::FormCreate);
        p.Handler("ButtonClick", &TFormResourceTestForm::ButtonClick);
        p.Handler("SaveExecute", &TFormResourceTestForm::SaveExecute);
        p.Handler("CloseExecute", &TFormResourceTestForm::CloseExecute);
    }
    explicit TFormResourceTestForm(TComponent* owner = nullptr) : TForm(owner) {}

    void FormCreate(TObject*) { Log << QStringLiteral("create"); }
    // The sender's name tells Button1 from Button2, since both buttons share this handler.
    void ButtonClick(TObject* sender) { Log << QStringLiteral("click ") + static_cast<TComponent*>(sender)->Name(); }
    void SaveExecute(TObject*) { Log << QStringLiteral("save"); }
    void CloseExecute(TObject*) { Log << QStringLiteral("close"); }

    TTestActionList* ActionList1 = nullptr;
    TTestAction* ActionSave = nullptr;
    TTestPanel* Panel1 = nullptr;
    TTestButton* Button1 = nullptr;
    TTestLabel* Label1 = nullptr;
    // Every handler appends to Log, and DescribeTree clears and reads it for each component in
    // turn.
    QStringList Log;
};

// One line per component of the form, in creation order: name, class, owner, parent, bounds,
// caption and what its handlers do when called.
QStringList DescribeTree(TFormResourceTestForm& form)
{
    QStringList out;
    // The colour is printed in hex, and the whole line must match character for character between
    // the two trees.
    out << QStringLiteral("%1: %2 %3,%4,%5,%6 '%7' color %8 keypreview %9 ppi %10")
               .arg(form.Name(), form.ClassName())
               .arg(form.Left())
               .arg(form.Top())
               .arg(form.Width())
               .arg(form.Height())
               .arg(form.Caption())
               .arg(form.Color(), 0, 16)
               .arg(form.KeyPreview())
               .arg(form.PixelsPerInch());
    // The lines are compared as one string, so a tree read from a resource matches BuildInCode
    // only if its components come out in the same order as BuildInCode creates them.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* c = form.Components(i);
        // Owner() is dereferenced without a check; every entry of Components belongs to the form,
        // so it is never null here. The %4 slot stays open and is filled on the next line.
        QString line = QStringLiteral("%1: %2 owner %3 parent %4").arg(c->Name(), c->ClassName(), c->Owner()->Name());
        TComponent* parent = c->GetParentComponent();
        // The slot gets "-" when GetParentComponent returns null.
        line = line.arg(parent ? parent->Name() : QStringLiteral("-"));
        if (auto* v = dynamic_cast<TVclControl*>(c))
            line += QStringLiteral(" %1,%2,%3,%4 '%5'").arg(v->Left()).arg(v->Top()).arg(v->Width()).arg(v->Height()).arg(v->Caption());
        // Log is cleared before each component, so the arrow part holds only what this component's
        // handlers logged. For example, Button1 gives " -> click Button1".
        form.Log.clear();
        // Calling the handler checks what it is bound to, not just that it is set; a handler bound
        // to another method would log different text.
        if (auto* b = dynamic_cast<TTestButton*>(c); b && b->OnButtonClick)
            b->OnButtonClick(b);
        if (auto* a = dynamic_cast<TTestAction*>(c)) {
            // The secondary list's text is trimmed so trailing whitespace or line breaks in Text
            // stay out of the comparison. For ActionSave this gives "[Ctrl+Shift+S]".
            line += QStringLiteral(" '%1' %2 [%3]").arg(a->Caption).arg(a->ShortCut).arg(a->Secondary()->Text().trimmed());
            if (a->OnExecute)
                a->OnExecute(a);
        }
        if (!form.Log.isEmpty())
            line += QStringLiteral(" -> ") + form.Log.join(u',');
        out << line;
    }
    return out;
}

// The same form as the test resource, built in code.
TFormResourceTestForm* BuildInCode()
{
    // CreateNew reads no resource, so the tree built below is the form's only content.
    auto* form = TForm::CreateNew<TFormResourceTestForm>();
    form->SetName(QStringLiteral("FormResourceTestForm"));
    form->SetBounds(120, 90, 420, 300);
    form->SetCaption(QStringLiteral("Resource form"));
    // The colour, like the shortcut numbers below, must equal the resource's values exactly for
    // the form lines to compare equal.
    form->SetColor(TColor(0xFF00000FU));
    form->SetPosition(poDesigned);
    form->SetKeyPreview(true);
    auto* list = new TTestActionList(form);
    list->SetName(QStringLiteral("ActionList1"));
    // Each action is owned by the form but parented to the list, and its handler is wrapped to
    // call the given member function on this form.
    auto action = [&](const char* name, const char* caption, int shortCut, void (TFormResourceTestForm::*handler)(TObject*)) {
        auto* a = new TTestAction(form);
        a->SetName(QString::fromLatin1(name));
        a->SetParentComponent(list);
        a->Caption = QString::fromLatin1(caption);
        a->ShortCut = shortCut;
        a->OnExecute = [form, handler](TObject* s) { (form->*handler)(s); };
        return a;
    };
    action("ActionSave", "Save", 16467, &TFormResourceTestForm::SaveExecute)->Secondary()->Add(QStringLiteral("Ctrl+Shift+S"));
    action("ActionClose", "Close", 27, &TFormResourceTestForm::CloseExecute);
    auto control = [&](TVclControl* c, const char* name, TWinControl* parent, TRect r, const char* caption) {
        c->SetName(QString::fromLatin1(name));
        c->SetParent(parent);
        // The rect is used as left, top, width and height, with Right and Bottom carrying the
        // size. For example, {300, 16, 75, 25} is a 75 by 25 button at 300,16.
        c->SetBounds(r.Left, r.Top, r.Right, r.Bottom);
        c->SetCaption(QString::fromLatin1(caption));
        return c;
    };
    // After ActionList1, ActionSave and ActionClose, the creation order is Panel1, Label1,
    // Button1, Panel2, Panel3, Button2. The resource must list its objects in the same order.
    auto* panel1 = static_cast<TTestPanel*>(control(new TTestPanel(form), "Panel1", form, {0, 0, 420, 60}, "Top"));
    control(new TTestLabel(form), "Label1", panel1, {8, 8, 120, 16}, "Name:");
    auto* b1 = static_cast<TTestButton*>(control(new TTestButton(form), "Button1", panel1, {300, 16, 75, 25}, "Save"));
    // Both buttons route to ButtonClick through lambdas that capture the form.
    b1->OnButtonClick = [form](TObject* s) { form->ButtonClick(s); };
    auto* panel2 = static_cast<TTestPanel*>(control(new TTestPanel(form), "Panel2", form, {0, 60, 420, 240}, ""));
    auto* panel3 = static_cast<TTestPanel*>(control(new TTestPanel(form), "Panel3", panel2, {10, 10, 200, 100}, "Inner"));
    auto* b2 = static_cast<TTestButton*>(control(new TTestButton(form), "Button2", panel3, {4, 4, 75, 25}, "Close"));
    b2->OnButtonClick = [form](TObject* s) { form->ButtonClick(s); };
    return form;
}

QByteArray ReadTestFile(const QString& path)
{
    QFile f(path);
    // EXPECT rather than ASSERT is used, so a file that cannot be opened records a failure and
    // readAll returns an empty array to the caller.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Every form resource of the project: the program's and the tests'.
QStringList ProjectFormResources()
{
    QStringList files;
    // Each directory's entries are sorted by name, and the program's forms come before the tests'
    // forms.
    for (const QString& dir : {QStringLiteral(QV_SOURCE_DIR "/src/Forms"), QStringLiteral(QV_TEST_DATA "/forms")})
        for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.form")}, QDir::Files, QDir::Name))
            files << f.absoluteFilePath();
    return files;
}

class FormResourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The classes are registered once for the suite so the reader can find them by the class
        // names in the text. TNoSuchLabel is never registered, and the damaged-resource case
        // relies on that.
        RegisterRtlClasses();
        RegisterStreamingIdents();
        InitializeForms();
        RegisterClass<TTestPanel>();
        RegisterClass<TTestButton>();
        RegisterClass<TTestLabel>();
        RegisterClass<TTestAction>();
        RegisterClass<TTestActionList>();
    }
    // Reads a resource text into a new test form; the message of the error, empty on success.
    static std::string ReadError(const QByteArray& text)
    {
        // Each call reads into a fresh form, so a text that failed halfway leaves nothing behind
        // for the next case. The name ":/Broken" is what the error messages must quote.
        std::unique_ptr<TFormResourceTestForm> form(TForm::CreateNew<TFormResourceTestForm>());
        try {
            form->ReadFormStream(text, QStringLiteral(":/Broken"));
        } catch (const Exception& e) {
            // Only Exception is caught; anything else thrown propagates and fails the test.
            return e.Message().toStdString();
        }
        return {};
    }
};

TEST_F(FormResourceTest, EmbeddedResourceBuildsTheSameTreeAsCode)
{
    // Unlike CreateNew, Create reads the class's embedded resource and fires OnCreate, which the
    // next line checks.
    std::unique_ptr<TFormResourceTestForm> read(TForm::Create<TFormResourceTestForm>());
    EXPECT_EQ(read->Log, QStringList{QStringLiteral("create")}); // OnCreate bound by name, fired once
    std::unique_ptr<TFormResourceTestForm> built(BuildInCode());
    const QStringList fromResource = DescribeTree(*read), fromCode = DescribeTree(*built);
    // The trees are joined into one string so a mismatch prints both trees whole.
    EXPECT_EQ(fromResource.join(u'\n').toStdString(), fromCode.join(u'\n').toStdString());
    // The fields are bound to the components of those names.
    ASSERT_NE(read->Button1, nullptr);
    EXPECT_EQ(read->Button1->Name(), QStringLiteral("Button1"));
    EXPECT_EQ(read->Button1->ParentControl(), read->Panel1);
    EXPECT_EQ(read->Panel1->ParentControl(), read.get());
    EXPECT_EQ(read->Label1->ParentControl(), read->Panel1);
    EXPECT_EQ(read->ActionSave->ActionList, read->ActionList1);
    EXPECT_EQ(read->ActionList1->Actions.size(), 2u);
    EXPECT_EQ(read->Button1->BoundHandler(QStringLiteral("OnClick")), QStringLiteral("ButtonClick"));
    // Controls sit in the window where the resource put them.
    EXPECT_EQ(read->Button1->ClientToScreen({0, 0}), (TPoint{120 + 300, 90 + 16}));
    EXPECT_EQ(GetParentForm(read->Button1), read.get());
}

TEST_F(FormResourceTest, WrittenFormReadsBackIntoTheSameTree)
{
    // The writer walks the form's children through their parents, as the reader builds them.
    std::unique_ptr<TFormResourceTestForm> read(TForm::Create<TFormResourceTestForm>());
    TBytesStream binary;
    {
        // The block ends the writer's lifetime before the stream is rewound and converted to text.
        TWriter writer(binary);
        writer.WriteRootComponent(read.get());
    }
    binary.SetPosition(0);
    TBytesStream text;
    ObjectBinaryToText(binary, text);
    // The text must carry the ppi and the handler name, so reading it back sets them again.
    EXPECT_TRUE(text.Bytes().contains("PixelsPerInch = 96")) << text.Bytes().constData();
    EXPECT_TRUE(text.Bytes().contains("OnClick = ButtonClick")) << text.Bytes().constData();
    std::unique_ptr<TFormResourceTestForm> again(TForm::CreateNew<TFormResourceTestForm>());
    again->ReadFormStream(text.Bytes(), QStringLiteral("written"));
    EXPECT_EQ(DescribeTree(*again).join(u'\n').toStdString(), DescribeTree(*read).join(u'\n').toStdString());
}

TEST_F(FormResourceTest, OlderFormPropertiesAreReadOrPassedOver)
{
    std::unique_ptr<TFormResourceTestForm> form(TForm::CreateNew<TFormResourceTestForm>());
    // The text holds properties from older resources. BorderStyle, PixelsPerInch, TextHeight and
    // DesignSize are taken, while OldCreateOrder and IgnoreFontProperty are read without error.
    form->ReadFormStream("object F: TFormResourceTestForm\n"
                         "  BorderStyle = bsDialog\n"
                         "  OldCreateOrder = True\n"
                         "  IgnoreFontProperty = True\n"
                         "  PixelsPerInch = 20\n"
                         "  TextHeight = 15\n"
                         "  DesignSize = (\n    300\n    200)\n"
                         "end\n",
                         QStringLiteral(":/Old"));
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    EXPECT_EQ(form->Window().BorderStyle(), Ui::TFormBorderStyle::Single);
    EXPECT_TRUE(form->ParentFont());
    // A ppi of 20 is read as 96, the same as SetPixelsPerInch(20) in the form tests.
    EXPECT_EQ(form->PixelsPerInch(), 96);
    EXPECT_EQ(form->TextHeight(), 15);
    EXPECT_EQ(form->DesignSize(), (TPoint{300, 200}));
    // Reading a DesignSize also sets the sfDesignSize scaling flag.
    EXPECT_TRUE(form->ScalingFlags() & sfDesignSize);
}

TEST_F(FormResourceTest, DamagedResourcesAreRefusedNamingResourceLineAndObject)
{
    // Each case edits this file's text, and the line numbers it expects are lines of this file.
    const QByteArray good = ReadTestFile(QStringLiteral(QV_TEST_DATA "/forms/TFormResourceTestForm.form"));
    struct Case {
        const char* What;
        QByteArray From, To;
        std::vector<const char*> Expected;
    };
    const std::vector<Case> cases = {
        {"unknown class", "object Label1: TTestLabel", "object Label1: TNoSuchLabel",
         {":/Broken", "line 34", "Label1: TNoSuchLabel", "Class TNoSuchLabel not found"}},
        {"unknown handler", "OnClick = ButtonClick\n    end\n  end\n  object Panel2",
         "OnClick = NoSuchHandler\n    end\n  end\n  object Panel2", {"line 47", "Button1: TTestButton", "OnClick", "NoSuchHandler"}},
        {"unknown property", "      Caption = 'Inner'", "      Colour = 'Inner'",
         {"line 61", "Panel3: TTestPanel", "Colour", "does not exist"}},
        {"broken line", "    Top = 60\n", "    Top = = 60\n", {"line 52", "Panel2: TTestPanel"}},
        {"wrong value", "  Position = poDesigned", "  Position = poNowhere", {"line 8", "FormResourceTestForm", "Position"}},
        {"root of another class", "object FormResourceTestForm: TFormResourceTestForm", "object FormResourceTestForm: TOtherForm",
         {"line 1", "TOtherForm"}},
    };
    // The unedited text must read without error, or every case below would fail for the wrong
    // reason.
    ASSERT_TRUE(ReadError(good).empty()) << ReadError(good);
    for (const Case& c : cases) {
        QByteArray text = good;
        ASSERT_TRUE(text.contains(c.From)) << c.What;
        // replace changes every occurrence of From, not only the first.
        text.replace(c.From, c.To);
        const std::string message = ReadError(text);
        ASSERT_FALSE(message.empty()) << c.What;
        for (const char* part : c.Expected)
            EXPECT_NE(message.find(part), std::string::npos) << c.What << ": " << message << " lacks " << part;
    }
    // A class without a resource.
    EXPECT_THROW(std::unique_ptr<TForm>(TForm::Create<TForm>()), Ui::EResNotFound);
}

TEST_F(FormResourceTest, FreePascalAcceptsEveryFormResourceAndWeReadItsBinary)
{
    QTemporaryDir dir;
    QString program;
    // A non-empty reason from BuildStreamCheck skips the test instead of failing it.
    if (const std::string reason = BuildStreamCheck(dir, program); !reason.empty())
        GTEST_SKIP() << reason;
    const QStringList files = ProjectFormResources();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        // Each binary goes into the temporary directory under the form's base name with a .bin
        // suffix.
        const QString out = dir.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".bin"));
        QProcess p;
        p.start(program, {QStringLiteral("t2b"), file, out});
        // Each conversion gets 20 seconds, and a non-zero exit fails with the program's error
        // output.
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << file.toStdString() << ": " << p.readAllStandardError().constData();
        if (!file.endsWith(QStringLiteral("/TFormResourceTestForm.form")))
            continue; // the program's forms are read by their own tests
        std::unique_ptr<TFormResourceTestForm> fromText(TForm::CreateNew<TFormResourceTestForm>());
        // The text and the converted binary both go through ReadFormStream, and the two resulting
        // trees must print identically.
        fromText->ReadFormStream(ReadTestFile(file), file);
        std::unique_ptr<TFormResourceTestForm> fromFpc(TForm::CreateNew<TFormResourceTestForm>());
        fromFpc->ReadFormStream(ReadTestFile(out), out);
        EXPECT_EQ(DescribeTree(*fromFpc).join(u'\n').toStdString(), DescribeTree(*fromText).join(u'\n').toStdString());
    }
}

} // namespace
