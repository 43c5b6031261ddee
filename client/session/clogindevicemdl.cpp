#include "clogindevicemdl.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkInterface>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "cmythread.h"
#include "csessionstate.h"
#include "cwritelogthread.h"
#include "fixedtext.h"
#include "isocketinterface.h"
#include "messagenames.h"
#include "pinghost.h"
#include "tracelog.h"

namespace {
constexpr unsigned long kPassPauseMs = 100;
constexpr unsigned long kScanPauseMs = 10;
constexpr int kScanBatch = 16;
constexpr int kScanPingMs = 200;
constexpr int kScanPingsAtOnce = 128;

constexpr int kCorrectionPingMs = 1000;

constexpr int kPingTimeoutMs = 100;

// The strands of a switch of user's logouts, beside the devices' own (ids are 32 bits).
constexpr int64_t kSwitchLanes = int64_t(1) << 32;

enum class Correction { Login, Relogin, Stop };

// The interface the device is reached through: the one whose subnet holds the address
// it answered from, else the first one that is up and not loopback.
bool PickInterface(const QHostAddress& deviceAddress, QByteArray& mac, QHostAddress& address, QHostAddress& mask)
{
    bool fallback = false;
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp))
            continue;
        QHostAddress v4, v4Mask;
        int prefix = 0;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isNull()) {
                v4 = entry.ip();
                v4Mask = entry.netmask();
                prefix = entry.prefixLength();
            }
        }
        if (v4.isNull())
            continue;
        const bool holdsDevice = prefix > 0 && deviceAddress.isInSubnet(v4, prefix);
        if (holdsDevice || (!fallback && !(flags & QNetworkInterface::IsLoopBack))) {
            mac = nic.hardwareAddress().toLatin1().left(31);
            address = v4;
            mask = v4Mask;
            if (holdsDevice)
                return true;
            fallback = true;
        }
    }
    return fallback;
}

// Moves an own-maker device that answers the LAN search but not at its stored address
// to a free address of this computer's subnet, with the device's own credentials. Only
// the choice of a free address and the move take picking: two moves side by side could
// pick the same address; the look at the device's own address is each login's own.
Correction CorrectAddress(CLoginDeviceMdl* module, const Kalvo_DeviceInfo& device, QMutex& picking)
{
    CSessionState* context = CSessionState::GetInstance();
    const QByteArray key = fixedtext::Bytes(device.CloudID, sizeof device.CloudID) + '_' + fixedtext::Bytes(device.MAC, sizeof device.MAC);
    Kalvo_LanDeviceInfo lan;
    const bool found = context->FindLanDevice(key, &lan) == 1;
    const QByteArray stored = fixedtext::Bytes(device.Address, sizeof device.Address);
    if (stored.isEmpty())
        return Correction::Login;
    Kalvo_LanDeviceInfo probe;
    if (!fixedtext::Put(probe.IP, sizeof probe.IP, stored))
        return Correction::Login;
    probe.TcpPort = device.Port;
    if (context->CountLanDevices(probe) <= 1 && (!found || PingHost(stored.constData(), kCorrectionPingMs)))
        return Correction::Login;

    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, kVendorOwn);
    if (!adapter)
        return Correction::Stop;
    if (!found || lan.Mac[0] == 0)
        return Correction::Relogin;

    QMutexLocker pick(&picking);
    Kalvo_LanDeviceModifyInfo request{};
    request.Device = lan;
    QByteArray mac;
    QHostAddress pc, mask;
    if (!PickInterface(QHostAddress(QString::fromLatin1(fixedtext::Bytes(lan.IP, sizeof lan.IP))), mac, pc, mask))
        return Correction::Login;
    std::memcpy(request.LocalMac, mac.constData(), size_t(mac.size()));
    const quint32 base = pc.toIPv4Address() & 0xffffff00u;
    const int own = int(pc.toIPv4Address() & 0xffu);
    QByteArray candidate;
    for (int host = 11; host <= 254 && candidate.isEmpty(); ++host) {
        if (host == own)
            continue;
        const QByteArray text = QHostAddress(base | quint32(host)).toString().toLatin1();
        if (PingHost(text.constData(), kCorrectionPingMs))
            continue;
        Kalvo_LanDeviceInfo taken;
        fixedtext::Put(taken.IP, sizeof taken.IP, text);
        if (context->CountLanDevices(taken) > 0)
            continue;
        candidate = text;
    }
    if (candidate.isEmpty())
        return Correction::Login;
    fixedtext::Put(request.Device.IP, sizeof request.Device.IP, candidate);
    fixedtext::Put(request.Device.Mask, sizeof request.Device.Mask, mask.toString().toLatin1());
    fixedtext::Put(request.Device.Gateway, sizeof request.Device.Gateway,
             QHostAddress(base | 1u).toString().toLatin1());
    std::memcpy(request.UserName, device.UserName, sizeof request.UserName);
    std::memcpy(request.Password, device.Password, sizeof request.Password);
    request.Flag = 1;
    const int32_t result = adapter->ModifyDeviceIP(&request);
    std::memset(request.Password, 0, sizeof request.Password);
    if (result > 0)
        module->ApplyLanAnswer(key, request.Device);
    return Correction::Login;
}

void TraceStep(const char* step)
{
    qCDebug(lcKalvoTrace) << step << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
}

