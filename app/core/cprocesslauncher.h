#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starting another program: detached, with an argument list, never through a shell.
// Every start of the window program goes through here, so a test answers it instead.
class CProcessLauncher
{
public:
    using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;

    static bool startDetached(const QString& program, const QStringList& arguments);
    // Null restores the real start.
    static void setLauncher(Launcher hook);
};
