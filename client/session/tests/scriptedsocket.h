/*
 * Plays the device adapter for session tests: a stream start gets a numbered handle, one feeder
 * thread calls the callbacks of the open streams, and a test can hold the starts or stops of one
 * login until it releases them. The two locks have separate jobs: m_lock guards the stream table
 * and is held through the callbacks, while m_holdLock serves only the held calls, so a held call
 * does not stop the feeder. A callback must not start, stop or count streams here, because m_lock
 * is not recursive.
 */
#pragma once

#include <QMutex>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "isocketinterface.h"

// An adapter whose live streams deliver data from a thread of their own, keeping the
// adapters' promise: once DisconnectChanel returns, no callback of that stream runs.
// Other slots do nothing.
class ScriptedSocket : public ISocketInterFace
{
public:
    ScriptedSocket() = default;
    // The feeder thread uses the members, so it has to end before they are destroyed.
    ~ScriptedSocket() override { StopFeeding(); }

    // Next ConnectChanel answers this (0 or below: a failure); above 0 hands out fresh handles.
    std::atomic<int32_t> connectResult{1};
    // A held start is counted here only once released, whereas disconnects rises before the wait
    // of a held stop.
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int32_t> lastLogin{0};
    std::atomic<int32_t> lastStreamType{-1};
    std::atomic<int> keyFrames{0};
    // Rounds the feeder delivered to every open stream.
    std::atomic<int> rounds{0};
    // Stream stops of this login wait, as with a device that keeps its answer, until
    // ReleaseStops; stopsHeld counts those that began waiting.
    std::atomic<int32_t> heldLogin{0};
    // Never lowered, and raised under m_holdLock just before the wait. A test that sees it rise
    // can call ReleaseStops at once: that call cannot get the lock until the waiter sleeps.
    std::atomic<int> stopsHeld{0};
    // The same for stream starts.
    std::atomic<int32_t> heldConnectLogin{0};
    std::atomic<int> connectsHeld{0};

    void ReleaseStops()
    {
        // The value changes under the lock so that a waiter cannot test the old one and then miss
        // the wake-up. Starts and stops share the condition, hence notify_all; each waiter tests
        // its own value again.
        std::lock_guard lock(m_holdLock);
        heldLogin = 0;
        m_holdWake.notify_all();
    }
    void ReleaseConnects()
    {
        std::lock_guard lock(m_holdLock);
        heldConnectLogin = 0;
        m_holdWake.notify_all();
    }

    int OpenStreams() const
    {
        QMutexLocker lock(&m_lock);
        return int(m_streams.size());
    }

    // Starts delivering a block to every open stream, one after another, until stopped.
    void StartFeeding()
    {
        // Set before the thread exists, or its loop could end at the first test. Each start needs
        // a StopFeeding before the next one, since m_feeder holds a single thread.
        m_feeding = true;
        m_feeder = QThread::create([this] {
            static const uint8_t block[64] = {};
            while (m_feeding.load()) {
                {
                    QMutexLocker lock(&m_lock);
                    for (const auto& [handle, stream] : m_streams)
                        stream.callback(handle, 1, block, int32_t(sizeof block), stream.user);
                }
                // Rounds without an open stream count too. After reading 7, wait for 9 to be sure
                // of a whole round begun since: the one that makes 8 may already have been
                // running.
                ++rounds;
                QThread::yieldCurrentThread();
            }
        });
        m_feeder->start();
    }
    // Returns after the round in progress has ended; without a feeder it does nothing, so it may
    // be repeated.
    void StopFeeding()
    {
        m_feeding = false;
        if (m_feeder) {
            m_feeder->wait();
            delete m_feeder;
            m_feeder = nullptr;
        }
    }

