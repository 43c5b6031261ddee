#pragma once

// A device that took a new address or TCP port of its own on the operator's save is
// followed there: the stored device takes the new place and is logged in at it.
#include <QList>
#include <QString>

#include <cstdint>

namespace devicemove {

struct Place {
    QString address;
    int port = 0;
};

// The stored device `id` moves from `from` to `to`: its stored address follows when it
// was `from`'s, its port when it was `from`'s (a device reached another way, by a name
// or a forwarded port, keeps that way), and it takes the device's MAC text when one is
// given. A device named after its old address takes the new one as its name, and its
// panes open again once it is logged in at its new place. 1 when
// the stored device was changed, 0 when nothing was to change, below 0 the library's
// refusal.
int32_t Follow(int32_t id, const Place& from, const Place& to, const QString& mac = QString());

// Every stored device at `from` follows to `to`, as a device moved by another one (a
// recorder readdressing its camera); the ids of those that did.
QList<int32_t> FollowStoredAt(const Place& from, const Place& to, const QString& mac = QString());

// The toast's words for where a moved device is now.
QString PlaceText(const Place& place);

}  // namespace devicemove
