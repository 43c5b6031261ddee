#include "clogindevicemdl.h"

#include <QDateTime>
#include <QDebug>
#include <QNetworkInterface>

#include <algorithm>
#include <cstring>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdeviceinfomanager.h"
#include "cmythread.h"
#include "isocketinterface.h"
#include "pinghost.h"

namespace {
constexpr unsigned long kPassPauseMs = 100;
constexpr unsigned long kScanPauseMs = 10;
constexpr int kScanPingMs = 200;

constexpr int kCorrectionPingMs = 1000;

QByteArray Text(const char* field, size_t width)
{
    return QByteArray(field, int(strnlen(field, width)));
}

bool CopyText(char* field, size_t width, const QByteArray& text)
{
    if (size_t(text.size()) >= width)
        return false;
    std::memset(field, 0, width);
    std::memcpy(field, text.constData(), size_t(text.size()));
    return true;
}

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
// to a free address of this computer's subnet, with the device's own credentials.
Correction CorrectAddress(const Kalvo_DeviceInfo& device)
{
    CClientContext* context = CClientContext::GetInstance();
    const QByteArray key = Text(device.CloudID, sizeof device.CloudID) + '_' + Text(device.MAC, sizeof device.MAC);
    Kalvo_LanDeviceInfo lan;
    const bool found = context->FindLanDevice(key, &lan) == 1;
    const QByteArray stored = Text(device.Address, sizeof device.Address);
    if (stored.isEmpty())
        return Correction::Login;
    Kalvo_LanDeviceInfo probe;
    if (!CopyText(probe.IP, sizeof probe.IP, stored))
        return Correction::Login;
    probe.TcpPort = device.Port;
    if (context->CountLanDevices(probe) <= 1 && (!found || PingHost(stored.constData(), kCorrectionPingMs)))
        return Correction::Login;

    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, kVendorOwn);
    if (!adapter)
        return Correction::Stop;
    if (!found || lan.Mac[0] == 0)
        return Correction::Relogin;

    Kalvo_LanDeviceModifyInfo request{};
    request.Device = lan;
    QByteArray mac;
    QHostAddress pc, mask;
    if (!PickInterface(QHostAddress(QString::fromLatin1(Text(lan.IP, sizeof lan.IP))), mac, pc, mask))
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
        CopyText(taken.IP, sizeof taken.IP, text);
        if (context->CountLanDevices(taken) > 0)
            continue;
        candidate = text;
    }
    if (candidate.isEmpty())
        return Correction::Login;
    CopyText(request.Device.IP, sizeof request.Device.IP, candidate);
    CopyText(request.Device.Mask, sizeof request.Device.Mask, mask.toString().toLatin1());
    CopyText(request.Device.Gateway, sizeof request.Device.Gateway,
             QHostAddress(base | 1u).toString().toLatin1());
    std::memcpy(request.UserName, device.UserName, sizeof request.UserName);
    std::memcpy(request.Password, device.Password, sizeof request.Password);
    request.Flag = 1;
    const int32_t result = adapter->ModifyDeviceIP(&request);
    std::memset(request.Password, 0, sizeof request.Password);
    if (result > 0)
        context->ApplyLanDeviceChange(key, request.Device);
    return Correction::Login;
}

void TraceStep(const char* step)
{
    qDebug() << step << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
}

