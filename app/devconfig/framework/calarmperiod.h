#pragma once

#include <QList>

#include <array>
#include <cstdint>

#include "cframelessdialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

// One time section of a day: the wire layout of seven int32s.
struct TIME_SECTION {
    int32_t enable;
    int32_t startHour;
    int32_t startMinute;
    int32_t startSecond;
    int32_t endHour;
    int32_t endMinute;
    int32_t endSecond;
};
static_assert(sizeof(TIME_SECTION) == 28);

// Seven days from Sunday, six sections each.
struct WEEK_TIME_SECTIONS {
    TIME_SECTION day[7][6];
};
static_assert(sizeof(WEEK_TIME_SECTIONS) == 1176);

// The weekly arming schedule of an alarm: six sections a day, checked and drawn as a
// time line. It edits its own copy; the page takes the copy back after OK.
class CAlarmPeriod : public CFramelessDialog
{
    Q_OBJECT
public:
    static constexpr int kBlockSize = int(sizeof(WEEK_TIME_SECTIONS));

    explicit CAlarmPeriod(QWidget* parent = nullptr);

    // Copies the block (null: all zero) and shows today's entry.
    void setTimePreiod(const WEEK_TIME_SECTIONS* block);
    const WEEK_TIME_SECTIONS& alarmPeriod() const { return m_block; }
    // The block as bytes of a record, and back.
    void setTimePreiod(const char* bytes);
    void copyTo(char* bytes) const;

    // For the tests: today's weekday as Sunday 0 to Saturday 6 (the local date by default).
    static void setTodayForTest(int weekday) { s_today = weekday; }

    QRect timeLine() const { return QRect(m_left, m_top, m_right - m_left, m_bottom - m_top); }

signals:
    void getAlarmPeriod();

public slots:
    void onbtnOK();
    void onbtnCancel();
    void onTimeChanged(const QString& text);
    void onWeekChanged(int index);
    void onTimeStateChanged(int state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool sectionsValid() const;
    void fill(int day);
    void store(bool fields);
    int field(int index) const;

    WEEK_TIME_SECTIONS m_block{};
    WEEK_TIME_SECTIONS m_restore{};
    QComboBox* m_week = nullptr;
    QList<QCheckBox*> m_boxes;
    QList<QLineEdit*> m_fields;  // 4 per section: begin hour, begin minute, end hour, end minute
    QWidget* m_timeLineArea = nullptr;
    int m_shownDay = 0;  // the entry whose values the fields show
    bool m_loading = false;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0, m_width = 0;
    int m_rows[8] = {};
    int m_columns[13] = {};

    static int s_today;
};
