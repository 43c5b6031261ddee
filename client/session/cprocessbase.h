#pragma once

#include <QMutex>
#include <condition_variable>
#include <mutex>

#include <atomic>
#include <climits>
#include <deque>
#include <functional>
#include <map>

#include "modulemessage.h"
#include "seenthread.h"

// Base of every worker module: a thread with a locked message list that handles one
// message per pass, a map of requests it sent and still waits for, and a map of
// messages parked until something else has been obtained.
class CProcessBase : public CSeenThread
{
public:
    CProcessBase(CProcessBase* parent, bool isRouter);
    ~CProcessBase() override;

    virtual void StartThread(QThread::Priority priority);
    // Sets the stop flag and waits at most waitMs (ULONG_MAX means 5000 ms). Returns
    // whether the thread has ended.
    virtual bool StopThread(unsigned long waitMs = ULONG_MAX);
    virtual int Route(ModuleMessage& message);
    // Non-zero: the result of an answer that the framework sends to the parent.
    virtual int OnRequest(ModuleMessage& message);
    virtual int OnNotify(ModuleMessage& message);
    virtual int OnResponse(ModuleMessage& response, ModuleMessage& request);

    // Puts the message on the module's list. A module may instead take it on at once,
    // on the sender's thread, in the order it comes.
    virtual int PushMessage(const ModuleMessage& message);
    // Without a target the message goes to the parent's Forward.
    int SendModuleMessage(ModuleMessage& message, CProcessBase* target = nullptr);
    // Takes what a module below sent without a target, its answers included: a plain
    // parent keeps it on its own list, the router hands it to the module it is for.
    virtual int Forward(const ModuleMessage& message);
    static void MakeResponse(const ModuleMessage& request, ModuleMessage& response, int result);
    int TakePendingRequest(int id, ModuleMessage& out);
    // A parked message keeps a tag of the module's beside it (0 unless given).
    int ParkMessage(const ModuleMessage& message, uint64_t tag = 0);
    int TakeParkedMessage(int key, ModuleMessage& out, uint64_t* tag = nullptr);
    // Takes every parked message that `which` accepts; how many were taken.
    int DropParkedMessages(const std::function<bool(const ModuleMessage&, uint64_t tag)>& which);

    // One pass of the run loop; false when the list was empty.
    bool ProcessOneMessage();
    // Takes the front message off the list; false when it is empty.
    bool TakeNextMessage(ModuleMessage& out);

    CProcessBase* Parent() const { return m_parent; }
    bool IsStopping() const { return m_stop.load(); }
    size_t PendingCount() const;

protected:
    void Run() override;

private:
    std::atomic<bool> m_stop{false};
    CProcessBase* m_parent;
    bool m_isRouter;

    std::mutex m_messageLock;  // std primitives: Qt 6.4 wait conditions confuse the race detector
    std::condition_variable m_messageArrived;
    std::deque<ModuleMessage> m_messages;

    mutable QMutex m_pendingLock;
    std::map<int, ModuleMessage> m_pending;
    std::atomic<int> m_requestSeq{0};

    struct Parked
    {
        ModuleMessage message;
        uint64_t tag = 0;
    };
    QMutex m_parkedLock;
    std::map<int, Parked> m_parked;
    std::atomic<int> m_parkSeq{0};
};
