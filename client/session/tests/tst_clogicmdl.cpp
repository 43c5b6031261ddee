/*
 * Tests the router CLogicMdl: which module a code goes to, the order in which messages reach a
 * module, what goes up to the user's callback, and the shutdown. Overrides make the router build
 * inboxes in place of real modules; each factory leaves its inbox in g_inbox, so overrides have to
 * be set before the router is built, and the pointers hold only as long as it lives. A test sends
 * through an inbox or PostRequest and reads the target's queue itself. HeldRouter keeps the
 * router's thread inside the upper callback until the test ends.
 */
#include <QLoggingCategory>
#include <QSemaphore>
#include <QTest>

#include <functional>
#include <vector>

#include "clogicmdl.h"
#include "testmodules.h"

namespace {

// Indexed by module id, so ids stay below 8. Entries are not reset between tests: one that the
// current router's factories did not fill may point to a module already gone.
CInboxModule* g_inbox[8] = {};

void InstallInboxes(std::initializer_list<int> ids)
{
    CLogicMdl::ClearModuleOverrides();
    for (int id : ids) {
        CLogicMdl::SetModuleOverride(id, [id](CProcessBase* router) {
            g_inbox[id] = new CInboxModule(router);
            return g_inbox[id];
        });
    }
}

struct UpperSink
{
    QMutex lock;
    QSemaphore arrived;
    std::vector<ClientMessage> messages;
};

int CollectUpper(const ClientMessage& m, void* user)
{
    auto* sink = static_cast<UpperSink*>(user);
    QMutexLocker l(&sink->lock);
    sink->messages.push_back(m);
    sink->arrived.release();
    return 0;
}

// Holds the router thread in the upper callback until released.
struct BlockingUpper
{
    QSemaphore entered;
    QSemaphore go;
};

int HoldUpper(const ClientMessage&, void* user)
{
    auto* hold = static_cast<BlockingUpper*>(user);
    hold->entered.release();
    // HeldRouter gives one release in all, so a second event for the upper layer would hold the
    // router's thread for good.
    hold->go.acquire();
    return 0;
}

// A router whose thread a slow user callback (a window repainted) holds once Hold has
// sent it an event from `sender`'s inbox. Let go before the router ends; the hold
// outlives the router's thread.
struct HeldRouter
{
    BlockingUpper hold;
    CLogicMdl router;

    HeldRouter() { router.SetUpperCallback(&HoldUpper, &hold); }
    // This body runs before the members are destroyed, so the router's thread can leave the
    // callback when the router shuts down. If Hold was never called, the spare release does no
    // harm.
    ~HeldRouter() { hold.go.release(); }
    bool Hold(int sender);
};

// A module stepped by the test that answers every request with 100.
class CAnsweringModule : public CInboxModule
{
public:
    using CInboxModule::CInboxModule;
    // ProcessOneMessage turns this return value into an answer to the request's sender, which the
    // row with the framework's answer needs.
    int OnRequest(ModuleMessage&) override { return 100; }
};

// Word 10 carries the device id, here 7 throughout. Sender and target are filled in by hand, since
// a module's message is passed on as it is.
ModuleMessage Between(int32_t code, int32_t kind, int sender, int target)
{
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[10] = 7;
    m.w[ModuleMessage::kSenderWord] = sender;
    m.w[ModuleMessage::kTargetWord] = target;
    return m;
}

// No sender or target is set: PostRequest finds the target from the code and names the upper layer
// as sender.
ClientMessage FromUpper(int32_t code, int32_t kind)
{
    ClientMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[10] = 7;
    return m;
}

// What the test does while the router hands an event to a slow upper callback.
using Steps = std::function<void(CLogicMdl& router)>;
// Messages in the order they reach their modules' queues.
struct Arrival
{
    int module, code, sender;
};
using Arrivals = QList<Arrival>;

QStringList g_trace;
QMutex g_traceLock;
void CaptureDebug(QtMsgType, const QMessageLogContext&, const QString& text)
{
    QMutexLocker l(&g_traceLock);
    g_trace << text;
}

// Answers true only once the callback has been entered, so from then on the router's thread is
// known to be stuck; false means it did not get there in five seconds. The sender needs an inbox
// installed.
bool HeldRouter::Hold(int sender)
{
    ModuleMessage note = Between(25, kKindNotify, sender, kModuleUpper);
    g_inbox[sender]->SendModuleMessage(note);
    return hold.entered.tryAcquire(1, 5000);
}

}  // namespace

// QFETCH and addColumn carry these types in a QVariant, which needs the declaration, and the macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Arrivals)

