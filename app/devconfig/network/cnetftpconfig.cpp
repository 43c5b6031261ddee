/*
 * Builds the FTP upload form and carries its values between the widgets and a device record with
 * fixed offsets. An update that isMine accepts fills the form from m_record; a save checks the
 * port, writes the form into the same record and hands on to CConfigPageBase. The check boxes only
 * open and close fields: a closed field keeps its text, and the save writes it all the same. Both
 * paths need the constructor to have called initConfig first.
 */
#include "cnetftpconfig.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "fancymessagebox.h"
#include "fieldcheck.h"
#include "netrecord.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;

CNetFTPConfig::CNetFTPConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetFTPConfig"));
    resize(454, 376);
    auto* grid = netform::grid(this, 12);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_server = pageform::lineEdit(this, "lineEditServerAddr", 150);
    m_port = pageform::lineEdit(this, "lineEditServerPort", 150);
    fieldcheck::portField(m_port);
    m_anonymous = new QCheckBox(tr("Anonymous"), this);
    m_anonymous->setObjectName(QStringLiteral("checkBoxAnonymous"));
    m_user = pageform::lineEdit(this, "lineEditUserName", 150);
    m_password = pageform::lineEdit(this, "lineEditPassword", 150);
    // Only the display is masked; text() still returns the real password, which the save relies
    // on.
    m_password->setEchoMode(QLineEdit::Password);
    m_maxFileLen = pageform::lineEdit(this, "lineEditMaxFileLen", 80);
    m_maxFileLen->setFixedWidth(80);
    // The upper limit 65535 has five digits, so a sixth character is never needed.
    m_maxFileLen->setMaxLength(5);
    m_maxFileLen->setValidator(new QIntValidator(1, 65535, m_maxFileLen));
    m_remotePath = pageform::lineEdit(this, "lineEditRemotePath", 150);

    using pageform::label;
    grid->addWidget(m_enable, 0, 0, 1, 3);
    grid->addWidget(label(this, "labelServerAddr", tr("Server Address")), 1, 0);
    grid->addWidget(m_server, 1, 1, 1, 2);
    grid->addWidget(label(this, "labelServerPort", tr("Server Port")), 2, 0);
    grid->addWidget(m_port, 2, 1, 1, 2);
    grid->addWidget(m_anonymous, 3, 0, 1, 3);
    grid->addWidget(label(this, "labelUserName", tr("UserName")), 4, 0);
    grid->addWidget(m_user, 4, 1, 1, 2);
    grid->addWidget(label(this, "labelPassword", tr("Password")), 5, 0);
    grid->addWidget(m_password, 5, 1, 1, 2);
    grid->addWidget(label(this, "labelMaxFileLen", tr("Max File Len")), 6, 0);
    grid->addWidget(m_maxFileLen, 6, 1);
    grid->addWidget(label(this, "labelMB", tr("MB")), 6, 2);
    grid->addWidget(label(this, "labelRemotePath", tr("Remote Path")), 7, 0);
    grid->addWidget(m_remotePath, 7, 1, 1, 2);
    // Column 3 and row 8 hold no widget. Their stretch takes up spare room and keeps the form at
    // the top left when the page grows.
    grid->setColumnMinimumWidth(2, 140);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(8, 1);

    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetFTPConfig::onCheckEnabledChanged);
    connect(m_anonymous, &QCheckBox::stateChanged, this, &CNetFTPConfig::oncheckBoxAnonymousChanged);
}

void CNetFTPConfig::onCheckEnabledChanged(int state)
{
    // The element type is spelled out because the list mixes QCheckBox and QLineEdit pointers,
    // from which no common type can be deduced. m_enable is left out, or the page could not be
    // switched on again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_anonymous, m_maxFileLen, m_password, m_remotePath, m_server,
                                                      m_port, m_user})
        w->setEnabled(state != 0);
}

void CNetFTPConfig::oncheckBoxAnonymousChanged(int state)
{
    m_user->setEnabled(state == 0);
    m_password->setEnabled(state == 0);
}

void CNetFTPConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    // The form is filled from m_record; pConfig is not read here, only passed on to the base at
    // the end.
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace) << "Update FTP Config";
    const RecordView r(m_record, configSize());
    m_enable->setChecked(r.u8(kEnable) != 0);
    m_anonymous->setChecked(r.u8(kAnonymous) != 0);
    m_server->setText(r.text(kServer, kTextWidth));
    fieldcheck::showPort(m_port, r.i32(kPort));
    m_user->setText(r.text(kUserName, kTextWidth));
    m_password->setText(r.text(kPassword, kTextWidth));
    m_maxFileLen->setText(QString::number(r.i32(kMaxFileLen)));
    m_remotePath->setText(r.text(kRemotePath, kRemotePathWidth));
    onCheckEnabledChanged(r.u8(kEnable) != 0 ? Qt::Checked : Qt::Unchecked);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CNetFTPConfig::onSaveConfig()
{
    int64_t port = 0;
    // This comes before the first write, so a refused port leaves the record unchanged and nothing
    // is passed to the base.
    if (!fieldcheck::portOf(m_port, &port)) {
        FancyMessageBox::showMessage(tr("Server Port error"));
        return;
    }
    RecordView r(m_record, configSize());
    r.setU8(kEnable, m_enable->isChecked() ? 1 : 0);
    r.setU8(kAnonymous, m_anonymous->isChecked() ? 1 : 0);
    r.setU32(kPort, uint32_t(port));
    // The number goes in as typed, with no conversion from MB: 100 in the field is 100 in the
    // record.
    r.setU32(kMaxFileLen, m_maxFileLen->text().toUInt());
    // Each text keeps a terminating zero inside its field.
    r.setText(kServer, kTextWidth, m_server->text());
    r.setText(kRemotePath, kRemotePathWidth, m_remotePath->text());
    r.setText(kUserName, kTextWidth, m_user->text());
    r.setText(kPassword, kTextWidth, m_password->text());
    CConfigPageBase::onSaveConfig();
}
