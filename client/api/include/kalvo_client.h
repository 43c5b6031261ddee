/*
 * KalvoClient: the client library of Torvik.
 *
 * A flat C interface over opaque library state. Every export returns a 32-bit
 * signed result (table below); asynchronous outcomes reach the caller through the
 * one user callback given to Kalvo_Client_Init.
 *
 * Threads. The user callback runs on library threads, never under a library lock,
 * and may run on two threads at once:
 *   - answers and notifications of the worker modules arrive on the event thread,
 *     one at a time and in arrival order;
 *   - login results, talk start/stop and local-recording events may arrive on a
 *     worker module's thread;
 *   - picture-size changes arrive on a stream's data thread;
 *   - the "stores loaded" event (3, 21) arrives on the loader thread started by a
 *     login;
 *   - store-open failures (7, 0) and a few synchronous exports call back on the
 *     caller's own thread; a full record disk (7, 0) is told on a worker module's
 *     thread or the record module's.
 * A pointer handed to the callback points into library memory that lives only until
 * the callback returns: copy what you keep. Configuration buffers passed with a
 * request are the caller's and must outlive the callback that names them.
 * Do not call back into the library from the callback.
 *
 * Life cycle. Outside Kalvo_Client_Init ... Kalvo_Client_UnInit every export except
 * Init, UnInit and the two capability queries refuses and does nothing: results
 * KALVO_ERR_NOT_RUNNING, false for a yes/no answer, 0 for a byte.
 *
 * Texts are zero-terminated UTF-8. Values that carry a pointer or a window handle
 * are pointer-sized (intptr_t / void*); every other value is a 32-bit integer.
 */
#ifndef KALVO_CLIENT_H
#define KALVO_CLIENT_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
#include <string>
#include <vector>
#endif

#if defined(KALVO_CLIENT_BUILD)
#define KALVO_API __attribute__((visibility("default")))
#else
#define KALVO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the exports. */
enum Kalvo_Result {
    KALVO_OK = 1,                    /* success; a posting export returns it at once, the outcome comes by callback */
    KALVO_FAILED = 0,                /* unspecified failure; also the fixed result of a few exports */
    KALVO_ERR_PARAM = -1,            /* invalid parameter: null pointer, unknown type, out-of-range number, text too long */
    KALVO_ERR_NO_DEVICE = -2,        /* the device is not in the device list */
    KALVO_ERR_OFFLINE = -3,          /* the device is not logged in */
    KALVO_ERR_TIMEOUT = -4,          /* time-out */
    KALVO_ERR_SERVER = -5,           /* no connection to the server */
    KALVO_ERR_NO_GROUP = -6,         /* the group does not exist */
    KALVO_ERR_PASSWORD = -7,         /* wrong password */
    KALVO_ERR_NO_USER = -8,          /* the user does not exist */
    KALVO_ERR_EMPTY_PASSWORD = -9,   /* an empty password, with which no local account logs in */
    KALVO_ERR_DEVICE_10 = -10,       /* failure reported by a device, no closer meaning */
    KALVO_ERR_DEVICE_11 = -11,       /* failure reported by a device, no closer meaning */
    KALVO_ERR_DEVICE_NAME = -12,     /* a device of that name exists */
    KALVO_ERR_DEVICE_ADDRESS = -13,  /* a device of that address exists */
    KALVO_ERR_GROUP_EXISTS = -14,    /* a group of that name exists */
    KALVO_ERR_NO_RIGHT = -15,        /* no right to do this */
    KALVO_ERR_NO_ADMIN_PASSWORD = -16, /* no password opens the administrator: the installation's initial
                                          one (config.ini, Install/InitialAdminPassword) is empty or not
                                          usable; a usable one opens it at the next start */
    KALVO_ERR_DEVICE_21 = -21,       /* failure reported by a device, no closer meaning */
    KALVO_ERR_NOT_PLAYING = -23,     /* the window plays nothing */
    KALVO_ERR_UNSUPPORTED = -25,     /* function not supported */
    KALVO_ERR_USER_LOCKED = -27,     /* the user is locked */
    KALVO_ERR_BLOCKED = -28,         /* the caller is on the device's block list */
    KALVO_ERR_VIEW_EXISTS = -33,     /* a view of that name exists */
    KALVO_ERR_NO_WINDOW = -37,       /* no such window */
    KALVO_ERR_USER_EXISTS = -38,     /* a user of that name exists */
    KALVO_ERR_CONFIG_VALUE = -40,    /* the device rejected a value of a saved configuration record */
    KALVO_ERR_DEVICE_41 = -41,       /* failure reported by a device, no closer meaning */
    KALVO_ERR_DEVICE_42 = -42,       /* failure reported by a device, no closer meaning */
    KALVO_ERR_NOT_RUNNING = -50,     /* before Kalvo_Client_Init or after Kalvo_Client_UnInit: nothing was done */
    KALVO_ERR_NO_RECORD_DISK = -51,  /* no record disk is set */
    KALVO_ERR_DISK_FULL = -52,       /* no record disk has room beyond its reserve */
    KALVO_ERR_DISK_UNMEASURED = -53, /* the record disks as now set are not measured yet: asked for, try again */
    KALVO_REBOOT_NEEDED = -100       /* done, takes effect after the device restarts; from AddDeviceByIP: 1000 devices stored */
};

/*
 * The user callback: (type, code, six values, user). The result is ignored.
 * Types: 1 device events, 2 live-view status, 3 video, capture, recording, playback,
 * download and operation events, 4 device configuration and firmware upgrade,
 * 7 local store failures, 8 alarms (code = alarm kind). Values a pair does not name
 * are 0.
 */

/*
 * The (type, code) pairs of the user callback, named once. KALVO_CB_PAIR packs a pair
 * into one value so that a caller switches on both at once; an alarm (type 8) carries
 * the alarm kind as its code and has no pair of its own. Append-only: a pair's number
 * never changes.
 */
#define KALVO_CB_PAIR(type, code) ((int32_t)(((uint32_t)(type) << 16) | ((uint32_t)(code) & 0xFFFFu)))
#define KALVO_CB_PAIR_TYPE(pair) ((int32_t)((uint32_t)(pair) >> 16))
#define KALVO_CB_PAIR_CODE(pair) ((int32_t)((uint32_t)(pair) & 0xFFFFu))

enum Kalvo_CallbackType {
    KALVO_CB_TYPE_DEVICE = 1,  /* device events */
    KALVO_CB_TYPE_LIVE = 2,    /* live-view status */
    KALVO_CB_TYPE_MEDIA = 3,   /* video, capture, recording, playback, download, operations */
    KALVO_CB_TYPE_CONFIG = 4,  /* device configuration and firmware upgrade */
    KALVO_CB_TYPE_STORE = 7,   /* local store failures */
    KALVO_CB_TYPE_ALARM = 8    /* alarms; the code is the alarm kind */
};

enum Kalvo_CallbackPair {
    KALVO_CB_DEVICE_EDITED = KALVO_CB_PAIR(1, 1),
    KALVO_CB_LOGIN_RESULT = KALVO_CB_PAIR(1, 3),
    KALVO_CB_DEVICE_DROPPED = KALVO_CB_PAIR(1, 4),
    KALVO_CB_TALK_STARTED = KALVO_CB_PAIR(1, 5),
    KALVO_CB_TALK_STOPPED = KALVO_CB_PAIR(1, 6),
    KALVO_CB_REBOOT_RESULT = KALVO_CB_PAIR(1, 7),
    KALVO_CB_CLOCK_RESULT = KALVO_CB_PAIR(1, 9),
    KALVO_CB_DEVICE_LOG_RECORD = KALVO_CB_PAIR(1, 10),
    KALVO_CB_DEVICE_LOG_STATE = KALVO_CB_PAIR(1, 11),
    KALVO_CB_RECORD_FILE_ENTRY = KALVO_CB_PAIR(1, 12),
    KALVO_CB_PLAN_RECORD_STARTED = KALVO_CB_PAIR(1, 13),
    KALVO_CB_PLAN_RECORD_STOPPED = KALVO_CB_PAIR(1, 14),

