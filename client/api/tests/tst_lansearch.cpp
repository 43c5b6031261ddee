// LAN search, id-string add, address change and address correction against an
// in-process simulator on loopback, plus the rules of the context's answer map.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>
#include <cstring>
#include <vector>

#include "cclientcontext.h"
#include "csessionstate.h"
#include "cdevsim.h"
#include "testnetwork.h"
#include "kalvo_client.h"
#include "pinghost.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kDevices = 3;

// Guards g_pinged, which FakePing appends to and cleanupTestCase reads; both hold it for the whole
// access.
QMutex g_pingLock;
QStringList g_pinged;

// Nothing leaves the machine: the ping only records where it would have gone.
bool FakePing(const char* host, int)
{
    QMutexLocker l(&g_pingLock);
    g_pinged.append(QString::fromLatin1(host));
    return false;
}

// Ignores each event. The tests wait by polling the library's state, the simulator and the error
// log instead.
int OnEvent(int32_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*) { return 0; }

// The number is decimal and padded to two digits, so device 0 has 02:00:00:00:10:01. Tests use
// this text to recognise a device in a search result, since its address may change.
QString Mac(int i) { return QStringLiteral("02:00:00:00:10:%1").arg(i + 1, 2, 10, QLatin1Char('0')); }
// Device 2 has no serial on purpose: searchListsFleet checks the one the library makes up for it.
QString Serial(int i) { return i == 2 ? QString() : QStringLiteral("SN-LAN%1").arg(i); }
// Reads a fixed-width text field that may fill its array without a terminator; strnlen stops at
// the width, so the read stays inside the field.
QByteArray Field(const char* text, size_t width) { return QByteArray(text, int(strnlen(text, width))); }

// The copy stops one byte short of the array, so the last byte stays as the record's constructor
// left it. Everything but address and port keeps the defaults that defaultRecord checks.
Kalvo_LanDeviceInfo Answer(const char* ip, int port = 34567)
{
    Kalvo_LanDeviceInfo a;
    std::strncpy(a.IP, ip, sizeof a.IP - 1);
    a.TcpPort = port;
    return a;
}

}  // namespace

// Qt Test runs the slots in the order declared here, and they build on each other.
// searchListsFleet needs the addresses from initTestCase, before modifyAddressWithoutLogin moves
// device 1. addByIdTakesAddressFromSearch stores device 0, which
// loginCorrectionUsesDeviceCredentials looks up again. Keep this order when adding a test.
class TestLanSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void defaultRecord();
    void findLanDevice_data();
    void findLanDevice();
    void countAndReplace();

    void searchListsFleet();
    void searchRespectsCapacityAndKnownDevices();
    void unsetBytesAreZero_data();
    void unsetBytesAreZero();
    void addByIdTakesAddressFromSearch();
    void modifyAddressWithoutLogin();
    void correctionFollowsSwitch();
    void loginCorrectionUsesDeviceCredentials();

private:
    int Search(Kalvo_LanDeviceInfo* out, int capacity, bool includeKnown);
    QByteArray Key(int i) const;
    QByteArray ErrorLog() const;

    QTemporaryDir m_home;
    CDevSim m_sim;
};

void TestLanSearch::initTestCase()
{
    // Installed before Kalvo_Client_Init, so the library has no chance to send a real ping while
    // starting.
    SetPingFunctionForTest(&FakePing);
    // Also set before Kalvo_Client_Init: config.ini is written to this directory below, and
    // ErrorLog() reads the library's log from it.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < kDevices; ++i) {
        SSimDeviceConfig d;
        d.id = d.name = QStringLiteral("lan%1").arg(i);
        // Out of address order, so the result order is the search's own.
        d.address = QStringLiteral("127.0.4.%1").arg(kDevices - i);
        d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
        d.serial = Serial(i);
        d.mac = Mac(i);
        d.lockAfter = 50;
        // The own-only search keeps only devices that report an IPv6 address.
        d.ipv6Address = QStringLiteral("fd00:4::%1").arg(i + 1);
        d.ipv6Prefix = QStringLiteral("64");
        d.ipv6Gateway = QStringLiteral("fd00:4::ff");
        fleet.devices.append(d);
    }
    // The simulator starts before config.ini is written because the file must carry its search
    // port, which SearchPort() gives once it runs.
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    {
        QFile ini(m_home.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword +
                  "\n" + ClosedServicesIni() + SearchTargetsIni(m_sim.SearchPort()));
    }
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    // Off by default for the class, so that a search leaves stored addresses alone. The two
    // correction tests switch it on and back off themselves.
    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(0), 1);
}

