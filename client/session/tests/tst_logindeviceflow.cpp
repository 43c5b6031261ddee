// Device login end to end: the exports, the login module, the own maker's adapter and
// the device library against an in-process simulator on loopback.
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "cclientcontext.h"
#include "cdeviceinfomanager.h"
#include "cmonitorhandle.h"
#include "csessionstate.h"
#include "ccallbackcenter.h"
#include "deviceconfigtypes.h"
#include "cdevsim.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "dusker.h"
#include "kalvo_client.h"
#include "messagenames.h"
#include "scriptedsocket.h"
#include "../../api/tests/testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
const char* kUserPassword = "Us3r-pass";

struct Call
{
    int type, code;
    qint64 v1, v2, v3, v4;
    std::chrono::steady_clock::time_point at;
};

QMutex g_lock;
QList<Call> g_calls;
// A device whose login report (1, 3) is answered by a callback that reads the device
// list, as a program that fills its tree from the report would.
std::atomic<int> g_readingId{0};
std::atomic<int> g_readingEntered{0};

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t, intptr_t,
            void*)
{
    {
        QMutexLocker l(&g_lock);
        g_calls.append({type, code, v1, v2, v3, v4, std::chrono::steady_clock::now()});
    }
    if (type == 1 && code == 3 && g_readingId.load() != 0 && v1 == g_readingId.load()) {
        g_readingEntered = 1;
        // Read once a removal holds the list, or after a bound when none is seen to.
        std::recursive_mutex& list = CDeviceInfoManager::GetInstance()->ListMutex();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            if (!list.try_lock())
                break;
            list.unlock();
            QThread::yieldCurrentThread();
        }
        Kalvo_DeviceInfo devices[8];
        int32_t count = 8;
        Kalvo_Client_GetLocalDeviceList(0, devices, &count);
    }
    return 0;
}

QList<Call> CallsFor(int type, int code, qint64 device)
{
    QMutexLocker l(&g_lock);
    QList<Call> out;
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code && c.v1 == device)
            out.append(c);
    return out;
}

// Login results (1, 3) of a device, in order.
QList<qint64> LoginResults(int device)
{
    QList<qint64> out;
    for (const Call& c : CallsFor(1, 3, device))
        out.append(c.v3);
    return out;
}

SSimDeviceConfig SimDevice(const QString& id, const QString& address)
{
    SSimDeviceConfig d;
    d.id = id;
    d.name = id;
    d.address = address;
    d.port = 0;
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = 4;
    d.alarmIn = 2;
    d.alarmOut = 1;
    d.serial = QStringLiteral("SN-") + id;
    d.lockAfter = 50;
    return d;
}

CLoginDeviceMdl* LoginModule()
{
    return CCallbackCenter::GetInstance()->GetLogicMdl()->Login();
}

// The login module's steady clock, moved by the test: a rest passes when the test says so.
struct SVirtualClock
{
    static inline std::chrono::steady_clock::time_point start;
    static inline std::atomic<qint64> elapsedMs{0};
    static std::chrono::steady_clock::time_point Now() { return start + std::chrono::milliseconds(elapsedMs.load()); }

    SVirtualClock()
    {
        start = std::chrono::steady_clock::now();
        elapsedMs = 0;
        CLoginDeviceMdl::SetClockForTest(&SVirtualClock::Now);
    }
    ~SVirtualClock() { CLoginDeviceMdl::SetClockForTest(nullptr); }
    void Advance(std::chrono::milliseconds by) { elapsedMs += by.count(); }
    qint64 Elapsed() const { return elapsedMs.load(); }
};

// Logins of a device that a link lost right after its login lets rest, in a span: 100 ms
// after the first loss, twice as long after each further one, at most the unreachable rest.
int RestedLogins(qint64 spanMs)
{
    int logins = 1;
    qint64 at = 0;
    for (qint64 rest = 100;; rest = std::min<qint64>(rest * 2, CLoginDeviceMdl::kUnreachableRestMs)) {
        at += rest;
        if (at >= spanMs)
            return logins;
        ++logins;
    }
}

// What the hub posts when it has handled a lost link.
void PostLogout(int32_t device, int32_t loginHandle)
{
    ClientMessage logout;
    logout.w[msgword::kCode] = msgcode::kLogoutDevice;
    logout.w[msgword::kKind] = kKindNotify;
    logout.w[msgword::kDevice] = device;
    logout.w[devicelink::kLoginHandle] = loginHandle;
    CCallbackCenter::GetInstance()->GetLogicMdl()->PostRequest(logout);
}

// The own maker's adapter, whose logouts wait until the test lets them go on; one asked
// for on the test's own thread is not held but counted.
class HeldLogouts : public ScriptedSocket
{
public:
    explicit HeldLogouts(ISocketInterFace* real)
        : m_real(real)
    {
    }
    int32_t ConnectDevice(Kalvo_DeviceInfo in, Kalvo_DeviceInfo* out) override { return m_real->ConnectDevice(in, out); }
    bool SetAlarmListen(int32_t handle, bool on) override { return m_real->SetAlarmListen(handle, on); }
    bool DisconnectDevice(int32_t handle) override
    {
        {
            std::unique_lock lock(m_lock);
            if (std::this_thread::get_id() == m_caller) {
                ++onCaller;
            } else {
                ++held;
                m_changed.notify_all();
                // Bounded, so that a switch that waits for its logouts fails instead of hanging.
                if (!m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; }))
                    ++outwaited;
            }
        }
        return m_real->DisconnectDevice(handle);
    }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Logouts asked for on the test's thread, held, and held until the bound ran out.
    struct Counts
    {
        int onCaller, held, outwaited;
    };
    Counts Seen()
    {
        std::lock_guard lock(m_lock);
        return {onCaller, held, outwaited};
    }

