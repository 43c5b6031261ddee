#include "csingleinstance.h"

namespace {

const char kBlockKey[] = "SystemObject";

}  // namespace

CSingleInstance::CSingleInstance(const QString& applicationName)
    : m_semaphore(applicationName, 1, QSystemSemaphore::Open)
{
}

CSingleInstance::~CSingleInstance()
{
    m_block.reset();
}

bool CSingleInstance::acquire()
{
    if (m_holding)
        return true;
    m_semaphore.acquire();
    {
        // A copy killed without its clean-up leaves the block behind with nobody
        // attached. Attaching and detaching again frees such a block, and leaves one
        // that a live copy holds in place.
        QSharedMemory stale(QString::fromLatin1(kBlockKey));
        if (stale.attach())
            stale.detach();
    }
    m_block = std::make_unique<QSharedMemory>(QString::fromLatin1(kBlockKey));
    m_holding = m_block->create(1, QSharedMemory::ReadWrite);
    if (!m_holding)
        m_block.reset();
    m_semaphore.release();
    return m_holding;
}