// The record's login handle, cleared in the same locked step: of a login's end and a
// switch of user's logout, which may meet, only one logs that session out. With only,
// the handle is taken only while it is that one: a logout of a session that is over
// leaves the handle of a login that came after it.
int32_t TakeLoginHandle(Kalvo_DeviceInfo* record, std::optional<int32_t> only = std::nullopt)
{
    int32_t handle = 0;
    CDeviceInfoManager::GetInstance()->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) {
        if (only && r.LoginHandle != *only)
            return;
        handle = r.LoginHandle;
        r.LoginHandle = 0;
    });
    return handle;
}

}  // namespace

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* parent, bool startWorkers)
    : CProcessBase(parent, false)
{
    m_scanThread = new CMyThread;
    m_scanThread->SetThreadFunc(&CLoginDeviceMdl::CheckAllDevLinkStatus, reinterpret_cast<intptr_t>(this));
    m_reloginThread = new CMyThread;
    m_reloginThread->SetThreadFunc(&CLoginDeviceMdl::ReloginThread, reinterpret_cast<intptr_t>(this));
    m_alarmThread = new CMyThread;
    m_alarmThread->SetThreadFunc(&CLoginDeviceMdl::AlarmThread, reinterpret_cast<intptr_t>(this));
    m_alarmLinkThread = new CMyThread;
    m_alarmLinkThread->SetThreadFunc(&CLoginDeviceMdl::AlarmLinkThread, reinterpret_cast<intptr_t>(this));

    // A worker per device whose login or logout runs (m_strands): a login waits for its
    // device's handshake and answer (up to twice five seconds where no handshake comes),
    // and a device that waits must not hold another's back.
    for (int32_t vendor = 0; vendor < int32_t(m_sources.size()); ++vendor)
        m_sources[size_t(vendor)] = {this, vendor};
    // The other makers' adapters start their libraries with this module, Hikvision's too:
    // its lost links are reported to the module like the others'.
    RegisterAllCallback(true);

    if (!startWorkers)
        return;
    m_reloginThread->start(QThread::InheritPriority);
    m_alarmThread->start(QThread::InheritPriority);
    m_alarmLinkThread->start(QThread::InheritPriority);
}

CLoginDeviceMdl::~CLoginDeviceMdl()
{
    TraceStep("RegisterAllCallback before");
    RegisterAllCallback(false);
    TraceStep("StopReloginThread() before");
    StopLogins();
    TraceStep("StopAlarmThread() before");
    StopWorker(m_alarmThread, m_alarmStop);
    TraceStep("StopAlarmLinkThread() before");
    StopWorker(m_alarmLinkThread, m_alarmLinkStop);
    TraceStep("StopCheckAllDevLinkStatus() before");
    StopWorker(m_scanThread, m_scanStop);
    delete m_reloginThread;
    delete m_alarmThread;
    delete m_alarmLinkThread;
    delete m_scanThread;
}

void CLoginDeviceMdl::StopLogins()
{
    StopWorker(m_reloginThread, m_reloginStop);
    // Queued logins, requests and logouts are dropped; those under way end (the device
    // libraries' shut-down wakes what still waits), also logins started without the
    // relogin thread (tests step the passes), before the members they wake are gone. A
    // switch of user's logouts under way go on with those not begun yet: the adapters
    // outlive the module, and after their shut-down each returns at once.
    m_strands.Stop();
    m_strands.WaitRunning(ULONG_MAX);
}

void CLoginDeviceMdl::StopWorker(CMyThread* thread, std::atomic<bool>& stop)
{
    stop.store(true);
    thread->wait();
}

void CLoginDeviceMdl::RegisterAllCallback(bool set)
{
    const auto disconnect = reinterpret_cast<ISocketInterFace::AnyCallback>(&CLoginDeviceMdl::OnDisConnect);
    const auto message = reinterpret_cast<ISocketInterFace::AnyCallback>(&CLoginDeviceMdl::OnMessage);
    const int32_t vendors[] = {kVendorOwn, kVendorDahua, kVendorOnvif, kVendorHik};
    if (!set) {
        // Every adapter that was given this module's functions: they outlive it. Returns
        // only once no callback into this module runs any more.
        for (int32_t vendor : vendors) {
            if (ISocketInterFace* adapter = GetSocketInterFace(0, vendor)) {
                adapter->SetCallBack(1, nullptr, 0);
                adapter->SetCallBack(0, nullptr, 0);
            }
        }
        return;
    }
    for (int32_t vendor : vendors) {
        if (ISocketInterFace* adapter = GetSocketInterFace(0, vendor)) {
            adapter->SetCallBack(1, disconnect, CallbackUser(vendor));
            adapter->SetCallBack(0, message, CallbackUser(vendor));
        }
    }
}

intptr_t CLoginDeviceMdl::CallbackUser(int32_t vendor) const
{
    if (vendor < 0 || vendor >= int32_t(m_sources.size()))
        return 0;
    return reinterpret_cast<intptr_t>(&m_sources[size_t(vendor)]);
}

const CLoginDeviceMdl::CallbackSource* CLoginDeviceMdl::SourceOf(intptr_t user)
{
    const auto* source = reinterpret_cast<const CallbackSource*>(user);
    return source && source->module ? source : nullptr;
}

// ---------------------------------------------------------------- queues

namespace {
std::atomic<CLoginDeviceMdl::Clock> g_clock{nullptr};
}

void CLoginDeviceMdl::SetClockForTest(Clock clock)
{
    g_clock.store(clock);
}

std::chrono::steady_clock::time_point CLoginDeviceMdl::Now()
{
    const Clock clock = g_clock.load();
    return clock ? clock() : std::chrono::steady_clock::now();
}

void CLoginDeviceMdl::RemoveFromQueues(int32_t deviceId)
{
    m_loginQueue.removeAll(deviceId);
    m_reloginQueue.removeAll(deviceId);
}

