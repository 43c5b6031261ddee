#pragma once

#include "csimfleet.h"
#include "hostcall.h"

#include <QString>
#include <QStringList>
#include <QThread>

// A running device simulator on a thread of its own, so that a test (or the program's
// main thread) can block in device calls while the simulator answers.
class CDevSim
{
public:
    CDevSim();
    ~CDevSim();
    CDevSim(const CDevSim&) = delete;
    CDevSim& operator=(const CDevSim&) = delete;

    // Empty on success. controlPort -1 takes the fleet's, 0 any free port.
    QString Start(const CSimFleet& fleet, int controlPort = -1);
    QString StartFile(const QString& fleetFile, int controlPort = -1);
    void Stop();
    bool Running() const { return m_host != nullptr; }

    int DeviceCount() const;
    QString DeviceAddress(int index) const;
    quint16 DevicePort(int index) const;
    quint16 SearchPort() const;
    quint16 ControlPort() const;
    // Runs one control command on the simulator's thread.
    QStringList Control(const QString& line);
    // Runs f on the simulator's thread and waits for it; never from that thread.
    template <typename F>
    void OnHostThread(F&& f) const
    {
        if (m_host)
            RunOnThread(m_host, std::forward<F>(f));
    }
    CSimHost* Host() const { return m_host; }

private:
    QThread m_thread;
    CSimHost* m_host = nullptr;
};
