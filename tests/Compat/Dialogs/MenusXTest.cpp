// Menus on a private Xvfb with real keys and clicks from xdotool: a form read from a form
// resource with a main menu bar, an action list and a panel with a popup menu. The physical
// Ctrl+S runs the item given Ctrl+S (and its Ctrl+S action) once, Super+S the item given
// Command+S; a disabled item does nothing; a right click on the panel pops its menu at the
// pointer and the chosen item runs; Checked and Enabled show without a rebuild. The open menu is
// saved as a picture for a person to look at.
#include "Compat/Controls/ActnList.h"
#include "Compat/Controls/AppScreen.h"
#include "Compat/Controls/ExtCtrls.h"
#include "Compat/Controls/Forms.h"
#include "Compat/Dialogs/Menus.h"
#include "Platform/Ui/ChildProcess.h"
#include "Platform/Ui/NativeMenus.h"
#include "../Controls/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestSupport::WaitUntil;

const char* const MenuFormText =
    "object MenuForm: TForm\n"
    "  Left = 100\n  Top = 100\n  Width = 420\n  Height = 300\n  Caption = 'Menus'\n  Menu = MainMenu1\n"
    "  object Panel1: TPanel\n    Left = 40\n    Top = 80\n    Width = 240\n    Height = 140\n"
    "    Caption = 'Right-click here'\n    PopupMenu = PopupMenu1\n  end\n"
    "  object ActionList1: TActionList\n"
    "    object SaveAction: TAction\n      Caption = '&Save'\n      ShortCut = 16467\n    end\n"
    "  end\n"
    "  object MainMenu1: TMainMenu\n"
    "    object FileMenu: TMenuItem\n      Caption = '&File'\n"
    "      object SaveItem: TMenuItem\n        Action = SaveAction\n      end\n"
    "      object OpenItem: TMenuItem\n        Caption = '&Open...'\n        ShortCut = 16463\n      end\n"
    "      object N1: TMenuItem\n        Caption = '-'\n      end\n"
    "      object DisabledItem: TMenuItem\n        Caption = '&Disabled'\n        Enabled = False\n"
    "        ShortCut = 16452\n      end\n"
    "      object CheckItem: TMenuItem\n        Caption = '&Check me'\n        Checked = True\n      end\n"
    "      object SuperItem: TMenuItem\n        Caption = 'S&uper'\n        ShortCut = 4179\n      end\n"
    "      object QuitItem: TMenuItem\n        Caption = 'Quit'\n        ShortCutText = 'Ctrl+Q'\n      end\n"
    "    end\n"
    "    object HelpItem: TMenuItem\n      Caption = '&Help'\n    end\n"
    "  end\n"
    "  object PopupMenu1: TPopupMenu\n"
    "    object CutItem: TMenuItem\n      Caption = 'Cu&t'\n      ShortCut = 16472\n    end\n"
    "    object PasteItem: TMenuItem\n      Caption = '&Paste'\n    end\n"
    "  end\n"
    "end\n";

bool Xdotool(const QStringList& arguments)
{
    const TestSupport::TToolResult r = TestSupport::RunToolServingEvents(QStringLiteral("xdotool"), arguments);
    EXPECT_EQ(r.ExitCode, 0) << arguments.join(u' ').toStdString() << ": " << r.Output.toStdString();
    return r.ExitCode == 0;
}

bool Key(const QString& key) { return Xdotool({QStringLiteral("key"), key}); }

bool ClickAt(const QPoint& global, int button = 1)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())}) &&
           Xdotool({QStringLiteral("click"), QString::number(button)});
}

