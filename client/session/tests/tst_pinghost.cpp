/*
 * Tests the ICMP ping code: the checksum, the request layout, the recognition of replies and
 * PingHost itself. The helpers build IPv4 packets byte by byte, nested for router messages that
 * quote a request, and table rows hand them to IsReplyToEchoRequest, so matching is tested without
 * a socket. PingHost runs first with a substitute that records its arguments in globals, then for
 * real. The substitute and the console descriptors are process-wide state, so the tests that
 * change them put them back before a failing check can return early.
 */
#include <QTemporaryDir>
#include <QtEndian>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cwritelogthread.h"
#include "pinghost.h"

namespace {

// The two bytes of each value differ, so a matcher that read them in the wrong byte order would
// fail the rows.
constexpr std::uint16_t kOurs = 0x4D2A;
constexpr std::uint16_t kOurSequence = 0x0107;
// 192.0.2.7 and 192.0.2.8 in network byte order, as they stand in a packet.
const QByteArray kPinged = QByteArray::fromHex("c0000207");
const QByteArray kOther = QByteArray::fromHex("c0000208");

// Writes identifier and sequence high byte first: 0x0107 becomes 01 07 in bytes 6 and 7. The
// checksum bytes stay zero, so the rows expected to match also require that matching doesn't
// depend on a valid checksum.
QByteArray Icmp(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence)
{
    QByteArray m(8, '\0');
    m[0] = char(type);
    m[4] = char(identifier >> 8);
    m[5] = char(identifier);
    m[6] = char(sequence >> 8);
    m[7] = char(sequence);
    return m;
}

// An IPv4 header of headerWords 32-bit words; the length nibble and the
// addresses matter.
QByteArray Ip(const QByteArray& payload, int headerWords = 5, const QByteArray& source = kPinged,
              const QByteArray& destination = kOther)
{
    QByteArray header(headerWords * 4, '\0');
    // Version 4 in the high nibble, header length in words in the low one: 5 gives 0x45, a 20-byte
    // header, and 6 gives 0x46, 24 bytes. More than 15 words would spill into the version.
    header[0] = char(0x40 | headerWords);
    header[9] = 1;
    header.replace(12, 4, source);
    header.replace(16, 4, destination);
    return header + payload;
}

// A router's message (its own source address) quoting our request to quotedDestination.
QByteArray Quoting(std::uint8_t type, const QByteArray& quotedIcmp, int quotedHeaderWords = 5,
                   const QByteArray& quotedDestination = kPinged)
{
    const QByteArray router = QByteArray::fromHex("c6336401");
    // With default lengths this is 20 + 8 + 20 + 8 = 56 bytes. The quoted header has kOther as its
    // source and the pinged host as its destination, as our request would carry them.
    return Ip(Icmp(type, 0, 0) + Ip(quotedIcmp, quotedHeaderWords, kOther, quotedDestination), 5, router);
}

QByteArray TimeExceeded(const QByteArray& quotedIcmp, int quotedHeaderWords = 5,
                        const QByteArray& quotedDestination = kPinged)
{
    return Quoting(11, quotedIcmp, quotedHeaderWords, quotedDestination);
}

// Opening the socket is itself the check, so rights granted by means other than running as root
// count too.
bool RawSocketsAllowed()
{
    const int fd = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QByteArray g_pingedHost;
int g_pingedTimeout = 0;
int g_pingCalls = 0;

bool FakePing(const char* host, int timeoutMs)
{
    g_pingedHost = host;
    g_pingedTimeout = timeoutMs;
    ++g_pingCalls;
    return true;
}

}  // namespace

class TestPingHost : public QObject
{
    Q_OBJECT
private slots:
    void checksum_data();
    void checksum();
    void echoRequestLayout();
    void replyMatching_data();
    void replyMatching();
    void replacementTakesOver();
    void hostsThatCannotBePinged();
    void loopbackAnswers();
    void nothingOnTheConsole_data();
    void nothingOnTheConsole();
};

void TestPingHost::checksum_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("expected");
    // The worked example of RFC 1071, section 3.
    QTest::newRow("rfc 1071") << QByteArray::fromHex("0001f203f4f5f6f7") << 0x220D;
    // The last byte is padded with a zero on its right: 0x0001 + 0xF200 = 0xF201, whose complement
    // is 0x0DFE.
    QTest::newRow("odd length") << QByteArray::fromHex("0001f2") << 0x0DFE;
    // 0xFFFF + 0xFFFF = 0x1FFFE; adding the carry back in gives 0xFFFF, complement 0.
    QTest::newRow("carry folds") << QByteArray::fromHex("ffffffff") << 0x0000;
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
}

