#pragma once

#include "cframelessdialog.h"
#include "kalvometatypes.h"

class QCheckBox;
class QStandardItemModel;
class QTableView;
class QToolButton;

// The rights of one client user, one checkable row per right bit (0 to 9); "OK"
// hands back the user record with the mask the rows give.
class CUserAuthorityWidget : public CFramelessDialog
{
    Q_OBJECT
public:
    static constexpr int kRights = 10;

    explicit CUserAuthorityWidget(QWidget* parent = nullptr);
    ~CUserAuthorityWidget() override;

    QTableView* tableViewRight = nullptr;
    QCheckBox* checkBoxSelectAll = nullptr;
    QToolButton* toolButtonOK = nullptr;
    QToolButton* toolButtonCancel = nullptr;
    QStandardItemModel* model() const { return m_model; }

signals:
    void setUserInfo(Kalvo_UserInfo user);

public slots:
    void onBtnOk();
    void onBtnCancel();
    void onStateChangded(int state);
    void onShowUserAuthority(Kalvo_UserInfo user);

private:
    QStandardItemModel* m_model = nullptr;
    Kalvo_UserInfo* m_user = nullptr;
    QStringList m_labels;
};
