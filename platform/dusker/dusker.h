/*
 * Dusker: the own maker's device library (Torvik's stand-in, a client of the device
 * simulator's protocol over TCP and UDP).
 *
 * Handles. Login, stream, playback, download, talk and upgrade handles are small
 * positive numbers that the library hands out (never pointers, so 32 bits hold them);
 * 0 or a negative value means failure and Dusker_GetLastError() tells why.
 *
 * Errors. Every call that fails sets the calling thread's last error (table below).
 *
 * Threads. Every function may be called from any thread. Callbacks run on the
 * library's threads (one reader thread per login), never under a lock that a Dusker
 * call from another thread would need, and may call back into Dusker (but a stop or
 * logout called from a callback does not wait for that same callback to return).
 * Pointers handed to a callback live only until it returns.
 *   - stream data, alarm messages and the disconnect callbacks of a login arrive on
 *     that login's reader thread, in the order the device sent them;
 *   - a stream's data that comes before its first Dusker_SetRealDataCallBack
 *     (two seconds of it at most) is kept and reaches that callback first, along
 *     with the stream's next block;
 *   - once Dusker_StopRealPlay (or Dusker_SetRealDataCallBack with no function)
 *     returns, the stream's data callback is not called any more;
 *   - the device's voice arrives on the login's reader thread; once
 *     Dusker_StopVoiceCom returns, that talk's voice callback is not called any more;
 *   - the per-device function of Dusker_SearchDevice_V2 runs on the calling thread
 *     while the call waits.
 *
 * Texts are zero-terminated UTF-8. Records are packed as listed; their byte offsets
 * are fixed (static_assert in the library).
 */
#ifndef DUSKER_H
#define DUSKER_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t Dusker_Handle;

/* Error codes (Dusker_GetLastError, and results of the config and address calls). */
enum Dusker_Error {
    DUSKER_NOERROR = 0,
    DUSKER_ERR_NOT_INIT = -10000,          /* Dusker_Init not called, or after Dusker_Cleanup */
    DUSKER_ERR_NO_RESOURCES = -10001,      /* out of memory, threads or handles */
    DUSKER_ERR_PARAM = -10002,             /* null pointer, bad number, text too long */
    DUSKER_ERR_BAD_HANDLE = -10003,        /* no such login, stream or other handle */
    DUSKER_ERR_PROTOCOL = -10004,          /* the device's answer was malformed, truncated or oversized */
    DUSKER_ERR_TIMEOUT = -10005,           /* no answer within the wait time */
    DUSKER_ERR_BUFFER_SMALL = -10006,      /* the answer does not fit the caller's buffer */
    DUSKER_ERR_NO_DEVICE = -10007,         /* nothing answers at that address and port (refused, unreachable) */
    DUSKER_ERR_OPEN_FILE = -10008,         /* a local file (upgrade firmware) cannot be opened */
    DUSKER_ERR_BUSY = -10009,              /* an upgrade already runs on that login */
    DUSKER_ERR_NOT_SUPPORTED = -11000,     /* the library does not offer this call */
    DUSKER_ERR_DEVICE_NOT_SUPPORTED = -11001, /* the device does not offer it */
    DUSKER_ERR_CONFIG_READ = -11200,
    DUSKER_ERR_CONFIG_WRITE = -11201,
    DUSKER_ERR_CONFIG_FORMAT = -11202,
    DUSKER_ERR_NO_RIGHT = -11300,
    DUSKER_ERR_PASSWORD = -11301,          /* wrong password */
    DUSKER_ERR_NO_USER = -11302,           /* unknown user */
    DUSKER_ERR_USER_LOCKED = -11303,       /* locked after repeated wrong passwords */
    DUSKER_ERR_BLOCKED = -11304,           /* the caller is on the device's block list */
    DUSKER_ERR_OFFLINE = -11307,           /* the login's link to the device is down */
    DUSKER_ERR_PASSWORD_EMPTY = -11314,
    DUSKER_ERR_PASSWORD_MISMATCH = -11315,
    DUSKER_SAVED_REBOOT = -11400,          /* saved, takes effect after a restart */
    DUSKER_SAVED_REBOOT_APP = -11401,
    DUSKER_ERR_CONFIG_VALUE = -11404,      /* a value was refused; from the address change: bad credentials */
    DUSKER_ERR_CONFIG_VERSION = -11405,
    DUSKER_ERR_NET_TIMEOUT = -11613,
    DUSKER_ERR_CLOUD = -11700
};

