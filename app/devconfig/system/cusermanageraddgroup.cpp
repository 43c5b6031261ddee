/*
 * Fills one dialog from a device's account record and turns its fields into a request that adds a
 * group or changes one, depending on the type given to initDialog. initDialog copies the record
 * and builds one table row per right, then onGroupNameChanged sets the fields and ticks for the
 * chosen group. onbtnOK packs name, memo and ticked rights into a new buffer for send, and the
 * answer returns through one of two slots that share result(). initDialog has to run first, since
 * both handlers do nothing without a record copy.
 */
#include "cusermanageraddgroup.h"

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

CUserManagerAddGroup::CUserManagerAddGroup(QWidget* parent) : CUserDialogBase(parent)
{
    resize(522, 647);
    QGridLayout* form = makeAddForm();
    m_labelGroupName = fixedLabel(this, "labelGroupName", tr("GroupName"));
    m_groupName = new QComboBox(this);
    m_groupName->setObjectName("comboBoxGroupName");
    m_groupName->setMinimumSize(110, 25);
    QLabel* labelGroup = fixedLabel(this, "labelGroup", tr("Group"));
    m_group = fixedField(this, "lineEditGroup", 110, 0);
    QLabel* labelDescribe = fixedLabel(this, "labelDescribe", tr("Memo"));
    m_describe = fixedField(this, "lineEditDescribe", 170, 25);
    const AddParts frame = finishAddFrame();
    m_selectAll = frame.rights.selectAll;
    m_table = frame.rights.table;
    form->addWidget(m_labelGroupName, 0, 0);
    form->addWidget(m_groupName, 0, 1);
    form->addWidget(labelGroup, 1, 0);
    form->addWidget(m_group, 1, 1);
    form->addWidget(labelDescribe, 2, 0);
    form->addWidget(m_describe, 2, 1);
    form->addWidget(m_selectAll, 3, 0, 1, 2);
    form->setColumnStretch(2, 1);

    centreOnDesktop();
    m_group->setMaxLength(15);
    connect(frame.ok, &QToolButton::clicked, this, &CUserManagerAddGroup::onbtnOK);
    connect(m_groupName, &QComboBox::currentIndexChanged, this, &CUserManagerAddGroup::onGroupNameChanged);
}

int CUserManagerAddGroup::initDialog(long deviceId, int channel, int type, const char* record,
                                     const RightNameLists& names)
{
    if (!record)
        return 0;
    takeRecord(deviceId, channel, type, record);
    m_names = names;
    m_selectAll->setChecked(false);
    {
        // The combo box signals when it is emptied; blocked, it cannot call onGroupNameChanged
        // while the table still has the rows of the previous record.
        const QSignalBlocker quiet(m_groupName);
        m_groupName->clear();
    }
    const AccountView a = account();
    const bool modify = type == ConfigType::kModifyGroup;
    // The list of existing groups is there to choose what to change, so adding hides both the list
    // and its label.
    m_labelGroupName->setVisible(modify);
    m_groupName->setVisible(modify);
    // One row for each right in the record, also those a group lacks, so that a change can grant
    // rights as well as withdraw them.
    m_rights->removeRows(0, m_rights->rowCount());
    for (int r = 0; r < a.rightCount(); ++r)
        addRightRow(a.right(r), m_names);
    if (modify)
        fillGroups(m_groupName);
    // Called by hand because the combo box is empty when adding and would signal nothing; when
    // changing, it shows the first group.
    onGroupNameChanged(0);
    return 1;
}

void CUserManagerAddGroup::onGroupNameChanged(int index)
{
    // Qt reports -1 for a combo box with no current item.
    if (index < 0 || !hasRecordCopy())
        return;
    if (configType() != ConfigType::kModifyGroup) {
        m_group->clear();
        m_describe->clear();
        setAllRights(true);
        return;
    }
    const AccountView a = account();
    // A record without groups ends here too: initDialog passes 0, and 0 >= 0 empties the fields.
    if (index >= a.groupCount()) {
        m_group->clear();
        m_describe->clear();
        setAllRights(false);
        return;
    }
    m_group->setText(a.groupName(index));
    m_describe->setText(a.groupMemo(index));
    const QStringList granted = a.groupRights(index);
    // With rows A, B and C and a group that grants B alone, B is ticked and A and C are cleared,
    // so no tick of the group shown before remains.
    for (int r = 0; r < m_rights->rowCount(); ++r)
        m_rights->item(r, 0)->setCheckState(granted.contains(rightKey(r)) ? Qt::Checked : Qt::Unchecked);
}

void CUserManagerAddGroup::onbtnOK()
{
    if (!hasRecordCopy() || requestOutstanding()
        || !nameTaken(m_group->text(),
                      tr("group name can not contain .[ ] %\\   can not begin with &, also can not be empty")))
        return;
    const bool modify = configType() == ConfigType::kModifyGroup;
    const int size = modify ? kModifyGroupSize : kGroupSize;
    // A buffer of its own for each request: the library reads it after this returns.
    std::shared_ptr<char[]> buffer = WipedBuffer(size);
    RecordView r(buffer.get(), size);
    // The group fields sit at the same distances in both layouts. Adding starts them at 0,
    // changing at kNewEntry, so the writes below serve both.
    const int64_t entry = modify ? kNewEntry : 0;
    // The old name comes from the list and the new one from the edit field, so a renamed group can
    // still be told by its former name.
    if (modify)
        r.setText(kOldName, kNameWidth, m_groupName->currentData().toString());
    r.setText(entry + kGroupMemo, kNameWidth, m_describe->text());
    r.setText(entry + kGroupName, kNameWidth, m_group->text());
    WriteRights(r, entry + kGroupRightCount, entry + kGroupRights, checkedRights());
    send(modify ? ConfigType::kModifyGroup : ConfigType::kAddGroup, buffer, size);
}

void CUserManagerAddGroup::result(int code, const QString& success, const QString& failure)
{
    // When takeResult returns false the dialog stays open with what was typed.
    if (takeResult(code, success, failure)) {
        releaseBuffers();
        accept();
    }
}

void CUserManagerAddGroup::onUpdateAddGroupResult(int code)
{
    result(code, tr("Add Group Success!"), tr("Add Group Failed!"));
}

void CUserManagerAddGroup::onUpdateModifyGroupResult(int code)
{
    result(code, tr("Modify Group Success!"), tr("Modify Group Failed!"));
}
