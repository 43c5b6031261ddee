// The live-view module, stepped by hand on the test thread: its message thread does
// not run, its answers and notifications land in an inbox, the adapter is scripted
// and the decoding channels are fakes.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QStringList>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "cmonitormdl.h"
#include "crealsession.h"
#include "cplaywndtable.h"
#include "crecordsettingtable.h"
#include "diskspace.h"
#include "livetestsupport.h"
#include "scriptedsocket.h"
#include "testmodules.h"

using livetest::Fake;

namespace {

ModuleMessage Message(int32_t code, int32_t kind, int32_t device, int32_t channel)
{
    static int32_t id = 1000;
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[2] = ++id;
    m.w[10] = device;
    m.w[4] = channel;
    m.w[ModuleMessage::kSenderWord] = kModuleUpper;
    m.w[ModuleMessage::kTargetWord] = kModuleMonitor;
    return m;
}

ModuleMessage Open(int32_t device, int32_t channel, int32_t window, int32_t stream)
{
    ModuleMessage m = Message(166, kKindNotify, device, channel);
    m.w[5] = stream;
    m.w[12] = window;
    m.SetPointer(8, intptr_t(0x1000 + window));
    return m;
}

ModuleMessage WithText(ModuleMessage m, const QByteArray& text)
{
    // Written past SetText's checks: the test needs texts longer than the area too.
    std::memset(m.Bytes() + 56, 0, 256);
    std::memcpy(m.Bytes() + 56, text.constData(), size_t(std::min<qsizetype>(text.size(), 511)));
    return m;
}

// Tries each lock the module's paths take from inside the user callback: a lock the
// firing thread holds is never got within the bound (a recursive one is tried from
// another thread, since its owner would get it again).
struct LockProbe
{
    static inline CMonitorMdl* module = nullptr;
    static inline std::atomic<int> calls{0};
    static inline QMutex failuresLock;
    static inline QStringList failures;

    static void Fail(const QString& what)
    {
        QMutexLocker l(&failuresLock);
        failures << what;
    }
    static int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                       intptr_t v6, void* user)
    {
        ++calls;
        const QString event = QStringLiteral("(%1, %2): ").arg(type).arg(code);
        if (module) {
            if (!module->SessionLock()->tryLock(500))
                Fail(event + "session lock");
            else
                module->SessionLock()->unlock();
        }
        QMutex& settings = CRecordSettingTable::GetInstance()->Mutex();
        if (!settings.tryLock(500))
            Fail(event + "record settings lock");
        else
            settings.unlock();
        bool listFree = false;
        std::thread other([&] {
            QDeadlineTimer bound(500);
            std::recursive_mutex& list = CDeviceInfoManager::GetInstance()->ListMutex();
            while (!listFree && !bound.hasExpired()) {
                if (list.try_lock()) {
                    listFree = true;
                    list.unlock();
                }
            }
        });
        other.join();
        if (!listFree)
            Fail(event + "device list lock");
        return livetest::RecordEvent(type, code, v1, v2, v3, v4, v5, v6, user);
    }
};

// The upper layer's inbox, which lets a case act at the moment the module sends.
class CHookedInbox : public CInboxModule
{
public:
    using CInboxModule::CInboxModule;
    std::function<void(const ModuleMessage&)> onSend;
    int Forward(const ModuleMessage& message) override
    {
        const int result = CInboxModule::Forward(message);
        if (auto hook = std::exchange(onSend, nullptr))
            hook(message);
        return result;
    }
};

}  // namespace

Q_DECLARE_METATYPE(ModuleMessage)

class TestCMonitorMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void openVideo();
    void openVideoAsksForALogin_data();
    void openVideoAsksForALogin();
    void waitingOpenGoesWithTheUsersDeviceList_data();
    void waitingOpenGoesWithTheUsersDeviceList();
    void waitingSnapshotGoesWithTheUsersDeviceList_data();
    void waitingSnapshotGoesWithTheUsersDeviceList();
    void askedBeforeASwitchNeverRunsAfterIt_data();
    void askedBeforeASwitchNeverRunsAfterIt();
    void openVideoOfOtherDevices();
    void aParkedOpenEndsWithItsWindow_data();
    void aParkedOpenEndsWithItsWindow();
    void captureOfAnUnshownChannel_data();
    void captureOfAnUnshownChannel();
    void captureAfterALogin_data();
    void captureAfterALogin();
    void closeByWindowAndCamera();
    void closeEveryPreviewOfADevice();
    void manualRecording();
    void planRecording();
    void rotation();
    void movedNameIsTheFilesStart();
    void rotationBeginsTheNextPlanFile();
    void diskFullStopsRecordings();
    void failedWriteStopsPlanRecording();
    void planStartWithoutDiskHoldsNoQueue();
    void isRecordingDoesNotWaitForTheSessionLock();
    void longTextsAreRefused_data();
    void longTextsAreRefused();
    void soundVolumeColourAndRendering();
    void sessionsFreedWhileDataArrives();
    void windowMovesToAnotherDeviceWhileTheFirstKeepsItsStop();
    void anOpenUnderWayEndsWithItsWindow_data();
    void anOpenUnderWayEndsWithItsWindow();
    void theSameOpenTwiceWhileTheFirstIsUnderWay();
    void anOpenUnderWayAskedAgainAsAnother_data();
    void anOpenUnderWayAskedAgainAsAnother();
    void aSnapshotWaitsForNoOtherDevice();
    void freeSpaceOfRecordFolders();
    void callbacksRunOutsideTheLocks();

private:
    // Every message the module sent so far; waits up to 2 s for at least `atLeast`.
    QList<ModuleMessage> Sent(int atLeast = 0);
    QList<ModuleMessage> SentWith(int32_t code, int32_t kind, int atLeast = 0);
    void OpenConnected(int32_t device, int32_t channel, int32_t window, int32_t stream = 0);
    // Handles what the module's queue holds, as its thread would.
    void ProcessQueue();
    // Waits until the module's device calls have run.
    void Settle() { QVERIFY(!m_module || m_module->WaitForDeviceCalls(10000)); }

    QTemporaryDir m_home;
    QTemporaryDir m_records;
    std::unique_ptr<ScriptedSocket> m_socket;
    CHookedInbox* m_upper = nullptr;
    CMonitorMdl* m_module = nullptr;
    int32_t m_dev = 0;
    int32_t m_dev2 = 0;
    int32_t m_odd = 0;  // of a maker no adapter serves
    QByteArray m_root;
    std::atomic<qint64> m_free{100000};  // MiB free on every other record disk
};

void TestCMonitorMdl::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    CRealSession::SetChannelSourceForTest(&livetest::ChannelFor);
    CRealSession::SetClockForTest(&livetest::Now);
    livetest::StartRecordingEvents();
    m_dev = livetest::AddDevice("front", kVendorOwn, 51);
    m_dev2 = livetest::AddDevice("back", kVendorOwn, 52);
    m_odd = livetest::AddDevice("odd", 9, 53);
    QVERIFY(m_dev > 0 && m_dev2 > 0 && m_odd > 0);
    m_root = m_records.path().toLocal8Bit();
    m_upper = new CHookedInbox(nullptr);
}

void TestCMonitorMdl::init()
{
    m_socket = std::make_unique<ScriptedSocket>();
    SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get());
    livetest::ResetChannels();
    livetest::ClearEvents();
    m_upper->onSend = nullptr;
    ModuleMessage drop;
    while (m_upper->TakeNextMessage(drop)) {
    }
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev2, 2);
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    QMutexLocker lock(&settings->Mutex());
    settings->disks = {m_root};
    settings->leaveSpace = 5000;
    settings->packageTime = 30;
    settings->plans.clear();
    settings->ready = false;
    settings->recordFolder.clear();
    m_free = 100000;
    // "/other" stands for a disk that is full.
    torvik::SetFreeSpaceSourceForTest([this](const QByteArray& path) { return path == "/other" ? 0 : m_free.load(); });
    m_module = new CMonitorMdl(m_upper);
}