private:
    int onCaller = 0, held = 0, outwaited = 0;  // under m_lock
    ISocketInterFace* m_real;
    const std::thread::id m_caller = std::this_thread::get_id();
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The own maker's adapter, whose logins wait until the test lets them go on.
class HeldConnects : public ScriptedSocket
{
public:
    explicit HeldConnects(ISocketInterFace* real)
        : m_real(real)
    {
    }
    int32_t ConnectDevice(Kalvo_DeviceInfo in, Kalvo_DeviceInfo* out) override
    {
        {
            std::unique_lock lock(m_lock);
            ++m_held;
            m_changed.notify_all();
            // Bounded, so that a removal that waits for the login fails instead of hanging.
            m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
        }
        return m_real->ConnectDevice(in, out);
    }
    bool SetAlarmListen(int32_t handle, bool on) override { return m_real->SetAlarmListen(handle, on); }
    bool DisconnectDevice(int32_t handle) override { return m_real->DisconnectDevice(handle); }
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    int Held()
    {
        std::lock_guard lock(m_lock);
        return m_held;
    }

private:
    ISocketInterFace* m_real;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_held = 0;
    bool m_open = false;
};

QString TracePath(const QTemporaryDir& home)
{
    return home.filePath(QStringLiteral("OrdelConnectDeviceLog.txt"));
}

QByteArray ReadTrace(const QTemporaryDir& home)
{
    QFile f(TracePath(home));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestLoginDeviceFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectsAndTracesWithoutPassword();
    void wrongPasswordIsNotRetried();
    void dropAndRestartReconnect_data();
    void dropAndRestartReconnect();
    void refusedDeviceKeepsBeingRetried();
    void frozenDeviceIsReportedOffline();
    void alarmReachesCallback();
    void oneLoginAtATimePerDevice();
    void linksCutShortRestLonger();
    void restsHold_data();
    void restsHold();
    void operatorEndsARest_data();
    void operatorEndsARest();
    void restsGoWithTheUsersDeviceList();
    void queuedLoginsGoWithTheUsersDeviceList();
    void loggedInDevicesGoWithTheUsersDeviceList();
    void aSwitchOfUserDoesNotWaitForTheLogouts();
    void aSwitchsLogoutsRunSideBySide();
    void aDeviceRemovedWhileItLogsInStaysLoggedOut();
    void aRemovalBesideALoginReportThatReadsTheList();
    void twoRemovalsOfOneDeviceAtOnce();

private:
    // A device whose every configuration answer is cut short and ends the link.
    struct SShortLinks
    {
        int32_t id = 0;
        std::vector<char> record;
        int reads = 0;

        int Logins() const;
        // Waits for the login after `logins` logins.
        bool WaitLogin(int logins) const;
        int32_t Handle() const;
        // Reads the configuration, which ends the link, and waits for the rest after it.
        bool CutAndRest();
    };
    bool StartShortLinks(int index, SShortLinks& device);
    bool StopShortLinks(int index, SShortLinks& device);
    int AddDevice(int index, const char* password);
    int WaitConnected(int device, int attempt = 1);
    // Logs in as user (added with kUserPassword when missing) and waits for the load.
    bool SwitchUser(const char* user);
    // As user: the devices of the fleet's sixteen last indexes added, logged in, and then
    // silent (each logout waits for the library's bound).
    bool AddSilentDevices(const char* user, QList<int>& indexes, QList<int32_t>& ids);
    // The requests of one kind that the device received.
    int Sent(int index, const char* what);
    QString Name(int index) const { return QStringLiteral("dev%1").arg(index); }

    QTemporaryDir m_home;
    CDevSim m_sim;
};

void TestLoginDeviceFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    // One address per device: the device list refuses a second device at the same address.
    for (int i = 0; i < 44; ++i)
        fleet.devices.append(SimDevice(Name(i), QStringLiteral("127.0.3.%1").arg(i + 1)));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

void TestLoginDeviceFlow::cleanupTestCase()
{
    Kalvo_Client_UnInit();
    m_sim.Stop();
}

int TestLoginDeviceFlow::AddDevice(int index, const char* password)
{
    const QByteArray address = m_sim.DeviceAddress(index).toLatin1();
    return Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(index), "admin", password, 0,
                                      Name(index).toLatin1().constData(), 0);
}

int TestLoginDeviceFlow::WaitConnected(int device, int attempt)
{
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        int ok = 0;
        for (qint64 r : LoginResults(device))
            ok += r > 0 ? 1 : 0;
        if (ok >= attempt)
            return ok;
        QTest::qWait(20);
    }
    return 0;
}

