/*
 * Shows one day of a weekly plan block in six rows of time edits and check boxes, and writes the
 * rows back into the block's bytes. build comes first, then setup, which gives the selector its
 * entries; setBlock must precede fill, which chooses a day and loads it. From then on changeDay
 * stores the day being left before it loads the next, with m_shownDay telling which one the rows
 * belong to. showDay and writeRows are a matched pair over the same offsets. checkTimes works on a
 * copy of the plan, while storeForSave puts the rows into the block itself.
 */
#include "cweekscheduleeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>

#include <cstring>

#include "configrecord.h"

using configrecord::RecordView;

namespace {

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Byte offset of a section in the block: the sections lie day by day, six to a day. Day 2, row 3
// gives 4 + 168 * 2 + 28 * 3 = 424.
int32_t SectionAt(int day, int row)
{
    return CWeekScheduleEditor::kSections + CWeekScheduleEditor::kDaySize * day + CWeekScheduleEditor::kSectionSize * row;
}

// The masks follow the last section, four bytes a row: 4 + 7 * 168 is kMasks, and day 2, row 3
// gives 1180 + 48 + 12 = 1240.
int32_t MaskAt(int day, int row)
{
    return CWeekScheduleEditor::kMasks + CWeekScheduleEditor::kDayMaskSize * day + 4 * row;
}

}  // namespace

QString CWeekScheduleEditor::text(const char* source) const
{
    return QCoreApplication::translate(m_page ? m_page->metaObject()->className() : "CWeekScheduleEditor", source);
}

QString CWeekScheduleEditor::dayName(int day) const
{
    return day >= 0 && day < kDays ? text(kDayNames[day]) : QString();
}

void CWeekScheduleEditor::build(QWidget* page, QGridLayout* grid, QHBoxLayout* modeRow)
{
    m_page = page;
    auto label = [&](const QString& name, const QString& caption) {
        auto* l = new QLabel(caption, page);
        l->setObjectName(name);
        return l;
    };
    auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(text(caption), page);
        r->setObjectName(QLatin1String(name));
        return r;
    };
    modeRow->addWidget(label(QStringLiteral("labelMode"), text("Mode")));
    m_auto = radio("radioButtonAuto", "Auto");
    m_manual = radio("radioButtonManual", "Manual");
    m_closed = radio("radioButtonClosed", "Close");
    for (QRadioButton* r : {m_auto, m_manual, m_closed})
        modeRow->addWidget(r);
    modeRow->addStretch(1);

    grid->setSpacing(15);
    m_weekLabel = label(QStringLiteral("labelWeek"), text("Week"));
    m_week = new QComboBox(page);
    m_week->setObjectName(QStringLiteral("comboBoxWeek"));
    grid->addWidget(m_weekLabel, 0, 0);
    grid->addWidget(m_week, 0, 1);
    const char* headings[] = {"General", "Detect", "Alarm"};
    const int columns[] = {4, 6, 7};
    for (int k = 0; k < 3; ++k) {
        m_headings[k] = label(QStringLiteral("label") + QLatin1String(headings[k]), text(headings[k]));
        grid->addWidget(m_headings[k], 0, columns[k], Qt::AlignCenter);
    }
    for (int n = 1; n <= kRows; ++n) {
        const QByteArray caption = "TimeSection" + QByteArray::number(n);
        QLabel* rowLabel = label(QStringLiteral("labelTimeSection%1").arg(n), text(caption.constData()));
        auto time = [&](const QString& name) {
            auto* t = new QTimeEdit(page);
            t->setObjectName(name);
            t->setDisplayFormat(QStringLiteral("HH:mm"));
            t->setContextMenuPolicy(Qt::NoContextMenu);
            return t;
        };
        QTimeEdit* begin = time(QStringLiteral("timeEditBeginTime%1").arg(n));
        QTimeEdit* end = time(QStringLiteral("timeEditEndTime%1").arg(n));
        m_labels << rowLabel;
        m_begins << begin;
        m_ends << end;
        grid->addWidget(rowLabel, n, 0);
        grid->addWidget(begin, n, 1);
        grid->addWidget(end, n, 2);
        for (int k = 0; k < 3; ++k) {
            auto* box = new QCheckBox(page);
            box->setObjectName(QStringLiteral("checkBox") + QLatin1String(headings[k]) + QString::number(n));
            box->setFixedWidth(20);
            // Three boxes are appended per row, so box k of row n (from 0) is m_kinds[3 * n + k],
            // which the other methods rely on.
            m_kinds << box;
            grid->addWidget(box, n, columns[k], Qt::AlignCenter);
        }
    }
    grid->setColumnStretch(8, 1);
}

