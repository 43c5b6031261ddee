// The adapter factory, the stream-handle map, the error translation and the answers
// of the slots the own maker's adapter does not offer yet.
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include "cdhconnect.h"
#include "chkconnect.h"
#include "convifconnect.h"
#include "cordelconnect.h"
#include "isocketinterface.h"

namespace {
// What Collect saw: the number of calls, and the handle and length of the latest one.
struct Delivery
{
    int calls = 0;
    int32_t handle = 0;
    int32_t length = 0;
};

// The user value carries the address of a Delivery, which must outlive its registration. The data
// pointer is not read, so a test may deliver nullptr with a length of 42.
void Collect(int32_t handle, int32_t, const uint8_t*, int32_t length, intptr_t user)
{
    auto* d = reinterpret_cast<Delivery*>(user);
    ++d->calls;
    d->handle = handle;
    d->length = length;
}

// Serves only as an address that a failed Lookup must leave in place.
void Other(int32_t, int32_t, const uint8_t*, int32_t, intptr_t) {}

// Each block as its kind and bytes, in the order they came.
void Record(int32_t, int32_t kind, const uint8_t* data, int32_t length, intptr_t user)
{
    reinterpret_cast<QStringList*>(user)->append(
        QStringLiteral("%1:%2").arg(kind).arg(QString::fromLatin1(reinterpret_cast<const char*>(data), length)));
}

// Starts at 1 so that the awaited -1 can only come from the callback. Atomic, so the callback may
// run on another thread while the test polls.
std::atomic<int> g_searchCount{1};
void OnSearch(int32_t, RecordFileInfo*, int32_t count, intptr_t) { g_searchCount = count; }
}  // namespace

// The adapters come from a factory that hands the same object to each caller, so the cases share
// them. A case that releases one must not use its old pointer afterwards.
class TestISocketInterface : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void translate_data();
    void translate();
    void unknownVendorsHaveNoAdapter_data();
    void unknownVendorsHaveNoAdapter();
    void ownAdapterIsSharedAndRenewedAfterRelease();
    void streamMap();
    void streamMapKeepsTheBlocksOfAStart();
    void slotsNotOffered();
    void otherMakersAdapters_data();
    void otherMakersAdapters();

private:
    // Lives as long as the test object, so the directory is still there when cleanupTestCase
    // releases the adapter.
    QTemporaryDir m_home;
};

void TestISocketInterface::initTestCase()
{
    // Runs before the other cases, so the variable is set before any of them asks for an adapter.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
}

void TestISocketInterface::cleanupTestCase()
{
    ReleaseSocketInterFace(0, kVendorOwn);
}

void TestISocketInterface::translate_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("result");
    // The lowest int, so adding a small code cannot overflow: dahua + 1 is -2147483647. The row
    // {3, 1, 0} shows that the bare code without this base is not translated.
    const int dahua = int(0x80000000u);
    // Several codes may share one result, and a code without a translation gives 0. Zero itself
    // depends on the vendor: 1 for vendors 0 and 3, but 0 for vendors 1, 2 and 5.
    const struct { int vendor, code, result; } rows[] = {
        {0, 0, 1}, {0, 5, 1}, {0, -10000, -25}, {0, -10001, -11}, {0, -10002, -1}, {0, -10005, -4},
        {0, -10007, -2}, {0, -11000, -25}, {0, -11001, -25}, {0, -11200, -10}, {0, -11202, -10},
        {0, -11201, -21}, {0, -11300, -15}, {0, -11301, -7}, {0, -11314, -7}, {0, -11315, -7},
        {0, -11302, -8}, {0, -11303, -27}, {0, -11304, -28}, {0, -11307, -3}, {0, -11400, -100},
        {0, -11401, -100}, {0, -11404, -40}, {0, -11405, -41}, {0, -11613, -4}, {0, -11700, -42},
        {0, -10003, 0}, {0, -1, 0},
        {2, 1, -7}, {2, 2, -15}, {2, 3, -11}, {2, 7, -5}, {2, 14, -4}, {2, 17, -1}, {2, 47, -8}, {2, 0, 0},
        {2, 4, 0},
        {3, 0, 1}, {3, dahua + 1, 1}, {3, dahua + 3, -25}, {3, dahua + 79, -25}, {3, dahua + 4, -1},
        {3, dahua + 7, -1}, {3, dahua + 5, -10}, {3, dahua + 8, -11}, {3, dahua + 29, -11},
        {3, dahua + 25, -15}, {3, dahua + 148, -15}, {3, dahua + 379, -15}, {3, dahua + 100, -7},
        {3, dahua + 150, -7}, {3, dahua + 151, -7}, {3, dahua + 101, -8}, {3, dahua + 147, -8},
        {3, dahua + 104, -27}, {3, dahua + 105, -28}, {3, dahua + 107, -3}, {3, dahua + 108, -3},
        {3, -1, 0}, {3, dahua + 6, 0}, {3, 1, 0},
        {1, 0, 0}, {1, -11301, 0}, {5, 0, 0}, {5, 1, 0},
    };
    for (const auto& r : rows)
        QTest::addRow("vendor %d code %d", r.vendor, r.code) << r.vendor << r.code << r.result;
}

