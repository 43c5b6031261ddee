#pragma once

// The user callback of a flow test: every call kept (alarms only up to a cap, so a
// flood does not fill memory), taken out by type and code.
#include <QList>
#include <QMutex>

#include <atomic>
#include <cstdint>

namespace calllog {

struct Call
{
    int type, code;
    qint64 v[6];
};

constexpr int64_t kKeptAlarms = 2000;

inline QMutex& Lock()
{
    static QMutex lock;
    return lock;
}
inline QList<Call>& Calls()
{
    static QList<Call> calls;
    return calls;
}
// Type-8 calls seen, kept or not.
inline std::atomic<int64_t>& Alarms()
{
    static std::atomic<int64_t> alarms{0};
    return alarms;
}

inline int Record(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                  intptr_t v6, void*)
{
    QMutexLocker l(&Lock());
    if (type == 8 && ++Alarms() > kKeptAlarms)
        return 0;
    Calls().append(Call{type, code, {v1, v2, v3, v4, v5, v6}});
    return 0;
}

// The calls of a type (and code, unless -1), removed from the log.
inline QList<Call> Take(int type, int code = -1)
{
    QMutexLocker l(&Lock());
    QList<Call> out, rest;
    for (const Call& c : Calls())
        (c.type == type && (code < 0 || c.code == code) ? out : rest).append(c);
    Calls() = rest;
    return out;
}

// Calls of (type, code) for a device (first value), left in the log.
inline int Count(int type, int code, qint64 device)
{
    QMutexLocker l(&Lock());
    int n = 0;
    for (const Call& c : Calls())
        n += c.type == type && c.code == code && c.v[0] == device ? 1 : 0;
    return n;
}

}  // namespace calllog