    KALVO_CB_PLAY_STATUS = KALVO_CB_PAIR(2, 0),
    KALVO_CB_CHANNEL_CLOSED = KALVO_CB_PAIR(2, 1),
    KALVO_CB_CLOSED_BY_DISCONNECT = KALVO_CB_PAIR(2, 3),

    KALVO_CB_WINDOW_OPENED = KALVO_CB_PAIR(3, 0),
    KALVO_CB_WINDOW_CLOSED = KALVO_CB_PAIR(3, 1),
    KALVO_CB_CAPTURE_DONE = KALVO_CB_PAIR(3, 2),
    KALVO_CB_RECORDING_STARTED = KALVO_CB_PAIR(3, 3),
    KALVO_CB_RECORDING_STOPPED = KALVO_CB_PAIR(3, 4),
    KALVO_CB_PICTURE_SIZE = KALVO_CB_PAIR(3, 7),
    KALVO_CB_PLAYBACK_OPENED = KALVO_CB_PAIR(3, 8),
    KALVO_CB_PLAYBACK_CLOSED = KALVO_CB_PAIR(3, 9),
    KALVO_CB_DOWNLOAD_BY_FILE_PROGRESS = KALVO_CB_PAIR(3, 10),
    KALVO_CB_DOWNLOAD_BY_TIME_PROGRESS = KALVO_CB_PAIR(3, 11),
    KALVO_CB_DOWNLOAD_BY_FILE_STATE = KALVO_CB_PAIR(3, 12),
    KALVO_CB_DOWNLOAD_BY_TIME_STATE = KALVO_CB_PAIR(3, 13),
    KALVO_CB_PLAYBACK_PAUSED = KALVO_CB_PAIR(3, 14),
    KALVO_CB_PLAYBACK_STARTED = KALVO_CB_PAIR(3, 15),
    KALVO_CB_PLAYBACK_SPEED = KALVO_CB_PAIR(3, 16),
    KALVO_CB_TOUR_STEP = KALVO_CB_PAIR(3, 17),
    KALVO_CB_PTZ_DONE = KALVO_CB_PAIR(3, 18),
    KALVO_CB_MANUAL_RECORD_STATE = KALVO_CB_PAIR(3, 19),
    KALVO_CB_PICTURE_CAPTURED = KALVO_CB_PAIR(3, 20),
    KALVO_CB_STORES_LOADED = KALVO_CB_PAIR(3, 21),
    KALVO_CB_VIEW_PROJECT_REMOVED = KALVO_CB_PAIR(3, 22),
    KALVO_CB_VIDEO_PICTURE = KALVO_CB_PAIR(3, 23),

    KALVO_CB_CONFIG_READ = KALVO_CB_PAIR(4, 0),
    KALVO_CB_CONFIG_SAVED = KALVO_CB_PAIR(4, 1),
    KALVO_CB_BIT_RATE_VALUES = KALVO_CB_PAIR(4, 2),
    KALVO_CB_ENCODER_BIT_RATES = KALVO_CB_PAIR(4, 3),
    KALVO_CB_CHANNEL_NAMES_READ = KALVO_CB_PAIR(4, 4),
    KALVO_CB_FISH_EYE_MODE = KALVO_CB_PAIR(4, 5),
    KALVO_CB_UPGRADE_PROGRESS = KALVO_CB_PAIR(4, 6),

    KALVO_CB_LOCAL_FAILURE = KALVO_CB_PAIR(7, 0)
};
typedef int (*Kalvo_ClientCallback)(int32_t type, int32_t code, intptr_t value1, intptr_t value2,
                                    intptr_t value3, intptr_t value4, intptr_t value5,
                                    intptr_t value6, void* user);


/* ---- Records. Byte offsets and sizes are part of the interface. ---- */

/* One device of the device list (420 bytes). Texts are cut to fit their field. */
typedef struct Kalvo_DeviceInfo {
    int32_t ID;             /* 0: device id; 0 in a new record */
    int32_t GroupID;        /* 4: 0 = "Default Group" */
    char Name[64];          /* 8 */
    char Address[64];       /* 72 */
    char UserName[64];      /* 136: default "admin" */
    char Password[64];      /* 200: clear text in memory, never stored in clear */
    char MAC[32];           /* 264 */
    char CloudID[64];       /* 296: serial number, cloud id or UUID */
    int32_t Port;           /* 360: default 34567 */
    int32_t AnalogChan;     /* 364 */
    int32_t DigitalChan;    /* 368 */
    int32_t AlarmInputChan; /* 372 */
    int32_t AlarmChan;      /* 376: alarm outputs */
    int32_t LoginResult;    /* 380: result of the last login attempt */
    int32_t LoginType;      /* 384: 0 address and port, 2 serial number, 4 UUID, 5 address with a colon */
    int32_t LoginHandle;    /* 388: > 0 while logged in */
    int32_t DeviceType;     /* 392: default 2; the device's own kind after a login */
    int32_t Vendor;         /* 396: 0 own protocol, 1 ONVIF, 2 vendor 2, 3 vendor 3 */
    int32_t Reserved400;
    int32_t Reserved404;
    int32_t UpgradeHandle;  /* 408: connection of a running firmware upgrade */
    int32_t RefCount;       /* 412: references on a stored record (library use) */
    uint8_t Removed;        /* 416: the stored record has left the list (library use) */
    uint8_t Padding[3];
#ifdef __cplusplus
    Kalvo_DeviceInfo() { Reset(); }
    void Reset()
    {
        char* p = reinterpret_cast<char*>(this);
        for (unsigned i = 0; i < sizeof(*this); ++i)
            p[i] = 0;
        const char admin[] = "admin";
        for (unsigned i = 0; i < sizeof admin; ++i)
            UserName[i] = admin[i];
        Port = 34567;
        DeviceType = 2;
        RefCount = 1;
    }
    /* Library use: drops a reference taken on a stored record. */
    void Release();
#endif
} Kalvo_DeviceInfo;

/* One device group (68 bytes). */
typedef struct Kalvo_DeviceGroupInfo {
    int32_t ID;
    char Name[64];
} Kalvo_DeviceGroupInfo;

/* One client user (144 bytes). */
typedef struct Kalvo_UserInfo {
    int32_t ID;
    char Name[64];
    char Password[64];      /* clear text in memory, never stored in clear */
    int32_t AccountType;    /* 132: 0 local account, 1 cloud account */
    int32_t Type;           /* 136: 0 the built-in administrator, 1 an ordinary user */
    int32_t Right;          /* 140: rights mask; 65535 grants every right */
} Kalvo_UserInfo;

/* One window of a saved view (16 bytes). */
typedef struct Kalvo_ProjectWindow {
    uint8_t Valid;          /* 1 valid, 0 empty */
    uint8_t Padding[3];
    int32_t DeviceID;
    int32_t Channel;
    int32_t Stream;         /* 0 main, 1 sub */
} Kalvo_ProjectWindow;

/* A saved live-view layout (1100 bytes). */
typedef struct Kalvo_ProjectInfo {
    int32_t ProjectID;      /* 0: 1 or more */
    char Name[64];          /* 4 */
    int32_t Reserved68;
    int32_t WindowMode;     /* 72: number of windows of the page */
    Kalvo_ProjectWindow Windows[64]; /* 76 */
} Kalvo_ProjectInfo;

/*
 * Starts the library: stores the callback (may be null: then nothing is delivered)
 * and the user pointer, starts the event thread and the worker modules once, and
 * records the account type (0 local, 1 cloud). A second call replaces callback, user
 * and account type and starts nothing new. Always returns 0.
 */
KALVO_API int32_t Kalvo_Client_Init(int32_t reserved, Kalvo_ClientCallback callback, void* user,
                                    int32_t accountType);

