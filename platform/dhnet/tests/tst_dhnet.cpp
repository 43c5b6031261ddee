// Dahua's network library against an in-process simulator.
#include "cwirelink.h"
#include "dhnet.h"
#include "makersim.h"

#include <QScopeGuard>
#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QtTest>

#include <atomic>
#include <cstring>

namespace {

// What the callbacks saw, shared between the library's threads, which append, and the test's
// thread, which waits and reads. The lists and lastTotal belong to lock; the two flags are atomic
// because a callback reads stopped before it takes the lock. Each frame has its stream at the same
// index, as both are appended under one lock.
struct SSeen {
    QMutex lock;
    QList<DhNet_FrameHeader> frames;
    QList<int32_t> streams;  // the stream of each frame
    QList<int32_t> positions;
    int32_t lastTotal = 0;
    QList<int32_t> disconnects;
    std::atomic<bool> stopped{false};
    std::atomic<bool> lateCall{false};

    // Leaves lastTotal as it is, so a test reads it after a position report of its own has come
    // in.
    void Clear()
    {
        QMutexLocker g(&lock);
        frames.clear();
        streams.clear();
        positions.clear();
        disconnects.clear();
        stopped = false;
        lateCall = false;
    }
    int Frames()
    {
        QMutexLocker g(&lock);
        return static_cast<int>(frames.size());
    }
    // Tells the streams of one test apart, since every stream's callback writes into the same
    // lists.
    int FramesOf(int32_t stream)
    {
        QMutexLocker g(&lock);
        return static_cast<int>(streams.count(stream));
    }
    // Copies of their own: a shared copy dropped outside the lock would race with the
    // callback's next append, which grows the list in place once it is no longer shared.
    QList<int32_t> Positions()
    {
        QMutexLocker g(&lock);
        return {positions.cbegin(), positions.cend()};
    }
    QList<int32_t> Disconnects()
    {
        QMutexLocker g(&lock);
        return {disconnects.cbegin(), disconnects.cend()};
    }
};

// One record for all tests; its address goes to the library as the user value, and init() empties
// it before each test and data row.
SSeen g_seen;

void OnData(int32_t stream, int32_t kind, const uint8_t* data, int32_t length, intptr_t user)
{
    auto* seen = reinterpret_cast<SSeen*>(user);
    // Checked before the data is looked at, so that even an empty or malformed call after a stop
    // counts as late.
    if (seen->stopped)
        seen->lateCall = true;
    DhNet_FrameHeader h{};
    if (kind != DHNET_DATA_FRAMES || length < static_cast<int32_t>(sizeof h))
        return;
    // Copied out because the data pointer is good only during the call and need not be aligned for
    // the header's fields. One call is counted as one frame, by the header at its start.
    std::memcpy(&h, data, sizeof h);
    QMutexLocker g(&seen->lock);
    seen->frames.append(h);
    seen->streams.append(stream);
}

// The handle is not kept, so positions of two playbacks or downloads running at once could not be
// told apart; a test runs one of them at a time.
void OnPosition(int32_t, int32_t total, int32_t done, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    if (seen->stopped)
        seen->lateCall = true;
    QMutexLocker g(&seen->lock);
    seen->positions.append(done);
    seen->lastTotal = total;
}

void OnDisconnect(int32_t login, char*, int32_t, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->disconnects.append(login);
}

// Copies the calendar fields without converting the time zone: the library's times are the
// device's local time, and 10:00:00 goes in as hour 10 whatever the zone.
DhNet_Time Time(const QDateTime& t)
{
    return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(), t.time().second()};
}

// Channel 1's recordings of 2 January 2024 into files[4]: the count the library gives, -1
// when the query fails.
int32_t SecondOfJanuary(int32_t login, DhNet_RecordFile (&files)[4])
{
    // The array comes by reference so that sizeof files is 4 * 196 = 784 bytes. Passed as a
    // pointer it would give the pointer's size, which is room for no record at all.
    int32_t count = 0;
    const DhNet_Time from = Time(QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
    const DhNet_Time to = Time(QDateTime(QDate(2024, 1, 3), QTime(0, 0)));
    // The count is the device's own and could exceed the four that fit, so callers stay with
    // files[0].
    return DhNet_QueryRecordFile(login, 1, 0, &from, &to, nullptr, files, sizeof files, &count, 5000, 0) == 1 ? count
                                                                                                            : -1;
}

// The full code for comparing with DhNet_GetLastError(): Number(DHNET_ERR_PASSWORD) is 0x80000000
// + 100 = 0x80000064.
uint32_t Number(int n)
{
    return DHNET_ERROR(n);
}

}  // namespace

