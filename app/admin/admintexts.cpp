#include "admintexts.h"

#include <cstring>

#include "cgloballogic.h"
#include "userdatafolder.h"

namespace admin {

int LocalBytes(const QString& text)
{
    return int(text.toLocal8Bit().size());
}

QString LimitText(const QString& what, const QString& limitIs)
{
    return QStringLiteral("%1 %2 %3").arg(what, limitIs).arg(kNameFieldBytes);
}

QChar ForbiddenNameChar(const QString& name)
{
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

void CopyLocal(char* field, int size, const QString& text)
{
    std::memset(field, 0, size_t(size));
    // Whole characters only: a cut inside a multi-byte one would store a broken name.
    QByteArray bytes;
    for (int i = 0; i < text.size();) {
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray next = text.mid(i, n).toLocal8Bit();
        if (bytes.size() + next.size() > size - 1)
            break;
        bytes += next;
        i += n;
    }
    std::memcpy(field, bytes.constData(), size_t(bytes.size()));
}

QString FromLocal(const char* field, int size)
{
    return QString::fromLocal8Bit(field, qstrnlen(field, uint(size)));
}

QList<Kalvo_DeviceGroupInfo> Groups()
{
    QList<Kalvo_DeviceGroupInfo> out;
    CGlobalLogic* facade = CGlobalLogic::instance();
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
    const QString folder = torvik::UserDataFolder(FromLocal(user.Name, sizeof user.Name), 0);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/config.ini");
}

int32_t EditDevice(int32_t id, Kalvo_DeviceInfo& record)
{
    CGlobalLogic* facade = CGlobalLogic::instance();
    const int32_t result = facade->editDevice(id, &record);
    if (result < 1)
        return result;
    Kalvo_DeviceInfo stored;
    if (facade->getDeviceInfo(id, &stored) > 0 && qstrncmp(stored.Name, record.Name, sizeof record.Name) != 0)
        return -12;
    return result;
}

}  // namespace admin
