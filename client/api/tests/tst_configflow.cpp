// Device configuration end to end: the exports, the configuration module and the
// event thread's callbacks, against an in-process simulator on loopback.
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cconfiguremdl.h"
#include "cdevsim.h"
#include "clogicmdl.h"
#include "csessionstate.h"
#include "deviceconfigtypes.h"
#include "kalvo_client.h"
#include "testhome.h"

using namespace DeviceConfig;

namespace {

const char* kAdminPassword = "Adm1n-pass";
constexpr int kManyDevices = 400;
const char* kDevicePassword = "dev-Secret-42";

struct Event
{
    int type;
    int code;
    intptr_t v[6];
    QByteArray copy;  // what a pointer value named, copied during the callback
    qint64 at = 0;    // ms on g_clock when it came
};

QMutex g_lock;
QList<Event> g_events;
QElapsedTimer g_clock;  // started before the library

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    Event e{type, code, {v1, v2, v3, v4, v5, v6}, {}, g_clock.elapsed()};
    if (type == 4 && (code == 2 || code == 3) && v4)
        e.copy = QByteArray(reinterpret_cast<const char*>(v4), 128);
    if (type == 1 && code == 10 && v4)
        e.copy = QByteArray(reinterpret_cast<const char*>(v4), int(sizeof(Kalvo_LogInfo)));
    QMutexLocker l(&g_lock);
    g_events.append(e);
    return 0;
}

QList<Event> Take(int type, int code = -1)
{
    QMutexLocker l(&g_lock);
    QList<Event> out;
    for (auto it = g_events.begin(); it != g_events.end();) {
        if (it->type == type && (code < 0 || it->code == code)) {
            out.append(*it);
            it = g_events.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

int Count(int type, int code)
{
    QMutexLocker l(&g_lock);
    return int(std::count_if(g_events.begin(), g_events.end(),
                             [&](const Event& e) { return e.type == type && e.code == code; }));
}

void Clear()
{
    QMutexLocker l(&g_lock);
    g_events.clear();
}

// The saves answered so far, in the order they came: (4, 1) events.
QList<Event> Saves()
{
    QMutexLocker l(&g_lock);
    QList<Event> out;
    for (const Event& e : g_events)
        if (e.type == 4 && e.code == 1)
            out.append(e);
    return out;
}

// The device's answered saves.
QList<Event> SavesOf(int device)
{
    QList<Event> out;
    for (const Event& e : Saves())
        if (e.v[0] == device)
            out.append(e);
    return out;
}

// Where the device's first answered save stands among all answered saves; -1 none.
int FirstSaveOf(int device)
{
    const QList<Event> saves = Saves();
    for (int i = 0; i < saves.size(); ++i)
        if (saves[i].v[0] == device)
            return i;
    return -1;
}

SSimDeviceConfig Device(const QString& id, const QString& address, int vendor = 0)
{
    SSimDeviceConfig d;
    d.id = id;
    d.name = id;
    d.address = address;
    d.vendor = vendor;
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = 4;
    d.alarmIn = 4;
    d.alarmOut = 2;
    d.serial = "SN-" + id;
    d.mac = QStringLiteral("00:11:22:33:44:%1").arg(address.section('.', 3), 2, QLatin1Char('0'));
    d.channelNames = {"Gate", "Yard"};
    return d;
}

}  // namespace

class TestConfigFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void getsAndSaves_data();
    void getsAndSaves();
    void encoderAndBitRates();
    void synchronousExports();
    void channelNames();
    void fishEye_data();
    void fishEye();
    void fishEyeOtherMaker();
    void recordsOfAnotherMaker();
    void otherDevicesDoNotWait_data();
    void otherDevicesDoNotWait();
    void heldSavesRunSideBySide();
    void ownSavesInTheirOrder();
    void upgrade();
    void upgradeFailures();
    void batchRunsToTheEnd();
    void deviceLog();
    void deviceLogAtTheTopPosition_data();
    void deviceLogAtTheTopPosition();
    void malformedAnswers_data();
    void malformedAnswers();
    void exportAnswerMustFit_data();
    void exportAnswerMustFit();
    void logoutReleasesInstance();
    void logPagesGoWithTheirDevices();

private:
    int Add(int index, int vendor = 0);
    QByteArray Md5Of(const QString& device, uint32_t command, int32_t channel);
    QString Control(const QString& line) { return m_sim.Control(line).value(0); }
    // A save of a zeroed record of the type; the moment it was asked, on g_clock.
    qint64 Save(int device, int type);

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_a = 0, m_b = 0, m_c = 0, m_dahua = 0;
};

int TestConfigFlow::Add(int index, int vendor)
{
    const QByteArray address = m_sim.DeviceAddress(index).toLatin1();
    const QByteArray name = "dev" + QByteArray::number(index);
    return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(index), "admin", kDevicePassword, vendor,
                                      name.constData(), 0);
}

void TestConfigFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices = {Device("cfgA", "127.0.8.1"), Device("cfgB", "127.0.8.2"), Device("cfgC", "127.0.8.3"),
                     Device("cfgD", "127.0.8.4", 3)};
    // Devices of one channel and no recordings, whose logs are paged all at once.
    for (int i = 0; i < kManyDevices; ++i) {
        SSimDeviceConfig d = Device(QStringLiteral("many%1").arg(i),
                                    QStringLiteral("127.0.%1.%2").arg(9 + i / 200).arg(1 + i % 200));
        d.analog = 1;
        d.alarmIn = d.alarmOut = 0;
        d.recordDays = 0;
        d.channelNames.clear();
        fleet.devices << d;
    }
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QFile firmware(m_home.filePath("fw.bin"));
    QVERIFY(firmware.open(QIODevice::WriteOnly));
    firmware.write(QByteArray(200000, 'F'));
    firmware.close();
    g_clock.start();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    m_a = Add(0);
    m_b = Add(1);
    m_c = Add(2);
    m_dahua = Add(3, 3);
    for (int id : {m_a, m_b, m_c, m_dahua}) {
        QVERIFY(id > 0);
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 20000);
    }
}

void TestConfigFlow::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.Stop();
}

void TestConfigFlow::init()
{
    Clear();
    for (const char* d : {"cfgA", "cfgB", "cfgC", "cfgD"}) {
        m_sim.Control(QStringLiteral("SAVEDELAY %1 0").arg(d));
        m_sim.Control(QStringLiteral("SILENT %1 off").arg(d));
        m_sim.Control(QStringLiteral("FAULT %1 off").arg(d));
        m_sim.Control(QStringLiteral("MALFORM %1 off config").arg(d));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(d));
    }
}

QByteArray TestConfigFlow::Md5Of(const QString& device, uint32_t command, int32_t channel)
{
    return Control(QStringLiteral("BLOB %1 %2 %3").arg(device).arg(command).arg(channel)).section("md5=", 1).toLatin1();
}

void TestConfigFlow::getsAndSaves_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("offset");
    QTest::newRow("2 network") << 2 << int(kCmdNetCommon) << 200;
    QTest::newRow("49 alarm out") << 49 << int(kCmdAlarmOut) << 10;
    QTest::newRow("48 alarm in") << 48 << int(kCmdAlarmIn) << 166000;
}

// (4, 0) names the caller's buffer with the device's record; a save of changed bytes
// gives (4, 1) and the next get returns them.
void TestConfigFlow::getsAndSaves()
{
    QFETCH(int, type);
    QFETCH(int, command);
    QFETCH(int, offset);
    const int size = RecordSize(type);
    const int extra = type == 48 ? 0 : -1;
    const int channel = type == 48 ? 1 : 0;
    std::vector<char> buffer(static_cast<size_t>(size));
    QCOMPARE(Kalvo_Client_GetDeviceConfig(m_a, channel, type, buffer.data(), size, extra), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    const Event read = Take(4, 0).first();
    QCOMPARE(read.v[0], intptr_t(m_a));
    QCOMPARE(read.v[1], intptr_t(channel));
    QCOMPARE(read.v[2], intptr_t(type));
    QCOMPARE(read.v[3], reinterpret_cast<intptr_t>(buffer.data()));
    QCOMPARE(read.v[4], intptr_t(size));
    QCOMPARE(read.v[5], intptr_t(1));
    const int recordChannel = CommandRecord(uint32_t(command)).perChannel ? channel : -1;
    QCOMPARE(QCryptographicHash::hash(QByteArray(buffer.data(), size), QCryptographicHash::Md5).toHex(),
             Md5Of("cfgA", uint32_t(command), recordChannel));

    std::memcpy(buffer.data() + offset, "saved!", 6);
    QCOMPARE(Kalvo_Client_SetDeviceConfig(m_a, channel, type, buffer.data(), size), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 1), 1, 10000);
    const Event saved = Take(4, 1).first();
    QCOMPARE((QList<intptr_t>{saved.v[0], saved.v[1], saved.v[2], saved.v[3]}),
             (QList<intptr_t>{m_a, channel, type, 1}));
    std::vector<char> again(static_cast<size_t>(size));
    Kalvo_Client_GetDeviceConfig(m_a, channel, type, again.data(), size, extra);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    QCOMPARE(QByteArray(again.data() + offset, 6), QByteArray("saved!"));

    // A device that does not exist: the buffer still comes back, with a negative result.
    Clear();
    QCOMPARE(Kalvo_Client_GetDeviceConfig(987654, 0, type, again.data(), size, extra), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    QVERIFY(Take(4, 0).first().v[5] < 0);
    // A save refused by the type table.
    Kalvo_Client_SetDeviceConfig(m_a, 0, 0, buffer.data(), 8);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 1), 1, 10000);
    QCOMPARE(Take(4, 1).first().v[3], intptr_t(-25));
}

