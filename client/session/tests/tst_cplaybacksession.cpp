// Playback and download sessions against a recording adapter: the seek arithmetic, the
// speed steps, the progress values and the stall rule, the download file names, and a
// pane shared by the playbacks of two devices.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "cdecodechannel.h"
#include "ceventsink.h"
#include "cplaybacksession.h"
#include "cplaywndtable.h"
#include "livetestsupport.h"
#include "scriptedsocket.h"

namespace {

class RecordingSocket : public ScriptedSocket
{
public:
    std::atomic<int32_t> downloadResult{7};
    QMutex lock;
    QList<QList<int>> calls;  // {kind, a, b}: 1 seek, 2 fast, 3 slow
    QByteArray lastPath;

    int32_t DownLoadByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, const char* path, PositionCallback,
                                 intptr_t) override
    {
        QMutexLocker l(&lock);
        lastPath = path;
        return downloadResult.load();
    }
    bool StopDownLoad(int32_t, int32_t, int32_t) override { return true; }
    // Counts past the library's 32 bits without moving gigabytes; below 0 none are kept.
    std::atomic<int64_t> keptTotal{-1};
    std::atomic<int64_t> keptDone{-1};
    bool DownloadBytes(int32_t handle, int64_t& total, int64_t& done) override
    {
        if (keptTotal < 0 || handle != downloadResult)
            return false;
        total = keptTotal;
        done = keptDone;
        return true;
    }
    bool SeekPlayBack(int32_t, int32_t seconds, int32_t bytes, int32_t, int32_t) override
    {
        QMutexLocker l(&lock);
        calls.append({1, seconds, bytes});
        return true;
    }
    bool FastPlayBack(int32_t, int32_t, int32_t level) override
    {
        QMutexLocker l(&lock);
        calls.append({2, level, 0});
        return true;
    }
    bool SlowPlayBack(int32_t, int32_t, int32_t level) override
    {
        QMutexLocker l(&lock);
        calls.append({3, level, 0});
        return true;
    }

    // A playback's handle is its login's; a login in failingLogin gets none.
    std::atomic<int32_t> failingLogin{0};
    std::atomic<int> plays{0};
    int32_t PlayBackByRecordFile(int32_t login, int32_t, const LocalRecordFileInfo*, PositionCallback, DataCallback,
                                 intptr_t, int32_t) override
    {
        ++plays;
        return login == failingLogin.load() ? 0 : login;
    }
    // The stop of heldStop waits, as with a silent device, until ReleaseStop.
    std::atomic<int32_t> heldStop{0};
    std::atomic<int> stopsWaiting{0};
    bool StopPlayBack(int32_t handle, int32_t, int32_t) override
    {
        std::unique_lock hold(m_stopLock);
        if (handle == heldStop.load()) {
            ++stopsWaiting;
            m_stopWake.wait(hold, [&] { return heldStop.load() != handle; });
        }
        return true;
    }
    void ReleaseStop()
    {
        std::lock_guard hold(m_stopLock);
        heldStop = 0;
        m_stopWake.notify_all();
    }

private:
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
};

// The pane's opened and closed reports, as {code, device}.
QMutex g_paneLock;
using PaneReports = QList<QPair<int, int>>;
PaneReports g_paneReports;
int OnPaneEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 3 && (code == 8 || code == 9)) {
        QMutexLocker l(&g_paneLock);
        g_paneReports.append({code, int(v1)});
    }
    return 0;
}
PaneReports TakePaneReports()
{
    QMutexLocker l(&g_paneLock);
    return std::exchange(g_paneReports, {});
}

class Listener : public IPlaybackListener
{
public:
    QMutex lock;
    QList<QPair<int, unsigned>> events;
    int OnPlaybackNotify(int event, CPlaybackSession*, unsigned value) override
    {
        QMutexLocker l(&lock);
        events.append({event, value});
        return 0;
    }
    int Count()
    {
        QMutexLocker l(&lock);
        return int(events.size());
    }
    QList<QPair<int, unsigned>> Take()
    {
        QMutexLocker l(&lock);
        return std::exchange(events, {});
    }
};

