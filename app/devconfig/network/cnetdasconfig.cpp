/*
 * Shows one device record in a form and writes the form back into it. The constructor builds the
 * fields and has initConfig set up the record buffer; an update fills the fields from that buffer,
 * and a save puts them back before the base class carries on. The Enable box decides whether the
 * five text fields can be edited. A port that fails its check stops the save.
 */
#include "cnetdasconfig.h"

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

CNetDASConfig::CNetDASConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetDASConfig"));
    auto* grid = netform::grid(this);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_serial = pageform::lineEdit(this, "lineEditSerialNO", 150, true);
    m_server = pageform::lineEdit(this, "lineEditServerAddr", 150, true);
    m_port = pageform::lineEdit(this, "lineEditServerPort", 150, true);
    fieldcheck::portField(m_port);
    m_user = pageform::lineEdit(this, "lineEditUserName", 150, true);
    m_password = pageform::lineEdit(this, "lineEditPassword", 150, true);
    m_password->setEchoMode(QLineEdit::Password);
    using pageform::label;
    grid->addWidget(m_enable, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    // QT_TR_NOOP only marks the texts for the translation tools; the tr call in the loop looks
    // them up at run time.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {QT_TR_NOOP("SerialNO"), m_serial},
        {QT_TR_NOOP("Server Address"), m_server},
        {QT_TR_NOOP("Server Port"), m_port},
        {QT_TR_NOOP("UserName"), m_user},
        {QT_TR_NOOP("Password"), m_password},
    };
    int row = 1;
    for (const auto& [text, edit] : rows) {
        grid->addWidget(label(this, "label", tr(text)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    grid->setColumnMinimumWidth(1, 240);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetDASConfig::onCheckEnabledChanged);
}

void CNetDASConfig::onCheckEnabledChanged(int state)
{
    for (QLineEdit* e : {m_serial, m_server, m_port, m_user, m_password})
        e->setEnabled(state != 0);
}

void CNetDASConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    // The fields are read from m_record; pConfig is only handed on to the base class.
    const RecordView r(m_record, configSize());
    m_enable->setChecked(r.u8(kEnable) != 0);
    m_serial->setText(netrecord::fullText(r, kSerial, kTextWidth));
    m_user->setText(netrecord::fullText(r, kUserName, kTextWidth));
    m_server->setText(netrecord::fullText(r, kServer, kTextWidth));
    fieldcheck::showPort(m_port, r.i32(kPort));
    m_password->setText(netrecord::fullText(r, kPassword, kTextWidth));
    // Called directly because setChecked emits stateChanged only when the state changes. If the
    // box is already clear and the record says 0, no signal comes and the fields would keep their
    // old state.
    onCheckEnabledChanged(r.u8(kEnable) != 0 ? Qt::Checked : Qt::Unchecked);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CNetDASConfig::onSaveConfig()
{
    int64_t port = 0;
    // Checked before the first write, so a refused port leaves the whole record as it was.
    if (!fieldcheck::portOf(m_port, &port)) {
        FancyMessageBox::showMessage(tr("Server Port error"));
        return;
    }
    RecordView r(m_record, configSize());
    r.setU8(kEnable, m_enable->isChecked() ? 1 : 0);
    netrecord::setFullText(r, kSerial, kTextWidth, m_serial->text());
    netrecord::setFullText(r, kUserName, kTextWidth, m_user->text());
    netrecord::setFullText(r, kServer, kTextWidth, m_server->text());
    netrecord::setFullText(r, kPassword, kTextWidth, m_password->text());
    r.setU32(kPort, uint32_t(port));
    CConfigPageBase::onSaveConfig();
}
