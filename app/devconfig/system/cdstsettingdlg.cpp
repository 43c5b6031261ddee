/*
 * Edits two daylight-saving points, begin and end, which share one mode: by weekday of a month or
 * by calendar date. setDstTime copies the record bytes into the held points and shows them,
 * onSelectWeek swaps the form of both rows, and onSaveConfig reads the rows back into the held
 * points. getDstTime copies those points, not the editors, so edits reach it only through
 * onSaveConfig. A week field of 0 marks a date rule, whose day is a day of the month rather than a
 * weekday.
 */
#include "cdstsettingdlg.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The date a point gives in the date editor, or the fallback day of its year: the page
// has set that to the device clock's year, so this machine's year is the last resort.
QDate PointDate(const CDSTSettingDlg::DstPoint& p, int fallbackMonth)
{
    // A week rule's day is a weekday counted from 0, and 0 is no day of a month, so it is read as
    // 1: year 2024, month 3, day 0 gives 1 March 2024. Month 0 or 31 April is invalid and takes
    // the fallback.
    const QDate date(p.year, p.month, p.day == 0 ? 1 : p.day);
    if (date.isValid())
        return date;
    const int year = QDate(p.year, 1, 1).isValid() ? p.year : QDate::currentDate().year();
    return QDate(year, fallbackMonth, 1);
}

}  // namespace

CDSTSettingDlg::CDSTSettingDlg(QWidget* parent) : CFramelessDialog(parent, FramelessChrome::GreyB)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowTitle(tr("DST Setting"));
    setObjectName(QStringLiteral("CDSTSettingDlg"));
    resize(521, 234);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 50, 10, 20);
    outer->setSpacing(6);

    auto* modes = new QHBoxLayout;
    m_week = new QRadioButton(tr("Week"), this);
    m_week->setObjectName(QStringLiteral("radioButtonWeek"));
    m_date = new QRadioButton(tr("Date"), this);
    m_date->setObjectName(QStringLiteral("radioButtonDate"));
    modes->addStretch(1);
    for (QRadioButton* r : {m_week, m_date}) {
        r->setMinimumWidth(80);
        modes->addWidget(r);
    }
    modes->addStretch(1);
    outer->addLayout(modes);

    const QStringList months = {tr("January"), tr("February"), tr("March"), tr("April"), tr("May"), tr("June"),
                                tr("July"), tr("August"), tr("September"), tr("October"), tr("November"),
                                tr("December")};
    const QStringList indexes = {tr("First"), tr("Second"), tr("Third"), tr("Fourth"), tr("Last")};
    const QStringList weekdays = {tr("Sunday"), tr("Monday"), tr("Tuesday"), tr("Wednesday"), tr("Thursday"),
                                  tr("Friday"), tr("Saturday")};
    // The rest of the dialog reads positions, not item data, so the order of the lists matters to
    // the record: month and occurrence are position + 1, the weekday is the position itself with
    // Sunday at 0.
    auto list = [&](const QString& name, const QStringList& items, int first) {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        for (int i = 0; i < items.size(); ++i)
            c->addItem(items[i], first + i);
        return c;
    };
    const char* suffixes[] = {"Begin", "End"};
    for (int k = 0; k < 2; ++k) {
        const QString s = QLatin1String(suffixes[k]);
        Row& row = m_rows[k];
        auto* line = new QHBoxLayout;
        auto* caption = new QLabel(k == 0 ? tr("Begin") : tr("End"), this);
        caption->setFixedWidth(70);
        row.month = list("comboBoxMonth" + s, months, 1);
        row.index = list("comboBoxIndex" + s, indexes, 1);
        row.weekday = list("comboBoxWeek" + s, weekdays, 0);
        row.date = new QDateEdit(this);
        row.date->setObjectName("dateEdit" + s);
        row.time = new QTimeEdit(this);
        row.time->setObjectName("timeEdit" + s);
        row.time->setDisplayFormat(QStringLiteral("hh:mm"));
        // The two forms of a point share one place as wide as the wider: switching between
        // them moves nothing.
        auto* forms = row.forms = new QStackedWidget(this);
        auto* weekForm = new QWidget(forms);
        auto* weekLine = new QHBoxLayout(weekForm);
        weekLine->setContentsMargins(0, 0, 0, 0);
        for (QWidget* w : {static_cast<QWidget*>(row.month), static_cast<QWidget*>(row.index),
                           static_cast<QWidget*>(row.weekday)})
            weekLine->addWidget(w);
        // Has to be added first: onSelectWeek picks the week form as page 0 and the date form as
        // page 1.
        forms->addWidget(weekForm);
        auto* dateForm = new QWidget(forms);
        auto* dateLine = new QHBoxLayout(dateForm);
        dateLine->setContentsMargins(0, 0, 0, 0);
        dateLine->addWidget(row.date);
        dateLine->addStretch(1);
        forms->addWidget(dateForm);
        line->addStretch(1);
        line->addWidget(caption);
        line->addWidget(forms);
        line->addWidget(row.time);
        line->addStretch(1);
        outer->addLayout(line);
    }

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setFixedSize(80, 25);
        buttons->addWidget(b);
        return b;
    };
    buttons->addStretch(1);
    QToolButton* ok = button("toolButtonOK", tr("OK"));
    QToolButton* cancel = button("toolButtonCancel", tr("Cancel"));
    buttons->addStretch(1);
    outer->addLayout(buttons);

    connect(ok, &QToolButton::clicked, this, &QDialog::accept);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    // The two radio buttons share a parent and so exclude each other: m_week toggles on a switch
    // in either direction, and one connection is enough.
    connect(m_week, &QRadioButton::toggled, this, &CDSTSettingDlg::onSelectWeek);
    // Neither button is checked yet, so no signal has chosen a form. This starts with the date
    // form, at 1 May and 1 October of this machine's year.
    onSelectWeek(false);
}

