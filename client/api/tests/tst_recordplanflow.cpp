// Recording by plan end to end: the record module applies the window plans, the
// live-view module cuts the files, the monitor handle indexes them in storage.db,
// and the disk watch recycles or stops when the record folder runs short of space.
// Against an in-process simulator on loopback; free space is given by the test.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "csessionstate.h"
#include "cdevsim.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "crealsession.h"
#include "crenderwidget.h"
#include "cstoragemanager.h"
#include "diskspace.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kWindow = 1;
constexpr int kChannel = 2;

struct Call
{
    int type, code;
    qint64 v[5];
    QByteArray text;  // (7, 0): the message
};

QMutex g_lock;
QList<Call> g_calls;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t,
            void*)
{
    Call c{type, code, {v1, v2, v3, v4, v5}, {}};
    if (type == 7 && code == 0 && v4)
        c.text = QByteArray(reinterpret_cast<const char*>(v4), int(v3));
    QMutexLocker l(&g_lock);
    g_calls.append(c);
    return 0;
}

// Calls (type, code) whose first values are the given ones.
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

std::atomic<qint64> g_clockMs{0};
QDateTime InjectedNow()
{
    return QDateTime::fromMSecsSinceEpoch(g_clockMs.load());
}

QString PathOf(const LocalRecordFileInfo& e)
{
    return QString::fromLocal8Bit(e.FilePath);
}

int SetAllDay(int window = kWindow)
{
    LocalRecordPlan p;
    p.window = window;
    p.enable = 1;
    p.bDaysWeek = 1;
    p.start = 0;
    p.end = 0;
    return Kalvo_Client_SetRecordPlan(&p);
}

}  // namespace

class TestRecordPlanFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void planWritesIndexedFiles();
    void coverRecyclesOldestAndRecordingGoesOn();
    void withoutCoverRecordingStops();
    void fullDiskEndsEveryRecording();
    void planAndHandCutInOneMillisecond();

private:
    QList<LocalRecordFileInfo> Indexed(int deviceId);
    void SetSettings(bool cover, int reserve);
    QString Outside(const QString& name);

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_device = 0;
    QString m_root;    // the record folder
    QString m_folder;  // where the window's plan files go
    std::unique_ptr<CRenderWidget> m_pane;
    std::atomic<qint64> m_free{100000};  // MiB the record folder's disk has free
    QStringList m_outside;               // files that storage.db names outside the record folder
};

void TestRecordPlanFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    m_root = m_home.filePath("rec");
    m_folder = m_root + "/Records/" + QString::number(kWindow + 1);
    QVERIFY(QDir().mkpath(m_root));
    torvik::SetFreeSpaceSourceForTest([this](const QByteArray& path) -> qint64 {
        return path.startsWith(m_root.toLocal8Bit()) ? m_free.load() : 100000;
    });
    CRecordMdl::SetPeriodsForTest(200, 200, 300);

    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = d.name = QStringLiteral("plan264");
    d.address = QStringLiteral("127.0.6.1");
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = 4;
    d.serial = QStringLiteral("SN-plan264");
    fleet.devices.append(d);
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    const QByteArray address = m_sim.DeviceAddress(0).toLatin1();
    m_device = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(0), "admin", kDevicePassword, 0,
                                          "plan", 0);
    QVERIFY(m_device > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_device), 2, 15000);

    // Rows naming files outside the record folder, older than any recording: one
    // elsewhere, one whose path only starts like the record folder.
    QVERIFY(QDir().mkpath(m_home.filePath("outside")));
    m_outside << Outside("elsewhere.avi") << m_root + "/../outside/climbs-out.avi";
    for (const QString& path : m_outside) {
        LocalRecordFileInfo e{};
        e.DevID = m_device;
        e.Channel = kChannel;
        e.Wnd = kWindow;
        e.StartTime = 1000;
        e.EndTime = 2000;
        e.Type = 4;
        std::strncpy(e.FilePath, path.toLocal8Bit().constData(), sizeof e.FilePath - 1);
        QVERIFY(CStorageManager::GetInstance()->AddRecordFile(&e));
    }

    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageSecondsForTest = 2;
    }
    SetSettings(false, 0);

    m_pane = std::make_unique<CRenderWidget>();
    m_pane->resize(320, 240);
    m_pane->show();
    QCOMPARE(Kalvo_Client_CreatePlayWindow(kWindow, m_pane->WindowHandle(), 0), 0);
    QCOMPARE(Kalvo_Client_StartPreview(m_device, kWindow, kChannel, 1, 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 0, {m_device, kChannel, kWindow}) >= 1, 10000);
}