class TestCLogicMdl : public QObject
{
    Q_OBJECT
private slots:
    // Overrides are static and would reach the next test; shutdownOrder relies on the real modules
    // being built.
    void cleanup() { CLogicMdl::ClearModuleOverrides(); }
    void targetByCode_data();
    void targetByCode();
    void postedRequestReachesItsModule();
    void requestPassesARouterBusyWithAnEvent();
    void messagesKeepTheirOrder_data();
    void messagesKeepTheirOrder();
    void nothingReachesAModuleOnceTheRouterStopped();
    void moduleToModuleIsForwardedUnchanged();
    void offlineNotificationFansOut();
    void upperLayerMessages();
    void shutdownOrder();
};

void TestCLogicMdl::targetByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("target");
    // The rows sit on the edges of the ranges: 201 gives 0, 202 and 249 give 7, 250 gives 0 again.
    // 0 is the answer for codes of no module, -1 included.
    const std::pair<int, int> rows[] = {{151, 0}, {152, 1}, {166, 1}, {199, 1}, {200, 0}, {201, 0},
                                        {202, 7}, {249, 7}, {250, 0}, {251, 0}, {252, 4}, {349, 4},
                                        {350, 0}, {352, 2}, {399, 2}, {400, 0}, {401, 0}, {402, 3},
                                        {499, 3}, {500, 0}, {-1, 0}};
    for (auto [code, target] : rows)
        QTest::addRow("%d", code) << code << target;
}

void TestCLogicMdl::targetByCode()
{
    QFETCH(int, code);
    QFETCH(int, target);
    QCOMPARE(TargetModuleForCode(code), target);
}

void TestCLogicMdl::postedRequestReachesItsModule()
{
    InstallInboxes({kModuleMonitor});
    CLogicMdl router;
    ClientMessage m;
    m.w[0] = 166;
    m.w[1] = kKindNotify;
    m.w[4] = 3;
    int window = 0;
    m.SetPointer(8, &window);
    QCOMPARE(router.PostRequest(m), 0);

    ModuleMessage got;
    QVERIFY(g_inbox[kModuleMonitor]->Next(got));
    QCOMPARE(got.w[0], 166);
    QCOMPARE(got.w[4], 3);
    QCOMPARE(got.Sender(), int(kModuleUpper));
    QCOMPARE(got.Target(), int(kModuleMonitor));
    QCOMPARE(got.PointerAs<int>(8), &window);
    QVERIFY(!router.IsRecording(1, 0));
}

// A request of the upper layer waits for no event the router is handing up (a user
// callback that takes its time): a PTZ command goes out while the window is repainted.
void TestCLogicMdl::requestPassesARouterBusyWithAnEvent()
{
    InstallInboxes({kModuleConfigure, kModuleMonitor});
    HeldRouter held;
    CLogicMdl& router = held.router;
    QVERIFY(held.Hold(kModuleMonitor));

    ClientMessage ptz;
    ptz.w[0] = 253;
    ptz.w[1] = kKindRequest;
    ptz.w[10] = 4;
    QCOMPARE(router.PostRequest(ptz), 0);
    ModuleMessage got;
    // The router's thread stays in HoldUpper until held is destroyed, so the request got here
    // without that thread's help.
    QVERIFY(g_inbox[kModuleConfigure]->Next(got));
    QCOMPARE(got.w[0], 253);
    QCOMPARE(got.w[10], 4);
    QCOMPARE(got.Sender(), int(kModuleUpper));
    QCOMPARE(got.Target(), int(kModuleConfigure));
}

