// The configuration module's dispatch, parking and PTZ requests, stepped by hand on
// the test thread: its thread does not run, its device strands do, answers and
// notifications land in an inbox, and the adapter records the PTZ calls.
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "cconfiguremdl.h"
#include "csessionstate.h"
#include "deviceconfigtypes.h"
#include "livetestsupport.h"
#include "messagenames.h"
#include "scriptedsocket.h"
#include "testmodules.h"

namespace {

// Takes each PTZ call at once, keeps a copy of it and answers with accept. The list has no lock:
// the calls come from a device strand, and the tests read it after Run has waited for the requests
// to end.
class PtzSocket : public ScriptedSocket
{
public:
    // The parameters are copied by value, so a recorded call stays readable after the caller's own
    // struct is gone.
    struct Call
    {
        int32_t login, command, channel;
        PTZParams params;
        int32_t extra[3];
    };
    // Atomic because the test thread sets it while a device strand may read it. False makes the
    // device refuse, yet the call is still recorded.
    std::atomic<bool> accept{true};
    QList<Call> calls;

    bool PTZControl(int32_t login, int32_t command, int32_t channel, const PTZParams* params, int32_t a,
                    int32_t b, int32_t c) override
    {
        calls.append(Call{login, command, channel, *params, {a, b, c}});
        return accept.load();
    }
};

// PTZ calls of a held login wait until it is let go; every call's start and end is
// logged as "login:preset" and "login:preset done", beside what the test logs itself.
class HeldSocket : public ScriptedSocket
{
public:
    // The start is logged before the wait, so a test that sees "71:1" knows the call is inside the
    // adapter. The call ends with true, so a held request is answered as taken once it is let go.
    bool PTZControl(int32_t login, int32_t, int32_t, const PTZParams* params, int32_t, int32_t, int32_t) override
    {
        const QString call = QStringLiteral("%1:%2").arg(login).arg(params->Value1);
        std::unique_lock lock(m_lock);
        m_log.append(call);
        m_changed.notify_all();
        // Waiting gives up the lock, so calls of other logins, the test's own log lines and LetGo
        // can get in meanwhile. A login that is not held passes straight through.
        m_changed.wait(lock, [&] { return !m_held.count(login); });
        m_log.append(call + QStringLiteral(" done"));
        return true;
    }
    // Has to come before the request is posted, or the call may already have passed the check. No
    // wake-up is needed, since adding a login cannot free a waiting call.
    void Hold(int32_t login)
    {
        std::lock_guard lock(m_lock);
        m_held.insert(login);
    }
    void LetGo(int32_t login)
    {
        std::lock_guard lock(m_lock);
        m_held.erase(login);
        // Calls that are held and tests in WaitFor sleep on the same condition, so all are woken
        // and each checks its own predicate again.
        m_changed.notify_all();
    }
    // Used by cleanup, so that a test which left early on a failed check does not leave a call
    // hanging that the module's destruction would wait for.
    void LetAllGo()
    {
        std::lock_guard lock(m_lock);
        m_held.clear();
        m_changed.notify_all();
    }
    void Log(const QString& line)
    {
        std::lock_guard lock(m_lock);
        m_log.append(line);
        m_changed.notify_all();
    }
    QStringList LogLines()
    {
        // Returns a copy taken under the lock, so the test can search it while strands go on
        // logging.
        std::lock_guard lock(m_lock);
        return m_log;
    }
    // Waits up to 10 s for the line.
    bool WaitFor(const QString& line)
    {
        std::unique_lock lock(m_lock);
        // Compares whole lines: "71:1 done" does not satisfy a wait for "71:1". False means the
        // time ran out, and a line logged before the wait began is found at once.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_log.contains(line); });
    }

private:
    std::mutex m_lock;
    // Signalled for new log lines as well as for logins let go.
    std::condition_variable m_changed;
    std::set<int32_t> m_held;
    QStringList m_log;
};

// Builds a request from the upper module to the configuration module. Words 6, 7, 11 and 12, which
// carry the arguments of the single codes, are left for the caller to fill.
ModuleMessage Request(int32_t code, int32_t device, int32_t channel, int32_t command)
{
    // Static, so ids go on rising through all tests (the first is 5001) and an answer can be
    // matched to exactly one request.
    static int32_t id = 5000;
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kKindRequest;
    m.w[2] = ++id;
    m.w[4] = channel;
    m.w[5] = command;
    m.w[10] = device;
    m.w[ModuleMessage::kSenderWord] = kModuleUpper;
    m.w[ModuleMessage::kTargetWord] = kModuleConfigure;
    return m;
}

}  // namespace

