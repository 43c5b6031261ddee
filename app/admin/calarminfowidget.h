#pragma once

#include "cdropwidget.h"

class QTableView;
class QToolButton;

// The received alarms of this run, as the shared alarm model keeps them: how many are
// still unprocessed, and the operator's marks. Every instance shows the same model.
class CAlarmInfoWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CAlarmInfoWidget(QWidget* parent = nullptr);

    void setMaxAlarmInfoNum(int count) { m_maxAlarmInfoNum = count; }
    int maxAlarmInfoNum() const { return m_maxAlarmInfoNum; }
    QTableView* table() const { return m_table; }
    QToolButton* countButton() const { return m_countButton; }
    QToolButton* clearButton() const { return m_clearButton; }

public slots:
    void onUpdateAlarmNum(int total, int unprocessed);
    void onProcessAllInfo();
    void onItemDoubleClicked(const QModelIndex& index);

private:
    QTableView* m_table;
    QToolButton* m_countButton;
    QToolButton* m_clearButton;
    int m_maxAlarmInfoNum;
};
