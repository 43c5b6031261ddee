#pragma once

#include <QWidget>

#include "kalvometatypes.h"

class QComboBox;
class QDateTimeEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;

// The "Client" tab of the log page: the client's own operation log of the logged-in
// account, a page of at most 128 records at a time. The page position lives in the
// log store; the buttons follow the summary the store gives after each query.
class CLogInfoClient : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 128;

    explicit CLogInfoClient(QWidget* parent = nullptr);

    // The "Type" column's text of an operation code.
    static QString operationText(int code);

    QDateTimeEdit* beginEdit() const { return m_beginEdit; }
    QDateTimeEdit* endEdit() const { return m_endEdit; }
    QComboBox* typeCombo() const { return m_typeCombo; }
    QComboBox* subTypeCombo() const { return m_subTypeCombo; }
    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* previousButton() const { return m_prevButton; }
    QToolButton* nextButton() const { return m_nextButton; }
    QStandardItemModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

public slots:
    void onChangeTypeItem(int index);
    void onClearLogInfo();
    void onSearchLogInfo();
    void onSearchPreviousLogInfo();
    void onSearchNextLogInfo();
    void onQueryLogInfoResult(Kalvo_LogInfo record);
    void ongetQueryLogInfoNumResult(int page, int count, int firstId, int lastId);

private:
    void query(int mode);

    QDateTimeEdit* m_beginEdit = nullptr;
    QDateTimeEdit* m_endEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QComboBox* m_subTypeCombo = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_prevButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QString m_userName;  // of the running query's rows
};
