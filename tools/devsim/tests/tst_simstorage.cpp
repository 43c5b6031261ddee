/*
 * Checks how a disk operation changes the simulator's stored disk array, which is one flat byte
 * block read and written at fixed offsets. Each test starts from SimStorage::DiskArray(), builds a
 * request whose operation block holds the action and its arguments, and passes both to
 * SimStorage::Operate. A refused request must leave the stored bytes as they were. The accepted
 * ones run in sequence on one array, and later steps rely on what earlier ones changed.
 */
#include "csimconfigstorage.h"

#include <QtTest>

#include <cstring>

namespace {

constexpr int kOperation = 10376;

// Copies the four bytes instead of casting the pointer, as an offset need not be aligned for an
// int32_t. There is no bounds check, so offset + 4 must lie within the array.
int32_t Get(const QByteArray& b, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, b.constData() + offset, 4);
    return v;
}

// Skips 8 bytes before the first disk, 648 for each earlier disk, 8 at the start of this disk and
// 160 for each earlier partition. Partition(1, 2) is 8 + 648 + 8 + 320 = 984. Both indexes count
// from 0.
int Partition(int disk, int partition)
{
    return 8 + 648 * disk + 8 + 160 * partition;
}

// The block reads action, disk, partition, type, then two sizes. The actions used are 0 set type,
// 1 recover, 2 split and 3 format.
QByteArray Request(const QList<int32_t>& block)
{
    QByteArray r = SimStorage::DiskArray();
    for (int i = 0; i < block.size(); ++i)
        std::memcpy(r.data() + kOperation + 4 * i, &block[i], 4);
    return r;
}

}  // namespace

class TstSimStorage : public QObject
{
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void operations();
};

void TstSimStorage::refused_data()
{
    QTest::addColumn<QList<int32_t>>("block");
    QTest::newRow("no third disk") << QList<int32_t>{3, 2, 0, 0};
    QTest::newRow("negative disk") << QList<int32_t>{3, -1, 0, 0};
    QTest::newRow("no third partition on disk 1") << QList<int32_t>{0, 0, 2, 1};
    QTest::newRow("type 2 is no type to set") << QList<int32_t>{0, 0, 0, 2};
    QTest::newRow("sizes that are not the disk") << QList<int32_t>{2, 0, 0, 0, 1000, 1000};
    // The size is right, as 239994 equals the 230000 + 9994 accepted in operations(), so the
    // read-only partition is what gets this refused.
    QTest::newRow("a disk with a read-only partition") << QList<int32_t>{2, 1, 0, 0, 239994, 0};
    QTest::newRow("unknown action") << QList<int32_t>{9, 0, 0, 0};
}

void TstSimStorage::refused()
{
    QFETCH(QList<int32_t>, block);
    QByteArray stored = SimStorage::DiskArray();
    const QByteArray before = stored;
    QVERIFY(SimStorage::Operate(stored, Request(block)) < 0);
    QCOMPARE(stored, before);
}

void TstSimStorage::operations()
{
    QByteArray stored = SimStorage::DiskArray();
    // Format: empty and nothing recorded; the other partitions stay.
    QCOMPARE(SimStorage::Operate(stored, Request({3, 0, 0, 0})), 0);
    QCOMPARE(Get(stored, Partition(0, 0) + 12), Get(stored, Partition(0, 0) + 8));
    QCOMPARE(Get(stored, Partition(0, 0) + 24), 0);
    QCOMPARE(Get(stored, Partition(0, 1) + 12), 19000);
    // Recover clears the error; setting a type changes only the type.
    QCOMPARE(SimStorage::Operate(stored, Request({1, 1, 2, 0})), 0);
    QCOMPARE(Get(stored, Partition(1, 2) + 20), 0);
    // This step must come before the split below, which is refused as long as disk index 1 has a
    // read-only partition.
    QCOMPARE(SimStorage::Operate(stored, Request({0, 1, 1, 0})), 0);
    QCOMPARE(Get(stored, Partition(1, 1)), 0);
    // With no read-only partition left, disk 2 splits into record and picture.
    QCOMPARE(SimStorage::Operate(stored, Request({2, 1, 0, 0, 230000, 9994})), 0);
    QCOMPARE(Get(stored, 8 + 648 + 4), 2);
    QCOMPARE(Get(stored, Partition(1, 0)), 0);
    QCOMPARE(Get(stored, Partition(1, 0) + 8), 230000);
    QCOMPARE(Get(stored, Partition(1, 1)), 4);
    QCOMPARE(Get(stored, Partition(1, 1) + 12), 9994);
    QCOMPARE(Get(stored, Partition(1, 2) + 8), 0);
    // The operation block itself is not kept.
    QCOMPARE(Get(stored, kOperation), 0);
}

QTEST_GUILESS_MAIN(TstSimStorage)
#include "tst_simstorage.moc"
