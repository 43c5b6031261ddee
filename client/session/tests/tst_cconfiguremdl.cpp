// The configuration module's dispatch, parking and PTZ requests, stepped by hand on
// the test thread: its thread does not run, answers and notifications land in an
// inbox, and the adapter records the PTZ calls.
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "cconfiguremdl.h"
#include "csessionstate.h"
#include "livetestsupport.h"
#include "scriptedsocket.h"
#include "testmodules.h"

namespace {

class PtzSocket : public ScriptedSocket
{
public:
    struct Call
    {
        int32_t login, command, channel;
        PTZParams params;
        int32_t extra[3];
    };
    std::atomic<bool> accept{true};
    QList<Call> calls;

    bool PTZControl(int32_t login, int32_t command, int32_t channel, const PTZParams* params, int32_t a,
                    int32_t b, int32_t c) override
    {
        calls.append(Call{login, command, channel, *params, {a, b, c}});
        return accept.load();
    }
};

ModuleMessage Request(int32_t code, int32_t device, int32_t channel, int32_t command)
{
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

private:
    // Runs one request through the module's pass; the messages it sent.
    QList<ModuleMessage> Run(const ModuleMessage& request);
    QList<ModuleMessage> Drain();
    QByteArray Key() const { return CSessionState::ChannelKey(m_dev, 1); }

    QTemporaryDir m_home;
    int32_t m_dev = 0;
    int32_t m_offline = 0;
    CInboxModule* m_upper = nullptr;
    CConfigureMdl* m_module = nullptr;
    std::unique_ptr<PtzSocket> m_socket;
};

void TestCConfigureMdl::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    m_dev = livetest::AddDevice("dome", kVendorOwn, 71);
    m_offline = livetest::AddDevice("yard", kVendorOwn, 0);
    QVERIFY(m_dev > 0 && m_offline > 0);
    m_upper = new CInboxModule(nullptr);
}

void TestCConfigureMdl::init()
{
    m_socket = std::make_unique<PtzSocket>();
    SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get());
    CSessionState::GetInstance()->Clear();
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, CSessionState::kLinkOnline);
    Drain();
    m_module = new CConfigureMdl(m_upper);
}

void TestCConfigureMdl::cleanup()
{
    delete m_module;
    m_module = nullptr;
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    m_socket.reset();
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
    m_module->PushMessage(request);
    m_module->ProcessOneMessage();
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

    QTest::newRow("set preset") << 253 << 17 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    QTest::newRow("delete preset") << 254 << 18 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    QTest::newRow("go to preset") << 255 << 19 << QList<int>{0, 0, 9, 0} << QList<int>{9, 2, 3, 0} << 68;
    QTest::newRow("add to tour") << 257 << 26 << QList<int>{2, 9, 15, 0} << QList<int>{2, 9, 15, 0} << 69;
    QTest::newRow("remove from tour") << 258 << 27 << QList<int>{2, 9, 15, 0} << QList<int>{2, 9, 3, 0} << 69;
    QTest::newRow("clear tour") << 259 << 30 << QList<int>{2, 0, 0, 0} << QList<int>{2, 2, 3, 0} << 4;
    QTest::newRow("left") << 260 << 2 << QList<int>{40, 0, 0, 0} << QList<int>{40, 40, 0, 0} << 0;
    QTest::newRow("left stop") << 260 << 2 << QList<int>{40, 0, 0, 1} << QList<int>{40, 40, 0, 1} << 0;
    QTest::newRow("zoom in") << 261 << 9 << QList<int>{30, 0, 0, 0} << QList<int>{0, 30, 0, 0} << 0;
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

    for (const bool accept : {true, false}) {
        m_socket->accept = accept;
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
    for (int code : {252, 256, 271, 273, 300, 349})
        QTest::newRow(QByteArray::number(code)) << code;
}

void TestCConfigureMdl::refusedCodes()
{
    QFETCH(int, code);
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
    preset(253, 17, 4);
    preset(253, 17, 6);
    auto cached = state->FindPtzPreset(Key(), 4);
    QVERIFY(cached);
    QCOMPARE((*cached)[0], uint8_t(1));
    QCOMPARE((*cached)[1], uint8_t(4));
    tourAdd(1, 4);
    tourAdd(1, 6);
    tourAdd(2, 4);
    QCOMPARE(state->PtzTour(Key(), 1).size(), 2);

    preset(255, 19, 4);
    QVERIFY(state->FindPtzPreset(Key(), 4));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 2);
    QCOMPARE(state->PtzTour(Key(), 2).size(), 1);

    m_socket->calls.clear();
    preset(254, 18, 4);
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

    ModuleMessage start = Request(262, m_dev, 1, 28);
    start.w[6] = 3;
    Run(start);
    int32_t tourState[4] = {};
    QCOMPARE(state->GetPtzTourState(Key(), tourState), 0);
    QCOMPARE(tourState[2], m_dev);
}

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
    QCOMPARE(state->GetPtzTourState(Key(), tourState), -1);
}

