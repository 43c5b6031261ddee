// The other makers' devices end to end: logins as each adapter reports them, live
// video in panes of the render bridge, plan recordings, snapshots, the LAN search
// merge, recordings, device control and drops beside an own-maker camera, through the
// library's exports against an in-process simulator on loopback.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "cdecodechannel.h"
#include "cdevsim.h"
#include "testnetwork.h"
#include "cmonitorhandle.h"
#include "cplaybacksession.h"
#include "cplaywndtable.h"
#include "crecordsettingtable.h"
#include "dhnettest.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "localrecordfileinfo.h"
#include "pinghost.h"

using namespace liveflow;

namespace {

// The client library and a fleet of simulated devices run in one process, and the tests drive the
// library through its exports. Results are checked in three ways: events that OnEvent collects in
// g_calls, the simulator's own notes of what reached each device, and pictures in the render
// panes. initTestCase() starts the fleet, writes config.ini, starts the library and adds four
// devices, whose ids in m_ids the later tests use. Most requests only queue work, so a test first
// clears old events or notes, asks, and then waits for an event or a barrier. The tests share
// devices, windows and events, so each has to leave its windows stopped.
const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
// Window of the playback pane, apart from the live windows 0 to 3, so playback tests do not
// disturb the live ones.
constexpr int kPlayWindow = 256;
// No device in the fleet: the device control module's answer to it ends a wait.
constexpr int kNoDevice = 987654;

// One event as the library reported it. What its pointers refer to is copied while the callback
// runs, so a test never follows a pointer after the callback has returned.
struct Call
{
    int type, code;
    // The six values in order, so v[0] is v1 and v[5] is v6. In the events used here v[0] is the
    // device id.
    qint64 v[6];
    Kalvo_RecordInfo record;  // of a record found
    QByteArray path;          // of a download's progress
};

// Guards g_calls between the event callback and the test's thread. The helpers below take it
// themselves, so a test must not hold it when calling them.
QMutex g_lock;
QList<Call> g_calls;

// Only records events: no test logic runs inside the library's callback.
int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    Call c{type, code, {v1, v2, v3, v4, v5, v6}, {}, {}};
    // For a search event, v4 points to the record found. Null marks the end of a search instead,
    // with the result in v3, and the record then stays zeroed.
    if (type == 1 && code == 12 && v4)
        std::memcpy(&c.record, reinterpret_cast<const void*>(v4), sizeof c.record);
    // For download progress, v5 points to the path of the file being written, while v6 holds the
    // progress in thousandths.
    if (type == 3 && code == 10 && v5)
        c.path = QByteArray(reinterpret_cast<const char*>(v5));
    QMutexLocker l(&g_lock);
    g_calls.append(c);
    return 0;
}

// The calls (type, code) whose first value is v1.
QList<Call> CallsOf(int type, int code, qint64 v1)
{
    // Returns a copy, so the caller can go through it without the lock while new events come in.
    QMutexLocker l(&g_lock);
    QList<Call> out;
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code && c.v[0] == v1)
            out.append(c);
    return out;
}

// Forgets these events for every device. Called before a request, it keeps a later wait from being
// satisfied by an event of an earlier test.
void DropCalls(int type, int code)
{
    QMutexLocker l(&g_lock);
    g_calls.removeIf([&](const Call& c) { return c.type == type && c.code == code; });
}

// The value at position `at` of the first call (type, code) whose first value is v1.
qint64 FirstValue(int type, int code, qint64 v1, int at, qint64 missing = -999)
{
    // The default for a missing event, -999, lies outside the login results expected here, the
    // lowest of which is -103, so a real answer is not taken for none.
    QMutexLocker l(&g_lock);
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code && c.v[0] == v1)
            return c.v[at];
    return missing;
}

// Counts events whose leading values equal the list; values after it are ignored. {id, 0, 1}
// matches a device, channel 0 and window 1 whatever the fourth value is. The list may hold at most
// six values, the length of v.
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

// Stands in for the library's ping and reports each host as not answering, so no test depends on
// real pings.
bool NoPing(const char*, int)
{
    return false;
}

// Seconds for the playback sessions' clock. It is atomic because the test moves it forward while a
// session may be reading it.
std::atomic<uint32_t> g_fakeNow{0};
uint32_t FakeClock()
{
    return g_fakeNow.load();
}

// Settings common to the fleet. The main stream is 320 by 240, a size that liveStreams() compares
// with what the player tells; the MAC address is what the LAN search tells devices apart by.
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

// The library's and the simulator's local times run one hour ahead of UTC, whatever
// the machine's zone; set before main, while no other thread can read the zone.
const bool g_zoneAheadOfUtc = [] {
    // In a POSIX zone text the number is what to add to local time to get UTC, so -1 puts local
    // time one hour ahead. A device told the time by this zone must therefore see an offset of -60
    // minutes.
    qputenv("TZ", "XXX-1");
    // Makes the C library take up the new zone now; changing the variable alone does not have to.
    tzset();
    return true;
}();

// A time in the zone set above: 08:00 here is 07:00 UTC.
QDateTime Local(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Absolute paths in name order. A folder that does not exist yet gives an empty list, so tests can
// poll it before a recording has begun.
QStringList FilesIn(const QString& folder, const QString& pattern)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

}  // namespace

// Qt Test runs the slots in the order they are declared. Some rely on it: dropsOfEachMaker() adds
// the own-maker camera that a later test finds in m_ids, and recordSizesOfEachMaker() has to wait
// for devices rebooted just before it.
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
    void headsOfOtherMakersMove_data();
    void headsOfOtherMakersMove();
    void lanSearchMergesTheMakers();
    void recordSearch_data();
    void recordSearch();
    void dahuaPlaysARecordingByFile();
    void dahuaDownloadsByRecord();
    void dahuaDownloadShortOfItsEnd_data();
    void dahuaDownloadShortOfItsEnd();
    void playbackOfOtherMakersStartsNothing_data();
    void playbackOfOtherMakersStartsNothing();
    void talkFailsForEachMaker();
    void clockOfEachMaker_data();
    void clockOfEachMaker();
    void dropsOfEachMaker();
    void rebootReachesEachMaker();
    void recordSizesOfEachMaker_data();
    void recordSizesOfEachMaker();
    void quietDevicesOfEachMakerPlayAgain_data();
    void quietDevicesOfEachMakerPlayAgain();

private:
    int Add(int device, int vendor, const char* password = kDevicePassword);
    // Answers 0 for a simulator name that was never added to the library.
    int DeviceId(const QString& simId) const { return m_ids.value(simId); }
    bool WaitPattern(int window, int timeoutMs = 15000);
    bool WaitPattern(CRenderWidget* pane, int timeoutMs = 15000);
    QStringList Sent(const QString& device, const QString& prefix);
    bool PlaybackBarrier();
    static bool PaneChannelOpen()
    {
        // A window without a channel counts as open, so a check that the channel was closed fails
        // when the channel is missing altogether.
        const CDecodeChannel* channel = CPlayWndTable::GetChannel(kPlayWindow);
        return !channel || channel->IsOpened();
    }
    bool ControlBarrier();
    QList<Kalvo_RecordInfo> Search(const QString& device, int channel, const QDateTime& from, const QDateTime& to,
                                   QList<qint64>* ends = nullptr);
    // The file a download of the record wrote; empty when none finished.
    QString Download(const Kalvo_RecordInfo& record);

    QTemporaryDir m_home;
    CDevSim m_sim;
    // Position in the fleet, which the simulator's address and port calls take. The library's own
    // ids are a separate numbering in m_ids.
    QMap<QString, int> m_index;  // simulator device by name
    QMap<QString, int> m_ids;    // library device ids of the logged-in ones
    // The live panes; the position in the vector is the window number.
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
    std::unique_ptr<CRenderWidget> m_playPane;
};

