/*
 * Tests how the client library starts, stops and starts again, and what its exports, threads and
 * callbacks do at each stage. Scripted modules take the place of real ones through router
 * overrides, so a posted request travels to a module on the router and comes back through the
 * callback hub to a recording callback. That callback and the test threads share one record
 * guarded by a mutex and semaphores. The overrides must be in place before the Init that is to use
 * them, and each test starts with the library stopped.
 */
#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "cappthread.h"
#include "cclientcontext.h"
#include "ccallbackcenter.h"
#include "clogicmdl.h"
#include "cmonitorhandle.h"
#include "kalvo_client.h"
#include "postrequest.h"

namespace {

int ThreadCount()
{
    // Linux lists one directory per thread of the process here, so the count covers the library's
    // threads as well as the test's own.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Stands in for the configuration module: a PTZ request is carried out, reported
// upward and answered.
class CScriptedModule : public CProcessBase
{
public:
    explicit CScriptedModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    // The request's code is not looked at: whatever arrives is answered as a PTZ command, with
    // device (10), channel (4) and command (5) copied back so the test can recognise its own
    // values.
    int OnRequest(ModuleMessage& m) override
    {
        ModuleMessage done;
        done.w[0] = 25;
        done.w[1] = kKindNotify;
        done.w[10] = m.w[10];
        done.w[4] = m.w[4];
        done.w[5] = m.w[5];
        done.w[12] = 0;
        done.w[ModuleMessage::kSenderWord] = kModuleConfigure;
        done.w[ModuleMessage::kTargetWord] = kModuleUpper;
        SendModuleMessage(done);
        return 1;
    }
};

// Stands in for a module that is still firing callbacks from its own thread while the
// library stops.
class CReportingModule : public CProcessBase
{
public:
    explicit CReportingModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    int OnRequest(ModuleMessage&) override
    {
        // One request keeps the callbacks coming for half a second, long enough for a test to see
        // the first and begin UnInit amid the rest.
        QDeadlineTimer busy(500);
        while (!busy.hasExpired())
            CCallbackCenter::GetInstance()->FireCallback(1, 99, 0, 0, 0, 0, 0, 0);
        return 1;
    }
};

// Stands in for a thread of the router's that works through the preview handle, as
// the record module's disk and plan threads do: from a request on until it is stopped.
class CHandleUser : public CProcessBase
{
public:
    // Static because the router makes the module through a factory and the test holds no pointer
    // to it; a test must reset it before Init.
    static inline std::atomic<bool> working{false};
    explicit CHandleUser(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    int OnRequest(ModuleMessage&) override
    {
        working = true;
        // Nothing but the stop flag ends this loop, so the thread is still using the handle at the
        // moment UnInit asks it to stop.
        while (!IsStopping()) {
            CMonitorHandle::GetInstance()->StopPlanRecord(-1);
            QThread::yieldCurrentThread();
        }
        return 0;
    }
};

struct Received
{
    QMutex lock;
    QSemaphore count;
    // One entry per call, eight values long: type, code, then v1 to v6.
    QList<QList<qint64>> calls;
    // Stays false once a single call has come on any other thread.
    bool onEventThread = true;
    QSemaphore* hold = nullptr;
    QSemaphore* entered = nullptr;
    std::atomic<bool> returned{false};
};

// Signals entry first and only then blocks on hold, so a test can know the callback is running and
// keep it there. The call is stored before count is released, so whoever acquires count finds it
// in the list.
int Collect(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6,
            void* user)
{
    auto* r = static_cast<Received*>(user);
    if (r->entered)
        r->entered->release();
    if (r->hold)
        r->hold->acquire();
    {
        QMutexLocker l(&r->lock);
        r->calls.append({type, code, v1, v2, v3, v4, v5, v6});
        r->onEventThread = r->onEventThread && dynamic_cast<CAppThread*>(QThread::currentThread()) != nullptr;
    }
    r->returned = true;
    r->count.release();
    return 0;
}

void PostPtz(int device, int channel, int command)
{
    ClientMessage m;
    m.w[0] = 253;
    m.w[1] = kKindRequest;
    m.w[4] = channel;
    m.w[5] = command;
    m.w[10] = device;
    PostRequest(m);
}

// Puts the notification straight into the hub's events, with no request registered and no module
// involved.
void PushNotification(int code)
{
    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kKindNotify;
    CCallbackCenter::GetInstance()->PushEvent(m);
}

}  // namespace

class TestKalvoClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void capabilitiesBeforeInit();
    void exportsOutsideTheRunRefuse_data();
    void exportsOutsideTheRunRefuse();
    void unInitWithoutInit();
    void cyclesLeaveNoThreads();
    void requestRoundTrip();
    void secondInitReplacesCallback();
    void nullCallbackDeliversNothing();
    void unInitWaitsForRunningCallback();
    void unInitWhileAModuleReports();
    void unInitEndsTheRoutersThreadsBeforeTheHandles();
    void errorLogStartsWithBanner();

private:
    QTemporaryDir m_home;
};

void TestKalvoClient::initTestCase()
{
    // Keeps the library's files in a temporary directory; it has to be set before the first Init.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CLogicMdl::SetModuleOverride(kModuleConfigure, [](CProcessBase* router) { return new CScriptedModule(router); });
    CLogicMdl::SetModuleOverride(kModuleDevControl, [](CProcessBase* router) { return new CReportingModule(router); });
}

void TestKalvoClient::cleanup()
{
    // Also runs after a failed test, which may have returned before its own UnInit; a second
    // UnInit does no harm.
    Kalvo_Client_UnInit();
}

void TestKalvoClient::capabilitiesBeforeInit()
{
    QCOMPARE(Kalvo_Client_GetVendorCap(), 143);
    QCOMPARE(Kalvo_Client_GetPlatformCap(), 3);
}

void TestKalvoClient::exportsOutsideTheRunRefuse_data()
{
    QTest::addColumn<bool>("initOnce");
    QTest::newRow("before Init") << false;
    QTest::newRow("after UnInit") << true;
}

void TestKalvoClient::exportsOutsideTheRunRefuse()
{
    QFETCH(bool, initOnce);
    if (initOnce) {
        QCOMPARE(Kalvo_Client_Init(0, nullptr, nullptr, 0), 0);
        QCOMPARE(Kalvo_Client_RegisterAllCallback(0, &Collect, nullptr), 1);
        QCOMPARE(Kalvo_Client_UnInit(), 0);
    }
    // The thread count below is a baseline, so it is taken only once the hub is gone.
    QTRY_VERIFY(!CCallbackCenter::Exists());
    const int threads = ThreadCount();
    Kalvo_DeviceInfo device{};
    Kalvo_UserInfo user{};
    const QList<int32_t> results = {
        Kalvo_Client_RegisterAllCallback(0, &Collect, nullptr),
        Kalvo_Client_UserLogin("admin", "x", 0, nullptr),
        Kalvo_Client_GetLoginedUser(&user),
        Kalvo_Client_AddDeviceByIP("127.0.0.1", 1, "u", "p", 0, "cam", 0),
        Kalvo_Client_GetFirstDevice(&device, 0),
        Kalvo_Client_RemoveDevice(1),
        Kalvo_Client_StartPreview(1, 0, 0, 0, 0),
        Kalvo_Client_StartPreviewAll(0),
        Kalvo_Client_StopPreviewByWnd(0),
        Kalvo_Client_StartTour(1),
    };
    for (int32_t r : results)
        QCOMPARE(r, int32_t(KALVO_ERR_NOT_RUNNING));
    // These two cannot return the error code, so their refusal shows as false and 0.
    QVERIFY(!Kalvo_Client_CheckUserExist("admin"));
    QCOMPARE(Kalvo_Client_IsWindowPlaying(0), uint8_t(0));
    // A request posted now would build a router with its threads that nothing stops.
    PostPtz(1, 0, 1);
    QVERIFY(!CCallbackCenter::Exists());
    QVERIFY(!CClientContext::Exists());
    // Threads of the stopped run may still be ending: none may be added.
    QVERIFY(ThreadCount() <= threads);
}

void TestKalvoClient::unInitWithoutInit()
{
    QCOMPARE(Kalvo_Client_UnInit(), 0);
    QCOMPARE(Kalvo_Client_UnInit(), 0);
}

void TestKalvoClient::cyclesLeaveNoThreads()
{
    const int before = ThreadCount();
    int running = 0;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Kalvo_Client_Init(0, nullptr, nullptr, 0), 0);
        running = ThreadCount();
        // Shows that threads were really started; without it the check after UnInit could pass
        // with nothing to end.
        QVERIFY(running > before);
        // Fresh hub: an empty registry and fresh window records.
        QCOMPARE(CCallbackCenter::GetInstance()->RequestCount(), size_t(0));
        QCOMPARE(CCallbackCenter::GetInstance()->GetLiveWnd(3)->GetDeviceId(), 0);
        // A mark for the next cycle: had window 3's record survived UnInit, the check above would
        // read 5 instead of 0.
        CCallbackCenter::GetInstance()->GetLiveWnd(3)->SetDeviceId(5);
        QCOMPARE(Kalvo_Client_UnInit(), 0);
        // Threads may still be finishing when UnInit returns, hence the wait.
        QTRY_VERIFY(ThreadCount() <= before);
    }
}

