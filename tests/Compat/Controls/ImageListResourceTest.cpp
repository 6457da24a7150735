// A form resource whose image list holds a "Bitmap" block builds the list.
#include "Compat/Controls/Forms.h"
#include "Compat/Graphics/ImgList.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// DeclareProperties binds the stream name ImageList1 to the field, so reading the form stream
// stores the image list it creates there. Without it, the field stays null.
class TImageListTestForm : public TForm {
public:
    using inherited = TForm;
    const TClassInfo* ClassType() const override { return ClassOf<TImageListTestForm>(); }
    static void DeclareProperties(TPropertyList& p) { p.Field("ImageList1", &TImageListTestForm::ImageList1); }
    explicit TImageListTestForm(TComponent* owner = nullptr) : TForm(owner) {}
    TImageList* ImageList1 = nullptr;
};

TEST(ImageListResourceTest, BitmapBlockOfAFormBuildsTheList)
{
    // All three registrations come before ReadFormStream so the class names in the stream resolve.
    InitializeForms();
    RegisterImageListClasses();
    RegisterClass<TImageListTestForm>();
    QFile f(QStringLiteral(QV_TEST_DATA "/imagelists/grid24-34.il"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The resource bytes become upper-case hex, written 64 characters (32 bytes) per line inside
    // the Bitmap braces.
    const QByteArray hex = f.readAll().toHex().toUpper();
    QByteArray text = "object ImageListForm: TImageListTestForm\n"
                      "  object ImageList1: TImageList\n"
                      "    Bitmap = {\n";
    for (qsizetype i = 0; i < hex.size(); i += 64)
        text += "      " + hex.mid(i, 64) + "\n";
    text += "    }\n  end\nend\n";
    std::unique_ptr<TImageListTestForm> form(TForm::CreateNew<TImageListTestForm>());
    form->ReadFormStream(text, QStringLiteral(":/ImageListForm"));
    ASSERT_NE(form->ImageList1, nullptr);
    EXPECT_EQ(form->ImageList1->Count(), 34);
    TBitmap cell;
    // 33 is the last cell of the 34.
    ASSERT_TRUE(form->ImageList1->GetBitmap(33, &cell));
    // Pixel 0, 0 of cell 33 is masked out; 5, 3 is not.
    EXPECT_EQ(qRed(cell.ToImage().pixel(5, 3)), 33 * 7);
    EXPECT_EQ(qGreen(cell.ToImage().pixel(5, 3)), 5 * 16);
    EXPECT_EQ(qBlue(cell.ToImage().pixel(5, 3)), 3 * 16);
}

} // namespace