QAction* ActionNamed(QWidget* widget, const QString& text)
{
    for (QAction* a : widget->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

template <class T> T* Find(TForm* form, const char* name) { return dynamic_cast<T*>(form->FindComponent(QString::fromLatin1(name))); }

TEST(MenusXTest, MenuBarKeysClicksAndPopups)
{
    if (!TestSupport::IsChild()) {
        TestSupport::TChildResult r;
        QString reason;
        if (!TestSupport::RunSelfOnXvfb(QStringLiteral("MenusXTest.*"), {QStringLiteral("xdotool")}, r, reason))
            GTEST_SKIP() << reason.toStdString();
        EXPECT_EQ(r.ExitCode, 0) << r.Output.toStdString();
        return;
    }
    InitializeAppScreen();
    std::unique_ptr<TForm> form(TForm::CreateNew<TForm>());
    form->ReadFormStream(QByteArray(MenuFormText), QStringLiteral("MenuForm"));
    auto* save = Find<TAction>(form.get(), "SaveAction");
    auto* saveItem = Find<TMenuItem>(form.get(), "SaveItem");
    auto* disabled = Find<TMenuItem>(form.get(), "DisabledItem");
    auto* check = Find<TMenuItem>(form.get(), "CheckItem");
    auto* super = Find<TMenuItem>(form.get(), "SuperItem");
    auto* open = Find<TMenuItem>(form.get(), "OpenItem");
    auto* paste = Find<TMenuItem>(form.get(), "PasteItem");
    auto* panel = Find<TPanel>(form.get(), "Panel1");
    auto* popup = Find<TPopupMenu>(form.get(), "PopupMenu1");
    ASSERT_TRUE(save && saveItem && disabled && check && super && open && paste && panel && popup);
    EXPECT_EQ(form->Menu(), Find<TMainMenu>(form.get(), "MainMenu1"));
    EXPECT_EQ(panel->PopupMenu(), popup);
    int saves = 0, supers = 0, disabledClicks = 0, opens = 0, pastes = 0;
    save->SetOnExecute([&](TObject*) { ++saves; });
    super->OnClick = [&](TObject*) { ++supers; };
    disabled->OnClick = [&](TObject*) { ++disabledClicks; };
    open->OnClick = [&](TObject*) { ++opens; };
    paste->OnClick = [&](TObject*) { ++pastes; };
    TShortCut seen = 0;
    form->OnShortCut = [&](TMessage& m, bool&) { seen = ShortCutFromMessage(m); };
    // The item took the action's caption and its Ctrl+S, stored exchanged.
    EXPECT_EQ(saveItem->Caption(), "&Save");
    EXPECT_EQ(saveItem->ShortCut(), 0x1053);

    form->Show();
    QWidget* window = form->Window().Widget();
    ASSERT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->activateWindow();
    ASSERT_TRUE(WaitUntil([&] { return window->isActiveWindow(); }));
    QMenuBar* bar = Ui::WindowMenuBar(window, false);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->actions().size(), 2);
    EXPECT_EQ(bar->actions()[0]->text(), "&File");
    QMenu* fileMenu = bar->actions()[0]->menu();
    ASSERT_NE(fileMenu, nullptr);

    // The physical Ctrl+S: once, although the form's action list has the same Ctrl+S action.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+s")));
    EXPECT_TRUE(WaitUntil([&] { return saves > 0; }, 3000));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(saves, 1);
    // Super+S runs the item given Command+S.
    ASSERT_TRUE(Key(QStringLiteral("super+s")));
    EXPECT_TRUE(WaitUntil([&] { return supers > 0; }, 3000));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(supers, 1);
    EXPECT_EQ(saves, 1);
    // A disabled item's key does nothing; keys no item has reach the form with their modifiers.
    ASSERT_TRUE(Key(QStringLiteral("ctrl+d")));
    ASSERT_TRUE(Key(QStringLiteral("ctrl+t")));
    EXPECT_TRUE(WaitUntil([&] { return seen != 0; }, 3000));
    EXPECT_EQ(seen, 0x4054);
    ASSERT_TRUE(Key(QStringLiteral("super+t")));
    EXPECT_TRUE(WaitUntil([&] { return seen == 0x1054; }, 3000));
    EXPECT_EQ(disabledClicks, 0);

    // Open the File menu with the mouse: a picture of it, a click on the disabled item (the menu
    // stays open, nothing runs), then Open.
    const QPoint fileCentre = bar->mapToGlobal(bar->actionGeometry(bar->actions()[0]).center());
    ASSERT_TRUE(ClickAt(fileCentre));
    ASSERT_TRUE(WaitUntil([&] { return fileMenu->isVisible(); }, 5000));
    WaitUntil([] { return false; }, 300);
    const QString shot = QDir::temp().filePath(QStringLiteral("quenvaro-test-menu.png"));
    fileMenu->grab().save(shot);
    QAction* disabledAction = ActionNamed(fileMenu, QStringLiteral("&Disabled"));
    ASSERT_NE(disabledAction, nullptr);
    EXPECT_FALSE(disabledAction->isEnabled());
    ASSERT_TRUE(ClickAt(fileMenu->mapToGlobal(fileMenu->actionGeometry(disabledAction).center())));
    WaitUntil([] { return false; }, 300);
    EXPECT_EQ(disabledClicks, 0);
    QAction* openAction = ActionNamed(fileMenu, QStringLiteral("&Open..."));
    ASSERT_NE(openAction, nullptr);
    EXPECT_EQ(openAction->shortcut().toString(QKeySequence::NativeText), "Ctrl+O");
    ASSERT_TRUE(ClickAt(fileMenu->mapToGlobal(fileMenu->actionGeometry(openAction).center())));
    EXPECT_TRUE(WaitUntil([&] { return opens > 0; }, 3000));
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(WaitUntil([&] { return !fileMenu->isVisible(); }, 3000));

    // Checked and Enabled reach the same native items.
    QAction* checkAction = ActionNamed(fileMenu, QStringLiteral("&Check me"));
    ASSERT_NE(checkAction, nullptr);
    EXPECT_TRUE(checkAction->isChecked());
    check->SetChecked(false);
    disabled->SetEnabled(true);
    EXPECT_EQ(ActionNamed(fileMenu, QStringLiteral("&Check me")), checkAction);
    EXPECT_EQ(ActionNamed(fileMenu, QStringLiteral("&Disabled")), disabledAction);
    EXPECT_FALSE(checkAction->isChecked());
    EXPECT_TRUE(disabledAction->isEnabled());
    ASSERT_TRUE(Key(QStringLiteral("ctrl+d")));
    EXPECT_TRUE(WaitUntil([&] { return disabledClicks > 0; }, 3000));
    EXPECT_EQ(disabledClicks, 1);

    // A right click on the panel pops its menu at the pointer; choosing Paste runs it.
    const QPoint panelPoint = panel->Widget()->mapToGlobal(QPoint(60, 50));
    QPoint popupAt;
    bool chose = false;
    // The menu runs its own loop: a timer of that loop chooses the item (and closes a menu that
    // never gets its click).
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        poll.stop();
        WaitUntil([] { return false; }, 200);
        popupAt = menu->pos();
        QAction* pasteAction = ActionNamed(menu, QStringLiteral("&Paste"));
        QAction* cutAction = ActionNamed(menu, QStringLiteral("Cu&t"));
        if (!pasteAction || !cutAction) {
            ADD_FAILURE() << "no Paste or Cut item";
            menu->close();
            return;
        }
        EXPECT_EQ(cutAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
        chose = ClickAt(menu->mapToGlobal(menu->actionGeometry(pasteAction).center()));
        if (!WaitUntil([&] { return !menu->isVisible(); }, 3000))
            menu->close();
    });
    QTimer::singleShot(15000, [] {
        if (QWidget* open = QApplication::activePopupWidget())
            open->close();
    });
    poll.start();
    ASSERT_TRUE(ClickAt(panelPoint, 3));
    EXPECT_TRUE(WaitUntil([&] { return pastes > 0; }, 5000));
    poll.stop();
    EXPECT_TRUE(chose);
    EXPECT_EQ(pastes, 1);
    EXPECT_LE((popupAt - panelPoint).manhattanLength(), 4) << popupAt.x() << "," << popupAt.y();
    EXPECT_EQ(popup->PopupComponent, panel);
    EXPECT_EQ(popup->PopupPoint().X, panelPoint.x());
    form->Hide();
}

} // namespace