/*
 * Stops the event thread and every worker module, waiting for them; no callback
 * arrives after it returns. Does nothing before Kalvo_Client_Init. Always returns 0.
 */
KALVO_API int32_t Kalvo_Client_UnInit(void);

/* Vendors whose devices can be added: bit 0 own, 1 ONVIF, 2 Hikvision, 3 Dahua (and bit 7). */
KALVO_API int32_t Kalvo_Client_GetVendorCap(void);

/* Account platforms offered: bit 0 local accounts, bit 1 cloud accounts. */
KALVO_API int32_t Kalvo_Client_GetPlatformCap(void);

/* Stores extra callbacks (kinds 0 and 1) that nothing reads; returns 1. */
KALVO_API int32_t Kalvo_Client_RegisterAllCallback(int32_t kind, Kalvo_ClientCallback callback,
                                                   void* user);


/* ---- Login and the client's local users ---- */

/*
 * Logs an operator in. loginType 0: a local account; 1: a cloud account at `server`.
 * 1 logged in (the account's data loads in the background and ends with the event
 * (3, 21)); -8 no such user; -7 wrong password; -9 a local login with an empty password,
 * whatever the account, but -16 first for an administrator that no password opens (its
 * stored password is empty, or a new file could not add it: a non-empty
 * InitialAdminPassword in config.ini opens it at the next start); -1 cloud login without
 * a server; -5 the cloud service cannot be reached; -25 login type 2; 0 any other type.
 * After a failed login nobody is logged in.
 */
KALVO_API int32_t Kalvo_Client_UserLogin(const char* userName, const char* password, int32_t loginType,
                                         const char* server);
/* 1 and the logged-in user (all zero when nobody is); -1 for a null pointer. */
KALVO_API int32_t Kalvo_Client_GetLoginedUser(Kalvo_UserInfo* out);
/* Walk the local users in id order: 1 and a copy, 0 at the end. */
KALVO_API int32_t Kalvo_Client_GetFirstUser(Kalvo_UserInfo* out);
KALVO_API int32_t Kalvo_Client_GetNextUser(Kalvo_UserInfo* out);
/* New user's id; -1 null or unusable name or password; -38 name taken; 0 store failure. */
KALVO_API int32_t Kalvo_Client_AddUser(const char* name, const char* password, int32_t rights);
/* 1 changed; -1 null or unusable text, or store failure; -8 no such user; -2 new name taken;
 * -9 an empty password for an administrator, who could not log in any more. */
KALVO_API int32_t Kalvo_Client_EditUser(const char* currentName, const char* newName, const char* newPassword,
                                        int32_t rights);
/* 1 removed; 0 store failure; -1 null; -8 no such user; -15 the last administrator. */
KALVO_API int32_t Kalvo_Client_RemoveUser(const char* name);
KALVO_API bool Kalvo_Client_CheckUserExist(const char* name);
/* Whether bit (right mod 32) of the logged-in user's rights is set. */
KALVO_API bool Kalvo_Client_GetUserPower(int32_t right);
KALVO_API int32_t Kalvo_Client_AddDeviceToUser(int32_t, int32_t);      /* -25 */
KALVO_API int32_t Kalvo_Client_RemoveDeviceFromUser(int32_t, int32_t); /* -25 */
/* Asks the update service (config.ini Install/UpdateAddress, Install/UpdatePort).
 * buffer, 1184 bytes: in, bytes 0-31 the installed version text; out, the offered
 * version at 0 (32 bytes), the updater text at 32 (128) and the description at 160
 * (1024). The update state (above 0: an update is offered); -1 for a null buffer or
 * a service that cannot be asked, the buffer then unchanged. */
KALVO_API int32_t Kalvo_Client_CheckAppUpdate(char* buffer);

/* ---- Device groups and devices ---- */

/* Copies at most *count groups; writes and returns the number copied; -1 bad arguments. */
KALVO_API int32_t Kalvo_Client_GetGroupList(Kalvo_DeviceGroupInfo* groups, int32_t* count);
/* New group id; -1 null, too long or existing name; 0 store failure. */
KALVO_API int32_t Kalvo_Client_AddGroup(const char* name);
KALVO_API int32_t Kalvo_Client_EditGroup(int32_t, int32_t); /* 0, no effect */
/* 1 removed; 0 no such group. The group's devices stay. */
KALVO_API int32_t Kalvo_Client_RemoveGroup(int32_t groupId);
KALVO_API int32_t Kalvo_Client_RemoveGroupByName(intptr_t); /* 0, no effect */
/* 1 and the group; 0 no such group. */
KALVO_API int32_t Kalvo_Client_GetGroupInfo(int32_t groupId, Kalvo_DeviceGroupInfo* out);
/* Copies at most *count devices of the group; writes and returns the number; -1 bad arguments. */
KALVO_API int32_t Kalvo_Client_GetLocalDeviceList(int32_t groupId, Kalvo_DeviceInfo* devices, int32_t* count);
KALVO_API int32_t Kalvo_Client_GetCloudDeviceList(intptr_t, intptr_t); /* -25 */
/* 1 and the device; -2 no such device. */
KALVO_API int32_t Kalvo_Client_GetDeviceInfo(int32_t deviceId, Kalvo_DeviceInfo* out);
/* By "<cloud id>_<MAC>", or by cloud id: 1 and the device; 0 none. */
KALVO_API int32_t Kalvo_Client_GetDeviceByID(const char* idString, Kalvo_DeviceInfo* out);
KALVO_API int32_t Kalvo_Client_GetDeviceByCloudID(const char* cloudId, Kalvo_DeviceInfo* out);
/* Walk the devices in id order (one shared cursor): 1 and a copy; 0 at the end. */
KALVO_API int32_t Kalvo_Client_GetFirstDevice(Kalvo_DeviceInfo* out, int32_t unused);
KALVO_API int32_t Kalvo_Client_GetNextDevice(Kalvo_DeviceInfo* out, int32_t unused);
/*
 * Add a device: new id (> 0); -100 1000 devices stored; -12 name exists; -13 address
 * exists; -6 no such group; -1 bad or too long text; 0 store failure. The device is
 * queued for login at once.
 */
KALVO_API int32_t Kalvo_Client_AddDeviceByIP(const char* address, int32_t port, const char* user,
                                             const char* password, int32_t vendor, const char* name,
                                             int32_t groupId);
KALVO_API int32_t Kalvo_Client_AddDeviceByID(const char* idString, const char* user, const char* password,
                                             int32_t vendor, const char* name, int32_t groupId);
KALVO_API int32_t Kalvo_Client_AddDeviceByUUID(const char* uuid, const char* user, const char* password,
                                               int32_t unused, const char* name, int32_t groupId);
/* 1 done (a change of how the device is reached logs it in again); 0 no such device; -1 null or too long text. */
KALVO_API int32_t Kalvo_Client_EditDevice(int32_t deviceId, const Kalvo_DeviceInfo* record);
KALVO_API int32_t Kalvo_Client_EditDeviceByID(const char* idString, const char* user, const char* password,
                                              const char* name, int32_t unused);
/*
 * Removes a device, logging it out first when it is logged in (blocks until the
 * logout is reported, at most 30 s: then -4 and the device stays). 0 or above removed;
 * -2 no such device; below 0 kept.
 */
KALVO_API int32_t Kalvo_Client_RemoveDevice(int32_t deviceId);
KALVO_API int32_t Kalvo_Client_RemoveDeviceByID(const char* idString); /* 1 removed, 0 not */
KALVO_API int32_t Kalvo_Client_RemoveAllDevice(void);                  /* 1 */
/*
 * The device table as one insert line per device in <folder>/devices.backup
 * (passwords enciphered), and back. 0 success, -1 the file cannot be written or read.
 */
