// The task and result store: ids handed out under the lock, copies out, changes by key.
#include <QTest>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "crecordfilestore.h"

class TestCRecordFileStore : public QObject
{
    Q_OBJECT
private slots:
    // The store is one object for the whole process. Without this, ids left from the previous test
    // would shift the numbers expected here.
    void init() { CRecordFileStore::GetInstance()->RemoveAllResults(); }
    void resultIdsAreTheLowestFree();
    void concurrentReportsGetDistinctIds();
    void replacedTaskLeavesTheCopyIntact();
};

void TestCRecordFileStore::resultIdsAreTheLowestFree()
{
    CRecordFileStore* store = CRecordFileStore::GetInstance();
    RecordResultEntry e;
    // Unknown ids give -1 for reading and for removing alike.
    QCOMPARE(store->GetResultInfo(0, e), -1);
    QCOMPARE(store->RemoveResult(5), -1);
    e.count = e.count2 = 2;
    // Each added entry with records gets an array of its own, and none is freed here after
    // AddResult.
    e.records = new uint8_t[2 * 196];
    QCOMPARE(store->AddResult(e), 0);
    e.records = new uint8_t[196];
    QCOMPARE(store->AddResult(e), 1);
    QCOMPARE(store->RemoveResult(0), 0);
    e.records = nullptr;
    QCOMPARE(store->AddResult(e), 0);  // the hole is filled first
    // With 0 and 1 taken again, the next free id is 2.
    QCOMPARE(store->AddResult(e), 2);
    RecordResultEntry out;
    QCOMPARE(store->GetResultInfo(1, out), 0);
    QCOMPARE(out.count, 2);
}

void TestCRecordFileStore::concurrentReportsGetDistinctIds()
{
    CRecordFileStore* store = CRecordFileStore::GetInstance();
    constexpr int kThreads = 8, kEach = 50;
    std::vector<std::vector<int32_t>> ids(kThreads);
    // std threads: Qt 6.4's thread joins confuse the race detector.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                RecordResultEntry e;
                e.records = new uint8_t[196];
                // Each thread appends only to its own list, so the store is the only thing they
                // share.
                ids[size_t(t)].push_back(store->AddResult(e));
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<int32_t> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    // A set drops duplicates, so a size of 8 * 50 = 400 means no id was given twice.
    QCOMPARE(int(all.size()), kThreads * kEach);
    // With 400 distinct ids, a highest of 399 also means that none was skipped.
    QCOMPARE(*all.rbegin(), kThreads * kEach - 1);
}

// Adding under a key already in use replaces the task, and readers hold copies rather than
// references into the store.
void TestCRecordFileStore::replacedTaskLeavesTheCopyIntact()
{
    CRecordFileStore* store = CRecordFileStore::GetInstance();
    PlaybackFileTask first;
    first.key = 300;
    first.files.resize(3);
    store->AddPlaybackTask(300, first);
    PlaybackFileTask copy;
    QVERIFY(store->FindPlaybackTask(300, copy));
    PlaybackFileTask second;
    second.key = 300;
    second.files.resize(1);
    store->AddPlaybackTask(300, second);
    QCOMPARE(copy.files.size(), size_t(3));  // a reader's copy outlives the replacement
    // The callback changes the stored task itself, as the next look-up shows; the copy taken
    // earlier would not see it.
    QVERIFY(store->UpdatePlaybackTask(300, [](PlaybackFileTask& t) { ++t.currentFile; }));
    QVERIFY(store->FindPlaybackTask(300, copy));
    QCOMPARE(copy.files.size(), size_t(1));
    QCOMPARE(copy.currentFile, 1);
    // With no task under the key, the update reports false.
    QVERIFY(!store->UpdatePlaybackTask(301, [](PlaybackFileTask&) {}));
}

QTEST_GUILESS_MAIN(TestCRecordFileStore)
#include "tst_crecordfilestore.moc"