void TestRecordPlanFlow::cleanupTestCase()
{
    Kalvo_Client_StopPreviewByWnd(kWindow);
    Kalvo_Client_UnInit();
    m_pane.reset();
    m_sim.Stop();
    torvik::SetFreeSpaceSourceForTest({});
}

QString TestRecordPlanFlow::Outside(const QString& name)
{
    return m_home.filePath("outside/" + name);
}

void TestRecordPlanFlow::SetSettings(bool cover, int reserve)
{
    RecordSettingsInfo s;
    s.LeaveSpace = reserve;
    s.PackageTime = 1;
    s.IsCover = cover;
    s.Disks = {m_root.toStdString()};
    QCOMPARE(Kalvo_Client_SetRecordSettings(&s), 1);
}

QList<LocalRecordFileInfo> TestRecordPlanFlow::Indexed(int deviceId)
{
    QList<LocalRecordFileInfo> files;
    CStorageManager::GetInstance()->QueryRecordFiles(deviceId, kChannel, 0, INT_MAX, files, 0);
    return files;
}

void TestRecordPlanFlow::planWritesIndexedFiles()
{
    for (const QString& path : m_outside) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QCOMPARE(SetAllDay(), 1);

    // Files of about two seconds, one after the other, each indexed when it is closed.
    QTRY_VERIFY_WITH_TIMEOUT(Indexed(m_device).size() >= int(m_outside.size()) + 3, 25000);
    int own = 0;
    for (const LocalRecordFileInfo& e : Indexed(m_device)) {
        const QString path = PathOf(e);
        if (m_outside.contains(path))
            continue;
        ++own;
        QCOMPARE(QFileInfo(path).absolutePath(), m_folder);
        QCOMPARE(e.Wnd, kWindow);
        QVERIFY2(e.EndTime - e.StartTime >= 2 && e.EndTime - e.StartTime <= 4,
                 qPrintable(QStringLiteral("%1 s").arg(e.EndTime - e.StartTime)));
        const liveflow::Probe probe = liveflow::ProbeFile(path);
        QCOMPARE(probe.codec, QStringLiteral("h264"));
        // 25 pictures a second; a file that follows another misses none of its seconds.
        const int least = own == 1 ? 10 : 40;
        QVERIFY2(probe.frames >= least, qPrintable(QString::number(probe.frames)));
    }
    QVERIFY(own >= 3);
    QVERIFY(Indexed(m_device + 1000).isEmpty());

    // Changed while recording: only yesterday's weekday; this window stops. Not
    // tomorrow's: a run across midnight rightly records again at 00:00.
    const int stops = CountCalls(3, 4, {m_device, kChannel, kWindow});
    const int ends = CountCalls(1, 14, {m_device, kChannel});
    LocalRecordPlan yesterday;
    yesterday.window = kWindow;
    yesterday.enable = 1;
    yesterday.end = 0;
    const int day = (QDate::currentDate().dayOfWeek() + 5) % 7 + 1;
    uint8_t* flags[] = {&yesterday.bMon, &yesterday.bTue, &yesterday.bWedn, &yesterday.bThur,
                        &yesterday.bFri, &yesterday.bSat, &yesterday.bSun};
    *flags[day - 1] = 1;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&yesterday), 1);
    // The plan recording's end, not a file cut: a cut's stop is followed by its next
    // file's start, and only an end that no start follows is told as one.
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(1, 14, {m_device, kChannel}) > ends, 20000);
    QVERIFY(CountCalls(3, 4, {m_device, kChannel, kWindow}) > stops);
    const int starts = CountCalls(3, 3, {m_device, kChannel, kWindow});
    QTest::qWait(1500);  // several plan passes: none starts the window again
    QCOMPARE(CountCalls(3, 3, {m_device, kChannel, kWindow}), starts);
}

