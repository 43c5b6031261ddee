#pragma once

#include <QString>

// The running processes, read from /proc.
class CProcessList
{
public:
    // The id of a process whose executable file name is exactly `name` (case counts) and
    // that works on the application folder `applicationFolder` (its $TORVIK_HOME, else the
    // folder of its executable), 0 when none runs. So the main program of another data
    // folder, of this installation or another, does not hold this one back. A process
    // whose executable or environment cannot be read (another user's) never counts.
    static qint64 runningOn(const QString& name, const QString& applicationFolder);
};
