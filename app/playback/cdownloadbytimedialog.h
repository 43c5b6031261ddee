#pragma once

#include <QDateTime>
#include <QDialog>

#include "kalvo_client.h"

class QDateTimeEdit;

// Asks for the span of a recording to download. Both ends stay inside the recording,
// and the begin must lie before the end.
class CDownloadByTimeDialog : public QDialog
{
    Q_OBJECT
public:
    CDownloadByTimeDialog(const Kalvo_RecordInfo* record, QWidget* parent = nullptr);

    QDateTime beginDateTime() const;
    QDateTime endDateTime() const;
    QDateTimeEdit* beginEdit() const { return m_begin; }
    QDateTimeEdit* endEdit() const { return m_end; }

public slots:
    void onOK();
    void onCancel();

private:
    QDateTimeEdit* m_begin;
    QDateTimeEdit* m_end;
    const Kalvo_RecordInfo* m_record;
};