void TestRecordPlanFlow::coverRecyclesOldestAndRecordingGoesOn()
{
    const QList<LocalRecordFileInfo> before = Indexed(m_device);
    QStringList recorded;
    for (const LocalRecordFileInfo& e : before)
        if (!m_outside.contains(PathOf(e)))
            recorded << PathOf(e);
    QVERIFY(!recorded.isEmpty());

    // Less than 1 GiB beyond the reserve: recycling, while recording goes on.
    m_free = 800;
    SetSettings(true, 0);
    const int starts = CountCalls(3, 3, {m_device, kChannel, kWindow, 1});
    QCOMPARE(SetAllDay(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(recorded.first()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 3, {m_device, kChannel, kWindow, 1}) >= starts + 2, 15000);
    for (const QString& path : recorded)
        QTRY_VERIFY(!QFileInfo::exists(path));
    // Only the rows of the files outside are left of the older ones, and their files stay.
    QStringList left;
    for (const LocalRecordFileInfo& e : Indexed(m_device))
        if (recorded.contains(PathOf(e)) || m_outside.contains(PathOf(e)))
            left << PathOf(e);
    QCOMPARE(left, m_outside);
    for (const QString& path : m_outside)
        QVERIFY(QFileInfo::exists(path));
    QMutexLocker lock(&CRecordSettingTable::GetInstance()->Mutex());
    QVERIFY(CRecordSettingTable::GetInstance()->ready);
}

void TestRecordPlanFlow::withoutCoverRecordingStops()
{
    // Long files here: a stop can only come from the watch.
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageSecondsForTest = 600;
    }
    SetSettings(false, 100);
    m_free = 100000;
    QCOMPARE(SetAllDay(), 1);
    // Recording (each start and each stop is told once).
    QTRY_VERIFY_WITH_TIMEOUT(
        CountCalls(3, 3, {m_device, kChannel, kWindow, 1}) > CountCalls(3, 4, {m_device, kChannel, kWindow}), 10000);
    const int stops = CountCalls(3, 4, {m_device, kChannel, kWindow});

    // Less space than the reserve (the disk itself is not full): the record module
    // stops recording and the program is told.
    m_free = 50;
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 4, {m_device, kChannel, kWindow}) > stops, 10000);
    {
        QMutexLocker lock(&CRecordSettingTable::GetInstance()->Mutex());
        QVERIFY(!CRecordSettingTable::GetInstance()->ready);
    }
    const int starts = CountCalls(3, 3, {m_device, kChannel, kWindow, 1});
    const QStringList files = QDir(m_folder).entryList({"*.avi"});
    QTest::qWait(1500);  // several passes: nothing starts again, nothing is recycled
    QCOMPARE(CountCalls(3, 3, {m_device, kChannel, kWindow, 1}), starts);
    QCOMPARE(QDir(m_folder).entryList({"*.avi"}), files);
    for (const QString& path : m_outside)
        QVERIFY(QFileInfo::exists(path));
}

void TestRecordPlanFlow::fullDiskEndsEveryRecording()
{
    // Two windows recording by plan and one by hand, each its own channel.
    constexpr int kPlanned = 2, kByHand = 3;
    constexpr int kPlannedChannel = 0, kByHandChannel = 1;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageSecondsForTest = 600;
    }
    SetSettings(false, 100);
    m_free = 100000;
    std::vector<std::unique_ptr<CRenderWidget>> panes;
    for (const auto& [window, channel] : {std::pair{kPlanned, kPlannedChannel}, std::pair{kByHand, kByHandChannel}}) {
        panes.push_back(std::make_unique<CRenderWidget>());
        panes.back()->resize(320, 240);
        panes.back()->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, panes.back()->WindowHandle(), 0), 0);
        QCOMPARE(Kalvo_Client_StartPreview(m_device, window, channel, 1, 0), 1);
        QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 0, {m_device, channel, window}) >= 1, 10000);
    }
    const auto closed = qScopeGuard([] {
        Kalvo_Client_StopPreviewByWnd(kPlanned);
        Kalvo_Client_StopPreviewByWnd(kByHand);
    });
    QCOMPARE(SetAllDay(), 1);
    QCOMPARE(SetAllDay(kPlanned), 1);
    const QByteArray folder = (m_root + "/Records").toLocal8Bit();
    QCOMPARE(Kalvo_Client_StartManualRecord(kByHand, 0, folder.constData()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Kalvo_Client_isRecording(kWindow) && Kalvo_Client_isRecording(kPlanned) &&
                                 Kalvo_Client_isRecording(kByHand),
                             15000);
    const QString byHandFolder = QString::fromLocal8Bit(folder) + "/" + QString::number(kByHand + 1);
    QTRY_VERIFY(!QDir(byHandFolder).entryList({"*.avi"}).isEmpty());
    {
        QMutexLocker l(&g_lock);
        g_calls.clear();
    }

    // Less room than the reserve.
    m_free = 50;
    for (const auto& [window, channel] :
         {std::pair{kWindow, kChannel}, std::pair{kPlanned, kPlannedChannel}, std::pair{kByHand, kByHandChannel}})
        QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 4, {m_device, channel, window, 1}) >= 1, 10000);
    // Each plan recording's end, as its own stop tells it.
    QTRY_COMPARE(CountCalls(1, 14, {m_device, kChannel}), 1);
    QTRY_COMPARE(CountCalls(1, 14, {m_device, kPlannedChannel}), 1);
    for (int window : {kWindow, kPlanned, kByHand})
        QTRY_COMPARE(Kalvo_Client_isRecording(window), 0);
    // The file by hand is listed, as its own stop lists it.
    const auto listed = [this, &byHandFolder] {
        QList<LocalRecordFileInfo> files;
        CStorageManager::GetInstance()->QueryRecordFiles(m_device, kByHandChannel, 0, INT_MAX, files, 0);
        return std::any_of(files.cbegin(), files.cend(), [&byHandFolder](const LocalRecordFileInfo& e) {
            return QFileInfo(PathOf(e)).absolutePath() == byHandFolder;
        });
    };
    QTRY_VERIFY(listed());

    // Told once, while the disk stays full pass after pass.
    CRecordMdl* watch = CCallbackCenter::GetInstance()->GetLogicMdl()->Record();
    const int passes = watch->Passes();
    QTRY_VERIFY(watch->Passes() >= passes + 3);
    QList<QByteArray> told;
    {
        QMutexLocker l(&g_lock);
        for (const Call& c : g_calls)
            if (c.type == 7 && c.code == 0)
                told << c.text;
    }
    QCOMPARE(told, QList<QByteArray>{"Local recording stopped: the record disk is full"});
    QCOMPARE(CountCalls(3, 3, {m_device}), 0);
}

