/*
 * Takes the program from start to exit. run() registers the page makers, loads settings and
 * translations, claims the single instance, applies the skin, starts the library and asks for a
 * login; only after a login does it build the main window and enter the event loop. Both outcomes
 * of the login share one teardown, whose order matters because the singletons lean on each other
 * and a restarted copy needs the instance freed. The exit code of the loop only decides about a
 * restart, as run() itself returns 0.
 */
#include "cprogramstart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <memory>

#include "adminpages.h"
#include "devconfighost.h"
#include "localpages.h"
#include "mapwallpages.h"
#include "mediapages.h"
#include "networkpages.h"
#include "systempages.h"
#include "appsettings.h"
#include "calarmrecordhandle.h"
#include "cautocapture.h"
#include "ccrashhandler.h"
#include "cdesktopinfotipwidget.h"
#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "clogindlg.h"
#include "cmodelmanager.h"
#include "cprocesslauncher.h"
#include "crealplaywidget.h"
#include "csnapshotconfirmation.h"
#include "csearchdevicethread.h"
#include "csingleinstance.h"
#include "ctorvikmainwidget.h"
#include "cwindowshots.h"
#include "cwizarddlg.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "playbackpages.h"
#include "recordtext.h"
#include "skincolortable.h"
#include "appfolder.h"
#include "userdatafolder.h"


namespace {


// Reads a yes or no setting from the user's own config.ini, with false as the fallback. The file
// is addressed anew on each call, so run() can ask again at exit.
bool UserFlag(const QString& userFolder, const char* key)
{
    if (userFolder.isEmpty())
        return false;
    return CIniSettings(userFolder + QStringLiteral("/config.ini")).Value(QLatin1String(key), false).toBool();
}

// The logged-in user's folder under data/users/ (cloud accounts too); empty when
// the name cannot name a folder.
QString UserFolder(const Kalvo_UserInfo& user)
{
    // An empty result is no error for the callers: UserFlag() then answers false for any key, and
    // run() saves no preview.
    const QString name = recordtext::Text(user.Name);
    if (!torvik::IsSafeFolderName(name))
        return QString();
    return torvik::UserDataFolder(name, 0);
}

void ShowRefusal(const QString& text)
{
    // Written before the box opens, because exec() blocks until the user closes it.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    QMessageBox box(QMessageBox::Information, QString(), text);
    box.setWindowFlags(Qt::WindowFlags(7));
    box.setWindowIcon(QIcon(QStringLiteral("torvik.png")));
    box.exec();
}

// Login through the dialog, or at once with the remembered login. true when somebody is logged in.
bool RunLogin(std::unique_ptr<QObject>& keep)
{
    auto* dialog = new CLoginDlg(nullptr);
    // The caller owns the dialog, so it outlives this function; run() deletes it only after the
    // facade and the managers are gone.
    keep.reset(dialog);
    // A failed automatic login is not final: it falls through to the dialog.
    if (AppSettings::getAutoLogin() && dialog->onAccept())
        return true;
    return dialog->exec() == QDialog::Accepted;
}

}  // namespace

bool CProgramStart::claimInstance(CSingleInstance& instance, const QString& applicationName, int waitMs)
{
    switch (instance.acquireAfterClosing(waitMs)) {
    case CSingleInstance::Claim::Held:
        return true;
    case CSingleInstance::Claim::Running:
        ShowRefusal(QStringLiteral("%1 %2").arg(applicationName, QCoreApplication::translate("main", "is running")));
        return false;
    case CSingleInstance::Claim::StillClosing:
        ShowRefusal(QCoreApplication::translate("main", "%1 is still closing. Please start it again in a moment.")
                        .arg(applicationName));
        return false;
    }
    // The cases above all return; any other value counts as not claimed.
    return false;
}

// Cuts the folder and the extension off a path with either kind of slash: "C:\Apps\Viewer.exe"
// gives "Viewer". Without a slash lastIndexOf() returns -1, so the name starts at 0 and is the
// whole text. The match for ".exe" respects case and cuts at its last occurrence, even in
// mid-name: "a.exe.bak" gives "a".
QString CProgramStart::applicationNameFromPath(const QString& filePath)
{
    QString path = filePath;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const int exe = name.lastIndexOf(QLatin1String(".exe"));
    if (exe >= 0)
        name = name.left(exe);
    return name;
}

// A false result has two meanings: no restart was asked for, or the new process could not be
// started.
bool CProgramStart::restartIfAsked(int exitCode, const QString& applicationFile)
{
    if (exitCode != kRestartCode)
        return false;
    return CProcessLauncher::startDetached(applicationFile, QStringList());
}

