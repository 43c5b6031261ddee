// Exports: device groups and devices of the logged-in account.
#include <QMutexLocker>

#include <algorithm>
#include <cstring>

#include "appfolder.h"
#include "cappthread.h"
#include "cclientcontext.h"
#include "cdeviceinfomanager.h"
#include "devicelimit.h"
#include "cinisettings.h"
#include "cloudserver.h"
#include "csessionstate.h"
#include "cwritelogthread.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "ordelcloud.h"
#include "fixedtext.h"

namespace {

// Longest cloud id or MAC part, in bytes, that SplitIdString accepts; a part of 32 bytes is
// refused rather than shortened.
constexpr int kIdPartMax = 31;

// The service takes one address for every device it registers.
QByteArray CloudDeviceAddress()
{
    // The settings object is built anew on each call. Without the key in config.ini the address
    // falls back to the loopback one.
    const CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    return settings.Value(QStringLiteral("Install/CloudDeviceAddress"), QStringLiteral("127.0.0.1"))
        .toString()
        .toLatin1();
}

// Registers the device with the account service under the logged-in account. Callers treat any
// result below 1 as failure and translate it with MapCloudResult.
int32_t CloudAddDevice(const Kalvo_DeviceInfo& device)
{
    const Kalvo_UserInfo account = CClientContext::GetInstance()->GetLoginUser();
    OrdelCloud_AddDeviceRequest request{};
    // Source fields are passed with their sizes, so reading stops at the end of the field even
    // when no terminator fits in it.
    fixedtext::PutCut(request.CloudID, sizeof request.CloudID, device.CloudID, sizeof device.CloudID);
    fixedtext::PutCut(request.Name, sizeof request.Name, device.Name, sizeof device.Name);
    const QByteArray address = CloudDeviceAddress();
    fixedtext::PutCut(request.Address, sizeof request.Address, address.constData());
    // The request carries the port as decimal text, so the number 8000 becomes "8000".
    fixedtext::PutCut(request.Port, sizeof request.Port, QByteArray::number(device.Port).constData());
    fixedtext::PutCut(request.UserName, sizeof request.UserName, device.UserName, sizeof device.UserName);
    fixedtext::PutCut(request.Password, sizeof request.Password, device.Password, sizeof device.Password);
    // The lambda holds request and account by reference, which works because both live until
    // CallAccountServer has returned its result.
    return cloudserver::CallAccountServer(
        [&] { return OrdelCloudClient_AddDevice(request, account.Name, account.Password); });
}

// The add calls ask this first and answer -100 when it is true, before they look at their other
// arguments.
bool DeviceListFull()
{
    return CClientContext::GetInstance()->GetDeviceCount() >= CDeviceInfoManager::kMaxDevices;
}

// "<cloud id>_<MAC>": the part before the first "_" and the word after it.
bool SplitIdString(const char* idString, QByteArray& cloudId, QByteArray& mac)
{
    if (!idString)
        return false;
    const QByteArray text(idString);
    // indexOf gives -1 without a separator and 0 when nothing stands before it; both are refused.
    // Only the first "_" separates, so a later one stays in the second part.
    const int sep = text.indexOf('_');
    if (sep <= 0)
        return false;
    cloudId = text.left(sep);
    QByteArray rest = text.mid(sep + 1);
    // Text after the first space is dropped: "12_aa:bb extra" gives "12" and "aa:bb". A space
    // directly after the separator, as in "12_ aa:bb", leaves an empty MAC, and the id is refused
    // below.
    const int space = rest.indexOf(' ');
    mac = space < 0 ? rest : rest.left(space);
    mac = mac.trimmed();
    // The outputs may already be written when this is false, so callers must go by the result and
    // not by their contents.
    return !mac.isEmpty() && cloudId.size() <= kIdPartMax && mac.size() <= kIdPartMax;
}

}  // namespace