// Each test gets a fresh module and adapter from init, while the inbox and the devices live for
// the whole run. Most tests go through Run, which finishes one request before it returns; the
// tests of held devices use PostPreset instead, because their calls have to overlap.
class TestCConfigureMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void deviceCall_data();
    void deviceCall();
    void refusedCodes_data();
    void refusedCodes();
    void unreachableDevice_data();
    void unreachableDevice();
    void presetCache();
    void refusedCommandKeepsCaches();
    void tourOfAnUncachedPreset();
    void movementStartsAreLogged_data();
    void movementStartsAreLogged();
    void parkedTour_data();
    void parkedTour();
    void devicesDoNotWaitForEachOther();
    void stopIsBoundedAndStartsNothing();
    void destructionWaitsForRunningRequest();

private:
    // The adapter for the tests of held devices; let go and gone at cleanup.
    HeldSocket& Held();
    // A preset request of the device, posted through the module's pass; its id.
    int32_t PostPreset(int32_t device, int32_t preset);
    // Requests answered so far, by id.
    QList<int32_t> AnsweredIds();
    // Runs one request through the module's pass; the messages it sent.
    QList<ModuleMessage> Run(const ModuleMessage& request);
    // Empties the inbox, so a message is seen by one caller and does not turn up in a later check.
    QList<ModuleMessage> Drain();
    // The cache key of channel 1 of the first device, the channel that the cache tests send their
    // requests for.
    QByteArray Key() const { return CSessionState::ChannelKey(m_dev, 1); }

    QTemporaryDir m_home;
    int32_t m_dev = 0;
    int32_t m_offline = 0;
    int32_t m_other = 0;  // a second logged-in device, login 72
    // Receives what the module sends, its answers as well as its login requests. It outlives every
    // module, so an answer sent during a module's destruction still has somewhere to go.
    CInboxModule* m_upper = nullptr;
    // A plain pointer, so that cleanup can choose the moment of deletion and one test can hand the
    // module to another thread.
    CConfigureMdl* m_module = nullptr;
    // Both adapters must outlive the module, whose running requests may still be calling into
    // them.
    std::unique_ptr<PtzSocket> m_socket;
    std::unique_ptr<HeldSocket> m_held;
};

void TestCConfigureMdl::initTestCase()
{
    // Set before the devices are added, so that code which reads the variable from here on finds
    // the temporary folder.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    // The last argument is the login handle the adapter will see: 71 for the first device, 72 for
    // the other, and 0 for the one that is not logged in.
    m_dev = livetest::AddDevice("dome", kVendorOwn, 71);
    m_offline = livetest::AddDevice("yard", kVendorOwn, 0);
    m_other = livetest::AddDevice("gate", kVendorOwn, 72);
    QVERIFY(m_dev > 0 && m_offline > 0 && m_other > 0);
    m_upper = new CInboxModule(nullptr);
}

void TestCConfigureMdl::init()
{
    m_socket = std::make_unique<PtzSocket>();
    SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get());
    CSessionState::GetInstance()->Clear();
    // Follows Clear, which would otherwise wipe it. Without the online state a tour request would
    // be parked for a login instead of reaching the adapter.
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, CSessionState::kLinkOnline);
    // Throws away what an earlier test left in the inbox, so that the message counts of this test
    // start from zero.
    Drain();
    m_module = new CConfigureMdl(m_upper);
}

