/*
 * Converts the fixed heads of binary messages to and from bytes, field by field, so that neither
 * struct padding nor the host's byte order reaches the wire. Each Put has a Take that reads the
 * same offsets and leaves its output untouched when the length is wrong.
 */
#include "cwirebinary.h"

namespace WireBinary {

namespace {
constexpr int kMaxUpgradeName = 255;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void PutLe32(QByteArray& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(value >> (8 * i)));
}

uint32_t GetLe32(const char* p)
{
    uint32_t v = 0;
    // The step through uint8_t prevents sign extension; a char of 0x80 would otherwise set all the
    // higher bits as well.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}

QByteArray PutConfigHead(const SConfigHead& head)
{
    QByteArray out;
    PutLe32(out, head.command);
    PutLe32(out, static_cast<uint32_t>(head.channel));
    PutLe32(out, head.size);
    return out;
}

// Longer payloads pass, because a record may follow the head.
bool TakeConfigHead(const QByteArray& payload, SConfigHead& head)
{
    if (payload.size() < kConfigHeadSize)
        return false;
    const char* p = payload.constData();
    head.command = GetLe32(p);
    // Negative values survive the trip: -1 travels as FF FF FF FF.
    head.channel = static_cast<int32_t>(GetLe32(p + 4));
    head.size = GetLe32(p + 8);
    return true;
}

QByteArray PutUpgradeStart(const SUpgradeStart& start)
{
    QByteArray out;
    PutLe32(out, static_cast<uint32_t>(start.kind));
    PutLe32(out, static_cast<uint32_t>(start.type));
    PutLe32(out, start.total);
    // The name has no length field; it runs to the payload's end and so must stay last.
    out.append(start.name.left(kMaxUpgradeName));
    return out;
}

bool TakeUpgradeStart(const QByteArray& payload, SUpgradeStart& start)
{
    // Accepts 12 to 267 bytes, the lower bound being an empty name.
    if (payload.size() < 12 || payload.size() > 12 + kMaxUpgradeName)
        return false;
    const char* p = payload.constData();
    start.kind = static_cast<int32_t>(GetLe32(p));
    start.type = static_cast<int32_t>(GetLe32(p + 4));
    start.total = GetLe32(p + 8);
    start.name = payload.mid(12);
    return true;
}

QByteArray PutUpgradeReport(const SUpgradeReport& report)
{
    QByteArray out;
    PutLe32(out, static_cast<uint32_t>(report.state));
    PutLe32(out, static_cast<uint32_t>(report.total));
    PutLe32(out, static_cast<uint32_t>(report.sent));
    return out;
}

bool TakeUpgradeReport(const QByteArray& payload, SUpgradeReport& report)
{
    // Nothing may follow a report, so the size must match exactly.
    if (payload.size() != kUpgradeReportSize)
        return false;
    const char* p = payload.constData();
    report.state = static_cast<int32_t>(GetLe32(p));
    report.total = static_cast<int32_t>(GetLe32(p + 4));
    report.sent = static_cast<int32_t>(GetLe32(p + 8));
    return true;
}

}  // namespace WireBinary