void TestMakersFlow::initTestCase()
{
    QVERIFY(g_zoneAheadOfUtc);
    // Set, like the home folder below, before the library starts.
    SetPingFunctionForTest(&NoPing);
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CSimFleet fleet;
    // With 0 no fixed port is asked for; the one in use is read back with SearchPort() when
    // config.ini is written.
    fleet.searchPort = 0;
    fleet.devices.append(Maker("own", 0, "127.0.7.1", "02:00:00:00:20:01"));
    SSimDeviceConfig dh = Maker("dh", 3, "127.0.7.2", "02:00:00:00:20:02");
    dh.alarmOut = 2;
    dh.recordDays = 1;
    dh.recordFiles = 6;
    dh.recordSeconds = 20;
    // Two recordings with fixed dates on channel 2, for tests that compare names, times and sizes
    // exactly. The generated ones, six of 20 seconds, belong to the day before the run.
    dh.maker.records = {{2, Local(2016, 3, 5, 8, 0, 0), Local(2016, 3, 5, 8, 0, 20)},
                        {2, Local(2016, 3, 5, 23, 10, 5), Local(2016, 3, 5, 23, 40, 0)}};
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
    // The kind and index describe the device to the adapter as something other than a camera;
    // channelLayouts() expects device type 0 for it and 2 for the ov camera.
    nvr.maker.onvifIndex = 1;
    fleet.devices.append(nvr);
    SSimDeviceConfig refuser = Maker("refuser", 1, "127.0.7.8", "02:00:00:00:20:08");
    // Forces a positive error out of the login. A success is reported as 1, so a failure must not
    // pass on a value above 0.
    refuser.maker.forceLoginError = true;
    refuser.maker.loginError = 401;
    fleet.devices.append(refuser);
    SSimDeviceConfig one = Maker("one", 3, "127.0.7.9", "02:00:00:00:20:09");
    // The device accepts this login with handle 1, yet the library is expected to report it as
    // failed and to log the handle out again.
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
        // The inner scope closes the file, and with it writes out Qt's buffer, before
        // Kalvo_Client_Init starts the library.
        QFile ini(m_home.filePath("config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n" + ClosedServicesIni() +
                  SearchTargetsIni(m_sim.SearchPort()));
    }
    liveflow::LoadImagePlugins();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QCOMPARE(Kalvo_Client_EnableAutoModDeviceIP(0), 1);

    // Only these four are logged in from the start. The twins and the login-failure devices stay
    // out of m_ids, and the own-maker camera joins in a later test.
    const struct { const char* id; int vendor; } online[] = {{"dh", 3}, {"hk", 2}, {"ov", 1}, {"nvr", 1}};
    for (const auto& d : online) {
        const int id = Add(m_index.value(d.id), d.vendor);
        QVERIFY(id > 0);
        m_ids.insert(d.id, id);
    }
    // 2 is the link state of a logged-in device. The wait begins after all four have been added,
    // so their logins may overlap.
    for (int id : m_ids)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 20000);

    for (int window = 0; window < 4; ++window) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(320, 240);
        pane->show();
        // The last argument is 0 for a live window and 1 for the playback window created further
        // down.
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, pane->WindowHandle(), 0), 0);
        m_panes.push_back(std::move(pane));
    }
    m_playPane = std::make_unique<CRenderWidget>();
    m_playPane->resize(320, 240);
    m_playPane->show();
    QCOMPARE(Kalvo_Client_CreatePlayWindow(kPlayWindow, m_playPane->WindowHandle(), 1), 0);
    // The folder exists before it is named to the library as the download path.
    QVERIFY(QDir().mkpath(m_home.filePath("downloads")));
    QCOMPARE(Kalvo_Client_SetDownloadPath(m_home.filePath("downloads").toUtf8().constData()), 1);
}

void TestMakersFlow::cleanupTestCase()
{
    // Windows are stopped and the library is shut down before the panes go, since it was given
    // their native window handles. The simulator stops after the library that is connected to it.
    for (int window = 0; window < int(m_panes.size()); ++window)
        Kalvo_Client_StopPreviewByWnd(window);
    Kalvo_Client_StopPlayback(kPlayWindow);
    Kalvo_Client_UnInit();
    m_panes.clear();
    m_playPane.reset();
    m_sim.Stop();
    SetPingFunctionForTest(nullptr);
}

// Answers the library's id at once, or a value of 0 or less when the add is refused. The login
// runs on its own, and its result comes later as event (1, 3).
int TestMakersFlow::Add(int device, int vendor, const char* password)
{
    static int n = 0;
    const QByteArray address = m_sim.DeviceAddress(device).toLatin1();
    // The counter gives each add its own name, even when several tests add the same simulated
    // device.
    const QByteArray name = "maker" + QByteArray::number(++n);
    return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(device), "admin", password, vendor,
                                      name.constData(), 0);
}

bool TestMakersFlow::WaitPattern(int window, int timeoutMs)
{
    return WaitPattern(m_panes[size_t(window)].get(), timeoutMs);
}

bool TestMakersFlow::WaitPattern(CRenderWidget* pane, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // Judges the newest frame only. A picture left over from an earlier stream passes as well,
        // so callers empty the pane or wait until it is empty before they expect a new one.
        if (LooksLikePattern(pane->LatestFrame()))
            return true;
        // qWait runs the event loop, without which the pane's widget could not handle its events
        // during the wait.
        QTest::qWait(10);
    }
    return false;
}

// Matches at the beginning of a line, so "Download " does not pick up "StopDownload " and
// "PlayBack " does not pick up "PausePlayBack ".
QStringList TestMakersFlow::Sent(const QString& device, const QString& prefix)
{
    QStringList out;
    for (const QString& line : m_sim.Control("SENT " + device))
        if (line.startsWith(prefix))
            out << line;
    return out;
}

// The playback module serves one request at a time: once an ONVIF search asked after
// the others has ended, they are served and their reports are in.
bool TestMakersFlow::PlaybackBarrier()
{
    const int id = DeviceId("nvr");
    // Counted before asking, because an earlier barrier may have left events of the same device.
    // Only one more than that ends the wait, and false means that none came within 15 seconds.
    const qsizetype before = CallsOf(1, 12, id).size();
    Kalvo_Client_QueryDeviceRecord(id, 0, 0, 3600, 0, 1);
    return QTest::qWaitFor([&] { return CallsOf(1, 12, id).size() > before; }, 15000);
}

// Likewise for the device control module, with a reboot of no device.
bool TestMakersFlow::ControlBarrier()
{
    // Works because a reboot of an unknown id is still answered, with an event carrying that id.
    // No fleet device is touched.
    const qsizetype before = CallsOf(1, 7, kNoDevice).size();
    Kalvo_Client_RebootDevice(kNoDevice);
    return QTest::qWaitFor([&] { return CallsOf(1, 7, kNoDevice).size() > before; }, 15000);
}

QList<Kalvo_RecordInfo> TestMakersFlow::Search(const QString& device, int channel, const QDateTime& from,
                                               const QDateTime& to, QList<qint64>* ends)
{
    // Dropped for all devices; the barrier below then adds an event of its own for nvr, which the
    // filter by device id keeps out of the result.
    DropCalls(1, 12);
    Kalvo_Client_QueryDeviceRecord(DeviceId(device), channel, from.toSecsSinceEpoch(), to.toSecsSinceEpoch(), 0, 1);
    QList<Kalvo_RecordInfo> out;
    // On a timeout the list is empty and `ends` is left as it was, so a caller that needs records
    // has to check their number.
    if (!PlaybackBarrier())
        return out;
    for (const Call& c : CallsOf(1, 12, DeviceId(device))) {
        // A non-zero v4 came with a record. A zero one is an end mark whose v3 is the result: -1
        // for an empty day on dh, -25 where the adapter offers no search. A dh search that finds
        // records leaves no such mark.
        if (c.v[3] != 0)
            out.append(c.record);
        else if (ends)
            ends->append(c.v[2]);
    }
    return out;
}

void TestMakersFlow::loginResults_data()
{
    // Each row is a login that must fail. The setup text is a simulator command run before the
    // add, and loginResult is the third value expected in the login event.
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
    // Sent before the device is added, so that its very first login already meets the silent
    // device.
    if (!setup.isEmpty())
        QCOMPARE(m_sim.Control(setup).value(0), QStringLiteral("OK"));
    const int id = Add(m_index.value(device), vendor, password.constData());
    QVERIFY(id > 0);
    // The first login event alone counts. Any later try would add events of its own, which
    // FirstValue() passes over.
    QTRY_VERIFY_WITH_TIMEOUT(FirstValue(1, 3, id, 2) != -999, 20000);
    QCOMPARE(int(FirstValue(1, 3, id, 2)), loginResult);
    QVERIFY(CSessionState::GetInstance()->GetDeviceLinkState(id) != 2);
    QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    // The device had accepted this login, so the library owes it a logout although it reported a
    // failure.
    if (device == "one")
        QTRY_VERIFY(m_sim.Control("SENT one").contains("Logout"));
}

