/*
 * Edits how the device reacts to one abnormality at a time, using a single set of check boxes for
 * all the events. onUpdateConfig rebuilds the event list from the head bytes of the record, and
 * choosing an entry makes onEventSelected load that event's bytes and show just the controls that
 * apply to it. Edits stay in the widgets until onSaveConfig copies them into the record for the
 * event selected at that moment. Choosing another event loads its values from the record, so Apply
 * has to come before a switch for edits to count.
 */
#include "cexceptionhandling.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "deviceconfigcontext.h"
#include "pageform.h"

using configrecord::RecordView;

CExceptionHandling::CExceptionHandling(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(678, 424);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 40, 40);
    using pageform::label;
    m_eventLabel = label(this, "labelEventTag", tr("Event"));
    grid->addWidget(m_eventLabel, 0, 0);
    m_events = pageform::combo(this, "comboBoxExceptionHandlingEvent", {});
    m_events->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_events->setMinimumWidth(200);
    grid->addWidget(m_events, 0, 1, 1, 2);
    auto check = [this](const char* name, const QString& text) {
        auto* b = new QCheckBox(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_enable = check("checkBoxEnable", tr("Enable"));
    grid->addWidget(m_enable, 0, 4);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 5);
    QLabel* lowerLabel = label(this, "labelLowerLimit", tr("Lower Limit"));
    m_lowerLimit = new QLineEdit(this);
    m_lowerLimit->setObjectName(QStringLiteral("lineEditLowerLimit"));
    m_lowerLimit->setFixedWidth(100);
    m_lowerLimit->setContextMenuPolicy(Qt::NoContextMenu);
    QLabel* percent = label(this, "labelPercent", QStringLiteral("%"));
    grid->addWidget(lowerLabel, 1, 0);
    grid->addWidget(m_lowerLimit, 1, 1);
    grid->addWidget(percent, 1, 2);
    m_lowerLimitRow = {lowerLabel, m_lowerLimit, percent};
    // The row keeps its room while another event hides it: showing it moves nothing
    // (its label widened the first column and pushed the Event list right).
    for (QWidget* w : m_lowerLimitRow) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    m_screenTip = check("checkBoxScreenTip", tr("Screen Tip"));
    m_buzzer = check("checkBoxBusser", tr("Buzzer"));
    m_writeLog = check("checkBoxWriteLog", tr("WriteLog"));
    m_sendEmail = check("checkBoxSendEmail", tr("Send Email"));
    m_phoneReport = check("checkBoxPMS", tr("Phone Report"));
    int row = 2;
    // The five boxes take rows 2 to 6, and the record row below is fixed at row 7. One more box in
    // this list would land on top of it.
    for (QCheckBox* b : {m_screenTip, m_buzzer, m_writeLog, m_sendEmail, m_phoneReport})
        grid->addWidget(b, row++, 0, 1, 2);
    m_recordLabel = label(this, "labelRecord", tr("Record"));
    m_channels = pageform::combo(this, "comboBoxRecordChannel", {});
    m_channels->setMinimumWidth(120);
    m_channelRecord = check("checkBoxEnableRecord", tr("Enable"));
    m_channelRecord->setLayoutDirection(Qt::RightToLeft);
    grid->addWidget(m_recordLabel, 7, 0);
    grid->addWidget(m_channels, 7, 1);
    grid->addWidget(m_channelRecord, 7, 2);
    grid->setRowStretch(8, 1);
    auto* buttonsRow = new QHBoxLayout;
    grid->addLayout(buttonsRow, 9, 0, 1, 9);
    m_writeLog->hide();
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, buttonsRow);
    // onEnableFunction leaves the widgets in this list alone. Without it, clearing Enable would
    // also grey out Apply, OK and Cancel.
    m_buttons = {buttons.apply, buttons.ok, buttons.cancel};
    // Up to two digits: a letter would be saved as 0.
    m_lowerLimit->setValidator(new QIntValidator(0, 99, m_lowerLimit));
    connect(buttons.ok, &QToolButton::clicked, this, &CExceptionHandling::onOK);
    connect(buttons.cancel, &QToolButton::clicked, this, &CExceptionHandling::returnToMainPanel);
    connect(buttons.apply, &QToolButton::clicked, this, &CExceptionHandling::onApply);
    connect(m_events, &QComboBox::currentIndexChanged, this, &CExceptionHandling::onEventSelected);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &CExceptionHandling::onSelectRecordChannel);
    connect(m_channelRecord, &QCheckBox::stateChanged, this, &CExceptionHandling::onEnableChannelRecord);
    connect(m_enable, &QCheckBox::stateChanged, this, &CExceptionHandling::onEnableFunction);
}

