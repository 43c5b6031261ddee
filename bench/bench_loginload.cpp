// Load run: 1000 devices of one simulator (a separate torvik-devsim process, so the
// figures are the library's alone) are added one by one, log in and stay connected.
// Prints the time until all are connected (goal: within 3 s of the first add, beside
// the same inserts into a bare SQLite file), each device's login reported once, and
// the library's CPU time and resident memory while idle, per device.
// Then healthy logins beside devices that answer no handshake (unreachable) or keep
// their link and answer nothing (silent), an eighth, a quarter and a half of them: the
// last healthy login after the adds and after a start from the store, each against the
// same healthy devices alone in the same run (goal: within 2x, or within 2 s, of that),
// and one healthy device whose link drops and comes back among them (goal: logged in
// again within its rest plus 2 s of its address answering again).
//   BENCH_DEVICES=1000   devices (at most the library's 1000)
//   TORVIK_IDLE_MS=60000 idle time measured once all are connected
//   BENCH_LOGIN_CAP_MS=300000 how long a case waits for its healthy logins (a case waits
//                        it twice: with a long one, raise QTEST_FUNCTION_TIMEOUT too)
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "bareinserts.h"
#include "benchprocess.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "csessionstate.h"
#include "kalvo_client.h"

#include <algorithm>

namespace {

const int kDevices = std::clamp(qEnvironmentVariableIsSet("BENCH_DEVICES") ? qEnvironmentVariableIntValue("BENCH_DEVICES")
                                                                           : 1000,
                                1, 1000);
const int kIdleMs = qEnvironmentVariableIsSet("TORVIK_IDLE_MS") ? qEnvironmentVariableIntValue("TORVIK_IDLE_MS") : 60000;
const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "load-pass";

const int kCapMs = qEnvironmentVariableIsSet("BENCH_LOGIN_CAP_MS") ? qEnvironmentVariableIntValue("BENCH_LOGIN_CAP_MS")
                                                                     : 300000;

QMutex g_lock;
QSet<qint64> g_connected;
QHash<qint64, int> g_reports;
int g_offline = 0;
QElapsedTimer g_runClock;
QHash<qint64, qint64> g_loginAt;  // device id: the run clock at its last login

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    QMutexLocker l(&g_lock);
    if (type == 1 && code == 3 && v3 > 0) {
        g_connected.insert(v1);
        ++g_reports[v1];
        g_loginAt[v1] = g_runClock.elapsed();
    }
    if (type == 1 && code == 4)
        ++g_offline;
    return 0;
}

int ConnectedCount()
{
    QMutexLocker l(&g_lock);
    return g_connected.size();
}

// Devices whose login was reported more than once.
int ReportedTwice()
{
    QMutexLocker l(&g_lock);
    return int(std::count_if(g_reports.cbegin(), g_reports.cend(), [](int n) { return n > 1; }));
}

// User plus system CPU time of this process, in ms.
qint64 ProcessCpuMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(11).toLongLong() + fields.value(12).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

qint64 ResidentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The run clock at the last login of these devices, or -1 with how many of them had
// none once the wait ran out.
qint64 LastLoginOf(const QList<int>& ids, int* missing)
{
    QMutexLocker l(&g_lock);
    qint64 last = 0;
    *missing = 0;
    for (int id : ids) {
        const auto it = g_loginAt.constFind(id);
        if (it == g_loginAt.cend())
            ++*missing;
        else
            last = std::max(last, *it);
    }
    return *missing ? -1 : last;
}

void ForgetLogins()
{
    QMutexLocker l(&g_lock);
    g_connected.clear();
    g_reports.clear();
    g_loginAt.clear();
}

}  // namespace

class BenchLoginLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void manyDevicesLogInAndStay();
    void healthyBesideUnreachable_data();
    void healthyBesideUnreachable();

