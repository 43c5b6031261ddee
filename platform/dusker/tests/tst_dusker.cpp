// The device library against an in-process simulator, on loopback ports chosen at run time.
#include "cdevsim.h"
#include "dusker.h"
#include "g711.h"
#include "testnetwork.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <cmath>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// One OnData call. The QByteArray is built from pointer and length, which copies the bytes, so a
// test can read them after the callback has returned.
struct SFrame {
    Dusker_Handle stream;
    QByteArray data;
};

struct SVoice {
    Dusker_Handle talk;
    int32_t kind;
    QByteArray data;
};

// What the callbacks saw; filled on the library's threads.
struct SSeen {
    // Guards the lists below. The two atomics can be read and set without it.
    QMutex lock;
    QList<SFrame> frames;
    QList<Dusker_Handle> disconnects;
    QList<Dusker_Handle> subDisconnects;
    QList<QByteArray> alarms;
    QList<Dusker_Handle> alarmLogins;
    QList<SVoice> voices;
    // Handle of a stream or talk whose stop call has returned. Successful handles are above 0, so
    // the value 0 matches none.
    std::atomic<Dusker_Handle> stopped{0};
    // Set by OnData and OnVoice when a callback arrives for the stopped handle. It stays set until
    // Clear, so a test can check it once at the end.
    std::atomic<bool> lateFrame{false};

    // Run by init() before each test and data row, so counts and list positions start from zero
    // there.
    void Clear()
    {
        QMutexLocker g(&lock);
        frames.clear();
        voices.clear();
        disconnects.clear();
        subDisconnects.clear();
        alarms.clear();
        alarmLogins.clear();
        stopped = 0;
        lateFrame = false;
    }
    // Counts under the lock because the library's threads may append meanwhile. Frames of several
    // streams share one list, hence the filter by handle.
    int FrameCount(Dusker_Handle stream)
    {
        QMutexLocker g(&lock);
        return static_cast<int>(std::count_if(frames.cbegin(), frames.cend(),
                                              [&](const SFrame& f) { return f.stream == stream; }));
    }
    // Returns a copy taken under the lock, so the caller can walk it while callbacks go on
    // appending. Passing a member such as g_seen.frames only binds a reference; the list is read
    // after the lock is held.
    template <typename T>
    T Get(const T& list)
    {
        QMutexLocker g(&lock);
        return list;
    }
};

// The user pointer handed over with each callback registration, which is how the free functions
// below find their lists.
SSeen g_seen;

void OnDisconnect(Dusker_Handle login, char*, int32_t, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->disconnects.append(login);
}

void OnSubDisconnect(Dusker_Handle, Dusker_Handle stream, int32_t, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->subDisconnects.append(stream);
}

bool OnMessage(Dusker_Handle login, char* buffer, int32_t length, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    QMutexLocker g(&seen->lock);
    seen->alarms.append(QByteArray(buffer, length));
    // Appended under the same lock as the alarm itself, so equal positions in alarms and
    // alarmLogins belong to the same call.
    seen->alarmLogins.append(login);
    return true;
}

void OnData(Dusker_Handle stream, int32_t, unsigned char* data, int32_t length, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    // Tests set stopped only after the stop call has returned, so a match here means the library
    // called back later than it may.
    if (seen->stopped == stream)
        seen->lateFrame = true;
    QMutexLocker g(&seen->lock);
    seen->frames.append({stream, QByteArray(reinterpret_cast<const char*>(data), length)});
}

void OnVoice(Dusker_Handle talk, char* data, int32_t length, int32_t kind, void* user)
{
    auto* seen = static_cast<SSeen*>(user);
    if (seen->stopped == talk)
        seen->lateFrame = true;
    QMutexLocker g(&seen->lock);
    seen->voices.append({talk, kind, QByteArray(data, length)});
}

// One talk packet of a 1 kHz tone as the library frames a 640-byte microphone block.
QByteArray TalkPacket()
{
    // 320 samples of 16 bits make the 640 bytes. At 8000 samples a second a 1 kHz tone repeats
    // after 8 samples, so the block holds 40 whole periods and successive packets join without a
    // jump.
    int16_t samples[320];
    for (int i = 0; i < 320; ++i)
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000 * i / 8000));
    // The length is given because the header begins with zero bytes; read as a C string it would
    // come out empty.
    QByteArray packet("\x00\x00\x01\xFA\x0E\x02\x40\x01", 8);
    packet.resize(8 + 320);
    // A-law turns each 16-bit sample into one byte: 640 bytes go in and 320 come out, filling
    // exactly the space behind the 8-byte header.
    EncodeALaw(reinterpret_cast<const uint8_t*>(samples), reinterpret_cast<uint8_t*>(packet.data() + 8), 640, nullptr);
    return packet;
}

// A "KEY name=value ..." value from the simulator's state lines.
QString StateValue(const QStringList& lines, const QString& prefix, const QString& key)
{
    // Takes the first line that has both the prefix and the key. With prefix "TOUR 1" and key
    // "running", a line "TOUR 1 running=1" gives "1". The blank added to the prefix keeps "TOUR 1"
    // from matching "TOUR 10".
    for (const QString& line : lines) {
        if (!line.startsWith(prefix + ' '))
            continue;
        // The key must stand at the start of the line or after a blank, so a longer key that
        // merely ends in the same letters does not match. The value runs to the next blank and may
        // be empty.
        const QRegularExpressionMatch m = QRegularExpression("(?:^| )" + key + "=(\\S*)").match(line);
        if (m.hasMatch())
            return m.captured(1);
    }
    return QString();
}

// Reads four bytes, lowest first, and does not check the length: the array must hold at least
// offset + 4 bytes. The bytes 00 00 01 FC give 0xFC010000.
uint32_t Le32(const QByteArray& b, int offset)
{
    uint32_t v = 0;
    // The cast to uint8_t comes before widening because char may be signed; 0xFC would otherwise
    // extend its sign into the higher bytes.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(b[offset + i])) << (8 * i);
    return v;
}

// Width and height of the first picture decoded from one key frame, or 0x0.
QSize DecodeKeyFrame(const QByteArray& h264)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A default QSize is -1 by -1. Any step that fails below leaves it so, and it cannot equal the
    // size of a real picture.
    QSize size;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        // The packet only borrows the caller's bytes. The const is cast away because AVPacket has
        // a plain pointer; the decoder reads its input and does not write to it.
        packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(h264.constData()));
        packet->size = static_cast<int>(h264.size());
        if (avcodec_send_packet(ctx, packet) == 0) {
            // A null packet tells the decoder that the stream has ended. Without it the decoder
            // may hold the only picture back, waiting for later ones to settle the output order.
            avcodec_send_packet(ctx, nullptr);
            if (avcodec_receive_frame(ctx, frame) == 0)
                size = QSize(frame->width, frame->height);
        }
    }
    av_frame_free(&frame);
    // The bytes belong to h264, so the packet lets go of them before it is freed.
    packet->data = nullptr;
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return size;
}

}  // namespace