void TestConfigFlow::encoderAndBitRates()
{
    std::vector<char> encode(static_cast<size_t>(RecordSize(kEncode)));
    Kalvo_Client_GetDeviceConfig(m_a, 0, kEncode, encode.data(), int32_t(encode.size()), -1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 2), 2, 20000);
    QCOMPARE(Count(4, 0), 1);
    QCOMPARE(Take(4, 0).first().v[5], intptr_t(1));
    const QList<Event> lists = Take(4, 2);
    for (int stream = 0; stream < 2; ++stream) {
        QCOMPARE(lists[stream].v[2], intptr_t(kEncode));
        QCOMPARE(lists[stream].v[5], intptr_t(stream));
        int32_t values[32];
        std::memcpy(values, lists[stream].copy.constData(), sizeof values);
        QCOMPARE(values[kBitRateMarkerIndex], 1);
        QVERIFY(values[0] > 0);
    }

    // The channel travels in the fourth argument; the second is not used.
    const int32_t options[32] = {};
    QCOMPARE(Kalvo_Client_GetDeviceEncodeConfigBitRateValue(m_a, 77, encode.data(), 2, 1, options), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 3), 1, 10000);
    Event rate = Take(4, 3).first();
    QCOMPARE((QList<intptr_t>{rate.v[0], rate.v[1], rate.v[2]}), (QList<intptr_t>{m_a, 2, 1}));
    QVERIFY(rate.v[5] >= 0);
    QCOMPARE(Count(4, 0), 0);  // type 50 sends only (4, 3)

    const int32_t format[7] = {0, 0, 0, 4, 25, 1024, 50};
    QCOMPARE(Kalvo_Client_GetDeviceEncodeConfigBitRateValueByFrameChanged(m_a, 0, encode.data(), 1, format, 0, 0),
             1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    QCOMPARE(Count(4, 3), 1);
    rate = Take(4, 3).first();
    int32_t values[32];
    std::memcpy(values, rate.copy.constData(), sizeof values);
    QCOMPARE(values[kBitRateAnsweredIndex], 1);
    QCOMPARE(Take(4, 0).first().v[2], intptr_t(kBitRateByFrame));

    // The caller edits the record and the marker as soon as the call returns: the
    // answer is still the one for the record and marker at the call.
    const int32_t area = kEncodeChannelBlocks + kEncodeChannelBlockSize * 2 + kEncodeExtraArea;
    const int32_t stream[5] = {7, 14, 0, 4, 25};
    std::memcpy(encode.data() + area, stream, sizeof stream);
    int32_t marked[32] = {};
    marked[kBitRateMarkerIndex] = 1;
    Clear();
    QCOMPARE(Kalvo_Client_GetDeviceEncodeConfigBitRateValue(m_a, 0, encode.data(), 2, 1, marked), 1);
    std::memset(encode.data() + area, 0xff, 28);
    marked[kBitRateMarkerIndex] = 0;
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 3), 1, 10000);
    std::memcpy(values, Take(4, 3).first().copy.constData(), sizeof values);
    QCOMPARE(values[0], 1280);
    QCOMPARE(values[kBitRateMarkerIndex], 1);
}

void TestConfigFlow::synchronousExports()
{
    std::vector<char> digital(static_cast<size_t>(RecordSize(kDigitalChannel)));
    const int32_t size = int32_t(digital.size());
    QCOMPARE(Kalvo_Client_GetDeviceConfig_V2(m_a, 0, 60, digital.data(), size, -1), -1);
    QCOMPARE(Kalvo_Client_GetDeviceConfig_V2(m_a, 0, kDigitalChannel, nullptr, size, -1), -1);
    QCOMPARE(Kalvo_Client_SetDeviceConfig_V2(m_a, 0, 60, digital.data(), size), -1);
    QCOMPARE(Kalvo_Client_SetDeviceConfig_V2(m_a, 0, kDigitalChannel, nullptr, size), -1);
    // Smaller than the record: refused, nothing written.
    std::vector<char> small(100, '\x44');
    QCOMPARE(Kalvo_Client_GetDeviceConfig_V2(m_b, 0, kDigitalChannel, small.data(), 100, -1), -1);
    QCOMPARE(std::count(small.begin(), small.end(), '\x44'), 100L);
    // The instance is made when missing (device b had no request yet).
    QCOMPARE(Kalvo_Client_GetDeviceConfig_V2(m_b, 0, kDigitalChannel, digital.data(), size, -1), 1);
    QCOMPARE(QCryptographicHash::hash(QByteArray(digital.data(), size), QCryptographicHash::Md5).toHex(),
             Md5Of("cfgB", kCmdDigitalChannel, -1));
    std::memcpy(digital.data() + 1000, "v2", 2);
    QCOMPARE(Kalvo_Client_SetDeviceConfig_V2(m_b, 0, kDigitalChannel, digital.data(), size), 1);
    QCOMPARE(Md5Of("cfgB", kCmdDigitalChannel, -1),
             QCryptographicHash::hash(QByteArray(digital.data(), size), QCryptographicHash::Md5).toHex());

    char raw[150] = {};
    QCOMPARE(Kalvo_Client_DevGetConfig(0, kCmdAbility, nullptr, 150), -1);
    QCOMPARE(Kalvo_Client_DevSetConfig(0, kCmdAbility, nullptr, 150), -1);
    QCOMPARE(Kalvo_Client_DevGetConfig(99, kCmdAbility, raw, 150), -2);
    QCOMPARE(Kalvo_Client_DevSetConfig(99, kCmdAbility, raw, 150), -2);
    QCOMPARE(Kalvo_Client_DevGetConfig(0, kCmdAbility, raw, 150), 1);
    QCOMPARE(QCryptographicHash::hash(QByteArray(raw, 150), QCryptographicHash::Md5).toHex(),
             Md5Of("cfgA", kCmdAbility, -1));
}