void TestCMonitorMdl::cleanup()
{
    if (m_module)
        m_module->StopThread();
    delete m_module;
    m_module = nullptr;
    m_socket->StopFeeding();
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    m_socket.reset();
    torvik::SetFreeSpaceSourceForTest({});
}

void TestCMonitorMdl::cleanupTestCase()
{
    delete m_upper;
    CRealSession::SetChannelSourceForTest(nullptr);
    CRealSession::SetClockForTest(nullptr);
    livetest::ResetChannels();
}

QList<ModuleMessage> TestCMonitorMdl::Sent(int atLeast)
{
    // What the module asks its devices runs on their strands: done before it is looked at.
    Settle();
    QList<ModuleMessage> out;
    QDeadlineTimer deadline(2000);
    do {
        ModuleMessage m;
        while (m_upper->TakeNextMessage(m))
            out.append(m);
        if (out.size() >= atLeast)
            break;
        QThread::msleep(1);
    } while (!deadline.hasExpired());
    return out;
}

QList<ModuleMessage> TestCMonitorMdl::SentWith(int32_t code, int32_t kind, int atLeast)
{
    QList<ModuleMessage> out;
    QDeadlineTimer deadline(2000);
    do {
        for (const ModuleMessage& m : Sent())
            if (m.Code() == code && m.Kind() == kind)
                out.append(m);
        if (out.size() >= atLeast)
            break;
        QThread::msleep(1);
    } while (!deadline.hasExpired());
    return out;
}

void TestCMonitorMdl::OpenConnected(int32_t device, int32_t channel, int32_t window, int32_t stream)
{
    ModuleMessage open = Open(device, channel, window, stream);
    m_module->OnNotify(open);
    const QList<ModuleMessage> answers = SentWith(3, kKindNotify, 1);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].w[4], 0);
}

void TestCMonitorMdl::ProcessQueue()
{
    while (m_module->ProcessOneMessage()) {
    }
}

void TestCMonitorMdl::openVideo()
{
    ModuleMessage open = Open(m_dev, 1, 5, 0);
    m_module->OnNotify(open);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    const ModuleMessage& answer = sent[0];
    QCOMPARE(answer.Code(), 3);
    QCOMPARE(answer.Kind(), int(kKindNotify));
    QCOMPARE(answer.Sender(), int(kModuleMonitor));
    QCOMPARE(answer.Target(), int(kModuleUpper));
    QCOMPARE(answer.w[4], 0);
    QCOMPARE(answer.w[5], 0);
    QCOMPARE(answer.w[6], 5);
    QCOMPARE(answer.w[7], 1);
    QCOMPARE(answer.w[10], 0);
    QCOMPARE(answer.w[13], m_dev);
    QCOMPARE(m_socket->connects.load(), 1);
    QCOMPARE(Fake(5)->GetWnd(), reinterpret_cast<void*>(0x1005));
    int32_t openChannel[2] = {};
    QVERIFY(CSessionState::GetInstance()->FindOpenChannel(CSessionState::ChannelKey(m_dev, 1), openChannel));
    QCOMPARE(openChannel[0], 1);
    QCOMPARE(openChannel[1], 0);

    // Already playing there: answered at once, no second connect.
    m_module->OnNotify(open);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[4], 0);
    QCOMPARE(m_socket->connects.load(), 1);

    // The other stream reconnects the same session.
    ModuleMessage sub = Open(m_dev, 1, 5, 1);
    m_module->OnNotify(sub);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[5], 1);
    QCOMPARE(m_socket->connects.load(), 2);
    QCOMPARE(m_socket->lastStreamType.load(), 1);
    QCOMPARE(m_socket->OpenStreams(), 1);
    QCOMPARE(m_module->SessionCount(), size_t(1));

    // A failed open answers -1 and keeps the session.
    m_socket->connectResult = 0;
    ModuleMessage other = Open(m_dev, 2, 6, 0);
    m_module->OnNotify(other);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[4], -1);
    QCOMPARE(m_module->SessionCount(), size_t(2));
}

void TestCMonitorMdl::openVideoAsksForALogin_data()
{
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("adapter");  // of the device's maker
    QTest::newRow("offline, logged in") << 0 << 100 << 2 << 0 << true;
    QTest::newRow("logging in, the other login ends first") << 1 << 1 << 2 << 0 << true;
    // 1: no answer yet; the open runs with the device's next login, whoever logs it in.
    QTest::newRow("logging in, no answer from the device") << 1 << -4 << 0 << 1 << true;
    QTest::newRow("link just lost, resting") << 3 << int(KALVO_ERR_OFFLINE) << 3 << 1 << true;
    // A library that gave no code (a Dahua login while another of the device runs).
    QTest::newRow("failed without a code") << 3 << 0 << 3 << 1 << true;
    QTest::newRow("offline, refused") << 0 << -7 << 3 << -7 << true;
    QTest::newRow("a way of login the maker does not offer") << 0 << int(KALVO_ERR_UNSUPPORTED) << 3
                                                              << int(KALVO_ERR_UNSUPPORTED) << true;
    QTest::newRow("no adapter") << 0 << 0 << 0 << -3 << false;
}

void TestCMonitorMdl::waitingOpenGoesWithTheUsersDeviceList_data()
{
    QTest::addColumn<bool>("duringAnswer");  // the switch comes while the login's answer is handled
    QTest::addColumn<int>("loginResult");
    QTest::newRow("switch while the open waits") << false << int(KALVO_ERR_OFFLINE);
    // The next user's device takes the old one's id: known, and logged in in the last row.
    QTest::newRow("switch during the answer, devices sharing an id: the old one gone") << true << int(KALVO_ERR_NO_DEVICE);
    QTest::newRow("switch during the answer, devices sharing an id: no answer") << true << -4;
    QTest::newRow("switch during the answer, devices sharing an id: the new one logged in") << true << 100;
}

// An open waiting for its device's login at a switch of user never runs for the next
// user's device of that id; its window is told once.
void TestCMonitorMdl::waitingOpenGoesWithTheUsersDeviceList()
{
    QFETCH(bool, duringAnswer);
    QFETCH(int, loginResult);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 3);
    ModuleMessage open = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(open);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    ModuleMessage answer;
    CProcessBase::MakeResponse(sent[0], answer, loginResult);
    if (duringAnswer) {
        // Between the answer's taking of the open and its look at the device.
        m_upper->onSend = [&](const ModuleMessage& m) {
            QCOMPARE(m.Code(), 1);
            m_module->ForgetDevices();
            if (loginResult == 100)
                CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
        };
    }
    m_module->PushMessage(answer);
    QVERIFY(m_module->ProcessOneMessage());
    QVERIFY(!m_upper->onSend);
    if (!duringAnswer)
        m_module->ForgetDevices();
    QList<ModuleMessage> told;
    for (const ModuleMessage& m : Sent(2))
        if (m.Code() == 3)
            told << m;
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].w[4], int(KALVO_ERR_OFFLINE));
    QCOMPARE(told[0].w[6], 2);

    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
    ModuleMessage loggedIn;
    loggedIn.w[0] = 1;
    loggedIn.w[1] = kKindNotify;
    loggedIn.w[10] = m_dev;
    loggedIn.w[ModuleMessage::kSenderWord] = kModuleLogin;
    loggedIn.w[ModuleMessage::kTargetWord] = kModuleMonitor;
    m_module->PushMessage(loggedIn);
    ProcessQueue();
    QTest::qWait(50);
    QCOMPARE(m_socket->connects.load(), 0);
    QVERIFY(Sent().isEmpty());
}

