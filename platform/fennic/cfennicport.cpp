#include "cfennicport.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv/planar_functions.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

namespace {
// Frames a file feeder keeps ahead of the decoder.
constexpr int kFileQueueFrames = 12;

// A thread that feeds live streams decodes their pictures itself while the port's own
// thread is idle, which saves that thread's wake-up per picture; but only for a quarter
// of its time, so that a device library's reader carrying many streams keeps up with
// its socket, and the rest goes to the ports' threads.
constexpr auto kHereWindow = std::chrono::milliseconds(200);
constexpr auto kHereShare = kHereWindow / 4;

struct SHereBudget {
    std::chrono::steady_clock::time_point windowStart{};
    std::chrono::steady_clock::duration used{};
};
thread_local SHereBudget t_hereBudget;

std::atomic<CFennicPort::DecoderTap> g_decoderTap{nullptr};
std::atomic<void*> g_decoderTapUser{nullptr};

// Each colour value runs from 0 to 128; 64 leaves the picture as it is.
constexpr int32_t kNeutralColour = 64;

// A 3 x 3 colour matrix (rows and columns B, G, R, as the image's bytes lie) over the
// picture, in libyuv's steps of 1/64. Each row's rounding goes to its diagonal, so that
// greys stay grey.
void ApplyColourMatrix(QImage& image, const double (&m)[3][3])
{
    int8_t argb[16] = {};
    for (int row = 0; row < 3; ++row) {
        int others = 0;
        for (int col = 0; col < 3; ++col) {
            if (col != row) {
                argb[row * 4 + col] = static_cast<int8_t>(std::lround(m[row][col] * 64));
                others += argb[row * 4 + col];
            }
        }
        argb[row * 4 + row] = static_cast<int8_t>(std::clamp(64 - others, -128, 127));
    }
    argb[15] = 64;
    uchar* bits = image.bits();
    const int stride = static_cast<int>(image.bytesPerLine());
    // libyuv's vector code takes widths of whole 8 pixels only: the rest of a line is a
    // narrow strip of its own, else the whole picture goes the slow way.
    const int whole = image.width() & ~7, rest = image.width() - whole;
    if (whole > 0)
        libyuv::ARGBColorMatrix(bits, stride, bits, stride, argb, whole, image.height());
    if (rest > 0)
        libyuv::ARGBColorMatrix(bits + whole * 4, stride, bits + whole * 4, stride, argb, rest, image.height());
}

// The port's brightness, contrast, saturation and hue on the converted picture, in
// place: brightness shifts and contrast stretches each component around the middle
// grey, saturation moves the colours from or beyond their grey, hue turns them about
// the grey axis by up to half a turn either way. Nothing is done at the neutral values.
// Saturation and hue are two passes: one matrix of both could overflow libyuv's
// coefficients and its sums of products.
void AdjustColour(QImage& image, const std::array<int32_t, 4>& colour)
{
    const auto [brightness, contrast, saturation, hue] = colour;
    if (brightness != kNeutralColour || contrast != kNeutralColour) {
        const double gain = double(contrast) / kNeutralColour;
        const int offset = (brightness - kNeutralColour) * 2;
        uint8_t table[256 * 4];
        for (int i = 0; i < 256; ++i) {
            const int v = std::clamp(int(std::lround((i - 128) * gain)) + 128 + offset, 0, 255);
            table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = static_cast<uint8_t>(v);
            table[i * 4 + 3] = static_cast<uint8_t>(i);
        }
        libyuv::RGBColorTable(image.bits(), static_cast<int>(image.bytesPerLine()), table, 0, 0, image.width(),
                              image.height());
    }
    if (saturation != kNeutralColour) {
        // Towards the picture's own grey (BT.601 weights of B, G and R) and past the colour.
        const double s = double(saturation) / kNeutralColour;
        const double w[3] = {0.114, 0.587, 0.299};
        double m[3][3];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                m[row][col] = (1 - s) * w[col] + (row == col ? s : 0);
        ApplyColourMatrix(image, m);
    }
    if (hue != kNeutralColour) {
        const double angle = double(hue - kNeutralColour) / kNeutralColour * M_PI;
        const double c = std::cos(angle), third = (1 - c) / 3, turn = std::sin(angle) / std::sqrt(3.0);
        const double m[3][3] = {{c + third, third - turn, third + turn},
                                {third + turn, c + third, third - turn},
                                {third - turn, third + turn, c + third}};
        ApplyColourMatrix(image, m);
    }
}

bool NeutralColour(const std::array<int32_t, 4>& colour)
{
    return std::all_of(colour.begin(), colour.end(), [](int32_t v) { return v == kNeutralColour; });
}
}  // namespace

void CFennicPort::SetDecoderTap(DecoderTap tap, void* user)
{
    g_decoderTap.store(nullptr);
    g_decoderTapUser.store(user);
    g_decoderTap.store(tap);
}

void CFennicPort::Tap(EDecoderEvent event, bool key, const uint8_t* data, int size) const
{
    const DecoderTap tap = g_decoderTap.load(std::memory_order_acquire);
    if (tap == nullptr)
        return;
    SDecoderEvent e;
    e.port = m_index;
    e.event = event;
    e.codec = m_decoderCodec;
    e.key = key;
    e.data = data;
    e.size = size;
    tap(e, g_decoderTapUser.load(std::memory_order_relaxed));
}

