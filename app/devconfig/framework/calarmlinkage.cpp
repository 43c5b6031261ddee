/*
 * Builds the alarm-linkage controls of a configuration page and moves their state to and from a
 * binary block of the device's settings. The constructor makes the widgets and connects them; load
 * then keeps a pointer to the block and fills the lists, whose item data holds each channel's
 * state while it is edited. The boxes beside a list show and change only its current item, and
 * save writes the items back. The period window is the exception: its values go into the block as
 * soon as it signals them. The block must stay valid as long as either can happen.
 */
#include "calarmlinkage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>

#include "calarmperiod.h"
#include "cconfigpagebase.h"
#include "configrecord.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"

using configrecord::RecordView;

namespace {
constexpr int kSub = CAlarmLinkage::kSize;

// A PTZ entry as one item value: the operation in the upper half, the number in the
// lower. An entry of the device's that does not fit has no value and is saved as read.
QVariant PtzValue(int32_t operation, int32_t number)
{
    // 0x7FFF above 0xFFFF is 2147483647, the largest int, so anything accepted packs without
    // overflow or a negative result.
    if (operation < 0 || operation > 0x7FFF || number < 0 || number > 0xFFFF)
        return QVariant();
    // Operation 2 with number 5 becomes 131077; shifting right by 16 gives 2 again and masking
    // with 0xFFFF gives 5.
    return operation * 65536 + number;
}
}  // namespace

int32_t CAlarmLinkage::channelSum(int32_t first, int32_t second)
{
    // Summed in 64 bits, because two counts from the device can exceed int32: 2147483647 and 1
    // stay at 2147483647 instead of wrapping.
    return int32_t(std::clamp<int64_t>(int64_t(first) + second, INT32_MIN, INT32_MAX));
}

CAlarmLinkage::Header CAlarmLinkage::detectHeader(const char* record, int32_t size)
{
    const RecordView r(const_cast<char*>(record), size);
    Header h;
    h.phoneReport = r.u8(0) != 0;
    h.record = r.u8(1) != 0;
    h.snapshot = r.u8(2) != 0;
    h.ftp = r.u8(3) != 0;
    h.ptz = r.u8(4) != 0;
    h.writeLog = r.u8(5) != 0;
    // Two channel counts stand side by side and are added, so one numbering in the lists runs over
    // both.
    h.channels = channelSum(r.i32(8), r.i32(12));
    h.outputs = r.i32(16);
    return h;
}