KALVO_API int32_t Kalvo_Client_ExportDevicesDB(const char* folder);
KALVO_API int32_t Kalvo_Client_ImportDevicesDB(const char* folder);
/*
 * A backup of one of the library's stores: the SQLite file `file` (devices.db, view.db
 * and the others of the logged-in account's data folder) is copied into the new file
 * `copy` as committed, its write-ahead log included: every change that returned
 * before the call is in the copy, none made meanwhile on another thread is half in
 * it. The copy is one .db file that needs no log beside it. Runs on the caller's
 * thread; waits for a statement of that store running on another thread, and for a
 * write another process is making to the file (5 s at most). 1 copied; 0 the store
 * cannot be read or the copy not written (no copy is left; an existing `copy` is
 * refused and kept); -1 null, or `file` is none of the library's open stores
 * (nothing is written: no one here writes that file, a plain copy of it is whole).
 */
KALVO_API int32_t Kalvo_Client_BackupStore(const char* file, const char* copy);

/* ---- LAN search and address change without login ---- */

#pragma pack(push, 4)
/*
 * One device answering the LAN search (424 bytes). Texts are zero-terminated and cut
 * to fit. The id string of an answer is "<serial>_<MAC>" (kind 0), "<serial>_<serial>"
 * (kinds 1 and 5) or "<MAC>_<MAC>" (kind 3).
 */
typedef struct Kalvo_LanDeviceInfo {
    char HostName[64];      /* 0 */
    char IP[16];            /* 64: dotted decimal */
    char Mask[16];          /* 80 */
    char Gateway[16];       /* 96 */
    char SerialNo[64];      /* 112 */
    char Mac[32];           /* 176: as the device gives it */
    int32_t TcpPort;        /* 208: default 34567 */
    int32_t UdpPort;        /* 212: the values up to 240 pass through unchanged */
    int32_t HttpPort;       /* 216 */
    int32_t SslPort;        /* 220 */
    int32_t MaxConnections; /* 224 */
    int32_t MonitorMode;    /* 228 */
    int32_t MaxBitrate;     /* 232 */
    int32_t TransferPlan;   /* 236 */
    uint8_t UseHsDownload;  /* 240 */
    uint8_t Padding241[3];
    int32_t Kind;           /* 244: 0 own protocol, 1 ONVIF, 3 vendor 3, 5 vendor 5 */
    int32_t Reserved248;
    int32_t Reserved252;
    char Reserved256[160];  /* not set */
    int32_t Reserved416[2];
#ifdef __cplusplus
    Kalvo_LanDeviceInfo()
    {
        char* p = reinterpret_cast<char*>(this);
        /* Reserved bytes too: a record handed out never carries old memory. */
        for (unsigned i = 0; i < sizeof(Kalvo_LanDeviceInfo); ++i)
            p[i] = 0;
        TcpPort = 34567;
    }
#endif
} Kalvo_LanDeviceInfo;

/* A found device with its new address (588 bytes), for the address change. */
typedef struct Kalvo_LanDeviceModifyInfo {
    Kalvo_LanDeviceInfo Device; /* 0: new IP, Mask, Gateway and TcpPort */
    char UserName[64];          /* 424: not terminated when 64 long */
    char Password[64];          /* 488 */
    char LocalMac[32];          /* 552: this computer's MAC, at most 31 characters */
    int32_t Flag;               /* 584: 1 */
} Kalvo_LanDeviceModifyInfo;
#pragma pack(pop)

/*
 * Searches the local network for up to timeoutMs and writes at most *count answers,
 * ordered by address text; *count receives the number written. includeKnown 0 leaves
 * out devices of the device list; ownOnly non-zero asks with the own protocol only.
 * Every answer is also kept for the id-string add and the address change. 0.
 */
KALVO_API int32_t Kalvo_Client_SearchDevice(Kalvo_LanDeviceInfo* results, int32_t* count, uint8_t includeKnown,
                                            int32_t timeoutMs, int32_t ownOnly);
/*
 * Changes the address of a found device (key: its id string) without a login, with
 * the device's own user name and password. Positive done; 0 no such answer or no
 * adapter; negative the device's refusal (-7 bad credentials).
 */
KALVO_API int32_t Kalvo_Client_ModifyIPWithoutLogin(const char* key, const char* address, int32_t port,
                                                    const char* netmask, const char* gateway, const char* user,
                                                    const char* password);
/* Switches the correction of stored addresses from LAN answers on (non-zero) or off. 1. */
KALVO_API int32_t Kalvo_Client_EnableAutoModDeviceIP(int32_t flag);

/* ---- Live preview and preview services ----
 *
 * Live windows are numbered 0 to 255, playback windows 256 and above. The library
 * renders into the window handle given to Kalvo_Client_CreatePlayWindow; no picture
 * passes through this interface. Unless said otherwise the outcome of a request comes
 * later through the callback, on the event thread:
 *   (2, 0) play status: device, channel, stream, 0, 0, open result (negative failed);
 *   (2, 1) channel closed: device, channel, window;
 *   (2, 3) closed by a disconnect: device, channel, window, 0, 0, stream;
 *   (3, 0) window opened: device, channel, window, 0, 0, result;
 *   (3, 1) window closed or failed to open: device, channel, window, 0, 0, result;
 *   (3, 2) capture done: device, channel, window or -1, path text (valid only during
 *          the callback).
 * Paths and the capture folder longer than 511 bytes and record folders longer than
 * 255 bytes are refused, never cut.
 */

/*
 * Registers a window handle: kind 0 live window, 1 playback window, else nothing. A
 * live window that previews shows its running picture in the new handle from then on
 * (the old one gets no more pictures), with no new callback. 0.
 */
KALVO_API int32_t Kalvo_Client_CreatePlayWindow(int32_t window, void* handle, int32_t kind);
/*
 * Shows a device channel (stream 0 main, 1 sub) in a live window. keep 0 closes what
 * the window shows first; keep 1 overwrites it. The window counts as playing at once;
 * the outcome arrives as (2, 0) and (3, 0) or (3, 1). For a device that is not logged
 * in the outcome waits for its next login (it fails at once when the device cannot log
 * in as stored); a close or another open of the window ends the wait. An unknown
 * window is dropped after about 20 ms. 1.
 */
KALVO_API int32_t Kalvo_Client_StartPreview(int32_t deviceId, int32_t window, int32_t channel, int32_t stream,
                                            uint8_t keep);
/* Closes the preview of a window; the window is idle on return. 1. */
KALVO_API int32_t Kalvo_Client_StopPreviewByWnd(int32_t window);
/* Closes a device channel in every window that shows it; (3, 1) and (2, 1) follow. 1. */
KALVO_API int32_t Kalvo_Client_StopPreview(int32_t deviceId, int32_t channel);
/* Shows channel 0 of each device, in device order, in the live windows from 0 on. 1. */
KALVO_API int32_t Kalvo_Client_StartPreviewAll(int32_t stream);
/* 1 while a live window previews (also before the device answered), else 0. */
KALVO_API uint8_t Kalvo_Client_IsWindowPlaying(int32_t window);
/* Writes what a live window shows (0, 0 when idle): 1 open, 0 not; -1 null pointer; -37 no such window. */
KALVO_API int32_t Kalvo_Client_GetWndChannelInfo(int32_t window, int32_t* deviceId, int32_t* channel);

/*
 * Snapshot of a previewing live window into `path`, or when path is null or empty
 * into "<capture folder>/yyyyMMddhhmmsszzz.bmp". 1 posted, 0 idle window or path too
 * long. The outcome is (3, 2) whether or not the picture was taken.
 */
KALVO_API int32_t Kalvo_Client_CaptureByWnd(int32_t window, int32_t unused, const char* path);
/* As CaptureByWnd for a device channel, no window needed ((3, 2) with window -1). 1; -1 path too long. */
KALVO_API int32_t Kalvo_Client_CaptureByChannel(int32_t deviceId, int32_t channel, int32_t unused,
                                                const char* path);