    int32_t ConnectChanel(int32_t loginHandle, int32_t, int32_t streamType, void*, DataCallback callback,
                          intptr_t user) override
    {
        // Login 0 is never held, because 0 in heldConnectLogin means that nothing is.
        if (loginHandle != 0 && heldConnectLogin.load() == loginHandle) {
            std::unique_lock hold(m_holdLock);
            ++connectsHeld;
            m_holdWake.wait(hold, [&] { return heldConnectLogin.load() != loginHandle; });
        }
        ++connects;
        lastLogin = loginHandle;
        lastStreamType = streamType;
        // Read after the hold, so a test can still change the answer of a waiting start. Only the
        // sign matters: with 5 the first stream still gets handle 1.
        const int32_t result = connectResult.load();
        if (result <= 0)
            return result;
        QMutexLocker lock(&m_lock);
        const int32_t handle = ++m_nextHandle;
        // Once the lock is released the feeder may call back, possibly before the caller has
        // received the handle.
        m_streams[handle] = Stream{callback, user};
        return handle;
    }
    bool DisconnectChanel(int32_t streamHandle, int32_t login, int32_t) override
    {
        ++disconnects;
        if (login != 0 && heldLogin.load() == login) {
            std::unique_lock hold(m_holdLock);
            ++stopsHeld;
            m_holdWake.wait(hold, [&] { return heldLogin.load() != login; });
        }
        // Waits for a delivery in progress: the feeder holds the lock while it calls back.
        QMutexLocker lock(&m_lock);
        // False for a handle that is unknown or already stopped.
        return m_streams.erase(streamHandle) == 1;
    }

    int32_t ConnectDevice(Kalvo_DeviceInfo, Kalvo_DeviceInfo*) override { return 0; }
    bool DisconnectDevice(int32_t) override { return false; }
    int32_t GetDeviceConfig(int32_t, int32_t, int32_t, int32_t, void*, int32_t, int32_t*, bool) override
    {
        return kResultNotSupported;
    }
    int32_t SetDeviceConfig(int32_t, int32_t, int32_t, int32_t, const void*, int32_t, bool) override
    {
        return kResultNotSupported;
    }
    bool MakeKeyFrame(int32_t, int32_t, int32_t) override
    {
        ++keyFrames;
        return true;
    }
    bool PTZControl(int32_t, int32_t, int32_t, const PTZParams*, int32_t, int32_t, int32_t) override { return false; }
    int32_t StartTalk(int32_t, int32_t, TalkAudioCallback, intptr_t) override { return kResultNotSupported; }
    bool StopTalk(int32_t, int32_t) override { return false; }
    bool SendTalkData(int32_t, const char*, int32_t) override { return false; }
    int32_t SearchRecordFile(RecordQuery, RecordSearchCallback, intptr_t) override { return kResultNotSupported; }
    int32_t PlayBackByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, PositionCallback, DataCallback,
                                 intptr_t, int32_t) override
    {
        return kResultNotSupported;
    }
    int32_t DownLoadByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, const char*, PositionCallback,
                                 intptr_t) override
    {
        return kResultNotSupported;
    }
    int32_t PlayBackByTime(int32_t, int32_t, int32_t, int32_t, PositionCallback, DataCallback, intptr_t,
                           int32_t) override
    {
        return kResultNotSupported;
    }
    bool PausePlayBack(int32_t, int32_t, int32_t, bool) override { return false; }
    bool StopPlayBack(int32_t, int32_t, int32_t) override { return false; }
    bool StopDownLoad(int32_t, int32_t, int32_t) override { return false; }
    bool SeekPlayBack(int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    bool SearchDevice(Kalvo_LanDeviceInfo*, int32_t, int32_t*, int32_t) override { return false; }
    bool SyncDeviceTime(int32_t) override { return false; }
    int32_t ModifyDeviceIP(void*) override { return kResultNotSupported; }
    bool SetAlarmListen(int32_t, bool) override { return false; }
    int32_t SearchDeviceLog(int32_t, const void*, void*, int32_t, int32_t) override { return kResultNotSupported; }
    bool RebootDevice(int32_t) override { return false; }
    void SetCallBack(int32_t, AnyCallback, intptr_t) override {}

private:
    struct Stream
    {
        DataCallback callback;
        intptr_t user;
    };
    mutable QMutex m_lock;
    std::map<int32_t, Stream> m_streams;
    std::mutex m_holdLock;
    std::condition_variable m_holdWake;
    int32_t m_nextHandle = 0;
    std::atomic<bool> m_feeding{false};
    QThread* m_feeder = nullptr;
};
