// The simulator's configuration records as the control channel shows them: the
// defaults at the offsets the pages read, writes and resets, and the control commands
// of records, faults, the device log and upgrade scripts.
#include "cdevsim.h"
#include "cwirebinary.h"
#include "cwiremessage.h"
#include "deviceconfigtypes.h"

#include <QDate>
#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

using namespace DeviceConfig;

namespace {

// Reads and writes raw configuration records of three simulated devices, over the control commands
// and over the wire protocol. Control tests compare hex text: Le32Hex and TextHex build the
// expected bytes, and Hex fetches the same range from the device "rec". Wire tests log in with
// Wire, send several requests without waiting, and tell the answers apart by sequence number. One
// simulator serves all tests; init resets the records of "rec" before each of them, while delays,
// faults and the state of the device "mov" are put back by the tests that change them.
QString Le32Hex(int32_t v)
{
    QByteArray b(4, '\0');
    memcpy(b.data(), &v, 4);
    return QString::fromLatin1(b.toHex());
}

// The NUL is part of the expected bytes, so a match also proves that the text ends there: "V4.1"
// becomes 56342e3100.
QString TextHex(const QByteArray& text)
{
    return QString::fromLatin1((text + '\0').toHex());
}

// A client logged in to one device, whose requests go out without waiting for answers.
class Wire
{
public:
    // Each of the two waits has its own timeout. A refused login and a lost connection both give
    // false, so a caller can't tell them apart.
    bool Login(const QString& address, quint16 port)
    {
        m_socket.connectToHost(address, port);
        if (!m_socket.waitForConnected(5000))
            return false;
        Send(CWireMessage::Login, CWireMessage::EncodeFields({{"user", "admin"}, {"password", "secret"}}));
        CWireMessage answer;
        return Next(answer) && answer.status == 0;
    }
    void Send(uint16_t type, const QByteArray& payload)
    {
        CWireMessage m;
        m.type = type;
        // Counts up before sending, so the first message, the login, carries 1 and Sequence names
        // the request sent last.
        m.sequence = ++m_sequence;
        m.payload = payload;
        m_socket.write(m.Encode());
    }
    // The head asks for channel -1, the whole device, and announces no record bytes.
    void Get(uint32_t command) { Send(CWireMessage::ConfigGet, WireBinary::PutConfigHead({command, -1, 0})); }
    void Set(uint32_t command, const QByteArray& record)
    {
        // The size in the head is taken from the record itself, so the two can't disagree.
        Send(CWireMessage::ConfigSet, WireBinary::PutConfigHead({command, -1, uint32_t(record.size())}) + record);
    }
    // The next answer, in the order they come.
    bool Next(CWireMessage& answer)
    {
        // The buffer is tried before the socket, since one read may have brought several answers.
        // Anything but a complete message leads to another read, and the wait for it fails after
        // 10 seconds without data.
        while (CWireMessage::Take(m_buffer, answer) != CWireMessage::Parse::Done) {
            if (!m_socket.waitForReadyRead(10000))
                return false;
            m_buffer += m_socket.readAll();
        }
        return true;
    }
    // Read this right after a send; the next request changes it.
    uint32_t Sequence() const { return m_sequence; }

private:
    QTcpSocket m_socket;
    // Bytes received beyond the last message taken; they belong to the next answer.
    QByteArray m_buffer;
    uint32_t m_sequence = 0;
};

}  // namespace

class TstSimConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void defaultsFollowTheFleet_data();
    void defaultsFollowTheFleet();
    void recordOfWholeDeviceIgnoresChannel();
    void writtenBytesStayUntilReset();
    void recordsOfOtherRecords();
    void badControlCommands_data();
    void badControlCommands();
    void deviceLogCommands();
    void savesAnsweredLate_data();
    void savesAnsweredLate();
    void readsAnsweredLate();
    void networkSaveTakesEffect_data();
    void networkSaveTakesEffect();

