// Live preview and the services around a previewing window, through the exports,
// against a scripted live-view module that records what it is sent.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <map>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "csessionstate.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "cmonitorhandle.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "cstoragemanager.h"
#include "diskspace.h"
#include "kalvo_client.h"
#include "pinghost.h"
#include "postrequest.h"
#include "testhome.h"

namespace {

// Used twice in initTestCase, to set up the test home and to log in, so both have to be given the
// same text.
const char* kAdminPassword = "Adm1n-pass";

// Put in place of the real ping by initTestCase. It reports failure for whatever host it is given,
// at once and without touching the network.
bool NoPing(const char*, int) { return false; }

// What the scripted modules were sent, in arrival order.
struct Inbox
{
    // Guards both members below, since the module appends to the queue while the test polls it in
    // NextMessage.
    QMutex lock;
    std::deque<ModuleMessage> messages;
    // Presence in the map decides whether a request is answered; the value is only the result
    // sent, so 0 is an answer too. init() empties the map, so a test has to script the codes it
    // wants answered.
    std::map<int, int> answers;  // code -> result of the answer sent back
};
// One queue for all the overridden modules: a message to the login or configure module would turn
// up between the live-view ones and fail a check of the next code.
Inbox g_inbox;

// A code of the live-view module's range that nothing else uses.
constexpr int kMarkerCode = 199;

// Stands in for a worker module: keeps every message and answers the scripted codes.
class CScriptedModule : public CProcessBase
{
public:
    explicit CScriptedModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    // A marker is handled first and returns early, so it never enters the inbox. Any other request
    // is recorded, and answered only if its code is scripted.
    int OnRequest(ModuleMessage& m) override
    {
        if (m.Code() == kMarkerCode) {
            // Reported upward behind every answer sent before it.
            ModuleMessage done;
            // This notification reaches OnEvent as type 3, code 20, with word 10 as its first
            // value. That is the row DrainEvents looks for.
            done.w[0] = 27;
            done.w[1] = kKindNotify;
            done.w[10] = m.w[10];
            done.w[ModuleMessage::kSenderWord] = kModuleMonitor;
            done.w[ModuleMessage::kTargetWord] = kModuleUpper;
            SendModuleMessage(done);
            return 0;
        }
        int result = 0;
        bool answer = false;
        {
            // The scripted result is copied out under the lock and the answer is sent after the
            // lock is released, so sending never holds up a test that is reading the inbox.
            QMutexLocker l(&g_inbox.lock);
            g_inbox.messages.push_back(m);
            if (auto it = g_inbox.answers.find(m.Code()); it != g_inbox.answers.end()) {
                answer = true;
                result = it->second;
            }
        }
        if (answer) {
            ModuleMessage response;
            // The response is built from the request it belongs to.
            // lateCloseAnswerKeepsTheReopenedPreview uses the same function to make an answer by
            // hand from a request it kept.
            MakeResponse(m, response, result);
            SendModuleMessage(response);
        }
        return 0;
    }
    // Notifications are recorded but never answered, even when their code is scripted. A preview
    // start (166) is one of them, so openResult has to push the result of an open itself.
    int OnNotify(ModuleMessage& m) override
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.messages.push_back(m);
        return 0;
    }
};

// Takes the oldest message, polling for up to five seconds. On a timeout it returns false and
// leaves the output as it was, so a caller has to check the result before reading the message.
bool NextMessage(ModuleMessage& out)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        {
            // The inner scope releases the lock before the sleep; otherwise the module could
            // hardly get in to add the message being waited for.
            QMutexLocker l(&g_inbox.lock);
            if (!g_inbox.messages.empty()) {
                out = g_inbox.messages.front();
                g_inbox.messages.pop_front();
                return true;
            }
        }
        QThread::msleep(1);
    }
    return false;
}

// Record disks set as the settings page sets them, once the library's disk watch has
// measured them.
bool SetDisksMeasured(const QList<QByteArray>& disks, int reserve)
{
    RecordSettingsInfo info;
    // The present settings are read first and only the disks and the reserve are replaced, so that
    // writing the structure back leaves the other settings alone.
    Kalvo_Client_GetRecordSettings(&info);
    info.Disks.clear();
    for (const QByteArray& disk : disks)
        info.Disks.push_back(disk.toStdString());
    info.LeaveSpace = reserve;
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    {
        // The last case's choice may be of the same disks: only a measure of these settings counts.
        QMutexLocker lock(&settings->Mutex());
        settings->measured.reset();
    }
    if (Kalvo_Client_SetRecordSettings(&info) != 1)
        return false;
    // With no disks there is nothing to measure, so the wait is skipped. Otherwise the measured
    // list has to equal the given one in order and spelling: "/d/" is not matched by "/d".
    return disks.isEmpty() || QTest::qWaitFor([settings, &disks] {
        QMutexLocker lock(&settings->Mutex());
        return settings->measured && settings->measured->disks == disks;
    });
}

// Posts a marker: the next message is the marker when nothing was posted before it.
// (A render switch for no window; a stop of every recording would post stops first.)
bool NothingPostedBefore()
{
    // Windows are created as 0 to 255, so -7 can belong to none of them and the marker cannot be
    // mistaken for a real render switch.
    constexpr int32_t kNoWindow = -7;
    Kalvo_Client_SetPlayRenderStatus(kNoWindow, kNoWindow, 0);
    ModuleMessage m;
    // Messages arrive in order, so a stray one comes out ahead of the marker: a stray 152 fails
    // the test for 176 and gives false. The check uses up the message it reads, and a timeout also
    // gives false.
    return NextMessage(m) && m.Code() == 176 && m.w[4] == kNoWindow && m.w[5] == kNoWindow;
}

// As NothingPostedBefore, letting pass what is not a start of a recording by hand.
bool NoRecordStartBefore()
{
    constexpr int32_t kNoWindow = -7;
    Kalvo_Client_SetPlayRenderStatus(kNoWindow, kNoWindow, 0);
    ModuleMessage m;
    // Reads on until its own marker appears, discarding what lies between. The test for 157 comes
    // first, so a start posted ahead of the marker ends the search with false.
    while (NextMessage(m)) {
        if (m.Code() == 157)
            return false;
        if (m.Code() == 176 && m.w[4] == kNoWindow && m.w[5] == kNoWindow)
            return true;
    }
    // Reached only when no further message came in time, which means that the marker itself was
    // lost.
    return false;
}

// What OnEvent was told. A row of the list holds eight numbers: the type, the code and the six
// values, so a test can compare whole rows, and the whole list, with constants.
struct Calls
{
    QMutex lock;
    QList<QList<qint64>> list;
    // Held apart from the rows because text cannot be compared as a number. It keeps the last
    // capture path and is not emptied by TakeCalls.
    QByteArray capturePath;
};
Calls g_calls;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6,
            void*)
{
    // Kept out of the list: tests compare the complete list of calls, and a row they did not cause
    // would break the comparison.
    if (type == 3 && code == 21)
        return 0;
    QMutexLocker l(&g_calls.lock);
    // The fourth value is a pointer here. Its text is copied and the value set to 0, so the row
    // can be compared with fixed numbers, as captureByWnd does.
    if (type == 3 && code == 2) {
        // The path lives only during the callback.
        g_calls.capturePath = QByteArray(reinterpret_cast<const char*>(v4));
        v4 = 0;
    }
    g_calls.list.append({type, code, v1, v2, v3, v4, v5, v6});
    return 0;
}

