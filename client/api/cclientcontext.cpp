/*
 * Keeps the logged-in user with the data folder and paths that follow from it, and carries out the
 * device, group and account calls on the stores. SwitchAccount moves the stores to the new user's
 * folder; StartLoadAll fills them on a loader thread, which reports the end through the user
 * callback. Device changes run under the device list's recursive mutex, and the hub's router does
 * the logins and logouts. A removal lets the list go while it waits for a logout, so m_removing
 * and m_listGeneration record what it must know when it comes back.
 */
#include "cclientcontext.h"

#include <QDir>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "appfolder.h"
#include "userdatafolder.h"
#include "cinisettings.h"
#include "ccallbackcenter.h"
#include "cconfiguremdl.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "cmonitorhandle.h"
#include "cmythread.h"
#include "crecordmdl.h"
#include "crecordsettingtable.h"
#include "csessionstate.h"
#include "cwritelogthread.h"
#include "fixedtext.h"
#include "pinghost.h"
#include "calarmmanager.h"
#include "calarmsettingtable.h"
#include "cdeviceinfomanager.h"
#include "cstoragemanager.h"
#include "ctourinfomanager.h"
#include "cuserinfomanager.h"
#include "cviewprojectinfomanager.h"
#include "cxmlalarmlinkmanager.h"
#include "cxmlbackupmanager.h"
#include "cxmlbackupperiodtimemanager.h"

namespace {
QMutex g_contextLock;
CClientContext* g_context = nullptr;
// Kept outside the context so that the static IsCloudAccount needs neither an instance nor
// m_userLock.
std::atomic<int32_t> g_cloudAccountFlag{0};

// Not a cut-off: when this time is over, the destructor goes on waiting without a limit.
constexpr int kLoaderStopWaitMs = 1000;
constexpr int kPingTimeoutMs = 100;
// EditDevice: the store refused the record.
constexpr int32_t kEditNotStored = -3;

// The thread function takes an integer, so the constructor passes the context's address as one and
// it is turned back here.
int32_t LoaderEntry(intptr_t user)
{
    reinterpret_cast<CClientContext*>(user)->LoadAll();
    return 0;
}

}  // namespace

// These checks stop the build when a changed field or padding moves the records' layout. In the
// view record, for example, Windows starts at 76 of 1100 bytes, which leaves 1024 bytes, room for
// 64 entries of 16.
static_assert(sizeof(Kalvo_DeviceInfo) == 420, "device record is 420 bytes");
static_assert(offsetof(Kalvo_DeviceInfo, Password) == 200 && offsetof(Kalvo_DeviceInfo, Port) == 360 &&
                  offsetof(Kalvo_DeviceInfo, UpgradeHandle) == 408 && offsetof(Kalvo_DeviceInfo, Removed) == 416,
              "device record layout");
static_assert(sizeof(Kalvo_DeviceGroupInfo) == 68, "group record is 68 bytes");
static_assert(sizeof(Kalvo_UserInfo) == 144 && offsetof(Kalvo_UserInfo, AccountType) == 132, "user record layout");
static_assert(sizeof(Kalvo_ProjectWindow) == 16, "view window entry is 16 bytes");
static_assert(sizeof(Kalvo_ProjectInfo) == 1100 && offsetof(Kalvo_ProjectInfo, Windows) == 76, "view record layout");

// The constructor runs with g_contextLock held, and a QMutex cannot be taken twice by one thread:
// nothing the constructor calls may come back to GetInstance or Exists.
CClientContext* CClientContext::GetInstance()
{
    QMutexLocker lock(&g_contextLock);
    if (!g_context)
        g_context = new CClientContext;
    return g_context;
}

bool CClientContext::Exists()
{
    QMutexLocker lock(&g_contextLock);
    return g_context != nullptr;
}

// The pointer is taken out under the lock but deleted outside it. The destructor waits for the
// loader, and a thread asking Exists meanwhile must get its answer instead of blocking.
void CClientContext::DestroyInstance()
{
    CClientContext* context;
    {
        QMutexLocker lock(&g_contextLock);
        context = g_context;
        g_context = nullptr;
    }
    delete context;
}

