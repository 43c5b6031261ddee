#pragma once

#include <QMutex>

#include <functional>
#include <shared_mutex>

#include "cprocessbase.h"
#include "crecordmdl.h"

class CMonitorMdl;
class CLoginDeviceMdl;
class CConfigureMdl;
class CDevControlMdl;
class CPlayBackMdl;

// The root module: creates, starts and stops the worker modules and carries every
// message that crosses them. A message for a module goes straight into that module's
// queue on the sender's thread, so each module's queue holds its messages in the order
// they were sent; messages for the upper layer wait in the router's own queue and leave
// through the upper callback on the router's thread.
class CLogicMdl : public CProcessBase
{
public:
    using UpperCallback = int (*)(const ClientMessage& message, void* user);
    // Builds a module that takes the place of a built-in one as the target of its id
    // (tests script modules this way). Set before the router is created.
    using ModuleFactory = std::function<CProcessBase*(CProcessBase* router)>;

    // recordActions: what the record module asks of the preview handle above.
    explicit CLogicMdl(CRecordMdl::Actions recordActions = {});
    ~CLogicMdl() override;

    // Stops the router's thread, the record module's housekeeping and every module's
    // thread, once; the modules are freed with the router. The library's end calls it
    // before it frees what those threads use.
    void StopAll();

    // Entry of the client interface layer; runs on the caller's thread.
    int PostRequest(const ClientMessage& message);
    void SetUpperCallback(UpperCallback callback, void* user);

    bool IsRecording(int32_t deviceId, int32_t channel) const;

    // Direct calls into the login module, on the caller's thread. The operator's own
    // requests (a device added, edited) queue the device and end its rest.
    void LoginDevice(int32_t deviceId);
    void ReloginDevice(int32_t deviceId);
    void ReconnectDevice(int32_t deviceId);
    void StartLoginThread();
    // The user's device list is gone: its devices' rests, link states and waiting live
    // opens go with it.
    void ForgetDevices();
    // Before a switch of user: its devices still logged in are logged out, on the login
    // module's pool; the caller does not wait for them. ForgetDevices follows.
    void LogOutDevices();
    void EnableAutoModDeviceIP(bool enable);

    // Closes delivery into the modules first: no sender is left between its look and its push.
    bool StopThread(unsigned long waitMs = ULONG_MAX) override;
    int Forward(const ModuleMessage& message) override;
    int Route(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;

    static void SetModuleOverride(int moduleId, ModuleFactory factory);
    static void ClearModuleOverrides();

    CMonitorMdl* Monitor() const { return m_monitorMdl; }
    CLoginDeviceMdl* Login() const { return m_logDevMdl; }
    CConfigureMdl* Configure() const { return m_cfgMdl; }
    CDevControlMdl* DevControl() const { return m_devCtrlMdl; }
    CPlayBackMdl* Playback() const { return m_playbackMdl; }
    CRecordMdl* Record() const { return m_recordMdl; }

private:
    struct AlarmPlaceholder {};

    void StopAllThread();
    CProcessBase* Target(int moduleId) const;
    // A device went offline: its live streams close and its talk stops.
    void FanOutDeviceGone(const ModuleMessage& message);

    CMonitorMdl* m_monitorMdl = nullptr;
    CLoginDeviceMdl* m_logDevMdl = nullptr;
    CConfigureMdl* m_cfgMdl = nullptr;
    CDevControlMdl* m_devCtrlMdl = nullptr;
    CPlayBackMdl* m_playbackMdl = nullptr;
    CRecordMdl* m_recordMdl = nullptr;
    AlarmPlaceholder* m_alarmMdl = nullptr;

    // Held shared by every delivery into a module and alone by the stop, so no sender
    // is between its look and its push when the modules begin to go.
    std::shared_mutex m_deliveryLock;
    bool m_delivering = true;
    bool m_stopped = false;  // StopAll ran; the library's end and the destructor are one thread

    UpperCallback m_upperCallback = nullptr;
    QMutex m_upperLock;
    void* m_upperUser = nullptr;

    // Modules standing in for built-in ones, by module id.
    std::map<int, CProcessBase*> m_overrides;
};
