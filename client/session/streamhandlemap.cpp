#include "streamhandlemap.h"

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
    return m_entries.erase(handle) ? 0 : -1;
}

void StreamHandleMap::Deliver(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length) const
{
    DataCallback callback = nullptr;
    intptr_t user = 0;
    if (Lookup(handle, &callback, &user) != 0 || !callback || !user)
        return;
    callback(handle, dataKind, data, length, user);
}
