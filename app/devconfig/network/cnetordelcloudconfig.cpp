/*
 * Shows the cloud switch and the MTU from the device record and writes both back on save. The
 * constructor hands m_record to the base through initConfig; the update reads from it and the save
 * writes into it before the base's own step runs. The switch opens or closes the MTU field and
 * does not change its text.
 */
#include "cnetordelcloudconfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "netrecord.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;

CNetOrdelCloudConfig::CNetOrdelCloudConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetOrdelCloudConfig"));
    setWindowTitle(QStringLiteral("COrdelCloudConfig"));
    auto* grid = netform::grid(this);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnabe"));
    m_mtu = new QLineEdit(this);
    m_mtu->setObjectName(QStringLiteral("lineEditMTU"));
    m_mtu->setMinimumWidth(150);
    m_mtu->setValidator(new pageform::BoundedIntValidator(0, 65535, this));
    grid->addWidget(m_enable, 0, 0, 1, 2);
    // The layout takes ownership of the spacers. This one pushes the form to the left, the one in
    // row 2 pushes it to the top.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(pageform::label(this, "labelMTU", tr("MTU")), 1, 0);
    grid->addWidget(m_mtu, 1, 1);
    grid->addWidget(pageform::label(this, "labelBytes", tr("Bytes")), 1, 2);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetOrdelCloudConfig::onCheckEnabledChanged);
}

void CNetOrdelCloudConfig::onCheckEnabledChanged(int state)
{
    m_mtu->setEnabled(state != 0);
}

void CNetOrdelCloudConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    m_enable->setChecked(r.u8(kEnable) != 0);
    // Set here as well as in the slot: stateChanged fires only when the box really changes, so a
    // record with the same switch value as before would not reach the slot.
    m_mtu->setEnabled(r.u8(kEnable) != 0);
    m_mtu->setText(QString::number(r.i32(kMtu)));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CNetOrdelCloudConfig::onSaveConfig()
{
    RecordView r(m_record, configSize());
    r.setU8(kEnable, m_enable->isChecked() ? 1 : 0);
    // An empty field gives 0 from toUInt, which is also the lowest value the validator is given.
    r.setU32(kMtu, m_mtu->text().toUInt());
    CConfigPageBase::onSaveConfig();
}