CClientContext::CClientContext()
    : m_alarmLinks(std::make_unique<CXmlAlarmLinkManager>())
    , m_backupPlans(std::make_unique<CXmlBackUpManager>())
    , m_backupPeriods(std::make_unique<CXmlBackupPeriodTimeManager>())
{
    // The run's error log starts with the context, before any worker logs.
    CWriteLogThread::GetInstance();
    // The loader is only prepared here; its thread runs when StartLoadAll is called. The user list
    // is read at once, on the constructing thread.
    m_loader = new CMyThread;
    m_loader->SetThreadFunc(&LoaderEntry, reinterpret_cast<intptr_t>(this));
    CUserInfoManager::GetInstance()->LoadAllUsers();
}

CClientContext::~CClientContext()
{
    SaveConfig();
    // The context must not go while LoadAll still runs on it.
    if (!m_loader->wait(QDeadlineTimer(kLoaderStopWaitMs)))
        m_loader->wait();
    delete m_loader;
    CSessionState::GetInstance()->Clear();
    // The log was started first and ends last, so the steps above can still write to it.
    CWriteLogThread::DestroyInstance();
}

// ---------------------------------------------------------------- account

void CClientContext::SetLoginUser(const Kalvo_UserInfo& user)
{
    // User, cloud flag and folder change under one lock, so a reader of m_dataFolder cannot see
    // the new user's record with the old folder.
    QMutexLocker lock(&m_userLock);
    m_loginUser = user;
    g_cloudAccountFlag.store(user.AccountType);
    // The same rule as the main program's; a name that is no single folder name gets none.
    const bool known = user.AccountType == 0 || user.AccountType == 1;
    // Types 0 and 1 get a folder made from name and type. Another type, say 2, gets an empty
    // string, and DataFolderOrAppFolder then answers with the application folder.
    m_dataFolder = known ? torvik::UserDataFolder(fixedtext::Local(user.Name, sizeof user.Name), user.AccountType) : QString();
}

// The wait for the loader must come before the list lock: LoadAll takes the same mutex, and
// waiting for it with the mutex held would never end.
void CClientContext::SwitchAccount(const Kalvo_UserInfo& user)
{
    // A load of the previous account must not fill the new account's tables.
    m_loader->wait();
    CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl();
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    // A removal waiting for its logout meanwhile touches none of the next user's devices.
    ++m_listGeneration;
    // The old user's devices that stay logged in would read as logged in for the next
    // user's devices of their ids. Their logouts run on the login module's pool: the
    // login answers without waiting for them.
    if (router)
        router->LogOutDevices();
    // Must follow the logouts of the old user's devices and precede the Reopen calls, since the
    // folder and IsCloudAccount below read what it sets.
    SetLoginUser(user);
    // The new account's files live in its own data folder: every store moves there.
    const QString folder = DataFolderOrAppFolder();
    CDeviceInfoManager::GetInstance()->Reopen(folder, IsCloudAccount());
    // The next account's devices take the same ids.
    if (router)
        router->ForgetDevices();
    CViewProjectInfoManager::GetInstance()->Reopen(folder);
    CTourInfoManager::GetInstance()->Reopen(folder);
    CStorageManager::GetInstance()->Reopen(folder);
    CAlarmManager::GetInstance()->Reopen(folder);
}

// Only the user record is emptied. The data folder and the cloud flag keep their values, so
// DataFolder still names the last user's folder.
void CClientContext::ClearLoginUser()
{
    QMutexLocker lock(&m_userLock);
    m_loginUser = Kalvo_UserInfo{};
}

Kalvo_UserInfo CClientContext::GetLoginUser() const
{
    QMutexLocker lock(&m_userLock);
    return m_loginUser;
}

QString CClientContext::DataFolder() const
{
    QMutexLocker lock(&m_userLock);
    return m_dataFolder;
}

