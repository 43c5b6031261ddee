/*
 * Exercises the password enciphering and the keys behind it, from raw Blowfish blocks up to the
 * key strings in config.ini. Before a test function or data row runs, init makes a new temporary
 * folder and points TORVIK_HOME at it; the functions under test look for config.ini there. A test
 * either installs known keys with WriteKeys before its first password call, or leaves them out and
 * lets that call create them. Because TORVIK_HOME belongs to the whole process, the tests must run
 * one after another.
 */
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "cblowfish.h"
#include "cinisettings.h"
#include "ciphers.h"
#include "cpasswordkeys.h"

namespace {

// Filled into output buffers before a call, so that a refused call can be shown to have written
// nothing. It is not a hex digit, so it cannot pass for part of a cipher text.
constexpr char kSentinel = 'X';

// An empty text passes as well, so callers check the length first.
bool IsUpperHex(const QByteArray& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Gives the permission bits, or -1 when stat fails, so a missing file never compares equal to an
// expected mode.
int FileMode(const QString& file)
{
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// An empty result means failure, because even the shortest cipher text has 16 digits. The clear
// text goes in as a C string, so a zero byte inside it would cut it short.
QByteArray Enciphered(bool user, const QByteArray& clear)
{
    // The extra byte is for the terminating zero: 8 clear bytes become 32 digits and need 33
    // bytes.
    std::vector<char> out(CipherTextDigits(std::size_t(clear.size())) + 1, kSentinel);
    const bool ok = user ? EncipherUserPassword(clear.constData(), out.data())
                         : EncipherDevicePassword(clear.constData(), out.data());
    return ok ? QByteArray(out.data()) : QByteArray();
}

}  // namespace

class TestCiphers : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, and around each data row of the
    // functions that have a _data partner.
    void init();
    void cleanup();

    void blowfishVectors_data();
    void blowfishVectors();
    void passwordTextsUseTheInstalledKeys();
    void roundTrip_data();
    void roundTrip();
    void blocksAreEncipheredApart();
    void invalidTextsAreRefused_data();
    void invalidTextsAreRefused();
    void zeroCipherByteDoesNotEndTheText();
    void decipherRefusesWhatWouldNotFit_data();
    void decipherRefusesWhatWouldNotFit();
    void userTextsAreLimitedTo200Digits();
    void md5Hex_data();
    void md5Hex();

    void missingKeysAreCreatedPrivately();
    void storedKeyIsUsed_data();
    void storedKeyIsUsed();
    void malformedKeyIsReplaced_data();
    void malformedKeyIsReplaced();
    void keysFollowTheApplicationFolder();
    void concurrentFirstUseMakesOneKey();
    void unwritableFolderGivesNoKey();

private:
    // Usable only between init and cleanup, while m_home is set.
    QString ConfigFile() const { return m_home->filePath("config.ini"); }
    void WriteKeys(const QString& device, const QString& user);

    // Owns the folder; resetting it deletes the folder with its config.ini, so no key reaches the
    // next test.
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCiphers::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // A failed check in init makes Qt Test skip the test function, so no test runs without its
    // folder.
    QVERIFY(m_home->isValid());
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
}

void TestCiphers::cleanup()
{
    qunsetenv("TORVIK_HOME");
    m_home.reset();
}

// Stores the keys as given, malformed ones included. A null QString leaves its entry out of the
// file, while an empty but non-null one is written as an empty value; the two cases lead to
// different tests.
void TestCiphers::WriteKeys(const QString& device, const QString& user)
{
    CIniSettings settings(ConfigFile());
    if (!device.isNull())
        settings.SetValue("Install/DevicePasswordKey", device);
    if (!user.isNull())
        settings.SetValue("Install/UserPasswordKey", user);
    // The keys must be in the file before this returns, since the password functions and the tests
    // read it on their own.
    settings.Sync();
}

void TestCiphers::blowfishVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Key, clear block and cipher block, 8 bytes each in hex; the key also names the row.
    const char* rows[][3] = {
        {"0000000000000000", "0000000000000000", "4E59A3A41F4616C7"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    };
    for (const auto& row : rows) {
        QTest::newRow(row[0]) << QByteArray::fromHex(row[0]) << QByteArray::fromHex(row[1])
                              << QByteArray::fromHex(row[2]);
    }
}

// Works on one bare 8-byte block, with neither padding nor text form, so a failure here points at
// the cipher itself.
void TestCiphers::blowfishVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const CBlowfish blowfish(reinterpret_cast<const std::uint8_t*>(key.constData()), std::size_t(key.size()));

