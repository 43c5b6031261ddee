#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "kalvo_client.h"

class CMyThread;
class CXmlAlarmLinkManager;
class CXmlBackUpManager;
class CXmlBackupPeriodTimeManager;

// The library's central state for the logged-in account: the user and the data
// folder, the per-device and per-channel state that the worker modules share, the
// PTZ caches, the logout signal, and the one-shot loader that fills every store after
// a login. Every map has its own lock and every operation takes only that lock.
class CClientContext
{
public:
    static constexpr int kDeviceInfoBlockSize = 2304;
    static constexpr int kPresetEntrySize = 68;
    static constexpr int kTourRequestSize = 69;
    using PresetEntry = std::array<uint8_t, kPresetEntrySize>;

    static CClientContext* GetInstance();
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
    // Whether the logged-in account is a cloud account; the stores consult it.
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
    // Held by the loader for its whole run, by the list exports while they copy and by
    // every change of devices and groups, so none of them sees a half-loaded table.
    std::recursive_mutex& ListMutex() { return m_listMutex; }
    int LoadAlarmLinks();
    int LoadBackupPlans();
    CXmlAlarmLinkManager* AlarmLinks() const { return m_alarmLinks.get(); }
    CXmlBackUpManager* BackupPlans() const { return m_backupPlans.get(); }
    CXmlBackupPeriodTimeManager* BackupPeriods() const { return m_backupPeriods.get(); }

    // --- devices and groups (rules on top of the device store) ---
    Kalvo_DeviceInfo* GetDeviceById(int32_t id);
    Kalvo_DeviceInfo* FindDeviceByName(const char* name);
    Kalvo_DeviceInfo* FindDeviceByIDString(const QString& idString);
    Kalvo_DeviceInfo* FindDeviceByCloudID(const QString& cloudId);
    Kalvo_DeviceInfo* GetDeviceByLoginHandle(int32_t handle);
    Kalvo_DeviceInfo* GetDeviceByUpgradeHandle(int32_t handle);
    Kalvo_DeviceInfo* GetDeviceByIndex(int32_t index);
    Kalvo_DeviceInfo* GetFirstDevice();
    Kalvo_DeviceInfo* GetNextDevice();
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
    void RemoveDeviceState(int32_t id);

    // How long a removal waits for the device's logout before it keeps the device.
    static constexpr int kLogoutWaitMs = 30000;
    static constexpr int kLogoutWaitByIdMs = 5000;
    // The login module: stores the logout result, then releases the removal waiting on it.
    void ReportLogout(int32_t result);

    // --- shared device and channel state ---
    int32_t GetDeviceLinkState(int32_t id) const;
    void SetDeviceLinkState(int32_t id, int32_t state);
    void RemoveDeviceLinkState(int32_t id);
    void SetOpenChannel(const QByteArray& key, int32_t value1, int32_t value2);
    bool FindOpenChannel(const QByteArray& key, int32_t out[2]) const;
    void SetOpenChannelsOfDevice(int32_t id, int32_t value1, int32_t value2);
    int SetChannelFlag(const QByteArray& key, uint8_t flag);
    uint8_t GetChannelFlag(const QByteArray& key) const;
    int SetDeviceInfoBlock(int32_t id, const void* block);
    bool GetDeviceInfoBlock(int32_t id, QByteArray& out) const;
    static QByteArray ChannelKey(int32_t deviceId, int32_t channel);

    // --- PTZ preset and tour cache ---
    void AddPtzPreset(const QByteArray& key, const uint8_t* entry);
    void RemovePtzPreset(const QByteArray& key, const uint8_t* entry);
    void RemovePresetFromAllTours(const QByteArray& key, const uint8_t* entry);
    const uint8_t* FindPtzPreset(const QByteArray& key, int32_t presetNumber);
    void AddPresetToPtzTour(const QByteArray& key, const uint8_t* tourRequest);
    void RemovePresetFromPtzTour(const QByteArray& key, const uint8_t* tourRequest, int32_t position);
    void ClearPtzTour(const QByteArray& key, int32_t tour);
    int GetPtzTourState(const QByteArray& key, int32_t out[4]) const;
    int SetPtzTourState(const QByteArray& key, const int32_t values[4]);
    // Entries of a tour, for inspection.
    QList<PresetEntry> PtzTour(const QByteArray& key, int32_t tour) const;

    // --- LAN search answers, keyed by id string ---
    // 1 and a copy of the answer; 0 none; -1 null out. A key holding twelve zeros
    // matches the first stored key that contains the rest of it.
    int FindLanDevice(const QByteArray& key, Kalvo_LanDeviceInfo* out) const;
    // Stored answers with the same IP text as the probe.
    int CountLanDevices(const Kalvo_LanDeviceInfo& probe) const;
    // Keeps the answer under the key. The stored device of that id string takes the
    // answer's address and port when it differs and either the user asked for the
    // change or automatic correction is on; it is then queued for login unless it is
    // connected.
    void ApplyLanDeviceChange(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange = false);
    void AppendLanSearchResult(Kalvo_LanDeviceInfo answer);

    // Extra callbacks that a caller may register; nothing delivers through them.
    void SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user);

private:
    CClientContext();
    ~CClientContext();

    QSemaphore m_logoutSignal{0};
    std::atomic<int32_t> m_logoutResult{-1};

    mutable QMutex m_infoBlockMutex;
    std::map<int32_t, QByteArray> m_infoBlocks;

    mutable QMutex m_lanMutex;
    std::map<QByteArray, Kalvo_LanDeviceInfo> m_lanDevices;
    QMutex m_lanAnswerMutex;
    QList<Kalvo_LanDeviceInfo> m_lanAnswers;

    mutable QMutex m_linkMutex;
    std::map<int32_t, int32_t> m_linkStates;

    mutable QMutex m_openChannelMutex;
    std::map<QByteArray, std::array<int32_t, 2>> m_openChannels;

    mutable QMutex m_channelFlagMutex;
    std::map<QByteArray, uint8_t> m_channelFlags;

    // Entries are shared between a list and its working copies, so an entry replaced
    // in place changes in the cache at once.
    using EntryPtr = std::shared_ptr<PresetEntry>;
    mutable QMutex m_presetMutex;
    std::map<QByteArray, QList<EntryPtr>> m_presets;
    mutable QMutex m_tourMutex;
    std::map<QByteArray, std::map<uint8_t, QList<EntryPtr>>> m_tours;
    mutable QMutex m_tourStateMutex;
    std::map<QByteArray, std::array<int32_t, 4>> m_tourStates;

    std::unique_ptr<CXmlAlarmLinkManager> m_alarmLinks;
    std::unique_ptr<CXmlBackUpManager> m_backupPlans;
    std::unique_ptr<CXmlBackupPeriodTimeManager> m_backupPeriods;

    mutable QMutex m_userLock;  // the user record, the data folder and the three folders
    Kalvo_UserInfo m_loginUser{};
    QString m_dataFolder;
    QString m_capturePath;
    QString m_recordPath;
    QString m_downloadPath;

    std::recursive_mutex m_listMutex;
    std::atomic<int32_t> m_accountType{0};

    QMutex m_extraLock;
    Kalvo_ClientCallback m_extraCallback[2] = {nullptr, nullptr};
    void* m_extraUser = nullptr;

    CMyThread* m_loader = nullptr;
};
