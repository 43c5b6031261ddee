#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <set>

class QTimer;

// What a device has heard of talk since its last restart, for the control channel.
struct SSimTalkStats {
    int talking = 0;          // talks running now
    int started = 0;
    qint64 packets = 0;       // well-formed talk packets
    qint64 bytes = 0;         // their payload bytes
    qint64 badPackets = 0;    // wrong header, length or talk id
    QByteArray lastHeader;    // the first 8 bytes of the last packet
    std::set<int> sizes;      // payload sizes of the well-formed packets
    int level = 0;            // RMS of the last good packet's decoded samples
    int frequency = 0;        // of the last good packet, from its zero crossings
    qint64 firstPacketMs = -1;
    qint64 lastPacketMs = -1;
    qint64 voiceFrames = 0;   // audio frames sent back

    QString Text() const;
};

// One running talk on a client link: checks and decodes the client's talk packets and
// answers with a tone, 25 audio frames a second in the private frame header format.
class CSimTalk : public QObject
{
    Q_OBJECT
public:
    static constexpr int kToneHz = 500;
    static constexpr int kFrameSamples = 320;  // 40 ms at 8000 samples a second

    CSimTalk(uint32_t talkId, SSimTalkStats& stats, const QElapsedTimer& clock,
             std::function<void(const QByteArray&)> send, std::function<bool()> malformVoice, QObject* parent);
    ~CSimTalk() override;

    uint32_t Id() const { return m_id; }
    // The payload of a talk data message: talk id, then one packet.
    void Receive(const QByteArray& payload);

    // G.711 A-law to 16-bit linear, the simulator's own decoder.
    static int16_t ALawToLinear(uint8_t value);
    // RMS level and frequency of a tone in A-law samples at 8000 a second.
    static void Measure(const uint8_t* alaw, int length, int& level, int& frequency);

private:
    void SendVoice();

    const uint32_t m_id;
    SSimTalkStats& m_stats;
    const QElapsedTimer& m_clock;
    std::function<void(const QByteArray&)> m_send;
    std::function<bool()> m_malformVoice;
    QTimer* m_timer;
    int m_malformTick = 0;
};
