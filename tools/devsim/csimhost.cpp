/*
 * Starts and stops the simulator's services and owns them in two independent groups. Start brings
 * up the devices, then the LAN search and the control channel that work on the device list;
 * StartCloud brings up the account service and then the update service. Either call first stops
 * its own group and, when a step fails, stops it again, so a group is up whole or not at all. The
 * port getters give 0 for a service that is not there.
 */
#include "csimhost.h"

#include "callevent.h"
#include "csimcloudconfig.h"
#include "csimcloudservice.h"
#include "csimcontrol.h"
#include "csimdevice.h"
#include "csimsearchservice.h"
#include "csimupdateservice.h"
#include "ctestpattern.h"

CSimHost::CSimHost(QObject* parent) : QObject(parent)
{
}

CSimHost::~CSimHost()
{
    StopAll();
    StopCloud();
}

void CSimHost::customEvent(QEvent* event)
{
    // Events that are not calls to be run here keep their default handling.
    if (!CCallEvent::Run(event))
        QObject::customEvent(event);
}

void CSimHost::StopCloud()
{
    delete m_cloud;
    m_cloud = nullptr;
    delete m_update;
    m_update = nullptr;
}

QString CSimHost::StartCloud(const CSimCloudConfig& config)
{
    StopCloud();
    m_cloud = new CSimCloudService(config.accounts, this);
    QString error = m_cloud->Listen(config.address, config.cloudPort);
    if (error.isEmpty()) {
        m_update = new CSimUpdateService(config.updateResult, config.updateVersion, config.updater,
                                         config.description, this);
        error = m_update->Listen(config.address, config.updatePort);
    }
    if (!error.isEmpty())
        StopCloud();
    return error;
}

quint16 CSimHost::CloudPort() const
{
    return m_cloud ? m_cloud->Port() : 0;
}

quint16 CSimHost::UpdatePort() const
{
    return m_update ? m_update->Port() : 0;
}

void CSimHost::StopAll()
{
    // Control and search were given the device list, so they go before the devices. Deleting a
    // child takes it off this object's child list, so nothing is deleted twice later.
    delete m_control;
    m_control = nullptr;
    delete m_search;
    m_search = nullptr;
    qDeleteAll(m_devices);
    m_devices.clear();
}

QString CSimHost::Start(const CSimFleet& fleet, int controlPort)
{
    StopAll();
    for (const SSimDeviceConfig& config : fleet.devices) {
        auto* device = new CSimDevice(config, this);
        m_devices.append(device);
        const QString error = device->Listen();
        if (!error.isEmpty()) {
            // This deletes the devices started so far, the failed one included; the error text is
            // a copy and outlives them.
            StopAll();
            return error;
        }
        // Encoded now, so that the first stream request answers at once.
        CTestPattern::Get(config.mainWidth, config.mainHeight, config.fps);
        CTestPattern::Get(config.subWidth, config.subHeight, config.fps);
    }
    m_search = new CSimSearchService(m_devices, this);
    QString error = m_search->Bind(fleet.searchAddress, fleet.searchPort);
    if (error.isEmpty()) {
        m_control = new CSimControl(m_devices, this);
        // The control channel shares the search's address and differs only in its port.
        error = m_control->Listen(fleet.searchAddress, controlPort);
    }
    if (!error.isEmpty())
        StopAll();
    return error;
}

quint16 CSimHost::SearchPort() const
{
    return m_search ? m_search->Port() : 0;
}

quint16 CSimHost::ControlPort() const
{
    return m_control ? m_control->Port() : 0;
}

QStringList CSimHost::Control(const QString& line)
{
    return m_control ? m_control->Execute(line) : QStringList{"ERR not running"};
}
