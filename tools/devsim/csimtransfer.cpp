/*
 * Sends recorded media over a client link, either as paced single frames or as chunks of file
 * data. Start arms a 10 ms timer, and Pump then sends the frames whose media time has come, as
 * long as the link's backlog allows. The due time is computed from a base position and a clock,
 * which Rebase resets together whenever pace or position changes. Control only alters this state
 * and leaves the sending to Pump. After the last frame SendProgress reports the end and stops the
 * timer, and a seek can start a playback again.
 */
#include "csimtransfer.h"

#include "csimconnection.h"
#include "csimdevice.h"
#include "cwiremessage.h"

#include <QTcpSocket>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kTickMs = 10;
// Enough in flight to keep a fast link busy; a client that reads nothing stops us here.
constexpr qint64 kBacklog = 4 * 1024 * 1024;
constexpr qint64 kChunk = 256 * 1024;
constexpr int kReportMs = 200;

int32_t Kilobytes(qint64 bytes)
{
    return int32_t(std::min<qint64>(INT32_MAX, bytes / 1024));
}

}  // namespace

CSimTransfer::CSimTransfer(uint32_t id, Kind kind, int channel, const CSimMedia& media, CSimConnection* link,
                           CSimDevice* device)
    : QObject(link), m_id(id), m_kind(kind), m_channel(channel), m_media(media), m_link(link), m_device(device),
      m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CSimTransfer::Pump);
    // A download with factor 0 has no pace, so it refills the link as soon as the socket has
    // written something instead of waiting for the next tick.
    connect(m_link->Socket(), &QTcpSocket::bytesWritten, this, [this] {
        if (Factor() == 0)
            Pump();
    });
}

void CSimTransfer::Start(bool held)
{
    m_held = held;
    Rebase();
    m_sinceReport.start();
    m_timer->start();
    // The first pump runs from the event loop, so no media goes out before Start has returned.
    QTimer::singleShot(0, this, &CSimTransfer::Pump);
}

// Media seconds per wall second; 0 means unlimited. Playback stays between 1/8 and 8, since
// Control limits the level to -3 through 3.
double CSimTransfer::Factor() const
{
    if (m_kind == Kind::Download)
        return m_device->Recordings().Rate();
    return std::ldexp(1.0, m_level);
}

// Must follow a change of speed or position. Without it, 10 s already played at normal speed would
// count as 80 s after switching to 8x. At the end of the media there is no next frame, so the old
// base is kept.
void CSimTransfer::Rebase()
{
    m_base = m_next < m_media.FrameCount() ? m_media.Offset(m_next) : m_base;
    m_clock.start();
}

int32_t CSimTransfer::Control(int action, int value)
{
    switch (action) {
    case 0:  // pause
        m_paused = true;
        return 0;
    case 1:  // continue
        m_paused = false;
        m_held = false;
        Rebase();
        return 0;
    case 2:  // seek, seconds from the start
        if (m_kind != Kind::Playback || value < 0)
            return -10002;
        m_next = m_media.KeyAt(value);
        Rebase();
        // A finished playback has its timer stopped, so seeking back must clear m_done and start
        // the timer again. A pause stays in force.
        m_done = false;
        if (!m_timer->isActive())
            m_timer->start();
        return 0;
    case 3:  // fast
    case 4:  // slow
        if (m_kind != Kind::Playback || value < 0 || value > 3)
            return -10002;
        m_level = action == 3 ? value : -value;
        Rebase();
        return 0;
    default:
        return -10002;
    }
}

void CSimTransfer::Pump()
{
    if (m_done || m_held)
        return;
    if (m_paused || m_device->Recordings().Stalled(m_channel)) {
        // Moves the base along on each tick, so time spent paused or stalled does not release a
        // burst of frames afterwards.
        Rebase();
        return;
    }
    const double factor = Factor();
    // With base 10 s, 500 ms elapsed and factor 4, frames up to 12 s are due.
    const double due = factor == 0 ? HUGE_VAL : m_base + m_clock.elapsed() / 1000.0 * factor;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        CWireMessage message;
        message.type = CWireMessage::FileData;
        CWireMessage::AppendLe32(message.payload, m_id);
        message.payload.append(chunk);
        m_link->WriteMessage(message);
        chunk.clear();
    };
    while (m_next < m_media.FrameCount() && m_media.Offset(m_next) <= due && m_link->Backlog() < kBacklog) {
        const QByteArray frame = m_media.Frame(m_next++);
        m_sent += frame.size();
        if (m_kind == Kind::Playback) {
            CWireMessage message;
            message.type = CWireMessage::Frame;
            CWireMessage::AppendLe32(message.payload, m_id);
            CWireMessage::AppendLe32(message.payload, 0);  // a frame with its private header
            const int headSize = frame.startsWith(QByteArray("\x00\x00\x01\xFC", 4)) ? 16 : 8;
            message.payload.append(frame);
            m_link->WriteFrame(message, m_frameTicks, headSize);
        } else {
            chunk.append(frame);
            if (chunk.size() >= kChunk)
                flush();
        }
    }
    // The remaining bytes must go out before the progress report, since that report may announce
    // the end.
    flush();
    const bool end = m_next >= m_media.FrameCount();
    if (end || m_sinceReport.elapsed() >= kReportMs || m_sent - m_reportedAt >= 8 * kChunk)
        SendProgress(end);
}

void CSimTransfer::SendProgress(bool end)
{
    m_reportedAt = m_sent;
    m_sinceReport.restart();
    // Rounded up and at least 1, so 1500 bytes give a total of 2 and empty media still has a
    // nonzero total.
    int32_t total = std::max(1, Kilobytes(m_media.Bytes() + 1023));
    // Hostile totals now and then, but the last report is honest so the transfer can end.
    if (m_device->MalformMode() == CSimDevice::Malform::BadTotal && !end)
        total = (++m_reports % 2) ? 0 : -total;
    CWireMessage message;
    message.type = CWireMessage::Progress;
    CWireMessage::AppendLe32(message.payload, m_id);
    CWireMessage::AppendLe32(message.payload, uint32_t(total));
    // Seeking back can send more bytes than the media holds, so the progress is capped at the
    // total.
    CWireMessage::AppendLe32(message.payload, uint32_t(end ? -1 : std::min(Kilobytes(m_sent), total)));
    m_link->WriteMessage(message);
    if (end) {
        m_done = true;
        m_timer->stop();
    }
}
