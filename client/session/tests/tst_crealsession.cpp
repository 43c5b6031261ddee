// The live session against a scripted adapter and fake decoding channels.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>

#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "crealsession.h"
#include "livetestsupport.h"
#include "scriptedsocket.h"
#include "streamhandlemap.h"

using livetest::Fake;

namespace {

// An adapter over a library that numbers its streams as an index table does, the
// lowest free number first, and streams from its start answer on; as the other
// makers' adapters do, it keeps what comes before the handle is registered. A start
// can be held inside the library call, and the test hands the library's data itself.
class NumberingSocket : public ScriptedSocket
{
public:
    // Each start takes one off, also those that do not wait, so the count falls below 0. Tests
    // therefore set it right before the starts they want held, after the earlier stream is open.
    std::atomic<int> holdStarts{0};  // so many starts wait for startGoes before the answer
    QSemaphore startHeld;
    QSemaphore startGoes;
    QSemaphore startDone;
    // By channel: what the library streams from its answer on, before the start returns.
    // Set before any start.
    std::map<int32_t, QByteArray> earlyBlocks;

    int32_t ConnectChanel(int32_t, int32_t channel, int32_t, void*, DataCallback callback, intptr_t user) override
    {
        // Called before the wait, so the map counts a held start as under way during everything
        // the test does meanwhile.
        m_map.BeginStart();
        if (holdStarts.fetch_sub(1) > 0) {
            startHeld.release();
            startGoes.acquire();
        }
        int32_t handle = 1;
        {
            // The number is picked only after the wait, so a stream stopped while this start was
            // held has already given its number back. With only 1 in use and then freed, this
            // start gets 1 again. The lock ends with this block and is not held during calls into
            // the map.
            QMutexLocker lock(&m_numbersLock);
            while (m_numbers.count(handle))
                ++handle;
            m_numbers.insert(handle);
        }
        // Delivered before Register, when the map has no callback for this start yet; the block
        // has to be kept until then.
        if (auto early = earlyBlocks.find(channel); early != earlyBlocks.end())
            m_map.Deliver(handle, 1, reinterpret_cast<const uint8_t*>(early->second.constData()),
                          int32_t(early->second.size()), true);
        m_map.Register(handle, callback, user);
        m_map.EndStart();
        // Tells that the number is registered, not that OpenVideo has returned; for that the tests
        // join the thread.
        startDone.release();
        return handle;
    }
    bool DisconnectChanel(int32_t handle, int32_t, int32_t) override
    {
        {
            QMutexLocker lock(&m_numbersLock);
            m_numbers.erase(handle);
        }
        m_map.Unregister(handle);
        return true;
    }
    // Runs in the test's own thread, so the test decides exactly when a block comes in relation to
    // a stop or a start.
    void Data(int32_t handle, const QByteArray& block)
    {
        m_map.Deliver(handle, 1, reinterpret_cast<const uint8_t*>(block.constData()), int32_t(block.size()));
    }

private:
    StreamHandleMap m_map;
    QMutex m_numbersLock;
    std::set<int32_t> m_numbers;
};

}  // namespace

// The two devices, the clock and the channel source are set once for the run, while each case gets
// a new adapter, reset channels and an empty event list. Cases that move the clock must move it
// back, since the recording file names are made from it. Channels are told apart by window number.
class TestCRealSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void openVideo_data();
    void openVideo();
    void reopenStopsTheOldStream();
    void pictureSizeReportedOncePerChange();
    void recordFiles_data();
    void recordFiles();
    void planRecordingOfH265();
    void planRecordingAlreadyRunning();
    void volume_data();
    void volume();
    void streamStoppedBeforeTheSessionIsFreed();
    void numberReusedAtOnceShowsTheNewChannel();
    void numberReusedKeepsTheStartsOwnKeyFrame();

private:
    QTemporaryDir m_home;
    std::unique_ptr<ScriptedSocket> m_socket;
    int32_t m_own = 0;
    int32_t m_other = 0;
};