void TestCLogicMdl::messagesKeepTheirOrder_data()
{
    QTest::addColumn<Steps>("first");
    QTest::addColumn<Steps>("then");
    QTest::addColumn<Arrivals>("arrivals");
    // The login answer that resumes a parked open, then the operator's close of that pane.
    QTest::newRow("a login answer, then a close") << Steps([](CLogicMdl&) {
        ModuleMessage answer = Between(202, kKindAnswer, kModuleLogin, kModuleMonitor);
        g_inbox[kModuleLogin]->SendModuleMessage(answer);
    }) << Steps([](CLogicMdl& router) { router.PostRequest(FromUpper(152, kKindRequest)); })
       << Arrivals{{kModuleMonitor, 202, kModuleLogin}, {kModuleMonitor, 152, kModuleUpper}};
    QTest::newRow("an answer of the framework, then a close") << Steps([](CLogicMdl&) {
        // Pushed straight into the login inbox and processed here, so the answer made from
        // OnRequest's 100 is the one message the router sees before the close.
        ModuleMessage request = Between(202, kKindRequest, kModuleMonitor, kModuleLogin);
        g_inbox[kModuleLogin]->PushMessage(request);
        g_inbox[kModuleLogin]->ProcessOneMessage();
    }) << Steps([](CLogicMdl& router) { router.PostRequest(FromUpper(152, kKindRequest)); })
       << Arrivals{{kModuleMonitor, 202, kModuleLogin}, {kModuleMonitor, 152, kModuleUpper}};
    QTest::newRow("a module's request, then the operator's") << Steps([](CLogicMdl&) {
        ModuleMessage request = Between(202, kKindRequest, kModuleMonitor, kModuleLogin);
        g_inbox[kModuleMonitor]->SendModuleMessage(request);
    }) << Steps([](CLogicMdl& router) { router.PostRequest(FromUpper(202, kKindRequest)); })
       << Arrivals{{kModuleLogin, 202, kModuleMonitor}, {kModuleLogin, 202, kModuleUpper}};
    // The offline notice closes what was open before it, never an open made after it.
    QTest::newRow("a device gone, then an open") << Steps([](CLogicMdl& router) {
        // One 101 becomes 177 for the monitor and 354 for device control. The 177 has to be queued
        // before PostRequest returns, or the 166 that follows could overtake it.
        router.PostRequest(FromUpper(101, kKindNotify));
    }) << Steps([](CLogicMdl& router) { router.PostRequest(FromUpper(166, kKindNotify)); })
       << Arrivals{{kModuleMonitor, 177, kModuleRouter}, {kModuleDevControl, 354, kModuleRouter},
                   {kModuleMonitor, 166, kModuleUpper}};
}

// Messages for a module enter its queue in the order they were sent, while the router
// hands an event to the upper layer.
void TestCLogicMdl::messagesKeepTheirOrder()
{
    QFETCH(Steps, first);
    QFETCH(Steps, then);
    QFETCH(Arrivals, arrivals);
    InstallInboxes({kModuleMonitor, kModuleDevControl, kModuleConfigure});
    // Comes after InstallInboxes, which would clear it. Login needs a module that answers, for the
    // second row.
    CLogicMdl::SetModuleOverride(kModuleLogin, [](CProcessBase* router) {
        g_inbox[kModuleLogin] = new CAnsweringModule(router);
        return g_inbox[kModuleLogin];
    });
    HeldRouter held;
    CLogicMdl& router = held.router;
    QVERIFY(held.Hold(kModuleConfigure));

    first(router);
    then(router);
    // Each queue is read by itself, so the order is checked within a module only: in the offline
    // row 177 must precede 166, while 354 may arrive at any time.
    for (const Arrival& arrival : arrivals) {
        ModuleMessage got;
        QVERIFY(g_inbox[arrival.module]->Next(got));
        QCOMPARE(got.Code(), arrival.code);
        QCOMPARE(got.Sender(), arrival.sender);
    }
    for (int module : {kModuleMonitor, kModuleDevControl, kModuleLogin}) {
        ModuleMessage extra;
        QVERIFY(!g_inbox[module]->TakeNextMessage(extra));
    }
}

// At shutdown the router stops first: what a module still sends then reaches nobody.
void TestCLogicMdl::nothingReachesAModuleOnceTheRouterStopped()
{
    InstallInboxes({kModuleMonitor, kModuleLogin});
    CLogicMdl router;
    QVERIFY(router.StopThread());
    ModuleMessage request = Between(202, kKindRequest, kModuleMonitor, kModuleLogin);
    g_inbox[kModuleMonitor]->SendModuleMessage(request);
    router.PostRequest(FromUpper(152, kKindRequest));
    ModuleMessage got;
    QVERIFY(!g_inbox[kModuleLogin]->TakeNextMessage(got));
    QVERIFY(!g_inbox[kModuleMonitor]->TakeNextMessage(got));
}

void TestCLogicMdl::moduleToModuleIsForwardedUnchanged()
{
    InstallInboxes({kModuleMonitor, kModuleLogin});
    CLogicMdl router;
    ModuleMessage answer;
    answer.w[0] = 202;
    answer.w[1] = kKindAnswer;
    answer.w[2] = 9;
    answer.w[3] = 1;
    answer.w[ModuleMessage::kSenderWord] = kModuleLogin;
    answer.w[ModuleMessage::kTargetWord] = kModuleMonitor;
    g_inbox[kModuleLogin]->SendModuleMessage(answer);

    ModuleMessage got;
    QVERIFY(g_inbox[kModuleMonitor]->Next(got));
    QCOMPARE(std::memcmp(got.w, answer.w, sizeof got.w), 0);
}

