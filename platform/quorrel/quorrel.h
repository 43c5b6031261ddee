/*
 * Quorrel: the own maker's configuration library (Torvik's stand-in). It turns typed
 * configuration records into device commands and back, and reaches a device only
 * through the two callbacks given to Quorrel_init.
 *
 * Instances. Quorrel_init registers an instance id (the client library uses the device
 * id); every other call names the instance by its last argument. Calls into one
 * instance are serialised: a call waits while another thread is inside the same
 * instance, calls into different instances run side by side. Quorrel_UnInit waits
 * for a call in progress, and once it returns no callback of that instance runs.
 *
 * Records. Each get and save is one device command of DeviceConfig::Command (see
 * deviceconfigtypes.h), with the record's size from there; records are byte arrays
 * that Quorrel hands on unchanged. The bit-rate calls read an ENCODE_CONFIG_INFO and
 * compute without a device command.
 *
 * Results. QUORREL_OK (1) on success, else a negative code of the device library's
 * table (a device's own refusal comes back unchanged) or one of the codes below. The
 * two bit-rate calls answer the stream's present bit rate in kbit/s (0 or above).
 *
 * Callbacks run on the calling thread, inside the call that needs the device.
 *   get: (command, channel, buffer, buffer size, user value, returned length out)
 *        above 0 when the device answered (the buffer then holds the record),
 *        0 when there is no way to the device, else the device library's code.
 *   set: (command, channel, record, record size, user value, unused)
 *        above 0 or 0 when saved; -1 no instance, -2 unknown device, -3 not logged
 *        in; other negative values are the device library's code.
 */
#ifndef QUORREL_H
#define QUORREL_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum Quorrel_Result {
    QUORREL_OK = 1,
    QUORREL_ERR_NOT_INIT = -10000,   /* no such instance */
    QUORREL_ERR_PARAM = -10002,      /* null record, unknown kind, protocol or stream, name too long */
    QUORREL_ERR_NO_DEVICE = -10007,  /* the set callback knows no such device */
    QUORREL_ERR_OFFLINE = -11307,    /* the device is not logged in */
    QUORREL_ERR_NO_ROUTE = -12000    /* the get or set callback found no way to the device */
};

typedef int32_t (*Quorrel_GetCallBack)(int32_t command, int32_t channel, char* buffer, int32_t size, void* user,
                                       int32_t* returnedLength);
typedef int32_t (*Quorrel_SetCallBack)(int32_t command, int32_t channel, const char* buffer, int32_t size,
                                       void* user, int32_t unused);

/* SDK_VIDEO_FORMAT (28 bytes). */
typedef struct Quorrel_VideoFormat {
    int32_t compression;
    int32_t resolution;
    int32_t bitRateControl;  /* 0 CBR, 1 VBR */
    int32_t quality;         /* 1 to 6 */
    int32_t frameRate;
    int32_t bitRate;         /* kbit/s */
    int32_t iFrameInterval;
} Quorrel_VideoFormat;

/* Records passed by value: their bytes, sizes as deviceconfigtypes.h gives them. */
typedef struct Quorrel_UserInfo { unsigned char bytes[6536]; } Quorrel_UserInfo;
typedef struct Quorrel_GroupInfo { unsigned char bytes[6468]; } Quorrel_GroupInfo;
typedef struct Quorrel_ModifyUser { unsigned char bytes[6568]; } Quorrel_ModifyUser;
typedef struct Quorrel_ModifyGroup { unsigned char bytes[6500]; } Quorrel_ModifyGroup;
typedef struct Quorrel_ModifyPsw { unsigned char bytes[96]; } Quorrel_ModifyPsw;

bool Quorrel_init(Quorrel_GetCallBack onGet, Quorrel_SetCallBack onSet, void* user, int32_t instanceId);
bool Quorrel_UnInit(int32_t instanceId);

