// The colour picker and its controls: the swatch's pixels, the colour area against Python's
// colorsys, the picker's fields kept in step, its custom colours, and the window on a private
// Xvfb (a screenshot for a look, the keys that end it).
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/Buttons.h"
#include "Compat/Controls/Edits.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Dialogs/ColorControls.h"
#include "Compat/Dialogs/ColorDialog.h"
#include "Compat/Dialogs/DialogTestHook.h"
#include "Platform/Rtl/CustomIniFile.h"
#include "Platform/Rtl/Strings.h"
#include "Platform/Ui/ChildProcess.h"
#include "../Controls/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace {

using TField = TKTColorDialogForm::TField;

// Shorthand for a QRgb built from red, green and blue, for comparing with QImage pixels.
QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

TEST(ColorSwatchTest, SpecialValuesTranslucentAndDisabledPixels)
{
    // TColor keeps red in the low byte and blue in the third byte, so the bytes are split out and
    // passed to QColor in red, green, blue order.
    const QRgb face = QColor::fromRgb(ColorToRGB(clBtnFace) & 0xFF, (ColorToRGB(clBtnFace) >> 8) & 0xFF,
                                      (ColorToRGB(clBtnFace) >> 16) & 0xFF).rgb();
    // The red pixels at (1,1), (18,10) and (1,10) show where the cross's lines run. The corner
    // pixel and the middle of the top row keep the button face colour.
    const QImage notSet = RenderColorSwatch(20, 12, ColorNotSet, 255, false);
    EXPECT_EQ(notSet.pixel(1, 1), Rgb(255, 0, 0)) << "the cross starts one pixel inside the corner";
    EXPECT_EQ(notSet.pixel(18, 10), Rgb(255, 0, 0));
    EXPECT_EQ(notSet.pixel(1, 10), Rgb(255, 0, 0));
    EXPECT_EQ(notSet.pixel(0, 0), face);
    EXPECT_EQ(notSet.pixel(10, 1), face);
    // ColorNone marks the same point in green instead of red.
    const QImage none = RenderColorSwatch(20, 12, ColorNone, 255, false);
    EXPECT_EQ(none.pixel(1, 1), Rgb(0, 128, 0));
    EXPECT_EQ(RenderColorSwatch(8, 8, 0x336699, 255, false).pixel(4, 4), Rgb(0x99, 0x66, 0x33)) << "red is the low byte";

    // Red at alpha 128 over the 5-pixel checkerboard: grey squares top-left, white beside them.
    const QImage half = RenderColorSwatch(20, 20, 0x0000FF, 128, false, 5);
    // Each channel is (background × 127 + colour × 128) / 256. For the grey square's red channel
    // that is (204 × 127 + 255 × 128) / 256 = 58548 / 256 = 228; green and blue get 204 × 127 /
    // 256 = 101.
    EXPECT_EQ(half.pixel(0, 0), Rgb((204 * 127 + 255 * 128) / 256, (204 * 127) / 256, (204 * 127) / 256));
    EXPECT_EQ(half.pixel(5, 0), Rgb((255 * 127 + 255 * 128) / 256, (255 * 127) / 256, (255 * 127) / 256));
    // The squares alternate every 5 pixels in both directions, so (5,5) matches (0,0) and (0,5)
    // matches (5,0).
    EXPECT_EQ(half.pixel(5, 5), half.pixel(0, 0));
    EXPECT_EQ(half.pixel(0, 5), half.pixel(5, 0));

    // Disabled: the colour's light grey (120 + 0.299 × 135 = 160 for red) at alpha 127 over a
    // checkerboard of single pixels.
    const QImage disabled = RenderColorSwatch(4, 4, 0x0000FF, 255, true, 5);
    // Here the background takes 128 and the grey 160 takes 127. Over grey that is (204 × 128 + 160
    // × 127) / 256 = 46432 / 256 = 181; over white it is 52960 / 256 = 206.
    const int grey = (204 * 128 + 160 * 127) / 256, white = (255 * 128 + 160 * 127) / 256;
    EXPECT_EQ(disabled.pixel(0, 0), Rgb(grey, grey, grey));
    EXPECT_EQ(disabled.pixel(1, 0), Rgb(white, white, white));
    EXPECT_EQ(disabled.pixel(1, 1), Rgb(grey, grey, grey));
}

