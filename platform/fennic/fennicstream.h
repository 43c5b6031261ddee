#pragma once

// Small facts about the device stream shared by the player's parts.

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace fennic {

struct SStreamParams {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    int fps = 0;
    bool operator==(const SStreamParams&) const = default;
};

// Codec of a key frame's elementary data. The header's codec byte is taken unless the
// data plainly is the other codec: older writers mark every stream as H.264.
AVCodecID KeyFrameCodec(int32_t headerCodec, const uint8_t* payload, int length);

// Frame rate of a key frame header; a missing rate counts as 25.
int UsableFrameRate(int32_t frameRate);

// Seconds since 1970 (local time) of a key frame header's packed time; 0 when invalid.
uint32_t PackedTimeToEpoch(uint32_t packed);

// G.711 A-law sample to 16-bit linear PCM.
int16_t ALawToLinear(uint8_t value);

// Private frame header size of the frame a stream reader returned (type and subtype).
int PrivateHeadSize(int32_t type, int32_t subtype);

enum class ERecordFile { Unknown, Private, Elementary, Avi };

// What a record file holds, from its first bytes; for elementary streams codec tells
// which (H.264 unless the first NAL header is H.265's).
ERecordFile RecordFileKind(const uint8_t* head, int length, AVCodecID* codec);

}  // namespace fennic
