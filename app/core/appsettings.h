#pragma once

#include <QSize>
#include <QString>

#include "logininfo.h"

// The main program's own settings: "config.ini" in the application folder, cached on
// first use and written through by every setter, and a few keys of the logged-in
// user's "config.ini" below "data/users/", read afresh on every call. Groups and keys
// match without regard to case and keep the spelling the file already has.
//
// Setters that answer true did get their value into the file.
//
// GUI thread only, except the four alarm filter getters, which the library's
// callback threads may call once program start has loaded the store.
class AppSettings
{
public:
    AppSettings() = delete;

    // Reads every key of the application file into the cache (again, when called again).
    static void load();
    // Writes the cached values of the keys that the program keeps across runs.
    static void save();
    // A first start: the application folder's config.ini becomes a copy of the one
    // shipped with the programs (shipped/config.ini of the programs' folder) when it has
    // none yet. false when there is still none.
    static bool copyShippedSettings();

    static bool getShowTheme();
    static QString getTheme();
    static void setTheme(const QString& theme);
    static QSize getWindowSize();
    static void setWindowSize(const QSize& size);
    static QSize getMinimizeSize();
    static void setMinimizeSize(const QSize& size);
    static bool getHasFrame();
    static void setHasFrame(bool hasFrame);
    static int getWindowStatus();
    static void setWindowStatus(int status);
    static QString getLanguage();
    static bool setLanguage(const QString& language);
    // The language as a path may hold it: the setting when it is a plain name, else the
    // system locale's name. Translations and sounds are both found under it.
    static QString getPathLanguage();
    // sound/<getPathLanguage()>/ of the programs' folder, ending in a slash.
    static QString getSoundFolder();
    static bool getShowWizard();
    static bool setShowWizard(bool show);
    static int getWizardWaitTime();
    static void setWizardWaitTime(int seconds);
    // These three trust that program start has loaded the store.
    static QString getMainLicence();
    static QString getLoginLicence();
    static QString getDefaultCloudName();
    static bool getAutoCapture();
    static bool setAutoCapture(bool on);
    static int getAutoCaptureTime();
    static bool setAutoCaptureTime(int seconds);

    static LoginInfo getLoginInfo();
    // password: cipher text of blowfishEncryptHex, or empty; never the clear text.
    static bool setLoginInfo(const QString& username, const QString& password, int type);
    static bool getAutoLogin();
    static bool setAutoLogin(bool on);
    static bool getSavePassword();
    static bool setSavePassword(bool on);

    static int getLogsNumType();
    static void setLogsNumType(int index);
    // The alarm setters: true when the file took the key.
    static bool getMotionDetectAlarm();
    static bool setMotionDetectAlarm(bool on);
    static bool getVideoLossAlarm();
    static bool setVideoLossAlarm(bool on);
    static bool getBlindDetectAlarm();
    static bool setBlindDetectAlarm(bool on);
    static bool getIOAlarm();
    static bool setIOAlarm(bool on);
    static bool getSoundMD();
    static bool setSoundMD(bool on);
    static bool getSoundVL();
    static bool setSoundVL(bool on);
    static bool getSoundBD();
    static bool setSoundBD(bool on);
    static bool getSoundIOAlarm();
    static bool setSoundIOAlarm(bool on);
    // Sound file paths as loaded: empty when the file named does not exist.
    static QString getSoundFileMD();
    static QString getSoundFileVL();
    static QString getSoundFileBD();
    static QString getSoundFileIOAlarm();
    static bool getAlarmRecord();
    static bool setAlarmRecord(bool on);
    static int getPreRecordTime();
    static bool setPreRecordTime(int seconds);

    static QString getCloudRegisterUrl();
    static QString getCloudUrl();
    static QString getDefaultVendor();
    static QString getDefaultPort();
    static QString getDefaultUser();
    // DefaultDeviceInfo/DefaultPwd deciphered; the file keeps only cipher text.
    static QString getDefaultPassword();

    // Keys of the per-user file of the remembered user (Login/username).
    static int getMaxAlarmInfoNum();
    static bool setMaxAlarmInfoNum(int count);
    // The alarm-list maximum as last loaded, read or written, without a file access.
    static int maxAlarmInfoNumMirror();
    static int getDiskReserveSpace();
    static void setDiskReserveSpace(int value);
    static int getFilePacketTime();
    static void setFilePacketTime(int minutes);
    static bool getOverWrite();
    static void setOverWrite(bool on);
    static int getAlarmRecordDelayTime();
    static void setAlarmRecordDelayTime(int seconds);
    static QString getDiskNo();
    static void setDiskNo(const QString& disks);

    // The per-user file of the remembered user; empty when that name cannot name a folder.
    static QString userFile();

    // Monitor/AutoStream of a user's own file (read each time: another window may change it).
    static bool getAutoStream(const QString& userName, int accountType);
};