// Qt Test runs the slots in their declared order, with init and cleanup around each test and each
// data row. The tests share one simulator and one library, so what a test changes has to be put
// back by itself or by cleanup.
class TstDusker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginErrors_data();
    void loginErrors();
    void lockedAfterRepeatedWrongPasswords();
    void liveStreamDeliversDecodableKeyFrames_data();
    void liveStreamDeliversDecodableKeyFrames();
    void noCallbackAfterStop();
    void lateCallbackStartsWithTheKeyFrame();
    void stalledStreamResumesWithKeyFrame();
    void disconnectCallbackWhenLinkDrops();
    void frozenLinkIsFoundWithinItsBound();
    void injectedAlarmReachesMessageCallback();
    void clockAndReboot();
    void lanSearchFindsFleet();
    void addressChangeWithoutLogin();
    void malformedAnswersGiveProtocolError_data();
    void malformedAnswersGiveProtocolError();
    void malformedFramesAreSurvived();
    void malformedSearchAnswersAreIgnored();
    void lastErrorIsPerThread();

    void ptzMovesAndKeepsPresets();
    void ptzRefusals_data();
    void ptzRefusals();
    void talkPacketsAndVoice();
    void talkRefusals_data();
    void talkRefusals();
    void malformedVoiceIsSurvived();
    void cleanupEndsEveryWaitOnASilentDevice();
    void cleanupEndsAConnectThatGetsNoHandshake();

private:
    // Logs in to device 0 as admin and notes the handle for cleanup. It makes no check itself, so
    // callers have to verify that the result is above 0.
    Dusker_Handle LoginRecorder(Dusker_DeviceInfo* info = nullptr);
    // Sends the line through the simulator's TCP control port instead of calling it in the
    // process, and returns the lines of the answer with the closing OK or ERR.
    QStringList ControlOverTcp(const QString& line);
    // A failed QCOMPARE returns only from this helper: the test is marked as failed, but the lines
    // after the call still run.
    void Control(const QString& line) { QCOMPARE(m_sim.Control(line).value(0), QStringLiteral("OK")); }

    QTemporaryDir m_home;
    CDevSim m_sim;
    // Handles that cleanup() still has to log out. A test that ends a login by itself must take
    // the handle out of this list.
    QList<Dusker_Handle> m_logins;
};

void TstDusker::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points at the temporary directory that gets config.ini below. Both are in place before
    // Dusker_Init.
    qputenv("TORVIK_HOME", m_home.path().toUtf8());

    CSimFleet fleet;
    // Port 0 leaves the choice of a free port to run time. The number is known only after Start,
    // which is why config.ini is written later than that.
    fleet.searchPort = 0;
    SSimDeviceConfig recorder;
    recorder.id = "rec";
    recorder.users = {{"admin", "good"}, {"guest", "guest"}};
    // Four analog channels make 0 to 3 valid, so channel 4 in the PTZ refusals is the first one
    // the device lacks.
    recorder.analog = 4;
    recorder.alarmIn = 2;
    recorder.alarmOut = 1;
    recorder.serial = "rec-serial";
    recorder.mac = "00:12:31:00:00:01";
    recorder.deviceType = 7;
    // lockedAfterRepeatedWrongPasswords fails exactly this many times before it expects the lock.
    // The two rows of loginErrors with a wrong password stay below it.
    recorder.lockAfter = 3;
    // Copied once the recorder is filled in, so the camera keeps its users, alarm counts, device
    // type and lock limit, and only the fields set below differ.
    SSimDeviceConfig camera = recorder;
    camera.id = "cam";
    camera.analog = 1;
    camera.serial = "cam-serial";
    camera.ipv6Address = "fd00:12::2";
    camera.ipv6Prefix = "64";
    camera.ipv6Gateway = "fd00:12::1";
    camera.mac = "00:12:31:00:00:02";
    // The order fixes the indexes used with DeviceAddress and DevicePort: 0 is the recorder, 1 the
    // camera.
    fleet.devices = {recorder, camera};
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QFile config(m_home.filePath("config.ini"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Sends the LAN search to the simulator's own port on loopback instead of the real network.
    config.write(QStringLiteral("[Dusker]\nSearchTargets=127.0.0.1:%1\n").arg(m_sim.SearchPort()).toUtf8());
    config.close();

    // The two callbacks set after this have to be set again after each new Dusker_Init; the tests
    // that call Dusker_Cleanup themselves repeat all three calls.
    QVERIFY(Dusker_Init(OnDisconnect, &g_seen));
    Dusker_SetSubDisconnectCallBack(OnSubDisconnect, &g_seen);
    Dusker_SetDVRMessCallBack(OnMessage, &g_seen);
}

void TstDusker::cleanupTestCase()
{
    // The library goes first, so its links are closed while the simulator is still there to
    // answer.
    QVERIFY(Dusker_Cleanup());
    m_sim.Stop();
}

void TstDusker::init()
{
    // Two seconds and one try. Some tests set other times and rely on this call to bring the usual
    // ones back for the next test.
    Dusker_SetConnectTime(2000, 1);
    g_seen.Clear();
}

void TstDusker::cleanup()
{
    // Runs after failed tests too, so a handle noted right after its login is given back even if a
    // later check ended the test.
    for (Dusker_Handle login : m_logins)
        Dusker_Logout(login);
    m_logins.clear();
    // The restarts lift user locks and end a freeze. Refusal and unreachability are switched off
    // on their own below.
    m_sim.Control("RESTART rec");
    m_sim.Control("RESTART cam");
    m_sim.Control("REFUSE rec off");
    m_sim.Control("UNREACHABLE rec off");
}

Dusker_Handle TstDusker::LoginRecorder(Dusker_DeviceInfo* info)
{
    Dusker_DeviceInfo local{};
    int32_t error = 1;
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    const Dusker_Handle login = Dusker_Login(address.constData(), m_sim.DevicePort(0), "admin", "good",
                                             info ? info : &local, &error, 0);
    // Only a handle above 0 is a login; noting a failed result would make cleanup log out
    // something that does not exist.
    if (login > 0)
        m_logins.append(login);
    return login;
}

QStringList TstDusker::ControlOverTcp(const QString& line)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", m_sim.ControlPort());
    // An ERR line in place of an answer makes the caller's comparison with OK fail with a readable
    // reason.
    if (!socket.waitForConnected(2000))
        return {"ERR no connection"};
    socket.write(line.toUtf8() + '\n');
    QStringList answer;
    // Each wait lasts at most two seconds. If nothing comes, the lines read so far are returned,
    // and value(0) of an empty list is an empty string, which is not OK.
    while (socket.waitForReadyRead(2000)) {
        // One wake-up may bring several lines or part of one. Whole lines are taken here, and a
        // partial one stays buffered for the next round.
        while (socket.canReadLine()) {
            answer << QString::fromUtf8(socket.readLine()).trimmed();
            if (answer.last() == "OK" || answer.last().startsWith("ERR"))
                return answer;
        }
    }
    return answer;
}

