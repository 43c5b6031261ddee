#pragma once

#include <QString>

// The running processes, read from /proc.
class CProcessList
{
public:
    // Whether a process runs whose executable file name is exactly `name` (case counts).
    // With a non-empty `folder`, only executables in that folder count, so the main program
    // of another installation on the same machine does not hold this one back. A process
    // whose executable cannot be read (another user's) never counts.
    static bool isRunning(const QString& name, const QString& folder = QString());
};
