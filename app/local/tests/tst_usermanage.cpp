/*
 * Works the account panels and the rights dialog as an operator would, then reads the results from
 * the library's user store as well as from the widgets. The slots run in their declared order and
 * share the accounts: initTestCase adds operator and operator2 beside admin, a later slot adds
 * operator3, and passwordIsNeverShownAndKeptUnlessTyped turns operator into operatorA with a new
 * password, which nonAdministratorIsRefused logs in with. Slots that switch the logged-in user
 * return to the administrator, because the page refuses changes from others.
 */
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include "cuserauthoritywidget.h"
#include "cusermanagewidget.h"
#include "recordtext.h"
#include "functionids.h"
#include "gallery.h"
#include "localflow.h"
#include "modalbox.h"

namespace {

// The stored users by name, passwords in clear as the library holds them.
QMap<QString, Kalvo_UserInfo> StoredUsers()
{
    QMap<QString, Kalvo_UserInfo> out;
    Kalvo_UserInfo u{};
    // The first call fills u and starts the walk, the next ones carry on; a result other than 1
    // ends it, so an empty store gives an empty map.
    for (int more = Kalvo_Client_GetFirstUser(&u); more == 1; more = Kalvo_Client_GetNextUser(&u))
        out.insert(recordtext::Text(u.Name), u);
    return out;
}

}  // namespace

// The client's user accounts page and rights dialog over the real facade and user store.
class TestUserManage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void panelsShowTypeTagAndRemove();
    void addNamesTheNextFreeOperatorWithoutRights();
    void fivePanelsHideTheAddButton();
    void typedNameIsChecked_data();
    void typedNameIsChecked();
    void passwordIsNeverShownAndKeptUnlessTyped();
    void passwordFieldsRefuseCopyPasteAndSelection();
    void renameToATakenNameStaysInEdit();
    void rightsDialogMasks_data();
    void rightsDialogMasks();
    void administratorRightsAreReadOnly();
    void rightsNeedAPasswordAndRefusalsShow();
    void newAccountLogsInOnceItsPasswordIsSet();
    void nonAdministratorIsRefused();

private:
    // Goes by the name in the panel's stored record, so text typed but not yet saved has no
    // effect. Gives null when no panel has the name, which is also how the tests see that a panel
    // is gone.
    CUserInfoWidget* panel(const QString& name) const
    {
        for (CUserInfoWidget* p : m_page->userList()->panels())
            if (recordtext::Text(p->userInfo().Name) == name)
                return p;
        return nullptr;
    }
    // Runs the panel's rights dialog, acting on it once it shows.
    void runRights(CUserInfoWidget* p, std::function<void(CUserAuthorityWidget*)> act)
    {
        // Set up before the click, because the click opens the modal dialog and comes back once it
        // is closed. For that reason each act ends by pressing OK or Cancel.
        WhenModalShows<CUserAuthorityWidget>(act);
        p->toolButtonUser->click();
    }

    ShellFlow m_flow;
    CUserManageWidget* m_page = nullptr;
};

