#ifndef FENNIC_H
#define FENNIC_H

/*
 * Player library: decodes the own maker's device streams and record files, renders
 * into a window registered with the render bridge, plays sound, takes snapshots,
 * records, captures the microphone and converts record files.
 *
 * Ports 0 to FENNIC_MAX_PORT - 1 are independent players. Every function may be
 * called from any thread; calls on one port are serialised inside. Stream data
 * (Fennic_InputData) is decoded on the port's own thread. After Fennic_Stop or
 * Fennic_CloseStream returns, the port calls no callback and pushes no picture any
 * more. Functions return nonzero (true) on success; Fennic_GetLastError tells why one
 * failed.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FENNIC_MAX_PORT 512

enum Fennic_Error {
    FENNIC_NOERROR = 0,
    FENNIC_PARA_OVER = 1,        /* bad argument or port */
    FENNIC_ORDER_ERROR = 2,      /* call out of order (not open, not playing, ...) */
    FENNIC_BUF_OVER = 3,         /* stream buffer full: data refused */
    FENNIC_DEC_ERROR = 4,        /* no decoder for the stream */
    FENNIC_FILE_ERROR = 5,       /* a file could not be opened, read or written */
    FENNIC_NOT_SUPPORTED = 6,
    FENNIC_AUDIO_ERROR = 7       /* no sound output or input */
};

typedef struct Fennic_Rect {
    int32_t left, top, right, bottom;  /* picture pixels */
} Fennic_Rect;

/* --- streams ------------------------------------------------------------------- */

/* Opens a stream port. The header is informational (may be null). bufferSize: bytes
 * of stream data held for decoding. */
int Fennic_OpenStream(int32_t port, const uint8_t* header, uint32_t headerSize, uint32_t bufferSize);
/* 0 real time (late pictures dropped, played as they come), 1 file stream (paced by
 * time stamps). Before Fennic_Play. */
int Fennic_SetStreamOpenMode(int32_t port, uint32_t mode);
int Fennic_CloseStream(int32_t port);
/* Appends stream data (any block size). Refused with FENNIC_BUF_OVER when the buffer
 * is full. */
int Fennic_InputData(int32_t port, const uint8_t* data, uint32_t length);
/* One decoded I420 picture of width x height, shown as it is. */
int Fennic_RenderYUV420(int32_t port, const uint8_t* data, int32_t width, int32_t height);
/* Pictures held between decoding and display. */
int Fennic_SetDisplayBuf(int32_t port, uint32_t frames);
/* 1 or 2; kept. */
int Fennic_SetTimerType(int32_t port, uint32_t timerType);
/* Starts decoding and showing; window is a handle registered with the render bridge,
 * or null to decode without showing (snapshots, sound). */
int Fennic_Play(int32_t port, void* window);
int Fennic_Stop(int32_t port);
uint32_t Fennic_GetLastError(int32_t port);

/* Shows only rect of the picture (digital zoom); enable 0 or a null rect: the whole
 * picture. region and window are ignored. */
int Fennic_SetDisplayRegion(int32_t port, uint32_t region, const Fennic_Rect* rect, void* window, int enable);
/* which 1: rendering on (*value nonzero) or off; decoding goes on either way. */
int Fennic_SetParam(int32_t port, int32_t which, const int32_t* value);
/* Size of the last decoded picture; false (outputs 0) before the first one. */
int Fennic_GetPictureSize(int32_t port, int32_t* width, int32_t* height);
/* Writes the last decoded picture at its own size as a 24-bit .bmp file. format 0. */
int Fennic_CatchPic(int32_t port, const char* path, int32_t format);

/* Colour values 0 to 128, 64 neutral; region ignored. */
int Fennic_SetColor(int32_t port, uint32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                    int32_t hue);
int Fennic_GetColor(int32_t port, uint32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                    int32_t* hue);

/* --- sound ---------------------------------------------------------------------- */

/* Shared sound: several ports may play at once. Without a sound device the state is
 * kept and nothing is heard. */
int Fennic_PlaySoundShare(int32_t port);
int Fennic_StopSoundShare(int32_t port);
/* Stops the sound of every port. */
int Fennic_StopSound(void);
/* 0 to 0xFFFF. */
int Fennic_SetVolume(int32_t port, uint16_t volume);
uint16_t Fennic_GetVolume(int32_t port);

/* --- recording by the player ------------------------------------------------------ */

/* Records the port's stream into path as AVI (H.264 video as it came). value ignored.
 * The file is complete once Fennic_StopDataRecord returns. */
