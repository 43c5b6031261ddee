/*
 * DhPlay: Dahua's player library (Torvik's stand-in). Plays the frames of Dahua's
 * network library (DhNet_FrameHeader and data) into a window registered with the
 * render bridge, with the own maker's player engine: decoding with FFmpeg, sound,
 * snapshots (.bmp) and player-side recording (AVI).
 *
 * Ports 0 to DHPLAY_MAX_PORT - 1 are independent players. Every function may be called
 * from any thread. After DhPlay_Stop or DhPlay_CloseStream returns, the port calls no
 * callback and shows no picture any more. Functions return nonzero (true) on success.
 */
#ifndef DHPLAY_H
#define DHPLAY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DHPLAY_MAX_PORT 512

typedef void (*DhPlay_FileRefCallBack)(int32_t port, void* user);
typedef void (*DhPlay_FileEndCallBack)(int32_t port, void* user);

/* Query kinds of DhPlay_QueryInfo. */
enum DhPlay_Query { DHPLAY_QUERY_TIME = 1 };  /* six int32: year, month, day, hour, minute, second */

/* 0 real time (late pictures dropped), 1 file stream (paced by the frames' rate). Before
 * DhPlay_OpenStream. */
int DhPlay_SetStreamOpenMode(int32_t port, uint32_t mode);
/* header may be null (headerSize 0). bufferSize: bytes of stream data held. */
int DhPlay_OpenStream(int32_t port, const uint8_t* header, uint32_t headerSize, uint32_t bufferSize);
int DhPlay_CloseStream(int32_t port);
/* Stream data in blocks of any size. */
int DhPlay_InputData(int32_t port, const uint8_t* data, uint32_t length);
/* window: a handle registered with the render bridge, or null to decode only. */
int DhPlay_Play(int32_t port, void* window);
int DhPlay_Stop(int32_t port);

int DhPlay_SetFileRefCallBack(int32_t port, DhPlay_FileRefCallBack callback, void* user);
/* A file of DhNet frames (a download), played with DhPlay_Play at its frame rate; the
 * file-end callback comes once its last picture has been shown. */
int DhPlay_OpenFile(int32_t port, const char* path);
int DhPlay_CloseFile(int32_t port);
int DhPlay_SetFileEndCallBack(int32_t port, DhPlay_FileEndCallBack callback, void* user);

int DhPlay_PlaySoundShare(int32_t port);
int DhPlay_StopSoundShare(int32_t port);
/* 0 to 0xFFFF. */
int DhPlay_SetVolume(int32_t port, uint16_t volume);
uint16_t DhPlay_GetVolume(int32_t port);

/* The last decoded picture at its own size as a 24-bit .bmp file. */
int DhPlay_CatchPic(int32_t port, const char* path);
/* Colour values 0 to 128, 64 neutral; region 0. */
int DhPlay_SetColor(int32_t port, uint32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                    int32_t hue);
int DhPlay_GetColor(int32_t port, uint32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                    int32_t* hue);
/* Size of the last decoded picture; false (outputs 0) before the first one. */
int DhPlay_GetPictureSize(int32_t port, int32_t* width, int32_t* height);

/* Files and streams in mode 1: one step faster or slower, 1/8 to 8 times. */
int DhPlay_Fast(int32_t port);
int DhPlay_Slow(int32_t port);
int DhPlay_Pause(int32_t port, int pause);
/* Files: the place as a fraction of the file's time. */
int DhPlay_SetPlayPos(int32_t port, float fraction);
float DhPlay_GetPlayPos(int32_t port);
/* Pauses and shows one picture more; on files also one back. */
int DhPlay_NextFrame(int32_t port);
int DhPlay_PrevFrame(int32_t port);
/* which 1: decoded pictures held; 2: source bytes held. */
uint32_t DhPlay_GetBufferValue(int32_t port, uint32_t which);
uint32_t DhPlay_GetSourceBufferRemain(int32_t port);
int DhPlay_ResetSourceBuffer(int32_t port);
/* which 1: decoded pictures; 3: source data. */
int DhPlay_ResetBuffer(int32_t port, uint32_t which);
int DhPlay_RefreshPlay(int32_t port);
/* Fills record (size bytes) with the answer of kind; *needed gets the bytes it takes. */
int DhPlay_QueryInfo(int32_t port, int32_t kind, char* record, int32_t size, int32_t* needed);

/* Records the port's stream into path (local 8-bit text) as AVI. value is not used. */
int DhPlay_StartDataRecord(int32_t port, const char* path, int32_t value);
int DhPlay_StopDataRecord(int32_t port);

#ifdef __cplusplus
}
#endif

#endif
