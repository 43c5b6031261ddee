// How the LAN search shares room and time among the own, ONVIF and Dahua searches and
// merges their answers, with adapters that answer what each row gives them.
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <vector>

#include "kalvo_client.h"
#include "scriptedsocket.h"
#include "testhome.h"

namespace {

// Holds bare pointers and copies no text, so the strings must outlive every list the record is put
// in. Literals and static buffers do.
struct SRecord
{
    const char* ip;
    const char* mac;
    const char* serial;
    int kind;
};

// The texts must not be null; an empty one stands for a missing value. Each copy leaves the last
// byte of its field untouched.
Kalvo_LanDeviceInfo Record(const SRecord& r)
{
    Kalvo_LanDeviceInfo d;
    std::strncpy(d.IP, r.ip, sizeof d.IP - 1);
    std::strncpy(d.Mac, r.mac, sizeof d.Mac - 1);
    std::strncpy(d.SerialNo, r.serial, sizeof d.SerialNo - 1);
    d.Kind = r.kind;
    return d;
}

// One maker's search: writes its records, as many as the room allows, and keeps what it was given.
class SearchingSocket : public ScriptedSocket
{
public:
    QList<SRecord> answers;
    // What the last call was given; -1 means not asked, and init() restores that before each row.
    int room = -1, timeMs = -1, mode = -1, calls = 0;

    bool SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t waitMs) override
    {
        // This entry has no mode to pass on, so -1 is kept and a test can tell it from a search
        // made through SearchDeviceV2.
        return Answer(devices, capacity, count, waitMs, -1);
    }
    bool SearchDeviceV2(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t waitMs,
                        int32_t searchMode) override
    {
        return Answer(devices, capacity, count, waitMs, searchMode);
    }

private:
    bool Answer(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t waitMs, int32_t searchMode)
    {
        ++calls;
        room = capacity;
        timeMs = waitMs;
        mode = searchMode;
        int32_t n = 0;
        for (const SRecord& r : answers) {
            // Records beyond the room are skipped, so count is what was written and not what was
            // on offer.
            if (n < capacity)
                devices[n++] = Record(r);
        }
        *count = n;
        return true;
    }
};

using Records = QList<SRecord>;
// A result as "address kind MAC".
QStringList Describe(const Kalvo_LanDeviceInfo* found, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1 %2 %3").arg(QLatin1String(found[i].IP)).arg(found[i].Kind).arg(QLatin1String(found[i].Mac));
    return out;
}

}  // namespace

// Lets the test tables hold a Records value as a column.
Q_DECLARE_METATYPE(Records)

class TestLanSearchMerge : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void roomAndTime_data();
    void roomAndTime();
    void merge_data();
    void merge();

private:
    QTemporaryDir m_home;
    SearchingSocket m_own, m_onvif, m_dahua;
};

void TestLanSearchMerge::initTestCase()
{
    QVERIFY(UseTestHome(m_home, "Adm1n-pass"));
    // The search answers only a running library.
    Kalvo_Client_Init(0, [](int32_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*) { return 0; },
                      nullptr, 0);
    // The library is handed pointers to members of this object, so cleanupTestCase takes them back
    // before they go away.
    SetSocketInterFaceOverrideForTest(kVendorOwn, &m_own);
    SetSocketInterFaceOverrideForTest(kVendorOnvif, &m_onvif);
    SetSocketInterFaceOverrideForTest(kVendorDahua, &m_dahua);
}

void TestLanSearchMerge::cleanupTestCase()
{
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    SetSocketInterFaceOverrideForTest(kVendorOnvif, nullptr);
    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    Kalvo_Client_UnInit();
}

// Qt Test calls this before each data row, so the answers and call counts of one row don't reach
// the next.
void TestLanSearchMerge::init()
{
    for (SearchingSocket* s : {&m_own, &m_onvif, &m_dahua}) {
        s->answers.clear();
        s->room = s->timeMs = s->mode = -1;
        s->calls = 0;
    }
}

void TestLanSearchMerge::roomAndTime_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("ownOnly");
    QTest::addColumn<QList<int>>("own");    // room, time, mode
    QTest::addColumn<QList<int>>("others"); // room and time of ONVIF and of Dahua; -1: not asked
    // The own search gets half of the room and of the 6000 ms, the others 2 records and 1000 ms
    // each. All fill up, so 6 + 2 + 2 = 10 of 12 records come back.
    QTest::newRow("capacity 12, every maker") << 12 << 0 << QList<int>{6, 3000, 0} << QList<int>{2, 1000};
    // With nobody to share with, the own search gets all 12 records and the full time.
    QTest::newRow("capacity 12, own only") << 12 << 1 << QList<int>{12, 6000, 1} << QList<int>{-1, -1};
    // Half of 5 is 2 in whole numbers. The others aren't called at all, yet the own search still
    // gets only half of the time.
    QTest::newRow("capacity 5: no room for the others") << 5 << 0 << QList<int>{2, 3000, 0} << QList<int>{-1, -1};
}

