/*
 * PlayM4: Hikvision's player library (Torvik's stand-in). Plays an H.264 stream
 * (Annex B) that follows the 40-byte stream header given to PlayM4_OpenStream into a
 * window registered with the render bridge, with the own maker's player engine.
 *
 * Ports 0 to PLAYM4_MAX_PORT - 1 are independent players. Every function may be called
 * from any thread. After PlayM4_Stop or PlayM4_CloseStream returns, the port shows no
 * picture any more. Functions return nonzero (true) on success.
 */
#ifndef PLAYM4_H
#define PLAYM4_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAYM4_MAX_PORT 512
#define PLAYM4_HEADER_SIZE 40

/* header: the stream's 40-byte header (it begins "4HKH"); bufferSize: bytes held. */
int PlayM4_OpenStream(int32_t port, const uint8_t* header, uint32_t headerSize, uint32_t bufferSize);
/* 0 real time, 1 file stream; after PlayM4_OpenStream, before PlayM4_Play. */
int PlayM4_SetStreamOpenMode(int32_t port, uint32_t mode);
int PlayM4_CloseStream(int32_t port);
/* Stream data in blocks of any size; a copy of the stream header is skipped. */
int PlayM4_InputData(int32_t port, const uint8_t* data, uint32_t length);
/* An H.264 file, played with PlayM4_Play. */
int PlayM4_OpenFile(int32_t port, const char* path);
int PlayM4_CloseFile(int32_t port);
/* window: a handle registered with the render bridge, or null to decode only. */
int PlayM4_Play(int32_t port, void* window);
int PlayM4_Stop(int32_t port);

#ifdef __cplusplus
}
#endif

#endif