// Not to be called with m_userLock held: DataFolder takes it, and it is not recursive.
QString CClientContext::DataFolderOrAppFolder() const
{
    const QString folder = DataFolder();
    return folder.isEmpty() ? torvik::ApplicationFolder() : folder;
}

// Type 1 is the cloud account; every other type reads as local.
bool CClientContext::IsCloudAccount()
{
    return g_cloudAccountFlag.load() == 1;
}

// The path getters return copies made under the lock, so a setter on another thread cannot change
// a string while it is being read.
QString CClientContext::CapturePath() const
{
    QMutexLocker lock(&m_userLock);
    return m_capturePath;
}

void CClientContext::SetCapturePath(const QString& path)
{
    QMutexLocker lock(&m_userLock);
    m_capturePath = path;
}

QString CClientContext::RecordPath() const
{
    QMutexLocker lock(&m_userLock);
    return m_recordPath;
}

void CClientContext::SetRecordPath(const QString& path)
{
    QMutexLocker lock(&m_userLock);
    m_recordPath = path;
}

QString CClientContext::DownloadPath() const
{
    QMutexLocker lock(&m_userLock);
    return m_downloadPath;
}

void CClientContext::SetDownloadPath(const QString& path)
{
    QMutexLocker lock(&m_userLock);
    m_downloadPath = path;
}

bool CClientContext::SaveConfig()
{
    const QString folder = DataFolderOrAppFolder();
    // One per-user settings file, shared with the main program; keys match without case.
    CIniSettings ini(folder + QStringLiteral("/config.ini"));
    // Only the three paths are written. The Record keys that LoadConfig reads from the same file
    // are left alone.
    ini.SetValue(QStringLiteral("Path/CapturePath"), CapturePath());
    ini.SetValue(QStringLiteral("Path/RecordPath"), RecordPath());
    ini.SetValue(QStringLiteral("Path/DownloadPath"), DownloadPath());
    ini.Sync();
    return true;
}

bool CClientContext::LoadConfig()
{
    const QString folder = DataFolderOrAppFolder();
    const CIniSettings ini(folder + QStringLiteral("/config.ini"));
    QString capture = ini.Value(QStringLiteral("Path/CapturePath")).toString();
    QString download = ini.Value(QStringLiteral("Path/DownloadPath")).toString();
    // A missing or empty path gets a default below the data folder, and that folder is created. A
    // configured path is taken as it stands, without creating it. The default reaches the file
    // with the next SaveConfig.
    if (capture.isEmpty()) {
        capture = folder + QStringLiteral("/pictures");
        QDir().mkpath(capture);
    }
    if (download.isEmpty()) {
        download = folder + QStringLiteral("/downloads");
        QDir().mkpath(download);
    }
    SetCapturePath(capture);
    SetDownloadPath(download);

    CRecordSettingTable* settings = CRecordSettingTable::GetInstance();
    {
        // The settings table is shared, so its fields change together under its own mutex. Missing
        // keys give no covering, 0 for the space to leave and 30 for the package time.
        QMutexLocker lock(&settings->Mutex());
        settings->isCover = ini.Value(QStringLiteral("Record/IsCover"), false).toBool();
        settings->leaveSpace = ini.Value(QStringLiteral("Record/LeaveSpace"), 0).toInt();
        settings->packageTime = ini.Value(QStringLiteral("Record/PackageTime"), 30).toInt();
        // Cleared first, or a second load, after a switch of account for example, would add its
        // disks to the previous ones.
        settings->disks.clear();
        const QStringList disks = ini.Value(QStringLiteral("Record/Disks")).toStringList();
        for (const QString& disk : disks)
            settings->disks.append(disk.toLocal8Bit());
    }
    // The watch, which found no disks before the login, would wait its long pause: the
    // record button is pressed well before, and records on the disks it measured.
    if (CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl(); router && router->Record())
        router->Record()->MeasureSoon();
    return true;
}

// ---------------------------------------------------------------- loader

void CClientContext::StartLoadAll()
{
    // A call during a load is dropped, not queued: the load under way goes on and no second one
    // follows it.
    if (m_loader->isRunning())
        return;
    m_loader->start(QThread::InheritPriority);
}

