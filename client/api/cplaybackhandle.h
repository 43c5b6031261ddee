#pragma once

#include "clientmessage.h"

// Turns record search and playback requests into messages for the worker modules and their answers into callbacks.
class CPlaybackHandle
{
public:
    static CPlaybackHandle* GetInstance();
    static void DestroyInstance();

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);

private:
    CPlaybackHandle() = default;
    ~CPlaybackHandle() = default;
};
