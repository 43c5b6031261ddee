#pragma once

// A page the main window points at one device (the device configuration host), built
// by a later folder. GUI thread only.
class IDeviceSelectPage
{
public:
    virtual ~IDeviceSelectPage() = default;

    virtual void selectDevice(long deviceId) = 0;
};