private:
    QStringList Control(const QString& line) { return m_sim.Control(line); }
    // Strips the "HEX " mark from a good answer. Any other answer comes back whole, so that a
    // failed comparison shows the simulator's own error text.
    QString Hex(uint32_t command, int channel, int offset, int length)
    {
        const QStringList out = Control(QStringLiteral("BLOB rec %1 %2 %3 %4").arg(command).arg(channel).arg(offset).arg(length));
        return out.value(0).startsWith("HEX ") ? out[0].mid(4) : out.join('|');
    }

    CDevSim m_sim;
};

void TstSimConfig::initTestCase()
{
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig recorder;
    recorder.id = "rec";
    recorder.name = "Front recorder";
    recorder.users = {{"admin", "secret"}, {"guest", "guest"}};
    // Four analog and two digital channels make six in all, numbered 0 to 5; the record offsets
    // and counts expected below follow from these numbers.
    recorder.analog = 4;
    recorder.digital = 2;
    recorder.alarmIn = 3;
    recorder.alarmOut = 2;
    recorder.version = "V4.1";
    recorder.serial = "rec-serial";
    recorder.mac = "00:12:31:00:00:01";
    // Two names for six channels, so that both given names and the CAMnn fallback appear in the
    // records.
    recorder.channelNames = {"Gate", "Lobby"};
    SSimDeviceConfig camera = recorder;
    camera.id = "cam";
    camera.vendor = 1;
    SSimDeviceConfig mover = recorder;
    mover.id = "mov";
    // Has an address of its own because the network tests move it, which must not disturb the
    // other two.
    mover.address = "127.0.31.1";
    // The order gives the indexes used with DeviceAddress and DevicePort: 0 is "rec", 1 is "cam"
    // and 2 is "mov".
    fleet.devices = {recorder, camera, mover};
    QCOMPARE(m_sim.Start(fleet, 0), QString());
}

void TstSimConfig::cleanupTestCase()
{
    m_sim.Stop();
}

void TstSimConfig::init()
{
    // Runs before each data row as well, so bytes written by one test never reach the next one's
    // defaults.
    QCOMPARE(Control("BLOBRESET rec").value(0), QString("OK"));
}

