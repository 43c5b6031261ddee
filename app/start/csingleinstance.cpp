#include "csingleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QThread>

namespace {
// How often a copy started while another ends looks whether the lock is free.
constexpr unsigned long kClosingLookMs = 50;
}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance()
{
    const bool marked = m_markedClosing && isHolding();
    // The lock goes first: a copy waiting for this end must never find the lock held
    // and the mark gone, which would read as a copy that runs.
    m_lock.reset();
    if (!marked)
        return;
    QFile mark(closingPath());
    if (mark.open(QIODevice::ReadOnly) && mark.readAll().trimmed().toLongLong() == QCoreApplication::applicationPid()) {
        mark.close();
        mark.remove();
    }
}

QString CSingleInstance::lockPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("SystemObject"));
}

QString CSingleInstance::closingPath()
{
    return lockPath() + QStringLiteral(".closing");
}

bool CSingleInstance::acquire()
{
    if (isHolding())
        return true;
    // System semaphores and shared memory keyed through ftok could meet a stale or
    // foreign semaphore and wait on it for ever; a lock file cannot hang the start.
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a holder that is gone makes the file stale, however long a live copy runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        // A mark left by a copy that died while it ended would make a later start of
        // another copy with that process id wait for an end that never comes.
        QFile::remove(closingPath());
        return true;
    }
    m_lock.reset();
    return false;
}

CSingleInstance::Claim CSingleInstance::acquireAfterClosing(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (acquire())
            return Claim::Held;
        // The holder may have ended between the two looks: then the lock is free now.
        if (!holderIsClosing())
            return acquire() ? Claim::Held : Claim::Running;
        if (deadline.hasExpired())
            return Claim::StillClosing;
        QThread::msleep(kClosingLookMs);
    }
}

void CSingleInstance::markClosing()
{
    if (m_markedClosing || !isHolding())
        return;
    m_markedClosing = true;
    QSaveFile mark(closingPath());
    if (mark.open(QIODevice::WriteOnly)) {
        mark.write(QByteArray::number(QCoreApplication::applicationPid()));
        mark.commit();
    }
}

bool CSingleInstance::holderIsClosing()
{
    qint64 holder = 0;
    QString host, application;
    if (!QLockFile(lockPath()).getLockInfo(&holder, &host, &application) || holder <= 0)
        return false;
    QFile mark(closingPath());
    if (!mark.open(QIODevice::ReadOnly))
        return false;
    // A mark left by an earlier holder names another process.
    return mark.readAll().trimmed().toLongLong() == holder;
}
