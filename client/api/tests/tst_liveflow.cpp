// Live video end to end: the preview exports, the live-view module, the own maker's
// adapter, the decoding channels and the player into panes of the render bridge,
// against an in-process simulator on loopback.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QImage>
#include <QRegularExpression>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../../../platform/base/tests/consolecapture.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "csessionstate.h"
#include "cdevsim.h"
#include "cmonitorhandle.h"
#include "crecordsettingtable.h"
#include "crenderwidget.h"
#include "diskspace.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "playwndinfo.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";

struct Call
{
    int type, code;
    qint64 v[6];
    QByteArray text;  // (3, 2): the picture path; (7, 0): the message
};

QMutex g_lock;
QList<Call> g_calls;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    Call c{type, code, {v1, v2, v3, v4, v5, v6}, {}};
    if (type == 3 && code == 2 && v4)
        c.text = QByteArray(reinterpret_cast<const char*>(v4));
    if (type == 7 && code == 0 && v4)
        c.text = QByteArray(reinterpret_cast<const char*>(v4), int(v3));
    QMutexLocker l(&g_lock);
    g_calls.append(c);
    return 0;
}

QList<Call> Calls(int type, int code)
{
    QMutexLocker l(&g_lock);
    QList<Call> out;
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code)
            out.append(c);
    return out;
}

// Calls (type, code) whose first values are the given ones.
int CountCalls(int type, int code, std::initializer_list<qint64> first)
{
    int n = 0;
    for (const Call& c : Calls(type, code)) {
        int i = 0;
        bool match = true;
        for (qint64 v : first)
            match = match && c.v[i++] == v;
        n += match ? 1 : 0;
    }
    return n;
}

void ClearCalls()
{
    QMutexLocker l(&g_lock);
    g_calls.clear();
}

QStringList FilesIn(const QString& folder, const QString& pattern)
{
    QStringList out;
    for (const QFileInfo& f : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name))
        out << f.absoluteFilePath();
    return out;
}

}  // namespace

class TestLiveFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void previewShowsThePattern();
    void stopRestartAndSwitchStream();
    void switchByChannelStaysLive();
    void moveByChannelLeavesTheOldWindow();
    void channelInTwoPanesClosesBoth();
    void newHandleTakesOverThePicture();
    void snapshotsHaveTheStreamSize();
    void manualRecordingIsReadableAvi();
    void h265PlanRecordingEndsAsH265();
    void closedBeforeTheOpenAnswerStaysClosed();
    void droppedStreamLeavesAValidFile();
    void fullDiskStopsRecording();
    void traceStaysOffTheConsole_data();
    void traceStaysOffTheConsole();
    void quietDevicesPanesPlayAgain_data();
    void quietDevicesPanesPlayAgain();

private:
    CRenderWidget* Pane(int window) { return m_panes[size_t(window)].get(); }
    bool WaitOpened(int window, int timeoutMs = 10000);
    bool WaitPattern(int window, int timeoutMs = 10000);

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_h264 = 0;  // device ids
    int m_h265 = 0;
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
};

void TestLiveFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices.append(SimDevice("rec264", "127.0.5.1", kDevicePassword));
    fleet.devices.append(SimDevice("cam265", "127.0.5.2", kDevicePassword, true));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < 2; ++i) {
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = "dev" + QByteArray::number(i);
        const int id = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin",
                                                  kDevicePassword, 0, name.constData(), 0);
        QVERIFY(id > 0);
        (i == 0 ? m_h264 : m_h265) = id;
    }
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_h264), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_h265), 2, 15000);

    for (int window = 0; window < 4; ++window) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(320, 240);
        pane->show();
        QVERIFY(pane->WindowHandle());
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, pane->WindowHandle(), 0), 0);
        m_panes.push_back(std::move(pane));
    }
}

void TestLiveFlow::cleanupTestCase()
{
    for (int window = 0; window < int(m_panes.size()); ++window)
        Kalvo_Client_StopPreviewByWnd(window);
    Kalvo_Client_UnInit();
    m_panes.clear();
    m_sim.Stop();
}

