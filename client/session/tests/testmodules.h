#pragma once

#include <QMutex>
#include <QSemaphore>
#include <QTest>

#include "cprocessbase.h"

// A module that never runs a thread: messages pushed to it stay on its list for the
// test to take.
class CInboxModule : public CProcessBase
{
public:
    explicit CInboxModule(CProcessBase* parent)
        : CProcessBase(parent, false)
    {
    }
    void StartThread(QThread::Priority) override {}
    bool StopThread(unsigned long) override { return true; }

    // Waits up to 5 s for the next message.
    bool Next(ModuleMessage& out)
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (TakeNextMessage(out))
                return true;
            QThread::msleep(1);
        }
        return false;
    }
};
