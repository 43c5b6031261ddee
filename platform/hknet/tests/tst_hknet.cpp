// Hikvision's network library against an in-process simulator.
#include "hknet.h"
#include "makersim.h"

#include <QMutex>
#include <QScopeGuard>
#include <QtTest>

#include <atomic>

namespace {

// Drives the C functions of hknet.h against one simulated device that runs for the whole test
// program. The library is initialised once before the tests and cleaned up once after them; a test
// that ends it must start it again, because the others rely on it. Between tests the logins are
// logged out and the device is reset. Stream data arrives on a library thread, so the callback
// gathers it in one shared record under a lock, where the tests poll it.
struct SSeen {
    QMutex lock;
    // Stored blocks are cut to 40 bytes, so their size is not the length the library delivered.
    QList<QPair<uint32_t, QByteArray>> blocks;  // data kind, first bytes
    QList<int32_t> streams;
    // A test sets this once the stop call has returned; a callback that still sees it set marks
    // lateCall.
    std::atomic<bool> stopped{false};
    std::atomic<bool> lateCall{false};

    void Clear()
    {
        QMutexLocker g(&lock);
        blocks.clear();
        streams.clear();
        stopped = false;
        lateCall = false;
    }
    // Takes the lock because the reader thread may be appending while a test polls.
    int Count()
    {
        QMutexLocker g(&lock);
        return static_cast<int>(blocks.size());
    }
};

// Lives at file scope so that the pointer handed to the library as user data outlasts each stream.
SSeen g_seen;

void OnData(int32_t stream, uint32_t kind, uint8_t* data, uint32_t length, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    if (seen->stopped)
        seen->lateCall = true;
    QMutexLocker g(&seen->lock);
    // Copies the bytes, since the data pointer dies when the callback returns. A block of 1500
    // bytes is kept as 40, one of 12 as 12.
    seen->blocks.append({kind, QByteArray(reinterpret_cast<const char*>(data), int(std::min<uint32_t>(length, 40)))});
    seen->streams.append(stream);
}

}  // namespace

class TstHkNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loginErrors_data();
    void loginErrors();
    void loginsAndStreamsAreNumberedFromZero();
    void liveStream_data();
    void liveStream();
    void controlsReachTheDevice();
    void hostileAnswers_data();
    void hostileAnswers();
    void badNumbers();
    void cleanupEndsALoginUnderWay_data();
    void cleanupEndsALoginUnderWay();

private:
    int32_t Login(HkNet_DeviceInfo* info = nullptr);

    CMakerSim m_sim;
    QList<int32_t> m_logins;
};

void TstHkNet::initTestCase()
{
    // Later tests depend on these values: two analog channels and three alarm outputs come back in
    // the login's device information, and lockAfter=2 matches the two wrong passwords of the
    // "locked" row. The port is asked from the simulator instead of being taken from this text.
    const QString error = m_sim.Start(QStringLiteral(
        "[hk]\nvendor=2\nport=0\nuser=admin\npassword=pw\nanalog=2\nalarmOut=3\nserial=hk-serial\n"
        "lockAfter=2\nmainSize=320x240\nsubSize=160x128\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(NET_DVR_Init());
}

void TstHkNet::cleanupTestCase()
{
    QVERIFY(NET_DVR_Cleanup());
    // The second cleanup must fail, as the first has already ended the library.
    QVERIFY(!NET_DVR_Cleanup());
    QCOMPARE(NET_DVR_GetLastError(), uint32_t(HKNET_ERR_NOT_INIT));
    m_sim.sim.Stop();
}

void TstHkNet::init()
{
    g_seen.Clear();
}

void TstHkNet::cleanup()
{
    // Runs after each test and data row, failed ones included. The result is ignored because a
    // test may have rebooted the device or broken the link.
    for (int32_t login : m_logins)
        NET_DVR_Logout(login);
    m_logins.clear();
    m_sim.Control("UNREACHABLE hk off");
    m_sim.Control("RESTART hk");
    m_sim.Control("CLEAR hk");
}

// Logs in with the right name and password and remembers each success for cleanup(). On failure it
// answers -1, and the thread's last error is still there to read.
int32_t TstHkNet::Login(HkNet_DeviceInfo* info)
{
    HkNet_DeviceInfo local{};
    const int32_t login = NET_DVR_Login_V30(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "pw",
                                            info ? info : &local);
    if (login >= 0)
        m_logins.append(login);
    return login;
}

void TstHkNet::loginErrors_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // Empty means no preparation, "lock" is carried out by the test itself, and other texts go to
    // the simulator unchanged.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<uint32_t>("error");
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("bad") << "" << uint32_t(HKNET_ERR_PASSWORD);
    QTest::newRow("unknown user") << QByteArray("nobody") << QByteArray("pw") << "" << uint32_t(HKNET_ERR_NO_USER);
    QTest::newRow("locked") << QByteArray("admin") << QByteArray("pw") << "lock" << uint32_t(HKNET_ERR_LOCKED);
    QTest::newRow("refused") << QByteArray("admin") << QByteArray("pw") << "REFUSE hk on" << uint32_t(HKNET_ERR_CONNECT);
    QTest::newRow("silent") << QByteArray("admin") << QByteArray("pw") << "SILENT hk on" << uint32_t(HKNET_ERR_TIMEOUT);
    QTest::newRow("too long a name") << QByteArray(64, 'u') << QByteArray("pw") << "" << uint32_t(HKNET_ERR_PARAM);
}

void TstHkNet::loginErrors()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QString, setup);
    QFETCH(uint32_t, error);
    HkNet_DeviceInfo info{};
    if (setup == "lock") {
        // Two wrong passwords reach the configured limit, so the third login is refused although
        // its password is right.
        for (int i = 0; i < 2; ++i)
            NET_DVR_Login_V30(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "wrong", &info);
    } else if (!setup.isEmpty()) {
        QCOMPARE(m_sim.Control(setup), QStringLiteral("OK"));
    }
    QCOMPARE(NET_DVR_Login_V30(m_sim.Address(0).constData(), m_sim.Port(0), user.constData(), password.constData(),
                               &info),
             -1);
    // Read before another library call on this thread can replace it.
    QCOMPARE(NET_DVR_GetLastError(), error);
    m_sim.Control("REFUSE hk off");
    m_sim.Control("SILENT hk off");
}

