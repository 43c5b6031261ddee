/*
 * Shows the mode and status of up to eight alarm outputs as columns of a grid and writes the
 * chosen modes back into the device record. An answer goes through onUpdateConfig, which unpacks
 * it into the buttons; onSaveConfig packs the modes again before the base class saves. Output
 * buttons and the All column keep each other in step through their toggled signals: recount works
 * from the outputs to All, allToggled from All to the outputs. m_loaded gates saving, so a record
 * with an unusable count is not written back.
 */
#include "calarmoutputconfig.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

#include "cgloballogic.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

CAlarmOutputConfig::CAlarmOutputConfig(QWidget* parent) : CConfigPageBase(parent)
{
    resize(617, 324);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 40, 40);
    using pageform::label;
    grid->addWidget(label(this, "labelAlarmMode", tr("AlarmMode")), 0, 0);
    m_allLabel = label(this, "labelAll", tr("All"));
    grid->addWidget(m_allLabel, 0, 1);
    grid->addWidget(label(this, "labelAuto", tr("Auto")), 1, 0);
    grid->addWidget(label(this, "labelManual", tr("Manual")), 2, 0);
    grid->addWidget(label(this, "labelClosed", tr("Closed")), 3, 0);
    grid->addWidget(label(this, "labelStatus", tr("Status")), 4, 0);
    for (int m = 0; m < 3; ++m) {
        m_all[m] = new QRadioButton(this);
        m_all[m]->setObjectName(QStringLiteral("radioButton0_%1").arg(m + 1));
        // Radio buttons with one parent are auto-exclusive by default, and Qt refuses to uncheck
        // the checked button of an exclusive set. Switched off here so that recount and allToggled
        // can clear an All button.
        m_all[m]->setAutoExclusive(false);
        grid->addWidget(m_all[m], m + 1, 1);
    }
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    for (int i = 0; i < kShown; ++i) {
        const QByteArray name = i == 0 ? QByteArray("label") : "label_" + QByteArray::number(i + 1);
        m_numbers << label(this, name.constData(), QString::number(i + 1));
        grid->addWidget(m_numbers.last(), 0, i + 2);
        // One exclusive group per output; without it all the mode buttons would share one set, and
        // choosing a mode for one output would clear the others.
        auto* group = new QButtonGroup(this);
        for (int m = 0; m < 3; ++m) {
            auto* b = new QRadioButton(this);
            b->setObjectName(QStringLiteral("radioButton%1_%2").arg(i + 1).arg(m + 1));
            group->addButton(b);
            m_modes[m] << b;
            grid->addWidget(b, m + 1, i + 2);
        }
        connect(m_modes[0].last(), &QRadioButton::toggled, this, &CAlarmOutputConfig::onAutoBtnToggled);
        connect(m_modes[1].last(), &QRadioButton::toggled, this, &CAlarmOutputConfig::onManualBtnToggled);
        connect(m_modes[2].last(), &QRadioButton::toggled, this, &CAlarmOutputConfig::onCloseBtnToggled);
        auto* status = new QCheckBox(this);
        status->setObjectName(QStringLiteral("checkBox%1").arg(i + 1));
        status->setEnabled(false);
        m_status << status;
        grid->addWidget(status, 4, i + 2);
    }
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 7);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 11);
    auto* row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(6);
    grid->addLayout(row, 6, 0, 1, 12);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, row);
    connect(buttons.ok, &QToolButton::clicked, this, &CAlarmOutputConfig::onOK);
    connect(buttons.cancel, &QToolButton::clicked, this, &CAlarmOutputConfig::returnToMainPanel);
    connect(buttons.apply, &QToolButton::clicked, this, &CAlarmOutputConfig::onApply);
    connect(m_all[0], &QRadioButton::toggled, this, &CAlarmOutputConfig::onAutoAllToggled);
    connect(m_all[1], &QRadioButton::toggled, this, &CAlarmOutputConfig::onManualAllToggled);
    connect(m_all[2], &QRadioButton::toggled, this, &CAlarmOutputConfig::onCloseAllToggled);
}

// A count outside 1 to 8 gives 0 instead of being clamped: 9 becomes 0, not 8, and the loops over
// the entries then have nothing to do.
int CAlarmOutputConfig::count() const
{
    const int n = RecordView(m_record, configSize()).i32(kCount);
    return n >= 1 && n <= kShown ? n : 0;
}