QList<QWidget*> CWeekScheduleEditor::alarmWidgets(int rows) const
{
    QList<QWidget*> out{m_headings[2]};
    for (int n = 0; n < std::min(rows, kRows); ++n)
        out << m_kinds.value(3 * n + 2);
    return out;
}

void CWeekScheduleEditor::setup()
{
    if (!m_week)
        return;
    m_week->clear();
    // Entry index and day number must be equal, with All days at index 7: fill and changeDay use
    // the index as the day.
    for (int d = 0; d < kDays; ++d)
        m_week->addItem(dayName(d), d);
    m_week->addItem(text("All days"), kAllDays);
    for (int n = kShownRows; n < kRows; ++n) {
        m_labels[n]->hide();
        m_begins[n]->hide();
        m_ends[n]->hide();
        for (int k = 0; k < 3; ++k)
            m_kinds[3 * n + k]->hide();
    }
}

void CWeekScheduleEditor::showDay(int day)
{
    if (!m_block || day < 0 || day >= kDays)
        return;
    const RecordView r(m_block, kBlockSize);
    for (int n = 0; n < kRows; ++n) {
        const int32_t s = SectionAt(day, n);
        const QTime begin(r.i32(s + 4), r.i32(s + 8), 0);
        if (begin.isValid())
            m_begins[n]->setTime(begin);
        // 24:00 cannot be shown; 23:59 stands for it on screen and the record keeps 24:00.
        const int endHour = r.i32(s + 16);
        // Remembered per row and replaced at each load, so that writeRows can tell a loaded 24:00
        // from a typed 23:59.
        m_endOfDay[size_t(n)] = endHour == 24;
        const QTime end = endHour == 24 ? QTime(23, 59) : QTime(endHour, r.i32(s + 20), 0);
        if (end.isValid())
            m_ends[n]->setTime(end);
        const uint32_t mask = r.u32(MaskAt(day, n));
        m_kinds[3 * n]->setChecked(mask & kGeneral);
        // The boxes stand in the order General, Detect, Alarm while the bits run General, Alarm,
        // Detect, so each box is paired with its bit by name, not by shifting.
        m_kinds[3 * n + 1]->setChecked(mask & kDetect);
        m_kinds[3 * n + 2]->setChecked(mask & kAlarm);
    }
}

// Only the hour and minute words at offsets 4, 8, 16 and 20 of a section are written; its other
// bytes keep what the record held. kAllDays is out of range here, so callers loop over the days
// themselves.
void CWeekScheduleEditor::writeRows(char* block, int day, bool endOfDay) const
{
    if (!block || day < 0 || day >= kDays)
        return;
    RecordView r(block, kBlockSize);
    for (int n = 0; n < kRows; ++n) {
        const int32_t s = SectionAt(day, n);
        const QTime begin = m_begins[n]->time();
        const QTime end = m_ends[n]->time();
        r.setI32(s + 4, begin.hour());
        r.setI32(s + 8, begin.minute());
        const bool lastMinute = end.hour() == 23 && end.minute() == 59;
        // With endOfDay false, 23:59 becomes 24:00 only in a row that was loaded as 24:00; with
        // true, in any row.
        if (lastMinute && (endOfDay || m_endOfDay[size_t(n)])) {
            r.setI32(s + 16, 24);
            r.setI32(s + 20, 0);
        } else {
            r.setI32(s + 16, end.hour());
            r.setI32(s + 20, end.minute());
        }
        uint32_t mask = 0;
        if (m_kinds[3 * n]->isChecked())
            mask |= kGeneral;
        if (m_kinds[3 * n + 1]->isChecked())
            mask |= kDetect;
        if (m_kinds[3 * n + 2]->isChecked())
            mask |= kAlarm;
        r.setU32(MaskAt(day, n), mask);
    }
}

void CWeekScheduleEditor::storeDay(int day)
{
    writeRows(m_block, day, false);
}

void CWeekScheduleEditor::setRowsEnabled(bool on)
{
    for (int n = 0; n < kRows; ++n) {
        m_labels[n]->setEnabled(on);
        m_begins[n]->setEnabled(on);
        m_ends[n]->setEnabled(on);
        for (int k = 0; k < 3; ++k)
            m_kinds[3 * n + k]->setEnabled(on);
    }
}

