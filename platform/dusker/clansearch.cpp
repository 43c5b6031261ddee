/*
 * Finds devices on the network and changes their address settings with single UDP datagrams.
 * Search and Modify each open a socket for the one call, send a CWireMessage to the configured
 * targets and wait for answers through ReceiveAnswer. A random sequence number ties answers to the
 * request, and one deadline fixed after sending bounds the whole wait. Search goes on collecting
 * until that deadline, while Modify returns with the first matching answer.
 */
#include "clansearch.h"

#include "cwiremessage.h"
#include "cwireprobe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Above the largest UDP payload over IPv4 (65507 bytes), so a datagram is not cut short on
// reading.
constexpr size_t kMaxDatagram = 65536;

// Owns the descriptor, so each early return of Search and Modify closes it; copying is barred
// because two owners would close it twice.
class CUdpSocket
{
public:
    CUdpSocket() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        if (m_fd >= 0) {
            const int one = 1;
            // Without this option the system refuses to send to a broadcast address.
            setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        }
    }
    ~CUdpSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// One generator per thread, seeded on first use, so concurrent calls need no lock.
uint32_t RandomSequence()
{
    static thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

// Returns how many targets the datagram was handed to the system for; targets that are not dotted
// IPv4 addresses are passed over. At 0 the callers give up at once, as no answer can come.
int SendToTargets(int fd, const CWireMessage& message)
{
    const QByteArray bytes = message.Encode();
    int sent = 0;
    for (const CWireProbe::STarget& target : CWireProbe::ConfiguredTargets("Dusker")) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(target.port));
        if (inet_pton(AF_INET, target.address.c_str(), &to.sin_addr) != 1)
            continue;
        if (::sendto(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            ++sent;
    }
    return sent;
}

// Waits for the next answer to `sequence` of `type`; false when the time is up.
bool ReceiveAnswer(int fd, uint16_t type, uint32_t sequence, std::chrono::steady_clock::time_point deadline,
                   CWireMessage& out)
{
    std::vector<char> buffer(kMaxDatagram);
    for (;;) {
        // Worked out anew in each round, so stray datagrams and interrupted polls do not lengthen
        // the wait. The cast drops fractions: less than 1 ms left counts as time up, and poll
        // never gets a negative value, which would mean waiting forever.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            continue;
        QByteArray datagram(buffer.data(), static_cast<qsizetype>(n));
        CWireMessage message;
        // A datagram must be exactly one message: anything else is ignored.
        if (CWireMessage::Take(datagram, message) != CWireMessage::Parse::Done || !datagram.isEmpty())
            continue;
        // An answer repeats the request's type with AnswerBit set: Search (0x200) is answered by
        // 0x8200. Late answers to an earlier request fail on the sequence.
        if (message.type == (type | CWireMessage::AnswerBit) && message.sequence == sequence) {
            out = message;
            return true;
        }
    }
}

// Cuts the text to size - 1 bytes and terminates it; size must be at least 1, or the subtraction
// wraps.
void CopyText(char* field, size_t size, const QByteArray& text)
{
    const size_t n = std::min(size - 1, static_cast<size_t>(text.size()));
    memcpy(field, text.constData(), n);
    field[n] = '\0';
}

bool ParseAddress(const QByteArray& text, uint8_t (&out)[4])
{
    in_addr a{};
    if (inet_pton(AF_INET, text.constData(), &a) != 1)
        return false;
    memcpy(out, &a.s_addr, 4);
    return true;
}

QByteArray DottedFromNetwork(uint32_t value)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = value;
    inet_ntop(AF_INET, &a, text, sizeof text);
    return QByteArray(text);
}

// strnlen stops at the field's end, so a field filled to its last byte needs no terminator.
QByteArray FieldText(const char* field, size_t size)
{
    return QByteArray(field, static_cast<qsizetype>(strnlen(field, size)));
}

}  // namespace