/* Connection kinds of Dusker_Login: 0 direct TCP; 2 by cloud serial; 6 by UUID. */
enum Dusker_ConnectKind { DUSKER_CONNECT_TCP = 0, DUSKER_CONNECT_CLOUD = 2, DUSKER_CONNECT_UUID = 6 };

/* Data kinds of the stream data callback. */
enum Dusker_DataKind {
    DUSKER_DATA_STREAM = 0   /* one frame with its private frame header */
};

/* Event codes of the message record (offset 4). */
enum Dusker_EventCode {
    DUSKER_EVENT_ALARM_INPUT = 1,
    DUSKER_EVENT_NET_ALARM = 2,
    DUSKER_EVENT_MANUAL_ALARM = 3,
    DUSKER_EVENT_MOTION = 4,
    DUSKER_EVENT_VIDEO_LOSS = 5,
    DUSKER_EVENT_BLIND = 6,
    DUSKER_EVENT_STORAGE_FAILURE = 11,
    DUSKER_EVENT_STORAGE_LOW_SPACE = 12,
    DUSKER_EVENT_SERIAL_ALARM = 25
};

/* Commands of Dusker_ControlDVR. */
enum Dusker_ControlCommand { DUSKER_CONTROL_REBOOT = 0 };

/* Actions of Dusker_PlayBackControl. */
enum Dusker_PlayAction {
    DUSKER_PLAY_PAUSE = 0, DUSKER_PLAY_CONTINUE = 1, DUSKER_PLAY_SEEK = 2,
    DUSKER_PLAY_FAST = 3, DUSKER_PLAY_SLOW = 4
};

/* Commands of Dusker_SetConfigOverNet. */
enum Dusker_NetCommand { DUSKER_NETCMD_MODIFY_ADDRESS = 20 };

/* Upgrade states of Dusker_GetUpgradeState. */
enum Dusker_UpgradeState { DUSKER_UPGRADE_DONE = 1, DUSKER_UPGRADE_RUNNING = 2, DUSKER_UPGRADE_FAILED = 3 };

#pragma pack(push, 1)

/* Date and time (32 bytes). */
typedef struct Dusker_Time {
    int32_t year;      /* four digits */
    int32_t month;     /* 1-12 */
    int32_t day;
    int32_t weekday;   /* 0 Sunday */
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t isDst;
} Dusker_Time;

/* Date and time without weekday (24 bytes). */
typedef struct Dusker_SimpleTime {
    int32_t year, month, day, hour, minute, second;
} Dusker_SimpleTime;

/* What a login reports about the device (816 bytes). */
typedef struct Dusker_DeviceInfo {
    char softwareVersion[64];  /* 0 */
    char hardwareVersion[64];  /* 64 */
    char protocolVersion[64];  /* 128 */
    Dusker_Time buildTime;     /* 192 */
    char serialNumber[64];     /* 224 */
    int32_t analogChannels;    /* 288 */
    int32_t audioInChannels;   /* 292 */
    int32_t alarmInputs;       /* 296 */
    int32_t alarmOutputs;      /* 300 */
    int32_t talkInChannels;    /* 304 */
    int32_t talkOutChannels;   /* 308 */
    int32_t extraChannels;     /* 312 */
    int32_t audioOutChannels;  /* 316 */
    int32_t combineSwitch;     /* 320 */
    int32_t digitalChannels;   /* 324 */
    int32_t runMinutes;        /* 328 */
    int32_t deviceType;        /* 332 */
    char reserved[480];
} Dusker_DeviceInfo;

/* Real-play request. */
typedef struct Dusker_ClientInfo {
    int32_t channel;     /* 0-based */
    int32_t streamType;  /* 0 main, 1 sub */
    int32_t mode;        /* 0 */
    int32_t reserved;    /* 0 */
    void* window;        /* unused: the caller decodes */
} Dusker_ClientInfo;