void TstHkNet::loginsAndStreamsAreNumberedFromZero()
{
    HkNet_DeviceInfo info{};
    const int32_t first = Login(&info);
    QVERIFY(first >= 0);
    QCOMPARE(int(info.channels), 2);
    QCOMPARE(int(info.alarmOutputs), 3);
    QCOMPARE(QByteArray(info.serialNumber), QByteArray("hk-serial"));
    const int32_t second = Login();
    // The first number may be anything from 0 up; what is fixed is that the next login gets the
    // number after it.
    QCOMPARE(second, first + 1);
    HkNet_ClientInfo client{1, 1, 0, 0, 0};
    const int32_t stream = NET_DVR_RealPlay_V30(second, &client, OnData, &g_seen, 0);
    QVERIFY(stream >= 0);
    QVERIFY(NET_DVR_StopRealPlay(stream));
}

void TstHkNet::liveStream_data()
{
    QTest::addColumn<int>("linkMode");
    QTest::newRow("main") << 0;
    QTest::newRow("sub") << 1;
}

void TstHkNet::liveStream()
{
    QFETCH(int, linkMode);
    const int32_t login = Login();
    QVERIFY(login >= 0);
    HkNet_ClientInfo none{0, linkMode, 0, 0, 0};
    QCOMPARE(NET_DVR_RealPlay_V30(login, &none, OnData, &g_seen, 0), -1);  // channels are numbered from 1
    QCOMPARE(NET_DVR_GetLastError(), uint32_t(HKNET_ERR_PARAM));
    HkNet_ClientInfo client{2, linkMode, 0, 0, 0};
    const int32_t stream = NET_DVR_RealPlay_V30(login, &client, OnData, &g_seen, 0);
    QVERIFY(stream >= 0);
    // More than ten blocks means the header and at least ten blocks of stream data.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Count() > 10, 10000);
    QVERIFY(NET_DVR_StopRealPlay(stream));
    // Set only after the stop has returned; data that arrives while it is still running is
    // allowed.
    g_seen.stopped = true;
    const int count = g_seen.Count();
    {
        // The inner scope releases the mutex before Count() takes it again below; holding it there
        // would deadlock.
        QMutexLocker g(&g_seen.lock);
        // The stream header first, then H.264 as it comes.
        QCOMPARE(g_seen.blocks.first().first, uint32_t(HKNET_DATA_HEADER));
        QCOMPARE(g_seen.blocks.first().second.size(), 40);
        QVERIFY(g_seen.blocks.first().second.startsWith("4HKH"));
        QCOMPARE(g_seen.blocks[1].first, uint32_t(HKNET_DATA_STREAM));
        // The length is given because the text begins with a zero byte: without it the array would
        // be empty, and every block starts with an empty array.
        QVERIFY(g_seen.blocks[1].second.startsWith(QByteArray("\0\0\0\1", 4)));
        QVERIFY(std::all_of(g_seen.streams.cbegin(), g_seen.streams.cend(), [&](int32_t s) { return s == stream; }));
    }
    // Leaves time for a stray callback to show up, either as lateCall or as a changed count.
    QTest::qWait(200);
    QVERIFY(!g_seen.lateCall);
    QCOMPARE(g_seen.Count(), count);
    QVERIFY(!NET_DVR_StopRealPlay(stream));
}

