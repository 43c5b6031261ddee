#include "cconfiguremdl.h"

#include "cdeviceinfomanager.h"
#include "devicelimit.h"
#include "csessionstate.h"
#include "isocketinterface.h"
#include "messagenames.h"

namespace {

// Workers of the device requests. A request holds its worker while its device works:
// up to the library's bound (5 s for most records, 15 s for some, minutes for a disk
// operation) when the device is silent. One worker for every device the library takes,
// so any number of such devices leave every other device its own; a worker exists only
// while its devices have work and a while after (some 28 kB resident when idle).
constexpr int kConfigWorkers = kMaxDevices;
constexpr unsigned long kDefaultStopWaitMs = 5000;

}  // namespace

CConfigureMdl::CConfigureMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
    , m_strands(kConfigWorkers)
{
    for (auto group : {PtzHandlers(), ConfigHandlers()}) {
        for (const HandlerEntry& entry : group)
            m_handlers[entry.code] = entry.handler;
    }
}

CConfigureMdl::~CConfigureMdl()
{
    m_strands.Shutdown();
}

void CConfigureMdl::StartThread(QThread::Priority priority)
{
    m_strands.Resume();
    CProcessBase::StartThread(priority);
}

bool CConfigureMdl::StopThread(unsigned long waitMs)
{
    // First no queued request may start, then the thread, which runs no request, ends
    // at once; what is left of the time goes to the requests still running.
    return m_strands.StopWithin(waitMs == ULONG_MAX ? kDefaultStopWaitMs : waitMs,
                                [this](unsigned long ms) { return CProcessBase::StopThread(ms); });
}

bool CConfigureMdl::WaitForRequests(unsigned long ms)
{
    return m_strands.WaitIdle(ms);
}

CConfigureMdl::Handler CConfigureMdl::FindHandler(int32_t code) const
{
    auto it = m_handlers.find(code);
    return it == m_handlers.end() ? nullptr : it->second;
}

int CConfigureMdl::PushMessage(const ModuleMessage& message)
{
    switch (message.Kind()) {
    case kKindRequest: {
        ModuleMessage request = message;
        OnRequest(request);
        return 0;
    }
    case kKindAnswer: {
        ModuleMessage response = message;
        ModuleMessage request;
        if (TakePendingRequest(response.Id(), request) == 0)
            OnResponse(response, request);
        return 0;
    }
    default:
        return CProcessBase::PushMessage(message);
    }
}

int CConfigureMdl::OnRequest(ModuleMessage& message)
{
    // A save waits until its device's earlier requests are done: the caller may ask.
    const bool save = message.Code() == msgcode::kSaveConfig;
    const SaveKey key{message.w[msgword::kDevice], message.w[msgword::kChannel], message.w[config::kType]};
    if (save)
        CountWaiting(key, 1);
    m_strands.Post(
        message.w[msgword::kDevice],
        [this, request = message, save, key]() mutable {
            if (save)
                BeginSave(key);
            RunRequest(request);
        },
        [this, request = message, save, key] {
            if (save)
                CountWaiting(key, -1);
            DropRequest(request);
        });
    return 0;  // answered on the strand
}

void CConfigureMdl::CountWaiting(const SaveKey& key, int change)
{
    std::lock_guard lock(m_waitingLock);
    const int now = (m_waitingSaves[key] += change);
    if (now <= 0)
        m_waitingSaves.erase(key);
}

bool CConfigureMdl::SaveWaiting(int32_t deviceId, int32_t channel, int32_t type) const
{
    std::lock_guard lock(m_waitingLock);
    return m_waitingSaves.count(SaveKey{deviceId, channel, type}) > 0;
}

void CConfigureMdl::BeginSave(const SaveKey& key)
{
    const auto now = std::chrono::steady_clock::now();
    // Under one lock: a reader never finds the save neither waiting nor begun.
    std::lock_guard lock(m_waitingLock);
    m_begunSaves[key] = now;
    if (--m_waitingSaves[key] <= 0)
        m_waitingSaves.erase(key);
}

int64_t CConfigureMdl::SaveBegunMs(int32_t deviceId, int32_t channel, int32_t type) const
{
    const SaveKey key{deviceId, channel, type};
    std::lock_guard lock(m_waitingLock);
    const auto begun = m_begunSaves.find(key);
    if (m_waitingSaves.count(key) > 0 || begun == m_begunSaves.end())
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun->second)
        .count();
}

void CConfigureMdl::ForgetDevice(int32_t deviceId)
{
    ForgetLogPager(deviceId);
    std::lock_guard lock(m_waitingLock);
    std::erase_if(m_begunSaves, [deviceId](const auto& entry) { return std::get<0>(entry.first) == deviceId; });
}

