#pragma once

#include "csimcloudconfig.h"

#include <QObject>

class QTcpServer;
class QTcpSocket;

// The cloud account service: checks accounts and keeps their device lists, which the
// add, change and delete requests alter for as long as the simulator runs.
class CSimCloudService : public QObject
{
    Q_OBJECT
public:
    CSimCloudService(const QMap<QByteArray, SSimCloudAccount>& accounts, QObject* parent = nullptr);

    // Empty on success; loopback addresses only.
    QString Listen(const QString& address, int port);
    quint16 Port() const;
    QMap<QByteArray, SSimCloudAccount> Accounts() const { return m_accounts; }

private:
    void OnConnection();
    void OnReadable(QTcpSocket* socket);
    QByteArray Answer(int32_t operation, const QList<QByteArray>& fields);

    QMap<QByteArray, SSimCloudAccount> m_accounts;
    QTcpServer* m_server = nullptr;
};
