#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// One device of a cloud account, as the service lists it.
struct SSimCloudDevice {
    QByteArray serial;
    QByteArray name;
    QByteArray userName;
    QByteArray password;
    QByteArray address;  // as registered by an add, else empty
    QByteArray port;
};

struct SSimCloudAccount {
    QByteArray password;
    QList<SSimCloudDevice> devices;
};

// The cloud account and update services' settings, from a file of their own:
//   [Cloud]   address (loopback only), port (0: any free), update port (0: any free)
//   [Update]  result, version, updater, description: the offer the update service makes
//   [Account.<name>] password, device1=serial|name|login user|login password, device2=...
class CSimCloudConfig
{
public:
    // Empty on success, else what is wrong.
    QString Load(const QString& fileName);

    QString address = QStringLiteral("127.0.0.1");
    int cloudPort = 15010;
    int updatePort = 34590;
    int updateResult = 0;
    QByteArray updateVersion;
    QByteArray updater;
    QByteArray description;
    QMap<QByteArray, SSimCloudAccount> accounts;
};
