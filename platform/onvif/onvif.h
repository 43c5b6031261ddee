/*
 * OnvifC: the ONVIF client library (Torvik's stand-in, a client of the device
 * simulator's protocol over TCP and UDP).
 *
 * Handles. Login and stream handles are numbers above 0 that the library hands out;
 * a call that fails answers 0 or a negative OnvifC_Error.
 *
 * Threads. Every function may be called from any thread. Stream data and the
 * disconnect function run on the login's reader thread; once OnvifC_StopStream or
 * OnvifC_Logout returns, no data of that stream arrives any more. Pointers handed to
 * a callback live until it returns.
 *
 * Records are packed, 32-bit values little-endian; their byte offsets are fixed.
 */
#ifndef ONVIFC_H
#define ONVIFC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum OnvifC_Error {
    ONVIFC_OK = 0,
    ONVIFC_ERR_CONNECT = -101,    /* nothing answers at that address and port */
    ONVIFC_ERR_TIMEOUT = -102,    /* no answer within the wait time */
    ONVIFC_ERR_AUTH = -103,       /* the device refused the user name or password */
    ONVIFC_ERR_LOCKED = -104,     /* locked after repeated wrong passwords */
    ONVIFC_ERR_PARAM = -105,      /* null pointer, bad value, text too long */
    ONVIFC_ERR_NOT_SUPPORTED = -106,
    ONVIFC_ERR_PROTOCOL = -107,   /* the device's answer was malformed */
    ONVIFC_ERR_BAD_HANDLE = -108, /* no such login or stream */
    ONVIFC_ERR_OFFLINE = -109,    /* the login's link is down */
    ONVIFC_ERR_NOT_INIT = -110    /* OnvifC_Init not called, or after OnvifC_Cleanup */
    /* A device may also answer a value of its own (positive or negative); it is passed on. */
};

/* Information kinds of OnvifC_GetInfo. */
enum OnvifC_InfoKind {
    ONVIFC_INFO_CAPABILITIES = 0,  /* OnvifC_Capabilities */
    ONVIFC_INFO_CHANNELS = 11,     /* OnvifC_ChannelEntry records, as many as the device has */
    ONVIFC_INFO_CHANNEL_INDEX = 46 /* one int32: the entry that describes this device */
};

/* Device kinds of OnvifC_DeviceInformation. */
enum OnvifC_DeviceKind { ONVIFC_KIND_CAMERA = 0, ONVIFC_KIND_DOME = 2, ONVIFC_KIND_RECORDER = 3 };

/* Commands of OnvifC_SystemCommand. */
enum OnvifC_SystemCommandCode { ONVIFC_SYSTEM_REBOOT = 0, ONVIFC_SYSTEM_SET_TIME = 5 };

/* Frame kinds of OnvifC_FrameInfo. */
enum OnvifC_FrameKind { ONVIFC_FRAME_VIDEO = 1, ONVIFC_FRAME_AUDIO = 2 };

#pragma pack(push, 1)

/* Device information (456 bytes). */
typedef struct OnvifC_DeviceInformation {
    char deviceId[128];        /* 0: the device's id text */
    char model[64];            /* 128 */
    char firmware[64];         /* 192 */
    int32_t reserved256;       /* 256 */
    int32_t deviceKind;        /* 260: OnvifC_DeviceKind */
    char manufacturer[64];     /* 264 */
    char hardwareId[64];       /* 328 */
    uint8_t reserved[64];      /* 392 */
} OnvifC_DeviceInformation;

/* Capabilities (160 bytes). */
typedef struct OnvifC_Capabilities {
    int32_t videoSources;      /* 0 */
    int32_t audioSources;      /* 4 */
    int32_t audioOutputs;      /* 8 */
    int32_t ptz;               /* 12 */
    int32_t events;            /* 16 */
    int32_t alarmInputs;       /* 20 */
    int32_t relays;            /* 24 */
    int32_t alarmOutputs;      /* 28 */
    uint8_t reserved[128];     /* 32 */
} OnvifC_Capabilities;

/* One channel entry (304 bytes); the answer of kind 11 holds up to 32 of them. */
typedef struct OnvifC_ChannelEntry {
    int32_t id;                /* 0 */
    int32_t digital[6];        /* 4: network channels per source group */
    char name[128];            /* 28 */
    int32_t analog[6];         /* 156: analog channels per source group */
    uint8_t reserved[124];     /* 180 */
} OnvifC_ChannelEntry;

#define ONVIFC_CHANNELS_SIZE 9860  /* buffer for the answer of kind 11 */

/* A stream request (136 bytes). */
typedef struct OnvifC_StreamRequest {
    int32_t channel;           /* 0: from 0 */
    int32_t streamType;        /* 4: 0 main, 1 sub */
    uint8_t reserved[128];     /* 8 */
} OnvifC_StreamRequest;