// Hands over the rows and leaves the list empty, so the next check sees only what was reported
// after this one.
QList<QList<qint64>> TakeCalls()
{
    QMutexLocker l(&g_calls.lock);
    return std::exchange(g_calls.list, {});
}

// Enters at the callback centre, past the scripted module, as if a module had reported the event.
// The message is taken by value, so a test can push the same one twice or change a word and push
// it again. Call DrainEvents before looking at the effects.
void PushNotification(ClientMessage m)
{
    m.w[1] = kKindNotify;
    CCallbackCenter::GetInstance()->PushEvent(m);
}

// Waits until the live-view module's answers and every event queued so far have been
// handled: a marker passes through the module and comes back last.
void DrainEvents()
{
    ClientMessage marker;
    marker.w[0] = kMarkerCode;
    marker.w[1] = kKindRequest;
    // The value that tells this marker apart; it returns as the first value of the callback.
    marker.w[10] = -99;
    PostRequest(marker);
    const auto markerBack = [] {
        QMutexLocker l(&g_calls.lock);
        return !g_calls.list.isEmpty() && g_calls.list.last().mid(0, 3) == QList<qint64>({3, 20, -99});
    };
    // On a timeout this macro returns from DrainEvents only. The test is marked as failed, but the
    // calling function carries on with its next line.
    QTRY_VERIFY(markerBack());
    QMutexLocker l(&g_calls.lock);
    // The marker's own row is removed, so that a following TakeCalls returns only rows the test
    // caused.
    g_calls.list.removeLast();
}

// Gives direct access to the state the exports work on. Tests use it to read results and to plant
// what a real module would have reported, such as a stream handle.
PlayWndInfo* Wnd(int n)
{
    return CCallbackCenter::GetInstance()->GetLiveWnd(n);
}

// A made-up handle, different for each window and wider than 32 bits, so a handle cut short on its
// way through a message would not compare equal. For window 4 it is 0x7f0000001004. The tests
// compare it and never follow it.
void* Handle(int n)
{
    return reinterpret_cast<void*>(intptr_t(0x7f0000001000) + n);
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with init() ahead of each test
// and each data row. The library is started once and kept running throughout, so whatever init()
// does not reset carries over from one test to the next.
class TestCMonitorHandle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void startPreview_data();
    void startPreview();
    void unknownWindowIsDropped();
    void windowInfo();
    void openResult_data();
    void openResult();
    void disconnectOfNoPresentLogin_data();
    void disconnectOfNoPresentLogin();
    void stopByChannel();
    void closeAnswers();
    void lateCloseAnswerKeepsTheReopenedPreview_data();
    void lateCloseAnswerKeepsTheReopenedPreview();
    void startPreviewAll();
    void captureByWnd_data();
    void captureByWnd();
    void manualRecordAll();
    void manualRecordOnDisk_data();
    void manualRecordOnDisk();
    void manualRecordOnSlowDisk();
    void manualRecordAtFirstPressAfterLoad();
    void stopAllRecordEndsEachRecording();
    void startRefusedForAChannelRecordingElsewhere();
    void ptz_data();
    void ptz();
    void colorWithoutDecoderColour();
    void sound();
    void recordFileFinished_data();
    void recordFileFinished();
    void folders();
    void fixedResults();

private:
    // Windows 0 and 1 preview channels 1 and 2 of the first device; window 1 records.
    bool PreviewTwoOneRecording();

    // The folder is deleted with the test object, which is after cleanupTestCase has shut the
    // library down.
    QTemporaryDir m_home;
    // Ids in the order the devices were added. startPreviewAll depends on that order: window n has
    // to show device n.
    QList<int32_t> m_devices;
};

// Uses up both start messages, so the inbox is empty for the caller. The recording mark is set on
// the window directly, without a 157 being sent. False means that a start message did not arrive.
bool TestCMonitorHandle::PreviewTwoOneRecording()
{
    const int32_t d = m_devices[0];
    // The arguments are device, window, channel, stream and the keep flag. With keep at 1, a
    // preview already in the window is not closed first.
    Kalvo_Client_StartPreview(d, 0, 1, 0, 1);
    Kalvo_Client_StartPreview(d, 1, 2, 0, 1);
    ModuleMessage m;
    if (!NextMessage(m) || !NextMessage(m))
        return false;
    Wnd(1)->SetRecording(true);
    return true;
}

void TestCMonitorHandle::initTestCase()
{
    // The test home comes before everything that starts the library, so that settings and records
    // go to the temporary folder.
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    SetPingFunctionForTest(&NoPing);
    CLoginDeviceMdl::SetWorkersEnabled(false);
    // The three modules write to the same inbox. The test keeps no pointer to the objects created
    // here.
    for (int id : {kModuleMonitor, kModuleConfigure, kModuleLogin})
        CLogicMdl::SetModuleOverride(id, [](CProcessBase* r) { return new CScriptedModule(r); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    // The login returns before the loader has finished, so devices are added only after it is
    // done, with up to ten seconds allowed.
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "dev" + QByteArray::number(i);
        const QByteArray address = "127.0.0." + QByteArray::number(11 + i);
        const int32_t id =
            Kalvo_Client_AddDeviceByIP(address.constData(), 40000, "admin", "pw", 0, name.constData(), 0);
        QVERIFY(id > 0);
        m_devices.append(id);
    }
    // Windows 0 to 255 exist from here on. Number 300 is left unknown on purpose:
    // unknownWindowIsDropped and windowInfo depend on it.
    for (int n = 0; n < 256; ++n)
        Kalvo_Client_CreatePlayWindow(n, Handle(n), 0);
}

// The order matters: the windows are reset, then the scripted answers dropped, so that a late
// request from the last test gets no answer; only then are the events drained and the inbox
// emptied. CSessionState is not reset here, so tests set the open-channel entries and channel
// flags they depend on.
void TestCMonitorHandle::init()
{
    for (int n = 0; n < 256; ++n)
        Wnd(n)->Reset();
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.answers.clear();
    }
    DrainEvents();
    QMutexLocker l(&g_inbox.lock);
    g_inbox.messages.clear();
    g_calls.list.clear();
}

// The overrides are removed only after the library has shut down, so they stay in force for as
// long as it runs.
void TestCMonitorHandle::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    CLogicMdl::ClearModuleOverrides();
}

void TestCMonitorHandle::startPreview_data()
{
    QTest::addColumn<int>("keep");
    QTest::newRow("keep 0 closes first") << 0;
    QTest::newRow("keep 1 overwrites") << 1;
}

