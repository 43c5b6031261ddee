/*
 * Helpers for paths, names and semaphores that keep no state between calls. MakePath and
 * IsPlainFileName both count slash and backslash as separators. Utf8ToAnsi decodes one character
 * at a time and writes it back through EncodeLocal into a bounded buffer.
 */
#include "pathhelpers.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <sys/stat.h>
#include <sys/types.h>

#include <QSemaphore>

namespace {

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool Exists(const char* path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

// A 16-bit character value in the local 8-bit encoding, which is UTF-8 on this
// platform; returns the number of bytes written to out (at most 3).
std::size_t EncodeLocal(std::uint32_t value, char* out)
{
    if (value < 0x80) {
        out[0] = char(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = char(0xC0 | (value >> 6));
        out[1] = char(0x80 | (value & 0x3F));
        return 2;
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        // Half a surrogate pair has no encoding of its own: the usual default character.
        out[0] = '?';
        return 1;
    }
    out[0] = char(0xE0 | (value >> 12));
    out[1] = char(0x80 | ((value >> 6) & 0x3F));
    out[2] = char(0x80 | (value & 0x3F));
    return 3;
}

}  // namespace

bool MakePath(const char* path)
{
    if (!path || !*path)
        return false;
    const std::size_t length = std::strlen(path);
    if (length > kMaxMakePathLength)
        return false;

    // Two bytes beyond the limit hold the added separator and the terminating zero.
    char work[kMaxMakePathLength + 2] = {};
    std::memcpy(work, path, length);
    if (!IsSeparator(work[length - 1]))
        work[length] = '/';

    // Each separator briefly becomes a zero, so work names one level at a time; the added last
    // separator gets the final folder made too. "/a\b" makes "/a", then "/a/b".
    for (char* p = work; *p; ++p) {
        if (!IsSeparator(*p))
            continue;
        if (p == work) {
            // The root needs no making.
            *p = '/';
            continue;
        }
        *p = '\0';
        if (!Exists(work) && ::mkdir(work, 0777) != 0) {
            // Another thread may have made it meanwhile.
            if (errno != EEXIST || !Exists(work))
                return false;
        }
        *p = '/';
    }
    return true;
}

QString TextBeforeColon(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon);
}

bool DrainSemaphore(QSemaphore& semaphore)
{
    const int permits = semaphore.available();
    // Takes the counted permits in one go. If another thread takes some first, this waits up to
    // 100 ms and then returns false; permits released after the count stay.
    return permits <= 0 || semaphore.tryAcquire(permits, 100);
}

bool Utf8ToAnsi(const char* utf8, char* out, std::size_t outSize)
{
    if (!out || outSize == 0)
        return !utf8 || !*utf8;
    std::size_t written = 0;
    bool whole = true;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");

    while (*p) {
        const unsigned char lead = *p++;
        int following;
        std::uint32_t value;
        if (lead < 0x80) {
            following = 0;
            value = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            following = 1;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            following = 2;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            following = 3;
            value = lead & 0x07;
        } else if (lead >= 0xF8 && lead <= 0xFB) {
            following = 4;
            value = lead & 0x03;
        } else if (lead >= 0xFC && lead <= 0xFD) {
            following = 5;
            value = lead & 0x01;
        } else {
            // A continuation byte without a lead, or FE or FF, is skipped and does not make the
            // result false.
            continue;
        }

        bool cut = false;
        for (int i = 0; i < following; ++i) {
            if (!*p) {
                cut = true;
                break;
            }
            // Each following byte adds six bits: E2 82 AC gives 0x02, then 0x82, then 0x20AC.
            value = (value << 6) | (*p++ & 0x3F);
        }
        if (cut)
            break;
        // EncodeLocal handles 16-bit values, which need at most the three bytes reserved below.
        value &= 0xFFFF;
        // A zero byte would end the text early.
        if (value == 0)
            continue;

        char bytes[3];
        const std::size_t count = EncodeLocal(value, bytes);
        // One byte is kept for the zero, and a character goes in whole or not at all. With outSize
        // 4, one three-byte character fits and a second ends the loop with false.
        if (written + count > outSize - 1) {
            whole = false;
            break;
        }
        std::memcpy(out + written, bytes, count);
        written += count;
    }
    out[written] = '\0';
    return whole;
}

bool IsPlainFileName(const QByteArray& name)
{
    // Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
    if (name.isEmpty() || name == "." || name.contains("..") || name.contains('/') || name.contains('\\'))
        return false;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, and UTF-8 names
    // would be refused as control characters.
    for (char c : name)
        if (uint8_t(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}
