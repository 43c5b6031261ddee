/*
 * Builds and parses the protocol's messages and the text fields that many of them carry.
 * ParseHeader checks a header without consuming anything, and Take uses it to cut one complete
 * message off a growing buffer. EncodeFields and DecodeFields turn a field map into lines and
 * back.
 */
#include "cwiremessage.h"

#include <QList>

#include <cstring>

namespace {

constexpr char kMagic[4] = {'T', 'D', 'W', '1'};

void PutLe16(char* p, uint16_t v)
{
    p[0] = static_cast<char>(v);
    p[1] = static_cast<char>(v >> 8);
}

void PutLe32(char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (8 * i));
}

uint16_t GetLe16(const char* p)
{
    // The shift binds tighter than the or: bytes 34 12 give 0x1234.
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

}  // namespace

QByteArray CWireMessage::Encode() const
{
    QByteArray out(kHeaderSize, '\0');
    char* p = out.data();
    memcpy(p, kMagic, 4);
    PutLe16(p + 4, type);
    PutLe16(p + 6, flags);
    PutLe32(p + 8, sequence);
    PutLe32(p + 12, static_cast<uint32_t>(status));
    // The length counts the payload alone, without the 20 header bytes.
    PutLe32(p + 16, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

// Done speaks for the header only; the caller must still see whether length bytes follow. The
// magic is compared once 20 bytes are there, so a short wrong start gives NeedMore.
CWireMessage::Parse CWireMessage::ParseHeader(const char* data, int size, CWireMessage& head,
                                              uint32_t& length)
{
    if (size < kHeaderSize)
        return Parse::NeedMore;
    if (memcmp(data, kMagic, 4) != 0)
        return Parse::Bad;
    length = CWireMessage::Le32(data + 16);
    // Checked before anyone sizes a buffer by it; it also keeps header plus length far from
    // overflowing.
    if (length > kMaxPayload)
        return Parse::Bad;
    head.type = GetLe16(data + 4);
    head.flags = GetLe16(data + 6);
    head.sequence = CWireMessage::Le32(data + 8);
    head.status = static_cast<int32_t>(CWireMessage::Le32(data + 12));
    return Parse::Done;
}

CWireMessage::Parse CWireMessage::Take(QByteArray& buffer, CWireMessage& out)
{
    uint32_t length = 0;
    const Parse head = ParseHeader(buffer.constData(), static_cast<int>(buffer.size()), out, length);
    if (head != Parse::Done)
        return head;
    // The buffer stays whole for a later try, though out already has the header's values.
    if (static_cast<qsizetype>(kHeaderSize + length) > buffer.size())
        return Parse::NeedMore;
    out.payload = buffer.mid(kHeaderSize, length);
    buffer.remove(0, kHeaderSize + length);
    return Parse::Done;
}

QByteArray CWireMessage::EncodeFields(const WireFields& fields)
{
    QByteArray text;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        QByteArray value = it.value();
        // A line break inside a value would start a new field: "a\nb" is sent as "a b".
        value.replace('\n', ' ');
        text += it.key() + '=' + value + '\n';
    }
    return text;
}

// Stops at the first bad line, leaving the fields read before it in out. A repeated key keeps its
// last value.
bool CWireMessage::DecodeFields(const QByteArray& text, WireFields& out)
{
    out.clear();
    const QList<QByteArray> lines = text.split('\n');
    int count = 0;
    for (const QByteArray& line : lines) {
        // Splitting after the final '\n' yields an empty piece, which is no error and is not
        // counted.
        if (line.isEmpty())
            continue;
        if (++count > kMaxFields || line.size() > kMaxFieldText)
            return false;
        const qsizetype eq = line.indexOf('=');
        // Refuses a missing '=' and an empty key alike. Only the first '=' divides, so "a=b=c"
        // gives "b=c" for a.
        if (eq <= 0)
            return false;
        out.insert(line.left(eq), line.mid(eq + 1));
    }
    return true;
}

int32_t CWireMessage::IntField(const WireFields& fields, const char* key, int32_t fallback)
{
    bool ok = false;
    const int32_t v = fields.value(key).toInt(&ok);
    // A missing field, or text such as "80x", gives the fallback.
    return ok ? v : fallback;
}

void CWireMessage::AppendLe32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(v >> (8 * i)));
}

uint32_t CWireMessage::Le32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return v;
}
