#pragma once

#include <atomic>

#include <cstdint>
#include <cstdio>

// One decoding channel per window index: owns a player port, renders the stream into
// the pane's window, plays its sound, takes snapshots and writes the local recording
// of the stream that passes through it. The first argument of most operations is
// ignored (callers pass 0). Slot order is fixed; implementations override all of the
// pure ones.
class CDecodeChannel
{
public:
    // Called with (port, user) when a played file ends.
    using FileEndCallBack = void (*)(int32_t port, void* user);
    // Called with (window index, status, user).
    using StatusCallBack = void (*)(int32_t window, int32_t status, void* user);

    CDecodeChannel() = default;
    CDecodeChannel(const CDecodeChannel&) = delete;
    CDecodeChannel& operator=(const CDecodeChannel&) = delete;
    virtual ~CDecodeChannel() = default;

    /*  0 */ virtual void* SetWnd(void* wnd);
    /*  1 */ virtual void* GetWnd();
    /*  2 */ virtual bool SetTimerType(int flag) = 0;
    /*  3 */ virtual void Unused3(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
    /*  4 */ virtual void SetDisplayRegion(int ignored, int left, int top, int right, int bottom, int ignored2,
                                           int ignored3, uint8_t enable);
    /*  5 */ virtual bool open(int ignored, int kind, uint8_t realTime) = 0;
    /*  6 */ virtual bool close(int ignored) = 0;
    /*  7 */ virtual bool OpenFile(int ignored, int kind, const char* path) = 0;
    /*  8 */ virtual bool CloseFile(int ignored) = 0;
    /*  9 */ virtual bool StartPreview(int ignored) = 0;
    /* 10 */ virtual bool StopPreview(int ignored, int ignored2) = 0;
    /* 11 */ virtual bool InputData(int ignored, const uint8_t* data, int length, int ignored2, int width, int height,
                                    uint8_t yuv) = 0;
    /* 12 */ virtual bool OpenSound(int ignored) = 0;
    /* 13 */ virtual bool CloseSound(int ignored) = 0;
    /* 14 */ virtual bool CatchPic(int ignored, const char* path) = 0;
    /* 15 */ virtual bool SetColor(int ignored, int brightness, int contrast, int saturation, int hue) = 0;
    /* 16 */ virtual bool GetColor(int ignored, int* brightness, int* contrast, int* saturation, int* hue) = 0;
    /* 17 */ virtual bool Fast(int ignored) = 0;
    /* 18 */ virtual bool Slow(int ignored) = 0;
    /* 19 */ virtual bool Pause(int ignored, uint8_t pause) = 0;
    /* 20 */ virtual bool SetPlayPos(int ignored, float fraction) = 0;
    /* 21 */ virtual float GetPlayPos(int ignored) = 0;
    /* 22 */ virtual int64_t GetCurTimeStamp(int ignored) = 0;
    /* 23 */ virtual bool NextFrame(int ignored) = 0;
    /* 24 */ virtual bool PrevFrame(int ignored) = 0;
    /* 25 */ virtual int GetBufferValue(int ignored, int which) = 0;
    /* 26 */ virtual int GetSourceBufferRemain(int ignored) = 0;
    /* 27 */ virtual bool ResetSourceBuffer(int ignored) = 0;
    /* 28 */ virtual bool ResetBuffer(int ignored) = 0;
    /* 29 */ virtual bool RefreshPlay(int ignored) = 0;
    // query 1 only: record is six ints {year, month, day, hour, minute, second}.
    /* 30 */ virtual bool QueryPlayTime(int ignored, int query, void* record, int size, int* needed) = 0;
    /* 31 */ virtual bool StartDataRecord(int ignored, const char* path, int value) = 0;
    /* 32 */ virtual bool StopDataRecord(int ignored) = 0;
    /* 33 */ virtual bool StartRecord(int ignored, const char* path) = 0;
    // *isH265 receives 1 when the recorded stream was H.265.
    /* 34 */ virtual bool StopRecord(int ignored, int* isH265) = 0;
    /* 35 */ virtual bool IsRecording() = 0;
    /* 36 */ virtual bool SetVolume(int ignored, uint16_t volume) = 0;
    /* 37 */ virtual uint16_t GetVolume(int ignored) = 0;
    /* 38 */ virtual bool GetPictureSize(int ignored, int* width, int* height) = 0;
    /* 39 */ virtual bool SetPlayedTime(int ignored, uint32_t milliseconds) = 0;
    /* 40 */ virtual bool Unused40(int a, int b, int c) = 0;
    /* 41 */ virtual bool SetFileEndCallBack(int ignored, FileEndCallBack callback, void* user) = 0;
    /* 42 */ virtual bool SetStatusCallBack(int ignored, StatusCallBack callback, void* user) = 0;
    /* 43 */ virtual int SetPort(int port);
    /* 44 */ virtual int GetPort();
    /* 45 */ virtual int SetDisplayCallBack(int which, intptr_t a, intptr_t b) = 0;
    /* 46 */ virtual int SetFrameSize(int ignored, int ignored2, int ignored3, int width, int height, int ignored4,
                                      int ignored5) = 0;
    /* 47 */ virtual int Unused47() = 0;
    /* 48 */ virtual bool SetRenderStatus(uint8_t flag) = 0;

    // The path of the latest recording written as AVI; empty before the first one.
    const char* GetRecordName() const { return m_recordName; }
    bool IsOpened() const { return m_opened != 0; }
    // True once a write of the library-side recording failed (disk full); cleared when
    // a recording starts.
    bool RecordWriteFailed() const { return m_recordWriteFailed.load(); }

protected:
    // Written by the playback module, read by the position watcher.
    std::atomic<uint8_t> m_opened{0};
    std::atomic<int> m_kind{0};
    int m_port = 0;
    void* m_wnd = nullptr;
    FILE* m_dataRecordFile = nullptr;
    FILE* m_recordFile = nullptr;
    char m_recordName[256] = {};
    std::atomic<bool> m_recordWriteFailed{false};
};