TEST(ColorSwatchTest, FieldResetDropAndOldColour)
{
    TColorField field;
    int changes = 0, drops = 0;
    field.OnChange = [&](TObject*) { ++changes; };
    field.OnColorDropped = [&](TObject*) { ++drops; };
    field.SetColor(0x123456);
    field.SetColor(0x123456);
    EXPECT_EQ(changes, 1) << "only a change notifies";
    // Shift+click with no default colour: nothing changes, the drop is still reported.
    field.MouseDown(mbLeft, Ui::ssShift, 3, 3);
    EXPECT_EQ(field.Color(), 0x123456);
    EXPECT_EQ(drops, 1);
    // Once a default colour is set, shift-click restores it and resets alpha to the full 255,
    // undoing SetAlpha(10).
    field.SetDefaultColor(0x00FF00);
    field.SetAlpha(10);
    field.MouseDown(mbLeft, Ui::ssShift, 3, 3);
    EXPECT_EQ(field.Color(), 0x00FF00);
    EXPECT_EQ(field.Alpha(), 255);

    TColorField source;
    source.SetColor(0xABCDEF);
    source.SetAlpha(77);
    bool accept = false;
    // A drag from another colour field is accepted, and dropping it copies both the source's
    // colour and its alpha.
    field.DragOver(&source, 1, 1, dsDragMove, accept);
    EXPECT_TRUE(accept);
    field.DragDrop(&source, 1, 1);
    EXPECT_EQ(field.Color(), 0xABCDEF);
    EXPECT_EQ(field.Alpha(), 77);
    field.SetAcceptColorDrag(false);
    field.DragOver(&source, 1, 1, dsDragMove, accept);
    EXPECT_FALSE(accept) << "a field that takes no colours refuses the drag";

    TKTColorFieldOldNew oldNew;
    oldNew.SetColor(0x0000FF);
    oldNew.SetOldColor(0xFF0000);
    oldNew.SetOldAlpha(40);
    // The old/new field splits into top and bottom. A click in the upper half keeps the new
    // colour; a click near the bottom takes the old colour and its alpha.
    oldNew.MouseDown(mbLeft, 0, 5, 5);
    EXPECT_EQ(oldNew.Color(), 0x0000FF) << "the upper half is the new colour";
    oldNew.MouseDown(mbLeft, 0, 5, oldNew.Height() - 5);
    EXPECT_EQ(oldNew.Color(), 0xFF0000);
    EXPECT_EQ(oldNew.Alpha(), 40);
}

