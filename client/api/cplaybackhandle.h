#pragma once

#include <cstdint>

#include "clientmessage.h"

class PlayWndInfo;

// Turns record search and playback requests into messages for the worker modules and their answers into callbacks.
class CPlaybackHandle
{
public:
    static CPlaybackHandle* GetInstance();
    static void DestroyInstance();

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);

    // Sound of a playback window (open flag 1): a local file through its decoding
    // channel, a device playback through the worker. True when done.
    bool OpenSound(PlayWndInfo& record);
    bool CloseSound(PlayWndInfo& record);
    // Digital zoom of a playback window: 1 done, 0 no such window or no channel.
    int32_t DisplayRegion(int32_t window, const int32_t values[6], uint8_t enable);

private:
    CPlaybackHandle() = default;
    ~CPlaybackHandle() = default;
};