void TestLiveFlow::init()
{
    ClearCalls();
}

bool TestLiveFlow::WaitOpened(int window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        for (const Call& c : Calls(3, 0))
            if (c.v[2] == window && c.v[5] == 0)
                return true;
        QTest::qWait(10);
    }
    return false;
}

bool TestLiveFlow::WaitPattern(int window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (LooksLikePattern(Pane(window)->LatestFrame()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestLiveFlow::previewShowsThePattern()
{
    QElapsedTimer t;
    t.start();
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 0, 0, 1, 0), 1);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(0), 1);
    QVERIFY(WaitOpened(0));
    QVERIFY(WaitPattern(0));
    qInfo("first picture after %lld ms", t.elapsed());
    QCOMPARE(CountCalls(2, 0, {m_h264, 0, 1}), 1);
    QTRY_COMPARE(CountCalls(3, 7, {0, 176, 144}), 1);

    // Scaled to the pane, and what the pane paints is the picture.
    const QImage frame = Pane(0)->LatestFrame();
    QCOMPARE(frame.size(), Pane(0)->TargetSize());
    const QImage shown = Pane(0)->grab().toImage();
    QVERIFY(LooksLikePattern(shown));
    if (qEnvironmentVariableIsSet("TORVIK_SHOTS"))
        shown.save(QDir(qEnvironmentVariable("TORVIK_SHOTS")).filePath("pane0.png"));

    int device = -1, channel = -1;
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(0, &device, &channel), 1);
    QCOMPARE(device, m_h264);
    QCOMPARE(channel, 0);
    int width = 0, height = 0;
    QCOMPARE(Kalvo_Client_GetVideoSize(0, &width, &height), 1);
    QCOMPARE(QSize(width, height), QSize(176, 144));
}

void TestLiveFlow::stopRestartAndSwitchStream()
{
    if (!Kalvo_Client_IsWindowPlaying(0)) {
        Kalvo_Client_StartPreview(m_h264, 0, 0, 1, 0);
        QVERIFY(WaitOpened(0));
        ClearCalls();
    }
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(0), 1);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(0), 0);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 0, 0}), 1);
    QTRY_VERIFY(Pane(0)->LatestFrame().isNull());

    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 0, 0, 1, 0), 1);
    QVERIFY(WaitOpened(0));
    QVERIFY(WaitPattern(0));

    // The main stream of the same channel in the same pane: the session reconnects.
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 0, 0, 0, 1), 1);
    QVERIFY(WaitOpened(0));
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 7, {0, 352, 288}) == 1, 10000);
    int width = 0, height = 0;
    QTRY_VERIFY((Kalvo_Client_GetVideoSize(0, &width, &height), width == 352 && height == 288));
    QVERIFY(WaitPattern(0));
}

void TestLiveFlow::switchByChannelStaysLive()
{
    // The page switches a pane's stream as close-by-channel, then a start in the same window.
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 1, 3, 1, 0), 1);
    QVERIFY(WaitOpened(1));
    QVERIFY(WaitPattern(1));
    ClearCalls();
    QCOMPARE(Kalvo_Client_StopPreview(m_h264, 3), 1);
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 1, 3, 0, 0), 1);
    QVERIFY(WaitOpened(1));
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(3, 7, {1, 352, 288}) == 1, 10000);
    // A later close of another window is answered after both closes of the switch.
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 2, 2, 1, 0), 1);
    QVERIFY(WaitOpened(2));
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(2), 1);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 2, 2}), 1);

    QCOMPARE(CountCalls(3, 1, {m_h264, 3, 1}), 0);
    QCOMPARE(CountCalls(2, 1, {m_h264, 3}), 0);
    const PlayWndInfo* w = CCallbackCenter::GetInstance()->GetLiveWnd(1);
    QVERIFY(w);
    QCOMPARE(w->GetState(), int32_t(PlayWndInfo::kLive));
    QCOMPARE(w->GetPreviewMark(), 1);
    QCOMPARE(w->GetStream(), 0);
    QVERIFY(WaitPattern(1));
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(1), 1);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 3, 1}), 1);
}

