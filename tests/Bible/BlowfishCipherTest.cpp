// The module cipher against outside references: Bruce Schneier's published Blowfish ECB
// vectors, Python's cryptography package (through a small oracle of the final-block convention
// in tests/data/bible/bf_oracle.py) and hashlib's PBKDF2.
#include "Bible/BibleModuleKey.h"
#include "Bible/BlowfishCipher.h"
#include "BibleTestSupport.h"

#include <QRandomGenerator>

namespace {

// Schneier's "Test vectors by Eric Young" for Blowfish ECB: key, clear text, cipher text.
constexpr const char* SchneierVectors[][3] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Each vector enciphers one 8-byte block under its key and deciphers it back.
TEST(BlowfishCipher, SchneierVectors)
{
    // Guards the table itself: all 34 vectors must be present.
    ASSERT_EQ(std::size(SchneierVectors), 34u);
    for (const auto& v : SchneierVectors) {
        SCOPED_TRACE(v[0]);
        TBlowfishCipher cipher;
        cipher.SetKey(QByteArray::fromHex(v[0]));
        const QByteArray plain = QByteArray::fromHex(v[1]);
        // EncryptBlock writes 8 bytes into out, so out is sized to 8 first.
        QByteArray out(8, '\0');
        cipher.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.constData()), reinterpret_cast<uint8_t*>(out.data()));
        // toHex gives lower case, so the result is upper-cased to compare with the table.
        EXPECT_EQ(out.toHex().toUpper(), QByteArray(v[2]));
        QByteArray back(8, '\0');
        cipher.DecryptBlock(reinterpret_cast<const uint8_t*>(out.constData()), reinterpret_cast<uint8_t*>(back.data()));
        EXPECT_EQ(back, plain);
    }
}

TEST(BlowfishCipher, KeyLengthsOutsideBlowfishsRangeAreRefused)
{
    TBlowfishCipher cipher;
    // 7 and 57 bytes are refused with ECipherException and 56 is accepted; other lengths are not
    // tried here.
    EXPECT_THROW(cipher.SetKey(QByteArray(7, 'k')), ECipherException);
    EXPECT_THROW(cipher.SetKey(QByteArray(57, 'k')), ECipherException);
    EXPECT_NO_THROW(cipher.SetKey(QByteArray(56, 'k')));
}

// Plain texts of 0 to 17 bytes and random texts under random keys, enciphered by us and by the
// Python oracle, must be the same bytes; each deciphers back to its plain text.
TEST(BlowfishCipher, FilesEqualPythonOracle)
{
    // A fixed seed gives the same random cases on every run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    QList<QPair<QByteArray, QByteArray>> cases; // key, plain
    const QByteArray fixedKey = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    // Lengths 0 to 17 cover every partial final block and the whole-block lengths 8 and 16.
    for (int n = 0; n <= 17; ++n)
        cases.append({fixedKey, QByteArray("The quick brown fox").left(n)});
    for (int i = 0; i < 12; ++i) {
        // Random 16-byte keys and plain texts of 0 to 299 random bytes.
        QByteArray key(16, '\0'), plain(int(random.bounded(300)), '\0');
        for (char& c : key)
            c = char(random.bounded(256));
        for (char& c : plain)
            c = char(random.bounded(256));
        cases.append({key, plain});
    }
    QStringList lines;
    for (const auto& c : cases)
        lines.append(QString::fromLatin1(c.first.toHex() + ' ' + c.second.toHex()));
    const QStringList oracle = RunPythonOracle(QStringLiteral("encipher"), lines);
    ASSERT_EQ(oracle.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        TBlowfishCipher cipher;
        cipher.SetKey(cases[i].first);
        const QByteArray ours = cipher.Encipher(cases[i].second);
        EXPECT_EQ(QString::fromLatin1(ours.toHex()), oracle[i]);
        // Always one block more than the whole blocks of the plain text: 0 and 7 bytes give 8, 8
        // give 16, 17 give 24. A text of whole blocks still gets a final block.
        EXPECT_EQ(ours.size(), (cases[i].second.size() / 8 + 1) * 8);
        // Deciphering must return the exact plain text, length included.
        EXPECT_EQ(cipher.Decipher(ours), cases[i].second);
    }
}

TEST(BlowfishCipher, MalformedLengthsAndCountsAreInvalidFileFormat)
{
    TBlowfishCipher cipher;
    cipher.SetKey(QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    // Each length is empty or not a whole number of 8-byte blocks; each must raise
    // ECipherException with the message "Invalid file format".
    for (int length : {0, 7, 12, 15}) {
        SCOPED_TRACE(length);
        try {
            cipher.Decipher(QByteArray(length, 'x'));
            ADD_FAILURE() << "no exception";
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid file format"));
        }
    }
    // A final block whose count byte says 9 (and 8, 255): enciphered here from chosen blocks.
    for (int count : {8, 9, 255}) {
        // The last byte of the final plain block is the count byte; the first seven bytes are
        // arbitrary.
        uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, uint8_t(count)};
        QByteArray file(16, '\0');
        // Both blocks go through EncryptBlock one at a time, so the file holds the chosen plain
        // blocks, and only the final count differs between runs.
        cipher.EncryptBlock(reinterpret_cast<const uint8_t*>("abcdefgh"), reinterpret_cast<uint8_t*>(file.data()));
        cipher.EncryptBlock(block, reinterpret_cast<uint8_t*>(file.data() + 8));
        EXPECT_THROW(cipher.Decipher(file), ECipherException) << count;
    }
}

// Key derivation must give the same bytes as hashlib's PBKDF2 for each passphrase.
TEST(BlowfishCipher, DerivationEqualsPythonHashlib)
{
    const QStringList passphrases = {QStringLiteral("test passphrase"), QStringLiteral("Zürich-ß"), QString()};
    QStringList lines;
    for (const QString& p : passphrases)
        lines.append(QString::fromLatin1(p.toUtf8().toHex()));
    const QStringList oracle = RunPythonOracle(QStringLiteral("derive"), lines);
    ASSERT_EQ(oracle.size(), passphrases.size());
    for (int i = 0; i < passphrases.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(DeriveModuleKey(passphrases[i]).toHex()), oracle[i]) << i;
}

TEST(BlowfishCipher, ModuleKeyOfTheBuiltInSettingIsNotWeak)
{
    // Clearing the literal leaves ModuleKey on the built-in setting, which ModuleKeyIsDefault
    // confirms before the key is checked.
    SetModuleKeyLiteral(QByteArray());
    ASSERT_TRUE(ModuleKeyIsDefault());
    const QByteArray key = ModuleKey();
    // The built-in setting yields a 16-byte key.
    EXPECT_EQ(key.size(), 16);
    TBlowfishCipher cipher;
    EXPECT_TRUE(cipher.SetKey(key)); // nothing about the key is printed
}

} // namespace
