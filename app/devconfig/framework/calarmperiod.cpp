/*
 * Edits a week of time sections, six to a day, and draws them as a seven-row chart. setTimePreiod
 * loads a block and keeps a second copy for Cancel; edits then go straight from the widgets into
 * m_block, which paintEvent draws and copyTo hands out. m_loading must be true while code fills
 * the widgets, or their change handlers would store half-loaded values. Changing the day and
 * pressing OK both refuse a ticked section that ends before it begins.
 */
#include "calarmperiod.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QToolButton>

#include <cstring>

#include "fancymessagebox.h"
#include "tracelog.h"

// A value of 0 or more replaces the clock's weekday as the day first shown, with 0 for Sunday.
int CAlarmPeriod::s_today = -1;

namespace {
constexpr int kDays = 7;
constexpr int kSections = 6;
// Selector entry after the seven days; it is one past the end of m_block.day, so it must not be
// used as an index there.
constexpr int kAllDays = 7;
}

CAlarmPeriod::CAlarmPeriod(QWidget* parent) : CFramelessDialog(parent)
{
    setObjectName(QStringLiteral("PeriodSettingDlg"));
    setWindowTitle(tr("CAlarmPeriod"));
    setFixedSize(785, 615);
    auto* weekLabel = new QLabel(tr("Week"), this);
    weekLabel->setObjectName(QStringLiteral("labelWeek"));
    weekLabel->setGeometry(40, 80, 61, 21);
    m_week = new QComboBox(this);
    m_week->setObjectName(QStringLiteral("comboBoxWeek"));
    m_week->setGeometry(120, 80, 161, 22);
    m_week->setStyleSheet(QStringLiteral("QComboBox::drop-list{height:30}"));
    const QString days[8] = {tr("Sunday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"),
                             tr("Thursday"), tr("Friday"), tr("Saturday"), tr("All days")};
    for (int i = 0; i < 8; ++i)
        m_week->addItem(days[i], i);

    // Hours 0 to 24 and minutes 0 to 60 as typed; larger values are rewritten, and
    // no sign gets through.
    auto* hours = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^(24|[0-9]?\\d?)$")), this);
    auto* minutes = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^(60|[0-9]?\\d?)$")), this);
    const QPoint rows[kSections] = {{120, 120}, {440, 120}, {120, 160}, {440, 160}, {120, 200}, {440, 200}};
    const QPoint boxes[kSections] = {{40, 120}, {360, 120}, {40, 160}, {360, 160}, {40, 200}, {360, 200}};
    const char* names[4] = {"lineEditBeginHour", "lineEditBeginMinter", "lineEditEndHour", "lineEditEndMinter"};
    for (int s = 0; s < kSections; ++s) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("checkBoxTime%1").arg(s + 1));
        box->setGeometry(boxes[s].x(), boxes[s].y(), s == 0 ? 51 : 71, 16);
        m_boxes << box;
        auto* row = new QWidget(this);
        row->setGeometry(rows[s].x(), rows[s].y(), 218, 22);
        auto* layout = new QHBoxLayout(row);
        layout->setSpacing(6);
        layout->setContentsMargins(0, 0, 0, 0);
        const char* separators[3] = {":", "--", ":"};
        for (int k = 0; k < 4; ++k) {
            auto* edit = new QLineEdit(row);
            edit->setObjectName(QString::fromLatin1(names[k]) + QString::number(s + 1));
            edit->setMaxLength(2);
            edit->setValidator(k % 2 == 0 ? hours : minutes);
            layout->addWidget(edit);
            // The list is flat: section s owns entries 4*s to 4*s+3, as begin hour, begin minute,
            // end hour, end minute. Even indexes are therefore hours, and an hour's minute is the
            // next entry; field, fill, store and onTimeChanged rely on this.
            m_fields << edit;
            if (k < 3)
                layout->addWidget(new QLabel(QString::fromLatin1(separators[k]), row));
        }
        // The last two sections are hidden but still created, because the loops over kSections
        // index their widgets too.
        if (s >= 4) {
            box->hide();
            row->hide();
        }
    }
    const char* dayLabels[kDays] = {"labelSunday", "labelMonday", "labelTuesday", "labelWednesday",
                                    "labelThursday", "labelFriday", "labelSaturday"};
    for (int d = 0; d < kDays; ++d) {
        auto* l = new QLabel(days[d], this);
        l->setObjectName(QLatin1String(dayLabels[d]));
        l->setGeometry(40, 250 + 30 * d, 71, 21);
    }
    m_timeLineArea = new QWidget(this);
    m_timeLineArea->setObjectName(QStringLiteral("widgetTimeLine"));
    m_timeLineArea->setGeometry(120, 250, 541, 201);
    auto* ok = new QToolButton(this);
    ok->setObjectName(QStringLiteral("toolButtonOK"));
    ok->setText(tr("OK"));
    ok->setGeometry(270, 480, 81, 31);
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(QStringLiteral("toolButtonCancel"));
    cancel->setText(tr("Cancel"));
    cancel->setGeometry(410, 480, 81, 31);

    if (QScreen* screen = this->screen()) {
        const QRect desk = screen->geometry();
        move((desk.width() - 785) / 2, (desk.height() - 615) / 2);
    }
    connect(ok, &QToolButton::clicked, this, &CAlarmPeriod::onbtnOK);
    connect(cancel, &QToolButton::clicked, this, &CAlarmPeriod::onbtnCancel);
    // Connected only now: the first addItem moves the current index from -1 to 0, and
    // onWeekChanged would then have looked for boxes that did not exist yet.
    connect(m_week, &QComboBox::currentIndexChanged, this, &CAlarmPeriod::onWeekChanged);
    for (QLineEdit* e : m_fields)
        connect(e, &QLineEdit::textChanged, this, &CAlarmPeriod::onTimeChanged);
    for (QCheckBox* b : m_boxes)
        connect(b, &QCheckBox::stateChanged, this, &CAlarmPeriod::onTimeStateChanged);
}