CFennicPort::~CFennicPort()
{
    StopFeeder();
    StopThread();
    if (m_reader != nullptr)
        Sivvet_Destroy(m_reader);
    ClearQueue();
    av_frame_free(&m_last);
    av_frame_free(&m_yuvFrame);
}

bool CFennicPort::Fail(uint32_t code)
{
    m_error.store(code, std::memory_order_relaxed);
    return false;
}

// --- stream input ----------------------------------------------------------------------

bool CFennicPort::OpenStream(uint32_t bufferSize)
{
    std::lock_guard lock(m_lock);
    if (Opened() || m_fileOpen)
        return Fail(FENNIC_ORDER_ERROR);
    if (bufferSize == 0 || bufferSize > 0x7fffffffu)
        return Fail(FENNIC_PARA_OVER);
    m_reader = Sivvet_CreateEx(0, static_cast<int32_t>(bufferSize));
    if (m_reader == nullptr)
        return Fail(FENNIC_PARA_OVER);
    m_bufferSize = bufferSize;
    m_inputNeedsKey = true;
    m_lastKey = {};
    m_fps = 25;
    {
        std::lock_guard queue(m_queueLock);
        m_realTime = true;
        m_paused = false;
        m_speed = 0;
    }
    m_pictureSize.store(0);
    m_packedTime.store(0);
    m_shownIndex.store(-1);
    m_shownTimeMs.store(0);
    m_inputKeyMs = 0;
    return true;
}

bool CFennicPort::SetStreamOpenMode(uint32_t mode)
{
    std::lock_guard lock(m_lock);
    if (!Opened() || Playing())
        return Fail(FENNIC_ORDER_ERROR);
    if (mode > 1)
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard queue(m_queueLock);
    m_realTime = mode == 0;
    return true;
}

bool CFennicPort::CloseStream()
{
    std::lock_guard lock(m_lock);
    if (!Opened())
        return Fail(FENNIC_ORDER_ERROR);
    StopThread();
    if (m_record) {
        m_record->Finish();
        m_record.reset();
    }
    m_recordFailed = false;
    Sivvet_Destroy(m_reader);
    m_reader = nullptr;
    ClearQueue();
    m_sound.store(false);
    m_pictureSize.store(0);
    m_packedTime.store(0);
    ResetColour();
    std::lock_guard last(m_lastLock);
    av_frame_free(&m_last);
    return true;
}

bool CFennicPort::InputData(const uint8_t* data, uint32_t length)
{
    if (data == nullptr || length == 0 || length > 0x7fffffffu)
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard lock(m_lock);
    if (!Opened())
        return Fail(FENNIC_ORDER_ERROR);
    {
        std::lock_guard queue(m_queueLock);
        if (m_queuedBytes + length > m_bufferSize) {
            // A picture lost: the ones after it refer to it.
            m_inputNeedsKey = true;
            return Fail(FENNIC_BUF_OVER);
        }
    }
    if (!Sivvet_InputData(m_reader, data, static_cast<int32_t>(length)))
        return Fail(FENNIC_PARA_OVER);
    while (const Sivvet_Frame* frame = Sivvet_GetNextFrame(m_reader))
        HandleFrame(*frame);
    return true;
}

void CFennicPort::HandleFrame(const Sivvet_Frame& frame)
{
    if (!frame.whole) {
        // Bytes were lost: the pictures that follow lack their references.
        m_inputNeedsKey = true;
        m_recordNeedsKey = true;
        return;
    }
    if (frame.data == nullptr || (frame.type != SIVVET_VIDEO && frame.type != SIVVET_AUDIO))
        return;
    const int head = fennic::PrivateHeadSize(frame.type, frame.subtype);
    const int size = frame.length - head;
    if (size <= 0)
        return;
    const uint8_t* payload = frame.data + head;
    if (frame.type == SIVVET_AUDIO) {
        if (m_sound.load(std::memory_order_relaxed))
            Enqueue(payload, size, kAudio, frame.audioRate > 0 ? frame.audioRate : 8000);
        return;
    }
    const bool key = frame.subtype == SIVVET_KEY_FRAME;
    if (key) {
        m_lastKey = {fennic::KeyFrameCodec(frame.codec, payload, size), frame.width, frame.height,
                     fennic::UsableFrameRate(frame.frameRate)};
        m_fps = m_lastKey.fps;
        m_packedTime.store(frame.packedTime, std::memory_order_relaxed);
        m_inputKeyMs = int64_t(fennic::PackedTimeToEpoch(frame.packedTime)) * 1000;
        m_inputSinceKey = 0;
        m_inputNeedsKey = false;
    } else {
        ++m_inputSinceKey;
    }
    Record(frame, payload, size);
    if (!m_inputNeedsKey && !Enqueue(payload, size, key ? kVideoKey : kVideo, 0))
        m_inputNeedsKey = true;
}

bool CFennicPort::Enqueue(const uint8_t* payload, int size, EKind kind, int audioRate)
{
    SQueued item;
    item.kind = kind;
    item.codec = m_lastKey.codec;
    item.fps = m_fps;
    item.audioRate = audioRate;
    // A picture's time: its key frame's and the pictures since at the stream's rate.
    if (kind != kAudio && m_inputKeyMs > 0)
        item.timeMs = m_inputKeyMs + int64_t(m_inputSinceKey) * 1000 / std::max(1, m_fps);
    return Enqueue(payload, size, item);
}

