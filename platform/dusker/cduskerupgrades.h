#pragma once

#include "dusker.h"

#include <QByteArray>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CDuskerSession;

// The running firmware upgrades: one per login at a time, each with the thread that
// sends its file, the state the device last reported and the caller's callback.
class CDuskerUpgrades
{
public:
    static CDuskerUpgrades& Instance();

    // The upgrade handle, or 0 with the last error set.
    Dusker_Handle Start(Dusker_Handle login, const char* path, int32_t type, bool cloud,
                        Dusker_UpgradeCallBack callback, void* user);
    // DUSKER_UPGRADE_FAILED with the last error set for an unknown handle.
    int32_t State(Dusker_Handle handle);
    bool Close(Dusker_Handle handle);
    void CloseAll();
    // A report of the device, on the login's reader thread.
    void OnReport(Dusker_Handle login, const QByteArray& payload);

private:
    struct SUpgrade {
        Dusker_Handle handle = 0;
        Dusker_Handle login = 0;
        Dusker_UpgradeCallBack callback = nullptr;
        void* user = nullptr;
        std::atomic<int32_t> state{DUSKER_UPGRADE_RUNNING};
        std::atomic<bool> stop{false};
        std::thread sender;
    };

    static void Send(std::shared_ptr<CDuskerSession> session, std::string path, SUpgrade* upgrade);
    static void Finish(const std::shared_ptr<SUpgrade>& upgrade);

    std::mutex m_lock;
    std::map<Dusker_Handle, std::shared_ptr<SUpgrade>> m_upgrades;
};
