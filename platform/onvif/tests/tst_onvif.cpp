// The ONVIF client library against an in-process simulator.
#include "cwirelink.h"
#include "makersim.h"
#include "onvif.h"

#include <QScopeGuard>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <cstring>

namespace {

// Collects what the two callbacks receive so that a test can compare it afterwards. The mutex
// guards the lists because a callback may run while the test reads; the flags are atomic because
// OnData uses them before it takes the lock.
struct SSeen {
    QMutex lock;
    QList<OnvifC_FrameInfo> infos;
    QList<QByteArray> heads;
    QList<int32_t> disconnects;
    std::atomic<bool> stopped{false};
    std::atomic<bool> lateCall{false};

    void Clear()
    {
        QMutexLocker g(&lock);
        infos.clear();
        heads.clear();
        disconnects.clear();
        stopped = false;
        lateCall = false;
    }
    int Count()
    {
        QMutexLocker g(&lock);
        return static_cast<int>(infos.size());
    }
    QList<int32_t> Disconnects()
    {
        QMutexLocker g(&lock);
        return disconnects;
    }
};

SSeen g_seen;

// Copies the frame's description and at most its first 16 bytes, so the recorded bytes do not
// depend on the caller's buffer. A call made while stopped is set leaves its mark in lateCall,
// which liveStream checks.
int OnData(int32_t, const OnvifC_FrameInfo* info, const uint8_t* data, int32_t length, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    if (seen->stopped)
        seen->lateCall = true;
    QMutexLocker g(&seen->lock);
    seen->infos.append(*info);
    seen->heads.append(QByteArray(reinterpret_cast<const char*>(data), std::min(length, 16)));
    return 1;
}

int OnDisconnect(int32_t login, char*, int32_t, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->disconnects.append(login);
    return 1;
}

}  // namespace

// Shares one simulator and one initialised library among the tests. Qt Test runs init() and
// cleanup() around each test and each data row, so a row starts with an empty g_seen and the
// earlier logins closed. A test that alters library-wide settings has to put them back itself.
class TstOnvif : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loginErrors_data();
    void loginErrors();
    void deviceInformation_data();
    void deviceInformation();
    void channelLayout();
    void answersAreCutToTheBuffer();
    void liveStream();
    void controlsReachTheDevice();
    void disconnectIsReported();
    void frozenLinkIsReported();
    void search();
    void searchCountsBeyondCapacity();
    void hostileAnswers_data();
    void hostileAnswers();
    void badHandles();
    void cleanupEndsALoginUnderWay_data();
    void cleanupEndsALoginUnderWay();

private:
    int32_t Login(int device);

    CMakerSim m_sim;
    QList<int32_t> m_logins;
};