// Opens window 4 twice, for different devices and channels. With keep 0 the second start first
// posts a close of the old preview; with keep 1 the new start is the only message.
void TestCMonitorHandle::startPreview()
{
    QFETCH(int, keep);
    const int32_t a = m_devices[0], b = m_devices[1];
    // Keep is 0 here too, but an idle window has nothing to close, so the next message is the
    // start itself.
    QCOMPARE(Kalvo_Client_StartPreview(a, 4, 2, 0, 0), 1);
    // Previewing at once, before any answer.
    QCOMPARE(Kalvo_Client_IsWindowPlaying(4), uint8_t(1));
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 166);
    // The scripted module reports no stream handle, so one is planted. The 77 must then appear in
    // word 12 of the close.
    Wnd(4)->SetStreamHandle(77);

    QCOMPARE(Kalvo_Client_StartPreview(b, 4, 3, 1, uint8_t(keep)), 1);
    // The close carries the preview being left, channel 2 of device a with handle 77, although
    // channel 3 of device b has already been asked for.
    if (keep == 0) {
        QVERIFY(NextMessage(m));
        QCOMPARE(m.Code(), 152);
        QCOMPARE(m.Kind(), int(kKindRequest));
        QCOMPARE(m.w[4], 2);
        QCOMPARE(m.w[5], 4);
        QCOMPARE(m.w[10], a);
        QCOMPARE(m.w[12], 77);
        QCOMPARE(m.Pointer(8), reinterpret_cast<intptr_t>(Handle(4)));
    }
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 166);
    QCOMPARE(m.Kind(), int(kKindNotify));
    // Word 4 is the channel, word 10 the device and word 12 the window.
    QCOMPARE((QList<int>{m.w[4], m.w[5], m.w[6], m.w[7], m.w[10], m.w[12]}), (QList<int>{3, 1, 1, 0, b, 4}));
    QCOMPARE(m.Pointer(8), reinterpret_cast<intptr_t>(Handle(4)));
    QVERIFY(NothingPostedBefore());

    int32_t device = 0, channel = 0;
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(4, &device, &channel), 1);
    QCOMPARE(device, b);
    QCOMPARE(channel, 3);
    QCOMPARE(Wnd(4)->GetStream(), 1);
}

// The export returns 1 even though the window does not exist and nothing is sent, so its result
// alone does not show that a preview began.
void TestCMonitorHandle::unknownWindowIsDropped()
{
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(Kalvo_Client_StartPreview(m_devices[0], 300, 0, 0, 0), 1);
    // The call keeps its caller for a short time even when it drops the request. Only a lower
    // bound is tested, so a busy machine cannot fail the check.
    QVERIFY(timer.elapsed() >= 15);
    QVERIFY(NothingPostedBefore());
    QCOMPARE(Kalvo_Client_IsWindowPlaying(300), uint8_t(0));
}

void TestCMonitorHandle::windowInfo()
{
    // Both start at -5 to show that an idle window's answer really writes zeros, rather than
    // leaving them alone.
    int32_t device = -5, channel = -5;
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(7, &device, &channel), 0);
    QCOMPARE(device, 0);
    QCOMPARE(channel, 0);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(7), uint8_t(0));
    // Three outcomes are kept apart: 0 for a known but idle window, -1 for a missing output
    // pointer and -37 for an unknown window.
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(7, nullptr, &channel), -1);
    QCOMPARE(Kalvo_Client_GetWndChannelInfo(300, &device, &channel), -37);
    // A stop of an idle window posts nothing.
    QCOMPARE(Kalvo_Client_StopPreviewByWnd(7), 1);
    QVERIFY(NothingPostedBefore());
}

void TestCMonitorHandle::openResult_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("opened") << 0;
    QTest::newRow("failed") << -1;
}

// An open result gives two callbacks, first type 2 with the stream, then type 3 with the window.
// For the latter, code 0 means opened and code 1 failed.
void TestCMonitorHandle::openResult()
{
    QFETCH(int, result);
    const int32_t d = m_devices[1];
    Kalvo_Client_StartPreview(d, 5, 2, 1, 1);
    // Set beforehand so that the successful row can show the flag being cleared by the open.
    Wnd(5)->SetClosedByDisconnect(true);
    ClientMessage n;
    n.w[0] = 3;
    // Word 4 is the result, word 6 the window, word 7 the channel and word 13 the device. Other
    // notifications in these tests carry the device in word 10.
    n.w[4] = result;
    n.w[5] = 1;
    n.w[6] = 5;
    n.w[7] = 2;
    n.w[13] = d;
    PushNotification(n);
    DrainEvents();
    const auto calls = TakeCalls();
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls[0], (QList<qint64>{2, 0, d, 2, 1, 0, 0, result}));
    if (result == 0) {
        QCOMPARE(calls[1], (QList<qint64>{3, 0, d, 2, 5, 0, 0, 0}));
        QCOMPARE(Kalvo_Client_IsWindowPlaying(5), uint8_t(1));
        QVERIFY(!Wnd(5)->GetClosedByDisconnect());
    } else {
        QCOMPARE(calls[1], (QList<qint64>{3, 1, d, 2, 5, 0, 0, -1}));
        QCOMPARE(Kalvo_Client_IsWindowPlaying(5), uint8_t(0));
        // A failed open also takes back the mark that StartPreview set at once, so the window
        // counts as idle again.
        QCOMPARE(Wnd(5)->GetOpenFlag(), 0);
    }
}

void TestCMonitorHandle::disconnectOfNoPresentLogin_data()
{
    QTest::addColumn<int>("loginHandle");
    QTest::newRow("without a login handle") << 0;
    // The same loss reported twice, or late, after the device logged in again.
    QTest::newRow("of a login that is over") << 77;
}

// Only a report of the device's present login closes its windows and logs it out.
void TestCMonitorHandle::disconnectOfNoPresentLogin()
{
    QFETCH(int, loginHandle);
    const int32_t d = m_devices[0];
    Kalvo_Client_StartPreview(d, 6, 1, 0, 1);
    ModuleMessage m;
    // The start message is taken out here, so that the last check would find a close, had the
    // report caused one.
    QVERIFY(NextMessage(m));
    ClientMessage n;
    n.w[0] = 1;
    n.w[10] = d;
    n.w[11] = loginHandle;
    PushNotification(n);
    DrainEvents();
    QVERIFY(TakeCalls().isEmpty());
    QVERIFY(!Wnd(6)->GetClosedByDisconnect());
    QVERIFY(NothingPostedBefore());
}

