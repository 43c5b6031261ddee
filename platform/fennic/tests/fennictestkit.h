/*
 * Makes test streams in memory and observes what a port does with them. Encode produces the
 * packets, Clip keeps them for the whole run, and Wrap puts a private header before each one for
 * Stream or FeedAll to hand on. On the far side TestSink records the pictures presented, PacketTap
 * the packets that reached the decoder, and Probe reads a written file back through ffprobe.
 * TestSink and PacketTap lock their records, so a test can read them while other threads deliver.
 */
#pragma once

// Fixtures of the player's tests: encoded clips, frames behind private headers, a
// render sink that keeps the last picture, and ffprobe's view of a file.

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "cfennicport.h"
#include "fennic.h"
#include "privatehead.h"
#include "renderbridge.h"

namespace fennictest {

struct SEncoded {
    QByteArray data;
    bool key = false;
};

// A bright left half, a dark right half and a small moving square, so that pictures
// have content to find and P-frames have something to code.
inline std::vector<SEncoded> Encode(const char* encoderName, int width, int height, int fps, int frames)
{
    // An encoder that is missing or does not open gives an empty list, so a test should check the
    // clip before relying on it.
    std::vector<SEncoded> out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (codec == nullptr)
        return out;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    // One key frame a second: 75 frames at 25 fps have them at 0, 25 and 50. No global header flag
    // is set, so the parameter sets travel inside the key frames, where a decoder fed only packets
    // needs them.
    c->gop_size = fps;
    // Without B-frames packets leave in display order, so the list index is also the picture
    // number.
    c->max_b_frames = 0;
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    // The interval is written out as 25 here and matches gop_size only at 25 fps, the rate Clip
    // uses. Scene cut detection is off for both encoders so that no extra key frames appear.
    if (QByteArray(encoderName) == "libx265")
        av_opt_set(c->priv_data, "x265-params", "log-level=none:keyint=25:min-keyint=25:scenecut=0", 0);
    else
        av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
    if (avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    AVFrame* frame = av_frame_alloc();
    frame->format = c->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    AVPacket* packet = av_packet_alloc();
    // Takes every packet that is ready and stops when the encoder wants more input or has ended.
    // The bytes are copied because the packet is released right after.
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            out.push_back({QByteArray(reinterpret_cast<const char*>(packet->data), packet->size),
                           (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold the last picture's buffer. This call can swap in a new one,
        // so the data pointers are read only after it.
        av_frame_make_writable(frame);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The square moves 4 pixels a frame and starts over after half the width: at width
                // 176 that is 88 pixels, or 22 frames.
                const bool square = x >= (i * 4) % (width / 2) && x < (i * 4) % (width / 2) + 16 && y >= 8 && y < 24;
                frame->data[0][y * frame->linesize[0] + x] = square ? 128 : (x < width / 2 ? 220 : 30);
            }
        }
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < height / 2; ++y)
                memset(frame->data[p] + y * frame->linesize[p], 128, width / 2);
        frame->pts = i;
        avcodec_send_frame(c, frame);
        drain();
    }
    // A null frame tells the encoder that the input has ended, and the drain after it collects
    // what was held back.
    avcodec_send_frame(c, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

inline const std::vector<SEncoded>& Clip(const QByteArray& codec)
{
    // Both clips are encoded on the first call, whichever is asked for, and then shared by all
    // tests. Any name but "h265" gets the H.264 clip.
    static const std::vector<SEncoded> h264 = Encode("libx264", 176, 144, 25, 75);
    static const std::vector<SEncoded> h265 = Encode("libx265", 176, 144, 25, 75);
    return codec == "h265" ? h265 : h264;
}

inline Kalvo_FrameInfo Info(const QDateTime& when)
{
    Kalvo_FrameInfo info{};
    info.year = when.date().year();
    info.month = when.date().month();
    info.day = when.date().day();
    info.hour = when.time().hour();
    info.minute = when.time().minute();
    info.second = when.time().second();
    // Rate and size repeat the arguments Clip passes to Encode and must change together with them.
    info.frameRate = 25;
    info.width = 176;
    info.height = 144;
    return info;
}

// One frame behind its private header, as a device sends it.
inline QByteArray Wrap(const SEncoded& frame, const QDateTime& when = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)))
{
    const Kalvo_FrameInfo info = Info(when);
    uint8_t head[torvik::kPrivateHeadMax];
    const int size = torvik::BuildPrivateHead(info, frame.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                              static_cast<int32_t>(frame.data.size()), head);
    return QByteArray(reinterpret_cast<const char*>(head), size) + frame.data;
}

// Every frame carries Wrap's default time, so the header times do not advance through the stream.
inline QByteArray Stream(const QByteArray& codec)
{
    QByteArray all;
    for (const SEncoded& f : Clip(codec))
        all += Wrap(f);
    return all;
}

inline bool Feed(int port, const QByteArray& data)
{
    return Fennic_InputData(port, reinterpret_cast<const uint8_t*>(data.constData()),
                            static_cast<uint32_t>(data.size()))
        != 0;
}

// Feeds frame by frame, waiting while the buffer is full.
inline void FeedAll(int port, const QByteArray& codec)
{
    for (const SEncoded& f : Clip(codec)) {
        const QByteArray block = Wrap(f);
        // A refused block is offered again unchanged, so no frame is skipped. On a timeout
        // QTRY_VERIFY records the failure and returns from this function only; the calling test
        // runs on with a partly fed port.
        while (!Feed(port, block))
            QTRY_VERIFY(Fennic_GetSourceBufferRemain(port) < 100000);
    }
}

class TestSink : public IRenderSink
{
public:
    explicit TestSink(QSize size) : m_size(size) {}
    QSize TargetSize() const override { return m_size; }
    void PresentFrame(const QImage& frame) override
    {
        // The test sets closed itself once no more pictures may come. A late picture is counted
        // and still stored.
        if (closed)
            ++presentsAfterClose;
        // The picture is stored before the count rises, so a test that sees a new count gets that
        // picture or a later one from Last.
        std::lock_guard lock(m_lock);
        m_last = frame;
        ++presents;
    }
    void ClearFrame() override { ++clears; }
    QImage Last() const
    {
        std::lock_guard lock(m_lock);
        return m_last;
    }