/* Event record of the message callback (172 bytes). */
typedef struct Dusker_AlarmInfo {
    int32_t channel;      /* 0 */
    int32_t event;        /* 4: Dusker_EventCode */
    int32_t status;       /* 8: 1 begins, 0 ends */
    int32_t year, month, day, weekday, hour, minute, second; /* 12 */
    char serialNumber[64];  /* 40 */
    char reserved[68];      /* 104 */
} Dusker_AlarmInfo;

/* PTZ position (16 bytes). */
typedef struct Dusker_PTZPosition {
    int32_t value1, value2, value3;
    int32_t stop;
} Dusker_PTZPosition;

/* One recording (188 bytes). */
typedef struct Dusker_FileData {
    int32_t channel;       /* 0 */
    int32_t size;          /* 4: kilobytes */
    char fileName[108];    /* 8 */
    Dusker_Time begin;     /* 116 */
    Dusker_Time end;       /* 148 */
    int32_t hint;          /* 180 */
    int32_t streamType;    /* 184 */
} Dusker_FileData;

/* Recording search condition (96 bytes). */
typedef struct Dusker_FindInfo {
    int32_t channel;          /* 0 */
    int32_t fileType;         /* 4: 0 all */
    Dusker_SimpleTime begin;  /* 8 */
    Dusker_SimpleTime end;    /* 32 */
    char fileName[40];        /* 56: written by Dusker_GetFileByTime */
} Dusker_FindInfo;

/* A device found by the LAN search (400 bytes). */
typedef struct Dusker_NetConfig {
    char hostName[64];      /* 0 */
    uint8_t address[4];     /* 64, first byte first */
    uint8_t mask[4];        /* 68 */
    uint8_t gateway[4];     /* 72 */
    char model[32];         /* 76 */
    char deviceName[64];    /* 108 */
    char version[64];       /* 172 */
    int32_t httpPort;       /* 236 */
    int32_t tcpPort;        /* 240 */
    int32_t sslPort;        /* 244 */
    int32_t udpPort;        /* 248 */
    int32_t maxConnections; /* 252 */
    int32_t monitorMode;    /* 256 */
    int32_t maxBitrate;     /* 260 */
    int32_t transferPlan;   /* 264 */
    uint8_t useHsDownload;  /* 268 */
    char mac[32];           /* 269 */
    char serialNumber[32];  /* 301 */
    char reserved[67];      /* 333 */
} Dusker_NetConfig;

/* Address change sent without a login (400 bytes, Dusker_SetConfigOverNet command 20). */
typedef struct Dusker_NetModify {
    char hostName[64];      /* 0 */
    uint32_t address;       /* 64, network byte order */
    uint32_t mask;          /* 68 */
    uint32_t gateway;       /* 72 */
    int32_t httpPort;       /* 76 */
    int32_t tcpPort;        /* 80 */
    int32_t sslPort;        /* 84 */
    int32_t udpPort;        /* 88 */
    int32_t maxConnections; /* 92 */
    int32_t monitorMode;    /* 96 */
    int32_t maxBitrate;     /* 100 */
    int32_t reserved104;    /* 104 */
    uint8_t useHsDownload;  /* 108 */
    char reserved109[4];    /* 109 */
    char mac[28];           /* 113: the device to change */
    char userName[64];      /* 141 */
    char password[64];      /* 205 */
    char localMac[32];      /* 269: the sender's MAC */
    char reserved301[3];    /* 301 */
    int32_t flag;           /* 304 */
    char reserved[92];      /* 308 */
} Dusker_NetModify;

/* Device log query (72 bytes). */
typedef struct Dusker_LogQuery {
    int32_t logType;        /* 0 */
    int32_t position;       /* 4: 0 for a new search */
    Dusker_Time begin;      /* 8: weekday and isDst 0 */
    Dusker_Time end;        /* 40 */
} Dusker_LogQuery;

/* One device log entry (160 bytes). */
typedef struct Dusker_LogItem {
    char type[24];          /* 0 */
    char user[32];          /* 24 */
    char data[68];          /* 56 */
    Dusker_Time time;       /* 124 */
    int32_t position;       /* 156 */
} Dusker_LogItem;

