// The cloud client against a scripted service: what it does with answers that cannot
// be trusted. Loopback only, ports chosen at run time.
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <cstring>
#include <thread>

#include "cordelcloudwire.h"
#include "cordelupdatewire.h"
#include "ordelcloud.h"

namespace {

// Accepts one connection on its own thread, reads the request and answers with reply
// (nothing when empty), then closes.
class CScriptedService
{
public:
    // The server already listens when the constructor returns, so a client can connect before the
    // thread gets to its accept. With holdOpen the thread does not close after the reply but waits
    // up to 5 seconds for the client to do so, which lets a test reach the client's own time-out.
    explicit CScriptedService(QByteArray reply, bool holdOpen = false)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        m_server.moveToThread(nullptr);
        m_thread = std::thread([this, reply, holdOpen] {
            if (!m_server.waitForNewConnection(5000))
                return;
            QTcpSocket* socket = m_server.nextPendingConnection();
            socket->waitForReadyRead(5000);
            socket->readAll();
            socket->write(reply);
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(5000)) {
            }
            if (!holdOpen)
                socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(5000);
            // The socket is a child of m_server; it is deleted here, on the thread that used it,
            // and not later together with the server.
            delete socket;
        });
    }
    // Joining first keeps m_server alive while the thread uses it. If no client connects, this
    // takes up to 5 seconds.
    ~CScriptedService() { m_thread.join(); }
    quint16 Port() const { return m_port; }

private:
    QTcpServer m_server;
    quint16 m_port = 0;
    std::thread m_thread;
};

// Builds the 10 bytes in front of a frame's fields, big-endian and unchecked against what follows.
// length counts what comes after its own 4 bytes: 4 for head, 2 for count, then the fields.
QByteArray Header(uint32_t length, int32_t head, uint16_t count)
{
    QByteArray b(10, '\0');
    qToBigEndian<uint32_t>(length, b.data());
    qToBigEndian<int32_t>(head, b.data() + 4);
    qToBigEndian<uint16_t>(count, b.data() + 8);
    return b;
}

}  // namespace

class TestOrdelCloud : public QObject
{
    Q_OBJECT
private slots:
    void untrustedAnswer_data();
    void untrustedAnswer();
    void longDeviceListIsCut();
    void wireRoundTrip();
    void updateWire();
};

void TestOrdelCloud::untrustedAnswer_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<int>("expected");
    QTest::newRow("length beyond bound") << Header(0xFFFFFFF0u, 1, 0) << false << -3;
    // 8 bytes follow the length: head, count and a field length of 0x0064. That field claims 100
    // bytes, and the frame holds none of them.
    QTest::newRow("field past frame end") << Header(8, 1, 1) + QByteArray("\x00\x64", 2) << false << -3;
    QTest::newRow("more fields than bytes") << Header(6, 1, 40000) << false << -3;
    QTest::newRow("closed without answer") << QByteArray() << false << -3;
    // Only 6 of the 40 announced bytes are sent and the connection stays open, so the 300 ms given
    // to Init have to end the call.
    QTest::newRow("half an answer, then silence") << Header(40, 1, 0) << true << -12;
    // The frame is well formed, but success starts at 1, so a head of 0 must come back as a
    // failure.
    QTest::newRow("success of 0 for a change") << COrdelCloudWire::BuildFrame(0, {}) << false << -3;
}

void TestOrdelCloud::untrustedAnswer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, holdOpen);
    QFETCH(int, expected);
    CScriptedService service(reply, holdOpen);
    QCOMPARE(OrdelCloudClient_Init("127.0.0.1", service.Port(), 300), 1);
    OrdelCloud_DeviceEntry entry{};
    std::strcpy(entry.Serial, "SER1");
    QCOMPARE(OrdelCloudClient_ChangeDevInfo(&entry, "alice", "pw"), expected);
}

// Each device has four fields, 600 in all, and the head carries the device count. The area has
// room for 18000 / 180 = 100 entries, so SER99 is the last one kept.
void TestOrdelCloud::longDeviceListIsCut()
{
    QList<QByteArray> fields;
    for (int i = 0; i < 150; ++i)
        fields << "SER" + QByteArray::number(i) << QByteArray(200, 'n') << "admin" << QByteArray(40, 'p');
    CScriptedService service(COrdelCloudWire::BuildFrame(150, fields));
    QCOMPARE(OrdelCloudClient_Init("127.0.0.1", service.Port(), 5000), 1);
    // The 64 extra bytes are a guard: if they are not still '#' after the call, the client wrote
    // past the area.
    std::vector<char> area(kOrdelCloudDeviceArea + 64, '#');
    QCOMPARE(OrdelCloudClient_GetDeviceByUserName(area.data(), "alice", "pw"), kOrdelCloudMaxDevices);
    const auto* entries = reinterpret_cast<const OrdelCloud_DeviceEntry*>(area.data());
    QCOMPARE(QByteArray(entries[99].Serial), QByteArray("SER99"));
    QCOMPARE(QByteArray(entries[0].Name), QByteArray(127, 'n'));
    QCOMPARE(QByteArray(entries[0].Password), QByteArray(15, 'p'));
    QCOMPARE(QByteArray(area.data() + kOrdelCloudDeviceArea, 64), QByteArray(64, '#'));
}