private:
    struct Logins
    {
        qint64 afterAddsMs = -1;   // from the first add until the last healthy login
        qint64 afterStartMs = -1;  // from the account login of a start until the last healthy login
        int missingAfterAdds = 0;
        int missingAfterStart = 0;
        qint64 backMs = -1;  // a healthy device dropped and back: from its address answering to its login
        qint64 restMs = 0;   // the rest its lost link gave it
    };
    // One library with no device stored: the devices of these simulator indices added one
    // by one, the healthy ones' logins timed, then the same after a start from the store.
    // With dropOne, the first healthy device's link drops once all healthy are in, and
    // comes back.
    Logins RunLogins(const QList<int>& added, const QSet<int>& bad, bool dropOne);
    bool Control(const QByteArray& line);
    quint16 m_control = 0;
    QList<QByteArray> m_names;  // the simulator's name of each of m_devices

    QTemporaryDir m_home;
    QProcess m_sim;
    QList<QPair<QByteArray, int>> m_devices;
};

void BenchLoginLoad::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QVERIFY(bench::WriteFirstStart(m_home.path(), kAdminPassword));
    const QString fleet = m_home.filePath("fleet.ini");
    QVERIFY(bench::WriteOwnFleet(fleet, QStringLiteral("d"), kDevices, 5, kDevicePassword, 4));

    // Run by hand from build/<preset>/bench: the simulator sits in the application folder beside it.
    const QString folder = qEnvironmentVariable("TORVIK_TEST_BIN",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/../Torvik"));
    const QString bin = folder + QStringLiteral("/torvik-devsim");
    m_sim.start(bin, {QStringLiteral("--fleet"), fleet, QStringLiteral("--control-port"), QStringLiteral("0")});
    QVERIFY2(m_sim.waitForStarted(5000), qPrintable(bin));
    QByteArray out;
    while (!out.contains("\ncontrol ")) {
        QVERIFY2(m_sim.waitForReadyRead(10000), m_sim.readAllStandardError().constData());
        out += m_sim.readAllStandardOutput();
    }
    while (!out.endsWith('\n') && m_sim.waitForReadyRead(1000))
        out += m_sim.readAllStandardOutput();
    m_devices = bench::DevsimTargets(out);
    QCOMPARE(m_devices.size(), kDevices);
    // The simulator's order is not the fleet file's: each device's own name goes with it.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device")
            m_names.append(parts[1]);
    }
    QCOMPARE(m_names.size(), kDevices);
    m_control = bench::DevsimControlPort(out);
    QVERIFY(m_control != 0);

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void BenchLoginLoad::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.kill();
    m_sim.waitForFinished(5000);
}