/* Sets the capture folder and saves the folders to config.ini at once. 1; -1 null or too long. */
KALVO_API int32_t Kalvo_Client_SetCapturePath(const char* folder);
/* Copies the capture folder with its zero, zero-filling the rest of the buffer. 1;
 * -1 null buffer, size < 1 or a folder that does not fit (the buffer then all zero). */
KALVO_API int32_t Kalvo_Client_GetCapturePath(char* buffer, int32_t size);
KALVO_API int32_t Kalvo_Client_SaveCaptureInfo(intptr_t);                     /* -25 */
KALVO_API int32_t Kalvo_Client_QueryCaptureInfo(intptr_t, intptr_t, intptr_t,
                                                intptr_t, intptr_t, intptr_t); /* -25 */

/*
 * Starts local recording of a previewing window (negative: of every previewing window,
 * in window order) into `folder`, or into the record folder when folder is null or
 * empty. 1; -1 a window already records (for all windows: windows before it were
 * started), or folder too long. The recording flag follows the worker's answer.
 */
KALVO_API int32_t Kalvo_Client_StartManualRecord(int32_t window, int32_t unused, const char* folder);
/*
 * The record button: starts local recording of a previewing window now, whatever its
 * plan says, into the folder the plans record into, on the record disk with room that
 * the plans would take ("<disk>Records"). 1 posted: the worker's answer is (3, 3)
 * (device, channel, window, 1 recording or 0 refused, 1), and the recording's end
 * (3, 4) (device, channel, window, 1, 1); -1 the window records by hand already or
 * the folder's path is too long; KALVO_ERR_NOT_PLAYING, KALVO_ERR_NO_RECORD_DISK,
 * KALVO_ERR_DISK_FULL, KALVO_ERR_DISK_UNMEASURED. The free space is the one the library's
 * disk watch last measured: the call measures no disk itself.
 */
KALVO_API int32_t Kalvo_Client_StartManualRecordOnDisk(int32_t window);
/* Stops local recording of a window (negative: of every recording window). 1. */
KALVO_API int32_t Kalvo_Client_StopManualRecord(int32_t window);
/* 1 while a live window records locally, by hand or its device channel by plan, else 0. */
KALVO_API int32_t Kalvo_Client_isRecording(int32_t window);
/*
 * set (low byte) non-zero: the record folder := buffer (0 for null, empty or longer
 * than 255 bytes), saved to config.ini with the next configuration save. set 0: copies
 * the record folder with its zero into buffer (0 for null), which must hold 256 bytes.
 * 1 done.
 */
KALVO_API int32_t Kalvo_Client_RecordPath(char* buffer, int32_t set);
/* Alarm recording (times in seconds since 1970) is not carried out: -25, nothing happens. */
KALVO_API int32_t Kalvo_Client_StartAlarmRecord(int32_t deviceId, int32_t channel, int32_t alarmKind,
                                                int32_t startTime, int32_t endTime);
KALVO_API int32_t Kalvo_Client_StopAlarmRecord(int32_t, int32_t, int32_t, int32_t, int32_t); /* 1, no effect */
/* Stops every local recording, each told as its own stop tells it. 1. */
KALVO_API int32_t Kalvo_Client_StopAllRecord(void);

/* Opens / closes the sound of a window (negative: of every live window). 1. */
KALVO_API int32_t Kalvo_Client_OpenSound(int32_t window);
KALVO_API int32_t Kalvo_Client_CloseSound(int32_t window);
/* 1 while the sound of a live window is open, else 0. */
KALVO_API int32_t Kalvo_Client_isSounding(int32_t window);
/*
 * Colour of a previewing window: brightness, contrast, saturation, hue (passed through
 * to the decoder). Get writes the four values (64 each when the decoder has none);
 * the array is left as it is for an idle window. Both return 0.
 */
KALVO_API int32_t Kalvo_Client_GetColorInfo(int32_t window, int32_t* values);
KALVO_API int32_t Kalvo_Client_SetColorInfo(int32_t window, const int32_t* values);
/*
 * PTZ control of the device channel a previewing window shows. command 0-7 pan/tilt,
 * 8-13 zoom, focus, iris (value 0 start, non-zero stop); 17-19 set, delete, go to
 * preset `value`; 26/27 add/remove a preset to a tour (value: bits 0-7 tour, 8-15
 * preset, 16-31 step parameter); 28/29 start/stop tour `value`; 30 clear tour. Other
 * commands are ignored. 1. Reported by (3, 18) (device, channel, command, result): every
 * movement start (0, -1 refused); any command but a stop that the device maker's
 * library has no call for, with KALVO_ERR_UNSUPPORTED.
 */
KALVO_API int32_t Kalvo_Client_SendPTZCommand(int32_t window, int32_t command, int32_t speed, int32_t value);
/*
 * Talk, reboot and clock of a whole device. Each posts its request and returns 1; the
 * outcome is a callback: (1, 5) talk started and (1, 6) stopped, on a thread of the
 * device control module, one device's in the order asked (no (1, 5) when the start
 * failed); (1, 7) reboot and (1, 9) clock
 * with value 3 = 1 done, 0 not done (unknown or logged-out device), on the event
 * thread. Talk frames the microphone as G.711 A-law and plays the device's voice.
 */
KALVO_API int32_t Kalvo_Client_StartTalk(int32_t deviceId);
KALVO_API int32_t Kalvo_Client_StopTalk(int32_t deviceId);
KALVO_API int32_t Kalvo_Client_RebootDevice(int32_t deviceId);
KALVO_API int32_t Kalvo_Client_SycDeviceTime(int32_t deviceId);
#ifdef __cplusplus
/*
 * The client's alarm settings of the channel a live window (0 to 255) shows now
 * (alarmchannelsettings.h; its std::string sound files tie caller and library to one
 * standard library). Set: 1 stored, 0 kept for this run but not written to
 * alarmSetting.db, -1 no such window, -2 null settings. Get: 1 filled, -1 no settings
 * for the channel (DevID and Channel still written), -2 null settings or no such window.
 */
struct AlarmChannelSettings;
KALVO_API int32_t Kalvo_Client_SetAlarmSettings(int32_t window, AlarmChannelSettings* settings);
KALVO_API int32_t Kalvo_Client_GetAlarmSettings(int32_t window, AlarmChannelSettings* settings);
#endif
/* Arming of a channel (source 0) or alarm input (1): not offered, 0 for any arguments. */
KALVO_API int32_t Kalvo_Client_GetAlarmArmConfig(int32_t deviceId, int32_t number, int32_t source, void* record);
KALVO_API int32_t Kalvo_Client_SetAlarmArmConfig(int32_t deviceId, int32_t number, int32_t source, void* record);
/* Digital zoom region of a window; values are the decoder's. 1 done, 0 no such window. */
KALVO_API int32_t Kalvo_Client_DisplayRegion(int32_t window, int32_t value1, int32_t value2, int32_t value3,
                                             int32_t value4, int32_t value5, int32_t value6, uint8_t enable);
/* Size of the decoded picture of a window: 1 written, 0 not (idle window, no decoder). */
KALVO_API int32_t Kalvo_Client_GetVideoSize(int32_t window, int32_t* width, int32_t* height);
/* Switches rendering of a window on (on non-zero) or off; value passes to the worker. 1. */
KALVO_API int32_t Kalvo_Client_SetPlayRenderStatus(int32_t window, int32_t value, int32_t on);

/* ---- Tours and view projects ----
 *
 * A view project keeps which device channel each window of a page shows. A tour shows
 * the tour projects one after another, in ascending tour index, each for its stay
 * time, in the 64 windows of one page, until it is stopped; with each switch the
 * callback (3, 17) gives the project's window mode as value 3 (on the tour thread).
 * The first/next pairs share one cursor per store: a first call restarts it.
 */

/*
 * One step of a tour (1100 bytes). Not the view record: the window entries start 4
 * bytes earlier and the window layout comes last.
 */
