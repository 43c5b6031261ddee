#pragma once

// What keeps a test's network to itself: its LAN searches reach its own simulator (or
// nothing), and the cloud login and update check it does not serve itself are refused
// at once instead of reaching a service another program runs on the machine.
#include <QByteArray>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The config.ini lines that send the LAN searches of every maker's library (own maker,
// ONVIF, Dahua) to one search service only; port 0 sends them nowhere.
inline QByteArray SearchTargetsIni(quint16 port)
{
    const QByteArray line = "SearchTargets=" + (port ? "127.0.0.1:" + QByteArray::number(port) : QByteArray()) + "\n";
    return "[Dusker]\n" + line + "[DhNet]\n" + line + "[Onvif]\n" + line;
}

// A loopback port this process holds without listening: a connection to it is refused,
// and no other program can take it while the test runs.
inline quint16 HeldClosedPort()
{
    static const quint16 port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return quint16(0);
        return quint16(ntohs(at.sin_port));  // the socket stays open for the process's life
    }();
    return port;
}

// [Install] lines: the cloud login and the update check go to the held closed port.
inline QByteArray ClosedServicesIni()
{
    const QByteArray port = QByteArray::number(HeldClosedPort());
    return "CloudPort=" + port + "\nUpdatePort=" + port + "\n";
}

// How many connects of this machine to address:port wait for the handshake's answer
// (the kernel's SYN_SENT): logins under way to a device whose address answers none.
inline int HandshakesWaiting(const QByteArray& address, quint16 port)
{
    uint32_t raw = 0;
    if (inet_pton(AF_INET, address.constData(), &raw) != 1)
        return -1;
    // As the kernel lists a remote end: the address's bytes read as one word, the port.
    const QByteArray remote = QByteArray::number(raw, 16).toUpper().rightJustified(8, '0') + ':' +
        QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    int waiting = 0;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[2] == remote && fields[3] == "02")
            ++waiting;
    }
    return waiting;
}
