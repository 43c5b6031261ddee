// The login module's queue rules and its handling of the device library's callbacks,
// stepped by hand: its threads do not run here.
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "csessionstate.h"
#include "messagenames.h"
#include "pinghost.h"
#include "cdeviceinfomanager.h"
#include "clogindevicemdl.h"
#include "scriptedsocket.h"
#include "../../../tools/devsim/testnetwork.h"
#include "testmodules.h"

namespace {
QByteArray DeviceAlarmData(int channel, int event, int status, const QDateTime& when, int size)
{
    CLoginDeviceMdl::DeviceAlarm a{channel,           event,
                                   status,            when.date().year(),
                                   when.date().month(), when.date().day(),
                                   0,                 when.time().hour(),
                                   when.time().minute(), when.time().second()};
    QByteArray data(size, 'x');
    std::memcpy(data.data(), &a, std::min<size_t>(sizeof a, size_t(size)));
    return data;
}

int32_t AddDevice(const char* name, const char* address, int32_t vendor, int32_t handle)
{
    Kalvo_DeviceInfo d;
    std::strcpy(d.Name, name);
    std::strcpy(d.Address, address);
    d.Vendor = vendor;
    if (!CDeviceInfoManager::GetInstance()->AddDevice(&d))
        return 0;
    CDeviceInfoManager::GetInstance()->UpdateDevice(d.ID, [&](Kalvo_DeviceInfo& r) { r.LoginHandle = handle; });
    return d.ID;
}

Kalvo_DeviceInfo Copy(int32_t id)
{
    Kalvo_DeviceInfo d;
    CDeviceInfoManager::GetInstance()->CopyDevice(id, &d);
    return d;
}

// Logins that wait for each other: each one waits inside until `together` run at once
// (or 5 s went by), so logins run one after another never reach more than one inside.
// The devices named in failFirst fail their first login with a plain failure.
class GatedLogins : public ScriptedSocket
{
public:
    using Clock = std::chrono::steady_clock;
    int together = 8;
    std::set<int32_t> failFirst;

