/*
 * Routes stream blocks from a handle to its registered callback. While a start is running, blocks
 * of a handle not yet registered are held, and the first Deliver after Register passes them on
 * ahead of its own block. BeginStart and EndStart must be paired around a start. One mutex guards
 * all the maps and the start count, but callbacks run after it is released.
 */
#include "streamhandlemap.h"

#include "earlyblocks.h"

int StreamHandleMap::Register(int32_t handle, DataCallback callback, intptr_t user)
{
    QMutexLocker lock(&m_lock);
    m_entries[handle] = Entry{callback, user};
    return 0;
}

int StreamHandleMap::Lookup(int32_t handle, DataCallback* callback, intptr_t* user) const
{
    QMutexLocker lock(&m_lock);
    auto it = m_entries.find(handle);
    if (it == m_entries.end())
        return -1;
    if (callback)
        *callback = it->second.callback;
    if (user)
        *user = it->second.user;
    return 0;
}

int StreamHandleMap::Unregister(int32_t handle)
{
    QMutexLocker lock(&m_lock);
    // Held blocks go too, or a later stream with the same number would receive them.
    m_early.erase(handle);
    if (m_starting > 0)
        m_stoppedWhileStarting.insert(handle);
    return m_entries.erase(handle) ? 0 : -1;
}

void StreamHandleMap::Deliver(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length,
                              bool opensStream)
{
    DataCallback callback = nullptr;
    intptr_t user = 0;
    std::vector<Block> early;
    {
        QMutexLocker lock(&m_lock);
        auto it = m_entries.find(handle);
        if (it == m_entries.end()) {
            if (m_starting > 0 && data != nullptr && length > 0 && !StillTheStopped(handle, opensStream)) {
                std::vector<Block>& kept = m_early[handle];
                // The bytes are copied, so the caller's buffer may be reused. Once the limit is
                // reached the newer blocks are dropped and the oldest stay.
                if (kept.size() < kMaxEarlyBlocks)
                    kept.push_back({dataKind, QByteArray(reinterpret_cast<const char*>(data), length)});
            }
            return;
        }
        callback = it->second.callback;
        user = it->second.user;
        if (!m_early.empty()) {
            auto held = m_early.find(handle);
            if (held != m_early.end()) {
                // Taken out under the lock, so no two deliveries can both pass on the same held
                // blocks.
                early.swap(held->second);
                m_early.erase(held);
            }
        }
    }
    // A zero user value counts as no receiver, and held blocks taken above are dropped as well.
    if (!callback || !user)
        return;
    for (const Block& b : early)
        callback(handle, b.kind, reinterpret_cast<const uint8_t*>(b.data.constData()), int32_t(b.data.size()), user);
    callback(handle, dataKind, data, length, user);
}

// Called with m_lock held, as it reads and changes the set of stopped handles.
bool StreamHandleMap::StillTheStopped(int32_t handle, bool opensStream)
{
    auto stopped = m_stoppedWhileStarting.find(handle);
    if (stopped == m_stoppedWhileStarting.end())
        return false;
    if (!opensStream)
        return true;
    // A new stream of this number began: what follows is the start's own.
    m_stoppedWhileStarting.erase(stopped);
    return false;
}

void StreamHandleMap::BeginStart()
{
    QMutexLocker lock(&m_lock);
    ++m_starting;
}

void StreamHandleMap::EndStart()
{
    QMutexLocker lock(&m_lock);
    // Starts may overlap: with two running, the first end leaves the count at 1 and clears
    // nothing.
    if (--m_starting > 0)
        return;
    m_stoppedWhileStarting.clear();
    // Blocks of a registered handle stay for its next Deliver; the rest have no receiver and are
    // discarded.
    for (auto it = m_early.begin(); it != m_early.end();)
        it = m_entries.count(it->first) ? std::next(it) : m_early.erase(it);
}
