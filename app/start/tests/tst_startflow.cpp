#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "cdesktopinfotipwidget.h"
#include "cfuncwidgetmanager.h"
#include "cmaintabbar.h"
#include "cprogramstart.h"
#include "ctorvikmainwidget.h"
#include "corekit.h"

#include "clogindlg.h"

// The whole start and stop of the program in this process, through the real login
// dialog, facade and library: a cancelled login, and a login with the main window,
// the tip, the remembered layout and the restart on 799.
class TestStartFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cancelledLoginWritesNoLayoutAndStartsNothing();
    void loginShowsTheMainWindowAndTheTip();

private:
    QTemporaryDir m_home;
    QList<QString> m_started;
};

template <class T>
static T* TopLevel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Runs act once a visible top-level window of class T is there.
template <class T>
static void WhenShown(std::function<void(T*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        T* w = TopLevel<T>();
        if (!w)
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

static QToolButton* ButtonWithText(QWidget* w, const QString& text)
{
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

void TestStartFlow::initTestCase()
{
    QVERIFY(corekit::UseHome(m_home, "[GUI]\nshowwizard=false\nwidth=1280\nheight=800\n"));
    QFile::link(QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN")) + "/skin", m_home.filePath("skin"));
    QDir().mkpath(m_home.filePath("data/users/admin"));
    QFile user(m_home.filePath("data/users/admin/config.ini"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("[Monitor]\nResumePreview=true\n");
    user.close();
    CProgramStart::setLauncher([this](const QString& program, const QStringList&) {
        m_started << program;
        return true;
    });
}

void TestStartFlow::cancelledLoginWritesNoLayoutAndStartsNothing()
{
    bool dialogSeen = false;
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialogSeen = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    QVERIFY(dialogSeen);
    QVERIFY(!QFile::exists(m_home.filePath("data/users/admin/preview.xml")));
    QVERIFY(m_started.isEmpty());
    QVERIFY(!TopLevel<CTorvikMainWidget>());
}

void TestStartFlow::loginShowsTheMainWindowAndTheTip()
{
    QPoint tipAt;
    int tipWidth = 0;
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialog->findChild<QLineEdit*>("UserName")->setText("admin");
        dialog->findChild<QLineEdit*>("Password")->setText(corekit::AdminPassword());
        QTest::keyClick(dialog->findChild<QLineEdit*>("Password"), Qt::Key_Return);
    });
    WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        auto* tip = qobject_cast<CDesktopInfoTipWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(34));
        if (tip) {
            tipAt = tip->pos();
            tipWidth = tip->width();
        }
        // A skin change answered "Yes" ends the loop with 799.
        QTimer::singleShot(50, window, [window] { QCoreApplication::exit(799); });
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    const int desktop = QGuiApplication::primaryScreen()->geometry().width();
    QCOMPARE(tipAt, QPoint(desktop - tipWidth - 40, 70));
    QVERIFY(QFile::exists(m_home.filePath("data/users/admin/preview.xml")));
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first(), QCoreApplication::applicationFilePath());
}

QTEST_MAIN(TestStartFlow)
#include "tst_startflow.moc"