// Widgets get the page as parent when created, since the grid has no parent here to pass one on,
// and the page deletes them together with this object. period may be null; each use of it is
// checked.
CAlarmLinkage::CAlarmLinkage(QWidget* page, CAlarmPeriod* period, bool modalPeriod, const Names& names)
    : QObject(page), m_page(page), m_period(period), m_modal(modalPeriod)
{
    // Texts are looked up under the page's class name. metaObject is virtual, so during the page's
    // own construction it names the class whose constructor is running.
    const char* context = page->metaObject()->className();
    auto tr = [context](const char* text) { return QCoreApplication::translate(context, text); };
    auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(tr(text), page);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // The channel lists are 130 wide at the most, unless the longest item of a 64-channel
    // device needs more: 130 cuts "Channel1 Enable" already.
    const QString channel = tr("Channel") + QStringLiteral("64");
    const QStringList longest = {channel + QLatin1Char(' ') + tr("Enable"),
                                 channel + QLatin1Char('-') + tr("Pattern") + QStringLiteral("-255")};
    auto list = [&](const char* name) {
        auto* c = new QComboBox(page);
        c->setObjectName(QLatin1String(name));
        c->setMinimumWidth(120);
        int text = 0;
        for (const QString& item : longest)
            text = std::max(text, c->fontMetrics().horizontalAdvance(item));
        QStyleOptionComboBox option;
        option.initFrom(c);
        const QSize box = c->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, c->fontMetrics().height()), c);
        c->setMaximumWidth(std::max(130, box.width()));
        // The items come with the record, after the first show.
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    };
    auto enable = [&](const char* name) {
        auto* b = new QCheckBox(tr("Enable"), page);
        b->setObjectName(QLatin1String(name));
        b->setLayoutDirection(Qt::RightToLeft);
        return b;
    };
    auto delay = [&](const char* name, int max) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        // The validator does not settle the range: 5 is accepted, and with a top of 300 it lets
        // 999 stand as unfinished input. save therefore checks the limits itself.
        e->setValidator(new QIntValidator(0, max, e));
        e->setMinimumWidth(80);
        e->setMaximumWidth(100);
        return e;
    };
    auto onOff = [&](const char* name) {
        auto* c = new QComboBox(page);
        c->setObjectName(QLatin1String(name));
        c->addItems({tr("OFF"), tr("ON")});
        return c;
    };

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(10);
    auto* periodLabel = label(names.periodLabel, "Period");
    auto* periodButton = new QToolButton(page);
    periodButton->setObjectName(QLatin1String(names.periodButton));
    periodButton->setText(tr("Setting"));
    periodButton->setFixedSize(80, 25);

    auto* alarmOutLabel = label("labelAlarmOut", "AlarmOut");
    m_alarmOutList = list("comboBoxAlarmOutChannel");
    m_alarmOutEnable = enable("checkBoxEnableAlarmOut");
    auto* alarmOutDelayLabel = label("labelDelayAlarmOut", "Delay");
    m_alarmOutDelay = delay("lineEditAlarmOutDelay", 3000);
    auto* alarmOutSeconds = label(names.secondsAlarmOut, "Seconds");
    m_alarmOutRow = {m_alarmOutList, m_alarmOutEnable, m_alarmOutDelay, alarmOutLabel, alarmOutDelayLabel,
                     alarmOutSeconds};

    auto* recordLabel = label("labelRecord", "Record");
    m_recordList = list("comboBoxRecordChannel");
    m_recordEnable = enable("checkBoxEnableRecord");
    auto* recordDelayLabel = label("labelDelayRecord", "Delay");
    m_recordDelay = delay("lineEditRecordDelay", 300);
    auto* recordSeconds = label(names.secondsRecord, "Seconds");
    m_recordRow = {m_recordList, m_recordEnable, m_recordDelay, recordLabel, recordDelayLabel, recordSeconds};

    auto* snapshotLabel = label("labelSnapshot", "Snapshot");
    m_snapshotList = list("comboBoxSnapshotChannel");
    m_snapshotEnable = enable("checkBoxEnableSnapshot");
    m_snapshotRow = {m_snapshotList, m_snapshotEnable, snapshotLabel};

    auto* tourLabel = label("labelTour", "Tour");
    m_tourList = list("comboBoxTourChannel");
    m_tourEnable = enable("checkBoxEnableTour");
    m_tourRow = {m_tourList, m_tourEnable, tourLabel};

    auto* ptzLabel = label("labelPTZLink", "PTZ Activation");
    m_ptzList = list("comboBoxPTZActivitionChannel");
    m_ptzOperation = new QComboBox(page);
    m_ptzOperation->setObjectName(QStringLiteral("comboBoxPTZActionOpr"));
    m_ptzOperation->setFixedWidth(80);
    m_ptzOperation->addItems({tr("None"), tr("Preset"), tr("Cruise"), tr("Pattern")});
    m_ptzNumber = new QLineEdit(page);
    m_ptzNumber->setObjectName(QStringLiteral("lineEditPTZActivitionParam"));
    m_ptzNumber->setValidator(new QIntValidator(0, 255, m_ptzNumber));
    m_ptzNumber->setFixedWidth(80);
    m_ptzNumber->hide();
    m_ptzRow = {m_ptzList, ptzLabel, m_ptzOperation, m_ptzNumber};

    // box points at the member the loop below fills, and pair at the list that remembers label and
    // box for hiding. The address of always marks the pairs that load never hides; that list
    // itself stays empty.
    struct Pair { const char* labelName; const char* text; const char* boxName; QComboBox** box; QList<QWidget*>* pair; };
    QList<QWidget*> always;
    const Pair pairs[] = {
        {"labelWriteLog", "Write Log", "comboBoxWriteLog", &m_writeLog, &m_writeLogPair},
        {"labelShowMessage", "Show Message", "comboBoxShowMessage", &m_showMessage, &m_showMessagePair},
        {"labelSendEmail", "Send Email", "comboBoxSendEmail", &m_sendEmail, &always},
        {"labelBuzzer", "Buzzer", "comboBoxBuzzer", &m_buzzer, &always},
        {"labelFTP", "FTP", "comboBoxFTP", &m_ftp, &m_ftpPair},
        {"labelPMS", "Phone Report", "comboBoxPhoneReport", &m_phoneReport, &m_phoneReportPair},
    };

    int row = 0;
    m_grid->addWidget(periodLabel, row, 0);
    m_grid->addWidget(periodButton, row++, 1);
    auto place = [&](const QList<QWidget*>& widgets, const QList<int>& columns) {
        for (int i = 0; i < widgets.size(); ++i)
            m_grid->addWidget(widgets[i], row, columns[i]);
        ++row;
    };
    place({alarmOutLabel, m_alarmOutList, m_alarmOutEnable, alarmOutDelayLabel, m_alarmOutDelay, alarmOutSeconds},
          {0, 1, 2, 3, 4, 5});
    place({recordLabel, m_recordList, m_recordEnable, recordDelayLabel, m_recordDelay, recordSeconds},
          {0, 1, 2, 3, 4, 5});
    place({snapshotLabel, m_snapshotList, m_snapshotEnable}, {0, 1, 2});
    place({tourLabel, m_tourList, m_tourEnable}, {0, 1, 2});
    place({ptzLabel, m_ptzList, m_ptzOperation, m_ptzNumber}, {0, 1, 2, 3});
    for (int i = 0; i < 6; ++i) {
        const Pair& p = pairs[i];
        QLabel* l = label(p.labelName, p.text);
        *p.box = onOff(p.boxName);
        if (p.pair != &always)
            *p.pair = {l, *p.box};
        // Three pairs go in a row, each two columns wide: FTP, at index 4, lands in the second row
        // at columns 2 and 3.
        m_grid->addWidget(l, row + i / 3, (i % 3) * 2);
        m_grid->addWidget(*p.box, row + i / 3, (i % 3) * 2 + 1);
    }
    // Columns 0 to 5 are in use, so the empty seventh takes the spare width and the controls stay
    // together.
    m_grid->setColumnStretch(6, 1);

    // Connected only now, after the operation box got its items: adding the first one already
    // changes the current index.
    connect(m_alarmOutList, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onAlarmOutChannelSelected);
    connect(m_recordList, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onRecordChannelSelected);
    connect(m_snapshotList, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onSnapshotChannelSelected);
    connect(m_tourList, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onTourChannelSelected);
    connect(m_alarmOutEnable, &QCheckBox::stateChanged, this, &CAlarmLinkage::onAlarmOutEnableStatusChanged);
    connect(m_recordEnable, &QCheckBox::stateChanged, this, &CAlarmLinkage::onRecordEnableStatusChanged);
    connect(m_snapshotEnable, &QCheckBox::stateChanged, this, &CAlarmLinkage::onSnapshotEnableStatusChanged);
    connect(m_tourEnable, &QCheckBox::stateChanged, this, &CAlarmLinkage::onTourEnableStatusChanged);
    connect(m_ptzOperation, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onPTZActiveOprSelected);
    connect(m_ptzList, &QComboBox::currentIndexChanged, this, &CAlarmLinkage::onPTZActivitionChannelSelected);
    // textEdited comes only from typing, so the slots can call setText on this field without
    // landing here.
    connect(m_ptzNumber, &QLineEdit::textEdited, this, &CAlarmLinkage::onPTZActivitionParamEdit);
    connect(periodButton, &QToolButton::clicked, this, &CAlarmLinkage::onBtnPeriodSetting);
    if (m_period)
        connect(m_period, &CAlarmPeriod::getAlarmPeriod, this, &CAlarmLinkage::onGetAlarmPeriod);
}

