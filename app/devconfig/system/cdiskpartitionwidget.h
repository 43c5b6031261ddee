#pragma once

#include <cstdint>

#include "cframelessdialog.h"

class QLineEdit;

// Splits one disk into a record and a picture partition: either size may be edited,
// the other follows so that both add up to the disk, and OK wants 1 GB of each.
class CDiskPartitionWidget : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CDiskPartitionWidget(QWidget* parent = nullptr);

    // Megabytes; the caller sets all three before exec() and reads the first two after.
    int32_t m_recordSize = 0;
    int32_t m_pictureSize = 0;
    int32_t m_diskSize = 0;

public slots:
    void onPicPartitionChanged(QString text);
    void onRecPartitionChanged(QString text);
    void onBtnOK();
    void onBtnCancel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The other field takes the rest of the disk after an edit of one.
    void follow(QLineEdit* edited, int32_t& editedSize, QLineEdit* other, int32_t& otherSize, bool& otherGuard);

    QLineEdit* m_record = nullptr;
    QLineEdit* m_picture = nullptr;
    // Set while no recomputation runs, so that one field's rewrite does not recompute the other.
    bool m_recordGuard = true;
    bool m_pictureGuard = true;
};
