/*
 * Starts a detached program through the installed hook when there is one, returning the hook's
 * answer unchanged, and through QProcess otherwise.
 */
#include "cprocesslauncher.h"

#include <QProcess>

namespace {

CProcessLauncher::Launcher& Hook()
{
    static CProcessLauncher::Launcher hook;
    return hook;
}

}  // namespace

bool CProcessLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    if (Hook())
        return Hook()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void CProcessLauncher::setLauncher(Launcher hook)
{
    Hook() = std::move(hook);
}
