/*
 * Produces a short looping test video with libavcodec and wraps its frames in the private header
 * format. Get encodes a loop once per size, rate and codec and shares it read-only. Stamp then
 * makes a separate copy of a frame with a header carrying the given time, so one loop can serve
 * many streams. If encoding fails, the loop is empty, and callers have to expect that.
 */
#include "ctestpattern.h"

#include "privatehead.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstring>
#include <map>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

std::shared_ptr<const CTestPattern::Loop> CTestPattern::Get(int width, int height, int fps, bool h265)
{
    static QMutex lock;
    static std::map<std::tuple<bool, int, int, int>, std::shared_ptr<const Loop>> cache;
    // Held during the encoding too, so a second caller for the same pattern waits and shares the
    // result. A failed encoding is cached as an empty loop and not tried again; the returned
    // pointer itself is not null.
    QMutexLocker guard(&lock);
    auto& entry = cache[{h265, width, height, fps}];
    if (!entry)
        entry = std::make_shared<const Loop>(Encode(width, height, fps, h265));
    return entry;
}

QByteArray CTestPattern::Stamp(const SFrame& frame, const QDateTime& time, int fps, int width, int height, bool h265)
{
    Kalvo_FrameInfo info{};
    info.year = time.date().year();
    info.month = time.date().month();
    info.day = time.date().day();
    info.hour = time.time().hour();
    info.minute = time.time().minute();
    info.second = time.time().second();
    info.frameRate = fps;
    info.width = static_cast<uint16_t>(width);
    info.height = static_cast<uint16_t>(height);
    uint8_t head[torvik::kPrivateHeadMax];
    const int headSize = torvik::BuildPrivateHead(info, frame.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                  static_cast<int32_t>(frame.data.size()), head);
    // The header writer knows only H.264; byte 4 of a key frame header is the codec.
    if (frame.key && h265)
        head[4] = 5;
    QByteArray out(reinterpret_cast<const char*>(head), headSize);
    out.append(frame.data);
    return out;
}

CTestPattern::Loop CTestPattern::Encode(int width, int height, int fps, bool h265)
{
    Loop loop;
    const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
    // Falls back to whichever encoder FFmpeg has for the codec when the preferred library is not
    // built in.
    if (codec == nullptr)
        codec = avcodec_find_encoder(h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    if (codec == nullptr)
        return loop;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Used on all exits from here on; the FFmpeg free functions accept pointers that are still
    // null.
    auto cleanup = [&] {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    };
    if (ctx == nullptr || frame == nullptr || packet == nullptr) {
        cleanup();
        return loop;
    }
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One key frame a second, neither later nor, through keyint_min, earlier.
    ctx->gop_size = fps;
    ctx->keyint_min = fps;
    // Without B-frames packets come out in display order, which matters because the loop keeps no
    // timestamps.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // A tenth of a bit per pixel: 640x480 at 25 frames a second gives 768000 bits a second.
    ctx->bit_rate = static_cast<int64_t>(width) * height * fps / 10;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    // Statistics are noise here. H.265: closed groups with their parameter sets and no
    // extra key frames, so that a stream can start at any key frame and the loop
    // keeps one key frame a second; one thread, as for H.264.
    if (h265)
        av_opt_set(ctx->priv_data, "x265-params",
                   "log-level=none:open-gop=0:repeat-headers=1:scenecut=0:pools=none:frame-threads=1", 0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "log=-1", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        cleanup();
        return loop;
    }
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        cleanup();
        return loop;
    }

    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            SFrame f;
            // Copies the bytes, since the packet's buffer is released right after.
            f.data = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
            f.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            loop.push_back(std::move(f));
            av_packet_unref(packet);
        }
    };
    const int count = kSeconds * fps;
    for (int i = 0; i < count; ++i) {
        // The encoder may still hold a reference to the previous picture; this gives the frame a
        // buffer of its own before it is painted over.
        if (av_frame_make_writable(frame) < 0)
            break;
        // Diagonal stripes that move, and a bar that sweeps across once per loop.
        const int bar = i * width / count;
        for (int y = 0; y < height; ++y) {
            // Rows are found through linesize, which can be larger than the width because of
            // padding. The stripes are 16 pixels wide and move 4 pixels a frame, so they repeat
            // every 8 frames.
            uint8_t* row = frame->data[0] + y * frame->linesize[0];
            for (int x = 0; x < width; ++x)
                row[x] = (x >= bar && x < bar + 8) ? 235 : static_cast<uint8_t>(((x + y + i * 4) / 16 % 2) ? 160 : 60);
        }
        // The chroma planes have half the width and height. Their values stay within 128 to 159
        // and 65 to 128, so neither wraps around in a byte.
        for (int y = 0; y < height / 2; ++y) {
            memset(frame->data[1] + y * frame->linesize[1], 128 + (i % 32), static_cast<size_t>(width / 2));
            memset(frame->data[2] + y * frame->linesize[2], 128 - y % 64, static_cast<size_t>(width / 2));
        }
        frame->pts = i;
        if (avcodec_send_frame(ctx, frame) < 0)
            break;
        drain();
    }
    // A null frame tells the encoder that input has ended, and the last drain collects what it
    // still held back.
    avcodec_send_frame(ctx, nullptr);
    drain();
    cleanup();
    // A stream must be able to begin at the first frame, so a loop that does not open with a key
    // frame is discarded whole.
    if (loop.empty() || !loop.front().key)
        loop.clear();
    return loop;
}
