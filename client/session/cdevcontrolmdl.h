#pragma once

#include <QByteArray>
#include <QMutex>

#include <map>
#include <memory>

#include "cdevicestrands.h"
#include "cprocessbase.h"

class CSideBySide;
class CTalkSession;
class ISocketInterFace;

// Worker module for device control: two-way talk (one talk session per device, kept
// while the module lives), reboot and the device clock. Each request, and each notice
// that ends a device's talk, goes to its device's strand: a device's requests run one
// at a time in their order, beside every other device's, so that a device that keeps
// its answer holds no other.
class CDevControlMdl : public CProcessBase
{
public:
    explicit CDevControlMdl(CProcessBase* parent);
    // Waits for the requests still running, without limit.
    ~CDevControlMdl() override;

    void StartThread(QThread::Priority priority) override;
    // Stops the module's thread, starts no queued request any more (they are dropped
    // unanswered) and waits at most waitMs (ULONG_MAX: 5000 ms) for the requests still
    // running. True when the thread has ended and no request runs.
    bool StopThread(unsigned long waitMs = ULONG_MAX) override;
    // Waits at most ms until no request is queued or runs; true when so.
    bool WaitForRequests(unsigned long ms) { return m_strands.WaitIdle(ms); }
    int PushMessage(const ModuleMessage& message) override;

    // The library's end, once the module's thread has ended: each talk's stop goes to
    // its device on a thread of `gang`.
    void StopTalks(CSideBySide& gang);

    int OnRequest(ModuleMessage& message) override;
    int OnNotify(ModuleMessage& message) override;

    // The device's talk session, created on first use.
    CTalkSession* Session(int32_t deviceId);
    // Null when the device never had one.
    CTalkSession* FindSession(int32_t deviceId) const;

private:
    // On the message's device's strand.
    void Serve(ModuleMessage& message);
    int StartTalk(ModuleMessage& message);
    // True when a running talk was ended.
    bool StopTalk(int32_t deviceId);
    int Reboot(ModuleMessage& message);
    int SetClock(ModuleMessage& message);
    // Sends the device's answer (1 done, 0 not) as the notification and answers the request.
    int AskDevice(ModuleMessage& message, int32_t notification, bool (*call)(ISocketInterFace&, int32_t));
    int AnswerWithResult(ModuleMessage& message, int32_t notification, int32_t result);

    mutable QMutex m_sessionLock;
    std::map<QByteArray, std::unique_ptr<CTalkSession>> m_sessions;
    // Last member: its workers end before the sessions go.
    CDeviceStrands m_strands;
};
