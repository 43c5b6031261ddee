/*
 * Builds the user accounts page: a row of panels, one per account, through which names, passwords
 * and rights are changed by way of CGlobalLogic. Accounts arrive by the userAdded signal, and the
 * list widget turns each into a panel placed before the add button. A panel keeps its own copy of
 * the record, and its input fields are only a draft: the copy changes once editUser reports
 * success. The slots that begin or carry out a change look up the logged-in user again, so a panel
 * built earlier follows a later change of login.
 */
#include "cusermanagewidget.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QToolButton>

#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cuserauthoritywidget.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

Kalvo_UserInfo LoggedInUser()
{
    // Zeroed first, so a lookup that leaves it untouched yields ID 0, which
    // loggedInIsAdministrator() takes for nobody logged in.
    Kalvo_UserInfo user{};
    CGlobalLogic::instance()->getLoginedUser(&user);
    return user;
}

// The refusal of a slot that only the administrator may run.
bool RefusedUnlessAdministrator()
{
    if (CUserManageWidget::loggedInIsAdministrator())
        return false;
    FancyMessageBox::showMessage(CUserManageWidget::tr("No Power!"));
    return true;
}

QLineEdit* PasswordField(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setFixedWidth(85);
    e->setMaxLength(32);
    e->setEchoMode(QLineEdit::Password);
    // The standard context menu offers copy, paste and select all, the same actions the panel's
    // eventFilter() takes from the keyboard.
    e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

}  // namespace

// ---- CUserInfoWidget ----

