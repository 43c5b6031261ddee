#pragma once

#include <cstdint>

#include "clientmessage.h"

// Turns live preview requests into messages for the worker modules and their answers into callbacks.
class CMonitorHandle
{
public:
    static CMonitorHandle* GetInstance();
    static void DestroyInstance();

    // Before a device is removed: closes its previews and asks for its logout when it
    // is logged in, and stops its talk.
    void OnDeviceRemoved(int32_t deviceId);
    // Resets every live window showing the device and closes its videos; with
    // logout set, the answer then asks the login module to log the device out.
    void CloseDevicePreviews(int32_t deviceId, bool logout);
    void LoginDevice(int32_t deviceId);

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);

private:
    // Notification 1: a logged-in device's connection dropped.
    void OnDeviceDisconnected(int32_t deviceId, int32_t loginHandle);

    CMonitorHandle() = default;
    ~CMonitorHandle() = default;
};
