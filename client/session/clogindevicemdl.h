#pragma once

#include <QList>
#include <QMutex>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "cdeviceinfomanager.h"
#include "cdevicestrands.h"
#include "cprocessbase.h"
#include "kalvo_client.h"

class CMyThread;
class ISocketInterFace;

// Worker module that keeps every stored device logged in. Devices wait in two queues:
// the priority queue (just added or reconnected) and the relogin queue (failed, tried
// again at the relogin thread's pace). It also turns the device libraries' disconnect
// and alarm callbacks into notifications for the upper layer.
class CLoginDeviceMdl : public CProcessBase
{
public:
    // A device alarm as the message callback delivered it (336 bytes).
    struct AlarmRecord
    {
        int32_t deviceId = 0;
        int32_t loginHandle = 0;
        uint8_t reserved[64] = {};
        int32_t kind = 0;
        uint8_t data[256] = {};
        int32_t length = 0;
    };
    // What the own maker's devices put first in their alarm data.
    struct DeviceAlarm
    {
        int32_t channel, event, status, year, month, day, weekday, hour, minute, second;
    };

    // Without workers the relogin, alarm and alarm-link threads stay idle (tests step
    // the passes themselves).
    explicit CLoginDeviceMdl(CProcessBase* parent, bool startWorkers = true);
    ~CLoginDeviceMdl() override;

    // Whether the router's login module starts its workers (tests that look at the
    // queues switch them off before the router exists).
    static void SetWorkersEnabled(bool enabled);
    static bool WorkersEnabled();

    // Who asks for a login. Only the operator's own request (a device added, edited or
    // logged in by hand) ends a rest early; the library's own (the link scan, LAN answers)
    // leave a resting device to its rest, after which it is queued anyway.
    enum class Asker { Library, Operator };
    // Each takes the id out of both queues first, so a device waits in one place only.
    void PushLoginQueue(int32_t deviceId, Asker asker = Asker::Library);
    void PushReloginQueue(int32_t deviceId, Asker asker = Asker::Library);
    // The operator's edit of how the device is reached: logged out, and in again at once.
    void ReconnectNow(int32_t deviceId);
    // Queued logins, rests, link spans and link states go with the user's device list: the
    // next user's devices take the same ids. A login still running ends without queuing
    // or resting.
    void ForgetDevices();
    // Before a switch of user: the old user's devices still logged in are logged out on
    // the module's workers, at most kLogoutsAtOnce at a time, and the caller does not wait
    // for them. No login starts from here until ForgetDevices.
    void LogOutDevices();
    // Tests: the switch of user's logouts still under way or waiting for their turn.
    int LogoutsRunning() const;
    // The library's end: the relogin pass, the logins and a switch of user's logouts
    // still under way end; once the device libraries are shut down, at once.
    void StopLogins();
    // Starts one pass of the link-status scan over the device table.
    void StartLinkThread();
    void EnableAutoModDeviceIP(bool enable) { m_autoModifyIp.store(enable); }
    bool AutoModDeviceIP() const { return m_autoModifyIp.load(); }

    // Keeps a LAN search answer under its id string. The stored device of that id
    // string takes the answer's address and port when they differ and either the user
    // asked for the change or automatic correction is on; it is then queued for login
    // unless it is connected.
    void ApplyLanAnswer(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange = false);

    QList<int32_t> LoginQueue() const;
    QList<int32_t> ReloginQueue() const;
    // A device whose login failed rests out of both queues before it goes back to the
    // relogin queue: one pass (100 ms), or this long when it could not be reached.
    static constexpr int kUnreachableRestMs = 5000;
    void SetUnreachableRest(std::chrono::milliseconds rest);
    bool Resting(int32_t deviceId) const;
    // A link lost within this span of its login rests before the next login: a pass
    // after the first such loss, twice as long after each further one, at most the
    // unreachable rest; a link that lasted starts over. Meanwhile a module's request to
    // log the device in now is answered KALVO_ERR_OFFLINE, so that no reader logs it in
    // again; the operator's own logs it in.
    static constexpr int kShortLinkMs = 10000;
    void SetShortLinkSpan(std::chrono::milliseconds span);
    // The rest the device's last lost link gave it (0 after a link that lasted).
    std::chrono::milliseconds ShortLinkRest(int32_t deviceId) const;
    // Tests: the steady clock that rests and link spans are measured with (null: the
    // system's), and whether the link-status scan still runs.
    using Clock = std::chrono::steady_clock::time_point (*)();
    static void SetClockForTest(Clock clock);
    bool LinkScanRunning() const;

