// The ONVIF adapter against the simulator: login with the device's channel layout and
// its error values, PTZ in the library's numbering, the clock with the time zone, the
// local search and the data kind of frames.
#include "convifconnect.h"
#include "makersim.h"
#include "onvif.h"

#include <QMutex>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The value OnSearch recorded last. recordSearchIsNotOffered reads it straight after
// SearchRecordFile returns, without waiting, so the callback has to run inside that call.
int32_t g_searchCount = 1;
void OnSearch(int32_t, RecordFileInfo* files, int32_t count, intptr_t)
{
    // A non-null list is recorded as 99 instead of the count, so one comparison in the test covers
    // both arguments.
    g_searchCount = files ? 99 : count;
}

// Builds the login request for one simulated device. strncpy gets one byte less than each field
// and never writes the last one, so the terminator of a text that fills its field comes from the
// struct's initial state. Fields not set here keep their initial values too.
Kalvo_DeviceInfo Device(const QByteArray& address, int port, const char* password = "pw")
{
    Kalvo_DeviceInfo d;
    std::strncpy(d.Address, address.constData(), sizeof d.Address - 1);
    d.Port = port;
    std::strncpy(d.Password, password, sizeof d.Password - 1);
    d.Vendor = kVendorOnvif;
    return d;
}

// Collects what the callbacks report. Its address travels through the adapter as the intptr_t user
// value, so it must outlive the registration, and callbacks and test both take the lock before
// touching the lists.
struct SSeen {
    QMutex lock;
    QList<int32_t> kinds;
    QList<int32_t> disconnects;
};

void OnData(int32_t, int32_t kind, const uint8_t*, int32_t, intptr_t user)
{
    auto* seen = reinterpret_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->kinds.append(kind);
}

void OnDisconnect(int32_t zero, int32_t login, intptr_t user)
{
    auto* seen = reinterpret_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    // The first argument is expected to be 0. Otherwise -1 is stored in place of the login, which
    // makes the list comparison in streamsAndControls fail.
    seen->disconnects.append(zero == 0 ? login : -1);
}

// Local time one hour ahead of UTC, whatever the machine's zone.
class CZone
{
public:
    explicit CZone(const char* tz) : m_old(qgetenv("TZ"))
    {
        // TZ belongs to the whole process, and the C library takes up a changed value reliably
        // only after tzset, hence the call here and again after restoring.
        qputenv("TZ", tz);
        tzset();
    }
    ~CZone()
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing. Testing isNull rather than isEmpty restores each of the two as it was.
        if (m_old.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

}  // namespace

// All tests share one simulator and one adapter. A test logs in to a device by its index, puts the
// handle into m_logins, and compares what the adapter returns with what the simulator says it was
// sent. cleanup runs after every test and every data row, so no row starts with logins of the one
// before.
class TstCOnvifConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void loginResults_data();
    void loginResults();
    void indexBeyondTheEntriesKeepsTheCounts();
    void ptzRenumbering_data();
    void ptzRenumbering();
    void silentPtzIsUnanswered();
    void clockCarriesTheZone_data();
    void clockCarriesTheZone();
    void dataKinds_data();
    void dataKinds();
    void recordSearchIsNotOffered();
    void streamsAndControls();
    void localSearch();
    void localSearchCountIsCapped();

private:
    CMakerSim m_sim;
    COnvifConnect* m_adapter = nullptr;
    // Handles that cleanup still has to disconnect. Tests append a handle early because a failing
    // QVERIFY or QCOMPARE returns from the test at once.
    QList<int32_t> m_logins;
};