void TestLanSearch::cleanupTestCase()
{
    // The library ends first, while the simulator and the fake ping are still in place; only then
    // are they taken away.
    Kalvo_Client_UnInit();
    m_sim.Stop();
    SetPingFunctionForTest(nullptr);
    QMutexLocker l(&g_pingLock);
    // Looks at what was pinged over the whole run, so one host outside loopback in whichever test
    // fails here.
    for (const QString& host : g_pinged)
        QVERIFY2(host.startsWith("127."), qPrintable(host));
}

int TestLanSearch::Search(Kalvo_LanDeviceInfo* out, int capacity, bool includeKnown)
{
    // In and out parameter: it goes in as the number of records out can hold and comes back as the
    // number found. A failed search gives -1, which no expected count equals.
    int32_t count = capacity;
    if (Kalvo_Client_SearchDevice(out, &count, includeKnown ? 1 : 0, 300, 1) != 0)
        return -1;
    return count;
}

// Builds the key the answer map uses, serial, underscore, MAC, such as SN-LAN0_02:00:00:00:10:01.
// It runs a fresh search that includes stored devices, so it also works after a device was added,
// and it leaves the answer in the map for the calls that take a key. Empty when no answer has that
// MAC.
QByteArray TestLanSearch::Key(int i) const
{
    Kalvo_LanDeviceInfo found[8];
    int32_t count = 8;
    Kalvo_Client_SearchDevice(found, &count, 1, 300, 1);
    for (int k = 0; k < count; ++k)
        if (Field(found[k].Mac, sizeof found[k].Mac) == Mac(i).toLatin1())
            return Field(found[k].SerialNo, sizeof found[k].SerialNo) + '_' + Mac(i).toLatin1();
    return {};
}

// Reads all log files anew on each call, so a polling check sees lines written meanwhile. Without
// a log directory the result is empty.
QByteArray TestLanSearch::ErrorLog() const
{
    QByteArray all;
    const QDir dir(m_home.filePath("ErrorLog"));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

void TestLanSearch::defaultRecord()
{
    Kalvo_LanDeviceInfo d;
    QCOMPARE(d.TcpPort, 34567);
    QCOMPARE(d.Kind, 0);
    QCOMPARE(d.IP[0], '\0');
    QCOMPARE(d.UseHsDownload, uint8_t(0));
}

void TestLanSearch::findLanDevice_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("ip");
    QTest::newRow("exact") << QByteArray("!unit-b_02:aa:00:00:00:02") << 1 << QByteArray("10.1.0.2");
    QTest::newRow("unknown") << QByteArray("!unit-x_02:aa:00:00:00:09") << 0 << QByteArray();
    // Twelve zeros before the underscore match whatever serial is stored with that MAC.
    QTest::newRow("zeros stand for the serial") << QByteArray("000000000000_02:aa:00:00:00:02") << 1
                                                << QByteArray("10.1.0.2");
    // The same zeros inside the MAC part are no placeholder, so nothing is found.
    QTest::newRow("zeros inside the key") << QByteArray("!unit-b_02:aa:000000000000:00:00:02") << 0 << QByteArray();
    // The first key in sort order is !unit-a, hence 10.1.0.1. This holds only while
    // countAndReplace runs later: its !count keys sort before !unit and would make the answer
    // 10.2.0.7.
    QTest::newRow("only zeros take the first key") << QByteArray("000000000000") << 1 << QByteArray("10.1.0.1");
}

void TestLanSearch::findLanDevice()
{
    QFETCH(QByteArray, key);
    QFETCH(int, result);
    QFETCH(QByteArray, ip);
    // Runs once per row, so the two answers are applied again each time; equal keys replace each
    // other and the map doesn't grow.
    CClientContext* c = CClientContext::GetInstance();
    // '!' sorts before every key the searches store.
    c->ApplyLanDeviceChange("!unit-a_02:aa:00:00:00:01", Answer("10.1.0.1"));
    c->ApplyLanDeviceChange("!unit-b_02:aa:00:00:00:02", Answer("10.1.0.2"));
    Kalvo_LanDeviceInfo out;
    QCOMPARE(CSessionState::GetInstance()->FindLanDevice(key, &out), result);
    if (result == 1)
        QCOMPARE(Field(out.IP, sizeof out.IP), ip);
    // Without a place for the answer the result is -1, even for keys that are in the map.
    QCOMPARE(CSessionState::GetInstance()->FindLanDevice(key, nullptr), -1);
}

