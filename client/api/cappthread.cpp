/*
 * Runs the library's event thread, which takes messages from the hub's queue one at a time and
 * routes them. An answer is matched with its stored request and goes to the handle that deals with
 * its code; a notification goes to a handle or straight to the user callback. Modules reach this
 * thread only through OnModuleMessage, which queues and returns. The constructor sets up what the
 * thread uses before starting it, and the destructor ends the thread before it takes the handles
 * and the hub down.
 */
#include "cappthread.h"

#include <QDebug>

#include "calarmhandle.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cconfigurehandle.h"
#include "cdevctrlhandle.h"
#include "clogicmdl.h"
#include "cmonitorhandle.h"
#include "cplaybackhandle.h"
#include "cplaywndtable.h"
#include "isocketinterface.h"
#include "messagenames.h"
#include "tracelog.h"

namespace {
// Pushes and stops wake the thread, so the look on time-out is only a safety net, as
// for the worker modules.
constexpr unsigned long kIdleWaitMs = 1000;
constexpr int kPlayWindowCount = 320;

// Callback arguments are integers, so text travels as an address. It belongs to the message being
// dispatched, which Run clears for the next event, so a receiver that wants to keep the text must
// copy it.
intptr_t TextArea(const ClientMessage& m)
{
    return reinterpret_cast<intptr_t>(m.Text(msgword::kText));
}
}  // namespace

// The module callback is in place and the stop flag is down before the thread starts; with the
// flag still up, Run would return at once.
CAppThread::CAppThread()
{
    GetSocketInterFace(0, kVendorOwn);
    CPlayWndTable::GetInstance()->SetWindowCount(kPlayWindowCount);
    CCallbackCenter::GetInstance()->GetLogicMdl()->SetUpperCallback(&CAppThread::OnModuleMessage, this);
    m_stop = false;
    start(QThread::InheritPriority);
}

CAppThread::~CAppThread()
{
    // Waiting here makes sure that no Dispatch is still using a handle or the hub when they are
    // destroyed below.
    Stop();
    wait();
    // The record module's disk and plan threads work through the preview handle, and the
    // module threads through what the handles and the hub hold: all end before any goes.
    CCallbackCenter::StopRouter();
    CMonitorHandle::DestroyInstance();
    CPlaybackHandle::DestroyInstance();
    CCallbackCenter::DestroyInstance();
    CClientContext::DestroyInstance();
    // Every maker's library ends its logins here: a login whose link was lost stays
    // listed, and its link would outlive the library with its reader never joined.
    for (const int32_t vendor : {kVendorOwn, kVendorOnvif, kVendorHik, kVendorDahua})
        ReleaseSocketInterFace(0, vendor);
}

void CAppThread::Stop()
{
    // The flag goes up before the wake-up. The other way round, the thread could wake, find the
    // flag down and wait again for up to a second. The Exists check keeps a late stop from
    // creating a new hub.
    m_stop = true;
    if (CCallbackCenter::Exists())
        CCallbackCenter::GetInstance()->WakeEventWaiter();
}

// A nonzero result from TakeFirstEvent means there was nothing to take, so the loop waits and then
// looks at the stop flag again. Events still queued when the flag goes up are not dispatched by
// this loop.
void CAppThread::Run()
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    ClientMessage message;
    while (!m_stop.load()) {
        message.Clear();
        if (hub->TakeFirstEvent(message) != 0) {
            hub->WaitForEvent(kIdleWaitMs, m_stop);
            continue;
        }
        Dispatch(message);
    }
}

// Called by the modules with the pointer given at registration. It does no work on the message
// itself, so the handling happens on the event thread and not on the caller's. The result is 0 in
// every case.
int CAppThread::OnModuleMessage(const ClientMessage& message, void* user)
{
    if (!user)
        return 0;
    CCallbackCenter::GetInstance()->PushEvent(message);
    return 0;
}

