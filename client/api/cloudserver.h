#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// The cloud client talks to whichever server its last Init named, and the update check
// names a server of its own from another thread. Each cloud use names its server again
// under one lock, so an account's device changes never reach the update service.
namespace cloudserver {

// Names the server and runs `call` while no other cloud call runs; an Init the cloud
// client refuses is answered with its code and `call` does not run.
int32_t Call(const QByteArray& host, int port, int timeoutMs, const std::function<int32_t()>& call);

// The logged-in cloud account's server, as its login named it.
void SetAccountServer(const QByteArray& host, int port, int timeoutMs);
int32_t CallAccountServer(const std::function<int32_t()>& call);

}  // namespace cloudserver
