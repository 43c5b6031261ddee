/*
 * Sends one ICMP echo request over a raw IPv4 socket and waits until a matching answer comes or
 * the time is up. PingHost hands over to the test function if one is set, else RealPingHost turns
 * the host into an address, opens the socket and leaves the exchange to Exchange. Each exchange
 * takes a fresh sequence number from a process-wide atomic counter, and IsReplyToEchoRequest picks
 * its answer out of all ICMP traffic by that number, the process identifier and the address. The
 * socket lives for a single call, so concurrent calls share only the atomics.
 */
#include "pinghost.h"

#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "cwritelogthread.h"

namespace {

constexpr std::uint8_t kEchoReply = 0;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kTimeExceeded = 11;

std::atomic<std::uint16_t> g_nextSequence{0};

std::atomic<PingFunction> g_pingForTest{nullptr};
std::atomic<bool> g_socketFailureLogged{false};

// The library writes nothing to the program's own output: the transcript of a
// command-line ping tells no caller anything, and what goes wrong goes to the log.
void LogFailure(const char* what, int error)
{
    CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("PingHost: %1, error code %2")
                                                  .arg(QString::fromLatin1(what))
                                                  .arg(error));
}

std::uint16_t LoadBigEndian16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Names under .invalid never resolve (RFC 6761); answering at once keeps such a
// lookup off the name servers.
bool IsInvalidName(const char* host)
{
    // A fully qualified name may end in a dot, which is left out of the comparison: "cam.invalid."
    // is treated like "cam.invalid".
    std::size_t n = std::strlen(host);
    if (n > 0 && host[n - 1] == '.')
        --n;
    constexpr char kSuffix[] = "invalid";
    constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
    if (n < kSuffixLength || strncasecmp(host + n - kSuffixLength, kSuffix, kSuffixLength) != 0)
        return false;
    // The suffix must be a whole label: "invalid" and "cam.invalid" match, "notinvalid" does not.
    return n == kSuffixLength || host[n - kSuffixLength - 1] == '.';
}

// Writes the address only on success. The hints limit the lookup to IPv4, and the first address
// found is the one used.
bool Resolve(const char* host, in_addr* address)
{
    if (IsInvalidName(host))
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_protocol = IPPROTO_ICMP;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

enum class PingOutcome { Failed, NoReply, Replied };

// The exchange over an open socket; the caller closes it.
PingOutcome Exchange(int fd, const sockaddr_in& destination, int timeoutMs)
{
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    // The remainder becomes microseconds, keeping tv_usec below one million: 1500 ms gives 1 s and
    // 500000 us.
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        LogFailure("failed to set recv timeout", errno);
        return PingOutcome::Failed;
    }
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
        LogFailure("failed to set send timeout", errno);
        return PingOutcome::Failed;
    }

    const std::uint16_t identifier = EchoIdentifier();
    const std::uint16_t sequence = NextEchoSequence();
    std::uint8_t request[kEchoRequestSize];
    BuildEchoRequest(request, identifier, sequence);

    using Clock = std::chrono::steady_clock;
    // Taken before sendto, so time spent sending counts against the time-out too.
    const Clock::time_point sent = Clock::now();
    if (::sendto(fd, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&destination),
                 sizeof destination) != ssize_t(sizeof request)) {
        return PingOutcome::Failed;  // unreachable: the answer says it
    }

    // One deadline for the whole wait: every ICMP packet of the host reaches a raw
    // socket, and foreign ones must not stretch it.
    const Clock::time_point deadline = sent + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded down to whole milliseconds, so the last fraction reads as 0 and ends the wait. A
        // negative value must not reach poll, which would take it as no time limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return PingOutcome::NoReply;
        pollfd waiter{fd, POLLIN, 0};
        const int ready = ::poll(&waiter, 1, int(left));
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;  // the deadline check above ends the wait
        std::uint8_t packet[1024];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // If poll itself failed, recvfrom is skipped and errno still holds poll's error for the
        // log below.
        const ssize_t length = ready < 0 ? -1
            : ::recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            // A packet that poll announced may be gone by the time it is read. MSG_DONTWAIT then
            // returns at once, and the loop waits again for whatever time is left.
            if (ready > 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            LogFailure("failed to call recvfrom", errno);
            return PingOutcome::Failed;
        }
        // A packet that does not match is dropped and the loop goes on; the deadline stays where
        // it was.
        if (IsReplyToEchoRequest(packet, std::size_t(length), identifier, sequence,
                                 destination.sin_addr.s_addr))
            return PingOutcome::Replied;
    }
}

