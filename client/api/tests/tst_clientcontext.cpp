// Accounts, devices and groups through the exported functions, against the real stores.
#include <QDirIterator>
#include <QProcess>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "cclientcontext.h"
#include "csessionstate.h"
#include "cwritelogthread.h"
#include "cdeviceinfomanager.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "ccallbackcenter.h"
#include "kalvo_client.h"
#include "pinghost.h"
#include "postrequest.h"
#include "testhome.h"

namespace {

// What FakePing answers. Each case starts with false, and one that needs a reachable device raises
// it just for its own add call. Atomic, so that it may be read from any thread that pings.
std::atomic<bool> g_reachable{false};
bool FakePing(const char*, int) { return g_reachable.load(); }

// Each entry holds type, code and the first three values. The list grows over the whole run, so a
// match may come from an earlier case unless the value looked for is new.
struct Events
{
    QMutex lock;
    QList<QList<qint64>> calls;
    QSemaphore loaded;  // (3, 21)
};
Events g_events;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    {
        QMutexLocker l(&g_events.lock);
        g_events.calls.append({type, code, v1, v2, v3});
    }
    // Raised after the entry was stored and the lock was let go, so a waiter finds the event in
    // the list and does not run into the lock.
    if (type == 3 && code == 21)
        g_events.loaded.release();
    return 0;
}

bool Fired(int type, int code, qint64 v1)
{
    QMutexLocker l(&g_events.lock);
    for (const auto& c : g_events.calls)
        if (c[0] == type && c[1] == code && c[2] == v1)
            return true;
    return false;
}

// These texts are searched for byte by byte in noClearPasswordInFiles, so none of them may be a
// text that files hold by chance.
const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
const char* kUserPassword = "user-Secret-77 with a long tail of 40 chr";

// Stands in for the monitor module (answers the close of a device's videos) and the
// login module (logs the device out and reports it).
// 154 answered with 0 needs an explicit answer: a zero return sends none.
class CAnswering : public CProcessBase
{
public:
    explicit CAnswering(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    // What the module reports for a logout, 0 for success. A case that changes it sets the value
    // before it starts the removal.
    std::atomic<int> logoutResult{0};
    // A logout of this device is held back: the case reports it itself.
    std::atomic<int> heldDevice{0};
    // The first is raised when the logout of the held device has arrived and stays unanswered, the
    // second once a report was made. The cases wait on them instead of sleeping.
    QSemaphore held, reported;
    int OnRequest(ModuleMessage& m) override
    {
        ModuleMessage answer;
        // Code 154 is answered with 0 and any other request with -1, so no caller waits in vain
        // for this module.
        MakeResponse(m, answer, m.Code() == 154 ? 0 : -1);
        SendModuleMessage(answer);
        return 0;
    }
    int OnNotify(ModuleMessage& m) override
    {
        if (m.Code() != 204)
            return 0;
        // 0 means that no device is held, as stored devices have ids above 0.
        if (m.w[10] == heldDevice.load()) {
            held.release();
            return 0;
        }
        // The report comes first and the semaphore after it, so a case that acquires it knows that
        // the result has been handed over.
        CSessionState::GetInstance()->ReportLogout(m.w[10], logoutResult.load());
        reported.release();
        return 0;
    }
};
// Both are set by the overrides during the start of the library and are null before it.
CAnswering* g_monitor = nullptr;
CAnswering* g_login = nullptr;

// Writes a stored record as the session layer does, under the store's lock.
void SetStored(int32_t id, const std::function<void(Kalvo_DeviceInfo&)>& change)
{
    // A failed check marks the case as failed but returns from this helper only; the case itself
    // goes on.
    QVERIFY(CDeviceInfoManager::GetInstance()->UpdateDevice(id, change));
}

int DeviceCount()
{
    Kalvo_DeviceInfo d;
    int n = 0;
    // The walk starts anew with the first call and goes on as long as the result is 1. Its
    // position is kept in the library, not here.
    for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0))
        ++n;
    return n;
}

// Groups, devices and users as the exports list them, one line each.
QString DescribeStores()
{
    QString text;
    QTextStream out(&text);
    Kalvo_DeviceGroupInfo groups[16];
    // Goes in as the size of the array and comes back as the number of groups filled in.
    int32_t count = 16;
    Kalvo_Client_GetGroupList(groups, &count);
    for (int i = 0; i < count; ++i)
        out << "group " << groups[i].ID << " " << groups[i].Name << "\n";
    Kalvo_DeviceInfo d;
    // The passwords are listed as the exports give them, so two equal descriptions also show that
    // each password can be read back from its stored form.
    for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0))
        out << "device " << d.ID << " " << d.GroupID << " " << d.Name << " " << d.Address << " " << d.Port << " "
            << d.UserName << " " << d.Password << " " << d.LoginType << "\n";
    Kalvo_UserInfo u;
    for (int r = Kalvo_Client_GetFirstUser(&u); r == 1; r = Kalvo_Client_GetNextUser(&u))
        out << "user " << u.ID << " " << u.Name << " " << u.Password << " " << u.Type << " " << u.Right << "\n";
    // The stream buffers its output; without the flush text could be returned before all of it was
    // written.
    out.flush();
    return text;
}

// The exit code tells the parent how far it got: 2 for a refused login, 3 for lists that did not
// load in time. Only the description may go to the standard output, because the parent compares
// all of it.
int DumpStores()
{
    // A second process: log in and print what the files hold.
    SetPingFunctionForTest(&FakePing);
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1)
        return 2;
    // The login returns before the lists are loaded, so a description made at once could lack
    // devices. The event (3, 21) marks the end of the load.
    if (!g_events.loaded.tryAcquire(1, 10000))
        return 3;
    QTextStream(stdout) << DescribeStores();
    Kalvo_Client_UnInit();
    return 0;
}

