#pragma once

#include "cuserdialogbase.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableView;

// Changes one of the device's accounts (type 55): name, memo, group, the sharable
// flag and its rights.
class CUserManagerModifyUser : public CUserDialogBase
{
    Q_OBJECT
public:
    explicit CUserManagerModifyUser(QWidget* parent = nullptr);

    // 0 for a null record, else 1 with the first listed account shown.
    int setUserManagerInfo(long deviceId, int channel, int type, const char* record,
                           const usermanage::RightNameLists& names);

public slots:
    void onbtnOK();
    void onUserNameChanged(int index);
    void onGroupNameChanged(int index);
    void onUpdateModifyUserResult(int result);

private:
    void showUserInfo(int entry);
    void showRights(int user, int group);
    bool checkUserName(const QString& text);

    usermanage::RightNameLists m_names;
    bool m_hideDefault = false;
    QComboBox* m_userName = nullptr;
    QLineEdit* m_user = nullptr;
    QCheckBox* m_sharable = nullptr;
    QLineEdit* m_describe = nullptr;
    QComboBox* m_group = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QTableView* m_table = nullptr;
};
