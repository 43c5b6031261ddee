#pragma once

#include <cstdint>

#include "kalvo_client.h"

namespace torvik {

// Longest private frame header (key frames).
constexpr int kPrivateHeadMax = 16;

// Recording time of a key frame header: second in bits 0-5, minute 6-11, hour 12-16,
// day 17-21, month 22-25, year - 2000 in 26-31. Fields are not masked, so an
// out-of-range value spills into the field above; kept so for byte compatibility
// with streams already recorded.
uint32_t PackFrameTime(const Kalvo_FrameInfo& frame);

// Writes the header of a frame of the given type and length to out and returns its
// size: 16 for key frames, 8 for video and audio frames, 0 for any other type.
int BuildPrivateHead(const Kalvo_FrameInfo& frame, int32_t type, int32_t length,
                     uint8_t (&out)[kPrivateHeadMax]);

// Shared checks of both exported writers; false (-1) leaves the destination untouched.
bool FrameUsable(const Kalvo_FrameInfo* frame, int32_t length);

}  // namespace torvik