// Runs the library over real sockets against one simulator that lives for the whole run. The
// library is set up once as well, so a test that changes its settings puts them back itself, while
// cleanup() ends the logins and resets the devices. What arrives on the library's threads is
// gathered in g_seen, and the tests wait for it with the QTRY macros.
class TstDhNet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void loginErrors_data();
    void loginErrors();
    void loginReportsChannelsAndAlarmOutputs();
    void sessionNumberComesFromTheDevice();
    void liveStreams_data();
    void liveStreams();
    void nothingArrivesAfterAStop();
    void lateCallbackStartsWithTheKeyFrame();
    void recordQuery();
    void recordQueryCountBeyondBuffer();
    void playbackByTime();
    void downloadByRecordFile();
    void downloadOfAnUnknownRecordingFails();
    void downloadNeverWritesAnExistingName_data();
    void downloadNeverWritesAnExistingName();
    void controlsReachTheDevice();
    void disconnectIsReported();
    void frozenLinkIsReported();
    void search();
    void hostileAnswers_data();
    void hostileAnswers();
    void badHandles();
    void cleanupEndsALoginUnderWay_data();
    void cleanupEndsALoginUnderWay();

private:
    // Logs in with the right name and password and notes the handle for cleanup(); 0 when the
    // login fails.
    int32_t Login(int device = 0);

    CMakerSim m_sim;
    // Logins that cleanup() still has to end. A test that logs out itself must take its handle out
    // again.
    QList<int32_t> m_logins;
};

void TstDhNet::initTestCase()
{
    // Port 0 lets the system choose, so tests ask m_sim.Port() for the real one. The tests'
    // expected values come from here: four channels numbered 0 to 3, a lock after three wrong
    // passwords, a fixed session number 1 on the second device. The two recordings of March 2016
    // are listed latest first on purpose of recordQuery(), which expects them in order of time.
    const QString error = m_sim.Start(QStringLiteral(
        // Devices by group name: dh 0, own 1, second 2.
        "[dh]\nvendor=3\nport=0\nuser=admin\npassword=pw\nanalog=4\nalarmOut=2\nserial=dh-serial\n"
        "mac=00:11:22:33:44:55\nlockAfter=3\nmainSize=320x240\nsubSize=160x128\n"
        "records=2@2016-03-05T23:10:05/23:40:00,2@2016-03-05T08:00:00/09:00:00,0@2024-01-02T10:00:00/10:00:03,"
        "1@2024-01-02T10:00:00/10:00:03\n\n"
        "[second]\nvendor=3\naddress=127.0.0.2\nport=0\nuser=admin\npassword=pw\nmac=00:11:22:33:44:66\n"
        "loginHandle=1\n\n"
        "[own]\nvendor=0\nport=0\nuser=admin\npassword=pw\nmac=00:11:22:33:44:77\nserial=own\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(DhNet_Init(OnDisconnect, &g_seen));
    // One attempt of two seconds, so the tests that expect no connection end soon.
    DhNet_SetConnectTime(2000, 1);
}

void TstDhNet::cleanupTestCase()
{
    // Before the simulator stops, so that the logins end while the devices are still there to
    // answer.
    DhNet_Cleanup();
    m_sim.sim.Stop();
}

void TstDhNet::init()
{
    // No callback of the test before can write after this, because cleanup() has logged its logins
    // out and DhNet_Logout returns once their callbacks are over.
    g_seen.Clear();
}

void TstDhNet::cleanup()
{
    // The result is ignored: a test may have lost the link on purpose, and the handle still has to
    // be given up.
    for (int32_t login : m_logins)
        DhNet_Logout(login);
    m_logins.clear();
    // Runs after a failed test too. Tests leave a MALFORM, a FREEZE or a lock from wrong passwords
    // in place and rely on this loop to lift it for the next one. The third device is left out
    // since no test changes its state.
    for (const char* device : {"dh", "second"}) {
        m_sim.Control(QStringLiteral("UNREACHABLE %1 off").arg(device));
        m_sim.Control(QStringLiteral("RESTART %1").arg(device));
        m_sim.Control(QStringLiteral("CLEAR %1").arg(device));
    }
}

int32_t TstDhNet::Login(int device)
{
    DhNet_DeviceInfo info{};
    int32_t error = -1;
    const int32_t login = DhNet_Login(m_sim.Address(device).constData(), m_sim.Port(device), "admin", "pw", &info,
                                      &error);
    // A failed login gives 0, which must not reach DhNet_Logout later.
    if (login > 0)
        m_logins.append(login);
    return login;
}

void TstDhNet::loginErrors_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("device");  // -1: nothing listens
    QTest::addColumn<int>("wrongFirst");
    QTest::addColumn<uint32_t>("error");
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("bad") << 0 << 0 << Number(DHNET_ERR_PASSWORD);
    QTest::newRow("unknown user") << QByteArray("nobody") << QByteArray("pw") << 0 << 0 << Number(DHNET_ERR_NO_USER);
    // Three wrong passwords reach the limit of lockAfter=3, so the fourth login is refused
    // although its password is right.
    QTest::newRow("locked") << QByteArray("admin") << QByteArray("pw") << 0 << 3 << Number(DHNET_ERR_LOCKED);
    // Something does listen here but speaks another protocol, which must be told as a malformed
    // answer and not as a network error.
    QTest::newRow("own maker's device") << QByteArray("admin") << QByteArray("pw") << 1 << 0
                                        << Number(DHNET_ERR_PROTOCOL);
    QTest::newRow("nothing listens") << QByteArray("admin") << QByteArray("pw") << -1 << 0
                                     << Number(DHNET_ERR_NETWORK);
}

void TstDhNet::loginErrors()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, device);
    QFETCH(int, wrongFirst);
    QFETCH(uint32_t, error);
    DhNet_DeviceInfo info{};
    int32_t reason = 0;
    // These go to device 0 whatever the row says, and their results do not matter; they just use
    // up the tries.
    for (int i = 0; i < wrongFirst; ++i)
        DhNet_Login(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "wrong", &info, &reason);
    // Port 1 on loopback: nobody listens there.
    const QByteArray address = device < 0 ? QByteArray("127.0.0.1") : m_sim.Address(device);
    const uint16_t port = device < 0 ? 1 : m_sim.Port(device);
    QCOMPARE(DhNet_Login(address.constData(), port, user.constData(), password.constData(), &info, &reason), 0);
    QCOMPARE(DhNet_GetLastError(), error);
    // The out parameter holds the bare number and the thread's last error the full code: 101 with
    // the top bit set is 0x80000065. Both must name the same reason.
    QCOMPARE(uint32_t(reason) | 0x80000000u, error);
}

