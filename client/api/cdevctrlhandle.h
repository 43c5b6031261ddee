#pragma once

#include <QObject>

#include "clientmessage.h"

// Talk, reboot and clock calls on a whole device: posts their requests to the device
// control module and turns its reboot and clock results into user callbacks on the
// event thread. One per process, never destroyed.
class CDevCtrlHandle : public QObject
{
    Q_OBJECT
public:
    static CDevCtrlHandle* GetInstance();

    int32_t StartTalk(int32_t deviceId);
    int32_t StopTalk(int32_t deviceId);
    int32_t RebootDevice(int32_t deviceId);
    int32_t SyncDeviceTime(int32_t deviceId);

    // Notifications 22 and 23; any other code does nothing.
    int OnNotify(const ClientMessage& message);

private:
    CDevCtrlHandle() = default;
    int32_t Post(int32_t code, int32_t deviceId, int32_t word4 = 0);
};