void CAlarmPeriod::setTimePreiod(const WEEK_TIME_SECTIONS* block)
{
    if (block)
        m_block = *block;
    else
        m_block = WEEK_TIME_SECTIONS{};
    m_restore = m_block;
    // Qt numbers Monday 1 to Sunday 7; the remainder makes Sunday 0 and leaves the others,
    // matching the selector and m_block.day.
    const int today = s_today >= 0 ? s_today : QDate::currentDate().dayOfWeek() % 7;
    m_loading = true;
    {
        // Without the blocker onWeekChanged would run here, test the old fields and clear
        // m_loading before the fill below.
        const QSignalBlocker blocker(m_week);
        m_week->setCurrentIndex(today);
    }
    fill(today);
    m_loading = false;
    update();
}

void CAlarmPeriod::setTimePreiod(const char* bytes)
{
    if (!bytes) {
        setTimePreiod(static_cast<const WEEK_TIME_SECTIONS*>(nullptr));
        return;
    }
    WEEK_TIME_SECTIONS block;
    std::memcpy(&block, bytes, sizeof block);
    setTimePreiod(&block);
}

void CAlarmPeriod::copyTo(char* bytes) const
{
    if (bytes)
        std::memcpy(bytes, &m_block, sizeof m_block);
}

int CAlarmPeriod::field(int index) const
{
    return m_fields[index]->text().toInt();
}

// Compares minutes since midnight and looks at ticked sections only. 18:00 to 8:00 gives 1080 >
// 480 and fails, so a span over midnight needs two sections; equal times pass.
bool CAlarmPeriod::sectionsValid() const
{
    for (int s = 0; s < kSections; ++s) {
        if (!m_boxes[s]->isChecked())
            continue;
        if (field(4 * s) * 60 + field(4 * s + 1) > field(4 * s + 2) * 60 + field(4 * s + 3))
            return false;
    }
    return true;
}