void TstSimConfig::defaultsFollowTheFleet_data()
{
    QTest::addColumn<uint>("command");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("hex");

    QTest::newRow("every ability on") << uint(kCmdAbility) << -1 << 0 << QString("01").repeated(150);
    QTest::newRow("version text") << uint(kCmdVersion) << -1 << 0 << TextHex("V4.1");
    // Four words from offset 64: analog 4, digital 2, alarm inputs 3 and alarm outputs 2.
    QTest::newRow("record channels") << uint(kCmdVersion) << -1 << 64 << Le32Hex(4) + Le32Hex(2) + Le32Hex(3) + Le32Hex(2);
    QTest::newRow("cloud id is the serial") << uint(kCmdVersion) << -1 << 380 << TextHex("rec-serial");
    QTest::newRow("address word") << uint(kCmdNetCommon) << -1 << 68 << QString("7f000001ffffff007f000001");
    QTest::newRow("MAC text") << uint(kCmdNetCommon) << -1 << 113 << TextHex("00:12:31:00:00:01");
    QTest::newRow("RTSP on, port 554") << uint(kCmdNetCommon) << -1 << 2640 << Le32Hex(554);
    // For this record the channel column picks a kind of service, 22 here and 1001 in the next
    // row, not a video channel.
    QTest::newRow("DAS serial") << uint(kCmdNetService) << 22 << 200 << TextHex("rec-serial");
    QTest::newRow("three DDNS providers") << uint(kCmdNetService) << 1001 << 0 << Le32Hex(3);
    QTest::newRow("encode channels") << uint(kCmdEncode) << -1 << 12 << Le32Hex(6);
    QTest::newRow("main stream CIF, H.264")
        << uint(kCmdEncode) << -1 << kEncodeChannelBlocks << Le32Hex(7) + Le32Hex(3);
    // Channel 5 is the last of the six, so its block starts five block sizes after the first; this
    // also checks that the defaults reach the end of the list.
    QTest::newRow("extra stream QCIF")
        << uint(kCmdEncode) << -1 << kEncodeChannelBlocks + kEncodeChannelBlockSize * 5 + kEncodeExtraArea + 4 << Le32Hex(4);
    QTest::newRow("display counts") << uint(kCmdDisplay) << -1 << 8 << Le32Hex(4) + Le32Hex(2);
    // Names sit in slots of 64 bytes, so the second one is "Lobby".
    QTest::newRow("fleet channel name") << uint(kCmdDisplay) << -1 << 23056 + 64 << TextHex("Lobby");
    // Offset 128 is slot 2, the first channel without a name from the fleet. The number in the
    // fallback counts from one, hence CAM03.
    QTest::newRow("channel names, then CAMnn") << uint(kCmdChannelName) << -1 << 128 << TextHex("CAM03");
    QTest::newRow("PTZ protocol of channel 5") << uint(kCmdPtz) << -1 << 3084 + 60 * 5 << TextHex("PELCOD");
    // Six flag bytes are followed by two zero bytes, which bring the counts to offset 8.
    QTest::newRow("motion head counts")
        << uint(kCmdMotion) << 1 << 0 << QString("010101010101") + "0000" + Le32Hex(4) + Le32Hex(2) + Le32Hex(2);
    // One byte per channel: channel 1 has the second byte set and the first clear.
    QTest::newRow("motion records its own channel") << uint(kCmdMotion) << 1 << 164 << QString("0001");
    QTest::newRow("video loss enabled") << uint(kCmdVideoLoss) << 0 << 20 << QString("01");
    QTest::newRow("alarm input counts")
        << uint(kCmdAlarmIn) << 2 << 12 << Le32Hex(3) + Le32Hex(2) + Le32Hex(4) + Le32Hex(2);
    QTest::newRow("local alarm input armed") << uint(kCmdAlarmIn) << 2 << 163868 << QString("01");
    QTest::newRow("alarm outputs") << uint(kCmdAlarmOut) << -1 << 12 << Le32Hex(2);
    QTest::newRow("two accounts") << uint(kCmdUserManager) << -1 << 329808 << Le32Hex(2);
    QTest::newRow("account name") << uint(kCmdUserManager) << -1 << 329812 + 6468 << TextHex("admin");
    // The password area starts 32 bytes after the name, and has to read as zeros although the
    // account has a password.
    QTest::newRow("no password handed out") << uint(kCmdUserManager) << -1 << 329812 + 6500 << QString("00").repeated(32);
    QTest::newRow("digital channels") << uint(kCmdDigitalChannel) << -1 << 4 << Le32Hex(2) + Le32Hex(4);
    // Entries are 214 bytes long and cover the digital channels, which come after the four analog
    // ones. The second entry is therefore the sixth channel, CAM06.
    QTest::newRow("decoder channel name") << uint(kCmdDecoderState) << -1 << 214 << TextHex("CAM06");
    QTest::newRow("decoder state word") << uint(kCmdDecoderState) << -1 << 164 << TextHex("Connected");
    QTest::newRow("serial line 9600 baud") << uint(kCmdUart) << -1 << 48 << Le32Hex(9600);
    QTest::newRow("defaults offered") << uint(kCmdDefaults) << -1 << 0 << QString("0101010000");
    QTest::newRow("the device's clock year")
        << uint(kCmdGeneral) << -1 << 8620 << Le32Hex(QDate::currentDate().year());
}

void TstSimConfig::defaultsFollowTheFleet()
{
    QFETCH(uint, command);
    QFETCH(int, channel);
    QFETCH(int, offset);
    QFETCH(QString, hex);
    // Two hex digits stand for one byte, so the expected text also decides how many bytes are
    // read.
    QCOMPARE(Hex(command, channel, offset, int(hex.size() / 2)), hex);
}

