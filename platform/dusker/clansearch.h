#pragma once

#include "dusker.h"

#include <functional>

// LAN search and address change over UDP. Probes go to the addresses of config.ini
// [Dusker] SearchTargets (CWireProbe::ConfiguredTargets), loopback by default.
class CLanSearch
{
public:
    // Calls onDevice once per distinct device until waitMs have passed; the number found.
    // ipv6Texts: model, deviceName and version carry the device's IPv6 prefix, address and
    // gateway instead (empty for a device without one), as the second search reports them.
    static int Search(int waitMs, const std::function<void(const Dusker_NetConfig&)>& onDevice,
                      bool ipv6Texts = false);
    // The device's status, or DUSKER_ERR_TIMEOUT when nobody answered.
    static int32_t Modify(const Dusker_NetModify& request, int waitMs);
};