void TestConfigFlow::channelNames()
{
    char names[4096];
    std::memset(names, 'x', sizeof names);
    const size_t registered = CCallbackCenter::GetInstance()->RequestCount();
    QCOMPARE(Kalvo_Client_GetChannelName(m_a, names), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 4), 1, 10000);
    const Event e = Take(4, 4).first();
    QCOMPARE((QList<intptr_t>{e.v[0], e.v[1], e.v[2], e.v[3]}),
             (QList<intptr_t>{m_a, 0, 1, reinterpret_cast<intptr_t>(names)}));
    QCOMPARE(QByteArray(names), QByteArray("Gate"));
    QCOMPARE(QByteArray(names + 64), QByteArray("Yard"));
    QCOMPARE(QByteArray(names + 128), QByteArray("CAM03"));
    QCOMPARE(names[4095], '\0');
    // An unknown device still hands the buffer back.
    QCOMPARE(Kalvo_Client_GetChannelName(987654, names), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 4), 1, 10000);
    const Event unknown = Take(4, 4).first();
    QVERIFY(unknown.v[2] <= 0);
    QCOMPARE(unknown.v[3], reinterpret_cast<intptr_t>(names));
    // Answered requests leave the library's register: one stays for every connect otherwise.
    QTRY_COMPARE_WITH_TIMEOUT(CCallbackCenter::GetInstance()->RequestCount(), registered, 10000);
}

void TestConfigFlow::fishEye_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("second");
    QTest::newRow("0") << 0 << 0 << 9;
    QTest::newRow("0 on a record of kind 2") << 2 << 0 << 2;
    QTest::newRow("1") << 0 << 1 << 10;
    QTest::newRow("2") << 0 << 2 << 6;
    QTest::newRow("3") << 0 << 3 << 0;
    QTest::newRow("4") << 0 << 4 << 3;
    QTest::newRow("other mode leaves it") << 0 << 9 << 77;
}

static QString Le32Hex(int32_t v)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(&v), 4).toHex());
}

void TestConfigFlow::fishEye()
{
    QFETCH(int, first);
    QFETCH(int, mode);
    QFETCH(int, second);
    QCOMPARE(Control(QStringLiteral("BLOBSET cfgA 224 -1 0 %1%2").arg(Le32Hex(first), Le32Hex(77))),
             QStringLiteral("OK"));
    m_sim.Control("CLEAR cfgA");
    QCOMPARE(Kalvo_Client_SetFishEyeMode(m_a, 1, mode), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("SENT cfgA").join('\n').contains("ConfigSet command=224"), 10000);
    QCOMPARE(m_sim.Control("BLOB cfgA 224 -1 0 8").value(0), QStringLiteral("HEX ") + Le32Hex(first) + Le32Hex(second));
}

void TestConfigFlow::fishEyeOtherMaker()
{
    QCOMPARE(Kalvo_Client_SetFishEyeMode(m_dahua, 0, 1), 1);
    // A request of the same device after it marks its end.
    char names[4096];
    Kalvo_Client_GetChannelName(m_dahua, names);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 4), 1, 10000);
    QVERIFY(!m_sim.Control("SENT cfgD").join('\n').contains("224"));
}

