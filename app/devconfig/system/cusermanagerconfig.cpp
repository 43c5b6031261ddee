/*
 * Shows the users of one device in a table and starts the changes to its accounts. onUpdateConfig
 * binds the page to a device and channel and builds the table from m_record; the buttons open
 * modal dialogs filled from that same record, or delete the selected user directly.
 * onUpdateUserManagerResult passes an answer on to the dialog concerned and, on success, asks for
 * the list again. The new list arrives in onUpdateUserManagerInfo and replaces the record, so the
 * handlers here never edit the record to reflect a change.
 */
#include "cusermanagerconfig.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "cgloballogic.h"
#include "csavequeue.h"
#include "cmessagebox.h"
#include "cusermanageraddgroup.h"
#include "cusermanageradduser.h"
#include "cusermanagerdeletegroup.h"
#include "cusermanagermodifypassword.h"
#include "cusermanagermodifyuser.h"
#include "fancymessagebox.h"
#include "pageform.h"

using namespace usermanage;

CUserManagerConfig::CUserManagerConfig(QWidget* parent) : CConfigPageBase(parent)
{
    // initConfig gets the address of m_record, and the code below reads that pointer without a
    // null test, so this call comes first.
    initConfig(kType, &m_record, kRecordSize);
    resize(786, 609);
    auto* outer = new QGridLayout(this);
    m_table = new QTableView(this);
    m_table->setObjectName("tableViewUser");
    m_table->setFixedSize(450, 460);
    outer->addWidget(m_table, 0, 0);
    auto* inner = new QGridLayout;
    outer->addLayout(inner, 0, 1, Qt::AlignTop);
    outer->setColumnStretch(2, 1);
    outer->setRowStretch(1, 1);
    // A new button needs just a row here: object name, text and slot. QT_TR_NOOP only marks the
    // text for the translation tools; the translating is done later by tr().
    struct Button { const char* name; const char* text; void (CUserManagerConfig::*slot)(); };
    const Button buttons[] = {
        {"toolButtonModUser", QT_TR_NOOP("Modify User"), &CUserManagerConfig::onModifyUser},
        {"toolButtonModGroup", QT_TR_NOOP("Modify Group"), &CUserManagerConfig::onModifyGroup},
        {"toolButtonModPassword", QT_TR_NOOP("Modify Password"), &CUserManagerConfig::onModifyPassword},
        {"toolButtonAddUser", QT_TR_NOOP("Add User"), &CUserManagerConfig::onAddUser},
        {"toolButtonAddGroup", QT_TR_NOOP("Add Group"), &CUserManagerConfig::onAddGroup},
        {"toolButtonDeleteUser", QT_TR_NOOP("Delete User"), &CUserManagerConfig::onDeleteUser},
        {"toolButtonDeleteGroup", QT_TR_NOOP("Delete Group"), &CUserManagerConfig::onDeleteGroup},
        {"toolButtonRefrush", QT_TR_NOOP("Refresh"), &CUserManagerConfig::onRefrush},
    };
    // 120 wide unless a text needs more: a cut "Modify Password" reads as another word.
    int width = 120;
    // The widest text sets the width of all buttons. A text of 100 pixels needs 132 and widens
    // them all, while one of 80 needs 112 and leaves them at 120.
    for (const Button& b : buttons)
        width = std::max(width, fontMetrics().horizontalAdvance(tr(b.text)) + 32);
    int row = 0;
    for (const Button& b : buttons) {
        QToolButton* button = pageform::commandButton(this, b.name, b.text);
        button->setFixedSize(width, 30);
        inner->addWidget(button, row++, 0);
        connect(button, &QToolButton::clicked, this, b.slot);
    }

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({tr("No."), tr("User Name"), tr("Group")});
    m_table->setModel(m_model);
    m_table->setColumnWidth(0, 40);
    m_table->setColumnWidth(1, 200);
    m_table->setColumnWidth(2, 200);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    m_rightNames = DefaultRightNames();
    // The dialogs are created once and reused for each opening. The page is their parent, so Qt
    // deletes them together with it.
    m_addGroup = new CUserManagerAddGroup(this);
    m_addUser = new CUserManagerAddUser(this);
    m_deleteGroup = new CUserManagerDeleteGroup(this);
    m_password = new CUserManagerModifyPassword(this);
    m_modifyUser = new CUserManagerModifyUser(this);
    for (QWidget* dialog : std::initializer_list<QWidget*>{m_addGroup, m_addUser, m_deleteGroup, m_password, m_modifyUser})
        dialog->hide();
    // Each kind of answer has its own signal, wired to the one dialog that can have asked for it.
    // Adding and changing a group share a dialog but use different slots, as their messages
    // differ.
    connect(this, &CUserManagerConfig::updateAddUserResult, m_addUser, &CUserManagerAddUser::onUpdateAddUserResult);
    connect(this, &CUserManagerConfig::updateAddGroupResult, m_addGroup, &CUserManagerAddGroup::onUpdateAddGroupResult);
    connect(this, &CUserManagerConfig::updateModifyGroupResult, m_addGroup,
            &CUserManagerAddGroup::onUpdateModifyGroupResult);
    connect(this, &CUserManagerConfig::updateModifyUserResult, m_modifyUser,
            &CUserManagerModifyUser::onUpdateModifyUserResult);
    connect(this, &CUserManagerConfig::updateModifyPasswordResult, m_password,
            &CUserManagerModifyPassword::onUpdateModifyPasswordResult);
    connect(this, &CUserManagerConfig::updateDeleteGroupResult, m_deleteGroup,
            &CUserManagerDeleteGroup::onUpdateDeleteGroupResult);
}

void CUserManagerConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    // Kept for later: requests are addressed with these two values, and a refreshed list is
    // accepted only if it matches them.
    m_deviceId = lDeviceID;
    m_channel = nChannel;
    // The user named "default" is shown for channel -1 and hidden for any other channel.
    m_hideDefault = nChannel != -1;
    // The table is read from m_record, not from pConfig, so the record must already hold the new
    // data when this slot runs. m_hideDefault has to be set before, since the rebuild depends on
    // it.
    rebuildTable();
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CUserManagerConfig::onSaveConfig()
{
    // The account record is never written back whole: every change is a request of its own.
}

void CUserManagerConfig::onUpdateUserManagerInfo(long device, int channel, int, char* buffer, int)
{
    // A refresh asked before the page was bound elsewhere is not this device's list.
    if (!buffer || device != m_deviceId || channel != m_channel)
        return;
    // The sender may pass the page's own record, and memcpy must not be given overlapping areas.
    // Otherwise kRecordSize bytes are read whatever count was passed, so the buffer must be at
    // least that long.
    if (buffer != m_record)
        std::memcpy(m_record, buffer, kRecordSize);
    rebuildTable();
}

void CUserManagerConfig::rebuildTable()
{
    // Removing rows, unlike clear(), keeps the header labels and column widths set in the
    // constructor.
    m_model->removeRows(0, m_model->rowCount());
    const AccountView a(m_record);
    for (int u = 0; u < a.userCount(); ++u) {
        const QString name = a.userName(u);
        // A hidden user takes no row, so rows and record entries can differ. With admin, default
        // and guest, guest is entry 2 but stands in row 1 and shows the number 2.
        if (m_hideDefault && name == QLatin1String("default"))
            continue;
        const QString group = a.userGroup(u);
        auto* number = new QStandardItem(QString::number(m_model->rowCount() + 1));
        // The tool tip is more than a hint: onDeleteUser reads the user's name back from it to
        // find the record entry.
        number->setToolTip(name);
        number->setStatusTip(group);
        auto* nameItem = new QStandardItem(name);
        auto* groupItem = new QStandardItem(group);
        for (QStandardItem* item : {number, nameItem, groupItem})
            item->setTextAlignment(Qt::AlignCenter);
        m_model->appendRow({number, nameItem, groupItem});
    }
}

void CUserManagerConfig::onUpdateUserManagerResult(long device, int, int type, int result)
{
    // -100: taken by the device, in force after its restart (which the host offers).
    const bool success = result > 0 || result == -100;
    switch (type) {
    case ConfigType::kAddUser: emit updateAddUserResult(result); break;
    case ConfigType::kAddGroup: emit updateAddGroupResult(result); break;
    case ConfigType::kModifyUser: emit updateModifyUserResult(result); break;
    case ConfigType::kModifyGroup: emit updateModifyGroupResult(result); break;
    case ConfigType::kModifyPassword: emit updateModifyPasswordResult(result); break;
    case ConfigType::kDeleteGroup: emit updateDeleteGroupResult(result); break;
    // Deleting a user has no dialog of its own, so the page reports the outcome itself.
    case ConfigType::kDeleteUser:
        // An end the queue told itself gets no second word.
        if (!CSaveQueue::instance()->telling())
            CSaveQueue::instance()->tell(
                CSaveQueue::named(device, success ? tr("Delete User Success!") : tr("Delete User Failed!")));
        break;
    default:
        break;
    }
    // Results such as 1 and -100 fetch the list again; 0 or -1 leaves it as it is. This comes
    // after the switch, so the dialog has been told its result before the new list is asked for.
    if (success)
        onRefrush();
}

void CUserManagerConfig::onRefrush()
{
    // Into a record of its own: the library writes the answer on its thread, and the
    // page's record must change only when the answer is this device's.
    std::shared_ptr<char[]> fresh(new char[size_t(kRecordSize)]());
    // The buffer is moved into the call and the page keeps no pointer to it. It was zeroed when
    // allocated, so it never holds stray memory.
    CGlobalLogic::instance()->getDeviceConfig(int32_t(m_deviceId), m_channel, ConfigType::kUserManagerRefresh,
                                              std::move(fresh), kRecordSize, -1);
}