// One start of the library in this process: logs in with the name and password pairs
// given, printing each result on a line of its own.
int LoginsAtStart(int argc, char** argv)
{
    SetPingFunctionForTest(&FakePing);
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    // Argument 1 is the switch that main looked at, so the pairs begin at 2. A name without a
    // password after it is left out.
    for (int i = 2; i + 1 < argc; i += 2)
        QTextStream(stdout) << Kalvo_Client_UserLogin(argv[i], argv[i + 1], 0, nullptr) << "\n";
    Kalvo_Client_UnInit();
    return 0;
}

// An installation in a folder of its own, started afresh in a process of its own each time.
struct SInstallation
{
    // Outlives the single starts: what one process stored is there for the next, while the
    // settings file can be changed in between.
    QTemporaryDir home;

    void SetInitialPassword(const QByteArray& password) const
    {
        QFile ini(home.filePath(QStringLiteral("config.ini")));
        // The file is written anew each time, so only the last password given is in it.
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Install]\nInitialAdminPassword=" + password + "\n" + ClosedServicesIni() + SearchTargetsIni(0));
    }
    // The results of the logins (name, password, ...) of one start, and its error log.
    QList<int> Start(const QList<QByteArray>& logins, QString* log = nullptr) const
    {
        // Clears the log of the previous start, so that the text returned holds the lines of this
        // one alone.
        QDir(home.filePath(QStringLiteral("ErrorLog"))).removeRecursively();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces the home taken over from this process, which would otherwise lead the child to
        // the stores of the running cases.
        env.insert(QStringLiteral("TORVIK_HOME"), home.path());
        child.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("--logins-at-start")};
        for (const QByteArray& text : logins)
            arguments << QString::fromUtf8(text);
        // Runs this same program again; the switch makes main call LoginsAtStart instead of the
        // cases.
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QList<int> results;
        // A child that hangs or fails gives an empty list, which no expected list in the cases
        // equals. The log text is then left as it was.
        if (!child.waitForFinished(60000) || child.exitCode() != 0)
            return results;
        // Each result ends with a line break, so the last piece of the split is empty and is
        // passed over.
        for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                results << line.toInt();
        // Read after the child has ended, so its log files are complete.
        if (log) {
            log->clear();
            QDirIterator it(home.filePath(QStringLiteral("ErrorLog")), {QStringLiteral("*.txt")}, QDir::Files);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    *log += QString::fromUtf8(f.readAll());
            }
        }
        return results;
    }
};

}  // namespace

// Qt Test runs the slots in the order they are declared here, and init before each case. Only the
// device list is emptied in between: users, groups, files and recorded events carry over, so a new
// case must use names that are still free and must stand before the last one.
class TestClientContext : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void localLogin();
    void failedLoginLeavesNobody_data();
    void failedLoginLeavesNobody();
    void emptyPasswordOpensNoAccount_data();
    void emptyPasswordOpensNoAccount();
    void administratorWithoutPasswordIsToldTheWayOut_data();
    void administratorWithoutPasswordIsToldTheWayOut();
    void addRules();
    void addQueuesForLogin();
    void thousandDeviceLimit();
    void editRules();
    void removeWaitsForLogout();
    void removalIsNotEndedByAnotherLogout();
    void loginReportIsStored();
    void groups();
    void userRules();
    void deviceListArguments();
    void concurrentUse();
    void lookupsRaceRemoval();
    void restartReadsBackEverything();
    void noClearPasswordInFiles();
    // Last: it ends the library's run.
    void unInitWhileALoadRuns();

private:
    QTemporaryDir m_home;
};

void TestClientContext::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    SetPingFunctionForTest(&FakePing);
    // The queues are looked at here; nothing takes devices off them meanwhile.
    CLoginDeviceMdl::SetWorkersEnabled(false);
    // The overrides must be in place before the start below, which builds the modules. The
    // factories keep the pointers by which the cases steer the answers.
    CLogicMdl::SetModuleOverride(kModuleMonitor, [](CProcessBase* r) { return g_monitor = new CAnswering(r); });
    CLogicMdl::SetModuleOverride(kModuleLogin, [](CProcessBase* r) { return g_login = new CAnswering(r); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    // The login answers 1 while the lists may still be loading. Without this wait the first case
    // could see a half-filled device list.
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void TestClientContext::init()
{
    // Every case starts logged in as admin, loaded, with an empty device list.
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    // Brings admin back after a case that ended with another user or with nobody. If another
    // account was open, the lists have to be loaded again before they are emptied.
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    Kalvo_Client_RemoveAllDevice();
    QCOMPARE(DeviceCount(), 0);
    g_reachable = false;
}

void TestClientContext::cleanupTestCase()
{
    // After the last case the library has already ended, so this is a second call, which must do
    // no harm. When single cases are run it is the one that ends the library.
    Kalvo_Client_UnInit();
    QVERIFY(!CCallbackCenter::Exists());
    CLogicMdl::ClearModuleOverrides();
}

void TestClientContext::localLogin()
{
    QVERIFY(QFileInfo(m_home.filePath("data/users/admin")).isDir());
    Kalvo_UserInfo me{};
    QCOMPARE(Kalvo_Client_GetLoginedUser(&me), 1);
    QCOMPARE(QByteArray(me.Name), QByteArray("admin"));
    QCOMPARE(me.Type, 0);
    // Rights 0 to 15 are set and 16 to 31 are not, which fits the value 65535, the lowest 16 bits,
    // that another case passes for admin.
    for (int n = 0; n < 32; ++n)
        QCOMPARE(Kalvo_Client_GetUserPower(n), n < 16);
    QVERIFY(Kalvo_Client_GetUserPower(33));
    QCOMPARE(Kalvo_Client_GetLoginedUser(nullptr), -1);
    // Logging in again as the same user starts no second load.
    g_events.loaded.tryAcquire(g_events.loaded.available());
    // The semaphore was drained just before, so a count found below can only come from a load that
    // this login started.
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QCOMPARE(g_events.loaded.available(), 0);
    // The account's settings file has its default folders.
    QVERIFY(QFileInfo(m_home.filePath("data/users/admin/pictures")).isDir());
}

void TestClientContext::failedLoginLeavesNobody_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("result");
    // An existing name with a wrong password gives -7; a name that is not there gives -8. Names
    // differ by case, so Admin counts as not there.
    QTest::newRow("wrong password") << QByteArray("admin") << QByteArray("nope") << 0 << -7;
    QTest::newRow("other case") << QByteArray("Admin") << QByteArray(kAdminPassword) << 0 << -8;
    QTest::newRow("unknown") << QByteArray("ghost") << QByteArray("x") << 0 << -8;
    // An account name also names a folder under data/users, so a name that is a path must not
    // reach the account it points to, even with the right password.
    QTest::newRow("path name") << QByteArray("../admin") << QByteArray(kAdminPassword) << 0 << -8;
    QTest::newRow("cloud") << QByteArray("bob") << QByteArray("x") << 1 << -5;
}

void TestClientContext::failedLoginLeavesNobody()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, type);
    QFETCH(int, result);
    // init has logged admin in, so the empty name and the lost right below show that a refused
    // login also ends the one before it.
    QCOMPARE(Kalvo_Client_UserLogin(user.constData(), password.constData(), type, "127.0.0.1"), result);
    Kalvo_UserInfo me{};
    Kalvo_Client_GetLoginedUser(&me);
    QCOMPARE(me.Name[0], '\0');
    QVERIFY(!Kalvo_Client_GetUserPower(0));
    // Types that change nothing.
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 2, nullptr), -25);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 5, nullptr), 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 1, nullptr), -1);
    // No name at all is treated like an unknown one.
    QCOMPARE(Kalvo_Client_UserLogin(nullptr, nullptr, 0, nullptr), -8);
}

