// The other makers' devices end to end: logins as each adapter reports them, live
// video in panes of the render bridge, plan recordings, snapshots and the LAN search
// merge, through the library's exports against an in-process simulator on loopback.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "cdevsim.h"
#include "cmonitorhandle.h"
#include "crecordsettingtable.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "pinghost.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";

struct Call
{
    int type, code;
    qint64 v[6];
};

QMutex g_lock;
QList<Call> g_calls;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    QMutexLocker l(&g_lock);
    g_calls.append(Call{type, code, {v1, v2, v3, v4, v5, v6}});
    return 0;
}

// The value at position `at` of the first call (type, code) whose first value is v1.
qint64 FirstValue(int type, int code, qint64 v1, int at, qint64 missing = -999)
{
    QMutexLocker l(&g_lock);
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code && c.v[0] == v1)
            return c.v[at];
    return missing;
}

int CountCalls(int type, int code, std::initializer_list<qint64> first)
{
    QMutexLocker l(&g_lock);
    int n = 0;
    for (const Call& c : g_calls) {
        if (c.type != type || c.code != code)
            continue;
        int i = 0;
        bool match = true;
        for (qint64 v : first)
            match = match && c.v[i++] == v;
        n += match ? 1 : 0;
    }
    return n;
}

bool NoPing(const char*, int)
{
    return false;
}

SSimDeviceConfig Maker(const QString& id, int vendor, const QString& address, const QString& mac)
{
    SSimDeviceConfig d = SimDevice(id, address, kDevicePassword);
    d.vendor = vendor;
    d.mac = mac;
    d.lockAfter = 50;
    d.mainWidth = 320;
    d.mainHeight = 240;
    return d;
}

QStringList FilesIn(const QString& folder, const QString& pattern)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

}  // namespace

class TestMakersFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginResults_data();
    void loginResults();
    void channelLayouts_data();
    void channelLayouts();
    void liveStreams_data();
    void liveStreams();
    void planRecordingWritesH264_data();
    void planRecordingWritesH264();
    void snapshots();
    void ptzReachesEachMaker_data();
    void ptzReachesEachMaker();
    void lanSearchMergesTheMakers();

private:
    int Add(int device, int vendor, const char* password = kDevicePassword);
    int DeviceId(const QString& simId) const { return m_ids.value(simId); }
    bool WaitPattern(int window, int timeoutMs = 15000);

    QTemporaryDir m_home;
    CDevSim m_sim;
    QMap<QString, int> m_index;  // simulator device by name
    QMap<QString, int> m_ids;    // library device ids of the logged-in ones
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
};

void TestMakersFlow::initTestCase()
{
    SetPingFunctionForTest(&NoPing);
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices.append(Maker("own", 0, "127.0.7.1", "02:00:00:00:20:01"));
    SSimDeviceConfig dh = Maker("dh", 3, "127.0.7.2", "02:00:00:00:20:02");
    dh.alarmOut = 2;
    fleet.devices.append(dh);
    // A Dahua device answering with the own recorder's MAC address.
    fleet.devices.append(Maker("dhtwin", 3, "127.0.7.3", "02:00:00:00:20:01"));
    SSimDeviceConfig hk = Maker("hk", 2, "127.0.7.4", "02:00:00:00:20:04");
    hk.analog = 2;
    fleet.devices.append(hk);
    SSimDeviceConfig ov = Maker("ov", 1, "127.0.7.5", "02:00:00:00:20:05");
    ov.analog = 1;
    ov.alarmOut = 1;
    fleet.devices.append(ov);
    // An ONVIF device at the own recorder's address.
    fleet.devices.append(Maker("ovtwin", 1, "127.0.7.1", "02:00:00:00:20:06"));
    SSimDeviceConfig nvr = Maker("nvr", 1, "127.0.7.7", "02:00:00:00:20:07");
    nvr.analog = 3;
    nvr.digital = 5;
    nvr.maker.onvifKind = 3;
    nvr.maker.onvifIndex = 1;
    fleet.devices.append(nvr);
    SSimDeviceConfig refuser = Maker("refuser", 1, "127.0.7.8", "02:00:00:00:20:08");
    refuser.maker.forceLoginError = true;
    refuser.maker.loginError = 401;
    fleet.devices.append(refuser);
    SSimDeviceConfig one = Maker("one", 3, "127.0.7.9", "02:00:00:00:20:09");
    one.maker.loginHandle = 1;
    fleet.devices.append(one);
    // Devices of each maker that only the login failures use.
    fleet.devices.append(Maker("dhlogin", 3, "127.0.7.10", "02:00:00:00:20:0a"));
    fleet.devices.append(Maker("hklogin", 2, "127.0.7.11", "02:00:00:00:20:0b"));
    fleet.devices.append(Maker("hksilent", 2, "127.0.7.12", "02:00:00:00:20:0c"));
    fleet.devices.append(Maker("ovlogin", 1, "127.0.7.13", "02:00:00:00:20:0d"));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (int i = 0; i < fleet.devices.size(); ++i)
        m_index.insert(fleet.devices[i].id, i);
    {
        QFile ini(m_home.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const QByteArray target = "SearchTargets=127.0.0.1:" + QByteArray::number(m_sim.SearchPort()) + "\n";
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n[Dusker]\n" + target
                  + "[DhNet]\n" + target + "[Onvif]\n" + target);
    }
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(0), 1);

    const struct { const char* id; int vendor; } online[] = {{"dh", 3}, {"hk", 2}, {"ov", 1}, {"nvr", 1}};
    for (const auto& d : online) {
        const int id = Add(m_index.value(d.id), d.vendor);
        QVERIFY(id > 0);
        m_ids.insert(d.id, id);
    }
    for (int id : m_ids)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 20000);

    for (int window = 0; window < 4; ++window) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(320, 240);
        pane->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, pane->WindowHandle(), 0), 0);
        m_panes.push_back(std::move(pane));
    }
}

