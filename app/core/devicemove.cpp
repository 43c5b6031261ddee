/*
 * Rewrites the stored records of devices that have moved, through the CGlobalLogic instance.
 * FollowStoredAt collects the ids of the records at the old place and runs Follow on each; Follow
 * reads the record afresh, changes what matched the old place and submits it with editDevice.
 */
#include "devicemove.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <iterator>

#include "cgloballogic.h"
#include "kalvo_client.h"
#include "recordtext.h"

namespace devicemove {

int32_t Follow(int32_t id, const Place& from, const Place& to, const QString& mac)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    Kalvo_DeviceInfo info;
    const int32_t read = logic->getDeviceInfo(id, &info);
    // A read of 0 becomes an error code, because 0 from this function means that nothing had to
    // change.
    if (read < 1)
        return read < 0 ? read : KALVO_ERR_NO_DEVICE;
    const QString stored = recordtext::Text(info.Address);
    // Address and port are judged separately: a record with the old address but a forwarded port
    // 9000 takes the new address and keeps 9000.
    const bool address = stored == from.address && from.address != to.address;
    const bool port = info.Port == from.port && from.port != to.port;
    const bool macChanged = !mac.isEmpty() && recordtext::Text(info.MAC) != mac;
    int32_t result = 0;
    if (address || port || macChanged) {
        if (address) {
            if (recordtext::Text(info.Name) == stored)
                recordtext::Set(info.Name, to.address);
            recordtext::Set(info.Address, to.address);
        }
        if (port)
            info.Port = to.port;
        if (!mac.isEmpty())
            recordtext::Set(info.MAC, mac);
        // The edit stops the device's panes; a new place logs in anew and they play on once
        // it is in there. An edit that keeps the login (or is refused) reopens them now.
        logic->awaitDevice(id);
        result = logic->editDevice(id, &info);
        if (!(address || port) || result < 1)
            logic->reconnectPreview(id);
    }
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    return result;
}

QList<int32_t> FollowStoredAt(const Place& from, const Place& to, const QString& mac)
{
    if (from.address.isEmpty() || (from.address == to.address && from.port == to.port))
        return {};
    CGlobalLogic* logic = CGlobalLogic::instance();
    // Ids are gathered first, so the getFirstDevice/getNextDevice walk is over before Follow edits
    // any record.
    QList<int32_t> there;
    Kalvo_DeviceInfo info;
    for (int more = logic->getFirstDevice(&info); more == 1; more = logic->getNextDevice(&info))
        if (recordtext::Text(info.Address) == from.address && info.Port == from.port)
            there << info.ID;
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    QList<int32_t> followed;
    // A refused or unchanged device is left out of the result, and the remaining ids are still
    // tried.
    for (int32_t id : there)
        if (Follow(id, from, to, mac) >= 1)
            followed << id;
    return followed;
}

QString PlaceText(const Place& place)
{
    return QCoreApplication::translate("devicemove", "The device is now at %1:%2").arg(place.address).arg(place.port);
}

}  // namespace devicemove