bool TestLoginDeviceFlow::SwitchUser(const char* user)
{
    return (Kalvo_Client_CheckUserExist(user) || Kalvo_Client_AddUser(user, kUserPassword, 3) > 0) &&
           Kalvo_Client_UserLogin(user, kUserPassword, 0, nullptr) == 1 &&
           CClientContext::GetInstance()->WaitForLoader(10000);
}

bool TestLoginDeviceFlow::AddSilentDevices(const char* user, QList<int>& indexes, QList<int32_t>& ids)
{
    for (int i = 24; i < 40; ++i)
        indexes << i;
    if (!SwitchUser(user))
        return false;
    for (int index : indexes)
        ids << AddDevice(index, kDevicePassword);
    for (int32_t id : ids)
        if (!QTest::qWaitFor([id] { return CSessionState::GetInstance()->GetDeviceLinkState(id) == 2; }, 15000))
            return false;
    for (int index : indexes)
        if (m_sim.Control("SILENT " + Name(index) + " on").value(0) != QStringLiteral("OK"))
            return false;
    return true;
}

int TestLoginDeviceFlow::Sent(int index, const char* what)
{
    return m_sim.Control("SENT " + Name(index)).filter(QRegularExpression(QStringLiteral("^%1\\b").arg(what))).size();
}

void TestLoginDeviceFlow::connectsAndTracesWithoutPassword()
{
    QFile::remove(TracePath(m_home));
    const int id = AddDevice(0, kDevicePassword);
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!LoginResults(id).isEmpty(), 15000);
    QCOMPARE(LoginResults(id), QList<qint64>{1});
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 2);

    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), 1);
    QVERIFY(d.LoginHandle > 0);
    QCOMPARE(d.LoginResult, 1);
    QCOMPARE(d.AnalogChan, 4);
    QCOMPARE(d.AlarmInputChan, 2);
    QCOMPARE(d.AlarmChan, 1);
    QCOMPARE(QByteArray(d.CloudID), QByteArray("SN-dev0"));

    const QByteArray target = m_sim.DeviceAddress(0).toLatin1() + ",port=" + QByteArray::number(m_sim.DevicePort(0));
    QCOMPARE(ReadTrace(m_home), "-->login type = ip login \r\nbefore login, ip=" + target + "ip=" + target +
                                    ", login succeed,device type = 2");
}

void TestLoginDeviceFlow::wrongPasswordIsNotRetried()
{
    QFile::remove(TracePath(m_home));
    const int wrong = AddDevice(1, "not-the-password");
    QVERIFY(wrong > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!LoginResults(wrong).isEmpty(), 15000);
    QCOMPARE(LoginResults(wrong), QList<qint64>{-7});

    // The relogin thread works one device after another: once a later device is in,
    // the refused one has had its turn and was not queued again.
    const int later = AddDevice(2, kDevicePassword);
    QVERIFY(WaitConnected(later));
    QCOMPARE(LoginResults(wrong), QList<qint64>{-7});
    QVERIFY(!LoginModule()->LoginQueue().contains(wrong));
    QVERIFY(!LoginModule()->ReloginQueue().contains(wrong));
    QCOMPARE(m_sim.Control("SENT " + Name(1)).filter(QRegularExpression("^Login ")).size(), 1);

    const QByteArray target = m_sim.DeviceAddress(1).toLatin1() + ",port=" + QByteArray::number(m_sim.DevicePort(1));
    const QByteArray trace = ReadTrace(m_home);
    QVERIFY(trace.startsWith("-->login type = ip login \r\nbefore login, ip=" + target + "ip=" + target +
                             ", login failed-->login type = ip login \r\n"));
    QVERIFY(!trace.contains("not-the-password"));
    QVERIFY(!trace.contains(kDevicePassword));
}

void TestLoginDeviceFlow::dropAndRestartReconnect_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("index");
    QTest::newRow("drop") << "DROP" << 3;
    QTest::newRow("restart") << "RESTART" << 4;
}

void TestLoginDeviceFlow::dropAndRestartReconnect()
{
    QFETCH(QString, command);
    QFETCH(int, index);
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(WaitConnected(id));
    Kalvo_DeviceInfo before;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &before), 1);

    QCOMPARE(m_sim.Control(command + " " + Name(index)).value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!CallsFor(1, 4, id).isEmpty(), 10000);
    QCOMPARE(WaitConnected(id, 2), 2);
    // Offline was reported before the second login.
    QCOMPARE(CallsFor(1, 4, id).size(), 1);
    QTRY_COMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 2);
    Kalvo_DeviceInfo after;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &after), 1);
    QVERIFY(after.LoginHandle > 0);
    QVERIFY(after.LoginHandle != before.LoginHandle);
}

void TestLoginDeviceFlow::frozenDeviceIsReportedOffline()
{
    QVERIFY(Dusker_SetLinkCheck(500, 500));
    const int index = 7;
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(WaitConnected(id));
    // Power or cable gone: the link stays open and nothing answers on it.
    QCOMPARE(m_sim.Control("FREEZE " + Name(index) + " on").value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!CallsFor(1, 4, id).isEmpty(), 10000);
    QTRY_VERIFY(CSessionState::GetInstance()->GetDeviceLinkState(id) != 2);
    // The relogin thread takes over once the device is back.
    QCOMPARE(m_sim.Control("FREEZE " + Name(index) + " off").value(0), QStringLiteral("OK"));
    QCOMPARE(WaitConnected(id, 2), 2);
    QVERIFY(Dusker_SetLinkCheck(4000, 4000));
}