    // Encipher and Decipher work in place. The copy keeps plain unchanged for the last comparison.
    QByteArray data = plain;
    blowfish.Encipher(reinterpret_cast<std::uint8_t*>(data.data()), std::size_t(data.size()));
    QCOMPARE(data.toHex().toUpper(), cipher.toHex().toUpper());
    blowfish.Decipher(reinterpret_cast<std::uint8_t*>(data.data()), std::size_t(data.size()));
    QCOMPARE(data, plain);
}

// Published vectors again, this time through the settings file, the padding and
// the text form.
void TestCiphers::passwordTextsUseTheInstalledKeys()
{
    WriteKeys("0000000000000000", "ffffffffffffffff");

    QCOMPARE(Enciphered(false, ""), QByteArray("4E59A3A41F4616C7"));
    const QByteArray user = Enciphered(true, QByteArray(8, '\xFF'));
    // The 8 bytes fill one block exactly and a block of padding still follows: 16 * (8 / 8 + 1) =
    // 32 digits. Only the first 16 can be checked against the published vector.
    QCOMPARE(user.size(), 32);
    QVERIFY2(user.startsWith("51866FD5B85ECB8A"), user.constData());

    char clear[64];
    std::memset(clear, kSentinel, sizeof clear);
    QVERIFY(DecipherDevicePassword("4E59A3A41F4616C7", clear, sizeof clear));
    QCOMPARE(QByteArray(clear), QByteArray());

    // Refilled so that the result checked below must come from this call and not from the one
    // before.
    std::memset(clear, kSentinel, sizeof clear);
    QVERIFY(DecipherUserPassword("", clear, sizeof clear));
    QCOMPARE(QByteArray(clear), QByteArray());
}

// The lengths lie around the block edge of 8 bytes, where the digit count jumps. 63 bytes is the
// longest clear text that fits the 64-byte buffer of roundTrip with its zero.
void TestCiphers::roundTrip_data()
{
    QTest::addColumn<QByteArray>("clear");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("1 byte") << QByteArray("a");
    QTest::newRow("7 bytes") << QByteArray("pass 12");
    QTest::newRow("8 bytes") << QByteArray("pass 123");
    QTest::newRow("9 bytes") << QByteArray("pass 1234");
    QTest::newRow("16 bytes, utf-8") << QByteArray("p\xC3\xA4ss-w\xC3\xB6rd-\xC3\xBC!");
    QTest::newRow("63 bytes") << QByteArray(63, '#');
}

void TestCiphers::roundTrip()
{
    QFETCH(QByteArray, clear);
    // There is always at least one byte of padding, so a full last block brings another block with
    // it: 7 bytes give 16 digits, 8 and 9 give 32, 63 give 128.
    const int digits = 16 * (clear.size() / 8 + 1);
    for (const bool user : {false, true}) {
        const QByteArray text = Enciphered(user, clear);
        QCOMPARE(text.size(), digits);
        QVERIFY2(IsUpperHex(text), text.constData());
        // The same clear text and key give the same text again; nothing random goes into it.
        QCOMPARE(Enciphered(user, clear), text);

        char back[64];
        std::memset(back, kSentinel, sizeof back);
        const bool ok = user ? DecipherUserPassword(text.constData(), back, sizeof back)
                             : DecipherDevicePassword(text.constData(), back, sizeof back);
        QVERIFY(ok);
        QCOMPARE(QByteArray(back), clear);
    }
    // No keys were written for this test, so both were created by the calls above. They must
    // differ, or a device text would also open as a user text.
    QVERIFY(Enciphered(false, clear) != Enciphered(true, clear));
}

// Equal clear blocks give equal cipher blocks, because no block depends on the one before it.
// Chaining the blocks would change the stored text form and fail here.
void TestCiphers::blocksAreEncipheredApart()
{
    const QByteArray text = Enciphered(false, "ABCDEFGHABCDEFGH");
    // 16 clear bytes make two equal blocks and a third of padding alone, which is why the last 16
    // digits differ.
    QCOMPARE(text.size(), 48);
    QCOMPARE(text.mid(0, 16), text.mid(16, 16));
    QVERIFY(text.mid(32, 16) != text.mid(0, 16));
}

