/*
 * Shows the mail settings of a device, saves them, and can have the device test them. Saving and
 * testing both go through store(), which checks the port and copies the form into the page's
 * record. A save then passes to the base class, while a test queues a separate copy of the record.
 * The test button stays off until the result slot is called, and that slot writes the outcome into
 * the status label. Device and channel for the test are those of the last accepted update.
 */
#include "cnetemailconfig.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cgloballogic.h"
#include "csavequeue.h"
#include "fancymessagebox.h"
#include "fieldcheck.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;

CNetEmailConfig::CNetEmailConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetEmailConfig"));
    resize(707, 449);
    auto* grid = netform::grid(this, 12);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_test = new QPushButton(tr("Test"), this);
    m_test->setObjectName(QStringLiteral("pushButtonTest"));
    m_test->setMaximumSize(80, 35);
    m_test->setMinimumHeight(28);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("labelStatus"));
    m_status->setMinimumWidth(180);
    m_server = pageform::lineEdit(this, "lineEditSMTPServerAddr");
    m_port = pageform::lineEdit(this, "lineEditSMTPPort");
    fieldcheck::portField(m_port);
    m_safe = new QCheckBox(tr("This Server Need Safe Connection"), this);
    m_safe->setObjectName(QStringLiteral("checkBoxSafeConnection"));
    m_user = pageform::lineEdit(this, "lineEditUserName");
    m_password = pageform::lineEdit(this, "lineEditPassword");
    m_password->setEchoMode(QLineEdit::Password);
    m_sender = pageform::lineEdit(this, "lineEditSender");
    m_recipient = pageform::lineEdit(this, "lineEditRecipient");
    m_subject = pageform::lineEdit(this, "lineEditSubject");

    using pageform::label;
    grid->addWidget(m_enable, 0, 0);
    grid->addWidget(m_test, 0, 1, Qt::AlignLeft);
    grid->addWidget(m_status, 0, 2);
    grid->addWidget(label(this, "labelSMTPServer", tr("SMTP Server")), 1, 0);
    grid->addWidget(m_server, 1, 1);
    grid->addWidget(label(this, "labelPort", tr("Port")), 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->addWidget(m_safe, 3, 0, 1, 3);
    grid->addWidget(label(this, "labelUserName", tr("UserName")), 4, 0);
    grid->addWidget(m_user, 4, 1);
    grid->addWidget(label(this, "labelPassword", tr("Password")), 5, 0);
    grid->addWidget(m_password, 5, 1);
    grid->addWidget(label(this, "labelSender", tr("Sender")), 6, 0);
    grid->addWidget(m_sender, 6, 1);
    grid->addWidget(label(this, "labelRecipient", tr("Recipient")), 7, 0);
    grid->addWidget(m_recipient, 7, 1);
    grid->addWidget(label(this, "labelSubject", tr("Subject")), 8, 0);
    grid->addWidget(m_subject, 8, 1);
    grid->setColumnMinimumWidth(1, 220);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(9, 1);

    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetEmailConfig::onCheckEnabledChanged);
    connect(m_test, &QPushButton::clicked, this, &CNetEmailConfig::onbtnTest);
    m_status->clear();
}

// The Enable box itself is not in the list, so that it can be ticked again after it has been
// cleared.
void CNetEmailConfig::enableFields(bool on)
{
    // The element type is spelled out because the list mixes check boxes, line edits and a button,
    // from which no common type can be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{m_safe, m_server, m_port, m_user, m_password, m_sender,
                                                      m_recipient, m_subject, m_test})
        w->setEnabled(on);
}

void CNetEmailConfig::onCheckEnabledChanged(int state)
{
    enableFields(state != 0);
}

void CNetEmailConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    // Kept for onbtnTest, which gets no device or channel of its own, and for matching the result
    // to the device.
    m_device = int32_t(lDeviceID);
    m_channel = nChannel;
    qCDebug(lcTorvikTrace) << "Update Email Config";
    const RecordView r(m_record, configSize());
    m_enable->setChecked(r.u8(kEnable) != 0);
    m_server->setText(r.text(kServer, kTextWidth));
    fieldcheck::showPort(m_port, r.i32(kPort));
    m_sender->setText(r.text(kSender, kTextWidth));
    const QString recipient = r.text(kRecipient, kRecipientWidth);
    // The word none in the record stands for no recipient and is shown as an empty field. A later
    // save writes the field as it then stands.
    m_recipient->setText(recipient == QLatin1String("none") ? QString() : recipient);
    m_subject->setText(r.text(kSubject, kTextWidth));
    m_user->setText(r.text(kUserName, kTextWidth));
    m_password->setText(r.text(kPassword, kTextWidth));
    m_safe->setChecked(r.u8(kSafeConnection) != 0);
    // Done directly, since setChecked sends no signal when the box already has the right state.
    enableFields(r.u8(kEnable) != 0);
    // An earlier test result does not describe the settings just loaded.
    m_status->clear();
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Returns false, after a message, when the port is not valid. The check comes before the first
// write, so the record is then unchanged. On success the page's record holds the form, even if the
// user only pressed Test and never saves.
bool CNetEmailConfig::store()
{
    int64_t port = 0;
    if (!fieldcheck::portOf(m_port, &port)) {
        FancyMessageBox::showMessage(tr("Port error"));
        return false;
    }
    RecordView r(m_record, configSize());
    r.setU8(kEnable, m_enable->isChecked() ? 1 : 0);
    r.setU32(kPort, uint32_t(port));
    // Each text keeps a terminating zero inside its field.
    r.setText(kServer, kTextWidth, m_server->text());
    r.setText(kSender, kTextWidth, m_sender->text());
    r.setText(kSubject, kTextWidth, m_subject->text());
    r.setText(kUserName, kTextWidth, m_user->text());
    r.setText(kRecipient, kRecipientWidth, m_recipient->text());
    r.setText(kPassword, kTextWidth, m_password->text());
    r.setU8(kSafeConnection, m_safe->isChecked() ? 1 : 0);
    return true;
}

void CNetEmailConfig::onSaveConfig()
{
    if (store())
        CConfigPageBase::onSaveConfig();
}

void CNetEmailConfig::onbtnTest()
{
    if (!store())
        return;
    // Prevents a second test while one is running; onUpdateNetEmailTestResult turns the button on
    // again.
    m_test->setEnabled(false);
    m_status->setText(tr("Checking..."));
    // The test sends the settings as they stand now, whatever the page holds later.
    std::shared_ptr<char[]> record = configrecord::wipedRecord(configSize());
    // The copy must be complete before submit, because std::move gives the buffer away there.
    // Later edits change the page's record, not this copy.
    std::memcpy(record.get(), configBuffer(), size_t(configSize()));
    CSaveQueue::instance()->submit(m_device, m_channel, ConfigType::kNetEmailTest, std::move(record), configSize(), this);
}

// The button comes back first, whatever the result. An answer for another device than the one
// shown counts as a failed check; for this device 1 means success and any other value a failed
// connection.
void CNetEmailConfig::onUpdateNetEmailTestResult(long lDeviceID, int, int nResult)
{
    m_test->setEnabled(true);
    if (lDeviceID != m_device)
        m_status->setText(tr("Checking Failed!"));
    else if (nResult == 1)
        m_status->setText(tr("Test Success!"));
    else
        m_status->setText(tr("Connect Server Failed!"));
}