    std::atomic<int> presents{0};
    std::atomic<int> clears{0};
    std::atomic<bool> closed{false};
    std::atomic<int> presentsAfterClose{0};

private:
    QSize m_size;
    mutable std::mutex m_lock;
    QImage m_last;
};

// The position is a fraction of the size, so one check fits any scaling: 0.25 is column 44 of 176,
// in the bright half. Fractions must stay below 1, as 1.0 lies just past the edge.
inline int Gray(const QImage& image, double fx, double fy)
{
    return qGray(image.pixel(static_cast<int>(image.width() * fx), static_cast<int>(image.height() * fy)));
}

// ffprobe's view of a file: codec, frames read and duration.
struct SProbe {
    bool ok = false;
    QString codec;
    int frames = -1;
    double duration = -1;
    QByteArray errors;
};

inline SProbe Probe(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-show_entries", "stream=codec_name,nb_read_frames",
                            "-show_entries", "format=duration", "-of", "json", path});
    SProbe result;
    // On a timeout or an error exit the result keeps ok false and frames -1.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return result;
    const QJsonObject json = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    const QJsonArray streams = json.value("streams").toArray();
    if (streams.isEmpty())
        return result;
    result.errors = probe.readAllStandardError();
    // ffprobe can report decoding errors and still exit with 0, so any error text also counts as a
    // failure.
    result.ok = result.errors.isEmpty();
    result.codec = streams.at(0).toObject().value("codec_name").toString();
    // ffprobe writes this count and the duration as JSON strings, hence the step through text. A
    // missing value becomes 0, not -1.
    result.frames = streams.at(0).toObject().value("nb_read_frames").toString().toInt();
    result.duration = json.value("format").toObject().value("duration").toString().toDouble();
    return result;
}

// Whether each packet one port's decoder got was a key frame, while the tap is held.
class PacketTap
{
public:
    explicit PacketTap(int port)
        : m_port(port)
    {
        // The members are ready before this body runs, so an event may arrive at once.
        CFennicPort::SetDecoderTap(&PacketTap::OnEvent, this);
    }
    ~PacketTap() { CFennicPort::SetDecoderTap(nullptr, nullptr); }
    // The tap holds this object's address, so a copy would not be the one that receives events.
    PacketTap(const PacketTap&) = delete;
    PacketTap& operator=(const PacketTap&) = delete;

    std::vector<bool> Keys()
    {
        std::lock_guard lock(m_lock);
        return m_keys;
    }

private:
    static void OnEvent(const CFennicPort::SDecoderEvent& e, void* user)
    {
        auto* tap = static_cast<PacketTap*>(user);
        // The tap is set for the class, not for one port, so events of other ports are dropped
        // here.
        if (e.port != tap->m_port || e.event != CFennicPort::EDecoderEvent::Packet)
            return;
        std::lock_guard lock(tap->m_lock);
        tap->m_keys.push_back(e.key);
    }

    const int m_port;
    std::mutex m_lock;
    std::vector<bool> m_keys;
};

}  // namespace fennictest

using namespace fennictest;