void TestLanSearch::countAndReplace()
{
    CClientContext* c = CClientContext::GetInstance();
    // No other test uses 10.2.0.x, so the counts see these entries alone.
    c->ApplyLanDeviceChange("!count-1_x", Answer("10.2.0.7"));
    c->ApplyLanDeviceChange("!count-2_x", Answer("10.2.0.7"));
    QCOMPARE(CSessionState::GetInstance()->CountLanDevices(Answer("10.2.0.7")), 2);
    // A later answer of the same key replaces the earlier one.
    c->ApplyLanDeviceChange("!count-2_x", Answer("10.2.0.8", 9000));
    QCOMPARE(CSessionState::GetInstance()->CountLanDevices(Answer("10.2.0.7")), 1);
    Kalvo_LanDeviceInfo out;
    QCOMPARE(CSessionState::GetInstance()->FindLanDevice("!count-2_x", &out), 1);
    QCOMPARE(out.TcpPort, 9000);
    QCOMPARE(CSessionState::GetInstance()->CountLanDevices(Answer("10.2.0.99")), 0);
}

void TestLanSearch::searchListsFleet()
{
    Kalvo_LanDeviceInfo found[16];
    QCOMPARE(Search(found, 16, true), kDevices);
    for (int k = 0; k < kDevices; ++k) {
        const int i = kDevices - 1 - k;  // ordered by address text
        const Kalvo_LanDeviceInfo& d = found[k];
        QCOMPARE(Field(d.IP, sizeof d.IP), m_sim.DeviceAddress(i).toLatin1());
        QCOMPARE(d.TcpPort, int(m_sim.DevicePort(i)));
        QCOMPARE(Field(d.Mac, sizeof d.Mac), Mac(i).toLatin1());
        QCOMPARE(Field(d.Mask, sizeof d.Mask), QByteArray("255.0.0.0"));
        QCOMPARE(d.Kind, 0);
        QCOMPARE(Field(d.HostName, sizeof d.HostName), QStringLiteral("lan%1").arg(i).toLatin1());
        // The IPv6 address is a text of up to 64 bytes that begins 32 bytes into Reserved256.
        QCOMPARE(Field(d.Reserved256 + 32, 64), QStringLiteral("fd00:4::%1").arg(i + 1).toLatin1());
        const QByteArray serial = Field(d.SerialNo, sizeof d.SerialNo);
        if (Serial(i).isEmpty()) {
            // A device without serial still gets a stable one of its own.
            QCOMPARE(serial.size(), 16);
            // fromHex skips characters that aren't hex digits and toHex writes lower case, so the
            // round trip returns the same text only for pure lower-case hex.
            QVERIFY(QByteArray::fromHex(serial).toHex() == serial);
            // Key() searches again, so equality here means the made-up serial is the same in two
            // searches.
            QCOMPARE(Key(i), serial + '_' + Mac(i).toLatin1());
        } else {
            QCOMPARE(serial, Serial(i).toLatin1());
        }
        Kalvo_LanDeviceInfo stored;
        // A search also files each answer in the map under serial and MAC, which is what the calls
        // by id string rely on.
        QCOMPARE(CSessionState::GetInstance()->FindLanDevice(serial + '_' + Mac(i).toLatin1(), &stored), 1);
        QCOMPARE(stored.TcpPort, d.TcpPort);
    }
}

void TestLanSearch::searchRespectsCapacityAndKnownDevices()
{
    Kalvo_LanDeviceInfo found[4];
    // Marks the record just behind the one the search may fill.
    std::memset(static_cast<void*>(&found[1]), 0x5a, sizeof found[1]);
    QCOMPARE(Search(found, 1, true), 1);
    QCOMPARE(uint8_t(found[1].IP[0]), uint8_t(0x5a));  // nothing written past the capacity

    int32_t zero = 0;
    // No room is not an error: the call succeeds with a count of 0, and then the buffer may even
    // be null.
    QCOMPARE(Kalvo_Client_SearchDevice(found, &zero, 1, 100, 1), 0);
    QCOMPARE(zero, 0);
    QCOMPARE(Kalvo_Client_SearchDevice(nullptr, &zero, 1, 100, 1), 0);
}

void TestLanSearch::unsetBytesAreZero_data()
{
    QTest::addColumn<int>("ownOnly");
    QTest::newRow("all makers (IPv4 answers)") << 0;
    QTest::newRow("own maker only") << 1;
}

