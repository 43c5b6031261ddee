// The memory of the device logs' kept pages: 400 devices of a separate torvik-devsim
// process are added, the first page of each one's log is searched (128 entries), and the
// devices are removed again. A reference round does the same without the searches; then
// three rounds with them. Each round prints the resident memory at its peak and what is
// still held once its devices are gone (the allocator's free memory given back first),
// beside the start of the round, and the pagers' own bytes at the peak and at the end.
// Goal: a round with searches keeps no more than the reference round, about 0 of the
// 40 MB of pages, and no round keeps more than the one before.
//   BENCH_DEVICES=400   devices of each round (at most the library's 1000)
//   BENCH_ROUNDS=3      rounds with searches
#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "benchprocess.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cconfiguremdl.h"
#include "clogicmdl.h"
#include "kalvo_client.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "pager-pass";

int EnvInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariableIntValue(name) : fallback;
}

const int kDevices = std::clamp(EnvInt("BENCH_DEVICES", 400), 1, 1000);
const int kRounds = std::max(1, EnvInt("BENCH_ROUNDS", 3));

QMutex g_lock;
QSet<qint64> g_connected;
int g_states = 0;  // (1, 11): a page's state, one after each full first page

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    QMutexLocker l(&g_lock);
    if (type == 1 && code == 3 && v3 > 0)
        g_connected.insert(v1);
    else if (type == 1 && code == 11)
        ++g_states;
    return 0;
}

int ConnectedCount()
{
    QMutexLocker l(&g_lock);
    return g_connected.size();
}

int States()
{
    QMutexLocker l(&g_lock);
    return g_states;
}

// Resident memory in kB, with the allocator's free memory given back to the system.
qint64 ResidentKb()
{
    malloc_trim(0);
    return bench::StatusKb("VmRSS:");
}

}  // namespace

class BenchLogPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void pagesGoWithTheirDevices();

private:
    QTemporaryDir m_home;
    QProcess m_sim;
    quint16 m_control = 0;
    QList<QPair<QByteArray, int>> m_addresses;
};

void BenchLogPages::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QVERIFY(bench::WriteFirstStart(m_home.path(), kAdminPassword));
    const QString fleet = m_home.filePath("fleet.ini");
    QVERIFY(bench::WriteOwnFleet(fleet, QStringLiteral("p"), kDevices, 40, kDevicePassword, 1));
    const QByteArray out = bench::StartDevsim(m_sim, fleet);
    QVERIFY2(!out.isEmpty(), "the simulator did not start");
    m_addresses = bench::DevsimTargets(out);
    m_control = bench::DevsimControlPort(out);
    QCOMPARE(m_addresses.size(), kDevices);
    for (int i = 0; i < kDevices; ++i)
        QVERIFY(bench::DevsimControl(m_control, QStringLiteral("LOGFILL %1 200").arg(i).toLatin1()));
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void BenchLogPages::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.kill();
    m_sim.waitForFinished(5000);
}

void BenchLogPages::pagesGoWithTheirDevices()
{
    CConfigureMdl* module = CCallbackCenter::GetInstance()->GetLogicMdl()->Configure();
    std::printf("log pages of %d devices, one search each, then the devices removed\n", kDevices);
    for (int round = 0; round <= kRounds; ++round) {
        const bool search = round > 0;
        {
            QMutexLocker l(&g_lock);
            g_connected.clear();
            g_states = 0;
        }
        const qint64 before = ResidentKb();
        QList<int32_t> ids;
        for (int i = 0; i < kDevices; ++i) {
            const QByteArray name = "p" + QByteArray::number(i);
            const int id = Kalvo_Client_AddDeviceByIP(m_addresses[i].first.constData(), m_addresses[i].second, "admin",
                                                      kDevicePassword, 0, name.constData(), 0);
            QVERIFY2(id > 0, QByteArray::number(id).constData());
            ids.append(id);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ConnectedCount(), kDevices, 180000);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        for (int i = 0; search && i < kDevices; ++i) {
            const QByteArray name = "p" + QByteArray::number(i);
            QCOMPARE(Kalvo_Client_QueryDeviceLogInfo(name.constData(), 0, 0, now - 86400 * 10, now + 86400, 0), 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(States(), search ? kDevices : 0, 180000);
        QVERIFY(module->WaitForRequests(60000));
        const size_t held = module->LogPagesHeld();
        const qint64 peak = ResidentKb();
        for (int32_t id : ids)
            QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
        const qint64 removed = ResidentKb();
        std::printf("%s: resident %.1f MB at the start, %+.1f MB at the peak, %+.1f MB once removed; "
                    "pages %.1f MB at the peak, %zu bytes once removed\n",
                    search ? qPrintable(QStringLiteral("round %1").arg(round)) : "reference (no search)",
                    double(before) / 1024, double(peak - before) / 1024, double(removed - before) / 1024,
                    double(held) / 1e6, module->LogPagesHeld());
        std::fflush(stdout);
    }
}

QTEST_GUILESS_MAIN(BenchLogPages)
#include "bench_logpages.moc"