// The rows are small changes to one well-formed text of 16 digits. The row of 12 digits is proper
// upper-case hex but stops short of a whole block. Lower case is refused here, although
// storedKeyIsUsed accepts it in a key.
void TestCiphers::invalidTextsAreRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("lower case") << QByteArray("4ef997456198dd78");
    QTest::newRow("odd, 15 digits") << QByteArray("4EF997456198DD7");
    QTest::newRow("6 bytes") << QByteArray("4EF997456198");
    QTest::newRow("not hex") << QByteArray("4EF997456198DD7G");
    QTest::newRow("space") << QByteArray("4EF99745 198DD78");
    QTest::newRow("prefix") << QByteArray("0x4E59A3A41F4616C7");
}

void TestCiphers::invalidTextsAreRefused()
{
    QFETCH(QByteArray, text);
    // With both keys in place, a refusal can only be due to the text.
    WriteKeys("0000000000000000", "0000000000000000");
    char out[64];
    std::memset(out, kSentinel, sizeof out);
    QVERIFY(!DecipherDevicePassword(text.constData(), out, sizeof out));
    QVERIFY(!DecipherUserPassword(text.constData(), out, sizeof out));
    QVERIFY(!DecipherDevicePassword(nullptr, out, sizeof out));
    // Compares all 64 bytes by count, so a stray write behind a zero byte would show too. One fill
    // serves the three calls, as none of them may write.
    QCOMPARE(QByteArray(out, sizeof out), QByteArray(sizeof out, kSentinel));
}

// The byte count comes from the digits, never from where a zero byte sits.
void TestCiphers::zeroCipherByteDoesNotEndTheText()
{
    // Key and clear text are picked so that the first cipher byte is 00. Code that measured the
    // decoded bytes with strlen would find a length of 0 here.
    WriteKeys("0123456789ABCDEF", "0123456789ABCDEF");
    const QByteArray clear = "pw31 device pw";
    const QByteArray text = Enciphered(false, clear);
    QCOMPARE(text, QByteArray("004DBB4EC3477B7874FDD643246E58ED"));

    char back[64];
    QVERIFY(DecipherDevicePassword(text.constData(), back, sizeof back));
    QCOMPARE(QByteArray(back), clear);
}

// outSize counts the terminating zero: 8 clear bytes need 9, and 63 need 64. The 64-byte row has
// 144 digits, below the limit of userTextsAreLimitedTo200Digits, so it is refused for its buffer
// alone.
void TestCiphers::decipherRefusesWhatWouldNotFit_data()
{
    QTest::addColumn<bool>("user");
    QTest::addColumn<int>("clearLength");
    QTest::addColumn<int>("outSize");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("device, zero fits") << false << 8 << 9 << true;
    QTest::newRow("device, no room for zero") << false << 8 << 8 << false;
    QTest::newRow("user field, 63 bytes") << true << 63 << 64 << true;
    QTest::newRow("user field, 64 bytes") << true << 64 << 64 << false;
}

void TestCiphers::decipherRefusesWhatWouldNotFit()
{
    QFETCH(bool, user);
    QFETCH(int, clearLength);
    QFETCH(int, outSize);
    QFETCH(bool, accepted);
    const QByteArray clear(clearLength, 'k');
    const QByteArray text = Enciphered(user, clear);
    // Makes sure there is a text to refuse, so that the rows expecting false do not pass on a
    // failed enciphering.
    QVERIFY(!text.isEmpty());

    // One byte more than the call is told about. In the first row 16 bytes are deciphered for a
    // buffer of 9, so the padding must not be copied out past the zero.
    QByteArray out(outSize + 1, kSentinel);
    const bool ok = user ? DecipherUserPassword(text.constData(), out.data(), std::size_t(outSize))
                         : DecipherDevicePassword(text.constData(), out.data(), std::size_t(outSize));
    QCOMPARE(ok, accepted);
    if (accepted)
        QCOMPARE(QByteArray(out.constData()), clear);
    else
        QCOMPARE(out, QByteArray(outSize + 1, kSentinel));
    QCOMPARE(out.back(), kSentinel);
}