void TestISocketInterface::translate()
{
    QFETCH(int, vendor);
    QFETCH(int, code);
    QFETCH(int, result);
    // The code comes first here, though the columns start with the vendor. Both are int, so a swap
    // would still compile.
    QCOMPARE(TranslateDeviceError(code, vendor), result);
}

void TestISocketInterface::unknownVendorsHaveNoAdapter_data()
{
    QTest::addColumn<int>("vendor");
    for (int v : {4, 5, 6, 7, 99, -1})
        QTest::addRow("%d", v) << v;
}

void TestISocketInterface::unknownVendorsHaveNoAdapter()
{
    QFETCH(int, vendor);
    QVERIFY(!GetSocketInterFace(0, vendor));
}

void TestISocketInterface::ownAdapterIsSharedAndRenewedAfterRelease()
{
    // Threads asking first at the same time still get one adapter.
    std::vector<ISocketInterFace*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that no longer grows, so no lock is needed.
    // The index is captured by value because the loop changes it while threads run.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetSocketInterFace(2, kVendorOwn); });
    // Joined before the first check: a failing QVERIFY returns at once, and destroying a joinable
    // std::thread ends the program.
    for (auto& t : threads)
        t.join();
    // Eight null pointers would also compare equal, so null is ruled out first.
    QVERIFY(seen[0]);
    for (ISocketInterFace* s : seen)
        QCOMPARE(s, seen[0]);
    QVERIFY(dynamic_cast<COrdelConnect*>(seen[0]));

    ReleaseSocketInterFace(0, kVendorOwn);
    // Not compared with the released pointer, since a new object may get the same address.
    ISocketInterFace* renewed = GetSocketInterFace(0, kVendorOwn);
    QVERIFY(renewed);
    // The first argument does not choose the adapter: 7 gives the same one as 0.
    QCOMPARE(GetSocketInterFace(7, kVendorOwn), renewed);
}

void TestISocketInterface::streamMap()
{
    StreamHandleMap map;
    Delivery first, second;
    QCOMPARE(map.Register(5, &Collect, reinterpret_cast<intptr_t>(&first)), 0);
    // Registering a handle again replaces its callback and user value, so only the second Delivery
    // is called below.
    QCOMPARE(map.Register(5, &Collect, reinterpret_cast<intptr_t>(&second)), 0);
    map.Deliver(5, 0, nullptr, 42);
    QCOMPARE(first.calls, 0);
    QCOMPARE(second.calls, 1);
    QCOMPARE(second.handle, 5);
    QCOMPARE(second.length, 42);

    StreamHandleMap::DataCallback cb = &Other;
    intptr_t user = 77;
    // An unknown handle gives -1 and leaves both outputs as they were.
    QCOMPARE(map.Lookup(6, &cb, &user), -1);
    QVERIFY(cb == &Other);
    QCOMPARE(user, intptr_t(77));

    // Neither a callback without user value nor a user value without callback is called.
    QCOMPARE(map.Register(7, &Collect, 0), 0);
    // Collect would write through address 0 here, so a call would crash the test instead of
    // failing a check.
    map.Deliver(7, 0, nullptr, 1);
    QCOMPARE(map.Register(8, nullptr, reinterpret_cast<intptr_t>(&first)), 0);
    map.Deliver(8, 0, nullptr, 1);
    QCOMPARE(first.calls, 0);

    QCOMPARE(map.Unregister(5), 0);
    // The first call removed the entry, so the second finds none and says so with -1.
    QCOMPARE(map.Unregister(5), -1);
    map.Deliver(5, 0, nullptr, 1);
    QCOMPARE(second.calls, 1);
}

