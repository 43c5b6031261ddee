#include "clogicmdl.h"

#include <QDateTime>
#include <QDebug>

#include <chrono>
#include <utility>
#include <vector>

#include "cconfiguremdl.h"
#include "cdevcontrolmdl.h"
#include "clogindevicemdl.h"
#include "cmonitormdl.h"
#include "cplaybackmdl.h"
#include "crecordmdl.h"
#include "csidebyside.h"
#include "isocketinterface.h"
#include "messagenames.h"
#include "tracelog.h"

namespace {

QMutex g_overrideLock;
std::map<int, CLogicMdl::ModuleFactory>& Overrides()
{
    static std::map<int, CLogicMdl::ModuleFactory> overrides;
    return overrides;
}

// How long the library's end gives the module threads to finish the message in hand,
// and then the devices to answer the stops of streams, transfers and talks: side by
// side, so that the end takes about both bounds whatever number of devices went silent.
constexpr std::chrono::milliseconds kModuleStopBound{800};
constexpr std::chrono::milliseconds kDeviceStopBound{1000};

void TraceStep(const char* step)
{
    qCDebug(lcKalvoTrace) << step << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz "));
}

// A module must never be deleted while its thread runs: after the bounded stop,
// wait on for a handler that is still busy.
void StopModule(CProcessBase* module)
{
    if (module && !module->StopThread())
        module->wait();
}

template <typename T>
void DeleteModule(T*& module, const char* step)
{
    TraceStep(step);
    delete module;
    module = nullptr;
}

}  // namespace

CLogicMdl::CLogicMdl(CRecordMdl::Actions recordActions)
    : CProcessBase(nullptr, true)
{
    m_monitorMdl = new CMonitorMdl(this);
    m_logDevMdl = new CLoginDeviceMdl(this, CLoginDeviceMdl::WorkersEnabled());
    m_cfgMdl = new CConfigureMdl(this);
    m_devCtrlMdl = new CDevControlMdl(this);
    m_playbackMdl = new CPlayBackMdl(this);
    m_recordMdl = new CRecordMdl(this, std::move(recordActions));
    m_alarmMdl = new AlarmPlaceholder;

    {
        QMutexLocker lock(&g_overrideLock);
        for (const auto& [id, factory] : Overrides()) {
            if (CProcessBase* module = factory(this))
                m_overrides[id] = module;
        }
    }

    m_monitorMdl->StartThread(QThread::InheritPriority);
    m_logDevMdl->StartThread(QThread::InheritPriority);
    m_cfgMdl->StartThread(QThread::InheritPriority);
    m_devCtrlMdl->StartThread(QThread::InheritPriority);
    m_playbackMdl->StartThread(QThread::InheritPriority);
    for (auto& [id, module] : m_overrides)
        module->StartThread(QThread::InheritPriority);
    StartThread(QThread::InheritPriority);
}

CLogicMdl::~CLogicMdl()
{
    StopAll();
    DeleteModule(m_monitorMdl, "SAFE_DELETE(m_monitorMdl) before");
    DeleteModule(m_logDevMdl, "SAFE_DELETE(m_logDevMdl) before");
    DeleteModule(m_cfgMdl, "SAFE_DELETE(m_cfgMdl) before");
    DeleteModule(m_devCtrlMdl, "SAFE_DELETE(m_devCtrlMdl) before");
    DeleteModule(m_playbackMdl, "SAFE_DELETE(m_playbackMdl) before");
    DeleteModule(m_alarmMdl, "SAFE_DELETE(m_alarmMdl) before");
    for (auto& [id, module] : m_overrides)
        delete module;
    m_overrides.clear();
    // The record module's message thread never ran; its housekeeping is stopped above.
    delete m_recordMdl;
    m_recordMdl = nullptr;
}

void CLogicMdl::StopAll()
{
    if (m_stopped)
        return;
    m_stopped = true;
    TraceStep("StopThread() before");
    StopModule(this);
    TraceStep("StopAllThread() before");
    StopAllThread();
}