// Lines of Python's output for the input lines, or empty without python3.
QStringList RunPython(const QString& script, const QStringList& input)
{
    // Tests that need Python skip instead of failing when this returns empty.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return {};
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script});
    // All input lines go to the script's standard input at once, each ending in a newline. Closing
    // the write channel ends the script's loop over stdin.
    p.write(input.join(u'\n').toUtf8() + '\n');
    p.closeWriteChannel();
    // A run that takes longer than 30 seconds, or that exits with a non-zero code, also gives an
    // empty list.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // Empty lines are dropped, so the result has one entry per printed line.
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(ColorPickerRectTest, CornersAndColorsAgreeWithColorsys)
{
    TKTColorPickerRect area;
    // The grid below runs x and y from 0 to 255, so the area must span exactly 255 usable pixels.
    ASSERT_EQ(area.UsableWidth(), 255);
    area.SetMode(u'R');
    area.SetBaseValue(0);
    // In red mode, two opposite corners are checked against fixed colours before the HSV sweep.
    EXPECT_EQ(area.ColorAt(0, 0), TColor(RGBTripleToColor(255, 255, 0)));
    EXPECT_EQ(area.ColorAt(255, 255), TColor(RGBTripleToColor(255, 0, 255)));

    // The HSV modes over a grid of points and bases, against colorsys.hsv_to_rgb.
    QStringList input;
    std::vector<TColor> ours;
    // 3 modes × 4 bases × 6 x values (0 to 255 in steps of 51) × 4 y values (0, 85, 170, 255) give
    // 288 points, each paired with an input line in the same order.
    for (QChar mode : {u'H', u'S', u'V'})
        for (int base : {0, 37, 128, 255})
            for (int x = 0; x <= 255; x += 51)
                for (int y = 0; y <= 255; y += 85) {
                    area.SetMode(mode);
                    area.SetBaseValue(uint8_t(base));
                    ours.push_back(area.ColorAt(x, y));
                    input << QStringLiteral("%1 %2 %3 %4").arg(mode).arg(base).arg(x).arg(y);
                }
    // For each mode, the script turns the base, x and y into hue, saturation and value as
    // fractions of 255. The base and y are always inverted, and a hue of 1 wraps to 0 before
    // colorsys.hsv_to_rgb converts the result.
    const QStringList out = RunPython(QStringLiteral(
        "import colorsys,sys\n"
        "for line in sys.stdin:\n"
        "  m,b,x,y=line.split(); b,x,y=int(b),int(x),int(y)\n"
        "  h,s,v={'H':(1-b/255,x/255,1-y/255),'S':(x/255,1-b/255,1-y/255),'V':(x/255,1-y/255,1-b/255)}[m]\n"
        "  if h>=1: h=0\n"
        "  r,g,bl=colorsys.hsv_to_rgb(h,s,v)\n"
        "  print(round(r*255),round(g*255),round(bl*255))\n"), input);
    if (out.isEmpty())
        GTEST_SKIP() << "python3 is not installed: cannot cross-check with colorsys";
    // Results are paired with our colours by index, so one missing line would misalign every later
    // comparison; the size check stops that first.
    ASSERT_EQ(out.size(), qsizetype(ours.size()));
    for (size_t i = 0; i < ours.size(); ++i) {
        const QStringList v = out[qsizetype(i)].split(u' ');
        const TColor c = ours[i];
        // Each channel may differ by one step to allow for rounding; in TColor, red is the low
        // byte.
        EXPECT_NEAR(c & 0xFF, v[0].toInt(), 1) << input[qsizetype(i)].toStdString();
        EXPECT_NEAR((c >> 8) & 0xFF, v[1].toInt(), 1) << input[qsizetype(i)].toStdString();
        EXPECT_NEAR((c >> 16) & 0xFF, v[2].toInt(), 1) << input[qsizetype(i)].toStdString();
    }
}

TEST(ColorPickerRectTest, SettingTheSameColourStillNotifiesOnce)
{
    TKTColorPickerRect area;
    int changes = 0;
    area.OnChange = [&](TObject*) { ++changes; };
    // Both calls set the same HSV. The count is reset after the first call, so only the second
    // call's notifications are counted, and it still notifies once.
    const THSVTriple hsv{0.5f, 0.5f, 0.5f};
    area.SetColorHSV(hsv, u'H');
    changes = 0;
    area.SetColorHSV(hsv, u'H');
    EXPECT_EQ(changes, 1);
    area.SetMarker(area.Marker().X, area.Marker().Y);
    EXPECT_EQ(changes, 1) << "an unchanged marker fires nothing";
}

// A built picker window, not shown.
struct ColorPickerTest : ::testing::Test {
    // Build creates the fields, bars and buttons that the tests read.
    void SetUp() override
    {
        InitializeAppScreen();
        Form.reset(TForm::CreateNew<TKTColorDialogForm>());
        Form->Build();
    }
    QString Text(TField f) const { return Form->Field(f)->Text(); }
    std::unique_ptr<TKTColorDialogForm> Form;
};

