#pragma once

// What the benches read of their own process, and the simulator each starts beside it
// so that the figures are the client's alone.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpSocket>

namespace bench {

// A figure of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline qint64 StatusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts torvik-devsim on a fleet file and reads what it prints until it has named its
// control port, that line whole; empty when it did not start or fell silent.
inline QByteArray StartDevsim(QProcess& process, const QString& fleet)
{
    const QString folder = qEnvironmentVariable("TORVIK_TEST_BIN",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/../Torvik"));
    process.start(folder + QStringLiteral("/torvik-devsim"),
                  {QStringLiteral("--fleet"), fleet, QStringLiteral("--control-port"), QStringLiteral("0")});
    if (!process.waitForStarted(5000))
        return {};
    QByteArray out;
    while (!out.contains("\ncontrol ")) {
        if (!process.waitForReadyRead(10000))
            return {};
        out += process.readAllStandardOutput();
    }
    while (!out.endsWith('\n') && process.waitForReadyRead(1000))
        out += process.readAllStandardOutput();
    return out;
}

// The address and port of each device that the simulator named in its start output,
// in its own order (which is the order of its control's device indices).
inline QList<QPair<QByteArray, int>> DevsimTargets(const QByteArray& out)
{
    QList<QPair<QByteArray, int>> targets;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device") {
            const QList<QByteArray> target = parts[2].split(':');
            targets.append({target.value(0), target.value(1).toInt()});
        }
    }
    return targets;
}

// The simulator's control port from its start output; 0 when it named none.
inline quint16 DevsimControlPort(const QByteArray& out)
{
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && parts[0] == "control")
            return quint16(parts[1].toUInt());
    }
    return 0;
}

// One line to the simulator's control port; true when it answered OK.
inline bool DevsimControl(quint16 port, const QByteArray& line)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(line + '\n');
    QByteArray reply;
    while (!reply.contains("OK\n") && !reply.contains("ERR")) {
        if (!socket.waitForReadyRead(5000))
            return false;
        reply += socket.readAll();
    }
    return reply.contains("OK\n");
}

// A library home whose first start makes the administrator with this password.
inline bool WriteFirstStart(const QString& home, const char* adminPassword)
{
    QFile ini(home + QStringLiteral("/config.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QByteArray("[Install]\nInitialAdminPassword=") + adminPassword + "\n");
    return true;
}

// A simulator fleet of count own-maker devices named <prefix><i>, each on a loopback
// address of its own from 127.0.<firstBlock>.1 on: the device list refuses two devices
// at one address.
inline bool WriteOwnFleet(const QString& path, const QString& prefix, int count, int firstBlock, const char* password,
                          int analog)
{
    QFile fleet(path);
    if (!fleet.open(QIODevice::WriteOnly))
        return false;
    fleet.write("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n");
    for (int i = 0; i < count; ++i) {
        fleet.write(QStringLiteral("\n[%1%2]\nname=%1%2\nvendor=0\naddress=127.0.%3.%4\nport=0\nuser=admin\n"
                                   "password=%5\nanalog=%6\nserial=%7%2\n")
                        .arg(prefix)
                        .arg(i)
                        .arg(firstBlock + i / 250)
                        .arg(1 + i % 250)
                        .arg(QString::fromLatin1(password))
                        .arg(analog)
                        .arg(prefix.toUpper())
                        .toLatin1());
    }
    return true;
}

}  // namespace bench
