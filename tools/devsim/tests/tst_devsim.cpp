// The simulator on its own: fleet file, loopback-only binding, test loops, control
// channel and the program's command line.
#include "cdevsim.h"
#include "csimfleet.h"
#include "ctestpattern.h"
#include "cwiremessage.h"
#include "testnetwork.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

// libx265 keeps a few parameter strings and filter buffers after its encoder is closed;
// not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer asks for this text by the function's fixed name and drops a leak when its
    // allocation stack passes through the named library; leaks from elsewhere still fail the run.
    return "leak:libx265.so\n";
}

namespace {

// One camera of the own maker, "cam", without a search service.
CSimFleet OneCamera()
{
    // The port keeps its default, so tests ask DevicePort for the real one instead of assuming a
    // number.
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = "cam";
    d.mac = "00:00:00:00:00:09";
    fleet.devices = {d};
    return fleet;
}

// A device link as a test speaks it: requests out, messages in one at a time.
class WireLink
{
public:
    // Keeps only a reference: the socket must outlive the link. Nobody else may read from it,
    // because bytes taken elsewhere would tear a message apart.
    explicit WireLink(QTcpSocket& socket) : m_socket(socket) {}
    bool Next(CWireMessage& m)
    {
        // The buffer is tried before the socket, as one read can bring several messages and the
        // rest must not wait for new data. The 5 seconds count anew for each read, not for the
        // whole message.
        while (CWireMessage::Take(m_buffer, m) != CWireMessage::Parse::Done) {
            if (!m_socket.waitForReadyRead(5000))
                return false;
            m_buffer += m_socket.readAll();
        }
        return true;
    }
    void Request(uint16_t type, const WireFields& fields)
    {
        CWireMessage m;
        m.type = type;
        // The type doubles as the sequence number, so two requests of one type carry the same one;
        // the tests below tell answers apart by type and order.
        m.sequence = type;
        m.payload = CWireMessage::EncodeFields(fields);
        // The socket buffers this write; the wait in Next sends it if no event loop has run
        // before.
        m_socket.write(m.Encode());
    }

private:
    QTcpSocket& m_socket;
    QByteArray m_buffer;
};

}  // namespace

// Qt Test runs the private slots as tests in the order declared. A slot ending in _data fills a
// table for its namesake, which then runs once per row.
class TstDevSim : public QObject
{
    Q_OBJECT

private slots:
    void demoFleetLoads();
    void badFleetValues_data();
    void badFleetValues();
    void refusesNonLoopbackBind_data();
    void refusesNonLoopbackBind();
    void testLoopDecodes_data();
    void testLoopDecodes();
    void liveKeyFrameNamesCodec_data();
    void liveKeyFrameNamesCodec();
    void controlChannel();
    void heldOpenAnsweredOnRelease();
    void unreachableAddressAnswersNoHandshake();
    void programServesDemoFleet();

private:
    static QString WriteFleet(const QTemporaryDir& dir, const QString& text);
};

