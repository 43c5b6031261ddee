/*
 * Expands A-law frames to 16-bit samples and writes them to a sink that the first playable frame
 * opens. A frame at another sample rate closes that sink, and the same call tries to open a new
 * one. A failed attempt is remembered, so later frames are dropped cheaply until a reset or a new
 * rate.
 */
#include "cfennicsound.h"

#include "fennicstream.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <mutex>

namespace {

// Looked up once: the device list does not change for a running player, and asking
// again per frame would cost.
bool OutputExists()
{
    static std::once_flag once;
    static bool exists = false;
    std::call_once(once, [] { exists = !QMediaDevices::audioOutputs().isEmpty(); });
    return exists;
}

}  // namespace

CFennicSound::CFennicSound() = default;

CFennicSound::~CFennicSound()
{
    Reset();
}

void CFennicSound::Reset()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    // The device handed out by start() belongs to the sink, so this pointer must not outlive it.
    m_device = nullptr;
    m_tried = false;
}

void CFennicSound::Play(const uint8_t* alaw, int length, int rate, uint16_t volume)
{
    if (alaw == nullptr || length <= 0)
        return;
    if (rate != m_rate) {
        Reset();
        m_rate = rate;
    }
    if (!m_tried) {
        m_tried = true;
        if (OutputExists()) {
            QAudioFormat format;
            format.setSampleRate(rate);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
            const QAudioDevice device = QMediaDevices::defaultAudioOutput();
            if (!device.isNull() && device.isFormatSupported(format)) {
                m_sink = std::make_unique<QAudioSink>(device, format);
                m_device = m_sink->start();
                if (m_device == nullptr || m_sink->error() != QAudio::NoError) {
                    m_sink.reset();
                    m_device = nullptr;
                }
            }
        }
    }
    if (m_device == nullptr)
        return;
    // 0xFFFF gives 1.0, full volume, and 0 gives silence.
    m_sink->setVolume(volume / 65535.0);
    // Two bytes per sample: 160 A-law bytes become 320 bytes of PCM.
    m_pcm.resize(length * 2);
    auto* out = reinterpret_cast<int16_t*>(m_pcm.data());
    for (int i = 0; i < length; ++i)
        out[i] = fennic::ALawToLinear(alaw[i]);
    m_device->write(m_pcm);
}