    // What a login answers besides the login's own failure codes (KALVO_ERR_NO_DEVICE
    // when the device is not stored).
    static constexpr int kNoAdapter = 0;
    static constexpr int kAlreadyLoggedIn = 1;
    static constexpr int kLoggedIn = 100;
    int DoLogin(int32_t deviceId, bool* changed);
    // -1 failure, 0 not connected, 1 logged out. A handle that is not the device's login
    // now (a second report of one lost link, a late one of the login before) changes
    // nothing and answers kNotItsLogin.
    static constexpr int kNotItsLogin = 2;
    int DoLogout(int32_t deviceId, int32_t loginHandle);

    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;

    // Device library callbacks; user is CallbackUser of the adapter's vendor.
    static void OnDisConnect(int32_t ignored, int32_t loginHandle, intptr_t user);
    static void OnMessage(int32_t loginHandle, int32_t kind, const char* data, int32_t length, intptr_t user);
    // What the adapter of a vendor (0 to 3) hands back with its callbacks: the module and
    // the maker, whose own numbering the login handle belongs to.
    intptr_t CallbackUser(int32_t vendor) const;

    size_t PendingAlarms() const;
    // One device of the queues logged in on the calling thread (tests step the queues
    // with it); one pass of the alarm thread: false when no alarm was queued.
    void ReloginPass();
    // What the relogin thread does each pass: queued devices start their logins side by
    // side, each on its device's strand of the module's workers, each device once; answers
    // how many started. A device's logins, its module requests to log in now and its
    // logouts after a lost link or a removal share its strand, so they run one at a time
    // in the order they came. The workers grow to as many as the device list holds
    // devices, so a device whose connect or answer waits its whole time holds only its
    // own; they are let go once idle for kIdleWorkerMs. The thread starts a pass as soon
    // as a device is queued or a login ends. A device that failed waits one pass (100 ms)
    // before it is taken again.
    static constexpr int kLoginsAtOnce = CDeviceInfoManager::kMaxDevices;
    static constexpr int kIdleWorkerMs = 5000;
    static constexpr int kLogoutsAtOnce = 16;
    int StartLogins();
    int LoginsRunning() const;
    // What the relogin thread does after each pass: once workers of a burst of logins have
    // ended (kGiveBackAfterWorkers more since the last time, and none in the last pass, at
    // most once per kIdleWorkerMs and a second), or every login is over, the heap they
    // freed goes back to the system (the C library keeps it otherwise, in each worker's
    // arena). True when it did.
    static constexpr int kGiveBackAfterWorkers = 32;
    bool GiveBackWhenIdle();
    bool AlarmPass();

private:
    struct CallbackSource
    {
        CLoginDeviceMdl* module;
        int32_t vendor;
    };
    static const CallbackSource* SourceOf(intptr_t user);

    static int32_t ReloginThread(intptr_t user);
    static int32_t AlarmThread(intptr_t user);
    static int32_t AlarmLinkThread(intptr_t user);
    static int32_t CheckAllDevLinkStatus(intptr_t user);

    static std::chrono::steady_clock::time_point Now();
    // With m_queueMutex held.
    void RemoveFromQueues(int32_t deviceId);
    void Queue(QList<int32_t>& queue, int32_t deviceId, Asker asker);
    // Only while the device list is still the one the login was taken from.
    void Rest(int32_t deviceId, bool unreachable, uint64_t deviceList);
    // With m_queueMutex held.
    void RestFor(int32_t deviceId, std::chrono::milliseconds rest, bool shortLink);
    bool RestingAfterShortLink(int32_t deviceId) const;
    // Queues a device whose link was lost, or lets it rest when the link was short.
    void RequeueAfterDrop(int32_t deviceId);
    // A logout by the operator or a switch of user ended the device's session: offline,
    // and the live view and the configuration module told.
    void TellLoggedOut(int32_t deviceId);
    void WakeRested();
    // Takes the next queued device whose login does not run yet and marks it running,
    // while fewer than kLoginsAtOnce run; LoginTaken logs it in and ends the mark.
    bool TakeNextDevice(int32_t& deviceId, uint64_t& deviceList);
    void LoginTaken(int32_t deviceId, uint64_t deviceList);
    void LoginOne(int32_t deviceId, uint64_t deviceList);
    // The relogin thread starts its next pass now (a device was queued, a login ended).
    void WakePass();
    // Request 202 on the device's strand: the module's thread never waits on a device.
    void LoginNow(ModuleMessage message, uint64_t deviceList);
    // With expectedList, a login taken from a device list that is gone by the time it
    // runs ends before it starts.
    int DoLogin(int32_t deviceId, bool* changed, std::optional<uint64_t> expectedList);
    // A switch of user's logouts: at most kLogoutsAtOnce workers take them one after another.
    void RunSwitchLogouts();
    void DropSwitchLogouts();
    void CheckLinkPass();
    void RegisterAllCallback(bool set);
    void Notify(int32_t code, int32_t deviceId, int32_t word11 = 0, int32_t sender = kModuleLogin,
                int32_t target = kModuleUpper);
    void NotifyAlarm(const AlarmRecord& record);
    // Per-device: a login of a device waits for one already running on another thread.
    void BeginLogin(int32_t deviceId);
    void EndLogin(int32_t deviceId);