void TestCMonitorHandle::stopByChannel()
{
    const int32_t d = m_devices[2];
    // No window shows the channel yet, so the stop succeeds without sending anything.
    QCOMPARE(Kalvo_Client_StopPreview(d, 0), 1);
    QVERIFY(NothingPostedBefore());

    Kalvo_Client_StartPreview(d, 8, 0, 0, 1);
    Kalvo_Client_StartPreview(d, 9, 0, 0, 1);
    Wnd(8)->SetStreamHandle(11);
    Wnd(9)->SetStreamHandle(12);
    ModuleMessage m;
    QVERIFY(NextMessage(m) && NextMessage(m));
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.answers[153] = 0;
    }
    Kalvo_Client_StopPreview(d, 0);
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 153);
    // One stop serves both windows, and it carries handle 12, that of window 9, the later of the
    // two.
    QCOMPARE((QList<int>{m.w[4], m.w[10], m.w[12]}), (QList<int>{0, d, 12}));
    DrainEvents();
    // The answer resets both windows once the channel is no longer open.
    QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{3, 1, d, 0, 8, 0, 0, 0},
                                                 {2, 1, d, 0, 8, 0, 0, 0},
                                                 {3, 1, d, 0, 9, 0, 0, 0},
                                                 {2, 1, d, 0, 9, 0, 0, 0}}));
    QCOMPARE(Kalvo_Client_IsWindowPlaying(8), uint8_t(0));
    QCOMPARE(Kalvo_Client_IsWindowPlaying(9), uint8_t(0));
}

// The answer to a close reaches the caller only if the session no longer lists the channel as
// open. Both cases use the same window and channel and differ only in that entry.
void TestCMonitorHandle::closeAnswers()
{
    const int32_t d = m_devices[0];
    const QByteArray key = CSessionState::ChannelKey(d, 3);
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.answers[152] = 0;
    }
    // Still listed as open: no callback.
    CSessionState::GetInstance()->SetOpenChannel(key, 1, 0);
    Kalvo_Client_StartPreview(d, 10, 3, 0, 1);
    Kalvo_Client_StopPreviewByWnd(10);
    // Checked ahead of DrainEvents: the window counts as idle as soon as it is stopped and does
    // not depend on the answer having been handled.
    QCOMPARE(Kalvo_Client_IsWindowPlaying(10), uint8_t(0));
    DrainEvents();
    QVERIFY(TakeCalls().isEmpty());

    CSessionState::GetInstance()->SetOpenChannel(key, 0, 0);
    Kalvo_Client_StartPreview(d, 10, 3, 0, 1);
    Kalvo_Client_StopPreviewByWnd(10);
    DrainEvents();
    // A close by window reports type 2 before type 3, whereas stopByChannel expects type 3 first
    // for each of its windows.
    QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{2, 1, d, 3, 10, 0, 0, 0}, {3, 1, d, 3, 10, 0, 0, 0}}));
}

void TestCMonitorHandle::lateCloseAnswerKeepsTheReopenedPreview_data()
{
    QTest::addColumn<int>("nextDevice");  // index into the devices
    QTest::addColumn<int>("nextChannel");
    QTest::newRow("stream switch, same channel") << 1 << 2;
    QTest::newRow("another channel") << 1 << 3;
    QTest::newRow("another device's channel") << 2 << 2;
}

void TestCMonitorHandle::lateCloseAnswerKeepsTheReopenedPreview()
{
    QFETCH(int, nextDevice);
    QFETCH(int, nextChannel);
    const int32_t d = m_devices[1], next = m_devices[nextDevice];
    const bool sameChannel = next == d && nextChannel == 2;
    // Marked as not open, since an entry left as open would hold back the callbacks, as
    // closeAnswers shows, and the rows expecting them would fail.
    CSessionState::GetInstance()->SetOpenChannel(CSessionState::ChannelKey(d, 2), 0, 0);
    Kalvo_Client_StartPreview(d, 11, 2, 0, 1);
    // The window's preview is closed and another opened at once; the answer to the close
    // comes after the new preview is marked.
    Kalvo_Client_StartPreview(next, 11, nextChannel, 1, 0);
    // The close is kept in a variable of its own to build its answer later. Code 152 is not
    // scripted at this point, so the test alone decides when that answer arrives.
    ModuleMessage m, close;
    QVERIFY(NextMessage(m) && m.Code() == 166);
    QVERIFY(NextMessage(close) && close.Code() == 152);
    QVERIFY(NextMessage(m) && m.Code() == 166);
    ModuleMessage answer;
    CProcessBase::MakeResponse(close, answer, 0);
    CCallbackCenter::GetInstance()->PushEvent(answer.ToClient());
    DrainEvents();
    // Only the channel that was left is reported closed, and the new preview stays.
    const QList<QList<qint64>> oldChannelClosed{{2, 1, d, 2, 11, 0, 0, 0}, {3, 1, d, 2, 11, 0, 0, 0}};
    // In a stream switch the old channel is on show again in the same window, so reporting it
    // closed would be wrong and no call is expected. In the other rows the channel left behind is
    // reported.
    QCOMPARE(TakeCalls(), sameChannel ? QList<QList<qint64>>{} : oldChannelClosed);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(11), uint8_t(1));
    QCOMPARE(Wnd(11)->GetPreviewMark(), 1);
    QCOMPARE(Wnd(11)->GetStream(), 1);
    QCOMPARE(Wnd(11)->GetDeviceId(), next);
    QCOMPARE(Wnd(11)->GetChannel(), nextChannel);
    // Its own close still resets it.
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.answers[152] = 0;
    }
    Kalvo_Client_StopPreviewByWnd(11);
    DrainEvents();
    QCOMPARE(TakeCalls().size(), 2);
    QCOMPARE(Kalvo_Client_IsWindowPlaying(11), uint8_t(0));
}

// Device n goes to window n with its channel 0, on the stream given in the call. With three
// devices the windows 0 to 2 are used and window 3 stays idle.
void TestCMonitorHandle::startPreviewAll()
{
    QCOMPARE(Kalvo_Client_StartPreviewAll(1), 1);
    for (int n = 0; n < 3; ++n) {
        ModuleMessage m;
        QVERIFY(NextMessage(m));
        QCOMPARE(m.Code(), 166);
        QCOMPARE((QList<int>{m.w[4], m.w[5], m.w[10], m.w[12]}), (QList<int>{0, 1, m_devices[n], n}));
        QCOMPARE(Wnd(n)->GetDeviceId(), m_devices[n]);
    }
    QVERIFY(NothingPostedBefore());
    QCOMPARE(Kalvo_Client_IsWindowPlaying(3), uint8_t(0));
}

void TestCMonitorHandle::captureByWnd_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("built path") << QByteArray();
    QTest::newRow("own path") << QByteArray("/tmp/shot one.bmp");
}

