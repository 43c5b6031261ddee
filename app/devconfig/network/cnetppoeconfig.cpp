/*
 * Edits the PPPoE account in the device record and shows the address kept beside it. An update
 * fills the form from m_record, with the two texts read by fullText because they may use their
 * whole width. A save first turns the address text back into a number, then writes all the fields
 * and lets CConfigPageBase carry on. The constructor must have passed m_record to initConfig
 * before either can run.
 */
#include "cnetppoeconfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "fancymessagebox.h"
#include "fieldcheck.h"
#include "netrecord.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;

CNetPPOEConfig::CNetPPOEConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetPPOEConfig"));
    auto* grid = netform::grid(this);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_user = pageform::lineEdit(this, "lineEditUserName", 150, true);
    m_password = pageform::lineEdit(this, "lineEditPassword", 150, true);
    m_password->setEchoMode(QLineEdit::Password);
    m_ip = pageform::lineEdit(this, "lineEditIP", 150, true);
    // In a Qt mask, 0 stands for a digit that may be left out, so a group can have one, two or
    // three digits without padding.
    m_ip->setInputMask(QStringLiteral("000.000.000.000"));
    using pageform::label;
    grid->addWidget(m_enable, 0, 0, 1, 3);
    grid->addWidget(label(this, "labelUserName", tr("UserName")), 1, 0);
    grid->addWidget(m_user, 1, 1, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 3);
    grid->addWidget(label(this, "labelPassword", tr("Password")), 2, 0);
    grid->addWidget(m_password, 2, 1, 1, 2);
    grid->addWidget(label(this, "labelIP", tr("IP")), 3, 0);
    grid->addWidget(m_ip, 3, 1, 1, 2);
    grid->setColumnMinimumWidth(1, 240);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetPPOEConfig::onCheckEnabledChanged);
}

void CNetPPOEConfig::onCheckEnabledChanged(int state)
{
    m_user->setEnabled(state != 0);
    m_password->setEnabled(state != 0);
    // The address is the device's to report; the box never hands it back for editing.
    m_ip->setEnabled(false);
}

void CNetPPOEConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    // Any value but 0 counts as on; the save writes back exactly 0 or 1.
    const bool on = r.u8(kEnable) != 0;
    m_enable->setChecked(on);
    m_user->setText(netrecord::fullText(r, kUserName, kTextWidth));
    m_password->setText(netrecord::fullText(r, kPassword, kTextWidth));
    m_ip->setText(netrecord::ipv4(r, kIp));
    for (QLineEdit* e : {m_user, m_password, m_ip})
        e->setEnabled(on);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CNetPPOEConfig::onSaveConfig()
{
    uint32_t address = 0;
    // The address is parsed before anything is written, so an address that fails leaves the whole
    // record as it was, account included.
    if (!fieldcheck::addressOf(m_ip, &address)) {
        FancyMessageBox::showMessage(tr("IP address error"));
        return;
    }
    RecordView r(m_record, configSize());
    r.setU8(kEnable, m_enable->isChecked() ? 1 : 0);
    // setFullText is the counterpart of fullText above. The pair must stay matched, since a text
    // of 64 bytes has no room for a closing zero in its field.
    netrecord::setFullText(r, kUserName, kTextWidth, m_user->text());
    netrecord::setFullText(r, kPassword, kTextWidth, m_password->text());
    r.setU32(kIp, address);
    CConfigPageBase::onSaveConfig();
}