QString TstDevSim::WriteFleet(const QTemporaryDir& dir, const QString& text)
{
    // The file closes when this function ends, so the text is written out before the caller can
    // load the path.
    const QString path = dir.filePath("fleet.ini");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

void TstDevSim::demoFleetLoads()
{
    CSimFleet fleet;
    // Load returns the reason for a failure, so an empty string means the file was accepted.
    QCOMPARE(fleet.Load(QStringLiteral(TORVIK_SOURCE_DIR "/resources/demo-fleet.ini")), QString());
    QCOMPARE(fleet.devices.size(), 7);
    QCOMPARE(fleet.searchPort, 34569);
    QCOMPARE(fleet.controlPort, 34570);
    // Groups come in name order: Camera, DahuaRecorder, Decoder, HikvisionCamera, OnvifCamera,
    // Recorder, SideCamera.
    const SSimDeviceConfig& camera = fleet.devices[0];
    const SSimDeviceConfig& decoder = fleet.devices[2];
    const SSimDeviceConfig& recorder = fleet.devices[5];
    // By the order above, index 1 is DahuaRecorder, 3 is HikvisionCamera and 4 is OnvifCamera; a
    // new group in the fleet file can shift these indexes.
    QCOMPARE(fleet.devices[1].vendor, 3);
    QCOMPARE(fleet.devices[3].vendor, 2);
    QCOMPARE(fleet.devices[4].vendor, 1);
    QCOMPARE(decoder.deviceType, 3);
    QCOMPARE(decoder.digital, 4);
    // Two devices on the same address and port could not both listen. A set drops duplicates, so
    // seven entries for seven devices prove every pair distinct.
    QSet<QString> addresses;
    for (const SSimDeviceConfig& d : fleet.devices)
        addresses.insert(d.address + ':' + QString::number(d.port));
    QCOMPARE(addresses.size(), 7);
    QCOMPARE(recorder.analog, 4);
    QCOMPARE(recorder.alarmIn, 2);
    QCOMPARE(recorder.vendor, 0);
    QCOMPARE(recorder.users.first(), qMakePair(QString("admin"), QString()));
    QCOMPARE(camera.users.first(), qMakePair(QString("admin"), QString()));
    QCOMPARE(recorder.deviceType, 1);
    QCOMPARE(camera.deviceType, 2);
    QCOMPARE(fleet.devices[1].deviceType, 1);  // the Dahua recorder, by its channels
    QCOMPARE(fleet.devices[3].deviceType, 2);
    QCOMPARE(recorder.channelNames, QStringList({"Gate", "Lobby", "Parking", "Office"}));
    QCOMPARE(camera.analog, 1);
    QVERIFY(camera.channelNames.isEmpty());
    QVERIFY(camera.address.startsWith("127."));
    QVERIFY(!camera.mac.isEmpty() && camera.mac != recorder.mac);
    // The first-run wizard adds what the LAN search finds with the factory login and
    // names it after its serial; the recorders have recordings of today for the first search.
    QSet<QString> serials;
    for (const SSimDeviceConfig& d : fleet.devices) {
        serials.insert(d.serial);
        // The vendor 2 device is left out: its first login need not be admin with an empty
        // password.
        if (d.vendor != 2)
            QCOMPARE(d.users.first(), qMakePair(QString("admin"), QString()));
    }
    QCOMPARE(serials.size(), 7);
    QVERIFY(recorder.recordToday && fleet.devices[1].recordToday);
}

// Each row completes a group that already has a valid address, so the row's own value is what Load
// must refuse. Rows with two lines choose the vendor first and put the bad value second.
void TstDevSim::badFleetValues_data()
{
    QTest::addColumn<QString>("device");
    QTest::newRow("odd picture size") << "mainSize=351x288";
    // Both sides are even here, unlike the row above, so it is the size alone that must be
    // refused.
    QTest::newRow("huge picture") << "subSize=8000x8000";
    QTest::newRow("port out of range") << "port=70000";
    QTest::newRow("negative channels") << "analog=-1";
    QTest::newRow("frame rate zero") << "fps=0";
    QTest::newRow("unknown codec") << "codec=vp8";
    QTest::newRow("vendor without a simulation") << "vendor=4";
    QTest::newRow("recording without an end") << "vendor=3\nrecords=0@2016-03-05T23:10:05";
    // The end is a time without a date: 22:00:00 against a start at 23:10:05 lies 1 hour, 10
    // minutes and 5 seconds too early.
    QTest::newRow("recording that ends before it starts") << "vendor=3\nrecords=0@2016-03-05T23:10:05/22:00:00";
    QTest::newRow("too many ONVIF entries") << "vendor=1\nonvifEntries=99";
    QTest::newRow("login handle not a number") << "vendor=3\nloginHandle=one";
}

void TstDevSim::badFleetValues()
{
    QFETCH(QString, device);
    QTemporaryDir dir;
    CSimFleet fleet;
    // Any error text will do; the wording is not checked, so messages can change without touching
    // this test.
    QVERIFY(!fleet.Load(WriteFleet(dir, "[D]\naddress=127.0.0.1\n" + device + "\n")).isEmpty());
    QVERIFY(!fleet.Load(dir.filePath("missing.ini")).isEmpty());
}

void TstDevSim::refusesNonLoopbackBind_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("searchAddress");
    QTest::newRow("any address") << "0.0.0.0" << "127.0.0.1";
    QTest::newRow("private network") << "192.168.1.10" << "127.0.0.1";
    QTest::newRow("host name") << "localhost" << "127.0.0.1";
    QTest::newRow("IPv6 loopback") << "::1" << "127.0.0.1";
    QTest::newRow("search on any address") << "127.0.0.1" << "0.0.0.0";
}

