#pragma once

#include <cstddef>
#include <cstdint>

#include <QString>

// The cipher of the remembered login password: Blowfish in electronic code book
// mode under the program's own installation key (LoginPasswordKey, not one of the
// library's keys), the clear text padded with 1 to 8 zero bytes to whole blocks,
// stored as upper-case hex text.

// The longest clear text whose cipher text blowfishDecryptHex still reads back.
constexpr std::size_t kMaxCipherClearLength = 95;

// Hex digits of the cipher text of a clear text of clearLength bytes.
constexpr std::size_t cipherHexDigits(std::size_t clearLength)
{
    return 2 * (clearLength / 8 * 8 + 8);
}

// Writes the cipher text and a zero into out, which holds
// cipherHexDigits(strlen(clearText)) + 1 bytes (256 serve every accepted text).
// false, with out untouched, for a null pointer, a clear text longer than
// kMaxCipherClearLength (it could never be read back) or a key that cannot be had.
bool blowfishEncryptHex(const char* clearText, char* out);

// Writes the clear text and a zero into out, which holds at least 97 bytes.
// false, with out untouched, for a text of more than 200 digits, not whole blocks,
// or with a character outside "0"-"9" and "A"-"F".
bool blowfishDecryptHex(const char* hexText, char* out);

// The clear text of a stored cipher text, the work area wiped; empty for an empty
// text or one blowfishDecryptHex refuses.
QString decipheredText(const QString& cipherText);

// An installation whose remembered password was enciphered under the library's
// user key gets the program's own key, and the password anew under it; once.
void migrateLoginPasswordKey(const QString& applicationFile);

// Two upper-case digits per byte, high nibble first; no terminator.
void bytesToHex(const uint8_t* bytes, std::size_t count, char* out);
// digits / 2 bytes into out; false on an odd count or any character outside
// "0"-"9" and "A"-"F". No digits is no bytes, and succeeds.
bool hexToBytes(const char* hex, std::size_t digits, uint8_t* out);