CUserInfoWidget::CUserInfoWidget(QWidget* parent) : QWidget(parent)
{
    setMaximumSize(212, 265);
    setFixedSize(210, 220);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 22, 6, 4);
    toolButtonUser = new QToolButton(this);
    toolButtonUser->setObjectName(QStringLiteral("UserButton"));
    toolButtonUser->setFixedSize(80, 80);
    toolButtonUser->setIconSize(QSize(80, 80));
    grid->addWidget(toolButtonUser, 2, 0, 1, 3, Qt::AlignHCenter);

    labelName = new QLabel(tr("Name:"), this);
    lineEditName = new QLineEdit(this);
    lineEditName->setMinimumWidth(85);
    lineEditName->setMaxLength(32);
    grid->addWidget(labelName, 3, 0);
    grid->addWidget(lineEditName, 3, 1, 1, 2);

    labelPassword = new QLabel(tr("Password:"), this);
    lineEditPassword = PasswordField(this);
    toolButtonEdit = new QToolButton(this);
    toolButtonEdit->setObjectName(QStringLiteral("EditDeviceButton"));
    toolButtonEdit->setIcon(QIcon(getSkinPath() + QStringLiteral("/icons/edit.png")));
    toolButtonEdit->setToolTip(tr("Edit"));
    grid->addWidget(labelPassword, 4, 0);
    grid->addWidget(lineEditPassword, 4, 1);
    grid->addWidget(toolButtonEdit, 4, 2);

    labelConfirm = new QLabel(tr("Confirm:"), this);
    lineEditConfirmPsw = PasswordField(this);
    labelConfirmRight = new QLabel(QStringLiteral("√"), this);
    grid->addWidget(labelConfirm, 5, 0);
    grid->addWidget(lineEditConfirmPsw, 5, 1);
    grid->addWidget(labelConfirmRight, 5, 2);

    toolButtonOK = new QToolButton(this);
    toolButtonOK->setText(tr("OK"));
    toolButtonCancel = new QToolButton(this);
    toolButtonCancel->setText(tr("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(toolButtonOK);
    buttons->addWidget(toolButtonCancel);
    grid->addLayout(buttons, 6, 0, 1, 3);
    grid->addItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);

    m_removeButton = new QToolButton(this);
    m_removeButton->setObjectName(QStringLiteral("TabCloseButton"));
    m_removeButton->setFixedSize(20, 20);
    m_removeButton->setAutoRaise(true);
    m_removeButton->setIcon(QIcon(getSkinPath() + QStringLiteral("/buttons/removeUser.png")));
    m_tagButton = new QToolButton(this);
    m_tagButton->setObjectName(QStringLiteral("ButtonUserTag"));
    m_tagButton->setFixedSize(30, 25);
    m_tagButton->setIconSize(QSize(30, 25));
    m_tagButton->setIcon(QIcon(getSkinPath() + QStringLiteral("/buttons/checked.png")));
    m_tagButton->hide();

    // One dialog serves the panel for its whole life. The record goes in by showUserAuthority and
    // the edited one comes back by setUserInfo.
    m_authority = new CUserAuthorityWidget(this);
    m_authority->hide();
    connect(this, &CUserInfoWidget::showUserAuthority, m_authority, &CUserAuthorityWidget::onShowUserAuthority);
    connect(m_authority, &CUserAuthorityWidget::setUserInfo, this, &CUserInfoWidget::onSetUserInfo);

    connect(toolButtonEdit, &QToolButton::clicked, this, &CUserInfoWidget::onEditPassword);
    connect(toolButtonOK, &QToolButton::clicked, this, &CUserInfoWidget::onOK);
    connect(toolButtonCancel, &QToolButton::clicked, this, &CUserInfoWidget::onCancel);
    connect(toolButtonUser, &QToolButton::clicked, this, &CUserInfoWidget::onEditUserAuthority);
    connect(m_removeButton, &QToolButton::clicked, this, &CUserInfoWidget::onRemove);
    connect(lineEditPassword, &QLineEdit::textChanged, this, &CUserInfoWidget::onPasswordChanged);
    // textEdited follows only the user's own editing, while textChanged also follows clear() and
    // setText(). So restoreFields() can empty the field without the password counting as replaced.
    connect(lineEditPassword, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    connect(lineEditConfirmPsw, &QLineEdit::textChanged, this, &CUserInfoWidget::onConfirmPasswordChanged);
    connect(lineEditName, &QLineEdit::textChanged, this, &CUserInfoWidget::onEditUserName);
    lineEditPassword->installEventFilter(this);
    lineEditConfirmPsw->installEventFilter(this);
    // Comes after all the widgets exist, as it shows, hides and locks them; the panel starts
    // locked with OK off.
    setEditMode(false);
}

void CUserInfoWidget::loadUserInfo(const Kalvo_UserInfo& user)
{
    m_user = user;
    const QString name = recordtext::Text(user.Name);
    // Set before setText(), which runs onEditUserName(): a refused name would be replaced by
    // whatever m_lastValidName holds at that moment.
    m_lastValidName = name;
    lineEditName->setText(name);
    restoreFields();
    if (user.Type == 0) {
        toolButtonUser->setIcon(QIcon(getSkinPath() + QStringLiteral("/buttons/user_admin.png")));
        // An account of type 0 gets no remove button, so its panel offers no way to delete it.
        m_removeButton->hide();
    } else {
        toolButtonUser->setIcon(QIcon(getSkinPath() + QStringLiteral("/buttons/user_operator.png")));
    }
    const Kalvo_UserInfo current = LoggedInUser();
    // The tag marks the panel that belongs to the logged-in account.
    m_tagButton->setVisible(current.ID == user.ID);
    const bool administrator = current.Type == 0;
    toolButtonUser->setEnabled(administrator);
    toolButtonEdit->setEnabled(administrator);
}

void CUserInfoWidget::restoreFields()
{
    lineEditName->setText(recordtext::Text(m_user.Name));
    // The stored password is never put on screen; a placeholder says there is one.
    lineEditPassword->clear();
    lineEditPassword->setPlaceholderText(m_user.Password[0] ? QStringLiteral("●●●●●●") : QString());
    lineEditConfirmPsw->clear();
    // From here on an empty password field means "unchanged" to onOK().
    m_passwordTyped = false;
}

void CUserInfoWidget::setEditMode(bool edit)
{
    // Set before the showMatch() call at the end, which reads it.
    m_editMode = edit;
    toolButtonEdit->setVisible(!edit);
    for (QLineEdit* e : {lineEditName, lineEditPassword}) {
        e->setReadOnly(!edit);
        e->setEnabled(edit);
    }
    if (edit)
        lineEditConfirmPsw->clear();
    for (QWidget* w : {static_cast<QWidget*>(lineEditConfirmPsw), static_cast<QWidget*>(labelConfirm),
                       static_cast<QWidget*>(toolButtonOK), static_cast<QWidget*>(toolButtonCancel)})
        w->setVisible(edit);
    // After restoreFields() both password fields are empty and therefore equal, so OK is on as
    // soon as editing starts and a new name alone can be saved.
    showMatch(edit && lineEditPassword->text() == lineEditConfirmPsw->text());
}

void CUserInfoWidget::showMatch(bool match)
{
    // The tick also asks for edit mode, but OK follows the argument alone, so callers must pass
    // false while not editing.
    labelConfirmRight->setVisible(m_editMode && match);
    toolButtonOK->setEnabled(match);
}

void CUserInfoWidget::onEditPassword()
{
    if (RefusedUnlessAdministrator())
        return;
    setEditMode(true);
}

void CUserInfoWidget::onPasswordChanged(const QString& text)
{
    // isVisibleTo() asks whether the confirm field is shown within the panel, even if the panel
    // itself is not on screen. Outside edit mode it is hidden, so setting or clearing the text
    // cannot turn OK on.
    showMatch(lineEditConfirmPsw->isVisibleTo(this) && text == lineEditConfirmPsw->text());
}

void CUserInfoWidget::onConfirmPasswordChanged(const QString& text)
{
    showMatch(lineEditConfirmPsw->isVisibleTo(this) && text == lineEditPassword->text());
}

bool CUserInfoWidget::checkUserName(const QString& name)
{
    // Checked without outer blanks, so "  &a" is refused like "&a".
    const QString t = name.trimmed();
    // Blank text passes because this runs at each change, and the user must be able to clear the
    // field before typing a new name. onOK() refuses an empty one.
    if (t.isEmpty())
        return true;
    if (t.startsWith(QLatin1Char('&'))) {
        FancyMessageBox::showMessage(tr("user name an not begin with &"));
        return false;
    }
    static const QString kForbidden = QStringLiteral("<>.[]%\"\\/|:*'?");
    for (QChar c : t) {
        if (kForbidden.contains(c)) {
            FancyMessageBox::showMessage(tr("user name can not contain <>.[ ] %") + QLatin1Char('"') +
                                         tr("\\ /|:*'?"));
            return false;
        }
    }
    return true;
}

void CUserInfoWidget::onEditUserName(const QString& text)
{
    if (checkUserName(text)) {
        m_lastValidName = text;
        return;
    }
    // Undoes the refused change: "ab" typed on to "ab%" goes back to "ab". setText() enters this
    // slot again, this time with a name that was already accepted.
    lineEditName->setText(m_lastValidName);
}

void CUserInfoWidget::onOK()
{
    if (RefusedUnlessAdministrator())
        return;
    if (lineEditName->text().isEmpty()) {
        FancyMessageBox::showMessage(tr("Input username please!"));
        return;
    }
    if (lineEditPassword->text() != lineEditConfirmPsw->text()) {
        FancyMessageBox::showMessage(tr("Two input password inconsistency!"));
        return;
    }
    // An untouched field sends the stored password again, because editUser takes name, password
    // and rights together. Typing something and deleting it counts as typed, so an empty password
    // is then sent.
    const QString password = m_passwordTyped ? lineEditPassword->text() : recordtext::Text(m_user.Password);
    const int result =
        CGlobalLogic::instance()->editUser(recordtext::Text(m_user.Name), lineEditName->text(), password, m_user.Right);
    if (result > 0) {
        // The copy must take the new values before restoreFields(), which refills the name field
        // from it; the other way round the old name would reappear.
        recordtext::Set(m_user.Name, sizeof m_user.Name, lineEditName->text());
        recordtext::Set(m_user.Password, sizeof m_user.Password, password);
        restoreFields();
        setEditMode(false);
        return;
    }
    restoreFields();
    // With a name already taken the panel stays in edit mode for another try. restoreFields() has
    // emptied both password fields, so they match and OK is left on. Other errors end the editing.
    if (result == -2) {
        FancyMessageBox::showMessage(tr("the user was exist"));
        showMatch(true);
        return;
    }
    FancyMessageBox::showMessage(tr("User edit error!") + QString::number(result));
    setEditMode(false);
}

void CUserInfoWidget::onCancel()
{
    restoreFields();
    setEditMode(false);
}

void CUserInfoWidget::onEditUserAuthority()
{
    if (RefusedUnlessAdministrator())
        return;
    restoreFields();
    setEditMode(false);
    // Fills the dialog before exec(), which returns only when the dialog is closed. Any edit in
    // progress was dropped just above.
    emit showUserAuthority(m_user);
    m_authority->exec();
}

void CUserInfoWidget::onSetUserInfo(Kalvo_UserInfo user)
{
    if (RefusedUnlessAdministrator())
        return;
    // Rights go only to an account that has a password: a new account has none.
    if (!m_user.Password[0] && user.Right != 0) {
        FancyMessageBox::showMessage(tr("Set a password first"));
        return;
    }
    // The same name is passed as old and new, so only the rights change. The password comes from
    // the panel's copy, not from the record handed back.
    const int result = CGlobalLogic::instance()->editUser(recordtext::Text(user.Name), recordtext::Text(user.Name),
                                                          recordtext::Text(m_user.Password), user.Right);
    if (result <= 0) {
        FancyMessageBox::showMessage(tr("User edit error!") + QString::number(result));
        return;
    }
    // Kept only after success, so reopening the dialog shows the rights last accepted.
    m_user.Right = user.Right;
}

void CUserInfoWidget::onRemove()
{
    if (RefusedUnlessAdministrator())
        return;
    // Only a request: CUserListWidget::onUserRemoved() deletes the account, as it keeps the layout
    // and the count.
    emit removeUser(m_user.ID);
}

bool CUserInfoWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEditPassword || watched == lineEditConfirmPsw) {
        switch (event->type()) {
        // Swallowing double clicks and mouse moves prevents selecting the text with the mouse.
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return true;
        case QEvent::KeyPress:
        // Qt sends ShortcutOverride ahead of the key press to ask whether the widget wants the
        // key. Both are consumed here, so the combination reaches neither a shortcut nor the line
        // edit.
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste) ||
                key->matches(QKeySequence::SelectAll)) {
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUserInfoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // These two buttons lie outside the grid and are placed by hand: at the fixed width of 210 the
    // remove button starts at x 180 and the 30 wide tag at x 90.
    m_removeButton->move(width() - 30, 0);
    m_tagButton->move((width() - m_tagButton->width()) / 2, 0);
}

