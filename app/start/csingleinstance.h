#pragma once

#include <QLockFile>

#include <memory>

// Refuses a second copy of the program. The copy that gets the lock file "SystemObject"
// in the temporary folder holds it for as long as this object lives; the kernel's file
// lock and the holder's process id make a file left by a killed copy free again.
class CSingleInstance
{
public:
    CSingleInstance();
    ~CSingleInstance();

    // true when this copy holds the lock now; false when another live copy does.
    bool acquire();
    bool isHolding() const { return m_lock && m_lock->isLocked(); }

private:
    std::unique_ptr<QLockFile> m_lock;
};
