/*
 * Runs a buffer through the block cipher eight bytes at a time, treating each half as a big-endian
 * 32-bit word. Both directions start from a local copy of the initial chain block, and in the two
 * chained modes the previous cipher block then becomes the chain. A length that is not a multiple
 * of eight does nothing, so padding is left to the caller.
 */
#include "blowfishcipher.h"

namespace {

// Built byte by byte, so neither the machine's byte order nor the buffer's alignment matters: 01
// 02 03 04 gives 0x01020304.
uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void WriteWord(uint8_t* p, uint32_t w)
{
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

bool Usable(std::size_t length, int mode)
{
    return length != 0 && length % CBlowfish::kBlockSize == 0 && mode >= 0 && mode <= 2;
}

}  // namespace

BlowfishCipher::BlowfishCipher(const uint8_t* key, std::size_t keyLength, const uint32_t chain[2])
    : m_cipher(key, keyLength)
    , m_chain{chain[0], chain[1]}
{
}

void BlowfishCipher::encipher(const uint8_t* in, uint8_t* out, std::size_t length, int mode) const
{
    if (!in || !out || !Usable(length, mode))
        return;
    uint32_t chainL = m_chain[0];
    uint32_t chainR = m_chain[1];
    for (std::size_t i = 0; i < length; i += 8) {
        uint32_t l = ReadWord(in + i);
        uint32_t r = ReadWord(in + i + 4);
        switch (mode) {
        case ElectronicCodeBook:
            m_cipher.EncipherBlock(l, r);
            break;
        case CipherBlockChaining:
            l ^= chainL;
            r ^= chainR;
            m_cipher.EncipherBlock(l, r);
            chainL = l;
            chainR = r;
            break;
        case CipherFeedback:
            // The chain is enciphered here, not the data; the XOR result is both the output and
            // the next chain.
            m_cipher.EncipherBlock(chainL, chainR);
            l ^= chainL;
            r ^= chainR;
            chainL = l;
            chainR = r;
            break;
        }
        WriteWord(out + i, l);
        WriteWord(out + i + 4, r);
    }
}

void BlowfishCipher::decipher(const uint8_t* in, uint8_t* out, std::size_t length, int mode) const
{
    if (!in || !out || !Usable(length, mode))
        return;
    uint32_t chainL = m_chain[0];
    uint32_t chainR = m_chain[1];
    for (std::size_t i = 0; i < length; i += 8) {
        // Kept apart because l and r change below and, when in and out are one buffer, the write
        // destroys the cipher text the next block chains on.
        const uint32_t cl = ReadWord(in + i);
        const uint32_t cr = ReadWord(in + i + 4);
        uint32_t l = cl;
        uint32_t r = cr;
        switch (mode) {
        case ElectronicCodeBook:
            m_cipher.DecipherBlock(l, r);
            break;
        case CipherBlockChaining:
            m_cipher.DecipherBlock(l, r);
            l ^= chainL;
            r ^= chainR;
            chainL = cl;
            chainR = cr;
            break;
        case CipherFeedback:
            // Deciphering enciphers the chain too: XOR with the same words undoes itself.
            m_cipher.EncipherBlock(chainL, chainR);
            l ^= chainL;
            r ^= chainR;
            chainL = cl;
            chainR = cr;
            break;
        }
        WriteWord(out + i, l);
        WriteWord(out + i + 4, r);
    }
}