void TestLoginDeviceFlow::refusedDeviceKeepsBeingRetried()
{
    // "Nothing answers there" must not read as "no such device record".
    const int index = 5;
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(WaitConnected(id));
    QCOMPARE(m_sim.Control("REFUSE " + Name(index) + " on").value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(LoginResults(id).contains(-2), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(LoginResults(id).count(-2) >= 2, 15000);
    QCOMPARE(m_sim.Control("REFUSE " + Name(index) + " off").value(0), QStringLiteral("OK"));
    QCOMPARE(WaitConnected(id, 2), 2);
}

void TestLoginDeviceFlow::alarmReachesCallback()
{
    const int index = 6;
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(WaitConnected(id));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Motion detection (event 4) on channel 1, beginning; then video loss (5) on channel 2, ending.
    QCOMPARE(m_sim.Control("ALARM " + Name(index) + " 1 4 1").value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!CallsFor(8, 2, id).isEmpty(), 10000);
    QCOMPARE(m_sim.Control("ALARM " + Name(index) + " 2 5 0").value(0), QStringLiteral("OK"));
    QTRY_VERIFY_WITH_TIMEOUT(!CallsFor(8, 0, id).isEmpty(), 10000);
    const Call motion = CallsFor(8, 2, id).first();
    QCOMPARE(motion.v2, 1);
    QVERIFY(qAbs(motion.v3 - now) < 60);
    QCOMPARE(motion.v4, 1);
    const Call loss = CallsFor(8, 0, id).first();
    QCOMPARE(loss.v2, 2);
    QCOMPARE(loss.v4, 0);
}

void TestLoginDeviceFlow::oneLoginAtATimePerDevice()
{
    // The relogin thread and two more callers all try to log the same device in.
    const int index = 2;
    Kalvo_DeviceInfo d;
    int id = 0;
    for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0))
        if (QByteArray(d.Name) == Name(index).toLatin1())
            id = d.ID;
    QVERIFY(id > 0);
    QVERIFY(WaitConnected(id));
    const QString logins = m_sim.Control("STATE " + Name(index)).value(0).section(' ', 3, 3);

    // Drop the device's own session at once, so that it needs a new login.
    CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl();
    router->ReconnectDevice(id);
    int results[2] = {0, 0};
    std::thread a([&] { results[0] = LoginModule()->DoLogin(id, nullptr); });
    std::thread b([&] { results[1] = LoginModule()->DoLogin(id, nullptr); });
    a.join();
    b.join();
    QTRY_COMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 2);
    QVERIFY(!(results[0] == 100 && results[1] == 100));
    QVERIFY(results[0] == 1 || results[0] == 100);
    QVERIFY(results[1] == 1 || results[1] == 100);
    // Whoever came first logged in; everyone else found it logged in: one login more.
    const int loginsBefore = logins.section('=', 1).toInt();
    QTRY_VERIFY(m_sim.Control("STATE " + Name(index)).value(0).contains(QStringLiteral("clients=1 ")));
    QCOMPARE(m_sim.Control("STATE " + Name(index)).value(0).section(' ', 3, 3).section('=', 1).toInt(),
             loginsBefore + 1);
}

