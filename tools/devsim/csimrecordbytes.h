#pragma once

// Little-endian words and zero-padded texts of a simulated configuration record, for
// the record files that change a record after its defaults are made. Reads outside the
// record give 0 and writes outside it are dropped, as the device's own bounds are.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace SimRecordBytes {

inline void Put32(QByteArray& r, int offset, int32_t value)
{
    if (offset < 0 || offset + 4 > r.size())
        return;
    for (int i = 0; i < 4; ++i)
        r[offset + i] = char(uint32_t(value) >> (8 * i) & 0xFF);
}

inline int32_t Get32(const QByteArray& r, int offset)
{
    if (offset < 0 || offset + 4 > r.size())
        return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(r.at(offset + i));
    return int32_t(v);
}

// At most width-1 bytes, zeros to the field's end.
inline void PutText(QByteArray& r, int offset, int width, const QByteArray& text)
{
    if (offset < 0 || width <= 0 || offset + width > r.size())
        return;
    std::memset(r.data() + offset, 0, size_t(width));
    std::memcpy(r.data() + offset, text.constData(), size_t(std::min<qsizetype>(text.size(), width - 1)));
}

// Up to the field's first zero, as the record holds it.
inline QByteArray BytesAt(const QByteArray& r, int offset, int width)
{
    if (offset < 0)
        return QByteArray();
    const QByteArray field = r.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

inline QString TextAt(const QByteArray& r, int offset, int width)
{
    return QString::fromUtf8(BytesAt(r, offset, width));
}

// An address word, first octet in its lowest byte, as a.b.c.d.
inline QString Dotted(uint32_t word)
{
    return QStringLiteral("%1.%2.%3.%4").arg(word & 0xFF).arg(word >> 8 & 0xFF).arg(word >> 16 & 0xFF).arg(word >> 24);
}

}  // namespace SimRecordBytes
