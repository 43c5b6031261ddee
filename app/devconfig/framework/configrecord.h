#pragma once

// The configuration pages' records: a fixed-size byte record seen through named
// offsets. Reads outside the record give 0 and writes outside it are dropped, so a
// count read from the device can never carry a page past its record.
#include <QByteArray>
#include <QString>

#include <memory>

#include <cstdint>
#include <cstring>

#include "configtypes.h"

class QComboBox;

namespace configrecord {

// The record size of a configuration type, from the library's one table.
template <int32_t Type>
inline constexpr int32_t kSize = ConfigType::recordSize(Type);

// A field of Width bytes at Offset lies inside a record of the type.
template <int32_t Type, int32_t Offset, int32_t Width>
inline constexpr bool kFits = Offset >= 0 && Width > 0 && Offset + Width <= kSize<Type>;

class RecordView
{
public:
    RecordView(char* data, int32_t size) : m_data(data), m_size(data ? size : 0) {}

    int32_t size() const { return m_size; }
    char* data() const { return m_data; }
    bool contains(int64_t offset, int64_t width) const
    {
        return offset >= 0 && width >= 0 && offset + width <= m_size;
    }

    uint8_t u8(int64_t offset) const { return contains(offset, 1) ? uint8_t(m_data[offset]) : 0; }
    void setU8(int64_t offset, int value)
    {
        if (contains(offset, 1))
            m_data[offset] = char(uint8_t(value));
    }
    int32_t i32(int64_t offset) const
    {
        if (!contains(offset, 4))
            return 0;
        const auto* p = reinterpret_cast<const uint8_t*>(m_data + offset);
        return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
    void setI32(int64_t offset, int32_t value)
    {
        if (!contains(offset, 4))
            return;
        const auto v = uint32_t(value);
        auto* p = reinterpret_cast<uint8_t*>(m_data + offset);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    uint32_t u32(int64_t offset) const { return uint32_t(i32(offset)); }
    void setU32(int64_t offset, uint32_t value) { setI32(offset, int32_t(value)); }

    // A text field of width bytes: UTF-8, read up to its first zero, written as at
    // most width-1 bytes cut at a character boundary, then zeros.
    QString text(int64_t offset, int32_t width) const;
    void setText(int64_t offset, int32_t width, const QString& text);

private:
    char* m_data;
    int32_t m_size;
};

// A count read from a record, kept inside its table: negative counts are none.
inline int clampCount(int32_t value, int max)
{
    return value < 0 ? 0 : value > max ? max : int(value);
}

// Selects an index of a combo box, or nothing when the index is outside its list.
void selectIndex(QComboBox* box, int index);
// Selects the item whose user data equals value, or nothing.
void selectData(QComboBox* box, int value);
// What a save writes for a combo box: the value its selection gives, or the stored
// value unchanged when the stored value matched no item and nothing is selected.
int32_t keepUnselected(const QComboBox* box, int32_t stored, int32_t selected);

// An address word as the records hold it (first octet in its lowest byte) as a.b.c.d,
// and back; parsing takes only four decimal parts of one to three digits, 0 to 255.
QString ipv4Text(uint32_t word);
bool parseIpv4(const QString& text, uint32_t* word);

// A zeroed record that may hold a password: zeroed again when its last owner lets it go.
std::shared_ptr<char[]> wipedRecord(int32_t size);

}  // namespace configrecord