void CUserManagerConfig::onNotifyUpdateResult(int type, int result)
{
    // Only the refresh is reported here; results of other types keep the base class's handling.
    if (type != ConfigType::kUserManagerRefresh) {
        CConfigPageBase::onNotifyUpdateResult(type, result);
        return;
    }
    // The list shown stays the one last read from this device.
    FancyMessageBox::showMessage(tr("Refresh") + QLatin1Char(' ') + CGlobalLogic::errorString(result));
}

void CUserManagerConfig::onAddUser()
{
    // The count is the record's, so a hidden "default" user is included. 58 users still open the
    // dialog, 59 do not.
    if (AccountView(m_record).userCount() >= 59) {
        FancyMessageBox::showMessage(tr("The number of users isn't more than 60 !"));
        return;
    }
    // This follows the count check, so the message about the limit can appear even when the page
    // is not visible.
    if (!isVisible())
        return;
    m_addUser->setWindowTitle(tr("Add User Dlg"));
    m_addUser->initDialog(m_deviceId, m_channel, ConfigType::kAddUser, m_record, m_rightNames);
    // exec() blocks this function but runs an event loop, so the answer to the request can reach
    // the dialog while it is open.
    m_addUser->exec();
}

void CUserManagerConfig::onAddGroup()
{
    // The same kind of limit as for users: 48 groups still open the dialog, 49 do not.
    if (AccountView(m_record).groupCount() >= 49) {
        FancyMessageBox::showMessage(tr("The number of groups isn't more than 50 !"));
        return;
    }
    if (!isVisible())
        return;
    m_addGroup->setWindowTitle(tr("Add Group Dlg"));
    if (m_addGroup->initDialog(m_deviceId, m_channel, ConfigType::kAddGroup, m_record, m_rightNames) >= 1)
        m_addGroup->exec();
}

void CUserManagerConfig::onModifyUser()
{
    if (!isVisible())
        return;
    m_modifyUser->setWindowTitle(tr("Modify User Dlg"));
    // The dialog is filled before it is shown, and a return below 1 means it got nothing to show
    // and stays closed.
    if (m_modifyUser->setUserManagerInfo(m_deviceId, m_channel, ConfigType::kModifyUser, m_record, m_rightNames) >= 1)
        m_modifyUser->exec();
}

void CUserManagerConfig::onModifyGroup()
{
    if (!isVisible())
        return;
    // The title is set at each opening because this dialog also serves onAddGroup and would keep
    // the title of its last use.
    m_addGroup->setWindowTitle(tr("Modify Group Dlg"));
    if (m_addGroup->initDialog(m_deviceId, m_channel, ConfigType::kModifyGroup, m_record, m_rightNames) >= 1)
        m_addGroup->exec();
}

void CUserManagerConfig::onModifyPassword()
{
    if (!isVisible())
        return;
    m_password->setWindowTitle(tr("Modify Password Dlg"));
    // The test is for >= 1 and not for non-zero, because this dialog returns -1 when it is given
    // no record.
    if (m_password->setUserManagerInfo(m_deviceId, m_channel, ConfigType::kModifyPassword, m_record) >= 1)
        m_password->exec();
}

void CUserManagerConfig::onDeleteGroup()
{
    if (!isVisible())
        return;
    m_deleteGroup->setWindowTitle(tr("Delete Group Dlg"));
    if (m_deleteGroup->setUserManagerInfo(m_deviceId, m_channel, ConfigType::kDeleteGroup, m_record) >= 1)
        m_deleteGroup->exec();
}

void CUserManagerConfig::onDeleteUser()
{
    const QModelIndexList selected = m_table->selectionModel()->selectedIndexes();
    // Whole rows are selected, so the selection has one index per column, all in the same row; any
    // of them gives the row number.
    const int row = selected.isEmpty() ? -1 : selected.last().row();
    if (row < 0 || row >= m_model->rowCount()) {
        FancyMessageBox::showMessage(tr("Please Select One User!"));
        return;
    }
    const QString name = m_model->item(row, 0)->toolTip();
    const AccountView a(m_record);
    int entry = -1;
    // The entry is looked up by name, since a hidden user shifts the rows against the record. The
    // first match ends the loop.
    for (int u = 0; u < a.userCount() && entry < 0; ++u)
        if (a.userName(u) == name)
            entry = u;
    if (entry < 0)
        entry = row;
    if (entry >= a.userCount())
        return;
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Are you sure to delete this User?"), tr("Yes"), tr("No"), QString(),
                                             0, -1);
    // Only the answer 0 deletes; any other value leaves with nothing sent.
    if (answer != 0)
        return;
    // One buffer per request, held by it until the answer.
    std::shared_ptr<char[]> buffer = WipedBuffer(kUserSize);
    // The user's entry is copied whole, so the request carries the account as the record holds it,
    // not just its name.
    std::memcpy(buffer.get(), m_record + AccountView::userOffset(entry), kUserSize);
    CSaveQueue::instance()->submit(m_deviceId, m_channel, ConfigType::kDeleteUser, buffer, kUserSize, this);
}
