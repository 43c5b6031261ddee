// The record module's disk watch: which record folder it picks, when it stops local
// recording and when it recycles, with free space given by the test.
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <map>
#include <memory>

#include "ceventsink.h"
#include "clientmessage.h"
#include "cmonitormdl.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "diskspace.h"
#include "testmodules.h"

// Runs the record module against a pretend disk: free space comes from m_free, the settings from
// the shared CRecordSettingTable, and most tests use actions that just count their calls. A test
// fills the settings, builds the module, waits for passes of its watch and then compares settings
// and counters. The module works on threads of its own, so m_free and the settings are touched
// under their locks and the counters are atomic.
class TestCRecordMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void picksFolderAndRecycles_data();
    void picksFolderAndRecycles();
    void emptyDiskListStopsOnceAfterDisks();
    void stopWaitsForEveryThread();
    void noRoomIsToldOncePerShortage_data();
    void noRoomIsToldOncePerShortage();
    void planStartWithoutDisksKeepsSettingsFree();

private:
    void SetDisks(const QList<QByteArray>& disks, int reserve, bool cover);
    void Start();

    QMutex m_freeLock;
    std::map<QByteArray, qint64> m_free;  // MiB by record folder
    std::atomic<int> m_stops{0};
    std::atomic<int> m_recording{0};  // what a stop of every recording ends
    std::atomic<int> m_recycles{0};
    std::unique_ptr<CRecordMdl> m_module;
};

void TestCRecordMdl::initTestCase()
{
    CRecordMdl::SetPeriodsForTest(20, 50, 50);
    // Installed once for the whole run, so the lambda keeps the test object rather than anything
    // local to one test. A path absent from m_free gives -1, the same value the rows use for an
    // unreadable folder.
    torvik::SetFreeSpaceSourceForTest([this](const QByteArray& path) -> qint64 {
        QMutexLocker lock(&m_freeLock);
        const auto found = m_free.find(path);
        return found == m_free.end() ? -1 : found->second;
    });
}

// The settings table is one shared instance, so whatever a test leaves in it would reach the next.
// leaveSpace and isCover are not reset here; the tests set them through SetDisks.
void TestCRecordMdl::init()
{
    m_stops = 0;
    m_recording = 0;
    m_recycles = 0;
    {
        QMutexLocker lock(&m_freeLock);
        m_free.clear();
    }
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&settings->Mutex());
    settings->disks.clear();
    settings->ready = false;
    settings->recordFolder.clear();
    settings->plans.clear();
}

void TestCRecordMdl::cleanup()
{
    // Also runs when a failed check has left the test early, so the module does not go on counting
    // into the next test.
    m_module.reset();
}

// All three values change under one lock, so a pass that takes the same lock cannot see new disks
// with the old reserve. The reserve is in MiB, like m_free.
void TestCRecordMdl::SetDisks(const QList<QByteArray>& disks, int reserve, bool cover)
{
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&settings->Mutex());
    settings->disks = disks;
    settings->leaveSpace = reserve;
    settings->isCover = cover;
}

// Building the module is enough to set its watch going, so disks, free space and m_recording must
// be in place before this call if the first pass is to see them.
void TestCRecordMdl::Start()
{
    CRecordMdl::Actions actions;
    actions.stopAllRecord = [this] {
        ++m_stops;
        return m_recording.load();
    };
    actions.recycle = [this] { ++m_recycles; };
    m_module = std::make_unique<CRecordMdl>(nullptr, actions);
}

// Against the reserve of 5000 the values fall into three ranges: 4900 is no room, 5800 is short
// room, which keeps a chosen folder in use but does not start one, and 6100 is enough to start.
void TestCRecordMdl::picksFolderAndRecycles_data()
{
    QTest::addColumn<qint64>("freeC");
    QTest::addColumn<qint64>("freeD");  // -1: only C is a record folder
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("wasReady");  // C/Records was chosen on an earlier pass
    QTest::addColumn<bool>("ready");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<bool>("stops");
    QTest::addColumn<bool>("recycles");

    // Reserve 5000 MiB throughout.
    QTest::newRow("first folder short, second has room") << qint64(3000) << qint64(7000) << true << false << true
                                                         << QByteArray("/d/Records") << false << false;
    QTest::newRow("both with room: the first wins") << qint64(6100) << qint64(9000) << true << false << true
                                                    << QByteArray("/c/Records") << false << false;
    QTest::newRow("short room keeps recording, cover recycles")
        << qint64(5800) << qint64(-1) << true << true << true << QByteArray("/c/Records") << false << true;
    QTest::newRow("short room without cover") << qint64(5800) << qint64(-1) << false << true << true
                                              << QByteArray("/c/Records") << false << false;
    // The same 5800 as above, but with no folder chosen earlier: nothing becomes ready and the
    // folder stays empty, while the recycle still comes to make room.
    QTest::newRow("short room is not enough to start") << qint64(5800) << qint64(-1) << true << false << false
                                                       << QByteArray() << false << true;
    // 4900 is below the reserve, so ready drops and recording stops, yet the name of the chosen
    // folder stays in the settings.
    QTest::newRow("no room stops, cover recycles") << qint64(4900) << qint64(-1) << true << true << false
                                                   << QByteArray("/c/Records") << true << true;
    QTest::newRow("no room stops") << qint64(4900) << qint64(-1) << false << true << false
                                   << QByteArray("/c/Records") << true << false;
    // -1 counts as below the reserve, and the stop comes even though no folder was ready before.
    QTest::newRow("unreadable folders have no room")
        << qint64(-1) << qint64(-1) << false << false << false << QByteArray() << true << false;
}