int CLanSearch::Search(int waitMs, const std::function<void(const Dusker_NetConfig&)>& onDevice, bool ipv6Texts)
{
    CUdpSocket socket;
    if (socket.Fd() < 0)
        return 0;
    CWireMessage probe;
    probe.type = CWireMessage::Search;
    probe.sequence = RandomSequence();
    if (SendToTargets(socket.Fd(), probe) == 0)
        return 0;
    // Zero or negative waits are raised to 1 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, waitMs));
    std::set<QByteArray> seen;
    CWireMessage answer;
    while (ReceiveAnswer(socket.Fd(), CWireMessage::Search, probe.sequence, deadline, answer)) {
        WireFields f;
        if (!CWireMessage::DecodeFields(answer.payload, f) || f.value("mac").isEmpty())
            continue;
        // The same device may answer through several targets; insert reports false for a known MAC
        // and serial pair, and the repeat is dropped.
        if (!seen.insert(f.value("mac") + '/' + f.value("serial")).second)
            continue;
        Dusker_NetConfig device{};
        if (!ParseAddress(f.value("address"), device.address))
            continue;
        // The fallback applies only to a missing field. Text that does not parse leaves the zeros
        // from the initialisation, and the device is still reported.
        ParseAddress(f.value("mask", "255.0.0.0"), device.mask);
        ParseAddress(f.value("gateway", "127.0.0.1"), device.gateway);
        CopyText(device.hostName, sizeof device.hostName, f.value("host"));
        CopyText(device.model, sizeof device.model, f.value(ipv6Texts ? "ipv6Prefix" : "model"));
        CopyText(device.deviceName, sizeof device.deviceName, f.value(ipv6Texts ? "ipv6Address" : "name"));
        CopyText(device.version, sizeof device.version, f.value(ipv6Texts ? "ipv6Gateway" : "version"));
        CopyText(device.mac, sizeof device.mac, f.value("mac"));
        CopyText(device.serialNumber, sizeof device.serialNumber, f.value("serial"));
        device.tcpPort = CWireMessage::IntField(f, "port");
        device.httpPort = CWireMessage::IntField(f, "httpPort");
        device.udpPort = CWireMessage::IntField(f, "udpPort");
        device.sslPort = CWireMessage::IntField(f, "sslPort");
        device.maxConnections = CWireMessage::IntField(f, "maxConnections");
        device.maxBitrate = CWireMessage::IntField(f, "maxBitrate");
        onDevice(device);
    }
    return static_cast<int>(seen.size());
}

int32_t CLanSearch::Modify(const Dusker_NetModify& request, int waitMs)
{
    CUdpSocket socket;
    if (socket.Fd() < 0)
        return DUSKER_ERR_NO_RESOURCES;
    // Field names must match those the receiver looks up; EncodeFields turns them into the text
    // payload.
    WireFields f;
    f.insert("mac", FieldText(request.mac, sizeof request.mac));
    f.insert("user", FieldText(request.userName, sizeof request.userName));
    f.insert("password", FieldText(request.password, sizeof request.password));
    f.insert("host", FieldText(request.hostName, sizeof request.hostName));
    f.insert("address", DottedFromNetwork(request.address));
    f.insert("mask", DottedFromNetwork(request.mask));
    f.insert("gateway", DottedFromNetwork(request.gateway));
    f.insert("port", QByteArray::number(request.tcpPort));
    CWireMessage message;
    message.type = CWireMessage::Modify;
    message.sequence = RandomSequence();
    message.payload = CWireMessage::EncodeFields(f);
    if (SendToTargets(socket.Fd(), message) == 0)
        return DUSKER_ERR_NO_DEVICE;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, waitMs));
    CWireMessage answer;
    if (!ReceiveAnswer(socket.Fd(), CWireMessage::Modify, message.sequence, deadline, answer))
        return DUSKER_ERR_TIMEOUT;
    // The status comes from the answer's header; its payload is not looked at.
    return answer.status;
}