void CLoginDeviceMdl::Queue(QList<int32_t>& queue, int32_t deviceId, Asker asker)
{
    // A rest that any push ended would not hold: the link scan or a LAN answer would log
    // a device that drops each link at once in again right away.
    if (asker == Asker::Operator)
        m_resting.erase(deviceId);
    else if (m_resting.count(deviceId))
        return;
    RemoveFromQueues(deviceId);
    queue.append(deviceId);
}

void CLoginDeviceMdl::Rest(int32_t deviceId, bool unreachable, uint64_t deviceList)
{
    QMutexLocker lock(&m_queueMutex);
    if (deviceList != m_deviceList)
        return;
    RestFor(deviceId, unreachable ? m_unreachableRest : std::chrono::milliseconds(kPassPauseMs), false);
}

void CLoginDeviceMdl::RestFor(int32_t deviceId, std::chrono::milliseconds rest, bool shortLink)
{
    RemoveFromQueues(deviceId);
    m_resting[deviceId] = {Now() + rest, shortLink};
}

bool CLoginDeviceMdl::RestingAfterShortLink(int32_t deviceId) const
{
    QMutexLocker lock(&m_queueMutex);
    const auto it = m_resting.find(deviceId);
    return it != m_resting.end() && it->second.shortLink && it->second.until > Now();
}

void CLoginDeviceMdl::RequeueAfterDrop(int32_t deviceId)
{
    // Relogged at once, a device that drops each link right after its login (an answer
    // it cannot finish) would be logged in several times a second for as long as that lasts.
    QMutexLocker lock(&m_queueMutex);
    LinkSpan& link = m_links[deviceId];
    const auto now = Now();
    const bool shortLink = link.up && now - *link.up < m_shortLink;
    link.up.reset();
    if (!shortLink) {
        link.rest = std::chrono::milliseconds(0);
        m_resting.erase(deviceId);
        RemoveFromQueues(deviceId);
        m_loginQueue.append(deviceId);
        lock.unlock();
        WakePass();
        return;
    }
    link.rest = link.rest.count() == 0 ? std::chrono::milliseconds(kPassPauseMs) : link.rest * 2;
    link.rest = std::min(link.rest, std::max(m_unreachableRest, std::chrono::milliseconds(kPassPauseMs)));
    RestFor(deviceId, link.rest, true);
}

void CLoginDeviceMdl::SetShortLinkSpan(std::chrono::milliseconds span)
{
    QMutexLocker lock(&m_queueMutex);
    m_shortLink = span;
}

std::chrono::milliseconds CLoginDeviceMdl::ShortLinkRest(int32_t deviceId) const
{
    QMutexLocker lock(&m_queueMutex);
    const auto it = m_links.find(deviceId);
    return it == m_links.end() ? std::chrono::milliseconds(0) : it->second.rest;
}

void CLoginDeviceMdl::WakeRested()
{
    const auto now = Now();
    QMutexLocker lock(&m_queueMutex);
    for (auto it = m_resting.begin(); it != m_resting.end();) {
        if (it->second.until > now) {
            ++it;
            continue;
        }
        (it->second.shortLink ? m_loginQueue : m_reloginQueue).append(it->first);
        it = m_resting.erase(it);
    }
}

void CLoginDeviceMdl::SetUnreachableRest(std::chrono::milliseconds rest)
{
    QMutexLocker lock(&m_queueMutex);
    m_unreachableRest = rest;
}

bool CLoginDeviceMdl::Resting(int32_t deviceId) const
{
    QMutexLocker lock(&m_queueMutex);
    return m_resting.count(deviceId) != 0;
}

void CLoginDeviceMdl::PushLoginQueue(int32_t deviceId, Asker asker)
{
    {
        QMutexLocker lock(&m_queueMutex);
        Queue(m_loginQueue, deviceId, asker);
    }
    WakePass();
}

void CLoginDeviceMdl::PushReloginQueue(int32_t deviceId, Asker asker)
{
    {
        QMutexLocker lock(&m_queueMutex);
        Queue(m_reloginQueue, deviceId, asker);
    }
    WakePass();
}

void CLoginDeviceMdl::WakePass()
{
    {
        std::lock_guard pass(m_passLock);
        m_passDue = true;
    }
    m_passWake.notify_one();
}

void CLoginDeviceMdl::ReconnectNow(int32_t deviceId)
{
    DoLogout(deviceId, 0);
    PushLoginQueue(deviceId, Asker::Operator);
}

void CLoginDeviceMdl::ForgetDevices()
{
    QMutexLocker lock(&m_queueMutex);
    m_loginQueue.clear();
    m_reloginQueue.clear();
    m_resting.clear();
    m_links.clear();
    ++m_deviceList;
    m_listClosed = false;
    CSessionState::GetInstance()->ForgetAllDevices();
}