void TstDevSim::refusesNonLoopbackBind()
{
    QFETCH(QString, device);
    QFETCH(QString, searchAddress);
    CSimFleet fleet;
    fleet.searchAddress = searchAddress;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = "d";
    d.address = device;
    fleet.devices = {d};
    CDevSim sim;
    const QString error = sim.Start(fleet, 0);
    // The word sets this refusal apart from other start failures, such as a port already in use,
    // which would also give an error.
    QVERIFY2(error.contains("loopback"), qPrintable(error));
    QVERIFY(!sim.Running());
}

void TstDevSim::testLoopDecodes_data()
{
    QTest::addColumn<bool>("h265");
    QTest::newRow("h264") << false;
    QTest::newRow("h265") << true;
}

void TstDevSim::testLoopDecodes()
{
    QFETCH(bool, h265);
    const auto loop = CTestPattern::Get(176, 144, 25, h265);
    // 3 seconds at 25 frames a second make 75 frames.
    QCOMPARE(int(loop->size()), CTestPattern::kSeconds * 25);
    // This compares the shared pointers, not the contents: the second call must hand out the very
    // same loop. The next check shows that the codec is part of what selects a loop.
    QCOMPARE(CTestPattern::Get(176, 144, 25, h265), loop);  // cached, not encoded again
    QVERIFY(CTestPattern::Get(176, 144, 25, !h265) != loop);
    const AVCodec* codec = avcodec_find_decoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    QVERIFY(avcodec_open2(ctx, codec, nullptr) == 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int keys = 0;
    int pictures = 0;
    // Twice round: the loop must join up without a decoder error.
    for (int round = 0; round < 2; ++round) {
        for (const CTestPattern::SFrame& f : *loop) {
            keys += f.key ? 1 : 0;
            // The packet merely points at the cached bytes and holds no reference to them; the
            // cast is there because FFmpeg's field is not const.
            packet->data = reinterpret_cast<uint8_t*>(const_cast<char*>(f.data.constData()));
            packet->size = int(f.data.size());
            QCOMPARE(avcodec_send_packet(ctx, packet), 0);
            // Pictures are taken out after every packet; a decoder whose output is left standing
            // may answer the next send with EAGAIN, and the check above wants 0.
            while (avcodec_receive_frame(ctx, frame) == 0) {
                QCOMPARE(frame->width, 176);
                ++pictures;
            }
        }
    }
    // A null packet tells the decoder that the input has ended, so it releases pictures it still
    // holds back. Without this the count could fall short of the frames sent.
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) == 0)
        ++pictures;
    // The bytes belong to the loop, so the packet lets go of them before it is freed.
    packet->data = nullptr;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    QVERIFY(loop->front().key);
    // Two rounds of 3 seconds with one key frame per second give 6 key frames; the 75 frames sent
    // twice must give 150 pictures.
    QCOMPARE(keys, 2 * CTestPattern::kSeconds);
    QCOMPARE(pictures, 2 * int(loop->size()));
}

// The second column is the byte expected in the key frame's header: 2 for H.264, 5 for H.265. The
// empty key covers a fleet file that names no codec, and the capital H265 shows that case does not
// matter.
void TstDevSim::liveKeyFrameNamesCodec_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("codecByte");
    QTest::newRow("default") << "" << 2;
    QTest::newRow("h264") << "codec=h264" << 2;
    QTest::newRow("h265") << "codec=H265" << 5;
}

void TstDevSim::liveKeyFrameNamesCodec()
{
    QFETCH(QString, key);
    QFETCH(int, codecByte);
    QTemporaryDir dir;
    CSimFleet fleet;
    QCOMPARE(fleet.Load(WriteFleet(dir, "[General]\nsearchPort=0\n[D]\naddress=127.0.0.1\n"
                                        "user=admin\npassword=pw\n" + key + "\n")),
             QString());
    // Checks the parsed setting first, so a wrong byte further down points at the stream and not
    // at the fleet file.
    QCOMPARE(fleet.devices.first().h265, codecByte == 5);
    CDevSim sim;
    QCOMPARE(sim.Start(fleet, 0), QString());

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", sim.DevicePort(0));
    QVERIFY(socket.waitForConnected(2000));
    WireLink link(socket);
    auto next = [&](CWireMessage& m) { return link.Next(m); };
    auto request = [&](uint16_t type, const WireFields& fields) { link.Request(type, fields); };
    CWireMessage m;
    request(CWireMessage::Login, {{"user", "admin"}, {"password", "pw"}});
    QVERIFY(next(m));
    QCOMPARE(m.status, 0);
    request(CWireMessage::RealPlay, {{"stream", "7"}, {"channel", "0"}, {"type", "1"}});
    // The open's answer and other messages may come before the first frame and are passed over. If
    // no message arrives, Next gives up and the check ends the test.
    do {
        QVERIFY(next(m));
    } while (m.type != CWireMessage::Frame);
    // Stream id and data kind, then the first frame: a key frame naming its codec.
    const QByteArray frame = m.payload.mid(8);
    // The length is given because the literal holds zero bytes; without it QByteArray would stop
    // at the first one and compare with an empty prefix, which matches anything.
    QVERIFY(frame.startsWith(QByteArray("\x00\x00\x01\xFC", 4)));
    QCOMPARE(int(uint8_t(frame[4])), codecByte);
}