QString CAlarmLinkage::flagText(int index, bool on) const
{
    const char* context = m_page->metaObject()->className();
    QString text = QCoreApplication::translate(context, "Channel") + QString::number(index + 1);
    if (on)
        text += QLatin1Char(' ') + QCoreApplication::translate(context, "Enable");
    return text;
}

// index counts from 0 and the text from 1, so index 2 with operation 1 and number 5 reads
// Channel3-Preset-5 when untranslated.
QString CAlarmLinkage::ptzText(int index, int operation, const QString& number) const
{
    const char* context = m_page->metaObject()->className();
    static const char* const names[4] = {"None", "Preset", "Cruise", "Pattern"};
    // A code outside the table is named None, which keeps the index within names; being non-zero,
    // it still shows its number.
    const QString name = QCoreApplication::translate(context, names[operation >= 0 && operation < 4 ? operation : 0]);
    QString text = QCoreApplication::translate(context, "Channel") + QString::number(index + 1) + QLatin1Char('-') + name;
    if (operation != 0)
        text += QLatin1Char('-') + number;
    return text;
}

void CAlarmLinkage::fillFlags(QComboBox* list, int count, int32_t offset)
{
    const RecordView r(m_sub, kSub);
    // The first item added becomes current and would run the selection slot on a half-filled list.
    const QSignalBlocker blocker(list);
    list->clear();
    for (int k = 0; k < count; ++k) {
        // Only the value 1 counts as on. The flag is kept as item data, which sets the check box
        // on selection.
        const bool on = r.u8(offset + k) == 1;
        list->addItem(flagText(k, on), on);
    }
}

