#pragma once

#include "csimfleet.h"
#include "csimrecordings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class CSimConnection;
class QTcpServer;

// One simulated recorder or camera: its listener, its clients and the state that
// tests steer through the control channel. Lives on the simulator's thread.
class CSimDevice : public QObject
{
    Q_OBJECT
public:
    // How the device breaks its answers and frames on purpose.
    enum class Malform {
        Off, BadMagic, Truncated, Oversized, Garbage, BadFields, Frames,
        // Recordings: a count beyond the records sent, names without room for their end,
        // a search page that does not move on, a download name that climbs out of its
        // folder, progress totals of 0 and below.
        OverCount, LongNames, StuckPage, DotDot, BadTotal
    };

    CSimDevice(const SSimDeviceConfig& config, QObject* parent = nullptr);
    ~CSimDevice() override;

    // Empty on success, else why the device cannot listen.
    QString Listen();
    const SSimDeviceConfig& Config() const { return m_config; }
    QString Address() const { return m_config.address; }
    quint16 Port() const { return m_port; }

    // A Dusker status: 0 or an error code; counts wrong passwords.
    int32_t CheckLogin(const QString& user, const QString& password);
    // Credentials only, without counting (address change).
    bool CredentialsMatch(const QString& user, const QString& password) const;
    int32_t ChangeAddress(const QString& address, int port);

    void Drop();
    void SetRefuse(bool on);
    bool Refusing() const { return m_refuse; }
    void SetSilent(bool on) { m_silent = on; }
    bool Silent() const { return m_silent; }
    void SetMalform(Malform mode) { m_malform = mode; }
    Malform MalformMode() const { return m_malform; }
    static bool ParseMalform(const QString& text, Malform& out);
    void SetStall(int channel, int type, bool on);
    bool Stalled(int channel, int type) const;
    void InjectAlarm(int channel, int event, int status);
    // A restart: every client dropped, state back to the fleet file's.
    void Restart();
    void ScheduleReboot();

    void SetClock(const QDateTime& deviceTime);
    QDateTime Now() const;

    CSimRecordings& Recordings() { return m_recordings; }
    const CSimRecordings& Recordings() const { return m_recordings; }

    void Record(const QString& line);
    QStringList Received() const { return m_received; }
    void ClearReceived() { m_received.clear(); }
    QString StateText() const;

private:
    struct SLock {
        int failures = 0;
        QDateTime lockedUntil;
    };

    void OnNewConnection();

    SSimDeviceConfig m_config;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
    QList<QPointer<CSimConnection>> m_connections;
    QHash<QString, SLock> m_locks;
    bool m_refuse = false;
    bool m_silent = false;
    Malform m_malform = Malform::Off;
    QSet<int> m_stalls;  // channel * 2 + type
    qint64 m_clockOffsetMs = 0;
    int m_reboots = 0;
    int m_logins = 0;
    QStringList m_received;
    CSimRecordings m_recordings;
};