void TestMakersFlow::channelLayouts_data()
{
    // The analog and digital counts mirror the fleet's settings; dh sets no analog count, so its 4
    // comes from SimDevice.
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("analog");
    QTest::addColumn<int>("digital");
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("alarmOutputs");
    QTest::newRow("Dahua recorder") << "dh" << 4 << 0 << 0 << 2;
    QTest::newRow("Hikvision recorder") << "hk" << 2 << 0 << 0 << 0;
    QTest::newRow("ONVIF camera") << "ov" << 1 << 0 << 2 << 1;
    // A recorder is no single camera: its channels are listed.
    QTest::newRow("ONVIF recorder of kind 3") << "nvr" << 3 << 5 << 0 << 0;
}

void TestMakersFlow::channelLayouts()
{
    QFETCH(QString, device);
    QFETCH(int, analog);
    QFETCH(int, digital);
    QFETCH(int, deviceType);
    QFETCH(int, alarmOutputs);
    Kalvo_DeviceInfo record;
    // Takes a copy of the library's record of the device as the login filled it in, so the checks
    // do not read shared data.
    QVERIFY(CClientContext::GetInstance()->CopyDevice(DeviceId(device), record));
    QCOMPARE(record.LoginResult, 1);
    QCOMPARE(record.AnalogChan, analog);
    QCOMPARE(record.DigitalChan, digital);
    QCOMPARE(record.DeviceType, deviceType);
    QCOMPARE(record.AlarmChan, alarmOutputs);
}

void TestMakersFlow::liveStreams_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("sent");
    // %1 stands for the stream's id, which is not known beforehand. Both rows ask for channel 1
    // with a type for the main or the sub stream; the hk rows expect channel 2 for the same
    // request, since that adapter counts channels from one.
    QTest::newRow("Dahua main") << "dh" << 0 << "RealPlay channel=1 id=%1 type=2";
    QTest::newRow("Dahua sub") << "dh" << 1 << "RealPlay channel=1 id=%1 type=3";
    QTest::newRow("Hikvision main") << "hk" << 0 << "RealPlay channel=2 id=%1 type=0";
    QTest::newRow("Hikvision sub") << "hk" << 1 << "RealPlay channel=2 id=%1 type=1";
    // An empty text means that no stream request is looked up for this device; the picture alone
    // is the check.
    QTest::newRow("ONVIF main") << "ov" << 0 << "";
    QTest::newRow("ONVIF sub") << "ov" << 1 << "";
}

void TestMakersFlow::liveStreams()
{
    QFETCH(QString, device);
    QFETCH(int, stream);
    QFETCH(QString, sent);
    // The ov camera has a single channel, number 0. The recorders use channel 1 so that a shift in
    // the channel number shows.
    const int channel = device == "ov" ? 0 : 1;
    m_sim.Control("CLEAR " + device);
    QCOMPARE(Kalvo_Client_StartPreview(DeviceId(device), 0, channel, stream, 0), 1);
    QVERIFY(WaitPattern(0));
    // Of these players only Dahua's tells the picture's size.
    if (device == "dh") {
        int width = 0, height = 0;
        // The comma expression asks again at each try and then tests the width, since the size may
        // not be known yet when the first picture is up.
        QTRY_VERIFY((Kalvo_Client_GetVideoSize(0, &width, &height), width > 0));
        QCOMPARE(QSize(width, height), stream == 0 ? QSize(320, 240) : QSize(176, 144));
    }
    if (!sent.isEmpty()) {
        const QStringList lines = m_sim.Control("SENT " + device);
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [&](const QString& l) {
                                 // Compares the text before the id and the text after it.
                                 // "RealPlay channel=1 id=%1 type=2" is split into "RealPlay
                                 // channel=1 " and " type=2", so any id fits between them.
                                 return l.startsWith(sent.section("id=", 0, 0)) && l.endsWith(sent.section("%1", 1));
                             }),
                 qPrintable(lines.join('\n')));
    }
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(0), 1);
    // The pane has to be empty before the next row starts, or WaitPattern() there would accept
    // this row's picture.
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
    // A folder for each device, so the first file found below cannot be another row's recording.
    const QString root = m_home.filePath("plan-" + device);
    QVERIFY(QDir().mkpath(root));
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        // The settings are changed under their own mutex, and the scope releases it before the
        // recording starts and may need them.
        QMutexLocker lock(&settings->Mutex());
        settings->disks = {root.toUtf8()};
        settings->leaveSpace = 0;
    }
    const int id = DeviceId(device);
    QCOMPARE(Kalvo_Client_StartPreview(id, 1, 0, 1, 0), 1);
    QVERIFY(WaitPattern(1));
    CMonitorHandle::GetInstance()->StartPlanRecord(1, root.toUtf8());
    // Recording start is event (3, 3) and its stop is (3, 4), both with device, channel, window
    // and a fourth value of 1. Exactly one is expected for each device.
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 3, {id, 0, 1, 1}), 1, 5000);
    // The list is checked for being empty first, so first() is never called on an empty one.
    // Waiting for more than 20000 bytes ensures that video has been written and not just a header.
    QTRY_VERIFY_WITH_TIMEOUT(!FilesIn(root + "/2", "*.h264").isEmpty()
                                 && QFileInfo(FilesIn(root + "/2", "*.h264").first()).size() > 20000,
                             10000);
    CMonitorHandle::GetInstance()->StopPlanRecord(1);
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 4, {id, 0, 1, 1}), 1, 5000);
    // These makers' streams are stored as they arrive, so no AVI file may appear beside the .h264
    // one.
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
    // Each device has its own window, so a snapshot taken from the wrong window would show in the
    // files.
    const struct { const char* device; int window; int channel; } panes[] = {{"hk", 2, 0}, {"dh", 3, 2}, {"ov", 1, 0}};
    for (const auto& p : panes) {
        QCOMPARE(Kalvo_Client_StartPreview(DeviceId(p.device), p.window, p.channel, 1, 0), 1);
        QVERIFY(WaitPattern(p.window));
    }
    // Asked in this order, answered in this order by the one live-view thread.
    QCOMPARE(Kalvo_Client_CaptureByWnd(2, 0, QFile::encodeName(folder + "/hk.bmp").constData()), 1);
    QCOMPARE(Kalvo_Client_CaptureByWnd(1, 0, QFile::encodeName(folder + "/ov.bmp").constData()), 1);
    QCOMPARE(Kalvo_Client_CaptureByWnd(3, 0, QFile::encodeName(folder + "/dh.bmp").constData()), 1);
    // A missing or half-written file loads as an image without a size, so the wait goes on until
    // the whole picture is there. dh was asked last: once its file exists, the requests for the
    // other two have been handled and their files can be checked without another wait.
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
    // The two numberings differ for the ov camera: zoom in and out change places, and the preset
    // commands move down by one, so 17 arrives as 16 and 18 as 17.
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
    // Events of earlier rows are kept, so the counts are taken before and compared as differences.
    const int moves = CountCalls(3, 18, {id, channel, 0});
    // Counts the reports of one command that carry the unsupported error as their fourth value.
    auto told = [&](int which) { return CountCalls(3, 18, {id, channel, which, KALVO_ERR_UNSUPPORTED}); };
    const int toldBefore = told(command), toldMoveBefore = told(0);
    // The last argument is 1 for a stop and 0 for a start. The command under test is sent as a
    // stop, so it leaves no start event of its own, and the command 0 after it marks the point
    // where it has been handled.
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 4, 1), 1);
    // A movement after it: the module serves them in turn, and a movement's start is reported.
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, 0, 4, 0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 18, {id, channel, 0}), moves + 1, 10000);
    // A command the maker has no call for is reported as not supported, once a press:
    // the stop of a movement (this row's value 1) is not.
    QCOMPARE(told(command) - toldBefore, sent < 0 && command > 13 ? 1 : 0);
    // The trailing movement is a start, so for hk, which offers none, it is reported once.
    QCOMPARE(told(0) - toldMoveBefore, device == "hk" ? 1 : 0);
    QStringList ptz = m_sim.Control("SENT " + device).filter(QRegularExpression("^PTZ "));
    ptz.removeAll(QString());
    // arg(channel) fills %1 and leaves %2 open, so each later arg() puts a command number there.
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