// Both head bytes must be set. Byte 11 is also the one that hides Screen Tip, so a record that
// offers per-channel recording never shows that box.
bool CExceptionHandling::recordOffered() const
{
    const RecordView r(m_record, configSize());
    return r.u8(10) != 0 && r.u8(11) != 0;
}

// The index counts from 0 and the text from 1: index 0 with recording on reads "Channel1 Enable"
// before translation. Filling the list and toggling a channel both go through here, which keeps
// the two texts alike.
QString CExceptionHandling::channelText(int index, bool on) const
{
    QString text = tr("Channel") + QString::number(index + 1);
    if (on)
        text += QLatin1Char(' ') + tr("Enable");
    return text;
}

void CExceptionHandling::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace, "Update ExceptionHandling");
    const RecordView r(m_record, configSize());
    // This byte works the other way round from the other head bytes: zero shows the box.
    m_screenTip->setVisible(r.u8(11) == 0);
    const QString names[kEvents] = {tr("Storage Device Not Exist"), tr("Storage Space Lack Alarm"),
                                    tr("Storage Failure"), tr("IP Conflict"), tr("Network Abort")};
    {
        // The first item added to an empty combo box becomes current and would start
        // onEventSelected while the list is half built.
        const QSignalBlocker blocker(m_events);
        m_events->clear();
        // The event number travels as item data because rows and events differ once an event is
        // left out. If byte 8 is zero while 9 and 7 are set, row 1 holds event 2.
        for (int e = 0; e < kEvents; ++e)
            if (r.u8(kEvent[e].listedBy) != 0)
                m_events->addItem(names[e], e);
        // Back to -1, so that selecting row 0 below is a real change and emits. Left at 0, the
        // signal would not fire and the controls would keep their old values.
        m_events->setCurrentIndex(-1);
    }
    // With no event listed there is no row to select, so the handler is called directly; it then
    // sets visibility from the head bytes and returns before reading any event.
    if (m_events->count() > 0)
        m_events->setCurrentIndex(0);
    else
        onEventSelected(-1);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Visibility comes first from the head bytes, which hold for the whole record, and is then
