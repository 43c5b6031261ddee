/*
 * Runs one side of a voice talk: it checks and measures the client's A-law packets and sends a
 * steady tone back. The two directions are independent. Receive is called with incoming payloads
 * and updates the statistics, while a 40 ms timer, running from construction, calls SendVoice,
 * which hands encoded messages to the send callback. Both write to the same SSimTalkStats, which
 * belongs to the caller, and its Text method turns the totals into one line.
 */
#include "csimtalk.h"

#include "cwiremessage.h"
#include "g711.h"
#include "privatehead.h"

#include <QStringList>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace {

constexpr int kHeadSize = 8;
constexpr int kSampleRate = 8000;
constexpr int kFrameMs = 40;
constexpr int kOversizedBytes = 200000;

void AppendLe32(QByteArray& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>(v >> (8 * i)));
}

// The answer tone, once: 320 samples hold a whole number of its periods, so one
// frame repeats without a click.
const QByteArray& ToneFrame()
{
    // Built on first use and then shared. At 8000 samples a second a 500 Hz period is 16 samples,
    // so 320 samples hold exactly 20 periods. EncodeALaw is given the input size in bytes, 640
    // here, and writes one byte per 16-bit sample.
    static const QByteArray frame = [] {
        QByteArray pcm(CSimTalk::kFrameSamples * 2, Qt::Uninitialized);
        auto* samples = reinterpret_cast<int16_t*>(pcm.data());
        for (int i = 0; i < CSimTalk::kFrameSamples; ++i)
            samples[i] = static_cast<int16_t>(6000.0 * std::sin(2.0 * std::numbers::pi * CSimTalk::kToneHz * i / kSampleRate));
        QByteArray alaw(CSimTalk::kFrameSamples, '\0');
        EncodeALaw(reinterpret_cast<const uint8_t*>(pcm.constData()), reinterpret_cast<uint8_t*>(alaw.data()),
                   static_cast<int>(pcm.size()), nullptr);
        return alaw;
    }();
    return frame;
}

// declaredLength goes into the header and is not compared with the data, which lets SendVoice
// build frames whose header does not fit their content.
QByteArray AudioFrame(const QByteArray& alaw, int declaredLength)
{
    Kalvo_FrameInfo info{};
    uint8_t head[torvik::kPrivateHeadMax];
    const int size = torvik::BuildPrivateHead(info, KALVO_FRAME_AUDIO, declaredLength, head);
    return QByteArray(reinterpret_cast<const char*>(head), size) + alaw;
}

}  // namespace

QString SSimTalkStats::Text() const
{
    QStringList sizeList;
    for (int s : sizes)
        sizeList << QString::number(s);
    // firstPacketMs stays -1 until a good packet arrives, and the span is then reported as 0.
    const qint64 span = firstPacketMs >= 0 ? lastPacketMs - firstPacketMs : 0;
    return QStringLiteral("TALK talking=%1 started=%2 packets=%3 bytes=%4 bad=%5 header=%6 sizes=%7 level=%8 "
                          "frequency=%9 span=%10 voice=%11")
        .arg(talking).arg(started).arg(packets).arg(bytes).arg(badPackets)
        .arg(lastHeader.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(lastHeader.toHex()))
        .arg(sizeList.isEmpty() ? QStringLiteral("none") : sizeList.join(','))
        .arg(level).arg(frequency).arg(span).arg(voiceFrames);
}

// Keeps references to stats and clock, so both must outlive the talk. send must be callable, while
// malformVoice may be empty.
CSimTalk::CSimTalk(uint32_t talkId, SSimTalkStats& stats, const QElapsedTimer& clock,
                   std::function<void(const QByteArray&)> send, std::function<bool()> malformVoice, QObject* parent)
    : QObject(parent), m_id(talkId), m_stats(stats), m_clock(clock), m_send(std::move(send)),
      m_malformVoice(std::move(malformVoice)), m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, &CSimTalk::SendVoice);
    m_timer->start();
}

CSimTalk::~CSimTalk() = default;