std::atomic<uint32_t> g_now{1000000};
uint32_t Clock() { return g_now.load(); }

}  // namespace

class TestCPlaybackSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void seekUsesTheCurrentFileIn64Bits();
    void speedStepsBothWays();
    void progressValues_data();
    void progressValues();
    void stalledDownloadIsNotFinished_data();
    void stalledDownloadIsNotFinished();
    void onlyAHandleAboveZeroRuns();
    void downloadNames();
    void lateStopTellsItsCloseOnce_data();
    void lateStopTellsItsCloseOnce();
    void queuedStartFindsPaneTaken_data();
    void queuedStartFindsPaneTaken();

private:
    PlaybackFileTask Task(int files) const;
    PlaybackFileTask PaneTask(int32_t device) const;
    QTemporaryDir m_home;
    int32_t m_device = 0;
    int32_t m_other = 0;
    int32_t m_unsafe = 0;
    RecordingSocket m_socket;
};

void TestCPlaybackSession::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    m_device = livetest::AddDevice("Gate", kVendorOwn, 51);
    m_unsafe = livetest::AddDevice("../up", kVendorOwn, 52);
    m_other = livetest::AddDevice("Yard", kVendorOwn, 53);
    QVERIFY(m_device > 0 && m_unsafe > 0 && m_other > 0);
    QVERIFY(CPlayWndTable::GetInstance()->SetWindowCount(4));
    CEventSink::SetCallback(&OnPaneEvent, nullptr);
    SetSocketInterFaceOverrideForTest(kVendorOwn, &m_socket);
    CPlaybackSession::SetClock(&Clock);
}

void TestCPlaybackSession::init()
{
    QMutexLocker l(&m_socket.lock);
    m_socket.calls.clear();
    m_socket.downloadResult = 7;
    m_socket.keptTotal = -1;
    m_socket.keptDone = -1;
    m_socket.failingLogin = 0;
    m_socket.plays = 0;
    TakePaneReports();
}

PlaybackFileTask TestCPlaybackSession::PaneTask(int32_t device) const
{
    PlaybackFileTask task = Task(1);
    task.deviceId = device;
    task.window = 2;
    return task;
}

PlaybackFileTask TestCPlaybackSession::Task(int files) const
{
    PlaybackFileTask task;
    task.key = 9;
    task.deviceId = m_device;
    task.window = -1;
    for (int i = 0; i < files; ++i) {
        LocalRecordFileInfo f;
        f.StartTime = 1000 + i * 1000;
        f.EndTime = f.StartTime + 100 * (i + 1);
        f.FileSize = 1 << 21;  // kilobytes: 2 GiB, whose bytes times a position of 500 pass 32 bits
        std::snprintf(f.FilePath, sizeof f.FilePath, "/ch01/file%d.h264", i);
        task.files.push_back(f);
    }
    return task;
}

void TestCPlaybackSession::seekUsesTheCurrentFileIn64Bits()
{
    Listener listener;
    CPlaybackSession session(&listener);
    PlaybackFileTask task = Task(3);
    QVERIFY(session.StartByFile(true, task, m_home.path().toLocal8Bit().constData()) > 0);
    task.currentFile = 2;
    QVERIFY(session.SeekByFile(500, task));
    QMutexLocker l(&m_socket.lock);
    // File 2 lasts 300 s: the middle is 150 s and half its bytes.
    QCOMPARE(m_socket.calls.last(), (QList<int>{1, 150, 1 << 30}));
}