void TestCMonitorMdl::openVideoAsksForALogin()
{
    QFETCH(int, stateBefore);
    QFETCH(int, loginResult);
    QFETCH(int, stateAfter);
    QFETCH(int, outcome);
    QFETCH(bool, adapter);
    const int32_t device = adapter ? m_dev : m_odd;
    CSessionState::GetInstance()->SetDeviceLinkState(device, stateBefore);
    ModuleMessage open = Open(device, 0, 2, 0);
    m_module->OnNotify(open);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    const ModuleMessage login = sent[0];
    QCOMPARE(login.Code(), 202);
    QCOMPARE(login.Kind(), int(kKindRequest));
    QCOMPARE(login.Sender(), int(kModuleMonitor));
    QCOMPARE(login.Target(), int(kModuleLogin));
    QCOMPARE(login.w[10], device);
    QVERIFY(login.w[142] > 0);
    QCOMPARE(m_socket->connects.load(), 0);

    // The login answer: notification 1, then the open's own outcome.
    CSessionState::GetInstance()->SetDeviceLinkState(device, stateAfter);
    ModuleMessage answer;
    CProcessBase::MakeResponse(login, answer, loginResult);
    m_module->PushMessage(answer);
    QVERIFY(m_module->ProcessOneMessage());
    sent = Sent(outcome == 1 ? 1 : 2);
    QCOMPARE(sent.size(), outcome == 1 ? 1 : 2);
    QCOMPARE(sent[0].Code(), 1);
    QCOMPARE(sent[0].Kind(), int(kKindNotify));
    QCOMPARE(sent[0].w[10], device);
    QCOMPARE(sent[0].w[11], 0);
    if (outcome == 1) {
        QCOMPARE(m_socket->connects.load(), 0);
        CSessionState::GetInstance()->SetDeviceLinkState(device, 2);
        ModuleMessage loggedIn;
        loggedIn.w[0] = 1;
        loggedIn.w[1] = kKindNotify;
        loggedIn.w[10] = device;
        loggedIn.w[ModuleMessage::kSenderWord] = kModuleLogin;
        loggedIn.w[ModuleMessage::kTargetWord] = kModuleMonitor;
        m_module->PushMessage(loggedIn);
        QVERIFY(m_module->ProcessOneMessage());
        sent = Sent(1);
        QCOMPARE(sent.size(), 1);
        outcome = 0;
        sent.prepend(ModuleMessage());
    }
    QCOMPARE(sent[1].Code(), 3);
    QCOMPARE(sent[1].w[4], outcome);
    QCOMPARE(sent[1].w[6], 2);
    QCOMPARE(sent[1].w[13], device);
    QCOMPARE(m_socket->connects.load(), outcome == 0 ? 1 : 0);
    QCOMPARE(m_module->SessionCount(), size_t(outcome == 0 ? 1 : 0));
}

void TestCMonitorMdl::waitingSnapshotGoesWithTheUsersDeviceList_data()
{
    QTest::addColumn<bool>("duringAnswer");  // the switch comes while the login's answer is handled
    QTest::newRow("switch while the snapshot waits") << false;
    QTest::newRow("switch during the answer, the new one logged in") << true;
}

// A snapshot waiting for its device's login at a switch of user is not taken of the next
// user's device of that id when its login answer comes; its asker hears once that it
// failed.
void TestCMonitorMdl::waitingSnapshotGoesWithTheUsersDeviceList()
{
    QFETCH(bool, duringAnswer);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 3);
    ModuleMessage capture = WithText(Message(168, kKindRequest, m_dev, 0), m_root + "/old-user.jpg");
    capture.w[5] = 2;
    capture.w[7] = 1;
    m_module->OnRequest(capture);
    QList<ModuleMessage> sent = Sent(1);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 202);  // the login asked for
    // The switch; the next user's device of the id logs in, and the login's answer comes.
    auto switchUser = [&] {
        m_module->ForgetDevices();
        CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
    };
    if (duringAnswer) {
        // Between the answer's taking of the snapshot and its look at the device.
        m_upper->onSend = [&](const ModuleMessage& m) {
            QCOMPARE(m.Code(), 1);
            switchUser();
        };
    } else {
        switchUser();
    }
    ModuleMessage answer;
    CProcessBase::MakeResponse(sent[0], answer, 100);
    m_module->PushMessage(answer);
    ProcessQueue();
    QVERIFY(!m_upper->onSend);
    QCOMPARE(m_module->SessionCount(), size_t(0));
    QCOMPARE(m_socket->connects.load(), 0);
    QList<ModuleMessage> told;
    for (const ModuleMessage& m : Sent(2))
        if (m.Code() == 168)
            told << m;
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].Kind(), int(kKindAnswer));
    QCOMPARE(told[0].Id(), capture.Id());
    QCOMPARE(told[0].w[3], int(KALVO_ERR_OFFLINE));
}

void TestCMonitorMdl::askedBeforeASwitchNeverRunsAfterIt_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("linkState");  // of the next user's device of the id
    QTest::newRow("live open, the device logged in") << 166 << 2;
    QTest::newRow("live open, the device not logged in") << 166 << 0;
    QTest::newRow("snapshot, the device logged in") << 168 << 2;
}

// An open or snapshot the old user asked for, still queued when the user switches, is
// handled after the switch: it fails, and is never run for the next user's device of the
// same id. What is asked after the switch runs.
void TestCMonitorMdl::askedBeforeASwitchNeverRunsAfterIt()
{
    QFETCH(int, code);
    QFETCH(int, linkState);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, linkState);
    ModuleMessage asked = Open(m_dev, 0, 2, 0);
    if (code == 168) {
        asked = WithText(Message(168, kKindRequest, m_dev, 0), m_root + "/old-user.bmp");
        asked.w[7] = 1;
    }
    m_module->PushMessage(asked);
    m_module->ForgetDevices();
    QVERIFY(Sent().isEmpty());
    ProcessQueue();
    const QList<ModuleMessage> sent = Sent(1);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), code == 166 ? 3 : 168);
    if (code == 166) {
        QCOMPARE(sent[0].w[4], int(KALVO_ERR_OFFLINE));
        QCOMPARE(sent[0].w[6], 2);
    } else {
        QCOMPARE(sent[0].Kind(), int(kKindAnswer));
        QCOMPARE(sent[0].Id(), asked.Id());
        QCOMPARE(sent[0].w[3], int(KALVO_ERR_OFFLINE));
        QVERIFY(!QFileInfo::exists(m_root + "/old-user.bmp"));
    }
    QCOMPARE(m_socket->connects.load(), 0);
    QCOMPARE(m_module->SessionCount(), size_t(0));
    if (code != 166)
        return;

    // The same open asked after the switch is the next user's.
    ModuleMessage again = Open(m_dev, 0, 2, 0);
    m_module->PushMessage(again);
    ProcessQueue();
    const QList<ModuleMessage> then = Sent(1);
    QCOMPARE(then.size(), 1);
    QCOMPARE(then[0].Code(), linkState == 2 ? 3 : 202);
    if (linkState == 2) {
        QCOMPARE(then[0].w[4], 0);
        QCOMPARE(m_socket->connects.load(), 1);
    }
}

void TestCMonitorMdl::openVideoOfOtherDevices()
{
    // A device nobody knows: no answer at all.
    ModuleMessage unknown = Open(4242, 0, 2, 0);
    m_module->OnNotify(unknown);
    QVERIFY(Sent().isEmpty());
    QCOMPARE(m_module->SessionCount(), size_t(0));
}