void TestUserManage::initTestCase()
{
    QVERIFY(m_flow.start(QByteArray(), false));
    CGlobalLogic* logic = m_flow.logic();
    // Both operators exist before the page is made and start with the full mask of 65535. With
    // admin they give the three panels the first test counts.
    QVERIFY(logic->addUser(QStringLiteral("operator"), QStringLiteral("op-pass1"), 65535) > 0);
    QVERIFY(logic->addUser(QStringLiteral("operator2"), QStringLiteral("op-pass2"), 65535) > 0);
    RegisterLocalPages();
    QVERIFY(CFuncWidgetManager::checkPower(FunctionId::UserManager));
    m_page = qobject_cast<CUserManageWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::UserManager));
    QVERIFY(m_page);
    m_page->resize(1320, 420);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TestUserManage::cleanupTestCase()
{
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

// Qt Test calls this before each test and each data row, so a toast from one row cannot be taken
// for the next. The row "plain" depends on it, as it expects an empty toast.
void TestUserManage::init()
{
    ClearToast();
}

void TestUserManage::panelsShowTypeTagAndRemove()
{
    QCOMPARE(m_page->userList()->panelCount(), 3);
    CUserInfoWidget* admin = panel("admin");
    CUserInfoWidget* op = panel("operator");
    QVERIFY(admin && op);
    QVERIFY(admin->tagButton()->isVisible());
    // The administrator carries the tag in place of a remove button; operators have it the other
    // way round.
    QVERIFY(!admin->removeButton()->isVisible());
    QVERIFY(!op->tagButton()->isVisible());
    QVERIFY(op->removeButton()->isVisible());
    QCOMPARE(op->removeButton()->pos(), QPoint(180, 0));
    QVERIFY(op->toolButtonEdit->isEnabled());
    QVERIFY(!op->lineEditName->isEnabled());
    QVERIFY(!op->toolButtonOK->isVisible());
}

void TestUserManage::addNamesTheNextFreeOperatorWithoutRights()
{
    m_page->userList()->addButton()->click();
    // operator and operator2 are taken, so the next free name is operator3. The wait allows for a
    // panel that appears after the click returns.
    QTRY_VERIFY(panel("operator3"));
    const Kalvo_UserInfo stored = StoredUsers().value("operator3");
    // value() gives a zeroed record for a missing name, whose empty password and zero rights would
    // match as well; an ID above 0 shows that the account is really stored.
    QVERIFY(stored.ID > 0);
    QCOMPARE(QByteArray(stored.Password), QByteArray());
    QCOMPARE(stored.Type, 1);
    QCOMPARE(stored.Right, 0);
    QVERIFY(Save(PagePicture(m_page), "user_accounts"));
}

// Starts from the four accounts left by the previous test. The fifth panel fills the list and
// hides the button; removing it brings the button back and leaves four for the later tests.
void TestUserManage::fivePanelsHideTheAddButton()
{
    CUserListWidget* list = m_page->userList();
    QCOMPARE(list->panelCount(), 4);
    QVERIFY(list->addButton()->isVisible());
    list->addButton()->click();
    QTRY_VERIFY(panel("operator4"));
    QCOMPARE(list->panelCount(), 5);
    QVERIFY(!list->addButton()->isVisible());
    panel("operator4")->removeButton()->click();
    QVERIFY(!StoredUsers().contains("operator4"));
    QVERIFY(!panel("operator4"));
    QCOMPARE(list->panelCount(), 4);
    QVERIFY(list->addButton()->isVisible());
}

void TestUserManage::typedNameIsChecked_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("toast");
    const QString forbidden = QStringLiteral("user name can not contain <>.[ ] %\"\\ /|:*'?");
    // 43 characters, with each escaped character counted once. A slip in the escaping shows here
    // instead of in the rows.
    QCOMPARE(forbidden.size(), 43);
    QTest::newRow("slash") << "op/x" << forbidden;
    QTest::newRow("quote") << "o'hara" << forbidden;
    // The blanks in front are passed over before the first character is judged, so this name
    // counts as beginning with &.
    QTest::newRow("ampersand after blanks") << "  &op" << "user name an not begin with &";
    // An empty toast means the name is accepted, blanks included.
    QTest::newRow("plain") << " op 7 " << "";
}

void TestUserManage::typedNameIsChecked()
{
    QFETCH(QString, typed);
    QFETCH(QString, toast);
    CUserInfoWidget* p = panel("operator2");
    p->toolButtonEdit->click();
    // The check runs on the change of text, without OK. A refused name is replaced by the stored
    // one at once; an accepted one stays until Cancel.
    p->lineEditName->setText(typed);
    QCOMPARE(Toast(), toast);
    QCOMPARE(p->lineEditName->text(), toast.isEmpty() ? typed : QStringLiteral("operator2"));
    p->toolButtonCancel->click();
    QCOMPARE(p->lineEditName->text(), QStringLiteral("operator2"));
    QVERIFY(!p->editMode());
}

