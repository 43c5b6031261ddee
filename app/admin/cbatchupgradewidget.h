/*
 * Declares the batch upgrade form: slots that pick a file, start the batch and take progress
 * reports, and the buffer that carries the device ids to the library.
 */
#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTableView;
class QToolButton;

// One firmware file for the ticked devices: the library upgrades them one after
// another and reports each device's progress, shown per row.
class CBatchUpgradeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CBatchUpgradeWidget(QWidget* parent = nullptr);

    // Size of m_buffer and so the most ids one start can carry.
    static constexpr int kMaxIds = 1024;
    static constexpr int kMaxPathChars = 256;

    QLineEdit* pathEdit() const { return m_path; }
    QToolButton* browseButton() const { return m_browse; }
    QToolButton* upgradeButton() const { return m_upgrade; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QTableView* table() const { return m_table; }
    QList<int> deviceIds() const { return m_ids; }

public slots:
    void onBtnUpgradeFileBroswe();
    void onBtnUpgrade();
    void onSelectAllChanged(int state);
    // device is -1 for the end of the batch; state 0 is failure and 1 success.
    void onUpdateDeviceBatchUpgradeProgress(long device, long handle, int mode, int progress, int state, int result);

private:
    QCheckBox* m_selectAll;
    QLineEdit* m_path;
    QToolButton* m_browse;
    QToolButton* m_upgrade;
    QTableView* m_table;
    // The ids ticked at the last start, in row order.
    QList<int> m_ids;
    std::vector<int32_t> m_buffer;
};