// True means that no load is running, which includes a loader that was never started; false means
// the time ran out first.
bool CClientContext::WaitForLoader(unsigned long ms)
{
    return m_loader->wait(QDeadlineTimer(qint64(ms)));
}

// Runs on the loader thread and holds the device list for the whole load, so device calls from
// other threads wait until every store is filled. The mutex is recursive, so calls made from here
// may take it again.
void CClientContext::LoadAll()
{
    {
        QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
        CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
        devices->LoadAllGroups();
        devices->LoadAllDevices();
        devices->GetFirstDevice(nullptr);
        // Logins start only after the devices are loaded.
        CCallbackCenter::GetInstance()->GetLogicMdl()->StartLoginThread();
        CViewProjectInfoManager::GetInstance()->LoadAllViewProjects();
        CTourInfoManager::GetInstance()->LoadAllTourProjects();
        LoadAlarmLinks();
        LoadBackupPlans();
        LoadConfig();
        CRecordSettingTable* records = CRecordSettingTable::GetInstance();
        // The manager gets the table's mutex and a function from window number to plan record, so
        // the plans go straight into the shared table. The alarm settings below work alike, with
        // device and channel as the key.
        CStorageManager::GetInstance()->LoadAllPlans(&records->Mutex(), [records](int32_t window) {
            return &records->plans[window];
        });
        CAlarmSettingTable* alarms = CAlarmSettingTable::GetInstance();
        CAlarmManager::GetInstance()->LoadAllAlarmSettings(
            &alarms->Mutex(), [alarms](int32_t, int32_t deviceId, int32_t channel) {
                return alarms->RecordFor(deviceId, channel);
            });
    }
    // Fired after the list lock is let go: a user callback that waits for another thread's device
    // call would otherwise block for good.
    CCallbackCenter::GetInstance()->FireCallback(cb::kStoresLoaded, -1, -1, -1);
}

int CClientContext::LoadAlarmLinks()
{
    // The temporary byte array lives until the end of this statement, so the pointer is good for
    // the duration of LoadFile.
    m_alarmLinks->LoadFile((DataFolderOrAppFolder() + QStringLiteral("/alarmlink.xml")).toLocal8Bit().constData());
    return 0;
}

int CClientContext::LoadBackupPlans()
{
    const QString folder = DataFolderOrAppFolder();
    m_backupPlans->LoadFile((folder + QStringLiteral("/backup.xml")).toLocal8Bit().constData());
    m_backupPeriods->LoadFile((folder + QStringLiteral("/backupPeriod.xml")).toLocal8Bit().constData());
    return 0;
}

// ---------------------------------------------------------------- devices and groups

std::optional<int32_t> CClientContext::FindDeviceByIDString(const QString& s) { return CDeviceInfoManager::GetInstance()->FindDeviceByIDString(s); }
std::optional<int32_t> CClientContext::FindDeviceByCloudID(const QString& s) { return CDeviceInfoManager::GetInstance()->FindDeviceByCloudID(s); }

// The lock covers one step, not the whole walk. All callers share one cursor, so a second caller
// who starts over moves it for the first as well.
bool CClientContext::GetFirstDevice(Kalvo_DeviceInfo& out)
{
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    QMutexLocker lock(&devices->ListMutex());
    return devices->GetFirstDevice(&out);
}

bool CClientContext::GetNextDevice(Kalvo_DeviceInfo& out)
{
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    QMutexLocker lock(&devices->ListMutex());
    return devices->GetNextDevice(&out);
}
// The group calls pass on the manager's own pointer, while the device calls above fill a copy
// owned by the caller.
Kalvo_DeviceGroupInfo* CClientContext::GetFirstGroup() { return CDeviceInfoManager::GetInstance()->GetFirstGroup(); }
Kalvo_DeviceGroupInfo* CClientContext::GetNextGroup() { return CDeviceInfoManager::GetInstance()->GetNextGroup(); }
Kalvo_DeviceGroupInfo* CClientContext::GetGroupInfo(int32_t id) { return CDeviceInfoManager::GetInstance()->GetGroupByID(id); }
int CClientContext::GetDeviceCount() { return CDeviceInfoManager::GetInstance()->GetDeviceCount(); }