void TestCMonitorMdl::aParkedOpenEndsWithItsWindow_data()
{
    QTest::addColumn<ModuleMessage>("then");
    QTest::addColumn<int>("answerCode");  // of the window's one answer
    QTest::addColumn<int>("streams");
    ModuleMessage byWindow = Message(152, kKindRequest, m_dev, 0);
    byWindow.w[5] = 2;
    QTest::newRow("window closed") << byWindow << 152 << 0;
    QTest::newRow("channel closed") << Message(153, kKindRequest, m_dev, 0) << 153 << 0;
    QTest::newRow("device's previews closed") << Message(154, kKindRequest, m_dev, 0) << 154 << 0;
    QTest::newRow("another channel opened there") << Open(m_dev2, 1, 2, 0) << 3 << 1;
}

// An open that waits for its device's login ends with its window: after a close or
// another open there, the login's answer opens nothing, and the window has one answer.
void TestCMonitorMdl::aParkedOpenEndsWithItsWindow()
{
    QFETCH(ModuleMessage, then);
    QFETCH(int, answerCode);
    QFETCH(int, streams);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 0);
    ModuleMessage open = Open(m_dev, 0, 2, 0);
    m_module->PushMessage(open);
    QVERIFY(m_module->ProcessOneMessage());
    QList<ModuleMessage> sent = Sent(1);
    QCOMPARE(sent.size(), 1);
    const ModuleMessage login = sent[0];
    QCOMPARE(login.Code(), 202);

    m_module->PushMessage(then);
    QVERIFY(m_module->ProcessOneMessage());
    sent = Sent(1);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), answerCode);
    const int32_t result = sent[0].w[answerCode == 3 ? 4 : 3];

    // The device comes online.
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
    ModuleMessage answer;
    CProcessBase::MakeResponse(login, answer, 100);
    m_module->PushMessage(answer);
    QVERIFY(m_module->ProcessOneMessage());
    QVERIFY(Sent().isEmpty());
    QCOMPARE(m_socket->connects.load(), streams);
    QCOMPARE(m_module->SessionCount(), size_t(streams));
    QVERIFY(!m_module->FindSession(CSessionState::ChannelKey(m_dev, 0)));
    // What the window waited for ended as closed, or opened the new channel.
    QCOMPARE(result, 0);
}

void TestCMonitorMdl::captureOfAnUnshownChannel_data()
{
    QTest::addColumn<int>("pathGiven");
    QTest::newRow("our path") << 0;
    QTest::newRow("the caller's path: answered too") << 1;
}

void TestCMonitorMdl::captureOfAnUnshownChannel()
{
    QFETCH(int, pathGiven);
    const QByteArray path = m_root + "/shots/a/pic.bmp";
    ModuleMessage capture = WithText(Message(168, kKindRequest, m_dev, 3), path);
    capture.w[7] = pathGiven;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_module->OnRequest(capture), 0);
    Settle();
    QVERIFY(timer.elapsed() >= 1900);

    FakeDecodeChannel* snapshot = Fake(490);
    QCOMPARE(snapshot->opens, 1);
    QCOMPARE(snapshot->closes, 1);
    QCOMPARE(snapshot->lastPicture, path);
    QVERIFY(QFileInfo(m_records.path() + QStringLiteral("/shots/a")).isDir());
    QCOMPARE(m_socket->connects.load(), 1);
    QCOMPARE(m_socket->OpenStreams(), 0);
    QCOMPARE(m_module->SessionCount(), size_t(0));
    const QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 168);
    QCOMPARE(sent[0].Kind(), int(kKindAnswer));
    QCOMPARE(sent[0].Id(), capture.Id());
    QCOMPARE(sent[0].w[3], 0);
}

void TestCMonitorMdl::captureAfterALogin_data()
{
    QTest::addColumn<int>("loginResult");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<int>("answer");
    QTest::newRow("fresh login") << 100 << 2 << 0;
    QTest::newRow("already logged in") << 1 << 2 << 0;
    QTest::newRow("no adapter") << 0 << 0 << -1;
    QTest::newRow("login failed") << -7 << 3 << -7;
    QTest::newRow("answer without link") << 100 << 0 << -1;
}

void TestCMonitorMdl::captureAfterALogin()
{
    QFETCH(int, loginResult);
    QFETCH(int, stateAfter);
    QFETCH(int, answer);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 0);
    ModuleMessage capture = WithText(Message(168, kKindRequest, m_dev, 0), m_root + "/after.bmp");
    QCOMPARE(m_module->OnRequest(capture), 0);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    const ModuleMessage login = sent[0];
    QCOMPARE(login.Code(), 202);

    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, stateAfter);
    if (stateAfter == 2) {
        // A pane shows the channel by now, so the snapshot needs no wait.
        OpenConnected(m_dev, 0, 1);
    }
    ModuleMessage response;
    CProcessBase::MakeResponse(login, response, loginResult);
    m_module->PushMessage(response);
    QVERIFY(m_module->ProcessOneMessage());

    sent = Sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].Code(), 1);
    QCOMPARE(sent[0].w[10], m_dev);
    QCOMPARE(sent[1].Code(), 168);
    QCOMPARE(sent[1].Kind(), int(kKindAnswer));
    QCOMPARE(sent[1].Id(), capture.Id());
    QCOMPARE(sent[1].Target(), int(kModuleUpper));
    QCOMPARE(sent[1].w[3], answer);
    QCOMPARE(Fake(1)->lastPicture.isEmpty(), answer != 0);
    // Nothing parked any more, and no further login asked for.
    QVERIFY(Sent().isEmpty());
    ModuleMessage parked;
    QCOMPARE(m_module->TakeParkedMessage(login.w[142], parked), -1);
}

void TestCMonitorMdl::closeByWindowAndCamera()
{
    // Unknown device, no session.
    ModuleMessage unknown = Message(152, kKindRequest, 4242, 0);
    QCOMPARE(m_module->OnRequest(unknown), -1);
    ModuleMessage none = Message(152, kKindRequest, m_dev, 9);
    QCOMPARE(m_module->OnRequest(none), -1);
    ModuleMessage noneByCamera = Message(153, kKindRequest, m_dev, 9);
    QCOMPARE(m_module->OnRequest(noneByCamera), -1);

    // 152 with the manual flag reports both recordings, then closes.
    OpenConnected(m_dev, 0, 2);
    ModuleMessage manual = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    QCOMPARE(m_module->OnRequest(manual), 0);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 2;
    QCOMPARE(m_module->OnRequest(plan), 0);
    Sent();
    ModuleMessage close = Message(152, kKindRequest, m_dev, 0);
    close.w[6] = 1;
    QCOMPARE(m_module->OnRequest(close), 0);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent[0].Code(), 10);
    QCOMPARE(sent[1].Code(), 10);
    QCOMPARE(sent[2].Code(), 152);
    QCOMPARE(sent[2].w[3], 0);
    QCOMPARE(m_module->SessionCount(), size_t(0));
    QCOMPARE(m_socket->OpenStreams(), 0);
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
    int32_t openChannel[2] = {-1, -1};
    QVERIFY(CSessionState::GetInstance()->FindOpenChannel(CSessionState::ChannelKey(m_dev, 0), openChannel));
    QCOMPARE(openChannel[0], 0);

    // 153 closes and removes.
    OpenConnected(m_dev, 1, 3);
    ModuleMessage byCamera = Message(153, kKindRequest, m_dev, 1);
    QCOMPARE(m_module->OnRequest(byCamera), 0);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 153);
    QCOMPARE(m_module->SessionCount(), size_t(0));
    QCOMPARE(m_socket->OpenStreams(), 0);
}