void TestCRealSession::initTestCase()
{
    // Set before the first device is added, so that whatever reads TORVIK_HOME from then on finds
    // the temporary directory.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CRealSession::SetChannelSourceForTest(&livetest::ChannelFor);
    CRealSession::SetClockForTest(&livetest::Now);
    livetest::StartRecordingEvents();
    m_own = livetest::AddDevice("own", kVendorOwn, 77);
    m_other = livetest::AddDevice("other", kVendorDahua, 78);
    QVERIFY(m_own > 0 && m_other > 0);
    Kalvo_DeviceInfo other;
    QVERIFY(CDeviceInfoManager::GetInstance()->CopyDevice(m_other, &other));
    // The recording cases need a device of another maker, so make sure the vendor was really
    // stored.
    QCOMPARE(other.Vendor, int32_t(kVendorDahua));
}

void TestCRealSession::init()
{
    m_socket = std::make_unique<ScriptedSocket>();
    // One adapter serves both makers, so its counters cover the sessions of either device.
    SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get());
    SetSocketInterFaceOverrideForTest(kVendorDahua, m_socket.get());
    livetest::ResetChannels();
    livetest::ClearEvents();
}

void TestCRealSession::cleanup()
{
    // Feeding ends and the overrides are taken back before the adapter is freed, because the
    // overrides are plain pointers to it.
    m_socket->StopFeeding();
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    m_socket.reset();
}

void TestCRealSession::cleanupTestCase()
{
    CRealSession::SetChannelSourceForTest(nullptr);
    CRealSession::SetClockForTest(nullptr);
    livetest::ResetChannels();
}

void TestCRealSession::openVideo_data()
{
    QTest::addColumn<bool>("openResult");
    QTest::addColumn<bool>("previewResult");
    QTest::addColumn<int>("connectResult");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("connects");
    // True where the channel had been opened and its preview started, and both must be taken back
    // because the device gave no stream.
    QTest::addColumn<bool>("channelUndone");
    QTest::addColumn<bool>("channelOpen");
    QTest::newRow("opens") << true << true << 1 << true << 1 << false << true;
    QTest::newRow("channel open fails") << false << true << 1 << false << 0 << false << false;
    // Left half started, as the debug lines tell.
    QTest::newRow("preview fails") << true << false << 1 << false << 0 << false << true;
    // Only a handle above 0 is a stream: 0 and a negative code both fail and both undo the
    // channel.
    QTest::newRow("device stream fails") << true << true << 0 << false << 1 << true << false;
    QTest::newRow("device stream error code") << true << true << -11 << false << 1 << true << false;
}

void TestCRealSession::openVideo()
{
    QFETCH(bool, openResult);
    QFETCH(bool, previewResult);
    QFETCH(int, connectResult);
    QFETCH(bool, opened);
    QFETCH(int, connects);
    QFETCH(bool, channelUndone);
    QFETCH(bool, channelOpen);
    FakeDecodeChannel* channel = Fake(2);
    channel->openResult = openResult;
    channel->previewResult = previewResult;
    m_socket->connectResult = connectResult;

    CRealSession session(m_own, 1, 2);
    session.SetStreamType(1);
    QCOMPARE(session.OpenVideo(nullptr, 2), opened);
    // The window is kept even when opening fails.
    QCOMPARE(session.DecodeWindow(), 2);
    QCOMPARE(m_socket->connects.load(), connects);
    QCOMPARE(session.StreamHandle() > 0, opened);
    // Login and stream type are recorded by the adapter, so they mean something only if a start
    // got that far; 77 is the login given to the own device.
    if (connects) {
        QCOMPARE(m_socket->lastLogin.load(), 77);
        QCOMPARE(m_socket->lastStreamType.load(), 1);
    }
    QCOMPARE(channel->IsOpen(), channelOpen);
    QCOMPARE(channel->closes, channelUndone ? 1 : 0);
    QCOMPARE(channel->previewStops, channelUndone ? 1 : 0);
}

