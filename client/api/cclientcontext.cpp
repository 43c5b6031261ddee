#include "cclientcontext.h"

#include <QDir>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "appfolder.h"
#include "userdatafolder.h"
#include "cinisettings.h"
#include "ccallbackcenter.h"
#include "clogicmdl.h"
#include "clogindevicemdl.h"
#include "cmonitorhandle.h"
#include "cmythread.h"
#include "crecordsettingtable.h"
#include "cwritelogthread.h"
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
std::atomic<int32_t> g_cloudAccountFlag{0};

constexpr int kLoaderStopWaitMs = 1000;
constexpr int kPingTimeoutMs = 100;

QString FromField(const char* field, size_t width)
{
    return QString::fromLocal8Bit(field, int(strnlen(field, width)));
}

QString LatinField(const char* field, size_t width)
{
    return QString::fromLatin1(field, int(strnlen(field, width)));
}

void CopyField(char* field, size_t width, const QByteArray& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.constData(), std::min(size_t(text.size()), width - 1));
}

int32_t LoaderEntry(intptr_t user)
{
    reinterpret_cast<CClientContext*>(user)->LoadAll();
    return 0;
}

// The device part of a "device:channel" key.
bool KeyOfDevice(const QByteArray& key, int32_t id)
{
    const int colon = key.indexOf(':');
    return colon > 0 && key.left(colon).toInt() == id;
}
}  // namespace

static_assert(sizeof(Kalvo_DeviceInfo) == 420, "device record is 420 bytes");
static_assert(offsetof(Kalvo_DeviceInfo, Password) == 200 && offsetof(Kalvo_DeviceInfo, Port) == 360 &&
                  offsetof(Kalvo_DeviceInfo, UpgradeHandle) == 408 && offsetof(Kalvo_DeviceInfo, Removed) == 416,
              "device record layout");
static_assert(sizeof(Kalvo_DeviceGroupInfo) == 68, "group record is 68 bytes");
static_assert(sizeof(Kalvo_UserInfo) == 144 && offsetof(Kalvo_UserInfo, AccountType) == 132, "user record layout");
static_assert(sizeof(Kalvo_ProjectWindow) == 16, "view window entry is 16 bytes");
static_assert(sizeof(Kalvo_ProjectInfo) == 1100 && offsetof(Kalvo_ProjectInfo, Windows) == 76, "view record layout");

CClientContext* CClientContext::GetInstance()
{
    QMutexLocker lock(&g_contextLock);
    if (!g_context)
        g_context = new CClientContext;
    return g_context;
}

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
    m_loader = new CMyThread;
    m_loader->SetThreadFunc(&LoaderEntry, reinterpret_cast<intptr_t>(this));
    CUserInfoManager::GetInstance()->LoadAllUsers();
}

CClientContext::~CClientContext()
{
    SaveConfig();
    {
        QMutexLocker lock(&m_presetMutex);
        m_presets.clear();
    }
    {
        QMutexLocker lock(&m_tourMutex);
        m_tours.clear();
    }
    // The context must not go while LoadAll still runs on it.
    if (!m_loader->wait(QDeadlineTimer(kLoaderStopWaitMs)))
        m_loader->wait();
    delete m_loader;
    CWriteLogThread::DestroyInstance();
}

// ---------------------------------------------------------------- account

void CClientContext::SetLoginUser(const Kalvo_UserInfo& user)
{
    QMutexLocker lock(&m_userLock);
    m_loginUser = user;
    g_cloudAccountFlag.store(user.AccountType);
    // The same rule as the main program's; a name that is no single folder name gets none.
    const bool known = user.AccountType == 0 || user.AccountType == 1;
    m_dataFolder = known ? torvik::UserDataFolder(FromField(user.Name, sizeof user.Name), user.AccountType) : QString();
}

void CClientContext::SwitchAccount(const Kalvo_UserInfo& user)
{
    // A load of the previous account must not fill the new account's tables.
    m_loader->wait();
    QMutexLocker lock(&m_listMutex);
    SetLoginUser(user);
    // The new account's files live in its own data folder: every store moves there.
    CDeviceInfoManager::GetInstance()->Reopen();
    CViewProjectInfoManager::GetInstance()->Reopen();
    CTourInfoManager::GetInstance()->Reopen();
    CStorageManager::GetInstance()->Reopen();
    CAlarmManager::GetInstance()->Reopen();
}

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

