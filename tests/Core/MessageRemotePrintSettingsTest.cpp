/*
 * Tests how TIniData, TRemoteSettings, TNurseryMessageSettings and the print layout settings read
 * a UTF-16 Quenvaro.ini in the legacy layout and write it back. Each test copies or writes a
 * settings file into its private settings folder, builds a TIniData, checks the values it then
 * exposes, calls Save and inspects the written text. Remote credentials are expected to leave the
 * shared file and go into RemoteSecrets.ini, which must be readable by its owner only. A new
 * TIniData must read them back from there.
 */
#include "Platform/Rtl/Streams.h"
#include "SettingsTestSupport.h"
#include "Units/IniFiles.h"

namespace {

class SectionSettingsTest : public SettingsTest {
protected:
    // Path of the file the remote credentials are moved to; the tests check its mode and whether
    // it exists, not its content.
    QString Secrets() const { return AppData + "RemoteSecrets.ini"; }
    QString IniText() const
    {
        const QByteArray b = ReadBytes(AppData + "Quenvaro.ini");
        // The saved file starts with a two-byte byte-order mark. The text is therefore read from
        // offset 2, and the remaining byte count is halved to get the number of UTF-16 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2), (b.size() - 2) / 2);
    }
};

TEST_F(SectionSettingsTest, LegacyRemoteCredentialsMoveToAnOwnerOnlyFile)
{
    QFile::copy(QString::fromUtf8(QV_TEST_DATA) + "/settings/Quenvaro-legacy.ini", AppData + "Quenvaro.ini");
    // The copied file gets mode 0644, so a later check can show that Save keeps the mode of an
    // existing file instead of narrowing it the way it does for the secrets file.
    QFile::setPermissions(AppData + "Quenvaro.ini", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    auto d = std::make_unique<TIniData>(nullptr);
    const TRemoteSettings& r = d->Remote();
    EXPECT_TRUE(r.Active);
    EXPECT_EQ(r.Password, QString::fromUtf8("s3cret-ü"));
    EXPECT_EQ(r.User, "operator");
    EXPECT_EQ(r.ClientUser, "client");
    EXPECT_EQ(r.ClientPass, "pw2");
    EXPECT_EQ(r.ClientHost, "192.168.1.20");
    EXPECT_EQ(r.Port, 19151);
    EXPECT_EQ(r.ClientPort, 10023);

    // Save writes both files: the shared one without any credential key or its encoded value, and
    // RemoteSecrets.ini with mode 0600.
    d->Save();
    const QString shared = IniText();
    for (const char* secret : {"User=", "Pass=", "ClientUser=", "ClientPass=", "b3BlcmF0b3I", "czNjcmV0"})
        EXPECT_FALSE(shared.contains(QLatin1String(secret))) << secret << " left in the shared settings";
    // The client host is not a credential, so it stays in the shared file in its stored encoded
    // form.
    EXPECT_TRUE(shared.contains("ClientHost=MTkyLjE2OC4xLjIw"));
    EXPECT_EQ(ModeOf(AppData + "Quenvaro.ini"), mode_t(0644)) << "an existing file keeps its mode";
    EXPECT_EQ(ModeOf(Secrets()), mode_t(0600));

    // This second TIniData can only find the credentials in the secrets file, because the shared
    // file no longer holds them.
    auto again = std::make_unique<TIniData>(nullptr);
    EXPECT_EQ(again->Remote().Password, QString::fromUtf8("s3cret-ü"));
    EXPECT_EQ(again->Remote().User, "operator");
    EXPECT_EQ(again->Remote().ClientPass, "pw2");

    // With no credentials left the secrets file goes.
    again->Remote().User.clear();
    again->Remote().Password.clear();
    again->Remote().ClientUser.clear();
    again->Remote().ClientPass.clear();
    again->Save();
    EXPECT_FALSE(QFile::exists(Secrets()));

    // Credentials that cannot be deleted are not reported as deleted.
    QDir().mkpath(Secrets() + "/blocked");
    EXPECT_THROW(again->Save(), EFCreateError);
}

TEST_F(SectionSettingsTest, EveryCopyOfACredentialLeavesTheSharedSettings)
{
    QByteArray bytes = ReadBytes(QString::fromUtf8(QV_TEST_DATA) + "/settings/Quenvaro-legacy.ini");
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // Extra Pass and ClientPass lines are inserted after the first Pass line to create duplicate
    // keys. Save must remove every copy from the shared file, not only the one the reader takes.
    text.replace("Pass=czNjcmV0LcO8\r\n", "Pass=czNjcmV0LcO8\r\nPass=b3RoZXI=\r\nClientPass=dGhpcmQ=\r\nPass=Zm91cnRo\r\n");
    ASSERT_TRUE(text.contains("Pass=Zm91cnRo"));
    QFile out(AppData + "Quenvaro.ini");
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The file is written back as the program stores it: the FF FE mark followed by the raw UTF-16
    // code units of the edited text.
    out.write("\xFF\xFE");
    out.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    out.close();

    auto d = std::make_unique<TIniData>(nullptr);
    d->Save();
    const QString shared = IniText();
    for (const char* secret : {"Pass=", "b3RoZXI", "dGhpcmQ", "Zm91cnRo", "czNjcmV0"})
        EXPECT_FALSE(shared.contains(QLatin1String(secret))) << secret << " left in the shared settings";
}

TEST_F(SectionSettingsTest, Base64Values)
{
    // Stored values are Base64-decoded into UTF-8. A value that does not decode, because of its
    // length or because of characters outside the alphabet, gives the fixed name Quenvaro instead
    // of its raw text. Because operator happens to be valid Base64, it yields its decoded bytes.
    const struct {
        const char* Stored;
        QString User;
    } cases[] = {
        {"UXVlbnZhcm8gw7w=", QString::fromUtf8("Quenvaro ü")},
        {"operator", QString::fromUtf8(QByteArray::fromBase64("operator"))}, // valid Base64: other bytes
        {"admin", "Quenvaro"},                                                 // length not a multiple of four
        {"ab!?", "Quenvaro"},
    };
    for (const auto& c : cases) {
        TMemIniFile ini{QString()};
        ini.WriteString("Remote", "User", QString::fromUtf8(c.Stored));
        TRemoteSettings r(&ini, "Remote", QString());
        // The UTF-8 bytes are compared so that the odd bytes decoded from operator match exactly
        // and are printed readably on failure.
        EXPECT_EQ(r.User.toUtf8(), c.User.toUtf8()) << c.Stored;
    }
    TMemIniFile empty{QString()};
    TRemoteSettings r(&empty, "Remote", QString());
    EXPECT_EQ(r.User, QString()) << "missing: empty";
    // With no Port key the constructor uses 19150, unlike the 19151 that the legacy file holds.
    EXPECT_EQ(r.Port, 19150);
}

TEST_F(SectionSettingsTest, MessageSettings)
{
    QFile::copy(QString::fromUtf8(QV_TEST_DATA) + "/settings/Quenvaro-legacy.ini", AppData + "Quenvaro.ini");
    auto d = std::make_unique<TIniData>(nullptr);
    TNurseryMessageSettings& m = d->Msg();
    // The getter reads 100 although the text form below shows BGTransparency=150. It clamps into 0
    // to 100 while the stored value stays as set, as the -5 case further down confirms.
    EXPECT_EQ(m.BGTransparency(), 100);
    EXPECT_TRUE(m.Scrolling);
    EXPECT_EQ(m.FontName, "DejaVu Sans");
    EXPECT_EQ(m.GetSettingsAsString(),
              "TextColor=255\nBGColor=128\nTextStyle=\nBGTransparency=150\nScrolling=True\nFlashIn=False\n"
              "FontSize=20\nFullWidth=True\nPosition=0\nSpeed=2\nFontName=DejaVu Sans\nCount=0\n");
    m.SetBGTransparency(-5);
    EXPECT_EQ(m.BGTransparency(), 0);
    d->Save();
    EXPECT_TRUE(IniText().contains("Transparency=-5"));

    // A system colour is a negative number in the file and stays one in the text.
    m.TextColor = uint32_t(-16777201);
    EXPECT_TRUE(m.GetSettingsAsString().startsWith("TextColor=-16777201\n"));
}

TEST_F(SectionSettingsTest, PrintLayouts)
{
    QFile::copy(QString::fromUtf8(QV_TEST_DATA) + "/settings/Quenvaro-legacy.ini", AppData + "Quenvaro.ini");
    auto d = std::make_unique<TIniData>(nullptr);
    // The layouts are read after the TIniData has loaded the legacy file.
    TQVPrintSettings& p = *PrintSettingsList();
    EXPECT_EQ(p.GetItem(0).TextSize, "onepage");
    EXPECT_EQ(p.GetItem(0).CopyrightFontSize, 10.5);
    EXPECT_EQ(p.GetItem(2).CopyrightFontSize, 12.25);
    EXPECT_EQ(p.GetItem(2).TextSize, "custom");
    EXPECT_EQ(p.GetItem(2).GetLangStyles(3), "B");
    EXPECT_EQ(p.GetItem(2).GetLangStyles(0), "LBU");
    EXPECT_TRUE(p.GetItem(2).UseColors);
    // No section for layout 1: it prints chords, aligned 1; the others do not.
    EXPECT_TRUE(p.GetItem(1).Chords);
    EXPECT_EQ(p.GetItem(1).Align, 1);
    EXPECT_FALSE(p.GetItem(0).Chords);
    EXPECT_EQ(p.GetItem(2).Align, 0);

    TMemIniFile out{QString()};
    p.GetItem(2).CopyrightFontSize = 12.34;
    p.SaveToIni(out);
    EXPECT_EQ(out.ReadString("PrintSettings - 0", "FontSize", ""), "onepage");
    EXPECT_EQ(out.ReadString("PrintSettings - 2", "CopyrightFontSize", ""), "12.3") << "one decimal place";
    EXPECT_FALSE(out.ValueExists("PrintSettings - 2", "UseColors"));
    // Numeric FontSize values map to size modes: 0, 4 and 7 give auto, 1 gives auto_maxwidth, and
    // 3 gives custom.
    const QStringList numbers{"0", "1", "3", "4", "7"};
    const QStringList modes{"auto", "auto_maxwidth", "custom", "auto", "auto"};
    for (int n = 0; n < numbers.size(); ++n) {
        TMemIniFile ini{QString()};
        ini.WriteString("P", "FontSize", numbers[n]);
        TQVPrintSettingsItem item;
        item.LoadFromIni(ini, "P");
        EXPECT_EQ(item.TextSize, modes[n]) << numbers[n].toStdString();
    }

    TQVPrintSettingsItem copy;
    // Assign copies the per-language styles, the colour flag and the size mode from the given
    // item.
    copy.Assign(&p.GetItem(2));
    EXPECT_EQ(copy.GetLangStyles(3), "B");
    EXPECT_TRUE(copy.UseColors);
    EXPECT_EQ(copy.TextSize, "custom");
}

} // namespace
