// Load run: configuration saves of many devices at once while some devices hold theirs.
// 64 simulated devices (a separate torvik-devsim process, so the figures are the
// library's alone), 8 of them answering every save 3 s late; one save to every device
// at once. Prints the fast devices' median and worst answer time beside the same batch
// with no slow device (goal: ratio below 1.5), and the whole batch's time beside the
// slow devices' own delay (goal: below 1.3). Then one save to each of 1000 devices,
// some slow, the same figures; then some silent instead (links kept, nothing answered),
// the batch beside a silent device's own time to its failure, alone in the same run.
// Also the process's resident memory and threads with every device idle: before any
// request, right after the batches, and once the idle workers have gone.
//   BENCH_ROUNDS=3           batches of each kind; the figures are medians over them
//   BENCH_BIG=1000           devices of the large case (0 skips it; at most the library's 1000)
//   BENCH_BIG_SLOW=8,4,2     the large case's slow devices: one in every n, one case per n
//   BENCH_BIG_SILENT=8,4,2   the same for silent devices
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
QSet<qint64> g_failedIds;        // devices whose save was not reported as done
QSet<qint64> g_connected;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t v4, intptr_t, intptr_t, void*)
{
    const qint64 now = NowUs();
    QMutexLocker l(&g_lock);
    if (type == 4 && code == 1) {
        g_saved.insert(v1, now);
        if (v4 != 1)
            g_failedIds.insert(v1);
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
    int failed = 0;    // saves of devices that do not hold theirs, not reported as done
};

// How the held devices of a batch hold: late answers, or none at all.
enum class Hold { Late, Silent };

void PrintProcess(const char* when)
{
    std::printf("  %-44s resident %7lld kB  threads %5lld\n", when, bench::StatusKb("VmRSS:"),
                bench::StatusKb("Threads:"));
    std::fflush(stdout);
}

}  // namespace

class BenchConfigStrands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowDevicesHoldNoOther();
    void thousandDevices();
    void thousandDevicesSilent();
    void idleAfterwards();

private:
    bool Control(const QByteArray& line);
    // Sets the hold of every device of the first count: one in every slowEvery (0: none) holds.
    bool SetHolds(int count, int slowEvery, Hold how = Hold::Late);
    static bool IsSlow(int index, int slowEvery) { return slowEvery > 0 && index % slowEvery == slowEvery - 1; }
    // One save to each of the first count devices at once.
    Batch RunBatch(int count, int slowEvery, Hold how = Hold::Late);
    // Medians over the rounds of batches of the first count devices; prints them.
    void Compare(int count, int slowEvery, int rounds, Hold how = Hold::Late);
    // A silent device's save alone, post to its failure, in ms.
    double SilentAlone();

    QTemporaryDir m_home;
    QProcess m_sim;
    quint16 m_control = 0;
    QList<QPair<QByteArray, int>> m_addresses;
    QList<int32_t> m_ids;
    QHash<int, int> m_holds;  // index -> hold now set at the simulator
    QSet<int> m_silent;       // indexes now silent at the simulator
    qint64 m_startThreads = 0;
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
    std::printf("%d devices logged in and idle:\n", devices);
    PrintProcess("before any request");
    m_startThreads = bench::StatusKb("Threads:");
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

bool BenchConfigStrands::SetHolds(int count, int slowEvery, Hold how)
{
    for (int i = 0; i < count; ++i) {
        const bool silent = how == Hold::Silent && IsSlow(i, slowEvery);
        if (m_silent.contains(i) != silent) {
            if (!Control(QStringLiteral("SILENT %1 %2").arg(i).arg(silent ? "on" : "off").toLatin1()))
                return false;
            if (silent)
                m_silent.insert(i);
            else
                m_silent.remove(i);
        }
        const int hold = how == Hold::Late && IsSlow(i, slowEvery) ? kHoldMs : 0;
        if (m_holds.value(i, 0) == hold)
            continue;
        // By the simulator's index: m_addresses is in its order.
        if (!Control(QStringLiteral("SAVEDELAY %1 %2").arg(i).arg(hold).toLatin1()))
            return false;
        m_holds[i] = hold;
    }
    return true;
}

Batch BenchConfigStrands::RunBatch(int count, int slowEvery, Hold how)
{
    Batch batch;
    if (!SetHolds(count, slowEvery, how)) {
        qWarning("the simulator took no hold");
        return batch;
    }
    {
        QMutexLocker l(&g_lock);
        g_saved.clear();
        g_failedIds.clear();
    }
    static std::vector<char> record(size_t(DeviceConfig::RecordSize(kSaveType)));
    std::vector<qint64> posted(static_cast<size_t>(count));
    const qint64 start = NowUs();
    for (int i = 0; i < count; ++i) {
        posted[size_t(i)] = NowUs();
        Kalvo_Client_SetDeviceConfig(m_ids[i], 0, kSaveType, record.data(), int32_t(record.size()));
    }
    // The code before the device strands answered one save after another.
    const int waitMs = 60000 + count * (slowEvery > 0 ? kHoldMs / slowEvery : 0) * (how == Hold::Silent ? 10 : 2);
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
        if (!IsSlow(i, slowEvery)) {
            fast.push_back(double(at - posted[size_t(i)]) / 1000);
            batch.failed += g_failedIds.contains(m_ids[i]) ? 1 : 0;
        }
    }
    batch.fastMedian = Median(fast);
    batch.fastWorst = fast.empty() ? 0 : *std::max_element(fast.begin(), fast.end());
    batch.whole = double(last - start) / 1000;
    return batch;
}