// Later tests compare with the values set here: lockAfter=2 for the locked login, subSize for the
// stream width, onvifIndex and onvifEntries for the channel table, loginError=401 for the refused
// login. With port=0 the tests have to ask m_sim.Port() for the number.
void TstOnvif::initTestCase()
{
    // By group name: cam 0, nvr 1, refuser 2.
    const QString error = m_sim.Start(QStringLiteral(
        "[cam]\nvendor=1\nport=0\nuser=admin\npassword=pw\nanalog=1\nalarmOut=1\nserial=cam-serial\n"
        "mac=00:aa:00:00:00:01\nlockAfter=2\nonvifKind=2\nmainSize=320x240\nsubSize=160x128\n\n"
        "[nvr]\nvendor=1\naddress=127.0.0.2\nport=0\nuser=admin\npassword=pw\nanalog=3\ndigital=5\nalarmOut=4\n"
        "mac=00:aa:00:00:00:02\nonvifIndex=2\nonvifEntries=4\n\n"
        "[refuser]\nvendor=1\nport=0\nuser=admin\npassword=pw\nloginError=401\nmac=00:aa:00:00:00:03\n"
        "serial=ref-serial\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(OnvifC_Init());
    OnvifC_SetDisconnectCallBack(OnDisconnect, &g_seen);
    OnvifC_SetConnectSettings(3000, 1);
}

void TstOnvif::cleanupTestCase()
{
    OnvifC_Cleanup();
    m_sim.sim.Stop();
}

void TstOnvif::init()
{
    g_seen.Clear();
}

void TstOnvif::cleanup()
{
    for (int32_t login : m_logins)
        OnvifC_Logout(login);
    m_logins.clear();
    // Each device is made reachable again before it is restarted and cleared, whichever one the
    // test touched, so the tests carry no undo steps for the simulator.
    for (const char* device : {"cam", "nvr", "refuser"}) {
        m_sim.Control(QStringLiteral("UNREACHABLE %1 off").arg(device));
        m_sim.Control(QStringLiteral("RESTART %1").arg(device));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(device));
    }
}

// A failed login is not a test failure here, because hostileAnswers accepts one; callers that need
// the link check the handle themselves. Only handles above 0 are kept for cleanup() to log out.
int32_t TstOnvif::Login(int device)
{
    int32_t error = 1;
    const int32_t login =
        OnvifC_Login(m_sim.Address(device).constData(), m_sim.Port(device), "admin", "pw", 0, 0, nullptr, &error);
    if (login > 0)
        m_logins.append(login);
    return login;
}

void TstOnvif::loginErrors_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("lockFirst");
    QTest::addColumn<int>("error");
    QTest::newRow("wrong password") << 0 << QByteArray("admin") << QByteArray("bad") << false << int(ONVIFC_ERR_AUTH);
    QTest::newRow("unknown user") << 0 << QByteArray("nobody") << QByteArray("pw") << false << int(ONVIFC_ERR_AUTH);
    QTest::newRow("locked") << 0 << QByteArray("admin") << QByteArray("pw") << true << int(ONVIFC_ERR_LOCKED);
    QTest::newRow("device's own positive value") << 2 << QByteArray("admin") << QByteArray("pw") << false << 401;
    QTest::newRow("nothing listens") << -1 << QByteArray("admin") << QByteArray("pw") << false
                                     << int(ONVIFC_ERR_CONNECT);
}

void TstOnvif::loginErrors()
{
    QFETCH(int, device);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(bool, lockFirst);
    QFETCH(int, error);
    int32_t why = 0;
    // Two wrong passwords reach cam's lockAfter=2, so the login below is refused although its
    // password is right. With lockFirst false the loop ends before its first pass.
    for (int i = 0; lockFirst && i < 2; ++i)
        OnvifC_Login(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "wrong", 0, 0, nullptr, &why);
    const QByteArray address = device < 0 ? QByteArray("127.0.0.1") : m_sim.Address(device);
    const int port = device < 0 ? 1 : m_sim.Port(device);
    QCOMPARE(OnvifC_Login(address.constData(), port, user.constData(), password.constData(), 0, 0, nullptr, &why), 0);
    QCOMPARE(why, error);
}

void TstOnvif::deviceInformation_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("alarmOutputs");
    QTest::newRow("camera of kind 2") << 0 << int(ONVIFC_KIND_DOME) << 1;
    QTest::newRow("recorder") << 1 << int(ONVIFC_KIND_RECORDER) << 4;
}

void TstOnvif::deviceInformation()
{
    QFETCH(int, device);
    QFETCH(int, kind);
    QFETCH(int, alarmOutputs);
    const int32_t login = Login(device);
    QVERIFY(login > 0);
    OnvifC_DeviceInformation info{};
    int32_t length = 0;
    QVERIFY(OnvifC_GetDeviceInformation(login, 0, -1, &info, sizeof info, &length));
    QCOMPARE(length, int32_t(sizeof info));
    QCOMPARE(info.deviceKind, kind);
    if (device == 0)
        QCOMPARE(QByteArray(info.deviceId), QByteArray("cam-serial"));
    OnvifC_Capabilities caps{};
    QVERIFY(OnvifC_GetInfo(login, ONVIFC_INFO_CAPABILITIES, -1, &caps, sizeof caps, &length));
    QCOMPARE(caps.alarmOutputs, alarmOutputs);
}