void TestCLogicMdl::offlineNotificationFansOut()
{
    InstallInboxes({kModuleMonitor, kModuleDevControl});
    CLogicMdl router;
    ClientMessage m;
    m.w[0] = 101;
    m.w[1] = kKindNotify;
    m.w[10] = 7;
    m.w[4] = 99;  // not passed on
    router.PostRequest(m);

    // Only code, kind, device and target are set, so the comparison of all words fails if the 99
    // of word 4 or a sender other than the default gets through.
    ModuleMessage expect;
    expect.w[1] = kKindNotify;
    expect.w[10] = 7;
    const std::pair<int, int> wanted[] = {{kModuleMonitor, 177}, {kModuleDevControl, 354}};
    for (auto [module, code] : wanted) {
        ModuleMessage got;
        QVERIFY(g_inbox[module]->Next(got));
        expect.w[0] = code;
        expect.w[ModuleMessage::kTargetWord] = module;
        QCOMPARE(std::memcmp(got.w, expect.w, sizeof got.w), 0);
        QVERIFY(!g_inbox[module]->TakeNextMessage(got));
    }
}

void TestCLogicMdl::upperLayerMessages()
{
    InstallInboxes({kModuleConfigure});
    CLogicMdl router;
    ModuleMessage note;
    note.w[0] = 25;
    note.w[1] = kKindNotify;
    note.w[ModuleMessage::kSenderWord] = kModuleConfigure;
    note.w[ModuleMessage::kTargetWord] = kModuleUpper;

    // Without an upper callback the message is dropped.
    router.Route(note);

    UpperSink sink;
    router.SetUpperCallback(&CollectUpper, &sink);
    // Marks the second message: with one entry in the sink and a 5 in it, the first was dropped,
    // not kept for a later callback.
    note.w[4] = 5;
    g_inbox[kModuleConfigure]->SendModuleMessage(note);
    QVERIFY(sink.arrived.tryAcquire(1, 5000));
    QMutexLocker l(&sink.lock);
    QCOMPARE(sink.messages.size(), size_t(1));
    QCOMPARE(sink.messages[0].w[0], 25);
    QCOMPARE(sink.messages[0].w[4], 5);
}

void TestCLogicMdl::shutdownOrder()
{
    g_trace.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("kalvo.trace.debug=true"));
    {
        CLogicMdl router;
        // Installed only once the router is built, so the trace holds the shutdown alone, which
        // runs at the closing brace.
        qInstallMessageHandler(CaptureDebug);
    }
    qInstallMessageHandler(nullptr);
    QLoggingCategory::setFilterRules(QString());
    // Leading spaces are part of the text compared. In this order the StopThread lines all come
    // before the first SAFE_DELETE.
    const QStringList steps = {"StopThread() before", "StopAllThread() before",
                               "m_recordMdl->stopRecordThread() before", "m_monitorMdl->StopThread() before",
                               " m_logDevMdl->StopThread before", "m_cfgMdl->StopThread() before",
                               "m_devCtrlMdl->StopThread() before", "  m_playbackMdl->StopThread() before",
                               "  m_playbackMdl->StopThread() after", "SAFE_DELETE(m_monitorMdl) before",
                               "SAFE_DELETE(m_logDevMdl) before", "RegisterAllCallback before",
                               "StopReloginThread() before", "StopAlarmThread() before",
                               "StopAlarmLinkThread() before", "StopCheckAllDevLinkStatus() before",
                               "SAFE_DELETE(m_cfgMdl) before",
                               "SAFE_DELETE(m_devCtrlMdl) before", "SAFE_DELETE(m_playbackMdl) before",
                               "SAFE_DELETE(m_alarmMdl) before"};
    QMutexLocker l(&g_traceLock);
    // Ends the test on a mismatch, so the loop never reads past the end of g_trace.
    QCOMPARE(g_trace.size(), steps.size());
    // Each line ends in a quoted time stamp with a space before its closing quote; the first group
    // is the text before it, with its leading spaces kept.
    const QRegularExpression stamp("^(.*) \"\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \"$");
    for (int i = 0; i < steps.size(); ++i) {
        const auto match = stamp.match(g_trace[i]);
        QVERIFY2(match.hasMatch(), qPrintable(g_trace[i]));
        QCOMPARE(match.captured(1), steps[i]);
    }
}

QTEST_GUILESS_MAIN(TestCLogicMdl)
#include "tst_clogicmdl.moc"
