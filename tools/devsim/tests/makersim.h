#pragma once

// A simulator for the other makers' library tests: the fleet from INI text (with the
// search and control services on free ports), in an application folder of the
// test's own whose config.ini points every LAN search at it.
#include "cdevsim.h"
#include "csimfleet.h"
#include "testnetwork.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class CMakerSim
{
public:
    // Empty on success, else why the simulator did not start.
    QString Start(const QString& devices)
    {
        if (!m_home.isValid())
            return QStringLiteral("no temporary folder");
        qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
        const QString fleetFile = m_home.filePath("fleet.ini");
        QFile fleet(fleetFile);
        if (!fleet.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the fleet file");
        fleet.write("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n\n" + devices.toUtf8());
        fleet.close();
        const QString error = sim.StartFile(fleetFile, 0);
        if (!error.isEmpty())
            return error;
        QFile config(m_home.filePath("config.ini"));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write config.ini");
        config.write(SearchTargetsIni(sim.SearchPort()));
        return QString();
    }

    QString Home() const { return m_home.path(); }
    QByteArray Address(int device) const { return sim.DeviceAddress(device).toUtf8(); }
    quint16 Port(int device) const { return sim.DevicePort(device); }
    // The first line of a control command's answer ("OK" when it worked).
    QString Control(const QString& line) { return sim.Control(line).value(0); }
    // How often the device went down and up again (reboots and restarts).
    int Reboots(const QString& device)
    {
        const QString state = sim.Control("STATE " + device).value(0);
        const qsizetype at = state.indexOf("reboots=");
        return at < 0 ? -1 : state.mid(at + 8).section(' ', 0, 0).toInt();
    }
    QStringList Sent(const QString& device)
    {
        QStringList lines = sim.Control("SENT " + device);
        lines.removeLast();
        return lines;
    }

    // A login that a library's cleanup cuts short: hold ("UNREACHABLE" or "SILENT")
    // keeps the device from answering its handshake or its request; login runs on a
    // thread of its own and, once it waits there, cleanup ends the library. The login
    // must return then and leave no link to the device; the caller checks its result.
    template <typename Login, typename Cleanup>
    void CutShortALogin(int device, const QString& hold, Login login, Cleanup cleanup)
    {
        const QString name = sim.Control("LIST").value(device).section(' ', 2, 2);
        QCOMPARE(Control(hold + ' ' + name + " on"), QStringLiteral("OK"));
        std::atomic<bool> returned{false};
        std::thread loggingIn([&] {
            login();
            returned = true;
        });
        auto join = qScopeGuard([&] { loggingIn.join(); });
        if (hold == QLatin1String("SILENT"))
            QTRY_VERIFY(Sent(name).join('\n').contains("Login"));
        else
            QTRY_VERIFY(HandshakesWaiting(Address(device), Port(device)) > 0);
        QVERIFY(!returned.load());
        cleanup();
        QTRY_VERIFY(returned.load());
        QCOMPARE(HandshakesWaiting(Address(device), Port(device)), 0);
        QTRY_VERIFY(Control("STATE " + name).contains("clients=0"));
    }

    CDevSim sim;

private:
    QTemporaryDir m_home;
};