void TstDhNet::loginReportsChannelsAndAlarmOutputs()
{
    DhNet_DeviceInfo info{};
    int32_t error = -1;
    const int32_t login = DhNet_Login(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "pw", &info, &error);
    // Above 1, not just above 0: the number is the device's, and 1 is what the second device is
    // set to hand out.
    QVERIFY(login > 1);
    m_logins.append(login);
    QCOMPARE(error, 0);
    QCOMPARE(int(info.channels), 4);
    QCOMPARE(int(info.alarmOutputs), 2);
    QCOMPARE(QByteArray(info.serialNumber), QByteArray("dh-serial"));
    // The simulator notes each request with its fields in order of name and the password masked.
    QVERIFY(m_sim.Sent("dh").contains("Login password=*** user=admin"));
}

void TstDhNet::sessionNumberComesFromTheDevice()
{
    // This device gives every login the session number 1, which makes a clash of two handles easy
    // to bring about.
    QCOMPARE(Login(2), 1);
    // The same number again cannot be handed out while the first login holds it.
    DhNet_DeviceInfo info{};
    int32_t error = 0;
    QCOMPARE(DhNet_Login(m_sim.Address(2).constData(), m_sim.Port(2), "admin", "pw", &info, &error), 0);
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_PROTOCOL));
    // Frees the number. Had the refused login above disturbed the first one, this would fail.
    QVERIFY(DhNet_Logout(1));
    // The next Login() notes 1 again, and without this the list would hold it twice.
    m_logins.clear();
    QCOMPARE(Login(2), 1);
}

void TstDhNet::liveStreams_data()
{
    QTest::addColumn<int>("playType");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Width and height are those of mainSize and subSize in the device's settings, so a mix-up of
    // the two streams shows.
    QTest::newRow("main") << int(DHNET_PLAY_MAIN) << 320 << 240;
    QTest::newRow("sub") << int(DHNET_PLAY_SUB) << 160 << 128;
}

void TstDhNet::liveStreams()
{
    QFETCH(int, playType);
    QFETCH(int, width);
    QFETCH(int, height);
    const int32_t login = Login();
    QVERIFY(login > 1);
    const int32_t stream = DhNet_RealPlay(login, 1, nullptr, playType);
    QVERIFY(stream > 0);
    // The stream runs before it has a callback; frames reach g_seen from here on.
    QVERIFY(DhNet_SetRealDataCallBack(stream, OnData, reinterpret_cast<intptr_t>(&g_seen)));
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames() >= 30, 10000);
    // Must come before the lock below. The stop waits for a running callback, and that callback
    // may be waiting for the same lock, so stopping while holding it could hang.
    QVERIFY(DhNet_StopRealPlay(stream));
    QMutexLocker g(&g_seen.lock);
    bool sawKey = false;
    for (const DhNet_FrameHeader& h : g_seen.frames) {
        QCOMPARE(QByteArray(h.magic, 4), QByteArray(DHNET_FRAME_MAGIC));
        QCOMPARE(int(h.width), width);
        QCOMPARE(int(h.height), height);
        QCOMPARE(int(h.codec), 2);
        sawKey = sawKey || h.type == DHNET_FRAME_KEY;
    }
    QVERIFY(sawKey);
    // Live frames carry the present time in UTC; two seconds allow for delivery and for the
    // rounding to whole seconds.
    QVERIFY(qAbs(qint64(g_seen.frames.last().time) - QDateTime::currentSecsSinceEpoch()) <= 2);
}

