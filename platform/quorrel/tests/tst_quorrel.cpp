// The configuration library with callbacks of the test's own: which device command
// each call becomes, how callback results come back, and the instance rules.
#include "deviceconfigtypes.h"
#include "quorrel.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace DeviceConfig;

namespace {

// One callback run as the tests see it. OnGet and OnSet append these in the order they run, so a
// test can check both how many device commands a library call caused and what each one carried.
// For a get, bytes stays empty.
struct SCall {
    bool set = false;
    int32_t command = 0;
    int32_t channel = 0;
    int32_t size = 0;
    QByteArray bytes;  // a save's record
};

// Handed to the library as the user pointer, so both callbacks reach it without globals. The flags
// and counters are atomic because worker threads and the test thread use them at the same time.
// The calls list has no lock and relies on the library letting one callback of an instance run at
// a time.
struct SRig {
    QList<SCall> calls;
    int32_t result = 1;
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<bool> holdOpen{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

// Answers a get by filling the whole buffer and reporting all of it as returned. It counts itself
// in and out through inside, and can be held in the middle by holdOpen, which lets a test keep a
// library call in progress for as long as it needs.
int32_t OnGet(int32_t command, int32_t channel, char* buffer, int32_t size, void* user, int32_t* returned)
{
    auto* rig = static_cast<SRig*>(user);
    const int now = ++rig->inside;
    rig->mostInside = std::max(rig->mostInside.load(), now);
    rig->entered = true;
    // holdOpen is false by default, so this loop is passed at once except in
    // uninitWaitsForCallInProgress. entered is set before it, otherwise that test could not tell
    // that the callback has been reached.
    while (rig->holdOpen)
        std::this_thread::yield();
    // Writes all size bytes, so the record a test passes in must be at least as large as the size
    // the library asks for.
    memset(buffer, 0x5a, static_cast<size_t>(size));
    *returned = size;
    rig->calls.append({false, command, channel, size, {}});
    --rig->inside;
    rig->left = true;
    return rig->result;
}

// Records a save with its own copy of the bytes, so the entry does not depend on the buffer after
// the callback returns. It leaves inside, entered and holdOpen alone; the threading tests
// therefore go through a get.
int32_t OnSet(int32_t command, int32_t channel, const char* buffer, int32_t size, void* user, int32_t)
{
    auto* rig = static_cast<SRig*>(user);
    rig->calls.append({true, command, channel, size, QByteArray(buffer, size)});
    return rig->result;
}

constexpr int32_t kId = 42;

// One library call and the single device command expected from it. The lambdas in kCases capture
// nothing, which is what lets them convert to the plain function pointer held here.
struct SCase {
    const char* name;
    int32_t (*call)(void* record);
    bool set;
    uint32_t command;
    int32_t channel;
    int32_t size;
};

// Shared by the table rows and the single-threaded tests. Its 4,194,304 bytes exceed the largest
// record in kCases, 3,915,212; a larger record added there needs a larger buffer here. Contents
// carry over from one test to the next, so nothing may depend on them.
std::vector<unsigned char> g_record(4 * 1024 * 1024);

// The channel column is -1 where the call names no channel. For the service calls it carries the
// kind instead, and the kind also decides the size: 22 gives 264 bytes, 1001 gives 324. For alarm
// inputs the first argument picks the command: 0 the local one, 1 the network one. Deleting
// "guest" still sends 32 bytes, so the size does not follow the name's length.
const SCase kCases[] = {
    {"ability", [](void* r) { return Quorrel_GetSystemFunction(r, kId); }, false, kCmdAbility, -1, 150},
    {"version", [](void* r) { return Quorrel_GetSystemVirsionInfo(r, kId); }, false, kCmdVersion, -1, 636},
    {"net common save", [](void* r) { return Quorrel_SaveNetCommonConfigInfo(r, kId); }, true, kCmdNetCommon, -1, 2980},
    {"disk control", [](void* r) { return Quorrel_SetDiskCtlInfo(r, kId); }, true, kCmdDiskControl, -1, 10408},
    {"display", [](void* r) { return Quorrel_GetDisplayConfigInfo(r, kId); }, false, kCmdDisplay, -1, kDisplaySize},
    {"encode of channel 3", [](void* r) { return Quorrel_GetEncodeConfigInfo(r, 3, kId); }, false, kCmdEncode, 3, 3915212},
    {"encode save", [](void* r) { return Quorrel_SaveEncodeConfigInfo(r, kId); }, true, kCmdEncode, -1, 3915212},
    {"motion of channel 2", [](void* r) { return Quorrel_SaveMotionAlarmConfigInfo(r, 2, kId); }, true, kCmdMotion, 2, 2720},
    {"alarm in, local", [](void* r) { return Quorrel_GetAlarmInConfigInfo(r, 0, 1, kId); }, false, kCmdAlarmIn, 1, 166432},
    {"alarm in, network", [](void* r) { return Quorrel_GetAlarmInConfigInfo(r, 1, 5, kId); }, false, kCmdAlarmInNetwork, 5, 166432},
    {"service kind 22", [](void* r) { return Quorrel_GetNetServiceConfigInfo(static_cast<unsigned char*>(r), 22, kId); }, false, kCmdNetService, 22, 264},
    {"service kind -1004", [](void* r) { return Quorrel_SaveNetServiceConfigInfo(static_cast<unsigned char*>(r), -1004, kId); }, true, kCmdNetService, -1004, 2104},
    {"service kind 1001", [](void* r) { return Quorrel_GetNetServiceConfigInfo(static_cast<unsigned char*>(r), 1001, kId); }, false, kCmdNetService, 1001, 324},
    {"uart save", [](void* r) { return Quorrel_SaveUartConfigInfo(r, kId); }, true, kCmdUart, -1, 3256},
    {"auto maintenance save", [](void* r) { return Quorrel_SaveAutoMaintainConfigInfo(r, kId); }, true, kCmdAutoMaintain, -1, 96},
    {"upgrade info", [](void* r) { return Quorrel_GetUpgradeConfigInfo(r, kId); }, false, kCmdUpgradeInfo, -1, 2988},
    {"local device list", [](void* r) { return Quorrel_SearchLocalDeviceList(r, -1, kId); }, false, kCmdLocalDeviceSearch, -1, 72000},
    {"own protocol list", [](void* r) { return Quorrel_SearchDeviceList(r, 129, kId); }, false, kCmdProtocolSearchOwn, -1, 102404},
    {"all protocols list", [](void* r) { return Quorrel_SearchDeviceList(r, 0x10000, kId); }, false, kCmdSearchAll, -1, 102404},
    {"channel names", [](void* r) { return Quorrel_GetChannelName(r, kId); }, false, kCmdChannelName, -1, 4096},
    {"delete user", [](void*) { return Quorrel_DeleteUserInfo("guest", kId); }, true, kCmdDeleteUser, -1, 32},
    {"modify password", [](void*) { return Quorrel_ModifyPassword(Quorrel_ModifyPsw{}, kId); }, true, kCmdModifyPassword, -1, 96},
};

}  // namespace

// Qt Test finds the private slots by name: init and cleanup run around every data row, and a slot
// ending in _data supplies the rows for the slot it is named after.
class TstQuorrel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void callBecomesOneDeviceCommand_data();
    void callBecomesOneDeviceCommand();
    void callbackResults_data();
    void callbackResults();
    void refusedBeforeAnyDeviceCommand_data();
    void refusedBeforeAnyDeviceCommand();
    void instances();
    void callsIntoOneInstanceAreSerialised();
    void uninitWaitsForCallInProgress();
    void bitRatesFollowTheStream();

private:
    // The library is given this address at each init, so the rig has to outlive the instance. It
    // is one object for the whole run, which is why init resets it.
    SRig m_rig;
};

// Starts each row with an empty call list, a succeeding callback and a fresh instance. The hold
// flags are not reset here; the test that uses them sets them itself and leaves holdOpen false.
void TstQuorrel::init()
{
    m_rig.calls.clear();
    m_rig.result = 1;
    m_rig.mostInside = 0;
    QVERIFY(Quorrel_init(OnGet, OnSet, &m_rig, kId));
}

void TstQuorrel::cleanup()
{
    // The result is ignored because a test may already have removed the instance. Without this
    // call the next init would be refused, as the id would still be taken.
    Quorrel_UnInit(kId);
}

void TstQuorrel::callBecomesOneDeviceCommand_data()
{
    QTest::addColumn<int>("index");
    // The column carries an index, since a column of SCase would need a registered metatype.
    for (int i = 0; i < int(std::size(kCases)); ++i)
        QTest::newRow(kCases[i].name) << i;
}

void TstQuorrel::callBecomesOneDeviceCommand()
{
    QFETCH(int, index);
    const SCase& c = kCases[index];
    QCOMPARE(c.call(g_record.data()), int32_t(QUORREL_OK));
    // Has to come before the element checks: a failed QCOMPARE leaves the function, so calls[0] is
    // not read from an empty list.
    QCOMPARE(m_rig.calls.size(), 1);
    QCOMPARE(m_rig.calls[0].set, c.set);
    QCOMPARE(m_rig.calls[0].command, int32_t(c.command));
    QCOMPARE(m_rig.calls[0].channel, c.channel);
    QCOMPARE(m_rig.calls[0].size, c.size);
}

// Zero means no route for both directions, and positive values, whether 7 or 0x7fffffff, become
// QUORREL_OK. For saves, -1, -2 and -3 are translated to the library's own codes, while device
// codes such as -11400 come back unchanged.
void TstQuorrel::callbackResults_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("callback");
    QTest::addColumn<int>("result");
    QTest::newRow("get answered") << false << 7 << int(QUORREL_OK);
    QTest::newRow("get without a way to the device") << false << 0 << int(QUORREL_ERR_NO_ROUTE);
    QTest::newRow("get refused by the device") << false << -11301 << -11301;
    QTest::newRow("save done") << true << 0x7fffffff << int(QUORREL_OK);
    QTest::newRow("save without instance") << true << -1 << int(QUORREL_ERR_NOT_INIT);
    QTest::newRow("save for an unknown device") << true << -2 << int(QUORREL_ERR_NO_DEVICE);
    QTest::newRow("save while logged out") << true << -3 << int(QUORREL_ERR_OFFLINE);
    QTest::newRow("save without adapter") << true << 0 << int(QUORREL_ERR_NO_ROUTE);
    QTest::newRow("save refused by the device") << true << -11400 << -11400;
}

