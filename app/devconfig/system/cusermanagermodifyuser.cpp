/*
 * Runs the dialog that edits one account of a device and sends the change as a single record.
 * setUserManagerInfo takes a copy of the device's account record and lists the accounts; a choice
 * in that list refills the fields, and the group chosen decides which rights get a row. onbtnOK
 * gathers the fields into a fresh buffer and hands it to send, and onUpdateModifyUserResult closes
 * the dialog once takeResult reports success. The form can be used only after a record has been
 * taken, so the code that reads the copy asks hasRecordCopy first.
 */
#include "cusermanagermodifyuser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "fancymessagebox.h"

using namespace usermanage;
using configrecord::RecordView;

CUserManagerModifyUser::CUserManagerModifyUser(QWidget* parent) : CUserDialogBase(parent)
{
    setWindowTitle(QStringLiteral("CUserManagerModifyUser"));
    resize(590, 677);
    auto* area = new QWidget(this);
    area->setGeometry(60, 60, 431, 491);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    m_userName = new QComboBox(area);
    m_userName->setObjectName("comboBoxUserName");
    m_userName->setFixedSize(120, 25);
    m_user = fixedField(area, "lineEditUser", 120, 16);
    m_sharable = new QCheckBox(tr("Sharable"), area);
    m_sharable->setObjectName("checkBoxSharable");
    m_describe = fixedField(area, "lineEditDescribe", 170, 25);
    m_group = new QComboBox(area);
    m_group->setObjectName("comboBoxGroup");
    m_group->setFixedSize(120, 25);
    const RightsParts rights = makeRightsParts(area);
    m_selectAll = rights.selectAll;
    m_table = rights.table;
    grid->addWidget(fixedLabel(area, "labelUserName", tr("UserName")), 0, 0);
    grid->addWidget(m_userName, 0, 1);
    grid->addWidget(fixedLabel(area, "labelUser", tr("User")), 1, 0);
    grid->addWidget(m_user, 1, 1);
    grid->addWidget(m_sharable, 1, 2);
    grid->addWidget(fixedLabel(area, "labelDescribe", tr("Memo")), 2, 0);
    grid->addWidget(m_describe, 2, 1, 1, 2);
    grid->addWidget(fixedLabel(area, "labelGroup", tr("Group")), 3, 0);
    grid->addWidget(m_group, 3, 1);
    grid->addWidget(m_selectAll, 4, 0, 1, 2);
    grid->setColumnStretch(3, 1);
    grid->addWidget(m_table, 5, 0, 1, 4);
    grid->setRowStretch(5, 1);
    const Buttons b = makeButtons(tr("Modify"), "toolButtonModify", 81, 31);
    b.ok->move(190, 580);
    b.cancel->move(290, 580);

    centreOnDesktop();
    m_sharable->setChecked(true);
    // Connected after the widgets are built and the flag is set, so construction itself runs none
    // of these slots.
    connect(b.ok, &QToolButton::clicked, this, &CUserManagerModifyUser::onbtnOK);
    connect(m_userName, &QComboBox::currentIndexChanged, this, &CUserManagerModifyUser::onUserNameChanged);
    connect(m_group, &QComboBox::currentIndexChanged, this, &CUserManagerModifyUser::onGroupNameChanged);
}

int CUserManagerModifyUser::setUserManagerInfo(long deviceId, int channel, int type, const char* record,
                                               const RightNameLists& names)
{
    // A null record leaves the dialog, and a record taken earlier, as they were.
    if (!record)
        return 0;
    takeRecord(deviceId, channel, type, record);
    // Opened for one channel, the dialog leaves out the account named default; with channel -1 it
    // is listed like the others.
    m_hideDefault = channel != -1;
    m_selectAll->setChecked(false);
    m_sharable->setChecked(true);
    m_names = names;
    const AccountView a = account();
    {
        // Without the blocker, clearing and refilling could run onUserNameChanged on a half-filled
        // list; showUserInfo(0) below fills the form once instead.
        const QSignalBlocker quiet(m_userName);
        m_userName->clear();
        for (int u = 0; u < a.userCount(); ++u) {
            if (m_hideDefault && a.userName(u) == QLatin1String("default"))
                continue;
            // The item data is the account's place in the record, which differs from the list
            // entry once one is left out: of admin, default, guest with default hidden, guest is
            // entry 1 but carries 2.
            m_userName->addItem(a.userName(u), u);
        }
        m_userName->setCurrentIndex(m_userName->count() > 0 ? 0 : -1);
    }
    showUserInfo(0);
    return 1;
}

