/*
 * Reads the cloud simulator's settings from an INI file into public members. Plain settings come
 * first, then one account per matching group, and the first malformed device line ends the load
 * with an error text, leaving what was read before it in place.
 */
#include "csimcloudconfig.h"

#include <QFileInfo>
#include <QSettings>

QString CSimCloudConfig::Load(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return QStringLiteral("%1: no such file").arg(fileName);
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return QStringLiteral("%1: cannot be read").arg(fileName);
    // The member's present value is the fallback here and for the ports and result, while a
    // missing version, updater or description becomes empty.
    address = ini.value(QStringLiteral("Cloud/address"), address).toString();
    cloudPort = ini.value(QStringLiteral("Cloud/port"), cloudPort).toInt();
    updatePort = ini.value(QStringLiteral("Cloud/updatePort"), updatePort).toInt();
    updateResult = ini.value(QStringLiteral("Update/result"), updateResult).toInt();
    updateVersion = ini.value(QStringLiteral("Update/version")).toString().toUtf8();
    updater = ini.value(QStringLiteral("Update/updater")).toString().toUtf8();
    description = ini.value(QStringLiteral("Update/description")).toString().toUtf8();
    for (const QString& group : ini.childGroups()) {
        if (!group.startsWith(QLatin1String("Account."), Qt::CaseInsensitive))
            continue;
        ini.beginGroup(group);
        SSimCloudAccount account;
        account.password = ini.value(QStringLiteral("password")).toString().toUtf8();
        // Numbering starts at 1 and stops at the first gap: with device1 and device3, just device1
        // is read.
        for (int i = 1; ini.contains(QStringLiteral("device%1").arg(i)); ++i) {
            const QStringList parts = ini.value(QStringLiteral("device%1").arg(i)).toString().split(QLatin1Char('|'));
            if (parts.size() != 4) {
                ini.endGroup();
                return QStringLiteral("%1: [%2] device%3 needs serial|name|user|password").arg(fileName, group).arg(i);
            }
            account.devices.append({parts[0].toUtf8(), parts[1].toUtf8(), parts[2].toUtf8(), parts[3].toUtf8(), {}, {}});
        }
        ini.endGroup();
        // The prefix "Account." is 8 characters long, so [Account.bob] is stored under "bob".
        accounts.insert(group.mid(8).toUtf8(), account);
    }
    return QString();
}
