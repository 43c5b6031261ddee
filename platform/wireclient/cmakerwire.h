#pragma once

// The other makers' devices on the simulator's wire format. Each maker has a range of
// message types of its own (its base plus an operation), so a library that reaches
// another maker's device gets no answer it understands. Requests carry text fields;
// answers and device messages carry the maker's binary records, little-endian.

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace makerwire {

enum Maker : uint16_t { kDahua = 0x300, kHik = 0x400, kOnvif = 0x500 };

enum Op : uint16_t {
    Login = 1,
    Logout = 2,
    RealPlay = 3,
    StopPlay = 4,
    KeyFrame = 5,
    Ptz = 6,
    SetTime = 7,
    Reboot = 8,
    Listen = 9,
    QueryRecords = 10,
    PlayBack = 11,
    PausePlayBack = 12,
    SeekPlayBack = 13,
    StopPlayBack = 14,
    Download = 15,
    StopDownload = 16,
    Info = 17,
    System = 18,
    Search = 0x40,        // UDP probe; every device of the maker answers with its record
    Frame = 0x80,         // device -> library: stream id u32, data kind u32, [frame info], data
    Progress = 0x81,      // device -> library: id u32, total i32, done i32 (-1: the end)
    DownloadData = 0x82,  // device -> library: id u32, file bytes
    OpMask = 0xff
};

constexpr uint16_t Type(Maker maker, Op op)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(maker) + static_cast<uint16_t>(op));
}

// The maker of a message type, 0 for none.
constexpr uint16_t MakerOf(uint16_t type)
{
    const uint16_t base = type & 0x7f00;
    return base == kDahua || base == kHik || base == kOnvif ? base : 0;
}

constexpr Op OpOf(uint16_t type)
{
    return static_cast<Op>(type & OpMask);
}

// Vendor codes of the device record: 1 ONVIF, 2 Hikvision, 3 Dahua.
constexpr uint16_t MakerOfVendor(int vendor)
{
    return vendor == 1 ? kOnvif : vendor == 2 ? kHik : vendor == 3 ? kDahua : 0;
}

inline void PutLe32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(v >> (8 * i)));
}

// 0 when fewer than four bytes remain at offset.
inline uint32_t GetLe32(const QByteArray& in, qsizetype offset)
{
    if (offset < 0 || offset + 4 > in.size())
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(in[offset + i])) << (8 * i);
    return v;
}

// A record as bytes (the records are packed plain structs).
template <typename T>
QByteArray Bytes(const T& record)
{
    return QByteArray(reinterpret_cast<const char*>(&record), static_cast<qsizetype>(sizeof record));
}

// Copies what the bytes hold into record, zero-filling what they lack.
template <typename T>
void FromBytes(const QByteArray& in, qsizetype offset, T& record)
{
    std::memset(&record, 0, sizeof record);
    if (offset < 0 || offset >= in.size())
        return;
    const size_t n = std::min(sizeof record, static_cast<size_t>(in.size() - offset));
    std::memcpy(&record, in.constData() + offset, n);
}

}  // namespace makerwire
