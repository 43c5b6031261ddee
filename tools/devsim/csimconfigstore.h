#pragma once

#include "csimdevicelog.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>

class CSimConnection;
class CSimDevice;
class CWireMessage;

// A simulated device's configuration side: its records (one blob per command and
// channel, built from the defaults on first use), the devices it finds on its network,
// its log and firmware upgrades; and the faults that tests switch on.
class CSimConfigStore : public QObject
{
    Q_OBJECT
public:
    explicit CSimConfigStore(CSimDevice* device);

    static bool Handles(uint16_t type);
    // A message of a logged-in client.
    void Handle(CSimConnection* connection, const CWireMessage& message);
    // A control command of the store: true when it was one, with its answer lines.
    bool Control(const QString& command, const QStringList& words, QStringList& out);
    // A restart: faults, running upgrades and the knobs below end; records and the
    // log stay, and a network record saved for the restart takes effect.
    void Reset();
    // Saves are taken on arrival and answered that many ms late (0: at once); a new
    // address follows the late answer.
    void SetSaveDelay(int ms) { m_saveDelayMs = ms; }
    // Reads are answered that many ms late (0: at once), with the record as it was when
    // asked.
    void SetReadDelay(int ms) { m_readDelayMs = ms; }
    // A save of the common network record is answered "saved, takes effect after a
    // restart": the device stays where it is until its next restart.
    void SetRebootNeeded(bool on) { m_rebootNeeded = on; }

private:
    enum class Op { Get, Save, Log, Upgrade, Search, Count };
    enum class Mode { Off, Fail, Stall, Long, Short, Garbage, Malformed };
    struct SFault {
        Mode mode = Mode::Off;
        int32_t code = -11200;
        int64_t command = -1;  // -1: any
        int64_t channel = INT64_MIN;  // INT64_MIN: any
    };
    struct SReport {
        int32_t state = 0;
        int32_t total = 0;
        int32_t sent = 0;
    };
    struct SUpgrade {
        int32_t kind = 0;
        uint32_t total = 0;
        uint32_t received = 0;
        uint32_t reported = 0;
        bool finished = false;
    };

    // The fault of an operation that applies to this command and channel, if any.
    const SFault* FaultFor(Op op, uint32_t command = 0, int32_t channel = 0) const;
    // A stalled operation gets no answer, a failing one its code: true when so.
    static bool Intercepted(const SFault* fault, CSimConnection* connection, const CWireMessage& message);
    void HandleGet(CSimConnection* connection, const CWireMessage& message);
    void HandleSet(CSimConnection* connection, const CWireMessage& message);
    void AnswerSave(CSimConnection* connection, const CWireMessage& message, int32_t status);
    // Now, or that many ms late while the connection and this run of the device last.
    void AnswerLate(CSimConnection* connection, const CWireMessage& message, int delayMs, int32_t status,
                    const QByteArray& payload = QByteArray());
    void HandleSearch(CSimConnection* connection, const CWireMessage& message);
    void HandleLog(CSimConnection* connection, const CWireMessage& message);
    void HandleUpgradeStart(CSimConnection* connection, const CWireMessage& message);
    void HandleUpgradeData(CSimConnection* connection, const CWireMessage& message);

    // The stored record of a command (created from the defaults), or null.
    QByteArray* Blob(uint32_t command, int32_t channel);
    QByteArray Read(uint32_t command, int32_t channel);
    // 0 or a device error code.
    int32_t Write(uint32_t command, int32_t channel, const QByteArray& data);
    int32_t UserOperation(uint32_t command, const QByteArray& data);
    void ResumeDefaults(const QByteArray& choice);
    QByteArray DeviceList(uint32_t command) const;

    void RunReports(CSimConnection* connection, QList<SReport> reports);
    void SendReport(CSimConnection* connection, const SReport& report);

    bool FaultCommand(const QStringList& words, QStringList& out);
    bool LogCommand(const QString& command, const QStringList& words, QStringList& out);

    CSimDevice* m_device;
    QHash<QPair<uint32_t, int32_t>, QByteArray> m_blobs;
    SFault m_faults[static_cast<int>(Op::Count)];
    CSimDeviceLog m_log;
    QList<SReport> m_script;
    QHash<CSimConnection*, SUpgrade> m_upgrades;
    int m_generation = 0;  // bumped by a restart: reports of an earlier run stop
    int m_saveDelayMs = 0;
    int m_readDelayMs = 0;
    bool m_rebootNeeded = false;
    bool m_moveAtRestart = false;  // the stored network record names the place to take
    bool m_statePlaced = false;    // the channel-state record is a test's, not the decoder's
};