void TstDusker::loginErrors_data()
{
    // A control line for the simulator, sent before the login; empty means the device behaves
    // normally.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("kind");
    // Expected error code, where 0 stands for a login that succeeds.
    QTest::addColumn<int>("expected");

    QTest::newRow("success") << "" << "admin" << "good" << 0 << 0;
    QTest::newRow("second user") << "" << "guest" << "guest" << 0 << 0;
    QTest::newRow("wrong password") << "" << "admin" << "bad" << 0 << int(DUSKER_ERR_PASSWORD);
    QTest::newRow("empty password") << "" << "admin" << "" << 0 << int(DUSKER_ERR_PASSWORD);
    QTest::newRow("unknown user") << "" << "nobody" << "good" << 0 << int(DUSKER_ERR_NO_USER);
    QTest::newRow("connection refused") << "REFUSE rec on" << "admin" << "good" << 0 << int(DUSKER_ERR_NO_DEVICE);
    QTest::newRow("no answer") << "SILENT rec on" << "admin" << "good" << 0 << int(DUSKER_ERR_TIMEOUT);
    QTest::newRow("user name too long") << "" << QString(64, 'u') << "good" << 0 << int(DUSKER_ERR_PARAM);
    QTest::newRow("cloud login") << "" << "admin" << "good" << 2 << int(DUSKER_ERR_NOT_SUPPORTED);
}

void TstDusker::loginErrors()
{
    QFETCH(QString, setup);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, kind);
    QFETCH(int, expected);
    if (!setup.isEmpty())
        Control(setup);
    // Short waits, so the row in which the device gives no answer ends in well under a second or
    // so instead of the usual two seconds and more.
    Dusker_SetConnectTime(300, 2);

    Dusker_DeviceInfo info{};
    // A value no row expects, so the comparison also proves that Dusker_Login wrote the code,
    // including the 0 on success.
    int32_t error = 12345;
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    const Dusker_Handle login = Dusker_Login(address.constData(), m_sim.DevicePort(0), user.toUtf8().constData(),
                                             password.toUtf8().constData(), &info, &error, kind);
    // Noted before the checks, because a failing QCOMPARE leaves the function at once.
    if (login > 0)
        m_logins.append(login);
    QCOMPARE(error, expected);
    if (expected == 0) {
        QVERIFY(login > 0);
        QCOMPARE(info.analogChannels, 4);
        QCOMPARE(info.alarmInputs, 2);
        QCOMPARE(info.alarmOutputs, 1);
        QCOMPARE(info.deviceType, 7);
        QCOMPARE(QByteArray(info.serialNumber), QByteArray("rec-serial"));
    } else {
        QCOMPARE(login, 0);
        // The code must be the same by both routes, the out parameter and the thread's last error.
        QCOMPARE(Dusker_GetLastError(), expected);
    }
    // What the device received never shows a password.
    QVERIFY(!m_sim.Control("SENT rec").join('\n').contains("good"));
}

void TstDusker::lockedAfterRepeatedWrongPasswords()
{
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    const quint16 port = m_sim.DevicePort(0);
    Dusker_DeviceInfo info{};
    int32_t error = 0;
    // Three failures, equal to the recorder's lockAfter. Each still reports a wrong password; the
    // lock shows from the next attempt on.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(Dusker_Login(address.constData(), port, "admin", "bad", &info, &error, 0), 0);
        QCOMPARE(error, int32_t(DUSKER_ERR_PASSWORD));
    }
    // Locked now, even with the right password; other users are not.
    QCOMPARE(Dusker_Login(address.constData(), port, "admin", "good", &info, &error, 0), 0);
    QCOMPARE(error, int32_t(DUSKER_ERR_USER_LOCKED));
    // A different user from the same address gets in, so the lock belongs to the user and not to
    // the device or the caller.
    const Dusker_Handle guest = Dusker_Login(address.constData(), port, "guest", "guest", &info, &error, 0);
    QVERIFY(guest > 0);
    m_logins.append(guest);
    // A restart of the device lifts the lock.
    Control("RESTART rec");
    QVERIFY(LoginRecorder() > 0);
}

void TstDusker::liveStreamDeliversDecodableKeyFrames_data()
{
    QTest::addColumn<int>("streamType");
    QTest::addColumn<QSize>("size");
    QTest::newRow("main") << 0 << QSize(352, 288);
    QTest::newRow("sub") << 1 << QSize(176, 144);
}

void TstDusker::liveStreamDeliversDecodableKeyFrames()
{
    QFETCH(int, streamType);
    QFETCH(QSize, size);
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    // The first field is the channel and the second the stream type, the same pair that
    // Dusker_MakeKeyFrame takes after the login.
    const Dusker_ClientInfo request{2, streamType, 0, 0, nullptr};
    const Dusker_Handle stream = Dusker_RealPlay(login, &request);
    QVERIFY(stream > 0);
    QVERIFY(Dusker_SetRealDataCallBack(stream, OnData, &g_seen));
    // Polls until three frames have come, so a fast machine does not wait the full five seconds
    // and a slow one has time.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(stream) >= 3, 5000);
    QVERIFY(Dusker_StopRealPlay(stream, nullptr));

    const QList<SFrame> frames = g_seen.Get(g_seen.frames);
    // The first frame is a key frame: 16-byte header, then the H.264 data it counts.
    const QByteArray key = frames.first().data;
    // Makes sure the 16 header bytes read below exist.
    QVERIFY(key.size() > 16);
    QCOMPARE(Le32(key, 0), 0xFC010000u);
    // One word packs four bytes: 2 lowest, then 25, then width / 8, then height / 8. For 352x288
    // these are 2, 25, 44 and 36, giving 0x242C1902.
    const uint32_t format = Le32(key, 4);
    QCOMPARE(format & 0xff, 2u);
    QCOMPARE(int((format >> 8) & 0xff), 25);
    QCOMPARE(int((format >> 16) & 0xff) * 8, size.width());
    QCOMPARE(int(format >> 24) * 8, size.height());
    QCOMPARE(Le32(key, 12), uint32_t(key.size() - 16));
    // Packed local time: seconds in bits 0 to 5, minutes from 6, hours from 12, day from 17, month
    // from 22 and years since 2000 from 26. For example, 2030-01-02 03:04:05 is 0x78443105.
    const uint32_t stamp = Le32(key, 8);
    const QDateTime sent(QDate(int(stamp >> 26) + 2000, int((stamp >> 22) & 15), int((stamp >> 17) & 31)),
                         QTime(int((stamp >> 12) & 31), int((stamp >> 6) & 63), int(stamp & 63)));
    // Allows a few seconds between stamping and this check, in either direction.
    QVERIFY(qAbs(sent.secsTo(QDateTime::currentDateTime())) <= 5);
    // The header's size was compared above; decoding the data behind it shows that the picture
    // itself has that size too.
    QCOMPARE(DecodeKeyFrame(key.mid(16)), size);
    // The next ones are plain video frames with an 8-byte header.
    QCOMPARE(Le32(frames[1].data, 0), 0xFD010000u);
    // The length word counts the data without the 8 bytes of the header.
    QCOMPARE(Le32(frames[1].data, 4), uint32_t(frames[1].data.size() - 8));
}

