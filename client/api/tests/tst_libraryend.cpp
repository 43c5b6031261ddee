// The library's end while it works: plan recordings start and stop (the disk watch
// finds the record disk full and roomy by turns), panes play and the device readers
// deliver, and Kalvo_Client_UnInit comes in the middle of it. Run under the address
// and race sanitizers, where a thread that outlives what it uses is reported.
// TORVIK_LIBRARY_END_ROUNDS sets how many rounds of Init ... UnInit run (a few by default).
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "cdevsim.h"
#include "cmonitorhandle.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "diskspace.h"
#include "kalvo_client.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kPanes = 4;

std::atomic<int> g_planStarts{0};
std::atomic<int> g_opened{0};

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 3 && code == 3)
        ++g_planStarts;
    if (type == 3 && code == 0)
        ++g_opened;
    return 0;
}

}  // namespace

class TestLibraryEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void endWhileRecordingAndStreaming();

private:
    QTemporaryDir m_home;
    CDevSim m_sim;
    QString m_root;
    std::atomic<int> m_looks{0};
};

void TestLibraryEnd::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    m_root = m_home.filePath("rec");
    QVERIFY(QDir().mkpath(m_root));
    // Full and roomy by turns: the watch stops every recording, the plans start them again.
    torvik::SetFreeSpaceSourceForTest([this](const QByteArray& path) -> qint64 {
        if (!path.startsWith(m_root.toLocal8Bit()))
            return 100000;
        return (m_looks++ / 3) % 2 ? 50 : 100000;
    });
    // Passes one after the other: the end finds the watch and the plans at work.
    CRecordMdl::SetPeriodsForTest(2, 2, 2);

    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = d.name = QStringLiteral("end264");
    d.address = QStringLiteral("127.0.6.2");
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = kPanes;
    d.serial = QStringLiteral("SN-end264");
    fleet.devices.append(d);
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestLibraryEnd::cleanupTestCase()
{
    m_sim.Stop();
    torvik::SetFreeSpaceSourceForTest({});
}

void TestLibraryEnd::endWhileRecordingAndStreaming()
{
    const int rounds = qMax(1, qEnvironmentVariableIntValue("TORVIK_LIBRARY_END_ROUNDS") ?: 3);
    int device = 0;
    for (int round = 0; round < rounds; ++round) {
        Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
        QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
        QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
        if (device == 0) {
            const QByteArray address = m_sim.DeviceAddress(0).toLatin1();
            device = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(0), "admin", kDevicePassword,
                                                0, "end", 0);
            QVERIFY(device > 0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(device), 2, 15000);
        {
            CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
            QMutexLocker lock(&settings->Mutex());
            settings->packageSecondsForTest = 1;
        }
        RecordSettingsInfo s;
        s.LeaveSpace = 100;
        s.PackageTime = 1;
        s.Disks = {m_root.toStdString()};
        QCOMPARE(Kalvo_Client_SetRecordSettings(&s), 1);

        std::vector<std::unique_ptr<CRenderWidget>> panes;
        const int opened = g_opened.load();
        for (int window = 0; window < kPanes; ++window) {
            panes.push_back(std::make_unique<CRenderWidget>());
            panes.back()->resize(160, 120);
            panes.back()->show();
            QCOMPARE(Kalvo_Client_CreatePlayWindow(window, panes.back()->WindowHandle(), 0), 0);
            QCOMPARE(Kalvo_Client_StartPreview(device, window, window, 1, 0), 1);
            LocalRecordPlan plan;
            plan.window = window;
            plan.enable = 1;
            plan.bDaysWeek = 1;
            QCOMPARE(Kalvo_Client_SetRecordPlan(&plan), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(g_opened.load() >= opened + kPanes, 15000);
        // Recordings started and stopped by the watch at least once each way.
        const int starts = g_planStarts.load();
        QTRY_VERIFY_WITH_TIMEOUT(g_planStarts.load() >= starts + kPanes + 1, 15000);
        // The end falls on a different moment of the recordings' turns each round.
        QTest::qWait(round % 5 * 37);
        QCOMPARE(Kalvo_Client_UnInit(), 0);
        // Nothing that ran in the library made its preview handle again after the end.
        QVERIFY(!CMonitorHandle::Exists());
        panes.clear();
    }
}

QTEST_MAIN(TestLibraryEnd)
#include "tst_libraryend.moc"
