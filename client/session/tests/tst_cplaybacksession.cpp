// Playback and download sessions against a recording adapter: the seek arithmetic, the
// speed steps, the progress values and the stall rule, and the download file names.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <vector>

#include "cplaybacksession.h"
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
};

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

private:
    PlaybackFileTask Task(int files) const;
    QTemporaryDir m_home;
    int32_t m_device = 0;
    int32_t m_unsafe = 0;
    RecordingSocket m_socket;
};

void TestCPlaybackSession::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    m_device = livetest::AddDevice("Gate", kVendorOwn, 51);
    m_unsafe = livetest::AddDevice("../up", kVendorOwn, 52);
    QVERIFY(m_device > 0 && m_unsafe > 0);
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

QTEST_GUILESS_MAIN(TestCPlaybackSession)
#include "tst_cplaybacksession.moc"