void TstDusker::noCallbackAfterStop()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    // Two channels on one login, so both streams share a link and differ only in their handles.
    const Dusker_ClientInfo first{0, 1, 0, 0, nullptr};
    const Dusker_ClientInfo second{1, 1, 0, 0, nullptr};
    const Dusker_Handle stopped = Dusker_RealPlay(login, &first);
    const Dusker_Handle clock = Dusker_RealPlay(login, &second);
    QVERIFY(stopped > 0 && clock > 0 && stopped != clock);
    Dusker_SetRealDataCallBack(stopped, OnData, &g_seen);
    Dusker_SetRealDataCallBack(clock, OnData, &g_seen);
    // The stream must really be delivering before it is stopped; otherwise its silence afterwards
    // would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(stopped) >= 2, 5000);

    QVERIFY(Dusker_StopRealPlay(stopped, nullptr));
    // Set after the stop call has returned: a callback during the call is allowed, one after it is
    // not.
    g_seen.stopped = stopped;
    // Taken after the stop, so the five further frames awaited below all come later than it.
    const int clockFrames = g_seen.FrameCount(clock);
    // The other stream keeps time: several of its frames later, nothing of the stopped one came.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(clock) >= clockFrames + 5, 5000);
    QVERIFY(!g_seen.lateFrame);
    // The first stop released the handle, so a second one must fail as a bad handle and not
    // succeed quietly.
    QVERIFY(!Dusker_StopRealPlay(stopped, nullptr));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    QVERIFY(Dusker_StopRealPlay(clock, nullptr));
    // The device was told as well: its log names the stream by the same number as the library's
    // handle.
    QVERIFY(m_sim.Control("SENT rec").join('\n').contains(QStringLiteral("StopPlay stream=%1").arg(stopped)));
}

void TstDusker::lateCallbackStartsWithTheKeyFrame()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    const Dusker_ClientInfo lateRequest{0, 1, 0, 0, nullptr};
    const Dusker_ClientInfo clockRequest{1, 1, 0, 0, nullptr};
    const Dusker_Handle late = Dusker_RealPlay(login, &lateRequest);
    const Dusker_Handle clock = Dusker_RealPlay(login, &clockRequest);
    QVERIFY(late > 0 && clock > 0);
    // Only the clock gets a callback for now. The late stream is left without one on purpose while
    // its first frames arrive.
    Dusker_SetRealDataCallBack(clock, OnData, &g_seen);
    // Started after the late one on the same link: once the clock has sent several
    // frames, the late stream's first ones have come in without a callback.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(clock) >= 5, 5000);
    Dusker_SetRealDataCallBack(late, OnData, &g_seen);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(late) >= 3, 5000);
    QVERIFY(Dusker_StopRealPlay(late, nullptr));
    QVERIFY(Dusker_StopRealPlay(clock, nullptr));

    QList<QByteArray> lateFrames;
    // Both streams' frames lie mixed in one list, so the late one's are picked out in the order
    // they came.
    for (const SFrame& f : g_seen.Get(g_seen.frames))
        if (f.stream == late)
            lateFrames.append(f.data);
    // The stream's own first frame, its key frame, then the frames after it in order.
    QCOMPARE(Le32(lateFrames[0], 0), 0xFC010000u);
    // Plain frames right after the key frame. A second key frame here would mean the stream had
    // been started anew instead of continued from its beginning.
    QCOMPARE(Le32(lateFrames[1], 0), 0xFD010000u);
    QCOMPARE(Le32(lateFrames[2], 0), 0xFD010000u);
}

void TstDusker::stalledStreamResumesWithKeyFrame()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    const Dusker_ClientInfo stalledRequest{3, 0, 0, 0, nullptr};
    const Dusker_ClientInfo clockRequest{1, 1, 0, 0, nullptr};
    const Dusker_Handle stalled = Dusker_RealPlay(login, &stalledRequest);
    const Dusker_Handle clock = Dusker_RealPlay(login, &clockRequest);
    QVERIFY(stalled > 0 && clock > 0);
    Dusker_SetRealDataCallBack(stalled, OnData, &g_seen);
    Dusker_SetRealDataCallBack(clock, OnData, &g_seen);
    // Both frames have to arrive before the stall, so the key frame that opens the stream is
    // already past and cannot be mistaken for the one asked for below.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(stalled) >= 2, 5000);

    // The numbers are the channel and stream type of stalledRequest; the clock on channel 1 keeps
    // running.
    Control("STALL rec 3 0 on");
    // Frames already on their way may still come; after the next clock frames none do.
    int clockFrames = g_seen.FrameCount(clock);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(clock) >= clockFrames + 2, 5000);
    // The settled count. It also serves as the position, among this stream's frames, of the first
    // one after the stall.
    const int stalledFrames = g_seen.FrameCount(stalled);
    clockFrames = g_seen.FrameCount(clock);
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(clock) >= clockFrames + 5, 5000);
    QCOMPARE(g_seen.FrameCount(stalled), stalledFrames);

    // Mid-loop, a key frame on request comes first when the stream resumes.
    QVERIFY(Dusker_MakeKeyFrame(login, 3, 0));
    // Lifted only after the key frame was requested, so the request is already pending when the
    // stream resumes.
    Control("STALL rec 3 0 off");
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.FrameCount(stalled) > stalledFrames, 5000);
    QByteArray next;
    {
        // Held by hand because the loop walks the shared list itself instead of a copy from Get.
        QMutexLocker g(&g_seen.lock);
        int seen = 0;
        for (const SFrame& f : g_seen.frames) {
            // The counter moves only for frames of the stalled stream, since the handle is
            // compared first. With stalledFrames at 4, frames 0 to 3 are passed over and the fifth
            // is taken.
            if (f.stream == stalled && seen++ == stalledFrames)
                next = f.data;
        }
    }
    QCOMPARE(Le32(next, 0), 0xFC010000u);
    QVERIFY(!Dusker_MakeKeyFrame(login, 2, 0));  // nothing streams there
}

void TstDusker::disconnectCallbackWhenLinkDrops()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    const Dusker_ClientInfo request{0, 1, 0, 0, nullptr};
    const Dusker_Handle stream = Dusker_RealPlay(login, &request);
    QVERIFY(stream > 0);

    // Comes in over TCP, so the outside control port is exercised along with the drop.
    QCOMPARE(ControlOverTcp("DROP rec").value(0), QStringLiteral("OK"));
    // Compares the whole list, so a second callback for the same login or one for another login
    // would fail it.
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.disconnects), QList<Dusker_Handle>{login}, 5000);
    // Read without waiting: the stream's callback has to have arrived by the time the login's is
    // seen.
    QCOMPARE(g_seen.Get(g_seen.subDisconnects), QList<Dusker_Handle>{stream});
    QVERIFY(!Dusker_MakeKeyFrame(login, 0, 1));
    // Offline and not a bad handle: the login is still known, only its link is gone.
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_OFFLINE));
    // The handles stay valid to be released.
    QVERIFY(Dusker_StopRealPlay(stream, nullptr));
    QVERIFY(Dusker_Logout(login));
    // Already logged out here, so cleanup must not do it a second time.
    m_logins.removeAll(login);
    QVERIFY(!Dusker_Logout(login));
}