// narrowed by the event. The order matters, since the later steps override the earlier ones.
void CExceptionHandling::onEventSelected(int index)
{
    const RecordView r(m_record, configSize());
    m_recordLabel->setVisible(r.u8(3) != 0);
    m_buzzer->setVisible(r.u8(2) != 0);
    m_phoneReport->setVisible(r.u8(0) != 0);
    m_sendEmail->setVisible(r.u8(1) != 0);
    // Write Log stays hidden, yet it is still loaded and saved below, so the setting survives a
    // save.
    m_writeLog->hide();
    if (index < 0)
        return;
    const int e = m_events->itemData(index).toInt();
    const Event& ev = kEvent[e];
    {
        // Blocked because onEnableFunction is called once at the end, after every control has been
        // filled.
        const QSignalBlocker blocker(m_enable);
        m_enable->setChecked(r.u8(ev.enable) != 0);
    }
    m_buzzer->setChecked(r.u8(ev.buzzer) != 0);
    m_screenTip->setChecked(r.u8(ev.screenTip) != 0);
    m_sendEmail->setChecked(r.u8(ev.sendEmail) != 0);
    m_writeLog->setChecked(r.u8(ev.writeLog) != 0);
    m_phoneReport->setChecked(r.u8(ev.phoneReport) != 0);
    for (QWidget* w : m_lowerLimitRow)
        w->setVisible(e == 1);
    // IP conflict and network abort do not offer mail or phone, even where head bytes 0 and 1 do.
    if (e == 3 || e == 4) {
        m_sendEmail->hide();
        m_phoneReport->hide();
    }
    // Only network abort has the per-channel row. This also overrules the label's visibility set
    // from byte 3 above.
    const bool recordRow = e == 4 && recordOffered();
    for (QWidget* w : {static_cast<QWidget*>(m_recordLabel), static_cast<QWidget*>(m_channels),
                       static_cast<QWidget*>(m_channelRecord)})
        w->setVisible(recordRow);
    if (e == 1)
        m_lowerLimit->setText(QString::number(r.i32(kLowerLimit)));
    if (recordRow) {
        // Signals stay on here: clearing reports index -1, which onSelectRecordChannel ignores,
        // and the first item added becomes current and puts its own state into the check box.
        m_channels->clear();
        const int n = configrecord::clampCount(DeviceConfigContext::analogChannels, kMaskBytes);
        for (int k = 0; k < n; ++k) {
            const bool on = r.u8(kRecordMask + k) != 0;
            m_channels->addItem(channelText(k, on), on);
        }
    }
    // Called by hand because the signal was blocked, and because an unchanged check state would
    // emit nothing anyway.
    onEnableFunction(m_enable->checkState());
}

void CExceptionHandling::onSelectRecordChannel(int index)
{
    // If this changes the box, onEnableChannelRecord runs with the new channel already current and
    // merely writes the same state back.
    if (index >= 0)
        m_channelRecord->setChecked(m_channels->itemData(index).toBool());
}

// The item data is the working copy of the mask; onSaveConfig reads it from there, so channels can
// be switched freely before saving.
void CExceptionHandling::onEnableChannelRecord(int state)
{
    const int index = m_channels->currentIndex();
    if (index < 0)
        return;
    m_channels->setItemText(index, channelText(index, state == Qt::Checked));
    m_channels->setItemData(index, state == Qt::Checked);
}

void CExceptionHandling::onEnableFunction(int state)
{
    // Goes through direct children, hidden ones included, so a control shown later already has the
    // right state. The event list and Enable itself are skipped, or a disabled event could be
    // neither left nor switched on again.
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || w == m_eventLabel || w == m_events || w == m_enable || m_buttons.contains(w))
            continue;
        w->setEnabled(state == Qt::Checked);
    }
}

// Stores the selected event only. With none selected nothing is written here, but the base class
// still gets its call.
void CExceptionHandling::onSaveConfig()
{
    const int index = m_events->currentIndex();
    if (index >= 0) {
        RecordView r(m_record, configSize());
        const int e = m_events->itemData(index).toInt();
        const Event& ev = kEvent[e];
        r.setU8(ev.enable, m_enable->isChecked());
        r.setU8(ev.buzzer, m_buzzer->isChecked());
        r.setU8(ev.screenTip, m_screenTip->isChecked());
        r.setU8(ev.sendEmail, m_sendEmail->isChecked());
        r.setU8(ev.writeLog, m_writeLog->isChecked());
        r.setU8(ev.phoneReport, m_phoneReport->isChecked());
        // An empty field is stored as 0, which is what toInt returns for text it cannot read.
        if (e == 1)
            r.setI32(kLowerLimit, m_lowerLimit->text().toInt());
        // A mask the page does not offer is not the page's to clear.
        if (e == 4 && recordOffered()) {
            // All 128 bytes are written. With 16 channels listed, bytes 16 to 127 become 0.
            for (int k = 0; k < kMaskBytes; ++k)
                r.setU8(kRecordMask + k, k < m_channels->count() && m_channels->itemData(k).toBool() ? 1 : 0);
        }
    }
    CConfigPageBase::onSaveConfig();
}

void CExceptionHandling::onOK()
{
    onSaveConfig();
    emit returnToMainPanel();
}

void CExceptionHandling::onApply()
{
    onSaveConfig();
}
