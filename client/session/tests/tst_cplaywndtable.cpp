/*
 * Exercises the process-wide table of decode channels: which window counts it accepts, which
 * indexes yield a channel, whether a channel stays the same object once made, and what concurrent
 * lookups create. All cases work on the one singleton and Qt runs them in declaration order, so
 * they lean on each other. The first needs a table whose count was never set and leaves it at 320
 * windows, which the later ones rely on.
 */
#include <QtTest>

#include <QThread>

#include <set>
#include <thread>
#include <vector>

#include "cdecodechannel.h"
#include "cplaywndtable.h"

class TestCPlayWndTable : public QObject
{
    Q_OBJECT

private slots:
    void windowCountLimit();
    void lookupBounds();
    void secondCountKeepsSnapshotChannel();
    void concurrentLookupCreatesOneChannelPerIndex();
};

void TestCPlayWndTable::windowCountLimit()
{
    CPlayWndTable* table = CPlayWndTable::GetInstance();
    QCOMPARE(table, CPlayWndTable::GetInstance());
    QVERIFY(!table->SetWindowCount(321));
    QCOMPARE(table->WindowCount(), 0);
    // Even the snapshot index has no channel while the count is 0; a refused count must not change
    // that.
    QVERIFY(!CPlayWndTable::GetChannel(SNAPSHOT_CHANNEL_INDEX));
    QVERIFY(table->SetWindowCount(320));
    QCOMPARE(table->WindowCount(), 320);
}

void TestCPlayWndTable::lookupBounds()
{
    CDecodeChannel* snapshot = CPlayWndTable::GetChannel(490);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->GetPort(), 490);
    QCOMPARE(CPlayWndTable::GetChannel(490), snapshot);
    QVERIFY(!CPlayWndTable::GetChannel(320));
    QVERIFY(!CPlayWndTable::GetChannel(-1));
    // With 320 windows the window indexes are 0 to 319, and 490 is accepted apart from them, but
    // its neighbour 489 is not.
    QVERIFY(!CPlayWndTable::GetChannel(489));

    CDecodeChannel* last = CPlayWndTable::GetChannel(319);
    QVERIFY(last);
    QCOMPARE(last->GetPort(), 319);
    QCOMPARE(CPlayWndTable::GetChannel(319), last);
    QVERIFY(last != snapshot);
}

void TestCPlayWndTable::secondCountKeepsSnapshotChannel()
{
    CPlayWndTable* table = CPlayWndTable::GetInstance();
    CDecodeChannel* snapshot = CPlayWndTable::GetChannel(SNAPSHOT_CHANNEL_INDEX);
    CDecodeChannel* first = CPlayWndTable::GetChannel(0);
    // The pointers above were taken at 320 windows; shrinking to 10 and growing back must not
    // replace those channels.
    QVERIFY(table->SetWindowCount(10));
    QVERIFY(!CPlayWndTable::GetChannel(10));
    QVERIFY(table->SetWindowCount(320));
    QCOMPARE(CPlayWndTable::GetChannel(SNAPSHOT_CHANNEL_INDEX), snapshot);
    QCOMPARE(CPlayWndTable::GetChannel(0), first);
}

void TestCPlayWndTable::concurrentLookupCreatesOneChannelPerIndex()
{
    // Indexes 100..199 have not been looked up yet: every thread races to create them.
    constexpr int kThreads = 8;
    std::vector<std::vector<CDecodeChannel*>> seen(kThreads, std::vector<CDecodeChannel*>(100));
    // std::thread: its join is seen by the race detector, QThread's wait is not.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < 100; ++i)
                seen[size_t(t)][size_t(i)] = CPlayWndTable::GetChannel(100 + i);
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<CDecodeChannel*> distinct;
    for (int i = 0; i < 100; ++i) {
        for (int t = 0; t < kThreads; ++t)
            QCOMPARE(seen[size_t(t)][size_t(i)], seen[0][size_t(i)]);
        // Equal pointers alone would also pass if every thread had got null.
        QVERIFY(seen[0][size_t(i)]);
        QCOMPARE(seen[0][size_t(i)]->GetPort(), 100 + i);
        distinct.insert(seen[0][size_t(i)]);
    }
    QCOMPARE(distinct.size(), size_t(100));
}

QTEST_GUILESS_MAIN(TestCPlayWndTable)
#include "tst_cplaywndtable.moc"
