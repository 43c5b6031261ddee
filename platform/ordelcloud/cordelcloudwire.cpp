/*
 * Packs a head and a list of byte fields into one length-prefixed frame and takes such frames back
 * off a receive buffer. Both directions apply the same limits, so TakeFrame accepts what
 * BuildFrame makes. Neither keeps state: the caller owns the buffer, appends bytes as they arrive
 * and calls TakeFrame again while it returns 0.
 */
#include "cordelcloudwire.h"

#include <QtEndian>

QByteArray COrdelCloudWire::BuildFrame(int32_t head, const QList<QByteArray>& fields)
{
    if (fields.size() > kMaxFields)
        return QByteArray();
    QByteArray payload(6, '\0');
    qToBigEndian<int32_t>(head, payload.data());
    qToBigEndian<uint16_t>(uint16_t(fields.size()), payload.data() + 4);
    for (const QByteArray& field : fields) {
        if (field.size() > 0xFFFF)
            return QByteArray();
        char length[2];
        qToBigEndian<uint16_t>(uint16_t(field.size()), length);
        payload.append(length, 2).append(field);
        if (payload.size() > kMaxPayload)
            return QByteArray();
    }
    QByteArray frame(4, '\0');
    qToBigEndian<uint32_t>(uint32_t(payload.size()), frame.data());
    return frame + payload;
}

int COrdelCloudWire::TakeFrame(QByteArray& buffer, int32_t* head, QList<QByteArray>* fields)
{
    if (buffer.size() < 4)
        return 0;
    const uint32_t length = qFromBigEndian<uint32_t>(buffer.constData());
    if (length < 6 || length > uint32_t(kMaxPayload))
        return -1;
    // The range check above comes first, so 4 + length cannot wrap around.
    if (buffer.size() < qsizetype(4 + length))
        return 0;
    const char* p = buffer.constData() + 4;
    const char* end = p + length;
    const int32_t h = qFromBigEndian<int32_t>(p);
    const uint16_t count = qFromBigEndian<uint16_t>(p + 4);
    if (count > kMaxFields)
        return -1;
    p += 6;
    QList<QByteArray> parsed;
    parsed.reserve(count);
    for (int i = 0; i < count; ++i) {
        if (end - p < 2)
            return -1;
        const uint16_t size = qFromBigEndian<uint16_t>(p);
        p += 2;
        if (end - p < size)
            return -1;
        parsed.append(QByteArray(p, size));
        p += size;
    }
    // Bytes left after the last field make the frame malformed. Up to here neither buffer nor the
    // outputs have been changed.
    if (p != end)
        return -1;
    buffer.remove(0, 4 + length);
    if (head)
        *head = h;
    if (fields)
        *fields = parsed;
    return 1;
}
