// The library's end when every device has gone silent at once (a control room's switch
// failed): panes play (devices of the own maker and of three others), windows record by
// hand, one file downloads and a disk command waits for its answer, and no device
// answers a stop, a logout or a request any more.
// Kalvo_Client_UnInit ends within its bound all the same, and what was being written
// is closed whole. So it does when the devices' addresses answer no handshake any more
// while the relogin thread tries them. Run under the race sanitizer too.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <iterator>
#include <utility>
#include <vector>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "crealsession.h"
#include "cdevsim.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "deviceconfigtypes.h"
#include "liveflowkit.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kDevices = 16;
constexpr int kRecordingWindows = 2;
// The last three devices are of other makers: an ONVIF camera, a Hikvision camera
// and a Dahua recorder, each with a library of its own to be ended.
constexpr int kOtherMakers[] = {1, 2, 3};

int VendorOf(int index)
{
    const int other = index - (kDevices - int(std::size(kOtherMakers)));
    return other >= 0 ? kOtherMakers[other] : 0;
}
// What the end may take with every device silent: its stops and logouts run side by
// side within a bound of about two seconds.
constexpr qint64 kEndBoundMs = 3000;

QMutex g_lock;
std::atomic<int> g_opened{0};
QList<Kalvo_RecordInfo> g_found;
QString g_downloadPath;
std::atomic<int> g_downloadProgress{-1};

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    (void)v1, (void)v2, (void)v3;
    if (type == 3 && code == 0)
        ++g_opened;
    if (type == 1 && code == 12 && v4 && v6 == 0) {
        Kalvo_RecordInfo record;
        std::memcpy(&record, reinterpret_cast<const void*>(v4), sizeof record);
        QMutexLocker l(&g_lock);
        g_found.append(record);
    }
    if (type == 3 && code == 10 && v5) {
        QMutexLocker l(&g_lock);
        g_downloadPath = QString::fromUtf8(reinterpret_cast<const char*>(v5));
        g_downloadProgress = int(v6);
    }
    return 0;
}

int FoundCount()
{
    QMutexLocker l(&g_lock);
    return int(g_found.size());
}

void EndWithinBound(const char* devices)
{
    QElapsedTimer end;
    end.start();
    QCOMPARE(Kalvo_Client_UnInit(), 0);
    const qint64 took = end.elapsed();
    qInfo("Kalvo_Client_UnInit took %lld ms with %d %s", took, kDevices, devices);
    QVERIFY2(took < kEndBoundMs, qPrintable(QString::number(took)));
}

}  // namespace

class TestSilentEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void endWithEveryDeviceSilent();
    void endWhileLoginsWaitForHandshakes();
    void endWhileASwitchsLogoutsWait();
    void endWhileCutRecordingsAskForKeyFrames();

private:
    // The library started and logged in, with the fleet's devices (only) online.
    std::vector<int> StartWithFleetOnline();
    // A pane for each device, window i playing devices[i].
    using Panes = std::vector<std::unique_ptr<CRenderWidget>>;
    Panes OpenPanes(const std::vector<int>& devices);
    // Once every device is online, its pane plays, and the first `recording` panes record
    // by hand into `folder`. Failures end the case (QTest::currentTestFailed).
    Panes PlayAndRecord(const std::vector<int>& devices, const QString& folder, int recording);

    QTemporaryDir m_home;
    CDevSim m_sim;
};

void TestSilentEnd::initTestCase()
{
    LoadImagePlugins();
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < kDevices; ++i) {
        SSimDeviceConfig d = SimDevice(QStringLiteral("quiet%1").arg(i), QStringLiteral("127.0.8.%1").arg(i + 1),
                                       kDevicePassword);
        d.analog = 1;
        d.vendor = VendorOf(i);
        d.recordDays = 1;
        d.recordFiles = 2;
        d.recordSeconds = 120;
        fleet.devices.append(d);
    }
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestSilentEnd::cleanupTestCase()
{
    m_sim.Stop();
}

void TestSilentEnd::init()
{
    for (int i = 0; i < kDevices; ++i) {
        QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE quiet%1 off").arg(i)).value(0), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control(QStringLiteral("SILENT quiet%1 off").arg(i)).value(0), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control(QStringLiteral("RESTART quiet%1").arg(i)).value(0), QStringLiteral("OK"));
    }
}

void TestSilentEnd::cleanup()
{
    // A row that failed before its end leaves no library running into the next.
    Kalvo_Client_UnInit();
}

std::vector<int> TestSilentEnd::StartWithFleetOnline()
{
    std::vector<int> devices;
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1
        || !CClientContext::GetInstance()->WaitForLoader(10000))
        return devices;
    // Those an earlier row added are the same devices, by other ids.
    Kalvo_Client_RemoveAllDevice();
    for (int i = 0; i < kDevices; ++i) {
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = QByteArray("quiet") + QByteArray::number(i);
        const int device = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin",
                                                      kDevicePassword, VendorOf(i), name.constData(), 0);
        if (device <= 0)
            return {};
        devices.push_back(device);
    }
    return devices;
}

