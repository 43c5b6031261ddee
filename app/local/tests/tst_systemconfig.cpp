/*
 * Sets the form's widgets, clicks Apply or Default and reads the outcome back from the settings
 * files, the log store, the facade and the form itself. One flow and one page serve all tests;
 * before each test and each data row, init() clears what was recorded, sets the language to
 * English and reloads the form. Message boxes, quitting and the folder chooser are replaced by
 * hooks, so no dialog waits for a user and the process goes on. Settings written by one test stay
 * in the files for the next, so a test that depends on a stored value writes it first and shows
 * the page again.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <sys/stat.h>

#include "appsettings.h"
#include "cautostart.h"
#include "cdesktopseams.h"
#include "cmessagebox.h"
#include "csystemconfigwidget.h"
#include "functionids.h"
#include "gallery.h"
#include "localflow.h"
#include "passwordcipher.h"

// The basic settings page over the real facade and library, the settings files, the
// log store and an autostart folder of the test's own.
class TestSystemConfig : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pageAndLanguages();
    void loadMapsStoredValues_data();
    void loadMapsStoredValues();
    void intervalIsChecked_data();
    void intervalIsChecked();
    void applyWritesEveryStore();
    void boxesPullEachOther();
    void defaultWritesRetentionAtOnce();
    void autostartOfAnotherPathIsOff();
    void failedStoreIsNamedNotSuccess();
    void downloadFolderOfMoreThan170IsRefused();
    void languageChange_data();
    void languageChange();

private:
    QString userFile() const { return m_flow.filePath("data/users/admin/config.ini"); }
    // Each read opens the file anew, so the checks see what was stored and not what the form
    // holds. Keys of the user go through here, those of the installation through appValue().
    QVariant userValue(const QString& key) const { return CIniSettings(userFile()).Value(key); }
    QVariant appValue(const QString& key) const
    {
        return CIniSettings(m_flow.filePath("config.ini")).Value(key);
    }
    // Shows the page again: the form reloads from the stores.
    void reshow()
    {
        // A visible widget gets no new show event from show(), so the page has to be hidden first
        // for the reload to happen.
        m_page->hide();
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
    }

    ShellFlow m_flow;
    // Serves as the autostart folder, which keeps the entries out of the desktop's real one; it is
    // deleted together with the test object.
    QTemporaryDir m_autostart;
    CSystemConfigWidget* m_page = nullptr;
    CSysBaseConfig* m_form = nullptr;
    // One string for each message box: its text, a space and its buttons joined by '/'.
    QStringList m_questions;
    // The button index the message box hook returns: 0 for Yes, 1 for No, -1 for Escape. init()
    // does not reset it.
    int m_answer = 1;
    // The code passed to the quitter; 0 stands for no quit since the last init().
    int m_quitCode = 0;
};

void TestSystemConfig::initTestCase()
{
    QVERIFY(m_flow.start("[Local]\nlanguage=English\n", false));
    // The translations are installed with the programs: a programs' folder of the test's
    // own, with the build's skin and sounds.
    const QString programs = m_flow.filePath("programs");
    QDir().mkpath(programs + "/translations");
    // Empty files are enough, as the language list shows their names. Only Russian.qm may become
    // an entry: Russian_Qt.qm, the text file and the folder named Folder.qm below are there to be
    // passed over.
    for (const char* f : {"Russian.qm", "Russian_Qt.qm", "readme.txt"}) {
        QFile file(programs + "/translations/" + f);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(programs + "/translations/Folder.qm");
    for (const char* installed : {"skin", "sound"})
        QVERIFY(QFile::link(corekit::BuiltAppFolder() + "/" + installed, programs + "/" + installed));
    // Both folders are set before the page is made, so its first load already looks into the
    // test's own folders.
    torvik::SetProgramFolder(programs);
    CAutoStart::setFolder(m_autostart.path());
    RegisterLocalPages();
    m_page = qobject_cast<CSystemConfigWidget*>(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::SystemConfig));
    QVERIFY(m_page);
    m_form = m_page->form();
    m_page->resize(1000, 640);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    CMessageBox::setAnswerHook([this](const QString&, const QString& text, const QStringList& buttons) {
        m_questions << text + " " + buttons.join('/');
        return m_answer;
    });
    CDesktopSeams::setQuitter([this](int code) { m_quitCode = code; });
}

void TestSystemConfig::cleanupTestCase()
{
    // The message box and quitter hooks hold a pointer to this test object, so they are taken out
    // before it goes away.
    CMessageBox::setAnswerHook({});
    CDesktopSeams::setQuitter({});
    CDesktopSeams::setFolderChooser({});
    CFuncWidgetManager::destroy();
    m_flow.stop();
}

void TestSystemConfig::init()
{
    ClearToast();
    m_questions.clear();
    m_quitCode = 0;
    // The language has to be stored before the reload, or the form would still show the one the
    // previous test left.
    AppSettings::setLanguage(QStringLiteral("English"));
    reshow();
}

// The interval test can end with 29 or an empty text in the field, and Apply is refused with
// either; this puts an accepted value back, also after a failed test.
void TestSystemConfig::cleanup()
{
    m_form->lineEditAutoCapture->setText(QStringLiteral("60"));
}

void TestSystemConfig::pageAndLanguages()
{
    QCOMPARE(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::SystemConfig), m_page);
    QCOMPARE(m_page->findChild<QTabWidget*>()->tabText(0), QStringLiteral("Basic Config"));
    QComboBox* languages = m_form->comboBoxLanguage;
    // Russian comes from its file; English is listed without one and stands after it.
    QCOMPARE(languages->count(), 2);
    QCOMPARE(languages->itemText(0), QStringLiteral("Russian"));
    QCOMPARE(languages->itemData(0).toString(), QStringLiteral("Russian"));
    QCOMPARE(languages->itemData(1).toString(), QStringLiteral("English"));
    QCOMPARE(languages->currentIndex(), 1);
    QCOMPARE(m_form->comboBoxLogRetentionTime->itemText(0), QStringLiteral("30days"));
    QVERIFY(m_form->checkBoxShowWizard->isVisibleTo(m_form));
    QVERIFY(Save(PagePicture(m_page), "system_config"));
}

void TestSystemConfig::loadMapsStoredValues_data()
{
    // A QVariant so that an invalid value can stand for a key missing from the file.
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<int>("alarms");
    QTest::addColumn<int>("dayIndex");
    QTest::addColumn<int>("alarmIndex");
    // Values that match no choice fall to the first one: 45 days shows as 30days, and 45000 alarms
    // as the 30000 entry.
    QTest::newRow("45 days, 45000") << QVariant(45) << 45000 << 0 << 0;
    QTest::newRow("missing days") << QVariant() << 30000 << 0 << 0;
    QTest::newRow("60 days, 60000") << QVariant(60) << 60000 << 1 << 1;
    QTest::newRow("90 days, 90000") << QVariant(90) << 90000 << 2 << 2;
}

void TestSystemConfig::loadMapsStoredValues()
{
    QFETCH(QVariant, days);
    QFETCH(int, alarms);
    {
        // The block writes and syncs the file and lets go of it before reshow() makes the form
        // read it.
        CIniSettings user(userFile());
        if (days.isValid())
            user.SetValue("System/LogSavingdays", days);
        else
            user.Remove("System/LogSavingdays");
        user.SetValue("System/MaxAlarmInfoNum", alarms);
        user.Sync();
    }
    reshow();
    QFETCH(int, dayIndex);
    QFETCH(int, alarmIndex);
    QCOMPARE(m_form->comboBoxLogRetentionTime->currentIndex(), dayIndex);
    QCOMPARE(m_form->comboBoxAlarmInfoNum->currentIndex(), alarmIndex);
    // Apply stores the value of the choice shown, not the odd one that was loaded: 45 becomes 30
    // and 45000 becomes 30000, and a missing key is written as 30.
    if (dayIndex == 0) {
        m_form->toolButtonApply->click();
        QCOMPARE(Toast(), QStringLiteral("Success!"));
        QCOMPARE(userValue("System/LogSavingdays").toInt(), 30);
        QCOMPARE(userValue("System/MaxAlarmInfoNum").toInt(), 30000);
    }
}

void TestSystemConfig::intervalIsChecked_data()
{
    QTest::addColumn<bool>("capture");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // 29 and 30 stand on either side of the lower limit, and 6000 is the upper one. An empty field
    // is refused even when capture is off.
    QTest::newRow("29") << true << "29" << false;
    QTest::newRow("30") << true << "30" << true;
    QTest::newRow("empty, capture off") << false << "" << false;
    QTest::newRow("6000") << true << "6000" << true;
}

void TestSystemConfig::intervalIsChecked()
{
    QFETCH(bool, capture);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // 77 is in none of the data rows, so finding it again after a refused Apply shows that the
    // interval was left alone.
    AppSettings::setAutoCaptureTime(77);
    m_form->checkBoxAutoCapture->setChecked(capture);
    QCOMPARE(m_form->lineEditAutoCapture->isEnabled(), capture);
    m_form->lineEditAutoCapture->setText(typed);
    QSignalSpy started(m_form, &CSysBaseConfig::sig_autoCapture);
    m_form->toolButtonApply->click();
    if (!accepted) {
        QCOMPARE(Toast(), QStringLiteral("Auto capture time interval must be more than 30 seconds"));
        QCOMPARE(started.size(), 0);
        QCOMPARE(AppSettings::getAutoCaptureTime(), 77);
        return;
    }
    QCOMPARE(Toast(), QStringLiteral("Success!"));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.at(0).at(1).toInt(), typed.toInt());
    QCOMPARE(appValue("GUI/AutoCaptureTime").toInt(), typed.toInt());
    // Nothing above 6000 can be typed.
    m_form->lineEditAutoCapture->clear();
    m_form->checkBoxAutoCapture->setChecked(true);
    // Keys are taken one by one: "600" is accepted, then '1' would make 6001 and '2' would make
    // 6002, both above 6000, so both are dropped.
    QTest::keyClicks(m_form->lineEditAutoCapture, "60012");
    QCOMPARE(m_form->lineEditAutoCapture->text(), QStringLiteral("600"));
    // Stores capture as off again, so the tests that follow do not load it switched on.
    m_form->checkBoxAutoCapture->setChecked(false);
    m_form->toolButtonApply->click();
}

void TestSystemConfig::applyWritesEveryStore()
{
    // Index 2 is 90 days and index 1 is 60000 alarms, as in the data of loadMapsStoredValues.
    m_form->comboBoxLogRetentionTime->setCurrentIndex(2);
    m_form->comboBoxAlarmInfoNum->setCurrentIndex(1);
    m_form->checkBoxAutoStartApp->setChecked(true);  // also remembers the password and logs in by itself
    m_form->checkBoxAutoSelectStream->setChecked(true);
    m_form->checkBoxResumeLastPreviewStatus->setChecked(true);
    m_form->checkBoxShowWizard->setChecked(false);
    const QString pictures = m_flow.filePath("shots");
    // replace() changes the string it is called on, so a copy is typed with backslashes while
    // pictures keeps the forward slashes that the facade must return.
    QString typed = pictures;
    m_form->lineEditPicturePath->setText(typed.replace('/', '\\'));
    m_form->lineEditDownloadPath->setText(m_flow.filePath("loads"));
    m_form->toolButtonApply->click();
    QCOMPARE(Toast(), QStringLiteral("Success!"));
    QCOMPARE(userValue("System/LogSavingdays").toInt(), 90);
    // Apply also hands the new retention to the running log store, not just to the file.
    QCOMPARE(CSqlLogManager::instance()->logSavingDays(), 90);
    QCOMPARE(userValue("System/MaxAlarmInfoNum").toInt(), 60000);
    QCOMPARE(userValue("Monitor/AutoStream").toString(), QStringLiteral("true"));
    QCOMPARE(userValue("Monitor/ResumePreview").toString(), QStringLiteral("true"));
    QCOMPARE(appValue("GUI/showwizard").toString(), QStringLiteral("false"));
    QCOMPARE(appValue("Login/autologin").toString(), QStringLiteral("true"));
    QCOMPARE(appValue("Login/savepassword").toString(), QStringLiteral("true"));
    QCOMPARE(m_flow.logic()->getCapturePath(), pictures);
    QCOMPARE(m_flow.logic()->getDownloadPath(), m_flow.filePath("loads"));
    // The remembered password: cipher text under the installation's key, never the clear one.
    const QString stored = appValue("Login/password").toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(QLatin1String(corekit::AdminPassword())));
    char clear[128] = {};
    // Decrypting the stored text must give the password back; a text that merely differs from it
    // would pass the checks above but be of no use for logging in.
    QVERIFY(blowfishDecryptHex(stored.toLatin1().constData(), clear));
    QCOMPARE(QByteArray(clear), QByteArray(corekit::AdminPassword()));
    QCOMPARE(appValue("Login/username").toString(), QStringLiteral("admin"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(m_flow.filePath("config.ini")).constData(), &st), 0);
    // The mask drops the file type bits from st_mode. 0600 lets the owner read and write and gives
    // group and others nothing.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // A later write of another key keeps it so.
    AppSettings::setWindowStatus(1);
    QCOMPARE(::stat(QFile::encodeName(m_flow.filePath("config.ini")).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The desktop's autostart entry names this program.
    const QString entry = QCoreApplication::applicationName();
    QCOMPARE(CAutoStart::entry(entry), CAutoStart::expectedEntry());
    reshow();
    QVERIFY(m_form->checkBoxAutoStartApp->isChecked());
    QCOMPARE(m_form->comboBoxLogRetentionTime->currentIndex(), 2);
    QCOMPARE(m_form->lineEditPicturePath->text(), pictures);
    // Unchecked, the entry goes.
    m_form->checkBoxAutoStartApp->setChecked(false);
    m_form->toolButtonApply->click();
    QVERIFY(!QFile::exists(m_autostart.filePath(entry + ".desktop")));
}

// Autostart needs automatic login and the remembered password, so checking it pulls both on, while
// clearing either one clears it. Automatic login checked alone pulls nothing, clearing it keeps
// the password remembered, and clearing the remembered password clears automatic login too.
void TestSystemConfig::boxesPullEachOther()
{
    QCheckBox* remember = m_form->checkBoxRememberPassword;
    QCheckBox* autoLogin = m_form->checkBoxAutoLogin;
    QCheckBox* autoStart = m_form->checkBoxAutoStartApp;
    for (QCheckBox* b : {autoStart, autoLogin, remember})
        b->setChecked(false);
    autoLogin->setChecked(true);
    QVERIFY(!remember->isChecked() && !autoStart->isChecked());
    autoStart->setChecked(true);
    QVERIFY(remember->isChecked() && autoLogin->isChecked());
    autoLogin->setChecked(false);
    QVERIFY(!autoStart->isChecked() && remember->isChecked());
    autoStart->setChecked(true);
    remember->setChecked(false);
    QVERIFY(!autoStart->isChecked() && !autoLogin->isChecked());
}

void TestSystemConfig::defaultWritesRetentionAtOnce()
{
    {
        CIniSettings user(userFile());
        user.SetValue("System/LogSavingdays", 60);
        user.SetValue("System/MaxAlarmInfoNum", 90000);
        user.Sync();
    }
    // The running store is set to 60 as well, so the 30 read from it later can only come from the
    // Default button.
    CSqlLogManager::instance()->setLogSavingDays(60);
    reshow();
    m_form->checkBoxAutoCapture->setChecked(true);
    m_form->checkBoxResumeLastPreviewStatus->setChecked(true);
    m_form->toolButtonDefault->click();
    // Read right after Default with no Apply between, which shows that both values are written by
    // the button itself.
    QCOMPARE(userValue("System/LogSavingdays").toInt(), 30);
    QCOMPARE(userValue("System/MaxAlarmInfoNum").toInt(), 30000);
    QCOMPARE(CSqlLogManager::instance()->logSavingDays(), 30);
    QCOMPARE(m_form->lineEditPicturePath->text(), m_flow.filePath("data/users/admin/pictures"));
    QCOMPARE(m_form->lineEditDownloadPath->text(), m_flow.filePath("data/users/admin/downloads"));
    QCOMPARE(m_form->comboBoxLanguage->currentIndex(), 0);  // no "SimpChinese": the first
    // Goes over all check boxes of the form, so one added later must also be cleared by Default;
    // the failure message names the box.
    for (QCheckBox* b : m_form->findChildren<QCheckBox*>())
        QVERIFY2(!b->isChecked(), qPrintable(b->text()));
    QVERIFY(!m_form->lineEditAutoCapture->isEnabled());
    QCOMPARE(m_form->lineEditAutoCapture->text(), QStringLiteral("60"));
    QVERIFY(Save(PagePicture(m_page), "system_config_default"));
}

// The entry has this program's name but starts another path, so the box loads unchecked. Applying
// it that way removes the entry, even though it was not this path's own.
void TestSystemConfig::autostartOfAnotherPathIsOff()
{
    const QString name = QCoreApplication::applicationName();
    QVERIFY(CAutoStart::write(name, QStringLiteral("\"/opt/elsewhere/torvik\"")));
    reshow();
    QVERIFY(!m_form->checkBoxAutoStartApp->isChecked());
    m_form->toolButtonApply->click();
    QCOMPARE(Toast(), QStringLiteral("Success!"));
    QCOMPARE(CAutoStart::entry(name), QString());
}

// An autostart folder that cannot be made: the toast names it, and no "Success!".
void TestSystemConfig::failedStoreIsNamedNotSuccess()
{
    // A plain file stands where a folder would be needed, so the path below it cannot be made,
    // whatever rights the user has.
    QFile blocker(m_autostart.filePath("blocked"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CAutoStart::setFolder(blocker.fileName() + "/autostart");
    m_form->checkBoxAutoStartApp->setChecked(true);
    m_form->toolButtonApply->click();
    // Put back before the comparisons, because a failed QCOMPARE leaves the function at once and
    // the later tests would keep the blocked folder.
    CAutoStart::setFolder(m_autostart.path());
    QCOMPARE(Toast(), QStringLiteral("Not saved: Auto start application"));
    // One failed store does not stop the others: the login setting from the same Apply is written.
    QCOMPARE(appValue("Login/autologin").toString(), QStringLiteral("true"));
    m_form->checkBoxAutoStartApp->setChecked(false);
    m_form->toolButtonApply->click();
    QCOMPARE(Toast(), QStringLiteral("Success!"));
}

void TestSystemConfig::downloadFolderOfMoreThan170IsRefused()
{
    const QString before = m_form->lineEditDownloadPath->text();
    // The slash and 170 letters make 171 characters, one more than accepted; left(170) below is
    // the longest path that passes.
    const QString longFolder = "/" + QString(170, 'd');
    CDesktopSeams::setFolderChooser([&](const QString& title, const QString&) {
        // The long folder is returned only for the expected title. With another title the chooser
        // would act as cancelled, and the toast checked next would not appear.
        return title == QLatin1String("Open Directory") ? longFolder : QString();
    });
    m_form->toolButtonDownloadBrowse->click();
    QCOMPARE(Toast(), QStringLiteral("Download path is too long, please reset the download path"));
    QCOMPARE(m_form->lineEditDownloadPath->text(), before);
    CDesktopSeams::setFolderChooser([&](const QString&, const QString&) { return longFolder.left(170); });
    m_form->toolButtonDownloadBrowse->click();
    QCOMPARE(m_form->lineEditDownloadPath->text(), longFolder.left(170));
    // An empty string is what a cancelled chooser returns; the picture path must not be emptied by
    // it.
    CDesktopSeams::setFolderChooser([](const QString&, const QString&) { return QString(); });
    m_form->toolButtonBrowse->click();
    QVERIFY(!m_form->lineEditPicturePath->text().isEmpty());
    CDesktopSeams::setFolderChooser({});
    reshow();
}

void TestSystemConfig::languageChange_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("restarts");
    // The answers are button indexes of the question's "Yes/No", and only index 0 restarts.
    QTest::newRow("No") << 1 << false;
    QTest::newRow("Escape") << -1 << false;
    QTest::newRow("Yes") << 0 << true;
}

void TestSystemConfig::languageChange()
{
    QFETCH(int, answer);
    QFETCH(bool, restarts);
    m_answer = answer;
    // The file may be left from an earlier run of this test, and its existence is what tells at
    // the end whether the layout was saved.
    QFile::remove(m_flow.filePath("data/users/admin/preview.xml"));
    // Resume turned on in the same Apply: the layout is saved before the restart.
    CIniSettings(userFile()).SetValue("Monitor/ResumePreview", false);
    reshow();
    m_form->checkBoxResumeLastPreviewStatus->setChecked(true);
    // init() has put English back, so choosing Russian is a real change in each data row and
    // raises the question.
    m_form->comboBoxLanguage->setCurrentIndex(0);
    m_form->toolButtonApply->click();
    QCOMPARE(m_questions, QStringList{"Do you want to restart this application immediately? Yes/No"});
    QCOMPARE(Toast(), QString());
    QCOMPARE(AppSettings::getLanguage(), QStringLiteral("Russian"));
    QCOMPARE(appValue("Local/language").toString(), QStringLiteral("Russian"));
    // The language is stored whatever the answer. Only Yes quits, with code 799, and only then is
    // the preview layout written.
    QCOMPARE(m_quitCode, restarts ? 799 : 0);
    QCOMPARE(QFile::exists(m_flow.filePath("data/users/admin/preview.xml")), restarts);
}

QTEST_MAIN(TestSystemConfig)
#include "tst_systemconfig.moc"
