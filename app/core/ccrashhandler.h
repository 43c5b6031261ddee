#pragma once

#include <csignal>

// Crash handling: a fault on any thread (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// writes "CrashDumpFile.dmp", a text report, into the application folder, starts the
// crash reporter "zirrow" beside it with seven arguments and ends the process with
// exit status 255. Everything the handler needs is prepared when it is installed;
// the handler itself only formats the report by hand and makes system calls that are
// safe in a signal handler.

// Receives the three-line report text: "Exception Code:0x..\nException Address:0x..\nParam:0x..".
using CrashReporter = void (*)(const char* report);

// Stores the reporter, prepares the dump path and the reporter's command line (from
// the application's file path and "version.txt"), installs the handler on an
// alternate stack and locks it in place. Call once, right after the application
// object exists.
void installCrashHandler(CrashReporter reporter);

// The handler. It does not return: it ends the process.
void crashExceptionFilter(int signal, siginfo_t* info, void* context);

// Writes the text report of a fault to path. false when the file cannot be made.
bool writeMiniDump(const char* path, const siginfo_t* info, const void* context);

// Puts the handler back for every fault signal whose handler something else has
// replaced since it was installed. Non-zero when all of them are the handler's
// afterwards, 0 when it was never installed or a signal refused.
int lockUnhandledExceptionFilter();

// Starts the crash reporter with its seven arguments, the last the report text.
void reportCrash(const char* text);
