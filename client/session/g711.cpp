#include "g711.h"

#include <array>

namespace {

// A-law code of the positive sample index * 16 (with the even-bit inversion).
// At that step the encoder's resolution matches the finest A-law segments, so one
// entry per 16 sample values loses nothing.
constexpr uint8_t ALawCode(int index)
{
    int segment = 0;
    int mantissa = index;
    if (index >= 16) {
        int top = 4;  // position of the highest set bit
        while ((index >> (top + 1)) != 0)
            ++top;
        segment = top - 3;
        mantissa = (index >> (segment - 1)) & 0x0F;
    }
    return static_cast<uint8_t>(((segment << 4) | mantissa) ^ 0xD5);
}

constexpr std::array<uint8_t, 2048> MakeALawTable()
{
    std::array<uint8_t, 2048> table{};
    for (int i = 0; i < 2048; ++i)
        table[i] = ALawCode(i);
    return table;
}

// Built at compile time: no first-use race between capture threads.
constexpr std::array<uint8_t, 2048> kALawTable = MakeALawTable();

static_assert(kALawTable[0] == 0xD5 && kALawTable[2047] == 0xAA);

}  // namespace

int EncodeALaw(const uint8_t* samples, uint8_t* output, int lengthBytes, int* outCount)
{
    const int count = lengthBytes > 0 ? lengthBytes / 2 : 0;
    if (count > 0 && (samples == nullptr || output == nullptr)) {
        if (outCount)
            *outCount = 0;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        const int s = static_cast<int16_t>(samples[2 * i] | (samples[2 * i + 1] << 8));
        // -32768 has no positive twin in 16 bits; it shares the top step with 32767.
        int m = s < 0 ? -s : s;
        if (m > 32767)
            m = 32767;
        output[i] = kALawTable[m >> 4] & (s < 0 ? 0x7F : 0xFF);
    }
    if (outCount)
        *outCount = count;
    return 1;
}
