#pragma once

#include "csimfleet.h"

#include <QList>
#include <QObject>

class CSimControl;
class CSimDevice;
class CSimSearchService;

// Everything a running simulator serves, one listener per service; lives on one
// thread. The cloud and update services will join as further listeners.
class CSimHost : public QObject
{
    Q_OBJECT
public:
    explicit CSimHost(QObject* parent = nullptr);
    ~CSimHost() override;

    // Empty on success, else why it cannot start (nothing is left listening then).
    QString Start(const CSimFleet& fleet, int controlPort);

    QList<CSimDevice*> Devices() const { return m_devices; }
    quint16 SearchPort() const;
    quint16 ControlPort() const;
    QStringList Control(const QString& line);

private:
    void StopAll();

    QList<CSimDevice*> m_devices;
    CSimSearchService* m_search = nullptr;
    CSimControl* m_control = nullptr;
};
