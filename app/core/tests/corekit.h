#pragma once

// What the core's tests share: an application folder of their own with a local
// administrator, the facade logged in, and the rows of the log database.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include "appsettings.h"
#include "cdevsim.h"
#include "cgloballogic.h"
#include "csqllogmanager.h"

namespace corekit {

inline const char* AdminPassword()
{
    return "Adm1n-pass";
}

// The application folder of the test, its installation settings and extra lines
// for the application's config.ini (groups and keys as in the file).
inline bool UseHome(const QTemporaryDir& home, const QByteArray& extra = QByteArray())
{
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    QFile ini(home.filePath(QStringLiteral("config.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QByteArray("[Install]\nInitialAdminPassword=") + AdminPassword() + "\n" + extra;
    const bool ok = ini.write(text) == text.size();
    ini.close();
    AppSettings::load();
    return ok;
}

struct LogRow
{
    int subType = 0;
    int device = 0;
    int channel = 0;
    QString info;
    int status = 0;
};

// The rows of one table of the logged-in account's logs.db, in id order.
inline QList<LogRow> LogRows(const char* table)
{
    QList<LogRow> out;
    const QString file = CSqlLogManager::loggedInDatabaseFile();
    const QString name = QStringLiteral("corekit_%1").arg(quintptr(&out));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (QFile::exists(file) && db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("select SubLogType, DeviceID, ChannelID, Info, Status from %1 order by id")
                       .arg(QLatin1String(table)));
            while (q.next())
                out << LogRow{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toString(),
                              q.value(4).toInt()};
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

inline QList<LogRow> OperationRows(int subType)
{
    QList<LogRow> out;
    for (const LogRow& r : LogRows("operateLogInfo"))
        if (r.subType == subType)
            out << r;
    return out;
}

// Logs the administrator in through the facade; true once the account's stores are
// loaded, which the library reports and the facade logs as "Login".
inline bool LogIn(CGlobalLogic* logic, int timeoutMs = 15000)
{
    const int before = OperationRows(1).size();
    if (logic->userLogin(QStringLiteral("admin"), QString::fromLatin1(AdminPassword()), 0, QString()) != 1)
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (OperationRows(1).size() > before)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// A simulator of `devices` recorders (4 analog channels each, administrator
// password DevicePassword()) on loopback addresses 127.0.12.1 and up.
inline const char* DevicePassword()
{
    return "dev-Secret-42";
}

inline bool StartSimulator(CDevSim& sim, int devices, int analog = 4)
{
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < devices; ++i) {
        SSimDeviceConfig d;
        d.id = QStringLiteral("dev%1").arg(i);
        d.name = d.id;
        d.address = QStringLiteral("127.0.12.%1").arg(i + 1);
        d.users = {{QStringLiteral("admin"), QString::fromLatin1(DevicePassword())}};
        d.analog = analog;
        d.serial = QStringLiteral("SN-") + d.id;
        d.mac = QStringLiteral("00:11:22:33:44:%1").arg(i + 16, 2, 16, QLatin1Char('0'));
        fleet.devices.append(d);
    }
    const QString error = sim.Start(fleet, 0);
    if (!error.isEmpty())
        qWarning("simulator: %s", qPrintable(error));
    return error.isEmpty();
}

// Adds simulator device `index` to group 0 through the facade; the new device id.
inline int AddSimDevice(CGlobalLogic* logic, CDevSim& sim, int index, const QString& name, int group = 0)
{
    return logic->addDevice(group, 0, sim.DeviceAddress(index), sim.DevicePort(index), QString(),
                            QStringLiteral("admin"), QString::fromLatin1(DevicePassword()), name, 0);
}

}  // namespace corekit
