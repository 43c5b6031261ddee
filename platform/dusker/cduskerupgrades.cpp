/*
 * Starts a firmware upgrade on a login's session, streams a local file from its own thread and
 * passes the device's reports to the caller's callback. Start lists the upgrade, asks the device
 * and then launches Send; OnReport finds the record by login, while State and Close find it by
 * handle. The lock guards the map but is not held during the start request, the callback or the
 * join, so other calls can go on meanwhile. Records are shared, so one taken off the map lives
 * until its last user lets go.
 */
#include "cduskerupgrades.h"

#include "cwirebinary.h"
#include "duskercall.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace duskercall;

namespace {
constexpr int kChunk = 64 * 1024;
constexpr int kStartWaitMs = 5000;
}

CDuskerUpgrades& CDuskerUpgrades::Instance()
{
    static CDuskerUpgrades upgrades;
    return upgrades;
}

Dusker_Handle CDuskerUpgrades::Start(Dusker_Handle login, const char* path, int32_t type, bool cloud,
                                     Dusker_UpgradeCallBack callback, void* user)
{
    if (path == nullptr || path[0] == '\0')
        return Fail(DUSKER_ERR_PARAM, 0);
    std::shared_ptr<CDuskerSession> session = OnlineSession(login);
    if (!session)
        return 0;
    WireBinary::SUpgradeStart start;
    start.kind = cloud ? 1 : 0;
    start.type = type;
    start.name = QByteArray(path);
    // A cloud upgrade sends the path as given, with a total of 0; a local file is checked and then
    // announced by its bare name.
    if (!cloud) {
        struct stat info {};
        if (stat(path, &info) != 0 || !S_ISREG(info.st_mode) || access(path, R_OK) != 0)
            return Fail(DUSKER_ERR_OPEN_FILE, 0);
        // Reports carry their sizes as int32_t, so a file above INT32_MAX could not be expressed
        // in them.
        if (info.st_size <= 0 || info.st_size > INT32_MAX)
            return Fail(DUSKER_ERR_PARAM, 0);
        start.total = static_cast<uint32_t>(info.st_size);
        const std::string text(path);
        // For "/tmp/fw.bin" the last slash is at 4, so the name starts at 5: "fw.bin". Without a
        // slash npos + 1 wraps to 0 and the whole text is kept.
        start.name = QByteArray::fromStdString(text.substr(text.find_last_of('/') + 1));
    }

    auto upgrade = std::make_shared<SUpgrade>();
    upgrade->handle = Lib().NextHandle();
    upgrade->login = login;
    upgrade->callback = callback;
    upgrade->user = user;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Checked under the same lock as the insert below, so two starts racing for one login
        // cannot both get in.
        for (const auto& entry : m_upgrades) {
            if (entry.second->login == login)
                return Fail(DUSKER_ERR_BUSY, 0);
        }
        // Listed before the start goes out, so that no early report is lost.
        m_upgrades[upgrade->handle] = upgrade;
    }
    const int32_t status =
        session->RequestBinary(CWireMessage::UpgradeStart, WireBinary::PutUpgradeStart(start), nullptr, kStartWaitMs);
    if (status < 0) {
        std::lock_guard<std::mutex> guard(m_lock);
        // Frees the login for another try; this does nothing if a Close has already removed the
        // entry.
        m_upgrades.erase(upgrade->handle);
        return Fail(status, 0);
    }
    {
        // Under the lock and only while listed: a close that came first starts nothing.
        std::lock_guard<std::mutex> guard(m_lock);
        // Close takes the entry out under this lock, so it finds either a thread it can join or
        // one that will not be started.
        if (!cloud && m_upgrades.count(upgrade->handle) != 0)
            upgrade->sender = std::thread(&CDuskerUpgrades::Send, session, std::string(path), upgrade.get());
    }
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return upgrade->handle;
}