void TstCOnvifConnect::initTestCase()
{
    // By group name: beyond 0, cam 1, dome 2, nvr 3, refuser 4.
    const QString error = m_sim.Start(QStringLiteral(
        "[cam]\nvendor=1\nport=0\nuser=admin\npassword=pw\nanalog=1\nalarmOut=1\nserial=cam-serial\n"
        "mac=00:aa:00:00:00:01\nonvifKind=0\n\n"
        "[dome]\nvendor=1\naddress=127.0.0.2\nport=0\nuser=admin\npassword=pw\nanalog=1\nalarmOut=2\n"
        "serial=dome-serial\nmac=00:aa:00:00:00:02\nonvifKind=2\n\n"
        "[nvr]\nvendor=1\naddress=127.0.0.3\nport=0\nuser=admin\npassword=pw\nanalog=3\ndigital=5\nalarmOut=4\n"
        "mac=00:aa:00:00:00:03\nonvifIndex=2\nonvifEntries=4\n\n"
        "[beyond]\nvendor=1\naddress=127.0.0.4\nport=0\nuser=admin\npassword=pw\nanalog=3\ndigital=5\n"
        "mac=00:aa:00:00:00:04\nonvifIndex=5\nonvifEntries=3\nonvifKind=3\n\n"
        "[refuser]\nvendor=1\naddress=127.0.0.5\nport=0\nuser=admin\npassword=pw\nloginError=401\n"
        "mac=00:aa:00:00:00:05\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_adapter = new COnvifConnect;
}

void TstCOnvifConnect::cleanupTestCase()
{
    // The adapter goes first, while the devices it was connected to are still running.
    delete m_adapter;
    m_sim.sim.Stop();
}

void TstCOnvifConnect::cleanup()
{
    // Logins are closed before the devices are restarted, so the disconnect meets the device that
    // granted the login. Tests that send MALFORM do not take it back themselves and leave the
    // reset to this method.
    for (int32_t login : m_logins)
        m_adapter->DisconnectDevice(login);
    m_logins.clear();
    for (const char* d : {"cam", "dome", "nvr", "beyond", "refuser"}) {
        m_sim.Control(QStringLiteral("RESTART %1").arg(d));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(d));
    }
}

// A 9 in a row stands for "not written": loginResults presets the fields to 9, and a failed login
// must leave them so.
void TstCOnvifConnect::loginResults_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("alarmOutputs");
    QTest::addColumn<QByteArray>("cloudId");
    QTest::addColumn<int>("deviceType");  // 2 a single camera, whose channel the tree does not list
    QTest::newRow("camera of kind 0") << 1 << QByteArray("pw") << 1 << 1 << 0 << 1 << QByteArray("cam-serial") << 2;
    QTest::newRow("camera of kind 2") << 2 << QByteArray("pw") << 1 << 1 << 0 << 2 << QByteArray("dome-serial") << 2;
    QTest::newRow("recorder of kind 3") << 3 << QByteArray("pw") << 1 << 3 << 5 << 4 << QByteArray() << 0;
    // The library's own value is kept; one that would read as connected is not.
    QTest::newRow("wrong password") << 1 << QByteArray("bad") << int(ONVIFC_ERR_AUTH) << 9 << 9 << 9 << QByteArray()
                                    << 9;
    // The refuser is set up with loginError=401. Since 1 in LoginResult means connected, this
    // positive code has to arrive as 0.
    QTest::newRow("positive error") << 4 << QByteArray("pw") << 0 << 9 << 9 << 9 << QByteArray() << 9;
}

void TstCOnvifConnect::loginResults()
{
    QFETCH(int, device);
    QFETCH(QByteArray, password);
    QFETCH(int, loginResult);
    QFETCH(int, analog);
    QFETCH(int, digital);
    QFETCH(int, alarmOutputs);
    QFETCH(QByteArray, cloudId);
    QFETCH(int, deviceType);
    Kalvo_DeviceInfo result;
    // None of the successful rows expects a 9, so a field the adapter forgot to fill shows up as a
    // mismatch.
    result.AnalogChan = result.DigitalChan = result.AlarmChan = result.DeviceType = 9;
    const int32_t handle =
        m_adapter->ConnectDevice(Device(m_sim.Address(device), m_sim.Port(device), password.constData()), &result);
    QCOMPARE(result.LoginResult, loginResult);
    QCOMPARE(result.AnalogChan, analog);
    QCOMPARE(result.DigitalChan, digital);
    QCOMPARE(result.AlarmChan, alarmOutputs);
    QCOMPARE(result.DeviceType, deviceType);
    if (loginResult == 1) {
        QVERIFY(handle > 0);
        m_logins.append(handle);
        QCOMPARE(QByteArray(result.CloudID), cloudId);
    } else {
        QVERIFY(handle <= 0);
    }
}