bool CClientContext::CopyDevice(int32_t id, Kalvo_DeviceInfo& out)
{
    return CDeviceInfoManager::GetInstance()->CopyDevice(id, &out);
}

int CClientContext::SaveDeviceRecord(int32_t id)
{
    return int(CDeviceInfoManager::GetInstance()->SaveDevice(id));
}

// The outcome is returned and also left in group.ID: KALVO_ERR_PARAM for a name already in use, 0
// if the group was not stored, otherwise the new id.
int32_t CClientContext::AddGroup(Kalvo_DeviceGroupInfo& group)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    if (devices->FindGroupByName(fixedtext::Latin(group.Name, sizeof group.Name))) {
        group.ID = KALVO_ERR_PARAM;
        return KALVO_ERR_PARAM;
    }
    if (!devices->AddGroup(&group))
        group.ID = 0;
    return group.ID;
}

bool CClientContext::RemoveGroup(int32_t id)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    return CDeviceInfoManager::GetInstance()->RemoveGroup(id);
}

// The checks run in the order name, address, group, and the first that fails decides the error.
// The list stays locked throughout, so no other thread can add the same name between check and
// insertion.
int32_t CClientContext::AddDevice(Kalvo_DeviceInfo& device)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    CWriteLogThread* log = CWriteLogThread::GetInstance();
    if (devices->FindDeviceByName(fixedtext::Latin(device.Name, sizeof device.Name))) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_DEVICE_NAMEHASEXIST"));
        device.ID = -1;
        return KALVO_ERR_DEVICE_NAME;
    }
    const QString address = fixedtext::Latin(device.Address, sizeof device.Address);
    // An empty address is not compared, so several devices may have none.
    if (!address.isEmpty() && devices->FindDeviceByAddress(address)) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_DEVICE_IPHASEXIST"));
        device.ID = -1;
        return KALVO_ERR_DEVICE_ADDRESS;
    }
    if (!devices->GetGroupByID(device.GroupID)) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_GROUP_NOTEXIST"));
        return KALVO_ERR_NO_GROUP;
    }
    if (!devices->AddDevice(&device))
        return KALVO_FAILED;

    const QByteArray host = fixedtext::Bytes(device.Address);
    // The ping decides only how the first login is made, at once or through the relogin path; the
    // device stays added either way. An empty address is not pinged and counts as unreachable.
    const bool reachable = !host.isEmpty() && PingHost(host.constData(), kPingTimeoutMs);
    CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl();
    if (reachable) {
        log->AppendLog(QStringLiteral("Add device succeed, ping result = true"));
        router->LoginDevice(device.ID);
    } else {
        log->AppendLog(QStringLiteral("Add device succeed, ping result = false"));
        router->ReloginDevice(device.ID);
    }

    // The new device takes the first idle live window, so the view resumes it once it connects.
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    for (int32_t n = 0; n < CCallbackCenter::kLiveWindows; ++n) {
        PlayWndInfo* w = hub->GetLiveWnd(n);
        if (!w)
            continue;
        // Check and claim happen under the window's own lock, so no other thread can take it in
        // between. If windows 0 and 1 are in use and 2 is idle, 2 gets the device and the search
        // ends.
        QMutexLocker lock(&w->Lock());
        if (w->GetState() == 0 && w->GetPreviewMark() == 0 && w->GetDeviceId() == 0 && !w->GetClosedByDisconnect()) {
            // The window is made to look like one whose live view was closed by a lost connection.
            // The mark also makes it fail the idle test, so the next added device takes another
            // window.
            w->SetPreviewMark(1);
            w->SetClosedByDisconnect(true);
            w->SetDeviceId(device.ID);
            w->SetChannel(0);
            w->SetStream(1);
            break;
        }
    }
    // The id is returned even if no window was idle.
    return device.ID;
}

