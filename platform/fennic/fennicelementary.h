#pragma once

// Frames that come without the private frame header (other makers' streams): each is
// given one, so that a port plays them like the own maker's stream.

#include <cstdint>
#include <vector>

class CFennicPort;

namespace fennic {

struct SElementaryFrame {
    const uint8_t* data = nullptr;  // H.264 or H.265 Annex B, or G.711 A-law
    int length = 0;
    bool audio = false;
    bool key = false;           // video: a key frame with its parameter sets
    int codec = 2;              // 2 H.264, 5 H.265
    int width = 0;              // key frames
    int height = 0;
    int fps = 25;
    uint32_t time = 0;          // seconds since 1970 of the frame; 0 unknown
};

// The frame with its private header, as the stream reader cuts them; scratch keeps the
// buffer between calls.
const std::vector<uint8_t>& WithPrivateHead(const SElementaryFrame& frame, std::vector<uint8_t>& scratch);

// Feeds one frame to the port. False when the port refused it.
bool InputElementary(CFennicPort& port, const SElementaryFrame& frame, std::vector<uint8_t>& scratch);

}  // namespace fennic
