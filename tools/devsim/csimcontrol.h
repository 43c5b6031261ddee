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
// SAVEDELAY <device> <ms> answers the device's configuration saves that many ms late
// (taken on arrival; its other requests and other devices are served meanwhile; 0 off).
// REBOOTNEEDED <device> on|off answers a save of its common network record "saved, takes
// effect after a restart", and the device takes the new address at its next restart.
// A restart ends both, as it ends FAULT.
// UNREACHABLE <device> on|off drops the device's links, and its address answers no
// handshake until off: a connect to it waits its whole time (a restart keeps it).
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