void TestLiveFlow::moveByChannelLeavesTheOldWindow()
{
    // The page moves a channel to another pane the same way: the reopen may be served
    // before the close is answered, and the old window must still be reported closed.
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 1, 3, 1, 0), 1);
    QVERIFY(WaitOpened(1));
    ClearCalls();
    QCOMPARE(Kalvo_Client_StopPreview(m_h264, 3), 1);
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 2, 3, 1, 0), 1);
    QVERIFY(WaitOpened(2));
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 3, 1}), 1);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(1), 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(2), 1);
    QCOMPARE(CountCalls(3, 1, {m_h264, 3, 2}), 0);
    QVERIFY(WaitPattern(2));
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(2), 1);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 3, 2}), 1);
}

void TestLiveFlow::channelInTwoPanesClosesBoth()
{
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 1, 1, 1, 0), 1);
    QVERIFY(WaitOpened(1));
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 2, 1, 1, 0), 1);
    QVERIFY(WaitOpened(2));
    QVERIFY(WaitPattern(2));

    ClearCalls();
    QCOMPARE(Kalvo_Client_StopPreview(m_h264, 1), 1);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 1, 1}), 1);
    QTRY_COMPARE(CountCalls(3, 1, {m_h264, 1, 2}), 1);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(1), 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(2), 0);
    QTRY_VERIFY(Pane(2)->LatestFrame().isNull());
    // Other panes go on.
    if (Kalvo_Client_IsWindowPlaying(0))
        QVERIFY(WaitPattern(0));
}

void TestLiveFlow::newHandleTakesOverThePicture()
{
    // An idle window only gets the handle.
    CRenderWidget idle;
    idle.resize(160, 120);
    idle.show();
    QVERIFY(idle.WindowHandle());
    if (Kalvo_Client_IsWindowPlaying(3))
        Kalvo_Client_StopPreviewByWnd(3);
    QCOMPARE(Kalvo_Client_CreatePlayWindow(3, idle.WindowHandle(), 0), 0);
    QCOMPARE(Kalvo_Client_CreatePlayWindow(3, Pane(3)->WindowHandle(), 0), 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(3), 0);

    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 3, 2, 1, 0), 1);
    QVERIFY(WaitOpened(3));
    QVERIFY(WaitPattern(3));
    // A pane made again for the same window number: the running preview follows it,
    // quietly and without reopening the stream.
    ClearCalls();
    CRenderWidget rebuilt;
    rebuilt.resize(320, 240);
    rebuilt.show();
    QVERIFY(rebuilt.WindowHandle());
    // Whatever happens, the window is the fixture's pane's again for the later cases.
    const auto back = qScopeGuard([this] { Kalvo_Client_CreatePlayWindow(3, Pane(3)->WindowHandle(), 0); });
    QCOMPARE(Kalvo_Client_CreatePlayWindow(3, rebuilt.WindowHandle(), 0), 0);
    QTRY_VERIFY_WITH_TIMEOUT(LooksLikePattern(rebuilt.LatestFrame()), 10000);
    QTRY_VERIFY(Pane(3)->LatestFrame().isNull());
    QVERIFY(idle.LatestFrame().isNull());
    QCOMPARE(Kalvo_Client_IsWindowPlaying(3), 1);
    QCOMPARE(Calls(3, 0).size() + Calls(2, 0).size(), 0);

    // And back.
    QCOMPARE(Kalvo_Client_CreatePlayWindow(3, Pane(3)->WindowHandle(), 0), 0);
    QVERIFY(WaitPattern(3));
    QTRY_VERIFY(rebuilt.LatestFrame().isNull());
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(3), 1);
}

