/*
 * DhNet: Dahua's network library (Torvik's stand-in, a client of the device
 * simulator's protocol over TCP and UDP).
 *
 * Handles. Login handles are the session numbers the device hands out; stream,
 * playback and download handles are numbers the library hands out. 0 means failure
 * and DhNet_GetLastError() tells why.
 *
 * Errors. A failed call sets the calling thread's last error: DHNET_ERROR(n), that is
 * 0x80000000 + n with n from DhNet_ErrorNumber; 0 is no error.
 *
 * Threads. Every function may be called from any thread. Callbacks run on the
 * library's threads (one reader per login): stream data, playback data and positions,
 * download positions and the disconnect function. Once DhNet_StopRealPlay,
 * DhNet_StopPlayBack, DhNet_StopDownload or DhNet_Logout returns, no callback of that
 * handle runs any more. Pointers handed to a callback live until it returns.
 *
 * Texts are zero-terminated UTF-8. Records are packed; their byte offsets are fixed.
 */
#ifndef DHNET_H
#define DHNET_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DHNET_ERROR(n) ((uint32_t)0x80000000u + (uint32_t)(n))

enum DhNet_ErrorNumber {
    DHNET_ERR_NETWORK = 2,        /* nothing answers, the link broke or no answer came in time */
    DHNET_ERR_NOT_SUPPORTED = 3,  /* the device does not offer the call */
    DHNET_ERR_BAD_HANDLE = 4,     /* no such login, stream, playback or download */
    DHNET_ERR_NOT_INIT = 6,       /* DhNet_Init not called, or after DhNet_Cleanup */
    DHNET_ERR_PARAM = 7,          /* null pointer, bad value, text too long */
    DHNET_ERR_OPEN_CHANNEL = 8,   /* the device refused the stream */
    DHNET_ERR_FILE = 10,          /* the save file could not be written */
    DHNET_ERR_PROTOCOL = 21,      /* the device's answer was malformed */
    DHNET_ERR_NO_RECORD = 22,     /* the device has no such recording */
    DHNET_ERR_PASSWORD = 100,     /* wrong password */
    DHNET_ERR_NO_USER = 101,      /* unknown user */
    DHNET_ERR_LOCKED = 104,       /* locked after repeated wrong passwords */
    DHNET_ERR_BLOCKED = 105       /* this computer is on the device's block list */
};

/* Play types of DhNet_RealPlay. */
enum DhNet_PlayType { DHNET_PLAY_MAIN = 2, DHNET_PLAY_SUB = 3 };

/* Data kinds of the data callbacks: frames of the library's stream format, each a
 * DhNet_FrameHeader and its data. */
enum DhNet_DataKind { DHNET_DATA_FRAMES = 0 };

#pragma pack(push, 1)

/* Network parameters (48 bytes). */
typedef struct DhNet_NetParam {
    int32_t answerWaitMs;      /* 0: wait for a device's answer; 0 keeps the default 5000 */
    int32_t searchWaitMs;      /* 4: kept */
    int32_t keepAliveMisses;   /* 8: kept */
    int32_t streamPauseMs;     /* 12: kept */
    uint8_t reserved[32];      /* 16 */
} DhNet_NetParam;

/* Device information filled by the login (53 bytes). */
typedef struct DhNet_DeviceInfo {
    char serialNumber[48];     /* 0 */
    uint8_t alarmOutputs;      /* 48 */
    uint8_t alarmInputs;       /* 49 */
    uint8_t disks;             /* 50 */
    uint8_t deviceKind;        /* 51 */
    uint8_t channels;          /* 52 */
} DhNet_DeviceInfo;

/* Date and time, local to the device (24 bytes). */
typedef struct DhNet_Time {
    int32_t year, month, day, hour, minute, second;
} DhNet_Time;

/* One recording (196 bytes). */
typedef struct DhNet_RecordFile {
    int32_t channel;           /* 0: from 0 */
    char fileName[128];        /* 4: the device's own name */
    uint32_t size;             /* 132: bytes a download gives */
    DhNet_Time start;          /* 136 */
    DhNet_Time end;            /* 160 */
    int32_t driveNumber;       /* 184 */
    int32_t startCluster;      /* 188 */
    uint8_t fileType;          /* 192 */
    uint8_t importance;        /* 193 */
    uint8_t partition;         /* 194 */
    uint8_t reserved;          /* 195 */
} DhNet_RecordFile;

/* One device found by DhNet_SearchDevices (156 bytes). */
typedef struct DhNet_SearchRecord {
    char address[16];          /* 0 */
    int32_t port;              /* 16: service port */
    char mask[16];             /* 20 */
    char gateway[16];          /* 36 */
    char mac[40];              /* 52 */
    char deviceType[32];       /* 92 */
    uint8_t reserved[32];      /* 124 */
} DhNet_SearchRecord;

/* Header of one frame in the data callbacks and download files (20 bytes); data of
 * payloadLength bytes follows: H.264 or H.265 (Annex B) or G.711 A-law. */
typedef struct DhNet_FrameHeader {
    char magic[4];             /* 0: DHNET_FRAME_MAGIC */
    uint8_t type;              /* 4: DhNet_FrameType */
    uint8_t codec;             /* 5: 2 H.264, 5 H.265 */
    uint8_t frameRate;         /* 6 */
    uint8_t reserved;          /* 7 */
    uint16_t width;            /* 8 */
    uint16_t height;           /* 10 */
    uint32_t time;             /* 12: seconds since 1970, UTC */
    uint32_t payloadLength;    /* 16 */
} DhNet_FrameHeader;

