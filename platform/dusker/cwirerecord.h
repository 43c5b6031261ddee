#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// One recording of a search answer on the wire, and the answer's binary form:
// u32 count the device claims, then the records (see Encode), all little-endian.
// The claimed count may differ from the records that follow: a device may lie.
struct CWireRecord {
    static constexpr int kMaxName = 255;

    int32_t channel = 0;
    int32_t sizeKb = 0;
    int32_t hint = 0;
    int32_t streamType = 0;
    int32_t begin[6] = {};  // year, month, day, hour, minute, second (device local time)
    int32_t end[6] = {};
    QByteArray name;  // at most kMaxName bytes, not terminated

    static QByteArray Encode(uint32_t claimed, const QList<CWireRecord>& records);
    // False for an answer cut short or a name longer than kMaxName.
    static bool Decode(const QByteArray& payload, uint32_t& claimed, QList<CWireRecord>& records);
};
