#pragma once

// One player port: a stream cut into frames on the caller's thread, or a file read by a
// feeder thread of the port, queued (a stream within the open's buffer size) and decoded
// on the port's own thread while it plays; a live stream's picture that finds that
// thread idle is decoded on the caller's thread instead (within a share of its time).
// Each picture is converted where it is decoded, at the window's size, and pushed to the
// render bridge. The player-side AVI recording is written as the data comes in, so it
// keeps every frame even when decoding drops some.

#include "cfennicaviwriter.h"
#include "cfennicfile.h"
#include "cfennicpacketpool.h"
#include "cfennicscaler.h"
#include "cfennicsound.h"
#include "fennic.h"
#include "fennicstream.h"
#include "renderbridge.h"
#include "sivvet.h"

#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class CFennicPort
{
public:
    CFennicPort() = default;
    ~CFennicPort();
    CFennicPort(const CFennicPort&) = delete;
    CFennicPort& operator=(const CFennicPort&) = delete;

    void SetIndex(int32_t index) { m_index = index; }
    uint32_t LastError() const { return m_error.load(std::memory_order_relaxed); }

    bool OpenStream(uint32_t bufferSize);
    bool SetStreamOpenMode(uint32_t mode);
    bool CloseStream();
    bool InputData(const uint8_t* data, uint32_t length);
    bool RenderYUV420(const uint8_t* data, int32_t width, int32_t height);
    bool SetDisplayBuf(uint32_t frames);
    bool SetTimerType(uint32_t timerType);
    bool Play(void* window);
    bool Stop();

    bool SetDisplayRegion(const Fennic_Rect* rect, bool enable);
    bool SetParam(int32_t which, const int32_t* value);
    bool PictureSize(int32_t* width, int32_t* height);
    bool CatchPic(const char* path, int32_t format);
    bool SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue);
    bool GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue);

    bool SetSoundShare(bool on);
    bool SoundOff();
    bool SetVolume(uint16_t volume);
    uint16_t Volume() const { return m_volume.load(std::memory_order_relaxed); }

    bool StartDataRecord(const char* path);
    bool StopDataRecord();

    bool SetFileRefCallBack(Fennic_FileRefCallBack callback, void* user);
    bool OpenFile(const char* path);
    bool CloseFile();
    bool SetFileEndCallBack(Fennic_FileEndCallBack callback, void* user);
    bool SetDisplayCallBack(Fennic_DisplayCallBack callback, void* user);
    bool SetDrawCallBack(Fennic_DrawCallBack callback, void* user);

    uint32_t CurTimeStamp();
    uint32_t BufferValue(uint32_t which);
    uint32_t SourceBufferRemain();
    bool ResetSourceBuffer();
    bool ResetBuffer(uint32_t which);
    bool RefreshPlay();
    bool Pause(bool pause);
    bool ChangeSpeed(int step);

    // Files: where the shown picture lies (0 to 1), a new place by fraction or by
    // milliseconds from the start, one picture back. Streams have no places.
    float PlayPos();
    bool SetPlayPos(float fraction);
    bool SetPlayedTime(uint32_t milliseconds);
    // Pauses, then shows one more picture.
    bool NextFrame();
    bool PrevFrame();

    // For players built on this port that do not offer a call: FENNIC_NOT_SUPPORTED.
    bool Unsupported() { return Fail(FENNIC_NOT_SUPPORTED); }

    // Sees every decoder a port opens, flushes and closes and every packet it sends it
    // (Decoded once its pictures were taken), on the thread that decodes: what a
    // damaged stream did to the decoder can then be kept and replayed. One tap for all
    // ports; null removes it.
    enum class EDecoderEvent { Open, Flush, Packet, Decoded, Close };
    struct SDecoderEvent {
        int32_t port = 0;
        EDecoderEvent event = EDecoderEvent::Packet;
        AVCodecID codec = AV_CODEC_ID_NONE;
        bool key = false;
        const uint8_t* data = nullptr;
        int size = 0;
    };
    using DecoderTap = void (*)(const SDecoderEvent& event, void* user);
    static void SetDecoderTap(DecoderTap tap, void* user);