void CProgramStart::registerLivePages()
{
    for (int k = 0; k < FunctionId::kLiveViewCount; ++k)
        CFuncWidgetManager::setPageMaker(FunctionId::liveView(k), [](int functionId) -> QWidget* {
            // The maker captures nothing and works from the id it is handed, so one lambda serves
            // all live pages; index 2, for example, passes 128.
            return new CRealPlayWidget(nullptr, FunctionId::liveViewIndex(functionId) * 64);
        });
}

int CProgramStart::run(QApplication& app)
{
    std::unique_ptr<CWindowShots> shots;
    const QString shotFolder = qEnvironmentVariable("TORVIK_SCREENSHOT_DIR");
    if (!shotFolder.isEmpty())
        shots = std::make_unique<CWindowShots>(shotFolder);

    // Comes before the registrations and the start of the library, so a crash in those is reported
    // as well.
    installCrashHandler(reportCrash);
    RegisterPlaybackPages();
    RegisterAdminPages();
    RegisterDeviceConfigHost();
    RegisterMediaConfigPages();
    RegisterSystemConfigPages();
    RegisterNetworkConfigPages();
    RegisterLocalPages();
    RegisterMapWallPages();

    const QString applicationFile = QCoreApplication::applicationFilePath();
    const QString applicationName = applicationNameFromPath(applicationFile);
    QCoreApplication::setApplicationName(applicationName);
    // Translations and plug-ins are installed with the programs, whatever $TORVIK_HOME says.
    const QString folder = torvik::ProgramFolder();

    AppSettings::copyShippedSettings();
    AppSettings::load();
    const QString language = AppSettings::getPathLanguage();
    // Both translators live on the stack while the application keeps pointers to them, hence their
    // removal at the end of run(). They are installed before the instance is claimed because the
    // refusal texts are translated. If a file cannot be loaded, texts stay as written in the
    // source.
    QTranslator own;
    QTranslator qt;
    (void)own.load(folder + QStringLiteral("/translations/") + language + QStringLiteral(".qm"));
    QCoreApplication::installTranslator(&own);
    (void)qt.load(folder + QStringLiteral("/translations/") + language + QStringLiteral("_Qt.qm"));
    QCoreApplication::installTranslator(&qt);

    CGlobalData::instance()->setSoundPath(AppSettings::getSoundFolder());

    auto instance = std::make_unique<CSingleInstance>();
    // Leaving here needs no teardown, as neither the library nor its managers have been started
    // yet.
    if (!claimInstance(*instance, applicationName, kClosingWaitMs))
        return 0;
    // From the moment the loop ends, a copy started meanwhile waits for this one's end.
    const QMetaObject::Connection markOnQuit =
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&instance] { instance->markClosing(); });

    QCoreApplication::addLibraryPath(folder + QStringLiteral("/plugins"));

    // The colour table must be loaded before the style sheet, whose text is passed through it
    // below.
    SkinColorTable::load();
    app.setWindowIcon(QIcon(getSkinPath() + QStringLiteral("/icons/torvik.png")));
    {
        QFile sheet(getSkinPath() + QStringLiteral("/style.ss"));
        (void)sheet.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(sheet.readAll());
        SkinColorTable::applyToStyleSheet(text);
        app.setStyleSheet(text);
    }

    // The toast comes first, so that nothing the library reports at start is lost.
    FancyMessageBox::instance();
    CModelManager::instance();  // creates the facade, which starts the library
    CAlarmRecordHandle::instance();  // before the first alarm can arrive

    std::unique_ptr<QObject> loginDialog;
    const bool loggedIn = RunLogin(loginDialog);

    int exitCode = 0;
    QString userFolder;
    if (loggedIn) {
        app.setQuitOnLastWindowClosed(true);
        CFuncWidgetManager* manager = CFuncWidgetManager::instance();
        // Closing all windows also closes the last one, which ends app.exec() now that quitting on
        // the last window is on.
        QObject::connect(manager, &CFuncWidgetManager::closeAllWidget, &app, &QApplication::closeAllWindows);
        registerLivePages();
        CSnapshotConfirmation::instance();

        auto window = std::make_unique<CTorvikMainWidget>(nullptr, CTorvikMainWidget::windowFlagsFromSettings(), 0);
        CGlobalLogic* facade = CGlobalLogic::instance();
        facade->getAllDevices();
        facade->getAllViewProjects();

        const QRect desktop = QGuiApplication::primaryScreen()->geometry();
        const QSize size = AppSettings::getWindowSize();
        window->setWindowTitle(applicationName);
        window->setMinimumSize(AppSettings::getMinimizeSize());
        // Centres the window: 1280 by 800 on a screen of 1920 by 1080 goes to (320, 140). It is
        // set before showing, so a maximised window has this size to return to.
        window->setGeometry((desktop.width() - size.width()) / 2, (desktop.height() - size.height()) / 2,
                            size.width(), size.height());
        const int status = AppSettings::getWindowStatus();
        if (status == 2)
            window->showMaximized();
        else if (status == 1)
            window->showMinimized();
        else
            window->showNormal();

        QObject::connect(manager, &CFuncWidgetManager::activated, window.get(),
                         &CTorvikMainWidget::OnSystemTrayClicked);

        auto* tip = qobject_cast<CDesktopInfoTipWidget*>(manager->getFunctionWidget(FunctionId::AlarmTip));
        // The cast gives null when there is no widget or one of another type; the program then
        // runs without the tip.
        if (tip) {
            QObject::connect(tip, &CDesktopInfoTipWidget::showFunction, window.get(),
                             &CTorvikMainWidget::onSelectedFuction);
            QObject::connect(CModelManager::instance(), &CModelManager::updateUnprocessedAlarmNum, tip,
                             &CDesktopInfoTipWidget::onUpdateUnprocessedInfoNum);
            tip->move(tipX(desktop.width(), tip->width()), kTipY);
            tip->stayAbove(window.get());
            tip->show();
        }

        Kalvo_UserInfo user;
        // Zeroed first, so that fields the facade leaves untouched read as zero or empty text and
        // not as leftovers of the stack.
        std::memset(&user, 0, sizeof user);
        facade->getLoginedUser(&user);
        userFolder = UserFolder(user);

        if (UserFlag(userFolder, "Monitor/ResumePreview")) {
            CGlobalData::instance()->setResumeEnabled(true);
            CGlobalData::instance()->loadPreviewXml(userFolder, window.get());
        }
        if (UserFlag(userFolder, "Gui/AutoStartTour"))
            CGlobalData::instance()->startTourOnFirstPage(window.get());
        // Called with 0 as well as 1, so the setting is passed on whether it is on or off.
        facade->enableAutoModDeviceIP(UserFlag(userFolder, "System/automodifyip") ? 1 : 0);

        // The wizard adds devices: only a user who may manage them is asked.
        if (AppSettings::getShowWizard() && user.AccountType == 0
            && CFuncWidgetManager::checkPower(FunctionId::DeviceManager)) {
            // The main window is its parent and deletes it. It is shown without blocking, so its
            // signals are served by the loop started below.
            auto* wizard = new CWizardDlg(window.get());
            QObject::connect(wizard, &CWizardDlg::sig_action, window.get(), &CTorvikMainWidget::onSelectedFuction);
            wizard->show();
        }
        CAutoCapture::instance()->onAutoCapture(AppSettings::getAutoCapture(), AppSettings::getAutoCaptureTime());

        exitCode = app.exec();

        // The tip goes before the window it was told to stay above. Deleting a null pointer is
        // harmless if there is no tip.
        delete manager->existingFunctionWidget(FunctionId::AlarmTip);
        window.reset();
    }

    // The lambda holds a reference to the instance pointer, which is emptied below, so it must not
    // run after that. Without a login app.exec() was never entered, and the closing mark has to be
    // set directly.
    QObject::disconnect(markOnQuit);
    instance->markClosing();
    // The flag is read again, so a change made during the session decides whether the preview is
    // saved.
    if (loggedIn && !userFolder.isEmpty() && UserFlag(userFolder, "Monitor/ResumePreview"))
        CGlobalData::instance()->savePreviewXml(userFolder);

    CAutoCapture::destroy();
    CAlarmRecordHandle::destroy();
    // Created only after a login but destroyed on either way out, so destroy() also runs when
    // run() has made no instance.
    CSnapshotConfirmation::destroy();
    // The search calls into the facade: it ends by its own time-out before the facade goes.
    if (CFuncWidgetManager* manager = CFuncWidgetManager::current())
        manager->searchDeviceThread()->wait();
    // The facade goes before CModelManager, which created it.
    CGlobalLogic::destroy();
    AppSettings::save();
    CFuncWidgetManager::destroy();
    CModelManager::release();

    loginDialog.reset();
    instance.reset();  // frees "SystemObject" before a restarted copy looks for it
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&own);
    shots.reset();

    // Comes last, when the instance and the managers have been released. Its result is not used: a
    // failed restart ends the program like a normal exit.
    restartIfAsked(exitCode, applicationFile);
    return 0;
}