QString CClientContext::DataFolderOrAppFolder() const
{
    const QString folder = DataFolder();
    return folder.isEmpty() ? torvik::ApplicationFolder() : folder;
}

bool CClientContext::IsCloudAccount()
{
    return g_cloudAccountFlag.load() == 1;
}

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
    QMutexLocker lock(&settings->Mutex());
    settings->isCover = ini.Value(QStringLiteral("Record/IsCover"), false).toBool();
    settings->leaveSpace = ini.Value(QStringLiteral("Record/LeaveSpace"), 0).toInt();
    settings->packageTime = ini.Value(QStringLiteral("Record/PackageTime"), 30).toInt();
    settings->disks.clear();
    const QStringList disks = ini.Value(QStringLiteral("Record/Disks")).toStringList();
    for (const QString& disk : disks)
        settings->disks.append(disk.toLocal8Bit());
    return true;
}

// ---------------------------------------------------------------- loader

void CClientContext::StartLoadAll()
{
    if (m_loader->isRunning())
        return;
    m_loader->start(QThread::InheritPriority);
}

bool CClientContext::WaitForLoader(unsigned long ms)
{
    return m_loader->wait(QDeadlineTimer(qint64(ms)));
}

void CClientContext::LoadAll()
{
    {
        QMutexLocker lock(&m_listMutex);
        CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
        devices->LoadAllGroups();
        devices->LoadAllDevices();
        devices->GetFirstDevice();
        CCallbackCenter::GetInstance()->GetLogicMdl()->StartLoginThread();
        CViewProjectInfoManager::GetInstance()->LoadAllViewProjects();
        CTourInfoManager::GetInstance()->LoadAllTourProjects();
        LoadAlarmLinks();
        LoadBackupPlans();
        LoadConfig();
        CRecordSettingTable* records = CRecordSettingTable::GetInstance();
        CStorageManager::GetInstance()->LoadAllPlans(&records->Mutex(), [records](int32_t window) {
            return &records->plans[window];
        });
        CAlarmSettingTable* alarms = CAlarmSettingTable::GetInstance();
        CAlarmManager::GetInstance()->LoadAllAlarmSettings(
            &alarms->Mutex(), [alarms](int32_t key, int32_t deviceId, int32_t channel) {
                return alarms->RecordFor(key, deviceId, channel);
            });
    }
    CCallbackCenter::GetInstance()->FireCallback(3, 21, -1, -1, -1, 0, 0, 0);
}

int CClientContext::LoadAlarmLinks()
{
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

Kalvo_DeviceInfo* CClientContext::GetDeviceById(int32_t id) { return CDeviceInfoManager::GetInstance()->GetDeviceByID(id); }
Kalvo_DeviceInfo* CClientContext::FindDeviceByName(const char* name)
{
    return name ? CDeviceInfoManager::GetInstance()->FindDeviceByName(QString::fromLocal8Bit(name)) : nullptr;
}
Kalvo_DeviceInfo* CClientContext::FindDeviceByIDString(const QString& s) { return CDeviceInfoManager::GetInstance()->FindDeviceByIDString(s); }
Kalvo_DeviceInfo* CClientContext::FindDeviceByCloudID(const QString& s) { return CDeviceInfoManager::GetInstance()->FindDeviceByCloudID(s); }
Kalvo_DeviceInfo* CClientContext::GetDeviceByLoginHandle(int32_t h) { return CDeviceInfoManager::GetInstance()->FindDeviceByLoginHandle(h); }
Kalvo_DeviceInfo* CClientContext::GetDeviceByUpgradeHandle(int32_t h) { return CDeviceInfoManager::GetInstance()->FindDeviceByUpgradeHandle(h); }
Kalvo_DeviceInfo* CClientContext::GetDeviceByIndex(int32_t i) { return CDeviceInfoManager::GetInstance()->GetDeviceByIndex(i); }
Kalvo_DeviceInfo* CClientContext::GetFirstDevice() { return CDeviceInfoManager::GetInstance()->GetFirstDevice(); }
Kalvo_DeviceInfo* CClientContext::GetNextDevice() { return CDeviceInfoManager::GetInstance()->GetNextDevice(); }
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
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo* stored = devices->GetDeviceByID(id);
    return stored ? int(devices->EditDevice(stored)) : 0;
}

