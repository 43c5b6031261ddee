/*
 * Packs a list of recordings into a binary payload and unpacks it again: one leading count, then
 * for each record sixteen 32-bit words, a 16-bit name length and the name. The records follow each
 * other without padding, so Decode can find the next one only by walking through the lengths.
 */
#include "cwirerecord.h"

#include "cwiremessage.h"

namespace {

// 66 bytes: four single values, six words each for begin and end, and the name length.
constexpr int kFixedSize = 4 * 16 + 2;

}  // namespace

// The claimed count is written as given and not compared with the list. One record with a 10-byte
// name makes 4 + 66 + 10 = 80 bytes.
QByteArray CWireRecord::Encode(uint32_t claimed, const QList<CWireRecord>& records)
{
    QByteArray out;
    CWireMessage::AppendLe32(out, claimed);
    for (const CWireRecord& r : records) {
        CWireMessage::AppendLe32(out, static_cast<uint32_t>(r.channel));
        CWireMessage::AppendLe32(out, static_cast<uint32_t>(r.sizeKb));
        CWireMessage::AppendLe32(out, static_cast<uint32_t>(r.hint));
        CWireMessage::AppendLe32(out, static_cast<uint32_t>(r.streamType));
        for (int32_t v : r.begin)
            CWireMessage::AppendLe32(out, static_cast<uint32_t>(v));
        for (int32_t v : r.end)
            CWireMessage::AppendLe32(out, static_cast<uint32_t>(v));
        // Cut before its length is written, so that the two agree.
        const QByteArray name = r.name.left(kMaxName);
        out.append(static_cast<char>(name.size()));
        out.append(static_cast<char>(name.size() >> 8));
        out.append(name);
    }
    return out;
}

// The payload's end, not the claimed count, ends the loop. On false the list may hold the records
// decoded so far.
bool CWireRecord::Decode(const QByteArray& payload, uint32_t& claimed, QList<CWireRecord>& records)
{
    records.clear();
    if (payload.size() < 4)
        return false;
    const char* p = payload.constData();
    claimed = CWireMessage::Le32(p);
    qsizetype at = 4;
    while (at < payload.size()) {
        if (payload.size() - at < kFixedSize)
            return false;
        CWireRecord r;
        const char* q = p + at;
        r.channel = static_cast<int32_t>(CWireMessage::Le32(q));
        r.sizeKb = static_cast<int32_t>(CWireMessage::Le32(q + 4));
        r.hint = static_cast<int32_t>(CWireMessage::Le32(q + 8));
        r.streamType = static_cast<int32_t>(CWireMessage::Le32(q + 12));
        for (int i = 0; i < 6; ++i) {
            r.begin[i] = static_cast<int32_t>(CWireMessage::Le32(q + 16 + 4 * i));
            // begin takes bytes 16 to 39 and end 40 to 63, right before the name length at 64.
            r.end[i] = static_cast<int32_t>(CWireMessage::Le32(q + 40 + 4 * i));
        }
        const int nameSize = static_cast<uint8_t>(q[64]) | static_cast<uint8_t>(q[65]) << 8;
        at += kFixedSize;
        // The name is bounded by the bytes really left, so a length running past the payload is
        // refused.
        if (nameSize > kMaxName || payload.size() - at < nameSize)
            return false;
        r.name = payload.mid(at, nameSize);
        at += nameSize;
        records.append(r);
    }
    return true;
}
