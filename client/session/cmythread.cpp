#include "cmythread.h"

CMyThread::CMyThread(QObject* parent)
    : CSeenThread(parent)
{
}

CMyThread::~CMyThread()
{
    // Destroying a running QThread aborts the process; owners must have waited, but
    // a thread that is still finishing its function is waited for here.
    if (isRunning()) {
        quit();
        wait();
    }
    SeenEnded();
    m_func = nullptr;
}

CMyThread::ThreadFunc CMyThread::SetThreadFunc(ThreadFunc func, intptr_t user)
{
    m_func = func;
    m_arg = user;
    return func;
}

void CMyThread::Run()
{
    if (m_func)
        m_func(m_arg);
}