// During the library's tear-down the hub is already gone; a worker must not create a new one.
void FireHub(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3)
{
    if (CCallbackCenter::Exists())
        CCallbackCenter::GetInstance()->FireCallback(type, code, v1, v2, v3, 0, 0, 0);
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
    StopWorker(m_reloginThread, m_reloginStop);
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

void CLoginDeviceMdl::StopWorker(CMyThread* thread, std::atomic<bool>& stop)
{
    stop.store(true);
    thread->wait();
}

void CLoginDeviceMdl::RegisterAllCallback(bool set)
{
    const auto disconnect = reinterpret_cast<ISocketInterFace::AnyCallback>(&CLoginDeviceMdl::OnDisConnect);
    const auto message = reinterpret_cast<ISocketInterFace::AnyCallback>(&CLoginDeviceMdl::OnMessage);
    const intptr_t user = reinterpret_cast<intptr_t>(this);
    if (!set) {
        // Returns only once no callback into this module runs any more.
        if (ISocketInterFace* own = GetSocketInterFace(0, kVendorOwn)) {
            own->SetCallBack(1, nullptr, 0);
            own->SetCallBack(0, nullptr, 0);
        }
        return;
    }
    for (int32_t vendor : {kVendorOwn, kVendorDahua, kVendorOnvif}) {
        if (ISocketInterFace* adapter = GetSocketInterFace(0, vendor)) {
            adapter->SetCallBack(1, disconnect, user);
            adapter->SetCallBack(0, message, user);
        }
    }
}

// ---------------------------------------------------------------- queues

void CLoginDeviceMdl::RemoveFromQueues(int32_t deviceId)
{
    m_loginQueue.removeAll(deviceId);
    m_reloginQueue.removeAll(deviceId);
}

void CLoginDeviceMdl::PushLoginQueue(int32_t deviceId)
{
    QMutexLocker lock(&m_queueMutex);
    RemoveFromQueues(deviceId);
    m_loginQueue.append(deviceId);
}

void CLoginDeviceMdl::PushReloginQueue(int32_t deviceId)
{
    QMutexLocker lock(&m_queueMutex);
    RemoveFromQueues(deviceId);
    m_reloginQueue.append(deviceId);
}

void CLoginDeviceMdl::ReconnectNow(int32_t deviceId)
{
    DoLogout(deviceId, 0);
    PushLoginQueue(deviceId);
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

bool CLoginDeviceMdl::TakeNextDevice(int32_t& deviceId)
{
    QMutexLocker lock(&m_queueMutex);
    QList<int32_t>& queue = m_loginQueue.isEmpty() ? m_reloginQueue : m_loginQueue;
    if (queue.isEmpty())
        return false;
    deviceId = queue.takeFirst();
    return true;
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
    if (changed)
        *changed = false;
    CClientContext* context = CClientContext::GetInstance();
    if (!context)
        return -1;
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo* record = devices->AcquireDevice(deviceId);
    if (!record)
        return -2;
    struct Hold
    {
        Kalvo_DeviceInfo* record;
        ~Hold() { record->Release(); }
    } hold{record};

    // The record's fields change under a login running on another thread: read a copy.
    Kalvo_DeviceInfo before;
    if (!context->CopyDevice(deviceId, before))
        return -2;
    ISocketInterFace* socket = GetSocketInterFace(before.DeviceType, before.Vendor);
    if (!socket)
        return 0;

    // The relogin thread and a request on the module thread may ask for the same device.
    BeginLogin(deviceId);
    if (context->GetDeviceLinkState(deviceId) == 2) {
        EndLogin(deviceId);
        return 1;
    }
    Kalvo_DeviceInfo copy;
    if (!context->CopyDevice(deviceId, copy)) {
        EndLogin(deviceId);
        return -2;
    }
    context->SetDeviceLinkState(deviceId, 1);
    qDebug() << "pSocket->ConnectDevice() before" << QString::fromLocal8Bit(copy.Name, int(strnlen(copy.Name, sizeof copy.Name)))
             << copy.Port << QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    const int32_t handle = socket->ConnectDevice(copy, &copy);
    qDebug() << "pSocket->ConnectDevice() after";

    int result;
    if (handle < 1) {
        // A failure the adapter gave no code for (a name that does not resolve) must not
        // read as the success an earlier login left in the record.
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
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { r.LoginHandle = handle; });
        context->SetDeviceLinkState(deviceId, 2);
        result = 100;
    }
    int32_t reported = 0;
    devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { reported = r.LoginResult; });
    EndLogin(deviceId);
    FireHub(1, 3, deviceId, 0, reported);
    return result;
}

int CLoginDeviceMdl::DoLogout(int32_t deviceId, int32_t loginHandle)
{
    CClientContext* context = CClientContext::GetInstance();
    if (!context)
        return -1;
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
    if (!context->CopyDevice(deviceId, before))
        devices->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { before = r; });
    ISocketInterFace* socket = GetSocketInterFace(before.DeviceType, before.Vendor);
    if (!socket)
        return -1;
    if (context->GetDeviceLinkState(deviceId) == 0)
        return 0;

    auto clearHandle = [&] { devices->UpdateRecord(record, [](Kalvo_DeviceInfo& r) { r.LoginHandle = 0; }); };
    if (loginHandle != 0) {
        if (!socket->DisconnectDevice(loginHandle))
            return -1;
        clearHandle();
        context->SetDeviceLinkState(deviceId, 3);
        context->SetOpenChannelsOfDevice(deviceId, 0, 0);
        PushLoginQueue(deviceId);
    } else {
        if (!socket->DisconnectDevice(before.LoginHandle))
            return -1;
        clearHandle();
        context->SetDeviceLinkState(deviceId, 0);
        Notify(1, deviceId, 0);
    }
    Notify(30, deviceId, 0, kModuleConfigure);
    return 1;
}

// ---------------------------------------------------------------- module messages

void CLoginDeviceMdl::Notify(int32_t code, int32_t deviceId, int32_t word11, int32_t sender)
{
    ModuleMessage m;
    m.w[0] = code;
    m.w[1] = kKindNotify;
    m.w[10] = deviceId;
    m.w[11] = word11;
    m.w[ModuleMessage::kSenderWord] = sender;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    SendModuleMessage(m);
}