void TstOnvif::channelLayout()
{
    const int32_t login = Login(1);
    QVERIFY(login > 0);
    int32_t index = -1;
    int32_t length = 0;
    // The index read here, 2 as set by onvifIndex for nvr, picks the entry to look at in the table
    // read next: entry 2 starts at byte 2 * sizeof entry, and onvifEntries=4 makes the answer four
    // entries long.
    QVERIFY(OnvifC_GetInfoEx(login, ONVIFC_INFO_CHANNEL_INDEX, -1, &index, sizeof index, &length));
    QCOMPARE(index, 2);
    std::vector<char> buffer(ONVIFC_CHANNELS_SIZE, 0);
    QVERIFY(OnvifC_GetInfo(login, ONVIFC_INFO_CHANNELS, -1, buffer.data(), ONVIFC_CHANNELS_SIZE, &length));
    QCOMPARE(length, int32_t(4 * sizeof(OnvifC_ChannelEntry)));
    OnvifC_ChannelEntry entry;
    std::memcpy(&entry, buffer.data() + index * sizeof entry, sizeof entry);
    int analog = 0;
    int digital = 0;
    for (int i = 0; i < 6; ++i) {
        analog += entry.analog[i];
        digital += entry.digital[i];
    }
    QCOMPARE(analog, 3);
    QCOMPARE(digital, 5);
}

void TstOnvif::answersAreCutToTheBuffer()
{
    const int32_t login = Login(1);
    QVERIFY(login > 0);
    char small[8];
    // Only 4 of the 8 bytes are offered to the library. The fill pattern shows a write past that
    // limit: small[4] is the first byte beyond it and must still be 0x5a.
    std::memset(small, 0x5a, sizeof small);
    int32_t length = 0;
    QVERIFY(OnvifC_GetInfo(login, ONVIFC_INFO_CAPABILITIES, -1, small, 4, &length));
    QCOMPARE(length, 4);
    QCOMPARE(small[4], char(0x5a));
    QVERIFY(!OnvifC_GetInfo(login, 77, -1, small, sizeof small, &length));  // a kind the device lacks
}

void TstOnvif::liveStream()
{
    const int32_t login = Login(0);
    QVERIFY(login > 0);
    OnvifC_StreamRequest request{};
    request.channel = 0;
    // Stream type 1 is the one with cam's subSize=160x128, which is why the first frame must be
    // 160 wide and not 320.
    request.streamType = 1;
    const int32_t stream = OnvifC_StartStream(login, request, OnData, &g_seen);
    QVERIFY(stream > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Count() > 10, 10000);
    QVERIFY(OnvifC_StopStream(stream));
    // Set only after OnvifC_StopStream() has returned, because calls up to that point are allowed.
    // From here on OnData marks a call as late, and count is taken so that a further recorded
    // frame shows as well.
    g_seen.stopped = true;
    const int count = g_seen.Count();
    {
        // The extra scope gives the lock back before g_seen.Count() below, which takes the same
        // non-recursive mutex and would otherwise block for good.
        QMutexLocker g(&g_seen.lock);
        const OnvifC_FrameInfo& first = g_seen.infos.first();
        QCOMPARE(first.kind, int(ONVIFC_FRAME_VIDEO));
        QCOMPARE(first.keyFrame, 1);
        QCOMPARE(first.width, 160);
        QCOMPARE(first.clockRate, 90000);
        // At 25 frames and 90000 ticks a second, one frame lasts 3600 ticks.
        QCOMPARE(first.frameTicks, 90000 / 25);
        // The data is a frame with its private frame header.
        QVERIFY(g_seen.heads.first().startsWith(QByteArray("\0\0\1\xfc", 4)));
    }
    QTest::qWait(200);
    QVERIFY(!g_seen.lateCall);
    QCOMPARE(g_seen.Count(), count);
    request.channel = 5;
    QVERIFY(OnvifC_StartStream(login, request, OnData, &g_seen) <= 0);
}

