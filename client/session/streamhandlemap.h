#pragma once

#include <QByteArray>
#include <QMutex>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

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
    // While a start is under way, the blocks of a handle not registered yet are kept
    // and go out first once it is: a library that streams from its answer on, before
    // the caller has the handle, must not lose the stream's first key frame. For a
    // handle unregistered during the start, what comes may be the stopped stream's, and
    // a library that numbers its streams anew may give the start that very number: its
    // blocks are dropped until one that opens a stream (the library's first block of
    // each stream, which follows a start's answer) or the start's end.
    void Deliver(int32_t handle, int32_t dataKind, const uint8_t* data, int32_t length, bool opensStream = false);

    // Around a library call that starts a stream; the kept blocks of a start that did
    // not register its handle are dropped at its end.
    void BeginStart();
    void EndStart();

private:
    // Whether a block for an unregistered handle may still be the stream stopped under
    // that number during a start. Under m_lock.
    bool StillTheStopped(int32_t handle, bool opensStream);

    struct Entry
    {
        DataCallback callback;
        intptr_t user;
    };
    struct Block
    {
        int32_t kind;
        QByteArray data;
    };
    mutable QMutex m_lock;
    std::map<int32_t, Entry> m_entries;
    int m_starting = 0;
    std::map<int32_t, std::vector<Block>> m_early;
    std::set<int32_t> m_stoppedWhileStarting;
};