void TestMakersFlow::cleanupTestCase()
{
    for (int window = 0; window < int(m_panes.size()); ++window)
        Kalvo_Client_StopPreviewByWnd(window);
    Kalvo_Client_UnInit();
    m_panes.clear();
    m_sim.Stop();
    SetPingFunctionForTest(nullptr);
}

int TestMakersFlow::Add(int device, int vendor, const char* password)
{
    static int n = 0;
    const QByteArray address = m_sim.DeviceAddress(device).toLatin1();
    const QByteArray name = "maker" + QByteArray::number(++n);
    return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(device), "admin", password, vendor,
                                      name.constData(), 0);
}

bool TestMakersFlow::WaitPattern(int window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (LooksLikePattern(m_panes[size_t(window)]->LatestFrame()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestMakersFlow::loginResults_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("loginResult");
    QTest::newRow("Dahua, wrong password") << "dhlogin" << 3 << QByteArray("bad") << "" << -7;
    QTest::newRow("Dahua, handle 1") << "one" << 3 << QByteArray(kDevicePassword) << "" << 0;
    QTest::newRow("Hikvision, wrong password (1)") << "hklogin" << 2 << QByteArray("bad") << "" << -7;
    QTest::newRow("Hikvision, no answer (14)") << "hksilent" << 2 << QByteArray(kDevicePassword)
                                               << "SILENT hksilent on" << -4;
    QTest::newRow("ONVIF, wrong password: its own value") << "ovlogin" << 1 << QByteArray("bad") << "" << -103;
    QTest::newRow("ONVIF, a positive value: never above 0") << "refuser" << 1 << QByteArray(kDevicePassword) << ""
                                                             << 0;
}

void TestMakersFlow::loginResults()
{
    QFETCH(QString, device);
    QFETCH(int, vendor);
    QFETCH(QByteArray, password);
    QFETCH(QString, setup);
    QFETCH(int, loginResult);
    if (!setup.isEmpty())
        QCOMPARE(m_sim.Control(setup).value(0), QStringLiteral("OK"));
    const int id = Add(m_index.value(device), vendor, password.constData());
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(FirstValue(1, 3, id, 2) != -999, 20000);
    QCOMPARE(int(FirstValue(1, 3, id, 2)), loginResult);
    QVERIFY(CSessionState::GetInstance()->GetDeviceLinkState(id) != 2);
    QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    if (device == "one")
        QTRY_VERIFY(m_sim.Control("SENT one").contains("Logout"));
}

void TestMakersFlow::channelLayouts_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("alarmOutputs");
    QTest::newRow("Dahua recorder") << "dh" << 4 << 0 << 0 << 2;
    QTest::newRow("Hikvision recorder") << "hk" << 2 << 0 << 0 << 0;
    QTest::newRow("ONVIF camera") << "ov" << 1 << 0 << 2 << 1;
    QTest::newRow("ONVIF recorder of kind 3") << "nvr" << 3 << 5 << 2 << 0;
}

void TestMakersFlow::channelLayouts()
{
    QFETCH(QString, device);
    QFETCH(int, analog);
    QFETCH(int, digital);
    QFETCH(int, deviceType);
    QFETCH(int, alarmOutputs);
    Kalvo_DeviceInfo record;
    QVERIFY(CClientContext::GetInstance()->CopyDevice(DeviceId(device), record));
    QCOMPARE(record.LoginResult, 1);
    QCOMPARE(record.AnalogChan, analog);
    QCOMPARE(record.DigitalChan, digital);
    // The ONVIF adapter leaves the device type as it was.
    QCOMPARE(record.DeviceType, deviceType);
    QCOMPARE(record.AlarmChan, alarmOutputs);
}

void TestMakersFlow::liveStreams_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("sent");
    QTest::newRow("Dahua main") << "dh" << 0 << "RealPlay channel=1 id=%1 type=2";
    QTest::newRow("Dahua sub") << "dh" << 1 << "RealPlay channel=1 id=%1 type=3";
    QTest::newRow("Hikvision main") << "hk" << 0 << "RealPlay channel=2 id=%1 type=0";
    QTest::newRow("Hikvision sub") << "hk" << 1 << "RealPlay channel=2 id=%1 type=1";
    QTest::newRow("ONVIF main") << "ov" << 0 << "";
    QTest::newRow("ONVIF sub") << "ov" << 1 << "";
}

