#pragma once

#include <QModelIndex>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QStandardItemModel;
class QTableView;
class QToolButton;

// The device's own disks: every partition with its type, state, sizes and recording
// span, and the operations on one partition (its type, format, recover) or one disk
// (a record and a picture partition). Each operation is the whole record sent with
// an operation block; the device's answer reloads the page or restarts the device.
class CDiskConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // STORAGEDEVICEINFO_CONFIG
    static constexpr int32_t kType = ConfigType::kDisk;
    static constexpr int32_t kSnapshotOffered = 0;
    static constexpr int32_t kOperationsAllowed = 1;
    static constexpr int32_t kDiskCount = 4;
    static constexpr int32_t kDisks = 8;
    static constexpr int32_t kDiskSize = 648;
    static constexpr int kDiskMax = 16;
    static constexpr int32_t kDiskNumber = 0;
    static constexpr int32_t kPartitionCount = 4;
    static constexpr int32_t kPartitions = 8;
    static constexpr int32_t kPartitionSize = 160;
    static constexpr int kPartitionMax = 4;
    static constexpr int32_t kPartType = 0;
    static constexpr int32_t kPartTotal = 8;
    static constexpr int32_t kPartFree = 12;
    static constexpr int32_t kPartState = 20;
    static constexpr int32_t kPartStart = 24;
    static constexpr int32_t kPartEnd = 56;
    static constexpr int32_t kOperation = 10376;
    static constexpr int32_t kOperationSize = 32;
    static constexpr int kDiskRole = Qt::UserRole + 1;
    static constexpr int kPartitionRole = Qt::UserRole + 2;
    static_assert(configrecord::kFits<kType, kDisks, kDiskMax * kDiskSize>);
    static_assert(configrecord::kFits<kType, kOperation, kOperationSize>);
    static_assert(kDisks + kDiskMax * kDiskSize == kOperation);

    explicit CDiskConfig(QWidget* parent = nullptr);

    // "%1MB" below 1024, else gigabytes with two decimals.
    static QString sizeText(int64_t megabytes);

    QTableView* table() const { return m_table; }
    int selectedDiskNumber() const { return m_diskNumber; }
    int selectedPartition() const { return m_partition; }
    int selectedDisk() const { return m_disk; }

signals:
    void returnToMainPanel();
    void getConfigByRefush(int nType, char* pConfig, int nSize);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onClickedTableViewDisk(QModelIndex index);
    void onClickedBtnReadWriteDisk();
    void onClickedBtnSnapshotDisk();
    void onClickedBtnReadOnlyDisk();
    void onClickedBtnRedundantDisk();
    void onClickedBtnFormatDisk();
    void onClickedBtnRecoverDisk();
    void onClickedBtnPartitionDisk();
    void onUpdateSaveOpertionStorageInfoResult(long lDeviceID, int nChannel, int nConfigType, int nResult);
    void onSaveConfig() override;

private:
    enum Action { SetType = 0, Recover = 1, Partition = 2, Format = 3 };
    bool hasSelection() const;
    bool ask(const QString& text) const;
    void fitColumns();
    void operate(const char* question, int action, int newType);
    void send(int action, int disk, int partition, int newType, int32_t recordSize, int32_t pictureSize);
    // An operation's end: its words (a device not shown named) and what follows it.
    void operationEnded(long device, int action, const CSaveQueue::Outcome& outcome);

    char* m_record = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QList<QToolButton*> m_operations;
    QToolButton* m_snapshot = nullptr;
    int m_diskNumber = -1;
    int m_partition = -1;
    int m_disk = -1;
};
