/*
 * Shows one alarm input for editing, working directly on a device record of fixed byte offsets. An
 * update for the page's channel decides which entries that channel has, a local one, a network one
 * or both, and copies the chosen entry from the record into the widgets. Saving goes the other
 * way: the widgets are written into the entry that the type selector stands for, and the linkage
 * part is saved before the base class takes over. The selector, the two availability flags and the
 * network index together name the current entry, so loading, saving and the period dialog all have
 * to read them alike.
 */
#include "calarminputconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QToolButton>

#include "calarmperiod.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

CAlarmInputConfig::CAlarmInputConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CAlarmInputConfig"));
    resize(893, 610);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 40, 40);
    using pageform::label;
    m_alarmTypeLabel = label(this, "labelAlarmType", tr("AlarmType"));
    m_alarmType = pageform::combo(this, "comboBoxAlarmType", {});
    m_alarmType->setMinimumWidth(130);
    grid->addWidget(m_alarmTypeLabel, 0, 0);
    grid->addWidget(m_alarmType, 0, 1);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    grid->addWidget(m_enable, 1, 0);
    grid->addWidget(label(this, "labelType", tr("Type")), 2, 0);
    m_contactType = pageform::combo(this, "comboBoxType", {tr("Normal Close"), tr("Normal Open")});
    m_contactType->setMinimumWidth(130);
    grid->addWidget(m_contactType, 2, 1);
    grid->addWidget(label(this, "label", tr("Interval")), 3, 0);
    m_interval = new QLineEdit(this);
    m_interval->setObjectName(QStringLiteral("lineEditInterval"));
    m_interval->setValidator(new QIntValidator(0, 600, m_interval));
    m_interval->setMaximumWidth(130);
    grid->addWidget(m_interval, 3, 1);
    grid->addWidget(label(this, "label_2", tr("Seconds")), 3, 2);

    m_alarmPeriod = new CAlarmPeriod(this);
    // Hands over the address of the record pointer, through which all later reads and writes of
    // this page go.
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    m_linkage = new CAlarmLinkage(this, m_alarmPeriod, false, {.periodLabel = "labelPeriod"});
    grid->addLayout(m_linkage->layout(), 4, 0, 1, 8);

    // Read from the record, never written, never shown.
    auto* messages = new QHBoxLayout;
    QLabel* mobileLabel = label(this, "labelMobileMsg", tr("MobileMsg"));
    m_mobileMessage = pageform::combo(this, "comboBoxMobileMsg", {tr("OFF"), tr("ON")});
    QLabel* mediaLabel = label(this, "labelMultiMedia", tr("MultiMedia"));
    m_multiMedia = pageform::combo(this, "comboBoxMultiMedia", {tr("OFF"), tr("ON")});
    m_hiddenMessages = {mobileLabel, m_mobileMessage, mediaLabel, m_multiMedia};
    for (QWidget* w : m_hiddenMessages) {
        messages->addWidget(w);
        w->hide();
    }
    grid->addLayout(messages, 5, 0, 1, 8);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(7, 1);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    grid->addLayout(row, 7, 0, 1, 8);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, row);
    connect(buttons.ok, &QToolButton::clicked, this, &CAlarmInputConfig::onOK);
    connect(buttons.cancel, &QToolButton::clicked, this, &CAlarmInputConfig::returnToMainPanel);
    connect(buttons.apply, &QToolButton::clicked, this, &CAlarmInputConfig::onApply);
    connect(m_alarmType, &QComboBox::currentIndexChanged, this, &CAlarmInputConfig::onAlarmTypeSelected);
    connect(m_enable, &QCheckBox::stateChanged, this, &CAlarmInputConfig::onEnableCheckStatusChanged);
    // The period goes to the entry shown when the dialog is confirmed.
    disconnect(m_alarmPeriod, &CAlarmPeriod::getAlarmPeriod, m_linkage, nullptr);
    // The entry is looked up when the signal arrives, not when the connection is made, so a change
    // of the selector in between is respected. With no entry shown the period is dropped. The copy
    // changes only the record in memory.
    connect(m_alarmPeriod, &CAlarmPeriod::getAlarmPeriod, this, [this] {
        const int32_t entry = shownEntry();
        if (entry >= 0)
            m_alarmPeriod->copyTo(m_record + entry + kLinkage + CAlarmLinkage::kPeriod);
    });
}