bool RealPingHost(const char* host, int timeoutMs)
{
    if (!host)
        return false;
    // A zero time-out would make the socket wait for ever.
    if (timeoutMs < 1)
        timeoutMs = 1;

    // A numeric address is taken by inet_aton directly, and only other text goes to the resolver.
    // getaddrinfo is not bound by timeoutMs, so a slow name lookup can make the call last longer.
    in_addr address{};
    if (!::inet_aton(host, &address) && !Resolve(host, &address))
        return false;

    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = 0;
    destination.sin_addr = address;

    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        // Without the rights for raw sockets every ping fails alike: once is enough.
        if (!g_socketFailureLogged.exchange(true))
            LogFailure("cannot open a raw ICMP socket, every host reads as unreachable", errno);
        return false;
    }
    const PingOutcome outcome = Exchange(fd, destination, timeoutMs);
    ::close(fd);
    return outcome == PingOutcome::Replied;
}

}  // namespace

bool PingHost(const char* host, int timeoutMs)
{
    // Loaded once into a local, so a reset to nullptr on another thread cannot come between the
    // test and the call.
    if (const PingFunction replacement = g_pingForTest.load())
        return replacement(host, timeoutMs);
    return RealPingHost(host, timeoutMs);
}

void SetPingFunctionForTest(PingFunction function)
{
    g_pingForTest.store(function);
}

std::uint16_t IcmpChecksum(const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint32_t sum = 0;
    for (; length > 1; p += 2, length -= 2)
        sum += LoadBigEndian16(p);
    // The odd byte is the high half of a last word: a final 0x12 adds 0x1200.
    if (length == 1)
        sum += std::uint32_t(p[0]) << 8;
    // Folds the carries back into the low 16 bits until none are left. The words 0xFFFF and 0x0001
    // sum to 0x10000, fold to 0x0001, and the complement 0xFFFE is returned.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(~sum);
}

std::uint16_t EchoIdentifier()
{
    return std::uint16_t(::getpid() & 0xFFFF);
}

std::uint16_t NextEchoSequence()
{
    // Relaxed order is enough: the numbers only have to differ, and no other data is published
    // through the counter.
    return g_nextSequence.fetch_add(1, std::memory_order_relaxed);
}

void BuildEchoRequest(std::uint8_t (&packet)[kEchoRequestSize], std::uint16_t identifier,
                      std::uint16_t sequence)
{
    std::memset(packet, 0, sizeof packet);
    packet[0] = kEchoRequest;
    packet[1] = 0;
    packet[4] = std::uint8_t(identifier >> 8);
    packet[5] = std::uint8_t(identifier);
    packet[6] = std::uint8_t(sequence >> 8);
    packet[7] = std::uint8_t(sequence);
    std::memset(packet + 8, 'E', kEchoRequestSize - 8);
    // Bytes 2 and 3 must still be zero here, since the checksum is computed with its own field as
    // zero. Any later change to the packet would make it wrong.
    const std::uint16_t checksum = IcmpChecksum(packet, sizeof packet);
    packet[2] = std::uint8_t(checksum >> 8);
    packet[3] = std::uint8_t(checksum);
}

bool IsReplyToEchoRequest(const std::uint8_t* packet, std::size_t length, std::uint16_t identifier,
                          std::uint16_t sequence, std::uint32_t destination)
{
    if (!packet || length < 1)
        return false;
    // The low four bits of the first byte count 32-bit words: 0x45 gives 5, so a 20-byte header.
    // Less than 20 is no valid IPv4 header, and the 8 bytes after it are the ICMP header read
    // below.
    const std::size_t headerLength = std::size_t(packet[0] & 0x0F) * 4;
    if (headerLength < 20 || length < headerLength + 8)
        return false;
    const std::uint8_t* icmp = packet + headerLength;

    // Every ICMP packet of the machine reaches a raw socket: the address pinged
    // tells a reply to this call from one to a call pinging another host.
    const auto fromDestination = [destination](const std::uint8_t* address) {
        std::uint32_t a;
        // Copied bytewise because the address may be unaligned in the packet; both sides stay in
        // network byte order.
        std::memcpy(&a, address, sizeof a);
        return a == destination;
    };
    const std::uint8_t* echo = nullptr;
    if (icmp[0] == kEchoReply) {
        if (!fromDestination(packet + 12))  // the reply's source
            return false;
        echo = icmp;
    } else if (icmp[0] == kTimeExceeded) {
        // The quoted request starts after the 8-byte ICMP header. With two 20-byte IP headers it
        // is quoted at offset 28, its echo header lies at 48, and the packet needs at least 56
        // bytes.
        const std::size_t quotedAt = headerLength + 8;
        if (length < quotedAt + 1)
            return false;
        const std::size_t quotedHeaderLength = std::size_t(packet[quotedAt] & 0x0F) * 4;
        if (quotedHeaderLength < 20 || length < quotedAt + quotedHeaderLength + 8)
            return false;
        // The message itself comes from a router on the way, so its own source address says
        // nothing about the host pinged.
        if (!fromDestination(packet + quotedAt + 16))  // the quoted request's destination
            return false;
        echo = packet + quotedAt + quotedHeaderLength;
    } else {
        return false;
    }
    // Offsets 4 to 7 lie within the 8 bytes checked above on both paths.
    return LoadBigEndian16(echo + 4) == identifier && LoadBigEndian16(echo + 6) == sequence;
}
