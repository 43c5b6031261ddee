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
// wait for the pool misses them. Our own pools' jobs (the login module's) run on threads
// of their own for the same reason, and a wait for such a pool waits for them too; each
// pool's user bounds how many it starts at once.

#include <QSemaphore>
#include <QThreadPool>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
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

// Jobs of our own pools still running, by pool.
struct SOwnJobs
{
    std::mutex lock;
    std::condition_variable done;
    std::map<const QThreadPool*, int> running;
};

SOwnJobs& OwnJobs()
{
    static SOwnJobs* const jobs = new SOwnJobs;  // threads may end after the program's statics
    return *jobs;
}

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
    SOwnJobs& jobs = OwnJobs();
    {
        std::lock_guard<std::mutex> lock(jobs.lock);
        ++jobs.running[this];
    }
    std::thread([pool = this, job = std::move(functionToRun), &jobs]() mutable {
        job();
        job = nullptr;  // what it holds goes before a wait for the pool returns
        {
            std::lock_guard<std::mutex> lock(jobs.lock);
            if (--jobs.running[pool] == 0)
                jobs.running.erase(pool);
        }
        jobs.done.notify_all();
    }).detach();
}

bool QThreadPool::waitForDone(int msecs)
{
    SOwnJobs& jobs = OwnJobs();
    {
        std::unique_lock<std::mutex> lock(jobs.lock);
        const auto idle = [&] { return jobs.running.count(this) == 0; };
        if (msecs < 0)
            jobs.done.wait(lock, idle);
        else if (!jobs.done.wait_for(lock, std::chrono::milliseconds(msecs), idle))
            return false;
    }
    using Fn = bool (*)(QThreadPool*, int);
    static const Fn real = QtCall<Fn>("_ZN11QThreadPool11waitForDoneEi");
    return real(this, msecs);
}

