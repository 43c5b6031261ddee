#pragma once

#include <QDateTime>
#include <QMutex>

#include <cstdint>
#include <shared_mutex>

#include "crecordlessconnect.h"

struct OnvifC_FrameInfo;

// Adapter for ONVIF devices over the ONVIF client library: login with the device's
// channel layout, live streams, key frames, PTZ in the library's own command numbers,
// LAN search, clock with the time zone, alarm listening and reboot.
class COnvifConnect : public CRecordlessConnect
{
public:
    COnvifConnect();
    ~COnvifConnect() override;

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
    bool PtzUnanswered() const override;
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

    // The library's PTZ command for one of the client's.
    static int32_t PtzCommand(int32_t command);
    // The time record of the clock: UTC and the difference UTC minus local time.
    static void FillTime(const QDateTime& now, struct OnvifC_Time& out);
    // The data kind handed on for a frame.
    static int32_t DataKind(const OnvifC_FrameInfo& info);

private:
    static int OnLibraryData(int32_t stream, const OnvifC_FrameInfo* info, const uint8_t* data, int32_t length,
                             void* user);
    static int OnLibraryDisconnect(int32_t loginHandle, char* address, int32_t port, void* user);

    QMutex m_realPlayLock;
    // Shared while the disconnect callback runs, exclusive while it is set.
    std::shared_mutex m_callbackLock;
    DisconnectCallback m_disconnectCallback = nullptr;
    intptr_t m_disconnectUser = 0;
};