void CLoginDeviceMdl::LogOutDevices()
{
    {
        // From here until ForgetDevices no login starts, and one of this list still
        // running ends without marking its id logged in.
        QMutexLocker lock(&m_queueMutex);
        ++m_deviceList;
        m_listClosed = true;
        m_loginQueue.clear();
        m_reloginQueue.clear();
    }
    // A logout may wait for its device (a silent one up to the library's bound): they
    // run side by side on the module's workers, and the switch of user goes on meanwhile.
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    std::deque<SwitchLogout> logouts;
    for (int32_t id : devices->DeviceIds()) {
        Kalvo_DeviceInfo* record = devices->AcquireDevice(id);
        if (!record)
            continue;
        int32_t type = 0, vendor = 0;
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) {
            type = r.DeviceType;
            vendor = r.Vendor;
        });
        const int32_t handle = TakeLoginHandle(record);
        record->Release();
        ISocketInterFace* socket = handle > 0 ? GetSocketInterFace(type, vendor) : nullptr;
        if (!socket)
            continue;
        TellLoggedOut(id);
        logouts.push_back({socket, handle});
    }
    if (logouts.empty())
        return;
    m_logoutsRunning.fetch_add(int(logouts.size()));
    // Their own strands, not the devices': the ids are the next user's devices' from
    // ForgetDevices on, whose logins must not wait behind the old user's logouts.
    int64_t lane = 0;
    int workers = 0;
    {
        std::lock_guard lock(m_switchLock);
        m_switchLogouts.insert(m_switchLogouts.end(), logouts.begin(), logouts.end());
        workers = std::min<int>(kLogoutsAtOnce - m_switchWorkers, int(m_switchLogouts.size()));
        m_switchWorkers += workers;
        lane = m_nextSwitchLane;
        m_nextSwitchLane += workers;
    }
    for (int i = 0; i < workers; ++i)
        m_strands.Post(kSwitchLanes + (lane + i) % kLogoutsAtOnce, [this] { RunSwitchLogouts(); },
                       [this] { DropSwitchLogouts(); });
}

void CLoginDeviceMdl::RunSwitchLogouts()
{
    for (;;) {
        SwitchLogout next;
        {
            std::lock_guard lock(m_switchLock);
            if (m_switchLogouts.empty()) {
                --m_switchWorkers;
                return;
            }
            next = m_switchLogouts.front();
            m_switchLogouts.pop_front();
        }
        next.socket->DisconnectDevice(next.handle);
        m_logoutsRunning.fetch_sub(1);
    }
}

void CLoginDeviceMdl::DropSwitchLogouts()
{
    // The end: the last of these workers leaves the logouts not begun to the device
    // libraries' shut-down, which closes every link.
    std::lock_guard lock(m_switchLock);
    if (--m_switchWorkers > 0)
        return;
    m_logoutsRunning.fetch_sub(int(m_switchLogouts.size()));
    m_switchLogouts.clear();
}

int CLoginDeviceMdl::LogoutsRunning() const
{
    return m_logoutsRunning.load();
}

bool CLoginDeviceMdl::LinkScanRunning() const
{
    return m_scanThread->isRunning();
}

QList<int32_t> CLoginDeviceMdl::LoginQueue() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_loginQueue;
}

QList<int32_t> CLoginDeviceMdl::ReloginQueue() const
{
    QMutexLocker lock(&m_queueMutex);
    return m_reloginQueue;
}

bool CLoginDeviceMdl::TakeNextDevice(int32_t& deviceId, uint64_t& deviceList)
{
    QMutexLocker lock(&m_queueMutex);
    deviceList = m_deviceList;
    if (m_listClosed || m_inFlight.size() >= size_t(kLoginsAtOnce))
        return false;
    // The priority queue first; a device whose login still runs waits in its place.
    for (QList<int32_t>* queue : {&m_loginQueue, &m_reloginQueue}) {
        for (qsizetype i = 0; i < queue->size(); ++i) {
            const int32_t id = queue->at(i);
            if (m_inFlight.count(id))
                continue;
            queue->removeAt(i);
            m_inFlight.insert(id);
            deviceId = id;
            return true;
        }
    }
    return false;
}

int CLoginDeviceMdl::LoginsRunning() const
{
    QMutexLocker lock(&m_queueMutex);
    return int(m_inFlight.size());
}

void CLoginDeviceMdl::LoginTaken(int32_t deviceId, uint64_t deviceList)
{
    LoginOne(deviceId, deviceList);
    QMutexLocker lock(&m_queueMutex);
    m_inFlight.erase(deviceId);
    m_lastLoginEnd = std::chrono::steady_clock::now();
    m_giveBackDue = true;
}

bool CLoginDeviceMdl::GiveBackWhenIdle()
{
    // The workers' pool is read outside the queue lock, which comes first.
    const int64_t ended = m_strands.WorkersEnded();
    const bool endsStill = ended == m_endedAtLastPass;
    m_endedAtLastPass = ended;
    const auto now = std::chrono::steady_clock::now();
    // A second after the workers' expiry: their thread data is freed by then.
    const auto idleFor = std::chrono::milliseconds(kIdleWorkerMs + 1000);
    {
        QMutexLocker lock(&m_queueMutex);
        if (!m_giveBackDue)
            return false;
        // Devices that stay unreachable keep logging in: a burst is over once many
        // workers have ended and none did in the last pass.
        const bool burstGone = ended - m_endedAtGiveBack >= kGiveBackAfterWorkers && endsStill &&
                               now - m_lastGiveBack >= idleFor;
        const bool allOver = m_inFlight.empty() && m_loginQueue.isEmpty() && m_reloginQueue.isEmpty() &&
                             now - m_lastLoginEnd >= idleFor;
        if (!burstGone && !allOver)
            return false;
        // Until every login is over, workers of the burst may still be ending.
        m_giveBackDue = !allOver;
    }
    m_endedAtGiveBack = ended;
    m_lastGiveBack = now;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    return true;
}

int CLoginDeviceMdl::StartLogins()
{
    WakeRested();
    int started = 0;
    int32_t deviceId = 0;
    uint64_t deviceList = 0;
    while (TakeNextDevice(deviceId, deviceList)) {
        ++started;
        m_strands.Post(
            deviceId,
            [this, deviceId, deviceList] {
                LoginTaken(deviceId, deviceList);
                WakePass();
            },
            [this, deviceId] {
                QMutexLocker lock(&m_queueMutex);
                m_inFlight.erase(deviceId);
            });
    }
    return started;
}