/* Whole records. */
int32_t Quorrel_GetSystemFunction(void* record, int32_t id);
int32_t Quorrel_GetSystemVirsionInfo(void* record, int32_t id);  /* fills 636 bytes */
int32_t Quorrel_GetNetCommonConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveNetCommonConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetDiskInfo(void* record, int32_t id);
int32_t Quorrel_SetDiskCtlInfo(const void* record, int32_t id);
int32_t Quorrel_GetGeneralConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveGeneralConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetDefaultSetInfo(void* record, int32_t id);
int32_t Quorrel_ResumeDefault(const void* record, int32_t id);
int32_t Quorrel_SaveEncodeConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetDisplayConfigInfo(void* record, int32_t id);  /* the display part, 1367824 bytes */
int32_t Quorrel_SaveDisplayConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetPTZConfigInfo(void* record, int32_t id);
int32_t Quorrel_SavePTZConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetAbnormalAlarmConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveAbnormalAlarmConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetAlarmOutConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveAlarmOutConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetUserManagerConfigInfo(void* record, int32_t id);
int32_t Quorrel_GetDigChannelInfo(void* record, int32_t id);
int32_t Quorrel_SaveDigChannelInfo(const void* record, int32_t id);
int32_t Quorrel_GetDigRemoteChannelInfo(void* record, int32_t id);
int32_t Quorrel_GetUartConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveUartConfigInfo(const void* record, int32_t id);  /* the 3308-byte save block */
int32_t Quorrel_GetAutoMaintainConfigInfo(void* record, int32_t id);  /* 96 bytes */
int32_t Quorrel_SaveAutoMaintainConfigInfo(const void* record, int32_t id);  /* saves the first 96 bytes */
int32_t Quorrel_GetUpgradeConfigInfo(void* record, int32_t id);  /* 2988 bytes */
int32_t Quorrel_GetExportConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveImportConfigInfo(const void* record, int32_t id);
int32_t Quorrel_GetDecorderChannelState(void* record, int32_t id);
int32_t Quorrel_GetChannelModeConfigInfo(void* record, int32_t id);
int32_t Quorrel_SaveChannelModeConfigInfo(const void* record, int32_t id);
int32_t Quorrel_SearchWifiDevices(void* record, int32_t id);
int32_t Quorrel_ModifyDeviceCommNetInfo(const void* record, int32_t id);
int32_t Quorrel_GetChannelName(void* record, int32_t id);

/* One channel's record. */
int32_t Quorrel_GetEncodeConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetCameraParamInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveCameraParamInfo(const void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetMotionAlarmConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveMotionAlarmConfigInfo(const void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetShelterAlarmConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveShelterAlarmConfigInfo(const void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetVideoLossAlarmConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveVideoLossAlarmConfigInfo(const void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetRecordConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveRecordConfigInfo(const void* record, int32_t channel, int32_t id);
int32_t Quorrel_GetSnapshotConfigInfo(void* record, int32_t channel, int32_t id);
int32_t Quorrel_SaveSnapshotConfigInfo(const void* record, int32_t channel, int32_t id);

/* Alarm inputs: source kind 0 the device's own inputs, 1 those of its network cameras. */
int32_t Quorrel_GetAlarmInConfigInfo(void* record, int16_t sourceKind, int32_t channel, int32_t id);
int32_t Quorrel_SaveAlarmInConfigInfo(const void* record, int16_t sourceKind, int32_t channel, int32_t id);

/* Network services by kind; the record's size follows from the kind. */
int32_t Quorrel_GetNetServiceConfigInfo(unsigned char* record, int32_t kind, int32_t id);
int32_t Quorrel_SaveNetServiceConfigInfo(const unsigned char* record, int32_t kind, int32_t id);

/* Devices the device finds on its network: the local list (protocol -1, 72000 bytes)
 * and the list of one search protocol (129, 0xFFFE, 0xFFFF or 0x10000; 102404 bytes). */
int32_t Quorrel_SearchLocalDeviceList(void* list, int32_t protocol, int32_t id);
int32_t Quorrel_SearchDeviceList(void* record, int32_t protocol, int32_t id);

/* Bit rates that fit a stream of an ENCODE_CONFIG_INFO: entries 0 to 5 of the list,
 * ended by 0 when fewer fit; the other entries are left as they are. */
int32_t Quorrel_GetCodeStreamValue(const void* encode, int32_t channel, int32_t stream, int32_t* list, int32_t id);
/* The same after a frame-rate change: the answer scales the previous bit rate. */
int32_t Quorrel_FrameChange(const void* encode, int32_t channel, Quorrel_VideoFormat previous, int32_t stream,
                            int32_t* list, int32_t id);

/* Users and groups of the device. */
int32_t Quorrel_AddUserInfo(Quorrel_UserInfo user, int32_t id);
int32_t Quorrel_AddGroupInfo(Quorrel_GroupInfo group, int32_t id);
int32_t Quorrel_ModifyUserInfo(Quorrel_ModifyUser user, int32_t id);
int32_t Quorrel_ModifyGroupInfo(Quorrel_ModifyGroup group, int32_t id);
int32_t Quorrel_ModifyPassword(Quorrel_ModifyPsw password, int32_t id);
/* By name: a name of 32 bytes or more is refused, never cut to another name. */
int32_t Quorrel_DeleteUserInfo(const char* name, int32_t id);
int32_t Quorrel_DeleteGroupInfo(const char* name, int32_t id);

#ifdef __cplusplus
}
#endif

#endif /* QUORREL_H */