void TestLiveFlow::snapshotsHaveTheStreamSize()
{
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 3, 2, 1, 0), 1);
    QVERIFY(WaitOpened(3));
    QVERIFY(WaitPattern(3));
    const QByteArray shown = QDir(m_home.filePath("shots")).filePath("pane3.bmp").toUtf8();
    // A path of the caller's own is answered too, once the picture is written.
    ClearCalls();
    QCOMPARE(Kalvo_Client_CaptureByWnd(3, 0, shown.constData()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(3, 2).isEmpty(), 10000);
    QCOMPARE(Calls(3, 2).first().text, shown);
    QTRY_COMPARE_WITH_TIMEOUT(QImage(QString::fromUtf8(shown)).size(), QSize(176, 144), 10000);

    // A channel no pane shows goes through the hidden snapshot channel, main stream size.
    ClearCalls();
    const QByteArray hidden = QDir(m_home.filePath("shots")).filePath("ch3.bmp").toUtf8();
    QCOMPARE(Kalvo_Client_CaptureByChannel(m_h264, 3, 0, hidden.constData()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(3, 2).isEmpty(), 15000);
    QCOMPARE(Calls(3, 2).first().text, hidden);
    QCOMPARE(Calls(3, 2).first().v[2], -1);
    const QImage picture(QString::fromUtf8(hidden));
    QVERIFY(!picture.isNull());
    QVERIFY(LooksLikePattern(picture));
    Kalvo_Client_StopPreviewByWnd(3);
}

void TestLiveFlow::manualRecordingIsReadableAvi()
{
    if (!Kalvo_Client_IsWindowPlaying(0)) {
        Kalvo_Client_StartPreview(m_h264, 0, 0, 0, 0);
        QVERIFY(WaitOpened(0));
    }
    const QString folder = m_home.filePath("manual");
    QVERIFY(QDir().mkpath(folder));
    QElapsedTimer t;
    t.start();
    QCOMPARE(Kalvo_Client_StartManualRecord(0, 0, folder.toUtf8().constData()), 1);
    QTest::qWait(4000);
    QCOMPARE(Kalvo_Client_StopManualRecord(0), 1);
    const double wall = t.elapsed() / 1000.0;

    QTRY_VERIFY_WITH_TIMEOUT(!FilesIn(folder + "/1", "*.avi").isEmpty(), 5000);
    const QString file = FilesIn(folder + "/1", "*.avi").first();
    QTRY_VERIFY(QFileInfo(file).size() > 2048);
    const Probe probe = ProbeFile(file);
    QCOMPARE(probe.codec, QStringLiteral("h264"));
    // 25 frames a second, started at the next key frame.
    QVERIFY2(probe.frames >= 25 * 2 && probe.frames <= int(25 * wall) + 5, qPrintable(QString::number(probe.frames)));
    const double expected = probe.frames / 25.0;
    QVERIFY2(qAbs(probe.duration - expected) <= expected * 0.05,
             qPrintable(QStringLiteral("%1 s for %2 frames").arg(probe.duration).arg(probe.frames)));
}

void TestLiveFlow::h265PlanRecordingEndsAsH265()
{
    const QString root = m_home.filePath("plan");
    QVERIFY(QDir().mkpath(root));
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->disks = {root.toUtf8()};
        settings->leaveSpace = 0;
    }
    QCOMPARE(Kalvo_Client_StartPreview(m_h265, 1, 0, 1, 0), 1);
    QVERIFY(WaitOpened(1));
    QVERIFY(WaitPattern(1));
    const uint64_t shown = Pane(1)->FramesPresented();
    CMonitorHandle::GetInstance()->StartPlanRecord(1, root.toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 3, {m_h265, 0, 1, 1}), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Pane(1)->FramesPresented() >= shown + 5 * 25 / 2, 30000);  // 2.5 s of pictures
    CMonitorHandle::GetInstance()->StopPlanRecord(1);
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 4, {m_h265, 0, 1, 1}), 1, 5000);

    QTRY_VERIFY(!FilesIn(root + "/2", "*.h265").isEmpty());
    QVERIFY(FilesIn(root + "/2", "*.avi").isEmpty());
    const Probe probe = ProbeFile(FilesIn(root + "/2", "*.h265").first());
    QCOMPARE(probe.codec, QStringLiteral("hevc"));
    QVERIFY(probe.frames > 25);
    Kalvo_Client_StopPreviewByWnd(1);
}