void CConfigureMdl::ForgetLogPager(int32_t deviceId)
{
    std::shared_ptr<CDeviceLogPager> gone;
    QMutexLocker lock(&m_logPagerLock);
    const auto it = m_logPagers.find(deviceId);
    if (it == m_logPagers.end())
        return;
    gone = std::move(it->second);  // freed after the lock, unless a request still holds it
    m_logPagers.erase(it);
}

void CConfigureMdl::ForgetDevices()
{
    std::map<int32_t, std::shared_ptr<CDeviceLogPager>> gone;
    {
        QMutexLocker lock(&m_logPagerLock);
        gone.swap(m_logPagers);
    }
    std::lock_guard lock(m_waitingLock);
    m_begunSaves.clear();
}

size_t CConfigureMdl::LogPagerCount() const
{
    QMutexLocker lock(&m_logPagerLock);
    return m_logPagers.size();
}

size_t CConfigureMdl::LogPagesHeld() const
{
    QMutexLocker lock(&m_logPagerLock);
    size_t held = 0;
    for (const auto& [device, pager] : m_logPagers)
        held += pager->HeldBytes();
    return held;
}

void CConfigureMdl::RunRequest(ModuleMessage& message)
{
    const Handler handler = FindHandler(message.Code());
    const int result = handler ? (this->*handler)(message) : -1;
    if (result != 0)
        Answer(message, result);
}

void CConfigureMdl::DropRequest(const ModuleMessage& message)
{
    switch (message.Code()) {
    case msgcode::kReadConfig: case msgcode::kReadBitRates: case msgcode::kReadBitRatesByFrame:
        // The get would have freed the bit-rate query's copy of the caller's record.
        delete[] message.PointerAs<char>(config::kRecordCopy);
        break;
    default:
        break;
    }
}

int CConfigureMdl::OnNotify(ModuleMessage&)
{
    return 0;
}

int CConfigureMdl::OnResponse(ModuleMessage& response, ModuleMessage& request)
{
    ModuleMessage parked;
    if (TakeParkedMessage(request.w[msgword::kParkedKey], parked) != 0)
        return 0;
    if (response.Code() != msgcode::kLoginDevice)
        return 0;
    const int32_t result = response.w[msgword::kResult];
    m_strands.Post(parked.w[msgword::kDevice], [this, parked, result]() mutable { RunParked(parked, result); });
    return 0;
}

void CConfigureMdl::RunParked(ModuleMessage& parked, int32_t result)
{
    // 100 is a fresh login, 1 a device that was logged in already; only a device that
    // is online now runs the request, or it would be parked again and again.
    const bool online = (result == 1 || result == 100) &&
                        CSessionState::GetInstance()->GetDeviceLinkState(parked.w[msgword::kDevice]) ==
                            CSessionState::kLinkOnline;
    if (!online) {
        Answer(parked, -1);
        return;
    }
    RunRequest(parked);
}

std::shared_ptr<CDeviceLogPager> CConfigureMdl::LogPagerOf(int32_t deviceId)
{
    QMutexLocker lock(&m_logPagerLock);
    std::shared_ptr<CDeviceLogPager>& pager = m_logPagers[deviceId];
    if (!pager)
        pager = std::make_shared<CDeviceLogPager>();
    return pager;
}

bool CConfigureMdl::LinkOf(const ModuleMessage& message, DeviceLink& out)
{
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(message.w[msgword::kDevice], &out.device))
        return false;
    if (out.device.LoginHandle <= 0)
        return false;
    out.adapter = GetSocketInterFace(out.device.DeviceType, out.device.Vendor);
    return out.adapter != nullptr;
}

void CConfigureMdl::Answer(const ModuleMessage& request, int result)
{
    ModuleMessage answer;
    MakeResponse(request, answer, result);
    SendModuleMessage(answer);
}

void CConfigureMdl::ParkForLogin(const ModuleMessage& message)
{
    const int key = ParkMessage(message);
    ModuleMessage login = message;
    login.w[msgword::kCode] = msgcode::kLoginDevice;
    login.w[msgword::kKind] = kKindRequest;
    login.w[msgword::kParkedKey] = key;
    login.w[ModuleMessage::kSenderWord] = kModuleConfigure;
    login.w[ModuleMessage::kTargetWord] = kModuleLogin;
    SendModuleMessage(login);
}

ModuleMessage CConfigureMdl::Notification(int32_t code) const
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[ModuleMessage::kSenderWord] = kModuleRouter;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}