/* What the data function learns of a frame (64 bytes). */
typedef struct OnvifC_FrameInfo {
    int32_t kind;              /* 0: OnvifC_FrameKind */
    int32_t keyFrame;          /* 4 */
    int32_t width;             /* 8 */
    int32_t height;            /* 12 */
    int32_t codec;             /* 16: 2 H.264, 5 H.265 */
    uint32_t time;             /* 20: seconds since 1970, UTC */
    uint8_t reserved24[24];    /* 24 */
    int32_t clockRate;         /* 48: ticks per second of the stream clock */
    int32_t frameTicks;        /* 52: ticks from one frame to the next */
    uint8_t reserved56[8];     /* 56 */
} OnvifC_FrameInfo;

/* PTZ command: the command and its two values, then two zeros (20 bytes). */
typedef struct OnvifC_PtzCommand {
    int32_t command;
    int32_t value1;
    int32_t value2;
    int32_t reserved1;
    int32_t reserved2;
} OnvifC_PtzCommand;

/* One device found by OnvifC_SearchDevices (720 bytes). */
typedef struct OnvifC_SearchRecord {
    char serialNumber[32];     /* 0 */
    char serviceAddress[96];   /* 32 */
    int32_t deviceKind;        /* 128 */
    uint8_t reserved132[64];   /* 132 */
    char hostName[64];         /* 196 */
    uint8_t reserved260[64];   /* 260 */
    char address[16];          /* 324 */
    uint8_t reserved340[16];   /* 340 */
    char mask[16];             /* 356 */
    uint8_t reserved372[16];   /* 372 */
    char gateway[16];          /* 388 */
    uint8_t reserved404[16];   /* 404 */
    char mac[32];              /* 420 */
    uint8_t reserved452[128];  /* 452 */
    int32_t httpPort;          /* 580 */
    int32_t rtspPort;          /* 584 */
    int32_t servicePort;       /* 588 */
    uint8_t reserved592[128];  /* 592 */
} OnvifC_SearchRecord;

/* System time (60 bytes): UTC date and time and the difference UTC minus local time. */
typedef struct OnvifC_Time {
    int32_t year, month, day, weekday, hour, minute, second;
    int32_t utcMinusLocalMinutes;
    uint8_t reserved[28];
} OnvifC_Time;

#pragma pack(pop)

/* Link lost: login handle, the device's address and port, user; answers 1. */
typedef int (*OnvifC_DisconnectCallBack)(int32_t login, char* address, int32_t port, void* user);
/* Stream data (frames with the private frame header): stream handle, frame information,
 * data, length, user; answers 1 when it took the data. */
typedef int (*OnvifC_DataCallBack)(int32_t stream, const OnvifC_FrameInfo* info, const uint8_t* data,
                                   int32_t length, void* user);

int OnvifC_Init(void);
void OnvifC_SetDisconnectCallBack(OnvifC_DisconnectCallBack onDisconnect, void* user);
/* Logs every login out. */
void OnvifC_Cleanup(void);
/* Wait for a connection and for each answer, and the connection attempts. */
void OnvifC_SetConnectSettings(int32_t waitMs, int32_t tries);

/* address: dotted IPv4 address. transport, profile and reserved: 0. Answers the login
 * handle (> 0), or 0 and *error the reason (an OnvifC_Error or the device's own value). */
int32_t OnvifC_Login(const char* address, int32_t port, const char* userName, const char* password,
                     int32_t transport, int32_t profile, void* reserved, int32_t* error);
int OnvifC_Logout(int32_t login);
/* reserved 0, channel -1: the device. Fills buffer with up to size bytes of the 456-byte
 * record; *length gets the bytes written. 1 when the device answered. */
int OnvifC_GetDeviceInformation(int32_t login, int32_t reserved, int32_t channel, void* buffer, int32_t size,
                                int32_t* length);
/* An answer of an OnvifC_InfoKind, as OnvifC_GetDeviceInformation. */
int OnvifC_GetInfo(int32_t login, int32_t kind, int32_t channel, void* buffer, int32_t size, int32_t* length);
/* The same answer, read as the device's newer service does; for the same kinds. */
int OnvifC_GetInfoEx(int32_t login, int32_t kind, int32_t channel, void* buffer, int32_t size, int32_t* length);

int32_t OnvifC_StartStream(int32_t login, OnvifC_StreamRequest request, OnvifC_DataCallBack onData, void* user);
int OnvifC_StopStream(int32_t stream);
int OnvifC_KeyFrame(int32_t login, int32_t channel, int32_t streamType);
/* > 0 done. */
int OnvifC_PTZ(int32_t login, int32_t channel, OnvifC_PtzCommand command, int32_t stop);
/* >= 0 done; record and size as the command needs (null and 0 for a reboot). */
int32_t OnvifC_SystemCommand(int32_t login, int32_t command, const void* record, int32_t size);
int OnvifC_StartAlarmListen(int32_t login);
int OnvifC_StopAlarmListen(int32_t login);

/* Searches the network for waitMs; writes up to capacity answers into buffer and sets
 * *found to the number of answers that came (which may exceed capacity). 1 when the
 * search ran. */
int OnvifC_SearchDevices(OnvifC_SearchRecord* buffer, int32_t capacity, int32_t* found, int32_t waitMs);

#ifdef __cplusplus
}
#endif

#endif