// Runs on the sender thread. The session is kept alive by the copy held here, the upgrade by
// Finish, which joins this thread before its reference goes.
void CDuskerUpgrades::Send(std::shared_ptr<CDuskerSession> session, std::string path, SUpgrade* upgrade)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    QByteArray chunk(kChunk, '\0');
    while (!upgrade->stop) {
        const size_t n = fread(chunk.data(), 1, static_cast<size_t>(kChunk), file);
        // A count of 0 means the end of the file or a read error. The last chunk is cut to what
        // was read: 70000 bytes go out as 65536 and 4464.
        if (n == 0 || !session->Post(CWireMessage::UpgradeData, chunk.left(static_cast<qsizetype>(n))))
            break;
    }
    fclose(file);
}

int32_t CDuskerUpgrades::State(Dusker_Handle handle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_upgrades.find(handle);
    if (it == m_upgrades.end())
        return Fail(DUSKER_ERR_BAD_HANDLE, static_cast<int32_t>(DUSKER_UPGRADE_FAILED));
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return it->second->state;
}

// The flag is looked at once per chunk, so the join waits for the chunk in hand. A cloud upgrade
// has no thread, hence the joinable test.
void CDuskerUpgrades::Finish(const std::shared_ptr<SUpgrade>& upgrade)
{
    upgrade->stop = true;
    if (upgrade->sender.joinable())
        upgrade->sender.join();
}

bool CDuskerUpgrades::Close(Dusker_Handle handle)
{
    std::shared_ptr<SUpgrade> upgrade;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_upgrades.find(handle);
        if (it == m_upgrades.end())
            return Fail(DUSKER_ERR_BAD_HANDLE, false);
        upgrade = it->second;
        // Whoever erases the entry is the one to join its thread; a second Close of the handle
        // gets DUSKER_ERR_BAD_HANDLE.
        m_upgrades.erase(it);
    }
    Finish(upgrade);
    return Succeed();
}

void CDuskerUpgrades::CloseAll()
{
    std::map<Dusker_Handle, std::shared_ptr<SUpgrade>> upgrades;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        upgrades.swap(m_upgrades);
    }
    for (auto& entry : upgrades)
        Finish(entry.second);
}

void CDuskerUpgrades::OnReport(Dusker_Handle login, const QByteArray& payload)
{
    WireBinary::SUpgradeReport report;
    if (!WireBinary::TakeUpgradeReport(payload, report))
        return;
    std::shared_ptr<SUpgrade> upgrade;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const auto& entry : m_upgrades) {
            if (entry.second->login == login)
                upgrade = entry.second;
        }
    }
    if (!upgrade)
        return;
    // Stored before the callback runs, so that State called from inside it gives the new value.
    upgrade->state = report.state;
    // Outside the lock: the callback asks for the state and may close the handle.
    if (upgrade->callback != nullptr)
        upgrade->callback(login, upgrade->handle, report.total, report.sent, upgrade->user);
}

extern "C" {

Dusker_Handle Dusker_Upgrade(Dusker_Handle loginId, const char* filePath, int32_t type,
                             Dusker_UpgradeCallBack onProgress, void* user)
{
    return CDuskerUpgrades::Instance().Start(loginId, filePath, type, false, onProgress, user);
}

Dusker_Handle Dusker_Upgrade_Cloud(Dusker_Handle loginId, const char* filePath, int32_t type,
                                   Dusker_UpgradeCallBack onProgress, void* user)
{
    return CDuskerUpgrades::Instance().Start(loginId, filePath, type, true, onProgress, user);
}

int32_t Dusker_GetUpgradeState(Dusker_Handle upgradeHandle)
{
    return CDuskerUpgrades::Instance().State(upgradeHandle);
}

bool Dusker_CloseUpgradeHandle(Dusker_Handle upgradeHandle)
{
    return CDuskerUpgrades::Instance().Close(upgradeHandle);
}

}  // extern "C"