void TestCRealSession::reopenStopsTheOldStream()
{
    CRealSession session(m_own, 0, 4);
    QVERIFY(session.OpenVideo(nullptr, 4));
    const int32_t first = session.StreamHandle();
    // Opened again on another window without a close in between: the session itself must stop the
    // first stream, which shows as one disconnect and one stream left.
    QVERIFY(session.OpenVideo(nullptr, 5));
    QVERIFY(session.StreamHandle() != first);
    QCOMPARE(m_socket->disconnects.load(), 1);
    QCOMPARE(m_socket->OpenStreams(), 1);

    QCOMPARE(session.CloseVideo(), 0);
    QCOMPARE(m_socket->OpenStreams(), 0);
    QCOMPARE(session.StreamHandle(), 0);
    QCOMPARE(session.DecodeWindow(), -1);
    QVERIFY(!Fake(5)->IsOpen());
}

void TestCRealSession::pictureSizeReportedOncePerChange()
{
    CRealSession session(m_own, 0, 6);
    QVERIFY(session.OpenVideo(nullptr, 6));
    FakeDecodeChannel* channel = Fake(6);
    const uint8_t block[16] = {};
    // Nothing decoded yet: no size, no report.
    session.OnStreamData(session.StreamHandle(), 1, block, sizeof block);
    QVERIFY(livetest::TakeEvents(3, 7).isEmpty());

    channel->pictureWidth = 704;
    channel->pictureHeight = 576;
    // These go through the static callback, which finds the session from the user value; the other
    // blocks call the method directly. Three blocks of the same size give one report.
    for (int i = 0; i < 3; ++i)
        CRealSession::StreamDataCallback(session.StreamHandle(), 1, block, sizeof block,
                                         reinterpret_cast<intptr_t>(&session));
    QList<livetest::Event> events = livetest::TakeEvents(3, 7);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].v[0], intptr_t(6));
    QCOMPARE(events[0].v[1], intptr_t(704));
    QCOMPARE(events[0].v[2], intptr_t(576));

    channel->pictureWidth = 1280;
    channel->pictureHeight = 720;
    session.OnStreamData(session.StreamHandle(), 1, block, sizeof block);
    session.OnStreamData(session.StreamHandle(), 1, block, sizeof block);
    events = livetest::TakeEvents(3, 7);
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].v[1], intptr_t(1280));
    // Reports are thinned out, the data is not: 1 block before any size, 3 at 704x576 and 2 at
    // 1280x720 make 6.
    QCOMPARE(channel->inputs.load(), 6);
}

void TestCRealSession::recordFiles_data()
{
    QTest::addColumn<bool>("plan");
    QTest::addColumn<bool>("ownMaker");
    QTest::addColumn<QString>("rootTail");
    // Only a plan recording of another maker's device is named h264; a manual recording is avi for
    // either maker.
    QTest::addColumn<QString>("extension");
    QTest::newRow("manual") << false << true << "/rec" << "avi";
    QTest::newRow("manual of another maker") << false << false << "/rec" << "avi";
    QTest::newRow("plan") << true << true << "/rec" << "avi";
    QTest::newRow("plan of another maker") << true << false << "/rec" << "h264";
    QTest::newRow("plan, doubled slashes collapse") << true << true << "//rec/" << "avi";
}