void TestCMonitorMdl::closeEveryPreviewOfADevice()
{
    OpenConnected(m_dev, 0, 0);
    OpenConnected(m_dev, 1, 1);
    OpenConnected(m_dev2, 0, 2);
    // A session that never opened stays.
    m_socket->connectResult = 0;
    ModuleMessage failing = Open(m_dev, 2, 3, 0);
    m_module->OnNotify(failing);
    Sent(1);
    m_socket->connectResult = 1;

    ModuleMessage close = Message(154, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(close), 0);
    const QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 154);
    QCOMPARE(sent[0].w[3], 0);
    const QList<livetest::Event> windowClosed = livetest::TakeEvents(2, 1);
    const QList<livetest::Event> videoClosed = livetest::TakeEvents(3, 1);
    QCOMPARE(windowClosed.size(), 2);
    QCOMPARE(videoClosed.size(), 2);
    QCOMPARE(windowClosed[1].v[0], intptr_t(m_dev));
    QCOMPARE(windowClosed[1].v[1], intptr_t(1));
    QCOMPARE(windowClosed[1].v[2], intptr_t(1));
    QCOMPARE(m_module->SessionCount(), size_t(2));
    QCOMPARE(m_socket->OpenStreams(), 1);

    // Offline: closed without answer or callback.
    ModuleMessage offline = Message(177, kKindNotify, m_dev2, 0);
    m_module->OnNotify(offline);
    QVERIFY(Sent().isEmpty());
    QVERIFY(livetest::TakeEvents(2, 1).isEmpty());
    QCOMPARE(m_module->SessionCount(), size_t(1));
    QCOMPARE(m_socket->OpenStreams(), 0);
}

void TestCMonitorMdl::manualRecording()
{
    ModuleMessage start = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    QCOMPARE(m_module->OnRequest(start), -1);
    OpenConnected(m_dev, 0, 4);
    QCOMPARE(m_module->OnRequest(start), 0);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 157);
    QCOMPARE(sent[0].w[3], 0);
    QCOMPARE(CSessionState::GetInstance()->GetChannelFlag(CSessionState::ChannelKey(m_dev, 0)), uint8_t(1));
    QVERIFY(m_module->HousekeeperRunning());
    QCOMPARE(m_module->OnRequest(start), -1);

    ModuleMessage stop = Message(158, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(stop), 0);
    sent = Sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].Code(), 158);
    const ModuleMessage& file = sent[1];
    QCOMPARE(file.Code(), 10);
    QCOMPARE(file.w[4], 0);
    QCOMPARE(file.w[5], 0);
    QCOMPARE(file.w[6], 4);
    QCOMPARE(file.w[7], 4);
    QCOMPARE(file.w[10], m_dev);
    QCOMPARE(qint64(file.w[11]), livetest::Now().toSecsSinceEpoch());
    QCOMPARE(QByteArray(file.Text(56)), QByteArray("20150623101112345.avi"));
    QCOMPARE(QByteArray(file.Text(312)), m_root);
    QCOMPARE(m_module->OnRequest(stop), -1);
}

void TestCMonitorMdl::planRecording()
{
    m_free = 10;
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->disks = {"/other", m_root};
    }
    OpenConnected(m_dev, 0, 4);
    ModuleMessage start = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    start.w[5] = 4;
    // No disk has more free space than is to be left: the session is not touched.
    QCOMPARE(m_module->OnRequest(start), -1);
    QCOMPARE(Fake(4)->recordStarts, 0);
    QVERIFY(livetest::TakeEvents(1, 13).isEmpty());

    m_free = 6000;
    ModuleMessage noSession = WithText(Message(159, kKindRequest, m_dev, 7), m_root);
    QCOMPARE(m_module->OnRequest(noSession), -1);
    QCOMPARE(m_module->OnRequest(start), 0);
    QCOMPARE(Sent().size(), 1);
    const QList<livetest::Event> asked = livetest::TakeEvents(1, 13);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].v[2], intptr_t(4));
    QCOMPARE(m_module->IsRecording(m_dev, 0), 1);
    QCOMPARE(m_module->IsRecording(m_dev, 1), 0);
    QVERIFY(m_module->HousekeeperRunning());
    // Same window again: refused; another window takes the recording over.
    QCOMPARE(m_module->OnRequest(start), -1);
    ModuleMessage moved = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    moved.w[5] = 8;
    QCOMPARE(m_module->OnRequest(moved), 0);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 159);
    QCOMPARE(m_module->FindSession(CSessionState::ChannelKey(m_dev, 0))->Window(), 8);
    QVERIFY(Fake(4)->lastRecordPath.contains("/9/"));

    ModuleMessage stop = Message(160, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(stop), 0);
    sent = Sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].Code(), 160);
    QCOMPARE(sent[1].Code(), 10);
    QCOMPARE(sent[1].w[6], 8);
    const QList<livetest::Event> stopped = livetest::TakeEvents(1, 14);
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped[0].v[2], intptr_t(-1));
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
    QCOMPARE(m_module->OnRequest(stop), -1);

    // Stop all: 1 with nothing running, and a report per running plan recording.
    ModuleMessage stopAll = Message(161, kKindRequest, 0, 0);
    QCOMPARE(m_module->OnRequest(stopAll), 1);
    QVERIFY(Sent().isEmpty());
    QCOMPARE(m_module->OnRequest(start), 0);
    Sent();
    QCOMPARE(m_module->OnRequest(stopAll), 1);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 10);
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
}

void TestCMonitorMdl::rotation()
{
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageTime = 2;
    }
    OpenConnected(m_dev, 0, 1);
    ModuleMessage manual = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    QCOMPARE(m_module->OnRequest(manual), 0);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    Sent();
    const qint64 t = livetest::Now().toSecsSinceEpoch();

    m_module->RotateRecordings(t + 119);
    QVERIFY(Sent().isEmpty());
    // The plan file is cut after PackageTime minutes and not restarted here.
    m_module->RotateRecordings(t + 120);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[5], 1);
    // Begun in the millisecond of the file by hand: the next one is its name.
    QCOMPARE(QByteArray(sent[0].Text(56)), QByteArray("20150623101112346.avi"));
    QCOMPARE(Fake(1)->recordStarts, 1);
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
    // No plan records now: the end is told, as the plans' own stop would tell it.
    QCOMPARE(livetest::TakeEvents(1, 14).size(), 1);

    m_module->RotateRecordings(t + 179);
    QVERIFY(Sent().isEmpty());
    // The manual file is cut at 180 s and a new one starts in the same folder.
    m_module->RotateRecordings(t + 180);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 10);
    QCOMPARE(sent[0].w[5], 1);
    QCOMPARE(QByteArray(sent[0].Text(312)), m_root);
    QCOMPARE(Fake(1)->dataRecordStops, 1);
    QCOMPARE(Fake(1)->dataRecordStarts, 2);
    QVERIFY(m_module->FindSession(CSessionState::ChannelKey(m_dev, 0))->ManualRecording());
}

