#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstring>

// Texts of the stores' fixed-width record fields. The local 8-bit encoding is UTF-8;
// a field holds the text's bytes, zero-terminated when it is shorter than the field.
namespace fieldtext {

// The bytes of a field up to its first zero, at most the field's width.
inline QByteArray FieldBytes(const char* field, std::size_t width)
{
    return QByteArray(field, qsizetype(strnlen(field, width)));
}

// Whether a field holds exactly text (zero-terminated), byte for byte.
inline bool FieldEquals(const char* field, std::size_t width, const char* text)
{
    const std::size_t n = strnlen(field, width);
    return strnlen(text, n + 1) == n && std::memcmp(field, text, n) == 0;
}

inline bool IsUtf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut short at the end is an error, not pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Drops a character cut short at the end, as a caller's copy into a full field
// leaves it.
inline QByteArray DropCutCharacter(QByteArray bytes)
{
    qsizetype i = bytes.size();
    int continuation = 0;
    while (i > 0 && continuation < 3 && (uchar(bytes[i - 1]) & 0xC0) == 0x80) {
        --i;
        ++continuation;
    }
    if (i == 0)
        return bytes;
    const uchar lead = uchar(bytes[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && length > continuation + 1)
        bytes.truncate(i - 1);
    return bytes;
}

// At most max bytes of a UTF-8 text, never part of a character.
inline QByteArray CutAtCharacter(const QByteArray& utf8, qsizetype max)
{
    if (utf8.size() <= max)
        return utf8;
    qsizetype n = max;
    while (n > 0 && (uchar(utf8[n]) & 0xC0) == 0x80)
        --n;
    return utf8.left(n);
}

// Fills the whole field: the bytes (at most width of them), then zeros.
inline void SetField(char* field, std::size_t width, const QByteArray& bytes)
{
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), std::min<std::size_t>(width, std::size_t(bytes.size())));
}

}  // namespace fieldtext