void TestMakersFlow::headsOfOtherMakersMove_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("command");     // as the program sends it
    QTest::addColumn<QString>("axis");
    // Written as command and speed: "3:4" is command 3 at speed 4. The numbering is the
    // simulator's own, so the ov zoom reads 9 even though 8 was sent to the device.
    QTest::addColumn<QString>("moving");  // the head's movement in the own numbering; empty: none
    QTest::newRow("Dahua pan right") << "dh" << 3 << "pan" << "3:4";
    // Lens commands go without a speed.
    QTest::newRow("Dahua zoom in") << "dh" << 9 << "zoom" << "9:0";
    QTest::newRow("ONVIF pan right") << "ov" << 3 << "pan" << "3:4";
    QTest::newRow("ONVIF zoom in, sent as 8") << "ov" << 9 << "zoom" << "9:0";
    // Its adapter steers no PTZ: nothing reaches the head.
    QTest::newRow("Hikvision pan: none") << "hk" << 3 << "pan" << QString();
}

void TestMakersFlow::headsOfOtherMakersMove()
{
    QFETCH(QString, device);
    QFETCH(int, command);
    QFETCH(QString, axis);
    QFETCH(QString, moving);
    const int id = DeviceId(device);
    const int channel = device == "ov" ? 0 : 1;
    // With a device and a channel this asks the simulator for the head's position and movement; it
    // does not move anything.
    const QString ptz = QStringLiteral("PTZ %1 %2").arg(device).arg(channel);
    // Asks anew at each call, so the waits below see the current state. A missing line comes back
    // as empty text.
    auto line = [&](const QString& word) {
        return m_sim.Control(ptz).filter(QRegularExpression("^" + word + " ")).value(0);
    };
    auto position = [&] {
        // The number after the axis name, such as the part behind "pan="; text without it reads as
        // 0.
        return QRegularExpression(axis + "=(-?[0-9.]+)").match(line("POSITION")).captured(1).toDouble();
    };
    // Compares whole words, so "3:4" is not found inside a longer entry.
    auto movingNow = [&] { return line("MOVING").split(' ').contains(moving); };
    QCOMPARE(Kalvo_Client_StartPreview(id, 0, channel, 1, 0), 1);
    QVERIFY(WaitPattern(0));
    const double before = position();
    const int starts = CountCalls(3, 18, {id, channel, command});
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 4, 0), 1);
    if (moving.isEmpty()) {
        // The library reports a direction's start once it has handed the command on.
        QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 18, {id, channel, command}), starts + 1, 10000);
        // Checked only after the start was reported, so it shows a head that was never told to
        // move and not one that has yet to start.
        QCOMPARE(line("MOVING"), QStringLiteral("MOVING none"));
        QCOMPARE(position(), before);
    } else {
        QTRY_VERIFY2(movingNow(), qPrintable(line("MOVING")));
        // More than one unit upwards shows that the head travels in the right direction, not
        // merely that a command was noted.
        QTRY_VERIFY2(position() > before + 1, qPrintable(line("POSITION")));
        // The same command with 1 as its last argument ends the movement.
        QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 4, 1), 1);
        QTRY_VERIFY2(!movingNow(), qPrintable(line("MOVING")));
    }
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(0), 1);
    QTRY_VERIFY(m_panes[0]->LatestFrame().isNull());
}

void TestMakersFlow::lanSearchMergesTheMakers()
{
    Kalvo_LanDeviceInfo found[64];
    // Goes in as the room in the array and comes back as the number of devices found.
    int32_t count = 64;
    QCOMPARE(Kalvo_Client_SearchDevice(found, &count, 1, 1500, 0), 0);
    QMap<QByteArray, const Kalvo_LanDeviceInfo*> byMac;
    QList<QByteArray> order;
    for (int i = 0; i < count; ++i) {
        // The map points into the array above and is valid only as long as that is. A MAC address
        // found twice would overwrite its first entry, which is why addresses are also counted
        // further down.
        byMac.insert(QByteArray(found[i].Mac), &found[i]);
        order.append(QByteArray(found[i].IP));
    }
    // Ordered by address text.
    QList<QByteArray> sorted = order;
    // Text order, not number order: an address ending in 10 comes before one ending in 2.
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

void TestMakersFlow::recordSearch_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<int>("count");
    // May name fewer recordings than are found, since only the beginning of the list is compared
    // with it.
    QTest::addColumn<QStringList>("names");  // how the first names begin
    QTest::addColumn<QList<qint64>>("ends");
    // Midnight in local time, the day for which the simulator generates recordings.
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(0, 0));
    QTest::newRow("Dahua, a day of recordings") << "dh" << 0 << yesterday << 6 << QStringList() << QList<qint64>{};
    QTest::newRow("Dahua, 5 March 2016")
        << "dh" << 2 << Local(2016, 3, 5, 0, 0, 0) << 2
        << QStringList{"/idea0/2016-03-05/002/08.00.00-08.00.20[", "/idea0/2016-03-05/002/23.10.05-23.40.00["}
        << QList<qint64>{};
    QTest::newRow("Dahua, nothing that day") << "dh" << 2 << Local(2016, 3, 6, 0, 0, 0) << 0 << QStringList()
                                             << QList<qint64>{-1};
    QTest::newRow("ONVIF: not offered") << "ov" << 0 << yesterday << 0 << QStringList() << QList<qint64>{-25};
    // hk gives neither a record nor an end mark, so only the barrier in Search() tells that the
    // request is over.
    QTest::newRow("Hikvision: nothing at all") << "hk" << 1 << yesterday << 0 << QStringList() << QList<qint64>{};
}

void TestMakersFlow::recordSearch()
{
    QFETCH(QString, device);
    QFETCH(int, channel);
    QFETCH(QDateTime, from);
    QFETCH(int, count);
    QFETCH(QStringList, names);
    QFETCH(QList<qint64>, ends);
    QList<qint64> endResults;
    // 86399 seconds after midnight is 23:59:59, so the span ends before the next day begins.
    const QList<Kalvo_RecordInfo> found = Search(device, channel, from, from.addSecs(86399), &endResults);
    QCOMPARE(endResults, ends);
    QCOMPARE(found.size(), count);
    for (int i = 0; i < found.size(); ++i) {
        const Kalvo_RecordInfo& r = found[i];
        QCOMPARE(r.DeviceID, DeviceId(device));
        QCOMPARE(r.Channel, channel);
        QCOMPARE(r.Source, 1);
        QVERIFY(r.FileSize > 0);
        QVERIFY(r.StartTime >= from.toSecsSinceEpoch() && r.EndTime > r.StartTime);
        // Strictly rising start times also rule out a recording listed twice.
        if (i > 0)
            QVERIFY(r.StartTime > found[i - 1].StartTime);
        // Named by its own date, channel and times, then the device's values in brackets.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(r.StartTime);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(r.EndTime);
        // The channel is padded to three digits, so 2 becomes 002. The arg() with two texts fills
        // %3 and %4 in one step.
        const QString name = QStringLiteral("/idea0/%1/%2/%3-%4")
                                 .arg(start.toString("yyyy-MM-dd"))
                                 .arg(channel, 3, 10, QLatin1Char('0'))
                                 .arg(start.toString("HH.mm.ss"), end.toString("HH.mm.ss"));
        // The name is escaped because its dots would otherwise match any character. After it come
        // three bracketed groups of hex digits, two of them pairs, and then .h264.
        const QRegularExpression shape("^" + QRegularExpression::escape(name)
                                       + R"(\[[0-9a-f]+ [0-9a-f]+\]\[[0-9a-f]+ [0-9a-f]+\]\[[0-9a-f]+\]\.h264$)");
        QVERIFY2(shape.match(QLatin1String(r.FileName)).hasMatch(), r.FileName);
        if (i < names.size())
            QVERIFY2(QByteArray(r.FileName).startsWith(names[i].toLatin1()), r.FileName);
    }
}

