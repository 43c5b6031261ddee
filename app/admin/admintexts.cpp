/*
 * Gives the administration pages their shared name checks and message texts, and reads groups,
 * accounts and devices anew from the CGlobalLogic facade at each call.
 */
#include "admintexts.h"

#include "cgloballogic.h"
#include "recordtext.h"
#include "userdatafolder.h"

namespace admin {

QString LimitText(const QString& what, const QString& limitIs)
{
    return QStringLiteral("%1 %2 %3").arg(what, limitIs).arg(kNameFieldBytes);
}

QChar ForbiddenNameChar(const QString& name)
{
    // Searched in this order, not in the order of the name: "a<b?" gives '?'.
    static const QString refused = QStringLiteral("?\\/*\"<>|'");
    for (const QChar c : refused)
        if (name.contains(c))
            return c;
    return QChar();
}

QString ForbiddenNameText(const QString& prefix)
{
    return prefix + QLatin1Char('"') + QStringLiteral("<>|'");
}

QList<Kalvo_DeviceGroupInfo> Groups()
{
    QList<Kalvo_DeviceGroupInfo> out;
    CGlobalLogic* facade = CGlobalLogic::instance();
    // count goes in as the room available and comes back as the number of groups, so the loop
    // stays within both.
    QList<Kalvo_DeviceGroupInfo> room(kMaxGroups);
    int32_t count = kMaxGroups;
    if (facade->getGroupList(room.data(), &count) < 1)
        return out;
    for (int i = 0; i < count && i < kMaxGroups; ++i)
        out << room[i];
    return out;
}

int GroupPopupWidth(int longestBytes)
{
    // 30 bytes are too many for 25 but fit 35, which gives 350; above 55 the answer is 650.
    for (int limit = 25; limit <= 55; limit += 10)
        if (longestBytes <= limit)
            return limit * 10;
    return 650;
}

bool CloudAccount()
{
    Kalvo_UserInfo user{};
    return CGlobalLogic::instance()->getLoginedUser(&user) > 0 && user.AccountType == 1;
}

QString LoggedInUserFile()
{
    Kalvo_UserInfo user{};
    if (CGlobalLogic::instance()->getLoginedUser(&user) != 1)
        return QString();
    const QString folder = torvik::UserDataFolder(recordtext::Text(user.Name), 0);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/config.ini");
}

int32_t EditDevice(int32_t id, Kalvo_DeviceInfo& record)
{
    CGlobalLogic* facade = CGlobalLogic::instance();
    const int32_t result = facade->editDevice(id, &record);
    if (result < 1)
        return result;
    // If the record cannot be read back, the edit's own result stands.
    Kalvo_DeviceInfo stored;
    if (facade->getDeviceInfo(id, &stored) > 0 && qstrncmp(stored.Name, record.Name, sizeof record.Name) != 0)
        return KALVO_ERR_DEVICE_NAME;
    return result;
}

}  // namespace admin