bool CFennicPort::Enqueue(const uint8_t* payload, int size, SQueued item)
{
    AVBufferRef* buffer = nullptr;
    if (size > 0) {
        buffer = m_pool.Get(size);
        if (buffer == nullptr)
            return false;
        std::memcpy(buffer->data, payload, static_cast<size_t>(size));
    }
    item.buffer = buffer;
    item.size = size;
    const EKind kind = item.kind;
    bool here = false;
    {
        std::lock_guard queue(m_queueLock);
        if (item.generation == 0)
            item.generation = m_generation;
        m_queue.push_back(item);
        m_queuedBytes += static_cast<size_t>(size);
        if (kind == kVideo || kind == kVideoKey)
            ++m_queuedVideo;
        // Key frames, the dearest pictures and each stream's first, go to the port's
        // thread: a reader that opens many streams at once would decode them one by one.
        here = m_threadUp && !m_decoding && !m_stopping && !m_paused && m_realTime && !m_file
               && kind != kVideoKey && m_queue.size() == 1 && HereBudgetLeft();
        if (here)
            m_decoding = true;
    }
    if (here)
        DecodeHere();
    else
        m_queueWake.notify_one();
    return true;
}

bool CFennicPort::HereBudgetLeft()
{
    SHereBudget& budget = t_hereBudget;
    const auto now = std::chrono::steady_clock::now();
    if (now - budget.windowStart >= kHereWindow) {
        budget.windowStart = now;
        budget.used = {};
    }
    return budget.used < kHereShare;
}

void CFennicPort::DecodeHere()
{
    // Holds the decoding turn (m_decoding) and, through the input call, m_lock, so
    // neither the port's thread nor a stop runs meanwhile.
    const auto start = std::chrono::steady_clock::now();
    SQueued item;
    bool wake = false;
    for (;;) {
        {
            std::lock_guard queue(m_queueLock);
            if (m_queue.empty() || m_stopping || m_paused) {
                m_decoding = false;
                // The port's thread waits for the turn too: woken only when there is
                // something for it, else each picture would wake it after all.
                wake = !m_queue.empty() || m_stopping;
                break;
            }
            PopFront(item);
        }
        Process(item);
    }
    t_hereBudget.used += std::chrono::steady_clock::now() - start;
    if (wake)
        m_queueWake.notify_one();
}

void CFennicPort::ClearQueue()
{
    std::lock_guard queue(m_queueLock);
    for (SQueued& item : m_queue)
        av_buffer_unref(&item.buffer);
    m_queue.clear();
    m_queuedBytes = 0;
    m_queuedVideo = 0;
    m_queueSpace.notify_all();
}

// --- recording -------------------------------------------------------------------------

void CFennicPort::Record(const Sivvet_Frame& frame, const uint8_t* payload, int size)
{
    if (!m_record)
        return;
    const bool key = frame.subtype == SIVVET_KEY_FRAME;
    if (m_recordNeedsKey) {
        if (!key)
            return;
        m_recordNeedsKey = false;
        // The header written at the start assumed the stream as it was; the first
        // recorded key frame decides.
        if (!m_record->Begun() || (m_record->Frames() == 0 && !(m_record->Params() == m_lastKey))) {
            if (!m_record->Begin(m_lastKey)) {
                FailRecording();
                return;
            }
        }
    }
    if (!m_record->Add(payload, size, key))
        FailRecording();
}

void CFennicPort::FailRecording()
{
    m_record->Finish();
    m_record.reset();
    m_recordFailed = true;
    Fail(FENNIC_FILE_ERROR);
}

bool CFennicPort::StartDataRecord(const char* path)
{
    if (path == nullptr || *path == '\0')
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard lock(m_lock);
    if (!Opened() || m_record)
        return Fail(FENNIC_ORDER_ERROR);
    const QString name = QString::fromLocal8Bit(path);
    auto writer = std::make_unique<CFennicAviWriter>();
    if (!writer->Create(name))
        return Fail(FENNIC_FILE_ERROR);
    // With the stream known the header is written now, so a disk that cannot take it
    // fails the start.
    if (m_lastKey.codec != AV_CODEC_ID_NONE && !writer->Begin(m_lastKey)) {
        writer->Finish();
        QFile::remove(name);
        return Fail(FENNIC_FILE_ERROR);
    }
    m_record = std::move(writer);
    m_recordFailed = false;
    m_recordNeedsKey = true;
    return true;
}

bool CFennicPort::StopDataRecord()
{
    std::lock_guard lock(m_lock);
    if (m_record) {
        const bool complete = m_record->Finish();
        m_record.reset();
        return complete ? true : Fail(FENNIC_FILE_ERROR);
    }
    if (m_recordFailed) {
        m_recordFailed = false;
        return Fail(FENNIC_FILE_ERROR);
    }
    return Fail(FENNIC_ORDER_ERROR);
}

// --- playing ---------------------------------------------------------------------------

bool CFennicPort::Play(void* window)
{
    std::lock_guard lock(m_lock);
    if (!Opened() && !m_file)
        return Fail(FENNIC_ORDER_ERROR);
    if (Playing()) {
        // Playing again resumes; a new window takes over the pictures.
        {
            std::lock_guard queue(m_queueLock);
            m_paused = false;
        }
        m_queueWake.notify_all();
        void* old = m_window.load();
        if (window != nullptr && window != old) {
            m_window.store(window);
            if (old != nullptr)
                CRenderBridge::Clear(old);
        }
        return true;
    }
    m_window.store(window);
    {
        std::lock_guard queue(m_queueLock);
        m_stopping = false;
        m_paused = false;
        m_due = {};
    }
    m_decodeNeedsKey = true;
    m_thread = std::thread([this] { DecodeLoop(); });
    if (m_file)
        StartFeeder(m_feedFrom, m_feedShowFrom);
    return true;
}

