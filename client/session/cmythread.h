#pragma once

#include <cstdint>

#include "seenthread.h"

// A thread that runs one function once. The function keeps its own loop and stop
// flag; owners stop it and wait before destroying the thread.
class CMyThread : public CSeenThread
{
public:
    using ThreadFunc = int32_t (*)(intptr_t user);

    explicit CMyThread(QObject* parent = nullptr);
    ~CMyThread() override;

    ThreadFunc SetThreadFunc(ThreadFunc func, intptr_t user);

protected:
    void Run() override;

private:
    ThreadFunc m_func = nullptr;
    intptr_t m_arg = 0;
};