// Another maker's adapter keeps no records: a read and a save say "not supported", and
// the read's buffer comes back untouched.
void TestConfigFlow::recordsOfAnotherMaker()
{
    Clear();
    const int size = RecordSize(0);
    std::vector<char> buffer(static_cast<size_t>(size), '\x5a');
    QCOMPARE(Kalvo_Client_GetDeviceConfig(m_dahua, -1, 0, buffer.data(), size, -1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    const Event read = Take(4, 0).first();
    QCOMPARE((QList<intptr_t>{read.v[0], read.v[2], read.v[5]}), (QList<intptr_t>{m_dahua, 0, KALVO_ERR_UNSUPPORTED}));
    QCOMPARE(std::count(buffer.begin(), buffer.end(), '\x5a'), size);
    const std::vector<char> system(static_cast<size_t>(RecordSize(37)));
    QCOMPARE(Kalvo_Client_SetDeviceConfig(m_dahua, 0, 37, system.data(), RecordSize(37)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 1), 1, 10000);
    const Event saved = Take(4, 1).first();
    QCOMPARE((QList<intptr_t>{saved.v[0], saved.v[2], saved.v[3]}), (QList<intptr_t>{m_dahua, 37, KALVO_ERR_UNSUPPORTED}));
}

qint64 TestConfigFlow::Save(int device, int type)
{
    static std::vector<char> zeros(size_t(RecordSize(kGeneral)));
    const qint64 at = g_clock.elapsed();
    if (Kalvo_Client_SetDeviceConfig(device, 0, type, zeros.data(), RecordSize(type)) != 1)
        qWarning("save of type %d refused", type);
    return at;
}

void TestConfigFlow::otherDevicesDoNotWait_data()
{
    QTest::addColumn<QString>("hold");  // how device a keeps its save
    QTest::addColumn<bool>("saved");    // whether a's save succeeds in the end
    QTest::newRow("a holds its save 4 s") << "SAVEDELAY cfgA 4000" << true;
    QTest::newRow("a is silent") << "SILENT cfgA on" << false;
}

// A device that keeps its save (late, or not at all until the library's time-out)
// holds up no other device: b's save, asked after a's, is answered first.
void TestConfigFlow::otherDevicesDoNotWait()
{
    QFETCH(QString, hold);
    QFETCH(bool, saved);
    QCOMPARE(Control(hold), QStringLiteral("OK"));
    Save(m_a, kNetEmail);
    Save(m_b, kNetEmail);
    QTRY_COMPARE_WITH_TIMEOUT(SavesOf(m_b).size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(SavesOf(m_a).size(), 1, 20000);
    QCOMPARE(SavesOf(m_b).first().v[3], intptr_t(1));
    QCOMPARE(SavesOf(m_a).first().v[3] == 1, saved);
    QCOMPARE(FirstSaveOf(m_b), 0);
    QCOMPARE(FirstSaveOf(m_a), 1);
}

// Two devices that each hold a save 4 s hold them side by side: the later answer comes
// within one hold of the earlier one, not a hold after it.
void TestConfigFlow::heldSavesRunSideBySide()
{
    constexpr int kHoldMs = 4000;
    for (const char* d : {"cfgA", "cfgB"})
        QCOMPARE(Control(QStringLiteral("SAVEDELAY %1 %2").arg(d).arg(kHoldMs)), QStringLiteral("OK"));
    const qint64 start = Save(m_a, kNetEmail);
    Save(m_b, kNetEmail);
    QTRY_COMPARE_WITH_TIMEOUT(Saves().size(), 2, 20000);
    const QList<Event> saves = Saves();
    for (const Event& e : saves)
        QCOMPARE(e.v[3], intptr_t(1));
    const qint64 earlier = saves[0].at - start;
    const qint64 later = saves[1].at - start;
    QVERIFY2(later < earlier + kHoldMs,
             qPrintable(QStringLiteral("answered after %1 and %2 ms").arg(earlier).arg(later)));
}

// A device's own saves still run one after another and are answered in the order they
// were asked, while another device's save goes past them.
// A device's saves are answered in their order; each is told waiting until the library
// begins it, and how long ago it began from then.
void TestConfigFlow::ownSavesInTheirOrder()
{
    QCOMPARE(Control("SAVEDELAY cfgA 2000"), QStringLiteral("OK"));
    Save(m_a, kNetEmail);
    // The hold is taken when a save arrives: only the first of a's saves is held.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("SENT cfgA").join('\n').contains("ConfigSet"), 10000);
    QCOMPARE(Control("SAVEDELAY cfgA 0"), QStringLiteral("OK"));
    Save(m_a, kNetFtp);
    // The first has begun, the next waits its turn until the first is answered.
    QVERIFY(Kalvo_Client_ConfigSaveBegunMs(m_a, 0, kNetEmail) >= 0);
    QCOMPARE(Kalvo_Client_ConfigSaveWaiting(m_a, 0, kNetFtp), 1);
    QCOMPARE(Kalvo_Client_ConfigSaveBegunMs(m_a, 0, kNetFtp), -1);
    Save(m_a, kNetPppoe);
    Save(m_b, kNetEmail);
    QTRY_COMPARE_WITH_TIMEOUT(Saves().size(), 4, 20000);
    QCOMPARE(Kalvo_Client_ConfigSaveWaiting(m_a, 0, kNetFtp), 0);
    QVERIFY(Kalvo_Client_ConfigSaveBegunMs(m_a, 0, kNetFtp) >= 0);
    QVERIFY(Kalvo_Client_ConfigSaveBegunMs(m_a, 0, kNetFtp) <= Kalvo_Client_ConfigSaveBegunMs(m_a, 0, kNetEmail));
    QList<intptr_t> types;
    for (const Event& e : SavesOf(m_a)) {
        types.append(e.v[2]);
        QCOMPARE(e.v[3], intptr_t(1));
    }
    QCOMPARE(types, (QList<intptr_t>{kNetEmail, kNetFtp, kNetPppoe}));
    QCOMPARE(FirstSaveOf(m_b), 0);
}

namespace {
QList<QList<intptr_t>> Progress(const QList<Event>& events)
{
    QList<QList<intptr_t>> out;  // device, kind, percent, state, error
    for (const Event& e : events)
        out.append({e.v[0], e.v[1], e.v[2], e.v[3], e.v[4]});
    return out;
}
bool Dropped(int device)
{
    QMutexLocker l(&g_lock);
    return std::any_of(g_events.begin(), g_events.end(),
                       [&](const Event& e) { return e.type == 1 && e.code == 4 && e.v[0] == device; });
}

// A device restarts after a finished upgrade: wait until the library saw it go and logged in again.
bool BackAfterRestart(int device)
{
    return Dropped(device) && CSessionState::GetInstance()->GetDeviceLinkState(device) == 2;
}

bool HasProgress(const QList<intptr_t>& wanted)
{
    QMutexLocker l(&g_lock);
    for (const Event& e : g_events)
        if (e.type == 4 && e.code == 6 && QList<intptr_t>{e.v[0], e.v[1], e.v[2], e.v[3], e.v[4]} == wanted)
            return true;
    return false;
}
}  // namespace

void TestConfigFlow::upgrade()
{
    const QString firmware = m_home.filePath("fw.bin");
    QCOMPARE(Control("UPGRADESCRIPT cfgC 2:50000000:30000000 2:-1:5 1:0:0"), QStringLiteral("OK"));
    QCOMPARE(Kalvo_Client_StartDeviceUpgrade(m_c, firmware.toUtf8().constData(), 0, 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(HasProgress({m_c, 0, 100, 1, 0}), 20000);
    const QList<QList<intptr_t>> reports = Progress(Take(4, 6));
    QCOMPARE(reports.first(), (QList<intptr_t>{m_c, 0, 0, 2, -1}));
    QVERIFY2(reports.contains(QList<intptr_t>{m_c, 0, 60, 4, 0}), qPrintable(QString::number(reports.size())));
    QVERIFY(reports.contains(QList<intptr_t>{m_c, 0, 5, 5, 0}));
    QCOMPARE(reports.last(), (QList<intptr_t>{m_c, 0, 100, 1, 0}));
    // The upgrade's own login has gone with it.
    Kalvo_DeviceInfo device;
    QTRY_VERIFY_WITH_TIMEOUT(CClientContext::GetInstance()->CopyDevice(m_c, device) && device.UpgradeHandle == 0,
                             10000);
    Control("UPGRADESCRIPT cfgC off");
    QTRY_VERIFY_WITH_TIMEOUT(BackAfterRestart(m_c), 30000);
}

void TestConfigFlow::upgradeFailures()
{
    const QString firmware = m_home.filePath("fw.bin");
    // The device refuses: state 0 with its code, and the second login ends.
    QCOMPARE(Control("FAULT cfgB upgrade fail code=-11404"), QStringLiteral("OK"));
    Kalvo_Client_StartDeviceUpgrade(m_b, firmware.toUtf8().constData(), 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 6), 1, 10000);
    const QList<intptr_t> refused = Progress(Take(4, 6)).first();
    QCOMPARE(refused, (QList<intptr_t>{m_b, 0, 0, 0, -11404}));
    QTRY_VERIFY_WITH_TIMEOUT(Control("STATE cfgB").contains("clients=1 "), 10000);
    Kalvo_DeviceInfo device;
    QVERIFY(CClientContext::GetInstance()->CopyDevice(m_b, device));
    QCOMPARE(device.UpgradeHandle, 0);

    // A firmware file that is not there: the code the program knows as "Open file error".
    Kalvo_Client_StartDeviceUpgrade(m_b, m_home.filePath("missing.bin").toUtf8().constData(), 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 6), 1, 10000);
    QCOMPARE(Progress(Take(4, 6)).first(), (QList<intptr_t>{m_b, 0, 0, 0, -10008}));

    // An unknown device: 100 in the kind field.
    Kalvo_Client_StartDeviceUpgrade(987654, firmware.toUtf8().constData(), 0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 6), 1, 10000);
    QCOMPARE(Progress(Take(4, 6)).first(), (QList<intptr_t>{987654, 100, 0, 0, 0}));
}

void TestConfigFlow::batchRunsToTheEnd()
{
    const QString firmware = m_home.filePath("fw.bin");
    QCOMPARE(Control("FAULT cfgB upgrade fail code=-11404"), QStringLiteral("OK"));
    for (const char* d : {"cfgA", "cfgC"})
        Control(QStringLiteral("UPGRADESCRIPT %1 1:0:0").arg(d));
    const int32_t devices[3] = {m_a, m_b, m_c};
    QCOMPARE(Kalvo_Client_StartDeviceBatchUpgrade(firmware.toUtf8().constData(), 0, devices, 3), 1);
    // The end of the batch: device -1 and mode 2.
    QTRY_VERIFY_WITH_TIMEOUT(HasProgress({-1, 2, 0, 0, 0}), 60000);
    const QList<QList<intptr_t>> reports = Progress(Take(4, 6));
    Control("UPGRADESCRIPT cfgA off");
    Control("UPGRADESCRIPT cfgC off");
    for (const int id : {m_a, m_c})
        QTRY_VERIFY_WITH_TIMEOUT(BackAfterRestart(id), 30000);
    QString seen;
    for (const QList<intptr_t>& r : reports)
        seen += QStringLiteral("[%1 %2 %3 %4 %5]").arg(r[0]).arg(r[1]).arg(r[2]).arg(r[3]).arg(r[4]);
    QVERIFY2(reports.contains(QList<intptr_t>{m_a, 2, 100, 1, 0}), qPrintable(seen));
    QVERIFY2(reports.contains(QList<intptr_t>{m_b, 2, 0, 0, -11404}), qPrintable(seen));
    QVERIFY2(reports.contains(QList<intptr_t>{m_c, 2, 100, 1, 0}), qPrintable(seen));
}

// Device b: the upgrades above restart devices a and c, which then log in again.
void TestConfigFlow::deviceLog()
{
    Control("LOGCLEAR cfgB");
    QCOMPARE(Control("LOGFILL cfgB 300"), QStringLiteral("OK"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Times beyond 32 bits travel as their low 32 bits.
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, now - 86400 * 10, now + 86400 + (int64_t(1) << 32), 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
    QCOMPARE(Count(1, 10), 128);
    const Event state = Take(1, 11).first();
    QCOMPARE((QList<intptr_t>{state.v[0], state.v[1], state.v[2]}), (QList<intptr_t>{m_b, 0, 1}));
    const QList<Event> records = Take(1, 10);
    Kalvo_LogInfo log;
    std::memcpy(&log, records.first().copy.constData(), sizeof log);
    QCOMPARE(log.DeviceID, m_b);
    QCOMPARE(records.first().v[2], intptr_t(128));
    // An unknown name: nothing at all.
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("nobody", 0, 0, now - 100, now, 0), 0);
    Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, 0, 0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
    QCOMPARE(Count(1, 10), 128);
    Clear();
    Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, 0, 0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
    QCOMPARE(Count(1, 10), 44);
    QCOMPARE(Take(1, 11).first().v[2], intptr_t(0));
}

void TestConfigFlow::deviceLogAtTheTopPosition_data()
{
    QTest::addColumn<int>("fullPages");  // pages before the one whose last entry is at 2147483647
    QTest::newRow("first page") << 0;
    QTest::newRow("second page") << 1;
}

// A full page ending at the highest position leaves no position to go on from: the end
// is reported and no page is asked for again.
void TestConfigFlow::deviceLogAtTheTopPosition()
{
    QFETCH(int, fullPages);
    Control("LOGCLEAR cfgB");
    QCOMPARE(Control("LOGFILL cfgB 300"), QStringLiteral("OK"));
    QCOMPARE(Control(QStringLiteral("LOGPOSITION cfgB %1").arg(qint64(INT32_MAX) - 128 * (fullPages + 1) + 1)),
             QStringLiteral("OK"));
    const auto finds = [this] {
        int n = 0;
        for (const QString& line : m_sim.Control("SENT cfgB"))
            n += line.startsWith("LogFind") ? 1 : 0;
        return n;
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, now - 86400 * 10, now + 86400, 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 10), 128, 10000);
    for (int page = 0; page < fullPages; ++page) {
        QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
        Clear();
        Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, 0, 0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(Count(1, 10), 128, 10000);
    }
    // That page's state: no next page.
    if (fullPages > 0) {
        QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
        QCOMPARE(Take(1, 11).first().v[2], intptr_t(0));
    }
    QCOMPARE(finds(), fullPages + 1);
    for (int ask = 0; ask < 2; ++ask) {
        Clear();
        Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, 0, 0, 2);
        QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
        const Event state = Take(1, 11).first();
        QCOMPARE((QList<intptr_t>{state.v[0], state.v[1], state.v[2]}),
                 (QList<intptr_t>{m_b, fullPages > 0 ? 1 : 0, 0}));
        QCOMPARE(Count(1, 10), 0);
    }
    QCOMPARE(finds(), fullPages + 1);
    Control("LOGPOSITION cfgB 0");
}

void TestConfigFlow::malformedAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("linkEnds");  // the answer breaks the link: the library logs in again
    QTest::addColumn<bool>("accepted");  // the request reports success
    QTest::newRow("get, bad magic") << "badmagic" << false << true << false;
    QTest::newRow("get, truncated") << "truncated" << false << true << false;
    QTest::newRow("get, oversized") << "oversized" << false << true << false;
    QTest::newRow("get, garbage") << "garbage" << false << true << false;
    QTest::newRow("get, not a record (shorter than one)") << "badfields" << false << false << false;
    QTest::newRow("save, truncated") << "truncated" << true << true << false;
    QTest::newRow("save, not a record") << "badfields" << true << false << true;
}