void TestCConfigureMdl::cleanup()
{
    // The order matters: held calls are let go first, since deleting the module waits for the
    // request that runs; only then is the override removed and are the adapters freed. After the
    // destruction test m_module is null and the delete does nothing.
    if (m_held)
        m_held->LetAllGo();
    delete m_module;
    m_module = nullptr;
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    m_socket.reset();
    m_held.reset();
}

HeldSocket& TestCConfigureMdl::Held()
{
    // The first call puts the holding adapter in place of the recording one for the rest of the
    // test, so it has to come before any request is posted. Later calls return the same object.
    if (!m_held) {
        m_held = std::make_unique<HeldSocket>();
        SetSocketInterFaceOverrideForTest(kVendorOwn, m_held.get());
    }
    return *m_held;
}

void TestCConfigureMdl::cleanupTestCase()
{
    delete m_upper;
}

QList<ModuleMessage> TestCConfigureMdl::Drain()
{
    QList<ModuleMessage> out;
    ModuleMessage m;
    while (m_upper->TakeNextMessage(m))
        out.append(m);
    return out;
}

QList<ModuleMessage> TestCConfigureMdl::Run(const ModuleMessage& request)
{
    // The module's thread does not run, so the message is pushed and handled here, and the wait
    // then covers the part that runs on the device's strand. When it returns in time, the
    // adapter's records and the caches can be read without a lock.
    m_module->PushMessage(request);
    m_module->ProcessOneMessage();
    // A timeout only warns; the caller's comparisons then work on whatever had arrived by that
    // time.
    if (!m_module->WaitForRequests(10000))
        qWarning("the module's requests did not end");
    return Drain();
}

// Each request reaches the adapter with the parameters its code fills, and is
// answered 0 when the device took it and -1 when it refused.
void TestCConfigureMdl::deviceCall_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("command");
    QTest::addColumn<QList<int>>("words");  // [6], [7], [11], [12]
    QTest::addColumn<QList<int>>("params");  // value 1, 2, 3, stop
    QTest::addColumn<int>("recordSize");

    // For the three preset codes word 11 is the preset number and becomes value 1, while 2 and 3
    // are filled in by the module: the words hold neither.
    QTest::newRow("set preset") << 253 << 17 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    QTest::newRow("delete preset") << 254 << 18 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    QTest::newRow("go to preset") << 255 << 19 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    // Adding passes word 11 on as value 3, here 15. Removing, in the next row, gets the same 15
    // but must send 3, so the word is ignored there.
    QTest::newRow("add to tour") << 257 << 26 << QList<int>{2, 9, 15, 0} << QList<int>{2, 9, 15, 0} << 69;
    QTest::newRow("remove from tour") << 258 << 27 << QList<int>{2, 9, 15, 0} << QList<int>{2, 9, 3, 0} << 69;
    QTest::newRow("clear tour") << 259 << 30 << QList<int>{2, 0, 0, 0} << QList<int>{2, 2, 3, 0} << 4;
    // Code 260 puts word 6 into both value 1 and value 2, whereas code 261 below puts it into
    // value 2 alone and leaves value 1 at 0.
    QTest::newRow("left") << 260 << 2 << QList<int>{40, 0, 0, 0} << QList<int>{40, 40, 0, 0} << 0;
    QTest::newRow("left stop") << 260 << 2 << QList<int>{40, 0, 0, 1} << QList<int>{40, 40, 0, 1} << 0;
    QTest::newRow("zoom in") << 261 << 9 << QList<int>{30, 0, 0, 0} << QList<int>{0, 30, 0, 0} << 0;
    // Word 12 is 5 here but the adapter must see 1: anything other than zero counts as a stop.
    QTest::newRow("iris stop") << 261 << 12 << QList<int>{30, 0, 0, 5} << QList<int>{0, 30, 0, 1} << 0;
    QTest::newRow("tour start") << 262 << 28 << QList<int>{2, 0, 0, 0} << QList<int>{2, 1, 3, 0} << 0;
    QTest::newRow("tour stop") << 262 << 29 << QList<int>{2, 0, 0, 0} << QList<int>{2, 1, 3, 0} << 0;
}