void TestLoginDeviceFlow::linksCutShortRestLonger()
{
    // Logins succeed, but every configuration answer is cut short and ends the link.
    const int index = 8;
    QCOMPARE(m_sim.Control("MALFORM " + Name(index) + " truncated config").value(0), QStringLiteral("OK"));
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(id > 0);
    // A page that reads again each time the device is back.
    std::vector<char> record(size_t(DeviceConfig::RecordSize(DeviceConfig::kGeneral)));
    auto loginTimes = [&] {
        QList<std::chrono::steady_clock::time_point> out;
        for (const Call& c : CallsFor(1, 3, id))
            if (c.v3 > 0)
                out.append(c.at);
        return out;
    };
    int reads = 0;
    bool online = false;
    QDeadlineTimer deadline(60000);
    while (loginTimes().size() < 6 && !deadline.hasExpired()) {
        const bool now = CSessionState::GetInstance()->GetDeviceLinkState(id) == CSessionState::kLinkOnline;
        if (now && !online) {
            QCOMPARE(Kalvo_Client_GetDeviceConfig(id, 0, DeviceConfig::kGeneral, record.data(), int32_t(record.size()), -1), 1);
            ++reads;
        }
        online = now;
        QTest::qWait(5);
    }
    const QList<std::chrono::steady_clock::time_point> logins = loginTimes();
    QCOMPARE(m_sim.Control("MALFORM " + Name(index) + " off").value(0), QStringLiteral("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(int(CallsFor(4, 0, id).size()), reads, 15000);
    QVERIFY(logins.size() >= 6);
    // Each link lost right after its login doubles the rest before the next login.
    auto rest = std::chrono::milliseconds(100);
    for (int i = 1; i < 6; ++i, rest *= 2) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(logins[i] - logins[i - 1]);
        QVERIFY2(gap >= rest, qPrintable(QStringLiteral("login %1 after %2 ms").arg(i).arg(gap.count())));
    }
}

int TestLoginDeviceFlow::SShortLinks::Logins() const
{
    // The login's own report (1, 3) carries the stored result 1; the answer to a login
    // asked by hand is reported with 100 besides.
    int logins = 0;
    for (const Call& c : CallsFor(1, 3, id))
        logins += c.v3 == 1 ? 1 : 0;
    return logins;
}

bool TestLoginDeviceFlow::SShortLinks::WaitLogin(int logins) const
{
    QDeadlineTimer deadline(15000);
    while (Logins() <= logins && !deadline.hasExpired())
        QTest::qWait(2);
    return Logins() == logins + 1;
}

int32_t TestLoginDeviceFlow::SShortLinks::Handle() const
{
    Kalvo_DeviceInfo d;
    return Kalvo_Client_GetDeviceInfo(id, &d) == 1 ? d.LoginHandle : 0;
}

bool TestLoginDeviceFlow::SShortLinks::CutAndRest()
{
    if (Kalvo_Client_GetDeviceConfig(id, 0, DeviceConfig::kGeneral, record.data(), int32_t(record.size()), -1) != 1)
        return false;
    ++reads;
    QDeadlineTimer deadline(15000);
    while (!LoginModule()->Resting(id) && !deadline.hasExpired())
        QTest::qWait(2);
    return LoginModule()->Resting(id);
}

bool TestLoginDeviceFlow::StartShortLinks(int index, SShortLinks& device)
{
    if (m_sim.Control("MALFORM " + Name(index) + " truncated config").value(0) != QStringLiteral("OK"))
        return false;
    device.record.resize(size_t(DeviceConfig::RecordSize(DeviceConfig::kGeneral)));
    device.id = AddDevice(index, kDevicePassword);
    return device.id > 0 && device.WaitLogin(0) && device.CutAndRest();
}

bool TestLoginDeviceFlow::StopShortLinks(int index, SShortLinks& device)
{
    if (m_sim.Control("MALFORM " + Name(index) + " off").value(0) != QStringLiteral("OK"))
        return false;
    // The reads' buffer lives until each read is answered.
    QDeadlineTimer deadline(15000);
    while (int(CallsFor(4, 0, device.id).size()) < device.reads && !deadline.hasExpired())
        QTest::qWait(5);
    return int(CallsFor(4, 0, device.id).size()) == device.reads;
}

void TestLoginDeviceFlow::restsHold_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("nothing else") << 9 << "";
    QTest::newRow("the link scan") << 10 << "scan";
    QTest::newRow("the library queues it") << 11 << "queue";
    QTest::newRow("the loss reported twice") << 12 << "loss again";
    QTest::newRow("a late logout of the login before") << 13 << "late logout";
}

// A device that drops each link right after its login is logged in at the rested rate,
// whatever else asks for it meanwhile: the start-up link scan, the queue pushes of the
// library (a LAN answer's too), a second report of one loss, a late one of the login
// before. Time is the login module's clock, moved on to the end of each rest.
void TestLoginDeviceFlow::restsHold()
{
    QFETCH(int, index);
    QFETCH(QString, meanwhile);
    SVirtualClock clock;
    SShortLinks device;
    QVERIFY(StartShortLinks(index, device));
    CLoginDeviceMdl* login = LoginModule();
    const qint64 span = 20000;
    const int rested = RestedLogins(span);
    int logins = 1;
    int32_t lost = 0;  // the handle of the link lost last
    for (;;) {
        if (meanwhile == "scan") {
            CCallbackCenter::GetInstance()->GetLogicMdl()->StartLoginThread();
            QTRY_VERIFY(!login->LinkScanRunning());
        } else if (meanwhile == "queue") {
            login->PushLoginQueue(device.id);
            login->PushReloginQueue(device.id);
        } else if (meanwhile == "loss again" && lost != 0) {
            PostLogout(device.id, lost);
        }
        if (login->Resting(device.id))
            clock.Advance(login->ShortLinkRest(device.id));
        if (clock.Elapsed() >= span || logins > rested)
            break;
        QVERIFY(device.WaitLogin(logins));
        ++logins;
        const int32_t now = device.Handle();
        if (meanwhile == "late logout" && lost != 0)
            PostLogout(device.id, lost);
        lost = now;
        QVERIFY(device.CutAndRest());
    }
    QVERIFY(StopShortLinks(index, device));
    QCOMPARE(logins, rested);
}

void TestLoginDeviceFlow::operatorEndsARest_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("edit");
    QTest::newRow("logged in by hand") << 14 << false;
    QTest::newRow("edited") << 15 << true;
}

// The operator's own request ends a rest: the device logs in again at once.
void TestLoginDeviceFlow::operatorEndsARest()
{
    QFETCH(int, index);
    QFETCH(bool, edit);
    SVirtualClock clock;
    SShortLinks device;
    QVERIFY(StartShortLinks(index, device));
    QVERIFY(LoginModule()->Resting(device.id));
    if (edit) {
        Kalvo_DeviceInfo d;
        QCOMPARE(Kalvo_Client_GetDeviceInfo(device.id, &d), 1);
        std::strcpy(d.CloudID, "SN-edited");
        QCOMPARE(Kalvo_Client_EditDevice(device.id, &d), 1);
    } else {
        CMonitorHandle::GetInstance()->LoginDevice(device.id);
    }
    QVERIFY(device.WaitLogin(1));
    QCOMPARE(clock.Elapsed(), qint64(0));
    QVERIFY(device.CutAndRest());
    QVERIFY(StopShortLinks(index, device));
}