// Configuration answers that break the wire: the request still ends with its report,
// nothing is written past the caller's record, and the device serves the next get,
// after the library's new login where the link broke.
void TestConfigFlow::malformedAnswers()
{
    QFETCH(QString, mode);
    QFETCH(bool, save);
    QFETCH(bool, linkEnds);
    QFETCH(bool, accepted);
    const int size = RecordSize(kNetCommon);
    std::vector<char> record(static_cast<size_t>(size));
    QCOMPARE(Kalvo_Client_GetDeviceConfig(m_c, 0, kNetCommon, record.data(), size, -1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    QCOMPARE(Take(4, 0).first().v[5], intptr_t(1));

    QCOMPARE(Control(QStringLiteral("MALFORM cfgC %1 config").arg(mode)), QStringLiteral("OK"));
    std::vector<char> guarded(static_cast<size_t>(size) + 64, '\x44');
    if (save) {
        std::memcpy(record.data() + 200, "hostile", 7);
        QCOMPARE(Kalvo_Client_SetDeviceConfig(m_c, 0, kNetCommon, record.data(), size), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Count(4, 1), 1, 15000);
        const intptr_t result = Take(4, 1).first().v[3];
        QVERIFY2(accepted ? result == 1 : result < 1, qPrintable(QString::number(result)));
    } else {
        QCOMPARE(Kalvo_Client_GetDeviceConfig(m_c, 0, kNetCommon, guarded.data(), size, -1), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 15000);
        const intptr_t result = Take(4, 0).first().v[5];
        QVERIFY2(accepted ? result == 1 : result < 1, qPrintable(QString::number(result)));
        // A failed read leaves the caller's record as it was; nothing is written past it.
        QCOMPARE(std::count(guarded.begin() + (accepted ? size : 0), guarded.end(), '\x44'),
                 long(guarded.size()) - (accepted ? size : 0));
    }
    QCOMPARE(Control("MALFORM cfgC off config"), QStringLiteral("OK"));
    if (linkEnds) {
        QTRY_VERIFY_WITH_TIMEOUT(Count(1, 4) >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_c), 2, 20000);
    } else {
        QCOMPARE(Count(1, 4), 0);
    }
    std::vector<char> again(static_cast<size_t>(size));
    Clear();
    QCOMPARE(Kalvo_Client_GetDeviceConfig(m_c, 0, kNetCommon, again.data(), size, -1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    QCOMPARE(Take(4, 0).first().v[5], intptr_t(1));
    QCOMPARE(QCryptographicHash::hash(QByteArray(again.data(), size), QCryptographicHash::Md5).toHex(),
             Md5Of("cfgC", kCmdNetCommon, -1));
}

void TestConfigFlow::exportAnswerMustFit_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("whole") << QString() << true;
    QTest::newRow("longer than the record") << "long" << false;
    QTest::newRow("shorter than the record") << "short" << false;
}

// An exported configuration file is the device's bytes as they are, or a failure.
void TestConfigFlow::exportAnswerMustFit()
{
    QFETCH(QString, mode);
    QFETCH(bool, accepted);
    if (!mode.isEmpty())
        QCOMPARE(Control(QStringLiteral("FAULT cfgB get %1 cmd=%2").arg(mode).arg(kCmdConfigFile)), QStringLiteral("OK"));
    const int size = RecordSize(kConfigFile);
    std::vector<char> guarded(static_cast<size_t>(size) + 64, '\x44');
    QCOMPARE(Kalvo_Client_GetDeviceConfig(m_b, 0, kConfigFile, guarded.data(), size, -1), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 0), 1, 10000);
    const intptr_t result = Take(4, 0).first().v[5];
    QVERIFY2(accepted ? result == 1 : result < 1, qPrintable(QString::number(result)));
    if (accepted)
        QCOMPARE(QCryptographicHash::hash(QByteArray(guarded.data(), size), QCryptographicHash::Md5).toHex(),
                 Md5Of("cfgB", kCmdConfigFile, -1));
    // Nothing of a refused answer reaches the caller's buffer, nothing lands past it.
    const auto untouchedFrom = guarded.begin() + (accepted ? size : 0);
    QCOMPARE(long(std::count(untouchedFrom, guarded.end(), '\x44')), long(guarded.end() - untouchedFrom));
}

// The end of a login session releases the device's configuration instance and its kept
// log pages.
void TestConfigFlow::logoutReleasesInstance()
{
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    CQuorrelInstanceTable& instances = module->Instances();
    char names[4096];
    Kalvo_Client_GetChannelName(m_a, names);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 4), 1, 10000);
    QVERIFY(instances.Find(m_a));
    const size_t held = module->LogPagesHeld();
    QCOMPARE(Control("LOGFILL cfgA 200"), QStringLiteral("OK"));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("dev0", 0, 0, now - 86400 * 10, now + 86400, 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
    QCOMPARE(module->LogPagesHeld(), held + CDeviceLogPager::kPageSize * sizeof(CDeviceLogPager::PageEntry));
    QCOMPARE(Control("DROP cfgA"), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!instances.Find(m_a), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(module->LogPagesHeld(), held, 10000);
    Control("LOGCLEAR cfgA");
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_a), 2, 30000);
    Clear();
    Kalvo_Client_GetChannelName(m_a, names);
    QTRY_COMPARE_WITH_TIMEOUT(Count(4, 4), 1, 10000);
    QVERIFY(instances.Find(m_a));
    QCOMPARE(Take(4, 4).first().v[2], intptr_t(1));
}