void TestOrdelCloud::wireRoundTrip()
{
    QByteArray stream = COrdelCloudWire::BuildFrame(COrdelCloudWire::kDelete, {"alice", QByteArray(), "SER1"});
    stream += COrdelCloudWire::BuildFrame(-22, {});
    int32_t head = 0;
    QList<QByteArray> fields;
    // 7 bytes are less than the 10-byte header; the 0 expected here means that more data is
    // needed, not that the frame is bad.
    QByteArray partial = stream.left(7);
    QCOMPARE(COrdelCloudWire::TakeFrame(partial, &head, &fields), 0);
    QCOMPARE(COrdelCloudWire::TakeFrame(stream, &head, &fields), 1);
    QCOMPARE(head, int32_t(COrdelCloudWire::kDelete));
    QCOMPARE(fields, (QList<QByteArray>{"alice", QByteArray(), "SER1"}));
    QCOMPARE(COrdelCloudWire::TakeFrame(stream, &head, &fields), 1);
    QCOMPARE(head, -22);
    QVERIFY(fields.isEmpty());
    QVERIFY(stream.isEmpty());
    // A field length has 16 bits, at most 65535, so a field of 70000 bytes gives an empty array
    // instead of a frame.
    QVERIFY(COrdelCloudWire::BuildFrame(1, {QByteArray(70000, 'x')}).isEmpty());
}

void TestOrdelCloud::updateWire()
{
    using W = COrdelUpdateWire;
    const QByteArray question = W::BuildQuestion("2.20.0.2");
    // The question is 40 bytes: a 4-byte tag, a big-endian 1 and the version padded with zeros to
    // 32, here 8 + 24.
    QCOMPARE(question, QByteArray("TVUQ") + QByteArray::fromHex("00000001") + QByteArray("2.20.0.2") +
                           QByteArray(24, '\0'));
    QByteArray version;
    QVERIFY(W::ParseQuestion(question, &version));
    QCOMPARE(version, QByteArray("2.20.0.2"));
    QVERIFY(!W::ParseQuestion(question.left(39), &version));
    QVERIFY(!W::ParseQuestion(QByteArray("TVUA") + question.mid(4), &version));
    QVERIFY(!W::ParseQuestion(QByteArray("TVUQ") + QByteArray::fromHex("00000002") + question.mid(8), &version));

    const QByteArray answer = W::BuildAnswer(-3, "2.20.5.9", "pkg", "fixes");
    QCOMPARE(answer.size(), W::kAnswerSize);
    QCOMPARE(answer.left(8), QByteArray("TVUA") + QByteArray::fromHex("fffffffd"));
    // The version takes 32 bytes from offset 8, so the updater starts at 40, and its 128 bytes put
    // the description at 168.
    QCOMPARE(answer.mid(40, 4), QByteArray("pkg\0", 4));
    QCOMPARE(answer.mid(168, 6), QByteArray("fixes\0", 6));
    int32_t result = 0;
    QByteArray offered, updater, description;
    QVERIFY(W::ParseAnswer(answer, &result, &offered, &updater, &description));
    QCOMPARE((QList<QByteArray>{QByteArray::number(result), offered, updater, description}),
             (QList<QByteArray>{"-3", "2.20.5.9", "pkg", "fixes"}));
    QVERIFY(!W::ParseAnswer(answer.left(W::kAnswerSize - 1), &result, &offered, &updater, &description));
    QVERIFY(!W::ParseAnswer(QByteArray("XXXX") + answer.mid(4), &result, &offered, &updater, &description));
    // Over-long texts are cut so that each field still ends in a zero.
    const QByteArray cut = W::BuildAnswer(1, QByteArray(40, '9'), QByteArray(200, 'u'), "");
    QCOMPARE(cut.size(), W::kAnswerSize);
    QCOMPARE(cut.mid(8, 32), QByteArray(31, '9') + '\0');
    QVERIFY(W::ParseAnswer(cut, &result, &offered, &updater, &description));
    QCOMPARE(updater, QByteArray(127, 'u'));
}

QTEST_GUILESS_MAIN(TestOrdelCloud)
#include "tst_ordelcloud.moc"