extern "C" {

// On entry *count is the capacity of groups, on return the number written, which is also the
// result. Invalid arguments give -1 and leave *count as it was.
KALVO_API int32_t Kalvo_Client_GetGroupList(Kalvo_DeviceGroupInfo* groups, int32_t* count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!groups || !count || *count <= 0)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    // GetNextGroup takes no position, so the state of the walk lives outside this function. The
    // lock covers the whole walk and the copying through the returned pointers.
    QMutexLocker lock(&CDeviceInfoManager::GetInstance()->ListMutex());
    int32_t n = 0;
    // Stops quietly at the capacity: with room for 4 and 6 groups stored, 4 are copied and the
    // result is 4, with no sign that more exist.
    for (Kalvo_DeviceGroupInfo* g = context->GetFirstGroup(); g && n < *count; g = context->GetNextGroup())
        groups[n++] = *g;
    *count = n;
    return n;
}

// Only the name is set; the other fields of the group go to AddGroup as zero. A name that Put
// refuses gives -1 and nothing is added.
KALVO_API int32_t Kalvo_Client_AddGroup(const char* name)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!name)
        return -1;
    Kalvo_DeviceGroupInfo group{};
    if (!fixedtext::Put(group.Name, sizeof group.Name, name))
        return -1;
    return CClientContext::GetInstance()->AddGroup(group);
}

// Ignores both arguments and changes nothing; a running library answers 0.
KALVO_API int32_t Kalvo_Client_EditGroup(int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

KALVO_API int32_t Kalvo_Client_RemoveGroup(int32_t groupId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CClientContext::GetInstance()->RemoveGroup(groupId) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_RemoveGroupByName(intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return 0;
}

// Returns 1 when the group was copied into out, 0 when it was not, and -1 for a null out.
KALVO_API int32_t Kalvo_Client_GetGroupInfo(int32_t groupId, Kalvo_DeviceGroupInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!out)
        return -1;
    return CDeviceInfoManager::GetInstance()->CopyGroup(groupId, out) ? 1 : 0;
}

// Copies the devices whose GroupID equals groupId exactly. As in the group list, *count is the
// capacity on entry and the number written on return.
KALVO_API int32_t Kalvo_Client_GetLocalDeviceList(int32_t groupId, Kalvo_DeviceInfo* devices, int32_t* count)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!devices || !count || *count < 1) {
        CWriteLogThread::GetInstance()->AppendLog(QStringLiteral("Kalvo_Client_GetLocalDeviceList failed, invalid param"));
        return -1;
    }
    CDeviceInfoManager* store = CDeviceInfoManager::GetInstance();
    // Taken once for the whole walk, since GetFirstDevice and GetNextDevice depend on each other
    // and the list must not change between them.
    QMutexLocker lock(&store->ListMutex());
    int32_t n = 0;
    Kalvo_DeviceInfo copy;
    // Each device is first copied into a local record and then filtered, so only matching devices
    // use up capacity. With room for 2, the walk passes over any number of devices from other
    // groups before the second match ends it.
    for (bool more = store->GetFirstDevice(&copy); more && n < *count; more = store->GetNextDevice(&copy)) {
        if (copy.GroupID == groupId)
            devices[n++] = copy;
    }
    *count = n;
    return n;
}

// Answers -25 whatever the arguments are, and does not touch them.
KALVO_API int32_t Kalvo_Client_GetCloudDeviceList(intptr_t, intptr_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return -25;
}

// A missing device gives -2 here, while the lookups by id string and cloud id below answer 0.
KALVO_API int32_t Kalvo_Client_GetDeviceInfo(int32_t deviceId, Kalvo_DeviceInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!out)
        return -1;
    return CClientContext::GetInstance()->CopyDevice(deviceId, *out) ? 1 : -2;
}

