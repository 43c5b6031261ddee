/*
 * Checks AppSettings against real ini files in a temporary home folder. A test writes config.ini
 * or a user's own file, calls load, compares the getters, and often reads the file back through
 * CIniSettings or a raw QSettings. AppSettings is static and keeps its values from one test to the
 * next, so each test has to load after its files are written. TORVIK_HOME tells the store which
 * folder to use; init sets it and cleanup removes it. The sound test starts this same program
 * again, once for each locale.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "appfolder.h"
#include "appsettings.h"
#include "cinisettings.h"
#include "passwordcipher.h"

namespace {

// Makes the missing folders as well, which the files below data/users need. A failing QVERIFY
// returns only from this helper: the test counts as failed, but its caller runs on.
void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Keys as the file spells them, read without the case-free wrapper.
QStringList StoredKeys(const QString& path)
{
    QSettings raw(path, QSettings::IniFormat);
    QStringList keys = raw.allKeys();
    // Sorted, so that a test can compare the whole list with an expected one.
    keys.sort();
    return keys;
}

}  // namespace

// Qt Test calls the private slots in the order they are declared, with init and cleanup around
// every data row. A slot ending in _data fills the table for the test of the same name; it runs
// outside init and cleanup, so it must not use m_home.
class TestAppSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void withoutFileEveryGetterGivesItsDefault();
    void saveWritesOnlyTheKeptKeys();
    void mixedCaseFileIsReadAndWrittenBackInItsSpelling();
    void valuesThatAreNoNumbersOrFlags_data();
    void valuesThatAreNoNumbersOrFlags();
    void missingSoundFileReadsEmptyButStaysInTheFile();
    void settersWriteAtOnceAndSaveWinsOverOutsideChanges();
    void loginRecord();
    void perUserKeys();
    void perUserMaximumBelowOneReads30000_data();
    void perUserMaximumBelowOneReads30000();
    void unsafeUserNameTouchesNoFile();
    void defaultDevicePasswordIsOnlyCipherText_data();
    void defaultDevicePasswordIsOnlyCipherText();
    void shippedFileFindsTheSoundsUnderAnyLocale_data();
    void shippedFileFindsTheSoundsUnderAnyLocale();
    void shippedFileSoundsInThisProcess();

private:
    QString AppFile() const { return m_home->filePath("config.ini"); }
    QString UserFile(const QString& user) const { return m_home->filePath("data/users/" + user + "/config.ini"); }
    // A new folder for each test and data row, so no file carries over; null outside init and
    // cleanup.
    std::unique_ptr<QTemporaryDir> m_home;
};

// Runs before anything in this process has loaded the store.
void TestAppSettings::initTestCase()
{
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    WriteFile(home.filePath("config.ini"), "[GUI]\ntheme=dark\nwidth=1500\n");
    // Saving without a load before it must not put defaults over the file: the width has to stay
    // 1500, not become 1080. This works only while the store is still unloaded, hence its place in
    // initTestCase.
    AppSettings::save();
    CIniSettings s(home.filePath("config.ini"));
    QCOMPARE(s.Value("GUI/theme").toString(), QString("dark"));
    QCOMPARE(s.Value("GUI/width").toInt(), 1500);
    // The folder goes away with home at the end of this function, so the variable must not go on
    // naming it.
    qunsetenv("TORVIK_HOME");
}

void TestAppSettings::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
}

void TestAppSettings::cleanup()
{
    // The variable goes first, so that it never names a folder already removed.
    qunsetenv("TORVIK_HOME");
    m_home.reset();
}

// Pins the default of each getter listed here, with no config.ini in the home. A changed default
// in AppSettings has to be changed here too.
void TestAppSettings::withoutFileEveryGetterGivesItsDefault()
{
    AppSettings::load();
    QCOMPARE(AppSettings::getShowTheme(), true);
    QCOMPARE(AppSettings::getTheme(), QString("default"));
    QCOMPARE(AppSettings::getWindowSize(), QSize(1080, 720));
    QCOMPARE(AppSettings::getMinimizeSize(), QSize(1080, 720));
    QCOMPARE(AppSettings::getHasFrame(), false);
    QCOMPARE(AppSettings::getWindowStatus(), 0);
    // The expected value is taken from the running system, since the default language follows its
    // locale.
    QCOMPARE(AppSettings::getLanguage(), QLocale::system().name());
    QCOMPARE(AppSettings::getShowWizard(), true);
    QCOMPARE(AppSettings::getWizardWaitTime(), 10);
    QCOMPARE(AppSettings::getMainLicence(), QString());
    QCOMPARE(AppSettings::getLoginLicence(), QString());
    QCOMPARE(AppSettings::getAutoCapture(), false);
    QCOMPARE(AppSettings::getAutoCaptureTime(), 60);
    const LoginInfo login = AppSettings::getLoginInfo();
    QCOMPARE(login.username, QString("admin"));
    QCOMPARE(login.password, QString());
    QCOMPARE(login.type, 0);
    QCOMPARE(AppSettings::getAutoLogin(), false);
    QCOMPARE(AppSettings::getSavePassword(), false);
    QCOMPARE(AppSettings::getLogsNumType(), 0);
    QCOMPARE(AppSettings::getMotionDetectAlarm(), false);
    QCOMPARE(AppSettings::getVideoLossAlarm(), false);
    QCOMPARE(AppSettings::getBlindDetectAlarm(), false);
    QCOMPARE(AppSettings::getIOAlarm(), false);
    QCOMPARE(AppSettings::getSoundMD(), false);
    QCOMPARE(AppSettings::getSoundVL(), false);
    QCOMPARE(AppSettings::getSoundBD(), false);
    QCOMPARE(AppSettings::getSoundIOAlarm(), false);
    QCOMPARE(AppSettings::getSoundFileMD(), QString());
    QCOMPARE(AppSettings::getAlarmRecord(), false);
    QCOMPARE(AppSettings::getPreRecordTime(), 0);
    // Only the host is checked, so the rest of the address may change without breaking the test.
    QVERIFY(AppSettings::getCloudUrl().contains("127.0.0.1"));
    QVERIFY(AppSettings::getCloudRegisterUrl().contains("127.0.0.1"));
    QCOMPARE(AppSettings::getDefaultCloudName(), QString("CloudID"));
    QCOMPARE(AppSettings::getDefaultVendor(), QString("Ordel"));
    QCOMPARE(AppSettings::getDefaultPort(), QString("34567"));
    QCOMPARE(AppSettings::getDefaultUser(), QString("admin"));
    QCOMPARE(AppSettings::getDefaultPassword(), QString());
    QCOMPARE(AppSettings::maxAlarmInfoNumMirror(), 30000);
    // Neither load nor the getters may create the file; only writing does.
    QVERIFY(!QFile::exists(AppFile()));
}

// Starts without a file, so each key found afterwards was put there by save. Settings that are
// missing from the list, such as SoundIOAlarm, LogsNumType and the login, must not appear; a key
// newly kept by save has to be added here.
void TestAppSettings::saveWritesOnlyTheKeptKeys()
{
    AppSettings::load();
    AppSettings::save();
    QStringList expected{
        "AlarmGlobal/AlarmRecord", "AlarmGlobal/BlindDetect", "AlarmGlobal/IOAlarm", "AlarmGlobal/MotionDetect",
        "AlarmGlobal/PreRecordTime", "AlarmGlobal/SoundBD", "AlarmGlobal/SoundMD", "AlarmGlobal/SoundVL",
        "AlarmGlobal/VideoLoss", "GUI/AutoCapture", "GUI/AutoCaptureTime", "GUI/hasframe", "GUI/height",
        "GUI/minimizeheight", "GUI/minimizewidth", "GUI/showtheme", "GUI/showwizard", "GUI/theme",
        "GUI/width", "GUI/windowstatus", "GUI/wizardwaittime", "Local/language",
    };
    expected.sort();
    QCOMPARE(StoredKeys(AppFile()), expected);
    QSettings raw(AppFile(), QSettings::IniFormat);
    QCOMPARE(raw.value("GUI/width").toInt(), 1080);
    // Compared as text, to pin that a flag is stored as the word true and not as 1.
    QCOMPARE(raw.value("GUI/showtheme").toString(), QString("true"));
}

// Groups and keys are spelled differently from the program's own names, as in a file edited by
// hand. Reading has to find them in any case, and writing has to reuse the spelling found instead
// of adding a second key.
void TestAppSettings::mixedCaseFileIsReadAndWrittenBackInItsSpelling()
{
    WriteFile(AppFile(), "[gui]\n"
                         "ShowTheme=false\n"
                         "THEME=dark\n"
                         "Width=1280\n"
                         "HEIGHT=1024\n"
                         "autocapture=true\n"
                         "[LOCAL]\n"
                         "Language=de_DE\n"
                         "[alarmglobal]\n"
                         "motiondetect=true\n"
                         "PRERECORDTIME=7\n"
                         "[login]\n"
                         "UserName=bob\n"
                         "SavePassword=true\n"
                         "[defaultdeviceinfo]\n"
                         "defaultport=37777\n"
                         "[System]\n"
                         "maxalarminfonum=42\n");
    AppSettings::load();
    QCOMPARE(AppSettings::getShowTheme(), false);
    QCOMPARE(AppSettings::getTheme(), QString("dark"));
    QCOMPARE(AppSettings::getWindowSize(), QSize(1280, 1024));
    QCOMPARE(AppSettings::getAutoCapture(), true);
    QCOMPARE(AppSettings::getLanguage(), QString("de_DE"));
    QCOMPARE(AppSettings::getMotionDetectAlarm(), true);
    QCOMPARE(AppSettings::getPreRecordTime(), 7);
    QCOMPARE(AppSettings::getLoginInfo().username, QString("bob"));
    QCOMPARE(AppSettings::getSavePassword(), true);
    QCOMPARE(AppSettings::getDefaultPort(), QString("37777"));
    QCOMPARE(AppSettings::maxAlarmInfoNumMirror(), 42);

    // The setters cover a text, two numbers and a flag, each under a key whose spelling in the
    // file differs from the program's.
    AppSettings::setTheme("light");
    AppSettings::setWindowSize(QSize(800, 600));
    AppSettings::setSavePassword(false);
    AppSettings::save();

    const QStringList keys = StoredKeys(AppFile());
    // Every key once, in the spelling the file had; new keys join under the program's.
    QStringList lowered;
    for (const QString& k : keys)
        lowered << k.toLower();
    // A second spelling shows up here: gui/THEME beside GUI/theme would both lower to gui/theme,
    // one would be dropped, and the sizes would differ.
    lowered.removeDuplicates();
    QCOMPARE(lowered.size(), keys.size());
    for (const char* kept : {"gui/ShowTheme", "gui/THEME", "gui/Width", "gui/HEIGHT", "gui/autocapture",
                             "LOCAL/Language", "alarmglobal/motiondetect", "alarmglobal/PRERECORDTIME",
                             "login/UserName", "login/SavePassword"})
        QVERIFY2(keys.contains(kept), kept);
    QSettings raw(AppFile(), QSettings::IniFormat);
    QCOMPARE(raw.value("gui/THEME").toString(), QString("light"));
    QCOMPARE(raw.value("gui/Width").toInt(), 800);
    QCOMPARE(raw.value("gui/HEIGHT").toInt(), 600);
    QCOMPARE(raw.value("login/SavePassword").toString(), QString("false"));
    // No setter touched this one; save must write the loaded 7 back, not the default 0.
    QCOMPARE(raw.value("alarmglobal/PRERECORDTIME").toInt(), 7);

    // Loads again so that the values come from the file and not from what the setters left in
    // memory.
    AppSettings::load();
    QCOMPARE(AppSettings::getTheme(), QString("light"));
    QCOMPARE(AppSettings::getShowTheme(), false);
}

// Each row gives one stored text and how it reads as a number and as a flag. Unreadable text is 0
// and false, while TRUE in capitals is a true flag but still the number 0.
void TestAppSettings::valuesThatAreNoNumbersOrFlags_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("flag");
    QTest::newRow("text") << QByteArray("abc") << 0 << false;
    QTest::newRow("empty") << QByteArray("") << 0 << false;
    QTest::newRow("one") << QByteArray("1") << 1 << true;
    QTest::newRow("zero") << QByteArray("0") << 0 << false;
    QTest::newRow("TRUE") << QByteArray("TRUE") << 0 << true;
    QTest::newRow("false") << QByteArray("false") << 0 << false;
}

void TestAppSettings::valuesThatAreNoNumbersOrFlags()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, number);
    QFETCH(bool, flag);
    // The same text goes under one number key and two flag keys. The two flags have opposite
    // defaults, true for the wizard and false for the frame, so a getter falling back to its
    // default would be noticed.
    WriteFile(AppFile(), "[GUI]\nwidth=" + stored + "\nshowwizard=" + stored + "\nhasframe=" + stored + "\n");
    AppSettings::load();
    QCOMPARE(AppSettings::getWindowSize().width(), number);
    QCOMPARE(AppSettings::getShowWizard(), flag);
    QCOMPARE(AppSettings::getHasFrame(), flag);
    // The file has no height, so the default 720 applies. A width that is present but unreadable
    // reads 0 instead: defaults stand in for missing keys, not for bad values.
    QCOMPARE(AppSettings::getWindowSize().height(), 720);
}

// Three stored paths: a file that exists, one that does not, and a folder. Only the first is
// returned, yet the getter's empty answer must not replace the user's path in the file.
void TestAppSettings::missingSoundFileReadsEmptyButStaysInTheFile()
{
    const QString present = m_home->filePath("motion.wav");
    // Four bytes are enough, as the getter is only expected to check that the file is there, not
    // that it plays.
    WriteFile(present, "RIFF");
    WriteFile(AppFile(), "[AlarmGlobal]\nSoundFileMD=" + present.toUtf8() +
                             "\nSoundFileVL=C:/elsewhere/lost.wav\nSoundFileBD=" + m_home->path().toUtf8() + "\n");
    AppSettings::load();
    QCOMPARE(AppSettings::getSoundFileMD(), present);
    QCOMPARE(AppSettings::getSoundFileVL(), QString());
    QCOMPARE(AppSettings::getSoundFileBD(), QString());  // a folder is no sound file
    // The sound paths are not among the keys save writes, so the lost path has to come through
    // unchanged.
    AppSettings::save();
    CIniSettings s(AppFile());
    QCOMPARE(s.Value("AlarmGlobal/SoundFileVL").toString(), QString("C:/elsewhere/lost.wav"));
}

// Shows the two kinds of settings side by side. Both are written by their setters at once, but
// save writes only the kept keys again, so an outside change survives for LogsNumType and is lost
// for windowstatus.
void TestAppSettings::settersWriteAtOnceAndSaveWinsOverOutsideChanges()
{
    AppSettings::load();
    AppSettings::setWindowStatus(2);
    AppSettings::setMinimizeSize(QSize(640, 480));
    AppSettings::setVideoLossAlarm(true);
    AppSettings::setLogsNumType(3);
    {
        // No save: the program could be killed now.
        CIniSettings s(AppFile());
        QCOMPARE(s.Value("GUI/windowstatus").toInt(), 2);
        QCOMPARE(s.Value("GUI/minimizewidth").toInt(), 640);
        QCOMPARE(s.Value("GUI/minimizeheight").toInt(), 480);
        QCOMPARE(s.Value("AlarmGlobal/VideoLoss").toBool(), true);
        QCOMPARE(s.Value("AlarmGlobal/LogsNumType").toInt(), 3);
    }
    {
        // Another program edits the file during the run.
        CIniSettings s(AppFile());
        // Both values now differ from those in memory, 1 against 2 and 5 against 3, so the result
        // shows which side won.
        s.SetValue("GUI/windowstatus", 1);
        s.SetValue("AlarmGlobal/LogsNumType", 5);
        // Puts the edits into the file before save runs; otherwise there would be no outside
        // change to win over.
        s.Sync();
    }
    AppSettings::save();
    CIniSettings s(AppFile());
    QCOMPARE(s.Value("GUI/windowstatus").toInt(), 2);        // kept across runs: the cache wins
    QCOMPARE(s.Value("AlarmGlobal/LogsNumType").toInt(), 5);  // not written by the save
}

void TestAppSettings::loginRecord()
{
    AppSettings::load();
    // The password goes in as finished cipher text and comes back as the same string: this pair of
    // calls neither enciphers nor deciphers.
    AppSettings::setLoginInfo("carol", "0123456789ABCDEF", 1);
    const LoginInfo login = AppSettings::getLoginInfo();
    QCOMPARE(login.username, QString("carol"));
    QCOMPARE(login.password, QString("0123456789ABCDEF"));
    QCOMPARE(login.type, 1);
    AppSettings::setAutoLogin(true);
    AppSettings::save();
    // saveWritesOnlyTheKeptKeys lists no login key, so this load shows that the setters themselves
    // put the record into the file.
    AppSettings::load();
    QCOMPARE(AppSettings::getLoginInfo().username, QString("carol"));
    QCOMPARE(AppSettings::getLoginInfo().type, 1);
    QCOMPARE(AppSettings::getAutoLogin(), true);
}

// The remembered user name picks the file that the disk, recording and alarm limit settings live
// in. Reads and writes must go to that user's file and leave the application file alone.
void TestAppSettings::perUserKeys()
{
    WriteFile(AppFile(), "[Login]\nusername=dave\n");
    WriteFile(UserFile("dave"), "[recordplan]\nDiskReserveSpace=9\nDISKNO=C,D\n[system]\nMaxAlarmInfoNum=500\n");
    AppSettings::load();
    QCOMPARE(AppSettings::userFile(), UserFile("dave"));
    QCOMPARE(AppSettings::getDiskReserveSpace(), 9);
    QCOMPARE(AppSettings::getDiskNo(), QString("C,D"));
    // This and the next two keys are missing from dave's file, so their defaults are expected: 60,
    // true and 10.
    QCOMPARE(AppSettings::getFilePacketTime(), 60);
    QCOMPARE(AppSettings::getOverWrite(), true);
    QCOMPARE(AppSettings::getAlarmRecordDelayTime(), 10);
    QCOMPARE(AppSettings::getMaxAlarmInfoNum(), 500);
    // The mirror follows the user's own limit after a load, and must follow the setter as well
    // further down.
    QCOMPARE(AppSettings::maxAlarmInfoNumMirror(), 500);

    AppSettings::setDiskReserveSpace(11);
    AppSettings::setFilePacketTime(30);
    AppSettings::setOverWrite(false);
    AppSettings::setAlarmRecordDelayTime(20);
    AppSettings::setDiskNo("E");
    AppSettings::setMaxAlarmInfoNum(700);
    QCOMPARE(AppSettings::maxAlarmInfoNumMirror(), 700);
    QCOMPARE(AppSettings::getDiskReserveSpace(), 11);
    QCOMPARE(AppSettings::getFilePacketTime(), 30);
    QCOMPARE(AppSettings::getOverWrite(), false);
    QCOMPARE(AppSettings::getAlarmRecordDelayTime(), 20);
    QCOMPARE(AppSettings::getDiskNo(), QString("E"));
    QCOMPARE(AppSettings::getMaxAlarmInfoNum(), 700);
    // Each key once; those the file had keep its spelling.
    const QStringList stored = StoredKeys(UserFile("dave"));
    // DISKNO was set to E above and still has the spelling of the file, not the program's.
    QVERIFY(stored.contains("recordplan/DISKNO"));
    QVERIFY(stored.contains("system/MaxAlarmInfoNum"));
    QStringList lowered;
    for (const QString& k : stored)
        lowered << k.toLower();
    lowered.sort();
    // Three keys from the file and three added by setters make six, each present once whatever its
    // case. The parentheses round the list keep its commas from splitting the macro's arguments.
    QCOMPARE(lowered, (QStringList{"recordplan/alarmrecorddelaytime", "recordplan/diskno", "recordplan/diskreservespace",
                                   "recordplan/filepackettime", "recordplan/overwrite", "system/maxalarminfonum"}));
    // The application file holds none of them.
    QCOMPARE(StoredKeys(AppFile()), QStringList{"Login/username"});
}

// Text that is no number reads as 0, so all three rows end below one and must give 30000 rather
// than an alarm list without room.
void TestAppSettings::perUserMaximumBelowOneReads30000_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("zero") << QByteArray("0");
    QTest::newRow("negative") << QByteArray("-5");
    QTest::newRow("text") << QByteArray("many");
}

void TestAppSettings::perUserMaximumBelowOneReads30000()
{
    QFETCH(QByteArray, stored);
    // There is no config.ini here, so the user name is the default admin and this is the file that
    // load looks for.
    WriteFile(UserFile("admin"), "[System]\nMaxAlarmInfoNum=" + stored + "\n");
    AppSettings::load();
    QCOMPARE(AppSettings::getMaxAlarmInfoNum(), 30000);
    QCOMPARE(AppSettings::maxAlarmInfoNumMirror(), 30000);
}

// A user name that would climb out of the users folder gives an empty file path. The setters then
// store nothing, and the getters answer with their defaults.
void TestAppSettings::unsafeUserNameTouchesNoFile()
{
    WriteFile(AppFile(), "[Login]\nusername=../../escape\n");
    AppSettings::load();
    QCOMPARE(AppSettings::userFile(), QString());
    AppSettings::setDiskNo("C");
    AppSettings::setMaxAlarmInfoNum(5);
    // The values just set, C and 5, must not show up in the getters either, since there is no file
    // to hold them.
    QCOMPARE(AppSettings::getDiskNo(), QString());
    QCOMPARE(AppSettings::getMaxAlarmInfoNum(), 30000);
    // From data/users the name would lead to a folder called escape right inside the home, so the
    // listing may show config.ini and nothing else.
    QCOMPARE(QDir(m_home->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"config.ini"});
    QVERIFY(!QFile::exists(m_home->filePath("../escape")));
}

// The first row holds only a marker, because the cipher text depends on the installation's key and
// no home is set up while the rows are built.
void TestAppSettings::defaultDevicePasswordIsOnlyCipherText_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("reads");
    QTest::newRow("cipher text") << "<cipher>" << "Dev-Pass-1";
    QTest::newRow("clear text") << "Dev-Pass-1" << "";
    // Every character is a valid digit, but there are 15 of them, and an odd count is no whole
    // number of bytes.
    QTest::newRow("clear text of hex digits") << "0123456789ABCDE" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAppSettings::defaultDevicePasswordIsOnlyCipherText()
{
    QFETCH(QString, stored);
    QFETCH(QString, reads);
    CIniSettings s(AppFile());
    if (stored == "<cipher>") {
        char cipher[256] = {};
        // Ten bytes are padded to 16, so 32 digits and a zero go into the buffer.
        QVERIFY(blowfishEncryptHex("Dev-Pass-1", cipher));
        stored = QString::fromLatin1(cipher);
    }
    s.SetValue("DefaultDeviceInfo/DefaultPwd", stored);
    // AppSettings reads the file itself, so the value has to be on disk before load.
    s.Sync();
    AppSettings::load();
    QCOMPARE(AppSettings::getDefaultPassword(), reads);
}

void TestAppSettings::shippedFileFindsTheSoundsUnderAnyLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("C.UTF-8") << "C.UTF-8";
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8";
    QTest::newRow("de_DE.UTF-8") << "de_DE.UTF-8";
}

// The system locale is read once a process, so each locale runs in a copy of this test.
void TestAppSettings::shippedFileFindsTheSoundsUnderAnyLocale()
{
    QFETCH(QString, lang);
    const QString bin = qEnvironmentVariable("TORVIK_TEST_BIN");
    // The folder comes from the environment of the test run; without it the test fails here with
    // the path it tried, not later in the child.
    QVERIFY2(QFileInfo(bin + "/sound").isDir(), qPrintable(bin));
    // QFile::copy never overwrites, so this relies on init having made an empty home.
    QVERIFY(QFile::copy(QStringLiteral(TORVIK_SHIPPED_CONFIG), AppFile()));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", lang);
    // LC_ALL outranks LANG and the single LC_ variables, so a setting of the machine running the
    // test cannot change the row's locale.
    env.insert("LC_ALL", lang);
    // The child runs its own init, which sets TORVIK_HOME to another new folder; the folder with
    // the copied file therefore travels under a name that init leaves alone.
    env.insert("TORVIK_SOUND_CHILD_HOME", m_home->path());
    env.insert("TORVIK_SOUND_CHILD", "1");
    child.setProcessEnvironment(env);
    // Merged, so that the message of a failed check below carries all that the child printed.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument makes the child run this one test function instead of the whole class, which
    // would start further children.
    child.start(QCoreApplication::applicationFilePath(), {"shippedFileSoundsInThisProcess"});
    QVERIFY(child.waitForFinished(60000));
    // A Qt Test program returns its number of failed tests, so 0 means that the child's checks
    // held.
    QVERIFY2(child.exitCode() == 0, child.readAll().constData());
}

// The child's half of the test above. In an ordinary run the variable is not set and the function
// skips itself.
void TestAppSettings::shippedFileSoundsInThisProcess()
{
    if (qEnvironmentVariableIsEmpty("TORVIK_SOUND_CHILD"))
        QSKIP("run by shippedFileFindsTheSoundsUnderAnyLocale in a process of its locale");
    // Replaces the folder that init has just set with the parent's, where the copied config.ini
    // lies; it must come before load.
    qputenv("TORVIK_HOME", qgetenv("TORVIK_SOUND_CHILD_HOME"));
    // The sounds are installed with the programs, apart from the data.
    torvik::SetProgramFolder(qEnvironmentVariable("TORVIK_TEST_BIN"));
    AppSettings::load();
    const QString folder = AppSettings::getSoundFolder();
    for (const char* name : {"motion.wav", "lost.wav", "cover.wav", "outAlarm.wav"})
        QVERIFY2(QFileInfo(folder + name).isFile(), qPrintable(folder + name));
    // The shipped file starts the wizard and remembers no password.
    QVERIFY(AppSettings::getShowWizard());
    QVERIFY(!AppSettings::getSavePassword());
    QVERIFY(AppSettings::getLoginInfo().password.isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The include below brings in the code moc
// generates, which a Q_OBJECT class declared in a source file needs.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
