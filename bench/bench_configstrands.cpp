// Load run: configuration saves of many devices at once while some devices hold theirs.
// 64 simulated devices (a separate torvik-devsim process, so the figures are the
// library's alone), 8 of them answering every save 3 s late; one save to every device
// at once. Prints the fast devices' median and worst answer time beside the same batch
// with no slow device (goal: ratio below 1.5), and the whole batch's time beside the
// slow devices' own delay (goal: below 1.3). Then one save to each of 1000 devices,
// some slow, the same figures.
//   BENCH_ROUNDS=3        batches of each kind; the figures are medians over them
//   BENCH_BIG=1000        devices of the large case (0 skips it; at most the library's 1000)
//   BENCH_BIG_SLOW=32,8   the large case's slow devices: one in every n, one case per n
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "benchprocess.h"
#include "cclientcontext.h"
#include "deviceconfigtypes.h"
#include "kalvo_client.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "strand-pass";
constexpr int kSmall = 64;
constexpr int kSmallSlowEvery = 8;  // 8 of 64
constexpr int kHoldMs = 3000;
constexpr int kSaveType = DeviceConfig::kNetEmail;

int EnvInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

const int kRounds = std::max(1, EnvInt("BENCH_ROUNDS", 3));
const int kBig = std::clamp(EnvInt("BENCH_BIG", 1000), 0, 1000);

QElapsedTimer g_clock;
qint64 NowUs()
{
    return g_clock.nsecsElapsed() / 1000;
}
QMutex g_lock;
QHash<qint64, qint64> g_saved;  // device -> when its (4, 1) came, in us on g_clock
int g_failed = 0;
QSet<qint64> g_connected;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t v4, intptr_t, intptr_t, void*)
{
    const qint64 now = NowUs();
    QMutexLocker l(&g_lock);
    if (type == 4 && code == 1) {
        g_saved.insert(v1, now);
        g_failed += v4 == 1 ? 0 : 1;
    } else if (type == 1 && code == 3 && v3 > 0) {
        g_connected.insert(v1);
    }
    return 0;
}

int SavedCount()
{
    QMutexLocker l(&g_lock);
    return g_saved.size();
}

int ConnectedCount()
{
    QMutexLocker l(&g_lock);
    return g_connected.size();
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Ratio(double a, double b)
{
    return b > 0 ? a / b : 0;
}

// One batch's figures, in ms.
struct Batch
{
    double fastMedian = 0;
    double fastWorst = 0;
    double whole = 0;  // first post to last answer
    int failed = 0;
};

}  // namespace

class BenchConfigStrands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowDevicesHoldNoOther();
    void thousandDevices();

private:
    bool Control(const QByteArray& line);
    // Sets the hold of every device of the first count: one in every slowEvery (0: none) holds.
    bool SetHolds(int count, int slowEvery);
    static bool IsSlow(int index, int slowEvery) { return slowEvery > 0 && index % slowEvery == slowEvery - 1; }
    // One save to each of the first count devices at once.
    Batch RunBatch(int count, int slowEvery);
    // Medians over the rounds of batches of the first count devices; prints them.
    void Compare(int count, int slowEvery, int rounds);

    QTemporaryDir m_home;
    QProcess m_sim;
    quint16 m_control = 0;
    QList<QPair<QByteArray, int>> m_addresses;
    QList<int32_t> m_ids;
    QHash<int, int> m_holds;  // index -> hold now set at the simulator
};

void BenchConfigStrands::initTestCase()
{
    const int devices = std::max(kSmall, kBig);
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QVERIFY(bench::WriteFirstStart(m_home.path(), kAdminPassword));
    const QString fleet = m_home.filePath("fleet.ini");
    QVERIFY(bench::WriteOwnFleet(fleet, QStringLiteral("s"), devices, 40, kDevicePassword, 1));
    const QByteArray out = bench::StartDevsim(m_sim, fleet);
    QVERIFY2(!out.isEmpty(), "the simulator did not start");
    m_addresses = bench::DevsimTargets(out);
    m_control = bench::DevsimControlPort(out);
    QCOMPARE(m_addresses.size(), devices);
    QVERIFY(m_control != 0);

    g_clock.start();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < devices; ++i) {
        const int id = Kalvo_Client_AddDeviceByIP(m_addresses[i].first.constData(), m_addresses[i].second, "admin",
                                                  kDevicePassword, 0, QByteArray("s" + QByteArray::number(i)).constData(), 0);
        QVERIFY2(id > 0, QByteArray::number(id).constData());
        m_ids.append(id);
    }
    QTRY_COMPARE_WITH_TIMEOUT(ConnectedCount(), devices, 180000);
}

void BenchConfigStrands::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.kill();
    m_sim.waitForFinished(5000);
}

