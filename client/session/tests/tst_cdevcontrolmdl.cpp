// The device control module: talk sessions over a recording adapter with the
// player's real microphone capture (a tone without an input device), reboot and
// clock, stepped by hand on the test thread.
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "cdevcontrolmdl.h"
#include "csessionstate.h"
#include "ctalksession.h"
#include "g711.h"
#include "livetestsupport.h"
#include "scriptedsocket.h"
#include "testmodules.h"

namespace {

class TalkSocket : public ScriptedSocket
{
public:
    // The handle StartTalk hands out. Tests rely on 7 being the running talk, so 6 counts as
    // stale; 0 and -25 are the refusals tried in talkStartFails.
    std::atomic<int32_t> talkHandle{7};
    std::atomic<bool> stopResult{true};
    std::atomic<bool> deviceResult{true};
    // Has an effect together with Hold: a stop blocks while this flag is set and the gate is
    // closed. After LetGo the flag may stay set, since an open gate lets later stops pass at once.
    std::atomic<bool> holdStops{false};
    std::atomic<int> starts{0}, stops{0}, reboots{0}, clocks{0};
    // The callback and user value of the latest start, kept so that a test can play the device and
    // deliver voice frames itself. They are atomic because requests run on strands while the test
    // thread reads these.
    std::atomic<TalkAudioCallback> voice{nullptr};
    std::atomic<intptr_t> voiceUser{0};

    int32_t StartTalk(int32_t, int32_t, TalkAudioCallback callback, intptr_t user) override
    {
        ++starts;
        voice = callback;
        voiceUser = user;
        return talkHandle.load();
    }
    bool StopTalk(int32_t, int32_t) override
    {
        // Counted before the wait, so a test can poll the counter to learn that the stop is inside
        // the adapter and still unfinished. Counting after the wait would leave a held stop
        // invisible.
        ++stops;
        if (holdStops)
            WaitForLetGo();
        return stopResult.load();
    }
    bool SendTalkData(int32_t handle, const char* data, int32_t length) override
    {
        QMutexLocker lock(&m_packetLock);
        // Makes a deep copy, because the pointer belongs to the caller and its buffer may be
        // filled again after this returns.
        m_packets.append({handle, QByteArray(data, length)});
        return true;
    }
    bool RebootDevice(int32_t) override
    {
        ++reboots;
        WaitForLetGo();
        return deviceResult.load();
    }
    void WaitForLetGo()
    {
        std::unique_lock lock(m_holdLock);
        // The predicate makes an open gate return at once and guards against spurious wakeups. It
        // also covers a LetGo that came before the wait began, whose notification would otherwise
        // be lost.
        m_holdChanged.wait(lock, [this] { return !m_holding; });
    }
    // Reboots (and talk stops with holdStops) wait until LetGo, as on a device that
    // keeps its answer.
    void Hold()
    {
        std::lock_guard lock(m_holdLock);
        m_holding = true;
    }
    void LetGo()
    {
        {
            std::lock_guard lock(m_holdLock);
            m_holding = false;
        }
        m_holdChanged.notify_all();
    }
    bool SyncDeviceTime(int32_t) override
    {
        ++clocks;
        return deviceResult.load();
    }

