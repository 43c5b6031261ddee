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
    KALVO_WND_FIELD(bool, Sound, false)
#undef KALVO_WND_FIELD

public:
    // Window states.
    enum : int32_t { kIdle = 0, kLive = 1, kDevicePlayback = 2, kLocalPlayback = 3 };
    static constexpr int32_t kNormalSpeed = 1024;

    QMutex& Lock() { return m_lock; }

private:
    QMutex m_lock;
};
