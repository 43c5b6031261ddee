#pragma once

#include <cstdint>

#include "cframelessdialog.h"

class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;
class QStackedWidget;

// The daylight-saving rule of a device: a begin and an end point, each by week (month,
// which weekday of it, time) or by date. The dialog edits its own copy of the two
// points; the caller takes them back after OK.
class CDSTSettingDlg : public CFramelessDialog
{
    Q_OBJECT
public:
    // DST_POINT, six int32 as the record holds them.
    struct DstPoint {
        int32_t year = 0;
        int32_t month = 0;
        int32_t week = 0;
        int32_t day = 0;
        int32_t hour = 0;
        int32_t minute = 0;
    };
    static_assert(sizeof(DstPoint) == 24);

    explicit CDSTSettingDlg(QWidget* parent = nullptr);

    // The points are 24 record bytes each, of any alignment; null pointers do nothing.
    void setDstTime(const char* begin, const char* end);
    void getDstTime(char* begin, char* end) const;

    DstPoint heldBegin() const { return m_begin; }
    DstPoint heldEnd() const { return m_end; }

public slots:
    void onSelectWeek(bool week);
    void onSaveConfig();

private:
    struct Row {
        QComboBox* month = nullptr;
        QComboBox* index = nullptr;
        QComboBox* weekday = nullptr;
        QDateEdit* date = nullptr;
        QTimeEdit* time = nullptr;
        QStackedWidget* forms = nullptr;  // the week form, then the date form
    };
    void setDates();
    static void readRow(const Row& row, bool week, DstPoint& point);

    DstPoint m_begin;
    DstPoint m_end;
    QRadioButton* m_week = nullptr;
    QRadioButton* m_date = nullptr;
    Row m_rows[2];
};