void TestMakersFlow::dahuaPlaysARecordingByFile()
{
    const int id = DeviceId("dh");
    const QList<Kalvo_RecordInfo> found = Search("dh", 2, Local(2016, 3, 5, 0, 0, 0), Local(2016, 3, 5, 23, 59, 59));
    QCOMPARE(found.size(), 2);
    const Kalvo_RecordInfo& r = found[0];
    // Cleared after the search, so that the device's notes hold only what the playback causes.
    m_sim.Control("CLEAR dh");
    QCOMPARE(Kalvo_Client_PlaybackByFile(kPlayWindow, &r, 1, 0, nullptr, nullptr), 1);
    QVERIFY(WaitPattern(m_playPane.get()));
    // Event (3, 8) reports a started playback with device, channel and window; (3, 9) is its
    // counterpart at the end.
    QTRY_COMPARE(CountCalls(3, 8, {id, 2, kPlayWindow}), 1);
    QVERIFY(PaneChannelOpen());
    // Played by the recording's times, not by its name.
    const QStringList plays = Sent("dh", "PlayBack ");
    QCOMPARE(plays.size(), 1);
    QVERIFY2(plays[0].contains("start=2016-03-05T08:00:00") && plays[0].contains("end=2016-03-05T08:00:20"),
             qPrintable(plays[0]));
    // The word boundary keeps the pattern from matching the end of a longer key. This id ties the
    // later pause, seek and stop lines to this very stream.
    const QString stream = QRegularExpression(R"(\bid=(\d+))").match(plays[0]).captured(1);
    QVERIFY(!stream.isEmpty());

    QCOMPARE(Kalvo_Client_PasuePlayback(kPlayWindow), 1);
    QTRY_COMPARE(Sent("dh", "PausePlayBack ").value(0), QStringLiteral("PausePlayBack id=%1 pause=1").arg(stream));
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(kPlayWindow), 2);
    // The same call pauses and resumes: the status goes from 2 back to 1, and the device sees
    // pause=1 and then pause=0.
    QCOMPARE(Kalvo_Client_PasuePlayback(kPlayWindow), 1);
    QTRY_COMPARE(Sent("dh", "PausePlayBack ").value(1), QStringLiteral("PausePlayBack id=%1 pause=0").arg(stream));
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(kPlayWindow), 1);
    // Half way: ten of its twenty seconds, half of its bytes.
    QCOMPARE(Kalvo_Client_SeekPlayback(kPlayWindow, 500), 1);
    QTRY_COMPARE(Sent("dh", "SeekPlayBack ").value(0), QStringLiteral("SeekPlayBack bytes=%1 id=%2 seconds=10")
                                                           .arg(RecordBytes(r.FileSize) * 500 / 1000)
                                                           .arg(stream));
    // The picture from before the seek would satisfy the wait, so it is removed first; only a
    // frame that arrives later can pass.
    m_playPane->ClearFrame();
    QVERIFY(WaitPattern(m_playPane.get()));

    QCOMPARE(Kalvo_Client_StopPlayback(kPlayWindow), 1);
    QTRY_COMPARE(CountCalls(3, 9, {id, 2, kPlayWindow}), 1);
    QTRY_COMPARE(Sent("dh", "StopPlayBack ").value(0), QStringLiteral("StopPlayBack id=%1").arg(stream));
    QVERIFY(!PaneChannelOpen());
}

void TestMakersFlow::dahuaDownloadsByRecord()
{
    const int id = DeviceId("dh");
    const QList<Kalvo_RecordInfo> found = Search("dh", 2, Local(2016, 3, 5, 0, 0, 0), Local(2016, 3, 5, 23, 59, 59));
    QCOMPARE(found.size(), 2);
    // Needed for the device's name, with which the downloaded file's name has to begin.
    Kalvo_DeviceInfo device;
    QVERIFY(CClientContext::GetInstance()->CopyDevice(id, device));
    m_sim.Control("CLEAR dh");
    DropCalls(3, 10);
    DropCalls(3, 12);
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[0], nullptr, nullptr), 1);
    // Progress is in thousandths, so a last report of 1000 means a complete file.
    const auto finished = [&] {
        const QList<Call> progress = CallsOf(3, 10, id);
        return !progress.isEmpty() && progress.last().v[5] == 1000;
    };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 20000);
    const QString path = QString::fromUtf8(CallsOf(3, 10, id).last().path);
    // The number in the file name counts channels from one: channel 2 is written as 3.
    QVERIFY2(QFileInfo(path).fileName().startsWith(QString::fromUtf8(device.Name) + "_3_") && path.endsWith(".h264"),
             qPrintable(path));
    // The record gives its size in kilobytes, so the file's bytes are converted before they are
    // compared.
    QCOMPARE(RecordKilobytes(QFileInfo(path).size()), found[0].FileSize);
    // The device was asked for it by the times read back from its name.
    QStringList downloads = Sent("dh", "Download ");
    QCOMPARE(downloads.size(), 1);
    QVERIFY2(downloads[0].contains("start=2016-03-05T08:00:00") && downloads[0].contains("end=2016-03-05T08:00:20"),
             qPrintable(downloads[0]));
    QTRY_VERIFY(!Sent("dh", "StopDownload ").isEmpty());

    // The late one: the device serves it only when times and values match its own.
    const qint64 first = CallsOf(3, 10, id).last().v[2];
    m_sim.Control("CLEAR dh");
    DropCalls(3, 10);
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[1], nullptr, nullptr), 1);
    // Gives the id of the first report that belongs to another download than the first, or 0 while
    // there is none.
    const auto late = [&] {
        for (const Call& c : CallsOf(3, 10, id))
            if (c.v[2] != first)
                return c.v[2];
        return qint64(0);
    };
    QTRY_VERIFY_WITH_TIMEOUT(late() != 0, 20000);
    downloads = Sent("dh", "Download ");
    QCOMPARE(downloads.size(), 1);
    QVERIFY2(downloads[0].contains("start=2016-03-05T23:10:05") && downloads[0].contains("end=2016-03-05T23:40:00"),
             qPrintable(downloads[0]));
    const qint64 stopped = late();
    // Stopped while it is under way. The answer is event (3, 12) with -2, the value of a stop that
    // was asked for.
    QCOMPARE(Kalvo_Client_StopDownloadRecordFile(int32_t(stopped)), 1);
    QTRY_VERIFY(!CallsOf(3, 12, id).isEmpty());
    QCOMPARE(CallsOf(3, 12, id).last().v[2], qint64(-2));
    QTRY_VERIFY(!Sent("dh", "StopDownload ").isEmpty());

    // A name of no recording of this device asks the device for nothing.
    Kalvo_RecordInfo stranger = found[0];
    // The name lacks the end time and the bracketed values that the device's own names have, so
    // nothing can be read back from it to ask for.
    std::strcpy(stranger.FileName, "/idea0/2016-03-05/002/08.00.00.h264");
    m_sim.Control("CLEAR dh");
    // Reports of the stopped download may still come; only they may.
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&stranger, nullptr, nullptr), 1);
    // The call itself answers 1 even for this name. Only after the barrier has the request been
    // handled, so that the missing download line means something.
    QVERIFY(PlaybackBarrier());
    QVERIFY(Sent("dh", "Download ").isEmpty());
    for (const Call& c : CallsOf(3, 10, id))
        QVERIFY(c.v[2] == stopped || c.v[2] == first);
}

void TestMakersFlow::dahuaDownloadShortOfItsEnd_data()
{
    QTest::addColumn<int>("shortOfEnd");  // bytes the device holds back; -1 none
    QTest::addColumn<bool>("reserved");   // the library gives the file its whole size first
    QTest::addColumn<int>("kilobytes");   // the record's size as handed on; 0 as found
    QTest::newRow("stalls 500 bytes before its end") << 500 << false << 0;
    QTest::newRow("stalls a byte before its end") << 1 << false << 0;
    QTest::newRow("arrives whole") << -1 << false << 0;
    QTest::newRow("stalls 500 bytes before its end, its file's whole size set first") << 500 << true << 0;
    // A sparse file: nothing of the 3 GB is written.
    QTest::newRow("past 2 GiB, its file's whole size set first, stalls") << 500 << true << 3'000'000;
}

