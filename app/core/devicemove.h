#pragma once

// A device that took a new address or TCP port of its own on the operator's save is
// followed there: the stored device takes the new place and is logged in at it.
#include <QString>

#include <cstdint>

namespace devicemove {

// The stored device `id` at `address`:`port`, with the device's MAC text when one is
// given; 1 when the stored device was changed, 0 when it already stood there, below 0
// the library's refusal. A device that was named after its old address takes the new one
// as its name.
int32_t Follow(int32_t id, const QString& address, int port, const QString& mac = QString());

// Every stored device at `from`:`port` follows to `address`:`port`, as a device moved by
// another one (a recorder readdressing its camera); how many did.
int FollowStoredAt(const QString& from, int port, const QString& address, const QString& mac = QString());

// The toast's words for where a moved device is now.
QString PlaceText(const QString& address, int port);

}  // namespace devicemove
