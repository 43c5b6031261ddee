#pragma once

#include "cuserdialogbase.h"

class QComboBox;
class QLineEdit;

// Deletes groups of the device (type 59), one OK at a time; the dialog stays open for
// the next.
class CUserManagerDeleteGroup : public CUserDialogBase
{
    Q_OBJECT
public:
    explicit CUserManagerDeleteGroup(QWidget* parent = nullptr);

    // 0 for a null record, else 1 with the first group chosen.
    int setUserManagerInfo(long deviceId, int channel, int type, const char* record);

public slots:
    void onGroupNameChanged(int index);
    void onbtnOK();
    void onUpdateDeleteGroupResult(int result);

private:
    QComboBox* m_group = nullptr;
    QLineEdit* m_groupName = nullptr;
    int m_sentIndex = -1;  // the entry the outstanding request deletes
};