    int32_t ConnectDevice(Kalvo_DeviceInfo in, Kalvo_DeviceInfo* out) override
    {
        std::unique_lock lock(m_lock);
        m_attempts[in.ID].push_back({Clock::now(), {}});
        most = std::max(most, ++m_inside);
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_open || m_inside >= together; });
        m_open = true;
        --m_inside;
        m_attempts[in.ID].back().second = Clock::now();
        if (failFirst.count(in.ID) && m_attempts[in.ID].size() == 1) {
            out->LoginResult = -11;
            return 0;
        }
        out->LoginResult = 1;
        return 500 + in.ID;
    }
    bool DisconnectDevice(int32_t) override { return true; }

    // Start and end of each login of a device.
    std::vector<std::pair<Clock::time_point, Clock::time_point>> Attempts(int32_t id)
    {
        std::lock_guard lock(m_lock);
        return m_attempts[id];
    }
    int most = 0;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_inside = 0;
    bool m_open = false;
    std::map<int32_t, std::vector<std::pair<Clock::time_point, Clock::time_point>>> m_attempts;
};
// A library that lets every login in and counts them.
class OpenLogins : public ScriptedSocket
{
public:
    std::atomic<int> logins{0};
    int32_t ConnectDevice(Kalvo_DeviceInfo in, Kalvo_DeviceInfo* out) override
    {
        ++logins;
        out->LoginResult = 1;
        return 700 + in.ID;
    }
    bool DisconnectDevice(int32_t) override { return true; }
};
// A library whose logins of the held devices wait until they are let go, as at an
// address that answers no handshake.
class HeldLogins : public ScriptedSocket
{
public:
    std::set<int32_t> held;
    std::chrono::seconds bound{10};
    int32_t ConnectDevice(Kalvo_DeviceInfo in, Kalvo_DeviceInfo* out) override
    {
        std::unique_lock lock(m_lock);
        ++m_waiting;
        m_changed.notify_all();
        // Bounded, so that a login that holds its caller fails the case, not hangs it.
        m_changed.wait_for(lock, bound, [&] { return !held.count(in.ID); });
        --m_waiting;
        out->LoginResult = 1;
        // Channels the record did not know yet: the login edits the device.
        out->AnalogChan = in.AnalogChan + 4;
        return 900 + in.ID;
    }
    bool DisconnectDevice(int32_t) override { return true; }
    void LetGo()
    {
        std::lock_guard lock(m_lock);
        held.clear();
        m_changed.notify_all();
    }
    void LetGo(const QList<int32_t>& ids)
    {
        std::lock_guard lock(m_lock);
        for (int32_t id : ids)
            held.erase(id);
        m_changed.notify_all();
    }
    int Waiting()
    {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_waiting = 0;
};
// A ping whose addresses of 127.0.3.x answer nothing: each waits until the test lets
// them go (or ten seconds), as a ping waits out its time-out; the others answer at once.
namespace silentpings {
std::mutex lock;
std::condition_variable changed;
int waiting = 0;
bool letGo = false;
bool Ping(const char* host, int)
{
    if (std::strncmp(host, "127.0.3.", 8) != 0)
        return true;
    std::unique_lock l(lock);
    ++waiting;
    changed.notify_all();
    changed.wait_for(l, std::chrono::seconds(10), [] { return letGo; });
    --waiting;
    return false;
}
int Waiting()
{
    std::lock_guard l(lock);
    return waiting;
}
void LetGo()
{
    std::lock_guard l(lock);
    letGo = true;
    changed.notify_all();
}
}  // namespace silentpings
// A library that hands out a new handle at each login, and whose logouts wait while
// held, as over a link that is gone.
class FreshLogins : public ScriptedSocket
{
public:
    int32_t ConnectDevice(Kalvo_DeviceInfo, Kalvo_DeviceInfo* out) override
    {
        out->LoginResult = 1;
        std::lock_guard lock(m_lock);
        return ++m_next;
    }
    bool DisconnectDevice(int32_t handle) override
    {
        std::unique_lock lock(m_lock);
        m_loggedOut.push_back(handle);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return !m_hold; });
        --m_waiting;
        return true;
    }
    void Hold(bool hold)
    {
        std::lock_guard lock(m_lock);
        m_hold = hold;
        m_changed.notify_all();
    }
    int Waiting()
    {
        std::lock_guard lock(m_lock);
        return m_waiting;
    }
    std::vector<int32_t> LoggedOut()
    {
        std::lock_guard lock(m_lock);
        return m_loggedOut;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int32_t m_next = 3000;
    bool m_hold = false;
    int m_waiting = 0;
    std::vector<int32_t> m_loggedOut;
};
// A library whose every login fails: with its own code in the record, or none, and the
// handle it answers.
class FailedLogins : public ScriptedSocket
{
public:
    int32_t handle = 0;
    std::optional<int32_t> code;
    int32_t ConnectDevice(Kalvo_DeviceInfo, Kalvo_DeviceInfo* out) override
    {
        if (code)
            out->LoginResult = *code;
        return handle;
    }
};
}  // namespace

class TestCLoginDeviceMdl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void queueRules();
    void alarmData_data();
    void alarmData();
    void disconnectCallback();
    void disconnectOfEachMaker_data();
    void disconnectOfEachMaker();
    void logoutOverADeadLinkStillRelogs();
    void unreachableDeviceRests_data();
    void unreachableDeviceRests();
    void loginsSideBySide();
    void shortLinksRestLonger();
    void loginNowWaitsOnlyForItsDevice();
    void failedLoginsKeepTheirCode_data();
    void failedLoginsKeepTheirCode();
    void aLostLinksLogoutKeepsAFreshLogin_data();
    void aLostLinksLogoutKeepsAFreshLogin();
    void heapGivenBackBesideUnreachableDevices();
    // Last: it queues every device of the table.
    void linkScanPingsSideBySide();

private:
    QTemporaryDir m_home;
    CInboxModule* m_upper = nullptr;
    CLoginDeviceMdl* m_module = nullptr;
    int32_t m_deviceId = 0;
    static constexpr int32_t kHandle = 41;
};

