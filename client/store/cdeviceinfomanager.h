#pragma once

#include "devicelimit.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "csqlitestore.h"
#include "kalvo_client.h"

// The account's devices and groups: devices.db (tables Devices and Groups) and the
// rows in memory. A device record never leaves the store as a bare pointer, since a
// removal on another thread frees it: lookups answer an id or a copy, and whoever
// keeps working on the record itself takes a reference with AcquireDevice and gives
// it back with Kalvo_DeviceInfo::Release. For a cloud account nothing touches a
// database; devices and groups live in memory only.
class CDeviceInfoManager : public QObject
{
public:
    static CDeviceInfoManager* GetInstance();

    // The most devices a user's list holds.
    static constexpr int kMaxDevices = ::kMaxDevices;

    // Reopens the store on the data folder of the account now logged in (or the
    // application folder), empties both tables and, for a local account, opens
    // devices.db there; a cloud account's devices live in memory only. Called after
    // each login, before the tables are loaded.
    void Reopen(const QString& folder, bool cloud);

    // Held by the loader for its whole run, by the list exports while they copy and by
    // every change of devices and groups, so none of them sees a half-loaded table.
    std::recursive_mutex& ListMutex() { return m_listMutex; }

    bool LoadAllDevices();
    bool LoadAllGroups();

    bool AddDevice(Kalvo_DeviceInfo* info);
    bool EditDevice(Kalvo_DeviceInfo* info);
    bool RemoveDevice(int32_t id);
    // As RemoveDevice, only while the device holds no login handle, in one step with the
    // look: a login that ends meanwhile either stores its handle first (false, the device
    // stays and is logged out as a logged-in one) or finds the record removed.
    bool RemoveDeviceWithoutLogin(int32_t id);
    bool AddGroup(Kalvo_DeviceGroupInfo* info);
    bool RemoveGroup(int32_t id);

    bool HasDevice(int32_t id);
    Kalvo_DeviceGroupInfo* GetGroupByID(int32_t id);
    int GetDeviceCount();
    int GetGroupCount();
    // The ids of all devices in id order, for walks of the library's own: they never
    // touch the cursors below, which belong to the exports.
    std::vector<int32_t> DeviceIds();

    // The id of the first matching device; none when no device matches.
    std::optional<int32_t> FindDeviceByName(const QString& name);
    std::optional<int32_t> FindDeviceByAddress(const QString& address);
    std::optional<int32_t> FindDeviceByCloudID(const QString& cloudId);
    std::optional<int32_t> FindDeviceByIDString(const QString& idString);
    // Each maker's library numbers its logins on its own: a handle names a device only
    // together with the maker.
    std::optional<int32_t> FindDeviceByLoginHandle(int32_t handle, int32_t vendor);
    std::optional<int32_t> FindDeviceByUpgradeHandle(int32_t handle);
    Kalvo_DeviceGroupInfo* FindGroupByName(const QString& name);

    // The exports' cursor: a copy of the first or next device, false at the end. The
    // caller holds ListMutex, so no change of the list falls between two steps.
    bool GetFirstDevice(Kalvo_DeviceInfo* out);
    bool GetNextDevice(Kalvo_DeviceInfo* out);
    Kalvo_DeviceGroupInfo* GetFirstGroup();
    Kalvo_DeviceGroupInfo* GetNextGroup();

    // Looks the device up and takes a reference in one locked step, so that a removal
    // meanwhile cannot delete it; give it back with Kalvo_DeviceInfo::Release.
    Kalvo_DeviceInfo* AcquireDevice(int32_t id);
    // Copies the stored record under the lock; false when there is no such device.
    bool CopyDevice(int32_t id, Kalvo_DeviceInfo* out);
    // Changes the stored record of id under the table's lock; false when there is none.
    bool UpdateDevice(int32_t id, const std::function<void(Kalvo_DeviceInfo&)>& change);
    // Writes the stored record of id to devices.db as it stands.
    bool SaveDevice(int32_t id);
    // Changes a stored record the caller holds a reference on, under the table's lock,
    // so a copy taken on another thread never sees it half-written.
    void UpdateRecord(Kalvo_DeviceInfo* record, const std::function<void(Kalvo_DeviceInfo&)>& change);
    bool CopyGroup(int32_t id, Kalvo_DeviceGroupInfo* out);

    // devices.backup in folder (folder + "/devices.backup"): 0 success, -1 failure.
    int ExportDevicesDB(const QString& folder);
    int ImportDevicesDB(const QString& folder);

    // The database of the store (tests and the backup use it).
    CSqliteStore& Database() { return m_db; }

private:
    friend struct Kalvo_DeviceInfo;

    CDeviceInfoManager();
    ~CDeviceInfoManager() override = default;

    void ReleaseRecord(Kalvo_DeviceInfo* record);
    std::optional<int32_t> FindDevice(const std::function<bool(const Kalvo_DeviceInfo&)>& match);
    // Takes a record out of the device table by the reference rule. Device mutex held.
    static void DropFromTable(Kalvo_DeviceInfo* record);
    bool RemoveDeviceIf(int32_t id, bool onlyWithoutLogin);
    void ClearDevices();
    void ResetGroups(bool withDefault);

    // True when devices.db may be used; retries a failed open quietly.
    bool DatabaseReady();
    bool OpenDatabase(QString* error);
    void CreateTables();
    // Writes the row to the file the store was on at generation (see CSqliteStore);
    // false when it has moved on since.
    bool WriteDeviceRow(const Kalvo_DeviceInfo& info, bool insert, int32_t* newId, int generation);

    // What each row of devices.db holds as this process last read or wrote it (the
    // password in clear), for the file of m_storedGeneration: a save of a record whose
    // stored fields did not change writes nothing.
    QMutex m_rowsLock;
    std::map<int32_t, QVariantList> m_storedRows;
    int m_storedGeneration = -1;

    std::recursive_mutex m_listMutex;
    std::map<int32_t, Kalvo_DeviceInfo*> m_devices;
    std::recursive_mutex m_deviceMutex;
    std::map<int32_t, Kalvo_DeviceGroupInfo*> m_groups;
    std::recursive_mutex m_groupMutex;
    // Cursors hold the id the next call starts from, so that a record removed
    // meanwhile cannot leave them dangling.
    int64_t m_deviceCursor = INT64_MAX;
    int64_t m_groupCursor = INT64_MAX;

    CSqliteStore m_db{QStringLiteral("devices"), CSqliteStore::Journal::WriteAhead};
    QMutex m_openLock;
    QString m_folder;
    std::atomic<bool> m_withoutDatabase{false};
    std::atomic<bool> m_databaseUsable{false};
};
