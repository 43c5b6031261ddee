#pragma once

#include <QWidget>

#include "kalvometatypes.h"

class CUserAuthorityWidget;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// One client user: name, password (never shown, only replaced), the rights dialog
// behind the user icon and a remove button; editing is the administrator's alone.
class CUserInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CUserInfoWidget(QWidget* parent = nullptr);

    void loadUserInfo(const Kalvo_UserInfo& user);
    const Kalvo_UserInfo& userInfo() const { return m_user; }
    bool editMode() const { return m_editMode; }
    CUserAuthorityWidget* authorityDialog() const { return m_authority; }

    QToolButton* toolButtonUser = nullptr;
    QLabel* labelName = nullptr;
    QLineEdit* lineEditName = nullptr;
    QLabel* labelPassword = nullptr;
    QLineEdit* lineEditPassword = nullptr;
    QToolButton* toolButtonEdit = nullptr;
    QLabel* labelConfirm = nullptr;
    QLineEdit* lineEditConfirmPsw = nullptr;
    QLabel* labelConfirmRight = nullptr;
    QToolButton* toolButtonOK = nullptr;
    QToolButton* toolButtonCancel = nullptr;
    QToolButton* removeButton() const { return m_removeButton; }
    QToolButton* tagButton() const { return m_tagButton; }

    // Whether a user name passes the typing check; refusals show their toast.
    static bool checkUserName(const QString& name);

signals:
    void showUserAuthority(Kalvo_UserInfo user);
    void removeUser(long id);

public slots:
    void onEditPassword();
    void onOK();
    void onCancel();
    void onEditUserAuthority();
    void onConfirmPasswordChanged(const QString& text);
    void onPasswordChanged(const QString& text);
    void onRemove();
    void onSetUserInfo(Kalvo_UserInfo user);
    void onEditUserName(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setEditMode(bool edit);
    void showMatch(bool match);
    // Puts the stored name back and empties both password fields.
    void restoreFields();

    Kalvo_UserInfo m_user{};
    QToolButton* m_removeButton = nullptr;
    QToolButton* m_tagButton = nullptr;
    CUserAuthorityWidget* m_authority = nullptr;
    QString m_lastValidName;
    bool m_editMode = false;
    bool m_passwordTyped = false;  // an untouched field keeps the stored password
};

// The row of user panels with the add button behind the last one.
class CUserListWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxShownAdd = 5;

    explicit CUserListWidget(QWidget* parent = nullptr);

    QList<CUserInfoWidget*> panels() const;
    QToolButton* addButton() const { return m_addButton; }
    int panelCount() const { return m_count; }

public slots:
    void onUserAdded(Kalvo_UserInfo user);
    void onAddUser();
    void onUserRemoved(long id);

private:
    QGroupBox* m_group = nullptr;
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_addButton = nullptr;
    QFrame* m_filler = nullptr;
    int m_count = 0;
};

// The client's user accounts page.
class CUserManageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CUserManageWidget(QWidget* parent = nullptr);

    CUserListWidget* userList() const { return m_list; }
    // Whether the logged-in user is the built-in administrator, who alone manages accounts.
    static bool loggedInIsAdministrator();

private:
    CUserListWidget* m_list = nullptr;
};
