#include "devicemove.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>
#include <iterator>

#include "cgloballogic.h"
#include "kalvo_client.h"
#include "recordtext.h"

namespace devicemove {

int32_t Follow(int32_t id, const QString& address, int port, const QString& mac)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    Kalvo_DeviceInfo info;
    const int32_t read = logic->getDeviceInfo(id, &info);
    if (read < 1)
        return read < 0 ? read : KALVO_ERR_NO_DEVICE;
    const QString oldAddress = recordtext::Text(info.Address);
    const bool macChanged = !mac.isEmpty() && recordtext::Text(info.MAC) != mac;
    if (oldAddress == address && info.Port == port && !macChanged)
        return 0;
    if (recordtext::Text(info.Name) == oldAddress)
        recordtext::Set(info.Name, address);
    recordtext::Set(info.Address, address);
    info.Port = port;
    if (!mac.isEmpty())
        recordtext::Set(info.MAC, mac);
    const int32_t result = logic->editDevice(id, &info);
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    return result;
}

int FollowStoredAt(const QString& from, int port, const QString& address, const QString& mac)
{
    if (from.isEmpty() || from == address)
        return 0;
    CGlobalLogic* logic = CGlobalLogic::instance();
    QList<int32_t> there;
    Kalvo_DeviceInfo info;
    for (int more = logic->getFirstDevice(&info); more == 1; more = logic->getNextDevice(&info))
        if (recordtext::Text(info.Address) == from && info.Port == port)
            there << info.ID;
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    int followed = 0;
    for (int32_t id : there)
        followed += Follow(id, address, port, mac) >= 1 ? 1 : 0;
    return followed;
}

QString PlaceText(const QString& address, int port)
{
    return QCoreApplication::translate("devicemove", "The device is now at %1:%2").arg(address).arg(port);
}

}  // namespace devicemove