// ---------------------------------------------------------------- login and logout

void CLoginDeviceMdl::BeginLogin(int32_t deviceId)
{
    std::unique_lock lock(m_busyLock);
    m_busyDone.wait(lock, [&] { return m_busy.count(deviceId) == 0; });
    m_busy.insert(deviceId);
}

void CLoginDeviceMdl::EndLogin(int32_t deviceId)
{
    {
        std::unique_lock lock(m_busyLock);
        m_busy.erase(deviceId);
    }
    m_busyDone.notify_all();
}

int CLoginDeviceMdl::DoLogin(int32_t deviceId, bool* changed)
{
    return DoLogin(deviceId, changed, std::nullopt);
}

int CLoginDeviceMdl::DoLogin(int32_t deviceId, bool* changed, std::optional<uint64_t> expectedList)
{
    if (changed)
        *changed = false;
    CSessionState* state = CSessionState::GetInstance();
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo* record = devices->AcquireDevice(deviceId);
    if (!record)
        return KALVO_ERR_NO_DEVICE;
    struct Hold
    {
        Kalvo_DeviceInfo* record;
        ~Hold() { record->Release(); }
    } hold{record};

    // The record's fields change under a login running on another thread: read a copy.
    Kalvo_DeviceInfo before;
    if (!devices->CopyDevice(deviceId, &before))
        return KALVO_ERR_NO_DEVICE;
    ISocketInterFace* socket = GetSocketInterFace(before.DeviceType, before.Vendor);
    if (!socket)
        return kNoAdapter;

    uint64_t deviceList = 0;
    {
        QMutexLocker lock(&m_queueMutex);
        // A switch of user is under way, or came after the login was asked for: the
        // device is the old user's.
        if (m_listClosed || (expectedList && *expectedList != m_deviceList))
            return KALVO_ERR_NO_DEVICE;
        deviceList = m_deviceList;
    }
    // The relogin thread and a request on the module thread may ask for the same device.
    BeginLogin(deviceId);
    if (state->GetDeviceLinkState(deviceId) == CSessionState::kLinkOnline) {
        EndLogin(deviceId);
        return kAlreadyLoggedIn;
    }
    Kalvo_DeviceInfo copy;
    if (!devices->CopyDevice(deviceId, &copy)) {
        EndLogin(deviceId);
        return KALVO_ERR_NO_DEVICE;
    }
    state->SetDeviceLinkState(deviceId, CSessionState::kLinkLoggingIn);
    qCDebug(lcKalvoTrace) << "pSocket->ConnectDevice() before" << fixedtext::Local(copy.Name, sizeof copy.Name)
             << copy.Port << QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    const int32_t handle = socket->ConnectDevice(copy, &copy);
    qCDebug(lcKalvoTrace) << "pSocket->ConnectDevice() after";
    {
        // The user switched meanwhile: the id is now another device's, which this login
        // must neither mark nor leave logged in.
        QMutexLocker lock(&m_queueMutex);
        if (deviceList != m_deviceList) {
            lock.unlock();
            if (handle >= 1)
                socket->DisconnectDevice(handle);
            state->RemoveDeviceLinkState(deviceId);
            EndLogin(deviceId);
            return KALVO_ERR_NO_DEVICE;
        }
    }

    int result;
    if (handle < 1) {
        // A failure the adapter gave no code for (a name that does not resolve) must not
        // read as the success an earlier login left in the record; a way of login the
        // adapter does not offer is told as such, so a live open waiting for it ends.
        if (handle == kResultNotSupported)
            copy.LoginResult = kResultNotSupported;
        if (copy.LoginResult > 0)
            copy.LoginResult = 0;
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { r.LoginResult = copy.LoginResult; });
        result = copy.LoginResult;
    } else {
        socket->SetAlarmListen(handle, true);
        bool countsChanged = false;
        // Only what the login reported: the record's other fields may have been edited
        // meanwhile, and its reference count belongs to the store.
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) {
            countsChanged = copy.AnalogChan != r.AnalogChan || copy.DigitalChan != r.DigitalChan ||
                            copy.AlarmChan != r.AlarmChan;
            r.AnalogChan = copy.AnalogChan;
            r.DigitalChan = copy.DigitalChan;
            r.AlarmInputChan = copy.AlarmInputChan;
            r.AlarmChan = copy.AlarmChan;
            r.DeviceType = copy.DeviceType;
            r.Reserved400 = copy.Reserved400;
            std::memcpy(r.CloudID, copy.CloudID, sizeof r.CloudID);
            r.LoginResult = copy.LoginResult;
        });
        if (countsChanged) {
            devices->EditDevice(record);
            if (changed)
                *changed = true;
        }
        bool removed = false;
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) {
            removed = r.Removed != 0;
            if (!removed)
                r.LoginHandle = handle;
        });
        if (removed) {
            // Removed while it logged in: the removal found no session to end, so this
            // login ends its own.
            socket->DisconnectDevice(handle);
            state->RemoveDeviceLinkState(deviceId);
            EndLogin(deviceId);
            return KALVO_ERR_NO_DEVICE;
        }
        state->SetDeviceLinkState(deviceId, CSessionState::kLinkOnline);
        bool switched = false;
        {
            QMutexLocker lock(&m_queueMutex);
            switched = deviceList != m_deviceList;
            if (!switched) {
                m_links[deviceId].up = Now();
                m_resting.erase(deviceId);
            }
        }
        if (switched) {
            // The switch's logouts may have looked before the handle was stored: the
            // session ends here then.
            if (const int32_t left = TakeLoginHandle(record); left > 0)
                socket->DisconnectDevice(left);
            state->RemoveDeviceLinkState(deviceId);
            EndLogin(deviceId);
            return KALVO_ERR_NO_DEVICE;
        }
        result = kLoggedIn;
        // Whoever logged it in: the live view's opens that wait for this device run now.
        Notify(msgcode::kDeviceLink, deviceId, 0, kModuleLogin, kModuleMonitor);
    }
    int32_t reported = 0;
    devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { reported = r.LoginResult; });
    EndLogin(deviceId);
    CEventSink::Fire(cb::kLoginResult, deviceId, 0, reported);
    return result;
}