void TestCConfigureMdl::deviceCall()
{
    QFETCH(int, code);
    QFETCH(int, command);
    QFETCH(QList<int>, words);
    QFETCH(QList<int>, params);
    QFETCH(int, recordSize);

    // The call that reaches the adapter has to be the same whether or not the device takes it;
    // only the answer differs.
    for (const bool accept : {true, false}) {
        m_socket->accept = accept;
        // Cleared on each pass, so that the size of 1 below counts the calls of this request
        // alone.
        m_socket->calls.clear();
        ModuleMessage request = Request(code, m_dev, 1, command);
        request.w[6] = words[0];
        request.w[7] = words[1];
        request.w[11] = words[2];
        request.w[12] = words[3];
        QList<ModuleMessage> sent = Run(request);

        QCOMPARE(m_socket->calls.size(), 1);
        const PtzSocket::Call call = m_socket->calls.first();
        QCOMPARE(call.login, 71);
        QCOMPARE(call.command, command);
        QCOMPARE(call.channel, 1);
        QCOMPARE((QList<int>{call.params.Value1, call.params.Value2, call.params.Value3, call.params.Stop}), params);
        // A record size brings a trailing 1 with it: 68 gives 0, 68, 1, while a size of 0 gives
        // three zeros.
        QCOMPARE((QList<int>{call.extra[0], call.extra[1], call.extra[2]}),
                 (QList<int>{0, recordSize, recordSize ? 1 : 0}));

        // Movement starts also log a notification; the answer comes last.
        QVERIFY(!sent.isEmpty());
        const ModuleMessage answer = sent.last();
        QCOMPARE(answer.Kind(), int(kKindAnswer));
        QCOMPARE(answer.Id(), request.Id());
        QCOMPARE(answer.w[3], accept ? 0 : -1);
        QCOMPARE(answer.Target(), int(kModuleUpper));
        QCOMPARE(answer.Sender(), int(kModuleConfigure));
    }
}

// Codes without a handler are refused at once and touch no device.
void TestCConfigureMdl::refusedCodes_data()
{
    QTest::addColumn<int>("code");
    // Takes in 252 and 256, which lie right beside or between codes that do have handlers, so a
    // range check in place of an exact match would show.
    for (int code : {252, 256, 271, 273, 300, 349})
        QTest::newRow(QByteArray::number(code)) << code;
}

void TestCConfigureMdl::refusedCodes()
{
    QFETCH(int, code);
    // Command 17 is one that code 253 accepts, so the refusal comes from the code and not from the
    // command.
    const ModuleMessage request = Request(code, m_dev, 1, 17);
    const QList<ModuleMessage> sent = Run(request);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[3], -1);
    QCOMPARE(sent[0].Id(), request.Id());
    QVERIFY(m_socket->calls.isEmpty());
}

// A device that is unknown or not logged in gets no call and a -1 answer, so no
// request is left waiting in the caller's registry.
void TestCConfigureMdl::unreachableDevice_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("known");
    // Every code that has a handler in these tests, once for a device that does not exist and once
    // for one without a login.
    for (int code : {253, 254, 255, 257, 258, 259, 260, 261, 262}) {
        QTest::newRow(qPrintable(QString("%1 unknown").arg(code))) << code << false;
        QTest::newRow(qPrintable(QString("%1 logged out").arg(code))) << code << true;
    }
}

void TestCConfigureMdl::unreachableDevice()
{
    QFETCH(int, code);
    QFETCH(bool, known);
    const int32_t device = known ? m_offline : 9999;
    // Linked but without a login handle, so 262 is not parked.
    CSessionState::GetInstance()->SetDeviceLinkState(device, CSessionState::kLinkOnline);
    const QList<ModuleMessage> sent = Run(Request(code, device, 0, 17));
    QVERIFY(m_socket->calls.isEmpty());
    // Checked before last() is used, which must not be called on an empty list. The answer is
    // looked for at the end because a notification may come before it.
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.last().Kind(), int(kKindAnswer));
    QCOMPARE(sent.last().w[3], -1);
}

