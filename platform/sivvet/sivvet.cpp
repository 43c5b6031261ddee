/*
 * Cuts a byte stream that arrives in blocks of any size into frames. Input appends a block to a
 * buffer of at most capacity bytes; Next parses from start, steps over bytes that cannot begin a
 * frame and hands out the next frame in place. Bytes thrown away are added up and reported as a
 * record of their own ahead of the following frame. A caller should feed a block and then take
 * frames until null; without that, held bytes are dropped once a block no longer fits.
 */
#include "sivvet.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

// Callers read the record by 32-bit words.
static_assert(offsetof(Sivvet_Frame, type) == 4 * 4);
static_assert(offsetof(Sivvet_Frame, subtype) == 5 * 4);
static_assert(offsetof(Sivvet_Frame, audioBits) == 19 * 4);
static_assert(offsetof(Sivvet_Frame, audioRate) == 20 * 4);

namespace {

constexpr int32_t kKeyHead = 16;
constexpr int32_t kShortHead = 8;
// Beyond this a buffer is a caller's mistake, not a stream.
constexpr int32_t kBufferMax = 256 * 1024 * 1024;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Frame type of a marker byte (after 00 00 01); 0 for none.
int32_t MarkerType(uint8_t b)
{
    switch (b) {
    case 0xFC:
    case 0xFD:
        return SIVVET_VIDEO;
    case 0xFA:
        return SIVVET_AUDIO;
    case 0xF9:
        return SIVVET_INFO;
    default:
        return 0;
    }
}

// How far p[0..n) agrees with a frame marker: 4 complete, n when it may still become
// one, -1 when it cannot.
int MarkerMatch(const uint8_t* p, int64_t n)
{
    static const uint8_t prefix[3] = {0, 0, 1};
    const int64_t upto = std::min<int64_t>(n, 3);
    for (int64_t i = 0; i < upto; ++i)
        if (p[i] != prefix[i])
            return -1;
    // Agreement so far is no proof: 00 00 gives 2 and no bytes at all give 0, both meaning wait
    // for more.
    if (n < 4)
        return static_cast<int>(n);
    return MarkerType(p[3]) != 0 ? 4 : -1;
}

int32_t AudioRate(uint8_t code)
{
    return code == 2 ? 8000 : 0;
}

}  // namespace

struct Sivvet_Reader
{
    explicit Sivvet_Reader(int32_t size) : capacity(size) {}

    int32_t capacity;
    std::vector<uint8_t> buf;
    // The unread bytes are buf[start..end), with start <= end <= buf.size() <= capacity.
    int64_t start = 0;  // first byte not yet handed out
    int64_t end = 0;    // one past the last held byte
    // Bytes thrown away since the last record, reported before the next frame.
    int64_t skipped = 0;
    int32_t skipType = 0;
    // Carried over from the last key frame, because other video frames name no codec; H264 until
    // the first one arrives.
    int32_t videoCodec = SIVVET_CODEC_H264;
    Sivvet_Frame frame{};

    int32_t TypeAt(const uint8_t* p, int64_t n) const
    {
        return MarkerMatch(p, n) == 4 ? MarkerType(p[3]) : 0;
    }

    // The first skip since the last record fixes the type; later ones only add to the count.
    void Skip(int64_t n, int32_t typeIfFirst)
    {
        if (n <= 0)
            return;
        if (skipped == 0)
            skipType = typeIfFirst;
        skipped += n;
        start += n;
    }

    void DropHeld()
    {
        if (end > start) {
            const int32_t type = TypeAt(buf.data() + start, end - start);
            Skip(end - start, type);
        }
        start = end = 0;
    }

    // Leaves start alone, so the frame behind the gap is still there for the next call.
    const Sivvet_Frame* SkipRecord()
    {
        frame = Sivvet_Frame{};
        frame.length = static_cast<int32_t>(std::min<int64_t>(skipped, INT32_MAX));
        frame.whole = 0;
        frame.type = skipType;
        frame.data = nullptr;
        skipped = 0;
        skipType = 0;
        return &frame;
    }

    bool Input(const uint8_t* data, int32_t length)
    {
        if (length == 0)
            return true;
        // With a capacity of 100 and 60 bytes held, a block of 50 drops the 60 and is stored
        // whole; a block of 130 also loses its first 30 bytes.
        if (end - start + length > capacity) {
            DropHeld();
            if (length > capacity) {
                // Only the block's tail can still hold the start of a usable frame.
                const int64_t cut = length - capacity;
                if (skipped == 0)
                    skipType = TypeAt(data, length);
                skipped += cut;
                data += cut;
                length = capacity;
            }
        }
        // Moving the unread bytes to the front overwrites what the last returned frame's data
        // points at.
        if (start > 0) {
            std::memmove(buf.data(), buf.data() + start, static_cast<size_t>(end - start));
            end -= start;
            start = 0;
        }
        if (static_cast<int64_t>(buf.size()) < end + length)
            buf.resize(static_cast<size_t>(std::min<int64_t>(
                capacity, std::max<int64_t>(end + length, int64_t(buf.size()) * 2))));
        std::memcpy(buf.data() + end, data, static_cast<size_t>(length));
        end += length;
        return true;
    }