void TestCRecordMdl::picksFolderAndRecycles()
{
    QFETCH(qint64, freeC);
    QFETCH(qint64, freeD);
    QFETCH(bool, cover);
    QFETCH(bool, wasReady);
    QFETCH(bool, ready);
    QFETCH(QByteArray, folder);
    QFETCH(bool, stops);
    QFETCH(bool, recycles);

    {
        QMutexLocker lock(&m_freeLock);
        // The keys must be spelled as in the disk list, since the source looks up the exact path.
        // "/c" and "/d/" differ in the closing slash on purpose: both must lead to one slash
        // before "Records".
        m_free["/c"] = freeC;
        if (freeD != -1)
            m_free["/d/"] = freeD;
    }
    SetDisks(freeD != -1 ? QList<QByteArray>{"/c", "/d/"} : QList<QByteArray>{"/c"}, 5000, cover);
    if (wasReady) {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->ready = true;
        settings->recordFolder = "/c/Records";
    }
    Start();
    QTRY_VERIFY(m_module->Passes() >= 3);
    // The threads end before the results are read, so no pass can change them between two
    // compares. The lock is taken after this call, because a thread waiting for it could not
    // finish while the stop waits for the thread.
    m_module->stopRecordThread();

    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&settings->Mutex());
    QCOMPARE(settings->ready, ready);
    QCOMPARE(settings->recordFolder, folder);
    // How many stops and recycles there were depends on how many passes ran, so the rows tell only
    // none from some.
    QCOMPARE(m_stops > 0, stops);
    QCOMPARE(m_recycles > 0, recycles);
}

void TestCRecordMdl::emptyDiskListStopsOnceAfterDisks()
{
    SetDisks({}, 0, false);
    Start();
    QTRY_VERIFY(m_module->Passes() >= 3);
    QCOMPARE(m_stops.load(), 0);

    {
        QMutexLocker lock(&m_freeLock);
        m_free["/c"] = 2000;
    }
    SetDisks({"/c"}, 0, false);
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    // The unnamed locker lives until the whole expression is evaluated, so ready is read under the
    // lock, which is free again between two tries. The extra parentheses keep the comma from
    // splitting the macro's arguments.
    QTRY_VERIFY((QMutexLocker(&table->Mutex()), table->ready));

    SetDisks({}, 0, false);
    // A pass may be under way with the old list when the count is read; four more leave passes
    // that saw the list empty, enough for a repeated stop to show in the count below.
    const int passes = m_module->Passes();
    QTRY_VERIFY(m_module->Passes() >= passes + 4);
    QCOMPARE(m_stops.load(), 1);
    QMutexLocker lock(&CRecordSettingTable::GetInstance()->Mutex());
    QVERIFY(!CRecordSettingTable::GetInstance()->ready);
}

void TestCRecordMdl::stopWaitsForEveryThread()
{
    // The plan pass and the disk watch wait long; a recycle is still busy when the stop comes.
    CRecordMdl::SetPeriodsForTest(5000, 5000, 5000);
    {
        QMutexLocker lock(&m_freeLock);
        m_free["/c"] = 800;
    }
    SetDisks({"/c"}, 0, true);
    std::atomic<bool> recycling{false};
    std::atomic<bool> release{false};
    // Start's counting actions return at once; here the recycle has to hang until released, so
    // that the stop meets a busy thread.
    CRecordMdl::Actions actions;
    actions.stopAllRecord = [] { return 0; };
    actions.recycle = [&] {
        recycling = true;
        while (!release)
            QThread::yieldCurrentThread();
        // Cleared as the last step, so finding it false after the stop shows that the stop waited
        // for the action to end.
        recycling = false;
    };
    m_module = std::make_unique<CRecordMdl>(nullptr, actions);
    QTRY_VERIFY(recycling);
    // The test's own thread is held inside stopRecordThread, so another one has to release the
    // recycle, 200 ms later.
    QThread* r = QThread::create([&] {
        QThread::msleep(200);
        release = true;
    });
    r->start();
    QElapsedTimer t;
    t.start();
    m_module->stopRecordThread();
    QVERIFY(!recycling);
    // The limit lies between the 200 ms of the held recycle and the 5000 ms periods: a stop that
    // sat out a period would exceed it.
    QVERIFY2(t.elapsed() < 2000, "the watch's pauses end at the stop");
    // A QThread must have finished before it is deleted, and its lambda uses the local release.
    r->wait();
    delete r;
    // The actions refer to locals of this test, so the module goes before they do instead of
    // waiting for cleanup.
    m_module.reset();
    // initTestCase does not run again, so the later tests need the short periods put back here.
    CRecordMdl::SetPeriodsForTest(20, 50, 50);
}