int32_t CClientContext::EditDevice(int32_t id, Kalvo_DeviceInfo& device)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    const std::optional<int32_t> sameName = devices->FindDeviceByName(fixedtext::Local(device.Name, sizeof device.Name));
    // A device may keep its own name: editing device 5, a match on 5 passes and a match on 7 is
    // refused.
    if (sameName && *sameName != id)
        return KALVO_ERR_PARAM;
    // The old record must be copied before the store overwrites it, as the comparison below needs
    // it.
    Kalvo_DeviceInfo old;
    if (!devices->CopyDevice(id, &old))
        return KALVO_ERR_NO_DEVICE;
    device.ID = id;
    if (!devices->EditDevice(&device))
        return kEditNotStored;
    // Only a change in what a login uses forces a reconnect; a new name or group leaves the
    // session alone. The strncmp calls are bounded by the field size, so a field filled to its
    // last byte is compared without reading past it.
    const bool loginChanged =
        std::strncmp(device.UserName, old.UserName, sizeof old.UserName) != 0 ||
        std::strncmp(device.Password, old.Password, sizeof old.Password) != 0 ||
        std::strncmp(device.Address, old.Address, sizeof old.Address) != 0 ||
        std::strncmp(device.CloudID, old.CloudID, sizeof old.CloudID) != 0 || device.LoginType != old.LoginType ||
        device.Port != old.Port;
    if (loginChanged)
        CCallbackCenter::GetInstance()->GetLogicMdl()->ReconnectDevice(id);
    // The list is still locked here. The callback may make device calls on this thread, as the
    // mutex is recursive, but must not wait for another thread that makes one.
    CCallbackCenter::GetInstance()->FireCallback(cb::kDeviceEdited, id, 0, 1);
    return 0;
}

// With no login module the answer is dropped.
void CClientContext::ApplyLanDeviceChange(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange)
{
    if (CLoginDeviceMdl* login = CCallbackCenter::GetInstance()->GetLogicMdl()->Login())
        login->ApplyLanAnswer(key, answer, userChange);
}

// Must be called without the list lock held: the wait lets go of one level of the recursive mutex,
// and a second level held by the caller would keep the list locked. KALVO_ERR_TIMEOUT means the
// device is still there, because another removal is at work, no logout was reported in time or a
// new login came in.
int32_t CClientContext::RemoveDevice(int32_t id)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    Kalvo_DeviceInfo device;
    if (!CopyDevice(id, device))
        return KALVO_ERR_NO_DEVICE;
    if (m_removing.count(id))
        return KALVO_ERR_TIMEOUT;  // another removal of it waits for its logout
    // The handle comes from a copy, so the removal tests again for a login. If one has come in
    // since, it refuses and the logout path below is taken.
    if (device.LoginHandle == 0 && RemoveDeviceState(id, true))
        return 0;
    int32_t result = -1;
    const Awaited awaited = AwaitRemovalLogout(id, kLogoutWaitMs, lock, result);
    // The list now belongs to another user, so nothing is removed here, and a result of 0 or above
    // is reported as 0.
    if (awaited == Awaited::ListGone)
        return result < 0 ? result : 0;
    if (awaited == Awaited::NotTold)
        return KALVO_ERR_TIMEOUT;
    // A logout that failed keeps the device in the list.
    if (result < 0)
        return result;
    return RemoveAfterLogout(id, device.LoginHandle) ? result : int32_t(KALVO_ERR_TIMEOUT);
}

// Works like RemoveDevice, with its own waiting time, but answers 1 or 0 instead of an error code.
// A reported logout leads to the removal whatever its result; an unknown id string, or a device
// already being removed, gives 0.
int32_t CClientContext::RemoveDeviceByIDString(const QString& idString)
{
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    const std::optional<int32_t> found = CDeviceInfoManager::GetInstance()->FindDeviceByIDString(idString);
    if (!found)
        return 0;
    const int32_t id = *found;
    Kalvo_DeviceInfo device;
    if (!CopyDevice(id, device) || m_removing.count(id))
        return 0;
    if (device.LoginHandle == 0 && RemoveDeviceState(id, true))
        return 1;
    int32_t result = -1;
    const Awaited awaited = AwaitRemovalLogout(id, kLogoutWaitByIdMs, lock, result);
    if (awaited != Awaited::Told)
        return awaited == Awaited::ListGone ? 1 : 0;
    return RemoveAfterLogout(id, device.LoginHandle) ? 1 : 0;
}

