/*
 * Moves messages between worker threads: a push appends to the receiving module's list and wakes
 * its thread, which takes messages off in order and handles them one at a time. A request is filed
 * under a fresh id before it is sent; its answer carries that id back and is paired with the filed
 * copy for OnResponse. Queued, pending and parked messages each have their own lock, and the
 * message handlers run with none of them held.
 */
#include "cprocessbase.h"

namespace {
// A push and a stop wake the module at once, so the look on time-out is only a safety
// net: several modules looking every 10 ms cost an idle client more CPU than a playing pane.
constexpr unsigned long kIdleWaitMs = 1000;
constexpr unsigned long kDefaultStopWaitMs = 5000;
}  // namespace

// A router without a parent becomes its own parent, so what it sends without a target reaches its
// own Forward; a plain module without one keeps null, and such a send returns -1.
CProcessBase::CProcessBase(CProcessBase* parent, bool isRouter)
    : m_parent(parent ? parent : (isRouter ? this : nullptr))
    , m_isRouter(isRouter)
{
}

CProcessBase::~CProcessBase()
{
    {
        std::unique_lock lock(m_messageLock);
        m_messages.clear();
    }
    {
        QMutexLocker lock(&m_pendingLock);
        m_pending.clear();
    }
    QMutexLocker lock(&m_parkedLock);
    m_parked.clear();
}

void CProcessBase::StartThread(QThread::Priority priority)
{
    m_stop = false;
    start(priority);
}

bool CProcessBase::StopThread(unsigned long waitMs)
{
    m_stop = true;
    {
        // Run tests the flag under this lock before it waits, so the wake-up cannot fall between
        // that test and the wait.
        std::unique_lock lock(m_messageLock);
        m_messageArrived.notify_all();
    }
    if (waitMs == ULONG_MAX)
        waitMs = kDefaultStopWaitMs;
    if (!wait(QDeadlineTimer(qint64(waitMs)))) {
        quit();
        return false;
    }
    return true;
}

int CProcessBase::Route(ModuleMessage&) { return 0; }
int CProcessBase::OnRequest(ModuleMessage&) { return 0; }
int CProcessBase::OnNotify(ModuleMessage&) { return 0; }
int CProcessBase::OnResponse(ModuleMessage&, ModuleMessage&) { return 0; }

int CProcessBase::PushMessage(const ModuleMessage& message)
{
    std::unique_lock lock(m_messageLock);
    m_messages.push_back(message);
    m_messageArrived.notify_one();
    return 0;
}

int CProcessBase::Forward(const ModuleMessage& message)
{
    return PushMessage(message);
}

int CProcessBase::SendModuleMessage(ModuleMessage& message, CProcessBase* target)
{
    if (!target && !m_parent)
        return -1;
    if (message.Kind() == kKindRequest) {
        // Filed before the push, because the answer may arrive on another thread before this call
        // returns.
        const int id = ++m_requestSeq;
        message.w[2] = id;
        QMutexLocker lock(&m_pendingLock);
        m_pending[id] = message;
    }
    if (target)
        target->PushMessage(message);
    else
        m_parent->Forward(message);
    return 0;
}

void CProcessBase::MakeResponse(const ModuleMessage& request, ModuleMessage& response, int result)
{
    std::memcpy(response.w, request.w, sizeof(int32_t) * 143);
    std::memcpy(response.ptr, request.ptr, sizeof response.ptr);
    response.w[1] = kKindAnswer;
    response.w[3] = result;
    // Sender and target swap places so the answer travels back; the request's id stays as copied,
    // which is how the sender finds its pending entry.
    response.w[ModuleMessage::kSenderWord] = request.w[ModuleMessage::kTargetWord];
    response.w[ModuleMessage::kTargetWord] = request.w[ModuleMessage::kSenderWord];
}

int CProcessBase::TakePendingRequest(int id, ModuleMessage& out)
{
    QMutexLocker lock(&m_pendingLock);
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return -1;
    out = it->second;
    // Erased on the first match, so a second answer with the same id finds nothing and is dropped.
    m_pending.erase(it);
    return 0;
}

size_t CProcessBase::PendingCount() const
{
    QMutexLocker lock(&m_pendingLock);
    return m_pending.size();
}

int CProcessBase::ParkMessage(const ModuleMessage& message, uint64_t tag)
{
    const int key = ++m_parkSeq;
    QMutexLocker lock(&m_parkedLock);
    m_parked[key] = {message, tag};
    return key;
}

int CProcessBase::TakeParkedMessage(int key, ModuleMessage& out, uint64_t* tag)
{
    QMutexLocker lock(&m_parkedLock);
    auto it = m_parked.find(key);
    if (it == m_parked.end())
        return -1;
    out = it->second.message;
    if (tag)
        *tag = it->second.tag;
    m_parked.erase(it);
    return 0;
}

int CProcessBase::DropParkedMessages(const std::function<bool(const ModuleMessage&, uint64_t)>& which)
{
    QMutexLocker lock(&m_parkedLock);
    // The predicate runs under the parked lock, which is not recursive: it must not park or take
    // messages itself.
    return int(std::erase_if(m_parked, [&](const auto& entry) { return which(entry.second.message, entry.second.tag); }));
}

bool CProcessBase::TakeNextMessage(ModuleMessage& out)
{
    std::unique_lock lock(m_messageLock);
    if (m_messages.empty())
        return false;
    out = m_messages.front();
    m_messages.pop_front();
    return true;
}

bool CProcessBase::ProcessOneMessage()
{
    // The handlers run without the list lock.
    ModuleMessage message;
    if (!TakeNextMessage(message))
        return false;

    if (m_isRouter) {
        Route(message);
        return true;
    }

    switch (message.Kind()) {
    case kKindRequest: {
        const int result = OnRequest(message);
        // Zero sends nothing, which lets a handler answer later by itself.
        if (result != 0 && m_parent) {
            ModuleMessage response;
            MakeResponse(message, response, result);
            m_parent->Forward(response);
        }
        break;
    }
    case kKindAnswer: {
        ModuleMessage request;
        if (TakePendingRequest(message.Id(), request) == 0)
            OnResponse(message, request);
        break;
    }
    case kKindNotify:
        OnNotify(message);
        break;
    default:
        break;
    }
    return true;
}

void CProcessBase::Run()
{
    while (!m_stop.load()) {
        if (ProcessOneMessage())
            continue;
        std::unique_lock lock(m_messageLock);
        // Looked at again under the lock: a message pushed since the pass above found the list
        // empty has already sent its wake-up, and waiting now would delay it by up to a second.
        if (m_messages.empty() && !m_stop.load())
            m_messageArrived.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs));
    }
}
