// Exports: device groups and devices of the logged-in account.
#include <QMutexLocker>

#include <cstring>

#include "cclientcontext.h"
#include "cdeviceinfomanager.h"
#include "cwritelogthread.h"
#include "kalvo_client.h"
#include "textfields.h"

namespace {

constexpr int kMaxDevices = 1000;
constexpr int kIdPartMax = 31;

bool DeviceListFull()
{
    return CClientContext::GetInstance()->GetDeviceCount() >= kMaxDevices;
}

// "<cloud id>_<MAC>": the part before the first "_" and the word after it.
bool SplitIdString(const char* idString, QByteArray& cloudId, QByteArray& mac)
{
    if (!idString)
        return false;
    const QByteArray text(idString);
    const int sep = text.indexOf('_');
    if (sep <= 0)
        return false;
    cloudId = text.left(sep);
    QByteArray rest = text.mid(sep + 1);
    const int space = rest.indexOf(' ');
    mac = space < 0 ? rest : rest.left(space);
    mac = mac.trimmed();
    return !mac.isEmpty() && cloudId.size() <= kIdPartMax && mac.size() <= kIdPartMax;
}

}  // namespace

extern "C" {

KALVO_API int32_t Kalvo_Client_GetGroupList(Kalvo_DeviceGroupInfo* groups, int32_t* count)
{
    if (!groups || !count || *count <= 0)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    QMutexLocker lock(&context->ListMutex());
    int32_t n = 0;
    for (Kalvo_DeviceGroupInfo* g = context->GetFirstGroup(); g && n < *count; g = context->GetNextGroup())
        groups[n++] = *g;
    *count = n;
    return n;
}

KALVO_API int32_t Kalvo_Client_AddGroup(const char* name)
{
    if (!name)
        return -1;
    Kalvo_DeviceGroupInfo group{};
    if (!CopyTextField(group.Name, sizeof group.Name, name))
        return -1;
    return CClientContext::GetInstance()->AddGroup(group);
}

KALVO_API int32_t Kalvo_Client_EditGroup(int32_t, int32_t)
{
    return 0;
}

KALVO_API int32_t Kalvo_Client_RemoveGroup(int32_t groupId)
{
    return CClientContext::GetInstance()->RemoveGroup(groupId) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_RemoveGroupByName(intptr_t)
{
    return 0;
}

KALVO_API int32_t Kalvo_Client_GetGroupInfo(int32_t groupId, Kalvo_DeviceGroupInfo* out)
{
    if (!out)
        return -1;
    return CDeviceInfoManager::GetInstance()->CopyGroup(groupId, out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetLocalDeviceList(int32_t groupId, Kalvo_DeviceInfo* devices, int32_t* count)
{
    if (!devices || !count || *count < 1) {
        CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("Kalvo_Client_GetLocalDeviceList failed, invalid param"));
        return -1;
    }
    CClientContext* context = CClientContext::GetInstance();
    QMutexLocker lock(&context->ListMutex());
    int32_t n = 0;
    for (Kalvo_DeviceInfo* d = context->GetFirstDevice(); d && n < *count; d = context->GetNextDevice()) {
        Kalvo_DeviceInfo copy;
        if (d->GroupID == groupId && context->CopyDevice(d->ID, copy))
            devices[n++] = copy;
    }
    *count = n;
    return n;
}

KALVO_API int32_t Kalvo_Client_GetCloudDeviceList(intptr_t, intptr_t)
{
    return -25;
}

KALVO_API int32_t Kalvo_Client_GetDeviceInfo(int32_t deviceId, Kalvo_DeviceInfo* out)
{
    if (!out)
        return -1;
    return CClientContext::GetInstance()->CopyDevice(deviceId, *out) ? 1 : -2;
}

KALVO_API int32_t Kalvo_Client_GetDeviceByID(const char* idString, Kalvo_DeviceInfo* out)
{
    if (!idString || !out)
        return -1;
    Kalvo_DeviceInfo* d = CClientContext::GetInstance()->FindDeviceByIDString(QString::fromLatin1(idString));
    return d && CClientContext::GetInstance()->CopyDevice(d->ID, *out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetDeviceByCloudID(const char* cloudId, Kalvo_DeviceInfo* out)
{
    if (!cloudId || !out)
        return -1;
    Kalvo_DeviceInfo* d = CClientContext::GetInstance()->FindDeviceByCloudID(QString::fromLatin1(cloudId));
    return d && CClientContext::GetInstance()->CopyDevice(d->ID, *out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetFirstDevice(Kalvo_DeviceInfo* out, int32_t)
{
    if (!out)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo* d = context->GetFirstDevice();
    return d && context->CopyDevice(d->ID, *out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetNextDevice(Kalvo_DeviceInfo* out, int32_t)
{
    if (!out)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo* d = context->GetNextDevice();
    return d && context->CopyDevice(d->ID, *out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_AddDeviceByIP(const char* address, int32_t port, const char* user, const char* password,
                                             int32_t vendor, const char* name, int32_t groupId)
{
    if (DeviceListFull())
        return -100;
    if (!address)
        return -1;
    Kalvo_DeviceInfo device;
    const char* shownName = name ? name : address;
    if (!CopyTextField(device.Name, sizeof device.Name, shownName) ||
        !CopyTextField(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !CopyTextField(device.Password, sizeof device.Password, password ? password : "") ||
        !CopyTextField(device.Address, sizeof device.Address, address))
        return -1;
    device.Port = port;
    device.Vendor = vendor;
    device.LoginType = std::strchr(address, ':') ? 5 : 0;
    device.GroupID = groupId;
    return CClientContext::GetInstance()->AddDevice(device);
}

KALVO_API int32_t Kalvo_Client_AddDeviceByID(const char* idString, const char* user, const char* password,
                                             int32_t vendor, const char* name, int32_t groupId)
{
    if (DeviceListFull())
        return -100;
    QByteArray cloudId, mac;
    if (!SplitIdString(idString, cloudId, mac))
        return -1;
    Kalvo_DeviceInfo device;
    const char* shownName = name ? name : cloudId.constData();
    if (!CopyTextField(device.Name, sizeof device.Name, shownName) ||
        !CopyTextField(device.CloudID, sizeof device.CloudID, cloudId.constData()) ||
        !CopyTextField(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !CopyTextField(device.Password, sizeof device.Password, password ? password : ""))
        return -1;
    device.LoginType = 2;
    device.GroupID = groupId;
    (void)vendor;  // taken only from a LAN search result, which also supplies address and port
    if (CClientContext::IsCloudAccount())
        return -5;  // the cloud service is not reachable from this build
    return CClientContext::GetInstance()->AddDevice(device);
}

KALVO_API int32_t Kalvo_Client_AddDeviceByUUID(const char* uuid, const char* user, const char* password, int32_t,
                                               const char* name, int32_t groupId)
{
    if (DeviceListFull())
        return -100;
    if (!uuid)
        return -1;
    Kalvo_DeviceInfo device;
    const char* shownName = name ? name : uuid;
    if (!CopyTextField(device.Name, sizeof device.Name, shownName) ||
        !CopyTextField(device.CloudID, sizeof device.CloudID, uuid) ||
        !CopyTextField(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !CopyTextField(device.Password, sizeof device.Password, password ? password : ""))
        return -1;
    device.LoginType = 4;
    device.GroupID = groupId;
    return CClientContext::GetInstance()->AddDevice(device);
}

KALVO_API int32_t Kalvo_Client_EditDevice(int32_t deviceId, const Kalvo_DeviceInfo* record)
{
    if (!record)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo copy;
    if (!context->CopyDevice(deviceId, copy))
        return 0;
    if (!CopyTextField(copy.UserName, sizeof copy.UserName, record->UserName, sizeof record->UserName) ||
        !CopyTextField(copy.Password, sizeof copy.Password, record->Password, sizeof record->Password) ||
        !CopyTextField(copy.Name, sizeof copy.Name, record->Name, sizeof record->Name) ||
        !CopyTextField(copy.Address, sizeof copy.Address, record->Address, sizeof record->Address) ||
        !CopyTextField(copy.CloudID, sizeof copy.CloudID, record->CloudID, sizeof record->CloudID))
        return -1;
    copy.LoginType = record->LoginType;
    copy.Port = record->Port;
    copy.GroupID = record->GroupID;
    context->EditDevice(deviceId, copy);
    return 1;
}

KALVO_API int32_t Kalvo_Client_EditDeviceByID(const char* idString, const char* user, const char* password,
                                              const char* name, int32_t)
{
    if (!idString || !user || !password || !name)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_DeviceInfo* found = context->FindDeviceByIDString(QString::fromLatin1(idString));
    Kalvo_DeviceInfo copy;
    if (!found || !context->CopyDevice(found->ID, copy))
        return 0;
    if (!CopyTextField(copy.UserName, sizeof copy.UserName, user) ||
        !CopyTextField(copy.Password, sizeof copy.Password, password) ||
        !CopyTextField(copy.Name, sizeof copy.Name, name))
        return -1;
    context->EditDevice(copy.ID, copy);
    return 1;
}

KALVO_API int32_t Kalvo_Client_RemoveDevice(int32_t deviceId)
{
    return CClientContext::GetInstance()->RemoveDevice(deviceId);
}

KALVO_API int32_t Kalvo_Client_RemoveDeviceByID(const char* idString)
{
    if (!idString)
        return 0;
    return CClientContext::GetInstance()->RemoveDeviceByIDString(QString::fromLatin1(idString));
}

KALVO_API int32_t Kalvo_Client_RemoveAllDevice(void)
{
    return CClientContext::GetInstance()->RemoveAllDevices();
}

KALVO_API int32_t Kalvo_Client_ExportDevicesDB(const char* folder)
{
    if (!folder)
        return -1;
    return CDeviceInfoManager::GetInstance()->ExportDevicesDB(QString::fromUtf8(folder));
}

KALVO_API int32_t Kalvo_Client_ImportDevicesDB(const char* folder)
{
    if (!folder)
        return -1;
    return CDeviceInfoManager::GetInstance()->ImportDevicesDB(QString::fromUtf8(folder));
}

}  // extern "C"