// Another user's devices take the ids of this one's: rests go with the device list.
void TestLoginDeviceFlow::restsGoWithTheUsersDeviceList()
{
    const int index = 16;
    SVirtualClock clock;
    SShortLinks device;
    QVERIFY(StartShortLinks(index, device));
    QVERIFY(StopShortLinks(index, device));
    QVERIFY(LoginModule()->Resting(device.id));
    QVERIFY(Kalvo_Client_CheckUserExist("second") || Kalvo_Client_AddUser("second", "Sec0nd-pass", 3) > 0);
    QCOMPARE(Kalvo_Client_UserLogin("second", "Sec0nd-pass", 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QVERIFY(!LoginModule()->Resting(device.id));
    QCOMPARE(LoginModule()->ShortLinkRest(device.id), std::chrono::milliseconds(0));
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

// Logins queued or under way for one user's devices are not the next user's, whose
// devices take the same ids: alpha's devices answer nothing, so their logins run and are
// queued again behind themselves, when beta, whose devices have a wrong password, logs in.
void TestLoginDeviceFlow::queuedLoginsGoWithTheUsersDeviceList()
{
    SVirtualClock clock;  // a rest lasts until the case moves the clock
    CLoginDeviceMdl* login = LoginModule();
    // The admin's devices logged in would take ids of alpha's and beta's: the case starts
    // without any.
    Kalvo_DeviceInfo d;
    QList<int32_t> adminIds;
    for (int r = Kalvo_Client_GetFirstDevice(&d, 0); r == 1; r = Kalvo_Client_GetNextDevice(&d, 0))
        adminIds << d.ID;
    for (int32_t id : adminIds)
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    auto logins = [&](int index) { return m_sim.Control("SENT " + Name(index)).filter(QRegularExpression("^Login ")).size(); };
    const QList<int> alpha = {17, 18, 19}, beta = {20, 21};

    QVERIFY(SwitchUser("beta"));
    QList<int32_t> betaIds;
    for (int index : beta) {
        betaIds << AddDevice(index, "not-the-password");
        QTRY_COMPARE_WITH_TIMEOUT(logins(index), 1, 15000);
    }
    QVERIFY(SwitchUser("alpha"));
    QList<int32_t> alphaIds;
    for (int index : alpha) {
        QCOMPARE(m_sim.Control("SILENT " + Name(index) + " on").value(0), QStringLiteral("OK"));
        alphaIds << AddDevice(index, kDevicePassword);
        QTRY_COMPARE_WITH_TIMEOUT(logins(index), 1, 15000);
        login->PushLoginQueue(alphaIds.last());
    }
    QCOMPARE(alphaIds.mid(0, betaIds.size()), betaIds);
    QCOMPARE(login->LoginQueue(), alphaIds);

    QVERIFY(SwitchUser("beta"));
    // alpha's third device has no namesake: nothing but alpha's queue would log its id in.
    QVERIFY(!login->LoginQueue().contains(alphaIds.last()));
    QVERIFY(!login->ReloginQueue().contains(alphaIds.last()));
    // Once alpha's logins have given up, beta's devices were each tried once, by beta's own
    // link scan, and none rests for alpha's failures.
    QTRY_VERIFY_WITH_TIMEOUT(login->LoginsRunning() == 0 && login->LoginQueue().isEmpty() &&
                                 login->ReloginQueue().isEmpty(), 30000);
    for (int i = 0; i < beta.size(); ++i) {
        QCOMPARE(logins(beta[i]), 2);
        QVERIFY(!login->Resting(betaIds[i]));
    }

    for (int index : alpha)
        QCOMPARE(m_sim.Control("SILENT " + Name(index) + " off").value(0), QStringLiteral("OK"));
    QVERIFY(SwitchUser("alpha"));
    for (int32_t id : alphaIds)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 15000);
    for (int32_t id : alphaIds)
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

// A device of one user still logged in at a switch is logged out: the next user's device
// of its id reads as not logged in, and its own login runs.
void TestLoginDeviceFlow::loggedInDevicesGoWithTheUsersDeviceList()
{
    const int gammaIndex = 22, deltaIndex = 23;
    QVERIFY(SwitchUser("gamma"));
    const int32_t gammaId = AddDevice(gammaIndex, kDevicePassword);
    QVERIFY(gammaId > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(gammaId), 2, 15000);

    QVERIFY(SwitchUser("delta"));
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(gammaId), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Sent(gammaIndex, "Logout"), 1, 5000);
    const int32_t deltaId = AddDevice(deltaIndex, kDevicePassword);
    QCOMPARE(deltaId, gammaId);
    QTRY_COMPARE_WITH_TIMEOUT(Sent(deltaIndex, "Login"), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(deltaId), 2, 15000);
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(deltaId, &d), 1);
    QVERIFY(d.LoginHandle > 0);

    QVERIFY(Kalvo_Client_RemoveDevice(deltaId) >= 0);
    QVERIFY(SwitchUser("gamma"));
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(gammaId), 2, 15000);
    QCOMPARE(Sent(gammaIndex, "Login"), 2);
    QVERIFY(Kalvo_Client_RemoveDevice(gammaId) >= 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

// Sixteen devices logged in and silent (each logout waits for the library's bound) at a
// switch of user: the switch returns while every logout is still held, each device is
// logged out all the same, and none logs in again.
void TestLoginDeviceFlow::aSwitchOfUserDoesNotWaitForTheLogouts()
{
    auto linkOpen = [&](int index) { return !m_sim.Control("STATE " + Name(index)).value(0).contains(" clients=0 "); };
    CLoginDeviceMdl* login = LoginModule();
    QList<int> indexes;
    QList<int32_t> ids;
    QVERIFY(AddSilentDevices("eta", indexes, ids));

    HeldLogouts adapter(GetSocketInterFace(0, kVendorOwn));
    SetSocketInterFaceOverrideForTest(kVendorOwn, &adapter);
    auto restore = qScopeGuard([&] {
        adapter.Open();
        QTRY_COMPARE_WITH_TIMEOUT(login->LogoutsRunning(), 0, 20000);
        SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
        for (int index : indexes)
            m_sim.Control("SILENT " + Name(index) + " off");
    });
    QVERIFY(Kalvo_Client_CheckUserExist("theta") || Kalvo_Client_AddUser("theta", kUserPassword, 3) > 0);
    QElapsedTimer took;
    took.start();
    QCOMPARE(Kalvo_Client_UserLogin("theta", kUserPassword, 0, nullptr), 1);
    const qint64 switchMs = took.elapsed();
    QCOMPARE(adapter.Seen().onCaller, 0);
    qInfo("the switch returned after %lld ms", switchMs);
    for (int32_t id : ids)
        QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 0);
    // Every logout is under way (side by side) while none may end yet.
    QTRY_COMPARE_WITH_TIMEOUT(adapter.Seen().held, int(ids.size()), 10000);
    QCOMPARE(login->LogoutsRunning(), int(ids.size()));
    adapter.Open();
    QTRY_COMPARE_WITH_TIMEOUT(login->LogoutsRunning(), 0, 20000);
    QCOMPARE(adapter.Seen().outwaited, 0);
    for (int index : indexes) {
        QTRY_COMPARE_WITH_TIMEOUT(Sent(index, "Logout"), 1, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!linkOpen(index), 5000);
    }
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!login->LinkScanRunning() && login->LoginsRunning() == 0 &&
                                 login->LoginQueue().isEmpty() && login->ReloginQueue().isEmpty(), 15000);
    for (int index : indexes)
        QCOMPARE(Sent(index, "Login"), 1);

    restore.dismiss();
    SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    for (int index : indexes)
        QCOMPARE(m_sim.Control("SILENT " + Name(index) + " off").value(0), QStringLiteral("OK"));
    QVERIFY(SwitchUser("eta"));
    for (int32_t id : ids)
        QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(id), 2, 15000);
    for (int32_t id : ids)
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
}