void TstSimConfig::recordOfWholeDeviceIgnoresChannel()
{
    QCOMPARE(Control(QStringLiteral("BLOBSET rec %1 -1 12 09000000").arg(kCmdEncode)).value(0), QString("OK"));
    // Written with channel -1 and read with channel 3: both must reach the same record.
    QCOMPARE(Hex(kCmdEncode, 3, 12, 4), Le32Hex(9));
    // One record per channel: the other channels keep their own.
    QCOMPARE(Control(QStringLiteral("BLOBSET rec %1 0 28 00").arg(kCmdMotion)).value(0), QString("OK"));
    QCOMPARE(Hex(kCmdMotion, 0, 28, 1), QString("00"));
    QCOMPARE(Hex(kCmdMotion, 1, 28, 1), QString("01"));
    // Without an offset and a length the command answers the size and a digest in place of the
    // bytes.
    const QStringList size = Control(QStringLiteral("BLOB rec %1 -1").arg(kCmdEncode));
    QVERIFY2(size.value(0).startsWith("BLOB size=3915212 md5="), qPrintable(size.join('|')));
}

void TstSimConfig::writtenBytesStayUntilReset()
{
    // The bytes c0 12 00 00 are the little-endian word 0x12c0, which is 4800.
    QCOMPARE(Control(QStringLiteral("BLOBSET rec %1 -1 48 c0120000").arg(kCmdUart)).value(0), QString("OK"));
    QCOMPARE(Control("RESTART rec").value(0), QString("OK"));
    QCOMPARE(Hex(kCmdUart, -1, 48, 4), Le32Hex(4800));  // a restart keeps what was saved
    QCOMPARE(Control("BLOBRESET rec").value(0), QString("OK"));
    QCOMPARE(Hex(kCmdUart, -1, 48, 4), Le32Hex(9600));
}

void TstSimConfig::recordsOfOtherRecords()
{
    // RTSP is part of the network record, the channel names are the display record's.
    QCOMPARE(Control(QStringLiteral("BLOBSET rec %1 -1 %2 00").arg(kCmdNetCommon).arg(kRtspOffset)).value(0), QString("OK"));
    // Proves that the service record is read through from the network record and isn't a copy of
    // its own.
    QCOMPARE(Hex(kCmdNetService, kRtspKind, 0, 1), QString("00"));
    // The three bytes are "Out" without a NUL. Written over "Gate" they leave its last letter, so
    // the name reads "Oute".
    QCOMPARE(Control(QStringLiteral("BLOBSET rec %1 -1 23056 4f7574").arg(kCmdDisplay)).value(0), QString("OK"));
    QCOMPARE(Hex(kCmdChannelName, -1, 0, 5), TextHex("Oute"));
}

void TstSimConfig::badControlCommands_data()
{
    QTest::addColumn<QString>("line");
    // The ability record is 150 bytes long: 140 + 20 passes its end, and so does the write of two
    // bytes at 149 below.
    QTest::newRow("range past the record") << QStringLiteral("BLOB rec %1 -1 140 20").arg(kCmdAbility);
    QTest::newRow("negative offset") << QStringLiteral("BLOB rec %1 -1 -1 2").arg(kCmdAbility);
    QTest::newRow("write past the record") << QStringLiteral("BLOBSET rec %1 -1 149 0101").arg(kCmdAbility);
    QTest::newRow("write without bytes") << QStringLiteral("BLOBSET rec %1 -1 0 zz").arg(kCmdAbility);
    QTest::newRow("unknown record") << QStringLiteral("BLOBSET rec 5 -1 0 00");
    QTest::newRow("unknown fault op") << "FAULT rec reboot fail";
    QTest::newRow("unknown fault mode") << "FAULT rec get sometimes";
    QTest::newRow("fault with a stray word") << "FAULT rec get fail now";
    QTest::newRow("report without sizes") << "UPGRADESCRIPT rec 2:100";
    QTest::newRow("report of words") << "UPGRADESCRIPT rec a:b:c";
    QTest::newRow("log entry without type") << "LOGADD rec";
    QTest::newRow("log entry at no time") << "LOGADD rec Reboot - - yesterday";
    // One entry above the largest number accepted; the read delay of 600001 ms below is likewise
    // just past its limit of ten minutes.
    QTest::newRow("log of too many entries") << "LOGFILL rec 100001";
    QTest::newRow("test mail of no outcome") << "MAILTEST rec maybe";
    QTest::newRow("failed test mail with a success code") << "MAILTEST rec fail 0";
    QTest::newRow("save delay of no time") << "SAVEDELAY rec";
    QTest::newRow("negative save delay") << "SAVEDELAY rec -5";
    QTest::newRow("save delay of words") << "SAVEDELAY rec soon";
    QTest::newRow("negative read delay") << "READDELAY rec -5";
    QTest::newRow("read delay beyond ten minutes") << "READDELAY rec 600001";
    QTest::newRow("restart need of no switch") << "REBOOTNEEDED rec maybe";
}