void TstDhNet::nothingArrivesAfterAStop()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    // The device has channels 0 to 3. The refusal must leave the login usable, as the next stream
    // opens on it.
    QVERIFY(DhNet_RealPlay(login, 9, nullptr, DHNET_PLAY_MAIN) == 0);  // no such channel
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_OPEN_CHANNEL));
    const int32_t stream = DhNet_RealPlay(login, 0, nullptr, DHNET_PLAY_MAIN);
    QVERIFY(DhNet_SetRealDataCallBack(stream, OnData, reinterpret_cast<intptr_t>(&g_seen)));
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames() > 3, 10000);
    QVERIFY(DhNet_StopRealPlay(stream));
    // Set after the stop has returned. Set earlier, it would mark a callback as late that was
    // still allowed to run.
    g_seen.stopped = true;
    const int before = g_seen.Frames();
    // A second stream on the login goes on; the stopped one stays silent.
    const int32_t other = DhNet_RealPlay(login, 0, nullptr, DHNET_PLAY_SUB);
    // The new handle must differ from the stopped one. This stream gets no callback, so its frames
    // cannot reach g_seen and the count below has to stand still.
    QVERIFY(other > 0 && other != stream);
    QTest::qWait(300);
    QVERIFY(!g_seen.lateCall);
    QCOMPARE(g_seen.Frames(), before);
    // The handle went with the first stop, so a second one is an error and not a silent success.
    QVERIFY(!DhNet_StopRealPlay(stream));
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_BAD_HANDLE));
}

void TstDhNet::lateCallbackStartsWithTheKeyFrame()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    const int32_t late = DhNet_RealPlay(login, 0, nullptr, DHNET_PLAY_SUB);
    // Serves as a clock: its frames prove that time has passed on the link, without a fixed wait.
    const int32_t clock = DhNet_RealPlay(login, 1, nullptr, DHNET_PLAY_SUB);
    QVERIFY(late > 0 && clock > 0 && late != clock);
    QVERIFY(DhNet_SetRealDataCallBack(clock, OnData, reinterpret_cast<intptr_t>(&g_seen)));
    // Started after the late one on the same link: once the clock has sent several
    // frames, the late stream's first ones have come in without a callback.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FramesOf(clock) >= 5, 10000);
    QVERIFY(DhNet_SetRealDataCallBack(late, OnData, reinterpret_cast<intptr_t>(&g_seen)));
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FramesOf(late) >= 8, 10000);
    QVERIFY(DhNet_StopRealPlay(late));
    QVERIFY(DhNet_StopRealPlay(clock));
    // Both streams are stopped by now, so holding the lock to the end of the test blocks no
    // callback.
    QMutexLocker g(&g_seen.lock);
    QList<DhNet_FrameHeader> lateFrames;
    for (qsizetype i = 0; i < g_seen.frames.size(); ++i)
        if (g_seen.streams[i] == late)
            lateFrames.append(g_seen.frames[i]);
    // The stream's own first frame, its key frame, then the frames after it in order.
    QCOMPARE(int(lateFrames[0].type), int(DHNET_FRAME_KEY));
    // Equal times are allowed because the header counts whole seconds and several frames share
    // one. A second key frame would fail here, so the frames gathered must stay within the
    // stream's first group.
    for (qsizetype i = 1; i < lateFrames.size(); ++i) {
        QCOMPARE(int(lateFrames[i].type), int(DHNET_FRAME_VIDEO));
        QVERIFY(lateFrames[i].time >= lateFrames[i - 1].time);
    }
}