// ---- CUserListWidget ----

CUserListWidget::CUserListWidget(QWidget* parent) : QWidget(parent)
{
    resize(730, 470);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(38, 18, 38, 18);
    m_group = new QGroupBox(tr("User List"), this);
    m_group->setObjectName(QStringLiteral("ButtonPanelGroup"));
    grid->addWidget(m_group, 0, 0);
    m_row = new QHBoxLayout(m_group);
    m_row->setContentsMargins(10, 35, 10, 20);
    m_addButton = new QToolButton(m_group);
    m_addButton->setObjectName(QStringLiteral("AddUserButton"));
    m_addButton->setFixedSize(150, 115);
    m_addButton->setToolTip(tr("Add"));
    m_filler = new QFrame(m_group);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_row->addWidget(m_addButton, 0, Qt::AlignTop);
    m_row->addWidget(m_filler);
    connect(m_addButton, &QToolButton::clicked, this, &CUserListWidget::onAddUser);
    // Connected before getAllUsers() and after the row and its buttons exist, because panels are
    // made only in onUserAdded(), which uses them.
    connect(CGlobalLogic::instance(), &CGlobalLogic::userAdded, this, &CUserListWidget::onUserAdded);
    CGlobalLogic::instance()->getAllUsers();
}

QList<CUserInfoWidget*> CUserListWidget::panels() const
{
    QList<CUserInfoWidget*> out;
    // Walks the layout, so the order is that on screen, and the cast skips the add button and the
    // filler. The result is a separate list, which lets onUserRemoved() change the layout while
    // looping over it.
    for (int i = 0; i < m_row->count(); ++i)
        if (auto* p = qobject_cast<CUserInfoWidget*>(m_row->itemAt(i)->widget()))
            out << p;
    return out;
}

