/*
 * Shows and saves the device's general settings, among which the clock needs the closest care. An
 * update copies the record into the widgets and pairs the device's time with a steady-clock
 * reading, so that the time can be run on later. A save writes the widgets back at once, but
 * prepareClock writes the clock again just before the record goes, because the save may have
 * waited in a queue. clockSaveEnded then takes back a typed time that the device refused. Counters
 * of edits, reads and saves tell a queued save whether the page still holds the state it was made
 * from.
 */
#include "csystemconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "cdstsettingdlg.h"
#include "cgloballogic.h"
#include "deviceconfigcontext.h"
#include "pageform.h"
#include "planform.h"

using configrecord::RecordView;

namespace {

// ZoneValue reads these by character position, so a new entry needs the same layout: sign at 4,
// two hour digits from 5, two minute digits from 8.
constexpr const char* kZones[] = {
    "[UTC-12:00]", "[UTC-11:00]", "[UTC-10:00]", "[UTC-09:00]", "[UTC-08:00]", "[UTC-07:00]", "[UTC-06:00]",
    "[UTC-05:00]", "[UTC-04:00]", "[UTC-03:30]", "[UTC-03:00]", "[UTC-02:00]", "[UTC-01:00]", "[UTC+00:00]",
    "[UTC+01:00]", "[UTC+02:00]", "[UTC+03:00]", "[UTC+03:30]", "[UTC+04:00]", "[UTC+04:30]", "[UTC+05:00]",
    "[UTC+05:30]", "[UTC+05:45]", "[UTC+06:00]", "[UTC+06:30]", "[UTC+07:00]", "[UTC+08:00]", "[UTC+09:00]",
    "[UTC+09:30]", "[UTC+10:00]", "[UTC+11:00]", "[UTC+12:00]", "[UTC+13:00]"};

// By id.
constexpr const char* kLanguageNames[] = {
    "English", "SimpChinese", "TradChinese", "Italian", "Spanish", "Japanese", "Russian", "French",
    "German", "Portugal", "Turkey", "Poland", "Romanian", "Hungarian", "Finnish", "Estonian",
    "Korean", "Farsi", "Dansk", "Thai", "Greek", "Vietnamese", "Ukrainian", "Brazilian",
    "Hebrew", "Indonesian", "Arabic", "Swedish", "Czech", "Bulgarian", "Slovakia", "Dutch"};

// "[UTC-03:30]" -> -330.
int ZoneValue(const char* zone)
{
    const QString text = QString::fromLatin1(zone);
    const int hours = text.mid(5, 2).toInt();
    const int minutes = text.mid(8, 2).toInt();
    // The sign covers hours and minutes together: -(300 + 30) is -330, where a sign on the hours
    // alone would give -270.
    return (text[4] == QLatin1Char('-') ? -1 : 1) * (hours * 100 + minutes);
}

// A name field's bytes up to its first zero, never past its width.
QByteArray FieldBytes(const char* field, int width)
{
    return QByteArray(field, qsizetype(strnlen(field, size_t(width))));
}

}  // namespace

// Division truncates toward zero, so both parts carry the sign of the zone: -330 gives h = -3 and
// m = -30, and a bias of 210. Zones east of UTC come out negative: 545 gives -345.
int32_t CSystemConfig::biasOfZone(int zoneValue)
{
    const int h = zoneValue / 100;
    const int m = zoneValue - 100 * h;
    return -(60 * h + m);
}