TestSilentEnd::Panes TestSilentEnd::OpenPanes(const std::vector<int>& devices)
{
    Panes panes;
    const int opened = g_opened.load();
    for (int window = 0; window < int(devices.size()); ++window) {
        panes.push_back(std::make_unique<CRenderWidget>());
        panes.back()->resize(160, 120);
        panes.back()->show();
        [&] {
            QCOMPARE(Kalvo_Client_CreatePlayWindow(window, panes.back()->WindowHandle(), 0), 0);
            QCOMPARE(Kalvo_Client_StartPreview(devices[size_t(window)], window, 0, 1, 0), 1);
        }();
    }
    [&] { QTRY_VERIFY_WITH_TIMEOUT(g_opened.load() >= opened + int(devices.size()), 30000); }();
    return panes;
}

TestSilentEnd::Panes TestSilentEnd::PlayAndRecord(const std::vector<int>& devices, const QString& folder, int recording)
{
    Panes panes;
    [&] {
        for (int device : devices)
            QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(device), 2, 30000);
        panes = OpenPanes(devices);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QDir().mkpath(folder));
        for (int window = 0; window < recording; ++window)
            QCOMPARE(Kalvo_Client_StartManualRecord(window, 0, folder.toUtf8().constData()), 1);
    }();
    return panes;
}

void TestSilentEnd::endWithEveryDeviceSilent()
{
    const std::vector<int> devices = StartWithFleetOnline();
    QCOMPARE(int(devices.size()), kDevices);
    const QString records = m_home.filePath("byhand");
    const Panes panes = PlayAndRecord(devices, records, kRecordingWindows);
    if (QTest::currentTestFailed())
        return;

    // One recording of the first device downloads at the rate it was recorded, so it is
    // still under way at the end.
    const QString downloads = m_home.filePath("downloads");
    QVERIFY(QDir().mkpath(downloads));
    QCOMPARE(Kalvo_Client_SetDownloadPath(downloads.toUtf8().constData()), 1);
    QCOMPARE(m_sim.Control("RATE quiet0 real").value(0), QStringLiteral("OK"));
    const qint64 dayStart = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    Kalvo_Client_QueryDeviceRecord(devices[0], 0, dayStart, dayStart + 86399, 0, 1);
    QTRY_VERIFY_WITH_TIMEOUT(FoundCount() > 0, 15000);
    Kalvo_RecordInfo record;
    {
        QMutexLocker l(&g_lock);
        record = g_found.first();
    }
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&record, nullptr, nullptr), 1);
    QTRY_VERIFY_WITH_TIMEOUT(g_downloadProgress.load() > 0, 20000);
    const QString download = [] {
        QMutexLocker l(&g_lock);
        return g_downloadPath;
    }();
    QVERIFY(!download.isEmpty());

    // The recordings hold pictures before the devices fall silent.
    QTRY_VERIFY_WITH_TIMEOUT(FilesBelow(records, "*.avi").size() == kRecordingWindows, 15000);
    for (const QString& file : FilesBelow(records, "*.avi"))
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 64 * 1024, 15000);

    for (int i = 0; i < kDevices; ++i)
        QCOMPARE(m_sim.Control(QStringLiteral("SILENT quiet%1 on").arg(i)).value(0), QStringLiteral("OK"));
    // A disk command that the silent device will never answer.
    std::vector<char> disk(size_t(DeviceConfig::RecordSize(DeviceConfig::kDisk)));
    QCOMPARE(Kalvo_Client_SetDeviceConfig(devices[1], 0, DeviceConfig::kDisk, disk.data(), int32_t(disk.size())), 1);

    EndWithinBound("silent devices");
    if (QTest::currentTestFailed())
        return;

    // Whatever was being written is closed whole.
    const QStringList avis = FilesBelow(records, "*.avi");
    QCOMPARE(avis.size(), kRecordingWindows);
    for (const QString& file : avis) {
        const Probe probe = ProbeFile(file);
        QVERIFY2(probe.codec == QStringLiteral("h264") && probe.frames > 0 && probe.duration > 0, qPrintable(file));
    }
    // The download cut short by the end stays under its partial name, bytes and all;
    // nothing stands under the whole one.
    QVERIFY2(download.endsWith(QLatin1String(".h264.part")), qPrintable(download));
    QVERIFY(!QFileInfo::exists(download.chopped(5)));
    // The probe knows a stream by its file's ending.
    const QString probed = m_home.filePath("probed.h264");
    QVERIFY(QFile::copy(download, probed));
    const Probe probe = ProbeFile(probed);
    QVERIFY2(probe.codec == QStringLiteral("h264") && probe.frames > 0, qPrintable(download));
}