void TstHkNet::controlsReachTheDevice()
{
    const int32_t login = Login();
    QVERIFY(login >= 0);
    HkNet_ClientInfo client{1, 0, 0, 0, 0};
    const int32_t stream = NET_DVR_RealPlay_V30(login, &client, OnData, &g_seen, 0);
    QVERIFY(NET_DVR_MakeKeyFrame(login, 1));
    QVERIFY(!NET_DVR_MakeKeyFrameSub(login, 1));  // no sub stream runs
    QVERIFY(NET_DVR_StopRealPlay(stream));
    // Counted beforehand, so the test does not depend on reboots made by earlier tests.
    const int reboots = m_sim.Reboots("hk");
    QVERIFY(NET_DVR_RebootDVR(login));
    // Polled, as the device may count the reboot after the call has returned.
    QTRY_COMPARE(m_sim.Reboots("hk"), reboots + 1);
    QVERIFY(m_sim.Sent("hk").contains("KeyFrame channel=1 type=0"));
}

void TstHkNet::hostileAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("oversized") << "oversized";
    QTest::newRow("short records") << "badfields";
    QTest::newRow("unterminated texts") << "longnames";
    QTest::newRow("garbage frames") << "frames";
}

// Malformed answers may make the login or the stream fail, or let them succeed. The test asks only
// that the program survives and that a failed login leaves an error behind.
void TstHkNet::hostileAnswers()
{
    QFETCH(QString, mode);
    QCOMPARE(m_sim.Control("MALFORM hk " + mode), QStringLiteral("OK"));
    HkNet_DeviceInfo info{};
    const int32_t login = Login(&info);
    if (login < 0) {
        QVERIFY(NET_DVR_GetLastError() != HKNET_NOERROR);
        return;
    }
    HkNet_ClientInfo client{1, 0, 0, 0, 0};
    const int32_t stream = NET_DVR_RealPlay_V30(login, &client, OnData, &g_seen, 0);
    if (stream >= 0) {
        // Gives malformed frames time to reach the reader thread before the stream is stopped.
        QTest::qWait(600);
        NET_DVR_StopRealPlay(stream);
    }
}

void TstHkNet::badNumbers()
{
    QVERIFY(!NET_DVR_Logout(4711));
    QCOMPARE(NET_DVR_GetLastError(), uint32_t(HKNET_ERR_BAD_HANDLE));
    HkNet_ClientInfo client{1, 0, 0, 0, 0};
    QCOMPARE(NET_DVR_RealPlay_V30(-1, &client, OnData, nullptr, 0), -1);
    QVERIFY(!NET_DVR_StopRealPlay(-1));
    QVERIFY(!NET_DVR_RebootDVR(99));
    QVERIFY(!NET_DVR_MakeKeyFrame(-5, 1));
}

// A switch that failed: the camera's address answers no handshake, or the camera no
// request. A login under way ends once the library is cleaned up, not when its own
// wait is over: it fails as cut short and leaves no link behind.
void TstHkNet::cleanupEndsALoginUnderWay_data()
{
    QTest::addColumn<QString>("hold");
    QTest::newRow("no handshake") << "UNREACHABLE";
    QTest::newRow("no answer") << "SILENT";
}

void TstHkNet::cleanupEndsALoginUnderWay()
{
    QFETCH(QString, hold);
    // Starts the library again on every way out, including the early return below, because later
    // rows and cleanupTestCase() need it initialised.
    auto restore = qScopeGuard([] { NET_DVR_Init(); });
    // Starts at a valid login number, so the comparison with -1 passes only if the login call
    // really ran and failed.
    int32_t login = 0;
    uint32_t error = 0;
    const QByteArray address = m_sim.Address(0);
    const quint16 port = m_sim.Port(0);
    m_sim.CutShortALogin(
        0, hold,
        [&] {
            HkNet_DeviceInfo info{};
            login = NET_DVR_Login_V30(address.constData(), port, "admin", "pw", &info);
            // Read inside the same function as the login, because the last error belongs to the
            // thread that made the call.
            error = NET_DVR_GetLastError();
        },
        [] { NET_DVR_Cleanup(); });
    // A failed check inside the helper only leaves the helper, so the test has to stop here by
    // itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(login, -1);
    // Not the time-out of its own wait of three seconds.
    QCOMPARE(error, uint32_t(HKNET_ERR_NOT_INIT));
}

QTEST_GUILESS_MAIN(TstHkNet)
#include "tst_hknet.moc"