void TestCMonitorHandle::captureByWnd()
{
    QFETCH(QByteArray, path);
    const int32_t d = m_devices[1];
    // An idle window has no picture to take: the result is 0 and nothing is sent.
    QCOMPARE(Kalvo_Client_CaptureByWnd(12, 0, nullptr), 0);
    QVERIFY(NothingPostedBefore());

    Kalvo_Client_StartPreview(d, 12, 4, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    {
        QMutexLocker l(&g_inbox.lock);
        // A failed capture is scripted, to show that the path is reported even then.
        g_inbox.answers[168] = -1;
    }
    const QDateTime before = QDateTime::currentDateTime();
    QCOMPARE(Kalvo_Client_CaptureByWnd(12, 0, path.isEmpty() ? nullptr : path.constData()), 1);
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 168);
    QCOMPARE((QList<int>{m.w[4], m.w[5], m.w[6], m.w[10]}), (QList<int>{4, 12, 1, d}));
    const QByteArray sent(m.Text(ClientMessage::kTextOffset));
    if (path.isEmpty()) {
        // Word 7 tells the module whose path it gets: 0 for one built by the library, 1 for the
        // caller's own.
        QCOMPARE(m.w[7], 0);
        const QByteArray folder = CClientContext::GetInstance()->CapturePath().toLocal8Bit();
        QVERIFY(!folder.isEmpty());
        QVERIFY2(sent.startsWith(folder + "/") && sent.endsWith(".bmp"), sent.constData());
        // Skips the folder and its slash, then takes 17 digits: four for the year, two each for
        // month, day, hour, minute and second, and three for milliseconds.
        const QByteArray stamp = sent.mid(folder.size() + 1, 17);
        QVERIFY(QRegularExpression("^\\d{17}$").match(QString::fromLatin1(stamp)).hasMatch());
        const QDateTime taken = QDateTime::fromString(QString::fromLatin1(stamp), "yyyyMMddhhmmsszzz");
        QVERIFY(qAbs(taken.msecsTo(before)) < 5000);
        // The 22 characters beyond the folder are one slash, 17 digits and the four of ".bmp".
        QCOMPARE(sent.size(), folder.size() + 22);
    } else {
        QCOMPARE(m.w[7], 1);
        QCOMPARE(sent, path);
    }
    // The answer reports the path, whatever the result.
    DrainEvents();
    QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{3, 2, d, 4, 12, 0, 0, 0}}));
    QMutexLocker l(&g_calls.lock);
    QCOMPARE(g_calls.capturePath, sent);
}

void TestCMonitorHandle::manualRecordAll()
{
    const int32_t d = m_devices[0];
    QVERIFY(PreviewTwoOneRecording());
    ModuleMessage m;
    {
        QMutexLocker l(&g_inbox.lock);
        g_inbox.answers[157] = 0;
    }
    // The answer sets the flag from the channel flag.
    CSessionState::GetInstance()->SetChannelFlag(CSessionState::ChannelKey(d, 1), 1);
    // Window -1 stands for the previewing windows together. The result is -1 because window 1
    // records already, yet window 0 is still started: its 157 is the one message that follows.
    QCOMPARE(Kalvo_Client_StartManualRecord(-1, 0, nullptr), -1);
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 157);
    QCOMPARE((QList<int>{m.w[4], m.w[10], m.w[142]}), (QList<int>{1, d, 0}));
    QCOMPARE(QString::fromLocal8Bit(m.Text(ClientMessage::kTextOffset)), CClientContext::GetInstance()->RecordPath());
    QVERIFY(NothingPostedBefore());
    DrainEvents();
    QVERIFY(Wnd(0)->GetRecording());
    // Put back by hand, because init() does not reset the channel flags.
    CSessionState::GetInstance()->SetChannelFlag(CSessionState::ChannelKey(d, 1), 0);

    // A single window that records already; one of its own folder.
    QCOMPARE(Kalvo_Client_StartManualRecord(1, 0, "/tmp/rec"), -1);
    QCOMPARE(Kalvo_Client_StartManualRecord(2, 0, "/tmp/rec"), 1);
    QVERIFY(NextMessage(m));
    QCOMPARE(QByteArray(m.Text(ClientMessage::kTextOffset)), QByteArray("/tmp/rec"));
    // A folder of 256 characters is refused with -1, and no start is sent.
    QCOMPARE(Kalvo_Client_StartManualRecord(2, 0, QByteArray(256, 'r').constData()), -1);
    QVERIFY(NothingPostedBefore());
}

void TestCMonitorHandle::manualRecordOnDisk_data()
{
    QTest::addColumn<QList<QByteArray>>("disks");
    QTest::addColumn<qint64>("freeC");  // MiB; the reserve is 5000
    QTest::addColumn<qint64>("freeD");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("folder");
    const QList<QByteArray> both{"/c", "/d/"};
    QTest::newRow("no record disk") << QList<QByteArray>{} << qint64(9000) << qint64(9000)
                                    << int(KALVO_ERR_NO_RECORD_DISK) << QByteArray();
    // /c has 4900, which is 100 short of the reserve, and -1 for /d is no usable figure, so
    // neither can take a recording.
    QTest::newRow("no room beyond the reserve")
        << both << qint64(4900) << qint64(-1) << int(KALVO_ERR_DISK_FULL) << QByteArray();
    // /c comes first and has 500 beyond the reserve, yet /d with 4000 beyond it is chosen. The
    // slash at the end of "/d/" is not doubled in the folder.
    QTest::newRow("the one with room, as the plans")
        << both << qint64(5500) << qint64(9000) << int(KALVO_OK) << QByteArray("/d/Records");
    // /d lies 1000 below the reserve, which leaves /c with its 500 to spare.
    QTest::newRow("short room is still room")
        << both << qint64(5500) << qint64(4000) << int(KALVO_OK) << QByteArray("/c/Records");
}