void BenchLoginLoad::manyDevicesLogInAndStay()
{
    const qint64 rssBefore = ResidentKb();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kDevices; ++i) {
        const int id = Kalvo_Client_AddDeviceByIP(m_devices[i].first.constData(), m_devices[i].second, "admin",
                                                  kDevicePassword, 0, QByteArray("d" + QByteArray::number(i)).constData(), 0);
        QVERIFY2(id > 0, QByteArray::number(id).constData());
    }
    const qint64 addedMs = clock.elapsed();
    const qint64 cpuAtAdded = ProcessCpuMs();
    QTRY_COMPARE_WITH_TIMEOUT(ConnectedCount(), kDevices, 180000);
    const qint64 connectedMs = clock.elapsed();
    const qint64 loginCpuMs = ProcessCpuMs() - cpuAtAdded;
    int twice = ReportedTwice();
    // The login workers are idle now and let go during the idle time.
    const qint64 threadsConnected = bench::StatusKb("Threads:");
    const qint64 rssConnected = ResidentKb();

    // Idle: every device logged in, nothing asked of them.
    const qint64 cpuBefore = ProcessCpuMs();
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(kIdleMs);
    const qint64 cpuIdle = ProcessCpuMs() - cpuBefore;
    const qint64 idleMs = idle.elapsed();
    const qint64 rss = ResidentKb();
    const qint64 threadsIdle = bench::StatusKb("Threads:");

    int stillConnected = 0;
    Kalvo_DeviceInfo d;
    for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0))
        stillConnected += CSessionState::GetInstance()->GetDeviceLinkState(d.ID) == 2 ? 1 : 0;
    {
        QMutexLocker l(&g_lock);
        QCOMPARE(g_offline, 0);
    }
    QCOMPARE(stillConnected, kDevices);

    QTemporaryDir bare;
    const double bareMs = bench::BareInsertsMs(bare.path(), kDevices);
    qInfo("devices %d: added in %lld ms, all connected after %lld ms (goal within 3000 ms), %lld ms after the "
          "last add (%.1f ms per device); CPU from the last add until all connected %lld ms (%.2f ms per device); "
          "reported twice %d, not reported %d",
          kDevices, addedMs, connectedMs, connectedMs - addedMs, double(connectedMs) / kDevices, loginCpuMs,
          double(loginCpuMs) / kDevices, twice, kDevices - ConnectedCount());
    qInfo("reference: the same %d inserts into a bare SQLite file %.1f ms; added and connected %.1f x, added %.1f x",
          kDevices, bareMs, bareMs > 0 ? double(connectedMs) / bareMs : 0.0, bareMs > 0 ? double(addedMs) / bareMs : 0.0);
    QCOMPARE(twice, 0);

    // The control-room start: the library starts again with every device stored, and
    // the stored devices log in from the store.
    Kalvo_Client_UnInit();
    {
        QMutexLocker l(&g_lock);
        g_connected.clear();
        g_reports.clear();
    }
    QElapsedTimer restart;
    restart.start();
    const qint64 cpuAtStart = ProcessCpuMs();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QTRY_COMPARE_WITH_TIMEOUT(ConnectedCount(), kDevices, 180000);
    const qint64 storedMs = restart.elapsed();
    const qint64 storedCpuMs = ProcessCpuMs() - cpuAtStart;
    twice = ReportedTwice();
    qInfo("stored devices %d after a start: all connected after %lld ms (goal within 10000 ms, %.1f ms per device); "
          "CPU %lld ms (%.2f ms per device); reported twice %d, not reported %d",
          kDevices, storedMs, double(storedMs) / kDevices, storedCpuMs, double(storedCpuMs) / kDevices, twice,
          kDevices - ConnectedCount());
    QCOMPARE(twice, 0);
    qInfo("idle %lld ms: CPU %lld ms (%.2f %% of one core); resident %lld kB (before adding %lld kB, %.1f kB per device)",
          idleMs, cpuIdle, 100.0 * double(cpuIdle) / double(idleMs), rss, rssBefore,
          double(rss - rssBefore) / kDevices);
    const qint64 gone = threadsConnected - threadsIdle;
    qInfo("threads: %lld once all were connected, %lld idle; resident %lld kB then, %lld kB idle (%s less per thread gone)",
          threadsConnected, threadsIdle, rssConnected, rss,
          gone > 0 ? qPrintable(QString::number(double(rssConnected - rss) / double(gone), 'f', 1) + " kB") : "-");
}

bool BenchLoginLoad::Control(const QByteArray& line)
{
    return bench::DevsimControl(m_control, line);
}