typedef struct TourProjectInfo {
    int32_t TourIndex;               /* 0: 1 or more; the order of the tour */
    char Name[64];                   /* 4: zero-terminated when shorter than 64 bytes */
    int32_t StayTime;                /* 68: seconds before the next step */
    Kalvo_ProjectWindow Windows[64]; /* 72 */
    int32_t WindowMode;              /* 1096: the window layout to show */
} TourProjectInfo;

/*
 * Saves which channels the windows first to first + count - 1 show (entry i for window
 * first + i, only windows with an open channel). The new id; -1 null name, a negative
 * number, first + count of 500 or more, more than 64 windows, or a store failure;
 * -33 a project of that name exists; -23 no window of the range shows a channel.
 */
KALVO_API int32_t Kalvo_Client_CreateViewProject(const char* name, int32_t first, int32_t count);
/* Copies the whole record: 1; -1 null pointer; -2 no (further) project. */
KALVO_API int32_t Kalvo_Client_GetFirstViewProject(Kalvo_ProjectInfo* project);
KALVO_API int32_t Kalvo_Client_GetNextViewProject(Kalvo_ProjectInfo* project);
/* 1 copied; 0 no such project; -1 null pointer. */
KALVO_API int32_t Kalvo_Client_GetViewProject(int32_t id, Kalvo_ProjectInfo* project);
/* 1 removed (also when unknown); 0 the store failed. A held record is shown by (3, 22) first. */
KALVO_API int32_t Kalvo_Client_RemoveViewProject(int32_t id);

KALVO_API int32_t Kalvo_Client_GetTourProjectsCount(void);
/* Copies the whole record: 1; -1 null pointer; -2 no (further) tour project. */
KALVO_API int32_t Kalvo_Client_GetFirstTourProject(TourProjectInfo* project);
KALVO_API int32_t Kalvo_Client_GetNextTourProject(TourProjectInfo* project);
/* 1 copied; 0 no such tour project; -1 null pointer. */
KALVO_API int32_t Kalvo_Client_GetTourProject(int32_t index, TourProjectInfo* project);
/* 1 stored, the new tour index written into the record; 0 failure. */
KALVO_API int32_t Kalvo_Client_AppendTourProject(TourProjectInfo* project);
/* 1 stored; 0 failure or no such tour project. */
KALVO_API int32_t Kalvo_Client_EditTourProject(int32_t index, const TourProjectInfo* project);
/* 1 removed; 0 the store failed. */
KALVO_API int32_t Kalvo_Client_RemoveTourProject(int32_t index);

/*
 * Stops a running tour and every live preview, then tours the page of 64 windows from
 * window first on; its first project shows at once. Returns when the old tour has
 * ended. 1.
 */
KALVO_API int32_t Kalvo_Client_StartTour(int32_t first);
/* Stops the tour and every live preview, whether or not a tour ran. 1. */
KALVO_API int32_t Kalvo_Client_StopTour(void);
/* 1 while a tour runs, else 0. */
KALVO_API int32_t Kalvo_Client_IsTouring(void);

/* ---- Device configuration and device logs ---- */

/*
 * One operation, alarm or device log entry (376 bytes). Device log entries come as
 * (1, 10): SubLogType 1 to 8 and Status as the device's log keyword gives them,
 * DeviceName the entry's short text, ID 0 fresh from the device and the page's entry
 * count when replayed, LogType 0 fresh and 1 replayed.
 */
typedef struct Kalvo_LogInfo {
    int32_t LogType;      /* 0: 0 operation, 1 alarm */
    int32_t SubLogType;   /* 4 */
    int32_t Year;         /* 8: four digits */
    int32_t Month;        /* 12: 1 to 12 */
    int32_t Day;          /* 16 */
    int32_t Reserved5;    /* 20 */
    int32_t Hour;         /* 24 */
    int32_t Minute;       /* 28 */
    int32_t Second;       /* 32 */
    int32_t Reserved9;    /* 36 */
    int32_t DeviceID;     /* 40: 0 or below: none */
    int32_t ChannelID;    /* 44: below 0: none */
    char DeviceName[64];  /* 48: zero-terminated */
    int32_t ID;           /* 112: row id; -1 in a new record */
    char Info[256];       /* 116: zero-terminated local 8-bit text */
    int32_t Status;       /* 372 */
} Kalvo_LogInfo;

/*
 * Configuration records of a device, by configuration type (record sizes are part of
 * the interface). The buffer of a read or save is the caller's: it must hold the
 * type's record and stay untouched until the callback that names it has arrived.
 * A read posts and returns 1; (4, 0) follows: device, channel, type, buffer, size,
 * result (1 read; 0 not read or nothing to read; negative codes of the table above).
 * A size smaller than the type's record gives -1 and leaves the buffer alone, except
 * for types read through a copy of the library's own, which copy `size` bytes.
 * `extra` selects within a few types (48: source kind, -1 none; 63: search protocol,
 * -1 the local list); pass -1 otherwise.
 */
KALVO_API int32_t Kalvo_Client_GetDeviceConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer,
                                               int32_t size, int32_t extra);
/* Posts a save and returns 1; (4, 1) follows: device, channel, type, result (-25 a type without a save). */
KALVO_API int32_t Kalvo_Client_SetDeviceConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer,
                                               int32_t size);
/*
 * 1 while a save posted for the device, channel and type still waits for its turn
 * behind the device's earlier requests (the library runs a device's requests one after
 * another, in the order they came, whoever asked for them); 0 once it has begun or when
 * none is posted.
 */
KALVO_API int32_t Kalvo_Client_ConfigSaveWaiting(int32_t deviceId, int32_t channel, int32_t type);
/*
 * How long ago, in ms, the library began the last save posted for the device, channel
 * and type (a save has the library's limit for its record from then); -1 while one of
 * them still waits for its turn, or when none has begun.
 */
KALVO_API int32_t Kalvo_Client_ConfigSaveBegunMs(int32_t deviceId, int32_t channel, int32_t type);
/*
 * Synchronous read and save of the digital-channel record (type 61) of a device
 * (handle = device id) on the caller's thread; waits for as long as the device takes.
 * -1 for a null buffer or another type, else the configuration library's result.
 */
KALVO_API int32_t Kalvo_Client_GetDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type, void* buffer,
                                                  int32_t size, int32_t extra);
KALVO_API int32_t Kalvo_Client_SetDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type,
                                                  const void* buffer, int32_t size);
/*
 * Synchronous raw device command of the device at `position` (0-based, ascending id
 * order). -1 null buffer; -2 no device there; 0 no adapter for its vendor; -3 not
 * logged in; else the device adapter's result.
 */
KALVO_API int32_t Kalvo_Client_DevGetConfig(int32_t position, int32_t type, void* buffer, int32_t size);
KALVO_API int32_t Kalvo_Client_DevSetConfig(int32_t position, int32_t type, const void* buffer, int32_t size);
/*
 * Bit rates that fit a stream (0 main, 1 sub) of an encoder record (type 39, 3915212
 * bytes, the caller's until the answer), plain and after a change to the 28-byte
 * video format at frameValues. Posts and returns 1; (4, 3) follows: device, channel,
 * stream, a list of 32 integers (valid during the callback), result. The second and
 * the seventh values are not used.
 */
KALVO_API int32_t Kalvo_Client_GetDeviceEncodeConfigBitRateValue(int32_t deviceId, int32_t reserved,
                                                                 const void* record, int32_t channel,
                                                                 int32_t stream, const int32_t* options);
KALVO_API int32_t Kalvo_Client_GetDeviceEncodeConfigBitRateValueByFrameChanged(int32_t deviceId, int32_t reserved,
                                                                               const void* record,
                                                                               int32_t channel,
                                                                               const int32_t* frameValues,
                                                                               int32_t stream,
                                                                               int32_t reserved2);