bool CLogicMdl::StopThread(unsigned long waitMs)
{
    {
        std::unique_lock lock(m_deliveryLock);
        m_delivering = false;
    }
    return CProcessBase::StopThread(waitMs);
}

void CLogicMdl::StopAllThread()
{
    TraceStep("m_recordMdl->stopRecordThread() before");
    m_recordMdl->stopRecordThread();

    // Each module finishes the message in hand side by side with the others. One that is
    // still in a call to a silent device after the bound is woken by the device
    // libraries' shut-down; only then is anything of it touched.
    const auto bound = static_cast<unsigned long>(kModuleStopBound.count());
    std::vector<CProcessBase*> modules{m_monitorMdl, m_logDevMdl, m_cfgMdl, m_devCtrlMdl, m_playbackMdl};
    for (auto& [id, module] : m_overrides)
        modules.push_back(module);
    // One slot per module, each written by its own stop only.
    std::vector<char> stopped(modules.size(), 0);
    {
        CSideBySide stops;
        const char* const steps[] = {"m_monitorMdl->StopThread() before", " m_logDevMdl->StopThread before",
                                     "m_cfgMdl->StopThread() before", "m_devCtrlMdl->StopThread() before",
                                     "  m_playbackMdl->StopThread() before"};
        for (std::size_t i = 0; i < modules.size(); ++i) {
            if (i < std::size(steps))
                TraceStep(steps[i]);
            stops.Run([module = modules[i], done = &stopped[i], bound] { *done = module->StopThread(bound); });
        }
    }
    // A module whose thread ended while a request of it still runs on a strand is not
    // done either: the shut-down comes now, so that the request's call returns instead
    // of running on beside the stops below.
    bool shutDown = false;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        if (stopped[i] && !modules[i]->isRunning())
            continue;
        if (!shutDown) {
            ShutDownSocketInterFaces();
            shutDown = true;
        }
        modules[i]->wait();
    }
    TraceStep("  m_playbackMdl->StopThread() after");

    // What the devices still serve is stopped side by side: live streams (their local
    // recordings closed first), playbacks and downloads, talks, and logins and logouts
    // under way. A device that has not answered within the bound is given up: the
    // device libraries shut down, which wakes every call still waiting on one.
    {
        CSideBySide gang;
        m_monitorMdl->StopStreams(gang);
        m_playbackMdl->StopTransfers(gang);
        m_devCtrlMdl->StopTalks(gang);
        gang.Run([login = m_logDevMdl] { login->StopLogins(); });
        gang.WaitFor(kDeviceStopBound);
        // Also when every device answered: a configuration request may still wait on
        // one (a disk command for minutes). What still calls a device library from here
        // on fails at once.
        ShutDownSocketInterFaces();
    }
}

int CLogicMdl::PostRequest(const ClientMessage& message)
{
    ModuleMessage m = ModuleMessage::FromClient(message);
    m.w[ModuleMessage::kSenderWord] = kModuleUpper;
    m.w[ModuleMessage::kTargetWord] = TargetModuleForCode(message.Code());
    // Straight into the module's queue, so a request (a PTZ command) waits for one
    // thread to wake, not two.
    Forward(m);
    return 0;
}

int CLogicMdl::Forward(const ModuleMessage& message)
{
    // Every message for a module takes the same way into its queue: one that waited here
    // behind an event for the upper layer would be overtaken by a later request (a close
    // of a pane by the login answer that resumes its open). The module threads start
    // after the targets are set; once the router stops, nothing is delivered any more.
    // Senders that are no module thread (a device library's callback, a housekeeping
    // thread) may be here while the router stops: the stop waits until they are through.
    const int target = message.Target();
    std::shared_lock lock(m_deliveryLock);
    if (target != kModuleUpper && m_delivering) {
        if (CProcessBase* module = Target(target))
            return module->PushMessage(message);
        if (message.Kind() == kKindNotify && message.Code() == msgcode::kDeviceGone) {
            FanOutDeviceGone(message);
            return 0;
        }
    }
    return PushMessage(message);
}

void CLogicMdl::SetUpperCallback(UpperCallback callback, void* user)
{
    QMutexLocker lock(&m_upperLock);
    m_upperCallback = callback;
    m_upperUser = user;
}

