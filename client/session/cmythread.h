#pragma once

#include <QThread>

#include <cstdint>

// A thread that runs one function once. The function keeps its own loop and stop
// flag; owners stop it and wait before destroying the thread.
class CMyThread : public QThread
{
public:
    using ThreadFunc = int32_t (*)(intptr_t user);

    explicit CMyThread(QObject* parent = nullptr);
    ~CMyThread() override;

    ThreadFunc SetThreadFunc(ThreadFunc func, intptr_t user);

protected:
    void run() override;

private:
    ThreadFunc m_func = nullptr;
    intptr_t m_arg = 0;
};