void TestLiveFlow::closedBeforeTheOpenAnswerStaysClosed()
{
    // As when the program closes a pane on a drop that came while the reopen was still
    // on its way: the open's late answer belongs to a preview that is gone. A window
    // left reading as playing would get no report at the next drop, and never reopen.
    // The device holds its answer until the close is sent.
    QCOMPARE(m_sim.Control("CLEAR rec264").value(0), QStringLiteral("OK"));
    QCOMPARE(m_sim.Control("HOLDOPEN rec264 on").value(0), QStringLiteral("OK"));
    const auto release = qScopeGuard([this] { m_sim.Control("HOLDOPEN rec264 off"); });
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 1, 3, 1, 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("STATE rec264").value(0).endsWith("heldopens=1"), 10000);
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(1), 1);
    QCOMPARE(m_sim.Control("HOLDOPEN rec264 off").value(0), QStringLiteral("OK"));

    // The close is answered after the open it follows.
    QTRY_COMPARE_WITH_TIMEOUT(CountCalls(3, 1, {m_h264, 3, 1}), 1, 10000);
    QCOMPARE(CountCalls(3, 0, {m_h264, 3, 1}), 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(1), 0);
    int device = -1, channel = -1;
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(1, &device, &channel), 0);
    QTRY_VERIFY(Pane(1)->LatestFrame().isNull());
    // The device started the stream on its late answer, and the close stopped it.
    const QStringList sent = m_sim.Control("SENT rec264");
    const QRegularExpression open(QStringLiteral("^RealPlay .*(stream=\\d+)"));
    const auto opened = std::find_if(sent.cbegin(), sent.cend(), [&](const QString& line) { return open.match(line).hasMatch(); });
    QVERIFY2(opened != sent.cend(), qPrintable(sent.join('\n')));
    const QString stream = open.match(*opened).captured(1);
    QVERIFY2(std::any_of(opened, sent.cend(),
                         [&](const QString& line) { return line.startsWith("StopPlay ") && line.split(' ').contains(stream); }),
             qPrintable(sent.join('\n')));
}

void TestLiveFlow::droppedStreamLeavesAValidFile()
{
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 2, 3, 1, 0), 1);
    QVERIFY(WaitOpened(2));
    QVERIFY(WaitPattern(2));
    const QString folder = m_home.filePath("dropped");
    const uint64_t shown = Pane(2)->FramesPresented();
    QCOMPARE(Kalvo_Client_StartManualRecord(2, 0, folder.toUtf8().constData()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Pane(2)->FramesPresented() >= shown + 5 * 25 / 2, 30000);  // 2.5 s of pictures
    m_sim.Control(QStringLiteral("DROP rec264"));
    // The device went away: the window closes and the recording is finished.
    QTRY_VERIFY_WITH_TIMEOUT(CountCalls(1, 4, {m_h264}) >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!FilesIn(folder + "/3", "*.avi").isEmpty(), 5000);
    const QString file = FilesIn(folder + "/3", "*.avi").first();
    QTRY_VERIFY_WITH_TIMEOUT(ProbeFile(file).codec == QStringLiteral("h264"), 5000);
    QVERIFY(ProbeFile(file).frames >= 25);
    // It comes back and can be shown again.
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_h264), 2, 15000);
}

void TestLiveFlow::fullDiskStopsRecording()
{
    const QString folder = m_home.filePath("small");
    QVERIFY(QDir().mkpath(folder));
    const bool mounted = ::mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0, "size=1m") == 0;
    if (!mounted) {
        // Not allowed to mount here: the disk reports itself full after a second.
        QElapsedTimer since;
        since.start();
        torvik::SetFreeSpaceSourceForTest([since, folder](const QByteArray& path) -> qint64 {
            return path.startsWith(folder.toUtf8()) && since.elapsed() > 1000 ? 0 : 100000;
        });
    }
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, 3, 0, 0, 0), 1);
    QVERIFY(WaitOpened(3));
    QCOMPARE(Kalvo_Client_StartManualRecord(3, 0, folder.toUtf8().constData()), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(7, 0).isEmpty(), 20000);
    QVERIFY(Calls(7, 0).first().text.contains("full"));
    const QStringList files = FilesIn(folder + "/4", "*.avi");
    QVERIFY(!files.isEmpty());
    QCOMPARE(ProbeFile(files.first()).codec, QStringLiteral("h264"));
    Kalvo_Client_StopPreviewByWnd(3);
    if (mounted)
        ::umount(folder.toLocal8Bit().constData());
    else
        torvik::SetFreeSpaceSourceForTest({});
}

