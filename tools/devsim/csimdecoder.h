#pragma once

#include "csimfleet.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class CSimDevice;
class QTcpSocket;

// A simulated decoder (device type 3): its digital channels are its outputs. Whenever
// its digital-channel record is written, every output whose entry names one remote
// source logs in to that device of the fleet with the entry's address, port, user and
// password and pulls the entry's channel; the control port reports what each output
// shows. Lives on the simulator's thread, a child of its device.
class CSimDecoder : public QObject
{
    Q_OBJECT
public:
    // The decoder of a device, made on first use; null for a device that is no decoder.
    static CSimDecoder* Of(CSimDevice* device);
    // The record a decoder starts with: every output enabled, single source, none chosen,
// no sources listed; every other byte as the shared default has it.
    static QByteArray FreshRecord(QByteArray record, const SSimDeviceConfig& config);
    // DECODER <device>: one "OUTPUT" line per output, then OK.
    static bool Control(CSimDevice* device, const QString& command, QStringList& out);

    // The record as the device now stores it.
    void Apply(const QByteArray& record);
    QStringList Report() const;
    // The channel-state record (type 68) with each output's connection state word, as a
    // decoder tells it: Connected while it plays, NoLogin while it connects and logs in,
    // LoginFailed when the source refused the login (a wrong password, or a device that
    // does not speak the decoder's protocol), NoConnect when the source or its channel
    // cannot be reached, NoConfig when the output is bound to nothing.
    QByteArray StateRecord(QByteArray record) const;

private:
    struct SOutput {
        QString address;
        int port = 0;
        QByteArray user, password;
        int channel = -1;
        int stream = 0;
        QString source;   // the fleet name of the device it pulls from
        QString state = QStringLiteral("none");
        qint64 frames = 0;
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
    };

    explicit CSimDecoder(CSimDevice* device);
    void Start(int output);
    void Stop(SOutput& o);
    void OnReadyRead(int output);

    CSimDevice* m_device;
    QList<SOutput> m_outputs;
};
