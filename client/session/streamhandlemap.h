#pragma once

#include <QMutex>

#include <cstdint>
#include <map>

// Routes a device library's stream data to the session that opened the stream: stream
// handle -> the caller's data callback and its user value. The lock is held only while
// the map is touched, so a callback never runs under it.
class StreamHandleMap
{
public:
    using DataCallback = void (*)(int32_t streamHandle, int32_t dataKind, const uint8_t* data, int32_t length,
                                  intptr_t user);

    // Replaces an existing entry. Always 0.
    int Register(int32_t handle, DataCallback callback, intptr_t user);
    // 0 with the pair copied out; -1 when absent (outputs untouched).
    int Lookup(int32_t handle, DataCallback* callback, intptr_t* user) const;
    // 0 when erased, -1 when absent.
    int Unregister(int32_t handle);

    // Relays one block: only to an entry whose callback and user value are both set.
    void Deliver(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length) const;

private:
    struct Entry
    {
        DataCallback callback;
        intptr_t user;
    };
    mutable QMutex m_lock;
    std::map<int32_t, Entry> m_entries;
};