void TestClientContext::emptyPasswordOpensNoAccount_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("stored");  // the account's own password
    QTest::newRow("administrator") << QByteArray("admin") << QByteArray(kAdminPassword);
    QTest::newRow("operator with a password") << QByteArray("clerk") << QByteArray(kUserPassword);
    QTest::newRow("new account without one") << QByteArray("fresh") << QByteArray();
}

// An empty password opens no local account, one without a password of its own
// included; that one opens once the administrator gives it a password.
void TestClientContext::emptyPasswordOpensNoAccount()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, stored);
    // admin is there from the start. The other two are made here with rights 1, fresh with an
    // empty password.
    if (!Kalvo_Client_CheckUserExist(user.constData()))
        QVERIFY(Kalvo_Client_AddUser(user.constData(), stored.constData(), 1) > 0);
    // The answer is the same whether or not the stored password is empty too, so two empty texts
    // never count as a match.
    QCOMPARE(Kalvo_Client_UserLogin(user.constData(), "", 0, nullptr), int(KALVO_ERR_EMPTY_PASSWORD));
    Kalvo_UserInfo me{};
    Kalvo_Client_GetLoginedUser(&me);
    QCOMPARE(me.Name[0], '\0');
    if (stored.isEmpty()) {
        // A real text against an account without a password is simply a wrong password.
        QCOMPARE(Kalvo_Client_UserLogin(user.constData(), "x", 0, nullptr), -7);
        QCOMPARE(Kalvo_Client_EditUser(user.constData(), user.constData(), kUserPassword, 1), 1);
        // The login below goes on with the password just given to the account.
        stored = kUserPassword;
    } else if (user == "admin") {
        // An administrator without a password could not log in again.
        QCOMPARE(Kalvo_Client_EditUser("admin", "admin", "", 65535), int(KALVO_ERR_EMPTY_PASSWORD));
    }
    QCOMPARE(Kalvo_Client_UserLogin(user.constData(), stored.constData(), 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QCOMPARE(Kalvo_Client_GetLoginedUser(&me), 1);
    QCOMPARE(QByteArray(me.Name), user);
    // Removes the account that is logged in at this moment; the next init puts admin back. admin
    // itself can't be removed.
    if (user != "admin")
        QCOMPARE(Kalvo_Client_RemoveUser(user.constData()), 1);
}

void TestClientContext::administratorWithoutPasswordIsToldTheWayOut_data()
{
    QTest::addColumn<bool>("installed");  // the administrator was added, its password emptied since
    QTest::newRow("installation, administrator's password emptied") << true;
    QTest::newRow("new installation") << false;
}

// An empty initial administrator password opens nothing: the login says so apart from a
// wrong password, each start names the way out once in its error log, and the way out
// opens the administrator.
void TestClientContext::administratorWithoutPasswordIsToldTheWayOut()
{
    QFETCH(bool, installed);
    SInstallation installation;
    if (installed) {
        installation.SetInitialPassword("First-Pass-1");
        // This first start creates the stores and the administrator, so there is a row to empty.
        // The child has ended when the database is opened below.
        QCOMPARE(installation.Start({"admin", "First-Pass-1"}), QList<int>{1});
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("emptied"));
        db.setDatabaseName(installation.home.filePath(QStringLiteral("data/users/users.db")));
        QVERIFY(db.open());
        QSqlQuery update(db);
        // Emptied straight in the table, as the exports refuse to give the administrator an empty
        // password.
        QVERIFY(update.exec(QStringLiteral("UPDATE Users SET Password='' WHERE Type=0")));
        QCOMPARE(update.numRowsAffected(), 1);
        // The order matters to Qt: the query and then the handle have to be gone before the
        // connection is removed, or it would count as still in use.
        update = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("emptied"));
    }
    installation.SetInitialPassword("");
    QString log;
    const int locked = KALVO_ERR_NO_ADMIN_PASSWORD;
    // Three logins in one start. With no administrator password both tries as admin get the
    // special result, whatever password they bring, while an unknown name still gives -8.
    QCOMPARE(installation.Start({"admin", "", "admin", "First-Pass-1", "nobody", "x"}, &log),
             (QList<int>{locked, locked, -8}));
    // Exactly one line for the two refused administrator logins above, and it names this
    // installation's own settings file.
    QCOMPARE(log.count(QStringLiteral("A non-empty InitialAdminPassword under [Install] in ") +
                       QDir::toNativeSeparators(installation.home.filePath(QStringLiteral("config.ini")))),
             1);
    // Once more: the log of each start says it once, however many logins are refused.
    QCOMPARE(installation.Start({"admin", ""}, &log), QList<int>{locked});
    QCOMPARE(log.count(QStringLiteral("A non-empty InitialAdminPassword")), 1);

    installation.SetInitialPassword("Opening-Day-42");
    // With a password in the settings the account opens, in the existing installation as well as
    // in the new one. The empty password now gets the ordinary refusal.
    QCOMPARE(installation.Start({"admin", "", "admin", "Opening-Day-42"}, &log),
             (QList<int>{int(KALVO_ERR_EMPTY_PASSWORD), 1}));
    QVERIFY(!log.contains(QStringLiteral("A non-empty InitialAdminPassword")));
    // The log must not repeat the password that was read from the settings.
    QVERIFY(!log.contains(QStringLiteral("Opening-Day-42")));
}