void TestCMonitorHandle::manualRecordOnDisk()
{
    QFETCH(QList<QByteArray>, disks);
    QFETCH(qint64, freeC);
    QFETCH(qint64, freeD);
    QFETCH(int, result);
    QFETCH(QByteArray, folder);
    // Measured by the library's disk watch; never on the caller's thread.
    static std::atomic<int> measuredHere;
    // The counter is static, so it has to be set back for each data row.
    measuredHere = 0;
    QThread* caller = QThread::currentThread();
    // Answers by the start of the path and counts the calls made on the test's own thread. That
    // count must stay 0, since the exports may only use figures already measured.
    torvik::SetFreeSpaceSourceForTest([freeC, freeD, caller](const QByteArray& path) {
        if (QThread::currentThread() == caller)
            ++measuredHere;
        return path.startsWith("/c") ? freeC : path.startsWith("/d") ? freeD : -1;
    });
    // A guard, because a failing check returns from the middle of the test and the false figures
    // would otherwise reach later tests.
    const auto unset = qScopeGuard([] { torvik::SetFreeSpaceSourceForTest({}); });
    QVERIFY(SetDisksMeasured(disks, 5000));
    const int32_t d = m_devices[0];
    // The idle window is refused before the disks matter: the result is the same in all rows, also
    // in the one without disks.
    QCOMPARE(Kalvo_Client_StartManualRecordOnDisk(1), int(KALVO_ERR_NOT_PLAYING));
    Kalvo_Client_StartPreview(d, 1, 2, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    QCOMPARE(Kalvo_Client_StartManualRecordOnDisk(1), result);
    QCOMPARE(measuredHere.load(), 0);
    if (result != KALVO_OK) {
        // The disk watch may stop the recordings meanwhile, finding no room.
        QVERIFY(NoRecordStartBefore());
        return;
    }
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 157);
    QCOMPARE((QList<int>{m.w[4], m.w[10], m.w[142]}), (QList<int>{2, d, 1}));
    QCOMPARE(QByteArray(m.Text(ClientMessage::kTextOffset)), folder);

    // Every start is answered to the caller, refused or not, as a recording by hand.
    const QByteArray key = CSessionState::ChannelKey(d, 2);
    // OnAnswer is called directly, so its effects can be checked without draining events. The
    // window's mark follows the channel flag. The started case comes last because the checks below
    // need a window that records.
    for (const bool started : {false, true}) {
        CSessionState::GetInstance()->SetChannelFlag(key, started ? 1 : 0);
        ClientMessage answer;
        answer.w[0] = 157;
        answer.w[1] = kKindAnswer;
        answer.w[2] = m.Id();
        ClientMessage request;
        request.w[0] = 157;
        request.w[4] = 2;
        request.w[10] = d;
        request.w[142] = 1;
        CMonitorHandle::GetInstance()->OnAnswer(request, answer);
        QCOMPARE(Wnd(1)->GetRecording(), started);
        // The values are the device, channel 2, window 1 and then 1 or 0 for whether it records.
        QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{3, 3, d, 2, 1, started ? 1 : 0, 1, 0}}));
    }
    QCOMPARE(Kalvo_Client_isRecording(1), 1);
    // The window records by now, so a second start is refused with -1.
    QCOMPARE(Kalvo_Client_StartManualRecordOnDisk(1), -1);

    // Its file closed for good: the end is told once, as the window's.
    ClientMessage done;
    // Word 4 is the channel, word 6 the window and word 10 the device. The message is pushed
    // twice: the first clears the window's mark, so the second finds no recording to end and the
    // caller gets a single row.
    done.w[0] = 10;
    done.w[4] = 2;
    done.w[6] = 1;
    done.w[10] = d;
    PushNotification(done);
    PushNotification(done);
    DrainEvents();
    QVERIFY(!Wnd(1)->GetRecording());
    QCOMPARE(Kalvo_Client_isRecording(1), 0);
    QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{3, 4, d, 2, 1, 1, 1, 0}}));
}

void TestCMonitorHandle::manualRecordOnSlowDisk()
{
    // A disk that takes its time to answer: the start neither measures it nor waits.
    static QSemaphore answer;
    QThread* caller = QThread::currentThread();
    torvik::SetFreeSpaceSourceForTest([caller](const QByteArray&) -> qint64 {
        // Only other threads are held here. Were the start to measure on the caller's thread, it
        // would get 9000 at once and return KALVO_OK, so the check below would fail instead of
        // hanging.
        if (QThread::currentThread() != caller)
            answer.acquire();
        return 9000;
    });
    // The semaphore is released first, so that a thread still waiting in this source can leave it
    // before the source is taken away. The hundred permits also cover further measures.
    const auto unset = qScopeGuard([] {
        answer.release(100);
        torvik::SetFreeSpaceSourceForTest({});
    });
    {
        CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&settings->Mutex());
        // Written into the table directly, since SetDisksMeasured would wait for a measure that
        // cannot finish yet.
        settings->disks = {"/slow"};
        settings->leaveSpace = 5000;
    }
    CCallbackCenter::GetInstance()->GetLogicMdl()->Record()->MeasureSoon();
    Kalvo_Client_StartPreview(m_devices[0], 1, 2, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    QCOMPARE(Kalvo_Client_StartManualRecordOnDisk(1), int(KALVO_ERR_DISK_UNMEASURED));
    QVERIFY(NothingPostedBefore());
    // Once measured, the next press records there.
    answer.release(100);
    // The press is repeated until the measure is there, and the refused ones send nothing. The
    // macro may evaluate the call again after it succeeds; that is KALVO_OK too, because 157 is
    // not scripted and without an answer the window is not marked as recording.
    QTRY_COMPARE(Kalvo_Client_StartManualRecordOnDisk(1), int(KALVO_OK));
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 157);
    QCOMPARE(QByteArray(m.Text(ClientMessage::kTextOffset)), QByteArray("/slow/Records"));
}

void TestCMonitorHandle::manualRecordAtFirstPressAfterLoad()
{
    // At start the watch finds no disks and waits long; the account's settings then
    // come from its config.ini. The operator's first press records.
    torvik::SetFreeSpaceSourceForTest([](const QByteArray&) -> qint64 { return 9000; });
    // With waits this long, a measure seen within the two seconds below cannot come from the
    // watch's regular round; loading the settings must have caused it.
    CRecordMdl::SetPeriodsForTest(60000, 60000, 0);
    // The usual periods are set before the watch is woken, so that it is not left in its long wait
    // for the tests that follow.
    const auto restore = qScopeGuard([] {
        CRecordMdl::SetPeriodsForTest(1000, 5000, 0);
        CCallbackCenter::GetInstance()->GetLogicMdl()->Record()->MeasureSoon();
        torvik::SetFreeSpaceSourceForTest({});
    });
    QVERIFY(SetDisksMeasured({"/c"}, 5000));  // also the account's config.ini
    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    {
        QMutexLocker lock(&settings->Mutex());
        // Empties only the table in memory, as it is at start. config.ini still names /c, and
        // LoadConfig has to bring it back.
        settings->disks.clear();
        settings->measured.reset();
    }
    QVERIFY(CClientContext::GetInstance()->LoadConfig());
    Kalvo_Client_StartPreview(m_devices[0], 1, 2, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    QTRY_VERIFY_WITH_TIMEOUT(([settings] {
        QMutexLocker lock(&settings->Mutex());
        return settings->measured.has_value();
    }()), 2000);
    QCOMPARE(Kalvo_Client_StartManualRecordOnDisk(1), int(KALVO_OK));
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 157);
    QCOMPARE(QByteArray(m.Text(ClientMessage::kTextOffset)), QByteArray("/c/Records"));
}

void TestCMonitorHandle::stopAllRecordEndsEachRecording()
{
    const int32_t d = m_devices[0];
    QVERIFY(PreviewTwoOneRecording());
    ModuleMessage m;
    // Window 0 previews without recording, so it gets no stop of its own. The general stop (161)
    // has to follow the one for window 1.
    QCOMPARE(Kalvo_Client_StopAllRecord(), 1);
    // The recording by hand gets its own stop, which lists its file and ends its mark;
    // then whatever no window tells of.
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 158);
    QCOMPARE((QList<int>{m.w[4], m.w[10], m.w[142]}), (QList<int>{2, d, 1}));
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 161);
    QVERIFY(NothingPostedBefore());
}