    // Returns a snapshot, so the caller can walk it while capture keeps adding packets. The
    // optional handle receives that of the last packet and is left untouched when there is none,
    // which is why callers set it to 0 first.
    QList<QByteArray> Packets(int32_t* handle = nullptr)
    {
        QMutexLocker lock(&m_packetLock);
        QList<QByteArray> out;
        for (const auto& [h, p] : m_packets) {
            out.append(p);
            if (handle)
                *handle = h;
        }
        return out;
    }
    void ClearPackets()
    {
        QMutexLocker lock(&m_packetLock);
        m_packets.clear();
    }

private:
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    // Guarded by m_holdLock. It starts open, so reboots and stops run straight through unless a
    // test calls Hold.
    bool m_holding = false;
    QMutex m_packetLock;
    QList<std::pair<int32_t, QByteArray>> m_packets;
};

// Builds a request from the upper module to the control module, with the device in word 10. The
// static counter gives each message its own id, rising in order of creation: the first is 7001.
// Tests match answers by that id, and one of them depends on the rising order when it sorts.
ModuleMessage Request(int32_t code, int32_t device, int32_t kind = kKindRequest)
{
    static int32_t id = 7000;
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kind;
    m.w[2] = ++id;
    m.w[4] = code == 352 ? 2 : 0;
    m.w[10] = device;
    m.w[ModuleMessage::kSenderWord] = kModuleUpper;
    m.w[ModuleMessage::kTargetWord] = kModuleDevControl;
    return m;
}

// Builds a voice frame of 8 head bytes plus payload. The declared length is separate from the real
// one so that a test can make them disagree. It goes in low byte first: 320 is 0x0140, giving 0x40
// then 0x01.
QByteArray AudioFrame(int payload, int declared)
{
    // The explicit length is needed because the head begins with zero bytes; without it the text
    // would end at the first one and the array would be empty.
    QByteArray frame("\x00\x00\x01\xFA\x0E\x02", 6);
    frame.append(char(declared & 0xff));
    frame.append(char((declared >> 8) & 0xff));
    frame.append(QByteArray(payload, '\xd5'));
    return frame;
}

}  // namespace

class TestCDevControlMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void talkStartsSendsAndStops();
    void talkStartFails_data();
    void talkStartFails();
    void secondStartKeepsTheTalk();
    void stopWithoutTalkLeavesOtherTalks();
    void quietStopAndRefusedStop();
    void longBlocksAreSplit_data();
    void longBlocksAreSplit();
    void deviceVoice_data();
    void deviceVoice();
    void stopWhileBlocksArrive();
    void rebootAndClock_data();
    void rebootAndClock();
    void unknownCodeIsRefused();
    void devicesDoNotWaitForEachOther();
    void talkStartWaitsForAnotherDevicesStop();
    void twoStopsAtOnceEndTheTalkOnce();

private:
    // Returns what one message caused, notices and answers alike, in the order they reached the
    // inbox. Because it waits for the strands first, an empty result means that nothing was sent,
    // unless the wait timed out, which merely prints a warning.
    QList<ModuleMessage> Run(const ModuleMessage& message);
    // Starts a talk on m_dev and returns its session, or null unless exactly one message came back
    // with result 0. Callers check for null themselves, since a failed QVERIFY inside a helper
    // would leave just the helper.
    CTalkSession* StartedSession();

    QTemporaryDir m_home;
    // Each id stands for one situation: two ordinary devices, one without a login handle, one of
    // another vendor and one whose vendor has no adapter installed. They are filled once in
    // initTestCase and must differ from 9999, which the tests use as the unknown device.
    int32_t m_dev = 0, m_dev2 = 0, m_loggedOut = 0, m_onvif = 0, m_noAdapter = 0;
    CInboxModule* m_upper = nullptr;
    CDevControlMdl* m_module = nullptr;
    std::unique_ptr<TalkSocket> m_socket;
};

void TestCDevControlMdl::initTestCase()
{
    // Set before the first device is added, so that the run works in the temporary directory.
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    livetest::StartRecordingEvents();
    m_dev = livetest::AddDevice("door", kVendorOwn, 81);
    m_dev2 = livetest::AddDevice("gate", kVendorOwn, 82);
    m_loggedOut = livetest::AddDevice("shed", kVendorOwn, 0);
    m_onvif = livetest::AddDevice("roof", kVendorOnvif, 83);
    m_noAdapter = livetest::AddDevice("attic", 9, 84);
    QVERIFY(m_dev > 0 && m_dev2 > 0 && m_loggedOut > 0 && m_onvif > 0 && m_noAdapter > 0);
    m_upper = new CInboxModule(nullptr);
}