void TstDhNet::recordQuery()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    DhNet_RecordFile files[8] = {};
    int32_t count = -1;
    const DhNet_Time from = Time(QDateTime(QDate(2016, 3, 5), QTime(0, 0)));
    const DhNet_Time to = Time(QDateTime(QDate(2016, 3, 6), QTime(0, 0)));
    QCOMPARE(DhNet_QueryRecordFile(login, 2, 0, &from, &to, nullptr, files, sizeof files, &count, 5000, 0), 1);
    QCOMPARE(count, 2);
    QCOMPARE(files[0].channel, 2);
    // The settings list the recording of 23:10 first, yet 08:00 comes first: the answer is in
    // order of start time.
    QCOMPARE(files[0].start.hour, 8);
    const DhNet_RecordFile& late = files[1];
    QCOMPARE(late.start.year, 2016);
    QCOMPARE(late.start.month, 3);
    QCOMPARE(late.start.day, 5);
    QCOMPARE(late.start.hour, 23);
    QCOMPARE(late.start.minute, 10);
    QCOMPARE(late.start.second, 5);
    QCOMPARE(late.end.minute, 40);
    QVERIFY(late.size > 0);
    // A download names its recording by these values too, so they must come through the query
    // filled in.
    QVERIFY(late.driveNumber != 0 && late.startCluster != 0);

    // Nothing on another day; a channel the device lacks is refused.
    const DhNet_Time later = Time(QDateTime(QDate(2017, 1, 1), QTime(0, 0)));
    // Finding nothing is a success with a count of 0; the refusal below gives result 0 instead and
    // sets the last error.
    QCOMPARE(DhNet_QueryRecordFile(login, 2, 0, &to, &later, nullptr, files, sizeof files, &count, 5000, 0), 1);
    QCOMPARE(count, 0);
    QCOMPARE(DhNet_QueryRecordFile(login, 7, 0, &from, &to, nullptr, files, sizeof files, &count, 5000, 0), 0);
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_PARAM));
}

void TstDhNet::recordQueryCountBeyondBuffer()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    // Makes the device claim more recordings than it has.
    QCOMPARE(m_sim.Control("MALFORM dh overcount"), QStringLiteral("OK"));
    DhNet_RecordFile files[2] = {};
    DhNet_RecordFile guard{};
    // A pattern that no record would leave behind, to show a write that strays outside the buffer.
    std::memset(&guard, 0x5a, sizeof guard);
    const DhNet_RecordFile before = guard;
    int32_t count = -1;
    const DhNet_Time from = Time(QDateTime(QDate(2016, 3, 5), QTime(0, 0)));
    const DhNet_Time to = Time(QDateTime(QDate(2016, 3, 6), QTime(0, 0)));
    // Room for one: one written, and the device's own count passed on.
    QCOMPARE(DhNet_QueryRecordFile(login, 2, 0, &from, &to, nullptr, files, sizeof(DhNet_RecordFile), &count, 5000, 0),
             1);
    // The claimed number comes back unchanged, so a caller must limit its loop by its own buffer:
    // 196 / 196 = 1 record here.
    QCOMPARE(count, 1001);
    QCOMPARE(files[0].start.hour, 8);
    // files[1] began as zeros. A second record written past the given size would have set its
    // channel to 2.
    QCOMPARE(files[1].channel, 0);
    QVERIFY(std::memcmp(&guard, &before, sizeof guard) == 0);
}

void TstDhNet::playbackByTime()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    // Local time without a zone of its own; the device must run in the same zone for the
    // comparison with the frames' UTC seconds below to hold.
    const QDateTime start(QDate(2024, 1, 2), QTime(10, 0, 0));
    const DhNet_Time from = Time(start);
    const DhNet_Time to = Time(start.addSecs(3));
    const int32_t playback = DhNet_PlayBackByTime(login, 0, &from, &to, nullptr, OnPosition, &g_seen, OnData,
                                                  reinterpret_cast<intptr_t>(&g_seen));
    QVERIFY(playback > 0);
    // Waits for frames before pausing and seeking, so that the first one noted is from the
    // playback's start and not from the place sought.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Frames() > 5, 5000);
    QVERIFY(DhNet_PausePlayBack(playback, true));
    // Retried, because the request is looked up in the simulator's record and not in the library's
    // answer.
    QTRY_VERIFY(m_sim.Sent("dh").contains(QStringLiteral("PausePlayBack id=%1 pause=1").arg(playback)));
    QVERIFY(DhNet_PausePlayBack(playback, false));
    // Goes to second 2 of the 3 second span, which is why a position of 2 must turn up before the
    // end.
    QVERIFY(DhNet_SeekPlayBack(playback, 2, 0));
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Positions().contains(-1), 10000);
    QVERIFY(g_seen.Positions().contains(2));
    {
        QMutexLocker g(&g_seen.lock);
        // The total is the span in seconds here, 10:00:00 to 10:00:03; for a download it is bytes.
        QCOMPARE(g_seen.lastTotal, 3);
        QCOMPARE(qint64(g_seen.frames.first().time), start.toSecsSinceEpoch());
        QVERIFY(g_seen.frames.first().type == DHNET_FRAME_KEY);
    }
    QVERIFY(!DhNet_StopPlayBack(playback) || true);  // the device may have ended it already
    // Whichever way the first stop went, the handle is gone after it.
    QVERIFY(!DhNet_StopPlayBack(playback));
}

