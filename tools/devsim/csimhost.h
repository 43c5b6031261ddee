#pragma once

#include "csimfleet.h"

#include <QList>
#include <QObject>

class CSimCloudConfig;
class CSimCloudService;
class CSimControl;
class CSimDevice;
class CSimSearchService;
class CSimUpdateService;

// Everything a running simulator serves, one listener per service; lives on one
// thread.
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

    // The cloud account and update services, apart from the devices: either may run
    // without the other. Empty on success, else why (neither is left listening then).
    QString StartCloud(const CSimCloudConfig& config);
    quint16 CloudPort() const;
    quint16 UpdatePort() const;
    CSimCloudService* Cloud() const { return m_cloud; }
    CSimUpdateService* Update() const { return m_update; }

protected:
    void customEvent(QEvent* event) override;

private:
    void StopAll();
    void StopCloud();

    QList<CSimDevice*> m_devices;
    CSimSearchService* m_search = nullptr;
    CSimControl* m_control = nullptr;
    CSimCloudService* m_cloud = nullptr;
    CSimUpdateService* m_update = nullptr;
};