void TestLanSearchMerge::roomAndTime()
{
    QFETCH(int, capacity);
    QFETCH(int, ownOnly);
    QFETCH(QList<int>, own);
    QFETCH(QList<int>, others);
    // More answers than any room: each maker fills what it was given.
    for (int i = 0; i < 20; ++i) {
        // Static because SRecord keeps pointers to these texts after the loop body ends. Each has
        // 17 characters and a terminator. The MACs all differ, so the merge drops no answer as a
        // duplicate and the count shows the room alone.
        static char macs[3][20][18];
        for (int m = 0; m < 3; ++m)
            std::snprintf(macs[m][i], sizeof macs[m][i], "02:00:00:00:%02x:%02x", m, i);
        m_own.answers.append({"127.0.1.1", macs[0][i], "", 0});
        m_onvif.answers.append({"127.0.2.1", macs[1][i], "", 1});
        m_dahua.answers.append({"127.0.3.1", macs[2][i], "", 3});
    }
    // One record more than the search is told of; its pattern must survive.
    std::vector<Kalvo_LanDeviceInfo> found(size_t(capacity) + 1);
    std::memset(static_cast<void*>(&found[size_t(capacity)]), 0x5a, sizeof(Kalvo_LanDeviceInfo));
    int32_t count = capacity;
    QCOMPARE(Kalvo_Client_SearchDevice(found.data(), &count, 1, 6000, ownOnly), 0);
    QCOMPARE(QList<int>({m_own.room, m_own.timeMs, m_own.mode}), own);
    for (SearchingSocket* s : {&m_onvif, &m_dahua}) {
        QCOMPARE(s->calls > 0 ? s->room : -1, others[0]);
        QCOMPARE(s->calls > 0 ? s->timeMs : -1, others[1]);
    }
    // 6 + 2 * 2 = 10 for the first row; a maker that wasn't asked adds nothing, which leaves 12
    // and 2 for the others.
    const int expected = own[0] + (others[0] > 0 ? 2 * others[0] : 0);
    QCOMPARE(count, expected);
    QVERIFY(count <= capacity);
    QCOMPARE(uint8_t(found[size_t(capacity)].IP[0]), uint8_t(0x5a));
}

void TestLanSearchMerge::merge_data()
{
    QTest::addColumn<Records>("own");
    QTest::addColumn<Records>("onvif");
    QTest::addColumn<Records>("dahua");
    QTest::addColumn<QStringList>("result");
    const char* a = "02:00:00:00:00:0a";
    const char* b = "02:00:00:00:00:0b";
    // The MACs differ, so here the shared address alone makes the ONVIF answer give way.
    QTest::newRow("own and ONVIF at one address: the own answer")
        << Records{{"127.0.0.5", a, "own-1", 0}} << Records{{"127.0.0.5", b, "onvif-1", 1}} << Records{}
        << QStringList{QStringLiteral("127.0.0.5 0 %1").arg(a)};
    // The reverse case: the addresses differ and the equal MAC marks one device.
    QTest::newRow("own, then Dahua with its MAC: the own answer")
        << Records{{"127.0.0.9", a, "own-1", 0}} << Records{} << Records{{"127.0.0.3", a, "", 3}}
        << QStringList{QStringLiteral("127.0.0.9 0 %1").arg(a)};
    // Both records come from the own search, the Dahua kind first. The kind in the record decides,
    // not the maker that was asked or the order.
    QTest::newRow("Dahua, then own with its MAC: the own answer")
        << Records{{"127.0.0.3", a, "", 3}, {"127.0.0.9", a, "own-1", 0}} << Records{} << Records{}
        << QStringList{QStringLiteral("127.0.0.9 0 %1").arg(a)};
    // Neither is an own answer, so the later one replaces the earlier, with its address.
    QTest::newRow("ONVIF, then Dahua with its MAC: the later one")
        << Records{} << Records{{"127.0.0.4", a, "onvif-1", 1}} << Records{{"127.0.0.3", a, "", 3}}
        << QStringList{QStringLiteral("127.0.0.3 3 %1").arg(a)};
    // These MACs have 16 characters instead of 17. The first record still has its serial to be
    // known by, the second has nothing.
    QTest::newRow("a short MAC goes by the serial, without one the answer is dropped")
        << Records{{"127.0.0.7", "02:00:00:00:00:1", "own-7", 0}, {"127.0.0.8", "02:00:00:00:00:2", "", 0}}
        << Records{} << Records{}
        << QStringList{QStringLiteral("127.0.0.7 0 02:00:00:00:00:1")};
    QTest::newRow("by address text, equal addresses kept")
        << Records{{"127.0.0.9", a, "own-1", 0}, {"127.0.0.10", b, "own-2", 0}}
        << Records{{"127.0.0.20", "", "onvif-1", 1}} << Records{{"127.0.0.10", "02:00:00:00:00:0c", "", 3}}
        << QStringList{QStringLiteral("127.0.0.10 0 %1").arg(b), QStringLiteral("127.0.0.10 3 02:00:00:00:00:0c"),
                       QStringLiteral("127.0.0.20 1 "), QStringLiteral("127.0.0.9 0 %1").arg(a)};
}

void TestLanSearchMerge::merge()
{
    QFETCH(Records, own);
    QFETCH(Records, onvif);
    QFETCH(Records, dahua);
    QFETCH(QStringList, result);
    m_own.answers = own;
    m_onvif.answers = onvif;
    m_dahua.answers = dahua;
    // Ample room even when shared, since no maker has more than two answers in a row; what is
    // missing from the result was dropped by the merge.
    Kalvo_LanDeviceInfo found[24];
    int32_t count = 24;
    QCOMPARE(Kalvo_Client_SearchDevice(found, &count, 1, 600, 0), 0);
    QCOMPARE(Describe(found, count), result);
}

QTEST_GUILESS_MAIN(TestLanSearchMerge)
#include "tst_lansearchmerge.moc"
