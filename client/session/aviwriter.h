#pragma once

#include <cstdint>
#include <cstdio>

#include "sivvet.h"

// Writes the frames of a recorded stream (private frame headers in front) into an AVI
// file: H.264 video as it came, G.711 A-law audio expanded to 16-bit PCM. The header
// and the index are written by AviWriterFinish; until then the first 2048 bytes are
// zero. A writer has no lock; its owner serialises the calls.
//
// A file stays within the format's 2 GiB: before a frame would take it past that, the
// file is completed and the recording goes on in "<name>_1.avi", "<name>_2.avi" and so
// on beside it, from a key frame (one that comes near the end starts the next file).
struct AviWriter
{
    static constexpr int kIndexCapacity = 30000;
    static constexpr int kAudioSamples = 1024;
    static constexpr int64_t kFileLimit = INT32_MAX;

    FILE* file;
    int frameRate;
    int width;
    int height;
    int audioRate;
    int audioBits;
    bool videoSeen;
    bool audioSeen;
    int videoFrames;
    char path[1024];       // the file written now
    char stem[1024];       // the first file's path without its extension
    char extension[16];    // the first file's extension, with its dot
    char indexPath[1029];
    int16_t audioBuffer[kAudioSamples];
    uint8_t header[2048];
    uint8_t index[kIndexCapacity][16];
    int indexCount;
    int64_t indexTotal;  // entries of the file, spilled ones too
    int64_t moviOffset;
    int64_t fileLimit;   // kFileLimit; tests lower it
    int part;            // continuation files made so far
    // A write to the file or the spill file failed: the recording is incomplete.
    bool writeFailed;
};

// Null when the path is too long or the file cannot be created.
AviWriter* AviWriterOpen(const char* path);
// 0 when the frame was written, -1 otherwise (nothing before the first key frame).
int AviWriterAddFrame(AviWriter* writer, const uint8_t* data, int size, const Sivvet_Frame* frame);
// The file frames go to now: the path given to AviWriterOpen, or its latest continuation.
const char* AviWriterPath(const AviWriter* writer);
// Completes and closes the file and frees the writer (always). -1 for a null writer or
// when no key frame was added; 0 otherwise.
int AviWriterFinish(AviWriter* writer);
// G.711 A-law to 16-bit linear; *outBytes = 2 x count. Returns 1.
int G711AlawToPcm(const uint8_t* input, int16_t* output, int count, int* outBytes);