KALVO_API int32_t Kalvo_Client_GetDeviceByID(const char* idString, Kalvo_DeviceInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!idString || !out)
        return -1;
    const std::optional<int32_t> id = CClientContext::GetInstance()->FindDeviceByIDString(QString::fromLatin1(idString));
    // The search yields only the numeric id and the record is fetched in a second step, so a
    // device removed in between also gives 0. The test of id comes first because an empty optional
    // must not be dereferenced.
    return id && CClientContext::GetInstance()->CopyDevice(*id, *out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetDeviceByCloudID(const char* cloudId, Kalvo_DeviceInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!cloudId || !out)
        return -1;
    const std::optional<int32_t> id = CClientContext::GetInstance()->FindDeviceByCloudID(QString::fromLatin1(cloudId));
    return id && CClientContext::GetInstance()->CopyDevice(*id, *out) ? 1 : 0;
}

// Starts a walk that Kalvo_Client_GetNextDevice carries on, until either answers 0. The second
// argument is ignored in both.
KALVO_API int32_t Kalvo_Client_GetFirstDevice(Kalvo_DeviceInfo* out, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!out)
        return -1;
    return CClientContext::GetInstance()->GetFirstDevice(*out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetNextDevice(Kalvo_DeviceInfo* out, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!out)
        return -1;
    return CClientContext::GetInstance()->GetNextDevice(*out) ? 1 : 0;
}