bool CFennicPort::Stop()
{
    std::lock_guard lock(m_lock);
    if (!Playing())
        return Fail(FENNIC_ORDER_ERROR);
    StopFeeder();
    StopThread();
    ClearQueue();
    // Until the next key frame the stream cannot be decoded again; a file starts over.
    m_inputNeedsKey = true;
    m_feedFrom = 0;
    m_feedShowFrom = 0;
    {
        std::lock_guard queue(m_queueLock);
        m_stepCredits = 0;
        ++m_generation;
    }
    return true;
}

void CFennicPort::StopThread()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard queue(m_queueLock);
        m_stopping = true;
    }
    m_queueWake.notify_all();
    m_thread.join();
    if (void* window = m_window.exchange(nullptr))
        CRenderBridge::Clear(window);
}

bool CFennicPort::Pause(bool pause)
{
    std::lock_guard lock(m_lock);
    if (!Playing())
        return Fail(FENNIC_ORDER_ERROR);
    {
        std::lock_guard queue(m_queueLock);
        m_paused = pause;
        m_stepCredits = 0;
        m_due = {};
    }
    m_queueWake.notify_all();
    return true;
}

bool CFennicPort::NextFrame()
{
    std::lock_guard lock(m_lock);
    if (!Playing())
        return Fail(FENNIC_ORDER_ERROR);
    {
        std::lock_guard queue(m_queueLock);
        m_paused = true;
        m_stepCredits = 1;
        m_due = {};
    }
    m_queueWake.notify_all();
    return true;
}

bool CFennicPort::PrevFrame()
{
    std::lock_guard lock(m_lock);
    if (!m_file)
        return Fail(m_fileOpen || Opened() ? FENNIC_NOT_SUPPORTED : FENNIC_ORDER_ERROR);
    if (!Playing())
        return Fail(FENNIC_ORDER_ERROR);
    const int64_t shown = m_shownIndex.load();
    if (shown <= 0)
        return Fail(FENNIC_ORDER_ERROR);
    {
        std::lock_guard queue(m_queueLock);
        m_paused = true;
    }
    return SeekFile(shown - 1);
}

float CFennicPort::PlayPos()
{
    std::lock_guard lock(m_lock);
    if (!m_file) {
        Fail(FENNIC_ORDER_ERROR);
        return 0.0f;
    }
    return static_cast<float>(m_file->Position(std::max<int64_t>(0, m_shownIndex.load())));
}

bool CFennicPort::SetPlayPos(float fraction)
{
    if (!(fraction >= 0.0f && fraction <= 1.0f))
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard lock(m_lock);
    if (!m_file)
        return Fail(FENNIC_ORDER_ERROR);
    return SeekFile(m_file->IndexAt(fraction));
}

bool CFennicPort::SetPlayedTime(uint32_t milliseconds)
{
    std::lock_guard lock(m_lock);
    if (!m_file)
        return Fail(FENNIC_ORDER_ERROR);
    return SeekFile(m_file->IndexAtMs(milliseconds));
}

// Under m_lock. Decodes from the key frame before the place and shows from the place on;
// while paused the picture there is shown and the port stays paused.
bool CFennicPort::SeekFile(int64_t target)
{
    target = std::clamp<int64_t>(target, 0, m_file->Count() - 1);
    const int64_t key = m_file->KeyAtOrBefore(target);
    StopFeeder();
    ClearQueue();
    {
        std::lock_guard queue(m_queueLock);
        ++m_generation;
        m_due = {};
        m_stepCredits = m_paused ? 1 : 0;
    }
    m_shownIndex.store(target);
    m_shownTimeMs.store(m_file->At(target).timeMs);
    if (Playing()) {
        StartFeeder(key, target);
    } else {
        m_feedFrom = key;
        m_feedShowFrom = target;
    }
    return true;
}

void CFennicPort::StartFeeder(int64_t from, int64_t showFrom)
{
    uint32_t generation = 0;
    {
        std::lock_guard queue(m_queueLock);
        m_feederStop = false;
        generation = m_generation;
    }
    m_feeder = std::thread([this, generation, from, showFrom] { FeedLoop(generation, from, showFrom); });
}

void CFennicPort::StopFeeder()
{
    if (!m_feeder.joinable())
        return;
    {
        std::lock_guard queue(m_queueLock);
        m_feederStop = true;
    }
    m_queueSpace.notify_all();
    m_feeder.join();
}

void CFennicPort::FeedLoop(uint32_t generation, int64_t next, int64_t showFrom)
{
    QByteArray data;
    for (;;) {
        {
            std::unique_lock queue(m_queueLock);
            m_queueSpace.wait(queue, [this] { return m_feederStop || m_queuedVideo < kFileQueueFrames; });
            if (m_feederStop)
                return;
        }
        SQueued item;
        item.generation = generation;
        if (next >= m_file->Count() || !m_file->Read(next, data)) {
            item.kind = kFileEnd;
            Enqueue(nullptr, 0, item);
            return;
        }
        const CFennicFile::SFrame& frame = m_file->At(next);
        item.kind = frame.key ? kVideoKey : kVideo;
        item.codec = m_file->Codec();
        item.fps = m_file->Fps();
        item.index = next;
        item.timeMs = frame.timeMs;
        item.show = next >= showFrom;
        // A frame lost on the way: the ones up to the next key frame refer to it.
        const bool queued =
            Enqueue(reinterpret_cast<const uint8_t*>(data.constData()), static_cast<int>(data.size()), item);
        do {
            ++next;
        } while (!queued && next < m_file->Count() && !m_file->At(next).key);
    }
}

