/*
 * Shows one channel's detection record as widgets and writes the edits back on save. The record
 * layout given to the constructor holds the byte offsets, so a derived page mostly supplies
 * numbers. Loading runs from the record through loadOwn to the widgets and the linkage block;
 * saving takes the same path back and ends in the base class.
 */
#include "cdetectionpage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "calarmperiod.h"

CDetectionPage::CDetectionPage(QWidget* parent, const Layout& layout) : CConfigPageBase(parent), m_layout(layout)
{
    m_grid = new QGridLayout(this);
    m_grid->setSpacing(6);
    m_grid->setVerticalSpacing(15);
    m_grid->setContentsMargins(40, 40, 40, 40);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_grid->addWidget(m_enable, 0, 0, 1, 2);
    m_period = new CAlarmPeriod(this);
    initConfig(layout.type, &m_record, ConfigType::recordSize(layout.type));
    if (layout.sensitivity >= 0) {
        auto* label = new QLabel(tr("Sensitivity"), this);
        label->setObjectName(QStringLiteral("label"));
        m_grid->addWidget(label, 1, 0);
        m_sensitivity = new QComboBox(this);
        m_sensitivity->setObjectName(QStringLiteral("comboBoxSensitivity"));
        m_sensitivity->setMinimumWidth(130);
        m_sensitivity->addItems(
            {tr("Lowest"), tr("Lower"), tr("Middle"), tr("Higher"), tr("Very High"), tr("Highest")});
        m_grid->addWidget(m_sensitivity, 1, 1, 1, 2);
    }
    m_linkage = new CAlarmLinkage(this, m_period, true, layout.names);
    // Row 2 is not used here, which leaves it free for a derived page's own widgets.
    m_grid->addLayout(m_linkage->layout(), 3, 0, 1, 8);
    m_grid->setRowStretch(4, 1);
    m_grid->setColumnStretch(7, 1);
    connect(m_enable, &QCheckBox::stateChanged, this, &CDetectionPage::onEnableCheckStatusChanged);
}

void CDetectionPage::onEnableCheckStatusChanged(int state)
{
    CAlarmLinkage::enableChildren(this, m_enable, state == Qt::Checked);
}

void CDetectionPage::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const bool on = record().u8(m_layout.enable) != 0;
    loadOwn();
    // Called directly because setChecked signals only a real change; a box already in the stored
    // state would leave the other widgets unsynchronised.
    onEnableCheckStatusChanged(on ? Qt::Checked : Qt::Unchecked);
    {
        // The widgets already follow the stored switch.
        const QSignalBlocker blocker(m_enable);
        m_enable->setChecked(on);
    }
    // The record counts sensitivity from 1: a stored 3 selects row 2, "Middle", and saving row 2
    // writes 3 again.
    if (m_sensitivity)
        configrecord::selectIndex(m_sensitivity, record().i32(m_layout.sensitivity) - 1);
    m_linkage->load(m_record + m_layout.linkage, CAlarmLinkage::detectHeader(m_record, configSize()));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CDetectionPage::onSaveConfig()
{
    configrecord::RecordView r = record();
    r.setU8(m_layout.enable, m_enable->isChecked() ? 1 : 0);
    if (m_sensitivity)
        r.setI32(m_layout.sensitivity, configrecord::keepUnselected(m_sensitivity, r.i32(m_layout.sensitivity),
                                                                    m_sensitivity->currentIndex() + 1));
    saveOwn();
    // When the linkage block reports failure, neither savedLinkage nor the base class save runs.
    if (!m_linkage->save())
        return;
    savedLinkage();
    CConfigPageBase::onSaveConfig();
}

CVDVideoLoss::CVDVideoLoss(QWidget* parent)
    : CDetectionPage(parent, {kType, kEnable, -1, kLinkage, {}})
{
    resize(755, 435);
}

// The sensitivity takes the four bytes at 24, so the linkage block starts at 28 here, not at 24 as
// for video loss.
CVDBlindDetect::CVDBlindDetect(QWidget* parent)
    : CDetectionPage(parent, {kType, kEnable, kSensitivity, kLinkage,
                              {.periodButton = "toolButtonPeriodSetting", .periodLabel = "label_2"}})
{
    resize(735, 442);
}