void TestCDevControlMdl::init()
{
    m_socket = std::make_unique<TalkSocket>();
    // The override keeps a plain pointer to the adapter, so cleanup has to clear it before the
    // adapter is freed. Both vendors share one adapter; a refusal for the other vendor therefore
    // doesn't come from a missing adapter.
    SetSocketInterFaceOverrideForTest(kVendorOwn, m_socket.get());
    SetSocketInterFaceOverrideForTest(kVendorOnvif, m_socket.get());
    CSessionState* state = CSessionState::GetInstance();
    for (int32_t id : {m_dev, m_dev2, m_loggedOut, m_onvif, m_noAdapter})
        state->SetDeviceLinkState(id, CSessionState::kLinkOnline);
    // The inbox outlives the module, so leftovers of the preceding case have to be emptied here or
    // they would be counted as this case's answers.
    ModuleMessage drop;
    while (m_upper->TakeNextMessage(drop)) {
    }
    livetest::ClearEvents();
    m_module = new CDevControlMdl(m_upper);
}

void TestCDevControlMdl::cleanup()
{
    // The module goes first, while the adapter it may still call exists. Then the overrides are
    // cleared, and last the adapter they pointed at is freed.
    delete m_module;
    m_module = nullptr;
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    SetSocketInterFaceOverrideForTest(kVendorOnvif, nullptr);
    m_socket.reset();
}

void TestCDevControlMdl::cleanupTestCase()
{
    delete m_upper;
}

QList<ModuleMessage> TestCDevControlMdl::Run(const ModuleMessage& message)
{
    m_module->PushMessage(message);
    m_module->ProcessOneMessage();
    // Requests and talk notices run on their device's strand.
    if (!m_module->WaitForRequests(10000))
        qWarning("the module's requests did not end");
    QList<ModuleMessage> out;
    ModuleMessage m;
    while (m_upper->TakeNextMessage(m))
        out.append(m);
    return out;
}

CTalkSession* TestCDevControlMdl::StartedSession()
{
    const QList<ModuleMessage> sent = Run(Request(352, m_dev));
    if (sent.size() != 1 || sent[0].w[3] != 0)
        return nullptr;
    return m_module->FindSession(m_dev);
}

void TestCDevControlMdl::talkStartsSendsAndStops()
{
    const ModuleMessage start = Request(352, m_dev);
    QList<ModuleMessage> sent = Run(start);
    QCOMPARE(sent.size(), 1);
    // A start is answered with 0 for success, whereas the stop further down is answered with 1.
    // Each success also records an event: 5 for the start and 6 for the stop.
    QCOMPARE(sent[0].Kind(), int(kKindAnswer));
    QCOMPARE(sent[0].Id(), start.Id());
    QCOMPARE(sent[0].w[3], 0);
    const QList<livetest::Event> started = livetest::TakeEvents(1, 5);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0].v[0], intptr_t(m_dev));

    // The microphone's 640-byte blocks reach the device as 328-byte packets.
    QTRY_VERIFY(m_socket->Packets().size() >= 3);
    int32_t handle = 0;
    const QByteArray packet = m_socket->Packets(&handle).first();
    QCOMPARE(handle, 7);
    // 640 bytes are 320 samples of 16 bits. A-law turns each into one byte, and the 8-byte head
    // brings the packet to 328.
    QCOMPARE(packet.size(), 328);
    QCOMPARE(packet.left(8), QByteArray("\x00\x00\x01\xFA\x0E\x02\x40\x01", 8));

    const ModuleMessage stop = Request(353, m_dev);
    sent = Run(stop);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[3], 1);
    QCOMPARE(m_socket->stops.load(), 1);
    QCOMPARE(livetest::TakeEvents(1, 6).size(), 1);
    QVERIFY(!m_module->FindSession(m_dev)->Talking());
    // The count is taken after the stop has been answered and must stand still for 120 ms, which
    // shows that capture has ended along with the session's state.
    const qsizetype after = m_socket->Packets().size();
    QTest::qWait(120);
    QCOMPARE(m_socket->Packets().size(), after);
}

void TestCDevControlMdl::talkStartFails_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("link");
    QTest::addColumn<int>("talkHandle");
    QTest::addColumn<int>("answer");
    // An unknown device gives -1, while every refusal of a known one gives -3, whether the module
    // or the device refuses. In the first four rows the adapter would grant handle 7, so the
    // refusal must come before or apart from it.
    QTest::newRow("unknown device") << "unknown" << 2 << 7 << -1;
    QTest::newRow("not linked") << "door" << 0 << 7 << -3;
    QTest::newRow("no login handle") << "shed" << 2 << 7 << -3;
    QTest::newRow("other maker") << "roof" << 2 << 7 << -3;
    QTest::newRow("device refuses") << "door" << 2 << 0 << -3;
    QTest::newRow("talk not offered") << "door" << 2 << -25 << -3;
}