void TstCOnvifConnect::indexBeyondTheEntriesKeepsTheCounts()
{
    Kalvo_DeviceInfo result;
    // The device "beyond" has onvifIndex=5 with only 3 entries. The login still succeeds, but the
    // preset 7 and 8 must survive instead of the configured 3 and 5.
    result.AnalogChan = 7;
    result.DigitalChan = 8;
    const int32_t handle = m_adapter->ConnectDevice(Device(m_sim.Address(0), m_sim.Port(0)), &result);
    QVERIFY(handle > 0);
    m_logins.append(handle);
    QCOMPARE(result.LoginResult, 1);
    QCOMPARE(result.AnalogChan, 7);
    QCOMPARE(result.DigitalChan, 8);
    // An index the device lies about fares the same.
    QCOMPARE(m_sim.Control("MALFORM nvr overcount"), QStringLiteral("OK"));
    // The same result struct is used again, so AnalogChan still holds 7 from above. With a
    // believable index this device would have put 3 there.
    const int32_t other = m_adapter->ConnectDevice(Device(m_sim.Address(3), m_sim.Port(3)), &result);
    QVERIFY(other > 0);
    m_logins.append(other);
    QCOMPARE(result.AnalogChan, 7);
}

void TstCOnvifConnect::ptzRenumbering_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("sent");
    // Pairs of caller's number and number sent. 8 and 9 change places, 15 to 18 each move down by
    // one, and the others pass unchanged. 14 and 15 therefore both go out as 14.
    const QList<QPair<int, int>> rows = {{8, 9}, {9, 8}, {12, 12}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {0, 0}, {14, 14}};
    for (const auto& r : rows)
        QTest::addRow("%d", r.first) << r.first << r.second;
}

void TstCOnvifConnect::ptzRenumbering()
{
    QFETCH(int, command);
    QFETCH(int, sent);
    // The mapping is checked alone first, then once more in what the device received, so a command
    // sent without renumbering is noticed as well.
    QCOMPARE(COnvifConnect::PtzCommand(command), sent);
    Kalvo_DeviceInfo result;
    const int32_t handle = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    m_logins.append(handle);
    PTZParams params;
    params.Value1 = 3;
    params.Value2 = 4;
    params.Stop = 1;
    QVERIFY(m_adapter->PTZControl(handle, command, 0, &params, 0, 0, 0));
    QVERIFY(m_sim.Sent("cam").contains(
        QStringLiteral("PTZ channel=0 command=%1 stop=1 value1=3 value2=4").arg(sent)));
}

// A press the device keeps its link on but does not answer is told apart from a refusal.
void TstCOnvifConnect::silentPtzIsUnanswered()
{
    Kalvo_DeviceInfo result;
    const int32_t handle = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    QVERIFY(handle > 0);
    m_logins.append(handle);
    PTZParams params;
    // Lifts the silence even when a check below returns early. On the normal path the command is
    // simply sent a second time.
    const auto restore = qScopeGuard([&] { m_sim.Control(QStringLiteral("SILENT cam off")); });
    QVERIFY(m_sim.Control(QStringLiteral("SILENT cam on")).startsWith(QLatin1String("OK")));
    QVERIFY(!m_adapter->PTZControl(handle, 2, 0, &params, 0, 0, 0));
    QVERIFY(m_adapter->PtzUnanswered());
    m_sim.Control(QStringLiteral("SILENT cam off"));
    QVERIFY(m_adapter->PTZControl(handle, 2, 0, &params, 0, 0, 0));
    // An answered command clears the flag, so it describes the latest press and not an earlier
    // one.
    QVERIFY(!m_adapter->PtzUnanswered());
}

void TstCOnvifConnect::clockCarriesTheZone_data()
{
    QTest::addColumn<QTime>("local");
    QTest::addColumn<QDate>("utcDate");
    // 15:20 local is 14:20 UTC on the same day, while 0:30 on 8 June is 23:30 UTC on 7 June, so
    // the date has to move along with the hour.
    QTest::newRow("afternoon") << QTime(15, 20) << QDate(2030, 6, 8);
    QTest::newRow("between midnight and one") << QTime(0, 30) << QDate(2030, 6, 7);
}