    static void StopWorker(CMyThread* thread, std::atomic<bool>& stop);

    mutable QMutex m_queueMutex;
    QList<int32_t> m_loginQueue;
    QList<int32_t> m_reloginQueue;
    struct Rested
    {
        std::chrono::steady_clock::time_point until;
        bool shortLink = false;  // back to the priority queue, and no login before
    };
    std::map<int32_t, Rested> m_resting;
    std::chrono::milliseconds m_unreachableRest{kUnreachableRestMs};
    struct LinkSpan
    {
        std::optional<std::chrono::steady_clock::time_point> up;  // the last login's
        std::chrono::milliseconds rest{0};
    };
    std::map<int32_t, LinkSpan> m_links;  // under m_queueMutex
    uint64_t m_deviceList = 0;            // under m_queueMutex: one more at each LogOutDevices and ForgetDevices
    bool m_listClosed = false;            // under m_queueMutex: from LogOutDevices to ForgetDevices
    std::chrono::milliseconds m_shortLink{kShortLinkMs};

    std::array<CallbackSource, 4> m_sources;

    CMyThread* m_scanThread = nullptr;
    std::atomic<bool> m_scanStop{false};
    CMyThread* m_reloginThread = nullptr;
    std::atomic<bool> m_reloginStop{false};
    std::set<int32_t> m_inFlight;  // under m_queueMutex: devices whose login runs
    std::chrono::steady_clock::time_point m_lastLoginEnd;  // under m_queueMutex
    bool m_giveBackDue = false;                            // under m_queueMutex
    // The relogin thread's own, for GiveBackWhenIdle.
    int64_t m_endedAtGiveBack = 0;
    int64_t m_endedAtLastPass = 0;
    std::chrono::steady_clock::time_point m_lastGiveBack;
    struct SwitchLogout
    {
        ISocketInterFace* socket;
        int32_t handle;
    };
    std::mutex m_switchLock;
    std::deque<SwitchLogout> m_switchLogouts;  // under m_switchLock: not begun yet
    int m_switchWorkers = 0;                   // under m_switchLock
    int64_t m_nextSwitchLane = 0;              // under m_switchLock
    std::atomic<int> m_logoutsRunning{0};
    QMutex m_correctLock;
    std::mutex m_passLock;
    std::condition_variable m_passWake;
    bool m_passDue = false;  // under m_passLock
    CMyThread* m_alarmThread = nullptr;
    std::atomic<bool> m_alarmStop{false};
    CMyThread* m_alarmLinkThread = nullptr;
    std::atomic<bool> m_alarmLinkStop{false};

    mutable QMutex m_alarmLock;
    std::deque<AlarmRecord> m_alarmQueue;

    std::atomic<bool> m_autoModifyIp{false};

    std::mutex m_busyLock;
    std::condition_variable m_busyDone;
    std::set<int32_t> m_busy;

    // Last: its workers end before the members they use go. A worker for each device's
    // strand (so at most kLoginsAtOnce logins at once) and for each of a switch's.
    CDeviceStrands m_strands{kLoginsAtOnce + kLogoutsAtOnce, kIdleWorkerMs};
};

static_assert(sizeof(CLoginDeviceMdl::AlarmRecord) == 336, "alarm record is 336 bytes");
static_assert(sizeof(CLoginDeviceMdl::DeviceAlarm) == 40, "device alarm head is 40 bytes");
