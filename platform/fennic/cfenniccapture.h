#pragma once

// The microphone: blocks of 16-bit mono samples delivered to a callback on a capture
// thread of its own. Without an input device a 1 kHz tone is delivered at the pace a
// microphone would have.

#include "fennic.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CFennicCapture
{
public:
    static CFennicCapture& Instance();

    // False when a capture runs or the arguments are unusable.
    bool Start(Fennic_AudioCaptureCallBack callback, int32_t bits, int32_t rate, int32_t blockLength, void* user);
    // Returns once no callback runs. False when no capture ran.
    bool Stop();

private:
    CFennicCapture() = default;
    void Run();
    bool RunDevice();
    void RunTone();
    bool Stopping();

    std::mutex m_control;  // one Start or Stop at a time
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
    Fennic_AudioCaptureCallBack m_callback = nullptr;
    void* m_user = nullptr;
    int m_rate = 0;
    int m_blockLength = 0;
};