void TestCLoginDeviceMdl::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    // A device known by its id string alone is searched for: on this test's network only.
    {
        QFile ini(m_home.filePath(QStringLiteral("config.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QVERIFY(ini.write("[Install]\n" + ClosedServicesIni() + SearchTargetsIni(0)) > 0);
    }
    // The module's messages to the upper layer land in the inbox.
    m_upper = new CInboxModule(nullptr);
    m_module = new CLoginDeviceMdl(m_upper, false);

    // An ONVIF device listed first holds the same handle: its library numbers its own.
    QVERIFY(AddDevice("onvif twin", "127.0.0.2", kVendorOnvif, kHandle) > 0);
    Kalvo_DeviceInfo d;
    std::strcpy(d.Name, "alarming");
    std::strcpy(d.Address, "127.0.0.1");
    QVERIFY(CDeviceInfoManager::GetInstance()->AddDevice(&d));
    m_deviceId = d.ID;
    QVERIFY(m_deviceId > 0);
    Kalvo_DeviceInfo* record = CDeviceInfoManager::GetInstance()->AcquireDevice(m_deviceId);
    CDeviceInfoManager::GetInstance()->UpdateRecord(record, [](Kalvo_DeviceInfo& r) { r.LoginHandle = kHandle; });
    record->Release();
}

void TestCLoginDeviceMdl::cleanupTestCase()
{
    delete m_module;
    delete m_upper;
}

void TestCLoginDeviceMdl::queueRules()
{
    CLoginDeviceMdl& m = *m_module;
    // Ids without a device record: a pass takes them and drops them.
    m.PushReloginQueue(901);
    m.PushLoginQueue(902);
    m.PushReloginQueue(903);
    m.PushLoginQueue(904);
    // Queueing again moves an id to the back of the named queue and out of the other.
    m.PushLoginQueue(901);
    m.PushLoginQueue(902);
    m.PushReloginQueue(904);
    QCOMPARE(m.LoginQueue(), (QList<int32_t>{901, 902}));
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{903, 904}));

    // The priority queue is served first.
    m.ReloginPass();
    QCOMPARE(m.LoginQueue(), (QList<int32_t>{902}));
    m.PushReloginQueue(905);
    m.ReloginPass();
    QCOMPARE(m.LoginQueue(), QList<int32_t>{});
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{903, 904, 905}));
    m.ReloginPass();
    QCOMPARE(m.ReloginQueue(), (QList<int32_t>{904, 905}));
    m.ReloginPass();
    m.ReloginPass();
    m.ReloginPass();
    QVERIFY(m.LoginQueue().isEmpty() && m.ReloginQueue().isEmpty());
}

void TestCLoginDeviceMdl::alarmData_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("reported");
    QTest::newRow("device record") << int(kHandle) << 172 << true;
    QTest::newRow("just the alarm head") << int(kHandle) << 40 << true;
    QTest::newRow("longer than the record keeps") << int(kHandle) << 1000 << true;
    QTest::newRow("shorter than the alarm head") << int(kHandle) << 39 << false;
    QTest::newRow("empty") << int(kHandle) << 0 << false;
    QTest::newRow("unknown login") << 9999 << 172 << false;
    QTest::newRow("no login") << 0 << 172 << false;
}

void TestCLoginDeviceMdl::alarmData()
{
    QFETCH(int, handle);
    QFETCH(int, size);
    QFETCH(bool, reported);
    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 6));
    const QByteArray data = DeviceAlarmData(3, 4, 1, when, size);
    CLoginDeviceMdl::OnMessage(handle, 2, size ? data.constData() : nullptr, size, m_module->CallbackUser(0));
    QCOMPARE(m_module->PendingAlarms(), size_t(reported ? 1 : 0));
    QCOMPARE(m_module->AlarmPass(), reported);
    ModuleMessage out;
    QCOMPARE(m_upper->TakeNextMessage(out), reported);
    if (!reported)
        return;
    QCOMPARE(out.Code(), 2);
    QCOMPARE(out.Kind(), int(kKindNotify));
    QCOMPARE(out.Target(), int(kModuleUpper));
    QCOMPARE(out.w[10], m_deviceId);
    QCOMPARE(out.w[4], 3);
    QCOMPARE(out.w[5], 2);
    QCOMPARE(out.w[6], 1);
    QCOMPARE(qint64(out.w[11]), when.toSecsSinceEpoch());
}

void TestCLoginDeviceMdl::disconnectCallback()
{
    const intptr_t self = m_module->CallbackUser(0);
    ModuleMessage out;
    // Devices that are not logged in carry handle 0; a report for 0 must not pick one.
    CLoginDeviceMdl::OnDisConnect(0, 0, self);
    CLoginDeviceMdl::OnDisConnect(0, 9999, self);
    QVERIFY(!m_upper->TakeNextMessage(out));

    CSessionState::GetInstance()->SetDeviceLinkState(m_deviceId, 2);
    CLoginDeviceMdl::OnDisConnect(0, kHandle, self);
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(m_deviceId), 3);
    QVERIFY(m_upper->TakeNextMessage(out));
    QCOMPARE(out.Code(), 1);
    QCOMPARE(out.w[10], m_deviceId);
    QCOMPARE(out.w[11], kHandle);
    QCOMPARE(out.Sender(), int(kModuleLogin));
    QCOMPARE(out.Target(), int(kModuleUpper));
}