void TestCConfigureMdl::tourOfAnUncachedPreset()
{
    ModuleMessage add = Request(257, m_dev, 1, 26);
    add.w[6] = 2;
    add.w[7] = 33;
    Run(add);
    const QList<CSessionState::PresetEntry> tour = CSessionState::GetInstance()->PtzTour(Key(), 2);
    QCOMPARE(tour.size(), 1);
    CSessionState::PresetEntry expected{};
    expected[1] = 33;
    QCOMPARE(tour[0], expected);
}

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
    QCOMPARE(sent.size(), logged ? 2 : 1);
    if (logged) {
        const ModuleMessage& note = sent[0];
        QCOMPARE(note.Code(), 25);
        QCOMPARE(note.Kind(), int(kKindNotify));
        QCOMPARE(note.Target(), int(kModuleUpper));
        QCOMPARE(note.w[10], m_dev);
        QCOMPARE(note.w[4], 1);
        QCOMPARE(note.w[5], 6);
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
    QTest::newRow("login said yes but link is down") << 100 << 0 << true << false << -1;
    QTest::newRow("no adapter") << 0 << 0 << true << false << -1;
    QTest::newRow("login failed") << -3 << 0 << true << false << -1;
}

void TestCConfigureMdl::parkedTour()
{
    QFETCH(int, loginResult);
    QFETCH(int, linkAfter);
    QFETCH(bool, deviceTakes);
    QFETCH(bool, runs);
    QFETCH(int, answer);
    CSessionState* state = CSessionState::GetInstance();
    state->SetDeviceLinkState(m_dev, CSessionState::kLinkOffline);
    m_socket->accept = deviceTakes;

    ModuleMessage tour = Request(262, m_dev, 1, 28);
    tour.w[6] = 3;
    const QList<ModuleMessage> sent = Run(tour);
    QCOMPARE(sent.size(), 1);
    const ModuleMessage login = sent[0];
    QCOMPARE(login.Code(), 202);
    QCOMPARE(login.Kind(), int(kKindRequest));
    QCOMPARE(login.Sender(), int(kModuleConfigure));
    QCOMPARE(login.Target(), int(kModuleLogin));
    QCOMPARE(login.w[10], m_dev);
    QVERIFY(m_socket->calls.isEmpty());

    state->SetDeviceLinkState(m_dev, linkAfter);
    ModuleMessage response;
    CProcessBase::MakeResponse(login, response, loginResult);
    const QList<ModuleMessage> after = Run(response);
    QCOMPARE(m_socket->calls.size(), runs ? 1 : 0);
    QCOMPARE(after.size(), 1);
    QCOMPARE(after[0].Kind(), int(kKindAnswer));
    QCOMPARE(after[0].Code(), 262);
    QCOMPARE(after[0].Id(), tour.Id());
    QCOMPARE(after[0].Target(), int(kModuleUpper));
    QCOMPARE(after[0].w[3], answer);

    // The parked request is gone: a second copy of the response does nothing.
    QVERIFY(Run(response).isEmpty());
}

QTEST_GUILESS_MAIN(TestCConfigureMdl)
#include "tst_cconfiguremdl.moc"
