// Faults on purpose, on a thread of its own, after installing the crash handler.
//   crashprobe segv      a write to a page without access
//   crashprobe abort     abort()
//   crashprobe replaced  a library takes SIGSEGV after start-up; the fault follows
//                        once the event loop has run
//   crashprobe none      no reporter installed
#include <QCoreApplication>
#include <QTimer>

#include <sys/mman.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ccrashhandler.h"

namespace {

void Fault(const QByteArray& mode)
{
    std::thread t([mode] {
        if (mode == "abort")
            std::abort();
        // A page nobody may touch: a real access violation, which a null store is not
        // under the undefined-behaviour checker (it stops the program first).
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            std::abort();
        std::printf("%#" PRIxPTR "\n", reinterpret_cast<uintptr_t>(page));
        std::fflush(stdout);
        *static_cast<volatile int*>(page) = 42;
    });
    t.join();
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("segv");
    installCrashHandler(mode == "none" ? nullptr : &reportCrash);
    if (mode == "replaced") {
        std::signal(SIGSEGV, SIG_DFL);
        QTimer::singleShot(50, [mode] { Fault(mode); });
        return app.exec();
    }
    Fault(mode);
    return 0;
}