int CSystemConfig::zoneOfBias(int32_t bias)
{
    // Undoes biasOfZone: 210 gives h = 3 and m = 30, so -330. The lowest 32-bit bias would come to
    // 3579139408, which is clamped to 2147483647 and matches no item of the zone list.
    const int64_t h = bias / 60;
    const int64_t m = bias - 60 * h;
    // The bias is any word the device sends: a hundred times its hours may not fit an int.
    return int(std::clamp<int64_t>(-(100 * h + m), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CSystemConfig::setSteadyClock(SteadyClock clock)
{
    // A call through an empty std::function throws, so an empty one is replaced here.
    if (!clock)
        clock = [] {
            using namespace std::chrono;
            // The starting point of this count has no meaning; the page uses differences between
            // two readings. Changing the clock after a read would leave m_readAt on the old
            // clock's scale.
            return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    m_steadyClock = std::move(clock);
}

CSystemConfig::CSystemConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setSteadyClock({});
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    setObjectName(QStringLiteral("CSystemConfig"));
    resize(855, 504);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(40, 40, 40, 40);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(15);
    using pageform::combo;
    using pageform::label;

    m_zoneLabel = label(this, "labelTimeZone", tr("TimeZone"));
    m_zone = new QComboBox(this);
    m_zone->setObjectName(QStringLiteral("comboBoxTimeZone"));
    m_zone->setMinimumWidth(280);
    // The value goes along as item data, so updates and saves work with numbers such as -330 and
    // do not depend on the translated text or the row.
    for (const char* zone : kZones)
        m_zone->addItem(tr(zone), ZoneValue(zone));
    m_zone->setCurrentIndex(0);
    grid->addWidget(m_zoneLabel, 0, 0);
    grid->addWidget(m_zone, 0, 1, 1, 3);

    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("dateEditDate"));
    // As wide as the standard display needs: a long month name must not be cut.
    m_date->setMinimumWidth(m_date->sizeHint().width());
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("timeEditTime"));
    m_time->setMaximumWidth(100);
    m_dst = new QCheckBox(tr("DST"), this);
    m_dst->setObjectName(QStringLiteral("checkBoxDST"));
    m_dstSetting = new QToolButton(this);
    m_dstSetting->setObjectName(QStringLiteral("toolButtonDSTSetting"));
    m_dstSetting->setText(tr("Setting"));
    m_dstSetting->setMaximumSize(60, 30);
    grid->addWidget(label(this, "labelSystemTime", tr("System Time")), 1, 0);
    grid->addWidget(m_date, 1, 1);
    grid->addWidget(m_time, 1, 2);
    auto* dstRow = new QHBoxLayout;
    dstRow->addWidget(m_dst);
    dstRow->addWidget(m_dstSetting);
    dstRow->addStretch(1);
    grid->addLayout(dstRow, 1, 3);

    // For the date, time and disk-full lists the row itself is the stored value, so the order of
    // the entries is part of the record format: 24H is 0 and 12H is 1. The language and video
    // standard lists start empty and are filled at each update.
    m_dateFormat = combo(this, "comboBoxDateFormat", {tr("YYMMDD"), tr("MMDDYY"), tr("DDMMYY")});
    m_dateSeparator = combo(this, "comboBoxDateSeparator", {".", "-", "/"});
    m_timeFormat = combo(this, "comboBoxTimeFormat", {tr("24H"), tr("12H")});
    m_language = combo(this, "comboBoxLanguage", {});
    m_diskFull = combo(this, "comboBoxOprWhenDiskFull", {tr("StopRecord"), tr("OverWrite")});
    m_videoStandard = combo(this, "comboBoxVideoStandard", {});
    const std::pair<const char*, QComboBox*> rows[] = {
        {"Date Format", m_dateFormat}, {"Date Separator", m_dateSeparator}, {"Time Format", m_timeFormat},
        {"Language", m_language}, {"Operation When Disk Full", m_diskFull}, {"Video Standard", m_videoStandard}};
    // Rows 0 and 1 hold the zone and the system time. The six lists take rows 2 to 7, and the
    // standby time sits at a fixed row 8, which has to move if a list is added.
    int row = 2;
    for (const auto& [caption, box] : rows) {
        box->setMaximumWidth(120);
        box->setMinimumWidth(120);
        grid->addWidget(label(this, "", tr(caption)), row, 0);
        grid->addWidget(box, row, 1);
        ++row;
    }
    m_standby = new QLineEdit(this);
    m_standby->setObjectName(QStringLiteral("lineEditStandbyTime"));
    // The validator limits typing, not setText(): a stored value outside 0 to 60 is still shown as
    // it is.
    m_standby->setValidator(new pageform::BoundedIntValidator(0, 60, m_standby));
    m_standby->setMaximumWidth(120);
    grid->addWidget(label(this, "labelStandbyTime", tr("Standby Time")), 8, 0);
    grid->addWidget(m_standby, 8, 1);
    grid->addWidget(label(this, "labelMinutes", tr("Minutes")), 8, 2);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(4, 1);
    auto* buttonRow = new QHBoxLayout;
    grid->addLayout(buttonRow, 10, 0, 1, 5);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, buttonRow);

    connect(buttons.ok, &QToolButton::clicked, this, &CSystemConfig::onOK);
    connect(buttons.cancel, &QToolButton::clicked, this, &CSystemConfig::returnToMainPanel);
    connect(buttons.apply, &QToolButton::clicked, this, &CSystemConfig::onApply);
    connect(m_dstSetting, &QToolButton::clicked, this, &CSystemConfig::onBtnDstSetting);
    connect(m_dst, &QCheckBox::stateChanged, this, &CSystemConfig::onEnableDst);
    // These two signals also fire when an update sets the fields from code, which is why
    // onUpdateConfig clears the edited flag after filling them.
    connect(m_date, &QDateEdit::dateChanged, this, &CSystemConfig::markClockEdited);
    connect(m_time, &QTimeEdit::timeChanged, this, &CSystemConfig::markClockEdited);
}

void CSystemConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace, "updateSystemConfig");
    const RecordView r(m_record, configSize());
    const bool zones = r.u8(kTimeZoneSupport) != 0 && r.u8(kTimeZoneHide) == 0;
    m_zone->setVisible(zones);
    m_zoneLabel->setVisible(zones);
    // The stored bias is looked up by value: 210 becomes -330 and selects [UTC-03:30].
    const int zone = m_zone->findData(zoneOfBias(r.i32(kTimeZone)));
    if (zone >= 0)
        m_zone->setCurrentIndex(zone);

    m_dst->setChecked(r.i32(kDstEnable) != 0);
    // Set here as well as in onEnableDst, because setChecked() emits nothing when the state stays
    // the same: on a first read with daylight saving off, the button would remain enabled.
    m_dstSetting->setEnabled(r.i32(kDstEnable) != 0);
    // An impossible date or time, such as month 13, leaves its field untouched and makes
    // m_deviceClock invalid. The next save then sends the shown fields as if they had been typed.
    const QDate date(r.i32(kYear), r.i32(kMonth), r.i32(kDay));
    if (date.isValid())
        m_date->setDate(date);
    const QTime time(r.i32(kHour), r.i32(kMinute), r.i32(kSecond));
    if (time.isValid())
        m_time->setTime(time);
    // UTC only as a frame without daylight-saving gaps: the fields are the device's local time.
    m_deviceClock = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC) : QDateTime();
    m_readAt = m_steadyClock();
    // Has to come after setDate() and setTime(), which have just marked the clock as edited.
    // m_edits is not reset, since waiting saves compare their own count with it.
    m_clockEdited = false;
    m_refused.reset();
    m_clockOwner = 0;
    // Saves made before this read now carry an older count, so they can neither replace the page's
    // clock nor roll it back.
    ++m_reads;
    configrecord::selectIndex(m_dateFormat, r.i32(kDateFormat));
    configrecord::selectIndex(m_dateSeparator, r.i32(kDateSeparator));
    configrecord::selectIndex(m_timeFormat, r.i32(kTimeFormat));

    m_language->clear();
    const int languages = configrecord::clampCount(r.i32(kLanguageCount), kLanguageMax);
    for (int i = 0; i < languages; ++i) {
        const QByteArray name = FieldBytes(m_record + kLanguages + kNameWidth * i, kNameWidth);
        // The device sends names, while the record stores the id, which is the index in
        // kLanguageNames. If German comes first in the device's list, it gets row 0 but carries 8.
        // A name missing from the table gets no item.
        for (int id = 0; id < int(std::size(kLanguageNames)); ++id) {
            if (name == kLanguageNames[id]) {
                m_language->addItem(tr(kLanguageNames[id]), id);
                break;
            }
        }
    }
    const int language = m_language->findData(r.i32(kLanguage));
    if (language >= 0)
        m_language->setCurrentIndex(language);

    configrecord::selectIndex(m_diskFull, r.i32(kDiskFullAction));
    m_videoStandard->clear();
    const int standards = configrecord::clampCount(r.i32(kVideoStandardCount), kVideoStandardMax);
    // Unlike languages, standards are stored by their position in the device's own list, so each
    // name sent gets a row, known or not; skipping one would shift the rows after it.
    for (int i = 0; i < standards; ++i) {
        const QByteArray name = FieldBytes(m_record + kVideoStandards + kNameWidth * i, kNameWidth);
        m_videoStandard->addItem(tr(name.constData()));
    }
    configrecord::selectIndex(m_videoStandard, r.i32(kVideoStandard));
    m_standby->setText(QString::number(r.i32(kStandbyTime)));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CSystemConfig::onSaveConfig()
{
    RecordView r(m_record, configSize());
    if (m_zone->currentIndex() >= 0)
        r.setI32(kTimeZone, biasOfZone(m_zone->currentData().toInt()));
    r.setI32(kDstEnable, m_dst->isChecked() ? 1 : 0);
    // A typed time goes as shown; the device's own clock is run on when the save goes.
    ClockSave clock;
    // Without a valid device clock there is nothing to run on, so the shown fields count as typed
    // even if nobody touched them.
    clock.typed = m_clockEdited || !m_deviceClock.isValid();
    clock.time = QDateTime(m_date->date(), m_time->time(), Qt::UTC);
    clock.edits = m_edits;
    clock.reads = m_reads;
    // Counting up before use makes the first token 1, which leaves 0 in m_clockOwner free to mean
    // that no save owns the clock.
    clock.token = ++m_saves;
    clock.known = {m_deviceClock, m_readAt};
    writeClock(r, clock.typed ? clock.time : runningClock());
    // A list left without a selection (a stored value it does not offer) keeps that value.
    using configrecord::keepUnselected;
    r.setI32(kDateFormat, keepUnselected(m_dateFormat, r.i32(kDateFormat), m_dateFormat->currentIndex()));
    r.setI32(kDateSeparator, keepUnselected(m_dateSeparator, r.i32(kDateSeparator), m_dateSeparator->currentIndex()));
    r.setI32(kTimeFormat, keepUnselected(m_timeFormat, r.i32(kTimeFormat), m_timeFormat->currentIndex()));
    r.setI32(kDiskFullAction, keepUnselected(m_diskFull, r.i32(kDiskFullAction), m_diskFull->currentIndex()));
    r.setI32(kVideoStandard, keepUnselected(m_videoStandard, r.i32(kVideoStandard), m_videoStandard->currentIndex()));
    // Languages go back as the id held in the item data, not as the row like the lists above.
    r.setI32(kLanguage, keepUnselected(m_language, r.i32(kLanguage), m_language->currentData().toInt()));
    // An empty field is saved as 0.
    r.setI32(kStandbyTime, m_standby->text().toInt());
    // The queue runs these steps only while the page lives.
    auto state = std::make_shared<ClockSave>(clock);
    saveWith({std::nullopt, [this, state](CSaveQueue::Save& save) { prepareClock(save, *state); },
              [this, state](const CSaveQueue::Save&, const CSaveQueue::Outcome& outcome) {
                  clockSaveEnded(*state, outcome);
              }});
}

