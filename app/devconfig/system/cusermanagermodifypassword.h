#pragma once

#include "cuserdialogbase.h"

class QComboBox;
class QLineEdit;

// Changes the password of one of the device's accounts (type 57).
class CUserManagerModifyPassword : public CUserDialogBase
{
    Q_OBJECT
public:
    explicit CUserManagerModifyPassword(QWidget* parent = nullptr);

    // -1 for a null record, else 1 with empty fields and the first account chosen.
    int setUserManagerInfo(long deviceId, int channel, int type, const char* record);

public slots:
    void onbtnOK();
    void onUpdateModifyPasswordResult(int result);

private:
    bool m_hideDefault = false;
    QComboBox* m_userName = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
};