void TestCMonitorHandle::startRefusedForAChannelRecordingElsewhere()
{
    // Windows 0 and 1 show the same channel; window 0 records it by hand.
    const int32_t d = m_devices[0];
    Kalvo_Client_StartPreview(d, 0, 2, 0, 1);
    Kalvo_Client_StartPreview(d, 1, 2, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m) && NextMessage(m));
    const QByteArray key = CSessionState::ChannelKey(d, 2);
    CSessionState::GetInstance()->SetChannelFlag(key, 1);
    // The flag outlives init(), so the guard clears it even when a check fails.
    const auto unset = qScopeGuard([&key] { CSessionState::GetInstance()->SetChannelFlag(key, 0); });
    Wnd(0)->SetRecording(true);
    TakeCalls();

    // Window 1's start is refused: the channel records already, not by that window.
    ClientMessage request;
    request.w[0] = 157;
    request.w[4] = 2;
    request.w[10] = d;
    // Word 142 carries the window, as in the starts checked above: 0 for window 0 and 1 for window
    // 1. Both windows show channel 2, so only this word tells whose start was refused.
    request.w[142] = 1;
    ClientMessage answer;
    answer.w[0] = 157;
    answer.w[1] = kKindAnswer;
    // The failed result keeps the channel flag, which is 1 because of window 0, from being taken
    // over as window 1's own mark.
    answer.w[3] = -1;
    CMonitorHandle::GetInstance()->OnAnswer(request, answer);
    QCOMPARE(TakeCalls(), (QList<QList<qint64>>{{3, 3, d, 2, 1, 0, 1, 0}}));
    // Told as not recording, it is not: a later press starts rather than stops.
    QVERIFY(!Wnd(1)->GetRecording());
    QCOMPARE(Kalvo_Client_isRecording(1), 0);
    QVERIFY(Wnd(0)->GetRecording());
}

void TestCMonitorHandle::ptz_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("code");        // 0: nothing posted
    QTest::addColumn<QList<int>>("words"); // words 6, 7, 11, 12
    // The value packs three numbers: its low byte 2 goes to word 6, the next byte 3 to word 7 and
    // the upper half 10 to word 11.
    QTest::newRow("tour add") << 26 << (10 * 65536 + 3 * 256 + 2) << 257 << QList<int>{2, 3, 10, 0};
    // The upper half 0xFFFF must arrive as -1 and not as 65535, so it is read as a signed number.
    // The lower bytes give 1 and 5.
    QTest::newRow("tour remove, negative step") << 27 << int(0xFFFF0000u | 5 << 8 | 1) << 258 << QList<int>{1, 5, -1, 0};
    // For a movement, word 6 is the speed 6 from the call and word 12 the value, here 1 for stop.
    QTest::newRow("pan right stop") << 3 << 1 << 260 << QList<int>{6, 0, 0, 1};
    QTest::newRow("iris close") << 13 << 0 << 261 << QList<int>{6, 0, 0, 0};
    // The value 4 goes to word 11 as the preset, and the speed given in the call is left out.
    QTest::newRow("delete preset, no speed") << 18 << 4 << 254 << QList<int>{0, 0, 4, 0};
    QTest::newRow("stop tour") << 29 << 2 << 262 << QList<int>{2, 0, 0, 0};
    // Only the low byte counts: 0x1207 gives 7 and the 0x12 is dropped.
    QTest::newRow("clear tour") << 30 << 0x1207 << 259 << QList<int>{7, 0, 0, 0};
    // This row and the two after it send nothing, though the export still returns 1.
    QTest::newRow("lamp on") << 15 << 1 << 0 << QList<int>{};
    QTest::newRow("scan") << 24 << 1 << 0 << QList<int>{};
    QTest::newRow("beyond") << 31 << 1 << 0 << QList<int>{};
}

void TestCMonitorHandle::ptz()
{
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(int, code);
    QFETCH(QList<int>, words);
    const int32_t d = m_devices[2];
    // Idle window: nothing.
    QCOMPARE(Kalvo_Client_SendPTZCommand(14, command, 6, value), 1);
    Kalvo_Client_StartPreview(d, 14, 5, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    QCOMPARE(Kalvo_Client_SendPTZCommand(14, command, 6, value), 1);
    if (code == 0) {
        QVERIFY(NothingPostedBefore());
        return;
    }
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), code);
    QCOMPARE((QList<int>{m.w[4], m.w[5], m.w[10]}), (QList<int>{5, command, d}));
    QCOMPARE((QList<int>{m.w[6], m.w[7], m.w[11], m.w[12]}), words);
}

// An idle window leaves the caller's four values alone. A previewing window whose decoder gives no
// colour fills them with 64, and a missing array is accepted with the same result of 0.
void TestCMonitorHandle::colorWithoutDecoderColour()
{
    int32_t values[4] = {1, 2, 3, 4};
    Kalvo_Client_GetColorInfo(15, values);
    QCOMPARE((QList<int>{values[0], values[1], values[2], values[3]}), (QList<int>{1, 2, 3, 4}));
    Kalvo_Client_StartPreview(m_devices[0], 15, 0, 0, 1);
    QCOMPARE(Kalvo_Client_GetColorInfo(15, values), 0);
    QCOMPARE((QList<int>{values[0], values[1], values[2], values[3]}), (QList<int>{64, 64, 64, 64}));
    QCOMPARE(Kalvo_Client_GetColorInfo(15, nullptr), 0);
}

void TestCMonitorHandle::sound()
{
    const int32_t d = m_devices[0];
    // Idle windows: nothing posted, the flag stays 0 for open and close alike.
    Kalvo_Client_OpenSound(17);
    Kalvo_Client_CloseSound(17);
    QCOMPARE(Kalvo_Client_isSounding(17), 0);
    QVERIFY(NothingPostedBefore());

    Kalvo_Client_StartPreview(d, 17, 2, 0, 1);
    ModuleMessage m;
    QVERIFY(NextMessage(m));
    // Window -1 addresses the previewing windows together. Only window 17 previews, so there is
    // one message, and idle window 16 keeps its flag at 0.
    QCOMPARE(Kalvo_Client_OpenSound(-1), 1);
    QVERIFY(NextMessage(m));
    QCOMPARE((QList<int>{m.Code(), m.Kind(), m.w[4], m.w[10]}), (QList<int>{169, int(kKindNotify), 2, d}));
    QVERIFY(NothingPostedBefore());
    QCOMPARE(Kalvo_Client_isSounding(17), 1);
    QCOMPARE(Kalvo_Client_isSounding(16), 0);
    Kalvo_Client_CloseSound(-1);
    QVERIFY(NextMessage(m));
    QCOMPARE(m.Code(), 170);
    QCOMPARE(Kalvo_Client_isSounding(17), 0);
}

void TestCMonitorHandle::recordFileFinished_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("listed");
    // The limit lies between these two rows: a file of 2048 bytes is removed and not listed, while
    // one of 2049 is kept and stored.
    QTest::newRow("2048 bytes deleted") << QByteArray("a.avi") << 2048 << false << false;
    QTest::newRow("2049 bytes stored") << QByteArray("b.avi") << 2049 << true << true;
    // With 10 bytes the file is below the size limit and yet must stay: a name that leads out of
    // the folder is neither deleted nor listed.
    QTest::newRow("name leaving the folder") << QByteArray("../c.avi") << 10 << true << false;
}

