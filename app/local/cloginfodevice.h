#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include "kalvometatypes.h"

class QComboBox;
class QDateTimeEdit;
class QStandardItemModel;
class QTableView;
class QToolButton;

// The "Device" tab of the log page: a logged-in device's own log, a page of up to
// 128 entries at a time, fetched through the library and answered entry by entry.
class CLogInfoDevice : public QWidget
{
    Q_OBJECT
public:
    explicit CLogInfoDevice(QWidget* parent = nullptr);

    // The "Type" and "Remark" texts of one entry (and the sub-kind text the remark
    // is made of), from its category, sub-kind and detail text.
    struct EntryTexts
    {
        QString typeText;
        QString subKindText;
        QString remarkText;
    };
    static EntryTexts entryTexts(int category, int subKind, const QString& info);
    void buildEntryTexts(int category, int subKind, const QString& info);

    QComboBox* deviceCombo() const { return m_deviceCombo; }
    QComboBox* typeCombo() const { return m_typeCombo; }
    QDateTimeEdit* beginEdit() const { return m_beginEdit; }
    QDateTimeEdit* endEdit() const { return m_endEdit; }
    QToolButton* searchButton() const { return m_searchButton; }
    QToolButton* previousButton() const { return m_prevButton; }
    QToolButton* nextButton() const { return m_nextButton; }
    QStandardItemModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    int deviceId() const { return m_deviceId; }

public slots:
    void onSearchDeviceLogInfo();
    void onSearchPreviousLogInfo();
    void onSearchNextLogInfo();
    void onDeviceLogInfoSearch(Kalvo_LogInfo record, int count);
    void onSetBtnState(long device, int previous, int next);
    void onCurrenIndexDeviceName(int index);
    void onCurrenIndexType(int index);
    void onDateTimeChangedBegin(const QDateTime& value);
    void onDateTimeChangedEnd(const QDateTime& value);
    void onUpdateDevicesInfo(int flag);

private:
    void clearTable();
    void disablePaging();
    // Page buttons after a filter change: the reported state only while every
    // control still equals the last search.
    void followFilters(const QDateTime& begin, const QDateTime& end, int type, int device);
    void query(int direction);

    QDateTimeEdit* m_beginEdit = nullptr;
    QDateTimeEdit* m_endEdit = nullptr;
    QComboBox* m_typeCombo = nullptr;
    QComboBox* m_deviceCombo = nullptr;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_prevButton = nullptr;
    QToolButton* m_nextButton = nullptr;
    QTableView* m_table = nullptr;
    QStandardItemModel* m_model = nullptr;
    QDateTime m_lastBegin;
    QDateTime m_lastEnd;
    int m_lastTypeIndex = -1;
    int m_lastDeviceIndex = -1;
    bool m_hasPrevious = false;
    bool m_hasNext = false;
    int m_deviceId = -1;
    bool m_followSelection = true;
    // Queries asked and not yet fully answered, oldest first. Answers name no query
    // but come in the order asked, so each belongs to the oldest; only those of the
    // newest reach the table.
    struct Pending
    {
        int device = 0;
        int direction = 0;
        int expected = -1;  // entries of its page, once the first has come
        int received = 0;
        qint64 askedMs = 0;
        quint64 serial = 0;
    };
    // The query an answer of `device` belongs to, or null for none; drops queries
    // that went unanswered while a later one is answered.
    Pending* ownerOf(int device);
    QList<Pending> m_pending;
    quint64 m_serial = 0;
    QString typeText;
    QString subKindText;
    QString remarkText;
};