void TestCMonitorMdl::movedNameIsTheFilesStart()
{
    // The file by hand takes the millisecond after the plan's, here in the next second:
    // the start the store keeps is the one its name tells (a local playback's seek into
    // a file by hand looks its record up by the name's second).
    const QDateTime before = livetest::Now();
    livetest::SetNow(QDateTime(QDate(2015, 6, 23), QTime(10, 11, 12, 999)));
    const auto restored = qScopeGuard([&] { livetest::SetNow(before); });
    OpenConnected(m_dev, 0, 1);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    ModuleMessage manual = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    QCOMPARE(m_module->OnRequest(manual), 0);
    Sent();

    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 3600);
    const QList<ModuleMessage> files = SentWith(10, kKindNotify, 2);
    QCOMPARE(files.size(), 2);
    for (const ModuleMessage& file : files) {
        const QByteArray name = file.Text(recordfile::kFileName);
        const QDateTime named =
            QDateTime::fromString(QString::fromLatin1(name.left(14)), QStringLiteral("yyyyMMddhhmmss"));
        QVERIFY2(named.isValid(), name.constData());
        QCOMPARE(file.w[recordfile::kStartTime], int32_t(named.toSecsSinceEpoch()));
    }
    // The file by hand is cut first.
    QCOMPARE(QByteArray(files[0].Text(recordfile::kFileName)), QByteArray("20150623101113000.avi"));
    QCOMPARE(QByteArray(files[1].Text(recordfile::kFileName)), QByteArray("20150623101112999.avi"));
}

void TestCMonitorMdl::rotationBeginsTheNextPlanFile()
{
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageTime = 2;
        settings->ready = true;
        settings->recordFolder = m_root;
        LocalRecordPlan allDay;
        allDay.window = 1;
        allDay.enable = 1;
        allDay.bDaysWeek = 1;
        settings->plans[1] = allDay;
    }
    OpenConnected(m_dev, 0, 1);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    Sent();
    // A file that begins asks for a key frame rather than wait for the device's next one.
    QCOMPARE(m_socket->keyFrames.load(), 1);
    livetest::ClearEvents();

    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 120);
    QCOMPARE(SentWith(10, kKindNotify, 1).size(), 1);
    // The next file began in the same pass: no pause without a file.
    QCOMPARE(Fake(1)->recordStarts, 2);
    QCOMPARE(m_module->IsRecording(m_dev, 0), 1);
    QCOMPARE(m_socket->keyFrames.load(), 2);
    QCOMPARE(livetest::TakeEvents(1, 13).size(), 1);
    QVERIFY(livetest::TakeEvents(1, 14).isEmpty());
}

void TestCMonitorMdl::diskFullStopsRecordings()
{
    OpenConnected(m_dev, 0, 1);
    ModuleMessage manual = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    QCOMPARE(m_module->OnRequest(manual), 0);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    Sent();

    // The housekeeping thread may see it first; either way each recording ends once.
    m_free = 0;
    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 1);
    const QList<ModuleMessage> files = SentWith(10, kKindNotify, 2);
    QCOMPARE(files.size(), 2);
    QCOMPARE(files[0].w[5], 0);
    QCOMPARE(files[1].w[5], 0);
    QList<livetest::Event> told;
    QTRY_VERIFY((told += livetest::TakeEvents(7, 0), !told.isEmpty()));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].text, QByteArray("Local recording stopped: the record disk is full"));
    QCOMPARE(told[0].v[2], intptr_t(told[0].text.size()));
    // The plan recording's end is told as well, once.
    const QList<livetest::Event> ended = livetest::TakeEvents(1, 14);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended[0].v[0], intptr_t(m_dev));
    QCOMPARE(ended[0].v[1], intptr_t(0));
    QCOMPARE(ended[0].v[2], intptr_t(-1));
    CRealSession* session = m_module->FindSession(CSessionState::ChannelKey(m_dev, 0));
    QVERIFY(!session->ManualRecording());
    QVERIFY(!session->PlanRecording());
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 2);
    QVERIFY(Sent().isEmpty());
    QVERIFY(livetest::TakeEvents(1, 14).isEmpty());
}

void TestCMonitorMdl::failedWriteStopsPlanRecording()
{
    OpenConnected(m_dev, 0, 1);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    Sent();

    // Space left, but the channel could not write: the recording ends all the same.
    Fake(1)->FailRecordWrite();
    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 1);
    const QList<ModuleMessage> files = SentWith(10, kKindNotify, 2);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].w[5], 0);
    QList<livetest::Event> told;
    QTRY_VERIFY((told += livetest::TakeEvents(7, 0), !told.isEmpty()));
    QCOMPARE(livetest::TakeEvents(1, 14).size(), 1);
    QVERIFY(!m_module->FindSession(CSessionState::ChannelKey(m_dev, 0))->PlanRecording());
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
}

void TestCMonitorMdl::planStartWithoutDiskHoldsNoQueue()
{
    OpenConnected(m_dev, 0, 1);
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->disks.clear();
    }
    // Without a record disk the plan start is refused after a pause; the manual start
    // queued behind it does not wait for that.
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    ModuleMessage manual = WithText(Message(157, kKindRequest, m_dev, 0), m_root);
    m_module->PushMessage(plan);
    m_module->PushMessage(manual);
    m_module->StartThread(QThread::InheritPriority);
    QList<ModuleMessage> answers;
    QTRY_VERIFY_WITH_TIMEOUT((answers += Sent(), answers.size() >= 2), 15000);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[0].Code(), 157);
    QCOMPARE(answers[0].w[msgword::kResult], 0);
    QCOMPARE(answers[1].Code(), 159);
    QCOMPARE(answers[1].Kind(), int(kKindAnswer));
    QCOMPARE(answers[1].w[msgword::kResult], -1);
    QCOMPARE(Fake(1)->recordStarts, 0);
    QVERIFY(livetest::TakeEvents(1, 13).isEmpty());
    QCOMPARE(m_module->IsRecording(m_dev, 0), 0);
}

void TestCMonitorMdl::isRecordingDoesNotWaitForTheSessionLock()
{
    OpenConnected(m_dev, 0, 1);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);

    QSemaphore held;
    QSemaphore release;
    std::unique_ptr<QThread> holder(QThread::create([&] {
        QMutexLocker lock(m_module->SessionLock());
        held.release();
        // Bounded, so that a reader that does wait shows up as slow rather than hung.
        release.tryAcquire(1, 1000);
    }));
    holder->start();
    QVERIFY(held.tryAcquire(1, 5000));
    QElapsedTimer timer;
    timer.start();
    const int recording = m_module->IsRecording(m_dev, 0);
    const qint64 elapsed = timer.elapsed();
    release.release();
    holder->wait();
    QCOMPARE(recording, 1);
    QVERIFY2(elapsed < 50, QByteArray::number(elapsed));
}

void TestCMonitorMdl::longTextsAreRefused_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("manual recording root") << 157;
    QTest::newRow("plan recording root") << 159;
    QTest::newRow("snapshot path") << 168;
}

void TestCMonitorMdl::longTextsAreRefused()
{
    QFETCH(int, code);
    OpenConnected(m_dev, 0, 1);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, code == 168 ? 0 : 2);
    const QByteArray fits = m_root + '/' + QByteArray(255 - m_root.size() - 1, 'a');
    QCOMPARE(fits.size(), 255);
    ModuleMessage tooLong = WithText(Message(code, kKindRequest, m_dev, 0), fits + 'b');
    tooLong.w[5] = 1;
    QCOMPARE(m_module->OnRequest(tooLong), -1);
    QVERIFY(Sent().isEmpty());
    QCOMPARE(Fake(1)->dataRecordStarts + Fake(1)->recordStarts, 0);
    if (code == 168)
        return;
    // 255 bytes fit.
    ModuleMessage longest = WithText(Message(code, kKindRequest, m_dev, 0), fits);
    longest.w[5] = 1;
    QCOMPARE(m_module->OnRequest(longest), 0);
}

