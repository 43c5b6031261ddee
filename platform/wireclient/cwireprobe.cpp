/*
 * Sends one request datagram to a list of targets and gathers the matching answers on the calling
 * thread until the wait time is up. ConfiguredTargets builds such a list from the settings, and
 * Probe takes it as an argument. A random sequence number ties answers to their probe.
 */
#include "cwireprobe.h"

#include "appfolder.h"
#include "cinisettings.h"

#include <QStringList>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
constexpr size_t kMaxDatagram = 65536;

uint32_t RandomSequence()
{
    // One generator per thread, seeded once, needs no lock.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

}  // namespace

std::vector<CWireProbe::STarget> CWireProbe::ConfiguredTargets(const char* group)
{
    const CIniSettings settings(torvik::InApplicationFolder("config.ini"));
    // A value read as a list or as a single string ends up as one comma-separated string.
    const QString list = settings.Value(QStringLiteral("%1/SearchTargets").arg(QLatin1String(group)),
                                        QStringLiteral("127.0.0.1:%1").arg(kDefaultPort))
                             .toStringList().join(',');
    std::vector<STarget> targets;
    for (const QString& entry : list.split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.trimmed().split(':');
        // "a:b:c" has three parts and is dropped; "a:70000" parses but fails the range check
        // below.
        bool ok = parts.size() <= 2;
        const int port = parts.size() == 2 ? parts[1].toInt(&ok) : kDefaultPort;
        if (ok && port > 0 && port < 65536)
            targets.push_back({parts[0].toStdString(), port});
    }
    return targets;
}

bool CWireProbe::Probe(const std::vector<STarget>& targets, uint16_t type, const QByteArray& payload, int waitMs,
                       const std::function<void(const CWireMessage&)>& onAnswer)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);

    CWireMessage probe;
    probe.type = type;
    probe.sequence = RandomSequence();
    probe.payload = payload;
    const QByteArray bytes = probe.Encode();
    int sent = 0;
    for (const STarget& target : targets) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(target.port));
        // Host names are not resolved: an entry that is no dotted IPv4 address is skipped.
        if (inet_pton(AF_INET, target.address.c_str(), &to.sin_addr) != 1)
            continue;
        if (::sendto(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to) >= 0)
            ++sent;
    }
    if (sent == 0) {
        ::close(fd);
        return false;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(1, waitMs));
    std::vector<char> buffer(kMaxDatagram);
    for (;;) {
        // Recomputed each round, so signals and stray datagrams do not extend the wait. Fractions
        // are cut: 0.6 ms left counts as 0 and ends it.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            break;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        // An empty datagram or a failed read does not end the search.
        if (n <= 0)
            continue;
        QByteArray datagram(buffer.data(), static_cast<qsizetype>(n));
        CWireMessage message;
        // A datagram must be exactly one message: anything else is ignored.
        if (CWireMessage::Take(datagram, message) != CWireMessage::Parse::Done || !datagram.isEmpty())
            continue;
        if (message.type == (type | CWireMessage::AnswerBit) && message.sequence == probe.sequence)
            onAnswer(message);
    }
    ::close(fd);
    return true;
}
