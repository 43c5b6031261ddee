#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QMutex>

#include <shared_mutex>

#include "isocketinterface.h"

struct DhNet_RecordFile;

// Adapter for Dahua devices over Dahua's network library. Live data goes straight
// from the library to the caller's data callback; record searches answer at once on
// the caller's thread.
class CDHConnect : public ISocketInterFace
{
public:
    CDHConnect();
    ~CDHConnect() override;

    void ShutDown() override;

    int32_t ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result) override;
    bool DisconnectDevice(int32_t loginHandle) override;
    int32_t ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void* window,
                          DataCallback callback, intptr_t user) override;
    bool DisconnectChanel(int32_t streamHandle, int32_t ignored1, int32_t ignored2) override;
    int32_t GetDeviceConfig(int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t*, bool) override;
    int32_t SetDeviceConfig(int32_t, int32_t, int32_t, int32_t, const void*, int32_t, bool) override;
    bool MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType) override;
    bool PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params, int32_t, int32_t,
                    int32_t) override;
    bool OffersPtzCommand(int32_t command) const override;
    int32_t StartTalk(int32_t, int32_t, TalkAudioCallback, intptr_t) override;
    bool StopTalk(int32_t, int32_t) override;
    bool SendTalkData(int32_t, const char*, int32_t) override;
    int32_t SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user) override;
    int32_t PlayBackByRecordFile(int32_t loginHandle, int32_t channel, const LocalRecordFileInfo* file,
                                 PositionCallback position, DataCallback data, intptr_t user,
                                 int32_t ignored) override;
    int32_t DownLoadByRecordFile(int32_t loginHandle, int32_t ignored, const LocalRecordFileInfo* file,
                                 const char* savePath, PositionCallback position, intptr_t user) override;
    int32_t PlayBackByTime(int32_t, int32_t, int32_t, int32_t, PositionCallback, DataCallback, intptr_t,
                           int32_t) override;
    bool PausePlayBack(int32_t handle, int32_t, int32_t, bool pause) override;
    bool StopPlayBack(int32_t handle, int32_t, int32_t) override;
    bool StopDownLoad(int32_t handle, int32_t, int32_t) override;
    bool SeekPlayBack(int32_t handle, int32_t position, int32_t position2, int32_t, int32_t) override;
    bool SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs) override;
    bool SyncDeviceTime(int32_t loginHandle) override;
    int32_t ModifyDeviceIP(void*) override;
    bool SetAlarmListen(int32_t loginHandle, bool on) override;
    int32_t SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t) override;
    bool RebootDevice(int32_t loginHandle) override;
    void SetCallBack(int32_t kind, AnyCallback callback, intptr_t user) override;
    // The bytes the library was asked for and those its file holds, in 64 bits.
    bool DownloadBytes(int32_t handle, int64_t& total, int64_t& done) override;

    // The name a found recording gets.
    static QByteArray RecordName(const DhNet_RecordFile& file);
    // A name of that form read back into a record; false (the record untouched) when it
    // does not parse.
    static bool ParseRecordName(const char* name, size_t width, DhNet_RecordFile& file);

private:
    static void OnLibraryDisconnect(int32_t loginHandle, char* address, int32_t port, void* user);
    static QByteArray RecordKey(int32_t deviceId, const char* name, size_t width);
    // The bytes to ask the library for: the count the search found for that recording,
    // else the record's whole kilobytes.
    uint32_t RecordBytesOf(const LocalRecordFileInfo& file);

    QMutex m_realPlayLock;

    // A record tells whole kilobytes only; a download handed those would count a file
    // that arrived short of its last bytes as whole. So the byte count of each recording
    // a search found is kept, by device and name; the ones longest unused go first.
    QMutex m_sizeLock;
    QCache<QByteArray, uint32_t> m_recordBytes;
    // The library reports a download's bytes in 32 bits, up to 2 GiB: each running
    // download's total is kept so its end can be judged by the bytes.
    QHash<int32_t, int64_t> m_downloads;  // by download handle, under m_sizeLock

    // Shared while a callback runs, exclusive while one is set: once SetCallBack
    // returns, the callback it replaced is no longer running. The message pair is kept
    // only: Dahua devices send the adapter no messages.
    std::shared_mutex m_callbackLock;
    MessageCallback m_messageCallback = nullptr;
    intptr_t m_messageUser = 0;
    DisconnectCallback m_disconnectCallback = nullptr;
    intptr_t m_disconnectUser = 0;
};