void TestCiphers::userTextsAreLimitedTo200Digits()
{
    // Clear text stays short; only the number of digits is too large.
    const QByteArray block = Enciphered(true, "abc");
    // A single block of three letters and padding; repeating it makes a longer text that is valid
    // in every other way.
    QCOMPARE(block.size(), 16);
    char out[64];
    // 12 * 16 = 192 digits is the most that whole blocks allow under 200, and 13 blocks make 208.
    // The 96 deciphered bytes still fit the 64-byte buffer because the clear text ends at the
    // first zero byte.
    QVERIFY(DecipherUserPassword(block.repeated(12).constData(), out, sizeof out));
    QCOMPARE(QByteArray(out), QByteArray("abc"));
    std::memset(out, kSentinel, sizeof out);
    QVERIFY(!DecipherUserPassword(block.repeated(13).constData(), out, sizeof out));
    QCOMPARE(QByteArray(out, sizeof out), QByteArray(sizeof out, kSentinel));

    // Nor is a text written that could not be read back.
    char written[256] = {};
    // 95 bytes need 95 / 8 + 1 = 12 blocks, or 192 digits. With 96 bytes it becomes 13 blocks and
    // 208 digits, which has to be refused before anything is written.
    QVERIFY(EncipherUserPassword(QByteArray(95, 'a').constData(), written));
    QCOMPARE(std::strlen(written), std::size_t(192));
    std::memset(written, 0, sizeof written);
    QVERIFY(!EncipherUserPassword(QByteArray(96, 'a').constData(), written));
    QCOMPARE(QByteArray(written, sizeof written), QByteArray(sizeof written, '\0'));
}

// The expected values are the middle 16 of the 32 digits of the usual MD5 text, in lower case.
void TestCiphers::md5Hex_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray("3cd24fb0d6963f7d");
    QTest::newRow("empty") << QByteArray("") << QByteArray("8f00b204e9800998");
    QTest::newRow("message digest") << QByteArray("message digest") << QByteArray("7cb7938d525a2f31");
}

void TestCiphers::md5Hex()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // 16 digits and a zero take 17 bytes; the last byte shows whether the function writes beyond
    // them.
    char out[18];
    std::memset(out, kSentinel, sizeof out);
    Md5Hex(out, text.constData());
    QCOMPARE(QByteArray(out), expected);
    QCOMPARE(out[17], kSentinel);
}

void TestCiphers::missingKeysAreCreatedPrivately()
{
    // The file does not exist yet, so these two calls create the keys. They come before the
    // settings object, which is to see what was stored.
    const QByteArray device = DevicePasswordKey();
    const QByteArray user = UserPasswordKey();
    QCOMPARE(device.size(), 8);
    QCOMPARE(user.size(), 8);
    QVERIFY(device != user);

    CIniSettings settings(ConfigFile());
    QCOMPARE(settings.Value("Install/DevicePasswordKey").toString(), QString::fromLatin1(device.toHex().toUpper()));
    QCOMPARE(settings.Value("Install/UserPasswordKey").toString(), QString::fromLatin1(user.toHex().toUpper()));
    QCOMPARE(FileMode(ConfigFile()), 0600);

    // A second call must return the stored key, not make a new one; otherwise texts written
    // earlier could no longer be read.
    QCOMPARE(DevicePasswordKey(), device);
    QCOMPARE(UserPasswordKey(), user);
}

void TestCiphers::storedKeyIsUsed_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("upper case") << "0123456789ABCDEF";
    QTest::newRow("lower case") << "fedcba9876543210";
}

void TestCiphers::storedKeyIsUsed()
{
    QFETCH(QString, stored);
    WriteKeys(stored, stored);
    // The key code sets 0600 when it writes the file. Starting from 0644 makes a needless rewrite
    // visible even if the content came out the same.
    QVERIFY(::chmod(QFile::encodeName(ConfigFile()).constData(), 0644) == 0);
    QFile file(ConfigFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    QCOMPARE(DevicePasswordKey(), QByteArray::fromHex(stored.toLatin1()));
    QCOMPARE(UserPasswordKey(), QByteArray::fromHex(stored.toLatin1()));

    // A valid key is only read: its letter case, the rest of the file and the mode stay as they
    // were.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(FileMode(ConfigFile()), 0644);
}

// Anything but exactly 16 hex digits counts as malformed; the rows have 0, 15 and 18 characters,
// and 16 with a G at the end.
void TestCiphers::malformedKeyIsReplaced_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("empty") << "";
    QTest::newRow("short") << "0123456789ABCDE";
    QTest::newRow("long") << "0123456789ABCDEF00";
    QTest::newRow("not hex") << "0123456789ABCDEG";
}