void CWeekScheduleEditor::fill(QObject* page, const char* weekSlot)
{
    if (!m_block || !m_week)
        return;
    // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0 and leaves the others.
    const int today = QDate::currentDate().dayOfWeek() % 7;
    m_shownDay = today;
    bool allEqual = true;
    for (int d = 1; d < kDays && allEqual; ++d)
        allEqual = std::memcmp(m_block + SectionAt(d, 0), m_block + SectionAt(0, 0), size_t(kDaySize)) == 0
                   && std::memcmp(m_block + MaskAt(d, 0), m_block + MaskAt(0, 0), size_t(kDayMaskSize)) == 0;
    // When the sections and masks of days 1 to 6 match day 0 byte for byte, one set of rows can
    // stand for the week.
    if (allEqual)
        m_shownDay = kAllDays;
    {
        // The selection made here is not the operator's, so the page's slot must not hear of it.
        const QSignalBlocker quiet(m_week);
        m_week->setCurrentIndex(m_shownDay);
    }
    showDay(today);
    const int mode = RecordView(m_block, kBlockSize).i32(kMode);
    QRadioButton* ticked = mode == 0 ? m_closed : mode == 1 ? m_manual : mode == 2 ? m_auto : nullptr;
    for (QRadioButton* r : {m_auto, m_manual, m_closed}) {
        // An unknown mode ticks none, which an exclusive group would not allow.
        r->setAutoExclusive(false);
        r->setChecked(r == ticked);
        r->setAutoExclusive(true);
    }
    if (ticked)
        setRowsEnabled(mode == 2);
    // fill may run again for another record, but a second connection would call the slot twice per
    // choice.
    if (!m_connected && page && weekSlot) {
        QObject::connect(m_week, SIGNAL(currentIndexChanged(int)), page, weekSlot);
        m_connected = true;
    }
}

void CWeekScheduleEditor::changeDay(int index)
{
    if (index < 0 || index > kAllDays)
        return;
    // The rows must go into the block before showDay overwrites them. Choosing the day already
    // shown stores nothing and reloads it from the block.
    if (m_shownDay != index) {
        if (m_shownDay == kAllDays)
            for (int d = 0; d < kDays; ++d)
                storeDay(d);
        else
            storeDay(m_shownDay);
    }
    // All days shows Sunday's rows, and leaving or saving that entry writes them to all seven
    // days.
    showDay(index == kAllDays ? 0 : index);
    m_shownDay = index;
}

void CWeekScheduleEditor::setMode(int mode)
{
    RecordView(m_block, kBlockSize).setI32(kMode, mode);
    const bool on = mode == 2;
    setRowsEnabled(on);
    for (QWidget* w : {static_cast<QWidget*>(m_week), static_cast<QWidget*>(m_weekLabel),
                       static_cast<QWidget*>(m_headings[0]), static_cast<QWidget*>(m_headings[1]),
                       static_cast<QWidget*>(m_headings[2])})
        if (w)
            w->setEnabled(on);
}

int CWeekScheduleEditor::checkTimes() const
{
    if (!m_block || !m_auto || !m_auto->isChecked())
        return -1;
    // The plan as the save would send it: the rows on screen go where the save puts them.
    QByteArray plan(m_block, kBlockSize);
    const int index = m_week->currentIndex();
    if (index >= 0 && index < kDays)
        writeRows(plan.data(), index, false);
    else if (index == kAllDays)
        for (int d = 0; d < kDays; ++d)
            writeRows(plan.data(), d, true);
    const RecordView r(plan.data(), kBlockSize);
    for (int d = 0; d < kDays; ++d) {
        for (int n = 0; n < kShownRows; ++n) {
            if ((r.u32(MaskAt(d, n)) & (kGeneral | kAlarm | kDetect)) == 0)
                continue;
            const int32_t s = SectionAt(d, n);
            // Minutes since midnight, in 64 bits so that odd hour values in the record cannot
            // overflow: 00:00 to 24:00 is 0 to 1440 and passes, 08:30 to 08:30 is 510 to 510 and
            // fails.
            const int64_t begin = int64_t(r.i32(s + 4)) * 60 + r.i32(s + 8);
            const int64_t end = int64_t(r.i32(s + 16)) * 60 + r.i32(s + 20);
            if (begin >= end)
                return d;
        }
    }
    return -1;
}

void CWeekScheduleEditor::storeForSave()
{
    if (!m_week)
        return;
    const int index = m_week->currentIndex();
    if (index < 0)
        return;
    m_shownDay = index;
    if (index < kDays) {
        storeDay(index);
        return;
    }
    // For the whole week 23:59 always becomes 24:00, as in checkTimes; a single day converts only
    // rows loaded that way.
    for (int d = 0; d < kDays; ++d)
        writeRows(m_block, d, true);
}