// A download the device stops feeding short of the recording's end is stalled, however
// few bytes are missing (by the record's whole kilobytes, up to 1023 of them would not
// count) and whatever size its file has; one that arrives whole is finished.
void TestMakersFlow::dahuaDownloadShortOfItsEnd()
{
    QFETCH(int, shortOfEnd);
    QFETCH(bool, reserved);
    QFETCH(int, kilobytes);
    const int id = DeviceId("dh");
    const QList<Kalvo_RecordInfo> found = Search("dh", 2, Local(2016, 3, 5, 0, 0, 0), Local(2016, 3, 5, 23, 59, 59));
    QCOMPARE(found.size(), 2);
    // 622,109 bytes: 607 whole kilobytes and 541 bytes.
    Kalvo_RecordInfo record = found[0];
    if (kilobytes)
        record.FileSize = kilobytes;
    // Starts at the real time, so the sessions see no jump when their clock is exchanged.
    g_fakeNow = uint32_t(QDateTime::currentSecsSinceEpoch());
    CPlaybackSession::SetClock(&FakeClock);
    DhNet_SetReserveFilesForTest(reserved);
    // A failing check returns from the test early. The guard still puts back the clock, the file
    // setting and the simulator for the tests after it.
    const auto restore = qScopeGuard([this] {
        CPlaybackSession::SetClock(nullptr);
        DhNet_SetReserveFilesForTest(false);
        m_sim.Control("STALLREC dh 2 off");
    });
    if (shortOfEnd >= 0)
        QCOMPARE(m_sim.Control(QStringLiteral("STALLREC dh 2 on %1").arg(shortOfEnd)).last(), QStringLiteral("OK"));
    m_sim.Control("CLEAR dh");
    DropCalls(3, 10);
    DropCalls(3, 12);
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&record, nullptr, nullptr), 1);
    // True once any report of this device had this value, not just the newest one.
    const auto progress = [&](qint64 value) {
        const QList<Call> calls = CallsOf(3, 10, id);
        return std::any_of(calls.cbegin(), calls.cend(), [&](const Call& c) { return c.v[5] == value; });
    };
    const auto stalled = [&] {
        const QList<Call> calls = CallsOf(3, 12, id);
        // -3 is the value of a stalled download, as opposed to the -2 of one that was stopped.
        return std::any_of(calls.cbegin(), calls.cend(), [](const Call& c) { return c.v[2] == -3; });
    };
    if (shortOfEnd < 0) {
        QTRY_VERIFY_WITH_TIMEOUT(progress(1000), 20000);
        const qint64 bytes = QFileInfo(QString::fromUtf8(CallsOf(3, 10, id).last().path)).size();
        QCOMPARE(RecordKilobytes(bytes), record.FileSize);
        // Else the rows above would not end inside the last kilobyte, which the record does not count.
        QVERIFY2(bytes % 1024 > 500, qPrintable(QString::number(bytes)));
        QVERIFY(!stalled());
    } else {
        // The last bytes before the hold are in once the progress stands at 999; past
        // 2 GiB it never moves from 0.
        QTRY_VERIFY_WITH_TIMEOUT(progress(kilobytes ? 0 : 999), 20000);
        if (reserved) {
            const QString path = QString::fromUtf8(CallsOf(3, 10, id).last().path);
            // The file already has its full size although bytes are missing, so its size alone
            // cannot tell whether the download is complete.
            QCOMPARE(QFileInfo(path).size(), kilobytes ? qint64(kilobytes) * 1024 : qint64(622'109));
        }
        // Each try moves the fake clock on by 31 seconds, so the stall shows without a real wait
        // of that length. A report of 1000 ends the wait as well and then fails the next check.
        QTRY_VERIFY_WITH_TIMEOUT((g_fakeNow += 31, stalled() || progress(1000)), 10000);
        QVERIFY(stalled());
        QVERIFY(!progress(1000));
        // A stalled download has not been given up: it is still known by its id, and a stop is
        // answered like any other.
        QCOMPARE(Kalvo_Client_StopDownloadRecordFile(int32_t(CallsOf(3, 10, id).first().v[2])), 1);
        QTRY_COMPARE(CallsOf(3, 12, id).last().v[2], qint64(-2));
    }
    QTRY_VERIFY(!Sent("dh", "StopDownload ").isEmpty());
}

void TestMakersFlow::playbackOfOtherMakersStartsNothing_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("channel");
    QTest::newRow("ONVIF") << "ov" << 0;
    QTest::newRow("Hikvision") << "hk" << 1;
}

void TestMakersFlow::playbackOfOtherMakersStartsNothing()
{
    QFETCH(QString, device);
    QFETCH(int, channel);
    const int id = DeviceId(device);
    // Made by hand, as these adapters list no recordings. Source 1 says that it lies on the device
    // and not on this computer.
    Kalvo_RecordInfo r{};
    r.DeviceID = id;
    r.Channel = channel;
    r.Source = 1;
    r.FileSize = 100000;
    r.StartTime = QDateTime::currentSecsSinceEpoch() - 3600;
    r.EndTime = r.StartTime + 60;
    std::strcpy(r.FileName, "/recordings/one.h264");
    m_sim.Control("CLEAR " + device);
    m_playPane->ClearFrame();
    // The 1 says only that the request was taken; whether something starts is known after the
    // barrier.
    QCOMPARE(Kalvo_Client_PlaybackByFile(kPlayWindow, &r, 1, 0, nullptr, nullptr), 1);
    QVERIFY(PlaybackBarrier());
    // The adapter has no playback: no handle, no session, and the pane's channel is closed again.
    QCOMPARE(CountCalls(3, 8, {id}), 0);
    QVERIFY(!PaneChannelOpen());
    QVERIFY(m_playPane->LatestFrame().isNull());
    QVERIFY(Sent(device, "PlayBack").isEmpty());
    Kalvo_Client_StopPlayback(kPlayWindow);
    QVERIFY(PlaybackBarrier());
    // A stop without a playback before it must not be reported as one that ended.
    QCOMPARE(CountCalls(3, 9, {id}), 0);
}

void TestMakersFlow::talkFailsForEachMaker()
{
    // Only the own maker's devices talk: the microphone is not opened for the others,
    // and a failed start is not reported as a talk.
    for (const char* device : {"dh", "hk", "ov"})
        QCOMPARE(Kalvo_Client_StartTalk(DeviceId(device)), 1);
    // The missing event proves something only once the device control module has served the three
    // requests before it.
    QVERIFY(ControlBarrier());
    for (const char* device : {"dh", "hk", "ov"})
        QCOMPARE(CountCalls(1, 5, {DeviceId(device)}), 0);
    // Nor is a stop of the talk that never ran.
    for (const char* device : {"dh", "hk", "ov"})
        QCOMPARE(Kalvo_Client_StopTalk(DeviceId(device)), 1);
    QVERIFY(ControlBarrier());
    for (const char* device : {"dh", "hk", "ov"})
        QCOMPARE(CountCalls(1, 6, {DeviceId(device)}), 0);
}

void TestMakersFlow::clockOfEachMaker_data()
{
    QTest::addColumn<QString>("device");
    // The third value of the answer: 1 when the clock was set, 0 where the adapter has no such
    // call.
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("sent");
    QTest::newRow("Dahua: the PC's local time") << "dh" << 1 << "SetTime day=";
    QTest::newRow("Hikvision: not offered") << "hk" << 0 << "";
    QTest::newRow("ONVIF: UTC and the zone") << "ov" << 1 << "SetTime utc=";
}