void TestLanSearch::unsetBytesAreZero()
{
    QFETCH(int, ownOnly);
    constexpr int kCapacity = 16;
    // Freed memory full of a pattern, so that whatever the search leaves unset shows.
    for (int round = 0; round < 4; ++round) {
        std::vector<char> poison(sizeof(Kalvo_LanDeviceInfo) * kCapacity, char(0x5a));
        QVERIFY(poison.back() == char(0x5a));
    }
    Kalvo_LanDeviceInfo found[kCapacity];
    int32_t count = kCapacity;
    QCOMPARE(Kalvo_Client_SearchDevice(found, &count, 1, 600, ownOnly), 0);
    QVERIFY(count >= kDevices);
    for (int k = 0; k < count; ++k) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&found[k]);
        const auto zeroAfterText = [&](size_t at, size_t width, bool text) {
            for (size_t i = text ? strnlen(reinterpret_cast<const char*>(bytes + at), width) : 0; i < width; ++i)
                if (bytes[at + i] != 0)
                    return false;
            return true;
        };
        // Own-only answers carry model, name and version texts at 256; IPv4 answers leave 256-415 unset.
        const bool texts = ownOnly && found[k].Kind == 0;
        // The last three entries cover the same 160 bytes from 256 in either case: three texts of
        // 32, 64 and 64 bytes, or one unset block with the other two entries at width 0.
        const struct {
            size_t at, width;
            bool text;
        } fields[] = {{offsetof(Kalvo_LanDeviceInfo, IP), 16, true}, {offsetof(Kalvo_LanDeviceInfo, Mac), 32, true},
                      {241, 3, false}, {256, texts ? 32u : 160u, texts}, {288, texts ? 64u : 0u, true},
                      {352, texts ? 64u : 0u, true}};
        for (const auto& f : fields)
            QVERIFY2(zeroAfterText(f.at, f.width, f.text),
                     qPrintable(QStringLiteral("record %1 field at %2").arg(k).arg(f.at)));
    }
}

void TestLanSearch::addByIdTakesAddressFromSearch()
{
    const QByteArray key = Key(0);
    QVERIFY(!key.isEmpty());
    // Only the key is passed, no address or port. They come from the answer that the search inside
    // Key() has just stored, so Key() has to run first.
    const int id = Kalvo_Client_AddDeviceByID(key.constData(), "admin", kDevicePassword, 0, "by-id", 0);
    QVERIFY(id > 0);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    QCOMPARE(Field(d.Address, sizeof d.Address), m_sim.DeviceAddress(0).toLatin1());
    QCOMPARE(d.Port, int(m_sim.DevicePort(0)));
    QCOMPARE(Field(d.MAC, sizeof d.MAC), Mac(0).toLatin1());
    QCOMPARE(Field(d.CloudID, sizeof d.CloudID), Serial(0).toLatin1());
    QCOMPARE(d.LoginType, -1);

    // A stored device is left out unless asked for.
    Kalvo_LanDeviceInfo found[8];
    // Only device 0 is stored at this point; device 2 is added later, by correctionFollowsSwitch.
    QCOMPARE(Search(found, 8, false), kDevices - 1);
    for (int k = 0; k < kDevices - 1; ++k)
        QVERIFY(Field(found[k].Mac, sizeof found[k].Mac) != Mac(0).toLatin1());
}

void TestLanSearch::modifyAddressWithoutLogin()
{
    // The refused calls come first, each with its own result: 0 for a key not in the map, -7 for a
    // wrong password, -1 for a mask longer than the 15 characters an IPv4 text can have.
    QCOMPARE(Kalvo_Client_ModifyIPWithoutLogin("never_seen", "127.0.4.50", 4000, "255.0.0.0", "127.0.0.1", "admin",
                                               kDevicePassword),
             0);
    const QByteArray key = Key(1);
    QVERIFY(!key.isEmpty());
    const QString before = m_sim.DeviceAddress(1);
    QCOMPARE(Kalvo_Client_ModifyIPWithoutLogin(key.constData(), "127.0.4.51", 0, "255.0.0.0", "127.0.0.1", "admin",
                                               "wrong-password"),
             -7);
    QCOMPARE(m_sim.DeviceAddress(1), before);
    QCOMPARE(Kalvo_Client_ModifyIPWithoutLogin(key.constData(), "127.0.4.51", 0, "255.0.0.0.0.0.0.0.0", "127.0.0.1",
                                               "admin", kDevicePassword),
             -1);

    // The device's present port is passed back, so the move changes the address alone.
    const int port = int(m_sim.DevicePort(1));
    QVERIFY(Kalvo_Client_ModifyIPWithoutLogin(key.constData(), "127.0.4.51", port, "255.0.0.0", "127.0.0.1", "admin",
                                              kDevicePassword) > 0);
    QCOMPARE(m_sim.DeviceAddress(1), QStringLiteral("127.0.4.51"));
    Kalvo_LanDeviceInfo stored;
    // The test ran no search since the move, yet the map has the new address. The key still fits
    // because it is made of serial and MAC, not of the address.
    QCOMPARE(CSessionState::GetInstance()->FindLanDevice(key, &stored), 1);
    QCOMPARE(Field(stored.IP, sizeof stored.IP), QByteArray("127.0.4.51"));
    QVERIFY(!ErrorLog().contains(kDevicePassword));
}