void CFennicPort::FileEnded(uint32_t generation)
{
    Fennic_FileEndCallBack callback;
    void* user;
    {
        std::lock_guard queue(m_queueLock);
        if (generation != m_generation)
            return;  // the file was moved to another place meanwhile
    }
    {
        std::lock_guard view(m_viewLock);
        callback = m_fileEndCallback;
        user = m_fileEndUser;
    }
    if (callback != nullptr)
        callback(m_index, user);
}

bool CFennicPort::ChangeSpeed(int step)
{
    std::lock_guard lock(m_lock);
    if (!Opened() && !m_file)
        return Fail(FENNIC_ORDER_ERROR);
    std::lock_guard queue(m_queueLock);
    if (m_realTime && !m_file)
        return Fail(FENNIC_ORDER_ERROR);  // a live stream comes at its own pace
    // 8 times as fast at most, an eighth at least.
    const int speed = m_speed + step;
    if (speed < -3 || speed > 3)
        return Fail(FENNIC_PARA_OVER);
    m_speed = speed;
    return true;
}

void CFennicPort::DecodeLoop()
{
    m_packet = av_packet_alloc();
    m_work = av_frame_alloc();
    if (m_packet != nullptr && m_work != nullptr) {
        // From now on a feeding thread may decode too: what it needs is there.
        std::lock_guard queue(m_queueLock);
        m_threadUp = true;
    }
    SQueued item;
    bool turn = false;
    while (m_packet != nullptr && m_work != nullptr && TakeNext(item, turn))
        Process(item);
    {
        std::lock_guard queue(m_queueLock);
        m_threadUp = false;
        if (turn)
            m_decoding = false;
    }
    CloseDecoder();
    m_soundOut.Reset();
    m_target.Bind(nullptr);
    av_packet_free(&m_packet);
    av_frame_free(&m_work);
}

void CFennicPort::Process(SQueued& item)
{
    if (item.kind == kFileEnd) {
        FileEnded(item.generation);
    } else if (item.kind == kAudio) {
        if (m_sound.load(std::memory_order_relaxed))
            m_soundOut.Play(item.buffer->data, item.size, item.audioRate, m_volume.load());
    } else {
        DecodeVideo(item);
    }
    av_buffer_unref(&item.buffer);
}

void CFennicPort::PopFront(SQueued& item)
{
    item = m_queue.front();
    m_queue.pop_front();
    m_queuedBytes -= static_cast<size_t>(item.size);
    if (item.kind == kAudio || item.kind == kFileEnd)
        return;
    --m_queuedVideo;
    m_queueSpace.notify_one();
}

bool CFennicPort::TakeNext(SQueued& item, bool& turn)
{
    std::unique_lock queue(m_queueLock);
    // The turn is given up only here, between items, so the feeding thread takes it
    // only while this thread waits. Only a turn this thread holds: right after the
    // start the feeding thread may hold it, and taking it from that thread would put
    // both into the decoder.
    if (turn) {
        m_decoding = false;
        turn = false;
    }
    // While paused only a step, or frames on the way to a new place, go through.
    m_queueWake.wait(queue, [this] {
        return !m_decoding
               && (m_stopping
                   || (!m_queue.empty() && (!m_paused || m_stepCredits > 0 || !m_queue.front().show)));
    });
    if (m_stopping)
        return false;
    m_decoding = true;
    turn = true;
    if (m_realTime && !m_file)
        DropBacklog();
    PopFront(item);
    if (item.kind == kAudio || item.kind == kFileEnd)
        return true;
    if ((m_realTime && !m_file) || !item.show || m_paused)
        return true;
    // A file stream is shown at its frame rate, whatever pace the data comes at.
    const auto now = std::chrono::steady_clock::now();
    if (m_due == std::chrono::steady_clock::time_point{} || m_due < now - std::chrono::seconds(1))
        m_due = now;
    if (m_queueWake.wait_until(queue, m_due, [this] { return m_stopping; })) {
        av_buffer_unref(&item.buffer);
        return false;
    }
    const int64_t interval = 1000000000LL / std::max(1, item.fps);
    m_due += std::chrono::nanoseconds(m_speed >= 0 ? interval >> m_speed : interval << -m_speed);
    return true;
}

void CFennicPort::DropBacklog()
{
    // Behind by more than the pictures a display holds: catch up at the newest key frame.
    const int behind = std::max<int>(static_cast<int>(m_displayBuf), m_queue.front().fps);
    if (m_queuedVideo <= behind)
        return;
    size_t key = m_queue.size();
    while (key-- > 1) {
        if (m_queue[key].kind == kVideoKey)
            break;
    }
    if (key == 0 || key >= m_queue.size())
        return;
    for (size_t i = 0; i < key; ++i) {
        SQueued& dropped = m_queue[i];
        m_queuedBytes -= static_cast<size_t>(dropped.size);
        if (dropped.kind != kAudio)
            --m_queuedVideo;
        av_buffer_unref(&dropped.buffer);
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<ptrdiff_t>(key));
}

