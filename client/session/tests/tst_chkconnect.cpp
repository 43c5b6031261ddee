// The Hikvision adapter against the simulator: its handles are the library's numbers
// plus 1, its login results the translated error numbers.
#include "cwirelink.h"
#include "chkconnect.h"
#include "makersim.h"

#include <QScopeGuard>
#include <QtTest>

#include <algorithm>
#include <cstring>

namespace {

// Builds the login record each test starts from. Copying at most one byte less than a field holds
// cuts a longer text instead of overrunning it. No user name is set, so it stays at the record's
// default.
Kalvo_DeviceInfo Device(const QByteArray& address, int port, const char* password = "pw")
{
    Kalvo_DeviceInfo d;
    std::strncpy(d.Address, address.constData(), sizeof d.Address - 1);
    d.Port = port;
    std::strncpy(d.Password, password, sizeof d.Password - 1);
    d.Vendor = kVendorHik;
    return d;
}

// The adapter reports losses outside the test's own calls, so writer and reader both take the
// lock.
struct Lost
{
    QMutex lock;
    QList<QPair<int32_t, intptr_t>> reports;  // handle, user
};
Lost g_lost;

void OnDisconnect(int32_t, int32_t loginHandle, intptr_t user)
{
    QMutexLocker l(&g_lost.lock);
    g_lost.reports.append({loginHandle, user});
}

// The losses reported of the given logins. A login another test left behind may be
// reported lost whenever its reader gets to it, so each test reads its own only.
QList<QPair<int32_t, intptr_t>> LostReports(std::initializer_list<int32_t> logins)
{
    QMutexLocker l(&g_lost.lock);
    QList<QPair<int32_t, intptr_t>> out;
    // Order and repeats are kept: a login reported lost twice gives two entries and no longer
    // equals a list of one.
    for (const auto& report : g_lost.reports)
        if (std::find(logins.begin(), logins.end(), report.first) != logins.end())
            out.append(report);
    return out;
}

}  // namespace

class TstCHKConnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    // Has to stay the first test: Qt Test runs the slots in the order declared, all of them share
    // m_adapter, and handle 1 belongs to the adapter's first login.
    void firstLoginIsHandleOne();
    void loginResults_data();
    void loginResults();
    void unresolvableNameLeavesTheRecord();
    void streamsAskForChannelPlusOne();
    void slotsNotOffered();
    void droppedLinkIsReported();
    void frozenLinkIsReported();

private:
    CMakerSim m_sim;
    CHKConnect* m_adapter = nullptr;
};

void TstCHKConnect::initTestCase()
{
    // By group name: camera 0, recorder 1.
    const QString error = m_sim.Start(QStringLiteral(
        "[recorder]\nvendor=2\nport=0\nuser=admin\npassword=pw\nanalog=4\nalarmOut=2\nlockAfter=2\n\n"
        "[camera]\nvendor=2\naddress=127.0.0.2\nport=0\nuser=admin\npassword=pw\nanalog=1\nalarmOut=1\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_adapter = new CHKConnect;
}

void TstCHKConnect::cleanupTestCase()
{
    // Deleted while the simulator still runs, so the devices do not vanish under an adapter that
    // still exists.
    delete m_adapter;
    m_sim.sim.Stop();
}

// Qt Test calls this after each test function and each data row, so a SILENT or REFUSE switched on
// by one row of loginResults is off again before the next.
void TstCHKConnect::cleanup()
{
    for (const char* d : {"recorder", "camera"}) {
        m_sim.Control(QStringLiteral("RESTART %1").arg(d));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(d));
        m_sim.Control(QStringLiteral("SILENT %1 off").arg(d));
        m_sim.Control(QStringLiteral("REFUSE %1 off").arg(d));
    }
}

// The shift by one keeps 0 free as the answer of a failed login, which loginResults checks.
void TstCHKConnect::firstLoginIsHandleOne()
{
    Kalvo_DeviceInfo result;
    // The library's first login number is 0.
    QCOMPARE(m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result), 1);
    QVERIFY(m_adapter->DisconnectDevice(1));
    QVERIFY(m_sim.Sent("recorder").contains("Logout"));
    QVERIFY(!m_adapter->DisconnectDevice(1));
}

