#pragma once

// What the benches read of their own process, and the simulator each starts beside it
// so that the figures are the client's alone.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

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

}  // namespace bench