void TestCDevControlMdl::talkStartFails()
{
    QFETCH(QString, device);
    QFETCH(int, link);
    QFETCH(int, talkHandle);
    QFETCH(int, answer);
    const int32_t id = device == "door" ? m_dev : device == "shed" ? m_loggedOut : device == "roof" ? m_onvif : 9999;
    CSessionState::GetInstance()->SetDeviceLinkState(id, link);
    m_socket->talkHandle = talkHandle;
    const QList<ModuleMessage> sent = Run(Request(352, id));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[3], answer);
    QVERIFY(livetest::TakeEvents(1, 5).isEmpty());

    // Nothing is left capturing: the next talk starts and frames the microphone.
    m_socket->talkHandle = 9;
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev2, 2);
    QCOMPARE(Run(Request(352, m_dev2)).value(0).w[3], 0);
    QTRY_VERIFY(!m_socket->Packets().isEmpty());
}

void TestCDevControlMdl::secondStartKeepsTheTalk()
{
    QVERIFY(StartedSession());
    const QList<ModuleMessage> sent = Run(Request(352, m_dev));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[3], 0);
    QCOMPARE(m_socket->starts.load(), 1);
    // Two events against one adapter call: the repeated start is reported as a success again, but
    // the device is not asked a second time and handle 7 stays in use.
    QCOMPARE(livetest::TakeEvents(1, 5).size(), 2);
    QCOMPARE(m_module->FindSession(m_dev)->TalkHandle(), 7);
}

void TestCDevControlMdl::stopWithoutTalkLeavesOtherTalks()
{
    QVERIFY(StartedSession());
    livetest::ClearEvents();
    const QList<ModuleMessage> sent = Run(Request(353, m_dev2));
    QCOMPARE(sent.size(), 1);
    // Result 0 without an event means that nothing was stopped. The adapter must not be called
    // either.
    QCOMPARE(sent[0].w[3], 0);
    QVERIFY(livetest::TakeEvents(1, 6).isEmpty());
    QCOMPARE(m_socket->stops.load(), 0);
    // The talking device still captures.
    m_socket->ClearPackets();
    QTRY_VERIFY(!m_socket->Packets().isEmpty());
}

void TestCDevControlMdl::quietStopAndRefusedStop()
{
    QVERIFY(StartedSession());
    livetest::ClearEvents();
    // Code 354 ends the talk on the device just as 353 does, but sends neither an answer nor an
    // event.
    QVERIFY(Run(Request(354, m_dev, kKindNotify)).isEmpty());
    QVERIFY(livetest::TakeEvents(1, 6).isEmpty());
    QCOMPARE(m_socket->stops.load(), 1);
    QVERIFY(!m_module->FindSession(m_dev)->Talking());

    // A device that no longer takes the stop (its link is gone) still ends the local talk.
    QVERIFY(StartedSession());
    m_socket->stopResult = false;
    const QList<ModuleMessage> sent = Run(Request(353, m_dev));
    QCOMPARE(sent.value(0).w[3], 0);
    QVERIFY(livetest::TakeEvents(1, 6).isEmpty());
    QVERIFY(!m_module->FindSession(m_dev)->Talking());
    QCOMPARE(Run(Request(352, m_dev)).value(0).w[3], 0);
    // Three starts: one for each StartedSession call and one just above. The third reaching the
    // adapter shows that the refused stop did not leave the session thinking it still talks.
    QCOMPARE(m_socket->starts.load(), 3);
}

