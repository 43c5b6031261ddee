// The preview tour thread: stepping through the tour store's projects against a fake
// clock, through the real preview handle, with a scripted live-view module.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "cmonitorhandle.h"
#include "cmonitorprocess.h"
#include "ctourinfomanager.h"
#include "kalvo_client.h"
#include "pinghost.h"
#include "tourprojectinfo.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";

bool NoPing(const char*, int) { return false; }

// Atomic because a started tour reads the clock on its own thread while the test thread owns the
// value. It is not put back between cases and only moves forward, so each case works from the
// current value instead of a fixed one.
std::atomic<qint64> g_now{1'000'000};
qint64 FakeNow() { return g_now.load(); }

// Open requests (166) the scripted module was sent: window -> tour flag.
QMutex g_lock;
QList<QPair<int, int>> g_opens;
QList<int> g_layouts;  // window mode of each (3, 17)

class CScriptedModule : public CProcessBase
{
public:
    explicit CScriptedModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    int OnRequest(ModuleMessage&) override { return 0; }
    int OnNotify(ModuleMessage& m) override
    {
        if (m.Code() == 166) {
            QMutexLocker l(&g_lock);
            g_opens.append({m.w[12], m.w[7]});
        }
        return 0;
    }
};

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    // The direct TourCycle() cases compare this list without waiting, so the layout event has to
    // arrive before the cycle returns. Recording the mode also identifies the project, as each
    // case gives its projects different modes.
    if (type == 3 && code == 17) {
        QMutexLocker l(&g_lock);
        g_layouts.append(int(v3));
    }
    return 0;
}

QList<int> Layouts()
{
    QMutexLocker l(&g_lock);
    return g_layouts;
}

PlayWndInfo* Wnd(int n)
{
    return CCallbackCenter::GetInstance()->GetLiveWnd(n);
}

struct Entry
{
    int slot, device, channel;
};

int32_t AddProject(int stay, int mode, std::initializer_list<Entry> entries)
{
    TourProjectInfo p;
    // Zeroing leaves the slots that no entry names empty. The index returned below is read after
    // the append, and a refused append returns 0.
    std::memset(&p, 0, sizeof(p));
    std::strcpy(p.Name, "step");
    p.StayTime = stay;
    p.WindowMode = mode;
    for (const Entry& e : entries)
        p.Windows[e.slot] = {1, {}, e.device, e.channel, 0};
    if (CTourInfoManager::GetInstance()->AppendTourProject(&p) != 1)
        return 0;
    return p.TourIndex;
}

// Device of each previewing window of [first, first + 64); 0 for an idle one.
QList<int> Page(int first)
{
    QList<int> out;
    for (int n = first; n < first + CMonitorProcess::kPageWindows; ++n)
        out.append(Wnd(n)->GetState() == PlayWndInfo::kLive ? Wnd(n)->GetDeviceId() : 0);
    return out;
}

// Builds the whole page, with 0 in the slots not listed. Comparing it with Page() therefore also
// proves that windows of the previous project were closed, not just that the new ones opened.
QList<int> PageWith(std::initializer_list<QPair<int, int>> slotDevice)
{
    QList<int> out(CMonitorProcess::kPageWindows, 0);
    for (const auto& [slot, device] : slotDevice)
        out[slot] = device;
    return out;
}

}  // namespace

// Most cases call TourCycle() on the test thread and move the fake clock by hand, so each step is
// exact and needs no waiting. Results are seen in three places: layout events, window states and
// the open requests that reach the scripted module. Only the last case runs the real thread.
class TestCMonitorProcess : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void emptyStoreShowsNothing();
    void stepsInOrderAndRepeats();
    void walksApartFromTheCallersCursor();
    void restartShowsTheFirstProjectAtOnce();

private:
    QTemporaryDir m_home;
};