void CAlarmLinkage::load(char* sub, const Header& header)
{
    // Only the pointer is kept, no copy: save and the period window later write through it.
    m_sub = sub;
    const RecordView r(m_sub, kSub);
    // Counts from the device: never more items than the tables hold.
    const int n = configrecord::clampCount(header.channels, kFlagEntries);
    const int m = configrecord::clampCount(header.outputs, kFlagEntries);
    const int ptz = configrecord::clampCount(header.channels, kPtzEntries);

    for (QWidget* w : m_alarmOutRow)
        w->setVisible(m > 0);
    fillFlags(m_alarmOutList, m, kAlarmOutFlags);
    m_alarmOutDelay->setText(QString::number(r.i32(kAlarmOutDelay)));
    for (QWidget* w : m_recordRow)
        w->setVisible(header.record);
    fillFlags(m_recordList, n, kRecordFlags);
    m_recordDelay->setText(QString::number(r.i32(kRecordDelay)));
    for (QWidget* w : m_snapshotRow)
        w->setVisible(header.snapshot);
    fillFlags(m_snapshotList, n, kSnapshotFlags);
    for (QWidget* w : m_tourRow)
        w->setVisible(n > 1);
    fillFlags(m_tourList, n, kTourFlags);
    for (QWidget* w : m_ptzRow)
        w->setVisible(header.ptz);
    {
        // Blocked because the box's slot writes into the current PTZ item, and the list may still
        // hold the previous record's items.
        const QSignalBlocker blocker(m_ptzOperation);
        m_ptzOperation->clear();
        m_ptzOperation->addItems({QCoreApplication::translate(m_page->metaObject()->className(), "None"),
                                  QCoreApplication::translate(m_page->metaObject()->className(), "Preset"),
                                  QCoreApplication::translate(m_page->metaObject()->className(), "Cruise"),
                                  QCoreApplication::translate(m_page->metaObject()->className(), "Pattern")});
    }
    // Must follow the loop over the PTZ row, which may just have shown the field along with the
    // rest.
    m_ptzNumber->hide();
    {
        const QSignalBlocker blocker(m_ptzList);
        m_ptzList->clear();
        for (int k = 0; k < ptz; ++k) {
            // Each entry is 8 bytes, operation first and number after it: entry 3 lies at 24 and
            // 28 from the table's start.
            const int operation = r.i32(kPtzTable + 8 * k);
            const int number = r.i32(kPtzTable + 8 * k + 4);
            m_ptzList->addItem(ptzText(k, operation, QString::number(number)), PtzValue(operation, number));
        }
    }
    // Filling left the first item current without a signal. Going back to -1 makes the next
    // setCurrentIndex(0) a real change, so the slots run and the boxes get the first item's state.
    for (QComboBox* list : {m_alarmOutList, m_recordList, m_snapshotList, m_tourList, m_ptzList}) {
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(-1);
    }
    // The first items become current through the lists, so their boxes follow.
    for (QComboBox* list : {m_alarmOutList, m_recordList, m_snapshotList, m_tourList, m_ptzList})
        if (list->count() > 0)
            list->setCurrentIndex(0);

    for (QWidget* w : m_writeLogPair)
        w->setVisible(header.writeLog);
    for (QWidget* w : m_phoneReportPair)
        w->setVisible(header.phoneReport);
    for (QWidget* w : m_ftpPair)
        w->setVisible(header.ftp);
    for (QWidget* w : m_showMessagePair)
        w->setVisible(!DeviceConfigContext::isCamera());
    configrecord::selectIndex(m_showMessage, r.u8(kShowMessage));
    configrecord::selectIndex(m_sendEmail, r.u8(kSendEmail));
    configrecord::selectIndex(m_writeLog, r.u8(kWriteLog));
    configrecord::selectIndex(m_phoneReport, r.u8(kPhoneReport));
    configrecord::selectIndex(m_ftp, r.u8(kFtp));
    configrecord::selectIndex(m_buzzer, r.u8(kBuzzer));
    if (m_period)
        m_period->setTimePreiod(m_sub ? m_sub + kPeriod : nullptr);
}

