// The device pool on its own: idle workers end and are joined, a strand keeps its
// order across a worker's end, and a pool bounded by its keys gives each ready key a
// worker while every other worker is held.
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "cdevicestrands.h"

namespace {

// Tasks wait here until let go, as a silent device's call does.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock lock(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    int Waiting()
    {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }
    void Open()
    {
        {
            std::lock_guard lock(m_lock);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_open = false;
};

// A thread-local whose destructor waits for a lock, as the store's connections of a
// thread do at its end: here until the test lets go, giving up after a bound rather
// than hang the test.
std::mutex g_endLock;
std::condition_variable g_endChanged;
bool g_endReached = false;
bool g_endLetGo = false;
bool g_endTimedOut = false;

struct TakesLockAtThreadEnd
{
    ~TakesLockAtThreadEnd()
    {
        std::unique_lock lock(g_endLock);
        g_endReached = true;
        g_endChanged.notify_all();
        if (!g_endChanged.wait_for(lock, std::chrono::seconds(10), [] { return g_endLetGo; }))
            g_endTimedOut = true;
    }
};

bool EndState(const bool& flag)
{
    std::lock_guard lock(g_endLock);
    return flag;
}

}  // namespace

class TestCDeviceStrands : public QObject
{
    Q_OBJECT
private slots:
    void idleWorkersEndAndComeBack();
    void everyHeldKeyLeavesOthersAWorker();
    void postDoesNotWaitForAnEndingWorker();
    void aTaskWithoutAWorkerIsNotLost_data();
    void aTaskWithoutAWorkerIsNotLost();
};

// Workers with nothing to do end; a later task starts one again and a strand's tasks
// still run in the order posted.
void TestCDeviceStrands::idleWorkersEndAndComeBack()
{
    CDeviceStrands strands(8, 30);
    std::mutex lock;
    std::vector<int> ran;
    auto post = [&](int32_t key, int value) {
        strands.Post(key, [&, value] {
            std::lock_guard l(lock);
            ran.push_back(value);
        });
    };
    for (int round = 0; round < 3; ++round) {
        for (int key = 1; key <= 4; ++key)
            post(key, round * 10 + key);
        QVERIFY(strands.WaitIdle(10000));
        QTRY_COMPARE(strands.Workers(), 0);
    }
    QCOMPARE(ran.size(), size_t(12));
    for (int key = 1; key <= 4; ++key) {
        std::vector<int> own;
        for (int value : ran)
            if (value % 10 == key)
                own.push_back(value);
        QCOMPARE(own, (std::vector<int>{key, 10 + key, 20 + key}));
    }
    strands.Shutdown();
    QCOMPARE(strands.Workers(), 0);
}

// With a bound as large as the keys, every key but one held leaves the last key its
// own worker at once; the held ones end when let go and Shutdown joins every worker.
void TestCDeviceStrands::everyHeldKeyLeavesOthersAWorker()
{
    constexpr int kKeys = 64;
    CDeviceStrands strands(kKeys, 20);
    Gate gate;
    for (int32_t key = 1; key < kKeys; ++key)
        strands.Post(key, [&] { gate.Wait(); });
    QTRY_COMPARE(gate.Waiting(), kKeys - 1);
    std::atomic<bool> served{false};
    strands.Post(kKeys, [&] { served = true; });
    QTRY_VERIFY(served.load());
    QCOMPARE(strands.Running(), kKeys - 1);
    gate.Open();
    QVERIFY(strands.WaitRunning(10000));
    QTRY_COMPARE(strands.Workers(), 0);
}

// A caller that holds what an ending worker's thread-locals wait for posts without
// waiting for that worker's end; Shutdown still joins it.
void TestCDeviceStrands::postDoesNotWaitForAnEndingWorker()
{
    CDeviceStrands strands(4, 20);
    strands.Post(1, [] {
        static thread_local TakesLockAtThreadEnd onEnd;
        (void)onEnd;
    });
    QTRY_VERIFY(EndState(g_endReached));
    std::atomic<bool> served{false};
    strands.Post(2, [&] { served = true; });
    {
        std::lock_guard lock(g_endLock);
        g_endLetGo = true;
    }
    g_endChanged.notify_all();
    QTRY_VERIFY(served.load());
    QVERIFY(!EndState(g_endTimedOut));
    strands.Shutdown();
    QCOMPARE(strands.Workers(), 0);
}

void TestCDeviceStrands::aTaskWithoutAWorkerIsNotLost_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("the next post") << "post";
    QTest::newRow("a kick, as a module's timer gives") << "kick";
    QTest::newRow("the stop drops it") << "stop";
}

// The one worker a task needs cannot start (out of threads) and no other exists: the
// task waits, and runs once a worker can start, or is dropped at the stop, which does
// not wait for it.
void TestCDeviceStrands::aTaskWithoutAWorkerIsNotLost()
{
    QFETCH(QString, then);
    CDeviceStrands strands(4, 20);
    std::atomic<bool> ran{false}, dropped{false}, other{false};
    CDeviceStrands::FailThreadStartsForTest(1);
    strands.Post(1, [&] { ran = true; }, [&] { dropped = true; });
    CDeviceStrands::FailThreadStartsForTest(0);
    QCOMPARE(strands.Workers(), 0);
    QVERIFY(!ran.load());
    if (then == "post") {
        strands.Post(2, [&] { other = true; });
        QTRY_VERIFY(ran.load() && other.load());
    } else if (then == "kick") {
        strands.Kick();
        QTRY_VERIFY(ran.load());
    } else {
        strands.Stop();
        QVERIFY(dropped.load());
        QVERIFY(strands.WaitIdle(0));
    }
    strands.Shutdown();
    QCOMPARE(ran.load(), then != "stop");
    QCOMPARE(dropped.load(), then == "stop");
    QCOMPARE(strands.Workers(), 0);
}

QTEST_GUILESS_MAIN(TestCDeviceStrands)
#include "tst_cdevicestrands.moc"
