// The registry that holds nothing: keys open and are never found, reads give empty text or the
// caller's default, typed reads raise, writes vanish.
#include "Compat/WinApi/Registry.h"

#include <gtest/gtest.h>

namespace {

// Each flat function reports ERROR_SUCCESS but writes to none of its out parameters, so the
// handle, type, size and data keep the values set here. A caller must not rely on them being
// filled.
TEST(Registry, FlatFunctionsSucceedAndWriteNothing)
{
    HKEY key = 77;
    DWORD type = 5, size = 9;
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\X"), 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("InstallDir"), nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(key, 77);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(data[3], 4);
    EXPECT_EQ(RegSetValueEx(key, QStringLiteral("v"), 0, 1, data, 4), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST(Registry, KeysOpenButNeverExist)
{
    // A fresh TRegistry starts at HKEY_CURRENT_USER with KEY_ALL_ACCESS and lazy writing on.
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
    EXPECT_TRUE(reg.LazyWrite());
    // Opening read-only succeeds for a path that is never found. It switches Access to KEY_READ
    // and stores the path without its leading backslash, while CurrentKey stays 0.
    EXPECT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\VideoLAN\\VLC")));
    EXPECT_EQ(reg.Access(), KEY_READ);
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\VideoLAN\\VLC"));
    EXPECT_EQ(reg.CurrentKey(), 0);
    EXPECT_EQ(reg.ReadString(QStringLiteral("InstallDir")), QString());
    // CreateKey reports success, yet KeyExists does not find the key afterwards.
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("Software\\Quenvaro")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Quenvaro")));
    // ValueExists answers true for "x", while its size reads as 0 and its type as rdUnknown.
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("x")));
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("x")), 0);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("x")), TRegDataType::rdUnknown);
    EXPECT_FALSE(reg.HasSubKeys());
    // The list is filled beforehand so the test shows that GetKeyNames empties it rather than
    // leaving it alone.
    QStringList names{QStringLiteral("old")};
    reg.GetKeyNames(names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_FALSE(reg.SaveKey(QStringLiteral("a"), QStringLiteral("/tmp/none")));
    EXPECT_TRUE(reg.LoadKey(QStringLiteral("a"), QStringLiteral("/tmp/none")));
    // The written integer is gone: the binary read returns 0 bytes and leaves the 9s in the
    // buffer.
    reg.WriteInteger(QStringLiteral("n"), 7);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("n"), buffer, 4), 0);
    EXPECT_EQ(buffer[0], 9);
    reg.CloseKey();   // no key open: the path stays
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\VideoLAN\\VLC"));
}

TEST(Registry, TypedReadsRaise)
{
    TRegistry reg;
    reg.OpenKey(QStringLiteral("Software"), false);
    // The unary + turns each capture-free lambda into a plain function pointer, so the braced list
    // has a single element type and one loop can run all four typed reads through the same check.
    for (auto read : {+[](TRegistry& r) { r.ReadInteger(QStringLiteral("Width")); },
                      +[](TRegistry& r) { r.ReadBool(QStringLiteral("Width")); },
                      +[](TRegistry& r) { r.ReadFloat(QStringLiteral("Width")); },
                      +[](TRegistry& r) { r.ReadDateTime(QStringLiteral("Width")); }}) {
        try {
            read(reg);
            FAIL() << "no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid data type for 'Width'"));
        }
    }
}

TEST(Registry, RootKeyNames)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.RootKeyName(), QStringLiteral("HKEY_LOCAL_MACHINE"));
    reg.SetRootKey(HKEY_DYN_DATA);
    EXPECT_EQ(reg.RootKeyName(), QStringLiteral("HKEY_DYN_DATA"));
    // Root key 0 has no name and gives an empty text. Connecting to another machine succeeds and
    // leaves RootKey at 0.
    reg.SetRootKey(0);
    EXPECT_EQ(reg.RootKeyName(), QString());
    EXPECT_TRUE(reg.RegistryConnect(QStringLiteral("\\\\server")));
    EXPECT_EQ(reg.RootKey(), 0);
}

TEST(Registry, IniFilesGiveDefaults)
{
    TRegIniFile ini(QStringLiteral("Software\\Quenvaro"));
    EXPECT_EQ(ini.FileName(), QStringLiteral("Software\\Quenvaro"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("Left"), 5), 5);
    // The write is dropped, so the second read again gives the caller's default of 5.
    ini.WriteInteger(QStringLiteral("Form"), QStringLiteral("Left"), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Form"), QStringLiteral("Left"), 5), 5);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Form"), QStringLiteral("Caption"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(ini.EraseSection(QStringLiteral("Form")));
    // ReadSection leaves a non-empty list as it was, while ReadSections empties it.
    QStringList list{QStringLiteral("kept")};
    ini.ReadSection(QStringLiteral("Form"), list);
    EXPECT_EQ(list.size(), 1);
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());

    TRegistryIniFile file(QStringLiteral("Software\\Quenvaro"));
    EXPECT_EQ(file.ReadFloat(QStringLiteral("a"), QStringLiteral("b"), 2.5), 2.5);
    EXPECT_TRUE(file.ReadBool(QStringLiteral("a"), QStringLiteral("b"), true));
    // With its third argument true, ReadSubSections keeps the list's contents; without it the list
    // is emptied.
    list = {QStringLiteral("x")};
    file.ReadSubSections(QStringLiteral("a"), list, true);
    EXPECT_EQ(list.size(), 1);
    file.ReadSubSections(QStringLiteral("a"), list);
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