bool CFennicPort::OpenDecoder(AVCodecID codec)
{
    CloseDecoder();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (decoder == nullptr)
        return false;
    m_decoder = avcodec_alloc_context3(decoder);
    if (m_decoder == nullptr)
        return false;
    // Many ports decode at once: one thread each, no frame delay.
    m_decoder->thread_count = 1;
    m_decoder->thread_type = 0;
    if (avcodec_open2(m_decoder, decoder, nullptr) < 0) {
        avcodec_free_context(&m_decoder);
        return false;
    }
    m_decoderCodec = codec;
    Tap(EDecoderEvent::Open);
    return true;
}

void CFennicPort::CloseDecoder()
{
    if (m_decoder != nullptr)
        Tap(EDecoderEvent::Close);
    avcodec_free_context(&m_decoder);
    m_decoderCodec = AV_CODEC_ID_NONE;
}

void CFennicPort::DecodeVideo(const SQueued& item)
{
    if (item.generation != m_decodeGeneration) {
        // A new place: pictures of the old one must not be completed from it.
        m_decodeGeneration = item.generation;
        if (m_decoder != nullptr) {
            Tap(EDecoderEvent::Flush);
            avcodec_flush_buffers(m_decoder);
        }
        m_decodeNeedsKey = true;
    }
    if (item.kind == kVideoKey) {
        if (m_decoder == nullptr || item.codec != m_decoderCodec) {
            if (!OpenDecoder(item.codec)) {
                m_decodeNeedsKey = true;
                Fail(FENNIC_DEC_ERROR);
                return;
            }
        }
        m_decodeNeedsKey = false;
    } else if (m_decodeNeedsKey || m_decoder == nullptr) {
        return;
    }
    m_packet->buf = av_buffer_ref(item.buffer);
    if (m_packet->buf == nullptr)
        return;
    m_packet->data = item.buffer->data;
    m_packet->size = item.size;
    m_packet->flags = item.kind == kVideoKey ? AV_PKT_FLAG_KEY : 0;
    Tap(EDecoderEvent::Packet, item.kind == kVideoKey, m_packet->data, m_packet->size);
    const int sent = avcodec_send_packet(m_decoder, m_packet);
    av_packet_unref(m_packet);
    if (sent >= 0 || sent == AVERROR(EAGAIN)) {
        while (avcodec_receive_frame(m_decoder, m_work) == 0) {
            if (item.show)
                Show(m_work, item);
            else
                av_frame_unref(m_work);
        }
    }
    Tap(EDecoderEvent::Decoded);
}

void CFennicPort::Show(AVFrame* frame, const SQueued& item)
{
    {
        std::lock_guard queue(m_queueLock);
        if (item.generation != m_generation) {
            // Taken before the file moved to a new place: not the picture to show.
            av_frame_unref(frame);
            return;
        }
        if (m_paused && m_stepCredits > 0)
            --m_stepCredits;
    }
    if (item.index >= 0)
        m_shownIndex.store(item.index, std::memory_order_relaxed);
    if (item.timeMs > 0)
        m_shownTimeMs.store(item.timeMs, std::memory_order_relaxed);
    m_pictureSize.store(static_cast<uint64_t>(frame->width) << 32 | static_cast<uint32_t>(frame->height),
                        std::memory_order_relaxed);
    void* window = m_window.load(std::memory_order_relaxed);
    Fennic_DisplayCallBack display;
    void* displayUser;
    Fennic_DrawCallBack draw;
    void* drawUser;
    QRect region;
    std::array<int32_t, 4> colour;
    {
        std::lock_guard view(m_viewLock);
        region = m_region;
        colour = m_colour;
        display = m_displayCallback;
        displayUser = m_displayUser;
        draw = m_drawCallback;
        drawUser = m_drawUser;
    }
    if (m_render.load(std::memory_order_relaxed)) {
        m_target.Bind(window);
        Present(m_target, m_scaler, frame, region, colour);
        // Play moved the pictures to another window meanwhile: this one was cleared
        // before the picture landed and would keep it.
        if (window != nullptr && m_window.load() != window)
            CRenderBridge::Clear(window);
    }
    if (display != nullptr && frame->format == AV_PIX_FMT_YUV420P) {
        // Callers get the picture as one I420 block.
        const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, frame->width, frame->height, 1);
        if (size > 0) {
            m_i420.resize(static_cast<size_t>(size));
            av_image_copy_to_buffer(m_i420.data(), size, frame->data, frame->linesize, AV_PIX_FMT_YUV420P,
                                    frame->width, frame->height, 1);
            display(m_index, reinterpret_cast<const char*>(m_i420.data()), size, frame->width, frame->height,
                    static_cast<int32_t>(m_packedTime.load(std::memory_order_relaxed)), 3, displayUser);
        }
    }
    if (draw != nullptr)
        draw(m_index, nullptr, drawUser);
    std::lock_guard last(m_lastLock);
    if (m_last == nullptr)
        m_last = av_frame_alloc();
    if (m_last != nullptr) {
        av_frame_unref(m_last);
        av_frame_move_ref(m_last, frame);
    } else {
        av_frame_unref(frame);
    }
}

