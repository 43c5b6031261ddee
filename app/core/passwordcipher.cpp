/*
 * Turns short texts into upper-case hex cipher text and back, working in place in a zeroed buffer
 * that is wiped after use. EncryptHex and DecryptHex work for whichever key they are given. The
 * public pair binds them to LoginPasswordKey, while migrateLoginPasswordKey reads with
 * UserPasswordKey and writes with the program's own key.
 */
#include "passwordcipher.h"

#include <cstring>

#include <strings.h>

#include <QByteArray>
#include <QString>

#include "blowfishcipher.h"
#include "cinisettings.h"
#include "cpasswordkeys.h"

namespace {

constexpr std::size_t kMaxCipherDigits = 200;
constexpr std::size_t kDecodeArea = kMaxCipherDigits / 2;
constexpr uint32_t kZeroChain[2] = {0, 0};

// Lower-case digits give -1 too, so only the spelling bytesToHex writes is read back.
int UpperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

void bytesToHex(const uint8_t* bytes, std::size_t count, char* out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
}

bool hexToBytes(const char* hex, std::size_t digits, uint8_t* out)
{
    if (digits % 2 != 0)
        return false;
    // All digits are checked before the first byte is written, so a refused text leaves out as it
    // was.
    for (std::size_t i = 0; i < digits; ++i) {
        if (UpperHexValue(hex[i]) < 0)
            return false;
    }
    for (std::size_t i = 0; i < digits / 2; ++i)
        out[i] = uint8_t(UpperHexValue(hex[2 * i]) << 4 | UpperHexValue(hex[2 * i + 1]));
    return true;
}

namespace {

bool EncryptHex(const QByteArray& key, const char* clearText, char* out)
{
    if (!clearText || !out)
        return false;
    const std::size_t n = std::strlen(clearText);
    // 95 bytes fill 96 with their zero, 192 digits; 96 bytes would need 104, and their 208 digits
    // exceed what DecryptHex takes.
    if (n > kMaxCipherClearLength)
        return false;
    if (key.isEmpty())
        return false;

    // Always at least one zero of padding: 5 bytes become 8, and 8 bytes become 16. DecryptHex
    // finds the end of the text by that zero.
    const std::size_t length = cipherHexDigits(n) / 2;
    uint8_t area[kDecodeArea] = {};
    std::memcpy(area, clearText, n);
    const BlowfishCipher cipher(reinterpret_cast<const uint8_t*>(key.constData()), std::size_t(key.size()),
                                kZeroChain);
    cipher.encipher(area, area, length, BlowfishCipher::ElectronicCodeBook);
    bytesToHex(area, length, out);
    out[2 * length] = '\0';
    // Unlike a plain memset of a dying buffer, this wipe may not be optimised away.
    explicit_bzero(area, sizeof area);
    return true;
}

// Takes the key as a function so that it is fetched only when there are blocks to decipher; an
// empty text gives an empty clear text without any key.
bool DecryptHex(QByteArray (*keyOf)(), const char* hexText, char* out)
{
    if (!hexText || !out)
        return false;
    const std::size_t digits = std::strlen(hexText);
    uint8_t area[kDecodeArea] = {};
    if (digits > kMaxCipherDigits || !hexToBytes(hexText, digits, area))
        return false;
    const std::size_t length = digits / 2;
    if (length % 8 != 0)
        return false;
    if (length > 0) {
        const QByteArray key = keyOf();
        if (key.isEmpty())
            return false;
        const BlowfishCipher cipher(reinterpret_cast<const uint8_t*>(key.constData()),
                                    std::size_t(key.size()), kZeroChain);
        cipher.decipher(area, area, length, BlowfishCipher::ElectronicCodeBook);
    }
    // Without a zero in the blocks the text runs to length, at most 96 bytes, which with the
    // terminator makes the 97 that out must hold.
    std::size_t clear = 0;
    while (clear < length && area[clear] != 0)
        ++clear;
    std::memcpy(out, area, clear);
    out[clear] = '\0';
    explicit_bzero(area, sizeof area);
    return true;
}

}  // namespace

bool blowfishEncryptHex(const char* clearText, char* out)
{
    return EncryptHex(LoginPasswordKey(), clearText, out);
}

bool blowfishDecryptHex(const char* hexText, char* out)
{
    return DecryptHex(&LoginPasswordKey, hexText, out);
}

QString decipheredText(const QString& cipherText)
{
    if (cipherText.isEmpty())
        return QString();
    const QByteArray hex = cipherText.toLatin1();
    char clear[256] = {};
    QString text;
    if (blowfishDecryptHex(hex.constData(), clear))
        text = QString::fromUtf8(clear, qsizetype(qstrnlen(clear, sizeof clear)));
    explicit_bzero(clear, sizeof clear);
    return text;
}

void migrateLoginPasswordKey(const QString& applicationFile)
{
    QString stored;
    {
        // The block ends the reading settings object before another one writes the same file
        // below.
        const CIniSettings s(applicationFile);
        // Before the program had a key of its own, the library's user key enciphered
        // the remembered password; without that key there is nothing to read back.
        if (s.Contains(QStringLiteral("Install/LoginPasswordKey"))
            || !s.Contains(QStringLiteral("Install/UserPasswordKey")))
            return;
        stored = s.Value(QStringLiteral("Login/password")).toString();
    }
    const QByteArray old = stored.toLatin1();
    if (old.isEmpty())
        return;  // nothing remembered: the key comes with the first password
    char clear[256] = {};
    char cipher[256] = {};
    const bool readable = DecryptHex(&UserPasswordKey, old.constData(), clear);
    // Makes the own key, so that this runs once.
    const QByteArray key = LoginPasswordKey();
    // A text the old key could not read stays in the file unchanged.
    if (readable && !key.isEmpty() && EncryptHex(key, clear, cipher)) {
        CIniSettings s(applicationFile);
        s.SetValue(QStringLiteral("Login/password"), QString::fromLatin1(cipher));
        s.Sync();
    }
    explicit_bzero(clear, sizeof clear);
    explicit_bzero(cipher, sizeof cipher);
}
