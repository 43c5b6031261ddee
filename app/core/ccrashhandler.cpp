/*
 * Catches fatal signals, writes a plain-text report file and passes a short text to a reporter
 * callback; reportCrash can start an external program with that text. installCrashHandler prepares
 * paths, arguments and buffers while the process still works normally, because an allocation
 * inside the handler might hang. On a fault crashExceptionFilter lets one thread through, writes
 * the file, fills g_report, calls the reporter and ends the process. lockUnhandledExceptionFilter
 * puts the handler back where something else has replaced it.
 */
#include "ccrashhandler.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "appfolder.h"
#include "cappversioninfo.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The text built in crashExceptionFilter takes at most 95 characters: 41 for the labels and up to
// 18 for each of three hex numbers. Longer text from elsewhere is cut at 127 plus the end mark.
constexpr int kReportBytes = 128;
constexpr int kReporterArguments = 7;
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr int kBacktraceDepth = 64;

// Prepared at install; the handler only reads them.
CrashReporter g_reporter = nullptr;
char g_dumpPath[PATH_MAX] = {};
std::string g_program;
std::string g_arguments[kReporterArguments - 1];
char g_report[kReportBytes] = {};
// Program name, seven arguments and the closing null that execv needs. The entries point into
// g_arguments and g_report, so those strings must not be reassigned once the handler is in place.
char* g_argv[kReporterArguments + 2] = {};
std::atomic<bool> g_installed{false};
std::atomic<long> g_owner{0};  // the thread that handles the fault

// Text written by hand: no allocation, no locale, no stdio.
class Text
{
public:
    Text(char* buffer, std::size_t size) : m_buffer(buffer), m_size(size) { m_buffer[0] = 0; }
    // Null adds nothing. Text that does not fit is cut, with one byte kept back for the end mark.
    Text& add(const char* s)
    {
        while (s && *s && m_used + 1 < m_size)
            m_buffer[m_used++] = *s++;
        m_buffer[m_used] = 0;
        return *this;
    }
    Text& hex(uint64_t v)
    {
        // Digits come out lowest first and are copied backwards: 0x1a yields a, then 1. The do
        // loop makes zero print as 0x0.
        char digits[17];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v != 0);
        add("0x");
        while (n > 0 && m_used + 1 < m_size)
            m_buffer[m_used++] = digits[--n];
        m_buffer[m_used] = 0;
        return *this;
    }
    Text& dec(int64_t v)
    {
        char digits[21];
        int n = 0;
        const bool negative = v < 0;
        // Adding 1 before negating keeps the smallest int64_t from overflowing: -5 gives 4, then 5
        // as unsigned.
        uint64_t u = negative ? uint64_t(-(v + 1)) + 1 : uint64_t(v);
        do {
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative)
            add("-");
        while (n > 0 && m_used + 1 < m_size)
            m_buffer[m_used++] = digits[--n];
        m_buffer[m_used] = 0;
        return *this;
    }
    std::size_t size() const { return m_used; }

private:
    char* m_buffer;
    std::size_t m_size;
    std::size_t m_used = 0;
};

// Goes on after a partial write and gives up at the first error or zero.
void WriteAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return;
        p += w;
        n -= std::size_t(w);
    }
}

uint64_t InstructionAddress(const void* context)
{
#if defined(__x86_64__)
    return context ? uint64_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]) : 0;
#elif defined(__aarch64__)
    return context ? uint64_t(static_cast<const ucontext_t*>(context)->uc_mcontext.pc) : 0;
#else
    (void)context;
    return 0;
#endif
}

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

bool InstallHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &crashExceptionFilter;
    // SA_ONSTACK moves the handler to the alternate stack; without it an overflowed stack would
    // leave no room to run it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction stands before ok in the test, so a failure for one signal does not keep the others
    // from being tried.
    for (int signal : kSignals)
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

// The thread that installs the handler gets a stack of its own for it, so that an
// overflow of its normal stack is still reported.
void InstallAlternateStack()
{
    // Static and never freed, as the kernel goes on using it; a second call registers the same
    // block.
    static char* stack = new char[kAltStackBytes];
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = stack;
    ss.ss_size = kAltStackBytes;
    sigaltstack(&ss, nullptr);
}

// Cuts from the last ".exe" on: "/a/b/view.exe" gives "view", and a name without it is kept whole.
QString ApplicationName(const QString& filePath)
{
    QString name = filePath.mid(filePath.lastIndexOf(QLatin1Char('/')) + 1);
    const int exe = name.lastIndexOf(QLatin1String(".exe"));
    return exe >= 0 ? name.left(exe) : name;
}

}  // namespace

