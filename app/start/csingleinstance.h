#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// Refuses a second copy of the program. The copy that gets the lock file "SystemObject"
// in the temporary folder holds it for as long as this object lives; the kernel's file
// lock and the holder's process id make a file left by a killed copy free again.
// A holder that is ending says so in a file beside it, so that a copy started
// meanwhile waits for the end instead of being refused.
class CSingleInstance
{
public:
    enum class Claim { Held, Running, StillClosing };

    CSingleInstance();
    ~CSingleInstance();

    // true when this copy holds the lock now; false when another live copy does.
    bool acquire();
    // As acquire, but a holder that has said it is ending is waited for, up to waitMs.
    Claim acquireAfterClosing(int waitMs);
    bool isHolding() const { return m_lock && m_lock->isLocked(); }

    // The holder's run is ending: copies started from now on wait for it. Once.
    void markClosing();
    // Whether another copy holds the lock and has said that its run is ending.
    static bool holderIsClosing();

private:
    static QString lockPath();
    static QString closingPath();

    std::unique_ptr<QLockFile> m_lock;
    bool m_markedClosing = false;
};
