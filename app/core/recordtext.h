#pragma once

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstring>

// The char[N] text fields of the library's and the devices' records, as the window
// code reads and writes them: UTF-8, at most N - 1 bytes and a zero, the rest zeros;
// a text that does not fit is cut between characters, never inside one. Reads never
// pass the field, whether or not it holds a zero.
namespace recordtext {

// At most maxBytes of text (and never more than the field holds), then zeros.
inline void Set(char* field, std::size_t fieldSize, const QByteArray& utf8, std::size_t maxBytes = ~std::size_t(0))
{
    if (!field || fieldSize == 0)
        return;
    std::size_t n = std::min<std::size_t>({std::size_t(utf8.size()), maxBytes, fieldSize - 1});
    if (n < std::size_t(utf8.size())) {
        while (n > 0 && (uchar(utf8[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, utf8.constData(), n);
    std::memset(field + n, 0, fieldSize - n);
}

inline void Set(char* field, std::size_t fieldSize, const QString& text, std::size_t maxBytes = ~std::size_t(0))
{
    Set(field, fieldSize, text.toUtf8(), maxBytes);
}

template <std::size_t N>
void Set(char (&field)[N], const QString& text)
{
    Set(field, N, text.toUtf8());
}

template <std::size_t N>
void Set(char (&field)[N], const QByteArray& utf8)
{
    Set(field, N, utf8);
}

template <std::size_t N>
void Set(char (&field)[N], const char* utf8)
{
    Set(field, N, QByteArray(utf8));
}

// The bytes of a field up to its first zero, or all of them.
inline QByteArray Bytes(const char* field, std::size_t fieldSize)
{
    return field ? QByteArray(field, qsizetype(strnlen(field, fieldSize))) : QByteArray();
}

inline QString Text(const char* field, std::size_t fieldSize)
{
    return QString::fromUtf8(Bytes(field, fieldSize));
}

template <std::size_t N>
QString Text(const char (&field)[N])
{
    return Text(field, N);
}

// How many bytes the text takes in a field, without the zero.
inline int ByteCount(const QString& text)
{
    return int(text.toUtf8().size());
}

}  // namespace recordtext
