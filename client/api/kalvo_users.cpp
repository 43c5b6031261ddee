// Exports: login and the client's local user accounts.
#include <QDir>

#include <algorithm>
#include <cstring>
#include <vector>

#include "appfolder.h"
#include "cappthread.h"
#include "cclientcontext.h"
#include "cinisettings.h"
#include "cloudserver.h"
#include "cuserinfomanager.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "ordelcloud.h"
#include "fixedtext.h"

namespace {

enum LoginType : int32_t { kLoginLocal = 0, kLoginCloud = 1, kLoginUnsupported = 2 };

bool SameText(const char* a, const char* b, size_t width)
{
    // Compares at most width characters and stops at the first zero byte, so bytes left behind a
    // terminator do not count. Upper and lower case differ.
    return std::strncmp(a, b, width) == 0;
}

// Administrators (type 0) among the stored users.
int AdministratorCount()
{
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    int count = 0;
    Kalvo_UserInfo u{};
    for (bool ok = users->GetFirstUser(&u); ok; ok = users->GetNextUser(&u)) {
        if (u.Type == 0)
            ++count;
    }
    return count;
}

constexpr int kCloudPort = 15010;
constexpr int kCloudTimeoutMs = 5000;

int CloudPort()
{
    // The setting is looked up on each cloud login and no port is kept between calls; without the
    // key, kCloudPort applies.
    const CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    return settings.Value(QStringLiteral("Install/CloudPort"), kCloudPort).toInt();
}

// The account's devices live at the service only: they are added to the tables, and
// the stores keep them off the disk for a cloud account.
// A name wider than the record's field is cut, so that it still ends in a zero.
template <size_t N, size_t M>
void CutCopy(char (&field)[N], const char (&text)[M])
{
    fixedtext::PutCut(field, N, text, M);
}

void AddCloudDevices(CClientContext* context, const OrdelCloud_DeviceEntry* entries, int count)
{
    for (int i = 0; i < count; ++i) {
        const OrdelCloud_DeviceEntry& e = entries[i];
        Kalvo_DeviceInfo device;
        CutCopy(device.CloudID, e.Serial);
        CutCopy(device.Name, e.Name);
        CutCopy(device.UserName, e.UserName);
        CutCopy(device.Password, e.Password);
        device.GroupID = 0;
        device.LoginType = 2;
        device.DeviceType = 2;
        context->AddDevice(device);
    }
}

// Checks the input, asks the service, and only then switches the account, adds its devices and
// starts the loader. Each failure path clears the logged-in user before it returns, so a failed
// attempt also drops an earlier login.
int32_t CloudLogin(CClientContext* context, const char* userName, const char* password, const char* server)
{
    Kalvo_UserInfo user{};
    // When Put fails, the login is refused, so the service is never asked about a name or password
    // other than the one given.
    if (!userName || !password || !CUserInfoManager::IsAcceptableName(userName) ||
        !fixedtext::Put(user.Name, sizeof user.Name, userName) ||
        !fixedtext::Put(user.Password, sizeof user.Password, password)) {
        context->ClearLoginUser();
        return -1;
    }
    // Asked before the switch, so that a refused account never becomes the logged-in one.
    const QByteArray host(server);
    const int port = CloudPort();
    std::vector<char> area(kOrdelCloudDeviceArea, 0);
    const int32_t result = cloudserver::Call(host, port, kCloudTimeoutMs, [&] {
        return OrdelCloudClient_GetDeviceByUserName(area.data(), user.Name, user.Password);
    });
    // A negative result is an error and is mapped to the code the caller sees. Zero is no error:
    // the account logs in without devices.
    if (result < 0) {
        context->ClearLoginUser();
        return CAppThread::MapCloudResult(result);
    }
    // The server is set for the account only once the service has accepted it; a refused login
    // returns above.
    cloudserver::SetAccountServer(host, port, kCloudTimeoutMs);
    user.ID = 2;
    user.AccountType = 1;
    user.Type = 1;
    // 65535 sets bits 0 to 15, so Kalvo_Client_GetUserPower answers true for rights 0 to 15 and
    // false for 16 to 31.
    user.Right = 65535;
    context->SwitchAccount(user);
    // The result doubles as the number of entries in area; the cap keeps the loop from reading
    // more than kOrdelCloudMaxDevices of them.
    AddCloudDevices(context, reinterpret_cast<const OrdelCloud_DeviceEntry*>(area.data()),
                    std::min(result, kOrdelCloudMaxDevices));
    // The data folder follows the logged-in account, so it is asked for only after the switch, and
    // it is created before the loader starts.
    QDir().mkpath(context->DataFolder());
    context->StartLoadAll();
    return 1;
}

}  // namespace

