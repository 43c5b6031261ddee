/*
 * Every call goes through Post, which sends one request and answers 1 without waiting; OnNotify
 * later turns the reboot and clock results into user callbacks.
 */
#include "cdevctrlhandle.h"

#include "ccallbackcenter.h"
#include "messagenames.h"
#include "postrequest.h"

CDevCtrlHandle* CDevCtrlHandle::GetInstance()
{
    static CDevCtrlHandle* handle = new CDevCtrlHandle;
    return handle;
}

// The extra word is written to the channel word: StartTalk puts the audio format there, and the
// other calls leave it 0.
int32_t CDevCtrlHandle::Post(int32_t code, int32_t deviceId, int32_t word4)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindRequest;
    m.w[msgword::kChannel] = word4;
    m.w[msgword::kDevice] = deviceId;
    PostRequest(m);
    return 1;
}

int32_t CDevCtrlHandle::StartTalk(int32_t deviceId)
{
    // The device control module frames the microphone as G.711 A-law (2).
    return Post(msgcode::kStartTalk, deviceId, 2);
}

int32_t CDevCtrlHandle::StopTalk(int32_t deviceId)
{
    return Post(msgcode::kStopTalk, deviceId);
}

int32_t CDevCtrlHandle::RebootDevice(int32_t deviceId)
{
    return Post(msgcode::kReboot, deviceId);
}

int32_t CDevCtrlHandle::SyncDeviceTime(int32_t deviceId)
{
    return Post(msgcode::kSetClock, deviceId);
}

int CDevCtrlHandle::OnNotify(const ClientMessage& message)
{
    // Picks the callback by message code; a code other than these two leaves the pair null and
    // fires nothing, so the returned 0 tells nothing about the match.
    const CallbackPair* pair = message.Code() == msgcode::kRebootResult ? &cb::kRebootResult
                               : message.Code() == msgcode::kClockResult ? &cb::kClockResult
                                                                         : nullptr;
    if (pair)
        CCallbackCenter::GetInstance()->FireCallback(*pair, message.w[msgword::kDevice], 0,
                                                     message.w[msgword::kResult]);
    return 0;
}