// Missing texts get defaults: the address serves as name, "admin" as user and an empty string as
// password. Only the address is required.
KALVO_API int32_t Kalvo_Client_AddDeviceByIP(const char* address, int32_t port, const char* user, const char* password,
                                             int32_t vendor, const char* name, int32_t groupId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (DeviceListFull())
        return -100;
    if (!address)
        return -1;
    Kalvo_DeviceInfo device;
    const char* shownName = name ? name : address;
    // Any text that Put refuses ends the call with -1 before the device reaches the list.
    if (!fixedtext::Put(device.Name, sizeof device.Name, shownName) ||
        !fixedtext::Put(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !fixedtext::Put(device.Password, sizeof device.Password, password ? password : "") ||
        !fixedtext::Put(device.Address, sizeof device.Address, address))
        return -1;
    device.Port = port;
    device.Vendor = vendor;
    // Any colon in the address, as in IPv6 text, selects login type 5; a host name or dotted IPv4
    // text without one gets 0.
    device.LoginType = std::strchr(address, ':') ? 5 : 0;
    device.GroupID = groupId;
    return CClientContext::GetInstance()->AddDevice(device);
}

// Adds a device by its "<cloud id>_<MAC>" string. It starts out as a cloud login, is registered
// with the account service when a cloud account is in use, and is switched to login by address if
// a LAN search has found it.
KALVO_API int32_t Kalvo_Client_AddDeviceByID(const char* idString, const char* user, const char* password,
                                             int32_t vendor, const char* name, int32_t groupId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (DeviceListFull())
        return -100;
    QByteArray cloudId, mac;
    // Also catches a null idString, so the later uses of the pointer need no check of their own.
    if (!SplitIdString(idString, cloudId, mac))
        return -1;
    Kalvo_DeviceInfo device;
    // Without a name the cloud id is shown; the pointer goes into cloudId, which must therefore
    // stay unchanged until the name has been copied.
    const char* shownName = name ? name : cloudId.constData();
    if (!fixedtext::Put(device.Name, sizeof device.Name, shownName) ||
        !fixedtext::Put(device.CloudID, sizeof device.CloudID, cloudId.constData()) ||
        !fixedtext::Put(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !fixedtext::Put(device.Password, sizeof device.Password, password ? password : ""))
        return -1;
    device.LoginType = 2;
    device.GroupID = groupId;
    // Registration comes before the local add, so a refusal by the service leaves the local list
    // as it was.
    if (CClientContext::IsCloudAccount()) {
        const int32_t result = CloudAddDevice(device);
        if (result < 1)
            return CAppThread::MapCloudResult(result);
    }
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_LanDeviceInfo answer;
    // The search uses the whole id string, not the two split parts. Any result other than 1 is no
    // error here: the device simply keeps login type 2.
    if (CSessionState::GetInstance()->FindLanDevice(QByteArray(idString), &answer) == 1) {
        // Found on the local network: log in by address rather than through the cloud.
        if (!fixedtext::Put(device.Address, sizeof device.Address, answer.IP, sizeof answer.IP) ||
            !fixedtext::Put(device.MAC, sizeof device.MAC, mac.constData()))
            return -1;
        device.Port = answer.TcpPort;
        // The vendor argument is taken over only for a device found on the LAN; on the cloud path
        // it has no effect.
        device.Vendor = vendor;
        device.LoginType = -1;
    }
    return context->AddDevice(device);
}

// The uuid goes unsplit into the CloudID field and login type 4 marks such a device. No account
// service is called here, and Kalvo_Client_EditDevice leaves it out for this type too. The vendor
// argument is ignored.
KALVO_API int32_t Kalvo_Client_AddDeviceByUUID(const char* uuid, const char* user, const char* password, int32_t,
                                               const char* name, int32_t groupId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (DeviceListFull())
        return -100;
    if (!uuid)
        return -1;
    Kalvo_DeviceInfo device;
    const char* shownName = name ? name : uuid;
    if (!fixedtext::Put(device.Name, sizeof device.Name, shownName) ||
        !fixedtext::Put(device.CloudID, sizeof device.CloudID, uuid) ||
        !fixedtext::Put(device.UserName, sizeof device.UserName, user ? user : "admin") ||
        !fixedtext::Put(device.Password, sizeof device.Password, password ? password : ""))
        return -1;
    device.LoginType = 4;
    device.GroupID = groupId;
    return CClientContext::GetInstance()->AddDevice(device);
}

KALVO_API int32_t Kalvo_Client_EditDevice(int32_t deviceId, const Kalvo_DeviceInfo* record)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!record)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    // All changes are made on a copy, so an early return leaves the stored device as it was.
    // Fields not assigned below, such as Vendor, keep their stored values.
    Kalvo_DeviceInfo copy;
    if (!context->CopyDevice(deviceId, copy))
        return 0;
    if (!fixedtext::Put(copy.UserName, sizeof copy.UserName, record->UserName, sizeof record->UserName) ||
        !fixedtext::Put(copy.Password, sizeof copy.Password, record->Password, sizeof record->Password) ||
        !fixedtext::Put(copy.Name, sizeof copy.Name, record->Name, sizeof record->Name) ||
        !fixedtext::Put(copy.Address, sizeof copy.Address, record->Address, sizeof record->Address) ||
        !fixedtext::Put(copy.CloudID, sizeof copy.CloudID, record->CloudID, sizeof record->CloudID) ||
        !fixedtext::Put(copy.MAC, sizeof copy.MAC, record->MAC, sizeof record->MAC))
        return -1;
    copy.LoginType = record->LoginType;
    copy.Port = record->Port;
    copy.GroupID = record->GroupID;
    // The login type tested is the new one from record, not the stored one, so changing a device
    // to type 4 also skips the service.
    if (CClientContext::IsCloudAccount() && copy.LoginType != 4) {
        Kalvo_DeviceInfo stored;
        // Read again because copy already carries the CloudID from record. The service must be
        // given the serial it knows, which is the one stored before this edit.
        context->CopyDevice(deviceId, stored);
        // Under a cloud account the group wanted by the caller is dropped, and the device is
        // stored with group 0.
        copy.GroupID = 0;
        OrdelCloud_DeviceEntry request{};
        fixedtext::PutCut(request.Serial, sizeof request.Serial, stored.CloudID, sizeof stored.CloudID);
        fixedtext::PutCut(request.Name, sizeof request.Name, copy.Name, sizeof copy.Name);
        fixedtext::PutCut(request.UserName, sizeof request.UserName, copy.UserName, sizeof copy.UserName);
        fixedtext::PutCut(request.Password, sizeof request.Password, copy.Password, sizeof copy.Password);
        const Kalvo_UserInfo account = context->GetLoginUser();
        const int32_t result = cloudserver::CallAccountServer(
            [&] { return OrdelCloudClient_ChangeDevInfo(&request, account.Name, account.Password); });
        // The service is asked first; when it refuses, the local record is not edited, so the two
        // do not drift apart.
        if (result < 1)
            return CAppThread::MapCloudResult(result);
    }
    context->EditDevice(deviceId, copy);
    return 1;
}