int32_t CClientContext::AddGroup(Kalvo_DeviceGroupInfo& group)
{
    QMutexLocker lock(&m_listMutex);
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    if (devices->FindGroupByName(LatinField(group.Name, sizeof group.Name))) {
        group.ID = -1;
        return -1;
    }
    if (!devices->AddGroup(&group))
        group.ID = 0;
    return group.ID;
}

bool CClientContext::RemoveGroup(int32_t id)
{
    QMutexLocker lock(&m_listMutex);
    return CDeviceInfoManager::GetInstance()->RemoveGroup(id);
}

int32_t CClientContext::AddDevice(Kalvo_DeviceInfo& device)
{
    QMutexLocker lock(&m_listMutex);
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    CWriteLogThread* log = CWriteLogThread::GetInstance();
    if (devices->FindDeviceByName(LatinField(device.Name, sizeof device.Name))) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_DEVICE_NAMEHASEXIST"));
        device.ID = -1;
        return -12;
    }
    const QString address = LatinField(device.Address, sizeof device.Address);
    if (!address.isEmpty() && devices->FindDeviceByAddress(address)) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_DEVICE_IPHASEXIST"));
        device.ID = -1;
        return -13;
    }
    if (!devices->GetGroupByID(device.GroupID)) {
        log->AppendLog(QStringLiteral("Add device failed: KALVO_CLIENT_ERROR_GROUP_NOTEXIST"));
        return -6;
    }
    if (!devices->AddDevice(&device))
        return 0;

    const QByteArray host = QByteArray(device.Address, int(strnlen(device.Address, sizeof device.Address)));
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
        QMutexLocker lock(&w->Lock());
        if (w->GetState() == 0 && w->GetPreviewMark() == 0 && w->GetDeviceId() == 0 && !w->GetClosedByDisconnect()) {
            w->SetPreviewMark(1);
            w->SetClosedByDisconnect(true);
            w->SetDeviceId(device.ID);
            w->SetChannel(0);
            w->SetStream(1);
            break;
        }
    }
    return device.ID;
}

int32_t CClientContext::EditDevice(int32_t id, Kalvo_DeviceInfo& device)
{
    QMutexLocker lock(&m_listMutex);
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo* sameName = devices->FindDeviceByName(FromField(device.Name, sizeof device.Name));
    if (sameName && sameName->ID != id)
        return -1;
    Kalvo_DeviceInfo old;
    if (!devices->CopyDevice(id, &old))
        return -2;
    device.ID = id;
    if (!devices->EditDevice(&device))
        return -3;
    const bool loginChanged =
        std::strncmp(device.UserName, old.UserName, sizeof old.UserName) != 0 ||
        std::strncmp(device.Password, old.Password, sizeof old.Password) != 0 ||
        std::strncmp(device.Address, old.Address, sizeof old.Address) != 0 ||
        std::strncmp(device.CloudID, old.CloudID, sizeof old.CloudID) != 0 || device.LoginType != old.LoginType ||
        device.Port != old.Port;
    if (loginChanged)
        CCallbackCenter::GetInstance()->GetLogicMdl()->ReconnectDevice(id);
    CCallbackCenter::GetInstance()->FireCallback(1, 1, id, 0, 1, 0, 0, 0);
    return 0;
}

// ---------------------------------------------------------------- LAN search answers

int CClientContext::FindLanDevice(const QByteArray& key, Kalvo_LanDeviceInfo* out) const
{
    if (!out)
        return -1;
    static const QByteArray kZeros("000000000000");
    QMutexLocker lock(&m_lanMutex);
    if (!key.contains(kZeros)) {
        auto it = m_lanDevices.find(key);
        if (it == m_lanDevices.end())
            return 0;
        *out = it->second;
        return 1;
    }
    // A serial of zeros stands for one the caller does not know.
    QByteArray rest = key;
    rest.replace(kZeros, QByteArray());
    for (const auto& [stored, answer] : m_lanDevices) {
        if (stored.contains(rest)) {
            *out = answer;
            return 1;
        }
    }
    return 0;
}