void TstSimConfig::badControlCommands()
{
    QFETCH(QString, line);
    QVERIFY2(Control(line).value(0).startsWith("ERR"), qPrintable(Control(line).join('|')));
}

void TstSimConfig::deviceLogCommands()
{
    QCOMPARE(Control("LOGCLEAR rec").value(0), QString("OK"));
    QCOMPARE(Control("LOGFILL rec 300 2024-01-15T08:00:00 60").value(0), QString("OK"));
    // The log text is one word of the command line, with its special characters percent-coded: %3A
    // is a colon and %25 a percent sign.
    QCOMPARE(Control("LOGADD rec SaveConfig admin%3AEncode%25s admin 2024-01-15T20:00:00").value(0), QString("OK"));
    // The 300 filled entries and the one added; the count holds because the log was emptied first.
    QCOMPARE(Control("LOGSIZE rec"), QStringList({"LOG size=301", "OK"}));
    QCOMPARE(Control("FAULT rec log malformed").value(0), QString("OK"));
    QCOMPARE(Control("UPGRADESCRIPT rec 2:50000000:30000000 1:0:0").value(0), QString("OK"));
    // The device is shared, so the fault and the upgrade script have to be switched off before the
    // next test uses it.
    QCOMPARE(Control("FAULT rec off").value(0), QString("OK"));
    QCOMPARE(Control("UPGRADESCRIPT rec off").value(0), QString("OK"));
}

void TstSimConfig::savesAnsweredLate_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("at once") << 0;
    QTest::newRow("late") << 400;
}

void TstSimConfig::savesAnsweredLate()
{
    QFETCH(int, delayMs);
    Wire wire;
    QVERIFY(wire.Login(m_sim.DeviceAddress(0), m_sim.DevicePort(0)));
    wire.Get(kCmdUart);
    CWireMessage answer;
    QVERIFY(wire.Next(answer));
    QByteArray record = answer.payload;
    QCOMPARE(record.size(), int(CommandRecord(kCmdUart).size));
    // Changes the low byte of the baud rate from 0x80 to 0xc0, 9600 to 9664, so the new record can
    // be told from the default.
    record[48] = char(0xc0);

    QCOMPARE(Control(QStringLiteral("SAVEDELAY rec %1").arg(delayMs)).value(0), QString("OK"));
    wire.Set(kCmdUart, record);
    // Kept before the read goes out, because that request takes the next sequence number.
    const uint32_t save = wire.Sequence();
    wire.Get(kCmdUart);
    QVERIFY(wire.Next(answer));
    // A late save lets the read behind it pass, and the read finds the record taken.
    QCOMPARE(answer.sequence == save, delayMs == 0);
    CWireMessage other;
    QVERIFY(wire.Next(other));
    // Sorts the two answers by sequence, so the checks below hold for either order.
    const CWireMessage& saved = answer.sequence == save ? answer : other;
    const CWireMessage& read = answer.sequence == save ? other : answer;
    QCOMPARE(saved.status, 0);
    // Holds in both rows: the record is taken when the save arrives, and the delay holds back just
    // the answer.
    QCOMPARE(read.payload, record);
    QCOMPARE(Control("SAVEDELAY rec 0").value(0), QString("OK"));
}