void CDSTSettingDlg::setDstTime(const char* begin, const char* end)
{
    if (!begin || !end)
        return;
    std::memcpy(&m_begin, begin, sizeof m_begin);
    std::memcpy(&m_end, end, sizeof m_end);
    // The begin point alone decides the mode for both rows.
    const bool week = m_begin.week != 0;
    if (week)
        m_week->setChecked(true);
    else
        m_date->setChecked(true);
    // Called directly because a button already in the wanted state emits nothing; a repeated call
    // gives the same result.
    onSelectWeek(week);
    const DstPoint* points[] = {&m_begin, &m_end};
    for (int k = 0; k < 2; ++k) {
        const DstPoint& p = *points[k];
        Row& row = m_rows[k];
        row.month->setCurrentIndex(p.month >= 1 && p.month <= 12 ? p.month - 1 : -1);
        if (week) {
            row.index->setCurrentIndex(p.week >= 1 && p.week <= 5 ? p.week - 1 : -1);
            row.weekday->setCurrentIndex(p.day >= 7 ? 6 : p.day);
        }
        const QTime time(p.hour, p.minute, 0);
        // An invalid time, such as hour 24, leaves the editor as it was.
        if (time.isValid())
            row.time->setTime(time);
    }
    setDates();
}

void CDSTSettingDlg::getDstTime(char* begin, char* end) const
{
    if (!begin || !end)
        return;
    std::memcpy(begin, &m_begin, sizeof m_begin);
    std::memcpy(end, &m_end, sizeof m_end);
}

void CDSTSettingDlg::setDates()
{
    m_rows[0].date->setDate(PointDate(m_begin, 5));
    m_rows[1].date->setDate(PointDate(m_end, 10));
}

// Both date editors return to the held points on a switch, so dates entered but not yet saved are
// dropped. The held day may be a day of the month from a date rule and is capped for the weekday
// list: 26 selects position 6, Saturday.
void CDSTSettingDlg::onSelectWeek(bool week)
{
    const DstPoint* points[] = {&m_begin, &m_end};
    for (int k = 0; k < 2; ++k) {
        Row& row = m_rows[k];
        row.forms->setCurrentIndex(week ? 0 : 1);
        if (week)
            row.weekday->setCurrentIndex(points[k]->day > 6 ? 6 : points[k]->day);
    }
    setDates();
}

// Turns a row into a point: in week mode March, Last, Sunday at 02:00 becomes month 3, week 5, day
// 0, hour 2, minute 0. The year comes from the date editor in both modes, since the week form has
// none; setDates fills that editor even while it is hidden.
void CDSTSettingDlg::readRow(const Row& row, bool week, DstPoint& p)
{
    const QDate date = row.date->date();
    p.month = week ? row.month->currentIndex() + 1 : date.month();
    p.hour = row.time->time().hour();
    p.minute = row.time->time().minute();
    p.week = week ? row.index->currentIndex() + 1 : 0;
    p.day = week ? row.weekday->currentIndex() : date.day();
    p.year = date.year();
}

void CDSTSettingDlg::onSaveConfig()
{
    const bool week = m_week->isChecked();
    readRow(m_rows[0], week, m_begin);
    readRow(m_rows[1], week, m_end);
    accept();
}
