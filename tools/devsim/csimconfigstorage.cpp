/*
 * Builds a simulated device's disk record and applies disk operations to it, working on raw bytes
 * at fixed offsets. DiskArray makes the starting record, and Operate later edits a stored copy in
 * place as told by the operation block at the end of a request record. Both find their way with
 * DiskAt and PartitionAt, so the offsets below are the one description of the layout. Operate
 * checks a request completely before its first write, so a refused operation leaves the stored
 * record as it was.
 */
#include "csimconfigstorage.h"
#include "csimrecordbytes.h"

#include <algorithm>
#include <cstring>

using namespace SimRecordBytes;

namespace {

// The sizes fit together: a disk is 8 + 4 * 160 = 648 bytes, 16 disks after the 8-byte head end at
// 8 + 16 * 648 = 10376, where the operation block starts, and its 32 bytes bring the record to
// 10408. Changing one constant means changing the others.
constexpr int kRecordSize = 10408;
constexpr int kDiskCount = 4;
constexpr int kDisks = 8;
constexpr int kDiskSize = 648;
constexpr int kDiskMax = 16;
constexpr int kPartitionCount = 4;
constexpr int kPartitionSize = 160;
constexpr int kPartitionMax = 4;
constexpr int kOperation = 10376;
constexpr int32_t kErrParam = -10002;

int DiskAt(int disk)
{
    return kDisks + kDiskSize * disk;
}

// Partition 2 of disk 1 starts at 8 + 648 + 8 + 2 * 160 = 984. Neither index is checked here, so
// callers bound them first.
int PartitionAt(int disk, int partition)
{
    return DiskAt(disk) + 8 + kPartitionSize * partition;
}

struct SPartition {
    int32_t type;
    int32_t total;
    int32_t free;
    int32_t state;
    int32_t start[6];  // year, month, day, hour, minute, second; all 0: nothing recorded
    int32_t end[6];
};

void PutTime(QByteArray& b, int offset, const int32_t t[6])
{
    // A time takes eight words, not six: the fourth and the eighth stay 0.
    const int32_t words[8] = {t[0], t[1], t[2], 0, t[3], t[4], t[5], 0};
    for (int i = 0; i < 8; ++i)
        Put32(b, offset + 4 * i, words[i]);
}

void PutPartition(QByteArray& b, int disk, int index, const SPartition& p)
{
    const int at = PartitionAt(disk, index);
    // Clearing first sets the words that are not written below, such as those at 4 and 16, to 0
    // and removes what an earlier partition left in the slot.
    std::memset(b.data() + at, 0, kPartitionSize);
    Put32(b, at, p.type);
    Put32(b, at + 8, p.total);
    Put32(b, at + 12, p.free);
    Put32(b, at + 20, p.state);
    PutTime(b, at + 24, p.start);
    PutTime(b, at + 56, p.end);
}

// The partition as just formatted: empty, nothing recorded.
void Empty(QByteArray& b, int at)
{
    // Free space becomes the total again; type and total stay as they are.
    Put32(b, at + 12, Get32(b, at + 8));
    Put32(b, at + 20, 0);
    std::memset(b.data() + at + 24, 0, 64);
}

}  // namespace

namespace SimStorage {

QByteArray DiskArray()
{
    QByteArray r(kRecordSize, '\0');
    r[0] = 1;  // snapshot disks offered
    r[1] = 1;  // operations allowed
    Put32(r, kDiskCount, 2);
    const SPartition first[] = {
        {0, 476940, 238112, 0, {2024, 3, 1, 8, 0, 0}, {2024, 3, 7, 14, 5, 9}},
        {4, 20000, 19000, 0, {2024, 3, 2, 9, 30, 0}, {2024, 3, 7, 14, 0, 0}},
    };
    const SPartition second[] = {
        {3, 238470, 238470, 0, {}, {}},
        {1, 1024, 0, 0, {2023, 12, 24, 18, 0, 0}, {2023, 12, 31, 23, 59, 59}},
        {2, 500, 500, 1, {}, {}},
    };
    Put32(r, DiskAt(0), 0);
    Put32(r, DiskAt(0) + kPartitionCount, 2);
    for (int p = 0; p < 2; ++p)
        PutPartition(r, 0, p, first[p]);
    Put32(r, DiskAt(1), 1);
    Put32(r, DiskAt(1) + kPartitionCount, 3);
    for (int p = 0; p < 3; ++p)
        PutPartition(r, 1, p, second[p]);
    return r;
}

int32_t Operate(QByteArray& stored, const QByteArray& request)
{
    if (stored.size() != kRecordSize || request.size() < kRecordSize)
        return kErrParam;
    const int32_t action = Get32(request, kOperation);
    const int32_t disk = Get32(request, kOperation + 4);
    const int32_t partition = Get32(request, kOperation + 8);
    const int32_t newType = Get32(request, kOperation + 12);
    // The counts come from stored bytes, so they are clamped to what the layout can hold before
    // they bound an index.
    const int disks = std::clamp(Get32(stored, kDiskCount), 0, kDiskMax);
    if (disk < 0 || disk >= disks)
        return kErrParam;
    const int partitions = std::clamp(Get32(stored, DiskAt(disk) + kPartitionCount), 0, kPartitionMax);
    // Action 2 concerns the whole disk, so its partition number is not looked at, and the offset
    // computed below is not used for it.
    if (action != 2 && (partition < 0 || partition >= partitions))
        return kErrParam;
    const int at = PartitionAt(disk, partition);
    switch (action) {
    case 0:
        // Type 2 exists in the starting record but cannot be chosen here.
        if (newType != 0 && newType != 1 && newType != 3 && newType != 4)
            return kErrParam;
        Put32(stored, at, newType);
        return 0;
    case 1:
        Put32(stored, at + 20, 0);
        return 0;
    case 2: {
        // The whole disk becomes one record and one picture partition, both empty.
        const int32_t record = Get32(request, kOperation + 16);
        const int32_t picture = Get32(request, kOperation + 20);
        int64_t size = 0;
        // The old totals are summed before anything is written, because PutPartition overwrites
        // them. A single partition of type 1 refuses the whole operation.
        for (int p = 0; p < partitions; ++p) {
            if (Get32(stored, PartitionAt(disk, p)) == 1)
                return kErrParam;
            size += Get32(stored, PartitionAt(disk, p) + 8);
        }
        // The two parts must use up the disk exactly: disk 0 starts with 476940 + 20000 = 496940,
        // so 400000 and 96940 pass while 400000 and 90000 do not. The sum is made in 64 bits so
        // that two large values cannot overflow.
        if (record < 0 || picture < 0 || int64_t(record) + picture != size)
            return kErrParam;
        int count = 0;
        // A part of size 0 gets no partition, and the other one then takes slot 0.
        for (const auto& [type, total] : {std::pair{0, record}, std::pair{4, picture}})
            if (total > 0)
                PutPartition(stored, disk, count++, {type, total, total, 0, {}, {}});
        for (int p = count; p < kPartitionMax; ++p)
            std::memset(stored.data() + PartitionAt(disk, p), 0, kPartitionSize);
        Put32(stored, DiskAt(disk) + kPartitionCount, count);
        return 0;
    }
    case 3:
        Empty(stored, at);
        return 0;
    default:
        return kErrParam;
    }
}

}  // namespace SimStorage