void TestCMonitorMdl::soundVolumeColourAndRendering()
{
    ModuleMessage getVolume = Message(173, kKindNotify, m_dev, 0);
    m_module->OnNotify(getVolume);
    QList<ModuleMessage> sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 13);
    QCOMPARE(sent[0].w[5], 0);
    // Notifications for a channel without session do nothing.
    ModuleMessage sound = Message(169, kKindNotify, m_dev, 0);
    m_module->OnNotify(sound);
    QVERIFY(Sent().isEmpty());

    OpenConnected(m_dev, 0, 2);
    OpenConnected(m_dev, 1, 3);
    OpenConnected(m_dev, 2, 4);
    ModuleMessage setVolume = Message(172, kKindNotify, m_dev, 0);
    setVolume.w[5] = 7;
    m_module->OnNotify(setVolume);
    m_module->OnNotify(getVolume);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[5], 7);
    QCOMPARE(sent[0].w[10], m_dev);

    m_module->OnNotify(sound);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 26);
    QCOMPARE(sent[0].Sender(), int(kModuleRouter));
    QCOMPARE(sent[0].w[5], 1);
    QCOMPARE(sent[0].w[6], -1);
    ModuleMessage colour = Message(171, kKindNotify, m_dev, 0);
    m_module->OnNotify(colour);
    sent = Sent();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), 27);
    QCOMPARE(sent[0].w[5], -1);

    auto render = [&](int first, int end) {
        ModuleMessage m = Message(176, kKindNotify, 0, first);
        m.w[5] = end;
        m.w[6] = 1;
        m_module->OnNotify(m);
        return QList<int>{Fake(2)->renderCalls, Fake(3)->renderCalls, Fake(4)->renderCalls};
    };
    QCOMPARE(render(3, 3), (QList<int>{0, 0, 0}));
    QCOMPARE(render(3, -1), (QList<int>{0, 1, 0}));
    QCOMPARE(render(2, 4), (QList<int>{1, 2, 0}));
    QCOMPARE(Fake(3)->renderFlag, uint8_t(1));
}

void TestCMonitorMdl::sessionsFreedWhileDataArrives()
{
    for (int channel = 0; channel < 6; ++channel)
        OpenConnected(m_dev, channel, channel);
    for (int channel = 0; channel < 3; ++channel)
        OpenConnected(m_dev2, channel, 10 + channel);
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev2, 2), m_root);
    plan.w[5] = 12;
    QCOMPARE(m_module->OnRequest(plan), 0);
    m_socket->StartFeeding();
    QTRY_VERIFY(Fake(0)->inputs.load() > 0 && Fake(12)->inputs.load() > 0);

    ModuleMessage byWindow = Message(152, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(byWindow), 0);
    ModuleMessage byCamera = Message(153, kKindRequest, m_dev, 1);
    QCOMPARE(m_module->OnRequest(byCamera), 0);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 0);
    ModuleMessage snapshot = WithText(Message(168, kKindRequest, m_dev, 2), m_root + "/s.bmp");
    QCOMPARE(m_module->OnRequest(snapshot), 0);
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, 2);
    ModuleMessage offline = Message(177, kKindNotify, m_dev, 0);
    m_module->OnNotify(offline);
    Settle();
    QCOMPARE(m_module->SessionCount(), size_t(3));
    QCOMPARE(m_socket->OpenStreams(), 3);
    QVERIFY(Fake(12)->recording);

    // The rest go with the module; its plan recording is stopped first.
    delete m_module;
    m_module = nullptr;
    QCOMPARE(m_socket->OpenStreams(), 0);
    QCOMPARE(Fake(12)->recordStops, 1);
    QCOMPARE(m_socket->disconnects.load(), 9);
}

// A pane closed on a device that keeps the stream stop unanswered, then opened on
// another device: the new picture plays there at once, no block of the first stream
// reaches it, and the first stream's late stop leaves the pane's channel alone.
void TestCMonitorMdl::windowMovesToAnotherDeviceWhileTheFirstKeepsItsStop()
{
    constexpr int32_t kWindow = 4;
    OpenConnected(m_dev, 0, kWindow);
    m_socket->StartFeeding();
    QTRY_VERIFY(Fake(kWindow)->inputs.load() > 0);
    m_socket->heldLogin = 51;  // the first device's login
    auto release = qScopeGuard([this] { m_socket->ReleaseStops(); });

    ModuleMessage close = Message(152, kKindRequest, m_dev, 0);
    close.w[5] = kWindow;
    QCOMPARE(m_module->OnRequest(close), 0);
    QTRY_COMPARE(m_socket->stopsHeld.load(), 1);
    QCOMPARE(Fake(kWindow)->closes, 1);
    // The closed stream still delivers; none of it reaches the pane's channel.
    const int closedAt = Fake(kWindow)->inputs.load();
    const int round = m_socket->rounds.load();
    QTRY_VERIFY(m_socket->rounds.load() >= round + 3);
    QCOMPARE(Fake(kWindow)->inputs.load(), closedAt);

    ModuleMessage open = Open(m_dev2, 0, kWindow, 0);
    m_module->OnNotify(open);
    QList<ModuleMessage> answers;
    QTRY_VERIFY([&] {
        ModuleMessage m;
        while (m_upper->TakeNextMessage(m))
            answers.append(m);
        return std::any_of(answers.begin(), answers.end(), [](const ModuleMessage& a) { return a.Code() == 3; });
    }());
    const auto opened = std::find_if(answers.begin(), answers.end(), [](const ModuleMessage& a) { return a.Code() == 3; });
    QCOMPARE(opened->w[4], 0);
    QCOMPARE(opened->w[13], m_dev2);
    QTRY_VERIFY(Fake(kWindow)->inputs.load() > closedAt);
    QCOMPARE(m_socket->OpenStreams(), 2);  // the first one's stop still held

    release.dismiss();
    m_socket->ReleaseStops();
    QTRY_COMPARE(m_socket->OpenStreams(), 1);
    QVERIFY(m_module->WaitForDeviceCalls(10000));
    QVERIFY(Fake(kWindow)->IsOpen());
    QCOMPARE(Fake(kWindow)->closes, 1);
    QCOMPARE(m_module->SessionCount(), size_t(1));
    CRealSession* shown = m_module->FindSession(CSessionState::ChannelKey(m_dev2, 0));
    QVERIFY(shown);
    QCOMPARE(shown->DecodeWindow(), kWindow);
    QVERIFY(shown->StreamHandle() != 0);
    const int playing = Fake(kWindow)->inputs.load();
    QTRY_VERIFY(Fake(kWindow)->inputs.load() > playing);
}

void TestCMonitorMdl::anOpenUnderWayEndsWithItsWindow_data()
{
    aParkedOpenEndsWithItsWindow_data();
}

// An open whose device keeps its stream start unanswered ends with its window: after a
// close or another open there, the late stream is stopped, and the window has one answer.
void TestCMonitorMdl::anOpenUnderWayEndsWithItsWindow()
{
    QFETCH(ModuleMessage, then);
    QFETCH(int, answerCode);
    QFETCH(int, streams);
    m_socket->heldConnectLogin = 51;  // the first device's login
    auto release = qScopeGuard([this] { m_socket->ReleaseConnects(); });
    ModuleMessage open = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(open);
    QTRY_COMPARE(m_socket->connectsHeld.load(), 1);

    // Handled at once, beside the held start.
    if (then.Kind() == kKindRequest)
        QCOMPARE(m_module->OnRequest(then), 0);
    else
        m_module->OnNotify(then);
    release.dismiss();
    m_socket->ReleaseConnects();
    const QList<ModuleMessage> sent = Sent(1);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].Code(), answerCode);
    QCOMPARE(sent[0].w[answerCode == 3 ? 4 : 3], 0);
    if (answerCode == 3)
        QCOMPARE(sent[0].w[13], m_dev2);
    QCOMPARE(m_socket->connects.load(), 1 + streams);
    QCOMPARE(m_socket->OpenStreams(), streams);
    QCOMPARE(m_module->SessionCount(), size_t(streams));
    QVERIFY(!m_module->FindSession(CSessionState::ChannelKey(m_dev, 0)));
    QCOMPARE(Fake(2)->IsOpen(), streams == 1);
}