void TstDhNet::downloadByRecordFile()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    DhNet_RecordFile files[4] = {};
    const int32_t count = SecondOfJanuary(login, files);
    QCOMPARE(count, 1);
    const QByteArray path = QFile::encodeName(m_sim.Home() + "/download.dav");
    const int32_t download = DhNet_DownloadByRecordFile(login, &files[0], path.constData(), OnPosition, &g_seen);
    QVERIFY(download > 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Positions().contains(-1), 10000);
    // The end report of -1 must come after the last byte is in the file, since the size is read as
    // soon as it is seen.
    QCOMPARE(QFileInfo(QString::fromLocal8Bit(path)).size(), qint64(files[0].size));
    QFile file(QString::fromLocal8Bit(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file starts directly with a frame header and has none of its own before it.
    QCOMPARE(file.read(4), QByteArray(DHNET_FRAME_MAGIC));
    {
        QMutexLocker g(&g_seen.lock);
        QCOMPARE(g_seen.lastTotal, int32_t(files[0].size));
    }
    // The 64-bit count of what came, after the end too, until the stop.
    int64_t received = -1;
    QVERIFY(DhNet_GetDownloadBytes(download, &received));
    QCOMPARE(received, qint64(files[0].size));
    DhNet_StopDownload(download);
    QVERIFY(!DhNet_GetDownloadBytes(download, &received));
    QCOMPARE(DhNet_GetLastError(), DHNET_ERROR(DHNET_ERR_BAD_HANDLE));
}

void TstDhNet::downloadOfAnUnknownRecordingFails()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    DhNet_RecordFile files[4] = {};
    QVERIFY(SecondOfJanuary(login, files) >= 1);
    DhNet_RecordFile wrong = files[0];
    // The rest of the record stays valid, so the refusal must come from this one field.
    wrong.startCluster += 1;
    const QByteArray path = QFile::encodeName(m_sim.Home() + "/wrong.dav");
    QCOMPARE(DhNet_DownloadByRecordFile(login, &wrong, path.constData(), OnPosition, &g_seen), 0);
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_NO_RECORD));
    // A download that is refused must not leave an empty file behind.
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(path)));
}

void TstDhNet::downloadNeverWritesAnExistingName_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("a file") << false;
    QTest::newRow("a link to a file elsewhere") << true;
}

// The name is taken, by a file or by a link planted under it: the download fails and
// nothing there, nor behind the link, changes.
void TstDhNet::downloadNeverWritesAnExistingName()
{
    QFETCH(bool, link);
    const int32_t login = Login();
    QVERIFY(login > 1);
    DhNet_RecordFile files[4] = {};
    QVERIFY(SecondOfJanuary(login, files) >= 1);
    const QString victim = m_sim.Home() + "/victim.txt";
    const QString name = m_sim.Home() + (link ? "/linked.dav" : "/taken.dav");
    // Clears what an earlier row or run left, since both QFile::link and QFile::copy fail on a
    // name that exists. Removing a link leaves its target alone.
    QFile::remove(victim);
    QFile::remove(name);
    {
        // The block closes the file, so its text is on disk before it is copied.
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    if (link)
        QVERIFY(QFile::link(victim, name));
    else
        QVERIFY(QFile::copy(victim, name));
    const QByteArray path = QFile::encodeName(name);
    QCOMPARE(DhNet_DownloadByRecordFile(login, &files[0], path.constData(), OnPosition, &g_seen), 0);
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_FILE));
    // Opening the link reads what is behind it, so in that row both names lead to the same text.
    for (const QString& file : {victim, name}) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }
    // The link itself must still be there, not replaced by a plain file with the same content.
    QCOMPARE(QFileInfo(name).isSymLink(), link);
}

void TstDhNet::controlsReachTheDevice()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    const DhNet_Time t = Time(QDateTime(QDate(2030, 6, 7), QTime(8, 9, 10)));
    QVERIFY(DhNet_SetDeviceTime(login, &t));
    QVERIFY(DhNet_PTZControl(login, 1, 13, 4, false));
    // 13 is the highest command, so 14 is the first one out of range.
    QVERIFY(!DhNet_PTZControl(login, 1, 14, 4, false));
    QVERIFY(!DhNet_MakeKeyFrame(login, 0, 1));  // no such stream runs
    const int32_t stream = DhNet_RealPlay(login, 0, nullptr, DHNET_PLAY_SUB);
    // Stream type 1 is the sub stream here, while DhNet_RealPlay calls it 3; the call works now
    // because that stream has just been opened.
    QVERIFY(DhNet_MakeKeyFrame(login, 0, 1));
    QVERIFY(DhNet_StopRealPlay(stream));
    QVERIFY(DhNet_StartListen(login));
    QVERIFY(DhNet_StopListen(login));
    // Read once without retrying, which relies on each request having reached the device by the
    // time its call returned.
    const QStringList sent = m_sim.Sent("dh");
    QVERIFY(sent.contains("SetTime day=7 hour=8 minute=9 month=6 second=10 year=2030"));
    QVERIFY(sent.contains("PTZ channel=1 command=13 stop=0 value1=4"));
    QVERIFY(sent.contains("Listen on=1"));
    QVERIFY(sent.contains("Listen on=0"));
    // Compared to the minute, as the clock may run on: from 08:09:10 there are 50 seconds before
    // the text would change.
    QVERIFY(m_sim.sim.Control("STATE dh").value(0).contains("clock=2030-06-07T08:09"));
    // Taken before the call, because the simulator's count may include earlier restarts.
    const int reboots = m_sim.Reboots("dh");
    QVERIFY(DhNet_RebootDevice(login));
    QTRY_COMPARE(m_sim.Reboots("dh"), reboots + 1);
}