int CClientContext::CountLanDevices(const Kalvo_LanDeviceInfo& probe) const
{
    QMutexLocker lock(&m_lanMutex);
    int n = 0;
    for (const auto& entry : m_lanDevices)
        n += std::strncmp(entry.second.IP, probe.IP, sizeof probe.IP) == 0 ? 1 : 0;
    return n;
}

void CClientContext::AppendLanSearchResult(Kalvo_LanDeviceInfo answer)
{
    QMutexLocker lock(&m_lanAnswerMutex);
    m_lanAnswers.append(answer);
}

void CClientContext::ApplyLanDeviceChange(const QByteArray& key, const Kalvo_LanDeviceInfo& answer, bool userChange)
{
    {
        QMutexLocker lock(&m_lanMutex);
        m_lanDevices[key] = answer;
    }
    // The device store and the login queue are used outside the answers' lock, so that
    // no lock order between it and the device list arises.
    Kalvo_DeviceInfo* found = FindDeviceByIDString(QString::fromLatin1(key));
    if (!found)
        return;
    const int32_t id = found->ID;
    CLogicMdl* router = CCallbackCenter::GetInstance()->GetLogicMdl();
    if (!userChange && !(router->Login() && router->Login()->AutoModDeviceIP()))
        return;

    const QByteArray newAddress(answer.IP, int(strnlen(answer.IP, sizeof answer.IP)));
    if (newAddress.isEmpty())
        return;
    Kalvo_DeviceInfo device;
    {
        QMutexLocker lock(&m_listMutex);
        if (!CopyDevice(id, device))
            return;
        const QByteArray oldAddress(device.Address, int(strnlen(device.Address, sizeof device.Address)));
        if (oldAddress == newAddress && device.Port == answer.TcpPort)
            return;
        if (std::strncmp(device.Name, device.Address, sizeof device.Name) == 0)
            CopyField(device.Name, sizeof device.Name, newAddress);
        CopyField(device.Address, sizeof device.Address, newAddress);
        const int32_t oldPort = device.Port;
        device.Port = answer.TcpPort;
        // The store only: a connected device keeps its session on the old address.
        if (!CDeviceInfoManager::GetInstance()->EditDevice(&device))
            return;
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("LAN search: device %1 address corrected from %2:%3 to %4:%5")
                .arg(id)
                .arg(QString::fromLatin1(oldAddress))
                .arg(oldPort)
                .arg(QString::fromLatin1(newAddress))
                .arg(device.Port));
    }
    CCallbackCenter::GetInstance()->FireCallback(1, 1, id, 0, 1, 0, 0, 0);
    if (GetDeviceLinkState(id) == 2)
        return;
    if (PingHost(newAddress.constData(), kPingTimeoutMs))
        router->LoginDevice(id);
    else
        router->ReloginDevice(id);
}

void CClientContext::ReportLogout(int32_t result)
{
    m_logoutResult.store(result);
    m_logoutSignal.release();
}

int32_t CClientContext::RemoveDevice(int32_t id)
{
    QMutexLocker lock(&m_listMutex);
    Kalvo_DeviceInfo device;
    if (!CopyDevice(id, device))
        return -2;
    if (device.LoginHandle == 0) {
        RemoveDeviceState(id);
        return 0;
    }
    // Only a logout reported after this point may end the wait.
    m_logoutSignal.tryAcquire(m_logoutSignal.available());
    CMonitorHandle::GetInstance()->OnDeviceRemoved(id);
    if (!m_logoutSignal.tryAcquire(1, kLogoutWaitMs))
        return -4;
    const int32_t result = m_logoutResult.load();
    if (result >= 0)
        RemoveDeviceState(id);
    return result;
}

int32_t CClientContext::RemoveDeviceByIDString(const QString& idString)
{
    QMutexLocker lock(&m_listMutex);
    Kalvo_DeviceInfo* found = CDeviceInfoManager::GetInstance()->FindDeviceByIDString(idString);
    if (!found)
        return 0;
    const int32_t id = found->ID;
    Kalvo_DeviceInfo device;
    if (!CopyDevice(id, device))
        return 0;
    if (device.LoginHandle == 0) {
        RemoveDeviceState(id);
        return 1;
    }
    m_logoutSignal.tryAcquire(m_logoutSignal.available());
    CMonitorHandle::GetInstance()->OnDeviceRemoved(id);
    if (!m_logoutSignal.tryAcquire(1, kLogoutWaitByIdMs))
        return 0;
    RemoveDeviceState(id);
    return 1;
}

