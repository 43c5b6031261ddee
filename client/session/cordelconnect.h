#pragma once

#include <QMutex>

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>

#include "cdevicestrands.h"
#include "devicelimit.h"
#include "isocketinterface.h"

class CMyThread;

// Adapter for the own maker's devices over its device library. Its lifetime brackets
// the use of that library: created at library start, deleted at library stop.
class COrdelConnect : public ISocketInterFace
{
public:
    COrdelConnect();
    ~COrdelConnect() override;

    void ShutDown() override;

    int32_t ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result) override;
    bool DisconnectDevice(int32_t loginHandle) override;
    int32_t ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void* window,
                          DataCallback callback, intptr_t user) override;
    bool DisconnectChanel(int32_t streamHandle, int32_t ignored1, int32_t ignored2) override;
    int32_t GetDeviceConfig(int32_t loginHandle, int32_t ignored, int32_t command, int32_t channel, void* buffer,
                            int32_t size, int32_t* returned, bool raw) override;
    int32_t SetDeviceConfig(int32_t loginHandle, int32_t ignored, int32_t command, int32_t channel,
                            const void* buffer, int32_t size, bool raw) override;
    bool MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType) override;
    bool PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params, int32_t, int32_t,
                    int32_t) override;
    bool PtzUnanswered() const override;
    int32_t StartTalk(int32_t loginHandle, int32_t ignored, TalkAudioCallback callback, intptr_t user) override;
    bool StopTalk(int32_t talkHandle, int32_t ignored) override;
    bool SendTalkData(int32_t talkHandle, const char* data, int32_t length) override;
    int32_t SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user) override;
    int32_t PlayBackByRecordFile(int32_t loginHandle, int32_t channel, const LocalRecordFileInfo* file,
                                 PositionCallback position, DataCallback data, intptr_t user,
                                 int32_t ignored) override;
    int32_t DownLoadByRecordFile(int32_t loginHandle, int32_t ignored, const LocalRecordFileInfo* file,
                                 const char* savePath, PositionCallback position, intptr_t user) override;
    int32_t PlayBackByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end,
                           PositionCallback position, DataCallback data, intptr_t user, int32_t ignored) override;
    bool PausePlayBack(int32_t handle, int32_t, int32_t, bool pause) override;
    bool StopPlayBack(int32_t handle, int32_t, int32_t) override;
    bool StopDownLoad(int32_t handle, int32_t, int32_t) override;
    bool SeekPlayBack(int32_t handle, int32_t position, int32_t position2, int32_t, int32_t) override;
    bool FastPlayBack(int32_t handle, int32_t, int32_t level) override;
    bool SlowPlayBack(int32_t handle, int32_t, int32_t level) override;
    int32_t DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end, char* name,
                           const char* folder, PositionCallback position, int32_t, intptr_t user) override;
    bool SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs) override;
    bool SearchDeviceV2(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs,
                        int32_t mode) override;
    bool SyncDeviceTime(int32_t loginHandle) override;
    int32_t ModifyDeviceIP(void* request) override;
    bool SetAlarmListen(int32_t loginHandle, bool on) override;
    int32_t SearchDeviceLog(int32_t loginHandle, const void* condition, void* result, int32_t, int32_t) override;
    bool RebootDevice(int32_t loginHandle) override;
    void SetCallBack(int32_t kind, AnyCallback callback, intptr_t user) override;

    // Appends text as it is to the login trace file of the application folder.
    static void LoginTrace(const QString& text);
    // The event kind of the device library's event code.
    static int32_t EventKind(int32_t eventCode);

private:
    static void OnLibraryDisconnect(int32_t loginHandle, char* address, int32_t port, void* user);
    static bool OnLibraryMessage(int32_t loginHandle, char* buffer, int32_t length, void* user);
    static void OnSearchedDevice(const struct Dusker_NetConfig* device, void* user);
    static void OnLibraryData(int32_t handle, int32_t dataKind, unsigned char* data, int32_t length, void* user);

    // A login's logout and the stop of one of its streams never meet in the library;
    // those of other logins run side by side (a silent device's logout waits up to the
    // library's second). A login's gate lives while a call holds or waits for it.
    struct SessionGate
    {
        QMutex lock;
        int users = 0;  // under m_gateLock
    };
    class SessionGuard;
    QMutex m_gateLock;
    std::map<int32_t, SessionGate> m_sessionGates;  // under m_gateLock, by login handle
    std::map<int32_t, int32_t> m_streamLogins;      // under m_gateLock: live stream -> its login

    // Record searches run on the strand of their login and channel, each with its own
    // callback: a channel's searches one after another in the order asked, beside the
    // device's other channels and every other login's, however long a silent device
    // holds its own.
    struct SearchJob;
    static void RunSearch(const SearchJob& job);
    void StopSearchWorkers();
    static void OnPlaybackData(int32_t handle, int32_t dataKind, unsigned char* data, int32_t length, void* user);
    std::atomic<bool> m_closing{false};
    CDeviceStrands m_searches{kMaxDevices};
    // Where a playback's frames go, made before the playback starts so its first
    // frames find it, freed once its stop call has returned.
    // The library gives a playback by name one user value for frames and positions.
    struct PlaybackSink
    {
        DataCallback callback;
        intptr_t user;
        PositionCallback position;
    };
    static void OnPlaybackPosition(int32_t handle, int32_t total, int32_t done, void* user);
    QMutex m_playbackLock;
    std::map<int32_t, std::unique_ptr<PlaybackSink>> m_playbackSinks;

    // One callback-driven LAN search at a time: its per-device function fills these.
    QMutex m_searchLock;
    Kalvo_LanDeviceInfo* m_searchResults = nullptr;
    int32_t m_searchCapacity = 0;
    int32_t m_searchFound = 0;
    int32_t m_searchMode = 0;

    // Shared while a callback runs, exclusive while one is set: once SetCallBack
    // returns, the callback it replaced is no longer running.
    std::shared_mutex m_callbackLock;
    MessageCallback m_messageCallback = nullptr;
    intptr_t m_messageUser = 0;
    DisconnectCallback m_disconnectCallback = nullptr;
    intptr_t m_disconnectUser = 0;
};
