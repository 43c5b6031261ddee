/*
 * Hikvision's network library (Torvik's stand-in, a client of the device simulator's
 * protocol over TCP).
 *
 * Numbers. Logins and streams are numbered from 0 by the library; -1 means failure and
 * NET_DVR_GetLastError() tells why. Channels are numbered from 1.
 *
 * Errors. A failed call sets the calling thread's last error (HkNet_Error); 0 is none.
 *
 * Threads. Every function may be called from any thread. Stream data and the report
 * of a lost link arrive on the login's reader thread; once NET_DVR_StopRealPlay or
 * NET_DVR_Logout returns, no data of that stream arrives any more. The data pointer
 * lives until the callback returns.
 *
 * Lost links. A login whose link goes down without NET_DVR_Logout (the device closed or
 * broke it) is reported once to the disconnect function; the login stays until
 * NET_DVR_Logout, which then fails.
 *
 * Records are packed; their byte offsets are fixed.
 */
#ifndef HKNET_H
#define HKNET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum HkNet_Error {
    HKNET_NOERROR = 0,
    HKNET_ERR_PASSWORD = 1,       /* wrong user name or password */
    HKNET_ERR_NO_RIGHT = 2,
    HKNET_ERR_NOT_INIT = 3,       /* NET_DVR_Init not called, or after NET_DVR_Cleanup */
    HKNET_ERR_CONNECT = 7,        /* nothing answers at that address and port */
    HKNET_ERR_TIMEOUT = 14,       /* no answer within the wait time */
    HKNET_ERR_PARAM = 17,         /* null pointer, bad value, text too long */
    HKNET_ERR_NO_USER = 47,
    HKNET_ERR_BAD_HANDLE = 12,    /* no such login or stream */
    HKNET_ERR_OFFLINE = 41,       /* the login's link is down */
    HKNET_ERR_CHANNEL = 18,       /* the device refused the stream */
    HKNET_ERR_PROTOCOL = 42,      /* the device's answer was malformed */
    HKNET_ERR_LOCKED = 153        /* locked after repeated wrong passwords */
};

/* Data kinds of the stream data callback. */
enum HkNet_DataKind {
    HKNET_DATA_HEADER = 1,  /* the stream's 40-byte header, first of every stream */
    HKNET_DATA_STREAM = 2   /* H.264 (Annex B) as it comes */
};

#pragma pack(push, 1)

/* Device information filled by the login (80 bytes). */
typedef struct HkNet_DeviceInfo {
    char serialNumber[48];     /* 0 */
    uint8_t alarmOutputs;      /* 48 */
    uint8_t alarmInputs;       /* 49 */
    uint8_t disks;             /* 50 */
    uint8_t deviceKind;        /* 51 */
    uint8_t channels;          /* 52 */
    uint8_t startChannel;      /* 53: always 1 */
    uint8_t audioChannels;     /* 54 */
    uint8_t digitalChannels;   /* 55 */
    uint8_t reserved[24];      /* 56 */
} HkNet_DeviceInfo;

/* What a live stream asks for (20 bytes). */
typedef struct HkNet_ClientInfo {
    int32_t channel;           /* 0: from 1 */
    int32_t linkMode;          /* 4: 0 main stream, 1 sub stream */
    int32_t window;            /* 8: not used */
    int32_t reserved1;
    int32_t reserved2;
} HkNet_ClientInfo;

#pragma pack(pop)

/* Stream data: stream number, data kind, data, length, user. */
typedef void (*HkNet_RealDataCallBack)(int32_t stream, uint32_t dataKind, uint8_t* data, uint32_t length,
                                       void* user);

/* A lost link: login number, the device's address text and port, user. */
typedef void (*HkNet_DisconnectCallBack)(int32_t login, char* address, int32_t port, void* user);

int NET_DVR_Init(void);
/* After NET_DVR_Init; null reports nothing. NET_DVR_Cleanup forgets it. */
int NET_DVR_SetDisconnectCallBack(HkNet_DisconnectCallBack onDisconnect, void* user);
/* Logs every login out. */
int NET_DVR_Cleanup(void);
uint32_t NET_DVR_GetLastError(void);

/* address: dotted IPv4 address. info is filled on success. */
int32_t NET_DVR_Login_V30(const char* address, uint16_t port, const char* userName, const char* password,
                          HkNet_DeviceInfo* info);
int NET_DVR_Logout(int32_t login);
/* blocked is not used. */
int32_t NET_DVR_RealPlay_V30(int32_t login, const HkNet_ClientInfo* client, HkNet_RealDataCallBack onData,
                             void* user, int blocked);
int NET_DVR_StopRealPlay(int32_t stream);
int NET_DVR_MakeKeyFrame(int32_t login, int32_t channel);
int NET_DVR_MakeKeyFrameSub(int32_t login, int32_t channel);
int NET_DVR_RebootDVR(int32_t login);

#ifdef __cplusplus
}
#endif

#endif
