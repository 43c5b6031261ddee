#pragma once

#include <cstdint>
#include <cstdio>

#include "sivvet.h"

// Writes the frames of a recorded stream (private frame headers in front) into an AVI
// file: H.264 video as it came, G.711 A-law audio expanded to 16-bit PCM. The header
// and the index are written by AviWriterFinish; until then the first 2048 bytes are
// zero. A writer has no lock; its owner serialises the calls.
struct AviWriter
{
    static constexpr int kIndexCapacity = 30000;
    static constexpr int kAudioSamples = 1024;

    FILE* file;
    int frameRate;
    int width;
    int height;
    int audioRate;
    int audioBits;
    bool videoSeen;
    bool audioSeen;
    int videoFrames;
    char indexPath[1024];
    int16_t audioBuffer[kAudioSamples];
    uint8_t header[2048];
    uint8_t index[kIndexCapacity][16];
    int indexCount;
    int moviOffset;
    // A write to the file or the spill file failed: the recording is incomplete.
    bool writeFailed;
};

// Null when the path is too long or the file cannot be created.
AviWriter* AviWriterOpen(const char* path);
// 0 when the frame was written, -1 otherwise (nothing before the first key frame).
int AviWriterAddFrame(AviWriter* writer, const uint8_t* data, int size, const Sivvet_Frame* frame);
// Completes and closes the file and frees the writer (always). -1 for a null writer or
// when no key frame was added; 0 otherwise.
int AviWriterFinish(AviWriter* writer);
// G.711 A-law to 16-bit linear; *outBytes = 2 x count. Returns 1.
int G711AlawToPcm(const uint8_t* input, int16_t* output, int count, int* outBytes);