void TestMakersFlow::clockOfEachMaker()
{
    QFETCH(QString, device);
    QFETCH(int, result);
    QFETCH(QString, sent);
    const int id = DeviceId(device);
    m_sim.Control("CLEAR " + device);
    // Compared with the count afterwards, so the answer to this request is told from earlier ones.
    const qsizetype before = CallsOf(1, 9, id).size();
    QCOMPARE(Kalvo_Client_SycDeviceTime(id), 1);
    QTRY_COMPARE_WITH_TIMEOUT(CallsOf(1, 9, id).size(), before + 1, 10000);
    QCOMPARE(CallsOf(1, 9, id).last().v[2], qint64(result));
    const QStringList lines = Sent(device, "SetTime");
    QCOMPARE(lines.size(), sent.isEmpty() ? 0 : 1);
    if (sent.isEmpty())
        return;
    QVERIFY2(lines[0].startsWith(sent), qPrintable(lines[0]));
    if (device == "ov") {
        // One hour ahead of UTC: UTC minus local is -60 minutes.
        QVERIFY2(lines[0].endsWith(" offset=-60"), qPrintable(lines[0]));
        // Takes the text between "utc=" and the next space. Two minutes of difference are allowed,
        // far less than the hour by which a mix-up of local time and UTC would miss.
        const QDateTime utc = QDateTime::fromString(lines[0].section("utc=", 1).section(' ', 0, 0), Qt::ISODate);
        QVERIFY2(qAbs(utc.secsTo(QDateTime::currentDateTimeUtc())) < 120, qPrintable(lines[0]));
    } else {
        // The device gets its local time as separate numbers, which are put together again here. A
        // time sent in UTC would be an hour off.
        const QDateTime local(QDate(lines[0].section("year=", 1).section(' ', 0, 0).toInt(),
                                    lines[0].section("month=", 1).section(' ', 0, 0).toInt(),
                                    lines[0].section("day=", 1).section(' ', 0, 0).toInt()),
                              QTime(lines[0].section("hour=", 1).section(' ', 0, 0).toInt(),
                                    lines[0].section("minute=", 1).section(' ', 0, 0).toInt(),
                                    lines[0].section("second=", 1).section(' ', 0, 0).toInt()));
        QVERIFY2(qAbs(local.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(lines[0]));
    }
}

void TestMakersFlow::dropsOfEachMaker()
{
    // The own maker's camera joins the others for this flow.
    const int own = Add(m_index.value("own"), 0);
    QVERIFY(own > 0);
    m_ids.insert("own", own);
    const QStringList devices{"ov", "hk", "own", "dh"};  // window = index
    for (const QString& device : devices)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(DeviceId(device)), 2, 20000);
    // Each maker's library numbers its logins on its own: handles are shared.
    QSet<int32_t> handles;
    for (const QString& device : devices) {
        Kalvo_DeviceInfo record;
        QVERIFY(CClientContext::GetInstance()->CopyDevice(DeviceId(device), record));
        handles.insert(record.LoginHandle);
    }
    // Fewer handles than devices means that at least two devices share one. The drops below then
    // show that a loss is matched to its device and not just to a handle.
    QVERIFY(handles.size() < devices.size());
    for (int window = 0; window < devices.size(); ++window) {
        QCOMPARE(Kalvo_Client_StartPreview(DeviceId(devices[window]), window, 0, 1, 0), 1);
        QVERIFY2(WaitPattern(window), qPrintable(devices[window]));
    }
    // Counts the events of all devices except this one; after a drop the counts must stay 0.
    const auto othersCount = [](int type, int code, int id) {
        QMutexLocker l(&g_lock);
        return std::count_if(g_calls.cbegin(), g_calls.cend(),
                             [&](const Call& c) { return c.type == type && c.code == code && c.v[0] != id; });
    };

    for (int dropped = 0; dropped < devices.size(); ++dropped) {
        const QString& device = devices[dropped];
        const int id = DeviceId(device);
        // Cleared for each round: link losses (1, 4), closed windows (2, 3) and logins (1, 3) of
        // the round before would otherwise satisfy the waits below.
        for (const auto& [type, code] : {std::pair{1, 4}, std::pair{2, 3}, std::pair{3, 1}, std::pair{1, 3}})
            DropCalls(type, code);
        QCOMPARE(m_sim.Control("DROP " + device).value(0), QStringLiteral("OK"));
        QTRY_VERIFY2_WITH_TIMEOUT(!CallsOf(1, 4, id).isEmpty(), qPrintable(device), 10000);
        // Reported with its own id; only its windows closed (a device added takes an idle
        // window of its own too).
        QCOMPARE(othersCount(1, 4, id), 0);
        const QList<Call> closed = CallsOf(2, 3, id);
        // The third value of (2, 3) is the window, and the dropped device's window has the same
        // number as its place in the list.
        QVERIFY(std::any_of(closed.cbegin(), closed.cend(), [&](const Call& c) { return c.v[2] == dropped; }));
        QCOMPARE(othersCount(2, 3, id), 0);
        QCOMPARE(othersCount(3, 1, id), 0);

        // It logs in again, and the program opens its window again.
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QList<Call> logins = CallsOf(1, 3, id);
                // Failed tries may be reported before it, so any login with result 1 will do.
                return std::any_of(logins.cbegin(), logins.cend(), [](const Call& c) { return c.v[2] == 1; });
            }(),
            qPrintable(device), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 5000);
        // Taken before the window is opened again. Each of the other panes must go beyond its
        // number, which a frozen picture would not do.
        std::vector<uint64_t> frames;
        for (const auto& pane : m_panes)
            frames.push_back(pane->FramesPresented());
        QCOMPARE(Kalvo_Client_StartPreview(id, dropped, 0, 1, 0), 1);
        QVERIFY2(WaitPattern(dropped), qPrintable(device));
        // The others played on.
        for (int window = 0; window < devices.size(); ++window) {
            if (window != dropped)
                QTRY_VERIFY2(m_panes[size_t(window)]->FramesPresented() > frames[size_t(window)],
                             qPrintable(devices[window]));
        }
        QCOMPARE(othersCount(1, 4, id), 0);
    }
    for (int window = 0; window < devices.size(); ++window)
        Kalvo_Client_StopPreviewByWnd(window);
}

void TestMakersFlow::rebootReachesEachMaker()
{
    // Reads the simulator's own count of reboots from the device's state line, independently of
    // what the library reports.
    const auto reboots = [this](const char* device) {
        return m_sim.Control(QStringLiteral("STATE %1").arg(device)).value(0).section("reboots=", 1).section(' ', 0, 0).toInt();
    };
    for (const char* device : {"dh", "hk", "ov"}) {
        const int id = DeviceId(device);
        const int before = reboots(device);
        QCOMPARE(Kalvo_Client_RebootDevice(id), 1);
        // The library's answer and the device's count are checked apart: the event tells that the
        // call succeeded, the count that the reboot arrived exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(CallsOf(1, 7, id).size(), 1, 10000);
        QCOMPARE(CallsOf(1, 7, id).first().v[2], qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(reboots(device), before + 1, 10000);
    }
}

QString TestMakersFlow::Download(const Kalvo_RecordInfo& record)
{
    // An old report of 1000 would end the wait at once and hand back the path of an earlier
    // download.
    DropCalls(3, 10);
    if (Kalvo_Client_StartDownloadRecordFile(&record, nullptr, nullptr) != 1)
        return QString();
    const auto finished = [&] {
        const QList<Call> progress = CallsOf(3, 10, record.DeviceID);
        return !progress.isEmpty() && progress.last().v[5] == 1000;
    };
    if (!QTest::qWaitFor(finished, 20000))
        return QString();
    return QString::fromUtf8(CallsOf(3, 10, record.DeviceID).last().path);
}

void TestMakersFlow::recordSizesOfEachMaker_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("onThisComputer");  // a plan recording of its live video, else one of its own
    QTest::newRow("Dahua, on the device") << "dh" << false;
    QTest::newRow("Dahua, on this computer") << "dh" << true;
}

