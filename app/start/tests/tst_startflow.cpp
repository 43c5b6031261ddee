#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QProcess>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <unistd.h>

#include "appsettings.h"
#include "calarmrecordhandle.h"
#include "cdesktopinfotipwidget.h"
#include "cglobaldata.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmaintabbar.h"
#include "cprocesslauncher.h"
#include "cprogramstart.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "ctorvikmainwidget.h"
#include "corekit.h"
#include "toplevel.h"
#include "windowmanager.h"

#include "clogindlg.h"
#include "cwizarddlg.h"

// The whole start and stop of the program in this process, through the real login
// dialog, facade and library: a cancelled login, and a login with the main window,
// the tip, the remembered layout and the restart on 799.
class TestStartFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cancelledLoginWritesNoLayoutAndStartsNothing();
    void emptyHomeTakesWhatIsInstalledWithThePrograms();
    void loginShowsTheMainWindowAndTheTip();
    void wizardOnlyForLocalAccounts_data();
    void wizardOnlyForLocalAccounts();
    void tipStaysAboveTheMaximisedWindow();
    void toastAfterApplyIsSeenOverTheMaximisedWindow();
    void cleanupTestCase();

private:
    QTemporaryDir m_home;
    CDevSim m_sim;
    QList<QString> m_started;
};

using toplevel::WhenShown;

template <class T>
static T* TopLevel()
{
    return toplevel::Shown<T>();
}

void TestStartFlow::initTestCase()
{
    QVERIFY(corekit::UseHome(m_home, "[GUI]\nshowwizard=false\nwidth=1280\nheight=800\n"
                                     "[Local]\nlanguage=../../elsewhere\n"));
    // The single-instance block's key is fixed and its key file lies in the temporary
    // folder: a folder of this run's own keeps other programs' copies out of it.
    QVERIFY(QDir().mkpath(m_home.filePath("tmp")));
    qputenv("TMPDIR", m_home.filePath("tmp").toLocal8Bit());
    QDir().mkpath(m_home.filePath("data/users/admin"));
    QFile user(m_home.filePath("data/users/admin/config.ini"));
    QVERIFY(user.open(QIODevice::WriteOnly));
    user.write("[Monitor]\nResumePreview=true\n");
    user.close();
    CProcessLauncher::setLauncher([this](const QString& program, const QStringList&) {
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
    // A language that is no plain name leads nowhere outside the application folder.
    QCOMPARE(CGlobalData::instance()->getSoundPath(),
             corekit::BuiltAppFolder() + "/sound/" + QLocale::system().name() + "/");
    QVERIFY(!QFile::exists(m_home.filePath("data/users/admin/preview.xml")));
    QVERIFY(m_started.isEmpty());
    QVERIFY(!TopLevel<CTorvikMainWidget>());
}

namespace {

// What a run says on the console: Qt's messages, and whatever else is written to the
// process's standard error meanwhile.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&ConsoleCapture::take);
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~ConsoleCapture() { stop(); }

    QStringList stop()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
            qInstallMessageHandler(m_previous);
            m_file.seek(0);
            const QByteArray raw = m_file.readAll();
            if (!raw.isEmpty())
                s_lines << QString::fromLocal8Bit(raw);
        }
        return s_lines;
    }

private:
    static void take(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        // The offscreen platform's own notices of what it cannot do; a display says none.
        if (!text.startsWith(QLatin1String("This plugin does not support")))
            s_lines << text;
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
    QTemporaryFile m_file;
    int m_saved = -1;
};

}  // namespace

// As the README allows: $TORVIK_HOME an empty folder. The skin, the sounds and the
// shipped settings come from the programs' folder; the settings are copied.
void TestStartFlow::emptyHomeTakesWhatIsInstalledWithThePrograms()
{
    QTemporaryDir empty;
    qputenv("TORVIK_HOME", empty.path().toLocal8Bit());
    qApp->setStyleSheet(QString());
    bool dialogSeen = false;
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialogSeen = true;
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    ConsoleCapture console;
    const int code = CProgramStart::run(*qApp);
    const QStringList said = console.stop();
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QCOMPARE(code, 0);
    QVERIFY(dialogSeen);
    QVERIFY2(said.isEmpty(), qPrintable(said.join(" | ")));

    QCOMPARE(getSkinPath(), corekit::BuiltAppFolder() + "/skin/default");
    QVERIFY(qApp->styleSheet().contains("QToolButton"));
    const CIniSettings copied(empty.filePath("config.ini"));
    QCOMPARE(copied.Value("Local/language").toString(), QString("English"));
    QCOMPARE(copied.Value("Install/InitialAdminPassword").toString(), QString("admin"));
    QCOMPARE(copied.Value("DefaultDeviceInfo/Vendor").toString(), QString("Ordel"));
    const QString sounds = CGlobalData::instance()->getSoundPath();
    QCOMPARE(sounds, corekit::BuiltAppFolder() + "/sound/English/");
    QVERIFY(QFileInfo(sounds + "motion.wav").isFile());
    AppSettings::load();
}

