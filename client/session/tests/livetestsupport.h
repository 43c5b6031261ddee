#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>

#include <cstring>
#include <map>

#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "csessionstate.h"
#include "fakedecodechannel.h"

// Shared pieces of the live-view tests: fake channels by window, a settable clock and
// a recorder of the user callbacks.
namespace livetest {

inline QMutex& Lock()
{
    static QMutex lock;
    return lock;
}

inline std::map<int, FakeDecodeChannel*>& Channels()
{
    static std::map<int, FakeDecodeChannel*> channels;
    return channels;
}

// The channel source handed to the sessions: one fake per window, made on demand.
inline CDecodeChannel* ChannelFor(int window)
{
    if (window < 0)
        return nullptr;
    QMutexLocker lock(&Lock());
    FakeDecodeChannel*& channel = Channels()[window];
    if (!channel)
        channel = new FakeDecodeChannel(window);
    return channel;
}

inline FakeDecodeChannel* Fake(int window) { return static_cast<FakeDecodeChannel*>(ChannelFor(window)); }

// Only while no stream delivers data.
inline void ResetChannels()
{
    QMutexLocker lock(&Lock());
    for (auto& [window, channel] : Channels())
        delete channel;
    Channels().clear();
}

inline QDateTime& NowValue()
{
    static QDateTime now(QDate(2015, 6, 23), QTime(10, 11, 12, 345));
    return now;
}
inline QDateTime Now()
{
    QMutexLocker lock(&Lock());
    return NowValue();
}
inline void SetNow(const QDateTime& now)
{
    QMutexLocker lock(&Lock());
    NowValue() = now;
}

struct Event
{
    int32_t type;
    int32_t code;
    intptr_t v[6];
    QByteArray text;  // (7, 0): the text at the fourth value
};

inline QList<Event>& EventList()
{
    static QList<Event> events;
    return events;
}

inline int RecordEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                       intptr_t v6, void*)
{
    Event e{type, code, {v1, v2, v3, v4, v5, v6}, {}};
    if (type == 7 && code == 0 && v4)
        e.text = QByteArray(reinterpret_cast<const char*>(v4), int(v3));
    QMutexLocker lock(&Lock());
    EventList().append(e);
    return 0;
}

inline void StartRecordingEvents() { CEventSink::SetCallback(&RecordEvent, nullptr); }

// Events of a (type, code) seen since the last TakeEvents, removed from the list.
inline QList<Event> TakeEvents(int32_t type, int32_t code)
{
    QMutexLocker lock(&Lock());
    QList<Event> out;
    QList<Event> rest;
    for (const Event& e : EventList())
        (e.type == type && e.code == code ? out : rest).append(e);
    EventList() = rest;
    return out;
}

inline void ClearEvents()
{
    QMutexLocker lock(&Lock());
    EventList().clear();
}

inline int32_t AddDevice(const char* name, int32_t vendor, int32_t loginHandle)
{
    Kalvo_DeviceInfo d;
    std::strncpy(d.Name, name, sizeof d.Name - 1);
    std::strcpy(d.Address, "127.0.0.1");
    d.Vendor = vendor;
    CDeviceInfoManager* store = CDeviceInfoManager::GetInstance();
    if (!store->AddDevice(&d))
        return 0;
    Kalvo_DeviceInfo* record = store->AcquireDevice(d.ID);
    store->UpdateRecord(record, [loginHandle](Kalvo_DeviceInfo& r) { r.LoginHandle = loginHandle; });
    record->Release();
    return d.ID;
}

}  // namespace livetest