void TestCDevControlMdl::longBlocksAreSplit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("payloads");
    QTest::newRow("one block") << 640 << QList<int>{320};
    QTest::newRow("odd byte") << 641 << QList<int>{320};
    // A packet carries at most 4088 payload bytes, 4096 with its head. 8176 input bytes make
    // exactly 4088 samples, and two more bytes push one sample into a second packet. 20000 bytes
    // make 10000 samples: 4088, 4088 and 1824. A trailing odd byte is dropped, as 641 gives 320.
    QTest::newRow("largest single packet") << 8176 << QList<int>{4088};
    QTest::newRow("one sample over") << 8178 << QList<int>{4088, 1};
    QTest::newRow("long") << 20000 << QList<int>{4088, 4088, 1824};
}

void TestCDevControlMdl::longBlocksAreSplit()
{
    QFETCH(int, length);
    QFETCH(QList<int>, payloads);
    CTalkSession* session = StartedSession();
    QVERIFY(session);
    // Full-scale samples: an A-law byte that the capture's tone never gives a whole packet of.
    QByteArray block;
    for (int i = 0; i + 1 < length; i += 2)
        block.append("\xff\x7f", 2);
    if (length % 2)
        block.append('\x01');
    session->OnMicrophone(block.constData(), uint32_t(block.size()));
    uint8_t full = 0;
    // Encodes a single full-scale sample to learn the byte that the test's own packets must
    // consist of, so the expected value isn't written down here.
    EncodeALaw(reinterpret_cast<const uint8_t*>("\xff\x7f"), &full, 2, nullptr);

    QList<int> seen;
    for (const QByteArray& p : m_socket->Packets()) {
        QVERIFY(p.size() <= CTalkSession::kSendBufferSize);
        const QByteArray payload = p.mid(8);
        // The real capture runs meanwhile and its packets land in the same list. Packets that
        // aren't made up of the marker byte alone are skipped, leaving those of the block sent
        // above.
        if (payload.count(payload.at(0)) != payload.size() || payload.size() < 1 || uint8_t(payload.at(0)) != full)
            continue;
        QCOMPARE(p.left(6), QByteArray("\x00\x00\x01\xFA\x0E\x02", 6));
        QCOMPARE(int(uint8_t(p[6]) | uint8_t(p[7]) << 8), payload.size());
        seen.append(payload.size());
    }
    // The order counts too: the pieces must leave in the order of the samples, with the short one
    // last.
    QCOMPARE(seen, payloads);
}

void TestCDevControlMdl::deviceVoice_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("staleHandle");
    QTest::addColumn<bool>("played");
    QTest::newRow("audio frame") << AudioFrame(320, 320) << false << true;
    QTest::newRow("stale talk handle") << AudioFrame(320, 320) << true << false;
    QTest::newRow("truncated") << AudioFrame(100, 320) << false << false;
    // Here the declared and real lengths agree at 65535, so it is the size itself that gets the
    // frame dropped, not a mismatch as in the truncated row.
    QTest::newRow("oversized") << AudioFrame(0xFFFF, 0xFFFF) << false << false;
    QTest::newRow("shorter than a head") << QByteArray("\x00\x00\x01", 3) << false << false;
    QTest::newRow("no payload") << AudioFrame(0, 0) << false << false;
    // The size is that of a valid 320-byte frame, so the head bytes are what must give it away.
    QTest::newRow("not audio") << QByteArray(328, '\x11') << false << false;
}

void TestCDevControlMdl::deviceVoice()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, staleHandle);
    QFETCH(bool, played);
    QVERIFY(StartedSession());
    // The counters are static and run on across sessions and cases, so the differences are
    // compared. Each delivered frame must raise exactly one of the two.
    const int64_t before = CTalkSession::s_voicePlayed.load();
    const int64_t droppedBefore = CTalkSession::s_voiceDropped.load();
    m_socket->voice.load()(staleHandle ? 6 : 7, frame.data(), int32_t(frame.size()), 0,
                           reinterpret_cast<void*>(m_socket->voiceUser.load()));
    QCOMPARE(CTalkSession::s_voicePlayed.load() - before, played ? 1 : 0);
    QCOMPARE(CTalkSession::s_voiceDropped.load() - droppedBefore, played ? 0 : 1);
}