// The switch failed otherwise: every device's link drops and its address answers no
// handshake. The relogin thread's logins wait in their connects (the own maker's up to
// twice five seconds), and the end gives them up.
void TestSilentEnd::endWhileLoginsWaitForHandshakes()
{
    const std::vector<int> devices = StartWithFleetOnline();
    QCOMPARE(int(devices.size()), kDevices);
    for (int device : devices)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(device), 2, 30000);

    std::vector<std::pair<QByteArray, quint16>> addresses;
    for (int i = 0; i < kDevices; ++i) {
        addresses.emplace_back(m_sim.DeviceAddress(i).toLatin1(), m_sim.DevicePort(i));
        QCOMPARE(m_sim.Control(QStringLiteral("UNREACHABLE quiet%1 on").arg(i)).value(0), QStringLiteral("OK"));
    }
    // Each device is being logged in again: a connect to it waits for the handshake.
    QSet<int> tried;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int i = 0; i < kDevices; ++i)
                if (HandshakesWaiting(addresses[size_t(i)].first, addresses[size_t(i)].second) > 0)
                    tried.insert(i);
            return tried.size() == kDevices;
        }(),
        30000);

    EndWithinBound("devices that answer no handshake");
    for (const auto& [address, port] : addresses)
        QCOMPARE(HandshakesWaiting(address, port), 0);
}

// A switch of user just before the end, every device silent: the old user's logouts,
// which wait for the devices' answers, are still under way when the library ends.
void TestSilentEnd::endWhileASwitchsLogoutsWait()
{
    const std::vector<int> devices = StartWithFleetOnline();
    QCOMPARE(int(devices.size()), kDevices);
    for (int device : devices)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(device), 2, 30000);
    QVERIFY(Kalvo_Client_CheckUserExist("next") || Kalvo_Client_AddUser("next", kDevicePassword, 3) > 0);
    for (int i = 0; i < kDevices; ++i)
        QCOMPARE(m_sim.Control(QStringLiteral("SILENT quiet%1 on").arg(i)).value(0), QStringLiteral("OK"));

    QCOMPARE(Kalvo_Client_UserLogin("next", kDevicePassword, 0, nullptr), 1);
    CLoginDeviceMdl* login = CCallbackCenter::GetInstance()->GetLogicMdl()->Login();
    QTRY_COMPARE_WITH_TIMEOUT(login->LogoutsRunning(), kDevices, 10000);

    EndWithinBound("logouts of silent devices under way");
}

// Every pane records by hand when the devices fall silent, keeping their links, and the
// files are cut: the housekeeping thread begins the next ones and asks each device for a
// key frame, one after another, each ask waiting for an answer that never comes. The
// end waits for none of them, and every file is closed whole.
void TestSilentEnd::endWhileCutRecordingsAskForKeyFrames()
{
    const std::vector<int> devices = StartWithFleetOnline();
    QCOMPARE(int(devices.size()), kDevices);
    const QString records = m_home.filePath("cut");
    const Panes panes = PlayAndRecord(devices, records, kDevices);
    if (QTest::currentTestFailed())
        return;
    // The own maker's panes, at least, write pictures (a folder per window, from 1).
    for (int i = 0; i < kDevices; ++i) {
        if (VendorOf(i) != 0)
            continue;
        const QString folder = records + QLatin1Char('/') + QString::number(i + 1);
        QTRY_VERIFY_WITH_TIMEOUT(FilesBelow(folder, "*.avi").size() == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(FilesBelow(folder, "*.avi").first()).size() > 64 * 1024, 15000);
    }

    const QStringList cut = FilesBelow(records, "*.avi");
    for (int i = 0; i < kDevices; ++i) {
        QCOMPARE(m_sim.Control(QStringLiteral("SILENT quiet%1 on").arg(i)).value(0), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control(QStringLiteral("CLEAR quiet%1").arg(i)).value(0), QStringLiteral("OK"));
    }
    // The hand recordings' files are cut when they are older than three minutes.
    static std::atomic<qint64> ahead{0};
    ahead = 0;
    CRealSession::SetClockForTest([] { return QDateTime::currentDateTime().addSecs(ahead.load()); });
    const auto restored = qScopeGuard([] { CRealSession::SetClockForTest(nullptr); });
    ahead = 181;
    // The housekeeping thread waits in its first ask.
    const auto asked = [this] {
        for (int i = 0; i < kDevices; ++i)
            if (m_sim.Control(QStringLiteral("SENT quiet%1").arg(i)).join('\n').contains(QStringLiteral("KeyFrame")))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 15000);

    EndWithinBound("recordings cut while their devices answer nothing");
    if (QTest::currentTestFailed())
        return;
    // The files cut hold their pictures; those begun at the cut, perhaps before any key
    // frame came, are closed and read as well.
    const QStringList avis = FilesBelow(records, "*.avi");
    QVERIFY2(avis.size() > cut.size(), qPrintable(avis.join(QLatin1Char(' '))));
    for (const QString& file : avis) {
        const Probe probe = ProbeFile(file);
        QVERIFY2(probe.codec == QStringLiteral("h264"), qPrintable(file));
        if (cut.contains(file))
            QVERIFY2(probe.frames > 0 && probe.duration > 0, qPrintable(file));
    }
}

QTEST_MAIN(TestSilentEnd)
#include "tst_silentend.moc"