void TstDevSim::controlChannel()
{
    CDevSim sim;
    QCOMPARE(sim.Start(OneCamera(), 0), QString());

    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", sim.ControlPort());
    QVERIFY(socket.waitForConnected(2000));
    // Sends one command and gathers lines up to the closing OK or ERR. After 2 seconds of silence
    // it returns what it has, so a lost answer shows up as a failed check on the list.
    auto ask = [&](const QByteArray& line) {
        socket.write(line + '\n');
        QStringList answer;
        while (answer.isEmpty() || !(answer.last() == "OK" || answer.last().startsWith("ERR"))) {
            // Lines already buffered are looked at first, since waiting is for new data and would
            // time out with the answer at hand.
            if (!socket.canReadLine() && !socket.waitForReadyRead(2000))
                break;
            while (socket.canReadLine())
                answer << QString::fromUtf8(socket.readLine()).trimmed();
        }
        return answer;
    };
    QCOMPARE(ask("PING"), QStringList{"OK"});
    // Lower case on purpose: commands are taken in either case. One camera gives one DEVICE line,
    // and the closing OK makes two.
    const QStringList list = ask("list");
    QCOMPARE(list.size(), 2);
    QVERIFY(list[0].startsWith(QStringLiteral("DEVICE 0 cam 127.0.0.1 %1").arg(sim.DevicePort(0))));
    QVERIFY(ask("STALL cam 0 0 on").last() == "OK");
    QVERIFY(ask("MALFORM cam nonsense").last().startsWith("ERR usage"));
    QVERIFY(ask("MALFORM cam badmagic config").last() == "OK");
    // Configuration answers are only ever malformed, never refused that way.
    QVERIFY(ask("REFUSE cam on config").last().startsWith("ERR usage"));
    // The last number is accepted at 2000 and refused at 0 and at 10001, the values just outside
    // the range.
    QVERIFY(ask("ALARM cam 0 1 1 2000").last() == "OK");
    QVERIFY(ask("ALARM cam 0 1 1 0").last().startsWith("ERR usage"));
    QVERIFY(ask("ALARM cam 0 1 1 10001").last().startsWith("ERR usage"));
    QVERIFY(ask("DROP nosuch").last() == "ERR no such device");
    QVERIFY(ask("FLY cam").last() == "ERR unknown command");
    QVERIFY(ask("HOLDOPEN cam").last().startsWith("ERR usage"));
    QVERIFY(ask("HOLDOPEN cam maybe").last().startsWith("ERR usage"));
    // A device can be named by its index, as here, or by its id, as in the lines around it.
    QVERIFY(ask("STATE 0").first().contains("reboots=0"));
    QVERIFY(ask("RESTART cam").last() == "OK");
    // The count must have moved by the time RESTART is answered, so a script can read it at once
    // without polling.
    QVERIFY(ask("STATE cam").first().contains("reboots=1"));
    // An endless line ends the control link instead of filling memory.
    socket.write(QByteArray(5000, 'x'));
    QVERIFY(socket.waitForReadyRead(2000));
    QVERIFY(socket.readAll().startsWith("ERR line too long"));
    // The close may have been handled together with the read above, and waitForDisconnected
    // returns false on a socket that is already unconnected, so the state is asked first.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(2000));
}