int CLoginDeviceMdl::DoLogout(int32_t deviceId, int32_t loginHandle)
{
    CSessionState* state = CSessionState::GetInstance();
    Kalvo_DeviceInfo* record = CDeviceInfoManager::GetInstance()->AcquireDevice(deviceId);
    if (!record)
        return -1;
    struct Hold
    {
        Kalvo_DeviceInfo* record;
        ~Hold() { record->Release(); }
    } hold{record};
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo before;
    if (!devices->CopyDevice(deviceId, &before))
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { before = r; });
    // Not this device's login now: a second report of one lost link found no short link
    // and logged the device in at once, a late one of the login before ended the present
    // one and doubled its rest.
    if (loginHandle != 0 && loginHandle != before.LoginHandle)
        return kNotItsLogin;
    ISocketInterFace* socket = GetSocketInterFace(before.DeviceType, before.Vendor);
    if (!socket)
        return -1;
    if (state->GetDeviceLinkState(deviceId) == CSessionState::kLinkOffline)
        return 0;

    if (loginHandle != 0) {
        // After a drop the logout goes over a link that is gone, and some makers' libraries
        // then say it failed; the session is over all the same, and the device must come
        // back. A login that stored its handle since the look above keeps it.
        const bool loggedOut = socket->DisconnectDevice(loginHandle);
        if (TakeLoginHandle(record, loginHandle) != loginHandle)
            return kNotItsLogin;
        state->SetDeviceLinkState(deviceId, CSessionState::kLinkDropped);
        state->SetOpenChannelsOfDevice(deviceId, 0, 0);
        RequeueAfterDrop(deviceId);
        Notify(msgcode::kLoginSessionEnded, deviceId, 0, kModuleConfigure);
        return loggedOut ? 1 : -1;
    }
    if (!socket->DisconnectDevice(before.LoginHandle))
        return -1;
    TakeLoginHandle(record, before.LoginHandle);
    TellLoggedOut(deviceId);
    return 1;
}

void CLoginDeviceMdl::TellLoggedOut(int32_t deviceId)
{
    CSessionState::GetInstance()->SetDeviceLinkState(deviceId, CSessionState::kLinkOffline);
    Notify(msgcode::kDeviceLink, deviceId, 0);
    Notify(msgcode::kLoginSessionEnded, deviceId, 0, kModuleConfigure);
}

// ---------------------------------------------------------------- LAN answers

void CLoginDeviceMdl::ApplyLanAnswer(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange)
{
    CSessionState::GetInstance()->StoreLanDevice(key, answer);
    // The device store and the login queue are used outside the answers' lock, so that
    // no lock order between it and the device list arises.
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    const std::optional<int32_t> found = devices->FindDeviceByIDString(QString::fromLatin1(key));
    if (!found)
        return;
    const int32_t id = *found;
    if (!userChange && !AutoModDeviceIP())
        return;

    const QByteArray newAddress = fixedtext::Bytes(answer.IP);
    if (newAddress.isEmpty())
        return;
    Kalvo_DeviceInfo device;
    {
        QMutexLocker lock(&devices->ListMutex());
        if (!devices->CopyDevice(id, &device))
            return;
        const QByteArray oldAddress = fixedtext::Bytes(device.Address);
        if (oldAddress == newAddress && device.Port == answer.TcpPort)
            return;
        if (std::strncmp(device.Name, device.Address, sizeof device.Name) == 0)
            fixedtext::PutCut(device.Name, newAddress);
        fixedtext::PutCut(device.Address, newAddress);
        const int32_t oldPort = device.Port;
        device.Port = answer.TcpPort;
        // The store only: a connected device keeps its session on the old address.
        if (!devices->EditDevice(&device))
            return;
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("LAN search: device %1 address corrected from %2:%3 to %4:%5")
                .arg(id)
                .arg(QString::fromLatin1(oldAddress))
                .arg(oldPort)
                .arg(QString::fromLatin1(newAddress))
                .arg(device.Port));
    }
    CEventSink::Fire(cb::kDeviceEdited, id, 0, 1);
    if (CSessionState::GetInstance()->GetDeviceLinkState(id) == CSessionState::kLinkOnline)
        return;
    // An address the operator changed is an edit of the device; a correction of the
    // library's own leaves a rest to run out.
    const Asker asker = userChange ? Asker::Operator : Asker::Library;
    if (PingHost(newAddress.constData(), kPingTimeoutMs))
        PushLoginQueue(id, asker);
    else
        PushReloginQueue(id, asker);
}

// ---------------------------------------------------------------- module messages

void CLoginDeviceMdl::Notify(int32_t code, int32_t deviceId, int32_t word11, int32_t sender, int32_t target)
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kDevice] = deviceId;
    m.w[devicelink::kLoginHandle] = word11;
    m.w[ModuleMessage::kSenderWord] = sender;
    m.w[ModuleMessage::kTargetWord] = target;
    SendModuleMessage(m);
}

