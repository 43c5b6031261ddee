// Exports: the private frame header writers.
#include <cstdio>
#include <cstring>

#include "privatehead.h"

// The file is checked before the frame, so a null file answers -2 even if the frame is unusable
// too. Header and payload are written at the file's current position, in that order.
extern "C" KALVO_API int32_t AddPrivateHead(const Kalvo_FrameInfo* frame, int32_t type,
                                            int32_t length, FILE* file)
{
    if (file == nullptr)
        return -2;
    if (!torvik::FrameUsable(frame, length))
        return -1;
    uint8_t head[torvik::kPrivateHeadMax];
    const int headSize = torvik::BuildPrivateHead(*frame, type, length, head);
    // A type without a header gives size 0, and the payload then goes out alone.
    if (headSize > 0)
        fwrite(head, 1, static_cast<size_t>(headSize), file);
    if (length > 0)
        fwrite(frame->data, 1, static_cast<size_t>(length), file);
    return 1;
}

// The buffer must have room for the header as well as the payload: a key frame of 1000 bytes fills
// 1016.
extern "C" KALVO_API int32_t AddPrivateHead1(const Kalvo_FrameInfo* frame, uint8_t* buffer,
                                             int32_t type, int32_t length)
{
    if (buffer == nullptr)
        return -2;
    if (!torvik::FrameUsable(frame, length))
        return -1;
    uint8_t head[torvik::kPrivateHeadMax];
    const int headSize = torvik::BuildPrivateHead(*frame, type, length, head);
    std::memcpy(buffer, head, static_cast<size_t>(headSize));
    if (length > 0)
        std::memcpy(buffer + headSize, frame->data, static_cast<size_t>(length));
    return 1;
}
