#pragma once

#include <cstddef>

// The password ciphers of the device and user stores: Blowfish under an
// installation key (cpasswordkeys.h), each 8-byte block on its own, the clear text
// zero-padded to the next whole block (always at least one zero byte), the result
// as upper-case hexadecimal text. No state of their own: any thread may call them.
//
// Every function refuses a null pointer, and fails without writing when its key
// cannot be had (see cpasswordkeys.h).

// Digits of the cipher text of a clear text of clearLength bytes.
constexpr std::size_t CipherTextDigits(std::size_t clearLength)
{
    return 16 * (clearLength / 8 + 1);
}

// Writes the cipher text and a terminating zero; out must hold
// CipherTextDigits(strlen(clearText)) + 1 bytes.
bool EncipherDevicePassword(const char* clearText, char* out);

// Writes the clear text and its terminating zero into out. Refuses, leaving out as
// it was, a text that is not whole blocks of upper-case hex digits or whose clear
// text and zero would not fit in outSize bytes.
bool DecipherDevicePassword(const char* cipherText, char* out, std::size_t outSize);

// The longest stored user password text; longer ones are refused both ways.
constexpr std::size_t kMaxUserCipherDigits = 200;

// As EncipherDevicePassword. Callers hand a zero-filled 256-byte buffer; refused
// when the text would have more than kMaxUserCipherDigits digits.
bool EncipherUserPassword(const char* clearText, char* out);

// As DecipherDevicePassword; out is normally the 64-byte password field of a
// user record, so a clear text of 64 bytes or more is refused.
bool DecipherUserPassword(const char* cipherText, char* out, std::size_t outSize);

// Digest bytes 4 to 11 of the MD5 of text, as 16 lower-case hex digits and a
// terminating zero. A null text counts as empty.
void Md5Hex(char* out17, const char* text);