// Blocks from the microphone and the device keep arriving while the talk is stopped
// and started again: each sees a running talk or none (the race detector's case).
void TestCDevControlMdl::stopWhileBlocksArrive()
{
    CTalkSession* session = StartedSession();
    QVERIFY(session);
    // The callback and user value are read once and used across all restarts, so they must stay
    // valid while the talk behind them ends and begins again.
    const auto user = reinterpret_cast<void*>(m_socket->voiceUser.load());
    const auto voice = m_socket->voice.load();
    std::atomic<bool> running{true};
    QThread* feeder = QThread::create([&] {
        QByteArray block(640, '\x10');
        QByteArray frame = AudioFrame(320, 320);
        while (running.load()) {
            session->OnMicrophone(block.constData(), uint32_t(block.size()));
            voice(7, frame.data(), int32_t(frame.size()), 0, user);
        }
    });
    feeder->start();
    // Each round stops and then starts, so the loop ends with a running talk and the feeder meets
    // both states many times.
    for (int i = 0; i < 20; ++i) {
        Run(Request(353, m_dev));
        Run(Request(352, m_dev));
    }
    // The last start keeps talking: its blocks arrive however the threads were scheduled.
    QTRY_VERIFY(!m_socket->Packets().isEmpty());
    running = false;
    feeder->wait();
    delete feeder;
    int32_t handle = 0;
    for (const QByteArray& p : m_socket->Packets(&handle))
        QCOMPARE(p.size(), 328);
    QCOMPARE(handle, 7);
}

void TestCDevControlMdl::rebootAndClock_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("deviceResult");
    QTest::addColumn<int>("result");
    for (const int code : {355, 356}) {
        const QByteArray name = code == 355 ? "reboot " : "clock ";
        QTest::newRow(name + "done") << code << "door" << true << 1;
        QTest::newRow(name + "device refuses") << code << "door" << false << 0;
        // In the last three rows of each code the adapter would report success, so the 0 must come
        // from the module, which has to refuse without calling the adapter.
        QTest::newRow(name + "logged out") << code << "shed" << true << 0;
        QTest::newRow(name + "unknown device") << code << "unknown" << true << 0;
        QTest::newRow(name + "no adapter") << code << "attic" << true << 0;
    }
}

void TestCDevControlMdl::rebootAndClock()
{
    QFETCH(int, code);
    QFETCH(QString, device);
    QFETCH(bool, deviceResult);
    QFETCH(int, result);
    const int32_t id = device == "door" ? m_dev : device == "shed" ? m_loggedOut : device == "attic" ? m_noAdapter : 9999;
    m_socket->deviceResult = deviceResult;
    const ModuleMessage request = Request(code, id);
    const QList<ModuleMessage> sent = Run(request);
    // The upper module first gets a notice for the device, 22 for a reboot or 23 for the clock,
    // and then the answer to its request. Both carry the same result, also on failure.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].Code(), code == 355 ? 22 : 23);
    QCOMPARE(sent[0].Kind(), int(kKindNotify));
    QCOMPARE(sent[0].Target(), int(kModuleUpper));
    QCOMPARE(sent[0].w[10], id);
    QCOMPARE(sent[0].w[3], result);
    QCOMPARE(sent[1].Kind(), int(kKindAnswer));
    QCOMPARE(sent[1].Id(), request.Id());
    QCOMPARE(sent[1].w[3], result);
    // A refusing device has still been asked once; the logged-out, unknown and adapterless ones
    // must not be.
    QCOMPARE((code == 355 ? m_socket->reboots : m_socket->clocks).load(), device == "door" ? 1 : 0);
}

void TestCDevControlMdl::unknownCodeIsRefused()
{
    const QList<ModuleMessage> sent = Run(Request(357, m_dev));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].w[3], -1);
}