void CSystemConfig::prepareClock(CSaveQueue::Save& save, ClockSave& clock)
{
    // This is the save's own record, not m_record, so later edits on the page do not leak into it.
    // The smaller of the two sizes keeps the view inside the buffer.
    RecordView r(save.record.get(), std::min(save.size, configSize()));
    // Read anew since (another device, or the same one again): the page's clock is not
    // the one this save was made from.
    const bool current = clock.reads == m_reads;
    if (!clock.typed && current && m_refused) {
        // A typed time refused while this save waited: it goes with this one, whose
        // answer decides.
        clock.typed = true;
        clock.time = *m_refused;
        clock.edits = -1;
    }
    if (!clock.typed) {
        // Sent now, the clock shown at Apply would set the device's back by the wait.
        const Clock known = current ? Clock{m_deviceClock, m_readAt} : clock.known;
        // With no valid clock, the fields stay as onSaveConfig wrote them.
        if (known.clock.isValid())
            writeClock(r, runOn(known));
        return;
    }
    // A typed time goes out unchanged, without the wait added.
    writeClock(r, clock.time);
    clock.sent = true;
    if (!current)
        return;
    // A typed time is sent once: from now on it is the device's clock, carried forward as
    // a read one is, unless the device refuses it.
    clock.before = {m_deviceClock, m_readAt};
    // clock.before has to be filled before these two lines overwrite what it keeps.
    m_deviceClock = clock.time;
    m_readAt = m_steadyClock();
    // A later typed save takes the ownership over, and a refusal of the earlier one then no longer
    // touches the clock.
    m_clockOwner = clock.token;
    m_refused.reset();
    // If the operator typed again while this save waited, say 4 edits at Apply and 5 now, the flag
    // stays set and the next save sends the newer time.
    if (clock.edits == m_edits || clock.edits < 0)
        m_clockEdited = false;
}