/* A page of device log entries (20484 bytes). */
typedef struct Dusker_LogList {
    int32_t count;
    Dusker_LogItem items[128];
} Dusker_LogList;

#pragma pack(pop)

/* ---- Callbacks ---- */

/* The login's link dropped: (login, device address, device port, user). */
typedef void (*Dusker_DisConnectCallBack)(Dusker_Handle loginId, char* address, int32_t port, void* user);
/* A stream's link dropped: (login, stream handle, 0 live / 1 playback, user). */
typedef void (*Dusker_SubDisConnectCallBack)(Dusker_Handle loginId, Dusker_Handle subHandle, int32_t kind, void* user);
/* An alarm or event: (login, Dusker_AlarmInfo record, its length, user); the result is ignored. */
typedef bool (*Dusker_MessCallBack)(Dusker_Handle loginId, char* buffer, int32_t length, void* user);
/* Stream, playback or download data: (handle, Dusker_DataKind, data, length, user). */
typedef void (*Dusker_RealDataCallBack)(Dusker_Handle handle, int32_t dataKind, unsigned char* data,
                                        int32_t length, void* user);
/* Playback or download progress: (handle, total kilobytes, done kilobytes or -1 at the end, user). */
typedef void (*Dusker_DownloadPosCallBack)(Dusker_Handle handle, int32_t totalSize, int32_t doneSize, void* user);
/* LAN search: one call per device found. */
typedef void (*Dusker_SearchDeviceCallBack)(const Dusker_NetConfig* device, void* user);
/* Talk: the device's voice (talk handle, data, length, data kind, user). */
typedef void (*Dusker_TalkDataCallBack)(Dusker_Handle talkHandle, char* data, int32_t length, int32_t dataKind,
                                        void* user);
/* Firmware upgrade progress: (login, upgrade handle, total size, sent size, user). */
typedef void (*Dusker_UpgradeCallBack)(Dusker_Handle loginId, Dusker_Handle upgradeHandle, int32_t totalSize,
                                       int32_t sendSize, void* user);

/* ---- Set-up ---- */

bool Dusker_Init(Dusker_DisConnectCallBack onDisconnect, void* user);
bool Dusker_Cleanup(void);
int32_t Dusker_GetLastError(void);
/* Wait time of one connection attempt and the number of attempts for later logins. */
bool Dusker_SetConnectTime(int32_t waitMs, int32_t tries);
/* A link that brings nothing for idleMs is asked for a keep-alive; when that gets no
 * answer within boundMs the link counts as lost (disconnect callbacks). Defaults 4000
 * and 4000. */
bool Dusker_SetLinkCheck(int32_t idleMs, int32_t boundMs);
bool Dusker_SetDVRMessCallBack(Dusker_MessCallBack onMessage, void* user);
bool Dusker_SetSubDisconnectCallBack(Dusker_SubDisConnectCallBack onSubDisconnect, void* user);

/* ---- Login ---- */

/* Login handle (> 0), or 0 with *error set. The info record is filled on success. */
Dusker_Handle Dusker_Login(const char* address, int32_t port, const char* userName, const char* password,
                           Dusker_DeviceInfo* info, int32_t* error, int32_t connectKind);
Dusker_Handle Dusker_LoginEx(const char* address, uint16_t port, const char* userName, const char* password,
                             Dusker_DeviceInfo* info, int32_t loginType, int32_t* error);
bool Dusker_Logout(Dusker_Handle loginId);

/* ---- Live streams ---- */

Dusker_Handle Dusker_RealPlay(Dusker_Handle loginId, const Dusker_ClientInfo* request);
bool Dusker_SetRealDataCallBack(Dusker_Handle streamHandle, Dusker_RealDataCallBack onData, void* user);
bool Dusker_StopRealPlay(Dusker_Handle streamHandle, void* reserved);
bool Dusker_MakeKeyFrame(Dusker_Handle loginId, int32_t channel, int32_t streamType);

/* ---- Device control ---- */

bool Dusker_SetupAlarmChan(Dusker_Handle loginId);
bool Dusker_CloseAlarmChan(Dusker_Handle loginId);
bool Dusker_ControlDVR(Dusker_Handle loginId, int32_t command, int32_t waitMs);
bool Dusker_SetSystemDateTime(Dusker_Handle loginId, const Dusker_Time* time);

