// The buffered reader of the device link over local socket pairs: a sequenced-packet
// pair hands each write to exactly one read, so the rows choose where reads split.
#include "cwirereader.h"

#include <QtTest>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

CWireMessage Message(uint16_t type, uint32_t sequence, const QByteArray& payload)
{
    CWireMessage m;
    m.type = type;
    m.sequence = sequence;
    m.status = -int32_t(sequence);
    m.payload = payload;
    return m;
}

// A frame, an answer with text and an empty keep-alive, as one byte string.
QList<CWireMessage> Three()
{
    return {Message(CWireMessage::Frame, 1, QByteArray(300, 'f')),
            Message(CWireMessage::Login | CWireMessage::AnswerBit, 2, "user=admin\n"),
            Message(CWireMessage::KeepAlive, 3, QByteArray())};
}

QByteArray Bytes(const QList<CWireMessage>& messages)
{
    QByteArray out;
    for (const CWireMessage& m : messages)
        out += m.Encode();
    return out;
}

// The bytes cut at the given offsets, one packet per piece.
QList<QByteArray> Cut(const QByteArray& bytes, const QList<int>& at)
{
    QList<QByteArray> out;
    int from = 0;
    for (int to : at) {
        out << bytes.mid(from, to - from);
        from = to;
    }
    out << bytes.mid(from);
    return out;
}

struct SPair {
    int fds[2] = {-1, -1};
    explicit SPair(int type) { socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, fds); }
    ~SPair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void Send(const QByteArray& bytes) const { QCOMPARE(::send(fds[1], bytes.constData(), size_t(bytes.size()), 0), bytes.size()); }
    void CloseWriter()
    {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

// Sends the pieces one by one from a thread of its own; a failed check that leaves
// early ends the link so the writer does not wait for ever.
struct SWriter {
    SWriter(const SPair& pair, QList<QByteArray> pieces)
        : fd(pair.fds[0]), thread([out = pair.fds[1], pieces] {
              for (const QByteArray& p : pieces)
                  for (qsizetype at = 0; at < p.size();) {
                      const ssize_t n = ::send(out, p.constData() + at, size_t(p.size() - at), MSG_NOSIGNAL);
                      if (n <= 0)
                          return;
                      at += n;
                  }
          })
    {
    }
    ~SWriter()
    {
        ::shutdown(fd, SHUT_RDWR);
        thread.join();
    }
    int fd;
    std::thread thread;
};

void CompareMessage(const CWireMessage& got, const CWireMessage& want)
{
    QCOMPARE(got.type, want.type);
    QCOMPARE(got.sequence, want.sequence);
    QCOMPARE(got.status, want.status);
    QCOMPARE(got.payload, want.payload);
}

}  // namespace

Q_DECLARE_METATYPE(CWireReader::Result)

class TestCWireReader : public QObject
{
    Q_OBJECT
private slots:
    void cutsMessages_data();
    void cutsMessages();
    void messageBiggerThanTheBuffer();
    void endings_data();
    void endings();
};

void TestCWireReader::cutsMessages_data()
{
    const QByteArray all = Bytes(Three());
    const int first = CWireMessage::kHeaderSize + 300;
    QTest::addColumn<QList<QByteArray>>("packets");
    QTest::addColumn<int>("reads");
    QTest::newRow("three messages in one read") << QList<QByteArray>{all} << 1;
    QTest::newRow("header split") << Cut(all, {7, first}) << 3;
    QTest::newRow("payload split") << Cut(all, {CWireMessage::kHeaderSize + 100, first}) << 3;
    QTest::newRow("a tail with the next head") << Cut(all, {first - 50, first + 30}) << 3;
    QList<int> everyByte;
    for (int i = 1; i < all.size(); ++i)
        everyByte << i;
    QTest::newRow("byte by byte") << Cut(all, everyByte) << int(all.size());
}

void TestCWireReader::cutsMessages()
{
    QFETCH(QList<QByteArray>, packets);
    QFETCH(int, reads);
    SPair pair(SOCK_SEQPACKET);
    // The pair holds only a few packets: the writer waits for the reader.
    SWriter writer(pair, packets);
    CWireReader reader(pair.fds[0]);
    for (const CWireMessage& want : Three()) {
        CWireMessage got;
        QCOMPARE(reader.Next(got, 5000), CWireReader::Result::Message);
        CompareMessage(got, want);
    }
    // No read beyond what the messages needed.
    QCOMPARE(reader.Reads(), reads);
}

void TestCWireReader::messageBiggerThanTheBuffer()
{
    // A main-stream key frame of 1 MiB, then a small one, through a stream socket that
    // holds far less: the writer has to wait for the reader.
    SPair pair(SOCK_STREAM);
    QByteArray big(1 << 20, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    const QList<CWireMessage> sent{Message(CWireMessage::Frame, 9, big), Message(CWireMessage::Frame, 10, "tail")};
    SWriter writer(pair, {Bytes(sent)});
    CWireReader reader(pair.fds[0]);
    for (const CWireMessage& want : sent) {
        CWireMessage got;
        QCOMPARE(reader.Next(got, 5000), CWireReader::Result::Message);
        CompareMessage(got, want);
    }
}

void TestCWireReader::endings_data()
{
    const QByteArray one = Message(CWireMessage::Frame, 1, "abc").Encode();
    QByteArray badMagic = one;
    badMagic[0] = 'X';
    QByteArray tooLong = one;
    tooLong[19] = char(0x7f);  // a length far above the limit
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closeWriter");
    QTest::addColumn<CWireReader::Result>("after");
    QTest::newRow("closed between messages") << one << true << CWireReader::Result::Closed;
    QTest::newRow("closed inside a header") << one + one.left(10) << true << CWireReader::Result::Closed;
    QTest::newRow("closed inside a payload") << one + one.left(21) << true << CWireReader::Result::Bad;
    QTest::newRow("quiet link") << one << false << CWireReader::Result::TimedOut;
    QTest::newRow("quiet inside a payload") << one + one.left(21) << false << CWireReader::Result::TimedOut;
    QTest::newRow("wrong magic") << one + badMagic << false << CWireReader::Result::Bad;
    QTest::newRow("length above the limit") << one + tooLong << false << CWireReader::Result::Bad;
}

void TestCWireReader::endings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closeWriter);
    QFETCH(CWireReader::Result, after);
    SPair pair(SOCK_STREAM);
    pair.Send(bytes);
    if (closeWriter)
        pair.CloseWriter();
    CWireReader reader(pair.fds[0]);
    CWireMessage got;
    QCOMPARE(reader.Next(got, 2000), CWireReader::Result::Message);
    QCOMPARE(got.payload, QByteArray("abc"));
    QCOMPARE(reader.Next(got, 50), after);
}

QTEST_MAIN(TestCWireReader)
#include "tst_cwirereader.moc"
