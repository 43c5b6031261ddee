#pragma once

#include <cstddef>
#include <cstdint>

#include "kalvo_client.h"
#include "localrecordfileinfo.h"
#include "streamhandlemap.h"

struct Kalvo_LanDeviceInfo;

// Result code of an operation an adapter does not offer.
constexpr int32_t kResultNotSupported = -25;

// Record search condition (296 bytes); only the named fields are read.
struct RecordQuery
{
    int32_t Reserved0 = 0;
    int32_t Reserved4 = 0;
    int32_t LoginHandle = 0;
    int32_t DeviceId = 0;
    int32_t Channel = 0;     // 0-based
    int32_t StartTime = 0;   // seconds since 1970
    int32_t EndTime = 0;
    int32_t RecordType = 0;  // passed to the maker's library unchanged
    int32_t PerRequest = 0;  // records asked for per request
    uint8_t Reserved36[260] = {};
};
static_assert(sizeof(RecordQuery) == 296, "RecordQuery is 296 bytes");
static_assert(offsetof(RecordQuery, LoginHandle) == 8 && offsetof(RecordQuery, PerRequest) == 32,
              "RecordQuery layout");

// One recording found by a record search (196 bytes).
struct RecordFileInfo
{
    struct Time
    {
        int32_t Year, Month, Day, Weekday, Hour, Minute, Second, Daylight;
    };
    int32_t Channel = 0;
    int32_t Size = 0;
    int32_t RecordType = 0;  // 1 to 4, else 0
    char Name[108] = {};
    Time Start{};
    Time End{};
    int32_t DeviceValue = 0;
    int32_t Reserved188 = 0;
    int32_t Reserved192 = 0;
};
static_assert(sizeof(RecordFileInfo) == 196, "RecordFileInfo is 196 bytes");
static_assert(offsetof(RecordFileInfo, Name) == 12 && offsetof(RecordFileInfo, Start) == 120 &&
                  offsetof(RecordFileInfo, End) == 152 && offsetof(RecordFileInfo, DeviceValue) == 184,
              "RecordFileInfo layout");

// Pan-tilt-zoom parameters; a non-zero stop flag ends a continuous movement.
struct PTZParams
{
    int32_t Value1 = 0;  // speed or first parameter
    int32_t Value2 = 0;
    int32_t Value3 = 0;
    uint8_t Stop = 0;
};
static_assert(sizeof(PTZParams) == 16 && offsetof(PTZParams, Stop) == 12, "PTZParams layout");

// One device maker's way of talking to devices. Every slot may be called from any
// module thread; each adapter serialises its own critical sections. A slot an adapter
// does not offer answers kResultNotSupported or false and does nothing.
class ISocketInterFace
{
public:
    using DataCallback = StreamHandleMap::DataCallback;
    // (login handle, event kind, event record, record length, user value)
    using MessageCallback = void (*)(int32_t loginHandle, int32_t kind, const char* record, int32_t length,
                                     intptr_t user);
    // (0, login handle, user value)
    using DisconnectCallback = void (*)(int32_t zero, int32_t loginHandle, intptr_t user);
    // count 0: nothing found; -1: the search failed; -25: not offered.
    using RecordSearchCallback = void (*)(int32_t loginHandle, RecordFileInfo* files, int32_t count, intptr_t user);
    // Handed to the maker's library unchanged, so they keep its form.
    using PositionCallback = void (*)(int32_t handle, int32_t total, int32_t done, void* user);
    using TalkAudioCallback = void (*)(int32_t talkHandle, char* data, int32_t length, int32_t kind, void* user);
    // SetCallBack takes either kind through this type; kind 0 a MessageCallback, 1 a DisconnectCallback.
    using AnyCallback = void (*)();

    virtual ~ISocketInterFace();

    // The library's end: shuts the maker's library down before the adapter goes, so
    // that every call still waiting on a device returns at once. Later calls fail.
    virtual void ShutDown() {}

