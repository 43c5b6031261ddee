/*
 * Names the server and runs the call under one lock, so no other cloud call can switch servers in
 * between.
 */
#include "cloudserver.h"

#include <QMutex>
#include <QMutexLocker>

#include "ordelcloud.h"

namespace cloudserver {
namespace {

constexpr int32_t kNoConnection = -2;  // the cloud client's own code

struct SServer {
    QByteArray host;
    int port = 0;
    int timeoutMs = 0;
};

QMutex g_lock;
SServer g_account;

// Needs g_lock held. That lock is not recursive, so `call` must not use this namespace's functions
// again.
int32_t CallLocked(const SServer& server, const std::function<int32_t()>& call)
{
    const int32_t named = OrdelCloudClient_Init(server.host.constData(), server.port, server.timeoutMs);
    return named < 1 ? named : call();
}

}  // namespace

int32_t Call(const QByteArray& host, int port, int timeoutMs, const std::function<int32_t()>& call)
{
    QMutexLocker lock(&g_lock);
    return CallLocked(SServer{host, port, timeoutMs}, call);
}

void SetAccountServer(const QByteArray& host, int port, int timeoutMs)
{
    QMutexLocker lock(&g_lock);
    g_account = SServer{host, port, timeoutMs};
}

int32_t CallAccountServer(const std::function<int32_t()>& call)
{
    QMutexLocker lock(&g_lock);
    // No account server has been named, so neither Init nor the call runs.
    if (g_account.host.isEmpty())
        return kNoConnection;
    return CallLocked(g_account, call);
}

}  // namespace cloudserver