void TestCRealSession::recordFiles()
{
    QFETCH(bool, plan);
    QFETCH(bool, ownMaker);
    QFETCH(QString, rootTail);
    QFETCH(QString, extension);
    QTemporaryDir dir;
    const QByteArray root = (dir.path() + rootTail).toLocal8Bit();
    CRealSession session(ownMaker ? m_own : m_other, 0, 3);
    QVERIFY(session.OpenVideo(nullptr, 3));

    // The name is the test clock down to milliseconds: 2015-06-23, 10:11:12.345.
    const QByteArray file = "20150623101112345." + extension.toLatin1();
    // The folder is the window number plus one, so window 3 records into 4. The channel is 0 here,
    // and both devices get the same folder.
    const QString folder = dir.path() + QStringLiteral("/rec/4");
    if (plan) {
        QVERIFY(session.StartPlanRecord(root));
        QCOMPARE(session.PlanFile(), file);
        // The root is reported as it was given, doubled slashes included; only the path handed to
        // the decoding channel has them collapsed.
        QCOMPARE(session.PlanRoot(), root);
        QCOMPARE(qint64(session.PlanStart()), livetest::Now().toSecsSinceEpoch());
        QCOMPARE(QDir::cleanPath(QString::fromLocal8Bit(Fake(3)->lastRecordPath)), folder + '/' + file);
        QVERIFY(!Fake(3)->lastRecordPath.contains("//"));
    } else {
        QVERIFY(session.StartManualRecord(root));
        QVERIFY(session.ManualRecording());
        QCOMPARE(session.ManualFile(), file);
        QCOMPARE(qint64(session.ManualStart()), livetest::Now().toSecsSinceEpoch());
        // A manual recording starts through a different call of the channel than a plan recording,
        // hence the other recorded path.
        QCOMPARE(QDir::cleanPath(QString::fromLocal8Bit(Fake(3)->lastDataRecordPath)), folder + '/' + file);
    }
    QVERIFY(QFileInfo(folder).isDir());
}

void TestCRealSession::planRecordingOfH265()
{
    QTemporaryDir dir;
    CRealSession session(m_own, 2, 3);
    QVERIFY(session.OpenVideo(nullptr, 3));
    QVERIFY(session.StartPlanRecord(dir.path().toLocal8Bit()));
    QList<livetest::Event> started = livetest::TakeEvents(3, 3);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0].v[3], intptr_t(1));
    QVERIFY(session.IsRecording());

    // The channel tells the coding only when the recording stops, so the file that began as avi is
    // reported as h265 from then on.
    Fake(3)->stopRecordIsH265 = 1;
    // Stopped 30 s later to give the recording a length; the clock then goes back, since the
    // expected file names of other cases depend on it.
    livetest::SetNow(livetest::Now().addSecs(30));
    QVERIFY(session.StopPlanRecord());
    livetest::SetNow(livetest::Now().addSecs(-30));
    QCOMPARE(session.PlanFile(), QByteArray("20150623101112345.h265"));
    QCOMPARE(session.PlanEnd() - session.PlanStart(), 30);
    QVERIFY(!session.PlanRecording());
    const QList<livetest::Event> stopped = livetest::TakeEvents(3, 4);
    QCOMPARE(stopped.size(), 1);
    // The stop event carries device, channel and window in its first three values; channel 2 and
    // window 3 differ so that a swap would show.
    QCOMPARE(stopped[0].v[0], intptr_t(m_own));
    QCOMPARE(stopped[0].v[1], intptr_t(2));
    QCOMPARE(stopped[0].v[2], intptr_t(3));
    QCOMPARE(stopped[0].v[3], intptr_t(1));
}

void TestCRealSession::planRecordingAlreadyRunning()
{
    QTemporaryDir dir;
    CRealSession session(m_own, 0, 7);
    QVERIFY(session.OpenVideo(nullptr, 7));
    QVERIFY(session.StartPlanRecord(dir.path().toLocal8Bit()));
    QCOMPARE(livetest::TakeEvents(3, 3).size(), 1);
    const QByteArray file = session.PlanFile();

    // Five seconds later a new file would get another name, so the unchanged name shows that the
    // second start left the running recording alone.
    livetest::SetNow(livetest::Now().addSecs(5));
    QVERIFY(session.StartPlanRecord(dir.path().toLocal8Bit()));
    livetest::SetNow(livetest::Now().addSecs(-5));
    QCOMPARE(Fake(7)->recordStarts, 1);
    QCOMPARE(session.PlanFile(), file);
    QVERIFY(livetest::TakeEvents(3, 3).isEmpty());

    // A file that cannot be made reports the change from on to off once.
    QVERIFY(session.StopPlanRecord());
    Fake(7)->recordResult = false;
    QVERIFY(!session.StartPlanRecord(dir.path().toLocal8Bit()));
    QVERIFY(livetest::TakeEvents(3, 3).isEmpty());
}