void TestCLoginDeviceMdl::disconnectOfEachMaker_data()
{
    QTest::addColumn<int>("vendor");  // of the adapter that reports the lost link
    QTest::addColumn<QString>("reported");
    QTest::newRow("own maker") << 0 << "own";
    QTest::newRow("ONVIF") << 1 << "onvif";
    QTest::newRow("Hikvision") << 2 << "hik";
    QTest::newRow("Dahua") << 3 << "dahua";
}

void TestCLoginDeviceMdl::disconnectOfEachMaker()
{
    QFETCH(int, vendor);
    QFETCH(QString, reported);
    // Each maker's library numbers its own logins: one handle, four devices.
    constexpr int32_t kShared = 7;
    static const QMap<QString, int32_t> ids{{"own", AddDevice("own", "127.0.0.3", 0, kShared)},
                                            {"onvif", AddDevice("onvif", "127.0.0.4", 1, kShared)},
                                            {"hik", AddDevice("hik", "127.0.0.5", 2, kShared)},
                                            {"dahua", AddDevice("dahua", "127.0.0.6", 3, kShared)}};
    QVERIFY(!ids.values().contains(0));
    for (int32_t id : ids)
        CSessionState::GetInstance()->SetDeviceLinkState(id, 2);

    CLoginDeviceMdl::OnDisConnect(0, kShared, m_module->CallbackUser(vendor));
    ModuleMessage out;
    QVERIFY(m_upper->TakeNextMessage(out));
    QCOMPARE(out.w[10], ids.value(reported));
    QVERIFY(!m_upper->TakeNextMessage(out));
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(*it), it.key() == reported ? 3 : 2);
}

void TestCLoginDeviceMdl::logoutOverADeadLinkStillRelogs()
{
    // A library whose logout fails once the link is gone.
    ScriptedSocket library;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    const int32_t id = AddDevice("dropped", "127.0.0.7", kVendorDahua, 12);
    CSessionState::GetInstance()->SetDeviceLinkState(id, 3);
    QCOMPARE(m_module->DoLogout(id, 12), -1);
    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    QCOMPARE(m_module->LoginQueue(), QList<int32_t>{id});
    QCOMPARE(Copy(id).LoginHandle, 0);
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(id), 3);
    // The configuration module hears of the session's end too.
    ModuleMessage out;
    QVERIFY(m_upper->TakeNextMessage(out));
    QCOMPARE(out.Code(), 30);
    QCOMPARE(out.w[10], id);
    // Gone again, and out of the queue with the next pass.
    CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    m_module->ReloginPass();
    QVERIFY(m_module->LoginQueue().isEmpty());
}

void TestCLoginDeviceMdl::unreachableDeviceRests_data()
{
    QTest::addColumn<bool>("byIdString");
    QTest::addColumn<int>("loginResult");
    QTest::newRow("address refuses") << false << -2;
    QTest::newRow("id string, no LAN answer") << true << -1;
}

void TestCLoginDeviceMdl::unreachableDeviceRests()
{
    QFETCH(bool, byIdString);
    QFETCH(int, loginResult);
    Kalvo_DeviceInfo d;
    std::strcpy(d.Name, byIdString ? "by id" : "refusing");
    if (byIdString) {
        std::strcpy(d.CloudID, "SN-nowhere");
        d.LoginType = 2;
    } else {
        std::strcpy(d.Address, "127.0.0.8");
        d.Port = HeldClosedPort();
        QVERIFY(d.Port > 0);
    }
    QVERIFY(CDeviceInfoManager::GetInstance()->AddDevice(&d));
    const int32_t id = d.ID;
    CLoginDeviceMdl& m = *m_module;
    auto inNoQueue = [&] { return !m.LoginQueue().contains(id) && !m.ReloginQueue().contains(id); };

    m.SetUnreachableRest(std::chrono::hours(1));
    m.PushLoginQueue(id);
    m.ReloginPass();
    QCOMPARE(Copy(id).LoginResult, loginResult);
    QVERIFY(inNoQueue());
    QVERIFY(m.Resting(id));
    // The library queueing it again leaves the rest; the operator's own request ends it.
    m.PushReloginQueue(id);
    m.PushLoginQueue(id);
    QVERIFY(m.Resting(id) && inNoQueue());
    m.PushReloginQueue(id, CLoginDeviceMdl::Asker::Operator);
    QVERIFY(!m.Resting(id));
    m.ReloginPass();
    QVERIFY(m.Resting(id) && inNoQueue());

    // Once the rest is over the device is tried again.
    m.SetUnreachableRest(std::chrono::milliseconds(0));
    m.PushLoginQueue(id, CLoginDeviceMdl::Asker::Operator);
    m.ReloginPass();
    QVERIFY(m.Resting(id));
    CDeviceInfoManager::GetInstance()->UpdateDevice(id, [](Kalvo_DeviceInfo& r) { r.LoginResult = 77; });
    m.ReloginPass();
    QCOMPARE(Copy(id).LoginResult, loginResult);
    QVERIFY(m.Resting(id) && inNoQueue());

    m.SetUnreachableRest(std::chrono::milliseconds(CLoginDeviceMdl::kUnreachableRestMs));
    m.PushLoginQueue(id);
    CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    m.ReloginPass();
    QVERIFY(inNoQueue() && !m.Resting(id));
}