void TestClientContext::addRules()
{
    // User name and device name are left out. The checks below expect admin for the first and the
    // address for the second.
    const int first = Kalvo_Client_AddDeviceByIP("127.0.3.2", 34567, nullptr, kDevicePassword, 0, nullptr, 0);
    QVERIFY(first > 0);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(first, &d), 1);
    QCOMPARE(QByteArray(d.Name), QByteArray("127.0.3.2"));
    QCOMPARE(QByteArray(d.UserName), QByteArray("admin"));
    QCOMPARE(QByteArray(d.Password), QByteArray(kDevicePassword));
    QCOMPARE(d.LoginType, 0);

    const int v6 = Kalvo_Client_AddDeviceByIP("::1", 34567, "u", "p", 0, "six", 0);
    QVERIFY(v6 > first);  // the id comes from the insert
    QCOMPARE(Kalvo_Client_GetDeviceInfo(v6, &d), 1);
    // The kind of address decides the login type: 0 for the IPv4 device above, 5 for this IPv6
    // one.
    QCOMPARE(d.LoginType, 5);

    // Each call breaks one rule: a name in use gives -12, an address in use gives -13 although the
    // port differs, and a group that does not exist gives -6.
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.0.3", 1, "u", "p", 0, "six", 0), -12);
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.3.2", 1, "u", "p", 0, "other", 0), -13);
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.0.4", 1, "u", "p", 0, "lost", 99), -6);
    // Empty addresses never collide.
    QVERIFY(Kalvo_Client_AddDeviceByUUID("uuid-1", "u", "p", 0, "by uuid 1", 0) > 0);
    QVERIFY(Kalvo_Client_AddDeviceByUUID("uuid-2", "u", "p", 0, "by uuid 2", 0) > 0);
    // Texts that do not fit their field are refused, names with quotes and SQL are data.
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.0.5", 1, "u", QByteArray(64, 'p').constData(), 0, "long", 0), -1);
    // 64 characters need 65 bytes with the end mark. 63 are accepted, as the long password in
    // restartReadsBackEverything shows.
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.0.5", 1, "u", "p", 0, QByteArray(64, 'n').constData(), 0), -1);
    const int quoted = Kalvo_Client_AddDeviceByIP("127.0.0.6", 1, "u", "p", 0, "it's'); DROP TABLE Devices;--", 0);
    QVERIFY(quoted > 0);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(quoted, &d), 1);
    QCOMPARE(QByteArray(d.Name), QByteArray("it's'); DROP TABLE Devices;--"));

    // By id string: both parts needed.
    QCOMPARE(Kalvo_Client_AddDeviceByID("nounderscore", "u", "p", 0, nullptr, 0), -1);
    QCOMPARE(Kalvo_Client_AddDeviceByID("_mac", "u", "p", 0, nullptr, 0), -1);
    const int byId = Kalvo_Client_AddDeviceByID("SN0123456789ABCD_00:11:22:33:44:55", "u", "p", 3, nullptr, 0);
    QVERIFY(byId > 0);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(byId, &d), 1);
    // Only the part before the underscore is kept, as the cloud id. The part behind it has to be
    // there, but MAC stays empty.
    QCOMPARE(QByteArray(d.CloudID), QByteArray("SN0123456789ABCD"));
    QCOMPARE(QByteArray(d.MAC), QByteArray());
    QCOMPARE(d.LoginType, 2);
    QCOMPARE(d.Vendor, 0);
    QCOMPARE(Kalvo_Client_GetDeviceByCloudID("SN0123456789ABCD", &d), 1);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(99999, &d), -2);
}