void TestISocketInterface::streamMapKeepsTheBlocksOfAStart()
{
    StreamHandleMap map;
    QStringList seen;
    const auto user = reinterpret_cast<intptr_t>(&seen);
    // The length leaves out the terminating zero, so Record sees exactly the text: kind 1 with
    // "key" becomes "1:key".
    auto deliver = [&](int32_t handle, int32_t kind, const char* text) {
        map.Deliver(handle, kind, reinterpret_cast<const uint8_t*>(text), int32_t(qstrlen(text)));
    };
    // A block of no start is dropped.
    deliver(3, 1, "stray");
    // The library's thread delivers before the start has registered its handle.
    map.BeginStart();
    deliver(3, 1, "key");
    deliver(3, 2, "next");
    map.Register(3, &Record, user);
    map.EndStart();
    // Neither Register nor EndStart calls the callback. The kept blocks wait for the next Deliver
    // of the handle, which hands them over first and then its own.
    QVERIFY(seen.isEmpty());
    deliver(3, 2, "third");
    QCOMPARE(seen, QStringList({"1:key", "2:next", "2:third"}));

    // A start that failed keeps nothing for a later stream of the same number.
    seen.clear();
    map.BeginStart();
    deliver(4, 1, "failed");
    // The start ends with handle 4 unregistered, which drops "failed". The later Register
    // therefore begins with nothing kept.
    map.EndStart();
    map.Register(4, &Record, user);
    deliver(4, 1, "own");
    QCOMPARE(seen, QStringList({"1:own"}));

    // A stream stopped while another start is under way: what still comes for its
    // number is not kept for the start, which may get that number.
    seen.clear();
    QStringList stopped;
    map.Register(6, &Record, reinterpret_cast<intptr_t>(&stopped));
    map.BeginStart();
    // Unregistering during a start bars the number from being kept until that start ends, so
    // "stopped" reaches neither the old list nor the new one.
    map.Unregister(6);
    deliver(6, 1, "stopped");
    map.Register(6, &Record, user);
    map.EndStart();
    deliver(6, 1, "started");
    QCOMPARE(seen, QStringList({"1:started"}));
    QVERIFY(stopped.isEmpty());
    // Once the start is over, the next keeps its blocks again.
    seen.clear();
    // No start is under way here, so this removal does not bar the number from the start that
    // follows.
    map.Unregister(6);
    map.BeginStart();
    deliver(6, 1, "next");
    map.Register(6, &Record, user);
    map.EndStart();
    deliver(6, 2, "after");
    QCOMPARE(seen, QStringList({"1:next", "2:after"}));
}