void TestCRealSession::volume_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("read");
    QTest::newRow("0 reads as 1") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("9") << 9 << 9;
    QTest::newRow("10") << 10 << 10;
}

void TestCRealSession::volume()
{
    QFETCH(int, set);
    QFETCH(int, read);
    CRealSession session(m_own, 0, 8);
    QVERIFY(session.OpenVideo(nullptr, 8));
    session.SetVolume(set);
    // Steps 0 to 10 are spread over 0 to 65535 and cut to whole numbers: 5 gives 32767 and 1 gives
    // 6553. Reading back by a plain cut division would turn these into 4 and 0, which is why the
    // table checks that 1, 5 and 9 come back unchanged.
    QCOMPARE(int(Fake(8)->volume), set * 65535 / 10);
    int volume = -1;
    QVERIFY(session.GetVolume(&volume));
    QCOMPARE(volume, read);
}

void TestCRealSession::streamStoppedBeforeTheSessionIsFreed()
{
    const int32_t doomed = livetest::AddDevice("doomed", kVendorOwn, 79);
    QVERIFY(doomed > 0);
    std::vector<CRealSession*> sessions;
    // Eight sessions on windows 10 to 17: the first four belong to the own device, the last four
    // to the one removed below.
    for (int window = 10; window < 18; ++window) {
        sessions.push_back(new CRealSession(window < 14 ? m_own : doomed, window, window));
        QVERIFY(sessions.back()->OpenVideo(nullptr, window));
    }
    m_socket->StartFeeding();
    // Wait until blocks reach the first and the last window, so that the sessions are freed while
    // data is flowing. The stream's user value is the session's address, so a stream that outlived
    // its session would call into freed memory.
    QTRY_VERIFY(Fake(10)->inputs.load() > 0 && Fake(17)->inputs.load() > 0);

    // Closed then freed, and freed while still open.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(sessions[i]->CloseVideo(), 0);
        delete sessions[i];
    }
    delete sessions[2];
    delete sessions[3];
    // The device record is gone: the stream still has to stop before the session goes.
    QVERIFY(CDeviceInfoManager::GetInstance()->RemoveDevice(doomed));
    for (int i = 4; i < 8; ++i)
        delete sessions[i];
    QCOMPARE(m_socket->OpenStreams(), 0);
    // Eight sessions, eight disconnects: the two closed by hand are not disconnected again when
    // they are deleted.
    QCOMPARE(m_socket->disconnects.load(), 8);
}

void TestCRealSession::numberReusedAtOnceShowsTheNewChannel()
{
    // A pane's stream is stopped while another pane's start is under way, and the
    // library gives that start the stopped stream's number; the library's thread still
    // had a block of the stopped stream in hand.
    NumberingSocket socket;
    SetSocketInterFaceOverrideForTest(kVendorOwn, &socket);
    // The order of declaration matters: the sessions below are destroyed first and can still
    // disconnect through this socket, then the override is put back, and only then does the socket
    // go.
    auto restore = qScopeGuard([this] { SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get()); });
    CRealSession old(m_own, 0, 20);
    QVERIFY(old.OpenVideo(nullptr, 20));
    const int32_t number = old.StreamHandle();
    socket.Data(number, "channel 0");
    QCOMPARE(Fake(20)->FirstInput(), QByteArray("channel 0"));

    CRealSession fresh(m_own, 1, 21);
    // Set after the old session has opened, so only the new start is held.
    socket.holdStarts = 1;
    bool opened = false;
    std::thread starting([&] { opened = fresh.OpenVideo(nullptr, 21); });
    // The outcomes up to the join are kept in variables. A failing QVERIFY returns at once, and
    // destroying a thread that was not joined would end the whole program.
    const bool held = socket.startHeld.tryAcquire(1, 20000);
    // Closes while the other start is inside the library call and has no number yet, which frees
    // the old number for it.
    const int closed = held ? old.CloseVideo() : -1;
    if (held)
        socket.Data(number, "channel 0, late");
    // Released even when the wait above timed out, so that the join cannot hang on a held start.
    socket.startGoes.release();
    starting.join();
    QVERIFY(held);
    QCOMPARE(closed, 0);
    QVERIFY(opened);
    QCOMPARE(fresh.StreamHandle(), number);

    socket.Data(number, "channel 1");
    // The late block came before this one, so if it had been kept for the new stream it would be
    // the first input here.
    QCOMPARE(Fake(21)->FirstInput(), QByteArray("channel 1"));
    // The late block must not reach the closed session's window either, so that one still counts
    // only its first block.
    QCOMPARE(Fake(20)->inputs.load(), 1);
    QCOMPARE(fresh.CloseVideo(), 0);
}