/* The networks the device sees, into 4484 bytes: a read of type 20. 1. */
KALVO_API int32_t Kalvo_Client_SearchWifiDevices(int32_t deviceId, int32_t channel, void* buffer);
/*
 * The device's own channel names, 64 texts of 64 bytes, into the caller's 4096 bytes.
 * Posts and returns 1; (4, 4) follows: device, result, buffer (not for vendor 7).
 */
KALVO_API int32_t Kalvo_Client_GetChannelName(int32_t deviceId, char* buffer);
/*
 * Pages through the log kept on the device named `deviceName` (UTF-8): operation 0 a
 * new search of log type `second` from start to end (seconds since 1970, low 32 bits
 * used), 1 the previous page, 2 the next. Each entry comes as (1, 10): device, 0,
 * the page's entry count, the Kalvo_LogInfo (valid during the callback); (1, 11)
 * tells whether a previous and a next page exist. `first` is not used. 0; an
 * unknown name posts nothing.
 */
KALVO_API int32_t Kalvo_Client_QueryDeviceLogInfo(const char* deviceName, int32_t first, int32_t second,
                                                  int64_t start, int64_t end, int32_t operation);
/* Sets the fish-eye mode (0 to 4) of a camera's channel. Posts and returns 1. */
KALVO_API int32_t Kalvo_Client_SetFishEyeMode(int32_t deviceId, int32_t channel, int32_t mode);

/* ---- Firmware upgrade ---- */

/*
 * Upgrades a device from a firmware file (mode 0 or 2: the device library's upgrade,
 * 1: its second upgrade function). Progress arrives as (4, 6): device, mode, percent,
 * state (0 failed, 1 done, 2 started, 3 to 6 stages), device library error, handle.
 * 1 posted; -1 null or too long path.
 */
KALVO_API int32_t Kalvo_Client_StartDeviceUpgrade(int32_t deviceId, const char* file, int32_t option, int32_t mode);
/*
 * Upgrades `count` devices one after another from one file (mode 2), going on after a
 * failed device; the end of the batch is (4, 6) with device -1 and mode 2. A new batch
 * replaces a running one's remaining list. 1 started; -1 bad arguments.
 */
KALVO_API int32_t Kalvo_Client_StartDeviceBatchUpgrade(const char* file, int32_t option, const int32_t* devices,
                                                       int32_t count);

/* ---- Record search, playback and downloads ----
 *
 * Playback windows are 256 to 319 (registered with Kalvo_Client_CreatePlayWindow kind 1).
 * A window plays a list of recordings found on a device (device playback) or recorded by
 * this computer (local playback); the first record's Source decides. Outcomes arrive
 * through the user callback (event thread unless said otherwise):
 *   (1, 12) one record found: device, 0, 0, Kalvo_RecordInfo*; or, once, the search
 *           found nothing or failed: device, word, -1 or the negative result, null;
 *   (3, 8) / (3, 9) device playback opened / closed: device, channel, window
 *           (playback module's thread);
 *   (3, 10) file download progress: device, channel, download id, file name, path,
 *           thousandths (1000 complete);
 *   (3, 11) time-span download progress: as (3, 10), the name the device chose;
 *   (3, 12) file download state: device, channel, -1 refused (the channel downloads),
 *           -2 stopped, file name (playback module's thread);
 *   (3, 13) time-span download refused: device, channel, -1, name;
 *   (3, 14) local playback paused (1) or resumed (0): device, channel, state;
 *   (3, 15) playback started (0) or stopped (1): device, channel, state, 0, window,
 *           1 device / 0 local playback (the caller's or the event thread);
 *   (3, 16) speed changed: device, channel, speed code (1024 normal, 128 to 8192).
 * Texts are valid only during the callback. The position callback of a playback gets
 * (window, thousandths of the file or -1 at a file's end, played time low and high
 * word, user) about once a second on the library's watcher thread.
 */

/* One recording found by a search (160 bytes). */
typedef struct Kalvo_RecordInfo {
    int32_t DeviceID;       /* 0 */
    int32_t Channel;        /* 4 */
    int32_t Window;         /* 8: local records: the window that recorded the file; device records 0 */
    int32_t Source;         /* 12: 1 a file on a device, 0 a file recorded by this computer */
    int32_t Type;           /* 16: record type */
    int32_t Extra;          /* 20: device records: passed through; not written for local records */
    int32_t FileSize;       /* 24 */
    int32_t Provider;       /* 28: local records: vendor code of the recording device (selects the player) */
    char FileName[112];     /* 32: the device's file name, or the full local path */
    int64_t StartTime;      /* 144: seconds since 1970 */
    int64_t EndTime;        /* 152 */
} Kalvo_RecordInfo;

/* Position callback of a playback: (window, position, time low, time high, user). */
typedef void (*Kalvo_PlaybackPosCallback)(int32_t window, int32_t position, int32_t timeLow, int32_t timeHigh,
                                          void* user);

/* A download of everything a channel recorded in a span (offsets fixed). */
typedef struct DownloadByTimeRequest {
    int32_t DeviceID;    /* 0 */
    int32_t Channel;     /* 4 */
    int32_t Reserved8;
    int32_t Reserved12;
    int64_t StartTime;   /* 16: seconds since 1970 */
    int64_t EndTime;     /* 24 */
    char FileName[108];  /* 32: zero-terminated */
} DownloadByTimeRequest;

/*
 * Searches a device channel's recordings in [start, end] (seconds since 1970) of a
 * record type (0 any). The records arrive as (1, 12), in time order; a search with a
 * new query number drops the kept results of earlier ones. 0.
 */
KALVO_API int32_t Kalvo_Client_QueryDeviceRecord(int32_t deviceId, int32_t channel, int64_t start, int64_t end,
                                                 int32_t type, int32_t queryNumber);
/*
 * Plays `count` records one after another in a playback window, the first from
 * `seekTime` when it lies inside it (0 from the beginning). Whatever the window played
 * is stopped first; a local start returns once that stop is done (at most about 5 s).
 * A count below 1 only stops the window. 1; -1 null array; -37 no such window.
 */
KALVO_API int32_t Kalvo_Client_PlaybackByFile(int32_t window, const Kalvo_RecordInfo* records, int32_t count,
                                              int64_t seekTime, Kalvo_PlaybackPosCallback callback, void* user);
/* Stops a playback window. 1. */
KALVO_API int32_t Kalvo_Client_StopPlayback(int32_t window);
/* Pauses a playing window, or resumes a paused or stepping one; the speed returns to normal. 1. */
KALVO_API int32_t Kalvo_Client_PasuePlayback(int32_t window);
/* Doubles (halves) the speed: 1 done; 0 at 8x (1/8), while paused, or idle. */
KALVO_API int32_t Kalvo_Client_FastPlayback(int32_t window);
KALVO_API int32_t Kalvo_Client_SlowPlayback(int32_t window);
/* Moves to a place in thousandths of the current file. 1. */
KALVO_API int32_t Kalvo_Client_SeekPlayback(int32_t window, int32_t position);
/* One frame forward / back; the window then steps until the next pause call. 1. */
KALVO_API int32_t Kalvo_Client_PlaybackNextFrame(int32_t window);
KALVO_API int32_t Kalvo_Client_PlaybackPreFrame(int32_t window);
/*
 * Writes the window's state (2 device, 3 local playback) and returns its play status
 * (1 playing, 2 paused, 4 stepping); -23 idle or no such window; -1 null state.
 */
KALVO_API int32_t Kalvo_Client_GetPlayStatus(int32_t window, int32_t* state);
/* The speed code of a local playback; -23 otherwise. */
KALVO_API int32_t Kalvo_Client_GetPlaySpeed(int32_t window);
/* The play status (1, 2, 4; 0 idle or no such window). */
KALVO_API int32_t Kalvo_Client_GetPlaybackStatus(int32_t window);

/*
 * Downloads one record found by a search into the download folder as
 * "<device name>_<channel + 1>_<local time>.h264" ("_2" and on rather than replacing a
 * file). The id reaches the caller as the third value of (3, 10). 1 (also for null).
 */