// The same open asked again while its device keeps the first one's stream start: one
// stream, and each open answered once.
void TestCMonitorMdl::theSameOpenTwiceWhileTheFirstIsUnderWay()
{
    m_socket->heldConnectLogin = 51;
    auto release = qScopeGuard([this] { m_socket->ReleaseConnects(); });
    ModuleMessage open = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(open);
    QTRY_COMPARE(m_socket->connectsHeld.load(), 1);
    ModuleMessage again = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(again);
    release.dismiss();
    m_socket->ReleaseConnects();
    const QList<ModuleMessage> sent = SentWith(3, kKindNotify, 2);
    QCOMPARE(sent.size(), 2);
    for (const ModuleMessage& answer : sent) {
        QCOMPARE(answer.w[4], 0);
        QCOMPARE(answer.w[6], 2);
    }
    QCOMPARE(m_socket->connects.load(), 1);
    QCOMPARE(m_socket->OpenStreams(), 1);
}

// The channel's open is asked again while the first is under way, but not as the same
// open: into another pane, or after a switch of user. The first is told once (the pane
// it was for stops its picture) and the second gets a stream of its own.
void TestCMonitorMdl::anOpenUnderWayAskedAgainAsAnother_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("switchUser");
    QTest::addColumn<int>("firstResult");
    QTest::newRow("into another pane") << 5 << false << -1;
    QTest::newRow("after a switch of user") << 2 << true << int(KALVO_ERR_OFFLINE);
}

void TestCMonitorMdl::anOpenUnderWayAskedAgainAsAnother()
{
    QFETCH(int, window);
    QFETCH(bool, switchUser);
    QFETCH(int, firstResult);
    m_socket->heldConnectLogin = 51;
    auto release = qScopeGuard([this] { m_socket->ReleaseConnects(); });
    ModuleMessage open = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(open);
    QTRY_COMPARE(m_socket->connectsHeld.load(), 1);
    if (switchUser) {
        m_module->ForgetDevices();
        ProcessQueue();
    }
    ModuleMessage again = Open(m_dev, 0, window, 0);
    m_module->OnNotify(again);
    release.dismiss();
    m_socket->ReleaseConnects();
    Settle();
    const QList<ModuleMessage> sent = SentWith(3, kKindNotify, 2);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].w[6], 2);
    QCOMPARE(sent[0].w[4], firstResult);
    QCOMPARE(sent[1].w[6], window);
    QCOMPARE(sent[1].w[4], 0);
    QCOMPARE(m_socket->connects.load(), 2);
    QCOMPARE(m_socket->OpenStreams(), 1);
    QVERIFY(Fake(window)->IsOpen());
    if (window != 2)
        QVERIFY(!Fake(2)->IsOpen());
}

// A device that keeps its stream start unanswered holds neither another device's open
// nor its snapshot of a channel no pane shows.
void TestCMonitorMdl::aSnapshotWaitsForNoOtherDevice()
{
    m_socket->heldConnectLogin = 51;
    auto release = qScopeGuard([this] { m_socket->ReleaseConnects(); });
    ModuleMessage held = Open(m_dev, 0, 2, 0);
    m_module->OnNotify(held);
    QTRY_COMPARE(m_socket->connectsHeld.load(), 1);

    ModuleMessage open = Open(m_dev2, 0, 3, 0);
    m_module->OnNotify(open);
    const QByteArray path = m_root + "/beside.bmp";
    ModuleMessage capture = WithText(Message(168, kKindRequest, m_dev2, 1), path);
    QCOMPARE(m_module->OnRequest(capture), 0);
    QList<ModuleMessage> sent;
    // The snapshot waits 2 s for pictures of its own stream.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        ModuleMessage m;
        while (m_upper->TakeNextMessage(m))
            sent.append(m);
        return sent.size() >= 2;
    }(), 10000);
    QCOMPARE(m_socket->connectsHeld.load(), 1);
    QCOMPARE(m_socket->connects.load(), 2);  // the held one not counted yet
    QCOMPARE(sent[0].Code(), 3);
    QCOMPARE(sent[0].w[4], 0);
    QCOMPARE(sent[0].w[13], m_dev2);
    QCOMPARE(sent[1].Code(), 168);
    QCOMPARE(sent[1].Id(), capture.Id());
    QCOMPARE(sent[1].w[3], 0);
    QCOMPARE(Fake(SNAPSHOT_CHANNEL_INDEX)->lastPicture, path);

    release.dismiss();
    m_socket->ReleaseConnects();
    const QList<ModuleMessage> then = Sent(1);
    QCOMPARE(then.size(), 1);
    QCOMPARE(then[0].Code(), 3);
    QCOMPARE(then[0].w[13], m_dev);
}

void TestCMonitorMdl::freeSpaceOfRecordFolders()
{
    torvik::SetFreeSpaceSourceForTest({});
    const qint64 free = torvik::FreeSpaceMiB(m_root);
    QVERIFY(free > 0);
    // A folder not made yet is measured on the disk that will hold it.
    QVERIFY(qAbs(torvik::FreeSpaceMiB(m_root + "/not/made/yet") - free) < 64);
    QCOMPARE(torvik::FreeSpaceMiB(QByteArray()), qint64(-1));
}

void TestCMonitorMdl::callbacksRunOutsideTheLocks()
{
    LockProbe::module = m_module;
    LockProbe::calls = 0;
    CEventSink::SetCallback(&LockProbe::OnEvent, nullptr);
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        settings->packageTime = 2;
    }
    OpenConnected(m_dev, 0, 1);
    OpenConnected(m_dev, 1, 2);
    // Plan recording started, stopped; cut by the housekeeping pass; a full disk.
    ModuleMessage plan = WithText(Message(159, kKindRequest, m_dev, 0), m_root);
    plan.w[5] = 1;
    QCOMPARE(m_module->OnRequest(plan), 0);
    ModuleMessage stop = Message(160, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(stop), 0);
    QCOMPARE(m_module->OnRequest(plan), 0);
    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 120);
    QCOMPARE(m_module->OnRequest(plan), 0);
    m_free = 0;
    m_module->RotateRecordings(livetest::Now().toSecsSinceEpoch() + 121);
    // The device's previews closed.
    ModuleMessage close = Message(154, kKindRequest, m_dev, 0);
    QCOMPARE(m_module->OnRequest(close), 0);
    Sent();

    CEventSink::SetCallback(&livetest::RecordEvent, nullptr);
    LockProbe::module = nullptr;
    const std::pair<int, int> fired[] = {{1, 13}, {1, 14}, {3, 3}, {3, 4}, {7, 0}, {2, 1}, {3, 1}};
    for (const auto& [type, code] : fired)
        QVERIFY2(!livetest::TakeEvents(type, code).isEmpty(), qPrintable(QStringLiteral("(%1, %2)").arg(type).arg(code)));
    QMutexLocker l(&LockProbe::failuresLock);
    QVERIFY2(LockProbe::failures.isEmpty(), qPrintable(LockProbe::failures.join(QStringLiteral("; "))));
    LockProbe::failures.clear();
}

QTEST_GUILESS_MAIN(TestCMonitorMdl)
#include "tst_cmonitormdl.moc"