void CSystemConfig::clockSaveEnded(const ClockSave& clock, const CSaveQueue::Outcome& outcome)
{
    // Unanswered (timed out) it may yet be taken: its late answer decides. A reboot asked
    // for still means the device took the record.
    const bool taken = outcome.result == KALVO_OK || outcome.result == KALVO_REBOOT_NEEDED;
    // Rolls back only a typed time that was sent and clearly refused, while no read and no later
    // typed save has replaced it. If saves 1 and 2 both sent a time, the owner is 2 and a refusal
    // of 1 changes nothing.
    if (!clock.sent || !outcome.answered || taken || clock.reads != m_reads || m_clockOwner != clock.token)
        return;
    // The old clock returns with its own reading, so runOn also counts the time that passed while
    // the refused one stood in.
    m_deviceClock = clock.before.clock;
    m_readAt = clock.before.at;
    // With no owner left, a second answer to the same save is ignored.
    m_clockOwner = 0;
    m_refused = clock.time;
}

QDateTime CSystemConfig::runOn(const Clock& clock) const
{
    // The clock shown stood still since the read; the device's did not.
    const qint64 elapsed = std::max<qint64>(0, m_steadyClock() - clock.at);
    // Rounds to the nearest second: 1499 ms adds 1 and 1500 ms adds 2. The lower bound of 0 keeps
    // a supplied clock that runs backwards from setting the time back.
    return clock.clock.addSecs((elapsed + 500) / 1000);
}

// Needs a valid clock: an invalid one would store year 0 and hour -1. It takes a view, so it
// serves the page's record and a queued copy alike.
void CSystemConfig::writeClock(RecordView& r, const QDateTime& clock)
{
    r.setI32(kYear, clock.date().year());
    r.setI32(kMonth, clock.date().month());
    r.setI32(kDay, clock.date().day());
    r.setI32(kHour, clock.time().hour());
    r.setI32(kMinute, clock.time().minute());
    r.setI32(kSecond, clock.time().second());
}

void CSystemConfig::onBtnDstSetting()
{
    CDSTSettingDlg dialog(nullptr);
    RecordView r(m_record, configSize());
    // Both points start with a year, which is taken from the record before the dialog is given
    // them.
    r.setI32(kDstEnd, r.i32(kYear));
    r.setI32(kDstBegin, r.i32(kYear));
    char* begin = m_record + kDstBegin;
    char* end = m_record + kDstEnd;
    dialog.setDstTime(begin, end);
    // Accepted changes are copied into m_record and go out with the page's next save. Each point
    // has 24 bytes, so the first one ends at 8788, where the second begins.
    if (dialog.exec() == QDialog::Accepted) {
        dialog.onSaveConfig();
        dialog.getDstTime(begin, end);
    }
}

void CSystemConfig::onEnableDst(int state)
{
    // Runs for changes made by an update as well as by the operator.
    m_dstSetting->setEnabled(state == Qt::Checked);
}

void CSystemConfig::onOK()
{
    onSaveConfig();
    // The save may still be waiting in the queue when this signal goes out.
    emit returnToMainPanel();
}

void CSystemConfig::onApply()
{
    onSaveConfig();
}