void installCrashHandler(CrashReporter reporter)
{
    g_reporter = reporter;

    const QByteArray dump = torvik::InApplicationFolder(QStringLiteral("CrashDumpFile.dmp")).toLocal8Bit();
    // A path too long for the buffer gets no dump rather than one somewhere else.
    if (dump.size() < qsizetype(sizeof g_dumpPath))
        std::memcpy(g_dumpPath, dump.constData(), size_t(dump.size()) + 1);
    else
        g_dumpPath[0] = 0;

    const QString filePath = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    const AppVersionRecord version = CAppVersionInfo::readInstalledVersion();
    g_program = torvik::InProgramFolder(QStringLiteral("zirrow")).toLocal8Bit().toStdString();
    const QString arguments[kReporterArguments - 1] = {
        filePath,
        ApplicationName(filePath),
        QStringLiteral("20"),
        version.versionText,
        QString::number(version.numbers[4]),
        version.releaseDate.toString(QStringLiteral("yyyyMMdd")),
    };
    g_argv[0] = g_program.data();
    for (int i = 0; i < kReporterArguments - 1; ++i) {
        g_arguments[i] = arguments[i].toLocal8Bit().toStdString();
        g_argv[i + 1] = g_arguments[i].data();
    }
    g_argv[kReporterArguments] = g_report;
    g_argv[kReporterArguments + 1] = nullptr;

    // The first backtrace loads what it needs; in the handler nothing may load.
    void* frames[2];
    backtrace(frames, 2);

    // Comes after the globals above are filled, as a signal may arrive as soon as the handlers are
    // in.
    InstallAlternateStack();
    g_installed = InstallHandlers();
    lockUnhandledExceptionFilter();
    // Libraries loaded during start-up may take the signals; once the event loop
    // runs, the handler takes them back.
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { lockUnhandledExceptionFilter(); });
}

// Returns 1 if each listed signal was found with or given back to the handler, 0 if a call failed
// or the installation did not succeed. Handlers found in its place are replaced and not chained
// to.
int lockUnhandledExceptionFilter()
{
    if (!g_installed.load())
        return 0;
    int ok = 1;
    for (int signal : kSignals) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0) {
            ok = 0;
            continue;
        }
        // The flag is tested first because sa_sigaction may share its storage with sa_handler and
        // counts only when SA_SIGINFO is set.
        const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &crashExceptionFilter;
        if (ours)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = &crashExceptionFilter;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0)
            ok = 0;
    }
    return ok;
}

// Returns true once the file could be opened, even if writing is cut short. An empty path, as left
// by the installer for one too long, means no dump.
bool writeMiniDump(const char* path, const siginfo_t* info, const void* context)
{
    if (!path || !*path)
        return false;
    ::unlink(path);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    char line[256];
    Text t(line, sizeof line);
    t.add("Torvik crash report\nSignal: ").add(SignalName(info ? info->si_signo : 0)).add(" (")
        .dec(info ? info->si_signo : 0).add("), code ").dec(info ? info->si_code : 0).add("\n");
    WriteAll(fd, line, t.size());
    Text a(line, sizeof line);
    a.add("Fault address: ").hex(info ? uint64_t(uintptr_t(info->si_addr)) : 0).add("\nInstruction: ")
        .hex(InstructionAddress(context)).add("\nProcess: ").dec(::getpid()).add(", thread ")
        .dec(long(::syscall(SYS_gettid))).add("\nBacktrace:\n");
    WriteAll(fd, line, a.size());
    void* frames[kBacktraceDepth];
    const int depth = backtrace(frames, kBacktraceDepth);
    // Writes straight to the descriptor, where backtrace_symbols would allocate its strings.
    backtrace_symbols_fd(frames, depth, fd);
    ::close(fd);
    return true;
}

void reportCrash(const char* text)
{
    char line[256];
    Text t(line, sizeof line);
    t.add("App ").add(g_arguments[1].c_str()).add(" Crashed, Report Error ").add(text ? text : "").add("\n");
    WriteAll(STDERR_FILENO, line, t.size());
    // Compared by address: given g_report itself, the Text constructor would blank the first byte
    // and lose the message before it is copied.
    if (text != g_report) {
        Text copy(g_report, sizeof g_report);
        copy.add(text);
    }
    if (g_program.empty())
        return;
    // _Fork skips the atfork handlers that fork runs, which could block on locks held at the
    // crash. Nothing waits for the child.
    const pid_t child = _Fork();
    if (child == 0) {
        // Detached: the reporter outlives the process that crashed.
        ::setsid();
        ::execv(g_program.c_str(), g_argv);
        ::_exit(127);
    }
}

void crashExceptionFilter(int signal, siginfo_t* info, void* context)
{
    // One thread reports; a fault of another thread meanwhile waits for the end, and
    // a fault inside the handler itself ends the process at once.
    const long self = long(::syscall(SYS_gettid));
    long expected = 0;
    // On failure expected holds the owner's thread id, which tells a nested fault from one in
    // another thread.
    if (!g_owner.compare_exchange_strong(expected, self)) {
        if (expected == self)
            ::_exit(-1);
        for (;;)
            ::pause();
    }
    writeMiniDump(g_dumpPath, info, context);
    if (g_reporter) {
        Text report(g_report, sizeof g_report);
        // The code is the signal number in hex: SIGSEGV, 11 on Linux, becomes 0xb.
        report.add("Exception Code:").hex(uint64_t(signal)).add("\nException Address:")
            .hex(InstructionAddress(context)).add("\nParam:").hex(info ? uint64_t(uintptr_t(info->si_addr)) : 0);
        g_reporter(g_report);
    }
    ::_exit(-1);
}