// The switch's logouts of silent devices (each waits up to the library's second) run side
// by side, as the module's pool promises, and hold no other use of the adapter meanwhile:
// a stream stop of the own maker does not wait for them, one of another login's stream
// included.
void TestLoginDeviceFlow::aSwitchsLogoutsRunSideBySide()
{
    CLoginDeviceMdl* login = LoginModule();
    ISocketInterFace* adapter = GetSocketInterFace(0, kVendorOwn);
    // A login of a device in no user's list, with a stream open.
    const int otherIndex = 40;
    Kalvo_DeviceInfo other;
    std::strncpy(other.Address, m_sim.DeviceAddress(otherIndex).toLatin1().constData(), sizeof other.Address - 1);
    other.Port = m_sim.DevicePort(otherIndex);
    std::strncpy(other.Password, kDevicePassword, sizeof other.Password - 1);
    const int32_t otherLogin = adapter->ConnectDevice(other, &other);
    QVERIFY(otherLogin > 0);
    auto otherLogout = qScopeGuard([&] { adapter->DisconnectDevice(otherLogin); });
    const int32_t otherStream = adapter->ConnectChanel(otherLogin, 0, 0, nullptr, nullptr, 0);
    QVERIFY(otherStream > 0);

    QList<int> indexes;
    QList<int32_t> ids;
    auto restore = qScopeGuard([&] {
        for (int index : indexes)
            m_sim.Control("SILENT " + Name(index) + " off");
        QTRY_COMPARE_WITH_TIMEOUT(login->LogoutsRunning(), 0, 60000);
        if (SwitchUser("iota"))
            for (int32_t id : ids)
                Kalvo_Client_RemoveDevice(id);
        Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr);
        CClientContext::GetInstance()->WaitForLoader(10000);
    });
    QVERIFY(AddSilentDevices("iota", indexes, ids));
    QVERIFY(Kalvo_Client_CheckUserExist("kappa") || Kalvo_Client_AddUser("kappa", kUserPassword, 3) > 0);
    QElapsedTimer took;
    took.start();
    QCOMPARE(Kalvo_Client_UserLogin("kappa", kUserPassword, 0, nullptr), 1);
    QTRY_VERIFY_WITH_TIMEOUT(login->LogoutsRunning() > 0, 5000);
    // Stream stops of the own maker (what the live view does under its session lock): of
    // the other login's stream, and of one the adapter does not know.
    QElapsedTimer stop;
    stop.start();
    QVERIFY(adapter->DisconnectChanel(otherStream, otherLogin, 0));
    const qint64 otherStopMs = stop.elapsed();
    stop.restart();
    adapter->DisconnectChanel(999999, 0, 0);
    const qint64 stopMs = stop.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(login->LogoutsRunning(), 0, 60000);
    const qint64 allMs = took.elapsed();
    qInfo("16 silent logouts took %lld ms; stream stops meanwhile waited %lld ms and %lld ms", allMs, otherStopMs,
          stopMs);
    QVERIFY2(otherStopMs < 1000,
             qPrintable(QString("another login's stream stop waited %1 ms for the logouts").arg(otherStopMs)));
    QVERIFY2(stopMs < 1000, qPrintable(QString("a stream stop waited %1 ms for the logouts").arg(stopMs)));
    QVERIFY2(allMs < 5000, qPrintable(QString("16 logouts side by side took %1 ms").arg(allMs)));
}