// Set replaces a preset of the same number, delete drops it from the presets and
// every tour, and going to a preset changes no cache.
void TestCConfigureMdl::presetCache()
{
    CSessionState* state = CSessionState::GetInstance();
    auto preset = [this](int code, int command, int number) {
        ModuleMessage m = Request(code, m_dev, 1, command);
        m.w[11] = number;
        return Run(m);
    };
    auto tourAdd = [this](int tour, int number) {
        ModuleMessage m = Request(257, m_dev, 1, 26);
        m.w[6] = tour;
        m.w[7] = number;
        return Run(m);
    };
    preset(253, 17, 4);
    // Number 4 is set twice on purpose: a duplicate that outlived the delete further down would
    // still be found by the lookup there.
    preset(253, 17, 4);
    preset(253, 17, 6);
    auto cached = state->FindPtzPreset(Key(), 4);
    QVERIFY(cached);
    // A cached entry begins with a 1 for a preset that was set, followed by its number.
    QCOMPARE((*cached)[0], uint8_t(1));
    QCOMPARE((*cached)[1], uint8_t(4));
    tourAdd(1, 4);
    tourAdd(1, 6);
    tourAdd(2, 4);
    // Tour 1 now holds presets 4 and 6 and tour 2 holds 4 alone, so the delete has to shorten one
    // tour and empty the other.
    QCOMPARE(state->PtzTour(Key(), 1).size(), 2);

    preset(255, 19, 4);
    QVERIFY(state->FindPtzPreset(Key(), 4));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 2);
    QCOMPARE(state->PtzTour(Key(), 2).size(), 1);

    m_socket->calls.clear();
    preset(254, 18, 4);
    // One call to the device although two tours lose an entry: the tours are put right in the
    // cache, without commands of their own.
    QCOMPARE(m_socket->calls.size(), 1);
    QVERIFY(!state->FindPtzPreset(Key(), 4));
    QVERIFY(state->FindPtzPreset(Key(), 6));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 1);
    QCOMPARE(state->PtzTour(Key(), 1)[0][1], uint8_t(6));
    QVERIFY(state->PtzTour(Key(), 2).isEmpty());

    ModuleMessage remove = Request(258, m_dev, 1, 27);
    remove.w[6] = 1;
    remove.w[7] = 6;
    Run(remove);
    QVERIFY(state->PtzTour(Key(), 1).isEmpty());

    tourAdd(3, 6);
    ModuleMessage clear = Request(259, m_dev, 1, 30);
    clear.w[6] = 3;
    Run(clear);
    QVERIFY(state->PtzTour(Key(), 3).isEmpty());

    // The tour was cleared just before, yet the start is still accepted and remembered: the state
    // lookup returns 0 and word 2 names the device.
    ModuleMessage start = Request(262, m_dev, 1, 28);
    start.w[6] = 3;
    Run(start);
    int32_t tourState[4] = {};
    QCOMPARE(state->GetPtzTourState(Key(), tourState), 0);
    QCOMPARE(tourState[2], m_dev);
}

