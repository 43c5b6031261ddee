// Faults on purpose, on a thread of its own, after installing the crash handler.
//   crashprobe segv      a write through a null pointer
//   crashprobe abort     abort()
//   crashprobe replaced  a library takes SIGSEGV after start-up; the fault follows
//                        once the event loop has run
//   crashprobe none      no reporter installed
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <thread>

#include "ccrashhandler.h"

namespace {

void Fault(const QByteArray& mode)
{
    std::thread t([mode] {
        if (mode == "abort")
            std::abort();
        volatile int* nothing = nullptr;
        *nothing = 42;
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