void TstCOnvifConnect::clockCarriesTheZone()
{
    QFETCH(QTime, local);
    QFETCH(QDate, utcDate);
    // POSIX zone one hour east of UTC.
    CZone zone("XXX-1");
    OnvifC_Time t;
    // The QDateTime is in local time, so the zone above must be in force before it is built and
    // converted.
    COnvifConnect::FillTime(QDateTime(QDate(2030, 6, 8), local), t);
    QCOMPARE(t.utcMinusLocalMinutes, -60);
    QCOMPARE(QDate(t.year, t.month, t.day), utcDate);
    // QTime::addSecs wraps at midnight: 0:30 less 3600 seconds is 23:30, which gives hour 23.
    QCOMPARE(t.hour, local.addSecs(-3600).hour());
    // The two rows fall on a Saturday and a Friday in UTC, yet both expect 0: no day of the week
    // is filled in.
    QCOMPARE(t.weekday, 0);

    Kalvo_DeviceInfo result;
    const int32_t handle = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    m_logins.append(handle);
    QVERIFY(m_adapter->SyncDeviceTime(handle));
    // The offset is only part of a longer entry, so the entries are joined and searched as text.
    // The zone has no daylight saving, which makes -60 right on whatever day the test runs.
    QVERIFY(m_sim.Sent("cam").join('\n').contains("offset=-60"));
}

void TstCOnvifConnect::dataKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("clock");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<int>("dataKind");
    QTest::newRow("video 90000 / 90000") << 1 << 90000 << 90000 << 10000;
    // The data kind of video is the frame rate times 10000: 90000 / 3600 is 25 frames a second,
    // giving 250000. One frame a second gives 10000.
    QTest::newRow("video at 25 a second") << 1 << 90000 << 3600 << 250000;
    QTest::newRow("audio") << 2 << 90000 << 90000 << 0;
    // Zero ticks must yield 0 without a division being tried.
    QTest::newRow("no ticks") << 1 << 90000 << 0 << 0;
    // INT32_MIN / -1 is 2147483648, already one too many for 32 bits before the factor 10000. The
    // result is held at INT32_MAX.
    QTest::newRow("values that would overflow") << 1 << INT32_MIN << -1 << INT32_MAX;
}

void TstCOnvifConnect::dataKinds()
{
    QFETCH(int, kind);
    QFETCH(int, clock);
    QFETCH(int, ticks);
    QFETCH(int, dataKind);
    OnvifC_FrameInfo info{};
    info.kind = kind;
    info.clockRate = clock;
    info.frameTicks = ticks;
    QCOMPARE(COnvifConnect::DataKind(info), dataKind);
}

void TstCOnvifConnect::recordSearchIsNotOffered()
{
    // No login is made here: these calls must give their fixed answers for an unknown handle and
    // null pointers. ModifyDeviceIP differs from the others in answering 0.
    RecordQuery query;
    QCOMPARE(m_adapter->SearchRecordFile(query, &OnSearch, 0), kResultNotSupported);
    QCOMPARE(g_searchCount, kResultNotSupported);
    QCOMPARE(m_adapter->PlayBackByRecordFile(1, 0, nullptr, nullptr, nullptr, 0, 0), kResultNotSupported);
    QCOMPARE(m_adapter->ModifyDeviceIP(nullptr), 0);
    QCOMPARE(m_adapter->StartTalk(1, 0, nullptr, 0), kResultNotSupported);
}