// Caches follow what the device took. One preset and one tour entry are stored first, then every
// changing command is refused and the stored data must be exactly as before.
void TestCConfigureMdl::refusedCommandKeepsCaches()
{
    CSessionState* state = CSessionState::GetInstance();
    ModuleMessage set = Request(253, m_dev, 1, 17);
    set.w[11] = 4;
    Run(set);
    ModuleMessage add = Request(257, m_dev, 1, 26);
    add.w[6] = 1;
    add.w[7] = 4;
    Run(add);

    m_socket->accept = false;
    // Refused in turn: setting preset 5, deleting 4, adding 5 to tour 1, clearing tour 1 and
    // starting a tour.
    set.w[11] = 5;
    Run(set);
    ModuleMessage del = Request(254, m_dev, 1, 18);
    del.w[11] = 4;
    Run(del);
    add.w[7] = 5;
    Run(add);
    ModuleMessage clear = Request(259, m_dev, 1, 30);
    clear.w[6] = 1;
    Run(clear);
    Run(Request(262, m_dev, 1, 28));

    QVERIFY(!state->FindPtzPreset(Key(), 5));
    QVERIFY(state->FindPtzPreset(Key(), 4));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 1);
    int32_t tourState[4] = {};
    // Answers -1 because no start has been taken since init cleared the session state.
    QCOMPARE(state->GetPtzTourState(Key(), tourState), -1);
}

// A tour may name a preset that was never set here. The entry is then made up from the number
// alone.
void TestCConfigureMdl::tourOfAnUncachedPreset()
{
    ModuleMessage add = Request(257, m_dev, 1, 26);
    add.w[6] = 2;
    add.w[7] = 33;
    Run(add);
    const QList<CSessionState::PresetEntry> tour = CSessionState::GetInstance()->PtzTour(Key(), 2);
    QCOMPARE(tour.size(), 1);
    // All bytes zero but the number, so byte 0 is 0, where an entry of a preset that was set has a
    // 1.
    CSessionState::PresetEntry expected{};
    expected[1] = 33;
    QCOMPARE(tour[0], expected);
}

// Whether a movement is logged depends on the stop word alone; a start the device refused is
// logged too, with its result.
void TestCConfigureMdl::movementStartsAreLogged_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("stop");
    QTest::addColumn<bool>("logged");
    QTest::newRow("start taken") << true << 0 << true;
    QTest::newRow("start refused") << false << 0 << true;
    QTest::newRow("stop taken") << true << 1 << false;
    QTest::newRow("stop refused") << false << 1 << false;
}

void TestCConfigureMdl::movementStartsAreLogged()
{
    QFETCH(bool, accept);
    QFETCH(int, stop);
    QFETCH(bool, logged);
    m_socket->accept = accept;
    ModuleMessage move = Request(260, m_dev, 1, 6);
    move.w[6] = 12;
    move.w[12] = stop;
    const QList<ModuleMessage> sent = Run(move);
    // A start sends two messages, the notification and then the answer; a stop sends just the
    // answer.
    QCOMPARE(sent.size(), logged ? 2 : 1);
    if (logged) {
        const ModuleMessage& note = sent[0];
        QCOMPARE(note.Code(), 25);
        QCOMPARE(note.Kind(), int(kKindNotify));
        QCOMPARE(note.Target(), int(kModuleUpper));
        QCOMPARE(note.w[10], m_dev);
        QCOMPARE(note.w[4], 1);
        QCOMPARE(note.w[5], 6);
        // The notification carries the device's result in word 6, while the answer has it in word
        // 3.
        QCOMPARE(note.w[6], accept ? 0 : -1);
    }
    QCOMPARE(sent.last().w[3], accept ? 0 : -1);
}

// A tour for a device that is not linked waits for a login and runs only when the
// device came online.
void TestCConfigureMdl::parkedTour_data()
{
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("linkAfter");
    QTest::addColumn<bool>("deviceTakes");
    QTest::addColumn<bool>("runs");
    QTest::addColumn<int>("answer");
    QTest::newRow("fresh login") << 100 << 2 << true << true << 0;
    QTest::newRow("already logged in") << 1 << 2 << true << true << 0;
    QTest::newRow("device refuses after the login") << 100 << 2 << false << true << -1;
    // Shows that the link state decides and not the login's result: 100 counts as success in the
    // first row, but with the link down the tour is not sent.
    QTest::newRow("login said yes but link is down") << 100 << 0 << true << false << -1;
    QTest::newRow("no adapter") << 0 << 0 << true << false << -1;
    QTest::newRow("login failed") << -3 << 0 << true << false << -1;
}

