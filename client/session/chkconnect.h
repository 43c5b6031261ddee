#pragma once

#include <QMutex>

#include <cstdint>
#include <shared_mutex>

#include "crecordlessconnect.h"

// Adapter for Hikvision devices over Hikvision's network library: login, live streams,
// key frames, reboot and the report of a lost link. The library numbers logins and streams from 0 (-1 for a
// failure); the adapter hands them out plus 1, so that only positive handles are valid.
class CHKConnect : public CRecordlessConnect
{
public:
    CHKConnect();
    ~CHKConnect() override;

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
    bool SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs) override;
    bool SyncDeviceTime(int32_t loginHandle) override;
    int32_t ModifyDeviceIP(void*) override;
    bool SetAlarmListen(int32_t loginHandle, bool on) override;
    int32_t SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t) override;
    bool RebootDevice(int32_t loginHandle) override;
    void SetCallBack(int32_t kind, AnyCallback callback, intptr_t user) override;

private:
    static void OnLibraryData(int32_t stream, uint32_t dataKind, uint8_t* data, uint32_t length, void* user);
    static void OnLibraryDisconnect(int32_t login, char* address, int32_t port, void* user);

    QMutex m_realPlayLock;
    // Held shared while a callback runs, so that clearing one waits it out.
    std::shared_mutex m_callbackLock;
    // Stored only: the library sends no messages.
    MessageCallback m_messageCallback = nullptr;
    intptr_t m_messageUser = 0;
    DisconnectCallback m_disconnectCallback = nullptr;
    intptr_t m_disconnectUser = 0;
};