BenchLoginLoad::Logins BenchLoginLoad::RunLogins(const QList<int>& added, const QSet<int>& bad, bool dropOne)
{
    Logins result;
    Kalvo_Client_UnInit();
    ForgetLogins();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (const int login = Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr); login != 1) {
        qWarning("account login: %d", login);
        return result;
    }
    if (!CClientContext::GetInstance()->WaitForLoader(10000))
        return result;
    // The devices of the run before are the same devices, and the library starts again
    // with none (their logins do not count).
    if (Kalvo_Client_RemoveAllDevice() < 0)
        qWarning("the devices of the run before stay");
    Kalvo_Client_UnInit();
    ForgetLogins();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1 ||
        !CClientContext::GetInstance()->WaitForLoader(10000))
        return result;
    QList<int> healthy;
    g_runClock.start();
    for (int i : added) {
        const int id = Kalvo_Client_AddDeviceByIP(m_devices[i].first.constData(), m_devices[i].second, "admin",
                                                  kDevicePassword, 0, QByteArray("d" + QByteArray::number(i)).constData(), 0);
        if (id <= 0) {
            qWarning("add %d: %d", i, id);
            return result;
        }
        if (!bad.contains(i))
            healthy.append(id);
    }
    auto waitHealthy = [&](int* missing) {
        QElapsedTimer wait;
        wait.start();
        qint64 last = -1;
        while ((last = LastLoginOf(healthy, missing)) < 0 && wait.elapsed() < kCapMs)
            QTest::qWait(20);
        return last;
    };
    result.afterAddsMs = waitHealthy(&result.missingAfterAdds);

    if (dropOne && result.afterAddsMs >= 0 && !healthy.isEmpty()) {
        int index = 0;
        while (bad.contains(added[index]))
            ++index;
        const QByteArray name = m_names[added[index]];
        const int id = healthy.first();
        CSessionState* state = CSessionState::GetInstance();
        if (Control("UNREACHABLE " + name + " on")) {
            QElapsedTimer wait;
            wait.start();
            while (state->GetDeviceLinkState(id) == CSessionState::kLinkOnline && wait.elapsed() < 30000)
                QTest::qWait(5);
            // Tried at least once while it answers no handshake.
            QTest::qWait(1500);
            result.restMs = CCallbackCenter::GetInstance()->GetLogicMdl()->Login()->ShortLinkRest(id).count();
            QElapsedTimer back;
            back.start();
            Control("UNREACHABLE " + name + " off");
            while (state->GetDeviceLinkState(id) != CSessionState::kLinkOnline && back.elapsed() < kCapMs)
                QTest::qWait(5);
            if (state->GetDeviceLinkState(id) == CSessionState::kLinkOnline)
                result.backMs = back.elapsed();
        }
    }

    Kalvo_Client_UnInit();
    ForgetLogins();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    g_runClock.start();
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1)
        return result;
    result.afterStartMs = waitHealthy(&result.missingAfterStart);
    Kalvo_Client_UnInit();
    return result;
}

void BenchLoginLoad::healthyBesideUnreachable_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<int>("eighths");
    for (const char* how : {"UNREACHABLE", "SILENT"})
        for (int eighths : {1, 2, 4})
            QTest::addRow("%s %d/8", how, eighths) << QByteArray(how) << eighths;
}

void BenchLoginLoad::healthyBesideUnreachable()
{
    QFETCH(QByteArray, how);
    QFETCH(int, eighths);
    // Spread among the healthy ones: every eighth, fourth or second device.
    QList<int> all, healthyOnly;
    QSet<int> bad;
    for (int i = 0; i < kDevices; ++i) {
        all.append(i);
        if (i % (8 / eighths) == 0)
            bad.insert(i);
        else
            healthyOnly.append(i);
    }
    const Logins alone = RunLogins(healthyOnly, {}, false);
    QVERIFY(alone.afterAddsMs >= 0 && alone.afterStartMs >= 0);
    for (int i : bad)
        QVERIFY(Control(how + ' ' + m_names[i] + " on"));
    const Logins beside = RunLogins(all, bad, true);
    for (int i : bad)
        QVERIFY(Control(how + ' ' + m_names[i] + " off"));

    const QByteArray kind = how == "SILENT" ? "silent" : "unreachable";
    auto figure = [](qint64 ms, int missing) {
        return ms >= 0 ? QByteArray::number(ms) + " ms" : QByteArray::number(missing) + " healthy still waiting";
    };
    auto ratio = [](qint64 ms, qint64 ref) {
        return ms >= 0 && ref > 0 ? QByteArray::number(double(ms) / double(ref), 'f', 2) + "x" : QByteArray("-");
    };
    qInfo("%d healthy beside %d %s of %d: last healthy login after the adds %s (alone %lld ms, %s; goal within 2x "
          "or 2000 ms of it), after a start %s (alone %lld ms, %s; same goal)",
          int(healthyOnly.size()), int(bad.size()), kind.constData(), kDevices,
          figure(beside.afterAddsMs, beside.missingAfterAdds).constData(), alone.afterAddsMs,
          ratio(beside.afterAddsMs, alone.afterAddsMs).constData(),
          figure(beside.afterStartMs, beside.missingAfterStart).constData(), alone.afterStartMs,
          ratio(beside.afterStartMs, alone.afterStartMs).constData());
    qInfo("  a healthy device dropped among them: logged in again %lld ms after its address answered (its rest "
          "%lld ms; goal within %lld ms)",
          beside.backMs, beside.restMs, beside.restMs + 2000);
}

QTEST_GUILESS_MAIN(BenchLoginLoad)
#include "bench_loginload.moc"