void TstCOnvifConnect::streamsAndControls()
{
    SSeen seen;
    const auto user = reinterpret_cast<intptr_t>(&seen);
    // Registered before the login, so a disconnect at any later moment is reported to seen.
    m_adapter->SetCallBack(1, reinterpret_cast<ISocketInterFace::AnyCallback>(&OnDisconnect), user);
    Kalvo_DeviceInfo result;
    const int32_t login = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    QVERIFY(login > 0);
    m_logins.append(login);
    const int32_t stream = m_adapter->ConnectChanel(login, 0, 1, nullptr, &OnData, user);
    QVERIFY(stream > 0);
    // The simulator's frames come at 25 a second on a 90 kHz clock.
    QTRY_VERIFY_WITH_TIMEOUT((QMutexLocker(&seen.lock), seen.kinds.size() > 3), 10000);
    // The temporary locker in the comma expression lives until the whole expression ends, so the
    // list is read under the lock. The same form is used in the waiting checks.
    QCOMPARE((QMutexLocker(&seen.lock), seen.kinds.first()), 250000);
    QVERIFY(m_adapter->MakeKeyFrame(login, 0, 1));
    QVERIFY(m_adapter->DisconnectChanel(stream, 0, 0));
    // The first call used up the stream handle, so closing it again must report failure.
    QVERIFY(!m_adapter->DisconnectChanel(stream, 0, 0));
    // A channel the device does not have: nothing registered.
    QCOMPARE(m_adapter->ConnectChanel(login, 5, 0, nullptr, &OnData, user), 0);

    m_sim.Control("CLEAR cam");
    QVERIFY(m_adapter->SetAlarmListen(login, true));
    QVERIFY(m_adapter->SetAlarmListen(login, false));
    QVERIFY(m_sim.Sent("cam").contains("Listen on=1"));
    QVERIFY(m_sim.Sent("cam").contains("Listen on=0"));
    // The count is compared with one taken just before, so restarts made by cleanup do not matter.
    const int reboots = m_sim.Reboots("cam");
    QVERIFY(m_adapter->RebootDevice(login));
    QTRY_COMPARE(m_sim.Reboots("cam"), reboots + 1);
    // The login was left open on purpose: the reboot has to end it and cause exactly one notice
    // that carries its handle.
    QTRY_COMPARE_WITH_TIMEOUT((QMutexLocker(&seen.lock), seen.disconnects), QList<int32_t>{login}, 10000);
    // seen is a local variable, so the callback is removed before it goes away. cleanup
    // disconnects the login only after that.
    m_adapter->SetCallBack(1, nullptr, 0);
}

void TstCOnvifConnect::localSearch()
{
    Kalvo_LanDeviceInfo devices[8];
    // count goes in as the room in the array and comes back as the number found, here one for each
    // of the five groups. The refuser is among them, since being found needs no login.
    int32_t count = 8;
    QVERIFY(m_adapter->SearchDevice(devices, 0, &count, 500));
    QCOMPARE(count, 5);
    for (int i = 0; i < count; ++i) {
        const Kalvo_LanDeviceInfo& d = devices[i];
        QCOMPARE(d.Kind, int32_t(kVendorOnvif));
        QVERIFY(!QByteArray(d.SerialNo).isEmpty());
        // Entries are recognised by MAC address, so the test does not depend on the order in which
        // the devices answer.
        if (QByteArray(d.Mac) == "00:aa:00:00:00:01")
            QCOMPARE(QByteArray(d.SerialNo), QByteArray("cam-serial"));
        if (QByteArray(d.Mac) == "00:aa:00:00:00:03") {
            // Without a serial number of its own, one derived from the MAC address.
            QCOMPARE(QByteArray(d.SerialNo).size(), 16);
            QCOMPARE(QByteArray(d.IP), QByteArray("127.0.0.3"));
            QCOMPARE(QByteArray(d.HostName), QByteArray("nvr"));
        }
    }
}

void TstCOnvifConnect::localSearchCountIsCapped()
{
    QCOMPARE(m_sim.Control("MALFORM cam overcount"), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control("MALFORM dome longnames"), QStringLiteral("OK"));
    Kalvo_LanDeviceInfo devices[4];
    // Five devices could answer but room for only three is offered, so count must come back as 3.
    // The array has a fourth entry, which the loop below checks too.
    int32_t count = 3;
    QVERIFY(m_adapter->SearchDevice(devices, 0, &count, 500));
    QCOMPARE(count, 3);
    for (const Kalvo_LanDeviceInfo& d : devices) {
        // strnlen returns the full field size when it finds no terminator, so a smaller result
        // proves that the overlong names were cut and ended inside the field.
        QVERIFY(strnlen(d.HostName, sizeof d.HostName) < sizeof d.HostName);
        QVERIFY(strnlen(d.SerialNo, sizeof d.SerialNo) < sizeof d.SerialNo);
    }
}

// The guiless main provides an event loop without a display. The class with Q_OBJECT is defined in
// this source file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TstCOnvifConnect)
#include "tst_convifconnect.moc"