void TstQuorrel::callbackResults()
{
    QFETCH(bool, set);
    QFETCH(int, callback);
    QFETCH(int, result);
    m_rig.result = callback;
    const int32_t got = set ? Quorrel_SaveGeneralConfigInfo(g_record.data(), kId)
                            : Quorrel_GetGeneralConfigInfo(g_record.data(), kId);
    QCOMPARE(got, result);
}

void TstQuorrel::refusedBeforeAnyDeviceCommand_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("result");
    QTest::newRow("null record") << 0 << int(QUORREL_ERR_PARAM);
    QTest::newRow("unknown instance") << 1 << int(QUORREL_ERR_NOT_INIT);
    QTest::newRow("unknown service kind") << 2 << int(QUORREL_ERR_PARAM);
    QTest::newRow("alarm source kind 2") << 3 << int(QUORREL_ERR_PARAM);
    QTest::newRow("unknown search protocol") << 4 << int(QUORREL_ERR_PARAM);
    QTest::newRow("user name of 32 bytes") << 5 << int(QUORREL_ERR_PARAM);
    QTest::newRow("null group name") << 6 << int(QUORREL_ERR_PARAM);
}

// The index picks one bad call from the switch. Besides the error code, the empty call list shows
// that the arguments were rejected before either callback ran.
void TstQuorrel::refusedBeforeAnyDeviceCommand()
{
    QFETCH(int, index);
    QFETCH(int, result);
    void* r = g_record.data();
    // With its terminating zero this name takes 33 bytes, one more than the 32-byte record that
    // deleting a user sends.
    const QByteArray longName(32, 'u');
    int32_t got = 0;
    switch (index) {
    case 0: got = Quorrel_GetPTZConfigInfo(nullptr, kId); break;
    case 1: got = Quorrel_GetPTZConfigInfo(r, kId + 1); break;
    case 2: got = Quorrel_GetNetServiceConfigInfo(static_cast<unsigned char*>(r), 7, kId); break;
    case 3: got = Quorrel_SaveAlarmInConfigInfo(r, 2, 0, kId); break;
    // Close to the valid value 129 in kCases, so the check cannot be a mere range test that starts
    // at 128.
    case 4: got = Quorrel_SearchDeviceList(r, 128, kId); break;
    case 5: got = Quorrel_DeleteUserInfo(longName.constData(), kId); break;
    case 6: got = Quorrel_DeleteGroupInfo(nullptr, kId); break;
    }
    QCOMPARE(got, result);
    QVERIFY(m_rig.calls.isEmpty());
}