void TstCHKConnect::loginResults_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("password");
    // Empty, a command for the simulator, or the word lock, which loginResults handles itself.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("alarmOutputs");
    QTest::newRow("recorder") << 1 << QByteArray("pw") << "" << 1 << 4 << 0 << 2;
    QTest::newRow("camera") << 0 << QByteArray("pw") << "" << 1 << 1 << 2 << 1;
    // The 9s are the values put in before the login: a failed one must leave these three fields
    // untouched.
    QTest::newRow("wrong password: 1") << 1 << QByteArray("bad") << "" << -7 << 9 << 9 << 9;
    QTest::newRow("no answer: 14") << 1 << QByteArray("pw") << "SILENT recorder on" << -4 << 9 << 9 << 9;
    QTest::newRow("refused: 7") << 1 << QByteArray("pw") << "REFUSE recorder on" << -5 << 9 << 9 << 9;
    // An error number without a translation gives result 0, apart from both 1 for success and the
    // negative codes.
    QTest::newRow("locked: not translated") << 1 << QByteArray("pw") << "lock" << 0 << 9 << 9 << 9;
}

void TstCHKConnect::loginResults()
{
    QFETCH(int, device);
    QFETCH(QByteArray, password);
    QFETCH(QString, setup);
    QFETCH(int, loginResult);
    QFETCH(int, analog);
    QFETCH(int, deviceType);
    QFETCH(int, alarmOutputs);
    Kalvo_DeviceInfo result;
    if (setup == "lock") {
        // Two wrong passwords use up the recorder's lockAfter=2, so the login below meets a locked
        // device although its password is right.
        for (int i = 0; i < 2; ++i)
            m_adapter->ConnectDevice(Device(m_sim.Address(device), m_sim.Port(device), "wrong"), &result);
    } else if (!setup.isEmpty()) {
        QCOMPARE(m_sim.Control(setup), QStringLiteral("OK"));
    }
    result.AnalogChan = result.DeviceType = result.AlarmChan = 9;
    const int32_t handle =
        m_adapter->ConnectDevice(Device(m_sim.Address(device), m_sim.Port(device), password.constData()), &result);
    QCOMPARE(result.LoginResult, loginResult);
    QCOMPARE(result.AnalogChan, analog);
    QCOMPARE(result.DeviceType, deviceType);
    QCOMPARE(result.AlarmChan, alarmOutputs);
    if (loginResult == 1) {
        QVERIFY(handle > 0);
        QVERIFY(m_adapter->DisconnectDevice(handle));
    } else {
        QCOMPARE(handle, 0);
    }
}

void TstCHKConnect::unresolvableNameLeavesTheRecord()
{
    Kalvo_DeviceInfo result;
    // A value put there to be found again: the login gives up before it writes a result, so a
    // caller must not take an old LoginResult for this login's.
    result.LoginResult = 42;
    QCOMPARE(m_adapter->ConnectDevice(Device("no such host!", m_sim.Port(1)), &result), 0);
    QCOMPARE(result.LoginResult, 42);
}

void TstCHKConnect::streamsAskForChannelPlusOne()
{
    Kalvo_DeviceInfo result;
    const int32_t login = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    QVERIFY(login > 0);
    // Ended here, whatever the reboot left of it: its reader may otherwise report the
    // loss while a later test listens.
    const auto logout = qScopeGuard([&] { m_adapter->DisconnectDevice(login); });
    // Channel 0 here is channel 1 for the device, while the stream type 1 goes out as it is.
    const int32_t stream = m_adapter->ConnectChanel(login, 0, 1, nullptr, nullptr, 0);
    QVERIFY(stream > 0);
    QVERIFY(m_sim.Sent("recorder").contains(QStringLiteral("RealPlay channel=1 id=%1 type=1").arg(stream)));
    QVERIFY(m_adapter->MakeKeyFrame(login, 0, 1));
    QVERIFY(m_sim.Sent("recorder").contains("KeyFrame channel=1 type=1"));
    QVERIFY(m_adapter->DisconnectChanel(stream, login, 0));
    QCOMPARE(m_adapter->ConnectChanel(login, 7, 0, nullptr, nullptr, 0), 0);  // no such channel
    // Taken first, since only the difference shows that this call caused a reboot. The reboot may
    // come after the call returns, hence the retrying compare below.
    const int reboots = m_sim.Reboots("recorder");
    QVERIFY(m_adapter->RebootDevice(login));
    QTRY_COMPARE(m_sim.Reboots("recorder"), reboots + 1);
}

