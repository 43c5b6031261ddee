/*
 * Runs the login dialog against a simulator, a settings file and the CGlobalLogic facade, and
 * judges it by its result, the toast, the file's content and the user the facade reports.
 * initTestCase sets this up once and adds an operator account; init clears the login keys and the
 * toast before every row, so a login key found later was written by that row. Cases that begin
 * with a remembered login write it through Remember, and those that block in exec() or
 * loginAtStart() act through WhenShown. The cases share the file and the facade, so the order of
 * the slots matters.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "corekit.h"
#include "cinisettings.h"
#include "clogindlg.h"
#include "cmodelmanager.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "passwordcipher.h"
#include "shelltesthome.h"

namespace {

const char* kOperator = "operator";
const char* kOperatorPassword = "Op-Secret-7";

// Acts on the dialog once its modal run has it on screen.
void WhenShown(QDialog* dialog, std::function<void()> act)
{
    // exec() returns only when the dialog has ended, so the action must come from a timer served
    // by the dialog's own event loop. Call this before the blocking call; locals captured by
    // reference stay valid because the caller is still waiting in it.
    auto* timer = new QTimer(dialog);  // goes with the dialog when it never shows
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, dialog, act] {
        if (!dialog->isVisible())
            return;
        // Stopped before acting: the action may process events itself, and another tick would then
        // run it a second time.
        timer->stop();
        timer->deleteLater();
        act();
    });
    timer->start();
}

}  // namespace

// The login dialog over the real facade and library: refusals and their toasts, the
// remembered login written only after a shown login and never in clear, the keys
// that log in or leave, the automatic login, and a cloud account on the simulator.
class TestCLoginDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void formShowsTheRememberedLogin();
    // Keep this slot ahead of those that remember a password: QtTest runs the slots in the order
    // of their declaration.
    void passwordTheCipherCannotHoldIsTold();
    void refusalsKeepTheDialog_data();
    void refusalsKeepTheDialog();
    void loginRemembersThePasswordOnlyEnciphered_data();
    void loginRemembersThePasswordOnlyEnciphered();
    void keysThatLogIn_data();
    void keysThatLogIn();
    void exitAndEscapeEndWithoutLogin_data();
    void exitAndEscapeEndWithoutLogin();
    void automaticLogin_data();
    void automaticLogin();
    void cloudAccountOnTheCloudService();

private:
    // Login keys as a previous run left them, then the settings read again.
    void Remember(const QString& user, const QString& clearPassword, int type, bool save, bool autoLogin);
    // A new settings object for each call, so callers do not share one across the dialog's writes.
    CIniSettings AppFile() const { return CIniSettings(m_home->filePath("config.ini")); }
    // The raw bytes, to show that nothing at all was written. A file that cannot be opened gives
    // an empty array, the same as an empty file.
    QByteArray AppFileBytes() const;
    // The toast is one shared object and keeps its last text, which is why init empties it.
    static QString Toast() { return FancyMessageBox::instance()->text(); }
    static void Fill(CLoginDlg& dlg, const QString& user, const QString& password)
    {
        dlg.userNameEdit()->setText(user);
        dlg.passwordEdit()->setText(password);
    }
    static bool ShowActive(CLoginDlg& dlg)
    {
        dlg.show();
        // Keys and focus need an active window. The wait gives up after its timeout and returns
        // false, which the callers check.
        dlg.activateWindow();
        return QTest::qWaitForWindowActive(&dlg);
    }

    CDevSim m_sim;
    std::unique_ptr<ShellTestHome> m_home;
    // Not owned here: it comes from CGlobalLogic::current() and must not be used after
    // cleanupTestCase has called destroy().
    CGlobalLogic* m_logic = nullptr;
};

void TestCLoginDlg::initTestCase()
{
    QVERIFY(corekit::StartSimulator(m_sim, 0));
    // The administrator password and the register address are in the settings before the facade is
    // first asked for. The cloud case expects this same address in its link.
    m_home = std::make_unique<ShellTestHome>(QByteArray("[Install]\nInitialAdminPassword=") + corekit::AdminPassword() +
                                             "\n[Cloud]\nRegisterUrl=http://127.0.0.1:8/signup\n");
    m_home->applySkin();
    FancyMessageBox::instance();
    CModelManager::instance();
    m_logic = CGlobalLogic::current();
    // LogIn comes before addUser, which adds the account most of the cases below log in with; a
    // result above 0 counts as success.
    QVERIFY(corekit::LogIn(m_logic));
    QVERIFY(m_logic->addUser(kOperator, kOperatorPassword, 65535) > 0);
}

void TestCLoginDlg::cleanupTestCase()
{
    // The facade and the models go before the simulator, so the simulator is still there while
    // they shut down.
    CGlobalLogic::destroy();
    CModelManager::release();
    m_sim.Stop();
}

void TestCLoginDlg::init()
{
    // Called before each data row as well, not just before each function. Sync comes before
    // load(), so that the settings are read from a file that no longer has the keys.
    CIniSettings file = AppFile();
    for (const char* key : {"Login/username", "Login/password", "Login/type", "Login/savepassword", "Login/autologin"})
        file.Remove(key);
    file.Sync();
    AppSettings::load();
    FancyMessageBox::instance()->setText(QString());
}

void TestCLoginDlg::Remember(const QString& user, const QString& clearPassword, int type, bool save, bool autoLogin)
{
    // An empty password is stored as an empty value, not as the cipher of an empty text. The
    // password is written whatever save says, so a row can leave a stored password with
    // savepassword off.
    char cipher[256] = {};
    QVERIFY(blowfishEncryptHex(clearPassword.toLocal8Bit().constData(), cipher));
    CIniSettings file = AppFile();
    file.SetValue("Login/username", user);
    file.SetValue("Login/password", clearPassword.isEmpty() ? QString() : QString::fromLatin1(cipher));
    file.SetValue("Login/type", type);
    file.SetValue("Login/savepassword", save);
    file.SetValue("Login/autologin", autoLogin);
    file.Sync();
    AppSettings::load();
}

QByteArray TestCLoginDlg::AppFileBytes() const
{
    QFile f(m_home->filePath("config.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestCLoginDlg::formShowsTheRememberedLogin()
{
    CLoginDlg dlg;
    QCOMPARE(dlg.objectName(), QString("LoginDlg"));
    QCOMPARE(dlg.size(), QSize(500, 300));
    QCOMPARE(dlg.chrome(), FramelessChrome::Login);
    // With no login keys in the file, the form offers this name and leaves the password empty.
    QCOMPARE(dlg.userNameEdit()->text(), QString("admin"));
    QVERIFY(dlg.passwordEdit()->text().isEmpty());
    QCOMPARE(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!dlg.rememberBox()->isChecked());
    // The library offers local and cloud accounts; the row stays hidden either way.
    QCOMPARE(dlg.accountTypeBox()->count(), 2);
    QCOMPARE(dlg.accountTypeBox()->itemText(0), QString("Local"));
    QCOMPARE(dlg.accountTypeBox()->itemData(1).toInt(), 1);
    QCOMPARE(dlg.accountTypeBox()->currentIndex(), 0);

    QVERIFY(ShowActive(dlg));
    QVERIFY(dlg.accountTypeBox()->isHidden());
    QVERIFY(dlg.noAccountLabel()->isHidden() && dlg.registerLabel()->isHidden());
    const QPixmap logo(m_home->skinFolder() + "/logos/logo_top_login.png");
    // A picture that failed to load has no size, and the geometry check below would then compare
    // with an empty rectangle.
    QVERIFY(!logo.isNull());
    QCOMPARE(dlg.logoFrame()->geometry(), QRect(QPoint(0, 0), logo.size()));
    QVERIFY(!dlg.logoFrame()->mask().isEmpty());
    // The form keeps below the band and inside the window.
    for (QWidget* w : QList<QWidget*>{dlg.userNameEdit(), dlg.passwordEdit(), dlg.rememberBox(), dlg.loginButton(),
                                      dlg.exitButton()}) {
        // geometry() is relative to the parent, so this comparison with the dialog's rectangle
        // relies on the fields being its direct children.
        QVERIFY2(w->geometry().top() >= 58 && dlg.rect().contains(w->geometry()), qPrintable(w->objectName()));
        QVERIFY2(w->width() >= w->minimumSizeHint().width(), qPrintable(w->objectName()));
    }
    QVERIFY(Save(Picture(&dlg), "login"));

    // The prefilled name counts towards the limit: without clearing, "admin" would leave room for
    // 27 of the 40 letters. With the field empty, 32 are kept.
    dlg.userNameEdit()->clear();
    QTest::keyClicks(dlg.userNameEdit(), QString(40, 'u'));
    QCOMPARE(dlg.userNameEdit()->text(), QString(32, 'u'));
    QTest::keyClicks(dlg.passwordEdit(), QString(40, 'p'));
    QCOMPARE(dlg.passwordEdit()->text(), QString(32, 'p'));
}

void TestCLoginDlg::refusalsKeepTheDialog_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty name") << "" << kOperatorPassword << "Identification failed: user is empty!";
    // The same letters as the real password in lower case, so this row also shows that case
    // counts.
    QTest::newRow("wrong password") << kOperator << "op-secret-7" << "Invalid Password";
    QTest::newRow("unknown user") << "nobody" << "x" << "User Not Exist";
    const QString empty = "No account logs in with an empty password";
    QTest::newRow("empty password, operator") << kOperator << "" << empty;
    QTest::newRow("empty password, administrator") << "admin" << "" << empty;
}

void TestCLoginDlg::refusalsKeepTheDialog()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, toast);
    // Taken before the dialog exists and compared at the end, so a write at any point in between
    // is noticed.
    const QByteArray before = AppFileBytes();
    CLoginDlg dlg;
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QVERIFY(ShowActive(dlg));
    Fill(dlg, user, password);
    // Ticked on purpose: even with the wish to remember, a refused login must leave the file as it
    // was.
    dlg.rememberBox()->setChecked(true);
    QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
    QCOMPARE(Toast(), toast);
    if (QByteArray(QTest::currentDataTag()) == "empty password, operator") {
        // The dialog with the toast over it, at the end of its fade.
        FancyMessageBox* shown = FancyMessageBox::instance();
        // A running animation would overwrite the opacity set next.
        shown->fadeAnimation()->stop();
        shown->setOpacity(1.0);
        QImage picture = Picture(&dlg);
        QPainter p(&picture);
        // The toast has its own window, so the difference of the two top-left corners places it in
        // the dialog's picture.
        p.drawImage(shown->geometry().topLeft() - dlg.geometry().topLeft(), Picture(shown));
        // Ends painting before the picture is handed on to be saved.
        p.end();
        QVERIFY(Save(picture, "login_empty_password"));
    }
    QVERIFY(dlg.isVisible());
    QCOMPARE(accepted.size(), 0);
    QCOMPARE(dlg.userNameEdit()->text(), user);
    QCOMPARE(dlg.passwordEdit()->text(), password);
    QCOMPARE(AppFileBytes(), before);
}

void TestCLoginDlg::loginRemembersThePasswordOnlyEnciphered_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("remember password") << true;
    QTest::newRow("forget password") << false;
}

void TestCLoginDlg::loginRemembersThePasswordOnlyEnciphered()
{
    QFETCH(bool, remember);
    {
        // The inner block destroys the dialog before the file is read, so whatever it writes up to
        // its end is included.
        CLoginDlg dlg;
        QVERIFY(ShowActive(dlg));
        Fill(dlg, kOperator, kOperatorPassword);
        // Clicked only when the state differs, since a click toggles the box; init leaves it
        // unticked, so it is the "remember password" row that clicks.
        if (dlg.rememberBox()->isChecked() != remember)
            QTest::mouseClick(dlg.rememberBox(), Qt::LeftButton);
        QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
        QVERIFY(dlg.isHidden());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    const CIniSettings file = AppFile();
    // The user name and type are stored in both rows; the choice affects the password and the
    // savepassword flag.
    QCOMPARE(file.Value("Login/username").toString(), QString(kOperator));
    QCOMPARE(file.Value("Login/type").toInt(), 0);
    QCOMPARE(file.Value("Login/savepassword").toBool(), remember);
    const QByteArray stored = file.Value("Login/password").toString().toLatin1();
    // Deciphering must give back the exact password; finding a non-empty value would not show that
    // it can be used.
    if (remember) {
        char clear[256] = {};
        QVERIFY(blowfishDecryptHex(stored.constData(), clear));
        QCOMPARE(QByteArray(clear), QByteArray(kOperatorPassword));
    } else {
        QVERIFY(stored.isEmpty());
    }
    // Looks through the files in the home folder and its subfolders, not just the settings, so a
    // password written in clear to a log there fails as well.
    QDirIterator it(m_home.get()->path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(!f.readAll().contains(kOperatorPassword), qPrintable(f.fileName()));
    }

    // The next start shows what was remembered.
    AppSettings::load();
    // Built after load(), so it shows the settings as read back from the file, not what the first
    // dialog had in memory.
    CLoginDlg next;
    QCOMPARE(next.userNameEdit()->text(), QString(kOperator));
    QCOMPARE(next.rememberBox()->isChecked(), remember);
    QCOMPARE(next.passwordEdit()->text(), remember ? QString(kOperatorPassword) : QString());
}

// The installation key of the remembered password is made with the first password
// remembered; when it cannot be stored the cipher takes nothing. Runs before any case
// that remembers a password, so that no key exists yet.
void TestCLoginDlg::passwordTheCipherCannotHoldIsTold()
{
    const QString file = m_home->filePath("config.ini");
    QVERIFY(!AppFile().Contains("Install/LoginPasswordKey"));
    // A folder where the settings file was: nothing can be written there, even by root.
    QVERIFY(QFile::rename(file, file + ".kept"));
    QVERIFY(QDir().mkdir(file));
    // The outcomes are kept in variables and checked after the file is back in place. A failing
    // check returns at once and would otherwise leave the folder there for the following cases.
    bool accepted = false;
    bool stillTicked = true;
    {
        CLoginDlg dlg;
        QVERIFY(ShowActive(dlg));
        Fill(dlg, kOperator, kOperatorPassword);
        dlg.rememberBox()->setChecked(true);
        QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
        accepted = dlg.result() == QDialog::Accepted;
        stillTicked = dlg.rememberBox()->isChecked();
    }
    const bool saved = AppSettings::getSavePassword();
    // rmdir removes an empty folder only; if something was left in it, the rename below fails and
    // reports it.
    QDir().rmdir(file);
    QVERIFY(QFile::rename(file + ".kept", file));
    {
        // A new time, so that Qt's settings cache reads the file back instead of the folder.
        QFile back(file);
        // ReadWrite keeps the content, and the file has to be open for its time to be set.
        QVERIFY(back.open(QIODevice::ReadWrite));
        QVERIFY(back.setFileTime(QDateTime::currentDateTime().addSecs(1), QFileDevice::FileModificationTime));
    }
    // The login itself succeeds. Only remembering fails, which the toast tells, the cleared tick
    // shows and the savepassword setting reflects.
    QVERIFY(accepted);
    QCOMPARE(Toast(), QString("The password cannot be remembered; enter it at the next login"));
    QVERIFY(!stillTicked);
    QVERIFY(!saved);
}

void TestCLoginDlg::keysThatLogIn_data()
{
    QTest::addColumn<bool>("inPassword");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("logsIn");
    QTest::newRow("Return in the password") << true << false << true;
    // The one combination that does nothing: Return logs in from the password field, while keypad
    // Enter does so from either field.
    QTest::newRow("Return in the user name") << false << false << false;
    QTest::newRow("keypad Enter in the user name") << false << true << true;
    QTest::newRow("keypad Enter in the password") << true << true << true;
}

void TestCLoginDlg::keysThatLogIn()
{
    QFETCH(bool, inPassword);
    QFETCH(bool, keypad);
    QFETCH(bool, logsIn);
    CLoginDlg dlg;
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    QVERIFY(ShowActive(dlg));
    Fill(dlg, kOperator, kOperatorPassword);
    QLineEdit* field = inPassword ? dlg.passwordEdit() : dlg.userNameEdit();
    field->setFocus();
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // A key of the X server, as an operator presses it: synthesised key events skip
        // the server's keyboard map, where the keypad modifier goes missing.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        // A result of 0 means the tool ran and succeeded; a missing tool gives a negative value
        // and fails here, not in a later check.
        QCOMPARE(QProcess::execute("xdotool", {"key", keypad ? "KP_Enter" : "Return"}), 0);
        // A login can be waited for, but a key that does nothing gives no signal, so that row
        // waits 300 ms before it looks.
        if (logsIn)
            QTRY_COMPARE(accepted.size(), 1);
        else
            QTest::qWait(300);
    } else {
        QTest::keyClick(field, keypad ? Qt::Key_Enter : Qt::Key_Return, keypad ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QCOMPARE(accepted.size(), logsIn ? 1 : 0);
    QCOMPARE(dlg.isVisible(), !logsIn);
    // init removed this key, so its presence shows that this login wrote it, although the password
    // was not to be remembered.
    QCOMPARE(AppFile().Contains("Login/username"), logsIn);
}

void TestCLoginDlg::exitAndEscapeEndWithoutLogin_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Exit") << false;
    QTest::newRow("Escape") << true;
}

void TestCLoginDlg::exitAndEscapeEndWithoutLogin()
{
    QFETCH(bool, escape);
    CLoginDlg dlg;
    // Both fields hold a valid login, so it is the way of leaving, not missing input, that
    // prevents one.
    Fill(dlg, kOperator, kOperatorPassword);
    WhenShown(&dlg, [&] {
        if (escape)
            QTest::keyClick(dlg.passwordEdit(), Qt::Key_Escape);
        else
            QTest::mouseClick(dlg.exitButton(), Qt::LeftButton);
    });
    QCOMPARE(dlg.exec(), int(QDialog::Rejected));
    QVERIFY(dlg.isHidden());
    QVERIFY(!AppFile().Contains("Login/username"));
    QVERIFY(Toast().isEmpty());
}

void TestCLoginDlg::automaticLogin_data()
{
    QTest::addColumn<bool>("savePassword");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("remembered password logs in unseen") << true << true;
    // Without a remembered password the attempt is made with none.
    QTest::newRow("no password: toast, then the dialog") << false << false;
}

void TestCLoginDlg::automaticLogin()
{
    QFETCH(bool, savePassword);
    QFETCH(bool, goesOn);
    // The stored password is there in both rows. With savepassword off it must not be used, which
    // is why that row expects the toast for an empty password.
    Remember(kOperator, kOperatorPassword, 0, savePassword, true);
    const QByteArray before = AppFileBytes();
    CLoginDlg dlg;
    bool shown = false;
    QString toastWhenShown;
    WhenShown(&dlg, [&] {
        shown = true;
        toastWhenShown = Toast();
        // Ends the dialog so that loginAtStart() can return; in the row that logs in unseen this
        // never runs.
        QTest::mouseClick(dlg.exitButton(), Qt::LeftButton);
    });
    QCOMPARE(dlg.loginAtStart(), goesOn);
    QCOMPARE(shown, !goesOn);
    if (!goesOn)
        QCOMPARE(toastWhenShown, QString("No account logs in with an empty password"));
    // Neither outcome writes to the file: an automatic login does not store again what it was
    // started from.
    QCOMPARE(AppFileBytes(), before);
    Kalvo_UserInfo user{};
    // The call returns 1 in both rows, so the name is what tells them apart. After the refused
    // attempt it is empty, even though an earlier row logged the operator in.
    QCOMPARE(m_logic->getLoginedUser(&user), 1);
    QCOMPARE(QByteArray(user.Name), goesOn ? QByteArray(kOperator) : QByteArray());
    // Leave no timer behind for the next case.
    QTest::qWait(20);
}

void TestCLoginDlg::cloudAccountOnTheCloudService()
{
    QVERIFY(corekit::StartCloud(m_sim, m_home->filePath("config.ini"), "alice", "s3cret"));
    // The last login was a cloud account's: the register link shows, the row stays hidden.
    Remember("alice", QString(), 1, false, false);

    CLoginDlg dlg;
    QVERIFY(ShowActive(dlg));
    QCOMPARE(dlg.accountTypeBox()->currentData().toInt(), 1);
    QVERIFY(dlg.accountTypeBox()->isHidden());
    QVERIFY(dlg.noAccountLabel()->isVisible() && dlg.registerLabel()->isVisible());
    QVERIFY(dlg.registerLabel()->openExternalLinks());
    QCOMPARE(dlg.registerLabel()->text(), QString("<a href=\"http://127.0.0.1:8/signup\">Register</a>"));
    QVERIFY(Save(Picture(&dlg), "login_cloud"));

    // The same dialog takes the wrong password and then the right one, which shows that a refusal
    // leaves it usable.
    dlg.passwordEdit()->setText("wrong");
    QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
    QCOMPARE(Toast(), QString("Invalid Password"));
    dlg.passwordEdit()->setText("s3cret");
    QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    Kalvo_UserInfo user{};
    QCOMPARE(m_logic->getLoginedUser(&user), 1);
    QCOMPARE(QByteArray(user.Name), QByteArray("alice"));
    QCOMPARE(user.AccountType, 1);
    // The type is stored with the name, so the next start selects the cloud account again.
    QCOMPARE(AppFile().Value("Login/type").toInt(), 1);
    QCOMPARE(AppFile().Value("Login/username").toString(), QString("alice"));
}

QTEST_MAIN(TestCLoginDlg)
#include "tst_clogindlg.moc"