void TestUserManage::passwordIsNeverShownAndKeptUnlessTyped()
{
    CUserInfoWidget* p = panel("operator");
    QCOMPARE(p->lineEditPassword->text(), QString());
    p->toolButtonEdit->click();
    QVERIFY(p->editMode());
    QVERIFY(p->labelConfirmRight->isVisible());
    // Two empty password fields agree, so OK is open from the start of an edit.
    QVERIFY(p->toolButtonOK->isEnabled());
    // A new name alone keeps the password and the rights.
    p->lineEditName->setText(QStringLiteral("operatorA"));
    p->toolButtonOK->click();
    QVERIFY(!p->editMode());
    Kalvo_UserInfo stored = StoredUsers().value("operatorA");
    QCOMPARE(QByteArray(stored.Password), QByteArray("op-pass1"));
    QCOMPARE(stored.Right, 65535);
    // A typed password replaces it once both fields agree.
    p->toolButtonEdit->click();
    // OK closes as soon as the fields differ. Nine of the ten characters in the second field are
    // not enough; the last one opens it again.
    QTest::keyClicks(p->lineEditPassword, "new-secret");
    QVERIFY(!p->toolButtonOK->isEnabled());
    QTest::keyClicks(p->lineEditConfirmPsw, "new-secre");
    QVERIFY(!p->toolButtonOK->isEnabled());
    QTest::keyClicks(p->lineEditConfirmPsw, "t");
    QVERIFY(p->toolButtonOK->isEnabled());
    QVERIFY(p->labelConfirmRight->isVisible());
    QVERIFY(Save(PagePicture(m_page), "user_accounts_edit"));
    p->toolButtonOK->click();
    stored = StoredUsers().value("operatorA");
    QCOMPARE(QByteArray(stored.Password), QByteArray("new-secret"));
    // A new password leaves the rights alone, just as a new name did.
    QCOMPARE(stored.Right, 65535);
    QCOMPARE(p->lineEditPassword->text(), QString());
}

