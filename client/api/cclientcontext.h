#pragma once

#include <QMutex>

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

    // Extra callbacks that a caller may register; nothing delivers through them.
    void SetExtraCallback(int slot, Kalvo_ClientCallback callback, void* user);

private:
    CClientContext();
    ~CClientContext();

    std::atomic<int32_t> m_accountType{0};

    QMutex m_extraLock;
    Kalvo_ClientCallback m_extraCallback[2] = {nullptr, nullptr};
    void* m_extraUser = nullptr;
};