// A late read lets the save behind it pass, and still answers the record as it was
// when asked.
void TstSimConfig::readsAnsweredLate()
{
    Wire wire;
    QVERIFY(wire.Login(m_sim.DeviceAddress(0), m_sim.DevicePort(0)));
    wire.Get(kCmdUart);
    CWireMessage answer;
    QVERIFY(wire.Next(answer));
    const QByteArray before = answer.payload;
    QByteArray record = before;
    // Flipping a bit gives a different byte whatever the record held before.
    record[48] = char(before[48] ^ 0x40);

    QCOMPARE(Control("READDELAY rec 400").value(0), QString("OK"));
    wire.Get(kCmdUart);
    const uint32_t read = wire.Sequence();
    wire.Set(kCmdUart, record);
    QVERIFY(wire.Next(answer));
    // The save was sent second but is answered first, which shows that the delayed read doesn't
    // block the connection.
    QVERIFY(answer.sequence != read);
    QCOMPARE(answer.status, 0);
    QVERIFY(wire.Next(answer));
    QCOMPARE(answer.sequence, read);
    QCOMPARE(answer.payload, before);
    QCOMPARE(Control("READDELAY rec 0").value(0), QString("OK"));
    // With the delay gone a new read must show the saved bytes, so the old payload above was a
    // snapshot and not a lost save.
    wire.Get(kCmdUart);
    QVERIFY(wire.Next(answer));
    QCOMPARE(answer.payload, record);
    wire.Set(kCmdUart, before);
    QVERIFY(wire.Next(answer));
}

void TstSimConfig::networkSaveTakesEffect_data()
{
    QTest::addColumn<QString>("knob");
    QTest::addColumn<int>("status");
    QTest::newRow("at once") << QString() << 0;
    QTest::newRow("answered late, moved after the answer") << QStringLiteral("SAVEDELAY mov 400") << 0;
    // The save is taken, but its status says that a restart is needed, and the device keeps its
    // address until then.
    QTest::newRow("after the next restart") << QStringLiteral("REBOOTNEEDED mov on") << -11400;
}

void TstSimConfig::networkSaveTakesEffect()
{
    QFETCH(QString, knob);
    QFETCH(int, status);
    const QString home = m_sim.DeviceAddress(2);
    const quint16 port = m_sim.DevicePort(2);
    // The second round moves the device back, so each row starts from the same address; init
    // doesn't reset this device.
    for (const QString& to : {QStringLiteral("127.0.31.2"), home}) {
        Wire wire;
        QVERIFY(wire.Login(m_sim.DeviceAddress(2), port));
        wire.Get(kCmdNetCommon);
        CWireMessage answer;
        QVERIFY(wire.Next(answer));
        QByteArray record = answer.payload;
        const quint32 word = qToBigEndian(QHostAddress(to).toIPv4Address());
        memcpy(record.data() + 68, &word, 4);
        // Set after the read and before the save, since the save is the request it has to affect.
        if (!knob.isEmpty())
            QCOMPARE(Control(knob).value(0), QString("OK"));
        wire.Set(kCmdNetCommon, record);
        // The answer comes where the save was sent: the device moves only after it.
        QVERIFY(wire.Next(answer));
        QCOMPARE(answer.status, int32_t(status));
        if (status != 0) {
            // The first word of the state line is the address, which must still be the old one
            // here.
            QCOMPARE(Control("STATE mov").value(0).section(' ', 0, 0), "address=" + m_sim.DeviceAddress(2));
            wire.Get(kCmdVersion);
            QVERIFY(wire.Next(answer));  // still served there until the restart
            QCOMPARE(Control("RESTART mov").value(0), QString("OK"));
        }
        // Polled, because the move comes after the answer and may not have happened yet when the
        // answer is read.
        QTRY_COMPARE_WITH_TIMEOUT(Control("STATE mov").value(0).section(' ', 0, 0), "address=" + to, 10000);
        Wire there;
        QVERIFY(there.Login(to, port));
        // Both switches go back to normal whichever one the row used, so no delay or pending
        // restart is carried into later rows.
        QCOMPARE(Control("SAVEDELAY mov 0").value(0), QString("OK"));
        QCOMPARE(Control("REBOOTNEEDED mov off").value(0), QString("OK"));
    }
}

QTEST_GUILESS_MAIN(TstSimConfig)
#include "tst_simconfig.moc"
