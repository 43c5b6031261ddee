/*
 * Puts the private header a port expects in front of a bare video or audio frame and feeds both as
 * one block. InputElementary refuses empty frames, then WithPrivateHead builds header and payload
 * in the caller's scratch buffer, which goes to the port whole. PackTime supplies the time field
 * of key frame headers.
 */
#include "fennicelementary.h"

#include "cfennicport.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace fennic {

namespace {

void PutLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header's packed time: second, minute, hour, day, month and year - 2000 in 6, 6, 5,
// 5, 4 and 6 bits.
// The time is packed as the local date and time.
uint32_t PackTime(uint32_t time)
{
    if (time == 0)
        return 0;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
    const int year = t.date().year() - 2000;
    // Six bits hold 0 to 63, so only the years 2000 to 2063 fit; others are sent as unknown.
    if (year < 0 || year > 63)
        return 0;
    return static_cast<uint32_t>(t.time().second()) | static_cast<uint32_t>(t.time().minute()) << 6
        | static_cast<uint32_t>(t.time().hour()) << 12 | static_cast<uint32_t>(t.date().day()) << 17
        | static_cast<uint32_t>(t.date().month()) << 22 | static_cast<uint32_t>(year) << 26;
}

}  // namespace

const std::vector<uint8_t>& WithPrivateHead(const SElementaryFrame& frame, std::vector<uint8_t>& scratch)
{
    const int head = frame.audio ? 8 : frame.key ? 16 : 8;
    // The resize may move or overwrite the buffer before the payload is copied, so frame.data must
    // not point into scratch.
    scratch.resize(static_cast<size_t>(head + std::max(0, frame.length)));
    uint8_t* p = scratch.data();
    const auto length = static_cast<uint32_t>(std::max(0, frame.length));
    if (frame.audio) {
        // Low byte first, this becomes 00 00 01 FA, the prefix RecordFileKind looks for.
        PutLe32(p, 0xFA010000u);
        p[4] = 0x0E;  // A-law
        p[5] = 0x02;  // 8000 samples a second
        p[6] = static_cast<uint8_t>(length);
        p[7] = static_cast<uint8_t>(length >> 8);
    } else if (frame.key) {
        PutLe32(p, 0xFC010000u);
        p[4] = static_cast<uint8_t>(frame.codec == 5 ? 5 : 2);
        p[5] = static_cast<uint8_t>(std::clamp(frame.fps, 1, 31));
        p[6] = static_cast<uint8_t>(std::clamp(frame.width / 8, 0, 255));
        // Counted in units of 8 pixels: 1920 gives 240, while 2560 would give 320 and is held at
        // 255.
        p[7] = static_cast<uint8_t>(std::clamp(frame.height / 8, 0, 255));
        PutLe32(p + 8, PackTime(frame.time));
        PutLe32(p + 12, length);
    } else {
        PutLe32(p, 0xFD010000u);
        PutLe32(p + 4, length);
    }
    if (length > 0)
        std::memcpy(p + head, frame.data, length);
    return scratch;
}

bool InputElementary(CFennicPort& port, const SElementaryFrame& frame, std::vector<uint8_t>& scratch)
{
    if (frame.data == nullptr || frame.length <= 0)
        return false;
    const std::vector<uint8_t>& bytes = WithPrivateHead(frame, scratch);
    return port.InputData(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace fennic
