#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "kalvo_client.h"

class CMyThread;
class CXmlAlarmLinkManager;
class CXmlBackUpManager;
class CXmlBackupPeriodTimeManager;

// The library's state for the logged-in account: the user and the data folder, the
// folders of pictures, recordings and downloads, the one-shot loader that fills every
// store after a login, and the rules for devices and groups on top of the device
// store. The per-device state the worker modules share is CSessionState's.
class CClientContext
{
public:
    static CClientContext* GetInstance();
    // Whether the context was made (and not destroyed since).
    static bool Exists();
    static void DestroyInstance();

    // --- account ---
    void SetAccountType(int32_t type) { m_accountType.store(type); }
    int32_t GetAccountType() const { return m_accountType.load(); }

    // Stores the logged-in user, sets the cloud-account flag to its account type and
    // the data folder: data/users/<name> or data/cloudusers/<name> of the application
    // folder (empty for another account type).
    void SetLoginUser(const Kalvo_UserInfo& user);
    // A login of another account: waits for a load still running, stores the user
    // and moves every store of the data folder to the new account's files.
    void SwitchAccount(const Kalvo_UserInfo& user);
    // Nobody is logged in any more (a failed login).
    void ClearLoginUser();
    Kalvo_UserInfo GetLoginUser() const;
    QString DataFolder() const;
    // The data folder, or the application folder while it is empty.
    QString DataFolderOrAppFolder() const;
    // Whether the logged-in account is a cloud account; the stores get it when they reopen.
    static bool IsCloudAccount();

    // Capture, record and download folders (config.ini of the data folder, group Path).
    QString CapturePath() const;
    void SetCapturePath(const QString& path);
    QString RecordPath() const;
    void SetRecordPath(const QString& path);
    QString DownloadPath() const;
    void SetDownloadPath(const QString& path);
    bool SaveConfig();
    bool LoadConfig();

    // --- loader ---
    void StartLoadAll();
    void LoadAll();
    bool WaitForLoader(unsigned long ms);
    int LoadAlarmLinks();
    int LoadBackupPlans();
    CXmlAlarmLinkManager* AlarmLinks() const { return m_alarmLinks.get(); }
    CXmlBackUpManager* BackupPlans() const { return m_backupPlans.get(); }
    CXmlBackupPeriodTimeManager* BackupPeriods() const { return m_backupPeriods.get(); }

    // --- devices and groups (rules on top of the device store) ---
    // Lookups answer an id (or a copy): a record may be freed by a removal at any time.
    std::optional<int32_t> FindDeviceByIDString(const QString& idString);
    std::optional<int32_t> FindDeviceByCloudID(const QString& cloudId);
    // The exports' cursor, stepped under the device list lock.
    bool GetFirstDevice(Kalvo_DeviceInfo& out);
    bool GetNextDevice(Kalvo_DeviceInfo& out);
    Kalvo_DeviceGroupInfo* GetFirstGroup();
    Kalvo_DeviceGroupInfo* GetNextGroup();
    Kalvo_DeviceGroupInfo* GetGroupInfo(int32_t id);
    int GetDeviceCount();
    int SaveDeviceRecord(int32_t id);
    // Copies the stored record while the store cannot free it; false when unknown.
    bool CopyDevice(int32_t id, Kalvo_DeviceInfo& out);

    int32_t AddGroup(Kalvo_DeviceGroupInfo& group);
    bool RemoveGroup(int32_t id);
    int32_t AddDevice(Kalvo_DeviceInfo& device);
    int32_t EditDevice(int32_t id, Kalvo_DeviceInfo& device);
    int32_t RemoveDevice(int32_t id);
    int32_t RemoveDeviceByIDString(const QString& idString);
    int32_t RemoveAllDevices();
    // False, and nothing removed, when onlyWithoutLogin and the device holds a login.
    bool RemoveDeviceState(int32_t id, bool onlyWithoutLogin = false);

    // How long a removal waits for the device's logout before it keeps the device.
    static constexpr int kLogoutWaitMs = 30000;
    static constexpr int kLogoutWaitByIdMs = 5000;
    // Asks for the removed device's logout and waits for it with the device list let go
    // (held again on return). ListGone: a switch of user came meanwhile.
    enum class Awaited { Told, NotTold, ListGone };
    Awaited AwaitRemovalLogout(int32_t id, int ms, QMutexLocker<std::recursive_mutex>& listLock, int32_t& result);
    // The device list lock held: the record goes unless a login other than `loggedOut`
    // holds it now. False when it stays.
    bool RemoveAfterLogout(int32_t id, int32_t loggedOut);

    // A LAN search answer under its id string; see CLoginDeviceMdl::ApplyLanAnswer.
    void ApplyLanDeviceChange(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange = false);

    // Extra callbacks that a caller may register; nothing delivers through them.
    void SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user);

private:
    CClientContext();
    ~CClientContext();

    std::unique_ptr<CXmlAlarmLinkManager> m_alarmLinks;
    std::unique_ptr<CXmlBackUpManager> m_backupPlans;
    std::unique_ptr<CXmlBackupPeriodTimeManager> m_backupPeriods;

    mutable QMutex m_userLock;  // the user record, the data folder and the three folders
    Kalvo_UserInfo m_loginUser{};
    QString m_dataFolder;
    QString m_capturePath;
    QString m_recordPath;
    QString m_downloadPath;

    std::atomic<int32_t> m_accountType{0};

    QMutex m_extraLock;
    // Under the device list lock: devices whose removal waits for their logout, and one
    // more at each switch of user.
    std::set<int32_t> m_removing;
    uint64_t m_listGeneration = 0;
    Kalvo_ClientCallback m_extraCallback[2] = {nullptr, nullptr};
    void* m_extraUser = nullptr;

    CMyThread* m_loader = nullptr;
};
