#include "cclientcontext.h"

#include <cstddef>
#include <cstring>

#include "appfolder.h"
#include "cwritelogthread.h"

namespace {
QMutex g_contextLock;
CClientContext* g_context = nullptr;
std::atomic<int32_t> g_cloudAccountFlag{0};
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
{
    // The run's error log starts with the context, before any worker logs.
    CWriteLogThread::GetInstance();
}

CClientContext::~CClientContext()
{
    CWriteLogThread::DestroyInstance();
}

void CClientContext::SetLoginUser(const Kalvo_UserInfo& user)
{
    QMutexLocker lock(&m_userLock);
    m_loginUser = user;
    g_cloudAccountFlag.store(user.AccountType);
    const QString name = QString::fromLocal8Bit(user.Name, int(strnlen(user.Name, sizeof user.Name)));
    switch (user.AccountType) {
    case 0:
        m_dataFolder = torvik::InApplicationFolder(QStringLiteral("data/users/")) + name;
        break;
    case 1:
        m_dataFolder = torvik::InApplicationFolder(QStringLiteral("data/cloudusers/")) + name;
        break;
    default:
        m_dataFolder.clear();
        break;
    }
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

void CClientContext::SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user)
{
    if (slot < 0 || slot > 1)
        return;
    QMutexLocker lock(&m_extraLock);
    m_extraCallback[slot] = callback;
    m_extraUser = user;
}