void TstDusker::frozenLinkIsFoundWithinItsBound()
{
    // Short checks for the test; the cleanup's restart ends the freeze.
    QVERIFY(Dusker_SetLinkCheck(300, 300));
    // Logged in after the short check times were set, with no stream, so that only keep-alives
    // pass over the link.
    const Dusker_Handle quiet = LoginRecorder();
    QVERIFY(quiet > 0);
    // A quiet link that answers its keep-alives stays, even with the device silent.
    Control("SILENT rec on");
    // Not a synchronisation: four keep-alive rounds in which nothing may happen.
    QTest::qWait(1200);
    // A device that keeps silent on requests but still answers keep-alives must not count as lost.
    QVERIFY(g_seen.Get(g_seen.disconnects).isEmpty());
    Control("SILENT rec off");

    const Dusker_ClientInfo request{0, 1, 0, 0, nullptr};
    const Dusker_Handle stream = Dusker_RealPlay(quiet, &request);
    QVERIFY(stream > 0);
    // Power gone: the socket stays open and nothing more comes.
    Control("FREEZE rec on");
    // Five seconds is a wide margin over the two times of 300 set above. The socket gives no sign
    // of its own, so only the link check can report this loss.
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.disconnects), QList<Dusker_Handle>{quiet}, 5000);
    QCOMPARE(g_seen.Get(g_seen.subDisconnects), QList<Dusker_Handle>{stream});
    QVERIFY(Dusker_StopRealPlay(stream, nullptr));
    // Puts longer times back for the tests that follow.
    QVERIFY(Dusker_SetLinkCheck(4000, 4000));
    // A time of 0 is refused.
    QVERIFY(!Dusker_SetLinkCheck(0, 10));
}

void TstDusker::injectedAlarmReachesMessageCallback()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    // Without the alarm channel nothing is reported; the later alarm proves the order.
    Control("ALARM rec 0 4 1");
    QVERIFY(Dusker_SetupAlarmChan(login));
    // The numbers are channel, event and status, as the record checked below shows.
    QCOMPARE(ControlOverTcp("ALARM rec 1 1 1").value(0), QStringLiteral("OK"));
    // Exactly one. Had the alarm on channel 0 been delivered, it would have come first, and the
    // channel check below would fail too.
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.alarms).size(), 1, 5000);

    const QByteArray record = g_seen.Get(g_seen.alarms).first();
    QCOMPARE(record.size(), int(sizeof(Dusker_AlarmInfo)));
    Dusker_AlarmInfo info;
    // Copied into a real struct, because a byte array promises no alignment for one.
    memcpy(&info, record.constData(), sizeof info);
    QCOMPARE(info.channel, 1);
    QCOMPARE(info.event, int32_t(DUSKER_EVENT_ALARM_INPUT));
    QCOMPARE(info.status, 1);
    QCOMPARE(info.year, QDate::currentDate().year());
    QCOMPARE(QByteArray(info.serialNumber), QByteArray("rec-serial"));
    QCOMPARE(g_seen.Get(g_seen.alarmLogins).first(), login);

    // The same proof again: the alarm on channel 0 falls while the channel is closed, so the
    // second record must be the later one from channel 2.
    QVERIFY(Dusker_CloseAlarmChan(login));
    Control("ALARM rec 0 5 1");
    QVERIFY(Dusker_SetupAlarmChan(login));
    Control("ALARM rec 2 5 0");
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.alarms).size(), 2, 5000);
    memcpy(&info, g_seen.Get(g_seen.alarms).last().constData(), sizeof info);
    QCOMPARE(info.channel, 2);
}

void TstDusker::clockAndReboot()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    // The fourth field is not part of the clock text: 2030, 1, 2, 0, 3, 4 reads as
    // 2030-01-02T03:04.
    const Dusker_Time time{2030, 1, 2, 0, 3, 4, 5, 0};
    QVERIFY(Dusker_SetSystemDateTime(login, &time));
    // Compared up to the minute only, so a device clock that has moved on by some seconds still
    // matches.
    QVERIFY(m_sim.Control("STATE rec").value(0).contains("clock=2030-01-02T03:04"));
    // Month 13 is refused as a parameter error.
    const Dusker_Time bad{2030, 13, 2, 0, 3, 4, 5, 0};
    QVERIFY(!Dusker_SetSystemDateTime(login, &bad));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));

    // Counted since the simulator began: earlier tests may have restarted the device.
    const int reboots = StateValue(m_sim.Control("STATE rec"), QStringLiteral("address=127.0.0.1"), "reboots").toInt();
    QVERIFY(Dusker_ControlDVR(login, DUSKER_CONTROL_REBOOT, 4000));
    // A reboot ends the link like a drop, so the login hears of it through the disconnect
    // callback.
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.disconnects), QList<Dusker_Handle>{login}, 5000);
    // Polled, because the device may count the restart only after the link has gone. Exactly one
    // more than before is expected.
    QTRY_COMPARE_WITH_TIMEOUT(
        StateValue(m_sim.Control("STATE rec"), QStringLiteral("address=127.0.0.1"), "reboots").toInt(), reboots + 1,
        5000);
    QVERIFY(m_sim.Control("SENT rec").join('\n').contains("Reboot"));
}

void TstDusker::lanSearchFindsFleet()
{
    std::vector<char> buffer(200000);
    int32_t length = -1;
    // The last argument limits how long answers are collected, and length receives the bytes
    // written, not the number of devices.
    QVERIFY(Dusker_SearchDevice(buffer.data(), int32_t(buffer.size()), &length, 300));
    QCOMPARE(length, int32_t(2 * sizeof(Dusker_NetConfig)));
    // Keyed by MAC address because the order in which devices answer is not fixed.
    QMap<QByteArray, int> ports;
    for (int i = 0; i < 2; ++i) {
        Dusker_NetConfig device;
        memcpy(&device, buffer.data() + i * sizeof device, sizeof device);
        QCOMPARE(int(device.address[0]), 127);
        ports.insert(device.mac, device.tcpPort);
    }
    QCOMPARE(ports.value("00:12:31:00:00:01"), int(m_sim.DevicePort(0)));
    QCOMPARE(ports.value("00:12:31:00:00:02"), int(m_sim.DevicePort(1)));

    // A buffer for one record gets one whole record.
    QVERIFY(Dusker_SearchDevice(buffer.data(), int32_t(sizeof(Dusker_NetConfig) + 10), &length, 300));
    // The ten bytes to spare are left out: a record is written whole or not at all.
    QCOMPARE(length, int32_t(sizeof(Dusker_NetConfig)));

    // The second search carries each device's IPv6 texts where the first has model, name and version.
    QStringList serials;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the list
    // travels through the user argument.
    QVERIFY(Dusker_SearchDevice_V2(
        [](const Dusker_NetConfig* d, void* user) {
            static_cast<QStringList*>(user)->append(QStringLiteral("%1 %2 %3 %4")
                                                        .arg(d->serialNumber, d->model, d->deviceName, d->version));
        },
        &serials, 300));
    // Sorted to be free of the answering order, which puts the camera before the recorder.
    serials.sort();
    // The camera's prefix, address and gateway stand in the model, deviceName and version fields.
    // The recorder has none set, so only the three separating blanks remain after its serial.
    QCOMPARE(serials, (QStringList{"cam-serial 64 fd00:12::2 fd00:12::1", "rec-serial   "}));
    std::vector<char> first(200000);
    QVERIFY(Dusker_SearchDevice(first.data(), int32_t(first.size()), &length, 300));
    for (int i = 0; i < 2; ++i) {
        Dusker_NetConfig device;
        memcpy(&device, first.data() + i * sizeof device, sizeof device);
        // An ordinary search after the second kind shows the model again, so the IPv6 texts did
        // not stick.
        QCOMPARE(QByteArray(device.model), QByteArray("SIM"));
    }

    // A switched-off device does not answer.
    Control("REFUSE rec on");
    QVERIFY(Dusker_SearchDevice(buffer.data(), int32_t(buffer.size()), &length, 300));
    QCOMPARE(length, int32_t(sizeof(Dusker_NetConfig)));
}