void TestStartFlow::loginShowsTheMainWindowAndTheTip()
{
    QPoint tipAt;
    int tipWidth = 0;
    bool alarmRecordsHeard = false;
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialog->findChild<QLineEdit*>("UserName")->setText("admin");
        dialog->findChild<QLineEdit*>("Password")->setText(corekit::AdminPassword());
        QTest::keyClick(dialog->findChild<QLineEdit*>("Password"), Qt::Key_Return);
    });
    WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        auto* tip = qobject_cast<CDesktopInfoTipWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::AlarmTip));
        if (tip) {
            tipAt = tip->pos();
            tipWidth = tip->width();
        }
        // Recording on alarm listens from the start, not only once a page asks for it.
        if (CAlarmRecordHandle* handle = CAlarmRecordHandle::current()) {
            AppSettings::setAlarmRecord(true);
            Kalvo_LogInfo alarm{};
            alarm.LogType = 1;
            alarm.SubLogType = 2;
            alarm.DeviceID = 7;
            emit CGlobalLogic::current()->alarmInfo(alarm);
            alarmRecordsHeard = handle->recorder("7:0") != nullptr;
            AppSettings::setAlarmRecord(false);
        }
        // A skin change answered "Yes" ends the loop with 799.
        QTimer::singleShot(50, window, [window] { QCoreApplication::exit(799); });
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    const int desktop = QGuiApplication::primaryScreen()->geometry().width();
    QCOMPARE(tipAt, QPoint(desktop - tipWidth - 40, 70));
    QVERIFY(alarmRecordsHeard);
    QVERIFY(!CAlarmRecordHandle::current());
    QVERIFY(QFile::exists(m_home.filePath("data/users/admin/preview.xml")));
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first(), QCoreApplication::applicationFilePath());
}

void TestStartFlow::wizardOnlyForLocalAccounts_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rights");  // of a local user added before the login; -1 adds none
    QTest::addColumn<bool>("wizard");
    const QString admin = QString::fromLatin1(corekit::AdminPassword());
    QTest::newRow("local account") << "admin" << admin << 0 << -1 << true;
    QTest::newRow("cloud account") << "alice" << "s3cret" << 1 << -1 << false;
    QTest::newRow("user without device management") << "viewer" << "v1ewer" << 0 << (65535 & ~(1 << 4)) << false;
    QTest::newRow("user with device management only") << "installer" << "1nstall" << 0 << (1 << 4) << true;
}

void TestStartFlow::wizardOnlyForLocalAccounts()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, type);
    QFETCH(int, rights);
    QFETCH(bool, wizard);
    if (!m_sim.Host()) {
        QVERIFY(corekit::StartSimulator(m_sim, 0));
        QVERIFY(corekit::StartCloud(m_sim, m_home.filePath("config.ini"), "alice", "s3cret"));
    }
    {
        // The dialog opens on the account type of the last login.
        CIniSettings file(m_home.filePath("config.ini"));
        file.SetValue("GUI/showwizard", true);
        file.SetValue("Login/username", user);
        file.SetValue("Login/type", type);
        file.SetValue("Login/autologin", false);
        file.Sync();
    }
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        if (rights >= 0)
            CGlobalLogic::current()->addUser(user, password, rights);
        dialog->passwordEdit()->setText(password);
        QTest::keyClick(dialog->passwordEdit(), Qt::Key_Return);
    });
    bool windowSeen = false;
    bool wizardSeen = false;
    Kalvo_UserInfo logged{};
    WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        windowSeen = true;
        wizardSeen = TopLevel<CWizardDlg>() != nullptr;
        CGlobalLogic::current()->getLoginedUser(&logged);
        QTimer::singleShot(0, window, [] { QCoreApplication::exit(0); });
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    QVERIFY(windowSeen);
    QCOMPARE(QString::fromLocal8Bit(logged.Name), user);
    QCOMPARE(int(logged.AccountType), type);
    QCOMPARE(wizardSeen, wizard);
}

