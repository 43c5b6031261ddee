#pragma once

#include "cuserdialogbase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;
class QToolButton;

// Adds an account to the device (type 53): name, password, memo, group, whether it
// may be logged in more than once, and which of the group's rights it gets.
class CUserManagerAddUser : public CUserDialogBase
{
    Q_OBJECT
public:
    explicit CUserManagerAddUser(QWidget* parent = nullptr);

    // 0 for a null record, else 1 with empty fields and the first group chosen.
    int initDialog(long deviceId, int channel, int type, const char* record, const usermanage::RightNameLists& names);

public slots:
    void onbtnOK();
    void onGroupNameChanged(int index);
    void onUpdateAddUserResult(int result);

private:
    usermanage::RightNameLists m_names;
    QLineEdit* m_userName = nullptr;
    QCheckBox* m_sharable = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirm = nullptr;
    QLineEdit* m_describe = nullptr;
    QComboBox* m_group = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTableView* m_table = nullptr;
};