void TestCMonitorHandle::recordFileFinished()
{
    QFETCH(QByteArray, name);
    QFETCH(int, size);
    QFETCH(bool, kept);
    QFETCH(bool, listed);
    const int32_t d = m_devices[1];
    // Set 100 seconds back, so that the end, 60 seconds later, is in the past as well.
    const int32_t start = int32_t(QDateTime::currentSecsSinceEpoch()) - 100;
    QTemporaryDir records;
    QVERIFY(QDir().mkpath(records.filePath("3")));
    // The file lies in a subfolder named after word 7 of the notification, here 3. For "../c.avi"
    // the cleaned path is one level up, beside that folder.
    const QString file = QDir::cleanPath(records.filePath("3/") + QString::fromLocal8Bit(name));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
    Kalvo_Client_StartPreview(d, 2, 6, 0, 1);
    ClientMessage n;
    n.w[0] = 10;
    // State 1 marks the window and its channel as recording, whatever becomes of the file; the end
    // comes with state 2 further down.
    n.w[4] = 6;
    n.w[5] = 1;
    n.w[6] = 2;
    n.w[7] = 3;
    n.w[10] = d;
    n.w[11] = start;
    n.w[12] = start + 60;
    // The two texts are the file name at offset 56 and the root of the records at 312. The library
    // joins them with the type's subfolder.
    QVERIFY(n.SetText(56, name.constData()));
    QVERIFY(n.SetText(312, records.path().toLocal8Bit().constData()));
    PushNotification(n);
    DrainEvents();
    QVERIFY(Wnd(2)->GetRecording());
    QCOMPARE(CSessionState::GetInstance()->GetChannelFlag(CSessionState::ChannelKey(d, 6)), uint8_t(1));
    QCOMPARE(QFileInfo::exists(file), kept);
    QList<LocalRecordFileInfo> rows;
    CStorageManager::GetInstance()->QueryRecordFiles(d, 6, start, start + 60, rows, 0);
    QCOMPARE(rows.size(), listed ? 1 : 0);
    if (listed) {
        QCOMPARE(QString::fromUtf8(rows[0].FilePath), file);
        // The size is kept in whole units of 1024 bytes, rounded down: 2049 gives 2.
        QCOMPARE(rows[0].FileSize, 2);
        QCOMPARE(int(rows[0].Type), 3);
        QCOMPARE(rows[0].Wnd, 2);
    }
    // State 2: the recording ended. Not one begun by hand: its session tells its end.
    TakeCalls();
    n.w[5] = 2;
    PushNotification(n);
    DrainEvents();
    QVERIFY(!Wnd(2)->GetRecording());
    QCOMPARE(TakeCalls(), QList<QList<qint64>>{});
}

void TestCMonitorHandle::folders()
{
    char buffer[600];
    QVERIFY(Kalvo_Client_SetCapturePath("/tmp/pictures here") == 1);
    QCOMPARE(Kalvo_Client_GetCapturePath(buffer, sizeof buffer), 1);
    QCOMPARE(QByteArray(buffer), QByteArray("/tmp/pictures here"));
    // No room for the whole folder: nothing rather than a cut folder.
    std::memset(buffer, 'z', sizeof buffer);
    // The folder has 18 characters and needs 19 bytes with its end mark, so a buffer of 18 is one
    // too small. All 18 bytes are then zero.
    QCOMPARE(Kalvo_Client_GetCapturePath(buffer, 18), -1);
    QCOMPARE(QByteArray(buffer, 18), QByteArray(18, '\0'));
    QCOMPARE(Kalvo_Client_GetCapturePath(nullptr, 10), -1);
    QCOMPARE(Kalvo_Client_GetCapturePath(buffer, 0), -1);
    QCOMPARE(Kalvo_Client_SetCapturePath(nullptr), -1);
    QCOMPARE(Kalvo_Client_SetCapturePath(QByteArray(512, 'p').constData()), -1);
    // Saved at once.
    QFile ini(CClientContext::GetInstance()->DataFolder() + "/config.ini");
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("/tmp/pictures here"));

    char folder[256] = "/tmp/records";
    // Only the low byte of the second argument decides: 0x101 ends in 01 and sets the folder,
    // 0x100 ends in 00 and reads it.
    QCOMPARE(Kalvo_Client_RecordPath(folder, 0x101), 1);
    std::memset(buffer, 'z', sizeof buffer);
    QCOMPARE(Kalvo_Client_RecordPath(buffer, 0x100), 1);
    QCOMPARE(QByteArray(buffer), QByteArray("/tmp/records"));
    // The limit is 255 characters, or 256 bytes with the end mark. This export reports a refusal
    // as 0, where the capture folder's gives -1.
    QCOMPARE(Kalvo_Client_RecordPath(QByteArray(256, 'r').data(), 1), 0);
    QCOMPARE(Kalvo_Client_RecordPath(QByteArray(255, 'r').data(), 1), 1);
    QCOMPARE(Kalvo_Client_RecordPath(nullptr, 1), 0);
    char empty[1] = {0};
    QCOMPARE(Kalvo_Client_RecordPath(empty, 1), 0);
    QCOMPARE(Kalvo_Client_RecordPath(nullptr, 0), 0);
    // The refused calls before this left the last accepted folder in place.
    QCOMPARE(CClientContext::GetInstance()->RecordPath(), QString(255, 'r'));
}

// Results that callers get without anything reaching a module; the inbox is checked after the
// capture and alarm calls to show it.
void TestCMonitorHandle::fixedResults()
{
    QCOMPARE(Kalvo_Client_SaveCaptureInfo(1), -25);
    QCOMPARE(Kalvo_Client_QueryCaptureInfo(1, 2, 3, 4, 5, 6), -25);
    QCOMPARE(Kalvo_Client_StopAlarmRecord(1, 2, 3, 4, 5), 1);
    QVERIFY(NothingPostedBefore());
    QCOMPARE(Kalvo_Client_StartAlarmRecord(m_devices[0], 2, 7, 100, 200), -25);
    QVERIFY(NothingPostedBefore());
    QCOMPARE(Kalvo_Client_DisplayRegion(300, 1, 2, 3, 4, 5, 6, 1), 0);
    QCOMPARE(Kalvo_Client_CreatePlayWindow(20, Handle(20), 7), 0);
    int32_t width = -1, height = -1;
    QCOMPARE(Kalvo_Client_GetVideoSize(16, &width, &height), 0);
    // The result 0 comes with the output untouched, so a caller cannot take 0 to mean that a size
    // was filled in.
    QCOMPARE(width, -1);
}

// Runs with an event loop but no GUI application, which is enough because the window handles are
// only numbers.
QTEST_GUILESS_MAIN(TestCMonitorHandle)
#include "tst_cmonitorhandle.moc"
