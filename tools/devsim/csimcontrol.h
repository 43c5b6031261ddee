#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class CSimDevice;
class QTcpServer;
class QTcpSocket;

// The control channel: one text command per line, answered by data lines and then
// "OK" or "ERR <reason>". Devices are named by their fleet group name or index.
// PTZ <device> <channel> and TALK <device> read what the device's PTZ head and talk
// hold; REFUSE and MALFORM with a last word ptz or talk cover only those answers,
// MALFORM with config only those of the configuration store (gets, saves, logs, upgrades).
class CSimControl : public QObject
{
    Q_OBJECT
public:
    CSimControl(const QList<CSimDevice*>& devices, QObject* parent = nullptr);

    QString Listen(const QString& address, int port);
    quint16 Port() const;

    // One command line: the answer lines, the last one "OK" or "ERR ...".
    QStringList Execute(const QString& line);

private:
    void OnNewConnection();
    void OnReadyRead(QTcpSocket* socket);
    CSimDevice* FindDevice(const QString& ref) const;

    QList<CSimDevice*> m_devices;
    QTcpServer* m_server;
};
