// The colour picker keeps its custom colours in the program's INI file: after OK the sixteen
// slots are in section "Colors" as "Color0" to "Color15", readable by Python's configparser once
// iconv has turned the file's UTF-16 into UTF-8; after Cancel nothing is written.
#include "Compat/Controls/AppScreen.h"
#include "Compat/Dialogs/ColorDialog.h"
#include "Platform/Ui/ChildProcess.h"
#include "Units/IniFiles.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Waits for the picker and drives it: a 10 ms timer looks for a modal TKTColorDialogForm among the
// application's forms, runs the given action on it, then closes it with the given modal result.
// The answer is whatever Execute returns.
bool RunPicker(TKTColorDialog& dialog, const std::function<void(TKTColorDialogForm&)>& during, int result)
{
    QTimer timer;
    timer.setInterval(10);
    // The timer is started before Execute, which blocks in the modal loop. The ticks arrive inside
    // that loop, once the form is showing.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (TForm* f : ApplicationForms())
            if (auto* form = dynamic_cast<TKTColorDialogForm*>(f); form && form->Window().IsModal()) {
                // Stopping first means the callback acts on the form only once, even if more ticks
                // are queued.
                timer.stop();
                during(*form);
                form->SetModalResult(result);
                return;
            }
    });
    timer.start();
    return dialog.Execute();
}

// "ColorN=value" lines of section Colors as configparser reads the UTF-8 text of the file.
QStringList ReadWithConfigparser(const QString& iniFile)
{
    const QString iconv = QStandardPaths::findExecutable(QStringLiteral("iconv"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // The one-element list "skip" marks a missing tool, which the test turns into a skip. An empty
    // list means a tool failed, and the test then fails on the size check.
    if (iconv.isEmpty() || python.isEmpty())
        return {QStringLiteral("skip")};
    QProcess convert;
    // The file is UTF-16, and configparser is given text through stdin, so iconv first converts it
    // to UTF-8.
    convert.start(iconv, {QStringLiteral("-f"), QStringLiteral("UTF-16"), QStringLiteral("-t"), QStringLiteral("UTF-8"), iniFile});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0)
        return {};
    QProcess p;
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import configparser,sys\n"
                                    "c=configparser.ConfigParser()\n"
                                    "c.optionxform=str\n"
                                    "c.read_string(sys.stdin.read())\n"
                                    "for k,v in c.items('Colors'): print(k+'='+v)\n")});
    p.write(convert.readAllStandardOutput());
    // Closing the write channel sends end of file, so sys.stdin.read() returns.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(ColorPickerSettingsTest, CustomColoursReachTheIniFileOnlyAfterOK)
{
    InitializeAppScreen();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Quenvaro.ini"));
    TIniFileEx ini(file);
    TKTColorDialog dialog;
    dialog.SetColorStore(&ini);
    dialog.SetColor(0x00FF00);

    // Result 2 is Cancel, so adding a colour must still leave no Colors section.
    EXPECT_FALSE(RunPicker(dialog, [](TKTColorDialogForm& form) { form.AddClicked(); }, 2));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Colors"))) << "Cancel writes nothing";

    EXPECT_TRUE(RunPicker(dialog, [](TKTColorDialogForm& form) {
        form.SetFavoriteColors(4, 0x123456);
    }, 1));
    const QStringList lines = ReadWithConfigparser(file);
    if (lines == QStringList{QStringLiteral("skip")})
        GTEST_SKIP() << "iconv or python3 is missing";
    ASSERT_EQ(lines.size(), 16) << lines.join(u' ').toStdString();
    // The values are compared in decimal, as arg prints them: 0x0000FF must appear as
    // "Color0=255".
    const int expected[16] = {0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF80, 0x123456, 0x80FF00, 0xFFFF00, 0xFF8000,
                              0xFF0000, 0xFF0080, 0x7FFFFD, 0xFFFFFF, 0xBFBFBF, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("Color%1=%2").arg(i).arg(expected[i]));

    // The next picker loads them back.
    TColor slot4 = 0;
    // Cancel again, so this run writes nothing. It only reads back slot 4 as loaded from the INI
    // file.
    RunPicker(dialog, [&](TKTColorDialogForm& form) { slot4 = form.GetFavoriteColors(4); }, 2);
    EXPECT_EQ(slot4, 0x123456);
}

} // namespace