int CLoginDeviceMdl::OnRequest(ModuleMessage& message)
{
    if (message.Code() != msgcode::kLoginDevice)
        return 0;
    const int32_t deviceId = message.w[msgword::kDevice];
    if (message.Sender() == kModuleUpper) {
        // The operator's own login ends a rest.
        QMutexLocker lock(&m_queueMutex);
        m_resting.erase(deviceId);
    } else if (RestingAfterShortLink(deviceId)) {
        return KALVO_ERR_OFFLINE;
    }
    uint64_t deviceList = 0;
    {
        QMutexLocker lock(&m_queueMutex);
        deviceList = m_deviceList;
    }
    // Answered from the device's strand: a device that answers no handshake would hold
    // this thread, and every other device's request behind it, for its whole connect.
    m_strands.Post(deviceId, [this, message, deviceList] { LoginNow(message, deviceList); });
    return 0;
}

void CLoginDeviceMdl::LoginNow(ModuleMessage message, uint64_t deviceList)
{
    const int32_t deviceId = message.w[msgword::kDevice];
    bool changed = false;
    const int result = DoLogin(deviceId, &changed, deviceList);
    ModuleMessage answer;
    MakeResponse(message, answer, result);
    if (result == kNoAdapter || result == kAlreadyLoggedIn) {
        SendModuleMessage(answer);
        Notify(msgcode::kDeviceLink, deviceId, 0);
        return;
    }
    // The record's change is told before the answer, in the order the module's
    // thread kept before logins left it.
    if (changed)
        Notify(msgcode::kDeviceRecordChanged, deviceId);
    SendModuleMessage(answer);
}

int CLoginDeviceMdl::OnNotify(ModuleMessage& message)
{
    if (message.Code() != msgcode::kLogoutDevice)
        return 0;
    const int32_t deviceId = message.w[msgword::kDevice];
    const int32_t loginHandle = message.w[devicelink::kLoginHandle];
    const int32_t told = message.w[msgword::kResult];
    // On the device's strand: behind its login under way (whose handle a removal must
    // find), and before the next one (whose handle a lost link's logout must not clear).
    m_strands.Post(
        deviceId,
        [this, deviceId, loginHandle, told] {
            const int32_t result = told != 0 ? told : DoLogout(deviceId, loginHandle);
            // A removal waits for the logout of the device's present login, not of one long over.
            if (result != kNotItsLogin)
                CSessionState::GetInstance()->ReportLogout(deviceId, result);
        },
        // The end: a removal that waits is told at once.
        [deviceId] { CSessionState::GetInstance()->ReportLogout(deviceId, -1); });
    return 0;
}

// ---------------------------------------------------------------- device library callbacks

void CLoginDeviceMdl::OnDisConnect(int32_t, int32_t loginHandle, intptr_t user)
{
    const CallbackSource* source = SourceOf(user);
    // Devices that are not logged in carry handle 0: never match them.
    if (!source || loginHandle <= 0)
        return;
    const std::optional<int32_t> device =
        CDeviceInfoManager::GetInstance()->FindDeviceByLoginHandle(loginHandle, source->vendor);
    if (!device)
        return;
    const int32_t deviceId = *device;
    CSessionState::GetInstance()->SetDeviceLinkState(deviceId, CSessionState::kLinkDropped);
    source->module->Notify(msgcode::kDeviceLink, deviceId, loginHandle);
}

void CLoginDeviceMdl::OnMessage(int32_t loginHandle, int32_t kind, const char* data, int32_t length, intptr_t user)
{
    const CallbackSource* source = SourceOf(user);
    // The alarm thread reads the device's alarm head: data too short to hold it is no alarm.
    if (!source || !data || loginHandle <= 0 || length < int32_t(sizeof(DeviceAlarm)))
        return;
    AlarmRecord record;
    record.loginHandle = loginHandle;
    record.kind = kind;
    record.length = std::min<int32_t>(length, int32_t(sizeof record.data));
    std::memcpy(record.data, data, size_t(record.length));
    const std::optional<int32_t> device =
        CDeviceInfoManager::GetInstance()->FindDeviceByLoginHandle(loginHandle, source->vendor);
    if (!device)
        return;
    record.deviceId = *device;
    QMutexLocker lock(&source->module->m_alarmLock);
    source->module->m_alarmQueue.push_back(record);
}

size_t CLoginDeviceMdl::PendingAlarms() const
{
    QMutexLocker lock(&m_alarmLock);
    return m_alarmQueue.size();
}

// ---------------------------------------------------------------- threads

int32_t CLoginDeviceMdl::ReloginThread(intptr_t user)
{
    auto* self = reinterpret_cast<CLoginDeviceMdl*>(user);
    while (!self->m_reloginStop.load()) {
        self->StartLogins();
        // A login whose worker could not start (out of threads) gets one when it can.
        self->m_strands.Kick();
        self->GiveBackWhenIdle();
        // A device queued or a login ended starts the next pass at once; otherwise the
        // pass's pause, after which the rests that ran out are queued.
        std::unique_lock lock(self->m_passLock);
        self->m_passWake.wait_for(lock, std::chrono::milliseconds(kPassPauseMs),
                                  [self] { return self->m_passDue; });
        self->m_passDue = false;
    }
    return 0;
}

void CLoginDeviceMdl::ReloginPass()
{
    WakeRested();
    int32_t deviceId = 0;
    uint64_t deviceList = 0;
    if (TakeNextDevice(deviceId, deviceList))
        LoginTaken(deviceId, deviceList);
}

