// Linked only into race-detector builds of the programs. The system's Qt is not built
// with the detector: its semaphores and its thread pool hand work over through futexes
// the detector cannot see. Qt's GUI library splits large image scaling and conversion
// into jobs on the global pool and waits for them on a semaphore, all through exported
// calls; defining those calls here puts them ahead of Qt's in the symbol lookup, and
// each forwards to Qt's own after telling the detector about the hand-over. Nothing is
// hidden: accesses are still checked, they are only ordered as Qt orders them.
//
// The pool's own queue, kept under a lock inside Qt, would still look unordered, so the
// GUI library's jobs run on threads of their own instead: they stay parallel, and their
// start and end are both seen. The GUI library waits for each of them at once, so no
// wait for the pool misses them.

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace {

template <typename Fn>
Fn QtCall(const char* mangled)
{
    void* found = dlvsym(RTLD_NEXT, mangled, "Qt_6");
    if (!found)
        found = dlsym(RTLD_NEXT, mangled);
    if (!found) {
        std::fprintf(stderr, "qthandover: %s not found in Qt\n", mangled);
        std::abort();
    }
    return reinterpret_cast<Fn>(found);
}

// A pool job made whole before it is handed over, so the pool thread's run and its
// delete of the job are ordered after everything the starting thread wrote.
class CSeenRunnable : public QRunnable
{
public:
    explicit CSeenRunnable(std::function<void()> call) : m_call(std::move(call)) {}
    void run() override
    {
        __tsan_acquire(this);
        m_call();
    }

private:
    std::function<void()> m_call;
};

bool CalledFromQtGui(const void* returnAddress)
{
    Dl_info info{};
    return dladdr(returnAddress, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "libQt6Gui.so");
}

}  // namespace

void QSemaphore::release(int n)
{
    using Fn = void (*)(QSemaphore*, int);
    static const Fn real = QtCall<Fn>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    real(this, n);
}

void QSemaphore::acquire(int n)
{
    using Fn = void (*)(QSemaphore*, int);
    static const Fn real = QtCall<Fn>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    using Fn = bool (*)(QSemaphore*, int);
    static const Fn real = QtCall<Fn>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = real(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    using Fn = bool (*)(QSemaphore*, int, int);
    static const Fn real = QtCall<Fn>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = real(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (!functionToRun)
        return;
    if (CalledFromQtGui(__builtin_return_address(0))) {
        std::thread(std::move(functionToRun)).detach();
        return;
    }
    auto* job = new CSeenRunnable(std::move(functionToRun));
    __tsan_release(job);
    start(static_cast<QRunnable*>(job), priority);
}

