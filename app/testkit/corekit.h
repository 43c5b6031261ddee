#pragma once

// What the core's tests share: an application folder of their own with a local
// administrator, the facade logged in, and the rows of the log database.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QStandardItem>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include "appfolder.h"
#include "appsettings.h"
#include "cdevsim.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "csimcloudconfig.h"
#include "csimhost.h"
#include "csqllogmanager.h"
#include "testnetwork.h"

namespace corekit {

inline const char* AdminPassword()
{
    return "Adm1n-pass";
}

// The application folder of the build: its programs and what is installed with them
// (skin, sounds, translations, version.txt), which the tests read from there.
inline QString BuiltAppFolder()
{
    return QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN"));
}

// The application folder of the test, its installation settings and extra lines
// for the application's config.ini (groups and keys as in the file). The installed
// files are the build's.
inline bool UseHome(const QTemporaryDir& home, const QByteArray& extra = QByteArray())
{
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    torvik::SetProgramFolder(BuiltAppFolder());
    QFile ini(home.filePath(QStringLiteral("config.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // A test that names no search service of its own searches none.
    const QByteArray search = extra.contains("SearchTargets") ? QByteArray() : SearchTargetsIni(0);
    const QByteArray text =
        QByteArray("[Install]\nInitialAdminPassword=") + AdminPassword() + "\n" + ClosedServicesIni() + search + extra;
    const bool ok = ini.write(text) == text.size();
    ini.close();
    AppSettings::load();
    return ok;
}

// The config.ini lines that point every maker's LAN search at this simulator's search
// port alone: a search must not reach another simulator on the standard port.
inline QByteArray SearchTargets(int port)
{
    return SearchTargetsIni(quint16(port));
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

// An alarm log record as the library reports it, stamped 2024-02-29 23:05:09.
inline Kalvo_LogInfo AlarmLog(int subType, int status, int device = 0, int channel = -1)
{
    Kalvo_LogInfo a{};
    a.LogType = 1;
    a.SubLogType = subType;
    a.Year = 2024;
    a.Month = 2;
    a.Day = 29;
    a.Hour = 23;
    a.Minute = 5;
    a.Second = 9;
    a.DeviceID = device;
    a.ChannelID = channel;
    a.Status = status;
    return a;
}

// Logs an account in through the facade; true once its stores are loaded, which the
// library reports and the facade logs as "Login". A cloud account (type 1) names the
// cloud service as the login dialog does: without a server the library answers -1.
inline bool LogInAs(CGlobalLogic* logic, const QString& user, const QString& password, int type,
                    int timeoutMs = 15000)
{
    const QString earlier = CSqlLogManager::loggedInDatabaseFile();
    const int result = logic->userLogin(user, password, type, type == 1 ? AppSettings::getCloudUrl() : QString());
    if (result != 1) {
        qWarning("login of %s: %d", qPrintable(user), result);
        return false;
    }
    // The log stays with the run's first account (the program logs in once); a test that
    // switches accounts gives the next one a log of its own.
    if (!earlier.isEmpty() && earlier != CSqlLogManager::loggedInDatabaseFile())
        CSqlLogManager::release();
    // Counted in the new account's log only now: the facade writes "Login" on this
    // thread, so not before the events below run.
    const int before = OperationRows(1).size();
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

// The local administrator.
inline bool LogIn(CGlobalLogic* logic, int timeoutMs = 15000)
{
    return LogInAs(logic, QStringLiteral("admin"), QString::fromLatin1(AdminPassword()), 0, timeoutMs);
}

inline const char* DevicePassword()
{
    return "dev-Secret-42";
}

// One simulated device on 127.0.12.<index + 1>, administrator password DevicePassword().
inline SSimDeviceConfig SimDevice(int index, int analog = 4, int digital = 0, int deviceType = 0)
{
    SSimDeviceConfig d;
    d.id = QStringLiteral("dev%1").arg(index);
    d.name = d.id;
    d.address = QStringLiteral("127.0.12.%1").arg(index + 1);
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(DevicePassword())}};
    d.analog = analog;
    d.digital = digital;
    d.deviceType = deviceType;
    d.serial = QStringLiteral("SN-") + d.id;
    d.mac = QStringLiteral("00:11:22:33:44:%1").arg(index + 16, 2, 16, QLatin1Char('0'));
    return d;
}

inline bool StartSimulator(CDevSim& sim, const QList<SSimDeviceConfig>& devices)
{
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices = devices;
    const QString error = sim.Start(fleet, 0);
    if (!error.isEmpty())
        qWarning("simulator: %s", qPrintable(error));
    return error.isEmpty();
}

// `devices` recorders of 4 analog channels.
inline bool StartSimulator(CDevSim& sim, int devices)
{
    QList<SSimDeviceConfig> list;
    for (int i = 0; i < devices; ++i)
        list << SimDevice(i);
    return StartSimulator(sim, list);
}

// The simulator's cloud service with one account, its port written into the
// application file `configIni` for the login to find.
inline bool StartCloud(CDevSim& sim, const QString& configIni, const QByteArray& user, const QByteArray& password,
                       const QList<SSimCloudDevice>& devices = {})
{
    if (!sim.Host())
        return false;
    CSimCloudConfig config;
    config.cloudPort = 0;
    config.updatePort = 0;
    config.accounts.insert(user, SSimCloudAccount{password, devices});
    QString error;
    quint16 port = 0;
    sim.OnHostThread([&] {
        error = sim.Host()->StartCloud(config);
        port = sim.Host()->CloudPort();
    });
    if (!error.isEmpty()) {
        qWarning("cloud: %s", qPrintable(error));
        return false;
    }
    CIniSettings file(configIni);
    file.SetValue(QStringLiteral("Install/CloudPort"), port);
    file.Sync();
    return true;
}

// One LAN search through the facade on a thread of its own, as the main window's
// start-up search runs; its end is heard on this thread (a spy would be filled on the
// search thread while this one reads it). true when it ended within waitMs.
inline bool SearchLan(CGlobalLogic* logic, int searchMs, int waitMs = 15000)
{
    bool ended = false;
    QObject relay;
    QObject::connect(logic, &CGlobalLogic::searchDeviceEnded, &relay, [&ended] { ended = true; },
                     Qt::QueuedConnection);
    std::thread search([logic, searchMs] { logic->searchDevice(searchMs, 1, 0); });
    const bool done = QTest::qWaitFor([&ended] { return ended; }, waitMs);
    search.join();
    return done;
}

// The devices a spy on CGlobalLogic::updateDeviceStatus has heard connect.
inline QSet<long> ConnectedDevices(const QSignalSpy& status)
{
    QSet<long> up;
    for (const QList<QVariant>& s : status)
        if (s.at(1).toInt() == 1)
            up << s.at(0).value<long>();
    return up;
}

// Adds simulator device `index` to group 0 through the facade; the new device id.
inline int AddSimDevice(CGlobalLogic* logic, CDevSim& sim, int index, const QString& name, int group = 0)
{
    return logic->addDevice(group, 0, sim.DeviceAddress(index), sim.DevicePort(index), QString(),
                            QStringLiteral("admin"), QString::fromLatin1(DevicePassword()), name, 0);
}

// A skin folder of the test's own: each icon the models name is a 16 x 16 picture of
// a colour of its own, so a test can tell which icon an item shows.
inline const QStringList& SkinIcons()
{
    static const QStringList icons{"Group", "DVR_Disconnected", "DVR_Connected", "IPC_Disconnected", "IPC_Connected",
                                   "IPC_RealPlayed", "Channel_Disconnected", "Channel_Connected", "View"};
    return icons;
}

inline bool MakeSkin(const QString& folder)
{
    QDir().mkpath(folder + "/icons");
    for (int i = 0; i < SkinIcons().size(); ++i) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 36, 255, 200));
        if (!image.save(folder + "/icons/" + SkinIcons()[i] + ".png"))
            return false;
    }
    setSkinPath(folder);
    return true;
}

// The name of the skin icon an item shows, or an empty text.
inline QString IconName(const QStandardItem* item)
{
    if (!item || item->icon().isNull())
        return QString();
    const QColor c = item->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    for (int i = 0; i < SkinIcons().size(); ++i)
        if (c.rgb() == QColor::fromHsv(i * 36, 255, 200).rgb())
            return SkinIcons()[i];
    return QStringLiteral("?");
}

}  // namespace corekit