void TstDhNet::disconnectIsReported()
{
    const int32_t login = Login();
    QVERIFY(login > 1);
    QCOMPARE(m_sim.Control("DROP dh"), QStringLiteral("OK"));
    QTRY_COMPARE(g_seen.Disconnects().size(), 1);
    QCOMPARE(g_seen.Disconnects().first(), login);
    // The login is still known after its link broke, so the error is the network and not a bad
    // handle; the handle lasts until the logout.
    QVERIFY(!DhNet_RebootDevice(login));
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_NETWORK));
}

void TstDhNet::frozenLinkIsReported()
{
    CWireLink::SetLinkCheck(300, 300);
    // The link check is shared by the whole process. The guard puts it back even when a failed
    // check leaves the test early.
    const auto restore = qScopeGuard([] { CWireLink::SetLinkCheck(4000, 4000); });
    const int32_t login = Login();
    QVERIFY(login > 1);
    // A quiet link that answers its keep-alive stays up.
    QTest::qWait(1000);
    QVERIFY(g_seen.Disconnects().isEmpty());
    // Power or cable gone: the link stays open and nothing answers on it.
    QCOMPARE(m_sim.Control("FREEZE dh on"), QStringLiteral("OK"));
    QTRY_COMPARE(g_seen.Disconnects(), QList<int32_t>{login});
    QVERIFY(!DhNet_RebootDevice(login));
}

void TstDhNet::search()
{
    char buffer[2 * sizeof(DhNet_SearchRecord)] = {};
    int32_t length = -1;
    // 2 * 156 = 312 bytes, exactly the room for the two devices expected.
    QVERIFY(DhNet_SearchDevices(buffer, sizeof buffer, &length, 500, nullptr));
    // Both Dahua devices, not the own maker's.
    QCOMPARE(length, int32_t(2 * sizeof(DhNet_SearchRecord)));
    QSet<QByteArray> macs;
    for (int i = 0; i < 2; ++i) {
        DhNet_SearchRecord r;
        // Records lie back to back in a plain char buffer, so each is copied out before its fields
        // are read.
        std::memcpy(&r, buffer + i * sizeof r, sizeof r);
        macs.insert(QByteArray(r.mac));
        QCOMPARE(QByteArray(r.mask), QByteArray("255.0.0.0"));
        QVERIFY(r.port > 0);
    }
    // Compared as a set, since the devices may answer in either order.
    QCOMPARE(macs, QSet<QByteArray>({"00:11:22:33:44:55", "00:11:22:33:44:66"}));

    // Room for one: one written, the length of both.
    char one[sizeof(DhNet_SearchRecord) + 8];
    std::memset(one, 0x5a, sizeof one);
    QVERIFY(DhNet_SearchDevices(one, sizeof(DhNet_SearchRecord), &length, 500, nullptr));
    QCOMPARE(length, int32_t(2 * sizeof(DhNet_SearchRecord)));
    // The first byte after the 156 allowed must keep its pattern, although length tells 312.
    QCOMPARE(one[sizeof(DhNet_SearchRecord)], char(0x5a));
}

void TstDhNet::hostileAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("garbage") << "garbage";
    QTest::newRow("bad magic") << "badmagic";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("oversized") << "oversized";
    QTest::newRow("short records") << "badfields";
    QTest::newRow("unterminated texts") << "longnames";
    QTest::newRow("garbage frames") << "frames";
}

