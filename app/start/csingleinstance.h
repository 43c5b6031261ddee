#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

#include <memory>

// Refuses a second copy of the program: a system semaphore keyed by the application
// name guards the test-and-create of the shared memory block "SystemObject", which
// the copy that got it holds for as long as this object lives.
class CSingleInstance
{
public:
    explicit CSingleInstance(const QString& applicationName);
    ~CSingleInstance();

    // true when this copy holds the block now; false when another live copy does.
    bool acquire();
    bool isHolding() const { return m_holding; }

private:
    QSystemSemaphore m_semaphore;
    std::unique_ptr<QSharedMemory> m_block;
    bool m_holding = false;
};
