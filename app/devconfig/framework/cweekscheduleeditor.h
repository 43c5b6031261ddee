#pragma once

// The week plan of the record and snapshot plan pages: a mode word and, per day, six
// time sections each with a mask of trigger kinds, shown one day (or the whole week)
// at a time in six rows of the page's form. The editor builds those rows inside the
// page, shows and stores days of the plan block in the page's record, checks it
// before a save and follows the mode radios. It sends nothing itself.
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QRadioButton;
class QTimeEdit;
class QWidget;

class CWeekScheduleEditor
{
public:
    // WEEK_SCHEDULE
    static constexpr int32_t kBlockSize = 1348;
    static constexpr int32_t kMode = 0;
    static constexpr int32_t kSections = 4;
    static constexpr int32_t kSectionSize = 28;
    static constexpr int32_t kDaySize = 6 * kSectionSize;
    static constexpr int32_t kMasks = 1180;
    static constexpr int32_t kDayMaskSize = 24;
    static constexpr int kDays = 7;
    static constexpr int kRows = 6;
    static constexpr int kAllDays = 7;
    // Rows 5 and 6 are never shown; they travel with the rest.
    static constexpr int kShownRows = 4;
    static constexpr uint32_t kGeneral = 0x1;
    static constexpr uint32_t kAlarm = 0x2;
    static constexpr uint32_t kDetect = 0x4;

    // Builds the selector, the headings and the six rows into grid and the mode label
    // and radios into modeRow, as children of page; texts in the page's context.
    void build(QWidget* page, QGridLayout* grid, QHBoxLayout* modeRow);
    // The plan block inside the page's record (kBlockSize bytes from block).
    void setBlock(char* block) { m_block = block; }

    void setup();
    // weekSlot: the page's slot for the operator's day choices, as SLOT() gives it.
    void fill(QObject* page, const char* weekSlot);
    void changeDay(int index);
    void setMode(int mode);
    // -1 when the plan may be saved, else the first day (0 Sunday) with a section that
    // begins at or after its end. Every day is checked, with the rows on screen taken
    // as they would be saved; rows the form never shows are not.
    int checkTimes() const;
    void storeForSave();

    void showDay(int day);
    void storeDay(int day);
    void setRowsEnabled(bool on);

    int shownDay() const { return m_shownDay; }
    QComboBox* selector() const { return m_week; }
    QRadioButton* autoRadio() const { return m_auto; }
    QRadioButton* manualRadio() const { return m_manual; }
    QRadioButton* closedRadio() const { return m_closed; }
    // The translated name of a day (0 Sunday ... 6 Saturday).
    QString dayName(int day) const;
    // The Alarm boxes and their heading, which a page hides when the device has no alarms.
    QList<QWidget*> alarmWidgets(int rows) const;

private:
    QString text(const char* source) const;
    // Writes the rows into a day of a block; endOfDay turns 23:59 into 24:00.
    void writeRows(char* block, int day, bool endOfDay) const;

    QWidget* m_page = nullptr;
    char* m_block = nullptr;
    int m_shownDay = 0;
    bool m_connected = false;
    QComboBox* m_week = nullptr;
    QLabel* m_weekLabel = nullptr;
    QLabel* m_headings[3] = {};
    QRadioButton* m_auto = nullptr;
    QRadioButton* m_manual = nullptr;
    QRadioButton* m_closed = nullptr;
    QList<QLabel*> m_labels;
    QList<QTimeEdit*> m_begins;
    QList<QTimeEdit*> m_ends;
    QList<QCheckBox*> m_kinds;  // per row: General, Detect, Alarm
    // Rows whose shown end stands for the end of the day (stored as 24:00): they go
    // back as 24:00 while the operator leaves them at 23:59.
    std::array<bool, kRows> m_endOfDay{};
};