/*
 * Configuration records by device command: 1 on success, else an error code (the
 * device's own refusal unchanged). A get writes the device's record into the buffer,
 * at most bufferSize bytes, and *returnedSize tells how many bytes came (more than
 * bufferSize when the device sent a longer record). A record shorter than bufferSize
 * fails with DUSKER_ERR_PROTOCOL and leaves the buffer alone.
 */
int32_t Dusker_GetDevConfig(Dusker_Handle loginId, uint32_t command, int32_t channel, char* buffer,
                            uint32_t bufferSize, uint32_t* returnedSize, int32_t waitMs);
int32_t Dusker_SetDevConfig(Dusker_Handle loginId, uint32_t command, int32_t channel, const char* buffer,
                            uint32_t bufferSize, int32_t waitMs);
/* The device's own searches of its network (kinds 1 ONVIF, 2 all, 7 by MAC); true when
 * answered. The buffer receives a device list of DUSKER_DEVICE_LIST_SIZE bytes. */
#define DUSKER_DEVICE_LIST_SIZE 102404
bool Dusker_SearchDeviceEX(Dusker_Handle loginId, char* buffer, int32_t kind, int32_t waitMs);

/* ---- PTZ ----
 * Commands: 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 down-left, 6 up-right,
 * 7 down-right, 8 zoom out, 9 zoom in, 10 focus far, 11 focus near, 12 iris open,
 * 13 iris close (Dusker_PTZControl: move at the speed until the same command comes with
 * stop); 17 set preset, 18 delete preset, 19 go to preset (value1 the preset); 26 add
 * a preset to a tour, 27 remove it (value1 tour, value2 preset, value3 stay seconds);
 * 28 start tour, 29 stop tour, 30 clear tour (value1 tour); 31 position
 * (Dusker_PTZPostion: value1 pan, value2 tilt, value3 zoom). True when the device
 * carried the command out; a refused one sets the device's error. */

bool Dusker_PTZControl(Dusker_Handle loginId, int32_t channel, int32_t command, bool stop, int32_t speed);
bool Dusker_PTZControlEx(Dusker_Handle loginId, int32_t channel, int32_t command, int32_t value1,
                         int32_t value2, int32_t value3, bool stop);
bool Dusker_PTZPostion(Dusker_Handle loginId, int32_t channel, const Dusker_PTZPosition* position);

/* ---- Talk ----
 * Dusker_VoiceComSendData sends one block (at most 8 + 65535 bytes: one talk packet)
 * without waiting for the device; false when the link is down. The voice callback gets
 * the device's audio frames, each with its private frame header. */

Dusker_Handle Dusker_StartVoiceCom_MR(Dusker_Handle loginId, Dusker_TalkDataCallBack onVoice, void* user);
bool Dusker_StopVoiceCom(Dusker_Handle talkHandle);
bool Dusker_VoiceComSendData(Dusker_Handle talkHandle, char* data, int32_t length);

/* ---- Recordings, playback and download ----
 *
 * Playback data (frames with their private header, kind DUSKER_DATA_STREAM) and the
 * position callbacks of playbacks and downloads arrive on the login's reader thread.
 * Positions are (handle, total kilobytes, done kilobytes) and done is -1 once the last
 * byte has been delivered (for a download: written to its file). Once the stop call of
 * a playback or download returns, none of its callbacks is called any more.
 * A download writes its file itself and never replaces an existing file. A download
 * whose file cannot be written stops reporting progress. */

/* 1 when answered, 0 on failure. At most bufferSize / 188 records are written; *found
 * is the count the device reports, which a device may overstate. Names are the
 * device's: one of 108 bytes or more fills fileName without a terminating zero.
 * A device answers at most 64 records per call; search on from the last one's end. */
int32_t Dusker_FindFile(Dusker_Handle loginId, Dusker_FindInfo* condition, Dusker_FileData* buffer,
                        int32_t bufferSize, int32_t* found, int32_t waitMs);
Dusker_Handle Dusker_PlayBackByName(Dusker_Handle loginId, Dusker_FileData* file,
                                    Dusker_DownloadPosCallBack onPosition, Dusker_RealDataCallBack onData,
                                    void* user);
