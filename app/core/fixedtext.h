#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>

// Fixed text fields of the library's records: local 8-bit (UTF-8) text, always
// zero-terminated, cut at a character boundary when too long.
namespace fixedtext {

// At most maxBytes of text (and never more than the field holds), then zeros.
inline void Set(char* field, std::size_t fieldSize, const QByteArray& text, std::size_t maxBytes = ~std::size_t(0))
{
    if (fieldSize == 0)
        return;
    std::size_t n = std::min<std::size_t>({std::size_t(text.size()), maxBytes, fieldSize - 1});
    if (n < std::size_t(text.size())) {
        while (n > 0 && (uchar(text[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.constData(), n);
    std::memset(field + n, 0, fieldSize - n);
}

inline void Set(char* field, std::size_t fieldSize, const QString& text, std::size_t maxBytes = ~std::size_t(0))
{
    Set(field, fieldSize, text.toLocal8Bit(), maxBytes);
}

// The bytes of a field up to its first zero, or all of them.
inline QByteArray Bytes(const char* field, std::size_t fieldSize)
{
    return field ? QByteArray(field, qsizetype(strnlen(field, fieldSize))) : QByteArray();
}

inline QString Text(const char* field, std::size_t fieldSize)
{
    return QString::fromLocal8Bit(Bytes(field, fieldSize));
}

template <std::size_t N>
QString Text(const char (&field)[N])
{
    return Text(field, N);
}

}  // namespace fixedtext