void TestCMonitorProcess::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    SetPingFunctionForTest(&NoPing);
    CLoginDeviceMdl::SetWorkersEnabled(false);
    // The overrides are set before Kalvo_Client_Init and cleared after Kalvo_Client_UnInit, so
    // they cover the library's whole run.
    for (int id : {kModuleMonitor, kModuleConfigure, kModuleLogin})
        CLogicMdl::SetModuleOverride(id, [](CProcessBase* r) { return new CScriptedModule(r); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    // The handles are made-up distinct non-null values, not real windows. 256 windows cover both
    // pages used here, 0 to 63 and 64 to 127.
    for (int n = 0; n < 256; ++n)
        Kalvo_Client_CreatePlayWindow(n, reinterpret_cast<void*>(intptr_t(0x1000 + n)), 0);
    CMonitorProcess::SetClockForTest(&FakeNow);
}

void TestCMonitorProcess::init()
{
    CTourInfoManager* store = CTourInfoManager::GetInstance();
    // The indexes are collected first and removed afterwards, so the store does not change under
    // the walk that reads it.
    QList<int32_t> indexes;
    for (TourProjectInfo* p = store->GetFirstTourProject(); p; p = store->GetNextTourProject())
        indexes.append(p->TourIndex);
    for (int32_t index : indexes)
        QCOMPARE(store->RemoveTourProject(index), 1);
    for (int n = 0; n < 256; ++n)
        Wnd(n)->Reset();
    QMutexLocker l(&g_lock);
    g_opens.clear();
    g_layouts.clear();
}

void TestCMonitorProcess::cleanupTestCase()
{
    CMonitorProcess::SetClockForTest(nullptr);
    Kalvo_Client_UnInit();
    CLogicMdl::ClearModuleOverrides();
}

void TestCMonitorProcess::emptyStoreShowsNothing()
{
    CMonitorProcess tour(CMonitorHandle::GetInstance());
    // Window 3 lies inside the tour's page. It must survive a cycle over an empty store, yet be
    // idle once a project is shown, since the page expected below has only slot 0 in use.
    Wnd(3)->StartLive(7, 0, 0, 1);
    tour.TourCycle();
    QVERIFY(Layouts().isEmpty());
    QCOMPARE(Wnd(3)->GetState(), int(PlayWndInfo::kLive));

    // A project stored while the tour waits is shown at the next look.
    AddProject(5, 4, {{0, 11, 1}});
    tour.TourCycle();
    QCOMPARE(Layouts(), QList<int>{4});
    QCOMPARE(Page(0), PageWith({{0, 11}}));
    // The open reaches the module on its own thread: heard here, it cannot land in the next case.
    QTRY_COMPARE((QMutexLocker(&g_lock), g_opens.size()), qsizetype(1));
}

void TestCMonitorProcess::stepsInOrderAndRepeats()
{
    AddProject(10, 4, {{0, 11, 0}, {1, 12, 3}});
    AddProject(20, 9, {{0, 13, 1}, {2, 14, 2}, {63, 15, 0}});
    CMonitorProcess tour(CMonitorHandle::GetInstance());
    // Slots count from this window: slot 0 is window 64 and slot 63 is window 127.
    tour.SetFirstWindow(64);
    // Previews outside the page are left alone.
    Wnd(10)->StartLive(99, 0, 0, 1);

    const qint64 start = g_now.load();
    tour.TourCycle();
    QCOMPARE(Layouts(), QList<int>{4});
    QCOMPARE(Page(64), PageWith({{0, 11}, {1, 12}}));
    QCOMPARE(Wnd(65)->GetChannel(), 3);

    // Stay times are in seconds and the clock in milliseconds: a stay of 10 ends at exactly
    // 10,000, so one millisecond earlier nothing may change.
    g_now = start + 9'999;
    tour.TourCycle();
    QCOMPARE(Layouts().size(), 1);

    g_now = start + 10'000;
    tour.TourCycle();
    QCOMPARE(Layouts(), (QList<int>{4, 9}));
    QCOMPARE(Page(64), PageWith({{0, 13}, {2, 14}, {63, 15}}));
    QCOMPARE(Wnd(64)->GetChannel(), 1);

    // The second stay counts from the moment its project was shown: 10,000 + 20,000 = 30,000.
    // After it the tour wraps to the first project.
    g_now = start + 29'999;
    tour.TourCycle();
    QCOMPARE(Layouts().size(), 2);
    g_now = start + 30'000;
    tour.TourCycle();
    QCOMPARE(Layouts(), (QList<int>{4, 9, 4}));
    QCOMPARE(Page(64), PageWith({{0, 11}, {1, 12}}));
    QCOMPARE(Wnd(10)->GetDeviceId(), 99);

    // Every open came from the tour, into the page.
    QTRY_COMPARE((QMutexLocker(&g_lock), g_opens.size()), qsizetype(7));
    // The seven opens are 2 + 3 + 2 for the three steps. Window 10 was started directly on its
    // window object and adds none.
    QMutexLocker l(&g_lock);
    for (const auto& [window, tourFlag] : g_opens) {
        QVERIFY2(window >= 64 && window < 128, qPrintable(QString::number(window)));
        QCOMPARE(tourFlag, 1);
    }
}

void TestCMonitorProcess::walksApartFromTheCallersCursor()
{
    // Modes 1, 2 and 3 serve as labels, so the layout list reads as the order of projects shown.
    const int32_t a = AddProject(1, 1, {{0, 11, 0}});
    const int32_t b = AddProject(1, 2, {{0, 12, 0}});
    AddProject(1, 3, {{0, 13, 0}});
    CTourInfoManager* store = CTourInfoManager::GetInstance();
    CMonitorProcess tour(CMonitorHandle::GetInstance());

    TourProjectInfo walked;
    QVERIFY(store->GetFirstTourProject(&walked));
    QCOMPARE(walked.TourIndex, a);
    for (int step = 0; step < 3; ++step) {
        tour.TourCycle();
        // A caller restarting its walk does not send the tour back to the start.
        QVERIFY(store->GetFirstTourProject(&walked));
        g_now += 1'000;
    }
    // The caller's last call was a restart of its walk, so its next project must be the second
    // one, however far the tour has gone.
    QCOMPARE(Layouts(), (QList<int>{1, 2, 3}));
    // Nor does the tour move the caller's walk.
    QVERIFY(store->GetNextTourProject(&walked));
    QCOMPARE(walked.TourIndex, b);

    // A project removed while shown: the tour goes on with the next one.
    QCOMPARE(store->RemoveTourProject(b), 1);
    // Mode 3 was shown last and its stay is over, so this cycle wraps to mode 1. One second later
    // the removed project is passed over and mode 3 follows.
    tour.TourCycle();
    g_now += 1'000;
    tour.TourCycle();
    QCOMPARE(Layouts(), (QList<int>{1, 2, 3, 1, 3}));
}

void TestCMonitorProcess::restartShowsTheFirstProjectAtOnce()
{
    // With stays of 600 s and a clock that does not move, the tour cannot advance by itself. A
    // second layout 4 can only come from the restart.
    AddProject(600, 4, {{0, 11, 0}});
    AddProject(600, 9, {{1, 12, 0}});
    CMonitorProcess tour(CMonitorHandle::GetInstance());
    tour.StartTour();
    QTRY_COMPARE(Layouts(), QList<int>{4});
    QElapsedTimer timer;
    timer.start();
    tour.StopTour();
    // The stop has to break into the thread's wait rather than sit out the stay, and the thread
    // must have ended when StopTour() returns.
    QVERIFY(timer.elapsed() < 500);
    QVERIFY(!tour.isRunning());

    // The fake clock stands still: the first stay has not run out.
    tour.StartTour();
    QTRY_COMPARE(Layouts(), (QList<int>{4, 4}));
    QCOMPARE(Page(0), PageWith({{0, 11}}));
    tour.StopTour();
}

// Runs without a GUI application, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCMonitorProcess)
#include "tst_cmonitorprocess.moc"