double BenchConfigStrands::SilentAlone()
{
    // The last device is silent in every share's case; alone it shows the library's own bound.
    const int index = kBig - 1;
    if (!SetHolds(kBig, 0) || !Control(QStringLiteral("SILENT %1 on").arg(index).toLatin1()))
        return 0;
    m_silent.insert(index);
    {
        QMutexLocker l(&g_lock);
        g_saved.clear();
    }
    static std::vector<char> record(size_t(DeviceConfig::RecordSize(kSaveType)));
    const qint64 start = NowUs();
    Kalvo_Client_SetDeviceConfig(m_ids[index], 0, kSaveType, record.data(), int32_t(record.size()));
    if (!QTest::qWaitFor([&] { return SavedCount() == 1; }, 120000))
        return 0;
    QMutexLocker l(&g_lock);
    return double(g_saved.value(m_ids[index]) - start) / 1000;
}

void BenchConfigStrands::Compare(int count, int slowEvery, int rounds, Hold how)
{
    std::vector<double> refMedian, refWorst, refWhole, median, worst, whole;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const Batch reference = RunBatch(count, 0);
        const Batch slow = RunBatch(count, slowEvery, how);
        refMedian.push_back(reference.fastMedian);
        refWorst.push_back(reference.fastWorst);
        refWhole.push_back(reference.whole);
        median.push_back(slow.fastMedian);
        worst.push_back(slow.fastWorst);
        whole.push_back(slow.whole);
        failed += reference.failed + slow.failed;
    }
    const int slowCount = slowEvery > 0 ? count / slowEvery : 0;
    const double ownMs = how == Hold::Silent ? SilentAlone() : kHoldMs;
    if (how == Hold::Silent)
        std::printf("%d devices, %d of them silent (a silent device's save alone: %.0f ms to its failure); one save to "
                    "each at once; %d rounds, medians\n", count, slowCount, ownMs, rounds);
    else
        std::printf("%d devices, %d of them holding each save %d ms; one save to each at once; %d rounds, medians\n",
                    count, slowCount, kHoldMs, rounds);
    std::printf("  no slow device:   median %8.2f ms  worst %8.2f ms  batch %8.2f ms\n", Median(refMedian),
                Median(refWorst), Median(refWhole));
    std::printf("  %3d held devices: fast median %8.2f ms (ratio %.2f, goal below 1.5)  fast worst %8.2f ms (ratio %.2f, "
                "goal below 1.5)\n",
                slowCount, Median(median), Ratio(Median(median), Median(refMedian)), Median(worst),
                Ratio(Median(worst), Median(refWorst)));
    std::printf("                    batch %8.2f ms against the held devices' own %.0f ms (ratio %.2f, goal below 1.3)\n",
                Median(whole), ownMs, Ratio(Median(whole), ownMs));
    std::printf("  saves of answering devices not reported as done: %d (goal 0)\n", failed);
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
        qEnvironmentVariable("BENCH_BIG_SLOW", QStringLiteral("8,4,2")).split(',', Qt::SkipEmptyParts);
    for (const QString& share : shares) {
        const int every = share.toInt();
        if (every > 0)
            Compare(kBig, every, 1);
    }
}

void BenchConfigStrands::thousandDevicesSilent()
{
    if (kBig == 0)
        QSKIP("BENCH_BIG=0");
    const QStringList shares =
        qEnvironmentVariable("BENCH_BIG_SILENT", QStringLiteral("8,4,2")).split(',', Qt::SkipEmptyParts);
    for (const QString& share : shares) {
        const int every = share.toInt();
        if (every > 0)
            Compare(kBig, every, 1, Hold::Silent);
    }
    QVERIFY(SetHolds(std::max(kSmall, kBig), 0));
}

void BenchConfigStrands::idleAfterwards()
{
    std::printf("%d devices idle again:\n", int(m_ids.size()));
    PrintProcess("right after the batches");
    const qint64 busyThreads = bench::StatusKb("Threads:");
    const qint64 busyRss = bench::StatusKb("VmRSS:");
    // Idle workers go after a while of nothing to do; the code before kept them.
    QTest::qWaitFor([&] { return bench::StatusKb("Threads:") <= m_startThreads; },
                    EnvInt("BENCH_IDLE_WAIT_MS", 30000));
    PrintProcess("after the idle wait");
    const qint64 gone = busyThreads - bench::StatusKb("Threads:");
    if (gone > 0)
        std::printf("  resident per idle worker: %.1f kB (%lld workers went)\n",
                    double(busyRss - bench::StatusKb("VmRSS:")) / double(gone), gone);
    std::fflush(stdout);
}

QTEST_GUILESS_MAIN(BenchConfigStrands)
#include "bench_configstrands.moc"