void TestClientContext::addQueuesForLogin()
{
    g_reachable = true;
    // The ping takes place within the add call, so the flag can be lowered again before the second
    // device is added.
    const int up = Kalvo_Client_AddDeviceByIP("127.0.0.7", 1, "u", "p", 0, "up", 0);
    g_reachable = false;
    const int down = Kalvo_Client_AddDeviceByIP("127.0.0.8", 1, "u", "p", 0, "down", 0);
    QVERIFY(up > 0 && down > 0);
    // The name is taken before the writer is destroyed, which writes out its queued lines. Asking
    // afterwards would bring up a new writer.
    const QString logFile = CWriteLogThread::GetInstance()->FileName();
    CWriteLogThread::DestroyInstance();
    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QList<QByteArray> pings;
    for (const QByteArray& line : lines)
        if (line.startsWith("Add device succeed, ping result = "))
            pings << line.trimmed();
    QVERIFY(pings.size() >= 2);
    // Earlier adds have left ping lines in the log too, so only the last two belong to this case.
    QCOMPARE(pings[pings.size() - 2], QByteArray("Add device succeed, ping result = true"));
    QCOMPARE(pings.last(), QByteArray("Add device succeed, ping result = false"));
    CLoginDeviceMdl* login = CCallbackCenter::GetInstance()->GetLogicMdl()->Login();
    // A reachable device is queued for login and an unreachable one for a later try. The queues
    // hold still because the workers were switched off in initTestCase.
    QVERIFY(login->LoginQueue().contains(up));
    QVERIFY(!login->ReloginQueue().contains(up));
    QVERIFY(login->ReloginQueue().contains(down));
    // The new device takes an idle live window for its first channel.
    bool found = false;
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    for (int n = 0; n < 256 && !found; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        // Which window is taken is left open; the case asks only that some window carries the new
        // device with its preview mark and stream 1.
        found = w->GetDeviceId() == up && w->GetPreviewMark() == 1 && w->GetStream() == 1;
    }
    QVERIFY(found);
}

void TestClientContext::thousandDeviceLimit()
{
    // Added by uuid, since such devices have no address and so can't collide; names and uuids
    // differ by number.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(Kalvo_Client_AddDeviceByUUID(QByteArray("u-" + QByteArray::number(i)).constData(), "u", "p", 0,
                                             QByteArray("dev " + QByteArray::number(i)).constData(), 0) > 0);
    // The limit counts for all three ways to add, and the refused calls must leave the list at
    // 1000.
    QCOMPARE(Kalvo_Client_AddDeviceByIP("127.0.1.1", 1, "u", "p", 0, "one more", 0), -100);
    QCOMPARE(Kalvo_Client_AddDeviceByID("a_b", "u", "p", 0, "one more", 0), -100);
    QCOMPARE(Kalvo_Client_AddDeviceByUUID("x", "u", "p", 0, "one more", 0), -100);
    QCOMPARE(DeviceCount(), 1000);
}

void TestClientContext::editRules()
{
    CLoginDeviceMdl* login = CCallbackCenter::GetInstance()->GetLogicMdl()->Login();
    const int a = Kalvo_Client_AddDeviceByIP("127.0.0.9", 100, "u", "p", 0, "alpha", 0);
    const int b = Kalvo_Client_AddDeviceByIP("127.0.0.10", 100, "u", "p", 0, "beta", 0);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(a, &d), 1);

    // Only the name: reported, not logged in again.
    QVERIFY(!login->LoginQueue().contains(a));
    std::strcpy(d.Name, "alpha two");
    QCOMPARE(Kalvo_Client_EditDevice(a, &d), 1);
    // The report arrives on another thread, so it is polled for. The id is part of the check, as
    // the list of events also holds those of other devices.
    QTRY_VERIFY(Fired(1, 1, a));
    QVERIFY(!login->LoginQueue().contains(a));
    // The port: logged in again.
    d.Port = 101;
    QCOMPARE(Kalvo_Client_EditDevice(a, &d), 1);
    // A changed port means that the existing connection no longer fits, so the device goes to the
    // login queue, unlike after the new name.
    QVERIFY(login->LoginQueue().contains(a));

    // Another device's name: nothing changes, the export still answers 1.
    std::strcpy(d.Name, "beta");
    QCOMPARE(Kalvo_Client_EditDevice(a, &d), 1);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(a, &d), 1);
    QCOMPARE(QByteArray(d.Name), QByteArray("alpha two"));

    // The login state the session layer wrote survives an edit made from an older copy.
    SetStored(b, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 77; });
    Kalvo_DeviceInfo stale;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(b, &stale), 1);
    // The copy says 0 while the store holds 77. An edit takes over the name but must leave the
    // handle to the session layer.
    stale.LoginHandle = 0;
    std::strcpy(stale.Name, "beta two");
    QCOMPARE(Kalvo_Client_EditDevice(b, &stale), 1);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(b, &d), 1);
    QCOMPARE(d.LoginHandle, 77);
    QCOMPARE(QByteArray(d.Name), QByteArray("beta two"));
    // Set back so that the device counts as logged out: the next init removes it, and a logged-in
    // device would first need a logout.
    SetStored(b, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 0; });

    QCOMPARE(Kalvo_Client_EditDevice(a, nullptr), -1);
    // An unknown device gives 0 on an edit, not the -2 that reading or removing it gives.
    QCOMPARE(Kalvo_Client_EditDevice(99999, &d), 0);
    QCOMPARE(Kalvo_Client_EditDeviceByID("no_such", "u", "p", "n", 0), 0);
}

void TestClientContext::removeWaitsForLogout()
{
    const int idle = Kalvo_Client_AddDeviceByIP("127.0.0.11", 1, "u", "p", 0, "idle", 0);
    // The device was never logged in, so there is no logout to wait for and it goes at once.
    QCOMPARE(Kalvo_Client_RemoveDevice(idle), 0);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(idle, &d), -2);
    QCOMPARE(Kalvo_Client_RemoveDevice(idle), -2);

    // A logged-in device is logged out first; a failed logout keeps it.
    const int online = Kalvo_Client_AddDeviceByIP("127.0.0.12", 1, "u", "p", 0, "online", 0);
    SetStored(online, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 5; });
    QVERIFY(g_login);
    // The result of the logout becomes the result of the removal. With -10 the record must still
    // be there; with 0 the same call removes it.
    g_login->logoutResult = -10;
    QCOMPARE(Kalvo_Client_RemoveDevice(online), -10);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(online, &d), 1);
    g_login->logoutResult = 0;
    QCOMPARE(Kalvo_Client_RemoveDevice(online), 0);
    QCOMPARE(Kalvo_Client_GetDeviceInfo(online, &d), -2);
}

