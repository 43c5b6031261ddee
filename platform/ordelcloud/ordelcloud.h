#pragma once

#include <cstdint>

// The cloud client: cloud accounts, their device lists and the update question.
// Results of 1 or more are success, 0 or less a cloud result code (COrdelCloudWire::Result).
// Calls block the caller until the service answers or the time-out of Init passes;
// they are safe from several threads, and all use the server named by the last Init.

struct OrdelCloud_AddDeviceRequest {
    char CloudID[32];
    char Name[64];
    char Reserved[64];
    char Address[32];
    char Port[32];
    char UserName[16];
    char Password[16];
};
static_assert(sizeof(OrdelCloud_AddDeviceRequest) == 256);

// One device of an account; also the change-device request.
struct OrdelCloud_DeviceEntry {
    char Serial[20];
    char Name[128];
    char UserName[16];
    char Password[16];
};
static_assert(sizeof(OrdelCloud_DeviceEntry) == 180);

struct OrdelCloud_UpdateAnswer {
    int32_t State;
    char Version[32];      // in: the installed version; out: the offered one
    char Updater[128];
    char Description[1024];
};
static_assert(sizeof(OrdelCloud_UpdateAnswer) == 1188);

constexpr int kOrdelCloudDeviceArea = 18000;
constexpr int kOrdelCloudMaxDevices = kOrdelCloudDeviceArea / int(sizeof(OrdelCloud_DeviceEntry));
constexpr int kOrdelCloudUpdateRequestSize = 71936;

int32_t OrdelCloudClient_Init(const char* server, int32_t port, int32_t timeoutMs);
// Fills area (kOrdelCloudDeviceArea bytes) with at most kOrdelCloudMaxDevices entries
// and returns their number; an account with more devices is cut there.
int32_t OrdelCloudClient_GetDeviceByUserName(char* area, const char* userName, const char* password);
int32_t OrdelCloudClient_AddDevice(OrdelCloud_AddDeviceRequest request, const char* userName, const char* password);
int32_t OrdelCloudClient_ChangeDevInfo(const OrdelCloud_DeviceEntry* request, const char* userName,
                                       const char* password);
int32_t OrdelCloudClient_DeleteDevice(const char* cloudId, const char* userName, const char* password);
// Asks the update service (its own wire format, COrdelUpdateWire) with
// answer->Version as the installed version. 0 or above: answer filled.
int32_t OrdelCloudClient_TestUpdate(OrdelCloud_UpdateAnswer* answer, const char* request, int32_t mode);