void CUserListWidget::onUserAdded(Kalvo_UserInfo user)
{
    auto* panel = new CUserInfoWidget(m_group);
    panel->loadUserInfo(user);
    // The add button and the filler are taken out and appended again, so the row stays panels,
    // button, filler. removeWidget() neither deletes nor hides them.
    m_row->removeWidget(m_addButton);
    m_row->removeWidget(m_filler);
    m_row->addWidget(panel, 0, Qt::AlignTop);
    m_row->addWidget(m_addButton, 0, Qt::AlignTop);
    m_row->addWidget(m_filler);
    ++m_count;
    connect(panel, &CUserInfoWidget::removeUser, this, &CUserListWidget::onUserRemoved);
    // The fifth panel hides the add button; further accounts that arrive still get a panel.
    if (m_count >= kMaxShownAdd)
        m_addButton->hide();
}

void CUserListWidget::onAddUser()
{
    if (RefusedUnlessAdministrator())
        return;
    // A new account has no password, so it gets no rights until one is set.
    CGlobalLogic* logic = CGlobalLogic::instance();
    // Tries "operator", then "operator2" up to "operator254", and stops at the first positive
    // result. If the first two are refused, "operator3" is next.
    int result = logic->addUser(QStringLiteral("operator"), QString(), 0);
    for (int n = 2; result <= 0 && n <= 254; ++n)
        result = logic->addUser(QStringLiteral("operator%1").arg(n), QString(), 0);
}

void CUserListWidget::onUserRemoved(long id)
{
    if (RefusedUnlessAdministrator())
        return;
    for (CUserInfoWidget* panel : panels()) {
        if (panel->userInfo().ID != id)
            continue;
        // The account goes first; if that fails, the panel and the count stay as they were.
        if (!CGlobalLogic::instance()->removeUser(recordtext::Text(panel->userInfo().Name)))
            return;
        --m_count;
        m_row->removeWidget(panel);
        // Hidden, not deleted, as this runs inside the signal the panel itself emitted. Out of the
        // layout, it no longer appears in panels().
        panel->hide();
        if (m_count < kMaxShownAdd)
            m_addButton->show();
        return;
    }
}

// ---- CUserManageWidget ----

CUserManageWidget::CUserManageWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UserManageWidget"));
    auto* stack = new QStackedLayout(this);
    m_list = new CUserListWidget(this);
    stack->addWidget(m_list);
}

bool CUserManageWidget::loggedInIsAdministrator()
{
    const Kalvo_UserInfo user = LoggedInUser();
    // A zeroed record has type 0 as well, so the ID test is what tells an administrator from
    // nobody.
    return user.ID > 0 && user.Type == 0;
}