// These flags and counts sit at the start of the record and belong to the whole device, so they
// are the same whichever entry is being filled.
CAlarmLinkage::Header CAlarmInputConfig::header() const
{
    const RecordView r(m_record, configSize());
    CAlarmLinkage::Header h;
    h.phoneReport = r.u8(0) != 0;
    h.record = r.u8(9) != 0;
    h.snapshot = r.u8(10) != 0;
    h.ftp = r.u8(4) != 0;
    h.ptz = r.u8(8) != 0;
    h.writeLog = r.u8(5) != 0;
    h.channels = CAlarmLinkage::channelSum(r.i32(kAnalogChannels), r.i32(kDigitalChannels));
    h.outputs = r.i32(kAlarmOutputs);
    return h;
}

// Index 0 means the local entry only if the channel has one. With both kinds listed, index 1 is
// the network entry; with the network kind alone, index 0 is. An empty selector has index -1 and
// gives -1.
int32_t CAlarmInputConfig::shownEntry() const
{
    const int index = m_alarmType->currentIndex();
    if (index == 0 && _hasLocalAlarm)
        return kLocalEntry;
    // 64 would be the local entry, 65 past the record.
    if (_hasIPCAlarm && index >= 0 && networkUsable())
        return kNetworkEntries + kEntrySize * _ipcIndex;
    return -1;
}

void CAlarmInputConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    _hasLocalAlarm = false;
    _hasIPCAlarm = false;
    const int analog = r.i32(kAnalogChannels);
    // With 16 analog channels, channel 18 gives index 2, whose entry starts at 28 + 2560 * 2 =
    // 5148. A lower channel leaves the old index in place, which does no harm because the network
    // flag stays false for it.
    if (nChannel >= analog)
        _ipcIndex = nChannel - analog;
    for (QWidget* w : m_hiddenMessages)
        w->hide();
    m_alarmTypeLabel->setVisible(r.u8(2) != 0);
    m_alarmType->setVisible(r.u8(2) != 0);
    {
        // Clearing and adding items moves the current index. Without the blocker,
        // onAlarmTypeSelected would run halfway through the rebuild, before the flags match the
        // list; the fill is done explicitly below instead.
        const QSignalBlocker blocker(m_alarmType);
        m_alarmType->clear();
        if (nChannel < r.i32(kLocalInputs)) {
            m_alarmType->addItem(tr("Local Alarm"));
            _hasLocalAlarm = true;
        }
        // Both kinds can apply to one channel: with 4 analog channels, 8 local inputs and some
        // digital channels, channel 5 is a local input and also network index 1.
        if (r.i32(kDigitalChannels) != 0 && nChannel >= analog && networkUsable()) {
            m_alarmType->addItem(tr("IPC Alarm"));
            _hasIPCAlarm = true;
        }
        m_alarmType->setCurrentIndex(m_alarmType->count() > 0 ? 0 : -1);
    }
    // Follows the selector, where the local item comes first. If neither flag is set the widgets
    // keep their former contents, and shownEntry() returns -1 so that they cannot be saved.
    if (_hasLocalAlarm) {
        fill(kLocalEntry, 0);
        const bool shown = !DeviceConfigContext::isCamera();
        findChild<QLabel*>(QStringLiteral("labelShowMessage"))->setVisible(shown);
        findChild<QComboBox*>(QStringLiteral("comboBoxShowMessage"))->setVisible(shown);
    } else if (_hasIPCAlarm) {
        fill(kNetworkEntries + kEntrySize * _ipcIndex, 1);
    }
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CAlarmInputConfig::fill(int32_t entry, int kind)
{
    const RecordView r(m_record, configSize());
    // Has to be set before the call below, which reads it to decide what may be enabled.
    _ipcShown = kind;
    const bool on = r.u8(entry + kEnabled) != 0;
    onEnableCheckStatusChanged(on ? Qt::Checked : Qt::Unchecked);
    configrecord::selectIndex(m_contactType, r.i32(entry + kContactType));
    {
        // The enabling was already done by the direct call above, which is needed because
        // setChecked() emits nothing when the state does not change.
        const QSignalBlocker blocker(m_enable);
        m_enable->setChecked(on);
    }
    m_interval->setText(QString::number(r.i32(entry + kLinkage + CAlarmLinkage::kInterval)));
    // Remembered before load() and put back after it. isVisibleTo() also gives the right answer
    // while the page itself is still hidden, when isVisible() would be false.
    const bool showMessage = findChild<QComboBox*>(QStringLiteral("comboBoxShowMessage"))->isVisibleTo(this);
    m_linkage->load(m_record + entry + kLinkage, header());
    // The show message row is this page's to decide, by the entry's kind.
    findChild<QLabel*>(QStringLiteral("labelShowMessage"))->setVisible(showMessage);
    findChild<QComboBox*>(QStringLiteral("comboBoxShowMessage"))->setVisible(showMessage);
    configrecord::selectIndex(m_mobileMessage, r.u8(entry + kLinkage + CAlarmLinkage::kMobileMessage));
    configrecord::selectIndex(m_multiMedia, r.u8(entry + kLinkage + CAlarmLinkage::kMultiMedia));
}

