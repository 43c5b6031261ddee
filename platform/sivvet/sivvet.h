#ifndef SIVVET_H
#define SIVVET_H

/*
 * Stream reader: cuts a device stream (frames behind the private frame header) that
 * arrives in blocks of any size into whole frames.
 *
 * Frame markers: 00 00 01 FC key frame (16-byte header: byte 4 codec, byte 5 frame
 * rate in bits 0-4, bytes 6 and 7 width and height / 8, bytes 8-11 packed time, bytes
 * 12-15 payload length), 00 00 01 FD other video frame and 00 00 01 FA audio frame
 * (8-byte headers; video: bytes 4-7 payload length; audio: byte 4 encoding, byte 5
 * rate code, bytes 6-7 payload length), 00 00 01 F9 information frame (8-byte header,
 * bytes 4-7 payload length). Lengths are little-endian.
 *
 * Thread use: one handle is used by one thread at a time; different handles are
 * independent.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum Sivvet_FrameType { SIVVET_VIDEO = 1, SIVVET_AUDIO = 2, SIVVET_INFO = 3 };
enum Sivvet_VideoSubtype { SIVVET_KEY_FRAME = 0, SIVVET_OTHER_FRAME = 1 };
enum Sivvet_Codec { SIVVET_CODEC_H264 = 2, SIVVET_CODEC_H265 = 5 };

/* Layout by 32-bit words: callers read words 4, 5, 19 and 20. */
typedef struct Sivvet_Frame {
    int32_t reserved0;
    int32_t length;       /* word 1: bytes at data, header included */
    int32_t whole;        /* word 2: 1 complete; 0 the stream was damaged here (data skipped) */
    int32_t codec;        /* word 3: video: Sivvet_Codec of the last key frame; audio: encoding byte */
    int32_t type;         /* word 4: Sivvet_FrameType */
    int32_t subtype;      /* word 5: video: Sivvet_VideoSubtype */
    int32_t frameRate;    /* word 6: key frames */
    int32_t width;        /* word 7: key frames, pixels */
    int32_t height;       /* word 8 */
    uint32_t packedTime;  /* word 9: key frames, as in the header */
    int32_t reserved10[9];
    int32_t audioBits;    /* word 19: audio: 16 (samples expand to 16-bit PCM) */
    int32_t audioRate;    /* word 20: audio: samples per second */
    int32_t audioChannels;/* word 21 */
    int32_t reserved22[2];
    const uint8_t* data;  /* the frame with its header; valid until the next call on the handle */
} Sivvet_Frame;

typedef struct Sivvet_Reader* Sivvet_Handle;

/* mode 0: device stream with private frame headers (the only mode). bufferSize: most
 * bytes held while a frame is incomplete. Null when mode or size is unusable. */
Sivvet_Handle Sivvet_CreateEx(int32_t mode, int32_t bufferSize);
void Sivvet_Destroy(Sivvet_Handle reader);

/* Appends a block. False for a null handle or data; when the block would overflow the
 * buffer the held bytes are dropped (the next frame then reports whole = 0). */
int Sivvet_InputData(Sivvet_Handle reader, const uint8_t* data, int32_t length);

/* The next whole frame; or, where damaged or dropped bytes were skipped, a record with
 * whole = 0 whose length (> 0) counts the skipped bytes (data may then be null) and whose type is that of
 * the frame they began, 0 when unknown; null when no further frame is complete. */
const Sivvet_Frame* Sivvet_GetNextFrame(Sivvet_Handle reader);

#ifdef __cplusplus
}
#endif

#endif