void TestLanSearch::correctionFollowsSwitch()
{
    // A vendor without an adapter, so only the search corrects this device.
    const QByteArray key = Key(2);
    const int id = Kalvo_Client_AddDeviceByID(key.constData(), "admin", kDevicePassword, 1, "no-adapter", 0);
    QVERIFY(id > 0);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    // Neither this address nor port 1 belongs to a simulated device, so a change of the record can
    // only come from the correction.
    std::strcpy(d.Address, "127.0.9.9");
    d.Port = 1;
    QCOMPARE(Kalvo_Client_EditDevice(id, &d), 1);

    Kalvo_LanDeviceInfo results[8];
    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(0), 1);
    // The search finds the device at its real address, but with the switch off the stored record
    // must stay stale.
    QCOMPARE(Search(results, 8, true), kDevices);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    QCOMPARE(Field(d.Address, sizeof d.Address), QByteArray("127.0.9.9"));
    QCOMPARE(d.Port, 1);
    QVERIFY(!ErrorLog().contains("address corrected"));

    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(1), 1);
    QCOMPARE(Search(results, 8, true), kDevices);
    Kalvo_Client_EnableAutoModDeviceIP(0);
    // The record is compared without waiting, as the correction is done when the search returns.
    // The log line may follow later and is polled for.
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    QCOMPARE(Field(d.Address, sizeof d.Address), m_sim.DeviceAddress(2).toLatin1());
    QCOMPARE(d.Port, int(m_sim.DevicePort(2)));
    QTRY_VERIFY_WITH_TIMEOUT(ErrorLog().contains(QByteArray("address corrected from 127.0.9.9:1 to ") +
                                                 m_sim.DeviceAddress(2).toLatin1()),
                             5000);
}

void TestLanSearch::loginCorrectionUsesDeviceCredentials()
{
    // Needs the record that addByIdTakesAddressFromSearch left behind; run alone, this test stops
    // here.
    const std::optional<int32_t> found = CClientContext::GetInstance()->FindDeviceByIDString(QString::fromLatin1(Key(0)));
    QVERIFY(found);
    const int id = *found;
    const QString before = m_sim.DeviceAddress(0);
    m_sim.Control("CLEAR 0");
    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(1), 1);

    // Unreachable at its stored address: the login module moves it, with what the record holds.
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    std::strcpy(d.Address, "127.0.9.9");
    std::strcpy(d.Password, "wrong-password");
    QCOMPARE(Kalvo_Client_EditDevice(id, &d), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("SENT 0").join('\n').contains("Modify address=127.0.0.11"), 10000);
    QVERIFY(m_sim.Control("SENT 0").join('\n').contains("user=admin"));
    // The request went out with the wrong password from the record, so the device refused it and
    // kept its address.
    QCOMPARE(m_sim.DeviceAddress(0), before);

    // d still holds the stale address, so this edit changes only the password and the correction
    // can now succeed.
    std::strcpy(d.Password, kDevicePassword);
    QCOMPARE(Kalvo_Client_EditDevice(id, &d), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.DeviceAddress(0), QStringLiteral("127.0.0.11"), 10000);
    // The device moves before the record is seen to follow, so each is waited for by itself. Every
    // poll reads the record into d again.
    QTRY_VERIFY_WITH_TIMEOUT(Kalvo_Client_GetDeviceInfo(id, &d) == 1 &&
                                 Field(d.Address, sizeof d.Address) == "127.0.0.11",
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 15000);
    Kalvo_Client_EnableAutoModDeviceIP(0);
    QTRY_VERIFY_WITH_TIMEOUT(ErrorLog().contains("address corrected from 127.0.9.9:"), 5000);
    QVERIFY(!ErrorLog().contains(kDevicePassword));
}

QTEST_GUILESS_MAIN(TestLanSearch)
#include "tst_lansearch.moc"