int Fennic_StartDataRecord(int32_t port, const char* path, int32_t value);
int Fennic_StopDataRecord(int32_t port);

/* --- files -------------------------------------------------------------------------- */

typedef void (*Fennic_FileRefCallBack)(int32_t port, void* user);
typedef void (*Fennic_FileEndCallBack)(int32_t port, void* user);
/* Per picture: port, buffer, size, width, height, time stamp, type, user. */
typedef void (*Fennic_DisplayCallBack)(int32_t port, const char* buffer, int32_t size, int32_t width,
                                       int32_t height, int32_t stamp, int32_t type, void* user);
/* Per shown picture: port, drawing context (null here), user. */
typedef void (*Fennic_DrawCallBack)(int32_t port, void* context, void* user);

int Fennic_SetFileRefCallBack(int32_t port, Fennic_FileRefCallBack callback, void* user);
/* A record file: the private-header stream file, .h264/.h265 elementary streams or an
 * .avi. Fennic_Play plays it into the window at its frame rate, from a feeder thread of
 * the port; the file-end callback comes on the decoding thread once its last picture
 * has been shown. Fennic_Stop ends the play; the next Fennic_Play starts from the
 * beginning (or from a place set while stopped). */
int Fennic_OpenFile(int32_t port, const char* path);
int Fennic_CloseFile(int32_t port);
int Fennic_SetFileEndCallBack(int32_t port, Fennic_FileEndCallBack callback, void* user);
int Fennic_SetDisplayCallBack(int32_t port, Fennic_DisplayCallBack callback, void* user);
int Fennic_RigisterDrawFun(int32_t port, Fennic_DrawCallBack callback, void* user);

/* Files and streams in mode 1: one step faster or slower, from 1/8 to 8 times the
 * normal speed (FENNIC_PARA_OVER beyond). */
int Fennic_Fast(int32_t port);
int Fennic_Slow(int32_t port);
int Fennic_Pause(int32_t port, int pause);
/* Files only. The place of the picture shown as a fraction of the file's time (from
 * the frames' own times, or their count where the file has none); a new place by
 * fraction or by milliseconds from the start. While paused the picture of the new
 * place is shown and the play stays paused. */
int Fennic_SetPlayPos(int32_t port, float fraction);
float Fennic_GetPlayPos(int32_t port);
int Fennic_SetPlayedTimeEx(int32_t port, uint32_t milliseconds);
/* Seconds since 1970 of the picture shown, from the frames' own times (key frame
 * headers); before the first picture the newest key frame's; 0 when none carries a
 * time (AVI files of other writers, elementary streams). */
uint32_t Fennic_GetCurTimeStamp(int32_t port);
/* Pauses and shows one picture more; files also one picture back (FENNIC_NOT_SUPPORTED
 * on a stream). */
int Fennic_NextFrame(int32_t port);
int Fennic_PrevFrame(int32_t port);
/* which 1: decoded pictures held; 2: source bytes held. */
uint32_t Fennic_GetBufferValue(int32_t port, uint32_t which);
uint32_t Fennic_GetSourceBufferRemain(int32_t port);
int Fennic_ResetSourceBuffer(int32_t port);
/* which 1: decoded pictures; 3: source data. */
int Fennic_ResetBuffer(int32_t port, uint32_t which);
int Fennic_RefreshPlay(int32_t port);

/* --- microphone ---------------------------------------------------------------------- */

/* Blocks of 16-bit mono samples, on the capture thread. */
typedef void (*Fennic_AudioCaptureCallBack)(const char* data, uint32_t length, void* user);
/* bits 16, rate samples per second, blockLength bytes per block. Without an input
 * device a 1 kHz tone is delivered at the same pace. One capture at a time. */
int Fennic_StartAudioCapture(Fennic_AudioCaptureCallBack callback, int32_t bits, int32_t rate, int32_t blockLength,
                             void* user);
/* Returns once no capture callback runs. */
int Fennic_StopAudioCapture(void);

/* --- conversion ------------------------------------------------------------------------ */

/* Progress: percent done (100 at the end, -1 on failure), 0, user. */
typedef void (*Fennic_ConvertCallBack)(int32_t percent, int32_t reserved, void* user);
/* Converts a record file (as Fennic_OpenFile reads) into kind 2 = AVI at target; runs
 * to the end before it returns. */
int Fennic_ConvertFile(const char* source, const char* target, int32_t kind, Fennic_ConvertCallBack callback,
                       void* user);

#ifdef __cplusplus
}
#endif

#endif