void TstDusker::addressChangeWithoutLogin()
{
    // A free port on another loopback address for the camera's new home.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress("127.0.0.3"), 0));
    const int newPort = probe.serverPort();
    // Closed before the request, as the camera needs to listen on this same address and port.
    probe.close();

    // Builds and sends one request. No login is involved: the handle is -1, the MAC address says
    // which device is meant, and user name and password travel inside the request.
    auto request = [&](const char* address, const char* mac, const char* password) {
        Dusker_NetModify m{};
        // inet_addr gives the address in network byte order, while the port below is a plain
        // number.
        m.address = inet_addr(address);
        m.mask = inet_addr("255.0.0.0");
        m.gateway = inet_addr("127.0.0.1");
        m.tcpPort = newPort;
        qstrncpy(m.mac, mac, sizeof m.mac);
        qstrncpy(m.userName, "admin", sizeof m.userName);
        qstrncpy(m.password, password, sizeof m.password);
        return Dusker_SetConfigOverNet(DUSKER_NETCMD_MODIFY_ADDRESS, -1, reinterpret_cast<char*>(&m), sizeof m, 1000);
    };
    // The request reached the camera with a wrong password and was turned down; the camera has to
    // stay where it is for the next requests.
    QCOMPARE(request("127.0.0.3", "00:12:31:00:00:02", "bad"), int32_t(DUSKER_ERR_CONFIG_VALUE));
    QCOMPARE(request("10.0.0.1", "00:12:31:00:00:02", "good"), int32_t(DUSKER_ERR_PARAM));
    Dusker_NetModify small{};
    QCOMPARE(Dusker_SetConfigOverNet(20, -1, reinterpret_cast<char*>(&small), 399, 100), int32_t(DUSKER_ERR_PARAM));

    QCOMPARE(request("127.0.0.3", "00:12:31:00:00:02", "good"), 0);
    QCOMPARE(m_sim.DeviceAddress(1), QStringLiteral("127.0.0.3"));
    Dusker_DeviceInfo info{};
    int32_t error = 0;
    // Logging in at the new place and finding the camera's serial shows that the device itself has
    // moved, not just the simulator's record of it.
    const Dusker_Handle login = Dusker_Login("127.0.0.3", newPort, "admin", "good", &info, &error, 0);
    QVERIFY(login > 0);
    m_logins.append(login);
    QCOMPARE(QByteArray(info.serialNumber), QByteArray("cam-serial"));
}

void TstDusker::malformedAnswersGiveProtocolError_data()
{
    QTest::addColumn<QString>("mode");
    // The mode doubles as the row's name, so a failure report tells which kind of broken answer it
    // was.
    for (const char* mode : {"badmagic", "truncated", "oversized", "garbage", "badfields"})
        QTest::newRow(mode) << QString(mode);
}

void TstDusker::malformedAnswersGiveProtocolError()
{
    QFETCH(QString, mode);
    Control("MALFORM rec " + mode);
    Dusker_DeviceInfo info{};
    int32_t error = 0;
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    QCOMPARE(Dusker_Login(address.constData(), m_sim.DevicePort(0), "admin", "good", &info, &error, 0), 0);
    // A broken answer has its own code, apart from a timeout or a missing device.
    QCOMPARE(error, int32_t(DUSKER_ERR_PROTOCOL));
    // Nobody was logged in, so nobody hears of a disconnect.
    QVERIFY(g_seen.Get(g_seen.disconnects).isEmpty());
    Control("MALFORM rec off");
    // Once the device answers properly again, a login works, so the failed one left nothing behind
    // that blocks it.
    QVERIFY(LoginRecorder() > 0);
}

void TstDusker::malformedFramesAreSurvived()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    // Switched on after the login, so only the stream that follows is affected.
    Control("MALFORM rec frames");
    const Dusker_ClientInfo request{0, 1, 0, 0, nullptr};
    const Dusker_Handle stream = Dusker_RealPlay(login, &request);
    QVERIFY(stream > 0);
    Dusker_SetRealDataCallBack(stream, OnData, &g_seen);
    // After a run of broken frames the device sends an oversized header: the link ends.
    QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.disconnects), QList<Dusker_Handle>{login}, 5000);
    for (const SFrame& f : g_seen.Get(g_seen.frames))
        QCOMPARE(f.stream, stream);
    // Some frames did come through, so the broken ones were passed over and did not end the link
    // at the first of them.
    QVERIFY(g_seen.FrameCount(stream) > 0);
}

void TstDusker::malformedSearchAnswersAreIgnored()
{
    std::vector<char> buffer(200000);
    for (const char* mode : {"badmagic", "truncated", "oversized", "garbage", "badfields"}) {
        Control(QStringLiteral("MALFORM rec %1").arg(mode));
        int32_t length = -1;
        QVERIFY2(Dusker_SearchDevice(buffer.data(), int32_t(buffer.size()), &length, 200), mode);
        // Only the camera's record is left, and the call still succeeds: one device's broken
        // answer must not spoil the others' results.
        QCOMPARE(length, int32_t(sizeof(Dusker_NetConfig)));
        Dusker_NetConfig device;
        memcpy(&device, buffer.data(), sizeof device);
        QCOMPARE(QByteArray(device.mac), QByteArray("00:12:31:00:00:02"));
    }
}

void TstDusker::lastErrorIsPerThread()
{
    // Leaves a bad-handle error in this thread, which the other thread's failure must not replace.
    QVERIFY(!Dusker_MakeKeyFrame(999999, 0, 0));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    int32_t other = 1;
    // Joined at once, so other can be read below without a lock.
    std::thread([&] {
        Dusker_RealPlay(1, nullptr);
        other = Dusker_GetLastError();
    }).join();
    QCOMPARE(other, int32_t(DUSKER_ERR_PARAM));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
}

