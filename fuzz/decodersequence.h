#pragma once

// The packets that reached a port's decoders, kept in a file mapped into memory: what
// was written is in the file even when the process dies in the middle of a decode.
//
// File: the 8 bytes "TVKSEQ01", the byte count of the records that follow (uint64),
// then records of five uint32 (kind, codec, flags, port, size) and size bytes, padded
// to 4. Kinds: 0 an input of the fuzzer begins (its bytes follow), 1 a decoder opened
// (codec), 2 flushed, 3 a packet (flags bit 0 key, bit 1 sent on the feeding thread),
// 4 closed, 5 the packet's pictures taken, 6 a second thread came into a decoder in
// use (the process then aborts).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DecoderSequence {

enum EKind : uint32_t { kInput = 0, kOpen = 1, kFlush = 2, kPacket = 3, kClose = 4, kDecoded = 5, kOverlap = 6 };

struct SRecord {
    EKind kind = kInput;
    uint32_t codec = 0;
    uint32_t flags = 0;
    uint32_t port = 0;
    std::vector<uint8_t> data;
};

// Maps decoder-sequence.<pid> in folder (the current one when null) and taps the
// ports. The thread that calls it counts as the feeding thread.
void Start(const char* folder);
// Marks a new input; the file starts over when it grew large.
void BeginInput(const uint8_t* data, size_t size);

// The records of a sequence file; empty when it cannot be read.
std::vector<SRecord> Read(const std::string& path);

}  // namespace DecoderSequence