void TstQuorrel::instances()
{
    SRig other;
    QVERIFY(!Quorrel_init(OnGet, OnSet, &other, kId));  // the first instance stays
    // Shows that the refused init did not swap the user pointer: the command still lands in m_rig
    // and other stays empty.
    QCOMPARE(Quorrel_GetGeneralConfigInfo(g_record.data(), kId), int32_t(QUORREL_OK));
    QCOMPARE(m_rig.calls.size(), 1);
    QVERIFY(other.calls.isEmpty());

    QVERIFY(Quorrel_UnInit(kId));
    QVERIFY(!Quorrel_UnInit(kId));
    QCOMPARE(Quorrel_GetGeneralConfigInfo(g_record.data(), kId), int32_t(QUORREL_ERR_NOT_INIT));
    // Once removed, the id can be taken again, and commands then go to the new user pointer.
    QVERIFY(Quorrel_init(OnGet, OnSet, &other, kId));
    QCOMPARE(Quorrel_GetGeneralConfigInfo(g_record.data(), kId), int32_t(QUORREL_OK));
    QCOMPARE(other.calls.size(), 1);
}

void TstQuorrel::callsIntoOneInstanceAreSerialised()
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            // Each thread needs a record of its own, because OnGet writes into it.
            std::vector<unsigned char> record(8812);
            for (int i = 0; i < 200; ++i)
                Quorrel_GetGeneralConfigInfo(record.data(), kId);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // 4 threads of 200 calls make 800. The list is read only after the joins, when no callback can
    // still be appending.
    QCOMPARE(m_rig.calls.size(), 800);
    QCOMPARE(m_rig.mostInside.load(), 1);
}