void CLoginDeviceMdl::LoginOne(int32_t deviceId, uint64_t deviceList)
{
    // A failed device goes back to the relogin queue after a rest of one pass, as when
    // one device was tried per pass. A login that ends after a switch of user (the device
    // list it was taken from is gone) was the old user's: its id is now another device's,
    // which the new user's own link scan queues.
    auto retry = [&] { Rest(deviceId, false, deviceList); };
    auto drop = [&] {
        QMutexLocker lock(&m_queueMutex);
        if (deviceList == m_deviceList)
            RemoveFromQueues(deviceId);
    };
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo device;
    if (!devices->CopyDevice(deviceId, &device)) {
        // Gone: a device that takes its id later starts without its rests.
        QMutexLocker lock(&m_queueMutex);
        if (deviceList == m_deviceList)
            m_links.erase(deviceId);
        return;
    }
    if (m_autoModifyIp.load() && device.Vendor == kVendorOwn) {
        const Correction next = CorrectAddress(this, device, m_correctLock);
        std::memset(device.Password, 0, sizeof device.Password);
        if (next == Correction::Stop)
            return;
        if (next == Correction::Relogin) {
            retry();
            return;
        }
    }
    const int result = DoLogin(deviceId, nullptr, deviceList);
    if (result == kLoggedIn)
        Notify(msgcode::kDeviceLink, deviceId, 0);
    const bool stored = devices->CopyDevice(deviceId, &device);
    std::memset(device.Password, 0, sizeof device.Password);
    // -2 is also the device library's "nothing answers there", and a device known by its
    // id string alone has no address to try: such a device is asked again only after a
    // rest, not on every pass.
    const bool unreachable = result == KALVO_ERR_NO_DEVICE ||
        (result < 1 && result != KALVO_ERR_PASSWORD && result != KALVO_ERR_NO_USER && stored && device.Address[0] == 0);
    if (unreachable && stored)
        Rest(deviceId, true, deviceList);
    else if (unreachable || result > 0)
        drop();
    else if (result != KALVO_ERR_PASSWORD && result != KALVO_ERR_NO_USER) {
        retry();
    }
}

void CLoginDeviceMdl::StartLinkThread()
{
    m_scanStop.store(false);
    m_scanThread->start(QThread::InheritPriority);
}

int32_t CLoginDeviceMdl::CheckAllDevLinkStatus(intptr_t user)
{
    reinterpret_cast<CLoginDeviceMdl*>(user)->CheckLinkPass();
    return 0;
}

void CLoginDeviceMdl::CheckLinkPass()
{
    // The pings side by side: one to an address that answers nothing waits its whole
    // time-out, and the devices after it in the table must not wait for it.
    QThreadPool pings;
    pings.setMaxThreadCount(kScanPingsAtOnce);
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    int scanned = 0;
    for (int32_t id : devices->DeviceIds()) {
        if (m_scanStop.load())
            break;
        Kalvo_DeviceInfo device;
        if (devices->CopyDevice(id, &device)) {
            const QByteArray address = fixedtext::Bytes(device.Address);
            if (!address.isEmpty()) {
                pings.start([this, address, id = device.ID] {
                    if (m_scanStop.load())
                        return;
                    if (PingHost(address.constData(), kScanPingMs))
                        PushLoginQueue(id);
                    else
                        PushReloginQueue(id);
                });
            } else if (device.CloudID[0]) {
                PushLoginQueue(device.ID);
            }
            std::memset(device.Password, 0, sizeof device.Password);
        }
        // The pause once per 16 devices, not per device: with logins side by side, 10 ms
        // per device would hold 1000 devices back for 10 s.
        if (++scanned % kScanBatch == 0)
            QThread::msleep(kScanPauseMs);
    }
    pings.waitForDone();
}

int32_t CLoginDeviceMdl::AlarmThread(intptr_t user)
{
    auto* self = reinterpret_cast<CLoginDeviceMdl*>(user);
    while (!self->m_alarmStop.load()) {
        if (!self->AlarmPass())
            QThread::msleep(kPassPauseMs);
    }
    return 0;
}

bool CLoginDeviceMdl::AlarmPass()
{
    AlarmRecord record;
    {
        QMutexLocker lock(&m_alarmLock);
        if (m_alarmQueue.empty())
            return false;
        record = m_alarmQueue.front();
        m_alarmQueue.pop_front();
    }
    NotifyAlarm(record);
    return true;
}

void CLoginDeviceMdl::NotifyAlarm(const AlarmRecord& record)
{
    DeviceAlarm alarm;
    std::memcpy(&alarm, record.data, sizeof alarm);
    const QDateTime when(QDate(alarm.year, alarm.month, alarm.day), QTime(alarm.hour, alarm.minute, alarm.second));
    ModuleMessage m;
    m.w[msgword::kCode] = msgcode::kDeviceAlarm;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kChannel] = alarm.channel;
    m.w[devicealarm::kAlarmKind] = record.kind;
    m.w[devicealarm::kStatus] = alarm.status;
    m.w[msgword::kDevice] = record.deviceId;
    m.w[devicealarm::kTime] = int32_t(when.toSecsSinceEpoch());
    m.w[ModuleMessage::kSenderWord] = kModuleLogin;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    SendModuleMessage(m);
}

int32_t CLoginDeviceMdl::AlarmLinkThread(intptr_t user)
{
    auto* self = reinterpret_cast<CLoginDeviceMdl*>(user);
    while (!self->m_alarmLinkStop.load())
        QThread::msleep(kPassPauseMs);
    return 0;
}

namespace {
std::atomic<bool> g_workersEnabled{true};
}

void CLoginDeviceMdl::SetWorkersEnabled(bool enabled)
{
    g_workersEnabled.store(enabled);
}

bool CLoginDeviceMdl::WorkersEnabled()
{
    return g_workersEnabled.load();
}
