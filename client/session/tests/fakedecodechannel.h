/*
 * Answers decoding calls without decoding anything: an override returns a scripted result or a
 * fixed value, and some also raise a counter or keep their argument. A test sets the result fields
 * first, drives the code that uses the channel, then reads the counters and kept arguments. The
 * plain fields have no lock and belong to the thread that drives the channel. Only the picture
 * size, the input count and the first input block are prepared for a second thread, by atomics and
 * a mutex.
 */
#pragma once

#include <QByteArray>
#include <QMutex>

#include <atomic>

#include "cdecodechannel.h"

// A decoding channel whose results the test sets and whose calls it counts. Stream
// data and picture-size queries arrive on the adapter's thread.
class FakeDecodeChannel : public CDecodeChannel
{
public:
    explicit FakeDecodeChannel(int port) { m_port = port; }

    // Scripted results.
    bool openResult = true;
    bool previewResult = true;
    bool dataRecordResult = true;
    bool recordResult = true;
    bool stopRecordResult = true;
    // Handed out through StopRecord's pointer, whatever stopRecordResult says.
    int stopRecordIsH265 = 0;
    bool catchResult = true;
    // At 0 GetPictureSize reports failure, as before a first picture; a test stores a positive
    // width to make a size known.
    std::atomic<int> pictureWidth{0};
    std::atomic<int> pictureHeight{0};

    // Observed state.
    int opens = 0;
    int closes = 0;
    int previewStops = 0;
    int dataRecordStarts = 0;
    int dataRecordStops = 0;
    int recordStarts = 0;
    int recordStops = 0;
    int renderCalls = 0;
    uint8_t renderFlag = 0;
    // Follows recordResult at a start and is cleared by a stop, even one scripted to fail.
    bool recording = false;
    uint16_t volume = 0;
    QByteArray lastDataRecordPath;
    QByteArray lastRecordPath;
    QByteArray lastPicture;
    std::atomic<int> inputs{0};

    bool IsOpen() const { return m_opened != 0; }
    void FailRecordWrite() { m_recordWriteFailed = true; }

    bool SetTimerType(int) override { return true; }
    // A refused open still counts and still stores the kind, and it leaves the channel closed even
    // if it was open before.
    bool open(int, int kind, uint8_t) override
    {
        ++opens;
        m_kind = kind;
        m_opened = openResult ? 1 : 0;
        return openResult;
    }
    bool close(int) override
    {
        ++closes;
        m_opened = 0;
        return true;
    }
    bool OpenFile(int, int, const char*) override { return false; }
    bool CloseFile(int) override { return false; }
    bool StartPreview(int) override { return previewResult; }
    bool StopPreview(int, int) override
    {
        ++previewStops;
        return true;
    }
    bool InputData(int, const uint8_t* data, int length, int, int, int, uint8_t) override
    {
        // The post-increment lets exactly one call see 0, so only the first block of the object's
        // life is kept; close and open do not start the count again. The bytes are copied, so the
        // caller may reuse its buffer.
        if (inputs++ == 0) {
            QMutexLocker lock(&m_firstLock);
            m_firstInput = QByteArray(reinterpret_cast<const char*>(data), length);
        }
        return true;
    }
    // Returns a copy made under the lock; it is empty until a block has been stored.
    QByteArray FirstInput() const
    {
        QMutexLocker lock(&m_firstLock);
        return m_firstInput;
    }
    bool OpenSound(int) override { return true; }
    bool CloseSound(int) override { return true; }
    // Keeps the path even when the result is a failure; no picture file is written.
    bool CatchPic(int, const char* path) override
    {
        lastPicture = path;
        return catchResult;
    }
    bool SetColor(int, int, int, int, int) override { return true; }
    bool GetColor(int, int*, int*, int*, int*) override { return false; }
    bool Fast(int) override { return false; }
    bool Slow(int) override { return false; }
    bool Pause(int, uint8_t) override { return false; }
    bool SetPlayPos(int, float) override { return false; }
    float GetPlayPos(int) override { return 0; }
    int64_t GetCurTimeStamp(int) override { return 0; }
    bool NextFrame(int) override { return false; }
    bool PrevFrame(int) override { return false; }
    int GetBufferValue(int, int) override { return 0; }
    int GetSourceBufferRemain(int) override { return 0; }
    bool ResetSourceBuffer(int) override { return false; }
    bool ResetBuffer(int) override { return false; }
    bool RefreshPlay(int) override { return false; }
    bool QueryPlayTime(int, int, void*, int, int*) override { return false; }
    bool StartDataRecord(int, const char* path, int) override
    {
        ++dataRecordStarts;
        lastDataRecordPath = path;
        return dataRecordResult;
    }
    bool StopDataRecord(int) override
    {
        ++dataRecordStops;
        return true;
    }
    // A scripted failure still counts and keeps the path, but leaves recording false.
    bool StartRecord(int, const char* path) override
    {
        ++recordStarts;
        lastRecordPath = path;
        recording = recordResult;
        return recordResult;
    }
    bool StopRecord(int, int* isH265) override
    {
        ++recordStops;
        recording = false;
        if (isH265)
            *isH265 = stopRecordIsH265;
        return stopRecordResult;
    }
    bool IsRecording() override { return recording; }
    bool SetVolume(int, uint16_t v) override
    {
        volume = v;
        return true;
    }
    uint16_t GetVolume(int) override { return volume; }
    // Both pointers must be valid, as they are written even when the answer is false. Width alone
    // decides: 0 x 144 is a failure, 176 x 0 a success.
    bool GetPictureSize(int, int* width, int* height) override
    {
        *width = pictureWidth.load();
        *height = pictureHeight.load();
        return *width > 0;
    }
    bool SetPlayedTime(int, uint32_t) override { return false; }
    bool Unused40(int, int, int) override { return false; }
    bool SetFileEndCallBack(int, FileEndCallBack, void*) override { return false; }
    bool SetStatusCallBack(int, StatusCallBack, void*) override { return true; }
    int SetDisplayCallBack(int, intptr_t, intptr_t) override { return 0; }
    int SetFrameSize(int, int, int, int, int, int, int) override { return 0; }
    int Unused47() override { return 0; }
    bool SetRenderStatus(uint8_t flag) override
    {
        ++renderCalls;
        renderFlag = flag;
        return true;
    }
    void SetDisplayRegion(int, int, int, int, int, int, int, uint8_t) override {}

private:
    // Mutable so that the const FirstInput can lock it.
    mutable QMutex m_firstLock;
    QByteArray m_firstInput;
};