// Enter with listLock held, and only once on this thread; it is held again on every return.
// Whatever the caller read from the list before is out of date afterwards and must be read again.
CClientContext::Awaited CClientContext::AwaitRemovalLogout(int32_t id, int ms, QMutexLocker<std::recursive_mutex>& listLock,
                                                           int32_t& result)
{
    CSessionState* state = CSessionState::GetInstance();
    // Only this device's logout, reported after this point, may end the wait.
    state->BeginLogoutWait(id);
    CMonitorHandle::GetInstance()->OnDeviceRemoved(id);
    // The list is free meanwhile: the logout waits on the device's strand behind a login
    // under way, whose callbacks may read the list, and every other device's exports go on.
    // A second removal of the device meanwhile leaves it to this one.
    m_removing.insert(id);
    // Copied before the unlock, to be compared after the relock. If it was 4 and SwitchAccount
    // made it 5, the answer is ListGone, even if the logout was reported.
    const uint64_t generation = m_listGeneration;
    listLock.unlock();
    const bool told = state->WaitForLogout(id, ms, result);
    listLock.relock();
    // Erased before the generation test, so that a next user's device with the same id is not
    // refused as already being removed.
    m_removing.erase(id);
    // A switch of user meanwhile: the id may be the next user's device now.
    if (generation != m_listGeneration)
        return Awaited::ListGone;
    return told ? Awaited::Told : Awaited::NotTold;
}

// True means the device is gone, false that it stays. If handle 12 was logged out, a record
// showing 0 or still 12 is removed, while one showing 15 belongs to a newer login and is kept.
bool CClientContext::RemoveAfterLogout(int32_t id, int32_t loggedOut)
{
    Kalvo_DeviceInfo device;
    if (!CopyDevice(id, device))
        return true;  // removed meanwhile by another caller
    // A login made while the list was let go keeps the device: removed, it would stay
    // logged in.
    if (device.LoginHandle != 0 && device.LoginHandle != loggedOut)
        return false;
    RemoveDeviceState(id);
    return true;
}

// Each RemoveDevice locks the list for itself, so the lock taken for the copy must be gone before
// the loop. Devices are removed one after another and their logout waits add up. One that cannot
// be removed stays and does not stop the rest; the result is 1 in either case.
int32_t CClientContext::RemoveAllDevices()
{
    std::vector<int32_t> ids;
    {
        QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
        // A copy of the ids: the shared cursor belongs to the exports.
        ids = CDeviceInfoManager::GetInstance()->DeviceIds();
    }
    for (int32_t id : ids)
        RemoveDevice(id);
    return 1;
}

// With onlyWithoutLogin, a device that holds a login is refused. False means the record was not
// removed and nothing else was touched.
bool CClientContext::RemoveDeviceState(int32_t id, bool onlyWithoutLogin)
{
    // A login under way stores its handle either before this (the device is then logged
    // out first) or finds the record removed and ends its own session.
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    if (onlyWithoutLogin ? !devices->RemoveDeviceWithoutLogin(id) : !devices->RemoveDevice(id))
        return false;
    // What is kept per id goes only after the record does, so a refused removal loses none of it.
    CSessionState::GetInstance()->ForgetDevice(id);
    // A device added later may take the id: it must not find this one's log pages.
    if (CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl(); router && router->Configure())
        router->Configure()->ForgetDevice(id);
    return true;
}

// Slots 0 and 1 exist; any other number is ignored. The user value is shared by both slots and
// changes under the same lock as the callback.
void CClientContext::SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user)
{
    if (slot < 0 || slot > 1)
        return;
    QMutexLocker lock(&m_extraLock);
    m_extraCallback[slot] = callback;
    m_extraUser = user;
}