TEST_F(ColorPickerTest, GreenInHueModeShowsItsComponentsAndTheArrowAt170)
{
    // Typing into the hex field updates every other field. The hue bar puts 120° at 255 − 120 /
    // 360 × 255 = 170.
    Form->HexField()->SetText(QStringLiteral("00FF00"));
    EXPECT_EQ(Form->Mode(), QChar(u'H'));
    EXPECT_EQ(Text(TField::fHue), QStringLiteral("120"));
    EXPECT_EQ(Text(TField::fSaturation), QStringLiteral("100"));
    EXPECT_EQ(Text(TField::fBrightness), QStringLiteral("100"));
    EXPECT_EQ(Text(TField::fRed), QStringLiteral("0"));
    EXPECT_EQ(Text(TField::fGreen), QStringLiteral("255"));
    EXPECT_EQ(Form->Bar()->Value(), 170);
    EXPECT_EQ(Form->Area()->Color(), 0x00FF00);
    EXPECT_EQ(Form->OldNew()->Color(), 0x00FF00) << "the new half follows through the transparency bar";
}

TEST_F(ColorPickerTest, FieldsAreLimitedAndKeptInStep)
{
    Form->Field(TField::fHue)->SetText(QStringLiteral("400"));
    Form->Field(TField::fSaturation)->SetText(QStringLiteral("150"));
    Form->Field(TField::fBrightness)->SetText(QStringLiteral("100"));
    // Hue 400° is 40°, saturation 150 % is 100 %: RGB(255, 170, 0), as near as the area's grid
    // comes (the red, green, blue and hex fields show the area's colour).
    EXPECT_EQ(Text(TField::fHue), QStringLiteral("400"));
    // 40 / 360 × 255 = 28.3, so the bar stands at 255 − 28 = 227.
    EXPECT_EQ(Form->Bar()->Value(), 255 - 28) << "40° of the hue bar";
    EXPECT_EQ(Text(TField::fRed), QStringLiteral("255"));
    EXPECT_NEAR(Text(TField::fGreen).toInt(), 170, 3);
    EXPECT_EQ(Text(TField::fBlue), QStringLiteral("0"));
    EXPECT_EQ(Form->HexField()->Text(), ColorToHexRGB(TColorValue(Form->Area()->Color())));
    EXPECT_EQ(Form->Area()->MarkerSaturation(), 1.0f) << "150 % is limited to 100 %";

    // Lower-case hex is accepted; ff8000 is red 255, green 128, blue 0, which is hue 30°.
    Form->HexField()->SetText(QStringLiteral("ff8000"));
    EXPECT_EQ(Text(TField::fRed), QStringLiteral("255"));
    EXPECT_EQ(Text(TField::fGreen), QStringLiteral("128"));
    EXPECT_EQ(Text(TField::fBlue), QStringLiteral("0"));
    EXPECT_EQ(Text(TField::fHue), QStringLiteral("30"));
    // The area's grid in hue mode comes within a step of the colour; in red mode it is exact.
    EXPECT_NEAR(Form->Area()->Color() & 0xFF, 255, 1);
    EXPECT_NEAR((Form->Area()->Color() >> 8) & 0xFF, 128, 3);
    // Checking the radio button and calling ModeClicked switches the area to red mode.
    Form->Radio(TField::fRed)->SetChecked(true);
    Form->ModeClicked(TField::fRed);
    EXPECT_EQ(Form->Area()->Color(), TColor(RGBTripleToColor(255, 128, 0)));
    EXPECT_EQ(Form->Bar()->Value(), 0) << "red 255 puts the bar at the top";
}

TEST_F(ColorPickerTest, ALongPasteIntoRedIsClampedAndTheFieldsStillReact)
{
    Form->HexField()->SetText(QStringLiteral("102030"));
    // A twelve-digit number is clamped to 255, and the hex field follows at once.
    Form->Field(TField::fRed)->SetText(QStringLiteral("999999999999"));
    EXPECT_EQ(Text(TField::fRed), QStringLiteral("255"));
    EXPECT_EQ(Form->HexField()->Text(), QStringLiteral("FF2030"));
    Form->Field(TField::fGreen)->SetText(QStringLiteral("64"));
    EXPECT_EQ(Form->HexField()->Text(), QStringLiteral("FF4030")) << "the other fields still react";
    // A text that is no number at all is refused, and still leaves the fields alive.
    const auto handler = Form->Field(TField::fBlue)->OnChange;
    Form->Field(TField::fBlue)->OnChange = nullptr;
    Form->Field(TField::fBlue)->SetText(QStringLiteral("1e3"));
    Form->Field(TField::fBlue)->OnChange = handler;
    EXPECT_THROW(Form->RgbFieldChanged(), EConvertError);
    // The field still works after the error; 16 is 0x10 in the hex text.
    Form->Field(TField::fBlue)->SetText(QStringLiteral("16"));
    EXPECT_EQ(Form->HexField()->Text(), QStringLiteral("FF4010"));
}