void TstOnvif::controlsReachTheDevice()
{
    const int32_t login = Login(0);
    QVERIFY(login > 0);
    QVERIFY(OnvifC_PTZ(login, 0, OnvifC_PtzCommand{9, 4, 5, 0, 0}, 1) > 0);
    OnvifC_Time t{};
    t.year = 2030;
    t.month = 6;
    t.day = 7;
    t.hour = 23;
    t.minute = 30;
    // UTC minus local is -60, so local time is 60 minutes ahead: the 23:30 given as UTC becomes
    // 00:30 on the device, and the date moves from 7 to 8 June.
    t.utcMinusLocalMinutes = -60;
    QVERIFY(OnvifC_SystemCommand(login, ONVIFC_SYSTEM_SET_TIME, &t, sizeof t) >= 0);
    QVERIFY(OnvifC_SystemCommand(login, ONVIFC_SYSTEM_SET_TIME, &t, 12) < 0);  // no time record
    QVERIFY(OnvifC_StartAlarmListen(login));
    QVERIFY(OnvifC_StopAlarmListen(login));
    const QStringList sent = m_sim.Sent("cam");
    QVERIFY(sent.contains("PTZ channel=0 command=9 stop=1 value1=4 value2=5"));
    QVERIFY(sent.contains("SetTime utc=2030-06-07T23:30:00Z offset=-60"));
    QVERIFY(sent.contains("Listen on=1"));
    // The device's own clock runs an hour ahead of UTC.
    QVERIFY(m_sim.sim.Control("STATE cam").value(0).contains("clock=2030-06-08T00:30"));
    // Read beforehand so that earlier reboots do not matter. The new one may show up only after
    // the command has returned, hence the polling below.
    const int reboots = m_sim.Reboots("cam");
    QVERIFY(OnvifC_SystemCommand(login, ONVIFC_SYSTEM_REBOOT, nullptr, 0) >= 0);
    QTRY_COMPARE(m_sim.Reboots("cam"), reboots + 1);
}

void TstOnvif::disconnectIsReported()
{
    const int32_t login = Login(1);
    QVERIFY(login > 0);
    QCOMPARE(m_sim.Control("DROP nvr"), QStringLiteral("OK"));
    QTRY_COMPARE(g_seen.Disconnects(), QList<int32_t>{login});
}

void TstOnvif::frozenLinkIsReported()
{
    // These limits are static and outlive the test. The guard puts 4000 back even when a check
    // below returns early; without it later tests would run with the short limits.
    CWireLink::SetLinkCheck(300, 300);
    const auto restore = qScopeGuard([] { CWireLink::SetLinkCheck(4000, 4000); });
    const int32_t login = Login(1);
    QVERIFY(login > 0);
    // A quiet link that answers its keep-alive stays up.
    QTest::qWait(1000);
    QVERIFY(g_seen.Disconnects().isEmpty());
    // Power or cable gone: the link stays open and nothing answers on it.
    QCOMPARE(m_sim.Control("FREEZE nvr on"), QStringLiteral("OK"));
    QTRY_COMPARE(g_seen.Disconnects(), QList<int32_t>{login});
}

void TstOnvif::search()
{
    OnvifC_SearchRecord records[4] = {};
    int32_t found = -1;
    QVERIFY(OnvifC_SearchDevices(records, 4, &found, 500));
    QCOMPARE(found, 3);
    QSet<QByteArray> macs;
    for (int i = 0; i < found; ++i) {
        macs.insert(QByteArray(records[i].mac));
        QCOMPARE(QByteArray(records[i].mask), QByteArray("255.0.0.0"));
    }
    // This check also guards the lines below: it returns when that record is absent, before
    // find_if could yield the end iterator that nvr-> would dereference.
    QVERIFY(macs.contains("00:aa:00:00:00:02"));
    // Without a serial number the record's text stays empty.
    const auto nvr = std::find_if(std::begin(records), std::end(records),
                                  [](const OnvifC_SearchRecord& r) { return QByteArray(r.mac).endsWith("02"); });
    QCOMPARE(QByteArray(nvr->serialNumber), QByteArray());
    QCOMPARE(QByteArray(nvr->address), QByteArray("127.0.0.2"));
}

void TstOnvif::searchCountsBeyondCapacity()
{
    QCOMPARE(m_sim.Control("MALFORM cam overcount"), QStringLiteral("OK"));
    // The library is told of 2 records, so the third must keep its 0x5a fill even though found is
    // above 2. A caller therefore has to cap found at its capacity before walking the records.
    OnvifC_SearchRecord records[3];
    std::memset(records, 0x5a, sizeof records);
    int32_t found = 0;
    QVERIFY(OnvifC_SearchDevices(records, 2, &found, 500));
    QVERIFY(found > 2);
    QCOMPARE(reinterpret_cast<const uint8_t*>(&records[2])[0], uint8_t(0x5a));
}

void TstOnvif::hostileAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("oversized") << "oversized";
    QTest::newRow("short records") << "badfields";
    QTest::newRow("unterminated texts") << "longnames";
    QTest::newRow("counts") << "overcount";
    QTest::newRow("garbage frames") << "frames";
}

