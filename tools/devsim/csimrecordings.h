#pragma once

#include "csimfleet.h"
#include "ctestpattern.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>

#include <limits>
#include <memory>

// One recording of the catalogue, in the device's local time.
struct SSimRecording {
    int channel = 0;
    QDateTime start;
    int seconds = 0;
    QString marks;  // "RA": the name carries "[R][A]"
    QByteArray name;

    QDateTime End() const { return start.addSecs(seconds); }
    // The record type that the name's marks stand for: 3 [R], 2 [M], 4 [H], 1 [A], else 3.
    int Type() const;
    static int TypeOf(const QString& marks);
};

// The frames of one recording, or of every recording of a channel within a span, as the
// device stores them: the main stream's test loop, each frame behind its private header
// stamped with the frame's own time. Gaps between recordings take no time.
class CSimMedia
{
public:
    struct SPart {
        SSimRecording recording;
        int first = 0;  // frame indices within the recording
        int last = 0;   // one past the end
    };

    CSimMedia() = default;
    CSimMedia(const QList<SPart>& parts, std::shared_ptr<const CTestPattern::Loop> loop, const SSimDeviceConfig& c);

    int FrameCount() const { return m_frames; }
    int Fps() const { return m_fps; }
    double Offset(int frame) const { return double(frame) / m_fps; }
    // Header and data of one frame.
    QByteArray Frame(int index) const;
    // The key frame at or before a time from the start (seconds); FrameCount() past the end.
    int KeyAt(double seconds) const;
    qint64 Bytes() const { return m_bytes; }
    QByteArray Md5Hex() const;

private:
    QList<SPart> m_parts;
    std::shared_ptr<const CTestPattern::Loop> m_loop;
    int m_fps = 25;
    int m_width = 0, m_height = 0;
    bool m_h265 = false;
    int m_frames = 0;
    qint64 m_bytes = 0;
};

// A device's recording catalogue and the recording state that tests steer: download
// rate, stalled channels, refused searches.
class CSimRecordings
{
public:
    explicit CSimRecordings(const SSimDeviceConfig& config);

    QList<SSimRecording> Day(int channel, const QDate& day) const;
    // Recordings of a channel that overlap [begin, end) (touching is not overlapping), in
    // time order; type 0 any, else the type the marks stand for; at most limit of them.
    QList<SSimRecording> Search(int channel, int type, const QDateTime& begin, const QDateTime& end,
                                int limit = std::numeric_limits<int>::max()) const;
    bool Find(const QByteArray& name, SSimRecording& out) const;
    CSimMedia File(const SSimRecording& recording) const;
    CSimMedia Span(int channel, const QDateTime& begin, const QDateTime& end) const;

    // Download pace: 1 real rate, N times faster, 0 as fast as the link takes.
    void SetRate(double factor) { m_rate = factor; }
    double Rate() const { return m_rate; }
    // A stalled channel's transfers send nothing more. With a byte count, a Dahua
    // device's download first sends all but that many bytes of its end (and never tells
    // its end); other transfers stall at once either way.
    void SetStall(int channel, bool on, qint64 shortOfEnd = -1);
    bool Stalled(int channel) const { return m_stalls.contains(channel); }
    // The stalled channel's byte count; -1 when it stalls at once or does not stall.
    qint64 StallShortOfEnd(int channel) const { return m_stalls.value(channel, -1); }
    void SetSearchFailure(int32_t status) { m_searchFailure = status; }
    int32_t SearchFailure() const { return m_searchFailure; }
    void Reset();

    // Control commands of the recordings; false when the command is not one of them.
    bool Control(const QString& command, const QStringList& words, QStringList& answer);

private:
    int Channels() const { return m_config.analog + m_config.digital; }
    bool HasDay(int channel, const QDate& day) const;
    SSimRecording Recording(int channel, const QDate& day, int index) const;
    std::shared_ptr<const CTestPattern::Loop> Loop() const;

    SSimDeviceConfig m_config;
    double m_rate = 1.0;
    QMap<int, qint64> m_stalls;  // channel: bytes short of the end, -1 at once
    int32_t m_searchFailure = 0;
};