    virtual int32_t ConnectDevice(Kalvo_DeviceInfo device, Kalvo_DeviceInfo* result) = 0;
    virtual bool DisconnectDevice(int32_t loginHandle) = 0;
    virtual int32_t ConnectChanel(int32_t loginHandle, int32_t channel, int32_t streamType, void* window,
                                  DataCallback callback, intptr_t user) = 0;
    virtual bool DisconnectChanel(int32_t streamHandle, int32_t ignored1, int32_t ignored2) = 0;
    virtual int32_t GetDeviceConfig(int32_t loginHandle, int32_t ignored, int32_t command, int32_t channel,
                                    void* buffer, int32_t size, int32_t* returned, bool raw) = 0;
    virtual int32_t SetDeviceConfig(int32_t loginHandle, int32_t ignored, int32_t command, int32_t channel,
                                    const void* buffer, int32_t size, bool raw) = 0;
    virtual bool Reserved7(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return false; }
    virtual bool MakeKeyFrame(int32_t loginHandle, int32_t channel, int32_t streamType) = 0;
    virtual bool PTZControl(int32_t loginHandle, int32_t command, int32_t channel, const PTZParams* params,
                            int32_t ignored1, int32_t ignored2, int32_t ignored3) = 0;
    // Whether PTZControl can carry the command at all: a false PTZControl of a command
    // that it carries is the device's refusal.
    virtual bool OffersPtzCommand(int32_t command) const;
    // Right after a false PTZControl on the same thread: whether the device kept silent
    // past the maker's library's wait, rather than refusing.
    virtual bool PtzUnanswered() const;
    virtual int32_t StartTalk(int32_t loginHandle, int32_t ignored, TalkAudioCallback callback, intptr_t user) = 0;
    virtual bool StopTalk(int32_t talkHandle, int32_t ignored) = 0;
    virtual bool SendTalkData(int32_t talkHandle, const char* data, int32_t length) = 0;
    virtual int32_t SearchRecordFile(RecordQuery query, RecordSearchCallback callback, intptr_t user) = 0;
    virtual int32_t PlayBackByRecordFile(int32_t loginHandle, int32_t channel, const LocalRecordFileInfo* file,
                                         PositionCallback position, DataCallback data, intptr_t user,
                                         int32_t ignored) = 0;
    virtual int32_t DownLoadByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end, char* name,
                                   const char* folder, PositionCallback position, int32_t ignored, intptr_t user);
    virtual int32_t DownLoadByRecordFile(int32_t loginHandle, int32_t ignored, const LocalRecordFileInfo* file,
                                         const char* savePath, PositionCallback position, intptr_t user) = 0;
    virtual int32_t PlayBackByTime(int32_t loginHandle, int32_t channel, int32_t start, int32_t end,
                                   PositionCallback position, DataCallback data, intptr_t user, int32_t ignored) = 0;
    virtual bool PausePlayBack(int32_t handle, int32_t ignored1, int32_t ignored2, bool pause) = 0;
    virtual bool StopPlayBack(int32_t handle, int32_t ignored1, int32_t ignored2) = 0;
    virtual bool StopDownLoad(int32_t handle, int32_t ignored1, int32_t ignored2) = 0;
    virtual bool SeekPlayBack(int32_t handle, int32_t position, int32_t position2, int32_t ignored1,
                              int32_t ignored2) = 0;
    virtual bool FastPlayBack(int32_t handle, int32_t ignored, int32_t level);
    virtual bool SlowPlayBack(int32_t handle, int32_t ignored, int32_t level);
    virtual bool SearchDevice(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs) = 0;
    virtual bool SearchDeviceV2(Kalvo_LanDeviceInfo* devices, int32_t capacity, int32_t* count, int32_t timeoutMs,
                                int32_t mode);
    virtual bool SyncDeviceTime(int32_t loginHandle) = 0;
    virtual int32_t ModifyDeviceIP(void* request) = 0;
    virtual bool SetAlarmListen(int32_t loginHandle, bool on) = 0;
    virtual int32_t SearchDeviceLog(int32_t loginHandle, const void* condition, void* result, int32_t ignored1,
                                    int32_t ignored2) = 0;
    virtual bool RebootDevice(int32_t loginHandle) = 0;
    virtual void SetCallBack(int32_t kind, AnyCallback callback, intptr_t user) = 0;
    // A download's bytes where the library's 32-bit report cannot tell them: total and
    // done come in as the library reported them and the adapter may put its own counts
    // in their place. False, both untouched, when it keeps none for that download.
    virtual bool DownloadBytes(int32_t handle, int64_t& total, int64_t& done);

    StreamHandleMap& StreamHandles() { return m_streamHandles; }

protected:
    StreamHandleMap m_streamHandles;
};

// Vendor codes of the device record.
enum VendorCode : int32_t { kVendorOwn = 0, kVendorOnvif = 1, kVendorHik = 2, kVendorDahua = 3 };

// The adapter of a vendor code, created on first use and shared afterwards; null for
// a code without one. The device type is not used.
ISocketInterFace* GetSocketInterFace(int32_t deviceType, int32_t vendor);
// Deletes the adapter of a vendor, if any; the next request creates a new one.
void ReleaseSocketInterFace(int32_t deviceType, int32_t vendor);
// ShutDown of every adapter made so far (test stand-ins included); makes none.
void ShutDownSocketInterFaces();
// Tests: GetSocketInterFace answers this adapter for the vendor until it is set back to
// null. The caller keeps ownership; ReleaseSocketInterFace leaves it alone.
void SetSocketInterFaceOverrideForTest(int32_t vendor, ISocketInterFace* adapter);

// A device library's error code as the library's result code.
int32_t TranslateDeviceError(int32_t code, int32_t vendor);