void TestClientContext::removalIsNotEndedByAnotherLogout()
{
    const int a = Kalvo_Client_AddDeviceByIP("127.0.0.15", 1, "u", "p", 0, "removed", 0);
    const int b = Kalvo_Client_AddDeviceByIP("127.0.0.16", 1, "u", "p", 0, "dropping", 0);
    SetStored(a, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 7; });
    QVERIFY(g_login);
    g_login->logoutResult = 0;
    // Holds back the module's report for a, so the removal below stays waiting until the case
    // reports a result itself.
    g_login->heldDevice = a;
    // Starts with a value that no removal here returns, so it can't be taken for a result.
    std::atomic<int> removal{INT32_MIN};
    // The removal blocks until the logout was reported, so it needs a thread of its own.
    std::thread remover([&] { removal = Kalvo_Client_RemoveDevice(a); });
    // Once this is acquired, a's logout has reached the module and its removal has no result yet.
    QVERIFY(g_login->held.tryAcquire(1, 10000));

    // Device b drops meanwhile: its logout runs and succeeds.
    ClientMessage drop;
    drop.w[0] = 204;
    drop.w[1] = kKindNotify;
    drop.w[10] = b;
    PostRequest(drop);
    // b's success has now been reported while a is still waiting. If reports were not matched by
    // device, the removal of a would end here with 0 and delete the record.
    QVERIFY(g_login->reported.tryAcquire(1, 10000));
    // A's own logout fails: a's removal answers that, and a stays.
    CSessionState::GetInstance()->ReportLogout(a, -10);
    remover.join();
    g_login->heldDevice = 0;
    QCOMPARE(removal.load(), -10);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(a, &d), 1);
    // A report nobody waits for is dropped: the next removal waits for its own.
    CSessionState::GetInstance()->ReportLogout(a, 0);
    // -11 differs from the 0 reported a moment ago and from the earlier -10, so the answer shows
    // which report the removal took.
    g_login->logoutResult = -11;
    QCOMPARE(Kalvo_Client_RemoveDevice(a), -11);
    // Without a handle the record can be removed by the next init without another logout.
    SetStored(a, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 0; });
}

void TestClientContext::loginReportIsStored()
{
    const int id = Kalvo_Client_AddDeviceByIP("127.0.0.14", 1, "u", "p", 0, "reporting", 0);
    SetStored(id, [](Kalvo_DeviceInfo& r) { r.AnalogChan = 16; });
    ClientMessage m;
    m.w[0] = 8;
    m.w[1] = kKindNotify;
    m.w[10] = id;
    // Takes the real way through the hub's queue, so the record is stored on the library's event
    // thread.
    CCallbackCenter::GetInstance()->PushEvent(m);
    // Asks the table itself, because the export could answer from the record in memory. -1 means
    // that there is no such row.
    auto stored = [id] {
        int channels = -1;
        CDeviceInfoManager::GetInstance()->Database().Run(
            "SELECT AnalogChan FROM Devices WHERE ID = ?", {id},
            [&](const QSqlQuery& q) { channels = q.value(0).toInt(); });
        return channels;
    };
    QTRY_COMPARE(stored(), 16);
}

void TestClientContext::groups()
{
    const int g = Kalvo_Client_AddGroup("Lobby");
    QVERIFY(g > 0);
    // A name that is taken and no name at all get the same answer.
    QCOMPARE(Kalvo_Client_AddGroup("Lobby"), -1);
    QCOMPARE(Kalvo_Client_AddGroup(nullptr), -1);
    const int dev = Kalvo_Client_AddDeviceByIP("127.0.0.13", 1, "u", "p", 0, "in lobby", g);
    QVERIFY(dev > 0);
    Kalvo_DeviceInfo list[4];
    // In: room for four records. Out: the number of devices found in the group.
    int32_t count = 4;
    QCOMPARE(Kalvo_Client_GetLocalDeviceList(g, list, &count), 1);
    QCOMPARE(count, 1);
    QCOMPARE(list[0].ID, dev);
    Kalvo_DeviceGroupInfo info{};
    QCOMPARE(Kalvo_Client_GetGroupInfo(g, &info), 1);
    QCOMPARE(QByteArray(info.Name), QByteArray("Lobby"));
    // Group 0 needs no AddGroup; it answers under a name of its own.
    QCOMPARE(Kalvo_Client_GetGroupInfo(0, &info), 1);
    QCOMPARE(QByteArray(info.Name), QByteArray("Default Group"));
    // The group goes although a device is still in it. The second call finds nothing and gives 0.
    QCOMPARE(Kalvo_Client_RemoveGroup(g), 1);
    QCOMPARE(Kalvo_Client_RemoveGroup(g), 0);
    QCOMPARE(Kalvo_Client_GetGroupInfo(g, &info), 0);
    // From here on the exports give fixed answers for these arguments, and nothing has to be set
    // up for them.
    QCOMPARE(Kalvo_Client_EditGroup(1, 2), 0);
    QCOMPARE(Kalvo_Client_RemoveGroupByName(0), 0);
    QCOMPARE(Kalvo_Client_GetCloudDeviceList(0, 0), -25);
}