// Writes all kFlagEntries bytes, also those past the listed channels, and returns the summary byte
// that save stores in the matching kAny field.
uint8_t CAlarmLinkage::collect(QComboBox* list, int32_t offset)
{
    unsigned char flags[kFlagEntries];
    const bool any = comboCheckFlags(flags, list);
    RecordView r(m_sub, kSub);
    for (int k = 0; k < kFlagEntries; ++k)
        r.setU8(offset + k, flags[k] ? 1 : 0);
    return any ? 1 : 0;
}

bool CAlarmLinkage::save()
{
    if (!m_sub)
        return false;
    // The block is written step by step, so after a refused delay the fields before it are new and
    // the later ones still old; only a true result means the block is complete.
    RecordView r(m_sub, kSub);
    const char* context = m_page->metaObject()->className();
    // A delay is written as typed; one outside 10 to max refuses the save with a toast.
    auto delay = [&](QLineEdit* edit, int32_t offset, int max, const char* tooShort, const char* tooLong) {
        // Empty text converts to 0 and is refused as too short.
        const int value = edit->text().toInt();
        r.setI32(offset, value);
        if (value >= 10 && value <= max)
            return true;
        FancyMessageBox::showMessage(QCoreApplication::translate(context, value < 10 ? tooShort : tooLong));
        return false;
    };
    r.setU8(kAnyAlarmOut, collect(m_alarmOutList, kAlarmOutFlags));
    if (!delay(m_alarmOutDelay, kAlarmOutDelay, 3000, "The time of alarmout delay must be more than the 10!",
               "The time of alarmout delay must be less than the 3000!"))
        return false;
    r.setU8(kAnyRecord, collect(m_recordList, kRecordFlags));
    if (!delay(m_recordDelay, kRecordDelay, 300, "The time of record delay must be more than the 10!",
               "The time of record delay must be less than the 300!"))
        return false;
    r.setU8(kAnySnapshot, collect(m_snapshotList, kSnapshotFlags));
    r.setU8(kAnyTour, collect(m_tourList, kTourFlags));
    for (int k = 0; k < std::min(m_ptzList->count(), kPtzEntries); ++k) {
        // An entry without a value is skipped, so its eight bytes stay as the device sent them.
        const QVariant value = m_ptzList->itemData(k);
        if (!value.isValid())
            continue;
        const int data = value.toInt();
        r.setI32(kPtzTable + 8 * k, data >> 16);
        r.setI32(kPtzTable + 8 * k + 4, data & 0xFFFF);
    }
    // Set on every save that gets this far, whatever operations the entries hold.
    r.setU8(kPtzSwitch, 1);
    // A box showing nothing (a stored byte outside OFF/ON) writes the byte back.
    auto flag = [&](QComboBox* box, int32_t offset) {
        r.setU8(offset, configrecord::keepUnselected(box, r.u8(offset), box->currentIndex() != 0 ? 1 : 0));
    };
    flag(m_showMessage, kShowMessage);
    flag(m_sendEmail, kSendEmail);
    flag(m_writeLog, kWriteLog);
    flag(m_phoneReport, kPhoneReport);
    flag(m_ftp, kFtp);
    flag(m_buzzer, kBuzzer);
    return true;
}

void CAlarmLinkage::selected(QComboBox* list, QCheckBox* box, int index)
{
    if (index < 0 || index >= list->count())
        return;
    // If the box changes, enableChanged runs and writes the same state back to the item, because
    // the list has already moved to index.
    box->setChecked(list->itemData(index).toBool());
}

void CAlarmLinkage::onRecordChannelSelected(int index) { selected(m_recordList, m_recordEnable, index); }
void CAlarmLinkage::onAlarmOutChannelSelected(int index) { selected(m_alarmOutList, m_alarmOutEnable, index); }
void CAlarmLinkage::onSnapshotChannelSelected(int index) { selected(m_snapshotList, m_snapshotEnable, index); }
void CAlarmLinkage::onTourChannelSelected(int index) { selected(m_tourList, m_tourEnable, index); }