void TestCLoginDeviceMdl::loginsSideBySide()
{
    GatedLogins library;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    CLoginDeviceMdl& m = *m_module;
    ModuleMessage out;
    while (m_upper->TakeNextMessage(out)) {
    }
    QList<int32_t> ids;
    for (int i = 0; i < 24; ++i) {
        const QByteArray name = "side " + QByteArray::number(i);
        const QByteArray address = "127.0.9." + QByteArray::number(i + 1);
        ids << AddDevice(name.constData(), address.constData(), kVendorDahua, 0);
        QVERIFY(ids.back() > 0);
    }
    // All at once: a login that waits its whole time holds no other device's back.
    library.together = int(ids.size());
    library.failFirst = {ids[3], ids[20]};
    for (int32_t id : ids)
        m.PushLoginQueue(id);

    auto online = [&] {
        for (int32_t id : ids)
            if (CSessionState::GetInstance()->GetDeviceLinkState(id) != CSessionState::kLinkOnline)
                return false;
        return true;
    };
    // What the relogin thread does, one pass at a time.
    QTRY_VERIFY_WITH_TIMEOUT((m.StartLogins(), online()), 20000);
    QTRY_COMPARE(m.LoginsRunning(), 0);
    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);

    QVERIFY2(library.most >= library.together, qPrintable(QString::number(library.most)));
    QVERIFY(library.most <= CLoginDeviceMdl::kLoginsAtOnce);
    // Each device logged in once and reported once; the failed ones tried again only
    // after a pass.
    QMap<int32_t, int> reports;
    while (m_upper->TakeNextMessage(out))
        if (out.Code() == msgcode::kDeviceLink && out.Target() == kModuleUpper)
            ++reports[out.w[msgword::kDevice]];
    for (int32_t id : ids) {
        QCOMPARE(reports.value(id), 1);
        const auto attempts = library.Attempts(id);
        QCOMPARE(int(attempts.size()), library.failFirst.count(id) ? 2 : 1);
        if (attempts.size() == 2)
            QVERIFY(attempts[1].first - attempts[0].second >= std::chrono::milliseconds(100));
    }
    QVERIFY(m.LoginQueue().isEmpty() && m.ReloginQueue().isEmpty());
    for (int32_t id : ids)
        CDeviceInfoManager::GetInstance()->RemoveDevice(id);
}

// Request 202 of a module for a device whose login waits: the module's thread goes on,
// and another device's request is answered meanwhile.
void TestCLoginDeviceMdl::loginNowWaitsOnlyForItsDevice()
{
    HeldLogins library;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    CLoginDeviceMdl& m = *m_module;
    ModuleMessage out;
    while (m_upper->TakeNextMessage(out)) {
    }
    const int32_t waiting = AddDevice("no handshake", "127.0.0.21", kVendorDahua, 0);
    const int32_t healthy = AddDevice("answers", "127.0.0.22", kVendorDahua, 0);
    QVERIFY(waiting > 0 && healthy > 0);
    library.held = {waiting};
    auto request = [](int32_t device) {
        ModuleMessage now;
        now.w[msgword::kCode] = msgcode::kLoginDevice;
        now.w[msgword::kKind] = kKindRequest;
        now.w[msgword::kDevice] = device;
        now.w[ModuleMessage::kSenderWord] = kModuleMonitor;
        now.w[ModuleMessage::kTargetWord] = kModuleLogin;
        return now;
    };
    ModuleMessage first = request(waiting), second = request(healthy);
    QCOMPARE(m.OnRequest(first), 0);
    QTRY_COMPARE(library.Waiting(), 1);
    QCOMPARE(m.OnRequest(second), 0);
    QMap<int32_t, int> answers;
    QList<int> healthyOrder;  // codes of what was sent about the healthy device
    auto answered = [&] {
        while (m_upper->TakeNextMessage(out)) {
            if (out.w[msgword::kDevice] == healthy &&
                ((out.Kind() == kKindNotify && out.Code() == msgcode::kDeviceRecordChanged) ||
                 (out.Kind() == kKindAnswer && out.Code() == msgcode::kLoginDevice)))
                healthyOrder.append(out.Code());
            if (out.Kind() == kKindAnswer && out.Code() == msgcode::kLoginDevice)
                answers[out.w[msgword::kDevice]] = out.w[msgword::kResult];
        }
        return answers;
    };
    QTRY_VERIFY(answered().contains(healthy));
    QCOMPARE(answers.value(healthy), CLoginDeviceMdl::kLoggedIn);
    // The record's change is told before the answer.
    QCOMPARE(healthyOrder, (QList<int>{msgcode::kDeviceRecordChanged, msgcode::kLoginDevice}));
    QVERIFY(!answers.contains(waiting));
    QCOMPARE(CSessionState::GetInstance()->GetDeviceLinkState(waiting), int(CSessionState::kLinkLoggingIn));

    library.LetGo();
    QTRY_VERIFY(answered().contains(waiting));
    QCOMPARE(answers.value(waiting), CLoginDeviceMdl::kLoggedIn);
    QTRY_COMPARE(m.LoginsRunning(), 0);
    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    for (int32_t id : {waiting, healthy}) {
        CSessionState::GetInstance()->SetDeviceLinkState(id, CSessionState::kLinkOffline);
        CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    }
}