void TstDusker::ptzMovesAndKeepsPresets()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    auto state = [&](const QString& prefix, const QString& key) {
        return StateValue(m_sim.Control("PTZ rec 2"), prefix, key);
    };
    // Channel, command, stop flag and speed. The simulator shows the movement as command and
    // speed, here 3:6.
    QVERIFY(Dusker_PTZControl(login, 2, 3, false, 6));
    QCOMPARE(state("MOVING", "").isNull(), true);
    QVERIFY(m_sim.Control("PTZ rec 2").contains("MOVING 3:6"));
    // The head moves over time, so the position is polled until the pan has clearly left its
    // start.
    QTRY_VERIFY_WITH_TIMEOUT(state("POSITION", "pan").toDouble() > 1.0, 5000);
    // The same command with the stop flag set ends the movement.
    QVERIFY(Dusker_PTZControl(login, 2, 3, true, 6));
    QVERIFY(m_sim.Control("PTZ rec 2").contains("MOVING none"));
    // Other channels are heads of their own.
    QVERIFY(m_sim.Control("PTZ rec 1").contains("POSITION pan=0.0 tilt=0.0 zoom=0.0 iris=50.0 focus=50.0"));

    const Dusker_PTZPosition position{120, 30, 40, 0};
    // Moves channel 2 to a known position, so the preset stored next can be recognised by its pan
    // of 120.0.
    QVERIFY(Dusker_PTZPostion(login, 2, &position));
    // The 4 is the preset number: the position just set appears as PRESET 4. The two commands
    // after it leave tour 1 running with that preset.
    QVERIFY(Dusker_PTZControlEx(login, 2, 17, 4, 2, 3, false));
    QVERIFY(Dusker_PTZControlEx(login, 2, 26, 1, 4, 10, false));
    QVERIFY(Dusker_PTZControlEx(login, 2, 28, 1, 1, 3, false));
    QCOMPARE(state("TOUR 1", "running"), QStringLiteral("1"));
    QCOMPARE(state("PRESET 4", "pan"), QStringLiteral("120.0"));
    QVERIFY(Dusker_PTZControlEx(login, 2, 18, 4, 2, 3, false));
    // Command 18 removed preset 4, and the tour that used it has lost it too.
    QCOMPARE(state("TOUR 1", "presets"), QString(""));
    QVERIFY(!Dusker_PTZControlEx(login, 2, 19, 4, 2, 3, false));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    // The device's log confirms which argument lands where: 4, 2 and 3 arrive in that order as
    // value1 to value3.
    QVERIFY(m_sim.Control("SENT rec").join('\n').contains("Ptz channel=2 command=18 stop=0 value1=4 value2=2 value3=3"));
}

void TstDusker::ptzRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("done");  // the device carried it out although the caller cannot know
    QTest::newRow("channel the device lacks") << "" << 4 << 17 << int(DUSKER_ERR_PARAM) << false;
    QTest::newRow("negative channel") << "" << -1 << 17 << int(DUSKER_ERR_PARAM) << false;
    QTest::newRow("command not offered") << "" << 0 << 15 << int(DUSKER_ERR_DEVICE_NOT_SUPPORTED) << false;
    QTest::newRow("refused by the device") << "REFUSE rec on ptz" << 0 << 17 << int(DUSKER_ERR_DEVICE_NOT_SUPPORTED)
                                           << false;
    // Only the answer is broken. The device has already stored the preset, so the call fails while
    // the work is done.
    QTest::newRow("garbled answer") << "MALFORM rec garbage ptz" << 0 << 17 << int(DUSKER_ERR_PROTOCOL) << true;
}

void TstDusker::ptzRefusals()
{
    QFETCH(QString, setup);
    QFETCH(int, channel);
    QFETCH(int, command);
    QFETCH(int, expected);
    QFETCH(bool, done);
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    if (!setup.isEmpty())
        Control(setup);
    // Taken after the setup line, so any change found below comes from the call under test.
    const QStringList before = m_sim.Control("PTZ rec 0");
    QVERIFY(!Dusker_PTZControlEx(login, channel, command, 1, 2, 3, false));
    QCOMPARE(Dusker_GetLastError(), int32_t(expected));
    // Matches a whole line of the answer. Preset 1 at the untouched position is there exactly when
    // the device carried the command out.
    QCOMPARE(m_sim.Control("PTZ rec 0").contains("PRESET 1 pan=0.0 tilt=0.0 zoom=0.0"), done);
    if (!done)
        QCOMPARE(m_sim.Control("PTZ rec 0"), before);
    // Checked before anything is sent.
    QVERIFY(!Dusker_PTZControl(login, 0, 14, false, 5));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    QVERIFY(!Dusker_PTZPostion(login, 0, nullptr));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
}

void TstDusker::talkPacketsAndVoice()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    const Dusker_Handle talk = Dusker_StartVoiceCom_MR(login, OnVoice, &g_seen);
    QVERIFY(talk > 0);
    QByteArray packet = TalkPacket();
    // Five sends on one talk; the simulator must count as many and report none of them as bad.
    for (int i = 0; i < 5; ++i)
        QVERIFY(Dusker_VoiceComSendData(talk, packet.data(), int32_t(packet.size())));
    // Sending does not wait for the device, so its count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(StateValue(m_sim.Control("TALK rec"), "TALK", "packets"), QStringLiteral("5"), 5000);
    const QStringList heard = m_sim.Control("TALK rec");
    QCOMPARE(StateValue(heard, "TALK", "talking"), QStringLiteral("1"));
    // The header as the device received it, in hex: the same eight bytes TalkPacket writes.
    QCOMPARE(StateValue(heard, "TALK", "header"), QStringLiteral("000001fa0e024001"));
    QCOMPARE(StateValue(heard, "TALK", "sizes"), QStringLiteral("320"));
    // Worked out from the decoded audio. It agrees only if the samples survived the A-law encoding
    // and arrived whole and in order.
    QCOMPARE(StateValue(heard, "TALK", "frequency"), QStringLiteral("1000"));
    QCOMPARE(StateValue(heard, "TALK", "bad"), QStringLiteral("0"));

    // The device's tone comes back as audio frames with their private header.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Get(g_seen.voices).size() >= 3, 5000);
    const SVoice voice = g_seen.Get(g_seen.voices).first();
    QCOMPARE(voice.talk, talk);
    QCOMPARE(voice.data.size(), 8 + 320);
    QCOMPARE(voice.data.left(8), QByteArray("\x00\x00\x01\xFA\x0E\x02\x40\x01", 8));

    QVERIFY(Dusker_StopVoiceCom(talk));
    // Set once the stop has returned, as for streams; OnVoice then flags anything still arriving
    // for this talk.
    g_seen.stopped = talk;
    QVERIFY(!Dusker_VoiceComSendData(talk, packet.data(), int32_t(packet.size())));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    // Not polled: the device must have ended the talk by the time Dusker_StopVoiceCom returns.
    QCOMPARE(StateValue(m_sim.Control("TALK rec"), "TALK", "talking"), QStringLiteral("0"));
    // The next talk on the same login runs; the stopped one's voice never came back.
    const Dusker_Handle next = Dusker_StartVoiceCom_MR(login, OnVoice, &g_seen);
    QVERIFY(next > 0 && next != talk);
    // The list still holds the first talk's voice, so the new talk is measured from this count.
    const int before = int(g_seen.Get(g_seen.voices).size());
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Get(g_seen.voices).size() >= before + 3, 5000);
    QVERIFY(!g_seen.lateFrame);
    QVERIFY(Dusker_StopVoiceCom(next));
    QVERIFY(!Dusker_StopVoiceCom(next));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
}

void TstDusker::talkRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("expected");
    // Whether the failed start also costs the link. A clean refusal leaves it up; an answer that
    // cannot be read ends it.
    QTest::addColumn<bool>("linkDrops");
    QTest::newRow("refused by the device") << "REFUSE rec on talk" << int(DUSKER_ERR_DEVICE_NOT_SUPPORTED) << false;
    QTest::newRow("garbled answer") << "MALFORM rec garbage talk" << int(DUSKER_ERR_PROTOCOL) << true;
    QTest::newRow("truncated answer") << "MALFORM rec truncated talk" << int(DUSKER_ERR_PROTOCOL) << true;
}