void CAlarmLinkage::enableChanged(QComboBox* list, int state)
{
    const int index = list->currentIndex();
    if (index < 0)
        return;
    // The item is the store for the state, so text and data change together: the text is what the
    // list shows, the data what returns when the channel is selected again.
    const bool on = state == Qt::Checked;
    list->setItemText(index, flagText(index, on));
    list->setItemData(index, on);
}

void CAlarmLinkage::onRecordEnableStatusChanged(int state) { enableChanged(m_recordList, state); }
void CAlarmLinkage::onAlarmOutEnableStatusChanged(int state) { enableChanged(m_alarmOutList, state); }
void CAlarmLinkage::onSnapshotEnableStatusChanged(int state) { enableChanged(m_snapshotList, state); }
void CAlarmLinkage::onTourEnableStatusChanged(int state) { enableChanged(m_tourList, state); }

void CAlarmLinkage::onPTZActivitionChannelSelected(int index)
{
    if (index < 0)
        return;
    const QVariant value = m_ptzList->itemData(index);
    if (!value.isValid()) {
        // The device's entry as read: its number, and no operation chosen.
        const RecordView r(m_sub, kSub);
        if (index < kPtzEntries)
            m_ptzNumber->setText(QString::number(r.i32(kPtzTable + 8 * index + 4)));
        // The operation slot returns at once for -1, so the item stays without a value and save
        // leaves the entry alone.
        m_ptzOperation->setCurrentIndex(-1);
        return;
    }
    const int data = value.toInt();
    // Set here because choosing the operation below sends no signal when the box already shows it,
    // as between two channels both on Preset.
    m_ptzNumber->setText(QString::number(data & 0xFFFF));
    const int operation = data >> 16;
    // An unknown code keeps its item; the box shows nothing for it.
    m_ptzOperation->setCurrentIndex(operation >= 0 && operation < 4 ? operation : -1);
}

void CAlarmLinkage::onPTZActiveOprSelected(int operation)
{
    const int index = m_ptzList->currentIndex();
    if (operation < 0 || m_ptzList->count() == 0 || index < 0)
        return;
    m_ptzNumber->setVisible(operation != 0);
    // The number outlives a change of operation: 65541, Preset with 5, becomes 131077, Cruise with
    // 5. An item without a value converts to 0 and starts at number 0.
    const int number = m_ptzList->itemData(index).toInt() & 0xFFFF;
    m_ptzNumber->setText(QString::number(number));
    m_ptzList->setItemData(index, operation * 65536 + number);
    m_ptzList->setItemText(index, ptzText(index, operation, QString::number(number)));
}

void CAlarmLinkage::onPTZActivitionParamEdit(const QString& text)
{
    const int index = m_ptzList->currentIndex();
    const int operation = m_ptzOperation->currentIndex();
    if (index < 0 || operation < 0)
        return;
    m_ptzList->setItemText(index, ptzText(index, operation, text));
    // Typing 12 under Preset stores 65548. Empty text converts to 0, while the item's text then
    // ends in a bare dash. The number has to stay below 65536, or it would spill into the
    // operation.
    m_ptzList->setItemData(index, text.toInt() + operation * 65536);
}

void CAlarmLinkage::onBtnPeriodSetting()
{
    if (!m_period)
        return;
    m_period->setTimePreiod(m_sub ? m_sub + kPeriod : nullptr);
    // exec returns only after the window closes, show at once; either way the values arrive
    // through onGetAlarmPeriod.
    if (m_modal)
        m_period->exec();
    else
        m_period->show();
}

void CAlarmLinkage::onGetAlarmPeriod()
{
    // Goes straight into the block, so save has nothing to collect for the periods. A signal
    // before any load finds no block and is dropped.
    if (m_period && m_sub)
        m_period->copyTo(m_sub + kPeriod);
}

// Switches the direct children only; what lies deeper follows, as Qt disables a widget's
// descendants with it. Child windows are left out, so a dialog belonging to the page stays usable,
// and except is passed over to keep its own state.
void CAlarmLinkage::enableChildren(QWidget* page, QWidget* except, bool enabled)
{
    for (QObject* child : page->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != except && !w->isWindow())
            w->setEnabled(enabled);
}
