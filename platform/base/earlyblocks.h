#pragma once

#include <cstddef>

// A device streams from its start answer on, before the caller can take the stream's
// blocks: the device libraries and the adapters keep that many of them for the caller.
// Two seconds of a stream at 25 frames a second: enough for its first key frame.
constexpr size_t kMaxEarlyBlocks = 50;
