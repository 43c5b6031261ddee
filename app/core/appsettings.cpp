/*
 * Holds the application's settings in one process-wide cache filled from the application's
 * config.ini, and reads a second group of settings from a config.ini in the remembered user's
 * folder. load() fills the cache under a mutex and raises a flag that EnsureLoaded() tests, so a
 * getter that calls it triggers the first load by itself. Cache setters change the cached value
 * and write just their own keys at once. The per-user settings go through ReadUser() and
 * WriteUser(), which find their file by the cached login name. copyShippedSettings() copies only
 * while no application file exists, so it has to come before anything that creates one.
 */
#include "appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <atomic>

#include "appfolder.h"
#include "cinisettings.h"
#include "passwordcipher.h"
#include "userdatafolder.h"

namespace {

// Used twice: as the default of the application key in load(), and in getMaxAlarmInfoNum() for a
// per-user value that is missing or below 1.
constexpr int kDefaultMaxAlarmInfoNum = 30000;

// The values set here only last until load() runs. The real defaults stand beside the keys in
// load(): width is 0 here but 1080 there when the key is missing. A new field needs its line in
// load() as well, and one in save() if it is to be written back.
struct Cache
{
    bool showTheme = false;
    QString theme;
    int width = 0;
    int height = 0;
    int minimizeWidth = 0;
    int minimizeHeight = 0;
    bool hasFrame = false;
    int windowStatus = 0;
    QString language;
    bool showWizard = false;
    int wizardWaitTime = 0;
    QString mainLicence;
    QString loginLicence;
    bool autoCapture = false;
    int autoCaptureTime = 0;
    // The user name also selects the folder of the per-user file, see userFile().
    LoginInfo login{QString(), QString(), 0};
    bool autoLogin = false;
    bool savePassword = false;
    int logsNumType = 0;
    // Read by the library's callback threads as well.
    std::atomic<bool> motionDetect{false};
    std::atomic<bool> videoLoss{false};
    std::atomic<bool> blindDetect{false};
    std::atomic<bool> ioAlarm{false};
    bool soundMD = false;
    bool soundVL = false;
    bool soundBD = false;
    bool soundIOAlarm = false;
    QString soundFileMD;
    QString soundFileVL;
    QString soundFileBD;
    QString soundFileIOAlarm;
    bool alarmRecord = false;
    int preRecordTime = 0;
    QString cloudRegisterUrl;
    QString cloudUrl;
    QString defaultCloudName;
    QString defaultVendor;
    QString defaultPort;
    QString defaultUser;
    QString defaultPassword;
    // Starts as the application file's number and is replaced by the user's own whenever
    // getMaxAlarmInfoNum() or setMaxAlarmInfoNum() runs.
    int maxAlarmInfoNum = 0;
};

Cache g_cache;
// Stored with release order after the cache is filled and read with acquire order in
// EnsureLoaded(), so a thread that sees true also sees the values load() wrote.
std::atomic<bool> g_loaded{false};
QMutex g_loadMutex;

QString ApplicationFile()
{
    return torvik::InApplicationFolder(QStringLiteral("config.ini"));
}

// A value present in the file but not a number reads as 0, not as the default.
int ToInt(const QVariant& v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : 0;
}

// Takes a bool, the words true and false in any case, or a number: "TRUE" and "2" give true, "0"
// gives false. Any other text, such as "yes", gives false, because ToInt() turns it into 0.
bool ToFlag(const QVariant& v)
{
    // A real bool, such as a default passed in by ReadFlag(), needs no parsing.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString s = v.toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return ToInt(v) != 0;
}

// Qt reads an unquoted value with commas as a list; the text is what the file says.
QString ToText(const QVariant& v)
{
    // Without this branch a list of several items would come out empty, since QVariant converts a
    // string list to a string only when it has exactly one item.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// The default covers a missing key only: with no GUI/width the result is 1080, with the text abc
// it is 0.
int ReadInt(const CIniSettings& s, const char* key, int def)
{
    return ToInt(s.Value(QLatin1String(key), def));
}

bool ReadFlag(const CIniSettings& s, const char* key, bool def)
{
    return ToFlag(s.Value(QLatin1String(key), def));
}

QString ReadText(const CIniSettings& s, const char* key, const QString& def)
{
    return ToText(s.Value(QLatin1String(key), def));
}

// isFile() turns down folders as well as missing paths. A relative path is looked up from the
// current working directory.
QString ExistingFileOrEmpty(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

// true when the file took the values.
bool WriteApplication(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    CIniSettings s(ApplicationFile());
    for (const auto& [key, value] : values)
        s.SetValue(QLatin1String(key), value);
    // The status is asked for only after the sync, because a failure to write the file shows up
    // when the values are flushed, not when they are set.
    s.Sync();
    return s.Status() == QSettings::NoError;
}

// Once the flag is set this costs one atomic read and never goes back to the file, so a change
// made to the file by hand shows only after an explicit load().
void EnsureLoaded()
{
    if (!g_loaded.load(std::memory_order_acquire))
        AppSettings::load();
}

// Per-user keys: the file of the remembered user, read and written on each call.
QVariant ReadUser(const char* key, const QVariant& def)
{
    // The path follows the cached login, so after setLoginInfo() with another name the next read
    // already goes to that user's file.
    const QString file = AppSettings::userFile();
    // An empty path means there is no data folder for this user name. The caller's default then
    // stands in and no file is opened.
    if (file.isEmpty())
        return def;
    return CIniSettings(file).Value(QLatin1String(key), def);
}

// Returns false both when the user has no data folder and when the file did not take the value.
bool WriteUser(const char* key, const QVariant& value)
{
    const QString file = AppSettings::userFile();
    if (file.isEmpty())
        return false;
    // mkpath() creates missing parent folders too and succeeds when the folder is already there,
    // so it can run before each write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    CIniSettings s(file);
    s.SetValue(QLatin1String(key), value);
    s.Sync();
    return s.Status() == QSettings::NoError;
}

}  // namespace

// Fills the whole cache, giving each missing key the default beside it. It may be called again to
// pick up changes in the file; a cached value that a setter could not write is then replaced by
// what the file holds.
void AppSettings::load()
{
    QMutexLocker lock(&g_loadMutex);
    // Has to come before the settings object below is opened, so that the reads see the file as
    // the migration leaves it.
    migrateLoginPasswordKey(ApplicationFile());
    const CIniSettings s(ApplicationFile());
    Cache& c = g_cache;
    c.showTheme = ReadFlag(s, "GUI/showtheme", true);
    c.theme = ReadText(s, "GUI/theme", QStringLiteral("default"));
    c.width = ReadInt(s, "GUI/width", 1080);
    c.height = ReadInt(s, "GUI/height", 720);
    c.minimizeWidth = ReadInt(s, "GUI/minimizewidth", 1080);
    c.minimizeHeight = ReadInt(s, "GUI/minimizeheight", 720);
    c.hasFrame = ReadFlag(s, "GUI/hasframe", false);
    c.windowStatus = ReadInt(s, "GUI/windowstatus", 0);
    // Without the key this is the system locale's name, for example en_US. The text is not checked
    // here; getPathLanguage() does that before it becomes part of a path.
    c.language = ReadText(s, "Local/language", QLocale::system().name());
    c.showWizard = ReadFlag(s, "GUI/showwizard", true);
    c.wizardWaitTime = ReadInt(s, "GUI/wizardwaittime", 10);
    c.mainLicence = ReadText(s, "GUI/mainlicence", QString());
    c.loginLicence = ReadText(s, "GUI/loginlicence", QString());
    c.autoCapture = ReadFlag(s, "GUI/AutoCapture", false);
    c.autoCaptureTime = ReadInt(s, "GUI/AutoCaptureTime", 60);
    // With no remembered login the name admin stands in, and userFile() then looks for that user's
    // folder.
    c.login.username = ReadText(s, "Login/username", QStringLiteral("admin"));
    c.login.password = ReadText(s, "Login/password", QString());
    c.login.type = ReadInt(s, "Login/type", 0);
    c.autoLogin = ReadFlag(s, "Login/autologin", false);
    c.savePassword = ReadFlag(s, "Login/savepassword", false);
    c.logsNumType = ReadInt(s, "AlarmGlobal/LogsNumType", 0);
    // These four are stored one by one, so during a reload a callback thread can see the new value
    // of one together with the old value of another.
    c.motionDetect = ReadFlag(s, "AlarmGlobal/MotionDetect", false);
    c.videoLoss = ReadFlag(s, "AlarmGlobal/VideoLoss", false);
    c.blindDetect = ReadFlag(s, "AlarmGlobal/BlindDetect", false);
    c.ioAlarm = ReadFlag(s, "AlarmGlobal/IOAlarm", false);
    c.soundMD = ReadFlag(s, "AlarmGlobal/SoundMD", false);
    c.soundVL = ReadFlag(s, "AlarmGlobal/SoundVL", false);
    c.soundBD = ReadFlag(s, "AlarmGlobal/SoundBD", false);
    c.soundIOAlarm = ReadFlag(s, "AlarmGlobal/SoundIOAlarm", false);
    c.soundFileMD = ReadText(s, "AlarmGlobal/SoundFileMD", QString());
    c.soundFileVL = ReadText(s, "AlarmGlobal/SoundFileVL", QString());
    c.soundFileBD = ReadText(s, "AlarmGlobal/SoundFileBD", QString());
    c.soundFileIOAlarm = ReadText(s, "AlarmGlobal/SoundFileIOAlarm", QString());
    c.alarmRecord = ReadFlag(s, "AlarmGlobal/AlarmRecord", false);
    c.preRecordTime = ReadInt(s, "AlarmGlobal/PreRecordTime", 0);
    c.cloudRegisterUrl = ReadText(s, "Cloud/RegisterUrl", QStringLiteral("http://127.0.0.1/register"));
    c.cloudUrl = ReadText(s, "Cloud/Url", QStringLiteral("127.0.0.1"));
    // A path of another machine (the installed file has some) plays no sound here.
    c.soundFileMD = ExistingFileOrEmpty(c.soundFileMD);
    c.soundFileVL = ExistingFileOrEmpty(c.soundFileVL);
    c.soundFileBD = ExistingFileOrEmpty(c.soundFileBD);
    c.soundFileIOAlarm = ExistingFileOrEmpty(c.soundFileIOAlarm);
    c.defaultCloudName = ReadText(s, "DefaultDeviceInfo/CloudName", QStringLiteral("CloudID"));
    c.defaultVendor = ReadText(s, "DefaultDeviceInfo/Vendor", QStringLiteral("Ordel"));
    // Read as text and not through ReadInt(), so a value that is not a number stays as written
    // instead of becoming 0.
    c.defaultPort = ReadText(s, "DefaultDeviceInfo/DefaultPort", QStringLiteral("34567"));
    c.defaultUser = ReadText(s, "DefaultDeviceInfo/DefaultUser", QStringLiteral("admin"));
    // The file holds the default device password only as cipher text: anything else,
    // a clear password included, is no password.
    c.defaultPassword = decipheredText(ReadText(s, "DefaultDeviceInfo/DefaultPwd", QString()));
    c.maxAlarmInfoNum = ReadInt(s, "System/MaxAlarmInfoNum", kDefaultMaxAlarmInfoNum);
    // Must stay the last step: once the flag is true, other threads skip load() and read the cache
    // directly.
    g_loaded.store(true, std::memory_order_release);
}

// Puts the shipped settings in place on a first start and returns whether an application file
// exists afterwards, whoever created it. The copy is made under a temporary name in the same
// folder and then renamed, so a half-copied file never appears under the real name.
bool AppSettings::copyShippedSettings()
{
    const QString target = ApplicationFile();
    if (QFileInfo::exists(target))
        return true;
    // Never the programs' own config.ini: where no $TORVIK_HOME is set it is a data
    // folder's file, with that installation's keys and remembered login.
    const QString shipped = torvik::InProgramFolder(QStringLiteral("shipped/config.ini"));
    // Two first starts at once each copy under a name of their own.
    const QString temporary =
        target + QStringLiteral(".shipped.%1").arg(QCoreApplication::applicationPid());
    // On a first start the data folder may not exist yet, and QFile::copy() does not create
    // folders.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy() refuses to overwrite, so a file left by an earlier process with the same id
    // would make it fail.
    QFile::remove(temporary);
    bool ok = QFile::copy(shipped, temporary);
    if (ok) {
        // It will hold the generated password keys; the shipped file may be read-only.
        QFile::setPermissions(temporary, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A start that got there first keeps its file: the rename refuses an existing name.
        ok = QFile::rename(temporary, target);
    }
    // After a successful rename nothing is left under this name; after a failed copy or rename
    // this clears away the remains.
    QFile::remove(temporary);
    // When another start won the race the rename fails, but its file is there, and that counts as
    // success.
    return ok || QFileInfo::exists(target);
}

// Writes only the keys listed here. Two kinds of value must not simply be added: load() empties a
// sound file path that does not exist on this machine, and it deciphers the default device
// password, so writing either back from the cache would change what the file holds.
void AppSettings::save()
{
    // A save before any load would write empty values over the file.
    EnsureLoaded();
    const Cache& c = g_cache;
    WriteApplication({
        {"GUI/showtheme", c.showTheme},
        {"GUI/theme", c.theme},
        {"GUI/width", c.width},
        {"GUI/height", c.height},
        {"GUI/minimizewidth", c.minimizeWidth},
        {"GUI/minimizeheight", c.minimizeHeight},
        {"GUI/hasframe", c.hasFrame},
        {"GUI/windowstatus", c.windowStatus},
        {"Local/language", c.language},
        {"GUI/showwizard", c.showWizard},
        {"GUI/wizardwaittime", c.wizardWaitTime},
        {"GUI/AutoCapture", c.autoCapture},
        {"GUI/AutoCaptureTime", c.autoCaptureTime},
        {"AlarmGlobal/MotionDetect", c.motionDetect.load()},
        {"AlarmGlobal/VideoLoss", c.videoLoss.load()},
        {"AlarmGlobal/BlindDetect", c.blindDetect.load()},
        {"AlarmGlobal/IOAlarm", c.ioAlarm.load()},
        {"AlarmGlobal/SoundMD", c.soundMD},
        {"AlarmGlobal/SoundVL", c.soundVL},
        {"AlarmGlobal/SoundBD", c.soundBD},
        {"AlarmGlobal/AlarmRecord", c.alarmRecord},
        {"AlarmGlobal/PreRecordTime", c.preRecordTime},
    });
}

bool AppSettings::getShowTheme()
{
    EnsureLoaded();
    return g_cache.showTheme;
}

QString AppSettings::getTheme()
{
    EnsureLoaded();
    return g_cache.theme;
}

// Changes the cache first and then writes the one key. If the file refuses the value, the cache
// still keeps it until the next load(). Setters that return bool pass the write result on; this
// one drops it.
void AppSettings::setTheme(const QString& theme)
{
    g_cache.theme = theme;
    WriteApplication({{"GUI/theme", theme}});
}

QSize AppSettings::getWindowSize()
{
    EnsureLoaded();
    return QSize(g_cache.width, g_cache.height);
}

// Width and height go into one WriteApplication() call, so the file is opened and synced once for
// the pair.
void AppSettings::setWindowSize(const QSize& size)
{
    g_cache.width = size.width();
    g_cache.height = size.height();
    WriteApplication({{"GUI/width", size.width()}, {"GUI/height", size.height()}});
}

QSize AppSettings::getMinimizeSize()
{
    EnsureLoaded();
    return QSize(g_cache.minimizeWidth, g_cache.minimizeHeight);
}

void AppSettings::setMinimizeSize(const QSize& size)
{
    g_cache.minimizeWidth = size.width();
    g_cache.minimizeHeight = size.height();
    WriteApplication({{"GUI/minimizewidth", size.width()}, {"GUI/minimizeheight", size.height()}});
}

bool AppSettings::getHasFrame()
{
    EnsureLoaded();
    return g_cache.hasFrame;
}

void AppSettings::setHasFrame(bool hasFrame)
{
    g_cache.hasFrame = hasFrame;
    WriteApplication({{"GUI/hasframe", hasFrame}});
}

int AppSettings::getWindowStatus()
{
    EnsureLoaded();
    return g_cache.windowStatus;
}

void AppSettings::setWindowStatus(int status)
{
    g_cache.windowStatus = status;
    WriteApplication({{"GUI/windowstatus", status}});
}

QString AppSettings::getLanguage()
{
    EnsureLoaded();
    return g_cache.language;
}

// The setting is free text from the file, so it is used in a path only if IsPlainLanguageName()
// accepts it; otherwise the system locale's name takes its place. getLanguage() still returns the
// setting as written.
QString AppSettings::getPathLanguage()
{
    const QString setting = getLanguage();
    return torvik::IsPlainLanguageName(setting) ? setting : QLocale::system().name();
}

// The result ends in a slash, so a file name can be appended directly: for en_US it ends in
// sound/en_US/. Whether the folder exists is not checked.
QString AppSettings::getSoundFolder()
{
    return torvik::InProgramFolder(QStringLiteral("sound/") + getPathLanguage() + QLatin1Char('/'));
}

bool AppSettings::setLanguage(const QString& language)
{
    g_cache.language = language;
    return WriteApplication({{"Local/language", language}});
}

bool AppSettings::getShowWizard()
{
    EnsureLoaded();
    return g_cache.showWizard;
}

bool AppSettings::setShowWizard(bool show)
{
    g_cache.showWizard = show;
    return WriteApplication({{"GUI/showwizard", show}});
}

int AppSettings::getWizardWaitTime()
{
    EnsureLoaded();
    return g_cache.wizardWaitTime;
}

void AppSettings::setWizardWaitTime(int seconds)
{
    g_cache.wizardWaitTime = seconds;
    WriteApplication({{"GUI/wizardwaittime", seconds}});
}

QString AppSettings::getMainLicence()
{
    return g_cache.mainLicence;
}

QString AppSettings::getLoginLicence()
{
    return g_cache.loginLicence;
}

QString AppSettings::getDefaultCloudName()
{
    return g_cache.defaultCloudName;
}

bool AppSettings::getAutoCapture()
{
    EnsureLoaded();
    return g_cache.autoCapture;
}

bool AppSettings::setAutoCapture(bool on)
{
    g_cache.autoCapture = on;
    return WriteApplication({{"GUI/AutoCapture", on}});
}

int AppSettings::getAutoCaptureTime()
{
    EnsureLoaded();
    return g_cache.autoCaptureTime;
}

bool AppSettings::setAutoCaptureTime(int seconds)
{
    g_cache.autoCaptureTime = seconds;
    return WriteApplication({{"GUI/AutoCaptureTime", seconds}});
}

LoginInfo AppSettings::getLoginInfo()
{
    EnsureLoaded();
    return g_cache.login;
}

// Writes the three login keys together and then takes them into the cache, even if the write
// failed. From then on userFile() points to the new user's folder. The result is true only if both
// the write and the permission change succeeded; the permission call stands first in the condition
// so that it runs whatever the write returned.
bool AppSettings::setLoginInfo(const QString& username, const QString& password, int type)
{
    const bool stored =
        WriteApplication({{"Login/username", username}, {"Login/password", password}, {"Login/type", type}});
    g_cache.login = LoginInfo{username, password, type};
    // The file now holds a remembered password: for the owner's eyes only.
    return QFile::setPermissions(ApplicationFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner) && stored;
}

bool AppSettings::getAutoLogin()
{
    EnsureLoaded();
    return g_cache.autoLogin;
}

bool AppSettings::setAutoLogin(bool on)
{
    g_cache.autoLogin = on;
    return WriteApplication({{"Login/autologin", on}});
}

bool AppSettings::getSavePassword()
{
    EnsureLoaded();
    return g_cache.savePassword;
}

// Records the choice and nothing more; the remembered password itself is changed through
// setLoginInfo().
bool AppSettings::setSavePassword(bool on)
{
    g_cache.savePassword = on;
    return WriteApplication({{"Login/savepassword", on}});
}

int AppSettings::getLogsNumType()
{
    EnsureLoaded();
    return g_cache.logsNumType;
}

void AppSettings::setLogsNumType(int index)
{
    g_cache.logsNumType = index;
    WriteApplication({{"AlarmGlobal/LogsNumType", index}});
}

// After the first load this is two atomic reads and no lock, which lets callback threads call it
// often. The getters for video loss, blind detection and IO alarm work the same way.
bool AppSettings::getMotionDetectAlarm()
{
    EnsureLoaded();
    return g_cache.motionDetect;
}

// Callback threads can see the new state from the atomic store on, before the file has been
// written.
bool AppSettings::setMotionDetectAlarm(bool on)
{
    g_cache.motionDetect = on;
    return WriteApplication({{"AlarmGlobal/MotionDetect", on}});
}

bool AppSettings::getVideoLossAlarm()
{
    EnsureLoaded();
    return g_cache.videoLoss;
}

bool AppSettings::setVideoLossAlarm(bool on)
{
    g_cache.videoLoss = on;
    return WriteApplication({{"AlarmGlobal/VideoLoss", on}});
}

bool AppSettings::getBlindDetectAlarm()
{
    EnsureLoaded();
    return g_cache.blindDetect;
}

bool AppSettings::setBlindDetectAlarm(bool on)
{
    g_cache.blindDetect = on;
    return WriteApplication({{"AlarmGlobal/BlindDetect", on}});
}

bool AppSettings::getIOAlarm()
{
    EnsureLoaded();
    return g_cache.ioAlarm;
}

bool AppSettings::setIOAlarm(bool on)
{
    g_cache.ioAlarm = on;
    return WriteApplication({{"AlarmGlobal/IOAlarm", on}});
}

// The sound switches are plain bools, unlike the atomic alarm flags above, so keep reads from
// callback threads to those flags.
bool AppSettings::getSoundMD()
{
    EnsureLoaded();
    return g_cache.soundMD;
}

bool AppSettings::setSoundMD(bool on)
{
    g_cache.soundMD = on;
    return WriteApplication({{"AlarmGlobal/SoundMD", on}});
}

bool AppSettings::getSoundVL()
{
    EnsureLoaded();
    return g_cache.soundVL;
}

bool AppSettings::setSoundVL(bool on)
{
    g_cache.soundVL = on;
    return WriteApplication({{"AlarmGlobal/SoundVL", on}});
}

bool AppSettings::getSoundBD()
{
    EnsureLoaded();
    return g_cache.soundBD;
}

bool AppSettings::setSoundBD(bool on)
{
    g_cache.soundBD = on;
    return WriteApplication({{"AlarmGlobal/SoundBD", on}});
}

bool AppSettings::getSoundIOAlarm()
{
    EnsureLoaded();
    return g_cache.soundIOAlarm;
}

bool AppSettings::setSoundIOAlarm(bool on)
{
    g_cache.soundIOAlarm = on;
    return WriteApplication({{"AlarmGlobal/SoundIOAlarm", on}});
}

// Empty when no file is set or when none was found at load time. The check is not repeated here,
// so a file deleted since then still has its path returned.
QString AppSettings::getSoundFileMD()
{
    EnsureLoaded();
    return g_cache.soundFileMD;
}

QString AppSettings::getSoundFileVL()
{
    EnsureLoaded();
    return g_cache.soundFileVL;
}

QString AppSettings::getSoundFileBD()
{
    EnsureLoaded();
    return g_cache.soundFileBD;
}

QString AppSettings::getSoundFileIOAlarm()
{
    EnsureLoaded();
    return g_cache.soundFileIOAlarm;
}

bool AppSettings::getAlarmRecord()
{
    EnsureLoaded();
    return g_cache.alarmRecord;
}

bool AppSettings::setAlarmRecord(bool on)
{
    g_cache.alarmRecord = on;
    return WriteApplication({{"AlarmGlobal/AlarmRecord", on}});
}

int AppSettings::getPreRecordTime()
{
    EnsureLoaded();
    return g_cache.preRecordTime;
}

bool AppSettings::setPreRecordTime(int seconds)
{
    g_cache.preRecordTime = seconds;
    return WriteApplication({{"AlarmGlobal/PreRecordTime", seconds}});
}

QString AppSettings::getCloudRegisterUrl()
{
    EnsureLoaded();
    return g_cache.cloudRegisterUrl;
}

QString AppSettings::getCloudUrl()
{
    EnsureLoaded();
    return g_cache.cloudUrl;
}

QString AppSettings::getDefaultVendor()
{
    EnsureLoaded();
    return g_cache.defaultVendor;
}

QString AppSettings::getDefaultPort()
{
    EnsureLoaded();
    return g_cache.defaultPort;
}

QString AppSettings::getDefaultUser()
{
    EnsureLoaded();
    return g_cache.defaultUser;
}

// This is already the deciphered text from load(), so a caller must not decipher it again.
QString AppSettings::getDefaultPassword()
{
    EnsureLoaded();
    return g_cache.defaultPassword;
}

// Builds the path from the cached login name on each call, passing 0 as the account type and not
// the cached login type. ReadUser() and WriteUser() rely on an empty result to mean that there is
// no folder.
QString AppSettings::userFile()
{
    EnsureLoaded();
    const QString folder = torvik::UserDataFolder(g_cache.login.username, 0);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/config.ini");
}

// Works from the name and type passed in, not from the remembered login, so it needs no load() and
// can be asked about another user. No folder or no key gives false.
bool AppSettings::getAutoStream(const QString& userName, int accountType)
{
    const QString folder = torvik::UserDataFolder(userName, accountType);
    if (folder.isEmpty())
        return false;
    return ReadFlag(CIniSettings(folder + QStringLiteral("/config.ini")), "Monitor/AutoStream", false);
}

// Reads the user's file on each call and refreshes the cached mirror. A missing key gives 30000;
// 0, -5 or the text abc, which ToInt() makes 0, end up as 30000 too, while 500 is returned as it
// is. The replacement is not written back to the file.
int AppSettings::getMaxAlarmInfoNum()
{
    int n = ToInt(ReadUser("System/MaxAlarmInfoNum", kDefaultMaxAlarmInfoNum));
    if (n < 1)
        n = kDefaultMaxAlarmInfoNum;
    g_cache.maxAlarmInfoNum = n;
    return n;
}

// The result is false when the user has no data folder, yet the mirror has taken the count by
// then. The lower limit is applied in getMaxAlarmInfoNum(), not here.
bool AppSettings::setMaxAlarmInfoNum(int count)
{
    g_cache.maxAlarmInfoNum = count;
    return WriteUser("System/MaxAlarmInfoNum", count);
}

// Needs no file access once the cache is loaded. After a change of user it keeps the old number
// until getMaxAlarmInfoNum() or setMaxAlarmInfoNum() runs.
int AppSettings::maxAlarmInfoNumMirror()
{
    EnsureLoaded();
    return g_cache.maxAlarmInfoNum;
}

// This and the recording settings below bypass the cache and read the remembered user's file on
// each call. With no folder or no key the result is 5, but a text that is not a number gives 0.
int AppSettings::getDiskReserveSpace()
{
    return ToInt(ReadUser("RecordPlan/DiskReserveSpace", 5));
}

// The write result is dropped: with no folder for the user nothing is stored, and the next read
// gives the default again.
void AppSettings::setDiskReserveSpace(int value)
{
    WriteUser("RecordPlan/DiskReserveSpace", value);
}

int AppSettings::getFilePacketTime()
{
    return ToInt(ReadUser("RecordPlan/FilePacketTime", 60));
}

void AppSettings::setFilePacketTime(int minutes)
{
    WriteUser("RecordPlan/FilePacketTime", minutes);
}

// A missing key means true, while a text that is neither true nor a number means false, because
// ToFlag() falls back to ToInt().
bool AppSettings::getOverWrite()
{
    return ToFlag(ReadUser("RecordPlan/OverWrite", true));
}

void AppSettings::setOverWrite(bool on)
{
    WriteUser("RecordPlan/OverWrite", on);
}

int AppSettings::getAlarmRecordDelayTime()
{
    return ToInt(ReadUser("RecordPlan/AlarmRecordDelayTime", 10));
}

void AppSettings::setAlarmRecordDelayTime(int seconds)
{
    WriteUser("RecordPlan/AlarmRecordDelayTime", seconds);
}

// ToText() rejoins a value that Qt has split at its commas, so an unquoted C,D in the file reaches
// the caller as the one text C,D.
QString AppSettings::getDiskNo()
{
    return ToText(ReadUser("RecordPlan/DiskNo", QString()));
}

void AppSettings::setDiskNo(const QString& disks)
{
    WriteUser("RecordPlan/DiskNo", disks);
}
