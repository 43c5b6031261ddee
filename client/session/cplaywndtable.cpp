/*
 * Hands out one software decoding channel per window index, building it under the table's lock so
 * that two threads asking for the same window get the same object. Until SetWindowCount has run,
 * every lookup yields null.
 */
#include "cplaywndtable.h"

#include "cdecodesoftchannel.h"

CPlayWndTable* CPlayWndTable::GetInstance()
{
    // Function-local static: creation is thread-safe.
    static CPlayWndTable* table = new CPlayWndTable;
    return table;
}

bool CPlayWndTable::SetWindowCount(int count)
{
    if (count > kMaxWindows)
        return false;
    QMutexLocker lock(&m_lock);
    m_windowCount = count;
    // A second call keeps the first snapshot channel: a live session may be using it.
    if (!m_snapshotChannel)
        m_snapshotChannel = new CDecodeSoftChannel(SNAPSHOT_CHANNEL_INDEX);
    return true;
}

int CPlayWndTable::WindowCount() const
{
    QMutexLocker lock(&m_lock);
    return m_windowCount;
}

CDecodeChannel* CPlayWndTable::GetChannel(int window)
{
    return GetInstance()->Lookup(window);
}

CDecodeChannel* CPlayWndTable::Lookup(int window)
{
    QMutexLocker lock(&m_lock);
    if (window == SNAPSHOT_CHANNEL_INDEX)
        return m_snapshotChannel;
    // With a count of 16, index 15 gets a channel and 16 gets null.
    if (window < 0 || window >= m_windowCount)
        return nullptr;
    if (!m_channels[window])
        m_channels[window] = new CDecodeSoftChannel(window);
    return m_channels[window];
}
