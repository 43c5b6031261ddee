#pragma once

#include <QList>
#include <QObject>

class CSimDevice;
class QUdpSocket;

// The fleet's LAN search and address-change service on one UDP port.
class CSimSearchService : public QObject
{
    Q_OBJECT
public:
    CSimSearchService(const QList<CSimDevice*>& devices, QObject* parent = nullptr);

    // Empty on success, else why it cannot bind.
    QString Bind(const QString& address, int port);
    quint16 Port() const;

private:
    void OnReadyRead();

    QList<CSimDevice*> m_devices;
    QUdpSocket* m_socket;
};
