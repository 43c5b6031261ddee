/*
 * Runs a simulator host on a worker thread and carries each query over to it. StartFile loads a
 * fleet and passes it to Start, which creates the host, moves it to the thread and starts it
 * there. The accessors preset a local result and let OnHostThread overwrite it, so that preset is
 * the answer while no host exists.
 */
#include "cdevsim.h"

#include "csimdevice.h"
#include "csimhost.h"

CDevSim::CDevSim()
{
    m_thread.setObjectName("devsim");
}

CDevSim::~CDevSim()
{
    Stop();
}

QString CDevSim::StartFile(const QString& fleetFile, int controlPort)
{
    CSimFleet fleet;
    const QString error = fleet.Load(fleetFile);
    return error.isEmpty() ? Start(fleet, controlPort) : error;
}

QString CDevSim::Start(const CSimFleet& fleet, int controlPort)
{
    // Ends an earlier run first, so calling Start again is a restart.
    Stop();
    m_thread.start();
    m_host = new CSimHost;
    m_host->moveToThread(&m_thread);
    QString error;
    const int port = controlPort >= 0 ? controlPort : fleet.controlPort;
    // Capturing locals by reference works because the call returns after the lambda has run.
    OnHostThread([&] { error = m_host->Start(fleet, port); });
    if (!error.isEmpty())
        Stop();
    return error;
}

void CDevSim::Stop()
{
    if (m_host) {
        CSimHost* host = m_host;
        // The host is deleted on its own thread, so this must come before quit ends that thread's
        // event loop.
        OnHostThread([host] { delete host; });
        m_host = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

int CDevSim::DeviceCount() const
{
    int n = 0;
    OnHostThread([&] { n = static_cast<int>(m_host->Devices().size()); });
    return n;
}

QString CDevSim::DeviceAddress(int index) const
{
    QString address;
    OnHostThread([&] {
        if (index >= 0 && index < m_host->Devices().size())
            address = m_host->Devices()[index]->Address();
    });
    return address;
}

quint16 CDevSim::DevicePort(int index) const
{
    quint16 port = 0;
    OnHostThread([&] {
        if (index >= 0 && index < m_host->Devices().size())
            port = m_host->Devices()[index]->Port();
    });
    return port;
}

quint16 CDevSim::SearchPort() const
{
    quint16 port = 0;
    OnHostThread([&] { port = m_host->SearchPort(); });
    return port;
}

quint16 CDevSim::ControlPort() const
{
    quint16 port = 0;
    OnHostThread([&] { port = m_host->ControlPort(); });
    return port;
}

QStringList CDevSim::Control(const QString& line)
{
    QStringList answer{"ERR not running"};
    OnHostThread([&] { answer = m_host->Control(line); });
    return answer;
}