void TestCPlaybackSession::speedStepsBothWays()
{
    Listener listener;
    CPlaybackSession session(&listener);
    QVERIFY(session.StartByFile(true, Task(1), m_home.path().toLocal8Bit().constData()) > 0);
    QVERIFY(session.ChangeSpeed(2));
    QVERIFY(session.ChangeSpeed(2));
    QVERIFY(session.ChangeSpeed(2));
    QVERIFY(!session.ChangeSpeed(2));  // three steps is the end
    QVERIFY(session.ChangeSpeed(1));
    QVERIFY(session.ChangeSpeed(1));
    QVERIFY(session.ChangeSpeed(1));
    QVERIFY(session.ChangeSpeed(1));   // past normal: slow level 1
    QMutexLocker l(&m_socket.lock);
    const QList<QList<int>> expected{{2, 1, 0}, {2, 2, 0}, {2, 3, 0}, {2, 2, 0}, {2, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    QCOMPARE(m_socket.calls, expected);
}

void TestCPlaybackSession::progressValues_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("events");
    QTest::addColumn<unsigned>("value");
    QTest::newRow("half") << 1000 << 500 << 1 << 500u;
    QTest::newRow("end") << 1000 << -1 << 1 << 1000u;
    QTest::newRow("total 0 ignored") << 0 << 10 << 0 << 0u;
    QTest::newRow("negative total") << -5 << 10 << 1 << 0u;
    QTest::newRow("done beyond total") << 10 << 5000 << 1 << 999u;
}

void TestCPlaybackSession::progressValues()
{
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(int, events);
    QFETCH(unsigned, value);
    Listener listener;
    CPlaybackSession session(&listener);
    QVERIFY(session.StartByFile(true, Task(1), m_home.path().toLocal8Bit().constData()) > 0);
    CPlaybackSession::OnProgress(7, total, done, &session);
    const auto got = listener.Take();
    QCOMPARE(got.size(), events);
    if (events) {
        QCOMPARE(got.first().first, int(IPlaybackListener::kDownloadProgress));
        QCOMPARE(got.first().second, value);
    }
}

void TestCPlaybackSession::stalledDownloadIsNotFinished_data()
{
    QTest::addColumn<int>("total");  // as the library reports them
    QTest::addColumn<int>("done");
    QTest::addColumn<qint64>("keptTotal");  // the adapter's own counts; -1 none
    QTest::addColumn<qint64>("keptDone");
    QTest::addColumn<int>("event");
    QTest::addColumn<unsigned>("value");
    const int stalled = IPlaybackListener::kDownloadStalled, progress = IPlaybackListener::kDownloadProgress;
    QTest::newRow("stalled at 97%") << 1000 << 970 << -1LL << -1LL << stalled << 0u;
    QTest::newRow("stalled at 10%") << 1000 << 100 << -1LL << -1LL << stalled << 0u;
    QTest::newRow("all bytes in") << 1000 << 1000 << -1LL << -1LL << progress << 1000u;
    // Past 2 GiB the library's report stands at its 32-bit limit, total and done alike.
    constexpr qint64 kBig = 3'000'000'000LL;
    QTest::newRow("over 2 GiB, 500 bytes short") << INT32_MAX << INT32_MAX << kBig << kBig - 500 << stalled << 0u;
    QTest::newRow("over 2 GiB, all bytes in") << INT32_MAX << INT32_MAX << kBig << kBig << progress << 1000u;
}

void TestCPlaybackSession::stalledDownloadIsNotFinished()
{
    QFETCH(int, total);
    QFETCH(int, done);
    QFETCH(qint64, keptTotal);
    QFETCH(qint64, keptDone);
    QFETCH(int, event);
    QFETCH(unsigned, value);
    m_socket.keptTotal = keptTotal;
    m_socket.keptDone = keptDone;
    Listener listener;
    CPlaybackSession session(&listener);
    QVERIFY(session.StartByFile(true, Task(1), m_home.path().toLocal8Bit().constData()) > 0);
    // What the adapter writes, under the name it was given.
    QString partial;
    {
        QMutexLocker l(&m_socket.lock);
        partial = QString::fromLocal8Bit(m_socket.lastPath);
    }
    QVERIFY2(partial.endsWith(QLatin1String(".h264.part")), qPrintable(partial));
    QFile written(partial);
    QVERIFY(written.open(QIODevice::WriteOnly) && written.write("bytes") == 5);
    written.close();
    CPlaybackSession::OnProgress(7, total, done, &session);
    listener.Take();
    g_now += 29;
    QTest::qWait(1200);  // two passes of the poller: not yet 30 s
    QVERIFY(listener.Take().isEmpty());
    g_now += 1;
    QTRY_VERIFY(listener.Count() > 0);
    const auto got = listener.Take();
    QCOMPARE(got.first().first, event);
    QCOMPARE(got.first().second, value);
    // Only a whole file takes its own name; a stalled one keeps its bytes under the partial one.
    const QString whole = partial.chopped(5);
    QCOMPARE(QFileInfo::exists(whole), value == 1000);
    QCOMPARE(QFileInfo::exists(partial), value != 1000);
    QCOMPARE(QString::fromLocal8Bit(session.FilePath()), value == 1000 ? whole : partial);
    QFile::remove(whole);
    QFile::remove(partial);
}

void TestCPlaybackSession::onlyAHandleAboveZeroRuns()
{
    Listener listener;
    CPlaybackSession session(&listener);
    m_socket.downloadResult = -1;
    QCOMPARE(session.StartByFile(true, Task(1), m_home.path().toLocal8Bit().constData()), 0);
    QVERIFY(!session.Running());
    QVERIFY(!session.SeekByFile(500, Task(1)));
    QVERIFY(!session.ChangeSpeed(2));
}

void TestCPlaybackSession::downloadNames()
{
    const QByteArray folder = m_home.path().toLocal8Bit();
    QByteArray first, second;
    QVERIFY(CPlaybackSession::BuildDownloadPath(folder, "Gate", 0, first));
    QVERIFY(QFileInfo(QString::fromLocal8Bit(first)).fileName().startsWith("Gate_1_"));
    QVERIFY(first.endsWith(".h264"));
    QFile f(QString::fromLocal8Bit(first));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // The same second: a name of its own, the first file stays.
    QVERIFY(CPlaybackSession::BuildDownloadPath(folder, "Gate", 0, second));
    QVERIFY(second != first);
    // A download cut short under that name keeps it taken too.
    QVERIFY(f.rename(QString::fromLocal8Bit(first + CPlaybackSession::kPartialSuffix)));
    QVERIFY(CPlaybackSession::BuildDownloadPath(folder, "Gate", 0, second));
    QVERIFY(second != first);
    for (const char* bad : {"../up", "a/b", "..", "", "tab\there"}) {
        QByteArray path;
        QVERIFY2(!CPlaybackSession::BuildDownloadPath(folder, bad, 0, path), bad);
    }
    QByteArray path;
    QVERIFY(!CPlaybackSession::BuildDownloadPath(QByteArray(240, 'f'), "Gate", 0, path));  // would not fit
    // A session of a device with such a name writes nothing.
    Listener listener;
    CPlaybackSession session(&listener);
    PlaybackFileTask task = Task(1);
    task.deviceId = m_unsafe;
    QCOMPARE(session.StartByFile(true, task, folder.constData()), 0);
    QCOMPARE(QDir(m_home.path()).entryList({"*up*"}).size(), 0);
}

void TestCPlaybackSession::lateStopTellsItsCloseOnce_data()
{
    QTest::addColumn<int>("later");  // 0 a start that fails, 1 one that shows, 2 a local playback
    QTest::newRow("later start fails") << 0;
    QTest::newRow("later start shows") << 1;
    QTest::newRow("local playback takes the pane") << 2;
}

// The first device's stop waits on its silent device while the pane is taken again: the
// first's close is told once, unless a later opening was told before it, and then never
// after that opening; a local playback hears it before it starts.
void TestCPlaybackSession::lateStopTellsItsCloseOnce()
{
    QFETCH(int, later);
    const bool laterShows = later == 1;
    Listener listener;
    CPlaybackSession first(&listener), second(&listener);
    QVERIFY(first.StartByFile(false, PaneTask(m_device), nullptr) > 0);
    QCOMPARE(TakePaneReports(), (PaneReports{{8, m_device}}));

    m_socket.heldStop = 51;
    std::thread stop([&] { first.Stop(); });
    QTRY_COMPARE(m_socket.stopsWaiting.load(), 1);
    if (later == 2) {
        CPlaybackSession::TakePaneForLocal(2);
        QCOMPARE(TakePaneReports(), (PaneReports{{9, m_device}}));
        m_socket.ReleaseStop();
        stop.join();
        m_socket.stopsWaiting = 0;
        QVERIFY(TakePaneReports().isEmpty());
        return;
    }
    m_socket.failingLogin = laterShows ? 0 : 53;
    QCOMPARE(second.StartByFile(false, PaneTask(m_other), nullptr) > 0, laterShows);
    m_socket.ReleaseStop();
    stop.join();
    m_socket.stopsWaiting = 0;
    PaneReports expected{{8, m_other}};
    if (!laterShows)
        expected = {{9, m_device}};
    QCOMPARE(TakePaneReports(), expected);
    QVERIFY(second.Stop());
    QCOMPARE(TakePaneReports(), laterShows ? (PaneReports{{9, m_other}}) : PaneReports());
}

void TestCPlaybackSession::queuedStartFindsPaneTaken_data()
{
    QTest::addColumn<bool>("local");  // the pane is taken by a local playback, not a device's
    QTest::addColumn<bool>("askedFirst");  // the queued start was asked before the other one
    QTest::newRow("device asked later") << false << true;
    QTest::newRow("local asked later") << true << true;
    QTest::newRow("device asked earlier") << false << false;
}

// A start that waited behind its device's other requests runs after the pane was taken:
// by a request asked after it, it fails and touches nothing; by one asked before it, it
// takes the pane, the operator's latest wish.
void TestCPlaybackSession::queuedStartFindsPaneTaken()
{
    QFETCH(bool, local);
    QFETCH(bool, askedFirst);
    Listener listener;
    CPlaybackSession queued(&listener), other(&listener);
    const uint64_t early = CPlaybackSession::AskPane();
    const uint64_t late = CPlaybackSession::AskPane();
    const uint64_t queuedAsked = askedFirst ? early : late;
    if (local) {
        CPlaybackSession::TakePaneForLocal(2);
    } else {
        QVERIFY(other.StartByFile(false, PaneTask(m_other), nullptr, askedFirst ? late : early) > 0);
        QCOMPARE(TakePaneReports(), (PaneReports{{8, m_other}}));
    }
    m_socket.plays = 0;
    const int32_t handle = queued.StartByFile(false, PaneTask(m_device), nullptr, queuedAsked);
    if (askedFirst) {
        QCOMPARE(handle, 0);
        QVERIFY(!queued.Running());
        QCOMPARE(m_socket.plays.load(), 0);
        QVERIFY(TakePaneReports().isEmpty());
        if (!local) {
            QVERIFY(CPlayWndTable::GetChannel(2)->IsOpened());
            QVERIFY(other.Stop());
            QCOMPARE(TakePaneReports(), (PaneReports{{9, m_other}}));
        }
    } else {
        QVERIFY(handle > 0);
        QCOMPARE(TakePaneReports(), (PaneReports{{9, m_other}, {8, m_device}}));
        QVERIFY(queued.Stop());
        QCOMPARE(TakePaneReports(), (PaneReports{{9, m_device}}));
        QVERIFY(other.Stop());  // its pane is another's: nothing told
        QVERIFY(TakePaneReports().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestCPlaybackSession)
#include "tst_cplaybacksession.moc"