void TestLiveFlow::traceStaysOffTheConsole_data()
{
    QTest::addColumn<QString>("rules");
    QTest::newRow("by default") << QString();
    QTest::newRow("turned on") << QStringLiteral("kalvo.trace.debug=true");
}

// A preview opened and closed writes trace lines only where the logging rules ask for them.
void TestLiveFlow::traceStaysOffTheConsole()
{
    QFETCH(QString, rules);
    constexpr int kWindow = 3;
    Kalvo_Client_StopPreviewByWnd(kWindow);
    ClearCalls();
    QLoggingCategory::setFilterRules(rules);
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    CConsoleCapture console;
    QCOMPARE(Kalvo_Client_StartPreview(m_h264, kWindow, 1, 1, 0), 1);
    QVERIFY(WaitOpened(kWindow));
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(kWindow), 1);
    QTRY_VERIFY(CountCalls(3, 1, {m_h264, 1}) >= 1);
    const QByteArray shown = console.Stop();
    if (rules.isEmpty()) {
        QCOMPARE(shown, QByteArray());
    } else {
        QVERIFY2(shown.contains("CMonitorMdl::HandleOpenVideo() before"), shown.constData());
        QVERIFY(shown.contains("CMonitorMdl::HandleCloseVideoByWndNo() after"));
    }
}

void TestLiveFlow::quietDevicesPanesPlayAgain_data()
{
    QTest::addColumn<QString>("fault");
    // Answers nothing asked, keeps its link and its streams.
    QTest::newRow("silent") << "SILENT";
    // Sends nothing at all: the link is lost, and the device logs in again after it.
    QTest::newRow("frozen") << "FREEZE";
    // Its link lost and silent: its logins go unanswered until the silence ends. The
    // program opens its panes again at once (a layout resumed, the operator's click).
    QTest::newRow("link lost, silent, opened again at once") << "DROP";
}