bool CLogicMdl::IsRecording(int32_t deviceId, int32_t channel) const
{
    return m_monitorMdl && m_monitorMdl->IsRecording(deviceId, channel) == 1;
}

void CLogicMdl::LoginDevice(int32_t deviceId)
{
    m_logDevMdl->PushLoginQueue(deviceId, CLoginDeviceMdl::Asker::Operator);
}

void CLogicMdl::ReloginDevice(int32_t deviceId)
{
    m_logDevMdl->PushReloginQueue(deviceId, CLoginDeviceMdl::Asker::Operator);
}

void CLogicMdl::ForgetDevices()
{
    m_logDevMdl->ForgetDevices();
    if (m_monitorMdl)
        m_monitorMdl->ForgetDevices();
    if (m_cfgMdl)
        m_cfgMdl->ForgetDevices();
}

void CLogicMdl::LogOutDevices()
{
    m_logDevMdl->LogOutDevices();
}

void CLogicMdl::ReconnectDevice(int32_t deviceId)
{
    m_logDevMdl->ReconnectNow(deviceId);
}

void CLogicMdl::StartLoginThread()
{
    m_logDevMdl->StartLinkThread();
}

void CLogicMdl::EnableAutoModDeviceIP(bool enable)
{
    m_logDevMdl->EnableAutoModDeviceIP(enable);
}

CProcessBase* CLogicMdl::Target(int moduleId) const
{
    auto it = m_overrides.find(moduleId);
    if (it != m_overrides.end())
        return it->second;
    switch (moduleId) {
    case kModuleMonitor: return m_monitorMdl;
    case kModuleDevControl: return m_devCtrlMdl;
    case kModulePlayback: return m_playbackMdl;
    case kModuleConfigure: return m_cfgMdl;
    case kModuleLogin: return m_logDevMdl;
    default: return nullptr;
    }
}

int CLogicMdl::Route(ModuleMessage& message)
{
    const int target = message.Target();
    if (target == kModuleUpper) {
        QMutexLocker lock(&m_upperLock);
        if (m_upperCallback)
            m_upperCallback(message.ToClient(), m_upperUser);
        return 0;
    }
    if (CProcessBase* module = Target(target)) {
        module->PushMessage(message);
        return 0;
    }
    // Addressed to the router itself.
    switch (message.Kind()) {
    case kKindRequest:
        OnRequest(message);
        break;
    case kKindAnswer: {
        ModuleMessage request;
        if (TakePendingRequest(message.Id(), request) == 0)
            OnResponse(message, request);
        break;
    }
    case kKindNotify:
        OnNotify(message);
        break;
    default:
        break;
    }
    return 0;
}

int CLogicMdl::OnNotify(ModuleMessage& message)
{
    if (message.Code() == msgcode::kDeviceGone)
        FanOutDeviceGone(message);
    return 0;
}

void CLogicMdl::FanOutDeviceGone(const ModuleMessage& message)
{
    ModuleMessage close;
    close.w[msgword::kCode] = msgcode::kDeviceOffline;
    close.w[msgword::kKind] = kKindNotify;
    close.w[msgword::kDevice] = message.w[msgword::kDevice];
    close.w[ModuleMessage::kSenderWord] = kModuleRouter;
    close.w[ModuleMessage::kTargetWord] = kModuleMonitor;
    if (CProcessBase* monitor = Target(kModuleMonitor))
        monitor->PushMessage(close);
    close.w[msgword::kCode] = msgcode::kTalkDeviceOffline;
    close.w[ModuleMessage::kTargetWord] = kModuleDevControl;
    if (CProcessBase* devControl = Target(kModuleDevControl))
        devControl->PushMessage(close);
}

void CLogicMdl::SetModuleOverride(int moduleId, ModuleFactory factory)
{
    QMutexLocker lock(&g_overrideLock);
    Overrides()[moduleId] = std::move(factory);
}

void CLogicMdl::ClearModuleOverrides()
{
    QMutexLocker lock(&g_overrideLock);
    Overrides().clear();
}