// Whoever made a recording and wherever it lies, its record tells its size in whole
// kilobytes, as the record list reads it. (The own maker's devices tell kilobytes
// themselves.)
void TestMakersFlow::recordSizesOfEachMaker()
{
    QFETCH(QString, device);
    QFETCH(bool, onThisComputer);
    const int id = DeviceId(device);
    // The reboot case before this one may leave the device still logging in again.
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 30000);
    Kalvo_RecordInfo record{};
    QString file;
    if (!onThisComputer) {
        const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(0, 0));
        const QList<Kalvo_RecordInfo> found = Search(device, 0, yesterday, yesterday.addSecs(86399));
        QVERIFY(!found.isEmpty());
        record = found.first();
        file = Download(record);
    } else {
        const QString root = m_home.filePath("sizes-" + device);
        QVERIFY(QDir().mkpath(root));
        {
            CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
            QMutexLocker lock(&settings->Mutex());
            settings->disks = {root.toUtf8()};
            settings->leaveSpace = 0;
        }
        // Two seconds of margin, so a recording whose start is noted slightly early still falls
        // into the span.
        const qint64 from = QDateTime::currentSecsSinceEpoch() - 2;
        QCOMPARE(Kalvo_Client_StartPreview(id, 1, 0, 1, 0), 1);
        QVERIFY(WaitPattern(1));
        CMonitorHandle::GetInstance()->StartPlanRecord(1, root.toUtf8());
        // Waits for well over a kilobyte, so a size given in bytes could not pass for one in
        // kilobytes.
        QTRY_VERIFY_WITH_TIMEOUT(!FilesIn(root + "/2", "*.h264").isEmpty()
                                     && QFileInfo(FilesIn(root + "/2", "*.h264").first()).size() > 40000,
                                 10000);
        CMonitorHandle::GetInstance()->StopPlanRecord(1);
        Kalvo_Client_StopPreviewByWnd(1);
        QList<Kalvo_RecordInfo> found(16);
        int32_t count = int32_t(found.size());
        // The entry may reach the store only after the recording has stopped. The count can be
        // used again at each try, because a query that finds nothing leaves it as it was.
        QTRY_VERIFY_WITH_TIMEOUT(Kalvo_Client_QureyLocalRecordByChannel(id, 0, from, from + 3600, 0, found.data(), &count) > 0,
                                 10000);
        record = found.first();
        file = QString::fromLocal8Bit(record.FileName);
    }
    QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    const qint64 bytes = QFileInfo(file).size();
    QVERIFY(bytes > 1024);
    QCOMPARE(record.FileSize, RecordKilobytes(bytes));
}

void TestMakersFlow::quietDevicesOfEachMakerPlayAgain_data()
{
    QTest::addColumn<QStringList>("devices");
    QTest::newRow("Dahua and Hikvision") << QStringList{"dh", "hk"};
    QTest::newRow("ONVIF") << QStringList{"ov", "nvr"};
    QTest::newRow("own and Dahua") << QStringList{"own", "dh"};
}

// Two devices lose their link and stay silent for 10 s, and the program opens their panes
// again at once (the opens wait for the devices' logins). Each pane plays again, with one
// open answer for its window; the time from each device's login to its pane's first
// picture is measured, not asserted.
void TestMakersFlow::quietDevicesOfEachMakerPlayAgain()
{
    QFETCH(QStringList, devices);
    // Adds the own-maker camera when the test of the drops did not run before, as when this test
    // is run alone.
    if (!m_ids.contains("own"))
        m_ids.insert("own", Add(m_index.value("own"), 0));
    for (const QString& device : devices)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(DeviceId(device)), 2, 20000);
    // However it ends: a device left silent would fail the next row's wait for its link.
    const auto stop = qScopeGuard([&] {
        for (int window = 0; window < devices.size(); ++window)
            Kalvo_Client_StopPreviewByWnd(window);
        for (const QString& device : devices)
            m_sim.Control("SILENT " + device + " off");
    });
    for (const auto& [type, code] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{3, 0}})
        DropCalls(type, code);
    for (int window = 0; window < devices.size(); ++window) {
        QCOMPARE(Kalvo_Client_StartPreview(DeviceId(devices[window]), window, 0, 1, 0), 1);
        QVERIFY2(WaitPattern(window), qPrintable(devices[window]));
        // The pane may still show the row before's picture: the open is done at its answer.
        QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 0, {DeviceId(devices[window]), 0, window}), 1, 15000);
    }
    // Dropped once more, so the opens just made do not count towards the single answer expected
    // after the loss.
    for (const auto& [type, code] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{3, 0}})
        DropCalls(type, code);
    QElapsedTimer clock;
    clock.start();
    std::map<int, qint64> loginAt;    // by window: the device's first login after its loss
    std::map<int, qint64> pictureAt;  // by window
    std::map<int, uint64_t> frames;   // by window, when opened again
    // How far follow() has read g_calls. It holds only while nothing is removed from the list, so
    // no DropCalls() may run from here on.
    qsizetype seen = 0;
    auto follow = [&] {
        // Copied under the lock and handled without it: OnEvent takes the same lock, so holding it
        // across the library calls below could block a callback.
        const QList<Call> calls = [&] {
            QMutexLocker l(&g_lock);
            return g_calls.mid(seen);
        }();
        seen += calls.size();
        for (const Call& c : calls) {
            for (int window = 0; window < devices.size(); ++window) {
                // The first closing of the window after the loss opens it again at once. An entry
                // in `frames` marks that as done, so later closings do not open it a second time.
                if (c.type == 2 && c.code == 3 && c.v[0] == DeviceId(devices[window]) && c.v[2] == window &&
                    !frames.count(window)) {
                    Kalvo_Client_StopPreviewByWnd(window);
                    frames[window] = m_panes[size_t(window)]->FramesPresented();
                    QCOMPARE(Kalvo_Client_StartPreview(DeviceId(devices[window]), window, 0, 1, 0), 1);
                } else if (c.type == 1 && c.code == 3 && c.v[0] == DeviceId(devices[window]) && c.v[2] > 0 &&
                           frames.count(window)) {
                    // Counts only after the window has closed, and emplace keeps the first time,
                    // so later logins do not move it.
                    loginAt.emplace(window, clock.elapsed());
                }
            }
        }
        for (const auto& [window, before] : frames) {
            CRenderWidget* pane = m_panes[size_t(window)].get();
            // More frames than at the reopening and a proper pattern are both needed; the frame
            // left from before the loss would pass the pattern check alone.
            if (!pictureAt.count(window) && pane->FramesPresented() > before && LooksLikePattern(pane->LatestFrame()))
                pictureAt[window] = clock.elapsed();
        }
    };
    for (const QString& device : devices) {
        // Silenced before the link is cut. The other way round the device could log in again
        // before the silence begins.
        QCOMPARE(m_sim.Control("SILENT " + device + " on").value(0), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control("DROP " + device).value(0), QStringLiteral("OK"));
    }
    while (clock.elapsed() < 10000) {
        follow();
        QTest::qWait(10);
    }
    for (const QString& device : devices)
        QCOMPARE(m_sim.Control("SILENT " + device + " off").value(0), QStringLiteral("OK"));
    // The end of the silence. The login times printed below are measured from here.
    const qint64 end = clock.elapsed();
    // Ends early once each pane has its picture; after 60 seconds the checks below name the window
    // without one.
    while (pictureAt.size() < size_t(devices.size()) && clock.elapsed() - end < 60000) {
        follow();
        QTest::qWait(10);
    }
    for (int window = 0; window < devices.size(); ++window) {
        const int id = DeviceId(devices[window]);
        // -1 stands for a time that was never noted, so the printed line stays readable when a
        // device did not come back.
        const qint64 login = loginAt.count(window) ? loginAt[window] : -1;
        const qint64 picture = pictureAt.count(window) ? pictureAt[window] : -1;
        qInfo("%s window %d: logged in %lld ms after the silence, first picture %lld ms after the login, open "
              "answers %d",
              qPrintable(devices[window]), window, login - end, picture < 0 || login < 0 ? -1 : picture - login,
              CountCalls(3, 0, {id, 0, window}));
    }
    for (int window = 0; window < devices.size(); ++window) {
        QVERIFY2(pictureAt.count(window), qPrintable(devices[window]));
        // A second answer would mean that the waiting open had been carried out or reported twice.
        QCOMPARE(CountCalls(3, 0, {DeviceId(devices[window]), 0, window}), 1);
    }
}

// The panes are widgets, so this test needs the full application object and not the GUI-less one.
QTEST_MAIN(TestMakersFlow)
#include "tst_makersflow.moc"