Dusker_Handle Dusker_PlayBackByTimeEx(Dusker_Handle loginId, Dusker_FindInfo* condition,
                                      Dusker_RealDataCallBack onData, void* dataUser,
                                      Dusker_DownloadPosCallBack onPosition, void* positionUser);
/* Downloads one recording into savePath, which must not exist yet (DUSKER_ERR_PARAM). */
Dusker_Handle Dusker_GetFileByName(Dusker_Handle loginId, Dusker_FileData* file, char* savePath,
                                   Dusker_DownloadPosCallBack onPosition, void* user,
                                   Dusker_RealDataCallBack onData);
/* Downloads everything the channel recorded in the span into a file of saveFolder that
 * the device names; the name (one plain file name, "_2" and on added rather than
 * replacing a file) is written to condition->fileName. A device name with a separator,
 * "..", control characters or no room in fileName is refused (DUSKER_ERR_PROTOCOL). */
Dusker_Handle Dusker_GetFileByTime(Dusker_Handle loginId, Dusker_FindInfo* condition, char* saveFolder,
                                   bool oneFile, Dusker_DownloadPosCallBack onPosition, void* user,
                                   Dusker_RealDataCallBack onData);
/* Dusker_PlayAction: pause and continue (playbacks and downloads); seek to a second of
 * the recording or span (value); fast and slow with a level 0 (normal) to 3 (8x, 1/8). */
bool Dusker_PlayBackControl(Dusker_Handle playHandle, int32_t action, int32_t value);
bool Dusker_StopPlayBack(Dusker_Handle playHandle);
bool Dusker_StopGetFile(Dusker_Handle downloadHandle);

/* ---- Local network ---- */

/*
 * Probes the configured search addresses (config.ini, [Dusker] SearchTargets, a comma
 * list of address:port; default 127.0.0.1:34569) and gathers answers for waitMs.
 * Writes whole Dusker_NetConfig records; true when at least one device answered.
 */
bool Dusker_SearchDevice(char* buffer, int32_t bufferSize, int32_t* returnedLength, int32_t waitMs);
/* As above, one call per device; model, deviceName and version of each record hold the
 * device's IPv6 prefix, address and gateway texts (empty when it has none). */
bool Dusker_SearchDevice_V2(Dusker_SearchDeviceCallBack onDevice, void* user, int32_t waitMs);
/* Without a login (loginId -1): command 20 with a Dusker_NetModify. 0 done, else an error code. */
int32_t Dusker_SetConfigOverNet(int32_t command, Dusker_Handle loginId, char* buffer, uint32_t bufferSize,
                                int32_t waitMs);

/* ---- Device log ---- */

/* Entries of the log type (0 every type) in the condition's span, from its position on,
 * at most 128 per call; the buffer must hold a Dusker_LogList. True when answered. */
bool Dusker_FindDVRLog(Dusker_Handle loginId, Dusker_LogQuery* condition, Dusker_LogList* buffer,
                       int32_t bufferSize, int32_t waitMs);

/* ---- Firmware upgrade ---- */

/*
 * Sends the file to the device and returns the upgrade handle (0 when the device
 * refuses: the last error holds its code). Progress arrives on the login's reader
 * thread as (login, handle, total, sent) in the device's terms, the state with
 * Dusker_GetUpgradeState; the cloud kind lets the device fetch the named firmware
 * itself. Dusker_CloseUpgradeHandle stops the sending; the device restarts after a
 * completed upgrade, which ends every login to it.
 */
Dusker_Handle Dusker_Upgrade(Dusker_Handle loginId, const char* filePath, int32_t type,
                             Dusker_UpgradeCallBack onProgress, void* user);
Dusker_Handle Dusker_Upgrade_Cloud(Dusker_Handle loginId, const char* filePath, int32_t type,
                                   Dusker_UpgradeCallBack onProgress, void* user);
int32_t Dusker_GetUpgradeState(Dusker_Handle upgradeHandle);
bool Dusker_CloseUpgradeHandle(Dusker_Handle upgradeHandle);

#ifdef __cplusplus
}
#endif

#endif /* DUSKER_H */
