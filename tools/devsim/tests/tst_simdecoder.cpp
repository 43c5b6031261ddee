// The simulated decoder: its fresh digital-channel record, and outputs that really log
// in to the device an entry names and pull its stream once the record is written,
// reporting on the control port what they show or why they cannot.
#include "cdevsim.h"
#include "cwirebinary.h"
#include "cwiremessage.h"
#include "deviceconfigtypes.h"

#include <QTcpSocket>
#include <QtTest>

#include <cstring>

using namespace DeviceConfig;

namespace {

// Runs a camera and a decoder in one simulator and checks that what is written into the decoder's
// record decides what its outputs play. Block, PutI32, PutText and Bind edit a record in memory,
// Save sends it over the wire protocol after a login, and Stored reads it back through the control
// port. The outputs connect on their own after a save, so most of their states are polled from the
// DECODER report. The tests share one decoder and run in the order declared: the fresh record has
// to be checked before another test writes to it.
constexpr int kRecord = 1239336;

// Output blocks follow a head of 296 bytes: output 2 starts at 296 + 2 * 19356 = 39008.
int Block(int output)
{
    return 296 + 19356 * output;
}

void PutI32(QByteArray& r, int offset, int32_t v)
{
    memcpy(r.data() + offset, &v, 4);
}

// Writes no closing NUL. The field must be zero beforehand, as in a fresh record, or the tail of a
// longer old text stays behind the new one.
void PutText(QByteArray& r, int offset, const QByteArray& text)
{
    memcpy(r.data() + offset, text.constData(), size_t(text.size()));
}

// Output `output` shows source 1: address, port, user, password and channel.
void Bind(QByteArray& r, int output, const QString& address, int port, const QByteArray& password, int channel)
{
    const int b = Block(output);
    r[b] = 1;
    // Sources are chosen by a number counted from one; 0 means that none is chosen.
    PutI32(r, b + 12, 1);
    const int s = b + 20;
    r[s] = 1;
    PutText(r, s + 1, "admin");
    PutText(r, s + 65, password);
    PutText(r, s + 129, address.toLatin1());
    PutI32(r, s + 264, port);
    PutI32(r, s + 268, channel);
    PutI32(r, s + 344, 1);
}

}  // namespace

class TstSimDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void freshRecordChoosesNothing();
    void writtenEntriesPullTheirStreams();
    void onlyDecodersAnswer();

private:
    // Gives an empty array when the simulator refuses, which the size check of the caller then
    // catches.
    QByteArray Stored()
    {
        const QStringList out =
            m_sim.Control(QStringLiteral("BLOB dec %1 -1 0 %2").arg(kCmdDigitalChannel).arg(kRecord));
        return out.value(0).startsWith("HEX ") ? QByteArray::fromHex(out[0].mid(4).toLatin1()) : QByteArray();
    }
    // Writes the record to the decoder as a client does: a login, then the save.
    int32_t Save(const QByteArray& record);

    CDevSim m_sim;
};

void TstSimDecoder::initTestCase()
{
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig cam;
    cam.id = "cam";
    cam.address = "127.0.12.1";
    cam.users = {{"admin", "pw"}};
    // Channels 0 and 1 exist, so an entry that asks for channel 7 must fail.
    cam.analog = 2;
    cam.fps = 25;
    // The copy keeps the camera's login, so the same user and password open both devices.
    SSimDeviceConfig dec = cam;
    dec.id = "dec";
    dec.address = "127.0.12.2";
    dec.analog = 0;
    dec.digital = 4;
    dec.deviceType = 3;
    fleet.devices = {cam, dec};
    QCOMPARE(m_sim.Start(fleet, 0), QString());
}

void TstSimDecoder::cleanupTestCase()
{
    m_sim.Stop();
}

// Returns the device's status for the save, 0 on success. INT32_MIN stands for a failed
// connection, a missing answer or a refused login.
int32_t TstSimDecoder::Save(const QByteArray& record)
{
    QTcpSocket socket;
    socket.connectToHost(m_sim.DeviceAddress(1), m_sim.DevicePort(1));
    if (!socket.waitForConnected(5000))
        return INT32_MIN;
    QByteArray buffer;
    auto exchange = [&](uint16_t type, const QByteArray& payload) {
        CWireMessage m;
        m.type = type;
        m.sequence = type;
        m.payload = payload;
        socket.write(m.Encode());
        CWireMessage answer;
        while (CWireMessage::Take(buffer, answer) != CWireMessage::Parse::Done) {
            if (!socket.waitForReadyRead(5000))
                return INT32_MIN;
            buffer += socket.readAll();
        }
        return answer.status;
    };
    if (exchange(CWireMessage::Login, CWireMessage::EncodeFields({{"user", "admin"}, {"password", "pw"}})) != 0)
        return INT32_MIN;
    return exchange(CWireMessage::ConfigSet,
                    WireBinary::PutConfigHead({kCmdDigitalChannel, -1, uint32_t(record.size())}) + record);
}