void TestCLoginDeviceMdl::shortLinksRestLonger()
{
    OpenLogins library;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    CLoginDeviceMdl& m = *m_module;
    const int32_t id = AddDevice("short links", "127.0.0.9", kVendorDahua, 0);
    QVERIFY(id > 0);
    CSessionState* state = CSessionState::GetInstance();
    // Logged in, and the link lost at once, as the disconnect callback reports it.
    auto loseLinkAfterLogin = [&] {
        if (m.DoLogin(id, nullptr) != CLoginDeviceMdl::kLoggedIn)
            return false;
        state->SetDeviceLinkState(id, CSessionState::kLinkDropped);
        return m.DoLogout(id, Copy(id).LoginHandle) == 1;
    };
    ModuleMessage now;
    now.w[msgword::kCode] = msgcode::kLoginDevice;
    now.w[msgword::kKind] = kKindRequest;
    now.w[msgword::kDevice] = id;

    for (int rest : {100, 200, 400, 800, 1600, 3200, 5000, 5000}) {
        QVERIFY(loseLinkAfterLogin());
        QCOMPARE(m.ShortLinkRest(id), std::chrono::milliseconds(rest));
        QVERIFY(m.Resting(id));
        QVERIFY(!m.LoginQueue().contains(id) && !m.ReloginQueue().contains(id));
        // Whoever asks for the device meanwhile does not log it in.
        const int logins = library.logins;
        QCOMPARE(m.OnRequest(now), int(KALVO_ERR_OFFLINE));
        QCOMPARE(library.logins.load(), logins);
    }
    // A link that lasted is followed by a login at once, and the rests start over.
    m.SetShortLinkSpan(std::chrono::milliseconds(0));
    QVERIFY(loseLinkAfterLogin());
    QCOMPARE(m.ShortLinkRest(id), std::chrono::milliseconds(0));
    QVERIFY(!m.Resting(id));
    QVERIFY(m.LoginQueue().contains(id));
    m.SetShortLinkSpan(std::chrono::milliseconds(CLoginDeviceMdl::kShortLinkMs));
    QVERIFY(loseLinkAfterLogin());
    QCOMPARE(m.ShortLinkRest(id), std::chrono::milliseconds(100));
    // After its rest the device is logged in again.
    QTRY_COMPARE_WITH_TIMEOUT((m.ReloginPass(), state->GetDeviceLinkState(id)), int(CSessionState::kLinkOnline), 5000);

    SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    ModuleMessage out;
    while (m_upper->TakeNextMessage(out)) {
    }
}

void TestCLoginDeviceMdl::failedLoginsKeepTheirCode_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("code");  // left in the record by the library; 1 none
    QTest::addColumn<int>("before");  // the record's result of the login before
    QTest::addColumn<int>("result");
    QTest::newRow("the library's code") << 0 << -11 << 1 << -11;
    // The success an earlier login left in the record is not this one's.
    QTest::newRow("no code (a name that does not resolve)") << 0 << 1 << 1 << 0;
    QTest::newRow("a way of login the maker does not offer") << int(kResultNotSupported) << 1 << 1
                                                              << int(KALVO_ERR_UNSUPPORTED);
    // Nor is a refusal of an earlier login (the device edited since).
    QTest::newRow("not offered, after a refused login") << int(kResultNotSupported) << 1 << -7
                                                         << int(KALVO_ERR_UNSUPPORTED);
}