    // Each turn returns or skips at least one byte, so the loop ends. A partial marker returns
    // null even after a skip; the record waits until the marker is decided.
    const Sivvet_Frame* Next()
    {
        while (true) {
            const uint8_t* p = buf.data() + start;
            const int64_t avail = end - start;
            const int match = MarkerMatch(p, avail);
            if (match < 0) {
                SkipToCandidate();
                continue;
            }
            if (match < 4)
                return nullptr;  // a marker may still be arriving
            const uint8_t kind = p[3];
            const int32_t type = MarkerType(kind);
            const int32_t head = kind == 0xFC ? kKeyHead : kShortHead;
            if (avail < head)
                return skipped > 0 ? SkipRecord() : nullptr;
            // 64 bits wide, so a length field of 2 GiB or more does not turn negative before it is
            // compared.
            int64_t payload;
            if (kind == 0xFC)
                payload = Le32(p + 12);
            else if (kind == 0xFA)
                payload = p[6] | p[7] << 8;
            else
                payload = Le32(p + 4);
            // capacity is at least kKeyHead, so the difference is never negative. Only one byte is
            // skipped, as a real marker may lie within the damaged frame.
            if (payload > capacity - head) {
                // Could never complete: a false or damaged marker.
                Skip(1, type);
                continue;
            }
            // Comes before the completeness check, so a gap is reported without waiting for the
            // rest of the frame behind it.
            if (skipped > 0)
                return SkipRecord();
            if (avail < head + payload)
                return nullptr;
            return Whole(p, type, head + static_cast<int32_t>(payload));
        }
    }

    // Drops bytes up to the next place a marker could begin.
    void SkipToCandidate()
    {
        const uint8_t* p = buf.data() + start;
        const int64_t avail = end - start;
        // Position 0 is already rejected. In 00 00 00 01 FA the search stops at 1; in 11 22 00 00
        // it stops at 2 and keeps the zeros, which may begin a marker.
        int64_t i = 1;
        for (; i < avail; ++i) {
            const void* zero = std::memchr(p + i, 0, static_cast<size_t>(avail - i));
            if (zero == nullptr) {
                i = avail;
                break;
            }
            i = static_cast<const uint8_t*>(zero) - p;
            if (MarkerMatch(p + i, avail - i) >= 0)
                break;
        }
        Skip(i, 0);
    }

    const Sivvet_Frame* Whole(const uint8_t* p, int32_t type, int32_t length)
    {
        frame = Sivvet_Frame{};
        frame.length = length;
        frame.whole = 1;
        frame.type = type;
        frame.data = p;
        if (type == SIVVET_VIDEO) {
            if (p[3] == 0xFC) {
                videoCodec = p[4];
                frame.subtype = SIVVET_KEY_FRAME;
                // A rate byte of 0x99 gives 25, and a width byte of 240 gives 1920 pixels.
                frame.frameRate = p[5] & 0x1F;
                frame.width = p[6] * 8;
                frame.height = p[7] * 8;
                frame.packedTime = Le32(p + 8);
            } else {
                frame.subtype = SIVVET_OTHER_FRAME;
            }
            frame.codec = videoCodec;
        } else if (type == SIVVET_AUDIO) {
            frame.codec = p[4];
            frame.audioBits = 16;
            frame.audioRate = AudioRate(p[5]);
            frame.audioChannels = 1;
        }
        start += length;
        return &frame;
    }
};

extern "C" {

Sivvet_Handle Sivvet_CreateEx(int32_t mode, int32_t bufferSize)
{
    // No buffer is allocated here; Input enlarges it as blocks arrive, up to bufferSize.
    if (mode != 0 || bufferSize < kKeyHead || bufferSize > kBufferMax)
        return nullptr;
    return new (std::nothrow) Sivvet_Reader(bufferSize);
}

void Sivvet_Destroy(Sivvet_Handle reader)
{
    delete reader;
}

int Sivvet_InputData(Sivvet_Handle reader, const uint8_t* data, int32_t length)
{
    if (reader == nullptr || data == nullptr || length < 0)
        return 0;
    return reader->Input(data, length) ? 1 : 0;
}

const Sivvet_Frame* Sivvet_GetNextFrame(Sivvet_Handle reader)
{
    return reader != nullptr ? reader->Next() : nullptr;
}

}  // extern "C"
