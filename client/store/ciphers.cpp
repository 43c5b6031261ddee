/*
 * Turns clear passwords into hex cipher text and back through two shared helpers, to which the
 * exported functions pass their key function and digit limit. Both helpers check the text first,
 * fetch the key next and work in a buffer that is wiped before its release. Md5Hex stands apart
 * and needs no key.
 */
#include "ciphers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <strings.h>

#include <QByteArray>
#include <QCryptographicHash>

#include "cblowfish.h"
#include "cpasswordkeys.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kNoDigitLimit = SIZE_MAX;

// Clear passwords pass through these buffers; they are wiped, not just freed.
void Wipe(std::vector<std::uint8_t>& bytes)
{
    // Unlike a memset just before a release, this call may not be optimised away.
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
}

// Lower-case digits give -1 as well, which makes Decipher refuse them.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool Encipher(QByteArray (*keyOf)(), const char* clearText, char* out, std::size_t maxDigits)
{
    if (!clearText || !out)
        return false;
    const std::size_t n = std::strlen(clearText);
    // 5 bytes give 16 digits; 8 bytes give 32, since a whole block of zeros follows them.
    const std::size_t digits = CipherTextDigits(n);
    if (digits > maxDigits)
        return false;
    const QByteArray key = keyOf();
    if (key.isEmpty())
        return false;

    // The vector's initial zeros are the padding, so the text is copied without its terminator.
    std::vector<std::uint8_t> area(digits / 2, 0);
    std::memcpy(area.data(), clearText, n);
    const CBlowfish cipher(reinterpret_cast<const std::uint8_t*>(key.constData()), std::size_t(key.size()));
    cipher.Encipher(area.data(), area.size());

    char* p = out;
    for (std::uint8_t b : area) {
        *p++ = kHexDigits[b >> 4];
        *p++ = kHexDigits[b & 0x0F];
    }
    *p = '\0';
    Wipe(area);
    return true;
}

bool Decipher(QByteArray (*keyOf)(), const char* cipherText, char* out, std::size_t outSize,
              std::size_t maxDigits)
{
    if (!cipherText || !out)
        return false;
    const std::size_t digits = std::strlen(cipherText);
    // 16 digits make one 8-byte block; an empty text passes and deciphers to an empty password.
    if (digits % 16 != 0 || digits > maxDigits)
        return false;
    for (std::size_t i = 0; i < digits; ++i) {
        if (HexValue(cipherText[i]) < 0)
            return false;
    }

    // Only a sound text may fetch the key: a bad one must not create it.
    const QByteArray key = keyOf();
    if (key.isEmpty())
        return false;

    std::vector<std::uint8_t> area(digits / 2, 0);
    // The digits were checked above, so no -1 gets in here; "4" and "1" give 0x41.
    for (std::size_t i = 0; i < area.size(); ++i)
        area[i] = std::uint8_t(HexValue(cipherText[2 * i]) << 4 | HexValue(cipherText[2 * i + 1]));
    const CBlowfish cipher(reinterpret_cast<const std::uint8_t*>(key.constData()), std::size_t(key.size()));
    cipher.Decipher(area.data(), area.size());

    std::size_t clearLength = 0;
    // The first zero byte starts the padding; the size bound covers a result that holds none.
    while (clearLength < area.size() && area[clearLength] != 0)
        ++clearLength;
    // Room for the terminator is counted: 63 bytes fit in 64, 64 do not.
    const bool fits = clearLength < outSize;
    if (fits) {
        std::copy_n(area.begin(), clearLength, out);
        out[clearLength] = '\0';
    }
    // Reached whether or not the text fits, so no clear text stays behind on a refusal.
    Wipe(area);
    return fits;
}

}  // namespace

bool EncipherDevicePassword(const char* clearText, char* out)
{
    return Encipher(&DevicePasswordKey, clearText, out, kNoDigitLimit);
}

bool DecipherDevicePassword(const char* cipherText, char* out, std::size_t outSize)
{
    return Decipher(&DevicePasswordKey, cipherText, out, outSize, kNoDigitLimit);
}

bool EncipherUserPassword(const char* clearText, char* out)
{
    // Whole blocks end at 192 digits under the limit of 200, so 95 bytes pass and 96 (208 digits)
    // are refused.
    return Encipher(&UserPasswordKey, clearText, out, kMaxUserCipherDigits);
}

bool DecipherUserPassword(const char* cipherText, char* out, std::size_t outSize)
{
    return Decipher(&UserPasswordKey, cipherText, out, outSize, kMaxUserCipherDigits);
}

void Md5Hex(char* out17, const char* text)
{
    if (!out17)
        return;
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(text ? text : ""), QCryptographicHash::Md5);
    const QByteArray middle = digest.mid(4, 8).toHex();
    std::memcpy(out17, middle.constData(), 16);
    out17[16] = '\0';
}
