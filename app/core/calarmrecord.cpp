/*
 * Bounds a recording with a one-second timer whose id doubles as the running flag, -1 meaning
 * idle.
 */
#include "calarmrecord.h"

#include <QTimerEvent>

#include "cgloballogic.h"

namespace {
constexpr int kTickMs = 1000;
}

CAlarmRecord::CAlarmRecord(int32_t device, int32_t channel, int32_t kind, int32_t duration, QObject* parent)
    : QObject(parent), m_device(device), m_channel(channel), m_kind(kind), m_duration(duration)
{
}

CAlarmRecord::~CAlarmRecord()
{
    if (m_timer != -1)
        killTimer(m_timer);
}

int CAlarmRecord::start()
{
    if (m_timer != -1)
        return 1;
    m_elapsed = 0;
    int result = 0;
    if (CGlobalLogic* logic = CGlobalLogic::current())
        result = logic->startAlarmRecord(m_device, m_channel, m_kind);
    // Runs whatever the library answered, so a refused start is not asked again until the
    // countdown ends.
    m_timer = startTimer(kTickMs);
    return result;
}

void CAlarmRecord::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer || m_timer == -1)
        return;
    // Compares before counting: a duration of 15 ends on the 16th tick, when the old count is 15.
    const bool done = m_elapsed++ >= m_duration;
    if (!done)
        return;
    if (CGlobalLogic* logic = CGlobalLogic::current())
        logic->stopAlarmRecord(m_device, m_channel, m_kind);
    killTimer(m_timer);
    m_timer = -1;
}