// Both devices stop answering for 10 s and come back. The test does what the program
// does: a window closed for its device's lost link is stopped and opened again, at the
// device's login or at once. Each pane plays again once the device is back, with one
// open answer for each window opened again; the time from the fault's end (or the later
// login or open) to the pane's first picture is measured, not asserted.
void TestLiveFlow::quietDevicesPanesPlayAgain()
{
    QFETCH(QString, fault);
    const bool dropped = fault == "DROP";
    struct SPane
    {
        int device, channel;
        bool closed = false;    // for a lost link, and not opened again yet
        bool reopened = false;
        bool armed = false;     // a picture from now on counts
        uint64_t frames = 0;    // presented when it was armed
        qint64 pictureAt = -1;
    };
    std::vector<SPane> panes = {{m_h264, 0}, {m_h264, 1}, {m_h265, 0}, {m_h265, 1}};
    for (int window = 0; window < int(panes.size()); ++window) {
        QCOMPARE(Kalvo_Client_StartPreview(panes[window].device, window, panes[window].channel, 1, 0), 1);
        QVERIFY(WaitOpened(window));
        QVERIFY(WaitPattern(window));
    }
    ClearCalls();
    QElapsedTimer clock;
    clock.start();
    std::map<qint64, qint64> loginAt;
    qsizetype seen = 0;
    auto open = [&](int window) {
        SPane& p = panes[size_t(window)];
        p.closed = false;
        p.reopened = p.armed = true;
        p.frames = Pane(window)->FramesPresented();
        QCOMPARE(Kalvo_Client_StartPreview(p.device, window, p.channel, 1, 0), 1);
    };
    // What the program does with the callbacks that came since the last look.
    auto followCallbacks = [&] {
        const QList<Call> calls = [&] {
            QMutexLocker l(&g_lock);
            return g_calls.mid(seen);
        }();
        seen += calls.size();
        for (const Call& c : calls) {
            if (c.type == 2 && c.code == 3) {
                const int window = int(c.v[2]);
                Kalvo_Client_StopPreviewByWnd(window);
                panes[size_t(window)].closed = true;
                if (dropped)
                    open(window);
            } else if (c.type == 1 && c.code == 3 && c.v[2] > 0) {
                loginAt.emplace(c.v[0], clock.elapsed());
                for (int window = 0; window < int(panes.size()); ++window) {
                    const SPane& p = panes[size_t(window)];
                    if (p.device == c.v[0] && p.closed && !Kalvo_Client_IsWindowPlaying(window))
                        open(window);
                }
            }
        }
        for (int window = 0; window < int(panes.size()); ++window) {
            SPane& p = panes[size_t(window)];
            if (p.armed && p.pictureAt < 0 && Pane(window)->FramesPresented() > p.frames &&
                LooksLikePattern(Pane(window)->LatestFrame()))
                p.pictureAt = clock.elapsed();
        }
    };
    for (const char* device : {"rec264", "cam265"}) {
        const QString on = dropped ? QStringLiteral("SILENT %1 on") : fault + QStringLiteral(" %1 on");
        QCOMPARE(m_sim.Control(on.arg(device)).value(0), QStringLiteral("OK"));
        if (dropped)
            QCOMPARE(m_sim.Control(QStringLiteral("DROP %1").arg(device)).value(0), QStringLiteral("OK"));
    }
    while (clock.elapsed() < 10000) {
        followCallbacks();
        QTest::qWait(10);
    }
    for (const char* device : {"rec264", "cam265"}) {
        const QString off = dropped ? QStringLiteral("SILENT %1 off") : fault + QStringLiteral(" %1 off");
        QCOMPARE(m_sim.Control(off.arg(device)).value(0), QStringLiteral("OK"));
    }
    const qint64 end = clock.elapsed();
    for (int window = 0; window < int(panes.size()); ++window) {
        SPane& p = panes[size_t(window)];
        if (!p.armed && !p.closed) {
            p.armed = true;
            p.frames = Pane(window)->FramesPresented();
        }
    }
    auto allPlay = [&] {
        for (const SPane& p : panes)
            if (p.pictureAt < 0)
                return false;
        return true;
    };
    while (!allPlay() && clock.elapsed() - end < 60000) {
        followCallbacks();
        QTest::qWait(10);
    }
    for (int window = 0; window < int(panes.size()); ++window) {
        const SPane& p = panes[size_t(window)];
        const bool login = loginAt.count(p.device) != 0;
        const qint64 from = login ? loginAt[p.device] : end;
        qInfo("%s window %d: %s, first picture %lld ms after %s (%lld ms after the fault's end), open answers %d",
              qPrintable(fault), window, p.reopened ? "opened again" : "kept open",
              p.pictureAt < 0 ? -1 : p.pictureAt - from, login ? "the login" : "the fault's end",
              from - end, CountCalls(3, 0, {p.device, p.channel, window}));
    }
    for (int window = 0; window < int(panes.size()); ++window) {
        const SPane& p = panes[size_t(window)];
        QVERIFY2(p.pictureAt >= 0, qPrintable(QStringLiteral("window %1 shows nothing").arg(window)));
        QCOMPARE(CountCalls(3, 0, {p.device, p.channel, window}), p.reopened ? 1 : 0);
        QCOMPARE(p.reopened, fault != "SILENT");
    }
    for (int window = 0; window < int(panes.size()); ++window)
        Kalvo_Client_StopPreviewByWnd(window);
}

QTEST_MAIN(TestLiveFlow)
#include "tst_liveflow.moc"