void TestPingHost::checksum()
{
    QFETCH(QByteArray, data);
    QFETCH(int, expected);
    QCOMPARE(int(IcmpChecksum(data.constData(), std::size_t(data.size()))), expected);
}

void TestPingHost::echoRequestLayout()
{
    std::uint8_t packet[kEchoRequestSize];
    // A non-zero fill exposes any checked byte that BuildEchoRequest leaves unwritten.
    std::memset(packet, 0xAA, sizeof packet);
    BuildEchoRequest(packet, 0x1234, 0xBEEF);
    const QByteArray bytes(reinterpret_cast<const char*>(packet), sizeof packet);
    QCOMPARE(bytes.left(2), QByteArray::fromHex("0800"));
    QCOMPARE(bytes.mid(4, 4), QByteArray::fromHex("1234beef"));
    QCOMPARE(bytes.mid(8), QByteArray(32, 'E'));
    // What a receiver checks: the sum over the whole message, checksum included.
    QCOMPARE(int(IcmpChecksum(packet, sizeof packet)), 0);
    QCOMPARE(EchoIdentifier(), std::uint16_t(::getpid() & 0xFFFF));
    // Calls side by side must not share a sequence number.
    const std::uint16_t first = NextEchoSequence();
    // The cast wraps the expected value from 0xFFFF to 0, as the 16-bit field does.
    QCOMPARE(NextEchoSequence(), std::uint16_t(first + 1));
}

void TestPingHost::replyMatching_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("matches");
    QTest::newRow("echo reply") << Ip(Icmp(0, kOurs, kOurSequence)) << true;
    QTest::newRow("echo reply, ip options") << Ip(Icmp(0, kOurs, kOurSequence), 6) << true;
    QTest::newRow("echo reply from another host") << Ip(Icmp(0, kOurs, kOurSequence), 5, kOther, kPinged)
                                                  << false;
    QTest::newRow("own request on loopback") << Ip(Icmp(8, kOurs, kOurSequence)) << false;
    QTest::newRow("other identifier") << Ip(Icmp(0, kOurs + 1, kOurSequence)) << false;
    QTest::newRow("other sequence") << Ip(Icmp(0, kOurs, kOurSequence + 1)) << false;
    QTest::newRow("sequence 0") << Ip(Icmp(0, kOurs, 0)) << false;
    QTest::newRow("time exceeded, ours") << TimeExceeded(Icmp(8, kOurs, kOurSequence)) << true;
    QTest::newRow("time exceeded, quoted options") << TimeExceeded(Icmp(8, kOurs, kOurSequence), 7) << true;
    // Flips only the high identifier byte, 0x4D2A to 0x4C2A, while the "other identifier" row
    // changes only the low one, so both bytes must be compared.
    QTest::newRow("time exceeded, another's") << TimeExceeded(Icmp(8, kOurs ^ 0x0100, kOurSequence)) << false;
    QTest::newRow("time exceeded, other sequence") << TimeExceeded(Icmp(8, kOurs, kOurSequence + 1)) << false;
    QTest::newRow("time exceeded, to another host") << TimeExceeded(Icmp(8, kOurs, kOurSequence), 5, kOther)
                                                    << false;
    // Leaves 55 bytes, so the quoted ICMP header has 7 of its 8 and the low sequence byte is
    // missing.
    QTest::newRow("time exceeded, quote cut") << TimeExceeded(Icmp(8, kOurs, kOurSequence)).chopped(1) << false;
    QTest::newRow("unreachable, ours") << Quoting(3, Icmp(8, kOurs, kOurSequence)) << false;
    QTest::newRow("shorter than header + 8") << Ip(Icmp(0, kOurs, kOurSequence)).chopped(1) << false;
    QByteArray badHeader = Ip(Icmp(0, kOurs, kOurSequence));
    // A length of 4 words claims 16 bytes, less than the smallest IPv4 header.
    badHeader[0] = char(0x44);
    QTest::newRow("header length below 20") << badHeader << false;
}

