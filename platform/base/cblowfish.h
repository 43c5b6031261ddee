#pragma once

#include <cstddef>
#include <cstdint>

// The Blowfish block cipher: 64-bit blocks, 16 rounds, the standard key schedule.
// Blocks are read and written as two big-endian 32-bit halves, the byte order of
// the published test vectors. The key schedule lives in the object (about 4 KB),
// so build one on the stack where it is needed; it is wiped on destruction.
class CBlowfish
{
public:
    static constexpr std::size_t kBlockSize = 8;

    // Any key length from 1 to 72 bytes; bytes beyond 72 do not take part.
    CBlowfish(const std::uint8_t* key, std::size_t keyLength);
    ~CBlowfish();

    CBlowfish(const CBlowfish&) = delete;
    CBlowfish& operator=(const CBlowfish&) = delete;

    void EncipherBlock(std::uint32_t& left, std::uint32_t& right) const;
    void DecipherBlock(std::uint32_t& left, std::uint32_t& right) const;

    // Electronic codebook over whole blocks, in place; length must be a multiple
    // of kBlockSize (a trailing partial block is left as it is).
    void Encipher(std::uint8_t* data, std::size_t length) const;
    void Decipher(std::uint8_t* data, std::size_t length) const;

private:
    std::uint32_t Round(std::uint32_t x) const;

    std::uint32_t m_p[18];
    std::uint32_t m_s[4][256];
};