// Malformed answers have no single right outcome, so most calls here may fail. What must hold is
// that a length reported with success fits the buffer and that a search still succeeds once the
// stream has ended.
void TstOnvif::hostileAnswers()
{
    QFETCH(QString, mode);
    QCOMPARE(m_sim.Control("MALFORM nvr " + mode), QStringLiteral("OK"));
    const int32_t login = Login(1);
    if (login <= 0)
        return;
    OnvifC_DeviceInformation info{};
    int32_t length = 0;
    if (OnvifC_GetDeviceInformation(login, 0, -1, &info, sizeof info, &length))
        QVERIFY(length >= 0 && length <= int32_t(sizeof info));
    std::vector<char> buffer(ONVIFC_CHANNELS_SIZE);
    if (OnvifC_GetInfo(login, ONVIFC_INFO_CHANNELS, -1, buffer.data(), ONVIFC_CHANNELS_SIZE, &length))
        QVERIFY(length <= ONVIFC_CHANNELS_SIZE);
    OnvifC_StreamRequest request{};
    const int32_t stream = OnvifC_StartStream(login, request, OnData, &g_seen);
    if (stream > 0) {
        QTest::qWait(600);
        OnvifC_StopStream(stream);
    }
    OnvifC_SearchRecord records[2];
    int32_t found = 0;
    QVERIFY(OnvifC_SearchDevices(records, 2, &found, 300));
}

// Handles that no call here returned, 0 and a negative one among them, must be refused. Failure
// looks different by function: false for some, 0 or below for OnvifC_PTZ and OnvifC_StartStream,
// below 0 for OnvifC_SystemCommand.
void TstOnvif::badHandles()
{
    QVERIFY(!OnvifC_Logout(4711));
    QVERIFY(!OnvifC_StopStream(0));
    QVERIFY(!OnvifC_KeyFrame(-3, 0, 0));
    QVERIFY(OnvifC_PTZ(99, 0, OnvifC_PtzCommand{}, 0) <= 0);
    QVERIFY(OnvifC_SystemCommand(99, ONVIFC_SYSTEM_REBOOT, nullptr, 0) < 0);
    int32_t length = 0;
    char buffer[4];
    QVERIFY(!OnvifC_GetInfo(99, ONVIFC_INFO_CHANNEL_INDEX, -1, buffer, sizeof buffer, &length));
    QVERIFY(OnvifC_StartStream(99, OnvifC_StreamRequest{}, OnData, nullptr) <= 0);
}

// A switch that failed: the camera's address answers no handshake, or the camera no
// request. A login under way, which would wait minutes for it, ends once the library is
// cleaned up; it fails and leaves no link behind.
void TstOnvif::cleanupEndsALoginUnderWay_data()
{
    QTest::addColumn<QString>("hold");
    QTest::newRow("no handshake") << "UNREACHABLE";
    QTest::newRow("no answer") << "SILENT";
}

void TstOnvif::cleanupEndsALoginUnderWay()
{
    QFETCH(QString, hold);
    // The connect time is also the wait for the answer.
    OnvifC_SetConnectSettings(60000, 3);
    // After OnvifC_Cleanup() the library has to be initialised again, with the callback and
    // settings set anew as in initTestCase(). The guard does this on every way out, before the
    // next row or test needs the library.
    auto restore = qScopeGuard([] {
        OnvifC_Init();
        OnvifC_SetDisconnectCallBack(OnDisconnect, &g_seen);
        OnvifC_SetConnectSettings(3000, 1);
    });
    // Starts at -1 so that the 0 expected below proves the login call has returned and stored its
    // result.
    int32_t login = -1;
    int32_t error = 0;
    const QByteArray address = m_sim.Address(0);
    const quint16 port = m_sim.Port(0);
    m_sim.CutShortALogin(
        0, hold, [&] { login = OnvifC_Login(address.constData(), port, "admin", "pw", 0, 0, nullptr, &error); },
        [] { OnvifC_Cleanup(); });
    // A check that fails inside CutShortALogin() would return from that helper only, so the test
    // has to ask and stop here.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(login, 0);
    QCOMPARE(error, int32_t(ONVIFC_ERR_NOT_INIT));
}

QTEST_GUILESS_MAIN(TstOnvif)
#include "tst_onvif.moc"
