#pragma once

#include <QMutex>

#include <atomic>
#include <vector>

#include "cdecodechannel.h"
#include "sivvet.h"

struct AviWriter;

// The software decoding channel: hands a live or playback stream, or a local file, to
// the player that fits the device's maker and writes the local recording (raw stream,
// AVI, or H.265 once the stream turns out to be H.265) from the data passing through.
// Kinds: 0 own maker, 1 ONVIF, 2 and 3 the other makers' players (not available here:
// their player operations fail), 4 none, 5 stream without decoding, 6 local files
// only, 7 no player at all.
class CDecodeSoftChannel : public CDecodeChannel
{
public:
    explicit CDecodeSoftChannel(int port);
    ~CDecodeSoftChannel() override;

    bool SetTimerType(int flag) override;
    void Unused3(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e) override;
    void SetDisplayRegion(int ignored, int left, int top, int right, int bottom, int ignored2, int ignored3,
                          uint8_t enable) override;
    bool open(int ignored, int kind, uint8_t realTime) override;
    bool close(int ignored) override;
    bool OpenFile(int ignored, int kind, const char* path) override;
    bool CloseFile(int ignored) override;
    bool StartPreview(int ignored) override;
    bool StopPreview(int ignored, int ignored2) override;
    bool InputData(int ignored, const uint8_t* data, int length, int ignored2, int width, int height,
                   uint8_t yuv) override;
    bool OpenSound(int ignored) override;
    bool CloseSound(int ignored) override;
    bool CatchPic(int ignored, const char* path) override;
    bool SetColor(int ignored, int brightness, int contrast, int saturation, int hue) override;
    bool GetColor(int ignored, int* brightness, int* contrast, int* saturation, int* hue) override;
    bool Fast(int ignored) override;
    bool Slow(int ignored) override;
    bool Pause(int ignored, uint8_t pause) override;
    bool SetPlayPos(int ignored, float fraction) override;
    float GetPlayPos(int ignored) override;
    int64_t GetCurTimeStamp(int ignored) override;
    bool NextFrame(int ignored) override;
    bool PrevFrame(int ignored) override;
    int GetBufferValue(int ignored, int which) override;
    int GetSourceBufferRemain(int ignored) override;
    bool ResetSourceBuffer(int ignored) override;
    bool ResetBuffer(int ignored) override;
    bool RefreshPlay(int ignored) override;
    bool QueryPlayTime(int ignored, int query, void* record, int size, int* needed) override;
    bool StartDataRecord(int ignored, const char* path, int value) override;
    bool StopDataRecord(int ignored) override;
    bool StartRecord(int ignored, const char* path) override;
    bool StopRecord(int ignored, int* isH265) override;
    bool IsRecording() override;
    bool SetVolume(int ignored, uint16_t volume) override;
    uint16_t GetVolume(int ignored) override;
    bool GetPictureSize(int ignored, int* width, int* height) override;
    bool SetPlayedTime(int ignored, uint32_t milliseconds) override;
    bool Unused40(int a, int b, int c) override;
    bool SetFileEndCallBack(int ignored, FileEndCallBack callback, void* user) override;
    bool SetStatusCallBack(int ignored, StatusCallBack callback, void* user) override;
    int SetDisplayCallBack(int which, intptr_t a, intptr_t b) override;
    int SetFrameSize(int ignored, int ignored2, int ignored3, int width, int height, int ignored4,
                     int ignored5) override;
    int Unused47() override;
    bool SetRenderStatus(uint8_t flag) override;

    // True once a write of the current recording failed (disk full, ...): the file is
    // incomplete from there on and the owner should stop the recording. Cleared when a
    // recording starts.

    // The size of the hold buffer that raw recording holds one block back in.
    static constexpr int kHeldBlockSize = 1048576;

private:
    // The helpers below run with recordLock held.
    // Holds the block back and writes the one held before (raw recording).
    void WriteHeld(const uint8_t* data, int length);
    // StartRecord's steps; true when an AVI writer exists afterwards.
    bool ReopenRecord(const char* path);
    // StartRecord's steps; true when the file is open.
    bool StartRecordLocked(const char* path);
    // Cuts the block into frames and adds them to the AVI writer; true when any was added.
    bool FeedAvi(const uint8_t* data, int length);
    void SwitchToH265();
    void CloseRecordFile();

    AviWriter* m_aviWriter = nullptr;
    Sivvet_Handle m_reader = nullptr;
    int m_keySeen = 0;
    int m_videoCodec = -1;
    uint8_t m_h265Switched = 0;
    uint8_t m_aviMode = 0;
    QMutex m_recordLock;
    int m_heldLength = 0;
    std::vector<uint8_t> m_heldBlock;
    intptr_t m_drawHook[2] = {0, 0};
    int m_rgbWidth = 1920;
    int m_rgbHeight = 1080;
    uint8_t* m_rgbBuffer = nullptr;
};