void TestMakersFlow::liveStreams()
{
    QFETCH(QString, device);
    QFETCH(int, stream);
    QFETCH(QString, sent);
    const int channel = device == "ov" ? 0 : 1;
    m_sim.Control("CLEAR " + device);
    QCOMPARE(Kalvo_Client_StartPreview(DeviceId(device), 0, channel, stream, 0), 1);
    QVERIFY(WaitPattern(0));
    // Of these players only Dahua's tells the picture's size.
    if (device == "dh") {
        int width = 0, height = 0;
        QTRY_VERIFY((Kalvo_Client_GetVideoSize(0, &width, &height), width > 0));
        QCOMPARE(QSize(width, height), stream == 0 ? QSize(320, 240) : QSize(176, 144));
    }
    if (!sent.isEmpty()) {
        const QStringList lines = m_sim.Control("SENT " + device);
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QString& l) {
                                 return l.startsWith(sent.section("id=", 0, 0)) && l.endsWith(sent.section("%1", 1));
                             }),
                 qPrintable(lines.join('\n')));
    }
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(0), 1);
    QTRY_VERIFY(m_panes[0]->LatestFrame().isNull());
}

void TestMakersFlow::planRecordingWritesH264_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("Dahua") << "dh";
    QTest::newRow("Hikvision") << "hk";
    QTest::newRow("ONVIF") << "ov";
}

void TestMakersFlow::planRecordingWritesH264()
{
    QFETCH(QString, device);
    const QString root = m_home.filePath("plan-" + device);
    QVERIFY(QDir().mkpath(root));
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->disks = {root.toUtf8()};
        settings->leaveSpace = 0;
    }
    const int id = DeviceId(device);
    QCOMPARE(Kalvo_Client_StartPreview(id, 1, 0, 1, 0), 1);
    QVERIFY(WaitPattern(1));
    CMonitorHandle::GetInstance()->StartPlanRecord(1, root.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 3, {id, 0, 1, 1}), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!FilesIn(root + "/2", "*.h264").isEmpty()
                                 && QFileInfo(FilesIn(root + "/2", "*.h264").first()).size() > 20000,
                             10000);
    CMonitorHandle::GetInstance()->StopPlanRecord(1);
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 4, {id, 0, 1, 1}), 1, 5000);
    QVERIFY(FilesIn(root + "/2", "*.avi").isEmpty());
    if (device == "hk") {
        // The stream as it came: H.264 behind the stream header.
        const Probe probe = ProbeFile(FilesIn(root + "/2", "*.h264").first());
        QCOMPARE(probe.codec, QStringLiteral("h264"));
    }
    Kalvo_Client_StopPreviewByWnd(1);
}