TEST_F(ColorPickerTest, AddingSeventeenCustomColoursOverwritesTheFirst)
{
    for (int i = 0; i < 17; ++i) {
        // i + 1 is written as two hex digits in the blue byte: i = 0 gives 000001, and i = 16
        // gives 000011, which is 17.
        Form->HexField()->SetText(QStringLiteral("0000%1").arg(i + 1, 2, 16, QLatin1Char('0')));
        Form->AddClicked();
    }
    // The sixteen slots, 0 to 15, fill first. The seventeenth colour wraps to slot 0, and the next
    // slot moves on to 1 with its frame shown.
    EXPECT_EQ(Form->GetFavoriteColors(0), TColor(RGBTripleToColor(0, 0, 17)));
    EXPECT_EQ(Form->GetFavoriteColors(1), TColor(RGBTripleToColor(0, 0, 2)));
    EXPECT_EQ(Form->NextSlot(), 1);
    EXPECT_TRUE(Form->NextSlotFrame()->Visible());
    // Slot 16 lies past the sixteen slots and reads as not set.
    EXPECT_EQ(Form->GetFavoriteColors(16), ColorNotSet);
    // Clicking slot 5 loads the colour added when i was 5 and makes slot 5 the next one to fill.
    Form->SlotClicked(5);
    EXPECT_EQ(Form->HexField()->Text(), QStringLiteral("000006"));
    EXPECT_EQ(Form->NextSlot(), 5);
}

TEST_F(ColorPickerTest, WithoutAlphaTheButtonsMove46PixelsLeft)
{
    std::unique_ptr<TKTColorDialogForm> withAlpha(TForm::CreateNew<TKTColorDialogForm>());
    withAlpha->SetEnableAlpha(true);
    withAlpha->Build();
    EXPECT_FALSE(Form->AlphaBar()->Visible());
    EXPECT_TRUE(withAlpha->AlphaBar()->Visible());
    // The fixture's form has alpha off, so the difference measures the space the visible alpha bar
    // takes.
    EXPECT_EQ(withAlpha->OKButton()->Left() - Form->OKButton()->Left(), 46);
    EXPECT_EQ(withAlpha->CancelButton()->Left() - Form->CancelButton()->Left(), 46);
    EXPECT_EQ(Form->Height(), 348);
}

// The HSV numbers the picker shows agree with colorsys over a sweep of colours.
TEST_F(ColorPickerTest, HsvFieldsAgreeWithColorsys)
{
    QStringList input;
    std::vector<std::array<QString, 3>> ours;
    for (int r = 0; r <= 255; r += 51)
        for (int g = 0; g <= 255; g += 85)
            for (int b = 0; b <= 255; b += 64) {
                // 6 red values × 4 green values × 4 blue values (0, 64, 128, 192) give 96 colours,
                // each entered as six hex digits with leading zeros.
                Form->HexField()->SetText(QStringLiteral("%1%2%3").arg(r, 2, 16, QLatin1Char('0')).arg(g, 2, 16, QLatin1Char('0')).arg(b, 2, 16, QLatin1Char('0')));
                ours.push_back({Text(TField::fHue), Text(TField::fSaturation), Text(TField::fBrightness)});
                input << QStringLiteral("%1 %2 %3").arg(r).arg(g).arg(b);
            }
    // floor(x + 0.5) rounds halves up, and the picker's text must equal the result exactly.
    const QStringList out = RunPython(QStringLiteral(
        "import colorsys,sys,math\n"
        "for line in sys.stdin:\n"
        "  r,g,b=(int(t)/255 for t in line.split())\n"
        "  h,s,v=colorsys.rgb_to_hsv(r,g,b)\n"
        "  print(math.floor(h*360+0.5),math.floor(s*100+0.5),math.floor(v*100+0.5))\n"), input);
    if (out.isEmpty())
        GTEST_SKIP() << "python3 is not installed: cannot cross-check with colorsys";
    ASSERT_EQ(out.size(), qsizetype(ours.size()));
    for (size_t i = 0; i < ours.size(); ++i) {
        const QStringList v = out[qsizetype(i)].split(u' ');
        EXPECT_EQ(ours[i][0], v[0]) << "hue of " << input[qsizetype(i)].toStdString();
        EXPECT_EQ(ours[i][1], v[1]) << "saturation of " << input[qsizetype(i)].toStdString();
        EXPECT_EQ(ours[i][2], v[2]) << "brightness of " << input[qsizetype(i)].toStdString();
    }
}

