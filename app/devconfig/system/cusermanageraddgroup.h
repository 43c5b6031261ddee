#pragma once

#include "cuserdialogbase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

// Adds a group to the device (type 54) or changes one (type 56): name, memo and the
// rights it grants.
class CUserManagerAddGroup : public CUserDialogBase
{
    Q_OBJECT
public:
    explicit CUserManagerAddGroup(QWidget* parent = nullptr);

    // 0 for a null record, else 1 once the dialog shows the record's groups.
    int initDialog(long deviceId, int channel, int type, const char* record, const usermanage::RightNameLists& names);

public slots:
    void onbtnOK();
    void onGroupNameChanged(int index);
    void onUpdateAddGroupResult(int result);
    void onUpdateModifyGroupResult(int result);

private:
    void result(int result, const QString& success, const QString& failure);

    usermanage::RightNameLists m_names;
    QLabel* m_labelGroupName = nullptr;
    QComboBox* m_groupName = nullptr;
    QLineEdit* m_group = nullptr;
    QLineEdit* m_describe = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTableView* m_table = nullptr;
};