// Messages that are neither answers nor notifications are ignored. The kind is tested before the
// code because one code can come as both: kSearchRecords as an answer goes to the playback handle,
// as a notification to the user callback.
int CAppThread::Dispatch(const ClientMessage& m)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    const int32_t* w = m.w;
    const int32_t device = w[msgword::kDevice];
    const int32_t channel = w[msgword::kChannel];

    if (m.Kind() == kKindAnswer) {
        ClientMessage request;
        // Takes the request that carries the answer's id. An answer with no such request is
        // dropped, as there is nothing to match it with.
        if (hub->TakeRequest(m.Id(), request) != 0)
            return 0;
        switch (m.Code()) {
        case msgcode::kCloseVideoByWindow: case msgcode::kCloseVideoByChannel: case msgcode::kCloseVideoByDevice:
        case msgcode::kStartManualRecord: case msgcode::kStopManualRecord: case msgcode::kCapture:
        case msgcode::kLoginDevice: case msgcode::kStartTalk: case msgcode::kStopTalk:
            CMonitorHandle::GetInstance()->OnAnswer(request, m);
            break;
        case msgcode::kSearchRecords: case msgcode::kStartPlayback: case msgcode::kStopPlayback:
        case msgcode::kPausePlayback: case msgcode::kSeekPlayback:
            CPlaybackHandle::GetInstance()->OnAnswer(request, m);
            break;
        // The request has been taken from the hub by now, so an answer with a code not listed
        // above ends here together with its request.
        default:
            break;
        }
        return 0;
    }
    if (m.Kind() != kKindNotify)
        return 0;

    switch (m.Code()) {
    case msgcode::kDeviceLink: case msgcode::kVideoOpened: case msgcode::kLiveEvent:
    case msgcode::kRecordFileDone: case msgcode::kLiveChannelEvent: case msgcode::kRecordDiskFull:
        CMonitorHandle::GetInstance()->OnNotify(m);
        break;
    // An alarm passes through here twice: first as kDeviceAlarm, handed to the alarm thread, then
    // as the kAlarmReport that thread pushes back, which fires the callback. The first alarm also
    // creates the handle and its thread.
    case msgcode::kDeviceAlarm:
        CAlarmHandle::GetInstance()->PostAlarm(m);
        break;
    case msgcode::kAlarmReport:
        hub->FireCallback(cb::kAlarmType, w[alarmreport::kAlarmKind], device, channel, w[alarmreport::kTime],
                          w[alarmreport::kStatus]);
        break;
    case msgcode::kPlaybackProgress:
        CPlaybackHandle::GetInstance()->OnNotify(m);
        break;
    case msgcode::kDeviceRecordChanged:
        // A login wrote what the device reported into its record: store it.
        CClientContext::GetInstance()->SaveDeviceRecord(device);
        break;
    case msgcode::kRebootResult: case msgcode::kClockResult:
        CDevCtrlHandle::GetInstance()->OnNotify(m);
        break;
    case msgcode::kPtzDone:
        hub->FireCallback(cb::kPtzDone, device, channel, w[channelevent::kValue], w[channelevent::kExtra]);
        break;
    case msgcode::kSoundState:
        hub->FireCallback(cb::kManualRecordState, device, channel, w[channelevent::kValue], w[channelevent::kExtra]);
        break;
    case msgcode::kColorSet:
        hub->FireCallback(cb::kPictureCaptured, device, channel, w[channelevent::kValue]);
        break;
    case msgcode::kConfigRead: case msgcode::kConfigSaved: case msgcode::kBitRateValues:
    case msgcode::kChannelNamesRead: case msgcode::kFishEyeMode: case msgcode::kEncoderBitRates:
        CConfigureHandle::GetInstance()->OnNotify(m);
        break;
    case msgcode::kLoginSessionEnded:
        CConfigureHandle::GetInstance()->DropConfigSession(device);
        break;
    case msgcode::kUpgradeProgress:
        // The callback fires before UpgradeNext, so the user hears how one device ended before the
        // next one is begun. States other than 0 and 1, and modes other than batch, are only
        // reported.
        hub->FireCallback(cb::kUpgradeProgress, device, w[upgradeprogress::kMode], w[upgradeprogress::kProgress],
                          w[upgradeprogress::kState], w[upgradeprogress::kError], w[upgradeprogress::kHandle]);
        // A batch device's upgrade ended, failed or not: the next one follows.
        if (w[upgradeprogress::kMode] == CConfigureHandle::kBatchMode &&
            (w[upgradeprogress::kState] == 0 || w[upgradeprogress::kState] == 1))
            CConfigureHandle::GetInstance()->UpgradeNext();
        if (device == -1)
            qCDebug(lcKalvoTrace) << "LOT_Notify_UpdateDeviceUpgradeProgress   lDeviceID = -1";
        break;
    case msgcode::kDeviceLog:
        hub->FireCallback(cb::kDeviceLogRecord, device, 0, w[devicelog::kValue4], TextArea(m));
        break;
    case msgcode::kDeviceLogState:
        hub->FireCallback(cb::kDeviceLogState, device, w[devicelog::kValue4], w[devicelog::kValue5], TextArea(m));
        break;
    case msgcode::kSearchRecords:
        // The last argument has two meanings: the address of the entry's text when the result is 0
        // or more, and the negative result itself otherwise. A receiver must not read the second
        // as an address. The argument before it also comes from a different word in each case.
        if (w[msgword::kResult] >= 0)
            hub->FireCallback(cb::kRecordFileEntry, device, 0, w[recordsearch::kValue4], TextArea(m));
        else
            hub->FireCallback(cb::kRecordFileEntry, device, w[recordsearch::kValue11], w[msgword::kResult]);
        break;
    default:
        break;
    }
    return 0;
}

// Folds the listed codes into the library's own errors: -5 becomes KALVO_ERR_SERVER and -12
// becomes KALVO_ERR_TIMEOUT. Unlisted codes, such as -7 or -20, give KALVO_ERR_PARAM. So do 0 and
// positive values, so call it only for a code already known to be a failure.
int32_t CAppThread::MapCloudResult(int32_t code)
{
    switch (code) {
    case -1:
        return KALVO_FAILED;
    case -2: case -3: case -4: case -5: case -6: case -9: case -10: case -11: case -30:
        return KALVO_ERR_SERVER;
    case -12:
        return KALVO_ERR_TIMEOUT;
    case -21:
        return KALVO_ERR_NO_USER;
    case -22:
        return KALVO_ERR_PASSWORD;
    default:
        return KALVO_ERR_PARAM;
    }
}