KALVO_API int32_t Kalvo_Client_StartDownloadRecordFile(const Kalvo_RecordInfo* record,
                                                       Kalvo_PlaybackPosCallback callback, void* user);
/* Stops a file download; (3, 12) -2 follows. 1. */
KALVO_API int32_t Kalvo_Client_StopDownloadRecordFile(int32_t downloadId);
/* Downloads a channel's span into a file the device names. 1; -1 null or a name without its zero. */
KALVO_API int32_t Kalvo_Client_DownloadByTime(const DownloadByTimeRequest* request,
                                              Kalvo_PlaybackPosCallback callback, void* user);
/* Sets the download folder (at most 169 bytes) and saves it to config.ini. 1; -1 null or too long. */
KALVO_API int32_t Kalvo_Client_SetDownloadPath(const char* folder);
/* Copies the download folder with its zero, zero-filling the rest. 1; -1 null buffer,
 * size < 1, or a folder that does not fit (the buffer then all zero). */
KALVO_API int32_t Kalvo_Client_GetDownloadPath(char* buffer, int32_t size);

/* ---- Local record files ---- */

/*
 * The files this computer recorded for a device channel that overlap [start, end]
 * (seconds since 1970, ends included), of one record type or of every type (0). A
 * missing file is listed only when its type is 2. On entry *count is the capacity of
 * `records`; records are written in store order until it is full, and *count becomes
 * the number written. Returns the number of files found, which may exceed the number
 * written; when none is found returns 0 and leaves *count unchanged. -1 for a null
 * pointer.
 */
KALVO_API int32_t Kalvo_Client_QureyLocalRecordByChannel(int32_t deviceId, int32_t channel, int64_t start,
                                                         int64_t end, int32_t type, Kalvo_RecordInfo* records,
                                                         int32_t* count);
/*
 * Converts a record file to AVI at `target` and returns when done: 1 converted, 0 not.
 */
KALVO_API int32_t Kalvo_Client_ChangedRecordFormatFromH264ToAVI(const char* source, const char* target);
KALVO_API int32_t Kalvo_Client_QureyLocalRecordByWnd(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                     intptr_t, intptr_t); /* 0, no effect */
KALVO_API int32_t Kalvo_Client_QureyDeviceRecordByWnd(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                      intptr_t, intptr_t); /* 0, no effect */
/* -1 when the eighth or ninth value is 0, else 0; no effect. */
KALVO_API int32_t Kalvo_Client_QureyDeviceRecordByChannel(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                                          intptr_t, intptr_t, intptr_t);

/* ---- PC recording settings and plans ---- */

/*
 * When a live window records by plan (24 bytes). start and end are seconds after
 * midnight, end included; both 0 means the whole day. The days are every day
 * (bDaysWeek) or the weekday flags. DaysOfWeek is kept but not consulted.
 */
#ifdef __cplusplus
#define KALVO_DEFAULT(value) = value
#else
#define KALVO_DEFAULT(value)
#endif
typedef struct LocalRecordPlan {
    int32_t window KALVO_DEFAULT(0);     /* 0 */
    uint8_t enable KALVO_DEFAULT(0);     /* 4: 1 active */
    uint8_t pad KALVO_DEFAULT(0);        /* 5 */
    int16_t DaysOfWeek KALVO_DEFAULT(1); /* 6 */
    int32_t start KALVO_DEFAULT(0);      /* 8 */
    int32_t end KALVO_DEFAULT(86399);    /* 12 */
    uint8_t bDaysWeek KALVO_DEFAULT(0);  /* 16 */
    uint8_t bMon KALVO_DEFAULT(0);       /* 17 */
    uint8_t bTue KALVO_DEFAULT(0);
    uint8_t bWedn KALVO_DEFAULT(0);
    uint8_t bThur KALVO_DEFAULT(0);
    uint8_t bFri KALVO_DEFAULT(0);
    uint8_t bSat KALVO_DEFAULT(0);
    uint8_t bSun KALVO_DEFAULT(0);       /* 23 */
} LocalRecordPlan;
#undef KALVO_DEFAULT

#ifdef __cplusplus
/* The PC record settings; a C++ record, the main program is built with the library. */
typedef struct RecordSettingsInfo {
    int32_t LeaveSpace = 0;         /* MiB to leave free on a record folder's disk */
    int32_t PackageTime = 0;        /* minutes of one plan-recording file */
    bool IsCover = false;           /* recycle the oldest recordings when space runs short */
    std::vector<std::string> Disks; /* the record folders, in order of use (local 8-bit) */
} RecordSettingsInfo;
#else
typedef struct RecordSettingsInfo RecordSettingsInfo;
#endif

/* Stores the settings in the table and in config.ini: 1; 0 for a null pointer. */
KALVO_API int32_t Kalvo_Client_SetRecordSettings(const RecordSettingsInfo* settings);
/* 1 and the current settings; 0 for a null pointer. */
KALVO_API int32_t Kalvo_Client_GetRecordSettings(RecordSettingsInfo* settings);
/* Sets (or first creates) the plan of plan->window and stores it: 1; 0 for a null pointer. */
KALVO_API int32_t Kalvo_Client_SetRecordPlan(const LocalRecordPlan* plan);
/* 1 and the window's plan; -1 the window has no plan; 0 for a null pointer. */
KALVO_API int32_t Kalvo_Client_GetRecordPlan(int32_t window, LocalRecordPlan* plan);
/* The record of the unused plan-device export (452 bytes, passed by value). */
typedef struct Kalvo_RecordPlanDevice {
    uint8_t bytes[452];
} Kalvo_RecordPlanDevice;
KALVO_API int32_t Kalvo_Client_AddRecordPlanDevice(Kalvo_RecordPlanDevice device);       /* 0, no effect */
KALVO_API int32_t Kalvo_Client_GetAllRecordPlanDevices(int32_t, int32_t);               /* 0, no effect */
KALVO_API int32_t Kalvo_Client_AddRecordPlanTime(int32_t);                              /* 0, no effect */
KALVO_API int32_t Kalvo_Client_GetRecordPlanTimeByIDandChannel(int32_t, int32_t, int32_t); /* 0, no effect */

/*
 * Frame description for the private frame header writers. The byte offsets are part
 * of the interface (the frame data pointer sits at offset 4).
 */
#pragma pack(push, 4)
typedef struct Kalvo_FrameInfo {
    int32_t reserved0;
    const uint8_t* data; /* offset 4: frame data */
    int32_t year;        /* offset 12: four digits */
    int32_t month;       /* 1 to 12 */
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;      /* offset 32 */
    int32_t reserved36;
    int32_t reserved40;
    int32_t frameRate;   /* offset 44 */
    uint16_t width;      /* offset 48, pixels */
    uint16_t height;     /* offset 50, pixels */
} Kalvo_FrameInfo;
#pragma pack(pop)

/* Frame types of the header writers; any other value writes the data without a header. */
enum Kalvo_FrameType { KALVO_FRAME_KEY = 0, KALVO_FRAME_VIDEO = 1, KALVO_FRAME_AUDIO = 2 };

/*
 * Writes one frame with its private header to a file: 1 done, -2 for a null file.
 * Write errors are not reported.
 */
KALVO_API int32_t AddPrivateHead(const Kalvo_FrameInfo* frame, int32_t type, int32_t length,
                                 FILE* file);

/*
 * Stores one frame with its private header in a buffer: 1 done, -2 for a null buffer.
 * The buffer holds 16 + length bytes for a key frame, 8 + length for video and audio
 * frames, length for other types.
 */
KALVO_API int32_t AddPrivateHead1(const Kalvo_FrameInfo* frame, uint8_t* buffer, int32_t type,
                                  int32_t length);

#ifdef __cplusplus
}
#endif

#endif /* KALVO_CLIENT_H */
