/*
 * Gathers the data of a new account and sends it as one request. initDialog copies the record and
 * lists its groups, and choosing a group rebuilds the rights table from that group, so the ticks
 * can only pass on rights the group has. onbtnOK checks the name, the match of the two passwords
 * and the password's length in that order, stopping at the first failure before a buffer is made.
 * A successful answer releases the buffers and closes the dialog.
 */
#include "cusermanageradduser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "fancymessagebox.h"

using namespace usermanage;
using configrecord::RecordView;

CUserManagerAddUser::CUserManagerAddUser(QWidget* parent) : CUserDialogBase(parent)
{
    resize(549, 679);
    QGridLayout* form = makeAddForm();
    m_userName = fixedField(this, "lineEditUserName", 120, 15);
    m_sharable = new QCheckBox(tr("Sharable"), this);
    m_sharable->setObjectName("checkBoxSharable");
    m_sharable->setFixedSize(90, 25);
    m_password = fixedField(this, "lineEditUserPassword", 120, 16, true);
    m_confirm = fixedField(this, "lineEditConfirmPassword", 120, 16, true);
    m_describe = fixedField(this, "lineEditDescribe", 120, 25);
    m_group = new QComboBox(this);
    m_group->setObjectName("comboBoxGroup");
    m_group->setFixedSize(120, 25);
    const AddParts frame = finishAddFrame();
    m_selectAll = frame.rights.selectAll;
    m_table = frame.rights.table;
    form->addWidget(fixedLabel(this, "labelUserName", tr("UserName"), 95), 0, 0);
    form->addWidget(m_userName, 0, 1);
    form->addWidget(m_sharable, 0, 2);
    form->addWidget(fixedLabel(this, "labelUserPassword", tr("User Password"), 95), 1, 0);
    form->addWidget(m_password, 1, 1);
    form->addWidget(fixedLabel(this, "labelConfirmPassword", tr("Confirm Password"), 110), 1, 2);
    form->addWidget(m_confirm, 1, 3);
    form->addWidget(fixedLabel(this, "labelDescribe", tr("Memo"), 95), 2, 0);
    form->addWidget(m_describe, 2, 1);
    form->addWidget(fixedLabel(this, "labelGroup", tr("Group"), 95), 3, 0);
    form->addWidget(m_group, 3, 1);
    form->addWidget(m_selectAll, 4, 0, 1, 2);
    form->setColumnStretch(4, 1);
    addSecret(m_password);
    addSecret(m_confirm);

    centreOnDesktop();
    m_sharable->setChecked(true);
    connect(frame.ok, &QToolButton::clicked, this, &CUserManagerAddUser::onbtnOK);
    connect(m_group, &QComboBox::currentIndexChanged, this, &CUserManagerAddUser::onGroupNameChanged);
}

int CUserManagerAddUser::initDialog(long deviceId, int channel, int type, const char* record,
                                    const RightNameLists& names)
{
    if (!record)
        return 0;
    takeRecord(deviceId, channel, type, record);
    // The dialog object can be opened many times, so the choices and texts of the last use are put
    // back to their starting state here.
    m_selectAll->setChecked(false);
    m_sharable->setChecked(true);
    m_names = names;
    for (QLineEdit* e : {m_userName, m_password, m_confirm, m_describe})
        e->clear();
    // Emptied here as well as in onGroupNameChanged, which returns before its own removal when the
    // index is -1; a record without groups would otherwise show old rows.
    m_rights->removeRows(0, m_rights->rowCount());
    fillGroups(m_group);
    // Called directly so that the table fits the current group whether or not filling the list
    // caused a signal. A second run gives the same table, as the handler starts by removing the
    // rows.
    onGroupNameChanged(m_group->currentIndex());
    return 1;
}

void CUserManagerAddUser::onGroupNameChanged(int index)
{
    if (index < 0 || !hasRecordCopy())
        return;
    // Removed before the range check, so an index beyond the record's groups leaves an empty
    // table, not the rights of another group.
    m_rights->removeRows(0, m_rights->rowCount());
    const AccountView a = account();
    if (index >= a.groupCount())
        return;
    QStringList offered;
    for (int r = 0; r < a.rightCount(); ++r)
        offered << a.right(r);
    const QStringList granted = a.groupRights(index);
    for (const QString& key : granted)
        addRightRow(key, m_names);
    // The rows are the group's rights, and a tick needs the right to be in the record's own list
    // too. If the group grants A and B and the record lists A and C, the rows are A and B, with A
    // ticked and B not.
    for (int r = 0; r < m_rights->rowCount(); ++r)
        m_rights->item(r, 0)->setCheckState(offered.contains(rightKey(r)) ? Qt::Checked : Qt::Unchecked);
}

void CUserManagerAddUser::onbtnOK()
{
    // A second click while a request is under way ends here, so one account is not sent twice. The
    // name is checked last, and nameTaken must return true for the request to go on.
    if (!hasRecordCopy() || requestOutstanding()
        || !nameTaken(m_userName->text(),
                      tr("user name can not contain .[ ] %\\  can not begin with &, also can not be empty")))
        return;
    // The comparison is exact: letter case and blanks count, and two empty fields are equal.
    if (m_password->text() != m_confirm->text()) {
        FancyMessageBox::showMessage(tr("The Password is not the same with the Confirm Password !"));
        return;
    }
    // Shortened, a password would be another one than the operator typed.
    if (!FitsField(m_password->text())) {
        FancyMessageBox::showMessage(tr("The Password is too long!"));
        return;
    }
    std::shared_ptr<char[]> buffer = WipedBuffer(kUserSize);
    RecordView r(buffer.get(), kUserSize);
    r.setText(kUserMemo, kNameWidth, m_describe->text());
    r.setText(kUserName, kNameWidth, m_userName->text());
    r.setText(kUserPassword, kNameWidth, m_password->text());
    // The name is read from the item's data, not its shown text. With no group chosen the data is
    // an invalid QVariant, which gives an empty string.
    r.setText(kUserGroupName, kNameWidth, m_group->currentData().toString());
    r.setU8(kUserSharable, m_sharable->isChecked() ? 1 : 0);
    // The ticks are read at this moment, so rights the operator cleared after choosing the group
    // are left out of the request.
    WriteRights(r, kUserRightCount, kUserRights, checkedRights());
    send(ConfigType::kAddUser, buffer, kUserSize);
}

void CUserManagerAddUser::onUpdateAddUserResult(int code)
{
    // After a failure the fields keep their texts, and the operator can correct them and press OK
    // again.
    if (takeResult(code, tr("Add User Success!"), tr("Add User Failed!"))) {
        releaseBuffers();
        accept();
    }
}
