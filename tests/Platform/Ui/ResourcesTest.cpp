// The program's resources: where each type lives among the Qt resources, registered resources
// hiding Qt ones, the upper-case look-up and the missing-resource error.
#include "Platform/Ui/Resources.h"

#include <QResource>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(Resources, LayoutRegistrationAndLookup)
{
    // RT_RCDATA names sit at the resource root and RT_BITMAP names under BITMAP. A type number
    // without a name, here 5, becomes "#5", and ResourceIdName writes an id the same way, so 12
    // becomes "#12".
    EXPECT_EQ(Ui::ResourcePath(Ui::RT_RCDATA, QStringLiteral("utf8-bom.txt")), QStringLiteral(":/utf8-bom.txt"));
    EXPECT_EQ(Ui::ResourcePath(Ui::RT_BITMAP, QStringLiteral("#12")), QStringLiteral(":/BITMAP/#12"));
    EXPECT_EQ(Ui::ResourcePath(5, QStringLiteral("DLG")), QStringLiteral(":/#5/DLG"));
    EXPECT_EQ(Ui::ResourceIdName(12), QStringLiteral("#12"));

    // The text resources of the foundation's tests are raw data resources.
    const QString rcc = QStringLiteral(QV_TEST_DATA "/text/resources.rcc");
    // Once the rcc file is registered, its files appear under ":/", where RT_RCDATA names are
    // looked up.
    ASSERT_TRUE(QResource::registerResource(rcc));
    QByteArray bytes;
    ASSERT_TRUE(Ui::FindResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt"), bytes));
    EXPECT_TRUE(bytes.startsWith("Gr"));
    // The same name is not found under the BITMAP folder.
    EXPECT_FALSE(Ui::FindResource(Ui::RT_BITMAP, QStringLiteral("cp1252.txt"), bytes)); // another type
    // Registered bytes hide a Qt resource of the same type and name. Registering again replaces
    // them, and unregistering brings the Qt resource back.
    Ui::RegisterResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt"), "mine");
    EXPECT_EQ(Ui::LoadResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt")), QByteArray("mine"));
    Ui::RegisterResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt"), "again");
    EXPECT_EQ(Ui::LoadResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt")), QByteArray("again"));
    Ui::UnregisterResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt"));
    EXPECT_TRUE(Ui::LoadResource(Ui::RT_RCDATA, QStringLiteral("cp1252.txt")).startsWith("Gr"));
    // The rcc is unregistered so that later tests do not see its files.
    EXPECT_TRUE(QResource::unregisterResource(rcc));

    // As written, then in upper case; an empty name is no resource.
    Ui::RegisterResource(Ui::RT_BITMAP, QStringLiteral("LOGO"), "upper");
    // The look-up tries the name as written, then in upper case: "Logo" finds "LOGO" until an
    // entry named "Logo" exists.
    EXPECT_EQ(Ui::LoadResource(Ui::RT_BITMAP, QStringLiteral("Logo")), QByteArray("upper"));
    Ui::RegisterResource(Ui::RT_BITMAP, QStringLiteral("Logo"), "as written");
    EXPECT_EQ(Ui::LoadResource(Ui::RT_BITMAP, QStringLiteral("Logo")), QByteArray("as written"));
    Ui::UnregisterResource(Ui::RT_BITMAP, QStringLiteral("Logo"));
    Ui::UnregisterResource(Ui::RT_BITMAP, QStringLiteral("LOGO"));
    EXPECT_FALSE(Ui::FindResource(Ui::RT_BITMAP, QString(), bytes));
    try {
        Ui::LoadResource(Ui::RT_BITMAP, QStringLiteral("Logo"));
        FAIL() << "an unregistered resource was found";
    } catch (const Ui::EResNotFound& e) {
        // The message uses the name as asked, not its upper-case form.
        EXPECT_EQ(e.Message(), QStringLiteral("Resource Logo not found"));
    }
}

TEST(Resources, RegisteredFromSeveralThreads)
{
    // Four threads each register, find and unregister 200 names of their own. A name like "T2-17"
    // belongs to a single thread, so each find must see that thread's own bytes whatever the other
    // threads are doing.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                const QString name = QStringLiteral("T%1-%2").arg(t).arg(i);
                Ui::RegisterResource(Ui::RT_RCDATA, name, name.toUtf8());
                QByteArray bytes;
                EXPECT_TRUE(Ui::FindResource(Ui::RT_RCDATA, name, bytes));
                EXPECT_EQ(bytes, name.toUtf8());
                Ui::UnregisterResource(Ui::RT_RCDATA, name);
            }
        });
    for (std::thread& t : threads)
        t.join();
}
