/*
 * Sends a user's name with the old and the new password as one request. setUserManagerInfo fills
 * the user list from the record and empties the password fields; onbtnOK compares the new password
 * with its confirmation, checks the lengths and packs the request. The old password is not
 * compared with anything here but goes out as typed. Success releases the buffers and closes the
 * dialog, while a failure leaves it open for another try.
 */
#include "cusermanagermodifypassword.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "fancymessagebox.h"

using namespace usermanage;
using configrecord::RecordView;

CUserManagerModifyPassword::CUserManagerModifyPassword(QWidget* parent) : CUserDialogBase(parent)
{
    setWindowTitle(QStringLiteral("CUserManagerModifyPassword"));
    resize(448, 314);
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(40, 60, 40, 40);
    outer->setHorizontalSpacing(10);
    outer->setVerticalSpacing(20);
    auto* inner = new QGridLayout;
    inner->setHorizontalSpacing(0);
    inner->setVerticalSpacing(20);
    m_userName = new QComboBox(this);
    m_userName->setObjectName("comboBoxUserName");
    m_userName->setFixedSize(120, 25);
    m_old = fixedField(this, "lineEditOldPassword", 150, 16, true);
    m_new = fixedField(this, "lineEditNewPassword", 150, 16, true);
    m_confirm = fixedField(this, "lineEditConfirmPassword", 150, 16, true);
    inner->addWidget(fixedLabel(this, "labelUserName", tr("UserName"), 120), 0, 0);
    inner->addWidget(m_userName, 0, 1);
    inner->addWidget(fixedLabel(this, "labelOldPassword", tr("Old Password"), 120), 1, 0);
    inner->addWidget(m_old, 1, 1);
    inner->addWidget(fixedLabel(this, "labelNewPassword", tr("New Password"), 120), 2, 0);
    inner->addWidget(m_new, 2, 1);
    inner->addWidget(fixedLabel(this, "labelConfirmPassword", tr("Confirm Password"), 120), 3, 0);
    inner->addWidget(m_confirm, 3, 1);
    inner->setColumnStretch(2, 1);
    outer->addLayout(inner, 0, 0);
    QToolButton* ok = nullptr;
    outer->addLayout(buttonRow(&ok, true), 1, 0);
    connect(ok, &QToolButton::clicked, this, &CUserManagerModifyPassword::onbtnOK);
    for (QLineEdit* secret : {m_old, m_new, m_confirm})
        addSecret(secret);
    centreOnDesktop();
}

int CUserManagerModifyPassword::setUserManagerInfo(long deviceId, int channel, int type, const char* record)
{
    // The caller opens the dialog only for a return of 1 or more, so -1 keeps it closed.
    if (!record)
        return -1;
    takeRecord(deviceId, channel, type, record);
    // The same rule as on the page: the user "default" can be chosen only for channel -1.
    m_hideDefault = channel != -1;
    // The dialog is reused, so passwords typed at an earlier opening are removed before it is
    // shown again.
    m_old->clear();
    m_new->clear();
    m_confirm->clear();
    m_userName->clear();
    const AccountView a = account();
    for (int u = 0; u < a.userCount(); ++u) {
        const QString name = a.userName(u);
        // Skipping a user shifts the list against the record: with admin, default and guest, guest
        // is item 1 but entry 2. The request is therefore built from the name and not from an
        // index.
        if (m_hideDefault && name == QLatin1String("default"))
            continue;
        // The name is stored as the item's data as well as its text, and onbtnOK reads the data.
        m_userName->addItem(name, name);
    }
    return 1;
}

void CUserManagerModifyPassword::onbtnOK()
{
    // While a request is outstanding a further click does nothing, so a second change cannot
    // overtake the first.
    if (!hasRecordCopy() || requestOutstanding())
        return;
    if (m_new->text() != m_confirm->text()) {
        FancyMessageBox::showMessage(tr("The New Password is not the same with the Confirm Password !"));
        return;
    }
    // The old password must fit as well: cut short, it would no longer be the one the operator
    // typed.
    if (!FitsField(m_old->text()) || !FitsField(m_new->text())) {
        FancyMessageBox::showMessage(tr("The Password is too long!"));
        return;
    }
    std::shared_ptr<char[]> buffer = WipedBuffer(kPasswordRecordSize);
    RecordView r(buffer.get(), kPasswordRecordSize);
    // With no user chosen, as when the list is empty, the name field is written as an empty
    // string.
    r.setText(kPswUser, kNameWidth, m_userName->currentIndex() >= 0 ? m_userName->currentData().toString() : QString());
    r.setText(kPswOld, kNameWidth, m_old->text());
    r.setText(kPswNew, kNameWidth, m_new->text());
    send(ConfigType::kModifyPassword, buffer, kPasswordRecordSize);
}

void CUserManagerModifyPassword::onUpdateModifyPasswordResult(int code)
{
    if (takeResult(code, tr("Modify Password Success!"), tr("Modify Password Failed!"))) {
        releaseBuffers();
        accept();
    }
}