// Callers set m_loading first. Otherwise the first setText would store the previous day's
// remaining fields into m_block, and the later lines here would read those back through t. "All
// days" shows Sunday's sections.
void CAlarmPeriod::fill(int entry)
{
    const int day = entry == kAllDays ? 0 : entry;
    for (int s = 0; s < kSections; ++s) {
        const TIME_SECTION& t = m_block.day[day][s];
        m_boxes[s]->setChecked(t.enable != 0);
        m_fields[4 * s]->setText(QString::number(t.startHour));
        m_fields[4 * s + 1]->setText(QString::number(t.startMinute));
        m_fields[4 * s + 2]->setText(QString::number(t.endHour));
        m_fields[4 * s + 3]->setText(QString::number(t.endMinute));
        if (entry != kAllDays)
            qCDebug(lcTorvikTrace,
                    "Week: %d Time Section: %d Enable: %d StartHour: %d StartMinter: %d EndHour: %d EndMinter %d", day, s,
                    t.enable, t.startHour, t.startMinute, t.endHour, t.endMinute);
    }
    m_shownDay = entry;
}

void CAlarmPeriod::onWeekChanged(int index)
{
    if (index < 0)
        return;
    m_loading = true;
    if (!sectionsValid()) {
        // The fields still hold the day shown: so does the selector, or that day's
        // sections would be stored into the one just chosen.
        {
            const QSignalBlocker blocker(m_week);
            m_week->setCurrentIndex(m_shownDay);
        }
        m_loading = false;
        FancyMessageBox::showMessage(tr("begin time bigger than the end time"));
        return;
    }
    // Nothing has to be saved for the day being left, since its edits were stored as they were
    // made.
    fill(index);
    update();
    m_loading = false;
}

// Each correction calls setText, which re-enters this handler at once; the innermost call finds
// nothing left to correct and does the storing, so the outer ones just return. Begin and end are
// not compared here, as a half-typed time may be out of order.
void CAlarmPeriod::onTimeChanged(const QString&)
{
    if (m_loading)
        return;
    for (int i = 0; i < m_fields.size(); ++i) {
        QLineEdit* e = m_fields[i];
        const bool hour = i % 2 == 0;
        const int value = e->text().toInt();
        if (e->text().isEmpty()) {
            e->setText(QStringLiteral("0"));
            return;  // the rewrite ran the handler again
        }
        if (hour && value > 24) {
            e->setText(QStringLiteral("24"));
            return;
        }
        if (!hour && value > 59) {
            e->setText(QStringLiteral("59"));
            return;
        }
        // 24 is valid only as the end of the day, so 24:30 becomes 24:0.
        if (hour && value == 24 && m_fields[i + 1]->text() != QLatin1String("0")) {
            m_fields[i + 1]->setText(QStringLiteral("0"));
            return;
        }
    }
    store(true);
    update();
}

void CAlarmPeriod::onTimeStateChanged(int)
{
    if (m_loading)
        return;
    // Only the ticks are written, so under "All days" each day keeps its own times at this point.
    store(false);
    update();
}

// Writes all six sections to the selected day, or to all seven under "All days"; one edited time
// there thus replaces every day's times with those shown. With no selection nothing is written.
void CAlarmPeriod::store(bool fields)
{
    const int entry = m_week->currentIndex();
    for (int d = 0; d < kDays; ++d) {
        if (entry != kAllDays && d != entry)
            continue;
        for (int s = 0; s < kSections; ++s) {
            TIME_SECTION& t = m_block.day[d][s];
            t.enable = m_boxes[s]->isChecked() ? 1 : 0;
            if (!fields)
                continue;
            t.startHour = field(4 * s);
            t.startMinute = field(4 * s + 1);
            t.endHour = field(4 * s + 2);
            t.endMinute = field(4 * s + 3);
        }
    }
}

