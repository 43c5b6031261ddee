/*
 * Tests password enciphering at two levels: the Blowfish block cipher with its chaining modes, and
 * the hex functions that look up their key in the settings file. Before each test init points
 * TORVIK_HOME at a fresh temporary folder, so keys and login settings are made or set there anew.
 * The hex tests mostly go through Encrypted and Decrypted, which turn a refusal into a marker
 * text, so one comparison covers both outcome and content. The last tests follow the key itself:
 * created on demand, distinct from the library's, and put in its place for a password stored
 * earlier.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

#include "appsettings.h"
#include "blowfishcipher.h"
#include "cinisettings.h"
#include "ciphers.h"
#include "passwordcipher.h"

namespace {

// The longest accepted text, 95 bytes, gives 192 digits and a closing NUL, so 256 holds every
// accepted result.
constexpr std::size_t kCallerBuffer = 256;

QByteArray Encrypted(const QByteArray& clear)
{
    char out[kCallerBuffer] = {};
    return blowfishEncryptHex(clear.constData(), out) ? QByteArray(out) : QByteArray("<refused>");
}

QByteArray Decrypted(const QByteArray& hex)
{
    char out[kCallerBuffer];
    // Without zeros in the buffer, the QByteArray below comes out right only if the function
    // writes the closing NUL itself.
    std::memset(out, 'X', sizeof out);
    return blowfishDecryptHex(hex.constData(), out) ? QByteArray(out) : QByteArray("<refused>");
}

QByteArray Clear(int length)
{
    // Runs from '!' to 'z' and starts over after 90 characters. No byte is zero, so the C string
    // is exactly length bytes long.
    QByteArray text;
    for (int i = 0; i < length; ++i)
        text.append(char('!' + i % 90));
    return text;
}

}  // namespace

class TestPasswordCipher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void chainModes_data();
    void chainModes();
    void unusableLengthsLeaveTheBuffer();

    void knownCipherTexts_data();
    void knownCipherTexts();
    void lengths_data();
    void lengths();
    void tooLongToReadBackIsNotEnciphered();
    void invalidTextsAreRefused_data();
    void invalidTextsAreRefused();
    void zeroCipherByteDoesNotEndTheText();
    void ownKeyIsNotTheLibrarysUserKey();
    void missingKeyIsCreatedAndKept();
    void passwordUnderTheLibrarysKeyIsMigratedOnce_data();
    void passwordUnderTheLibrarysKeyIsMigratedOnce();

private:
    void SetKey(const char* hex);
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestPasswordCipher::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
}

void TestPasswordCipher::cleanup()
{
    qunsetenv("TORVIK_HOME");
    m_home.reset();
}

void TestPasswordCipher::SetKey(const char* hex)
{
    CIniSettings s(m_home->filePath("config.ini"));
    s.SetValue("Install/LoginPasswordKey", QString::fromLatin1(hex));
    s.Sync();
}

void TestPasswordCipher::chainModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Published vectors; the chaining ones with chain block FEDCBA9876543210.
    const QByteArray chainKey = QByteArray::fromHex("0123456789ABCDEFF0E1D2C3B4A59687");
    const QByteArray text = QByteArray("7654321 Now is the time for ").append(QByteArray(4, '\0'));
    QTest::newRow("code book") << 0 << QByteArray::fromHex("FEDCBA9876543210")
                               << QByteArray::fromHex("0123456789ABCDEF") << QByteArray::fromHex("0ACEAB0FC6A0A28D");
    QTest::newRow("block chaining")
        << 1 << chainKey << text
        << QByteArray::fromHex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    QTest::newRow("cipher feedback") << 2 << chainKey << text.left(24)
                                     << QByteArray::fromHex("E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200");
}

void TestPasswordCipher::chainModes()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    // The leading four bytes of the chain block form the first word. The code book row gets the
    // same chain, and its expected block shows that mode 0 ignores it.
    const uint32_t chain[2] = {0xFEDCBA98u, 0x76543210u};
    const BlowfishCipher bf(reinterpret_cast<const uint8_t*>(key.constData()), std::size_t(key.size()), chain);

    QByteArray out(plain.size(), '\0');
    bf.encipher(reinterpret_cast<const uint8_t*>(plain.constData()), reinterpret_cast<uint8_t*>(out.data()),
                std::size_t(plain.size()), mode);
    QCOMPARE(out.toHex().toUpper(), cipher.toHex().toUpper());

    // In place, and back; every call starts the chain afresh.
    QByteArray again = plain;
    // data() detaches again from plain, which it shares after the copy; plain stays intact for the
    // comparison at the end.
    auto* p = reinterpret_cast<uint8_t*>(again.data());
    bf.encipher(p, p, std::size_t(again.size()), mode);
    QCOMPARE(again, out);
    bf.decipher(p, p, std::size_t(again.size()), mode);
    QCOMPARE(again, plain);
}

void TestPasswordCipher::unusableLengthsLeaveTheBuffer()
{
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t chain[2] = {0, 0};
    const BlowfishCipher bf(key, sizeof key, chain);
    // Nothing, less than a block, and a block and a half. With 12 bytes the first whole block must
    // stay untouched too, not just the rest.
    for (std::size_t length : {std::size_t(0), std::size_t(7), std::size_t(12)}) {
        uint8_t data[16];
        std::memset(data, 0x5A, sizeof data);
        bf.encipher(data, data, length, 0);
        bf.decipher(data, data, length, 1);
        bf.encipher(data, data, 16, 3);  // no such mode
        for (uint8_t b : data)
            QCOMPARE(b, uint8_t(0x5A));
    }
}

void TestPasswordCipher::knownCipherTexts_data()
{
    // key is hex text as the settings file holds it, clear is raw bytes, and hex is only the first
    // cipher block.
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("clear");
    QTest::addColumn<QByteArray>("hex");
    // One block of zeros under the zero key is the first published vector.
    QTest::newRow("empty") << QByteArray("0000000000000000") << QByteArray() << QByteArray("4EF997456198DD78");
    // A full block gains a whole block of padding.
    QTest::newRow("8 bytes") << QByteArray("FEDCBA9876543210") << QByteArray::fromHex("0123456789ABCDEF")
                             << QByteArray("0ACEAB0FC6A0A28D");
}

void TestPasswordCipher::knownCipherTexts()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, clear);
    QFETCH(QByteArray, hex);
    SetKey(key.constData());
    const QByteArray cipher = Encrypted(clear);
    QVERIFY(cipher.startsWith(hex));
    QCOMPARE(cipher.size(), int(cipherHexDigits(std::size_t(clear.size()))));
    if (clear.size() == 8) {
        // The padding block is the zero block under this key.
        const uint32_t chain[2] = {0, 0};
        const QByteArray k = QByteArray::fromHex(key);
        const BlowfishCipher bf(reinterpret_cast<const uint8_t*>(k.constData()), 8, chain);
        uint8_t zero[8] = {};
        bf.encipher(zero, zero, 8, 0);
        QCOMPARE(cipher.mid(16), QByteArray(reinterpret_cast<const char*>(zero), 8).toHex().toUpper());
    }
    QCOMPARE(Decrypted(cipher), clear);
}

void TestPasswordCipher::lengths_data()
{
    // Digits are (length / 8 + 1) * 16: 7 bytes fit one block with padding and give 16, 8 bytes
    // need a second block and give 32, and 95 bytes take 12 blocks, 192 digits.
    QTest::addColumn<int>("clearLength");
    QTest::addColumn<int>("digits");
    QTest::newRow("0") << 0 << 16;
    QTest::newRow("1") << 1 << 16;
    QTest::newRow("7") << 7 << 16;
    QTest::newRow("8") << 8 << 32;
    QTest::newRow("63") << 63 << 128;
    QTest::newRow("64") << 64 << 144;
    QTest::newRow("95") << 95 << 192;
}

void TestPasswordCipher::lengths()
{
    QFETCH(int, clearLength);
    QFETCH(int, digits);
    SetKey("0123456789ABCDEF");
    const QByteArray clear = Clear(clearLength);
    const QByteArray cipher = Encrypted(clear);
    QCOMPARE(cipher.size(), digits);
    QVERIFY(QRegularExpression("^[0-9A-F]*$").match(QString::fromLatin1(cipher)).hasMatch());
    QCOMPARE(Decrypted(cipher), clear);
}

void TestPasswordCipher::tooLongToReadBackIsNotEnciphered()
{
    SetKey("0123456789ABCDEF");
    // 96 bytes would need 13 blocks, 208 digits, which is over the 200 the reader takes. 119 would
    // give 240 and still fit a 256-byte buffer, so the refusal must come from the reading limit
    // and not from lack of room.
    for (int length : {96, 119, 200}) {
        // Room for even the 416 digits of 200 bytes, so a missing refusal shows as a failed check
        // rather than an overrun.
        char out[kCallerBuffer * 2];
        std::memset(out, 'X', sizeof out);
        QVERIFY(!blowfishEncryptHex(Clear(length).constData(), out));
        QCOMPARE(QByteArray(out, sizeof out), QByteArray(sizeof out, 'X'));
    }
    // What such a text would have given (208 digits) is refused when read as well.
    QCOMPARE(Decrypted(QByteArray(208, 'A')), QByteArray("<refused>"));
}

void TestPasswordCipher::invalidTextsAreRefused_data()
{
    // How a sound cipher text is spoilt; an empty change is the sound text itself.
    QTest::addColumn<QString>("change");
    QTest::newRow("lower case") << "lower";
    QTest::newRow("odd digits") << "odd";
    QTest::newRow("half a block") << "half";
    QTest::newRow("not a digit") << "G";
    QTest::newRow("blank") << " ";
    QTest::newRow("over 200 digits") << "long";
}

void TestPasswordCipher::invalidTextsAreRefused()
{
    QFETCH(QString, change);
    SetKey("0123456789ABCDEF");
    const QByteArray good = Encrypted("admin");
    QCOMPARE(Decrypted(good), QByteArray("admin"));
    // The sound text has 16 digits. 15 break the pairing, 8 are four bytes, and thirteen copies
    // are 208 valid digits in whole blocks, wrong by length alone. A single character replaces the
    // fourth digit and leaves the length as it was.
    QByteArray hex = good;
    if (change == "lower")
        hex = good.toLower();
    else if (change == "odd")
        hex = good.left(15);
    else if (change == "half")
        hex = good.left(8);
    else if (change == "long")
        hex = good.repeated(13);
    else
        hex.replace(3, 1, change.toLatin1());
    // A cipher text made of digits alone would survive toLower unchanged, and the refusal below
    // would then be tested on sound input.
    QVERIFY(hex != good);

    char out[kCallerBuffer];
    std::memset(out, 'X', sizeof out);
    QVERIFY(!blowfishDecryptHex(hex.constData(), out));
    QCOMPARE(QByteArray(out, sizeof out), QByteArray(sizeof out, 'X'));
}

void TestPasswordCipher::zeroCipherByteDoesNotEndTheText()
{
    SetKey("0123456789ABCDEF");
    QByteArray clear;
    QByteArray cipher;
    // Two blocks hold 16 cipher bytes, so about one candidate in sixteen has a zero among them and
    // the search ends early; the bound only keeps the loop finite if none turns up.
    for (int i = 0; i < 100000 && clear.isEmpty(); ++i) {
        const QByteArray candidate = "password" + QByteArray::number(i);
        const QByteArray c = Encrypted(candidate);
        // Steps by whole bytes, so the zeros in A00B, which belong to two bytes, do not count.
        for (int j = 0; j < c.size(); j += 2) {
            if (c.mid(j, 2) == "00") {
                clear = candidate;
                cipher = c;
                break;
            }
        }
    }
    QVERIFY2(!clear.isEmpty(), "no cipher text with a zero byte found");
    QCOMPARE(Decrypted(cipher), clear);
    // The empty text is no cipher text at all, and reads as no password.
    QCOMPARE(Decrypted(QByteArray()), QByteArray());
}

void TestPasswordCipher::ownKeyIsNotTheLibrarysUserKey()
{
    // No key stored: each side creates its own, and neither reads the other's text.
    const QByteArray ours = Encrypted("admin");
    char theirsOut[kCallerBuffer] = {};
    QVERIFY(EncipherUserPassword("admin", theirsOut));
    QVERIFY(ours != QByteArray(theirsOut));
    const CIniSettings s(m_home->filePath("config.ini"));
    const QString own = s.Value("Install/LoginPasswordKey").toString();
    QVERIFY(QRegularExpression("^[0-9A-F]{16}$").match(own).hasMatch());
    QVERIFY(own != s.Value("Install/UserPasswordKey").toString());
    QCOMPARE(Decrypted(ours), QByteArray("admin"));
}

void TestPasswordCipher::missingKeyIsCreatedAndKept()
{
    const QByteArray cipher = Encrypted("secret");
    QCOMPARE(cipher.size(), 16);
    CIniSettings s(m_home->filePath("config.ini"));
    // Spelled in lower case here and mixed case elsewhere, so the lookup must ignore case.
    const QString key = s.Value("install/loginpasswordkey").toString();
    QVERIFY(QRegularExpression("^[0-9A-F]{16}$").match(key).hasMatch());
    QCOMPARE(Decrypted(cipher), QByteArray("secret"));
}

void TestPasswordCipher::passwordUnderTheLibrarysKeyIsMigratedOnce_data()
{
    QTest::addColumn<QByteArray>("clear");
    QTest::newRow("admin") << QByteArray("admin");
    QTest::newRow("8 bytes") << QByteArray("12345678");
    // Two of the eight letters take two bytes in UTF-8, so ten bytes are enciphered, in two
    // blocks.
    QTest::newRow("utf-8") << QString::fromUtf8("pässwörd").toUtf8();
}

// An installation from before the program had its own key: the library's user key
// enciphered Login/password, and the next start must still fill it in.
void TestPasswordCipher::passwordUnderTheLibrarysKeyIsMigratedOnce()
{
    QFETCH(QByteArray, clear);
    const QString file = m_home->filePath("config.ini");
    char old[kCallerBuffer] = {};
    // Also creates the library's user key in the temporary settings, without which load could not
    // read the old text.
    QVERIFY(EncipherUserPassword(clear.constData(), old));
    {
        CIniSettings s(file);
        s.SetValue("Login/password", QString::fromLatin1(old));
        s.Sync();
    }
    AppSettings::load();
    const QByteArray migrated = AppSettings::getLoginInfo().password.toLatin1();
    QVERIFY(migrated != QByteArray(old));
    QCOMPARE(Decrypted(migrated), clear);
    // The new text has to be in the file as well as in memory, or the next start would migrate
    // again.
    QCOMPARE(CIniSettings(file).Value("Login/password").toString().toLatin1(), migrated);

    // Once only: a text written under the own key afterwards is left alone.
    const QByteArray fresh = Encrypted("other");
    {
        CIniSettings s(file);
        s.SetValue("Login/password", QString::fromLatin1(fresh));
        s.Sync();
    }
    // The second load must recognise a text under the own key; deciphering it with the library's
    // key would spoil the password.
    AppSettings::load();
    QCOMPARE(AppSettings::getLoginInfo().password.toLatin1(), fresh);
    QCOMPARE(Decrypted(fresh), QByteArray("other"));
}

QTEST_GUILESS_MAIN(TestPasswordCipher)
#include "tst_passwordcipher.moc"
