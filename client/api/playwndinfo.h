#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>

// The library's record of one live or playback window. The callers' threads, the
// event thread and the tour thread use a record at once, so every field is atomic and
// Reset, which changes several, holds the record's own lock.
class PlayWndInfo
{
public:
    explicit PlayWndInfo(int32_t number);

    void Reset();

    // What a live window shows, read together under the record's lock.
    struct LiveView
    {
        int32_t deviceId = 0;
        int32_t channel = 0;
        int32_t stream = 0;
        int32_t streamHandle = 0;
        intptr_t windowHandle = 0;
        bool recording = false;
    };
    // Marks the window previewing the device channel, before the device answered. The
    // stream handle field then holds the preview's own number, which its close request
    // carries.
    void StartLive(int32_t deviceId, int32_t channel, int32_t stream, int32_t mark);
    // The device reported the stream open; false, changing nothing, when the window
    // shows another channel by now or was stopped.
    bool ConfirmLive(int32_t deviceId, int32_t channel);
    // When the window is in live preview: copies what it shows into out and resets it,
    // in one step, so two closers cannot both close the same preview.
    bool TakeLive(LiveView& out);
    // Resets the record when it still shows the device channel (and, when given, the
    // stream handle); false when it shows something else by now.
    bool ResetIfShowing(int32_t deviceId, int32_t channel);
    bool ResetIfShowing(int32_t deviceId, int32_t channel, int32_t streamHandle);
    // As above, for a preview numbered at most newestStreamHandle.
    bool ResetIfOpenedBefore(int32_t deviceId, int32_t channel, int32_t newestStreamHandle);

#define KALVO_WND_FIELD(Type, Name, init)                              \
public:                                                                \
    void Set##Name(Type value) { m_##Name.store(value); }              \
    Type Get##Name() const { return m_##Name.load(); }                 \
private:                                                               \
    std::atomic<Type> m_##Name{init};

    KALVO_WND_FIELD(intptr_t, WindowHandle, 0)
    KALVO_WND_FIELD(int32_t, WindowNumber, 0)
    KALVO_WND_FIELD(int32_t, OpenFlag, 0)
    KALVO_WND_FIELD(int32_t, State, 0)
    KALVO_WND_FIELD(int32_t, PreviewMark, 0)
    KALVO_WND_FIELD(int32_t, Stream, 0)
    KALVO_WND_FIELD(bool, ClosedByDisconnect, false)
    KALVO_WND_FIELD(int32_t, DeviceId, 0)
    KALVO_WND_FIELD(int32_t, Channel, 0)
    KALVO_WND_FIELD(int32_t, Speed, 1024)
    KALVO_WND_FIELD(int32_t, StreamHandle, 0)
    KALVO_WND_FIELD(int32_t, PlaybackTaskId, 0)
    KALVO_WND_FIELD(bool, ByTime, false)
    KALVO_WND_FIELD(bool, Recording, false)
    KALVO_WND_FIELD(bool, ByHand, false)  // the recording flag is of a recording begun by hand
    KALVO_WND_FIELD(bool, Sound, false)
#undef KALVO_WND_FIELD

public:
    // Window states.
    enum : int32_t { kIdle = 0, kLive = 1, kDevicePlayback = 2, kLocalPlayback = 3 };
    static constexpr int32_t kNormalSpeed = 1024;

    QMutex& Lock() { return m_lock; }

private:
    void ResetFields();

    QMutex m_lock;
};
