#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "clogindlg.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "shelltesthome.h"

// The login dialog of an installation whose initial administrator password is empty, over
// the real facade and library: no administrator could be added, and whatever is typed
// for it the dialog names the way out instead of a wrong or missing password.
class TestLoginLockout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void administratorIsToldTheWayOut_data();
    void administratorIsToldTheWayOut();

private:
    std::unique_ptr<ShellTestHome> m_home;
};

void TestLoginLockout::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>("[Install]\nInitialAdminPassword=\n");
    m_home->applySkin();
    FancyMessageBox::instance();
    CModelManager::instance();
    QVERIFY(CGlobalLogic::current());
}

void TestLoginLockout::cleanupTestCase()
{
    CGlobalLogic::destroy();
    CModelManager::release();
}

void TestLoginLockout::administratorIsToldTheWayOut_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty password") << "";
    QTest::newRow("the usual initial one") << "admin";
}

void TestLoginLockout::administratorIsToldTheWayOut()
{
    QFETCH(QString, password);
    FancyMessageBox::instance()->setText(QString());
    CLoginDlg dlg;
    QSignalSpy accepted(&dlg, &QDialog::accepted);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.userNameEdit()->setText("admin");
    dlg.passwordEdit()->setText(password);
    QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
    QCOMPARE(FancyMessageBox::instance()->text(),
             QString("Set a non-empty InitialAdminPassword in config.ini and restart"));
    // The toast is one line as wide as its text: within the dialog it reads whole.
    QVERIFY2(FancyMessageBox::instance()->width() <= dlg.width(),
             qPrintable(QStringLiteral("%1 > %2").arg(FancyMessageBox::instance()->width()).arg(dlg.width())));
    QVERIFY(dlg.isVisible());
    QCOMPARE(accepted.size(), 0);
    if (password.isEmpty()) {
        // The dialog with the toast over it, at the end of its fade.
        FancyMessageBox* shown = FancyMessageBox::instance();
        shown->fadeAnimation()->stop();
        shown->setOpacity(1.0);
        const QRect both = dlg.geometry().united(shown->geometry());
        QImage picture(both.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.drawImage(dlg.geometry().topLeft() - both.topLeft(), Picture(&dlg));
        p.drawImage(shown->geometry().topLeft() - both.topLeft(), Picture(shown));
        p.end();
        QVERIFY(Save(picture, "login_administrator_locked_out"));
    }
}

QTEST_MAIN(TestLoginLockout)
#include "tst_loginlockout.moc"