void TestISocketInterface::slotsNotOffered()
{
    ISocketInterFace* own = GetSocketInterFace(0, kVendorOwn);
    QVERIFY(own);
    // Record slots of a login the library does not know fail there.
    QCOMPARE(own->DownLoadByTime(1, 0, 0, 10, nullptr, "/tmp", nullptr, 0, 0), 0);
    QVERIFY(!own->FastPlayBack(1, 0, 2));
    QVERIFY(!own->SlowPlayBack(1, 0, 2));
    int32_t count = 3;
    QVERIFY(!own->SearchDeviceV2(nullptr, 0, &count, 100, 0));
    QVERIFY(!own->Reserved7(1, 2, 3, 4, 5, 6, 7));
    // Failure looks different from slot to slot: this one returns kResultNotSupported, while the
    // playback below returns 0 in place of a handle.
    QCOMPARE(own->ModifyDeviceIP(nullptr), kResultNotSupported);
    QCOMPARE(own->PlayBackByTime(1, 0, 0, 10, nullptr, nullptr, 0, 0), 0);
    // A search that cannot run still tells its caller, who would wait for the callback.
    RecordQuery query;
    // No case logs in, so this handle belongs to no session and the search cannot run.
    query.LoginHandle = 3;
    QCOMPARE(own->SearchRecordFile(query, &OnSearch, 1), 0);
    // Polls, as the callback need not have come by the time the call returns. A count of -1 tells
    // failure from a search that found nothing.
    QTRY_COMPARE(g_searchCount.load(), -1);
    // A bad handle reaches the library and fails there.
    QVERIFY(!own->DisconnectDevice(12345));
    QVERIFY(!own->DisconnectChanel(12345, 0, 0));
}

void TestISocketInterface::otherMakersAdapters_data()
{
    QTest::addColumn<int>("vendor");
    // The casts keep the cells of type int, which the column and the QFETCH both name.
    QTest::newRow("ONVIF") << int(kVendorOnvif);
    QTest::newRow("Hikvision") << int(kVendorHik);
    QTest::newRow("Dahua") << int(kVendorDahua);
}

void TestISocketInterface::otherMakersAdapters()
{
    QFETCH(int, vendor);
    ISocketInterFace* adapter = GetSocketInterFace(0, vendor);
    QVERIFY(adapter);
    QCOMPARE(GetSocketInterFace(5, vendor), adapter);
    // The default branch stands for the third row, so a vendor added to the data needs its own
    // case here.
    switch (vendor) {
    case kVendorOnvif: QVERIFY(dynamic_cast<COnvifConnect*>(adapter)); break;
    case kVendorHik: QVERIFY(dynamic_cast<CHKConnect*>(adapter)); break;
    default: QVERIFY(dynamic_cast<CDHConnect*>(adapter)); break;
    }
    // What none of them offers, and the base's answers they keep.
    int32_t returned = 0;
    QCOMPARE(adapter->GetDeviceConfig(1, 0, 1, 0, nullptr, 0, &returned, false), kResultNotSupported);
    QCOMPARE(adapter->SetDeviceConfig(1, 0, 1, 0, nullptr, 0, false), kResultNotSupported);
    QCOMPARE(adapter->StartTalk(1, 0, nullptr, 0), kResultNotSupported);
    QVERIFY(!adapter->StopTalk(1, 0));
    QCOMPARE(adapter->SearchDeviceLog(1, nullptr, nullptr, 0, 0), kResultNotSupported);
    // These adapters answer kResultNotSupported for a playback and -1 for a download, where the
    // own maker's adapter returns 0 for both.
    QCOMPARE(adapter->PlayBackByTime(1, 0, 0, 10, nullptr, nullptr, 0, 0), kResultNotSupported);
    QCOMPARE(adapter->DownLoadByTime(1, 0, 0, 10, nullptr, "/tmp", nullptr, 0, 0), -1);
    QVERIFY(!adapter->FastPlayBack(1, 0, 1));
    QVERIFY(!adapter->SlowPlayBack(1, 0, 1));
    int32_t count = 2;
    QVERIFY(!adapter->SearchDeviceV2(nullptr, 2, &count, 10, 0));
    QVERIFY(!adapter->Reserved7(1, 2, 3, 4, 5, 6, 7));
    // The one answer that differs between the rows: the ONVIF adapter returns 0 for a null
    // request, the other two kResultNotSupported.
    QCOMPARE(adapter->ModifyDeviceIP(nullptr), vendor == kVendorOnvif ? 0 : kResultNotSupported);
}

// Creates a QCoreApplication, so events are handled while QTRY_COMPARE waits, without needing a
// display.
QTEST_GUILESS_MAIN(TestISocketInterface)
#include "tst_isocketinterface.moc"