// A stream open the device holds: its link serves everything else, the stream sends
// nothing, and the release answers the open and starts it.
void TstDevSim::heldOpenAnsweredOnRelease()
{
    CSimFleet fleet = OneCamera();
    fleet.devices[0].users = {{"admin", "pw"}};
    CDevSim sim;
    QCOMPARE(sim.Start(fleet, 0), QString());
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", sim.DevicePort(0));
    QVERIFY(socket.waitForConnected(5000));
    WireLink link(socket);
    auto next = [&](CWireMessage& m) { return link.Next(m); };
    auto request = [&](uint16_t type, const WireFields& fields) { link.Request(type, fields); };
    CWireMessage m;
    request(CWireMessage::Login, {{"user", "admin"}, {"password", "pw"}});
    QVERIFY(next(m));
    QCOMPARE(m.status, 0);

    // The hold is set before the open is sent, otherwise the device could answer the open at once.
    QCOMPARE(sim.Control("HOLDOPEN cam on").value(0), QStringLiteral("OK"));
    request(CWireMessage::RealPlay, {{"stream", "7"}, {"channel", "0"}, {"type", "1"}});
    // The keep-alive goes out behind the open, so its answer arriving first proves that the open
    // is held while the link goes on working.
    request(CWireMessage::KeepAlive, {});
    QVERIFY(next(m));
    QCOMPARE(int(m.type), CWireMessage::KeepAlive | CWireMessage::AnswerBit);
    QVERIFY(sim.Control("STATE cam").value(0).endsWith("heldopens=1"));

    // The link is ordered: no frame came before the open's answer.
    QCOMPARE(sim.Control("HOLDOPEN cam off").value(0), QStringLiteral("OK"));
    // The open's answer must be the very next message and a frame the one after it; a frame sent
    // too early would fail the type check here.
    QVERIFY(next(m));
    QCOMPARE(int(m.type), CWireMessage::RealPlay | CWireMessage::AnswerBit);
    QCOMPARE(m.status, 0);
    QVERIFY(next(m));
    QCOMPARE(int(m.type), int(CWireMessage::Frame));
    QVERIFY(sim.Control("STATE cam").value(0).endsWith("heldopens=0"));

    // A stop of a held open takes it back: the open is answered first and its stream never
    // starts, so a release after it starts nothing that nobody stops.
    QCOMPARE(sim.Control("HOLDOPEN cam on").value(0), QStringLiteral("OK"));
    // Stream 7 is still running and is stopped first, so that any frame seen after the release
    // further down can only come from stream 8.
    request(CWireMessage::StopPlay, {{"stream", "7"}});
    request(CWireMessage::RealPlay, {{"stream", "8"}, {"channel", "0"}, {"type", "1"}});
    request(CWireMessage::StopPlay, {{"stream", "8"}});
    // Late frames of stream 7 and the answer to its stop are skipped. Both stops have the same
    // answer type, so the flag picks the right one: only a stop answered after the refused open
    // belongs to stream 8.
    bool openAnswered = false;
    for (;;) {
        QVERIFY(next(m));
        if (m.type == (CWireMessage::RealPlay | CWireMessage::AnswerBit)) {
            QVERIFY(m.status != 0);
            openAnswered = true;
        } else if (m.type == (CWireMessage::StopPlay | CWireMessage::AnswerBit) && openAnswered) {
            QCOMPARE(m.status, 0);
            break;
        }
    }
    QCOMPARE(sim.Control("HOLDOPEN cam off").value(0), QStringLiteral("OK"));
    // The keep-alive marks the end of the check: it is sent after the release, and no frame may
    // come before its answer. This avoids a fixed wait for something that should not happen.
    request(CWireMessage::KeepAlive, {});
    for (;;) {
        QVERIFY(next(m));
        QVERIFY2(m.type != CWireMessage::Frame, "a stream nobody opened sends frames");
        if (m.type == (CWireMessage::KeepAlive | CWireMessage::AnswerBit))
            break;
    }
    QVERIFY(sim.Control("STATE cam").value(0).endsWith("heldopens=0"));
}