bool CFennicPort::RenderYUV420(const uint8_t* data, int32_t width, int32_t height)
{
    if (data == nullptr || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > 16384
        || height > 16384)
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard lock(m_lock);
    if (!Opened())
        return Fail(FENNIC_ORDER_ERROR);
    if (m_yuvFrame == nullptr && (m_yuvFrame = av_frame_alloc()) == nullptr)
        return Fail(FENNIC_DEC_ERROR);
    av_frame_unref(m_yuvFrame);
    m_yuvFrame->format = AV_PIX_FMT_YUV420P;
    m_yuvFrame->width = width;
    m_yuvFrame->height = height;
    av_image_fill_arrays(m_yuvFrame->data, m_yuvFrame->linesize, data, AV_PIX_FMT_YUV420P, width, height, 1);
    m_pictureSize.store(static_cast<uint64_t>(width) << 32 | static_cast<uint32_t>(height));
    if (Playing())
        PresentNow(m_yuvFrame);
    // Kept as the last picture: a copy, the caller's data goes away.
    std::lock_guard last(m_lastLock);
    if (m_last == nullptr)
        m_last = av_frame_alloc();
    if (m_last != nullptr) {
        av_frame_unref(m_last);
        av_frame_ref(m_last, m_yuvFrame);
    }
    return true;
}

void CFennicPort::Present(CRenderTarget& target, CFennicScaler& scaler, const AVFrame* frame, QRect region,
                          const std::array<int32_t, 4>& colour)
{
    QSize size;
    if (!target.TargetSize(&size))
        return;  // hidden or no pane: nothing to convert
    if (const QImage* image = scaler.Scale(frame, region, size)) {
        // The scaler's own buffer, which no sink holds yet.
        if (!NeutralColour(colour))
            AdjustColour(*const_cast<QImage*>(image), colour);
        target.Present(*image);
    }
}

void CFennicPort::PresentNow(AVFrame* frame)
{
    if (!m_render.load())
        return;
    QRect region;
    std::array<int32_t, 4> colour;
    {
        std::lock_guard view(m_viewLock);
        region = m_region;
        colour = m_colour;
    }
    m_yuvTarget.Bind(m_window.load());
    Present(m_yuvTarget, m_yuvScaler, frame, region, colour);
}

bool CFennicPort::RefreshPlay()
{
    std::lock_guard lock(m_lock);
    if (!Playing())
        return Fail(FENNIC_ORDER_ERROR);
    AVFrame* copy = av_frame_alloc();
    if (copy == nullptr)
        return Fail(FENNIC_DEC_ERROR);
    bool have = false;
    {
        std::lock_guard last(m_lastLock);
        have = m_last != nullptr && m_last->buf[0] != nullptr && av_frame_ref(copy, m_last) == 0;
    }
    if (have)
        PresentNow(copy);
    av_frame_free(&copy);
    return have ? true : Fail(FENNIC_ORDER_ERROR);
}

bool CFennicPort::SetDisplayBuf(uint32_t frames)
{
    if (frames == 0 || frames > 100)
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard queue(m_queueLock);
    m_displayBuf = frames;
    return true;
}

bool CFennicPort::SetTimerType(uint32_t timerType)
{
    if (timerType != 1 && timerType != 2)
        return Fail(FENNIC_PARA_OVER);
    m_timerType.store(timerType);
    return true;
}

// --- picture ---------------------------------------------------------------------------

bool CFennicPort::SetDisplayRegion(const Fennic_Rect* rect, bool enable)
{
    QRect region;
    if (enable && rect != nullptr && (rect->left | rect->top | rect->right | rect->bottom) != 0) {
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top)
            return Fail(FENNIC_PARA_OVER);
        region = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    std::lock_guard view(m_viewLock);
    m_region = region;
    return true;
}

bool CFennicPort::SetParam(int32_t which, const int32_t* value)
{
    if (which != 1 || value == nullptr)
        return Fail(FENNIC_PARA_OVER);
    m_render.store(*value != 0);
    return true;
}

bool CFennicPort::PictureSize(int32_t* width, int32_t* height)
{
    const uint64_t size = m_pictureSize.load(std::memory_order_relaxed);
    if (width != nullptr)
        *width = static_cast<int32_t>(size >> 32);
    if (height != nullptr)
        *height = static_cast<int32_t>(size & 0xffffffffu);
    if (width == nullptr || height == nullptr)
        return Fail(FENNIC_PARA_OVER);
    return size != 0 ? true : Fail(FENNIC_ORDER_ERROR);
}

bool CFennicPort::CatchPic(const char* path, int32_t format)
{
    if (path == nullptr || *path == '\0' || format != 0)
        return Fail(FENNIC_PARA_OVER);
    AVFrame* copy = av_frame_alloc();
    if (copy == nullptr)
        return Fail(FENNIC_DEC_ERROR);
    bool have = false;
    {
        std::lock_guard last(m_lastLock);
        have = m_last != nullptr && m_last->buf[0] != nullptr && av_frame_ref(copy, m_last) == 0;
    }
    bool saved = false;
    if (have) {
        CFennicScaler scaler;
        if (const QImage* image = scaler.Scale(copy, QRect(), QSize()))
            saved = image->convertToFormat(QImage::Format_RGB888).save(QString::fromLocal8Bit(path), "BMP");
    }
    av_frame_free(&copy);
    if (!have)
        return Fail(FENNIC_ORDER_ERROR);
    return saved ? true : Fail(FENNIC_FILE_ERROR);
}

bool CFennicPort::SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    const int32_t values[4] = {brightness, contrast, saturation, hue};
    for (int32_t v : values) {
        if (v < 0 || v > 128)
            return Fail(FENNIC_PARA_OVER);
    }
    std::lock_guard view(m_viewLock);
    std::copy(values, values + 4, m_colour.begin());
    return true;
}