void TestCRealSession::numberReusedKeepsTheStartsOwnKeyFrame()
{
    // Two starts under way when a pane's stream is stopped; the first to be answered
    // gets the stopped stream's number, and the library streams each start's key frame
    // from its answer on, before the start has registered its number.
    NumberingSocket socket;
    SetSocketInterFaceOverrideForTest(kVendorOwn, &socket);
    auto restore = qScopeGuard([this] { SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get()); });
    CRealSession old(m_own, 0, 30);
    QVERIFY(old.OpenVideo(nullptr, 30));
    const int32_t number = old.StreamHandle();
    socket.Data(number, "channel 0");
    // Keyed by channel and filled before the two threads exist, so they only read it. The old
    // session's channel 0 has no entry.
    socket.earlyBlocks = {{1, "channel 1 key"}, {2, "channel 2 key"}};

    CRealSession first(m_own, 1, 31);
    CRealSession second(m_own, 2, 32);
    socket.holdStarts = 2;
    bool opened[2] = {false, false};
    std::thread starting[2] = {std::thread([&] { opened[0] = first.OpenVideo(nullptr, 31); }),
                               std::thread([&] { opened[1] = second.OpenVideo(nullptr, 32); })};
    // Both starts must be inside the library before the old stream is closed; otherwise one could
    // already have taken a number.
    const bool held = socket.startHeld.tryAcquire(2, 20000);
    const int closed = held ? old.CloseVideo() : -1;
    if (held)
        socket.Data(number, "channel 0, late");
    // One answer while the other start still waits, then the other.
    socket.startGoes.release();
    const bool answered = socket.startDone.tryAcquire(1, 20000);
    socket.startGoes.release();
    for (std::thread& t : starting)
        t.join();
    QVERIFY(held && answered);
    QCOMPARE(closed, 0);
    QVERIFY(opened[0] && opened[1]);
    // Which of the two waiting threads wakes first is not fixed, so either session may hold the
    // old number.
    QVERIFY(first.StreamHandle() == number || second.StreamHandle() == number);
    socket.Data(first.StreamHandle(), "channel 1");
    socket.Data(second.StreamHandle(), "channel 2");

    // Each window must begin with its own channel's key frame: neither the old stream's late block
    // nor the other start's early block may come before it.
    QCOMPARE(Fake(31)->FirstInput(), QByteArray("channel 1 key"));
    QCOMPARE(Fake(32)->FirstInput(), QByteArray("channel 2 key"));
    QCOMPARE(Fake(30)->inputs.load(), 1);
    // Two blocks for each window, the key frame and the one sent after the join. A fifth would be
    // the old stream's late block, a missing one a lost key frame.
    QCOMPARE(Fake(31)->inputs.load() + Fake(32)->inputs.load(), 4);
    QCOMPARE(first.CloseVideo(), 0);
    QCOMPARE(second.CloseVideo(), 0);
}

QTEST_GUILESS_MAIN(TestCRealSession)
#include "tst_crealsession.moc"
