#pragma once

#include "csimfleet.h"
#include "csimhole.h"
#include "csimrecordings.h"
#include "csimtalk.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <map>

class CSimConfigStore;
class CSimConnection;
class CSimMakerLink;
class CSimPtz;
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
        OverCount, LongNames, StuckPage, DotDot, BadTotal,
        Voice  // talk: voice frames broken in turn
    };
    // What a refusal or malform mode covers: every answer, or only PTZ, talk or
    // configuration ones (the last for malform modes only).
    enum class Scope { All, Ptz, Talk, Config };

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
    // Accounts added or changed through the device's user records.
    void AddUser(const QString& user, const QString& password);
    // The login account follows the user table: a renamed user logs in with its new
    // name and password, a deleted one no longer logs in.
    void RenameUser(const QString& user, const QString& newName);
    void RemoveUser(const QString& user);
    bool ChangePassword(const QString& user, const QString& oldPassword, const QString& newPassword);
    // The other devices of the fleet, which this one finds on its network.
    QList<CSimDevice*> Peers() const;
    CSimConfigStore* ConfigStore() const { return m_configStore; }

    void Drop();
    void SetRefuse(bool on);
    bool Refusing() const { return m_refuse; }
    // As if the network to the device were gone (a failed switch): its links drop, and
    // its address answers no handshake until off. Empty on success.
    QString SetUnreachable(bool on);
    bool Unreachable() const { return m_hole.IsOpen(); }
    void SetSilent(bool on) { m_silent = on; }
    bool Silent() const { return m_silent; }
    // As if power or cable were gone: the links stay open, nothing goes out on them.
    void SetFrozen(bool on) { m_frozen = on; }
    bool Frozen() const { return m_frozen; }
    void SetMalform(Malform mode, Scope scope = Scope::All);
    Malform MalformMode() const { return m_malform[int(Scope::All)]; }
    // The mode that applies to the answer of a request of this wire type.
    Malform AnswerMalform(uint16_t type) const;
    bool VoiceMalformed() const;
    static bool ParseMalform(const QString& text, Malform& out);
    static bool ParseScope(const QString& text, Scope& out);
    // Refusal of PTZ or talk commands (the link and logins stay up).
    void SetRefuseCommands(Scope scope, bool on);
    bool RefusesCommands(Scope scope) const;
    void SetStall(int channel, int type, bool on);
    bool Stalled(int channel, int type) const;
    void InjectAlarm(int channel, int event, int status, int count = 1);
    // A restart: every client dropped, state back to the fleet file's.
    void Restart();
    void ScheduleReboot();

    void SetClock(const QDateTime& deviceTime);
    QDateTime Now() const;

    CSimRecordings& Recordings() { return m_recordings; }
    const CSimRecordings& Recordings() const { return m_recordings; }
    // The PTZ head of a channel; null for a channel the device does not have.
    CSimPtz* Ptz(int channel);
    QStringList PtzState(int channel);
    SSimTalkStats& TalkStats() { return m_talk; }
    const QElapsedTimer& Clock() const { return m_clock; }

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
    CSimHole m_hole;  // holds the device's address while it is unreachable
    quint16 m_port = 0;
    QList<QPointer<CSimConnection>> m_connections;
    QList<QPointer<CSimMakerLink>> m_makerLinks;  // vendors 1 to 3
    QHash<QString, SLock> m_locks;
    bool m_refuse = false;
    bool m_silent = false;
    bool m_frozen = false;
    Malform m_malform[4] = {Malform::Off, Malform::Off, Malform::Off, Malform::Off};  // by Scope
    bool m_refuseCommands[4] = {false, false, false, false};
    std::map<int, CSimPtz*> m_ptz;  // children, by channel
    SSimTalkStats m_talk;
    QElapsedTimer m_clock;
    QSet<int> m_stalls;  // channel * 2 + type
    qint64 m_clockOffsetMs = 0;
    int m_reboots = 0;
    int m_logins = 0;
    QStringList m_received;
    CSimRecordings m_recordings;
    CSimConfigStore* m_configStore;
};
