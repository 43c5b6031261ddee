#pragma once

// LAN search probes over UDP. They go to a configured list of addresses (a deployment
// sets its broadcast address there), loopback by default; every answer to the probe
// that arrives within the wait time is handed on.

#include "cwiremessage.h"

#include <functional>
#include <string>
#include <vector>

class CWireProbe
{
public:
    struct STarget {
        std::string address;
        int port = 0;
    };

    static constexpr int kDefaultPort = 34569;

    // config.ini "<group>/SearchTargets" of the application folder: "address[:port],...".
    static std::vector<STarget> ConfiguredTargets(const char* group);

    // Sends a probe of type with payload to the targets and calls onAnswer with the
    // payload of every answer until waitMs have passed. False when no probe went out.
    static bool Probe(const std::vector<STarget>& targets, uint16_t type, const QByteArray& payload, int waitMs,
                      const std::function<void(const CWireMessage&)>& onAnswer);
};