void TestCiphers::malformedKeyIsReplaced()
{
    QFETCH(QString, stored);
    // The user key is valid and must survive the replacement of the device key in the same file.
    WriteKeys(stored, "0123456789ABCDEF");
    // The warning is a trace line, shown only where the rules turn it on.
    QLoggingCategory::setFilterRules(QStringLiteral("kalvo.trace.warning=true"));
    // Must be set before the call that warns. Qt Test also fails the test if the message never
    // comes, so this checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("DevicePasswordKey is malformed"));

    const QByteArray device = DevicePasswordKey();
    QCOMPARE(device.size(), 8);
    CIniSettings settings(ConfigFile());
    QCOMPARE(settings.Value("Install/DevicePasswordKey").toString(), QString::fromLatin1(device.toHex().toUpper()));
    QCOMPARE(settings.Value("Install/UserPasswordKey").toString(), QString("0123456789ABCDEF"));
    QCOMPARE(FileMode(ConfigFile()), 0600);
}

// TORVIK_HOME is changed while the process runs, and the key must follow it at the next call. A
// key remembered from the first folder would fail here.
void TestCiphers::keysFollowTheApplicationFolder()
{
    WriteKeys("1111111111111111", QString());
    QCOMPARE(DevicePasswordKey(), QByteArray(8, '\x11'));
    const QByteArray textInFirst = Enciphered(false, "secret");

    QTemporaryDir other;
    {
        CIniSettings settings(other.filePath("config.ini"));
        settings.SetValue("Install/DevicePasswordKey", "2222222222222222");
        settings.Sync();
    }
    // The inner block has ended, so the second config.ini is written and its settings object gone
    // before the folder is switched.
    qputenv("TORVIK_HOME", other.path().toLocal8Bit());
    QCOMPARE(DevicePasswordKey(), QByteArray(8, '\x22'));
    QVERIFY(Enciphered(false, "secret") != textInFirst);

    // Going back must find the first key again, and with it the very same text.
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
    QCOMPARE(DevicePasswordKey(), QByteArray(8, '\x11'));
    QCOMPARE(Enciphered(false, "secret"), textInFirst);
}

void TestCiphers::concurrentFirstUseMakesOneKey()
{
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes only its own element and no lock is
    // needed.
    std::vector<QByteArray> keys(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // Holds the threads until all 8 have arrived, so that their first calls meet while no
            // key exists yet.
            start.arrive_and_wait();
            // Odd threads ask for the user key and even ones for the device key, so creating one
            // key also competes with storing the other in the same file.
            keys[std::size_t(i)] = i % 2 ? UserPasswordKey() : DevicePasswordKey();
        });
    }
    for (std::thread& t : threads)
        t.join();

    CIniSettings settings(ConfigFile());
    const QByteArray device = QByteArray::fromHex(settings.Value("Install/DevicePasswordKey").toByteArray());
    const QByteArray user = QByteArray::fromHex(settings.Value("Install/UserPasswordKey").toByteArray());
    QCOMPARE(device.size(), 8);
    QCOMPARE(user.size(), 8);
    // A thread that returned a key later overwritten by another would differ from the file here.
    for (int i = 0; i < kThreads; ++i)
        QCOMPARE(keys[std::size_t(i)], i % 2 ? user : device);
}

void TestCiphers::unwritableFolderGivesNoKey()
{
    // A regular file where the folder should be: not even root can write below it.
    QFile blocker(m_home->filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("TORVIK_HOME", m_home->filePath("blocker/home").toLocal8Bit());

    QLoggingCategory::setFilterRules(QStringLiteral("kalvo.trace.warning=true"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot store Install/DevicePasswordKey"));
    // An empty key is the sign of failure. A key that cannot be stored must not be handed out, as
    // texts made with it would be lost at the next start.
    QVERIFY(DevicePasswordKey().isEmpty());
    // An expected message covers one occurrence. The second call tries to store a key again and
    // warns again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot store Install/DevicePasswordKey"));
    char out[32];
    std::memset(out, kSentinel, sizeof out);
    QVERIFY(!EncipherDevicePassword("secret", out));
    QCOMPARE(QByteArray(out, sizeof out), QByteArray(sizeof out, kSentinel));
}

// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCiphers)
#include "tst_ciphers.moc"