// An adjustment belongs to the video it was made on: the pane's colour panel shows the
// neutral values again once its video closes, and the next video in the pane starts so.
void CFennicPort::ResetColour()
{
    std::lock_guard view(m_viewLock);
    m_colour.fill(kNeutralColour);
}

bool CFennicPort::GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    if (brightness == nullptr || contrast == nullptr || saturation == nullptr || hue == nullptr)
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard view(m_viewLock);
    *brightness = m_colour[0];
    *contrast = m_colour[1];
    *saturation = m_colour[2];
    *hue = m_colour[3];
    return true;
}

// --- sound -----------------------------------------------------------------------------

bool CFennicPort::SetSoundShare(bool on)
{
    std::lock_guard lock(m_lock);
    if (on && !Opened())
        return Fail(FENNIC_ORDER_ERROR);
    m_sound.store(on);
    return true;
}

bool CFennicPort::SoundOff()
{
    m_sound.store(false);
    return true;
}

bool CFennicPort::SetVolume(uint16_t volume)
{
    m_volume.store(volume);
    return true;
}

// --- files -----------------------------------------------------------------------------

bool CFennicPort::SetFileRefCallBack(Fennic_FileRefCallBack callback, void* user)
{
    std::lock_guard view(m_viewLock);
    m_fileRefCallback = callback;
    m_fileRefUser = user;
    return true;
}

bool CFennicPort::SetFileEndCallBack(Fennic_FileEndCallBack callback, void* user)
{
    std::lock_guard view(m_viewLock);
    m_fileEndCallback = callback;
    m_fileEndUser = user;
    return true;
}

bool CFennicPort::SetDisplayCallBack(Fennic_DisplayCallBack callback, void* user)
{
    std::lock_guard view(m_viewLock);
    m_displayCallback = callback;
    m_displayUser = user;
    return true;
}

bool CFennicPort::SetDrawCallBack(Fennic_DrawCallBack callback, void* user)
{
    std::lock_guard view(m_viewLock);
    m_drawCallback = callback;
    m_drawUser = user;
    return true;
}

bool CFennicPort::OpenFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return Fail(FENNIC_PARA_OVER);
    std::lock_guard lock(m_lock);
    if (Opened() || m_fileOpen)
        return Fail(FENNIC_ORDER_ERROR);
    auto file = std::make_unique<CFennicFile>();
    if (!file->Open(QString::fromLocal8Bit(path)))
        return Fail(FENNIC_FILE_ERROR);
    m_file = std::move(file);
    m_fileOpen = true;
    m_filePath = QString::fromLocal8Bit(path);
    m_feedFrom = 0;
    m_feedShowFrom = 0;
    m_shownIndex.store(-1);
    m_shownTimeMs.store(0);
    m_pictureSize.store(0);
    {
        std::lock_guard queue(m_queueLock);
        m_realTime = false;
        m_paused = false;
        m_speed = 0;
        m_stepCredits = 0;
    }
    return true;
}

bool CFennicPort::CloseFile()
{
    std::lock_guard lock(m_lock);
    if (!m_fileOpen)
        return Fail(FENNIC_ORDER_ERROR);
    StopFeeder();
    StopThread();
    ClearQueue();
    m_file.reset();
    m_fileOpen = false;
    m_filePath.clear();
    m_shownIndex.store(-1);
    m_shownTimeMs.store(0);
    ResetColour();
    std::lock_guard last(m_lastLock);
    av_frame_free(&m_last);
    return true;
}

// --- time and buffers ------------------------------------------------------------------

uint32_t CFennicPort::CurTimeStamp()
{
    // The shown picture's own time; before the first, the newest key frame's.
    const int64_t shown = m_shownTimeMs.load(std::memory_order_relaxed);
    if (shown > 0)
        return static_cast<uint32_t>(shown / 1000);
    return fennic::PackedTimeToEpoch(m_packedTime.load(std::memory_order_relaxed));
}

uint32_t CFennicPort::BufferValue(uint32_t which)
{
    if (which == 1)
        return 0;  // pictures are shown as they are decoded
    if (which == 2)
        return SourceBufferRemain();
    Fail(FENNIC_PARA_OVER);
    return 0;
}

uint32_t CFennicPort::SourceBufferRemain()
{
    std::lock_guard queue(m_queueLock);
    return static_cast<uint32_t>(m_queuedBytes);
}

bool CFennicPort::ResetSourceBuffer()
{
    std::lock_guard lock(m_lock);
    if (!Opened())
        return Fail(FENNIC_ORDER_ERROR);
    ClearQueue();
    // The reader's partial frame goes too.
    Sivvet_Handle fresh = Sivvet_CreateEx(0, static_cast<int32_t>(m_bufferSize));
    if (fresh != nullptr) {
        Sivvet_Destroy(m_reader);
        m_reader = fresh;
    }
    m_inputNeedsKey = true;
    m_recordNeedsKey = true;
    std::lock_guard queue(m_queueLock);
    m_due = {};  // what comes next is shown as it comes, not after the dropped frames' time
    return true;
}

bool CFennicPort::ResetBuffer(uint32_t which)
{
    if (which == 1) {
        std::lock_guard lock(m_lock);
        return Opened() ? true : Fail(FENNIC_ORDER_ERROR);
    }
    if (which == 3)
        return ResetSourceBuffer();
    return Fail(FENNIC_PARA_OVER);
}