void TestPingHost::replyMatching()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, matches);
    // The address is loaded without a byte swap, so it's passed in network byte order, as the
    // packet holds it.
    QCOMPARE(IsReplyToEchoRequest(reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                  std::size_t(packet.size()), kOurs, kOurSequence,
                                  qFromUnaligned<std::uint32_t>(kPinged.constData())),
             matches);
}

void TestPingHost::replacementTakesOver()
{
    g_pingCalls = 0;
    SetPingFunctionForTest(&FakePing);
    const bool answered = PingHost("127.0.0.9", 250);
    // Restored ahead of the checks, because a failing QVERIFY returns at once and would leave the
    // substitute in place for later tests.
    SetPingFunctionForTest(nullptr);
    QVERIFY(answered);
    QCOMPARE(g_pingCalls, 1);
    QCOMPARE(g_pingedHost, QByteArray("127.0.0.9"));
    QCOMPARE(g_pingedTimeout, 250);

    QVERIFY(!PingHost(nullptr, 100));
    QCOMPARE(g_pingCalls, 1);
}

void TestPingHost::hostsThatCannotBePinged()
{
    QVERIFY(!PingHost(nullptr, 100));
    // Never leaves the machine: names under .invalid are answered without a lookup.
    QVERIFY(!PingHost("no-such-host.invalid", 100));
    QVERIFY(!PingHost("NO-SUCH-HOST.INVALID.", 100));
}

void TestPingHost::loopbackAnswers()
{
    if (!RawSocketsAllowed())
        QSKIP("raw sockets need rights this process lacks");
    // Our own request comes back on loopback before the reply and must be passed over.
    QVERIFY(PingHost("127.0.0.1", 1000));
    QVERIFY(PingHost("127.0.0.1", 1000));
}

void TestPingHost::nothingOnTheConsole_data()
{
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("name not found") << QByteArray("no-such-host.invalid");
    QTest::newRow("loopback") << QByteArray("127.0.0.1");
    QTest::newRow("off this machine") << QByteArray("192.0.2.1");  // documentation range
}

void TestPingHost::nothingOnTheConsole()
{
    QFETCH(QByteArray, host);
    QTemporaryDir home;  // the error log, should a failure be written there
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    QTemporaryFile console;
    QVERIFY(console.open());
    // Text already buffered by the test framework would otherwise be flushed into the temporary
    // file and counted as PingHost's output.
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::dup(STDOUT_FILENO);
    const int err = ::dup(STDERR_FILENO);
    ::dup2(console.handle(), STDOUT_FILENO);
    ::dup2(console.handle(), STDERR_FILENO);
    // The result is ignored: only silence is tested, so this holds with or without raw-socket
    // rights or a network.
    PingHost(host.constData(), 100);
    // Flushed while the descriptors still point at the file; later, buffered output would reach
    // the real console and go unnoticed.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::close(out);
    ::close(err);
    // Must run before home goes out of scope, which deletes the directory the log may be using.
    CWriteLogThread::DestroyInstance();
    QVERIFY(console.seek(0));  // the writes through the descriptor moved the shared offset
    QCOMPARE(console.readAll(), QByteArray());
}

// No application object is created, so the tested code has to work without one.
QTEST_APPLESS_MAIN(TestPingHost)
#include "tst_pinghost.moc"