// Under a window manager a maximised main window, active and raised, leaves the tip on top.
void TestStartFlow::tipStaysAboveTheMaximisedWindow()
{
    if (!UnderWindowManager())
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    {
        CIniSettings file(m_home.filePath("config.ini"));
        file.SetValue("GUI/showwizard", false);
        file.SetValue("Login/username", "admin");
        file.SetValue("Login/type", 0);
        file.Sync();
    }
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialog->passwordEdit()->setText(corekit::AdminPassword());
        QTest::keyClick(dialog->passwordEdit(), Qt::Key_Return);
    });
    QList<WId> stack;
    WId tipId = 0, windowId = 0;
    bool maximised = false;
    WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        auto* tip = qobject_cast<CDesktopInfoTipWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(34));
        // The operator maximises the window once the tip shows, then works in it.
        (void)QTest::qWaitForWindowExposed(tip);
        window->showMaximized();
        maximised = QTest::qWaitFor([window] { return window->isMaximized(); }, 10000);
        window->raise();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
        tipId = tip ? tip->winId() : 0;
        windowId = window->winId();
        QTest::qWaitFor([&] {
            stack = Stacking();
            return stack.contains(tipId) && stack.contains(windowId);
        }, 10000);
        // The state changes at once, the frame only when the window manager has placed it:
        // the picture waits for the window to fill the screen and paint at that size.
        const QRect full = window->screen()->availableGeometry();
        (void)QTest::qWaitFor([window, full] { return window->frameGeometry().contains(full); }, 30000);
        const QPoint corner(window->width() - 8, window->height() - 8);
        (void)QTest::qWaitFor([window, corner] { return ShownOnScreen(window, {corner}); }, 30000);
        QDir().mkpath(QStringLiteral(TORVIK_GALLERY_DIR));
        window->screen()->grabWindow(0).save(QStringLiteral(TORVIK_GALLERY_DIR) + "/tip_over_maximised_window.png");
        QTimer::singleShot(0, window, [] { QCoreApplication::exit(0); });
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    QVERIFY(maximised);
    QVERIFY(tipId && windowId);
    QVERIFY2(stack.indexOf(tipId) > stack.indexOf(windowId), "the tip sank behind the main window");
}

// Control rooms keep the main window maximised: the toast of an Apply on one of its
// pages is stacked above it and on the screen.
void TestStartFlow::toastAfterApplyIsSeenOverTheMaximisedWindow()
{
    if (!UnderWindowManager())
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    {
        CIniSettings file(m_home.filePath("config.ini"));
        file.SetValue("GUI/showwizard", false);
        file.SetValue("Login/username", "admin");
        file.SetValue("Login/type", 0);
        // The language the page offers as it stands: Apply then only saves, with its toast.
        file.SetValue("GUI/windowstatus", 2);
        file.SetValue("Local/language", "English");
        file.Sync();
    }
    WhenShown<CLoginDlg>([&](CLoginDlg* dialog) {
        dialog->passwordEdit()->setText(corekit::AdminPassword());
        QTest::keyClick(dialog->passwordEdit(), Qt::Key_Return);
    });
    bool maximised = false, applied = false, above = false, seen = false;
    QList<WId> stack;
    WId toastId = 0, windowId = 0;
    WhenShown<CTorvikMainWidget>([&](CTorvikMainWidget* window) {
        maximised = MaximiseAndWait(window);
        (void)QTest::qWaitForWindowActive(window);
        window->onSelectedFuction(FunctionId::SystemConfig);
        QToolButton* apply = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QToolButton* b : window->findChildren<QToolButton*>())
                if (b->text() == QLatin1String("Apply") && b->isVisible())
                    apply = b;
            return apply != nullptr;
        }, 30000);
        FancyMessageBox* toast = FancyMessageBox::instance();
        // A click through the X server, as the window manager sees it: it raises the main
        // window and holds it as the one in use.
        if (apply && PointerClick(apply, apply->rect().center()))
            applied = QTest::qWaitFor([toast] { return toast->isVisible(); }, 30000);
        if (applied) {
            // Held at full strength, whatever time the checks take.
            toast->fadeAnimation()->pause();
            toast->fadeAnimation()->setCurrentTime(2000);
            toastId = toast->winId();
            windowId = window->winId();
            above = QTest::qWaitFor([&] { return StackedAbove(toast, window); }, 30000);
            stack = Stacking();
            const QList<QPoint> points{{3, 3}, {toast->width() / 2, toast->height() / 2}, {toast->width() - 4, toast->height() - 4}};
            seen = QTest::qWaitFor([&] { return ShownOnScreen(toast, points); }, 30000);
            QDir().mkpath(QStringLiteral(TORVIK_GALLERY_DIR));
            window->screen()->grabWindow(0).save(QStringLiteral(TORVIK_GALLERY_DIR) + "/toast_over_maximised_window.png");
            toast->fadeAnimation()->stop();
            toast->hide();
        }
        QTimer::singleShot(0, window, [] { QCoreApplication::exit(0); });
    });
    QCOMPARE(CProgramStart::run(*qApp), 0);
    QVERIFY(maximised);
    QVERIFY2(applied, "no toast after Apply");
    qInfo().noquote() << "stacking, bottom to top:" << stack << "toast" << toastId << "main window" << windowId;
    QVERIFY2(above, "the toast sank behind the main window");
    QVERIFY2(seen, "the toast is not on the screen");
}

void TestStartFlow::cleanupTestCase()
{
    m_sim.Stop();
}

QTEST_MAIN(TestStartFlow)
#include "tst_startflow.moc"
