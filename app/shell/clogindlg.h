#pragma once

#include "cframelessdialog.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;

// The login every start passes before the main window exists. It logs in through
// the facade and, after a login through the shown dialog, remembers the user name,
// the account type and, when asked, the password as cipher text.
class CLoginDlg : public CFramelessDialog
{
    Q_OBJECT
public:
    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // The start's login: the automatic one when it is on and succeeds, else the
    // dialog. true when the program goes on.
    bool loginAtStart();

    QLineEdit* userNameEdit() const { return m_userName; }
    QLineEdit* passwordEdit() const { return m_password; }
    QComboBox* accountTypeBox() const { return m_accountType; }
    QCheckBox* rememberBox() const { return m_remember; }
    QToolButton* loginButton() const { return m_login; }
    QToolButton* exitButton() const { return m_exit; }
    QLabel* noAccountLabel() const { return m_noAccount; }
    QLabel* registerLabel() const { return m_register; }
    QFrame* logoFrame() const { return m_logo; }

public slots:
    // true when the library accepted the login.
    bool onAccept();
    void onCancel();
    void onAccountTypeChanged(int index);

protected:
    // The dialog opens where the window system puts a new window, not centred.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_accountTypeLabel = nullptr;
    QComboBox* m_accountType = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_noAccount = nullptr;
    QLabel* m_register = nullptr;
    QToolButton* m_login = nullptr;
    QToolButton* m_exit = nullptr;
    QLabel* m_licence = nullptr;
    QFrame* m_logo = nullptr;
};
