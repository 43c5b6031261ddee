#pragma once

#include <QByteArray>
#include <QMutex>

#include <map>
#include <memory>

#include "cprocessbase.h"

class CSideBySide;
class CTalkSession;
class ISocketInterFace;

// Worker module for device control: two-way talk (one talk session per device, kept
// while the module lives), reboot and the device clock.
class CDevControlMdl : public CProcessBase
{
public:
    explicit CDevControlMdl(CProcessBase* parent);
    ~CDevControlMdl() override;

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
};
