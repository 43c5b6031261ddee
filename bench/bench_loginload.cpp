// Load run: 1000 devices of one simulator (a separate torvik-devsim process, so the
// figures are the library's alone) are added one by one, log in and stay connected.
// Prints the time until all are connected (goal: within 3 s of the first add, beside
// the same inserts into a bare SQLite file), each device's login reported once, and
// the library's CPU time and resident memory while idle, per device.
//   BENCH_DEVICES=1000   devices (at most the library's 1000)
//   TORVIK_IDLE_MS=60000 idle time measured once all are connected
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "bareinserts.h"
#include "benchprocess.h"
#include "cclientcontext.h"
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

QMutex g_lock;
QSet<qint64> g_connected;
QHash<qint64, int> g_reports;
int g_offline = 0;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    QMutexLocker l(&g_lock);
    if (type == 1 && code == 3 && v3 > 0) {
        g_connected.insert(v1);
        ++g_reports[v1];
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

}  // namespace

class BenchLoginLoad : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void manyDevicesLogInAndStay();

private:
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
    m_devices = bench::DevsimTargets(out);
    QCOMPARE(m_devices.size(), kDevices);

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

    // Idle: every device logged in, nothing asked of them.
    const qint64 cpuBefore = ProcessCpuMs();
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(kIdleMs);
    const qint64 cpuIdle = ProcessCpuMs() - cpuBefore;
    const qint64 idleMs = idle.elapsed();
    const qint64 rss = ResidentKb();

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
}

QTEST_GUILESS_MAIN(BenchLoginLoad)
#include "bench_loginload.moc"
