#pragma once

#include <QMutex>

class CDecodeChannel;

// Window index of the hidden channel that serves snapshots of device channels no pane
// shows; outside the window indexes so it never collides with a pane.
constexpr int SNAPSHOT_CHANNEL_INDEX = 490;

// Decoding channels by window index. Created on first use; lives until the process
// ends, and so do the channels it creates.
class CPlayWndTable
{
public:
    static constexpr int kMaxWindows = 320;

    static CPlayWndTable* GetInstance();

    // False, and nothing changed, when count is above 320. Otherwise stores the count
    // and creates the snapshot channel (once; later calls keep it).
    bool SetWindowCount(int count);
    int WindowCount() const;

    // The channel of a window index (0 to count - 1, created on first use) or the
    // snapshot channel for 490; null for any other index. Never deletes a channel.
    static CDecodeChannel* GetChannel(int window);

private:
    CPlayWndTable() = default;
    CDecodeChannel* Lookup(int window);

    CDecodeChannel* m_channels[kMaxWindows] = {};
    CDecodeChannel* m_snapshotChannel = nullptr;
    int m_windowCount = 0;
    mutable QMutex m_lock;
};