// Asks no particular result of most calls: what counts is that each returns and the process
// survives. The checks hold whichever part of the exchange the mode spoils.
void TstDhNet::hostileAnswers()
{
    QFETCH(QString, mode);
    QCOMPARE(m_sim.Control("MALFORM dh " + mode), QStringLiteral("OK"));
    DhNet_DeviceInfo info{};
    int32_t error = 0;
    const int32_t login = DhNet_Login(m_sim.Address(0).constData(), m_sim.Port(0), "admin", "pw", &info, &error);
    // Some modes already spoil the login's answer. That is a pass as long as the error blames the
    // answer or the link.
    if (login <= 0) {
        QVERIFY(DhNet_GetLastError() == Number(DHNET_ERR_PROTOCOL) || DhNet_GetLastError() == Number(DHNET_ERR_NETWORK));
        return;
    }
    m_logins.append(login);
    QVERIFY(strnlen(info.serialNumber, sizeof info.serialNumber) <= sizeof info.serialNumber);
    const int32_t stream = DhNet_RealPlay(login, 0, nullptr, DHNET_PLAY_MAIN);
    if (stream > 0) {
        DhNet_SetRealDataCallBack(stream, OnData, reinterpret_cast<intptr_t>(&g_seen));
        // Time for spoiled frames to reach the library while a callback is set.
        QTest::qWait(600);
        DhNet_StopRealPlay(stream);
    }
    DhNet_RecordFile files[4];
    int32_t count = 0;
    const DhNet_Time from = Time(QDateTime(QDate(2016, 3, 5), QTime(0, 0)));
    const DhNet_Time to = Time(QDateTime(QDate(2016, 3, 6), QTime(0, 0)));
    DhNet_QueryRecordFile(login, 2, 0, &from, &to, nullptr, files, sizeof files, &count, 2000, 0);
    char buffer[4 * sizeof(DhNet_SearchRecord)];
    int32_t length = 0;
    // The search has run even if no answer was usable, so it succeeds and may report a length of
    // 0.
    QVERIFY(DhNet_SearchDevices(buffer, sizeof buffer, &length, 300, nullptr));
    QVERIFY(length >= 0);
}

void TstDhNet::badHandles()
{
    QVERIFY(!DhNet_Logout(12345));
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_BAD_HANDLE));
    // A failed stream start gives 0, which is also no valid handle for the stop that follows.
    QCOMPARE(DhNet_RealPlay(-1, 0, nullptr, DHNET_PLAY_MAIN), 0);
    QVERIFY(!DhNet_StopRealPlay(0));
    QVERIFY(!DhNet_StopPlayBack(0));
    QVERIFY(!DhNet_StopDownload(-7));
    QVERIFY(!DhNet_SetRealDataCallBack(99999, OnData, 0));
    QVERIFY(!DhNet_PausePlayBack(77, true));
    QVERIFY(!DhNet_SeekPlayBack(77, 1, 0));
    QCOMPARE(DhNet_GetLastError(), Number(DHNET_ERR_BAD_HANDLE));
}

// A switch that failed: the recorder's address answers no handshake, or the recorder
// no request. A login under way, which would wait minutes for it, ends once the library
// is cleaned up; it fails and leaves no link behind.
void TstDhNet::cleanupEndsALoginUnderWay_data()
{
    QTest::addColumn<QString>("hold");
    QTest::newRow("no handshake") << "UNREACHABLE";
    QTest::newRow("no answer") << "SILENT";
}

void TstDhNet::cleanupEndsALoginUnderWay()
{
    QFETCH(QString, hold);
    // Three attempts of a minute each, and below a minute for an answer: the login cannot end by
    // itself in the time of the test, so its end must come from the cleanup.
    DhNet_SetConnectTime(60000, 3);
    DhNet_NetParam param{};
    param.answerWaitMs = 60000;
    DhNet_SetNetworkParam(&param);
    // The test leaves the library cleaned up, so the guard sets it up again with the callback and
    // times of initTestCase(). It runs on leaving the function, before cleanup() uses the library.
    // An answer wait of 0 brings back the default of 5000 ms.
    auto restore = qScopeGuard([] {
        DhNet_Init(OnDisconnect, &g_seen);
        DhNet_SetConnectTime(2000, 1);
        DhNet_NetParam defaults{};
        DhNet_SetNetworkParam(&defaults);
    });
    // Starts at a value the library does not give for a failure, so the 0 below shows that the
    // login returned.
    int32_t login = -1;
    int32_t error = 0;
    const QByteArray address = m_sim.Address(0);
    const quint16 port = m_sim.Port(0);
    m_sim.CutShortALogin(
        0, hold,
        [&] {
            DhNet_DeviceInfo info{};
            login = DhNet_Login(address.constData(), port, "admin", "pw", &info, &error);
        },
        [] { DhNet_Cleanup(); });
    // A check that fails inside the helper returns from the helper alone, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(login, 0);
    // The reason is the cleanup and not the network, though the device never answered.
    QCOMPARE(error, int32_t(DHNET_ERR_NOT_INIT));
}

// The tests need an event loop for their waits but no display.
QTEST_GUILESS_MAIN(TstDhNet)
#include "tst_dhnet.moc"
