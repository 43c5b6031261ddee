/*
 * Packs a device's records into a fixed-size export record, restores them from one, and tests
 * whether an account is the last admin. Export filters the records through Exported, orders them
 * by size and has Pack serialize and compress them behind a magic prefix. Import reads the same
 * layout back, and changes the caller's records after the loop over the entries has accepted them.
 * The two directions must agree on the header offsets, the magic and the field order in Pack.
 */
#include "csimconfigtransfer.h"

#include <QDataStream>
#include <QIODevice>

#include <algorithm>
#include <cstring>

#include "csimrecordbytes.h"
#include "deviceconfigtypes.h"

using namespace DeviceConfig;

namespace {

constexpr int kRecordSize = 65604;
constexpr int kDataOffset = 68;
constexpr int kDataMax = 65536;
const QByteArray kMagic("TVKCFG1\n");

// The device's identity and firmware are no part of its configuration.
bool Exported(uint32_t command)
{
    switch (command) {
    case kCmdAbility: case kCmdVersion: case kCmdUpgradeInfo: case kCmdConfigFile: case kCmdRaw93:
    case kCmdLocalDeviceSearch: case kCmdProtocolSearchOwn:
        return false;
    default:
        return true;
    }
}

QByteArray Pack(const QList<SimConfigTransfer::Records::const_iterator>& entries)
{
    QByteArray plain;
    QDataStream out(&plain, QIODevice::WriteOnly);
    out << qint32(entries.size());
    for (const auto& it : entries)
        out << quint32(it.key().first) << qint32(it.key().second) << it.value();
    return kMagic + qCompress(plain, 9);
}

}  // namespace

namespace SimConfigTransfer {

QByteArray Export(const Records& records, const QString& exportName)
{
    QList<Records::const_iterator> entries;
    for (auto it = records.cbegin(); it != records.cend(); ++it)
        if (Exported(it.key().first))
            entries << it;
    // Smallest first, so that when the data cannot hold them all the largest stay out.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Equal sizes fall back to the key, because a hash has no fixed iteration order; the same
        // records are then packed in the same order.
        return a.value().size() != b.value().size() ? a.value().size() < b.value().size() : a.key() < b.key();
    });
    QByteArray data = Pack(entries);
    // The compressed size can't be told from the entry sizes, so the rest is packed again after
    // each removal.
    while (data.size() > kDataMax && !entries.isEmpty()) {
        entries.removeLast();
        data = Pack(entries);
    }
    QByteArray record(kRecordSize, '\0');
    const int32_t length = int32_t(data.size());
    std::memcpy(record.data(), &length, 4);
    // 63 bytes from offset 4 end at byte 66, so byte 67 stays zero and ends the name before the
    // data at 68.
    const QByteArray name = exportName.toUtf8().left(63);
    std::memcpy(record.data() + 4, name.constData(), size_t(name.size()));
    std::memcpy(record.data() + kDataOffset, data.constData(), size_t(data.size()));
    return record;
}

bool Import(const QByteArray& record, Records& records)
{
    if (record.size() < kDataOffset)
        return false;
    int32_t length = 0;
    std::memcpy(&length, record.constData(), 4);
    // The limit on length is tested before the sum, which therefore can't overflow. A length of
    // 65536 needs the full 68 + 65536 = 65604 bytes.
    if (length < int32_t(kMagic.size()) || length > kDataMax || kDataOffset + length > record.size())
        return false;
    const QByteArray data = record.mid(kDataOffset, length);
    if (!data.startsWith(kMagic))
        return false;
    const QByteArray plain = qUncompress(data.mid(kMagic.size()));
    QDataStream in(plain);
    qint32 count = 0;
    in >> count;
    if (count < 0 || count > 4096)
        return false;
    // Collected apart, so that a rejected entry leaves the caller's records as they were. Of two
    // entries with the same key the later one wins.
    Records taken;
    for (qint32 i = 0; i < count; ++i) {
        quint32 command = 0;
        qint32 channel = 0;
        QByteArray bytes;
        in >> command >> channel >> bytes;
        // Only records of the sizes this device keeps.
        const int32_t size = CommandRecord(command, channel).size;
        if (in.status() != QDataStream::Ok || !Exported(command) || size <= 0 || bytes.size() != size)
            return false;
        taken.insert({command, channel}, bytes);
    }
    // Exportable records that the import doesn't carry are removed as well; those that Exported
    // turns down stay.
    for (auto it = records.begin(); it != records.end();) {
        if (Exported(it.key().first))
            it = records.erase(it);
        else
            ++it;
    }
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        records.insert(it.key(), it.value());
    return true;
}

}  // namespace SimConfigTransfer

namespace SimUserTable {

namespace {
QByteArray Group(const QByteArray& record, int i)
{
    // For entry 1 the name is read at 329812 + 6536 + 6404 = 342752.
    return SimRecordBytes::BytesAt(record, kUsers + i * kUserSize + kUserGroup, 32);
}
}  // namespace

bool IsLastAdmin(const QByteArray& record, int index)
{
    if (record.size() < kUsers)
        return false;
    const int32_t count = std::clamp(SimRecordBytes::Get32(record, kUserCount), 0, 60);
    if (index < 0 || index >= count || Group(record, index) != "admin")
        return false;
    for (int i = 0; i < count; ++i)
        if (i != index && Group(record, i) == "admin")
            return false;
    return true;
}

}  // namespace SimUserTable