// No login is made here. The sign of a refusal depends on the call: false, kResultNotSupported or,
// for DownLoadByTime, -1.
void TstCHKConnect::slotsNotOffered()
{
    RecordQuery query;
    QCOMPARE(m_adapter->SearchRecordFile(query, nullptr, 0), kResultNotSupported);
    PTZParams params;
    QVERIFY(!m_adapter->PTZControl(1, 0, 0, &params, 0, 0, 0));
    QVERIFY(!m_adapter->SyncDeviceTime(1));
    QVERIFY(!m_adapter->SetAlarmListen(1, true));
    int32_t count = 4;
    QVERIFY(!m_adapter->SearchDevice(nullptr, 4, &count, 100));
    QCOMPARE(m_adapter->StartTalk(1, 0, nullptr, 0), kResultNotSupported);
    QVERIFY(!m_adapter->StopPlayBack(1, 0, 0));
    QVERIFY(!m_adapter->FastPlayBack(1, 0, 1));
    QCOMPARE(m_adapter->DownLoadByTime(1, 0, 0, 1, nullptr, "/tmp", nullptr, 0, 0), -1);
}

void TstCHKConnect::droppedLinkIsReported()
{
    // Set up first, so that a failing check, which returns from the test, also takes the callback
    // away.
    const auto unset = qScopeGuard([this] { m_adapter->SetCallBack(1, nullptr, 0); });
    // The cast drops the callback's type, so the compiler no longer checks that OnDisconnect fits
    // what slot 1 calls. 0x5eed must come back with the report unchanged.
    m_adapter->SetCallBack(1, reinterpret_cast<ISocketInterFace::AnyCallback>(&OnDisconnect), 0x5eed);
    Kalvo_DeviceInfo result;
    const int32_t camera = m_adapter->ConnectDevice(Device(m_sim.Address(0), m_sim.Port(0)), &result);
    const int32_t recorder = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    QVERIFY(camera > 0 && recorder > 0);
    // A logout of our own is no lost link.
    QVERIFY(m_adapter->DisconnectDevice(camera));
    QCOMPARE(m_sim.Control("DROP recorder"), QStringLiteral("OK"));
    // The handle as the adapter handed it out, not the library's number.
    QTRY_COMPARE(LostReports({camera, recorder}), (QList<QPair<int32_t, intptr_t>>{{recorder, 0x5eed}}));
    // The link is gone: the logout says so.
    QVERIFY(!m_adapter->DisconnectDevice(recorder));
}

void TstCHKConnect::frozenLinkIsReported()
{
    {
        // The dropped-link test left a report here, which would count if this login got the same
        // handle.
        QMutexLocker l(&g_lost.lock);
        g_lost.reports.clear();
    }
    // Static, so it would outlast this test and is put back below. The lower values let the loss
    // show within the five seconds QTRY_COMPARE waits by default.
    CWireLink::SetLinkCheck(300, 300);
    const auto restore = qScopeGuard([this] {
        CWireLink::SetLinkCheck(4000, 4000);
        m_adapter->SetCallBack(1, nullptr, 0);
    });
    m_adapter->SetCallBack(1, reinterpret_cast<ISocketInterFace::AnyCallback>(&OnDisconnect), 0x5eed);
    Kalvo_DeviceInfo result;
    const int32_t recorder = m_adapter->ConnectDevice(Device(m_sim.Address(1), m_sim.Port(1)), &result);
    QVERIFY(recorder > 0);
    // A quiet link that answers its keep-alive stays up.
    QTest::qWait(1000);
    QVERIFY(LostReports({recorder}).isEmpty());
    // Power or cable gone: the link stays open and nothing answers on it.
    QCOMPARE(m_sim.Control("FREEZE recorder on"), QStringLiteral("OK"));
    QTRY_COMPARE(LostReports({recorder}), (QList<QPair<int32_t, intptr_t>>{{recorder, 0x5eed}}));
}

QTEST_GUILESS_MAIN(TstCHKConnect)
#include "tst_chkconnect.moc"