void CAlarmOutputConfig::onOK()
{
    onSaveConfig();
    emit returnToMainPanel();
}

void CAlarmOutputConfig::onApply()
{
    onSaveConfig();
}

void CAlarmOutputConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    const int n = count();
    // Set anew by each answer for this page, so a bad count after a good one blocks saving again.
    m_loaded = n > 0;
    if (!m_loaded) {
        // A count the page cannot show: say so and stay usable; a save is refused.
        setDisabled(false);
        FancyMessageBox::showMessage(tr("Alarm Output") + QLatin1Char(' ') + tr("Get Config") + QLatin1Char(' ')
                                     + CGlobalLogic::errorString(KALVO_ERR_PARAM));
        return;
    }
    const bool all = DeviceConfigContext::alarmOutputs > 1;
    m_allLabel->setVisible(all);
    for (QRadioButton* b : m_all)
        b->setVisible(all);
    for (int i = 0; i < kShown; ++i) {
        const bool shown = i < n;
        for (auto& list : m_modes)
            list[i]->setVisible(shown);
        m_status[i]->setVisible(shown);
        m_numbers[i]->setVisible(shown);
    }
    // Entry i keeps its mode at 16 + 8 * i and its status 4 bytes later, so output 3 uses offsets
    // 32 and 36. A mode outside 0 to 2 checks no button.
    for (int i = 0; i < n; ++i) {
        const int mode = r.i32(kEntries + kEntrySize * i);
        if (mode >= 0 && mode <= 2)
            m_modes[mode][i]->setChecked(true);
        m_status[i]->setChecked(r.i32(kEntries + kEntrySize * i + 4) != 0);
    }
    // The toggles above do not cover this: a button already in the right state emits nothing, yet
    // the number of outputs may have changed.
    for (int m = 0; m < 3; ++m)
        recount(m);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CAlarmOutputConfig::onSaveConfig()
{
    if (!m_loaded) {
        FancyMessageBox::showMessage(tr("Alarm Output") + QLatin1Char(' ') + tr("Save Config") + QLatin1Char(' ')
                                     + CGlobalLogic::errorString(KALVO_ERR_PARAM));
        return;
    }
    RecordView r(m_record, configSize());
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const int mode = m_modes[1][i]->isChecked() ? 1 : m_modes[2][i]->isChecked() ? 2 : 0;
        r.setI32(kEntries + kEntrySize * i, mode);
        r.setI32(kEntries + kEntrySize * i + 4, 0);
    }
    CConfigPageBase::onSaveConfig();
}

// Checks All for a mode when each output in the record has it. Without n > 0, a record with no
// outputs would pass as 0 == 0.
void CAlarmOutputConfig::recount(int mode)
{
    const int n = count();
    int checked = 0;
    for (int i = 0; i < n; ++i)
        checked += m_modes[mode][i]->isChecked() ? 1 : 0;
    m_all[mode]->setChecked(n > 0 && checked == n);
}

// Checking All Manual with four outputs sets them one by one. The first triggers recount, which
// sees 1 of 4 and clears All again; the nested call with false changes nothing, since an exclusive
// group keeps its checked button. The fourth makes 4 of 4 and All comes back on. For the same
// reason, moving one output to another mode clears All but leaves the other outputs alone.
void CAlarmOutputConfig::allToggled(int mode, bool checked)
{
    const int n = count();
    for (int i = 0; i < n; ++i)
        m_modes[mode][i]->setChecked(checked);
    if (checked)
        for (int m = 0; m < 3; ++m)
            if (m != mode)
                m_all[m]->setChecked(false);
}

void CAlarmOutputConfig::onAutoAllToggled(bool checked) { allToggled(0, checked); }
void CAlarmOutputConfig::onManualAllToggled(bool checked) { allToggled(1, checked); }
void CAlarmOutputConfig::onCloseAllToggled(bool checked) { allToggled(2, checked); }
// The new state is not needed, as recount reads the buttons. One change of mode reaches two of
// these slots: for the mode left and for the mode entered.
void CAlarmOutputConfig::onAutoBtnToggled(bool) { recount(0); }
void CAlarmOutputConfig::onManualBtnToggled(bool) { recount(1); }
void CAlarmOutputConfig::onCloseBtnToggled(bool) { recount(2); }
