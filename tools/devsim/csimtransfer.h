#pragma once

#include "csimrecordings.h"

#include <QElapsedTimer>
#include <QObject>

class CSimConnection;
class CSimDevice;
class QTimer;

// One playback or download of recordings on a client link. A playback sends the frames
// as the stream's own messages, paced by their time at the chosen speed; a download
// sends the bytes at the device's download rate. Both report progress in kilobytes
// and end with done = -1.
class CSimTransfer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Playback, Download };

    CSimTransfer(uint32_t id, Kind kind, int channel, const CSimMedia& media, CSimConnection* link,
                 CSimDevice* device);

    // A held transfer waits for a continue.
    void Start(bool held);
    // PlayControl: a device status.
    int32_t Control(int action, int value);

private:
    void Pump();
    double Factor() const;
    void Rebase();
    void SendProgress(bool end);

    const uint32_t m_id;
    const Kind m_kind;
    const int m_channel;
    const CSimMedia m_media;
    CSimConnection* m_link;
    CSimDevice* m_device;
    QTimer* m_timer;
    QElapsedTimer m_clock;   // wall time since the last change of pace
    double m_base = 0;       // media time at that change
    int m_next = 0;          // next frame to send
    qint64 m_sent = 0;       // bytes
    qint64 m_reportedAt = 0; // bytes at the last progress report
    QElapsedTimer m_sinceReport;
    bool m_held = false;
    bool m_paused = false;
    bool m_done = false;
    int m_level = 0;         // playback speed: 2^level
    int m_frameTicks = 0;
    int m_reports = 0;
};