bool BenchConfigStrands::Control(const QByteArray& line)
{
    return bench::DevsimControl(m_control, line);
}

bool BenchConfigStrands::SetHolds(int count, int slowEvery)
{
    for (int i = 0; i < count; ++i) {
        const int hold = IsSlow(i, slowEvery) ? kHoldMs : 0;
        if (m_holds.value(i, 0) == hold)
            continue;
        // By the simulator's index: m_addresses is in its order.
        if (!Control(QStringLiteral("SAVEDELAY %1 %2").arg(i).arg(hold).toLatin1()))
            return false;
        m_holds[i] = hold;
    }
    return true;
}

Batch BenchConfigStrands::RunBatch(int count, int slowEvery)
{
    Batch batch;
    if (!SetHolds(count, slowEvery)) {
        qWarning("the simulator took no hold");
        return batch;
    }
    {
        QMutexLocker l(&g_lock);
        g_saved.clear();
        g_failed = 0;
    }
    static std::vector<char> record(size_t(DeviceConfig::RecordSize(kSaveType)));
    std::vector<qint64> posted(static_cast<size_t>(count));
    const qint64 start = NowUs();
    for (int i = 0; i < count; ++i) {
        posted[size_t(i)] = NowUs();
        Kalvo_Client_SetDeviceConfig(m_ids[i], 0, kSaveType, record.data(), int32_t(record.size()));
    }
    // The code before the device strands answered one save after another.
    const int waitMs = 60000 + count * (slowEvery > 0 ? kHoldMs / slowEvery : 0) * 2;
    if (!QTest::qWaitFor([&] { return SavedCount() == count; }, waitMs)) {
        qWarning("%d of %d saves answered", SavedCount(), count);
        return batch;
    }
    std::vector<double> fast;
    qint64 last = start;
    QMutexLocker l(&g_lock);
    for (int i = 0; i < count; ++i) {
        const qint64 at = g_saved.value(m_ids[i]);
        last = std::max(last, at);
        if (!IsSlow(i, slowEvery))
            fast.push_back(double(at - posted[size_t(i)]) / 1000);
    }
    batch.fastMedian = Median(fast);
    batch.fastWorst = fast.empty() ? 0 : *std::max_element(fast.begin(), fast.end());
    batch.whole = double(last - start) / 1000;
    batch.failed = g_failed;
    return batch;
}

void BenchConfigStrands::Compare(int count, int slowEvery, int rounds)
{
    std::vector<double> refMedian, refWorst, refWhole, median, worst, whole;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const Batch reference = RunBatch(count, 0);
        const Batch slow = RunBatch(count, slowEvery);
        refMedian.push_back(reference.fastMedian);
        refWorst.push_back(reference.fastWorst);
        refWhole.push_back(reference.whole);
        median.push_back(slow.fastMedian);
        worst.push_back(slow.fastWorst);
        whole.push_back(slow.whole);
        failed += reference.failed + slow.failed;
    }
    const int slowCount = slowEvery > 0 ? count / slowEvery : 0;
    std::printf("%d devices, %d of them holding each save %d ms; one save to each at once; %d rounds, medians\n",
                count, slowCount, kHoldMs, rounds);
    std::printf("  no slow device:   median %8.2f ms  worst %8.2f ms  batch %8.2f ms\n", Median(refMedian),
                Median(refWorst), Median(refWhole));
    std::printf("  %3d slow devices: fast median %8.2f ms (ratio %.2f, goal below 1.5)  fast worst %8.2f ms (ratio %.2f, "
                "goal below 1.5)\n",
                slowCount, Median(median), Ratio(Median(median), Median(refMedian)), Median(worst),
                Ratio(Median(worst), Median(refWorst)));
    std::printf("                    batch %8.2f ms against the slow devices' own %d ms (ratio %.2f, goal below 1.3)\n",
                Median(whole), kHoldMs, Ratio(Median(whole), kHoldMs));
    std::printf("  saves not reported as done: %d\n", failed);
    std::fflush(stdout);
}

void BenchConfigStrands::slowDevicesHoldNoOther()
{
    Compare(kSmall, kSmallSlowEvery, kRounds);
}

void BenchConfigStrands::thousandDevices()
{
    if (kBig == 0)
        QSKIP("BENCH_BIG=0");
    const QStringList shares =
        qEnvironmentVariable("BENCH_BIG_SLOW", QStringLiteral("32,8")).split(',', Qt::SkipEmptyParts);
    for (const QString& share : shares) {
        const int every = share.toInt();
        if (every > 0)
            Compare(kBig, every, 1);
    }
}

QTEST_GUILESS_MAIN(BenchConfigStrands)
#include "bench_configstrands.moc"