// Changes user, password and name only, and needs all three. This call makes no request to the
// account service itself; the last argument is ignored.
KALVO_API int32_t Kalvo_Client_EditDeviceByID(const char* idString, const char* user, const char* password,
                                              const char* name, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!idString || !user || !password || !name)
        return -1;
    CClientContext* context = CClientContext::GetInstance();
    const std::optional<int32_t> found = context->FindDeviceByIDString(QString::fromLatin1(idString));
    Kalvo_DeviceInfo copy;
    if (!found || !context->CopyDevice(*found, copy))
        return 0;
    if (!fixedtext::Put(copy.UserName, sizeof copy.UserName, user) ||
        !fixedtext::Put(copy.Password, sizeof copy.Password, password) ||
        !fixedtext::Put(copy.Name, sizeof copy.Name, name))
        return -1;
    context->EditDevice(copy.ID, copy);
    return 1;
}

// Under a cloud account the device is deleted at the service first and then locally. An unknown id
// gives -2 there; otherwise the answer comes from RemoveDevice.
KALVO_API int32_t Kalvo_Client_RemoveDevice(int32_t deviceId)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CClientContext* context = CClientContext::GetInstance();
    if (CClientContext::IsCloudAccount()) {
        Kalvo_DeviceInfo device;
        if (!context->CopyDevice(deviceId, device))
            return -2;
        // One byte longer than the field, so that a CloudID filling its field to the last byte
        // still ends in a zero for the service call.
        char cloudId[sizeof device.CloudID + 1] = {};
        fixedtext::PutCut(cloudId, sizeof cloudId, device.CloudID, sizeof device.CloudID);
        const Kalvo_UserInfo account = context->GetLoginUser();
        const int32_t result = cloudserver::CallAccountServer(
            [&] { return OrdelCloudClient_DeleteDevice(cloudId, account.Name, account.Password); });
        // On failure the device stays in the local list, so the caller can try the removal again.
        if (result < 1)
            return CAppThread::MapCloudResult(result);
    }
    return context->RemoveDevice(deviceId);
}

// A null id string gives 0 here, unlike the -1 of the calls that look up or edit a device.
KALVO_API int32_t Kalvo_Client_RemoveDeviceByID(const char* idString)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!idString)
        return 0;
    return CClientContext::GetInstance()->RemoveDeviceByIDString(QString::fromLatin1(idString));
}

KALVO_API int32_t Kalvo_Client_RemoveAllDevice(void)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return CClientContext::GetInstance()->RemoveAllDevices();
}

// Folder names are read as UTF-8, unlike id strings, which are read as Latin-1; a path with other
// characters must be passed in that encoding.
KALVO_API int32_t Kalvo_Client_ExportDevicesDB(const char* folder)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!folder)
        return -1;
    return CDeviceInfoManager::GetInstance()->ExportDevicesDB(QString::fromUtf8(folder));
}

KALVO_API int32_t Kalvo_Client_ImportDevicesDB(const char* folder)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!folder)
        return -1;
    return CDeviceInfoManager::GetInstance()->ImportDevicesDB(QString::fromUtf8(folder));
}

// Reduces the three outcomes of the copy to the library's codes. A source that holds no store
// counts as a wrong argument, the same as a null path.
KALVO_API int32_t Kalvo_Client_BackupStore(const char* file, const char* copy)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!file || !copy)
        return KALVO_ERR_PARAM;
    // Without a default label, compilers that check switches over enums can point out an outcome
    // added later. NoStore leaves the switch and shares the return below it.
    switch (CSqliteStore::CopyStoreFile(QString::fromUtf8(file), QString::fromUtf8(copy))) {
    case CSqliteStore::StoreCopy::Copied:
        return KALVO_OK;
    case CSqliteStore::StoreCopy::Failed:
        return KALVO_FAILED;
    case CSqliteStore::StoreCopy::NoStore:
        break;
    }
    return KALVO_ERR_PARAM;
}

}  // extern "C"
