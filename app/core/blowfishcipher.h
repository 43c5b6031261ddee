#pragma once

#include <cstddef>
#include <cstdint>

#include "cblowfish.h"

// Blowfish over whole 8-byte blocks in one of three chaining modes. Every call
// starts the chain afresh from the initial chain block, so one object serves any
// number of independent buffers (and threads: it keeps no state between calls).
class BlowfishCipher
{
public:
    enum Mode { ElectronicCodeBook = 0, CipherBlockChaining = 1, CipherFeedback = 2 };

    // key: 1 to 56 bytes; chain: the initial chain block as two 32-bit halves.
    BlowfishCipher(const uint8_t* key, std::size_t keyLength, const uint32_t chain[2]);

    // in and out may be the same buffer. A length of 0 or not a multiple of 8, or
    // an unknown mode, leaves out unchanged.
    void encipher(const uint8_t* in, uint8_t* out, std::size_t length, int mode) const;
    void decipher(const uint8_t* in, uint8_t* out, std::size_t length, int mode) const;

private:
    CBlowfish m_cipher;
    uint32_t m_chain[2];
};