// One search of the log of each of 400 devices keeps a page of each; removing them gives
// back every page. Another user's device that takes an id of this user's starts with no
// page of it. (Last: it logs the fixture's user in again.)
void TestConfigFlow::logPagesGoWithTheirDevices()
{
    constexpr int kMany = kManyDevices;
    constexpr int kFirst = 4;  // the fleet's first device of them
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    QList<int> ids;
    for (int i = 0; i < kMany; ++i) {
        QCOMPARE(Control(QStringLiteral("LOGFILL many%1 200").arg(i)), QStringLiteral("OK"));
        ids << Add(kFirst + i);
        QVERIFY(ids.last() > 0);
    }
    for (int id : ids)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 60000);
    const size_t held = module->LogPagesHeld();
    const size_t pagers = module->LogPagerCount();

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < kMany; ++i) {
        const QByteArray name = "dev" + QByteArray::number(kFirst + i);
        QCOMPARE(Kalvo_Client_QueryDeviceLogInfo(name.constData(), 0, 0, now - 86400 * 10, now + 86400, 0), 0);
    }
    // Each full first page is followed by its state.
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), kMany, 120000);
    const size_t page = CDeviceLogPager::kPageSize * sizeof(CDeviceLogPager::PageEntry);
    QCOMPARE(module->LogPagesHeld(), held + kMany * page);
    qInfo("log pages of %d devices: %zu bytes", kMany, module->LogPagesHeld() - held);
    Clear();

    for (int id : ids)
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    QCOMPARE(module->LogPagesHeld(), held);
    QCOMPARE(module->LogPagerCount(), pagers);

    // Another user's devices take the ids of this one's: the first of them finds no page
    // of the device whose id it has.
    QCOMPARE(Control("LOGFILL cfgA 200"), QStringLiteral("OK"));
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("dev0", 0, 0, now - 86400 * 10, now + 86400, 0), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Count(1, 11), 1, 10000);
    QVERIFY(module->LogPagesHeld() > held);
    Clear();
    QVERIFY(Kalvo_Client_CheckUserExist("pager") || Kalvo_Client_AddUser("pager", kDevicePassword, 3) > 0);
    QCOMPARE(Kalvo_Client_UserLogin("pager", kDevicePassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    const int theirs = Add(1);
    QCOMPARE(theirs, m_a);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(theirs), 2, 20000);
    QCOMPARE(module->LogPagesHeld(), size_t(0));
    // A next page with no search of its own: nothing to page through.
    QCOMPARE(Kalvo_Client_QueryDeviceLogInfo("dev1", 0, 0, 0, 0, 2), 0);
    QVERIFY(module->WaitForRequests(10000));
    QCOMPARE(Count(1, 10), 0);
    QCOMPARE(Count(1, 11), 0);
    QVERIFY(Kalvo_Client_RemoveDevice(theirs) >= 0);

    // Back to the fixture's user and devices.
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int id : {m_a, m_b, m_c, m_dahua})
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 30000);
    Control("LOGCLEAR cfgA");
}

QTEST_GUILESS_MAIN(TestConfigFlow)
#include "tst_configflow.moc"