int CLoginDeviceMdl::OnRequest(ModuleMessage& message)
{
    if (message.Code() != 202)
        return 0;
    const int32_t deviceId = message.w[10];
    bool changed = false;
    const int result = DoLogin(deviceId, &changed);
    if (result == 0 || result == 1) {
        // A zero result would send no answer through the framework.
        ModuleMessage answer;
        MakeResponse(message, answer, result);
        SendModuleMessage(answer);
        Notify(1, deviceId, 0);
        return 0;
    }
    if (changed)
        Notify(8, deviceId);
    return result;
}

int CLoginDeviceMdl::OnNotify(ModuleMessage& message)
{
    if (message.Code() != 204)
        return 0;
    int32_t result = message.w[3];
    if (result == 0)
        result = DoLogout(message.w[10], message.w[11]);
    CClientContext::GetInstance()->ReportLogout(result);
    return 0;
}

// ---------------------------------------------------------------- device library callbacks

void CLoginDeviceMdl::OnDisConnect(int32_t, int32_t loginHandle, intptr_t user)
{
    auto* self = reinterpret_cast<CLoginDeviceMdl*>(user);
    // Devices that are not logged in carry handle 0: never match them.
    if (!self || loginHandle <= 0)
        return;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo* device = context->GetDeviceByLoginHandle(loginHandle);
    if (!device)
        return;
    const int32_t deviceId = device->ID;
    context->SetDeviceLinkState(deviceId, 3);
    self->Notify(1, deviceId, loginHandle);
}

void CLoginDeviceMdl::OnMessage(int32_t loginHandle, int32_t kind, const char* data, int32_t length, intptr_t user)
{
    auto* self = reinterpret_cast<CLoginDeviceMdl*>(user);
    // The alarm thread reads the device's alarm head: data too short to hold it is no alarm.
    if (!self || !data || loginHandle <= 0 || length < int32_t(sizeof(DeviceAlarm)))
        return;
    AlarmRecord record;
    record.loginHandle = loginHandle;
    record.kind = kind;
    record.length = std::min<int32_t>(length, int32_t(sizeof record.data));
    std::memcpy(record.data, data, size_t(record.length));
    Kalvo_DeviceInfo* device = CClientContext::GetInstance()->GetDeviceByLoginHandle(loginHandle);
    if (!device)
        return;
    record.deviceId = device->ID;
    QMutexLocker lock(&self->m_alarmLock);
    self->m_alarmQueue.push_back(record);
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
        self->ReloginPass();
        QThread::msleep(kPassPauseMs);
    }
    return 0;
}

void CLoginDeviceMdl::ReloginPass()
{
    int32_t deviceId = 0;
    if (!TakeNextDevice(deviceId))
        return;
    Kalvo_DeviceInfo device;
    if (!CClientContext::GetInstance()->CopyDevice(deviceId, device))
        return;
    if (m_autoModifyIp.load() && device.Vendor == kVendorOwn) {
        const Correction next = CorrectAddress(device);
        std::memset(device.Password, 0, sizeof device.Password);
        if (next == Correction::Stop)
            return;
        if (next == Correction::Relogin) {
            PushReloginQueue(deviceId);
            return;
        }
    }
    const int result = DoLogin(deviceId, nullptr);
    if (result == 100)
        Notify(1, deviceId, 0);
    if (result == -2) {
        // -2 is also the device library's "nothing answers there": retry unless the
        // record itself is gone.
        if (CClientContext::GetInstance()->CopyDevice(deviceId, device))
            PushReloginQueue(deviceId);
        else {
            QMutexLocker lock(&m_queueMutex);
            RemoveFromQueues(deviceId);
        }
    } else if (result > 0) {
        QMutexLocker lock(&m_queueMutex);
        RemoveFromQueues(deviceId);
    } else if (result != -7 && result != -8) {
        PushReloginQueue(deviceId);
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
    CClientContext* context = CClientContext::GetInstance();
    const int count = context->GetDeviceCount();
    for (int i = 0; i < count && !m_scanStop.load(); ++i) {
        Kalvo_DeviceInfo* entry = context->GetDeviceByIndex(i);
        Kalvo_DeviceInfo device;
        if (entry && context->CopyDevice(entry->ID, device)) {
            const QByteArray address(device.Address, int(strnlen(device.Address, sizeof device.Address)));
            if (!address.isEmpty()) {
                if (PingHost(address.constData(), kScanPingMs))
                    PushLoginQueue(device.ID);
                else
                    PushReloginQueue(device.ID);
            } else if (device.CloudID[0]) {
                PushLoginQueue(device.ID);
            }
        }
        QThread::msleep(kScanPauseMs);
    }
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
    m.w[0] = 2;
    m.w[1] = kKindNotify;
    m.w[4] = alarm.channel;
    m.w[5] = record.kind;
    m.w[6] = alarm.status;
    m.w[10] = record.deviceId;
    m.w[11] = int32_t(when.toSecsSinceEpoch());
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