// Undoes the A-law bit inversion, then rebuilds the magnitude from a 3-bit segment and 4-bit step,
// adding half a step. 0xD5 becomes 0x80: segment 0, step 0, sign bit set, so +8. 0xAA becomes
// 0xFF: (240 + 8 + 256) << 6 = 32256, the largest result, which still fits 16 bits.
int16_t CSimTalk::ALawToLinear(uint8_t value)
{
    value ^= 0x55;
    const int segment = (value >> 4) & 7;
    int magnitude = ((value & 0x0f) << 4) + 8;
    if (segment != 0)
        magnitude = (magnitude + 0x100) << (segment - 1);
    return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

void CSimTalk::Receive(const QByteArray& payload)
{
    const QByteArray packet = payload.mid(4);
    // Stored before any check, so the header of a rejected packet can be inspected as well.
    m_stats.lastHeader = packet.left(kHeadSize);
    const auto* p = reinterpret_cast<const uint8_t*>(packet.constData());
    uint32_t id = 0;
    for (int i = 0; i < 4 && i < payload.size(); ++i)
        id |= static_cast<uint32_t>(static_cast<uint8_t>(payload[i])) << (8 * i);
    // The size test comes first, so the header bytes are read only when they exist.
    const bool headerOk = packet.size() >= kHeadSize && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xFA
        && p[4] == 0x0E && p[5] == 0x02;
    const int length = headerOk ? (p[6] | p[7] << 8) : -1;
    // The declared length must match exactly: length bytes 0x40 0x01 mean 320, so the packet has
    // to be 328 bytes. Empty packets count as bad, and a bad packet leaves level, frequency and
    // times as they were.
    if (payload.size() < 4 || id != m_id || !headerOk || length != packet.size() - kHeadSize || length == 0) {
        ++m_stats.badPackets;
        return;
    }
    ++m_stats.packets;
    m_stats.bytes += length;
    m_stats.sizes.insert(length);
    const qint64 now = m_clock.elapsed();
    if (m_stats.firstPacketMs < 0)
        m_stats.firstPacketMs = now;
    m_stats.lastPacketMs = now;

    Measure(p + kHeadSize, length, m_stats.level, m_stats.frequency);
}

void CSimTalk::Measure(const uint8_t* alaw, int length, int& level, int& frequency)
{
    double energy = 0;
    int crossings = 0;
    int first = -1;
    int last = -1;
    for (int i = 0; i < length; ++i) {
        const int16_t sample = ALawToLinear(alaw[i]);
        energy += double(sample) * sample;
        // Zero counts as positive, so a crossing is a change of sign between neighbouring samples.
        if (i > 0 && (sample >= 0) != (ALawToLinear(alaw[i - 1]) >= 0)) {
            ++crossings;
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // For a 500 Hz tone, 39 crossings lie 304 samples apart, and 38 / 2 * 8000 / 304 gives 500.
    // With at least two crossings last is greater than first, so the division is never by zero.
    level = length > 0 ? static_cast<int>(std::lround(std::sqrt(energy / length))) : 0;
    // Two crossings a period, counted between the first and the last crossing.
    frequency = crossings >= 2 ? static_cast<int>(std::lround((crossings - 1) / 2.0 * kSampleRate / (last - first))) : 0;
}

void CSimTalk::SendVoice()
{
    uint32_t id = m_id;
    QByteArray frame = AudioFrame(ToneFrame(), kFrameSamples);
    bool truncateWords = false;
    if (m_malformVoice && m_malformVoice()) {
        // Walks through four kinds of damage and then one intact frame, so a client also sees good
        // audio between the bad messages. The counter moves only while malforming is on.
        switch (m_malformTick++ % 5) {
        case 0:
            truncateWords = true;  // shorter than the talk id and data kind
            break;
        case 1:
            id ^= 0x5a5a;  // a talk that does not exist
            break;
        case 2:
            frame.truncate(kHeadSize + 100);  // the header promises more
            break;
        case 3:
            frame = AudioFrame(QByteArray(kOversizedBytes, '\xd5'), 0xFFFF);
            break;
        default:
            break;
        }
    }
    CWireMessage message;
    message.type = CWireMessage::Voice;
    AppendLe32(message.payload, id);
    AppendLe32(message.payload, 0);  // data kind: one audio frame with its private header
    message.payload += frame;
    // Done last, once the payload is complete, because it cuts into the talk id itself.
    if (truncateWords)
        message.payload.truncate(3);
    ++m_stats.voiceFrames;
    m_send(message.Encode());
}