void CAlarmPeriod::onbtnOK()
{
    if (!sectionsValid()) {
        FancyMessageBox::showMessage(tr("begin time bigger than the end time"));
        return;
    }
    // Sunday holds what "All days" shows, so its four visible sections are copied to the other
    // days even if nothing was edited. This precedes the signal so that a slot calling copyTo gets
    // the finished week.
    if (m_week->currentIndex() == kAllDays) {
        for (int d = 1; d < kDays; ++d)
            for (int s = 0; s < 4; ++s) {
                const TIME_SECTION& from = m_block.day[0][s];
                TIME_SECTION& to = m_block.day[d][s];
                to.enable = from.enable;
                to.startHour = from.startHour;
                to.startMinute = from.startMinute;
                to.endHour = from.endHour;
                to.endMinute = from.endMinute;
            }
    }
    accept();
    emit getAlarmPeriod();
}

void CAlarmPeriod::onbtnCancel()
{
    m_block = m_restore;
    reject();
}

void CAlarmPeriod::showEvent(QShowEvent* event)
{
    const QRect g = m_timeLineArea->geometry();
    m_left = g.x();
    m_top = g.y();
    m_right = g.x() + g.width();
    m_bottom = g.y() + g.height();
    m_width = g.width();
    for (int k = 0; k < 7; ++k)
        m_rows[k] = m_top + k * (g.height() / 7);
    // The last row and column take the rounding remainder: a height of 201 gives six rows of 28
    // pixels and one of 33.
    m_rows[7] = m_bottom;
    m_columns[0] = m_left;
    for (int k = 1; k < 12; ++k)
        m_columns[k] = m_left + k * (g.width() / 12);
    m_columns[12] = m_right;
    CFramelessDialog::showEvent(event);
}

void CAlarmPeriod::paintEvent(QPaintEvent* event)
{
    CFramelessDialog::paintEvent(event);
    if (m_right <= m_left)
        return;
    QPainter p(this);
    p.setPen(QPen(Qt::white, 1));
    for (int y = m_top; y <= m_bottom; ++y)
        p.drawLine(m_left, y, m_right, y);
    p.setPen(QPen(QColor(0, 128, 0), 1));
    for (int d = 0; d < kDays; ++d)
        for (int s = 0; s < kSections; ++s) {
            const TIME_SECTION& t = m_block.day[d][s];
            if (!t.enable)
                continue;
            // Maps minutes of the day to pixels: with a width of 541, 8:30 is 510 * 541 / 1440 =
            // 191 pixels from the left edge. The 64-bit product keeps large loaded values from
            // overflowing.
            const int x1 = m_left + int((int64_t(t.startHour) * 60 + t.startMinute) * m_width / 1440);
            int x2 = m_left + int((int64_t(t.endHour) * 60 + t.endMinute) * m_width / 1440);
            if (x1 > x2)
                continue;
            // Loaded hours may exceed 24; the bar still ends at the chart's edge.
            x2 = std::min(x2, m_right);
            for (int y = m_rows[d] + 1; y <= m_rows[d + 1] - 1; ++y)
                p.drawLine(x1, y, x2, y);
        }
    // The grid comes last so that the bars do not cover it; the short ticks stand two hours apart.
    p.setPen(QPen(Qt::black, 1));
    for (int k = 0; k < 8; ++k)
        p.drawLine(m_left, m_rows[k], m_right, m_rows[k]);
    p.drawLine(m_left, m_top, m_left, m_bottom);
    for (int d = 0; d < kDays; ++d)
        for (int k = 1; k < 12; ++k)
            p.drawLine(m_columns[k], m_rows[d], m_columns[k], m_rows[d] + 7);
    p.drawLine(m_right, m_top, m_right, m_bottom);
}