void TstSimDecoder::freshRecordChoosesNothing()
{
    const QByteArray r = Stored();
    QCOMPARE(r.size(), kRecord);
    for (int output = 0; output < 4; ++output) {
        QCOMPARE(int(r[Block(output)]), 1);  // enabled
        QCOMPARE(r.mid(Block(output) + 4, 4), QByteArray(4, '\0'));  // single source
        QCOMPARE(r.mid(Block(output) + 12, 4), QByteArray(4, '\0'));  // none chosen
        // The area of all 32 sources, 604 bytes each, must be zero; Bind depends on this for the
        // ends of its texts.
        QCOMPARE(r.mid(Block(output) + 20, 604 * 32), QByteArray(604 * 32, '\0'));
    }
    const QStringList report = m_sim.Control("DECODER dec");
    // One line for each of the four outputs and a closing line.
    QCOMPARE(report.size(), 5);
    QCOMPARE(report.first(), QStringLiteral("OUTPUT 0 device=- channel=-1 frames=0 state=none"));
}

void TstSimDecoder::writtenEntriesPullTheirStreams()
{
    QByteArray r = Stored();
    // One working entry and three that fail in different ways: a wrong password, an address no
    // device has, and a channel the camera lacks.
    Bind(r, 0, m_sim.DeviceAddress(0), m_sim.DevicePort(0), "pw", 1);
    Bind(r, 1, m_sim.DeviceAddress(0), m_sim.DevicePort(0), "wrong", 0);
    Bind(r, 2, QStringLiteral("127.0.12.9"), m_sim.DevicePort(0), "pw", 0);
    Bind(r, 3, m_sim.DeviceAddress(0), m_sim.DevicePort(0), "pw", 7);
    QCOMPARE(Save(r), 0);
    QCOMPARE(Stored(), r);

    QStringList report;
    // The report is assigned inside the condition, so the check below sees the very answer that
    // ended the wait.
    QTRY_VERIFY_WITH_TIMEOUT((report = m_sim.Control("DECODER dec")).value(0).contains("state=playing")
                                 && !report.value(0).contains("frames=0 "),
                             10000);
    QVERIFY2(report[0].startsWith("OUTPUT 0 device=cam channel=1 frames="), qPrintable(report[0]));
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.Control("DECODER dec").value(1),
                              QStringLiteral("OUTPUT 1 device=cam channel=0 frames=0 state=wrong_password"), 10000);
    // Checked without a wait of its own.
    QCOMPARE(m_sim.Control("DECODER dec").value(2),
             QStringLiteral("OUTPUT 2 device=- channel=0 frames=0 state=unknown_address"));
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("DECODER dec").value(3).contains("state=no_channel"), 10000);
    // The decoder's channel-state record tells the same, in a decoder's words.
    for (const auto& [output, word] : QList<QPair<int, QByteArray>>{
             {0, "Connected"}, {1, "LoginFailed"}, {2, "NoConnect"}, {3, "NoConnect"}}) {
        // Entries are 214 bytes long with the state text in their last 50: output 1 has it at 214
        // + 164 = 378.
        const QStringList out = m_sim.Control(
            QStringLiteral("BLOB dec %1 -1 %2 50").arg(kCmdDecoderState).arg(214 * output + 164));
        QCOMPARE(QByteArray::fromHex(out.value(0).mid(4).toLatin1()), word.leftJustified(50, '\0'));
    }

    // A new record replaces what the outputs show.
    QByteArray cleared = r;
    // Clears the choice and leaves the source's address and login in place; that alone must stop
    // the output.
    PutI32(cleared, Block(0) + 12, 0);
    QCOMPARE(Save(cleared), 0);
    QCOMPARE(m_sim.Control("DECODER dec").value(0), QStringLiteral("OUTPUT 0 device=- channel=-1 frames=0 state=none"));
}

void TstSimDecoder::onlyDecodersAnswer()
{
    QCOMPARE(m_sim.Control("DECODER cam"), QStringList{"ERR not a decoder"});
}

QTEST_GUILESS_MAIN(TstSimDecoder)
#include "tst_simdecoder.moc"
