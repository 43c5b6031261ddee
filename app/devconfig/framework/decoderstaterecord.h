#pragma once

// A decoder's channel-state record (configuration type 68) as the digital channel status
// page and the decoder wall read it: one entry per output. The layout is the device's
// wire format.
#include <cstdint>

#include "configrecord.h"

namespace decoderstate {

inline constexpr int32_t kRecordSize = configrecord::kSize<ConfigType::kDecoderState>;
inline constexpr int kEntries = 64;
inline constexpr int32_t kEntrySize = 214;
static_assert(kEntries * kEntrySize == kRecordSize);

// An entry, by offset within it (texts, each up to the next field).
inline constexpr int32_t kName = 0;
inline constexpr int32_t kMaxResolution = 64;
inline constexpr int32_t kCurrentResolution = 114;
inline constexpr int32_t kState = 164;  // the link's state word, to the entry's end

}  // namespace decoderstate
