#pragma once

#include <QByteArray>
#include <QDateTime>

#include <atomic>
#include <cstdint>
#include <mutex>

class CDecodeChannel;
class ISocketInterFace;

// The live stream of one device channel: ties the adapter's real-time stream to the
// decoding channel of a window and runs the manual (player-side) and plan
// (library-side) recordings of it. The monitor module calls every local operation (the
// decoding channel, recordings) under its session lock, and the device's calls
// (ConnectStream, StopStream) on the device's strand under none; the stream's own
// fields have a lock of their own. The stream data arrives on the device library's thread.
class CRealSession
{
public:
    CRealSession(int32_t deviceId, int32_t channel, int32_t window);
    ~CRealSession();
    CRealSession(const CRealSession&) = delete;
    CRealSession& operator=(const CRealSession&) = delete;

    // StartDecode, then ConnectStream; the channel is stopped again when the device
    // gives no stream.
    bool OpenVideo(void* windowHandle, int32_t window);
    // 0, or -100 when the adapter could not stop the stream.
    int CloseVideo();
    // The local half of an open: the window's decoding channel plays this session's
    // stream. Asks no device.
    bool StartDecode(void* windowHandle, int32_t window);
    // Undoes StartDecode after the device gave no stream; the window is kept.
    void StopDecode();
    // The local half of a close: once it returns no data of the stream reaches a
    // decoding channel, and the window's channel is stopped. The stream itself runs on
    // until StopStream.
    void CloseDecode();
    // The device half of an open: stops the stream this session still has, then asks
    // the device for the new one. True when it runs.
    bool ConnectStream(void* windowHandle);
    // Stops the stream through the adapter that opened it; true when it stopped.
    bool StopStream();
    void AttachWindow(void* windowHandle);
    void SetTimerFlag(bool flag) { m_timerFlag = flag; }
    bool Capture(const char* path);
    void OpenSound();
    void CloseSound();
    void SetColor(int brightness, int contrast, int saturation, int hue);
    void SetVolume(int volume);
    bool GetVolume(int* volume);
    void SetDisplayRegion(void* windowHandle, int left, int top, int right, int bottom, int value1, int value2,
                          bool enable);
    bool SetRenderStatus(uint8_t flag);

    bool StartManualRecord(const QByteArray& root);
    void StopManualRecord();
    bool StartPlanRecord(const QByteArray& root);
    bool StopPlanRecord();
    // Whether the channel writes a plan recording; refreshes the plan flag.
    bool IsRecording();

    // Who sends this stream, so that a file just begun can ask for a key frame instead of
    // waiting for the next one. The adapter is null while no stream runs.
    struct StreamSource
    {
        ISocketInterFace* socket = nullptr;
        int32_t login = 0;
        int32_t channel = 0;
        int32_t type = 0;
    };
    StreamSource Source() const;

    // The adapter's data callback; user is the session.
    static void StreamDataCallback(int32_t streamHandle, int32_t dataType, const uint8_t* data, int32_t length,
                                   intptr_t user);
    void OnStreamData(int32_t streamHandle, int32_t dataType, const uint8_t* data, int32_t length);

    int32_t DeviceId() const { return m_deviceId; }
    int32_t Channel() const { return m_channel; }
    int32_t Window() const { return m_window.load(); }
    void SetWindow(int32_t window) { m_window.store(window); }
    int32_t StreamHandle() const;
    int32_t StreamType() const;
    void SetStreamType(int32_t type);
    int32_t DecodeWindow() const { return m_decodeWindow.load(); }
    bool SoundOn() const { return m_soundOn; }
    // The module's open under way (0: none), readable by a strand without the module's lock.
    uint64_t OpenTicket() const { return m_openTicket.load(); }
    void SetOpenTicket(uint64_t ticket) { m_openTicket.store(ticket); }

    bool ManualRecording() const { return m_manualRecording; }
    int32_t ManualStart() const { return m_manualStart; }
    int32_t ManualEnd() const { return m_manualEnd; }
    const QByteArray& ManualFile() const { return m_manualFile; }
    const QByteArray& ManualRoot() const { return m_manualRoot; }
    bool PlanRecording() const { return m_planRecording; }
    int32_t PlanStart() const { return m_planStart; }
    int32_t PlanEnd() const { return m_planEnd; }
    const QByteArray& PlanFile() const { return m_planFile; }
    const QByteArray& PlanRoot() const { return m_planRoot; }

    // The channel that serves m_decodeWindow, or null.
    CDecodeChannel* DecodeChannel() const;

    // Tests: where the sessions find decoding channels and what time it is. Null
    // restores the play-window table and the system clock.
    using ChannelSource = CDecodeChannel* (*)(int window);
    using Clock = QDateTime (*)();
    static void SetChannelSourceForTest(ChannelSource source);
    static void SetClockForTest(Clock clock);
    static QDateTime Now();

    // The library's end, for many sessions at once: stops the stream alone; the rest of
    // CloseVideo (the decoding channel, a recording's file) follows when the session goes.
    void StopStreamBeforeEnd();

private:
    // <root>/<window + 1>/<start time>.<extension>; creates the folder. False when the
    // folder cannot be made. A name that exists, or is `taken`, moves to the next
    // millisecond, and `start` with it: the start kept for the file is its name's.
    bool MakeRecordPath(const QByteArray& root, bool collapseSlashes, QDateTime& start, const char* extension,
                        const QByteArray& taken, QByteArray& path, QByteArray& file) const;
    QByteArray RecordFolder(const QByteArray& root, bool collapseSlashes) const;
    int32_t m_deviceId;
    int32_t m_channel;
    std::atomic<int32_t> m_window;  // also read by the data thread
    // The stream's fields below it: set on a device's strand, read by the module.
    mutable std::mutex m_streamLock;
    int32_t m_streamHandle = 0;
    bool m_closeOnEnd = false;  // StopStreamBeforeEnd stopped the stream of an open video
    int32_t m_streamType = 0;
    // Read by the data thread while the module reopens or closes the session.
    std::atomic<int32_t> m_decodeWindow{-1};
    // Held by the data thread while it hands a block to the channel, so that a close
    // knows no block of this stream goes into a window another session takes next.
    std::mutex m_dataGate;
    std::atomic<uint64_t> m_openTicket{0};
    bool m_manualRecording = false;
    bool m_soundOn = false;
    int32_t m_manualStart = 0;
    int32_t m_manualEnd = 0;
    QByteArray m_manualFile;
    QByteArray m_manualRoot;
    bool m_planRecording = false;
    int32_t m_planStart = 0;
    int32_t m_planEnd = 0;
    QByteArray m_planFile;
    QByteArray m_planRoot;
    int32_t m_pictureWidth = 0;   // data thread only
    int32_t m_pictureHeight = 0;  // data thread only
    bool m_timerFlag = false;

    // The adapter and login that opened m_streamHandle (under m_streamLock): the stream
    // must be stopped before the session is freed even when the device record is gone.
    ISocketInterFace* m_streamSocket = nullptr;
    int32_t m_streamLogin = 0;
};