void TstQuorrel::uninitWaitsForCallInProgress()
{
    // Set before the caller starts, so the callback cannot slip through the loop before the test
    // is ready.
    m_rig.holdOpen = true;
    m_rig.entered = false;
    m_rig.left = false;
    std::thread caller([] {
        std::vector<unsigned char> record(8812);
        Quorrel_GetGeneralConfigInfo(record.data(), kId);
    });
    // The closer may start only once the callback is known to be running; otherwise UnInit could
    // win and the get would find no instance.
    QTRY_VERIFY(m_rig.entered.load());
    std::atomic<bool> uninitDone{false};
    bool leftFirst = false;
    std::thread closer([&] {
        Quorrel_UnInit(kId);
        // Read straight after UnInit returns. left is set just before the callback returns, so a
        // UnInit that waits for the call sees true however the threads interleave.
        leftFirst = m_rig.left.load();
        uninitDone = true;
    });
    // Must precede the joins: the callback spins until this is cleared, and caller.join() would
    // never return.
    m_rig.holdOpen = false;
    caller.join();
    closer.join();
    QVERIFY(uninitDone.load());
    QVERIFY(leftFirst);
}

void TstQuorrel::bitRatesFollowTheStream()
{
    std::vector<unsigned char> encode(RecordSize(kEncode));
    // Copies bytewise, so the offset needs no alignment for an int32_t.
    auto put = [&](int offset, int32_t v) { memcpy(encode.data() + offset, &v, 4); };
    // Skips two channel blocks to reach the one with index 2, the channel passed to the calls
    // below.
    const int extra = kEncodeChannelBlocks + kEncodeChannelBlockSize * 2 + kEncodeExtraArea;
    put(extra + 4, 3);     // CIF
    put(extra + 12, 4);    // quality
    put(extra + 16, 25);   // frames per second
    put(extra + 20, 384);  // present bit rate

    int32_t list[kBitRateListLength] = {};
    // Non-zero values in the two slots that the calculation must leave alone; they are compared
    // again after the call.
    list[kBitRateAnsweredIndex] = 9;
    list[kBitRateMarkerIndex] = 1;
    QCOMPARE(Quorrel_GetCodeStreamValue(encode.data(), 2, 1, list, kId), 384);
    // The first six entries are the offered rates: multiples of 32, at least 32, strictly rising.
    for (int i = 0; i < 6; ++i) {
        QVERIFY2(list[i] >= 32 && list[i] % 32 == 0, qPrintable(QString::number(list[i])));
        QVERIFY(i == 0 || list[i] > list[i - 1]);
    }
    QCOMPARE(list[kBitRateAnsweredIndex], 9);
    QCOMPARE(list[kBitRateMarkerIndex], 1);
    QVERIFY(m_rig.calls.isEmpty());  // computed, not asked

    Quorrel_VideoFormat previous{};
    previous.frameRate = 25;
    previous.bitRate = 1000;
    // The new rate scales with the frame rate from the previous format: 1000 * 12 / 25 = 480. The
    // 384 stored in the record plays no part.
    put(extra + 16, 12);
    QCOMPARE(Quorrel_FrameChange(encode.data(), 2, previous, 1, list, kId), 480);

    put(extra + 4, 26);  // a resolution without a picture size
    // The present bit rate is still returned, but the list starts with 0, so rates from the
    // earlier call do not linger.
    QCOMPARE(Quorrel_GetCodeStreamValue(encode.data(), 2, 1, list, kId), 384);
    QCOMPARE(list[0], 0);
    QCOMPARE(Quorrel_GetCodeStreamValue(encode.data(), 64, 0, list, kId), int32_t(QUORREL_ERR_PARAM));
    QCOMPARE(Quorrel_GetCodeStreamValue(encode.data(), 0, 2, list, kId), int32_t(QUORREL_ERR_PARAM));
}

QTEST_GUILESS_MAIN(TstQuorrel)
#include "tst_quorrel.moc"
