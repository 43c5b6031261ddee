#pragma once

#include <QMutex>
#include <QString>

#include <atomic>

#include "kalvo_client.h"

// The library's central state for the logged-in account. Created at library start;
// it owns the error log writer for the run.
class CClientContext
{
public:
    static CClientContext* GetInstance();
    static void DestroyInstance();

    void SetAccountType(int32_t type) { m_accountType.store(type); }
    int32_t GetAccountType() const { return m_accountType.load(); }

    // Stores the logged-in user, sets the cloud-account flag to its account type and
    // the data folder: data/users/<name> or data/cloudusers/<name> of the application
    // folder (empty for another account type).
    void SetLoginUser(const Kalvo_UserInfo& user);
    Kalvo_UserInfo GetLoginUser() const;
    QString DataFolder() const;
    // The data folder, or the application folder while no account has logged in.
    QString DataFolderOrAppFolder() const;
    // Whether the logged-in account is a cloud account; the stores consult it.
    static bool IsCloudAccount();

    // Extra callbacks that a caller may register; nothing delivers through them.
    void SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user);

private:
    CClientContext();
    ~CClientContext();

    std::atomic<int32_t> m_accountType{0};

    mutable QMutex m_userLock;
    Kalvo_UserInfo m_loginUser{};
    QString m_dataFolder;

    QMutex m_extraLock;
    Kalvo_ClientCallback m_extraCallback[2] = {nullptr, nullptr};
    void* m_extraUser = nullptr;
};
