#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>

#include <QMutex>

#include <atomic>

#include "cdevicelogpager.h"
#include "cdevicestrands.h"
#include "cprocessbase.h"
#include "cquorrelinstance.h"
#include "kalvo_client.h"

class ISocketInterFace;

// Worker module for device configuration: PTZ presets and tours with the library's
// PTZ caches, and the device configuration requests. Each request goes to its device's
// strand on a pool of workers: a device's requests run one at a time and are answered
// in their order, while other devices' requests run beside them. A code without a
// handler is refused, in its device's order too.
class CConfigureMdl : public CProcessBase
{
public:
    explicit CConfigureMdl(CProcessBase* parent);
    // Waits for the requests still running, without limit.
    ~CConfigureMdl() override;

    void StartThread(QThread::Priority priority) override;
    // Stops the module's thread, starts no queued or later request any more (they are
    // dropped unanswered) and waits at most waitMs (ULONG_MAX: 5000 ms) for the
    // requests still running. True when the thread has ended and no request runs.
    bool StopThread(unsigned long waitMs = ULONG_MAX) override;
    // Waits at most ms until no request is queued or runs; true when so.
    bool WaitForRequests(unsigned long ms);
    // Requests running now; each holds a worker while its device works.
    int RequestsRunning() const { return m_strands.Running(); }
    // Whether a save of the device, channel and type waits on the device's strand, not
    // begun yet.
    bool SaveWaiting(int32_t deviceId, int32_t channel, int32_t type) const;
    // How long ago the last save of the device, channel and type began on the device's
    // strand, in ms; -1 while one of them still waits there, or when none began.
    int64_t SaveBegunMs(int32_t deviceId, int32_t channel, int32_t type) const;

    // The device left the list: its kept log pages and the begins of its saves go.
    void ForgetDevice(int32_t deviceId);
    // Its login session ended: its kept log pages go. A request of its log that runs now
    // keeps its pager until it ends; the next one starts with an empty pager.
    void ForgetLogPager(int32_t deviceId);
    // Another user's device list: every device's, as ForgetDevice.
    void ForgetDevices();
    // Tests: the pagers kept and the bytes of their pages.
    size_t LogPagerCount() const;
    size_t LogPagesHeld() const;

    // Requests and answers go on to their device's strand on the sender's thread, in the
    // order they come: a request wakes one thread, not two. Anything else takes the list.
    int PushMessage(const ModuleMessage& message) override;
    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;
    int OnResponse(ModuleMessage& response, ModuleMessage& request) override;

    // A request handler: non-zero is the result the framework answers with, 0 means
    // the handler answered itself, will answer later or sends no answer.
    using Handler = int (CConfigureMdl::*)(ModuleMessage&);
    struct HandlerEntry
    {
        int32_t code;
        Handler handler;
    };
    // Each group of requests lists its own handlers in its own source file.
    static std::span<const HandlerEntry> PtzHandlers();
    static std::span<const HandlerEntry> ConfigHandlers();

    // The configuration-library instances by device; also used by the synchronous exports.
    CQuorrelInstanceTable& Instances() { return m_instances; }
    // Get and save by configuration type through the device's instance.
    int32_t OnGetConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer, int32_t size, int32_t extra);
    int32_t OnSetConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer, int32_t size);

protected:
    // The device of [10] with its adapter, for a handler that talks to the device:
    // false when the device is unknown, not logged in or has no adapter.
    struct DeviceLink
    {
        Kalvo_DeviceInfo device;
        ISocketInterFace* adapter = nullptr;
    };
    static bool LinkOf(const ModuleMessage& message, DeviceLink& out);

    void Answer(const ModuleMessage& request, int result);
    // Runs a request on its device's strand and answers what its handler returns.
    void RunRequest(ModuleMessage& message);
    // A login answer for a parked request, on that request's device's strand.
    void RunParked(ModuleMessage& parked, int32_t loginResult);
    // Frees what a request that will not run owns.
    static void DropRequest(const ModuleMessage& message);
    // Parks the request and asks the login module for the device; the answer runs it again.
    void ParkForLogin(const ModuleMessage& message);
    ModuleMessage Notification(int32_t code) const;

private:
    Handler FindHandler(int32_t code) const;

    // PTZ (cconfiguremdl_ptz.cpp).
    int OnSetPreset(ModuleMessage& message);
    int OnDeletePreset(ModuleMessage& message);
    int OnGotoPreset(ModuleMessage& message);
    int OnAddTourPreset(ModuleMessage& message);
    int OnRemoveTourPreset(ModuleMessage& message);
    int OnClearTour(ModuleMessage& message);
    int OnMove(ModuleMessage& message);
    int OnLens(ModuleMessage& message);
    int OnTour(ModuleMessage& message);
    enum class PresetCache { Add, Drop, Keep };
    int PresetCommand(ModuleMessage& message, PresetCache change);
    void NotifyPtz(const ModuleMessage& request, int32_t result);
    // True when the command was not carried out; a command the maker lacks is told.
    bool Refused(const ModuleMessage& request, int32_t result);
    int TourPresetCommand(ModuleMessage& message, bool add);

    // Configuration records, channel names, upgrade, fish-eye, instances and the device
    // log (cconfiguremdlrecords.cpp); each answers by itself.
    int OnConfigRequest(ModuleMessage& message);
    void HandleGet(const ModuleMessage& m);
    void HandleSave(const ModuleMessage& m);
    void HandleChannelNames(const ModuleMessage& m);
    void HandleUpgrade(const ModuleMessage& m);
    void HandleFishEye(const ModuleMessage& m);
    void NotifyUpgrade(int32_t device, int32_t session, int32_t kind, int32_t progress, int32_t state, int32_t error);
    static void OnUpgradeProgress(int32_t loginId, int32_t session, int32_t total, int32_t sent, void* user);

    // The device's log pager, made on first use; used only on the device's strand.
    std::shared_ptr<CDeviceLogPager> LogPagerOf(int32_t deviceId);

    std::map<int32_t, Handler> m_handlers;  // not changed after construction
    CQuorrelInstanceTable m_instances;
    mutable QMutex m_logPagerLock;  // the map only: each pager belongs to its device's strand
    std::map<int32_t, std::shared_ptr<CDeviceLogPager>> m_logPagers;
    // Read by the device library's upgrade progress callback on its own thread.
    std::atomic<int32_t> m_upgradeKind{0};
    // The saves queued on their strands and not begun, by device, channel and type; the
    // lock guards the map only.
    using SaveKey = std::tuple<int32_t, int32_t, int32_t>;
    mutable std::mutex m_waitingLock;
    std::map<SaveKey, int> m_waitingSaves;
    void CountWaiting(const SaveKey& key, int change);
    // When the last save of each key began, under the same lock.
    std::map<SaveKey, std::chrono::steady_clock::time_point> m_begunSaves;
    void BeginSave(const SaveKey& key);
    // Last member: its workers end before the rest of the module goes.
    CDeviceStrands m_strands;
};