// A store in memory that records writes.
class TRecordingStore : public TCustomIniFile {
public:
    // There is no file name: every value lives in Values, under the key "section/ident".
    TRecordingStore() : TCustomIniFile(QString()) {}
    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) override
    {
        const auto it = Values.find(section + u'/' + ident);
        return it == Values.end() ? defaultValue : it->second;
    }
    void WriteString(const QString& section, const QString& ident, const QString& value) override
    {
        Values[section + u'/' + ident] = value;
        // Every write is counted, so a test can tell whether the dialog saved anything.
        ++Writes;
    }
    void ReadSection(const QString&, TStrings&) override {}
    void ReadSections(TStrings&) override {}
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const QString&, TStrings&) override {}
    void EraseSection(const QString&) override {}
    void DeleteKey(const QString&, const QString&) override {}
    void UpdateFile() override {}
    std::map<QString, QString> Values;
    int Writes = 0;
};

// Runs the dialog with during called once its window is modal, then ends it with result.
bool RunDialog(TKTColorDialog& dialog, const std::function<void(TKTColorDialogForm&)>& during, int result)
{
    // The timer polls every 10 ms from inside the dialog's modal loop until it finds the picker's
    // form modal.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (TForm* f : ApplicationForms())
            if (auto* form = dynamic_cast<TKTColorDialogForm*>(f); form && form->Window().IsModal()) {
                // The timer is stopped before during runs, so the callback runs only once even if
                // it processes events.
                timer.stop();
                during(*form);
                // Setting the modal result ends Execute's loop. With 1, Execute returns true; with
                // 2, it returns false, as the test below shows.
                form->SetModalResult(result);
                return;
            }
    });
    timer.start();
    return dialog.Execute();
}

TEST(ColorDialogTest, OKSavesTheCustomColoursAndCancelNothing)
{
    InitializeAppScreen();
    TRecordingStore store;
    store.Values[QStringLiteral("Colors/Color3")] = QStringLiteral("4210752"); // 0x404040
    TKTColorDialog dialog;
    dialog.SetColorStore(&store);
    dialog.SetColor(0x00FF00);
    // Slot 7 comes from the dialog and slot 3 from the store, so the form shows colours from both
    // sources.
    dialog.SetFavoriteColors(7, 0x123456);
    QString hue;
    TColor slot3 = 0, slot7 = 0;
    const bool cancelled = RunDialog(dialog, [&](TKTColorDialogForm& form) {
        hue = form.Field(TField::fHue)->Text();
        slot3 = form.GetFavoriteColors(3);
        slot7 = form.GetFavoriteColors(7);
        form.HexField()->SetText(QStringLiteral("0000FF"));
        form.AddClicked();
    }, 2);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(hue, QStringLiteral("120"));
    EXPECT_EQ(slot3, 0x404040) << "loaded from the store";
    EXPECT_EQ(slot7, 0x123456) << "the dialog's favourite";
    EXPECT_EQ(dialog.Color(), 0x00FF00) << "Cancel keeps the colour";
    EXPECT_EQ(store.Writes, 0) << "Cancel writes no custom colours";

    const bool confirmed = RunDialog(dialog, [&](TKTColorDialogForm& form) {
        form.HexField()->SetText(QStringLiteral("0000FF"));
        form.AddClicked();
    }, 1);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(dialog.Color(), TColor(RGBTripleToColor(0, 0, 255)));
    // OK writes all sixteen slots. Color0 holds the blue added in the dialog, stored as its TColor
    // number with blue in the third byte, and Color15 is written as 0.
    EXPECT_EQ(store.Writes, 16);
    EXPECT_EQ(store.Values[QStringLiteral("Colors/Color0")], QString::number(0xFF0000));
    EXPECT_EQ(store.Values[QStringLiteral("Colors/Color15")], QStringLiteral("0"));
}