void TestKalvoClient::requestRoundTrip()
{
    Received r;
    Kalvo_Client_Init(0, &Collect, &r, 0);
    PostPtz(7, 2, 12);
    QVERIFY(r.count.tryAcquire(1, 5000));
    {
        QMutexLocker l(&r.lock);
        QCOMPARE(r.calls.size(), 1);
        // The module's notification 25 arrives as type 3, code 18; then device 7, channel 2 and
        // command 12 as posted, and zeros.
        QCOMPARE(r.calls[0], (QList<qint64>{3, 18, 7, 2, 12, 0, 0, 0}));
        QVERIFY(r.onEventThread);
    }
    // The answer took the registered request back out.
    QTRY_COMPARE(CCallbackCenter::GetInstance()->RequestCount(), size_t(0));
    Kalvo_Client_UnInit();
}

void TestKalvoClient::secondInitReplacesCallback()
{
    Received first, second;
    Kalvo_Client_Init(0, &Collect, &first, 0);
    CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl();
    Kalvo_Client_Init(0, &Collect, &second, 1);
    // The same hub and router: no second event thread or module set was started.
    QCOMPARE(CCallbackCenter::GetInstance()->GetLogicMdl(), router);
    PostPtz(1, 0, 3);
    QVERIFY(second.count.tryAcquire(1, 5000));
    QCOMPARE(first.count.available(), 0);
    Kalvo_Client_UnInit();
}