// A failed login answers its own code, which tells a device that cannot log in as stored
// from one that may log in later; 0 is also a device without an adapter.
void TestCLoginDeviceMdl::failedLoginsKeepTheirCode()
{
    QFETCH(int, handle);
    QFETCH(int, code);
    QFETCH(int, before);
    QFETCH(int, result);
    FailedLogins library;
    library.handle = handle;
    if (code != 1)
        library.code = code;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    const auto unset = qScopeGuard([] { SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr); });
    const QByteArray name = "failing " + QByteArray(QTest::currentDataTag());
    static int row = 0;
    const QByteArray address = "127.0.0." + QByteArray::number(60 + row++);
    const int32_t id = AddDevice(name.constData(), address.constData(), kVendorDahua, 0);
    QVERIFY(id > 0);
    CDeviceInfoManager::GetInstance()->UpdateDevice(id, [before](Kalvo_DeviceInfo& r) { r.LoginResult = before; });
    QCOMPARE(m_module->DoLogin(id, nullptr), result);
    QCOMPARE(Copy(id).LoginResult, result);
    QVERIFY(CSessionState::GetInstance()->GetDeviceLinkState(id) != CSessionState::kLinkOnline);
}

void TestCLoginDeviceMdl::aLostLinksLogoutKeepsAFreshLogin_data()
{
    QTest::addColumn<bool>("onItsStrand");
    QTest::newRow("a module's login now, on the device's strand") << true;
    QTest::newRow("a login on another thread") << false;
}

// The logout of a lost link waits in the device library while the device logs in again:
// the fresh login keeps its handle and stays online, and only the lost one is logged out.
void TestCLoginDeviceMdl::aLostLinksLogoutKeepsAFreshLogin()
{
    QFETCH(bool, onItsStrand);
    FreshLogins library;
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    const auto unset = qScopeGuard([&] {
        library.Hold(false);
        SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
    });
    CLoginDeviceMdl& m = *m_module;
    CSessionState* state = CSessionState::GetInstance();
    static int row = 0;
    const QByteArray address = "127.0.0." + QByteArray::number(70 + row++);
    const int32_t id = AddDevice(address.constData(), address.constData(), kVendorDahua, 0);
    QVERIFY(id > 0);
    QCOMPARE(m.DoLogin(id, nullptr), CLoginDeviceMdl::kLoggedIn);
    const int32_t lost = Copy(id).LoginHandle;
    QVERIFY(lost > 0);

    // As the disconnect callback and the hub report the loss.
    state->SetDeviceLinkState(id, CSessionState::kLinkDropped);
    library.Hold(true);
    ModuleMessage logout;
    logout.w[msgword::kCode] = msgcode::kLogoutDevice;
    logout.w[msgword::kKind] = kKindNotify;
    logout.w[msgword::kDevice] = id;
    logout.w[devicelink::kLoginHandle] = lost;
    // The hub's thread: the logout may hold it in the old way of running it.
    std::thread hub([&] { m.OnNotify(logout); });
    const auto joined = qScopeGuard([&] {
        library.Hold(false);
        hub.join();
    });
    QTRY_COMPARE(library.Waiting(), 1);
    if (onItsStrand) {
        ModuleMessage now;
        now.w[msgword::kCode] = msgcode::kLoginDevice;
        now.w[msgword::kKind] = kKindRequest;
        now.w[msgword::kDevice] = id;
        now.w[ModuleMessage::kSenderWord] = kModuleUpper;
        now.w[ModuleMessage::kTargetWord] = kModuleLogin;
        QCOMPARE(m.OnRequest(now), 0);
    } else {
        QCOMPARE(m.DoLogin(id, nullptr), CLoginDeviceMdl::kLoggedIn);
    }
    library.Hold(false);
    QTRY_VERIFY(Copy(id).LoginHandle > lost && state->GetDeviceLinkState(id) == CSessionState::kLinkOnline);
    QTRY_COMPARE(library.Waiting(), 0);
    const int32_t fresh = Copy(id).LoginHandle;
    QVERIFY(fresh > lost);
    QCOMPARE(state->GetDeviceLinkState(id), int(CSessionState::kLinkOnline));
    QCOMPARE(library.LoggedOut(), std::vector<int32_t>{lost});

    state->SetDeviceLinkState(id, CSessionState::kLinkOffline);
    CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    ModuleMessage out;
    while (m_upper->TakeNextMessage(out)) {
    }
}