TEST(ColorDialogTest, TheWindowsColourFollowsTheHexFieldEvenAfterCancel)
{
    InitializeAppScreen();
    std::unique_ptr<TKTColorDialogForm> form(TForm::CreateNew<TKTColorDialogForm>());
    form->SetColor(0x00FF00);
    // Runs once the modal loop has started, changes the hex text and then cancels.
    QTimer::singleShot(50, [&] {
        form->HexField()->SetText(QStringLiteral("123456"));
        form->SetModalResult(2);
    });
    EXPECT_EQ(form->ShowModal(), 2);
    EXPECT_EQ(form->Color(), TColor(RGBTripleToColor(0x12, 0x34, 0x56)));
}

// The picker on a private X server: a screenshot to look at, Escape cancels, Enter confirms.
TEST(ColorDialogXTest, ThePickerShowsAndEndsWithItsKeys)
{
    // The parent run starts this test again under Xvfb with xdotool, skipping if that cannot be
    // done, and passes only if the child exits with 0. The child takes the branch below.
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("ColorDialogXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();
    const QString shot = QDir::temp().filePath(QStringLiteral("quenvaro-test-colorpicker.png"));
    const auto run = [&](const QString& key, bool screenshot) {
        TKTColorDialog dialog;
        dialog.SetEnableAlpha(true);
        dialog.SetColor(0x3366CC);
        dialog.SetAlpha(200);
        // A zero-delay single shot runs once Execute's modal loop is processing events, so the
        // form can be found there.
        QTimer::singleShot(0, [&] {
            TKTColorDialogForm* form = nullptr;
            // Waits until the picker is modal and its window is exposed and active, so that the
            // key goes to the picker.
            if (!TestSupport::WaitUntil([&] {
                    for (TForm* f : ApplicationForms())
                        if (auto* p = dynamic_cast<TKTColorDialogForm*>(f); p && p->Window().IsModal())
                            form = p;
                    if (!form)
                        return false;
                    QWidget* window = form->Widget()->window();
                    if (!window->windowHandle() || !window->windowHandle()->isExposed())
                        return false;
                    window->activateWindow(); // no window manager activates it
                    return window->isActiveWindow();
                })) {
                ADD_FAILURE() << "the picker never showed";
                // A non-zero result ends the modal loop so the test does not hang.
                if (form)
                    form->SetModalResult(99);
                return;
            }
            // A condition that never holds turns this into a 300 ms wait that keeps events served,
            // before the screenshot and the key.
            TestSupport::WaitUntil([] { return false; }, 300);
            if (screenshot)
                form->Widget()->window()->grab().save(shot);
            // Events are served while xdotool runs, so the picker can take the key and end its
            // modal loop.
            const TestSupport::TToolResult r =
                TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
            EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
            if (!TestSupport::WaitUntil([&] { return form->ModalResult() != 0; }, 3000)) {
                ADD_FAILURE() << "the key did not end the picker";
                form->SetModalResult(99);
            }
        });
        return dialog.Execute();
    };
    // Escape cancels, so Execute returns false; Return confirms, so it returns true. Only the
    // first run saves the screenshot.
    EXPECT_FALSE(run(QStringLiteral("Escape"), true));
    EXPECT_TRUE(run(QStringLiteral("Return"), false));
}

} // namespace
