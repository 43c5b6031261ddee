/*
 * Delivers fixed-size blocks of 16-bit mono samples to a callback from a background thread. The
 * samples come from the default audio input or, when that cannot be opened, from a generated 1000
 * Hz tone. Start stores the settings before it creates the thread, which then reads them without a
 * lock. m_control keeps Start and Stop apart, while m_lock guards m_stop and is released around
 * each callback, since Stop needs it to set the flag.
 */
#include "cfenniccapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QMediaDevices>

#include <chrono>
#include <cmath>
#include <numbers>

CFennicCapture& CFennicCapture::Instance()
{
    static CFennicCapture* capture = new CFennicCapture;  // outlives every caller at exit
    return *capture;
}

bool CFennicCapture::Start(Fennic_AudioCaptureCallBack callback, int32_t bits, int32_t rate,
                           int32_t blockLength, void* user)
{
    // blockLength counts bytes and must be even, because a sample takes two; the upper limit is
    // 1048576.
    if (callback == nullptr || bits != 16 || rate <= 0 || rate > 192000 || blockLength < 2
        || blockLength % 2 != 0 || blockLength > 1 << 20)
        return false;
    std::lock_guard control(m_control);
    if (m_thread.joinable())
        return false;
    m_callback = callback;
    m_user = user;
    m_rate = rate;
    m_blockLength = blockLength;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

bool CFennicCapture::Stop()
{
    std::lock_guard control(m_control);
    if (!m_thread.joinable())
        return false;
    {
        // The flag changes under the lock, so the thread cannot miss the wake-up between testing
        // m_stop and going to sleep.
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();  // called from the callback: it returns into a stopping loop
    else
        m_thread.join();
    return true;
}

bool CFennicCapture::Stopping()
{
    std::lock_guard lock(m_lock);
    return m_stop;
}

void CFennicCapture::Run()
{
    // RunDevice returns false only before its first block, so a recording never switches from
    // device to tone midway.
    if (!RunDevice())
        RunTone();
}

bool CFennicCapture::RunDevice()
{
    if (QMediaDevices::audioInputs().isEmpty())
        return false;
    QAudioFormat format;
    format.setSampleRate(m_rate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull() || !device.isFormatSupported(format))
        return false;
    QAudioSource source(device, format);
    QIODevice* input = source.start();
    if (input == nullptr || source.error() != QAudio::NoError)
        return false;
    // Polled at a quarter of the block time: this thread has no event loop.
    const auto poll = std::chrono::microseconds(
        std::max<int64_t>(1000, int64_t{m_blockLength} / 2 * 1000000 / m_rate / 4));
    QByteArray pending;
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        // For 3200-byte blocks at 16000 Hz the wait is 1600 * 1000000 / 16000 / 4 = 25000
        // microseconds; Stop ends it early.
        m_wake.wait_for(lock, poll, [this] { return m_stop; });
        if (m_stop)
            break;
        lock.unlock();
        pending += input->readAll();
        // With 7000 bytes pending and 3200-byte blocks, two blocks go out and 600 bytes wait for
        // the next read.
        while (pending.size() >= m_blockLength) {
            m_callback(pending.constData(), static_cast<uint32_t>(m_blockLength), m_user);
            pending.remove(0, m_blockLength);
        }
        lock.lock();
    }
    lock.unlock();
    source.stop();
    return true;
}

void CFennicCapture::RunTone()
{
    const int samples = m_blockLength / 2;
    const auto blockTime = std::chrono::nanoseconds(int64_t{samples} * 1000000000 / m_rate);
    QByteArray block(m_blockLength, Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(block.data());
    // Phase advance per sample: at 16000 Hz it is a sixteenth of a turn. The phase carries over
    // between blocks, so the wave has no jump at their edges.
    const double step = 2.0 * std::numbers::pi * 1000.0 / m_rate;
    double phase = 0;
    auto due = std::chrono::steady_clock::now() + blockTime;
    std::unique_lock lock(m_lock);
    while (!m_stop) {
        // Paced like a sound card: a block once its samples would have been recorded.
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            break;
        lock.unlock();
        for (int i = 0; i < samples; ++i) {
            out[i] = static_cast<int16_t>(8000.0 * std::sin(phase));
            phase += step;
            if (phase > 2.0 * std::numbers::pi)
                phase -= 2.0 * std::numbers::pi;
        }
        m_callback(block.constData(), static_cast<uint32_t>(m_blockLength), m_user);
        // Counted from the previous due time and not from now, so time spent in the callback does
        // not add up to drift.
        due += blockTime;
        const auto now = std::chrono::steady_clock::now();
        if (due < now - std::chrono::seconds(1))
            due = now;  // the machine stalled: no burst of late blocks
        lock.lock();
    }
}
