// The pasteboard stand-in: writes since the last clear add up; another owner's content ends them.
#include "Platform/Ui/Pasteboard.h"
#include "Platform/Ui/Screens.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using Ui::TPasteboard;

TEST(Pasteboard, WritesAddUpUntilCleared)
{
    // The clipboard is shared by every test in the process, so it is cleared first; otherwise
    // earlier content would add up with these writes.
    TPasteboard::Clear();
    EXPECT_TRUE(TPasteboard::Types().isEmpty());
    TPasteboard::WriteText(QStringLiteral("Lied"));
    // Text, data and URLs written one after another all stay readable; no write replaces the
    // others.
    TPasteboard::WriteData(QStringLiteral("KT.Format"), "abc");
    TPasteboard::WriteUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))});
    EXPECT_EQ(TPasteboard::Text(), QStringLiteral("Lied"));
    EXPECT_EQ(TPasteboard::Data(QStringLiteral("KT.Format"), 3), QByteArray("abc"));
    // The second argument is a size limit. "abc" has 3 bytes, so a limit of 3 returns it and a
    // limit of 2 returns an empty array.
    EXPECT_EQ(TPasteboard::Data(QStringLiteral("KT.Format"), 2), QByteArray());   // over the limit
    EXPECT_EQ(TPasteboard::Urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a b"))});
    // Writing a type already present replaces only that type's bytes.
    TPasteboard::WriteData(QStringLiteral("KT.Format"), "new");
    EXPECT_EQ(TPasteboard::Data(QStringLiteral("KT.Format"), 10), QByteArray("new"));
    TPasteboard::Clear();
    EXPECT_FALSE(TPasteboard::HasType(Ui::PasteboardTypeString));
    // After Clear, Text is a null string, not merely an empty one.
    EXPECT_TRUE(TPasteboard::Text().isNull());
}

TEST(Pasteboard, AnotherOwnersContentIsNotMixedIn)
{
    TPasteboard::Clear();
    TPasteboard::WriteText(QStringLiteral("ours"));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/png"), "png");
    // The clipboard now holds content set directly, not through TPasteboard. The next WriteData
    // starts afresh instead of adding to it, so "ours" is gone.
    QGuiApplication::clipboard()->setMimeData(mime);
    TPasteboard::WriteData(QStringLiteral("KT.Format"), "x");
    EXPECT_FALSE(TPasteboard::HasType(Ui::PasteboardTypeString));
    EXPECT_TRUE(TPasteboard::HasType(QStringLiteral("KT.Format")));
    TPasteboard::Clear();
}

TEST(Screens, TestListAndMainWindow)
{
    // The second screen spans x 10 to 19. The point (15,5) lies on it and gives index 1, while
    // (25,5) lies on neither screen and gives -1.
    Ui::SetScreensForTesting(std::vector<Ui::TScreenInfo>{{QRect(0, 0, 10, 10), QStringLiteral("a"), true},
                                                          {QRect(10, 0, 10, 10), QStringLiteral("b"), false}});
    EXPECT_EQ(Ui::Screens().size(), 2u);
    EXPECT_EQ(Ui::ScreenIndexAt(QPoint(15, 5)), 1);
    EXPECT_EQ(Ui::ScreenIndexAt(QPoint(25, 5)), -1);
    // std::nullopt goes back to the real screen list.
    Ui::SetScreensForTesting(std::nullopt);
    EXPECT_EQ(Ui::Screens().size(), size_t(QGuiApplication::screens().size()));
    EXPECT_FALSE(Ui::MainWindowBounds());
}

} // namespace
