#pragma once

#include "csimconfigdefaults.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

class CSimDevice;

// A recorder's digital channels and the remote devices behind them: the other devices
// of the fleet, as the recorder finds them on its network.
namespace SimConfigChannels {

// The digital-channel record: channel i shows peer i (round the fleet), channel 0
// also lists the next peer as a second source.
QByteArray DigitalChannel(const SimConfigDefaults::SDevice& device, const QList<CSimDevice*>& peers);

// An address change of a fleet device found by a search (the 220-byte request): the
// peer named by the request's MAC text, else its name, takes the new address when the
// request's user and password are its own. 0 or a device error.
int32_t Readdress(const QByteArray& request, const QList<CSimDevice*>& peers);

}  // namespace SimConfigChannels