int32_t CClientContext::RemoveAllDevices()
{
    QMutexLocker lock(&m_listMutex);
    // Ids first: removing while the shared cursor walks would let another walker move it.
    QList<int32_t> ids;
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    for (Kalvo_DeviceInfo* d = devices->GetFirstDevice(); d; d = devices->GetNextDevice())
        ids.append(d->ID);
    for (int32_t id : ids)
        RemoveDevice(id);
    return 1;
}

void CClientContext::RemoveDeviceState(int32_t id)
{
    CDeviceInfoManager::GetInstance()->RemoveDevice(id);
    RemoveDeviceLinkState(id);
    {
        QMutexLocker lock(&m_infoBlockMutex);
        m_infoBlocks.erase(id);
    }
    QMutexLocker lock(&m_openChannelMutex);
    for (auto it = m_openChannels.begin(); it != m_openChannels.end();) {
        if (KeyOfDevice(it->first, id))
            it = m_openChannels.erase(it);
        else
            ++it;
    }
}

// ---------------------------------------------------------------- device and channel state

QByteArray CClientContext::ChannelKey(int32_t deviceId, int32_t channel)
{
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

int32_t CClientContext::GetDeviceLinkState(int32_t id) const
{
    QMutexLocker lock(&m_linkMutex);
    auto it = m_linkStates.find(id);
    return it == m_linkStates.end() ? 0 : it->second;
}

void CClientContext::SetDeviceLinkState(int32_t id, int32_t state)
{
    QMutexLocker lock(&m_linkMutex);
    m_linkStates[id] = state;
}

void CClientContext::RemoveDeviceLinkState(int32_t id)
{
    QMutexLocker lock(&m_linkMutex);
    m_linkStates.erase(id);
}

void CClientContext::SetOpenChannel(const QByteArray& key, int32_t value1, int32_t value2)
{
    QMutexLocker lock(&m_openChannelMutex);
    m_openChannels[key] = {value1, value2};
}

bool CClientContext::FindOpenChannel(const QByteArray& key, int32_t out[2]) const
{
    QMutexLocker lock(&m_openChannelMutex);
    auto it = m_openChannels.find(key);
    if (it == m_openChannels.end())
        return false;
    out[0] = it->second[0];
    out[1] = it->second[1];
    return true;
}

void CClientContext::SetOpenChannelsOfDevice(int32_t id, int32_t value1, int32_t value2)
{
    QMutexLocker lock(&m_openChannelMutex);
    for (auto& [key, values] : m_openChannels) {
        if (KeyOfDevice(key, id))
            values = {value1, value2};
    }
}

int CClientContext::SetChannelFlag(const QByteArray& key, uint8_t flag)
{
    QMutexLocker lock(&m_channelFlagMutex);
    m_channelFlags[key] = flag;
    return 0;
}

uint8_t CClientContext::GetChannelFlag(const QByteArray& key) const
{
    QMutexLocker lock(&m_channelFlagMutex);
    auto it = m_channelFlags.find(key);
    return it == m_channelFlags.end() ? 0 : it->second;
}

int CClientContext::SetDeviceInfoBlock(int32_t id, const void* block)
{
    if (!block)
        return -1;
    QMutexLocker lock(&m_infoBlockMutex);
    m_infoBlocks[id] = QByteArray(static_cast<const char*>(block), kDeviceInfoBlockSize);
    return 0;
}

bool CClientContext::GetDeviceInfoBlock(int32_t id, QByteArray& out) const
{
    QMutexLocker lock(&m_infoBlockMutex);
    auto it = m_infoBlocks.find(id);
    if (it == m_infoBlocks.end())
        return false;
    out = it->second;
    return true;
}

// ---------------------------------------------------------------- PTZ cache

namespace {
constexpr int PresetNumber(const uint8_t* entry) { return entry[1]; }
}

void CClientContext::AddPtzPreset(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_presetMutex);
    QList<EntryPtr> list = m_presets[key];
    for (const EntryPtr& e : list) {
        if ((*e)[1] == PresetNumber(entry)) {
            std::memcpy(e->data(), entry, kPresetEntrySize);
            return;
        }
    }
    auto copy = std::make_shared<PresetEntry>();
    std::memcpy(copy->data(), entry, kPresetEntrySize);
    list.append(copy);
    m_presets[key] = list;
}

