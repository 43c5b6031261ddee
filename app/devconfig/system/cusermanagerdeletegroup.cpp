/*
 * Deletes one group per OK while keeping the dialog's own copy of the record in step with the
 * device. onbtnOK sends the chosen entry and notes its index; a successful answer takes that entry
 * out of both the copy and the combo box and shows the first group left. Positions in the list and
 * entries in the record must keep the same order, because one index serves both.
 */
#include "cusermanagerdeletegroup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cstring>

using namespace usermanage;
using configrecord::RecordView;

CUserManagerDeleteGroup::CUserManagerDeleteGroup(QWidget* parent) : CUserDialogBase(parent)
{
    setWindowTitle(QStringLiteral("CUserManagerDeleteGroup"));
    resize(484, 267);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(40, 60, 40, 40);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(20);
    m_group = new QComboBox(this);
    m_group->setObjectName("comboBoxGroup");
    m_group->setFixedSize(110, 25);
    m_groupName = fixedField(this, "lineEditGroupName", 110, 16);
    grid->addWidget(fixedLabel(this, "labelGroup", tr("Group")), 0, 0);
    grid->addWidget(m_group, 0, 1);
    grid->addWidget(fixedLabel(this, "labelGroupName", tr("GroupName")), 1, 0);
    grid->addWidget(m_groupName, 1, 1);
    grid->setColumnStretch(2, 1);
    QToolButton* ok = nullptr;
    grid->addLayout(buttonRow(&ok, true), 2, 0, 1, 3);
    centreOnDesktop();
    connect(ok, &QToolButton::clicked, this, &CUserManagerDeleteGroup::onbtnOK);
    connect(m_group, &QComboBox::currentIndexChanged, this, &CUserManagerDeleteGroup::onGroupNameChanged);
}

int CUserManagerDeleteGroup::setUserManagerInfo(long deviceId, int channel, int type, const char* record)
{
    if (!record)
        return 0;
    takeRecord(deviceId, channel, type, record);
    // An index left from an earlier opening must not be applied to the new record.
    m_sentIndex = -1;
    fillGroups(m_group);
    const AccountView a = account();
    m_groupName->setText(a.groupCount() > 0 ? a.groupName(0) : QString());
    return 1;
}

void CUserManagerDeleteGroup::onGroupNameChanged(int index)
{
    if (index < 0 || !hasRecordCopy())
        return;
    m_groupName->setText(account().groupName(index));
}

void CUserManagerDeleteGroup::onbtnOK()
{
    const int index = m_group->currentIndex();
    // Nothing chosen, nothing to delete.
    if (!hasRecordCopy() || requestOutstanding() || index < 0 || index >= account().groupCount())
        return;
    std::shared_ptr<char[]> buffer = WipedBuffer(kGroupSize);
    // The whole entry is sent as the copy holds it, memo and rights included, not just the name.
    std::memcpy(buffer.get(), recordCopy() + AccountView::groupOffset(index), kGroupSize);
    send(ConfigType::kDeleteGroup, buffer, kGroupSize);
    // Noted because the operator may choose another group in the list before the answer comes.
    m_sentIndex = index;
}

void CUserManagerDeleteGroup::onUpdateDeleteGroupResult(int code)
{
    // Taken and reset before the result is looked at, so a failed request leaves no index behind
    // for a later answer.
    const int k = m_sentIndex;
    m_sentIndex = -1;
    if (!takeResult(code, tr("Delete Group Success!"), tr("Delete Group Failed!"), false) || !hasRecordCopy())
        return;
    const AccountView a = account();
    const int count = a.groupCount();
    // -1 means that no deletion was noted. The index must fit both the copy and the list, as both
    // are changed below.
    if (k < 0 || k >= count || k >= m_group->count())
        return;
    // The later entries move up and the count drops, so the list and the copy stay in step.
    char* groups = recordCopy() + AccountView::groupOffset(0);
    // With 4 groups and k = 1, 4 - 1 - 1 = 2 entries move from 2 and 3 to 1 and 2. The areas
    // overlap, hence memmove; for the last group nothing is moved.
    std::memmove(groups + int64_t(k) * kGroupSize, groups + int64_t(k + 1) * kGroupSize,
                 size_t(count - k - 1) * kGroupSize);
    // After the move the last slot still has a duplicate of the last group, or the deleted one
    // itself, so it is zeroed.
    std::memset(groups + int64_t(count - 1) * kGroupSize, 0, kGroupSize);
    RecordView(recordCopy(), kRecordSize).setI32(kGroupCount, count - 1);
    {
        // Both calls below can change the current index; blocked, they do not run
        // onGroupNameChanged halfway through.
        const QSignalBlocker quiet(m_group);
        m_group->removeItem(k);
        m_group->setCurrentIndex(m_group->count() > 0 ? 0 : -1);
    }
    // The signals were blocked, so the name is set by hand, and emptied when the last group is
    // gone.
    m_groupName->setText(m_group->count() > 0 ? account().groupName(0) : QString());
}