// A failed switch: the device's links drop and a connect to it gets no handshake, until
// the address is reachable again.
void TstDevSim::unreachableAddressAnswersNoHandshake()
{
    CDevSim sim;
    QCOMPARE(sim.Start(OneCamera(), 0), QString());
    const QByteArray address = sim.DeviceAddress(0).toLatin1();
    const quint16 port = sim.DevicePort(0);
    QTcpSocket link;
    link.connectToHost(sim.DeviceAddress(0), port);
    QVERIFY(link.waitForConnected(5000));
    // The kernel completes a connect before the device has taken the link over on its own thread,
    // so the count is polled and not read once.
    QTRY_VERIFY(sim.Control("STATE cam").value(0).contains("clients=1"));

    QCOMPARE(sim.Control("UNREACHABLE cam on").value(0), QStringLiteral("OK"));
    // A repeated on must be accepted as well, and the single off below must still bring the
    // address back.
    QCOMPARE(sim.Control("UNREACHABLE cam on").value(0), QStringLiteral("OK"));
    QVERIFY(link.state() == QAbstractSocket::UnconnectedState || link.waitForDisconnected(5000));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    QCOMPARE(inet_pton(AF_INET, address.constData(), &to.sin_addr), 1);
    // Non-blocking, so that connect returns at once with EINPROGRESS; a blocking one would hold
    // the test until the kernel gave up on the handshake.
    int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    QVERIFY(waiting >= 0);
    // A failed check returns from the middle of the test, and this closes the socket then. The -1
    // marks it as closed already.
    auto closeWaiting = qScopeGuard([&waiting] {
        if (waiting >= 0)
            ::close(waiting);
        waiting = -1;
    });
    QVERIFY(::connect(waiting, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno == EINPROGRESS);
    // Still waiting for the handshake as the kernel sees it, not refused.
    QCOMPARE(HandshakesWaiting(address, port), 1);
    int err = 0;
    socklen_t len = sizeof err;
    // A pending connect reports no error here, while a refused one would report ECONNREFUSED.
    QVERIFY(getsockopt(waiting, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0);
    ::close(waiting);
    // Without this the guard would close the same number again at the end, when it may belong to
    // another socket.
    waiting = -1;

    // The waiting socket had to be closed before this: the kernel repeats an unanswered handshake,
    // so it could get through now and make the client count 2.
    QCOMPARE(sim.Control("UNREACHABLE cam off").value(0), QStringLiteral("OK"));
    QTcpSocket again;
    again.connectToHost(sim.DeviceAddress(0), port);
    QVERIFY(again.waitForConnected(5000));
    QTRY_VERIFY(sim.Control("STATE cam").value(0).contains("clients=1"));
    QVERIFY(sim.Control("UNREACHABLE cam maybe").value(0).startsWith("ERR usage"));
}

void TstDevSim::programServesDemoFleet()
{
    const QString program = qEnvironmentVariable("TORVIK_TEST_BIN") + "/torvik-devsim";
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    QTemporaryDir dir;
    // Ports of 0 let the system choose, so the program can run beside another simulator on this
    // machine.
    const QString fleetFile = WriteFleet(dir,
        "[General]\nsearchAddress=127.0.0.1\nsearchPort=0\n"
        "[Recorder]\naddress=127.0.0.1\nport=0\nanalog=4\nalarmIn=2\nmac=00:12:31:00:00:01\n");
    QProcess process;
    process.start(program, {"--fleet", fleetFile, "--control-port", "0"});
    QVERIFY(process.waitForStarted(5000));
    int controlPort = 0;
    QString seen;
    // The output can arrive in pieces, so it is gathered in seen and searched as a whole each
    // time. The loop also ends when 10 seconds pass without output or the program exits.
    while (controlPort == 0 && process.waitForReadyRead(10000)) {
        seen += QString::fromUtf8(process.readAllStandardOutput());
        const QRegularExpressionMatch m = QRegularExpression("control (\\d+)").match(seen);
        if (m.hasMatch())
            controlPort = m.captured(1).toInt();
    }
    // The program's error output goes into the message, as it names the reason when no port was
    // printed.
    QVERIFY2(controlPort > 0, qPrintable(seen + process.readAllStandardError()));
    // The program prints its device lines before the control line, so they are in seen by now.
    QVERIFY(seen.contains(QRegularExpression("device 0 127\\.0\\.0\\.1:\\d+")));
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", quint16(controlPort));
    QVERIFY(socket.waitForConnected(2000));
    socket.write("PING\n");
    QVERIFY(socket.waitForReadyRead(2000));
    QCOMPARE(socket.readLine().trimmed(), QByteArray("OK"));
    // Sends SIGTERM, which ends the program inside its event loop; the check is that it goes
    // within 5 seconds, not with which exit code.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));

    // Without a fleet file, or with one it cannot use, it stops with a message.
    QProcess bad;
    // Nothing was written under this name, so Load fails and the program must end by itself
    // instead of entering its event loop.
    bad.start(program, {"--fleet", dir.filePath("missing.ini")});
    QVERIFY(bad.waitForFinished(5000));
    QVERIFY(bad.exitCode() != 0);
    QVERIFY(bad.readAllStandardError().contains("cannot read"));
}

// The guiless main creates a QCoreApplication: the sockets and polling checks get an event loop,
// and no display is needed.
QTEST_GUILESS_MAIN(TstDevSim)
#include "tst_devsim.moc"
