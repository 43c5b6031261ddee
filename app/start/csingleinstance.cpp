#include "csingleinstance.h"

#include <QDir>

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() = default;

bool CSingleInstance::acquire()
{
    if (isHolding())
        return true;
    // System semaphores and shared memory keyed through ftok could meet a stale or
    // foreign semaphore and wait on it for ever; a lock file cannot hang the start.
    m_lock = std::make_unique<QLockFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("SystemObject")));
    // Only a holder that is gone makes the file stale, however long a live copy runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    m_lock.reset();
    return false;
}
