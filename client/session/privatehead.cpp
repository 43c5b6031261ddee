/*
 * Builds the small binary header that goes in front of a recorded or streamed frame. The exported
 * writers first call FrameUsable, then BuildPrivateHead, which picks the layout by frame type and
 * uses PackFrameTime for key frames. Multi-byte values are stored low byte first whatever the
 * machine's byte order. Nothing here keeps state.
 */
#include "privatehead.h"

#include <cstddef>
#include <cstring>

// The record's layout is part of the exported interface.
static_assert(offsetof(Kalvo_FrameInfo, data) == 4);
static_assert(offsetof(Kalvo_FrameInfo, year) == 12);
static_assert(offsetof(Kalvo_FrameInfo, month) == 16);
static_assert(offsetof(Kalvo_FrameInfo, day) == 20);
static_assert(offsetof(Kalvo_FrameInfo, hour) == 24);
static_assert(offsetof(Kalvo_FrameInfo, minute) == 28);
static_assert(offsetof(Kalvo_FrameInfo, second) == 32);
static_assert(offsetof(Kalvo_FrameInfo, frameRate) == 44);
static_assert(offsetof(Kalvo_FrameInfo, width) == 48);
static_assert(offsetof(Kalvo_FrameInfo, height) == 50);

namespace torvik {

namespace {

void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

bool FrameUsable(const Kalvo_FrameInfo* frame, int32_t length)
{
    // An empty frame may have a null data pointer, as its payload is never read.
    return frame != nullptr && length >= 0 && (length == 0 || frame->data != nullptr);
}

// For 2024-05-06 07:08:09 the word is 0x614C7209: 24 in the top six bits, then 5, 6, 7, 8 and 9.
uint32_t PackFrameTime(const Kalvo_FrameInfo& f)
{
    // Unsigned arithmetic: the shifts wrap instead of overflowing.
    return static_cast<uint32_t>(f.second)
        | static_cast<uint32_t>(f.minute) << 6
        | static_cast<uint32_t>(f.hour) << 12
        | static_cast<uint32_t>(f.day) << 17
        | static_cast<uint32_t>(f.month) << 22
        | static_cast<uint32_t>(f.year - 2000) << 26;
}

int BuildPrivateHead(const Kalvo_FrameInfo& frame, int32_t type, int32_t length,
                     uint8_t (&out)[kPrivateHeadMax])
{
    const auto len = static_cast<uint32_t>(length);
    switch (type) {
    case KALVO_FRAME_KEY: {
        // Stored low byte first, the marker appears in the stream as 00 00 01 FC.
        PutLe32(out, 0xFC010000u);
        // One word like the time, so a too-wide rate or width spills the same way.
        const uint32_t format = 2u
            | static_cast<uint32_t>(frame.frameRate) << 8
            | static_cast<uint32_t>(frame.width / 8) << 16
            | static_cast<uint32_t>(frame.height / 8) << 24;
        // At 25 frames per second and 1920 x 1080 the word is 0x87F01902: sizes are kept in units
        // of 8 pixels, here 240 and 135.
        PutLe32(out + 4, format);
        PutLe32(out + 8, PackFrameTime(frame));
        PutLe32(out + 12, len);
        return 16;
    }
    case KALVO_FRAME_VIDEO:
        PutLe32(out, 0xFD010000u);
        PutLe32(out + 4, len);
        return 8;
    case KALVO_FRAME_AUDIO:
        PutLe32(out, 0xFA010000u);
        out[4] = 0x0E;
        out[5] = 0x02;
        // The audio header has only 16 bits for the length, low byte first: 320 is stored as 40
        // 01.
        out[6] = static_cast<uint8_t>(len);
        out[7] = static_cast<uint8_t>(len >> 8);
        return 8;
    default:
        return 0;
    }
}

}  // namespace torvik