// A device whose reboot hangs holds up its own later requests, never a talk or
// another device's clock; its requests then run and are answered in their order.
void TestCDevControlMdl::devicesDoNotWaitForEachOther()
{
    m_socket->Hold();
    const ModuleMessage reboot = Request(355, m_dev);
    const ModuleMessage clock = Request(356, m_dev);
    m_module->PushMessage(reboot);
    m_module->PushMessage(clock);
    // Waits until the reboot is held inside the adapter. The messages pushed next then surely
    // arrive while the first device is busy.
    QTRY_COMPARE(m_socket->reboots.load(), 1);
    const ModuleMessage talk = Request(352, m_dev2);
    const ModuleMessage otherClock = Request(356, m_dev2);
    m_module->PushMessage(talk);
    m_module->PushMessage(otherClock);
    QList<int32_t> answered;
    // Adds to the answers gathered so far and returns their total, because QTRY_COMPARE calls it
    // repeatedly and the two answers may arrive in different polls. Notices are taken out and
    // ignored.
    auto drain = [&] {
        ModuleMessage m;
        while (m_upper->TakeNextMessage(m)) {
            if (m.Kind() == kKindAnswer)
                answered.append(m.Id());
        }
        return int(answered.size());
    };
    QTRY_COMPARE(drain(), 2);
    // The talk runs on the microphone's strand, beside the other device's own.
    std::sort(answered.begin(), answered.end());
    QCOMPARE(answered, (QList<int32_t>{talk.Id(), otherClock.Id()}));
    QCOMPARE(m_socket->clocks.load(), 1);  // the other device's, not the held one's

    m_socket->LetGo();
    QVERIFY(m_module->WaitForRequests(10000));
    answered.clear();
    drain();
    // Compared unsorted this time, since both requests belong to one device and must finish in the
    // order they were pushed.
    QCOMPARE(answered, (QList<int32_t>{reboot.Id(), clock.Id()}));
    QVERIFY(m_module->FindSession(m_dev2)->Talking());
}

// The capture and the sound port are one per process: a talk start beside another
// device's stop in progress waits for it and then starts, never fails at once.
void TestCDevControlMdl::talkStartWaitsForAnotherDevicesStop()
{
    QVERIFY(StartedSession());
    m_socket->holdStops = true;
    m_socket->Hold();
    const ModuleMessage stop = Request(353, m_dev);
    m_module->PushMessage(stop);
    // Makes sure that the stop has reached the adapter and is held there before the other device
    // asks to start.
    QTRY_COMPARE(m_socket->stops.load(), 1);
    const ModuleMessage start = Request(352, m_dev2);
    m_module->PushMessage(start);
    m_socket->LetGo();
    QVERIFY(m_module->WaitForRequests(10000));
    QList<std::pair<int32_t, int32_t>> answered;
    ModuleMessage m;
    while (m_upper->TakeNextMessage(m)) {
        if (m.Kind() == kKindAnswer)
            answered.append({m.Id(), m.w[3]});
    }
    // The stop's answer must come first, with 1, and the start's second, with 0. The reverse order
    // would mean that the start did not wait.
    QCOMPARE(answered, (QList<std::pair<int32_t, int32_t>>{{stop.Id(), 1}, {start.Id(), 0}}));
    QVERIFY(m_module->FindSession(m_dev2)->Talking());
    QVERIFY(!m_module->FindSession(m_dev)->Talking());
}

// The library's end stops talks beside a stop that may still run on the strand:
// only one of them ends capture, device talk and port.
void TestCDevControlMdl::twoStopsAtOnceEndTheTalkOnce()
{
    CTalkSession* session = StartedSession();
    QVERIFY(session);
    m_socket->holdStops = true;
    m_socket->Hold();
    std::atomic<int> ended{0};
    std::thread first([&] { session->Stop(); ++ended; });
    QTRY_COMPARE(m_socket->stops.load(), 1);
    std::thread second([&] { session->Stop(); ++ended; });
    // Ends when the second caller has returned although the first is still held, or when it too
    // has reached the adapter. Both outcomes are settled before the gate opens, and the count of 1
    // below accepts just the former.
    QTRY_VERIFY(ended.load() >= 1 || m_socket->stops.load() > 1);
    m_socket->LetGo();
    first.join();
    second.join();
    QCOMPARE(m_socket->stops.load(), 1);
    QVERIFY(!session->Talking());
}

// Runs the slots under a core application without a GUI; init and cleanup surround each data row
// as well as each plain test.
QTEST_GUILESS_MAIN(TestCDevControlMdl)
#include "tst_cdevcontrolmdl.moc"