void CUserManagerModifyUser::onUserNameChanged(int index)
{
    if (index >= 0)
        showUserInfo(index);
}

void CUserManagerModifyUser::showUserInfo(int entry)
{
    m_rights->removeRows(0, m_rights->rowCount());
    if (!hasRecordCopy() || entry < 0 || entry >= m_userName->count())
        return;
    const int user = m_userName->itemData(entry).toInt();
    const AccountView a = account();
    if (user < 0 || user >= a.userCount())
        return;
    m_user->setText(a.userName(user));
    m_describe->setText(a.userMemo(user));
    // The account's own flag, so that a modify does not silently change it.
    m_sharable->setChecked(a.userSharable(user) != 0);
    // Group 0 stands in when the account's group name matches none in the record; of equal names
    // the first one counts.
    int group = 0;
    {
        const QSignalBlocker quiet(m_group);
        m_group->clear();
        const QString own = a.userGroup(user);
        bool found = false;
        for (int g = 0; g < a.groupCount(); ++g) {
            m_group->addItem(a.groupName(g), a.groupName(g));
            if (!found && a.groupName(g) == own) {
                group = g;
                found = true;
            }
        }
        m_group->setCurrentIndex(m_group->count() > 0 ? group : -1);
    }
    showRights(user, group);
}

// Gives the chosen group's rights a row each, then ticks those the account itself holds. A right
// the account has but the group lacks gets no row and so no tick.
void CUserManagerModifyUser::showRights(int user, int group)
{
    m_rights->removeRows(0, m_rights->rowCount());
    const AccountView a = account();
    if (group < 0 || group >= a.groupCount())
        return;
    for (const QString& key : a.groupRights(group))
        addRightRow(key, m_names);
    const QStringList held = a.userRights(user);
    for (int r = 0; r < m_rights->rowCount(); ++r)
        m_rights->item(r, 0)->setCheckState(held.contains(rightKey(r)) ? Qt::Checked : Qt::Unchecked);
}

void CUserManagerModifyUser::onGroupNameChanged(int index)
{
    // Cleared before the checks, so that an early return leaves an empty table and not the former
    // group's rights.
    m_rights->removeRows(0, m_rights->rowCount());
    if (index < 0 || m_userName->currentIndex() < 0 || !hasRecordCopy())
        return;
    const int user = m_userName->currentData().toInt();
    showRights(user, index);
}

bool CUserManagerModifyUser::checkUserName(const QString& text)
{
    return nameTaken(text, tr("user name can not contain .[ ] %\\  can not begin with &, also can not be empty"));
}

void CUserManagerModifyUser::onbtnOK()
{
    if (!hasRecordCopy() || requestOutstanding() || !checkUserName(m_user->text()))
        return;
    const AccountView a = account();
    const int user = m_userName->currentData().toInt();
    if (m_userName->currentIndex() < 0 || user < 0 || user >= a.userCount())
        return;
    std::shared_ptr<char[]> buffer = WipedBuffer(kModifyUserSize);
    RecordView r(buffer.get(), kModifyUserSize);
    // The old name tells the device which account is meant, since the new name further down may
    // differ from it.
    r.setText(kOldName, kNameWidth, m_userName->currentText());
    WriteRights(r, kNewEntry + kUserRightCount, kNewEntry + kUserRights, checkedRights());
    r.setText(kNewEntry + kUserGroupName, kNameWidth, m_group->currentData().toString());
    r.setText(kNewEntry + kUserMemo, kNameWidth, m_describe->text());
    r.setText(kNewEntry + kUserName, kNameWidth, m_user->text());
    // The reserved byte goes back as the record had it; the form has no field for it.
    r.setU8(kNewEntry + kUserReserved, a.userReserved(user));
    r.setU8(kNewEntry + kUserSharable, m_sharable->isChecked() ? 1 : 0);
    send(ConfigType::kModifyUser, buffer, kModifyUserSize);
}

void CUserManagerModifyUser::onUpdateModifyUserResult(int code)
{
    // When takeResult returns false the dialog stays open and keeps its buffers and the typed
    // fields.
    if (takeResult(code, tr("Modify User Success!"), tr("Modify User Failed!"))) {
        releaseBuffers();
        accept();
    }
}