void TstDusker::talkRefusals()
{
    QFETCH(QString, setup);
    QFETCH(int, expected);
    QFETCH(bool, linkDrops);
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    Control(setup);
    // No handle on failure, so there is nothing to stop afterwards.
    QCOMPARE(Dusker_StartVoiceCom_MR(login, OnVoice, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(expected));
    if (linkDrops)
        QTRY_COMPARE_WITH_TIMEOUT(g_seen.Get(g_seen.disconnects), QList<Dusker_Handle>{login}, 5000);
    // A talk the device started ends with the link.
    QTRY_COMPARE_WITH_TIMEOUT(StateValue(m_sim.Control("TALK rec"), "TALK", "talking"), QStringLiteral("0"), 5000);

    // Checked before anything is sent.
    char byte = 0;
    QVERIFY(!Dusker_VoiceComSendData(12345, &byte, 1));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
    // The handle is unknown here as well, yet the parameter error wins: the length is checked
    // before the handle.
    QVERIFY(!Dusker_VoiceComSendData(12345, &byte, 0));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    // 65536 bytes behind the 8-byte header, one more than a 16-bit length can express.
    QByteArray huge(8 + 0x10000, '\0');
    QVERIFY(!Dusker_VoiceComSendData(12345, huge.data(), int32_t(huge.size())));
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_PARAM));
    QCOMPARE(Dusker_StartVoiceCom_MR(999999, OnVoice, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_BAD_HANDLE));
}

void TstDusker::malformedVoiceIsSurvived()
{
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    const Dusker_Handle talk = Dusker_StartVoiceCom_MR(login, OnVoice, &g_seen);
    QVERIFY(talk > 0);
    // One talk per link: a second start on the same login is refused.
    QCOMPARE(Dusker_StartVoiceCom_MR(login, OnVoice, &g_seen), 0);
    QCOMPARE(Dusker_GetLastError(), int32_t(DUSKER_ERR_NO_RESOURCES));
    // Switched on after the talk has started, so the start itself gets a proper answer.
    Control("MALFORM rec voice");
    // Frames too short for their words and frames of other talks never arrive; the rest
    // come as they are, and the link stays up.
    QTRY_VERIFY_WITH_TIMEOUT(g_seen.Get(g_seen.voices).size() >= 12, 5000);
    QList<int> sizes;
    for (const SVoice& v : g_seen.Get(g_seen.voices)) {
        // Checked for each packet, which would reveal voice of another talk handed to this one.
        QCOMPARE(v.talk, talk);
        sizes << int(v.data.size());
    }
    QVERIFY(sizes.contains(8 + 100));
    // 200000 bytes behind the 8-byte header: a very long frame is passed on whole, neither cut nor
    // split.
    QVERIFY(sizes.contains(200008));
    QVERIFY(g_seen.Get(g_seen.disconnects).isEmpty());
    QVERIFY(Dusker_StopVoiceCom(talk));
}

// The library's end when a device has gone silent: a login under way and a request
// waiting for its answer both return once the library is cleaned up, not after their
// waits of a minute.
void TstDusker::cleanupEndsEveryWaitOnASilentDevice()
{
    // Logged in while the device still answers; the request thread needs a working login to wait
    // on.
    const Dusker_Handle login = LoginRecorder();
    QVERIFY(login > 0);
    Control("SILENT rec on");
    Dusker_SetConnectTime(60000, 1);
    std::atomic<int> returned{0};
    // Starts at a value that the last check excludes, so a request that wrongly succeeds with 1 is
    // caught.
    std::atomic<int32_t> asked{1};
    // Starts at -1 so that the 0 of a failed login can be told from a call that stored nothing.
    // Read only after the thread has been joined.
    Dusker_Handle second = -1;
    std::thread request([&] {
        char buffer[256];
        uint32_t size = 0;
        asked = Dusker_GetDevConfig(login, 1, 0, buffer, sizeof buffer, &size, 60000);
        ++returned;
    });
    std::thread loggingIn([&] {
        Dusker_DeviceInfo info{};
        int32_t error = 0;
        const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
        second = Dusker_Login(address.constData(), m_sim.DevicePort(0), "admin", "good", &info, &error, 0);
        ++returned;
    });
    // The second login waits for the device's answer: the device got it.
    QTRY_VERIFY(m_sim.Control("SENT rec").join('\n').count("Login") >= 2);
    // Both calls are still waiting at this point, so their return below is owed to the cleanup.
    QCOMPARE(returned.load(), 0);
    QVERIFY(Dusker_Cleanup());
    // Polled for a few seconds only, far less than the minute each call would wait by itself.
    QTRY_COMPARE(returned.load(), 2);
    request.join();
    loggingIn.join();
    QVERIFY(asked.load() != 1);
    QCOMPARE(second, 0);
    // The cleanup ended these logins, and the library is started anew below, so cleanup() must not
    // log the old handles out.
    m_logins.clear();
    QVERIFY(Dusker_Init(OnDisconnect, &g_seen));
    Dusker_SetSubDisconnectCallBack(OnSubDisconnect, &g_seen);
    Dusker_SetDVRMessCallBack(OnMessage, &g_seen);
    Control("SILENT rec off");
}

// A switch that failed: the device's address answers no handshake, and a login's
// connect, which would wait for it three times a minute, ends once the library is
// cleaned up; the login fails and leaves no link behind.
void TstDusker::cleanupEndsAConnectThatGetsNoHandshake()
{
    // Compared here and not through Control, so a failure ends the test before the thread starts.
    QCOMPARE(m_sim.Control("UNREACHABLE rec on").value(0), QStringLiteral("OK"));
    Dusker_SetConnectTime(60000, 3);
    const QByteArray address = m_sim.DeviceAddress(0).toUtf8();
    const quint16 port = m_sim.DevicePort(0);
    std::atomic<bool> returned{false};
    Dusker_Handle login = -1;
    int32_t error = 0;
    std::thread loggingIn([&] {
        Dusker_DeviceInfo info{};
        login = Dusker_Login(address.constData(), port, "admin", "good", &info, &error, 0);
        returned = true;
    });
    // Waits until the connect is really under way; cleaning up earlier would not test a connect
    // that hangs.
    QTRY_VERIFY(HandshakesWaiting(address, port) > 0);
    QVERIFY(!returned.load());
    QVERIFY(Dusker_Cleanup());
    QTRY_VERIFY(returned.load());
    loggingIn.join();
    QCOMPARE(login, 0);
    // The login reports that the library is no longer running, not a timeout or a missing device.
    QCOMPARE(error, int32_t(DUSKER_ERR_NOT_INIT));
    // No connection attempt is left behind on the system once the login has failed.
    QCOMPARE(HandshakesWaiting(address, port), 0);
    // Starts the library again for cleanupTestCase, which expects Dusker_Cleanup to succeed.
    QVERIFY(Dusker_Init(OnDisconnect, &g_seen));
    Dusker_SetSubDisconnectCallBack(OnSubDisconnect, &g_seen);
    Dusker_SetDVRMessCallBack(OnMessage, &g_seen);
}

// Builds a main with a QCoreApplication, so the test needs no display. The moc file is included
// after it because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstDusker)
#include "tst_dusker.moc"