#pragma pack(pop)

#define DHNET_FRAME_MAGIC "SDF1"
enum DhNet_FrameType { DHNET_FRAME_KEY = 1, DHNET_FRAME_VIDEO = 2, DHNET_FRAME_AUDIO = 3 };

/* Link lost: login handle, the device's address and port, user. */
typedef void (*DhNet_DisconnectCallBack)(int32_t login, char* address, int32_t port, void* user);
/* Reconnected (never called: the library does not reconnect by itself). */
typedef void (*DhNet_ReconnectCallBack)(int32_t login, char* address, int32_t port, void* user);
/* Stream, playback data: handle, data kind, data, length, user. */
typedef void (*DhNet_DataCallBack)(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length,
                                   intptr_t user);
/* Positions: handle, total, done (-1 at the end), user. Playback in seconds of its span,
 * downloads in bytes. */
typedef void (*DhNet_PositionCallBack)(int32_t handle, int32_t total, int32_t done, void* user);

bool DhNet_Init(DhNet_DisconnectCallBack onDisconnect, void* user);
/* Reconnection function; null (the default) leaves lost links down. */
void DhNet_SetAutoReconnect(DhNet_ReconnectCallBack onReconnect, void* user);
/* Logs every login out. */
void DhNet_Cleanup(void);
uint32_t DhNet_GetLastError(void);
/* Per connection attempt and the number of attempts. */
void DhNet_SetConnectTime(int32_t waitMs, int32_t tries);
void DhNet_SetNetworkParam(const DhNet_NetParam* param);

/* address: dotted IPv4 address. info is filled on success; *error gets the error number
 * n (0 on success). */
int32_t DhNet_Login(const char* address, uint16_t port, const char* userName, const char* password,
                    DhNet_DeviceInfo* info, int32_t* error);
bool DhNet_Logout(int32_t login);
bool DhNet_SetDeviceTime(int32_t login, const DhNet_Time* time);
bool DhNet_RebootDevice(int32_t login);
bool DhNet_StartListen(int32_t login);
bool DhNet_StopListen(int32_t login);

/* channel from 0; window is not used (data only reaches the data callback). */
int32_t DhNet_RealPlay(int32_t login, int32_t channel, void* window, int32_t playType);
/* Null stops the data; returns once no call of the old function runs. */
bool DhNet_SetRealDataCallBack(int32_t stream, DhNet_DataCallBack onData, intptr_t user);
bool DhNet_StopRealPlay(int32_t stream);
/* streamType 0 main, 1 sub. */
bool DhNet_MakeKeyFrame(int32_t login, int32_t channel, int32_t streamType);
/* command 0-13; step 1-8; stop ends a continuous movement. */
bool DhNet_PTZControl(int32_t login, int32_t channel, int32_t command, int32_t step, bool stop);

/* The recordings of a channel between start and end, at most bufferSize / 196 of them
 * written to buffer; *count gets the number the device reported. cardId null. Result 1
 * when the device answered, 0 on failure. */
int32_t DhNet_QueryRecordFile(int32_t login, int32_t channel, int32_t recordType, const DhNet_Time* start,
                              const DhNet_Time* end, const char* cardId, DhNet_RecordFile* buffer,
                              int32_t bufferSize, int32_t* count, int32_t waitMs, int32_t byTime);
/* window is not used; data reaches onData at the recording's pace. */
int32_t DhNet_PlayBackByTime(int32_t login, int32_t channel, const DhNet_Time* start, const DhNet_Time* end,
                             void* window, DhNet_PositionCallBack onPosition, void* positionUser,
                             DhNet_DataCallBack onData, intptr_t dataUser);
bool DhNet_PausePlayBack(int32_t playback, bool pause);
/* offsetSeconds from the playback's start; when it is 0xFFFFFFFF, offsetBytes of the
 * recording instead. */
bool DhNet_SeekPlayBack(int32_t playback, uint32_t offsetSeconds, uint32_t offsetBytes);
bool DhNet_StopPlayBack(int32_t playback);
/* Writes the recording to savePath (frames as the data callbacks give them), a file it
 * creates: 0 when savePath exists already, a symbolic link included. */
int32_t DhNet_DownloadByRecordFile(int32_t login, const DhNet_RecordFile* file, const char* savePath,
                                   DhNet_PositionCallBack onPosition, void* user);
/* The file keeps what arrived until then. */
bool DhNet_StopDownload(int32_t download);
/* The bytes of a download that came and were written to its file, counted in 64 bits:
 * its position reports stand still at 2 GiB. Told until DhNet_StopDownload, after the
 * download's end too. */
bool DhNet_GetDownloadBytes(int32_t download, int64_t* received);

/* Searches the network for waitMs and writes the answers into buffer as 156-byte
 * records, as many as fit; *length gets the bytes of all answers that came (which may
 * exceed bufferSize). localAddress null: any. True when the search ran. */
bool DhNet_SearchDevices(char* buffer, int32_t bufferSize, int32_t* length, int32_t waitMs, const char* localAddress);

#ifdef __cplusplus
}
#endif

#endif