// Makes the same choice as shownEntry(); if the two differed, a save would land in another entry
// than the one displayed. Widget edits not yet saved are replaced by the record's values.
void CAlarmInputConfig::onAlarmTypeSelected(int index)
{
    if (index == 0 && _hasLocalAlarm)
        fill(kLocalEntry, 0);
    else if (_hasIPCAlarm && networkUsable())
        fill(kNetworkEntries + kEntrySize * _ipcIndex, 1);
}

void CAlarmInputConfig::onEnableCheckStatusChanged(int state)
{
    const bool on = state == Qt::Checked;
    // The period dialog is a child of the page but a window of its own: its widgets are not the page's.
    const QWidget* own = window();
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->window() != own)
            continue;
        // Combo boxes and labels are matched by type, other widgets by exact object name, spelling
        // included. Anything else, such as the command buttons, stays usable while the input is
        // disarmed.
        static const QSet<QString> named{QStringLiteral("toolButtoPeriodSetting"), QStringLiteral("checkBoxEnableAlarmOut"),
                                         QStringLiteral("checkBoxEnableRecord"), QStringLiteral("checkBoxEnableSnapshot"),
                                         QStringLiteral("checkBoxEnableTour"), QStringLiteral("lineEditAlarmOutDelay"),
                                         QStringLiteral("lineEditRecordDelay"), QStringLiteral("lineEditPTZActivitionParam"),
                                         QStringLiteral("lineEditInterval")};
        if (qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w) || named.contains(w->objectName()))
            w->setEnabled(on);
    }
    // A local input can always be armed or disarmed; for a network entry, byte 11 of the record
    // decides.
    m_enable->setEnabled(_ipcShown == 0 || RecordView(m_record, configSize()).u8(11) != 0);
    // The loop has just disabled these along with the other labels and combo boxes. Left that way,
    // a disarmed entry would keep the user from switching to the other one.
    m_alarmTypeLabel->setEnabled(true);
    m_alarmType->setEnabled(true);
    // The contact type of a network entry is not saved: its box says so.
    m_contactType->setEnabled(on && _ipcShown == 0);
}

void CAlarmInputConfig::onSaveConfig()
{
    const int32_t entry = shownEntry();
    if (entry < 0) {
        // Nothing shown: the widgets stand for no entry of the record.
        FancyMessageBox::showMessage(tr("No alarm input to save"));
        return;
    }
    RecordView r(m_record, configSize());
    r.setU8(entry + kEnabled, m_enable->isChecked() ? 1 : 0);
    if (entry == kLocalEntry)
        r.setI32(entry + kContactType,
                 configrecord::keepUnselected(m_contactType, r.i32(entry + kContactType), m_contactType->currentIndex()));
    // An empty field is stored as 0, since toInt() returns 0 for text that is not a number.
    r.setI32(entry + kLinkage + CAlarmLinkage::kInterval, m_interval->text().toInt());
    // Points the linkage at the entry being saved before its widgets are written. The base class's
    // save follows only if save() returns true.
    m_linkage->setSubRecord(m_record + entry + kLinkage);
    if (m_linkage->save())
        CConfigPageBase::onSaveConfig();
}

void CAlarmInputConfig::onApply()
{
    onSaveConfig();
}

// The page is left whatever the outcome, as onSaveConfig() reports none.
void CAlarmInputConfig::onOK()
{
    onSaveConfig();
    emit returnToMainPanel();
}