// Runs in two passes. The first parks the tour and sends a login request in its place; the second
// feeds back a response to that login, which either starts the tour or fails it.
void TestCConfigureMdl::parkedTour()
{
    QFETCH(int, loginResult);
    QFETCH(int, linkAfter);
    QFETCH(bool, deviceTakes);
    QFETCH(bool, runs);
    QFETCH(int, answer);
    CSessionState* state = CSessionState::GetInstance();
    // init marked the device online, so this has to be undone before the request or the tour would
    // run at once.
    state->SetDeviceLinkState(m_dev, CSessionState::kLinkOffline);
    m_socket->accept = deviceTakes;

    ModuleMessage tour = Request(262, m_dev, 1, 28);
    tour.w[6] = 3;
    const QList<ModuleMessage> sent = Run(tour);
    // The login request is all that was sent: the tour stays unanswered while it is parked.
    QCOMPARE(sent.size(), 1);
    const ModuleMessage login = sent[0];
    QCOMPARE(login.Code(), 202);
    QCOMPARE(login.Kind(), int(kKindRequest));
    QCOMPARE(login.Sender(), int(kModuleConfigure));
    QCOMPARE(login.Target(), int(kModuleLogin));
    QCOMPARE(login.w[10], m_dev);
    QVERIFY(m_socket->calls.isEmpty());

    // Set before the response is handled, because the module looks at the link state at that
    // point.
    state->SetDeviceLinkState(m_dev, linkAfter);
    ModuleMessage response;
    // Built from the login request the module itself sent, so that the response can be matched to
    // the parked tour.
    CProcessBase::MakeResponse(login, response, loginResult);
    const QList<ModuleMessage> after = Run(response);
    QCOMPARE(m_socket->calls.size(), runs ? 1 : 0);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].Kind(), int(kKindAnswer));
    // The caller gets an answer to its own request, with code 262 and the tour's id, and sees
    // nothing of the login in between.
    QCOMPARE(after[0].Code(), 262);
    QCOMPARE(after[0].Id(), tour.Id());
    QCOMPARE(after[0].Target(), int(kModuleUpper));
    QCOMPARE(after[0].w[3], answer);

    // The parked request is gone: a second copy of the response does nothing.
    QVERIFY(Run(response).isEmpty());
}

// Unlike Run it does not wait, so the call may be held in the adapter or still queued on its
// strand when this returns.
int32_t TestCConfigureMdl::PostPreset(int32_t device, int32_t preset)
{
    ModuleMessage m = Request(253, device, 1, 17);
    m.w[11] = preset;
    m_module->PushMessage(m);
    m_module->ProcessOneMessage();
    return m.Id();
}

QList<int32_t> TestCConfigureMdl::AnsweredIds()
{
    QList<int32_t> ids;
    for (const ModuleMessage& m : Drain()) {
        // Notifications are dropped. As Drain empties the inbox, each answer is reported by one
        // call only, in order of arrival.
        if (m.Kind() == kKindAnswer)
            ids.append(m.Id());
    }
    return ids;
}

// A device whose call hangs holds up its own later requests, never another device's;
// its requests then run and are answered in the order they came.
void TestCConfigureMdl::devicesDoNotWaitForEachOther()
{
    HeldSocket& socket = Held();
    socket.Hold(71);
    const int32_t first = PostPreset(m_dev, 1);
    const int32_t second = PostPreset(m_dev, 2);
    const int32_t other = PostPreset(m_other, 3);
    ModuleMessage answer;
    QVERIFY(m_upper->Next(answer));
    // Login 71 is held, so the first message can only be the answer for the other device, though
    // its request was posted last.
    QCOMPARE(answer.Id(), other);
    QVERIFY(socket.LogLines().contains("71:1"));
    QVERIFY(!socket.LogLines().contains("71:2"));  // behind its device's first request

    socket.LetGo(71);
    QVERIFY(m_module->WaitForRequests(10000));
    // The other device's answer was taken out above, which leaves the two of the held device.
    QCOMPARE(AnsweredIds(), (QList<int32_t>{first, second}));
    const QStringList log = socket.LogLines();
    QVERIFY2(log.indexOf("71:1 done") < log.indexOf("71:2"), qPrintable(log.join(", ")));
}