void TestKalvoClient::nullCallbackDeliversNothing()
{
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
    PostPtz(1, 0, 3);
    // With no callback to wait for, the emptied registry is the sign that the answer came through.
    QTRY_COMPARE(CCallbackCenter::GetInstance()->RequestCount(), size_t(0));
    QCOMPARE(Kalvo_Client_UnInit(), 0);
}

void TestKalvoClient::unInitWaitsForRunningCallback()
{
    QSemaphore hold, entered;
    Received r;
    r.hold = &hold;
    r.entered = &entered;
    Kalvo_Client_Init(0, &Collect, &r, 0);
    PushNotification(25);
    QVERIFY(entered.tryAcquire(1, 5000));

    std::atomic<bool> returnedBeforeUnInit{false};
    // UnInit needs a thread of its own: it waits for the callback, which cannot end until this
    // thread releases hold. Called here, it would block for good.
    std::thread stopper([&] {
        Kalvo_Client_UnInit();
        // Read right after UnInit returns, so it is true only if the callback had got to its end
        // by then.
        returnedBeforeUnInit = r.returned.load();
    });
    hold.release();
    stopper.join();
    QVERIFY(returnedBeforeUnInit);
}

void TestKalvoClient::unInitWhileAModuleReports()
{
    Received r;
    Kalvo_Client_Init(0, &Collect, &r, 0);
    ClientMessage m;
    m.w[0] = 352;
    m.w[1] = kKindRequest;
    PostRequest(m);
    // The first report proves the module is firing; it goes on for the rest of its half second
    // while UnInit runs.
    QVERIFY(r.count.tryAcquire(1, 5000));

    // The module's callbacks reach the hub while it is being taken down.
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        Kalvo_Client_UnInit();
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 15000);
    stopper.join();
}

void TestKalvoClient::unInitEndsTheRoutersThreadsBeforeTheHandles()
{
    CLogicMdl::SetModuleOverride(kModulePlayback, [](CProcessBase* router) { return new CHandleUser(router); });
    // Runs on an early return from a failed check too, so no later Init builds a CHandleUser.
    const auto restored = qScopeGuard(
        [] { CLogicMdl::SetModuleOverride(kModulePlayback, [](CProcessBase*) -> CProcessBase* { return nullptr; }); });
    CHandleUser::working = false;
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
    ClientMessage m;
    m.w[0] = 402;
    m.w[1] = kKindRequest;
    PostRequest(m);
    // UnInit must find the thread already at work on the handle, or the order of teardown would
    // not be put to the test.
    QTRY_VERIFY(CHandleUser::working.load());
    QCOMPARE(Kalvo_Client_UnInit(), 0);
    // Had the handle gone first, the thread would have made a new one, left behind.
    QVERIFY(!CMonitorHandle::Exists());
}

void TestKalvoClient::errorLogStartsWithBanner()
{
    // Earlier tests ran in this directory and may have left logs; emptying it lets the check below
    // expect exactly one file.
    QDir(m_home.path()).removeRecursively();
    QDir().mkpath(m_home.path());
    Kalvo_Client_Init(0, nullptr, nullptr, 0);
    const QDir logs(m_home.filePath("ErrorLog"));
    QTRY_COMPARE(logs.entryList({"Torvik_Error_Log_*.txt"}, QDir::Files).size(), 1);
    QFile f(logs.filePath(logs.entryList({"Torvik_Error_Log_*.txt"}, QDir::Files).first()));
    // The file can exist before its first line is written.
    QTRY_VERIFY(f.size() > 0);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Opened without text translation, so the line ending is compared as the bytes on disk.
    QCOMPARE(f.readLine(), QByteArray("--------------------->Torvik Error Info Start<----------------------\r\n"));
}

QTEST_GUILESS_MAIN(TestKalvoClient)
#include "tst_kalvoclient.moc"