void TestMakersFlow::snapshots()
{
    const QString folder = m_home.filePath("shots");
    QVERIFY(QDir().mkpath(folder));
    const struct { const char* device; int window; int channel; } panes[] = {{"hk", 2, 0}, {"dh", 3, 2}, {"ov", 1, 0}};
    for (const auto& p : panes) {
        QCOMPARE(Kalvo_Client_StartPreview(DeviceId(p.device), p.window, p.channel, 1, 0), 1);
        QVERIFY(WaitPattern(p.window));
    }
    // Asked in this order, answered in this order by the one live-view thread.
    QCOMPARE(Kalvo_Client_CaptureByWnd(2, 0, QFile::encodeName(folder + "/hk.bmp").constData()), 1);
    QCOMPARE(Kalvo_Client_CaptureByWnd(1, 0, QFile::encodeName(folder + "/ov.bmp").constData()), 1);
    QCOMPARE(Kalvo_Client_CaptureByWnd(3, 0, QFile::encodeName(folder + "/dh.bmp").constData()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(QImage(folder + "/dh.bmp").size(), QSize(176, 144), 10000);
    QCOMPARE(QImage(folder + "/ov.bmp").size(), QSize(176, 144));
    // Hikvision's player takes no snapshots.
    QVERIFY(!QFile::exists(folder + "/hk.bmp"));
    for (const auto& p : panes)
        Kalvo_Client_StopPreviewByWnd(p.window);
}

void TestMakersFlow::ptzReachesEachMaker_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("command");  // as the program sends it
    QTest::addColumn<int>("sent");     // as the device gets it; -1 nothing
    QTest::newRow("Dahua pan") << "dh" << 3 << 3;
    QTest::newRow("Dahua iris") << "dh" << 13 << 13;
    QTest::newRow("Dahua preset: not offered") << "dh" << 17 << -1;
    QTest::newRow("ONVIF zoom in as 9") << "ov" << 8 << 9;
    QTest::newRow("ONVIF zoom out as 8") << "ov" << 9 << 8;
    QTest::newRow("ONVIF focus unchanged") << "ov" << 12 << 12;
    QTest::newRow("ONVIF set preset as 16") << "ov" << 17 << 16;
    QTest::newRow("ONVIF delete preset as 17") << "ov" << 18 << 17;
    QTest::newRow("Hikvision: none") << "hk" << 3 << -1;
}

void TestMakersFlow::ptzReachesEachMaker()
{
    QFETCH(QString, device);
    QFETCH(int, command);
    QFETCH(int, sent);
    const int id = DeviceId(device);
    const int channel = device == "ov" ? 0 : 1;
    QCOMPARE(Kalvo_Client_StartPreview(id, 0, channel, 1, 0), 1);
    QVERIFY(WaitPattern(0));
    m_sim.Control("CLEAR " + device);
    const int moves = CountCalls(3, 18, {id, channel, 0});
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 4, 1), 1);
    // A movement after it: the module serves them in turn, and a movement's start is reported.
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, 0, 4, 0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 18, {id, channel, 0}), moves + 1, 10000);
    QStringList ptz = m_sim.Control("SENT " + device).filter(QRegularExpression("^PTZ "));
    ptz.removeAll(QString());
    const QString mine = QStringLiteral("PTZ channel=%1 command=%2 ").arg(channel);
    const QStringList asSent = ptz.filter(QRegularExpression("^" + QRegularExpression::escape(mine.arg(sent)))),
                      trailing = ptz.filter(QRegularExpression("^" + QRegularExpression::escape(mine.arg(0))));
    if (sent >= 0)
        QVERIFY2(asSent.size() == 1, qPrintable(ptz.join('\n')));
    // Only the movement after it, where the maker offers movements.
    QCOMPARE(ptz.size(), (sent >= 0 ? 1 : 0) + (device == "hk" ? 0 : 1));
    QCOMPARE(trailing.size(), device == "hk" ? 0 : 1);
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(0), 1);
    // The next row's picture must be its own: commands go only to a window that shows one.
    QTRY_VERIFY(m_panes[0]->LatestFrame().isNull());
}

void TestMakersFlow::lanSearchMergesTheMakers()
{
    Kalvo_LanDeviceInfo found[64];
    int32_t count = 64;
    QCOMPARE(Kalvo_Client_SearchDevice(found, &count, 1, 1500, 0), 0);
    QMap<QByteArray, const Kalvo_LanDeviceInfo*> byMac;
    QList<QByteArray> order;
    for (int i = 0; i < count; ++i) {
        byMac.insert(QByteArray(found[i].Mac), &found[i]);
        order.append(QByteArray(found[i].IP));
    }
    // Ordered by address text.
    QList<QByteArray> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(order, sorted);
    // The own recorder once, as the own search found it: its Dahua twin and the ONVIF
    // device at its address are left out.
    QVERIFY(byMac.contains("02:00:00:00:20:01"));
    QCOMPARE(byMac.value("02:00:00:00:20:01")->Kind, 0);
    QCOMPARE(QByteArray(byMac.value("02:00:00:00:20:01")->IP), QByteArray("127.0.7.1"));
    QVERIFY(!byMac.contains("02:00:00:00:20:06"));
    QCOMPARE(std::count_if(order.cbegin(), order.cend(), [](const QByteArray& ip) { return ip == "127.0.7.1"; }), 1);
    // The other makers' devices each once, with their kinds.
    QCOMPARE(byMac.value("02:00:00:00:20:02") ? byMac.value("02:00:00:00:20:02")->Kind : -1, 3);
    QCOMPARE(byMac.value("02:00:00:00:20:05") ? byMac.value("02:00:00:00:20:05")->Kind : -1, 1);
    QCOMPARE(byMac.value("02:00:00:00:20:07") ? byMac.value("02:00:00:00:20:07")->Kind : -1, 1);
    // Hikvision devices do not answer a search.
    QVERIFY(!byMac.contains("02:00:00:00:20:04"));
}

QTEST_MAIN(TestMakersFlow)
#include "tst_makersflow.moc"
