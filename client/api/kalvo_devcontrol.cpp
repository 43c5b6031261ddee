// Talk, reboot and clock of a whole device; the client's alarm settings per channel.
#include "kalvo_client.h"
#include "librarystate.h"

#include "alarmchannelsettings.h"
#include "calarmmanager.h"
#include "calarmsettingtable.h"
#include "ccallbackcenter.h"
#include "cdevctrlhandle.h"
#include "playwndinfo.h"

namespace {

// The device and channel that a live window shows now; false without a play record.
bool ChannelOfWindow(int32_t window, int32_t& deviceId, int32_t& channel)
{
    // A negative index or one from kLiveWindows upwards is refused here, so GetLiveWnd is asked
    // only for windows that exist. On false both outputs keep the values the caller gave them.
    if (window < 0 || window >= CCallbackCenter::kLiveWindows)
        return false;
    PlayWndInfo* w = CCallbackCenter::GetInstance()->GetLiveWnd(window);
    if (!w)
        return false;
    deviceId = w->GetDeviceId();
    channel = w->GetChannel();
    return true;
}

// Copies the kKinds entries field by field and leaves DevID and Channel alone, so each caller has
// to set those itself. The setter copies from the caller's struct into the table record, the
// getter the other way round.
void CopyEntries(const AlarmChannelSettings& from, AlarmChannelSettings& to)
{
    for (int k = 0; k < AlarmChannelSettings::kKinds; ++k) {
        const AlarmChannelSettings::Entry& a = from.Entries[k];
        AlarmChannelSettings::Entry& b = to.Entries[k];
        b.Type = a.Type;
        b.Enable = a.Enable;
        b.Sound = a.Sound;
        b.MaxWnd = a.MaxWnd;
        b.SoundFile = a.SoundFile;
    }
}

}  // namespace

extern "C" {

// Does nothing itself beyond the running check; the answer of the device control handle goes back
// to the caller unchanged, as in the three calls that follow.
KALVO_API int32_t Kalvo_Client_StartTalk(int32_t deviceId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CDevCtrlHandle::GetInstance()->StartTalk(deviceId);
}

KALVO_API int32_t Kalvo_Client_StopTalk(int32_t deviceId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CDevCtrlHandle::GetInstance()->StopTalk(deviceId);
}

KALVO_API int32_t Kalvo_Client_RebootDevice(int32_t deviceId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CDevCtrlHandle::GetInstance()->RebootDevice(deviceId);
}

KALVO_API int32_t Kalvo_Client_SycDeviceTime(int32_t deviceId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CDevCtrlHandle::GetInstance()->SyncDeviceTime(deviceId);
}

// Stores the caller's entries for the device and channel that the window shows at this moment, not
// for the window itself. Returns -2 for null settings, -1 when the window gives no channel,
// otherwise 1 or 0.
KALVO_API int32_t Kalvo_Client_SetAlarmSettings(int32_t window, AlarmChannelSettings* settings)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!settings)
        return -2;
    CAlarmSettingTable* table = CAlarmSettingTable::GetInstance();
    int32_t deviceId = 0, channel = 0;
    if (!ChannelOfWindow(window, deviceId, channel))
        return -1;
    bool stored = true;
    {
        // The record pointer belongs to the table, so it is used only while the table's mutex is
        // held. The block ends before UpdateAlarmSettings, which works from the caller's struct
        // and needs neither the record nor the lock.
        QMutexLocker lock(&table->Mutex());
        bool created = false;
        AlarmChannelSettings* record = table->RecordFor(deviceId, channel, &created);
        // A new record is handed to the manager before the caller's entries are copied into it;
        // the update after the block then brings the real values.
        if (created)
            stored = CAlarmManager::GetInstance()->AddAlarmSettings(record);
        // Whatever device and channel the caller filled in is overwritten with those of the
        // window. This must come before UpdateAlarmSettings, which receives this same struct.
        settings->DevID = deviceId;
        settings->Channel = channel;
        CopyEntries(*settings, *record);
    }
    // The update stands left of && so that it runs even when adding failed: with stored false and
    // a successful update the result is still false, and the call returns 0.
    stored = CAlarmManager::GetInstance()->UpdateAlarmSettings(settings) && stored;
    // The settings apply for this run either way; the caller learns that they were not kept.
    return stored ? 1 : 0;
}

// Return codes differ from the setter: -2 means null settings or a window without a channel, and
// -1 means that the table has no record. In the -1 case DevID and Channel are already filled in,
// but the entries are untouched.
KALVO_API int32_t Kalvo_Client_GetAlarmSettings(int32_t window, AlarmChannelSettings* settings)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!settings)
        return -2;
    CAlarmSettingTable* table = CAlarmSettingTable::GetInstance();
    int32_t deviceId = 0, channel = 0;
    if (!ChannelOfWindow(window, deviceId, channel))
        return -2;
    settings->DevID = deviceId;
    settings->Channel = channel;
    // Held until the function returns, because record points into the table while its entries are
    // copied.
    QMutexLocker lock(&table->Mutex());
    const AlarmChannelSettings* record = table->Find(deviceId, channel);
    if (!record)
        return -1;
    CopyEntries(*record, *settings);
    return 1;
}

// Arming of a device's channel or alarm input is not offered by any device kind here.
KALVO_API int32_t Kalvo_Client_GetAlarmArmConfig(int32_t, int32_t, int32_t, void*)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_SetAlarmArmConfig(int32_t, int32_t, int32_t, void*)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

}  // extern "C"