void CClientContext::RemovePtzPreset(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return;
    QList<EntryPtr> list = it->second;
    for (int i = 0; i < list.size(); ++i) {
        if ((*list[i])[1] == PresetNumber(entry)) {
            list.removeAt(i);
            break;
        }
    }
    it->second = list;
}

void CClientContext::RemovePresetFromAllTours(const QByteArray& key, const uint8_t* entry)
{
    if (!entry)
        return;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    for (auto& [tour, list] : it->second) {
        QList<EntryPtr> kept;
        for (const EntryPtr& e : list) {
            if ((*e)[1] != PresetNumber(entry))
                kept.append(e);
        }
        list = kept;
    }
}

const uint8_t* CClientContext::FindPtzPreset(const QByteArray& key, int32_t presetNumber)
{
    if (presetNumber < 0 || presetNumber > 255)
        return nullptr;
    QMutexLocker lock(&m_presetMutex);
    auto it = m_presets.find(key);
    if (it == m_presets.end())
        return nullptr;
    for (const EntryPtr& e : it->second) {
        if ((*e)[1] == presetNumber)
            return e->data();
    }
    return nullptr;
}

void CClientContext::AddPresetToPtzTour(const QByteArray& key, const uint8_t* tourRequest)
{
    if (!tourRequest)
        return;
    auto copy = std::make_shared<PresetEntry>();
    std::memcpy(copy->data(), tourRequest + 1, kPresetEntrySize);
    QMutexLocker lock(&m_tourMutex);
    m_tours[key][tourRequest[0]].append(copy);
}

void CClientContext::RemovePresetFromPtzTour(const QByteArray& key, const uint8_t* tourRequest, int32_t position)
{
    if (!tourRequest)
        return;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end())
        return;
    auto tour = it->second.find(tourRequest[0]);
    if (tour == it->second.end())
        return;
    QList<EntryPtr>& list = tour->second;
    if (position == -1) {
        const int number = tourRequest[2];
        for (int i = 0; i < list.size(); ++i) {
            if ((*list[i])[1] == number) {
                list.removeAt(i);
                return;
            }
        }
    } else if (position >= 0 && position < list.size()) {
        list.removeAt(position);
    }
}

void CClientContext::ClearPtzTour(const QByteArray& key, int32_t tour)
{
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it != m_tours.end() && tour >= 0 && tour <= 255)
        it->second.erase(uint8_t(tour));
}

QList<CClientContext::PresetEntry> CClientContext::PtzTour(const QByteArray& key, int32_t tour) const
{
    QList<PresetEntry> out;
    QMutexLocker lock(&m_tourMutex);
    auto it = m_tours.find(key);
    if (it == m_tours.end() || tour < 0 || tour > 255)
        return out;
    auto t = it->second.find(uint8_t(tour));
    if (t != it->second.end()) {
        for (const EntryPtr& e : t->second)
            out.append(*e);
    }
    return out;
}

int CClientContext::GetPtzTourState(const QByteArray& key, int32_t out[4]) const
{
    QMutexLocker lock(&m_tourStateMutex);
    auto it = m_tourStates.find(key);
    if (it == m_tourStates.end())
        return -1;
    std::memcpy(out, it->second.data(), sizeof(int32_t) * 4);
    return 0;
}

int CClientContext::SetPtzTourState(const QByteArray& key, const int32_t values[4])
{
    QMutexLocker lock(&m_tourStateMutex);
    std::array<int32_t, 4> v;
    std::memcpy(v.data(), values, sizeof(int32_t) * 4);
    m_tourStates[key] = v;
    return 0;
}

void CClientContext::SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user)
{
    if (slot < 0 || slot > 1)
        return;
    QMutexLocker lock(&m_extraLock);
    m_extraCallback[slot] = callback;
    m_extraUser = user;
}