extern "C" {

// Returns 1 on success. In the local branch each refusal clears the logged-in user first, so a
// wrong password also drops the login that was there. A null server, the unsupported type and an
// unknown type return without touching it.
KALVO_API int32_t Kalvo_Client_UserLogin(const char* userName, const char* password, int32_t loginType,
                                         const char* server)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CClientContext* context = CClientContext::GetInstance();
    switch (loginType) {
    case kLoginLocal: {
        Kalvo_UserInfo user{};
        CUserInfoManager* users = CUserInfoManager::GetInstance();
        // A name that could not be a folder name never logs in: the data folder is built from it.
        if (!userName || !CUserInfoManager::IsAcceptableName(userName)) {
            context->ClearLoginUser();
            return -8;
        }
        // Told apart from a wrong password: only the installation's setting opens it.
        if (users->AdministratorLockedOut(userName)) {
            context->ClearLoginUser();
            return KALVO_ERR_NO_ADMIN_PASSWORD;
        }
        if (!users->FindUserByName(userName, &user)) {
            context->ClearLoginUser();
            return -8;
        }
        // No account opens without a password: a new account has none until the
        // administrator sets one, and one whose password cannot be read back has none either.
        if (password && !password[0]) {
            context->ClearLoginUser();
            return KALVO_ERR_EMPTY_PASSWORD;
        }
        Kalvo_UserInfo given{};
        // The given password is first put into a field of the same width as the stored one, so
        // both sides are compared in the same form. A null password passes the empty check above
        // and ends here as -7, as does one that Put refuses.
        if (!password || !fixedtext::Put(given.Password, sizeof given.Password, password) ||
            !SameText(user.Password, given.Password, sizeof user.Password)) {
            context->ClearLoginUser();
            return -7;
        }
        const Kalvo_UserInfo current = context->GetLoginUser();
        // A repeated login of the same local user returns without a second switch or load. The
        // empty name is ruled out because it means nobody is logged in, and a cloud account of the
        // same name has AccountType 1, so it goes through the full switch.
        if (current.AccountType == 0 && current.Name[0] && SameText(current.Name, user.Name, sizeof user.Name))
            return 1;
        user.AccountType = 0;
        context->SwitchAccount(user);
        QDir().mkpath(context->DataFolder());
        context->StartLoadAll();
        return 1;
    }
    case kLoginCloud:
        if (!server)
            return -1;
        return CloudLogin(context, userName, password, server);
    case kLoginUnsupported:
        return -25;
    default:
        return 0;
    }
}

KALVO_API int32_t Kalvo_Client_GetLoginedUser(Kalvo_UserInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!out)
        return -1;
    *out = CClientContext::GetInstance()->GetLoginUser();
    // 1 says only that a record was copied; an empty Name in it means nobody is logged in.
    return 1;
}

// Starts a walk that Kalvo_Client_GetNextUser continues until it returns 0. A null out also gives
// 0, which looks the same as having no users.
KALVO_API int32_t Kalvo_Client_GetFirstUser(Kalvo_UserInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return out && CUserInfoManager::GetInstance()->GetFirstUser(out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetNextUser(Kalvo_UserInfo* out)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return out && CUserInfoManager::GetInstance()->GetNextUser(out) ? 1 : 0;
}

// A name already in use gives -38 before the fields are filled. The type is fixed at 1, so no
// administrator (type 0) can be made through this export.
KALVO_API int32_t Kalvo_Client_AddUser(const char* name, const char* password, int32_t rights)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!name || !password)
        return -1;
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    Kalvo_UserInfo existing{};
    if (users->FindUserByName(name, &existing))
        return -38;
    Kalvo_UserInfo user{};
    if (!fixedtext::Put(user.Name, sizeof user.Name, name) ||
        !fixedtext::Put(user.Password, sizeof user.Password, password))
        return -1;
    user.Type = 1;
    user.Right = rights;
    return users->AddUser(&user);
}

// The account is found by its current name but edited by its ID, which lets the name itself change
// in the same call.
KALVO_API int32_t Kalvo_Client_EditUser(const char* currentName, const char* newName, const char* newPassword,
                                        int32_t rights)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!currentName || !newName || !newPassword)
        return -1;
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    Kalvo_UserInfo current{};
    if (!users->FindUserByName(currentName, &current))
        return -8;
    Kalvo_UserInfo user{};
    if (!fixedtext::Put(user.Name, sizeof user.Name, newName) ||
        !fixedtext::Put(user.Password, sizeof user.Password, newPassword))
        return -1;
    // An administrator without a password could never log in again.
    if (current.Type == 0 && !user.Password[0])
        return KALVO_ERR_EMPTY_PASSWORD;
    // The type is carried over from the stored account, so an edit neither makes nor unmakes an
    // administrator.
    user.Type = current.Type;
    user.Right = rights;
    return users->EditUser(current.ID, &user);
}

KALVO_API int32_t Kalvo_Client_RemoveUser(const char* name)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!name)
        return -1;
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    Kalvo_UserInfo user{};
    if (!users->FindUserByName(name, &user))
        return -8;
    // Nobody could manage the client any more.
    if (user.Type == 0 && AdministratorCount() <= 1)
        return -15;
    return users->RemoveUser(name) ? 1 : 0;
}

KALVO_API bool Kalvo_Client_CheckUserExist(const char* name)
{
    KALVO_REFUSE_UNLESS_RUNNING(false);
    Kalvo_UserInfo user{};
    return name && CUserInfoManager::GetInstance()->FindUserByName(name, &user);
}

KALVO_API bool Kalvo_Client_GetUserPower(int32_t right)
{
    KALVO_REFUSE_UNLESS_RUNNING(false);
    const uint32_t mask = uint32_t(CClientContext::GetInstance()->GetLoginUser().Right);
    // The remainder keeps the shift within the 32 bits of the mask, as a wider shift would be
    // undefined. So 33 tests bit 1, and -1, which becomes 4294967295, tests bit 31.
    return (mask >> (uint32_t(right) % 32u)) & 1u;
}

KALVO_API int32_t Kalvo_Client_AddDeviceToUser(int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    // The same code as for the unsupported login type; the arguments are not looked at.
    return -25;
}

KALVO_API int32_t Kalvo_Client_RemoveDeviceFromUser(int32_t, int32_t)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    return -25;
}

}  // extern "C"