void TestRecordPlanFlow::planAndHandCutInOneMillisecond()
{
    // The clock of the recordings stands still: both begin in one millisecond, and both
    // are cut in the one pass that finds them due.
    const qint64 begin = (QDateTime::currentSecsSinceEpoch() - 600) * 1000 + 250;
    g_clockMs = begin;
    CRealSession::SetClockForTest(&InjectedNow);
    const auto restored = qScopeGuard([] { CRealSession::SetClockForTest(nullptr); });
    // Listed while nothing can record: a plan left on begins as soon as the disk has room,
    // maybe before this thread is scheduled again.
    const QDir folder(m_folder);
    const QStringList before = folder.entryList(QDir::Files);
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageSecondsForTest = 180;  // the length of a file by hand
    }
    m_free = 100000;
    SetSettings(false, 0);
    const auto fresh = [&] {
        QStringList files = folder.entryList(QDir::Files);
        for (const QString& name : before)
            files.removeAll(name);
        return files;
    };
    const auto grown = [&](int count) {
        const QStringList files = fresh();
        return files.size() == count && std::all_of(files.cbegin(), files.cend(), [&](const QString& name) {
                   return QFileInfo(folder.filePath(name)).size() > 8192;
               });
    };
    const QByteArray records = (m_root + "/Records").toLocal8Bit();
    QCOMPARE(Kalvo_Client_StartManualRecord(kWindow, 0, records.constData()), 1);
    QCOMPARE(SetAllDay(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(grown(2), 15000);

    g_clockMs = begin + 180 * 1000;
    QTRY_VERIFY_WITH_TIMEOUT(grown(4), 15000);
    Kalvo_Client_StopManualRecord(kWindow);
    LocalRecordPlan off;
    off.window = kWindow;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&off), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Kalvo_Client_isRecording(kWindow), 15000);

    // Four files, each its own, each found by the local search under its own name.
    const QStringList files = fresh();
    QCOMPARE(files.size(), 4);
    const QRegularExpression pattern(QStringLiteral("^\\d{17}\\.avi$"));
    for (const QString& name : files)
        QVERIFY2(pattern.match(name).hasMatch(), qPrintable(name));
    const auto found = [&] {
        Kalvo_RecordInfo listed[64] = {};
        int32_t count = 64;
        const int32_t n = Kalvo_Client_QureyLocalRecordByChannel(m_device, kChannel, begin / 1000,
                                                                 begin / 1000 + 200, 0, listed, &count);
        QStringList names;
        for (int i = 0; i < qMin(n, count); ++i)
            names << QFileInfo(QString::fromLocal8Bit(listed[i].FileName)).fileName();
        names.sort();
        return names;
    };
    QStringList expected = files;
    expected.sort();
    QTRY_COMPARE(found(), expected);
}

QTEST_MAIN(TestRecordPlanFlow)
#include "tst_recordplanflow.moc"