void TestClientContext::userRules()
{
    const int id = Kalvo_Client_AddUser("operator", kUserPassword, 3);
    QVERIFY(id > 0);
    QCOMPARE(Kalvo_Client_AddUser("operator", "x", 3), -38);
    QCOMPARE(Kalvo_Client_AddUser(nullptr, "x", 3), -1);
    // A name becomes a folder name, so a slash in it is refused.
    QCOMPARE(Kalvo_Client_AddUser("a/b", "x", 3), -1);
    QVERIFY(Kalvo_Client_CheckUserExist("operator"));
    QVERIFY(!Kalvo_Client_CheckUserExist("Operator"));
    QVERIFY(!Kalvo_Client_CheckUserExist(nullptr));

    Kalvo_UserInfo u{};
    bool listed = false;
    // The other accounts come up in this walk too, so the case looks for the one entry with its
    // id, and for type 1, where admin has 0.
    for (int r = Kalvo_Client_GetFirstUser(&u); r == 1; r = Kalvo_Client_GetNextUser(&u))
        listed = listed || (u.ID == id && u.Type == 1 && u.AccountType == 0 && u.Right == 3);
    QVERIFY(listed);

    QCOMPARE(Kalvo_Client_EditUser("nobody", "x", "y", 1), -8);
    // Renaming to a name in use is refused, so two accounts can't end up with one name.
    QCOMPARE(Kalvo_Client_EditUser("operator", "admin", "y", 1), -2);
    // Raises the rights from 3 to 7, which the login further down relies on.
    QCOMPARE(Kalvo_Client_EditUser("operator", "operator", kUserPassword, 7), 1);

    // The one administrator stays.
    QCOMPARE(Kalvo_Client_RemoveUser("admin"), -15);
    QCOMPARE(Kalvo_Client_RemoveUser("ghost"), -8);
    QCOMPARE(Kalvo_Client_RemoveUser(nullptr), -1);
    QCOMPARE(Kalvo_Client_AddDeviceToUser(1, 1), -25);
    QCOMPARE(Kalvo_Client_RemoveDeviceFromUser(1, 1), -25);

    // Another user logs in: nobody else's rights, their own data folder.
    QCOMPARE(Kalvo_Client_UserLogin("operator", kUserPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    // Rights are bits: 7 sets bits 0, 1 and 2, so right 2 is given and right 3 is not.
    QVERIFY(Kalvo_Client_GetUserPower(2));
    QVERIFY(!Kalvo_Client_GetUserPower(3));
    QVERIFY(QFileInfo(m_home.filePath("data/users/operator/devices.db")).exists());
    // Each account has its own device file, so the new user starts with an empty list.
    QCOMPARE(DeviceCount(), 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void TestClientContext::deviceListArguments()
{
    Kalvo_DeviceInfo list[2];
    int32_t count = 0;
    // The count says how much room the list has, and no room is an error. An empty result with
    // room, as below, is none: it gives 0 and sets the count to 0.
    QCOMPARE(Kalvo_Client_GetLocalDeviceList(0, list, &count), -1);
    QCOMPARE(Kalvo_Client_GetLocalDeviceList(0, nullptr, &count), -1);
    count = 2;
    QCOMPARE(Kalvo_Client_GetLocalDeviceList(0, list, &count), 0);
    QCOMPARE(count, 0);
    Kalvo_DeviceGroupInfo groups[2];
    count = 0;
    QCOMPARE(Kalvo_Client_GetGroupList(groups, &count), -1);
    QCOMPARE(Kalvo_Client_GetFirstDevice(nullptr, 0), -1);
    QCOMPARE(Kalvo_Client_GetDeviceByID(nullptr, list), -1);
}

void TestClientContext::concurrentUse()
{
    // The threads only count their errors, and the test thread compares the sum at the end, since
    // a Qt Test check in a worker would just return from its lambda.
    std::atomic<int> errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &errors] {
            QDeadlineTimer until(2000);
            int round = 0;
            while (!until.hasExpired()) {
                // Thread number and round make each name unique, so a refusal because of a name in
                // use can't occur and any error is a real one.
                const QByteArray name = "t" + QByteArray::number(t) + "-" + QByteArray::number(round++);
                // Four threads work on devices and four on users, so the two stores are used side
                // by side and each by several threads.
                if (t % 2 == 0) {
                    const int id = Kalvo_Client_AddDeviceByUUID(name.constData(), "u", "p", 0, name.constData(), 0);
                    Kalvo_DeviceInfo d;
                    if (id <= 0 || Kalvo_Client_GetDeviceInfo(id, &d) != 1) {
                        qWarning("add %d", id);
                        ++errors;
                        continue;
                    }
                    // The port changes with each round, so the edit has something to store and is
                    // not just a repeat.
                    d.Port = 2000 + round;
                    int e = Kalvo_Client_EditDevice(id, &d), r = Kalvo_Client_RemoveDevice(id);
                    if (e != 1 || r != 0) {
                        qWarning("edit %d remove %d", e, r);
                        ++errors;
                    }
                } else {
                    const int id = Kalvo_Client_AddUser(name.constData(), "pw", 1);
                    if (id <= 0) qWarning("adduser %d", id);
                    if (id <= 0 || !Kalvo_Client_CheckUserExist(name.constData()) ||
                        Kalvo_Client_EditUser(name.constData(), name.constData(), "pw2", 2) != 1 ||
                        Kalvo_Client_RemoveUser(name.constData()) != 1)
                        ++errors;
                }
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(errors.load(), 0);
    // Each successful add was followed by a removal in the same round, so nothing may be left.
    QCOMPARE(DeviceCount(), 0);
}

void TestClientContext::lookupsRaceRemoval()
{
    // Lookups on one thread while another adds and removes the device they find: no
    // record may be read after the removal freed it (the address sanitizer sees that).
    std::atomic<bool> stop{false};
    std::atomic<int> found{0};
    std::thread reader([&] {
        Kalvo_DeviceInfo d;
        while (!stop.load()) {
            // Only hits are counted. A miss is no error, as the device may be gone at any moment.
            if (Kalvo_Client_GetDeviceByCloudID("race-cloud", &d) == 1)
                ++found;
            Kalvo_Client_GetDeviceByID("race-cloud_00:11", &d);
            // The walk's body is empty: the point is the copying of records while the other thread
            // removes them.
            for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0)) {
            }
            Kalvo_Client_EditDeviceByID("race-cloud_00:11", "u", "p", "race", 0);
        }
    });
    QDeadlineTimer until(1500);
    int rounds = 0;
    // Goes on past the 1.5 seconds until the reader has met the device at least once; otherwise
    // the race might not have happened. The limit on rounds keeps it from running for ever.
    while (!until.hasExpired() || found.load() == 0) {
        const int id = Kalvo_Client_AddDeviceByUUID("race-cloud", "u", "p", 0, "race", 0);
        QVERIFY(id > 0);
        // Gives the record the MAC that the reader's id string carries behind the underscore, so
        // both parts of race-cloud_00:11 can match.
        SetStored(id, [](Kalvo_DeviceInfo& r) { std::strcpy(r.MAC, "00:11"); });
        QCOMPARE(Kalvo_Client_RemoveDevice(id), 0);
        ++rounds;
        if (until.hasExpired() && rounds > 100000)
            break;
    }
    // The reader must be joined before the lists are counted and its captured variables go out of
    // scope.
    stop = true;
    reader.join();
    QVERIFY(found.load() > 0);
    QCOMPARE(DeviceCount(), 0);
}

void TestClientContext::unInitWhileALoadRuns()
{
    // A long list gives the load enough to do to be caught in the middle.
    for (int i = 0; i < 1000; ++i) {
        const QByteArray name = "load-" + QByteArray::number(i);
        QVERIFY(Kalvo_Client_AddDeviceByUUID(name.constData(), "u", "p", 0, name.constData(), 0) > 0);
    }
    // On Linux this folder has one entry for each thread of the process, so its size is the number
    // of threads before the login.
    const int threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    // The loader waits for the list lock held here, so the UnInit below starts while it runs.
    std::recursive_mutex& list = CDeviceInfoManager::GetInstance()->ListMutex();
    // The mutex is recursive, so the login on this same thread can take it again, while the
    // loader's thread has to wait.
    list.lock();
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    std::atomic<bool> done{false};
    // The end of the library waits for the load, and the load waits for the lock held here. Called
    // on this thread, it would wait for ever.
    std::thread stopper([&] {
        Kalvo_Client_UnInit();
        done = true;
    });
    // Exports refuse from the start of UnInit on.
    Kalvo_UserInfo user;
    // Polls until the exports refuse, which shows that the shutdown has begun. The lock must not
    // be let go earlier, or the load could be over before it.
    QTRY_COMPARE(Kalvo_Client_GetLoginedUser(&user), int32_t(KALVO_ERR_NOT_RUNNING));
    list.unlock();
    stopper.join();
    QVERIFY(done.load());
    // The load ended before the hub went: it built nothing up again.
    QVERIFY(!CCallbackCenter::Exists());
    QVERIFY(!CClientContext::Exists());
    // Checks that the loader and the other threads are gone. It is repeated, because an ended
    // thread can stay listed for a moment.
    QTRY_VERIFY(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() <= threads);
}

void TestClientContext::restartReadsBackEverything()
{
    QVERIFY(Kalvo_Client_AddGroup("Yard") > 0);
    // The quotes in the name and the password of 63 characters below are the texts most likely to
    // be spoiled on the way to the file and back.
    QVERIFY(Kalvo_Client_AddDeviceByIP("127.0.0.20", 8000, "viewer", kDevicePassword, 0, "gate 'north'", 0) > 0);
    QVERIFY(Kalvo_Client_AddDeviceByIP("127.0.0.21", 8001, "viewer", QByteArray(63, 'z').constData(), 0, "long", 0) > 0);
    QVERIFY(Kalvo_Client_AddUser("night", kUserPassword, 5) > 0);

    // Taken from this process while it still runs, so the files must already hold everything when
    // the child reads them.
    const QString expected = DescribeStores();

    QProcess second;
    // The child takes over this process's environment and with it the home folder, so it opens the
    // same stores.
    second.start(QCoreApplication::applicationFilePath(), {"--dump-stores"});
    QVERIFY(second.waitForFinished(30000));
    // Compared before the output, as a code of 2 or 3 tells which step failed while the text would
    // merely be empty.
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(second.readAllStandardOutput()), expected);
}

void TestClientContext::noClearPasswordInFiles()
{
    QVERIFY(Kalvo_Client_AddDeviceByIP("127.0.0.30", 1, "u", kDevicePassword, 0, "secret holder", 0) > 0);
    QVERIFY(Kalvo_Client_AddUser("keeper", kUserPassword, 1) > 0);
    // Puts an exported copy of the devices under the home as well, so the scan below covers that
    // file too.
    QCOMPARE(Kalvo_Client_ExportDevicesDB(m_home.filePath("data").toUtf8().constData()), 0);
    CClientContext::GetInstance()->SaveConfig();
    CWriteLogThread::DestroyInstance();  // writes every queued line before it goes
    const QList<QByteArray> secrets = {kDevicePassword, kUserPassword, kAdminPassword};
    QDirIterator it(m_home.path(), QDir::Files, QDirIterator::Subdirectories);
    int scanned = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        // Leaves out only the settings file at the top of the home. The accounts' files of the
        // same name lie deeper and are scanned.
        if (file.endsWith("/config.ini") && QFileInfo(file).dir() == QDir(m_home.path()))
            continue;  // the installation's own settings hold the initial password by design
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // Compares raw bytes, so databases and text files are searched alike. A hit names both the
        // file and the password.
        for (const QByteArray& secret : secrets)
            QVERIFY2(!content.contains(secret), qPrintable(file + " holds " + secret));
        ++scanned;
    }
    // A scan of an empty or wrong folder would find nothing and pass; this makes sure that files
    // were read.
    QVERIFY(scanned > 3);
}

// Written out instead of a Qt Test macro, because the program also serves as its own child
// process. The switches are looked at before the test object exists, so a child runs none of the
// cases; the application object comes first, as the Qt parts used by all three ways need it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--dump-stores")
        return DumpStores();
    if (argc > 1 && QByteArray(argv[1]) == "--logins-at-start")
        return LoginsAtStart(argc, argv);
    TestClientContext test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clientcontext.moc"