// A device removed while its login waits for the device: the removal finds no session
// and returns, and the login that then gets in ends its session and leaves the device
// logged out, its link not shown online.
void TestLoginDeviceFlow::aDeviceRemovedWhileItLogsInStaysLoggedOut()
{
    const int index = 41;
    HeldConnects adapter(GetSocketInterFace(0, kVendorOwn));
    SetSocketInterFaceOverrideForTest(kVendorOwn, &adapter);
    auto restore = qScopeGuard([&] {
        adapter.Open();
        QTRY_COMPARE_WITH_TIMEOUT(LoginModule()->LoginsRunning(), 0, 20000);
        SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    });
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(id > 0);
    QTRY_COMPARE_WITH_TIMEOUT(adapter.Held(), 1, 10000);
    QCOMPARE(Kalvo_Client_RemoveDevice(id), 0);
    adapter.Open();
    QTRY_COMPARE_WITH_TIMEOUT(Sent(index, "Login"), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(LoginModule()->LoginsRunning(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("STATE " + Name(index)).value(0).contains(QStringLiteral(" clients=0 ")),
                             10000);
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 0);
    Kalvo_DeviceInfo d;
    QVERIFY(Kalvo_Client_GetDeviceInfo(id, &d) != 1);
    QCOMPARE(Sent(index, "Login"), 1);
}

// The device is removed while its login's report is answered by a callback that reads
// the device list: the removal's logout waits behind that login on the device's strand,
// and the removal must not hold the list meanwhile.
void TestLoginDeviceFlow::aRemovalBesideALoginReportThatReadsTheList()
{
    const int index = 42;
    HeldConnects adapter(GetSocketInterFace(0, kVendorOwn));
    SetSocketInterFaceOverrideForTest(kVendorOwn, &adapter);
    auto restore = qScopeGuard([&] {
        adapter.Open();
        g_readingId = 0;
        QTRY_COMPARE_WITH_TIMEOUT(LoginModule()->LoginsRunning(), 0, 20000);
        SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    });
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(id > 0);
    QTRY_COMPARE_WITH_TIMEOUT(adapter.Held(), 1, 10000);
    g_readingId = id;
    adapter.Open();
    QTRY_COMPARE_WITH_TIMEOUT(g_readingEntered.load(), 1, 10000);
    const int32_t removed = Kalvo_Client_RemoveDevice(id);
    QVERIFY2(removed >= 0, qPrintable(QString::number(removed)));
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), -2);
    QTRY_COMPARE_WITH_TIMEOUT(LoginModule()->LoginsRunning(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.Control("STATE " + Name(index)).value(0).contains(QStringLiteral(" clients=0 ")),
                             20000);
}

// A second removal of a device whose removal waits for its logout (the list let go
// meanwhile) leaves it to the first: one logout, the device removed once.
void TestLoginDeviceFlow::twoRemovalsOfOneDeviceAtOnce()
{
    const int index = 43;
    const int id = AddDevice(index, kDevicePassword);
    QVERIFY(id > 0);
    QVERIFY(WaitConnected(id) > 0);
    HeldLogouts adapter(GetSocketInterFace(0, kVendorOwn));
    SetSocketInterFaceOverrideForTest(kVendorOwn, &adapter);
    std::atomic<int32_t> first{7};
    std::thread removal([&] { first = Kalvo_Client_RemoveDevice(id); });
    const auto restore = qScopeGuard([&] {
        adapter.Open();
        removal.join();
        SetSocketInterFaceOverrideForTest(kVendorOwn, nullptr);
    });
    QTRY_COMPARE_WITH_TIMEOUT(adapter.Seen().held, 1, 10000);
    QCOMPARE(Kalvo_Client_RemoveDevice(id), int(KALVO_ERR_TIMEOUT));
    adapter.Open();
    QTRY_VERIFY_WITH_TIMEOUT(first.load() != 7, 20000);
    QVERIFY2(first.load() >= 0, qPrintable(QString::number(first.load())));
    Kalvo_DeviceInfo d;
    QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &d), -2);
    QCOMPARE(adapter.Seen().held, 1);
}

QTEST_GUILESS_MAIN(TestLoginDeviceFlow)
#include "tst_logindeviceflow.moc"