private:
    enum EKind { kVideoKey, kVideo, kAudio, kFileEnd };
    struct SQueued {
        AVBufferRef* buffer = nullptr;
        int size = 0;
        EKind kind = kVideo;
        AVCodecID codec = AV_CODEC_ID_NONE;
        int fps = 0;
        int audioRate = 0;
        int64_t index = -1;   // frame of the file
        int64_t timeMs = 0;   // the frame's own time; 0 unknown
        bool show = true;     // false: decoded only, on the way to a place
        uint32_t generation = 0;
    };

    bool Fail(uint32_t code);
    bool Opened() const { return m_reader != nullptr; }
    void ResetColour();
    void HandleFrame(const Sivvet_Frame& frame);
    void Record(const Sivvet_Frame& frame, const uint8_t* payload, int size);
    void FailRecording();
    // False when the frame could not be queued (no memory for it).
    bool Enqueue(const uint8_t* payload, int size, EKind kind, int audioRate);
    bool Enqueue(const uint8_t* payload, int size, SQueued item);
    // The file: frames fed from `from`, shown from `showFrom` on.
    void StartFeeder(int64_t from, int64_t showFrom);
    void StopFeeder();
    void FeedLoop(uint32_t generation, int64_t next, int64_t showFrom);
    bool SeekFile(int64_t target);
    void FileEnded(uint32_t generation);
    void ClearQueue();
    void StopThread();
    bool Playing() const { return m_thread.joinable(); }
    // Converts and pushes one picture to the window, when it has a sink.
    // The colour values (brightness, contrast, saturation, hue) are applied to it.
    static void Present(CRenderTarget& target, CFennicScaler& scaler, const AVFrame* frame, QRect region,
                        const std::array<int32_t, 4>& colour);
    void PresentNow(AVFrame* frame);

    // Decoding, on the port's thread or, for a live stream, on the feeding thread (the
    // one with the turn, m_decoding).
    void DecodeLoop();
    // turn: whether this thread holds the decoding turn, kept between calls.
    bool TakeNext(SQueued& item, bool& turn);
    void PopFront(SQueued& item);  // under m_queueLock
    void Process(SQueued& item);
    static bool HereBudgetLeft();
    void DecodeHere();
    void DropBacklog();
    void DecodeVideo(const SQueued& item);
    void Show(AVFrame* frame, const SQueued& item);
    bool OpenDecoder(AVCodecID codec);
    void CloseDecoder();
    void Tap(EDecoderEvent event, bool key = false, const uint8_t* data = nullptr, int size = 0) const;

    int32_t m_index = 0;
    std::atomic<uint32_t> m_error{FENNIC_NOERROR};

    // Guards the calls on the port and the input side (reader, recording).
    std::recursive_mutex m_lock;
    Sivvet_Handle m_reader = nullptr;
    uint32_t m_bufferSize = 0;
    bool m_fileOpen = false;
    std::unique_ptr<CFennicFile> m_file;  // changes only while no feeder runs
    int64_t m_feedFrom = 0;               // where the feeder starts at the next Play
    int64_t m_feedShowFrom = 0;
    std::thread m_feeder;
    bool m_inputNeedsKey = true;
    int64_t m_inputKeyMs = 0;             // time of the stream's last key frame
    int m_inputSinceKey = 0;
    int m_fps = 25;
    fennic::SStreamParams m_lastKey;
    std::unique_ptr<CFennicAviWriter> m_record;
    bool m_recordFailed = false;
    bool m_recordNeedsKey = true;
    QString m_filePath;
    CFennicScaler m_yuvScaler;
    CRenderTarget m_yuvTarget;
    AVFrame* m_yuvFrame = nullptr;
    CFennicPacketPool m_pool;

    // Shared with the decoding thread.
    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<SQueued> m_queue;
    size_t m_queuedBytes = 0;
    int m_queuedVideo = 0;
    bool m_stopping = false;
    bool m_paused = false;
    bool m_realTime = true;
    int m_speed = 0;  // file mode: pace times 2^m_speed
    std::condition_variable m_queueSpace;  // the feeder waits for room
    bool m_feederStop = false;
    int m_stepCredits = 0;    // pictures still to show while paused
    uint32_t m_generation = 0;  // a new place: older frames are dropped
    std::chrono::steady_clock::time_point m_due{};
    uint32_t m_displayBuf = 15;
    bool m_threadUp = false;  // the decoding thread runs and takes items
    bool m_decoding = false;  // a thread holds the decoder, the scaler and the target
    std::thread m_thread;

    std::atomic<void*> m_window{nullptr};
    std::atomic<bool> m_render{true};
    std::atomic<bool> m_sound{false};
    std::atomic<uint16_t> m_volume{0x7FFF};
    std::atomic<uint64_t> m_pictureSize{0};  // width << 32 | height
    std::atomic<uint32_t> m_packedTime{0};
    std::atomic<int64_t> m_shownIndex{-1};
    std::atomic<int64_t> m_shownTimeMs{0};
    std::atomic<uint32_t> m_timerType{1};

    std::mutex m_viewLock;  // region, colour, callbacks
    QRect m_region;
    std::array<int32_t, 4> m_colour{64, 64, 64, 64};  // brightness, contrast, saturation, hue
    Fennic_DisplayCallBack m_displayCallback = nullptr;
    void* m_displayUser = nullptr;
    Fennic_DrawCallBack m_drawCallback = nullptr;
    void* m_drawUser = nullptr;
    Fennic_FileEndCallBack m_fileEndCallback = nullptr;
    void* m_fileEndUser = nullptr;
    Fennic_FileRefCallBack m_fileRefCallback = nullptr;
    void* m_fileRefUser = nullptr;

    std::mutex m_lastLock;
    AVFrame* m_last = nullptr;  // the last decoded picture, for snapshots and redraws

    // Only the thread with the turn.
    AVCodecContext* m_decoder = nullptr;
    AVCodecID m_decoderCodec = AV_CODEC_ID_NONE;
    AVPacket* m_packet = nullptr;
    AVFrame* m_work = nullptr;
    bool m_decodeNeedsKey = true;
    uint32_t m_decodeGeneration = 0;
    CFennicScaler m_scaler;
    CRenderTarget m_target;
    CFennicSound m_soundOut;
    std::vector<uint8_t> m_i420;
};