// A burst of logins among devices whose logins keep waiting (no handshake): once the
// burst's workers have ended, the heap goes back while those still wait.
void TestCLoginDeviceMdl::heapGivenBackBesideUnreachableDevices()
{
    HeldLogins library;
    library.bound = std::chrono::seconds(120);
    SetSocketInterFaceOverrideForTest(kVendorDahua, &library);
    const auto unset = qScopeGuard([&] {
        library.LetGo();
        // No login may still use the library when it goes, whatever the case's outcome.
        const bool over = QTest::qWaitFor([&] { return m_module->LoginsRunning() == 0; }, 120000);
        SetSocketInterFaceOverrideForTest(kVendorDahua, nullptr);
        QVERIFY(over);
    });
    CLoginDeviceMdl& m = *m_module;
    QList<int32_t> healthy, unreachable;
    for (int i = 0; i < CLoginDeviceMdl::kGiveBackAfterWorkers + 8; ++i) {
        const QByteArray address = "127.0.10." + QByteArray::number(i + 1);
        healthy << AddDevice(address.constData(), address.constData(), kVendorDahua, 0);
        QVERIFY(healthy.back() > 0);
    }
    for (int i = 0; i < 2; ++i) {
        const QByteArray address = "127.0.11." + QByteArray::number(i + 1);
        unreachable << AddDevice(address.constData(), address.constData(), kVendorDahua, 0);
        QVERIFY(unreachable.back() > 0);
        library.held.insert(unreachable.back());
    }
    // The healthy logins wait together first, so the burst has a worker each.
    for (int32_t id : healthy)
        library.held.insert(id);
    for (int32_t id : unreachable + healthy)
        m.PushLoginQueue(id);
    QCOMPARE(m.StartLogins(), int(healthy.size() + unreachable.size()));
    QTRY_COMPARE_WITH_TIMEOUT(library.Waiting(), int(healthy.size() + unreachable.size()), 60000);
    library.LetGo(healthy);
    auto online = [&] {
        for (int32_t id : healthy)
            if (CSessionState::GetInstance()->GetDeviceLinkState(id) != CSessionState::kLinkOnline)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(online(), 20000);
    // What the relogin thread does after each pass.
    int givenBack = 0;
    QTRY_VERIFY_WITH_TIMEOUT((givenBack += m.GiveBackWhenIdle() ? 1 : 0) > 0, 30000);
    QCOMPARE(library.Waiting(), int(unreachable.size()));

    library.LetGo();
    QTRY_COMPARE(m.LoginsRunning(), 0);
    for (int32_t id : healthy + unreachable) {
        CSessionState::GetInstance()->SetDeviceLinkState(id, CSessionState::kLinkOffline);
        CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    }
    ModuleMessage out;
    while (m_upper->TakeNextMessage(out)) {
    }
}

// The link scan at a start: devices listed after some whose addresses answer no ping
// are queued without waiting for those pings' time-outs.
void TestCLoginDeviceMdl::linkScanPingsSideBySide()
{
    SetPingFunctionForTest(&silentpings::Ping);
    CLoginDeviceMdl& m = *m_module;
    QList<int32_t> silent;
    for (int i = 1; i <= 3; ++i) {
        const QByteArray address = "127.0.3." + QByteArray::number(i);
        silent << AddDevice(address.constData(), address.constData(), kVendorDahua, 0);
        QVERIFY(silent.back() > 0);
    }
    const int32_t answering = AddDevice("after them", "127.0.0.31", kVendorDahua, 0);
    QVERIFY(answering > 0);
    m.StartLinkThread();
    // Queued while every silent ping still waits.
    QTRY_COMPARE(silentpings::Waiting(), int(silent.size()));
    QTRY_VERIFY(m.LoginQueue().contains(answering));
    QCOMPARE(silentpings::Waiting(), int(silent.size()));
    silentpings::LetGo();
    QTRY_VERIFY(!m.LinkScanRunning());
    for (int32_t id : silent)
        QVERIFY(m.ReloginQueue().contains(id));
    SetPingFunctionForTest(nullptr);
    for (int32_t id : silent + QList<int32_t>{answering})
        CDeviceInfoManager::GetInstance()->RemoveDevice(id);
}

QTEST_GUILESS_MAIN(TestCLoginDeviceMdl)

#include "tst_clogindevicemdl.moc"
