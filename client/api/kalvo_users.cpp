// Exports: login and the client's local user accounts.
#include <QDir>

#include <cstring>

#include "appfolder.h"
#include "cclientcontext.h"
#include "cuserinfomanager.h"
#include "kalvo_client.h"
#include "textfields.h"

namespace {

enum LoginType : int32_t { kLoginLocal = 0, kLoginCloud = 1, kLoginUnsupported = 2 };

bool SameText(const char* a, const char* b, size_t width)
{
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

}  // namespace

extern "C" {

KALVO_API int32_t Kalvo_Client_UserLogin(const char* userName, const char* password, int32_t loginType,
                                         const char* server)
{
    CClientContext* context = CClientContext::GetInstance();
    switch (loginType) {
    case kLoginLocal: {
        Kalvo_UserInfo user{};
        // A name that could not be a folder name never logs in: the data folder is built from it.
        if (!userName || !CUserInfoManager::IsAcceptableName(userName) ||
            !CUserInfoManager::GetInstance()->FindUserByName(userName, &user)) {
            context->ClearLoginUser();
            return -8;
        }
        Kalvo_UserInfo given{};
        if (!password || !CopyTextField(given.Password, sizeof given.Password, password) ||
            !SameText(user.Password, given.Password, sizeof user.Password)) {
            context->ClearLoginUser();
            return -7;
        }
        const Kalvo_UserInfo current = context->GetLoginUser();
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
        // No cloud client is part of this build: the service counts as unreachable.
        context->ClearLoginUser();
        return -5;
    case kLoginUnsupported:
        return -25;
    default:
        return 0;
    }
}

KALVO_API int32_t Kalvo_Client_GetLoginedUser(Kalvo_UserInfo* out)
{
    if (!out)
        return -1;
    *out = CClientContext::GetInstance()->GetLoginUser();
    return 1;
}

KALVO_API int32_t Kalvo_Client_GetFirstUser(Kalvo_UserInfo* out)
{
    return out && CUserInfoManager::GetInstance()->GetFirstUser(out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_GetNextUser(Kalvo_UserInfo* out)
{
    return out && CUserInfoManager::GetInstance()->GetNextUser(out) ? 1 : 0;
}

KALVO_API int32_t Kalvo_Client_AddUser(const char* name, const char* password, int32_t rights)
{
    if (!name || !password)
        return -1;
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    Kalvo_UserInfo existing{};
    if (users->FindUserByName(name, &existing))
        return -38;
    Kalvo_UserInfo user{};
    if (!CopyTextField(user.Name, sizeof user.Name, name) ||
        !CopyTextField(user.Password, sizeof user.Password, password))
        return -1;
    user.Type = 1;
    user.Right = rights;
    return users->AddUser(&user);
}

KALVO_API int32_t Kalvo_Client_EditUser(const char* currentName, const char* newName, const char* newPassword,
                                        int32_t rights)
{
    if (!currentName || !newName || !newPassword)
        return -1;
    CUserInfoManager* users = CUserInfoManager::GetInstance();
    Kalvo_UserInfo current{};
    if (!users->FindUserByName(currentName, &current))
        return -8;
    Kalvo_UserInfo user{};
    if (!CopyTextField(user.Name, sizeof user.Name, newName) ||
        !CopyTextField(user.Password, sizeof user.Password, newPassword))
        return -1;
    user.Type = current.Type;
    user.Right = rights;
    return users->EditUser(current.ID, &user);
}

KALVO_API int32_t Kalvo_Client_RemoveUser(const char* name)
{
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
    Kalvo_UserInfo user{};
    return name && CUserInfoManager::GetInstance()->FindUserByName(name, &user);
}

KALVO_API bool Kalvo_Client_GetUserPower(int32_t right)
{
    const uint32_t mask = uint32_t(CClientContext::GetInstance()->GetLoginUser().Right);
    return (mask >> (uint32_t(right) % 32u)) & 1u;
}

KALVO_API int32_t Kalvo_Client_AddDeviceToUser(int32_t, int32_t)
{
    return -25;
}

KALVO_API int32_t Kalvo_Client_RemoveDeviceFromUser(int32_t, int32_t)
{
    return -25;
}

}  // extern "C"