void TestUserManage::passwordFieldsRefuseCopyPasteAndSelection()
{
    CUserInfoWidget* p = panel("operator2");
    p->toolButtonEdit->click();
    // Without text on the clipboard the paste would change nothing even if the field allowed it.
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    p->lineEditPassword->setFocus();
    QTest::keyClicks(p->lineEditPassword, "abc");
    QTest::keySequence(p->lineEditPassword, QKeySequence::Paste);
    QCOMPARE(p->lineEditPassword->text(), QStringLiteral("abc"));
    QTest::keySequence(p->lineEditPassword, QKeySequence::SelectAll);
    QVERIFY(!p->lineEditPassword->hasSelectedText());
    // A double-click selects a word in an ordinary line edit.
    QTest::mouseDClick(p->lineEditPassword, Qt::LeftButton);
    QVERIFY(!p->lineEditPassword->hasSelectedText());
    // The context menu would be another way to copy and paste.
    QCOMPARE(p->lineEditPassword->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(p->lineEditConfirmPsw->contextMenuPolicy(), Qt::NoContextMenu);
    p->toolButtonCancel->click();
}

void TestUserManage::renameToATakenNameStaysInEdit()
{
    CUserInfoWidget* p = panel("operator2");
    p->toolButtonEdit->click();
    p->lineEditName->setText(QStringLiteral("operator3"));
    p->toolButtonOK->click();
    QCOMPARE(Toast(), QStringLiteral("the user was exist"));
    QVERIFY(p->editMode());
    // After the refusal the field shows the stored name again, not the one that was taken.
    QCOMPARE(p->lineEditName->text(), QStringLiteral("operator2"));
    QCOMPARE(p->lineEditConfirmPsw->text(), QString());
    p->toolButtonCancel->click();
}

// Row n of the dialog is bit n of the mask. Ten rows give 1023, so saving an unchanged 65535 drops
// the higher bits. Row 2 off takes away 4 and leaves 1019; row 1 off takes away 2 and leaves 1021.
// A row number of -1 means the select-all box.
void TestUserManage::rightsDialogMasks_data()
{
    QTest::addColumn<QList<int>>("toggled");
    QTest::addColumn<int>("stored");
    QTest::newRow("unchanged 65535") << QList<int>{} << 1023;
    QTest::newRow("PTZ off") << QList<int>{2} << 1019;
    QTest::newRow("select all, then playback off") << QList<int>{-1, 1} << 1021;
}

void TestUserManage::rightsDialogMasks()
{
    QFETCH(QList<int>, toggled);
    QFETCH(int, stored);
    CUserInfoWidget* p = panel("operator2");
    // The row before has saved a smaller mask, so the account is set back to 65535 in the store,
    // and then in the panel, which keeps its own copy of the record.
    QVERIFY(m_flow.logic()->editUser("operator2", "operator2", "op-pass2", 65535) > 0);
    Kalvo_UserInfo record = p->userInfo();
    record.Right = 65535;
    p->loadUserInfo(record);
    // Gathered here and compared after the dialog has closed: a failing QCOMPARE inside the lambda
    // would leave the lambda alone, before OK is pressed.
    QList<int> checkedAtOpen;
    runRights(p, [&](CUserAuthorityWidget* dlg) {
        for (int i = 0; i < 10; ++i)
            if (dlg->model()->item(i, 0)->checkState() == Qt::Checked)
                checkedAtOpen << i;
        if (QTest::currentDataTag() == QLatin1String("unchanged 65535"))
            Save(Picture(dlg), "user_rights");
        for (int row : toggled) {
            if (row < 0) {
                // Off first, since setChecked(true) on a box that is already checked emits no
                // signal.
                dlg->checkBoxSelectAll->setChecked(false);
                dlg->checkBoxSelectAll->setChecked(true);
                continue;
            }
            QStandardItem* item = dlg->model()->item(row, 0);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
        dlg->toolButtonOK->click();
    });
    QCOMPARE(checkedAtOpen.size(), 10);
    QCOMPARE(StoredUsers().value("operator2").Right, stored);
    QCOMPARE(p->userInfo().Right, stored);
}

void TestUserManage::administratorRightsAreReadOnly()
{
    CUserInfoWidget* p = panel("admin");
    // Each flag starts as the opposite of what is expected, so the test also fails if the lambda
    // does not run.
    bool tableOn = true, okOn = true, allOn = true, cancelOn = false;
    runRights(p, [&](CUserAuthorityWidget* dlg) {
        tableOn = dlg->tableViewRight->isEnabled();
        okOn = dlg->toolButtonOK->isEnabled();
        allOn = dlg->checkBoxSelectAll->isEnabled();
        cancelOn = dlg->toolButtonCancel->isEnabled();
        dlg->toolButtonCancel->click();
    });
    QVERIFY(!tableOn && !okOn && !allOn && cancelOn);
    QVERIFY(!p->authorityDialog()->isVisible());
    // Nothing was saved, so the mask is still 65535 and not cut to 1023.
    QCOMPARE(StoredUsers().value("admin").Right, 65535);
}

void TestUserManage::rightsNeedAPasswordAndRefusalsShow()
{
    // The new account has no password: no rights for it yet.
    CUserInfoWidget* fresh = panel("operator3");
    runRights(fresh, [](CUserAuthorityWidget* dlg) {
        // Choosing all rights would store 1023; the refusal leaves 0.
        dlg->checkBoxSelectAll->setChecked(true);
        dlg->toolButtonOK->click();
    });
    QCOMPARE(Toast(), QStringLiteral("Set a password first"));
    QCOMPARE(StoredUsers().value("operator3").Right, 0);
    // A rights save the library refuses (the user went meanwhile) is shown and not kept.
    CUserInfoWidget* p = panel("operator2");
    const int before = p->userInfo().Right;
    // Removed in the library directly, so the panel stays and its dialog can still be opened.
    QCOMPARE(Kalvo_Client_RemoveUser("operator2"), 1);
    runRights(p, [](CUserAuthorityWidget* dlg) {
        dlg->model()->item(0, 0)->setCheckState(Qt::Unchecked);
        dlg->toolButtonOK->click();
    });
    QCOMPARE(Toast(), QStringLiteral("User edit error!-8"));
    QCOMPARE(p->userInfo().Right, before);
    // Added again because the login test that follows uses this account.
    QVERIFY(m_flow.logic()->addUser("operator2", "op-pass2", 65535) > 0);
}

// "+" gives an account without a password, which opens for no login until the
// administrator sets one on its panel; the administrator's own password cannot be emptied.
void TestUserManage::newAccountLogsInOnceItsPasswordIsSet()
{
    CGlobalLogic* logic = m_flow.logic();
    QCOMPARE(QByteArray(StoredUsers().value("operator3").Password), QByteArray());
    // An empty password is refused whether the account has none, like operator3, or has one, like
    // the other two.
    for (const char* user : {"operator3", "operator2", "admin"})
        QCOMPARE(logic->userLogin(user, QString(), 0, QString()), int(KALVO_ERR_EMPTY_PASSWORD));
    QVERIFY(corekit::LogIn(logic));

    CUserInfoWidget* p = panel("operator3");
    p->toolButtonEdit->click();
    QTest::keyClicks(p->lineEditPassword, "Night-shift-3");
    QTest::keyClicks(p->lineEditConfirmPsw, "Night-shift-3");
    p->toolButtonOK->click();
    QVERIFY(!p->editMode());
    QVERIFY(corekit::LogInAs(logic, QStringLiteral("operator3"), QStringLiteral("Night-shift-3"), 0));
    // The login above made operator3 the current user; the edit below needs the administrator.
    QVERIFY(corekit::LogIn(logic));

    CUserInfoWidget* admin = panel("admin");
    admin->toolButtonEdit->click();
    // The field ends up empty but has been typed in, so it counts as a new, empty password. An
    // untouched field would keep the old one, and no refusal would come.
    QTest::keyClicks(admin->lineEditPassword, "x");
    QTest::keyClick(admin->lineEditPassword, Qt::Key_Backspace);
    QVERIFY(admin->toolButtonOK->isEnabled());
    admin->toolButtonOK->click();
    QCOMPARE(Toast(), QStringLiteral("User edit error!-9"));
    QCOMPARE(QByteArray(StoredUsers().value("admin").Password), QByteArray(corekit::AdminPassword()));
    QCOMPARE(logic->userLogin("admin", corekit::AdminPassword(), 0, QString()), 1);
}

void TestUserManage::nonAdministratorIsRefused()
{
    QVERIFY(corekit::LogInAs(m_flow.logic(), QStringLiteral("operatorA"), QStringLiteral("new-secret"), 0));
    QVERIFY(!CFuncWidgetManager::checkPower(FunctionId::UserManager));
    QVERIFY(!CUserManageWidget::loggedInIsAdministrator());
    const int users = StoredUsers().size();
    // The slots are called directly, to show that they check the right themselves and do not leave
    // it to the buttons.
    m_page->userList()->onAddUser();
    QCOMPARE(Toast(), QStringLiteral("No Power!"));
    QCOMPARE(StoredUsers().size(), users);
    // The next refusal has the same text, so the old toast must go first or it would pass for the
    // new one.
    ClearToast();
    CUserInfoWidget* p = panel("operator3");
    m_page->userList()->onUserRemoved(p->userInfo().ID);
    QCOMPARE(Toast(), QStringLiteral("No Power!"));
    QVERIFY(StoredUsers().contains("operator3"));
    ClearToast();
    p->onEditPassword();
    QCOMPARE(Toast(), QStringLiteral("No Power!"));
    QVERIFY(!p->editMode());
    QVERIFY(corekit::LogIn(m_flow.logic()));
}

QTEST_MAIN(TestUserManage)
#include "tst_usermanage.moc"