// A stop waits only its bound for a request that hangs, and from then on no queued
// request starts, of that device or another; queued ones go unanswered, a bit-rate
// query's copy of the caller's record freed.
void TestCConfigureMdl::stopIsBoundedAndStartsNothing()
{
    HeldSocket& socket = Held();
    socket.Hold(71);
    const int32_t running = PostPreset(m_dev, 1);
    // Makes sure the first request is really inside the adapter; otherwise the stop might find it
    // still queued and not start it at all.
    QVERIFY(socket.WaitFor("71:1"));
    PostPreset(m_dev, 2);
    ModuleMessage rates = Request(265, m_dev, 0, 50);
    // The zeroed record goes to the module together with the message, and the test does not free
    // it itself.
    rates.SetPointer(config::kRecordCopy, new char[size_t(DeviceConfig::RecordSize(DeviceConfig::kEncode))]());
    m_module->PushMessage(rates);
    m_module->ProcessOneMessage();

    // Lets the device go should the stop wait for it, so that a stop without bound
    // ends the test instead of hanging it.
    std::atomic<bool> stopReturned{false};
    std::thread watchdog([&] {
        // Looks every 100 ms for up to 10 s, so it ends soon after the stop has returned.
        for (int i = 0; i < 100 && !stopReturned.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!stopReturned.load()) {
            socket.Log("stop did not return");
            socket.LetGo(71);
        }
    });
    // False says that a request was still running when the 200 ms were up.
    const bool idle = m_module->StopThread(200);
    stopReturned = true;
    // Joined before the first check: a failing QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the program.
    watchdog.join();
    QVERIFY(!idle);
    QVERIFY(!socket.LogLines().contains("stop did not return"));
    QCOMPARE(m_module->RequestsRunning(), 1);

    // Posted after the stop to a device that is not held, so nothing but the stop can keep it from
    // starting.
    PostPreset(m_other, 3);
    socket.LetGo(71);
    QVERIFY(m_module->WaitForRequests(10000));
    // With the hanging request finished, a second stop finds the module idle and says so.
    QVERIFY(m_module->StopThread(100));
    QCOMPARE(AnsweredIds(), (QList<int32_t>{running}));
    const QStringList log = socket.LogLines();
    QVERIFY2(!log.contains("71:2") && !log.contains("72:3"), qPrintable(log.join(", ")));
}

// The module goes only once the request that runs has ended, and that request still
// finishes with its answer.
void TestCConfigureMdl::destructionWaitsForRunningRequest()
{
    HeldSocket& socket = Held();
    socket.Hold(71);
    const int32_t running = PostPreset(m_dev, 1);
    QVERIFY(socket.WaitFor("71:1"));
    CConfigureMdl* module = m_module;
    // Cleared so that cleanup does not delete the module a second time.
    m_module = nullptr;
    std::thread deleter([&] {
        // Logged right before the delete, so that the device is let go only after the deleting
        // thread has got this far.
        socket.Log("deleting");
        delete module;
        socket.Log("deleted");
    });
    // Kept in a variable and checked after the join, since leaving here would destroy a running
    // thread and leave the call held.
    const bool deleting = socket.WaitFor("deleting");
    socket.LetGo(71);
    deleter.join();
    QVERIFY(deleting);
    const QStringList log = socket.LogLines();
    QVERIFY2(log.indexOf("71:1 done") < log.indexOf("deleted"), qPrintable(log.join(", ")));
    QCOMPARE(AnsweredIds(), (QList<int32_t>{running}));
}

// Runs the tests on a core application without a window system. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCConfigureMdl)
#include "tst_cconfiguremdl.moc"