namespace {
// The event callback is a plain function without access to the test object, so what it collects is
// kept here, behind a lock of its own.
QMutex g_toldLock;
QList<QByteArray> g_told;  // the texts of (7, 0)

// For this event v3 is the length and v4 the address of the text. The bytes are copied, so the
// list does not depend on the sender's buffer.
int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t v3, intptr_t v4, intptr_t, intptr_t, void*)
{
    if (type == 7 && code == 0 && v4) {
        QMutexLocker lock(&g_toldLock);
        g_told.append(QByteArray(reinterpret_cast<const char*>(v4), int(v3)));
    }
    return 0;
}

QList<QByteArray> Told()
{
    QMutexLocker lock(&g_toldLock);
    return g_told;
}
}  // namespace

void TestCRecordMdl::noRoomIsToldOncePerShortage_data()
{
    QTest::addColumn<int>("recording");  // what each stop of every recording ends
    QTest::addColumn<int>("told");       // times told in each shortage
    QTest::newRow("recordings end") << 2 << 1;
    QTest::newRow("nothing was recording") << 0 << 0;
}

void TestCRecordMdl::noRoomIsToldOncePerShortage()
{
    QFETCH(int, recording);
    QFETCH(int, told);
    {
        QMutexLocker lock(&g_toldLock);
        g_told.clear();
    }
    CEventSink::SetCallback(&OnEvent, nullptr);
    // Removes the callback on every way out, including a failed check that returns early.
    const auto unset = qScopeGuard([] { CEventSink::SetCallback(nullptr, nullptr); });
    m_recording = recording;
    {
        QMutexLocker lock(&m_freeLock);
        m_free["/c"] = 4900;
    }
    SetDisks({"/c"}, 5000, false);
    Start();
    // Every pass stops again while the shortage lasts; the operator hears of it once.
    QTRY_VERIFY(m_stops >= 3);
    QCOMPARE(Told().size(), told);
    if (told)
        QCOMPARE(Told().first(), QByteArray(CRecordMdl::kDiskFullText));

    // Room again, then none: a new shortage is told again.
    {
        QMutexLocker lock(&m_freeLock);
        m_free["/c"] = 7000;
    }
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    QTRY_VERIFY((QMutexLocker(&table->Mutex()), table->ready));
    // ready has turned true, so the watch has seen the 7000 and the first shortage is over.
    // Without that wait the drop back to 4900 could pass unnoticed and count as the same shortage.
    const int stops = m_stops;
    {
        QMutexLocker lock(&m_freeLock);
        m_free["/c"] = 4900;
    }
    QTRY_VERIFY(m_stops >= stops + 3);
    // Two shortages: 2 * 1 texts when recordings were ended, 2 * 0 when none were.
    QCOMPARE(Told().size(), 2 * told);
}

void TestCRecordMdl::planStartWithoutDisksKeepsSettingsFree()
{
    // The live-view module answers a plan start without record folders after a
    // pause; the settings stay usable by everyone else meanwhile.
    SetDisks({}, 0, false);
    // Declared before the monitor, which holds its address, and therefore destroyed after it.
    CInboxModule upper(nullptr);
    CMonitorMdl monitor(&upper);
    ModuleMessage start;
    start.w[0] = 159;
    start.w[1] = kKindRequest;
    start.w[10] = 1;
    start.SetText(56, "/c");
    QElapsedTimer t;
    t.start();
    QCOMPARE(monitor.OnRequest(start), 0);
    // Take the settings again and again through the whole pause: they are had while the
    // answer is still to come, not only once it has come.
    bool takenWhileWaiting = false;
    bool answered = false;
    ModuleMessage answer;
    // Bounds the wait: without an answer the loop ends and the check of answered fails.
    QDeadlineTimer deadline(15000);
    while (!answered && !deadline.hasExpired()) {
        {
            QMutexLocker lock(&CRecordSettingTable::GetInstance()->Mutex());
            answered = upper.TakeNextMessage(answer);
            // Set when the lock was had and the inbox was still empty, that is, before the answer
            // came.
            takenWhileWaiting = takenWhileWaiting || !answered;
        }
        // Outside the locked block, so other threads get a chance to take the settings.
        QThread::yieldCurrentThread();
    }
    QVERIFY(answered);
    QCOMPARE(answer.Code(), 159);
    QCOMPARE(answer.Kind(), int(kKindAnswer));
    QCOMPARE(answer.w[3], -1);
    // The lower bound shows that the answer came after the pause and not at once.
    QVERIFY(t.elapsed() >= 900);
    QVERIFY(takenWhileWaiting);
}

QTEST_GUILESS_MAIN(TestCRecordMdl)
#include "tst_crecordmdl.moc"
