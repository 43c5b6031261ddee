/*
 * Copies the video of a record file into an AVI without encoding it again. Convert builds a
 * short-lived converter; Run tells the kind of source from its first 64 bytes, creates the target
 * and hands both to one of three readers. The readers feed the same writer: Begin once with codec,
 * size and rate, then Add for each frame. The private and elementary readers hold Begin back until
 * the first key frame, since nothing before it can be decoded. A failure after the target was
 * created removes it, and the outcome goes to the callback as well as the return value.
 */
#include "cfennicconverter.h"

#include "cfennicaviwriter.h"
#include "fennicstream.h"
#include "sivvet.h"

#include <QFile>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {
constexpr int kReadBlock = 256 * 1024;
// Thirty-two read blocks (8 MiB / 256 KiB), so the reader has room for a frame that spans several
// of them.
constexpr int kReaderBuffer = 8 * 1024 * 1024;
constexpr int kElementaryFps = 25;  // an elementary stream carries no rate of its own here
}

bool CFennicConverter::Convert(const char* source, const char* target, int32_t kind, Fennic_ConvertCallBack callback,
                               void* user)
{
    CFennicConverter converter(callback, user);
    bool done = false;
    if (kind == 2 && source != nullptr && target != nullptr && *source != '\0' && *target != '\0')
        done = converter.Run(QString::fromLocal8Bit(source), QString::fromLocal8Bit(target));
    // Refused arguments come through here too, so a caller with a callback gets a closing 100 or
    // -1 either way.
    if (callback != nullptr)
        callback(done ? 100 : -1, 0, user);
    return done;
}

void CFennicConverter::Progress(int64_t done, int64_t total)
{
    if (m_callback == nullptr || total <= 0)
        return;
    // 100 only once the file is complete.
    const int percent = static_cast<int>(std::min<int64_t>(99, done * 100 / total));
    // Many blocks of a large file leave the percentage as it was, so only a change is reported.
    // m_percent starts at -1, which lets a first 0 through; 300 of 400 bytes gives 75.
    if (percent != m_percent) {
        m_percent = percent;
        m_callback(percent, 0, m_user);
    }
}

bool CFennicConverter::Run(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // peek leaves the read position at the start, so the chosen reader still gets these bytes.
    const QByteArray head = in.peek(64);
    AVCodecID codec = AV_CODEC_ID_NONE;
    const fennic::ERecordFile kind = fennic::RecordFileKind(reinterpret_cast<const uint8_t*>(head.constData()),
                                                            static_cast<int>(head.size()), &codec);
    if (kind == fennic::ERecordFile::Unknown)
        return false;
    CFennicAviWriter out;
    if (!out.Create(target))
        return false;
    bool done = false;
    switch (kind) {
    case fennic::ERecordFile::Private:
        done = FromPrivate(in, out);
        break;
    case fennic::ERecordFile::Elementary:
        done = FromElementary(in, out, codec);
        break;
    case fennic::ERecordFile::Avi:
        // libavformat opens the source again by its path, so this handle is given up first.
        in.close();
        done = FromAvi(source, out);
        break;
    case fennic::ERecordFile::Unknown:
        break;
    }
    done = done && out.Frames() > 0;
    // Finish stands on the left so that it runs after a failure too; with done first,
    // short-circuiting would skip it and the removal below would meet an unfinished file.
    done = out.Finish() && done;
    if (!done)
        QFile::remove(target);
    return done;
}

bool CFennicConverter::FromPrivate(QFile& in, CFennicAviWriter& out)
{
    Sivvet_Handle reader = Sivvet_CreateEx(0, kReaderBuffer);
    if (reader == nullptr)
        return false;
    const int64_t total = in.size();
    int64_t done = 0;
    // True at the start and after damage: a frame that builds on a missing one cannot be decoded,
    // so frames are dropped until the next key frame.
    bool needKey = true;
    bool ok = true;
    QByteArray block;
    while (ok && !in.atEnd()) {
        block = in.read(kReadBlock);
        if (block.isEmpty())
            break;
        done += block.size();
        Sivvet_InputData(reader, reinterpret_cast<const uint8_t*>(block.constData()),
                         static_cast<int32_t>(block.size()));
        // Empties the reader before more input goes in; one block may complete several frames or
        // none.
        while (ok) {
            const Sivvet_Frame* frame = Sivvet_GetNextFrame(reader);
            if (frame == nullptr)
                break;
            if (!frame->whole) {
                needKey = true;
                continue;
            }
            if (frame->type != SIVVET_VIDEO || frame->data == nullptr)
                continue;
            const bool key = frame->subtype == SIVVET_KEY_FRAME;
            const int head = fennic::PrivateHeadSize(frame->type, frame->subtype);
            const int size = frame->length - head;
            if (size <= 0 || (needKey && !key))
                continue;
            const uint8_t* payload = frame->data + head;
            if (key && !out.Begun()) {
                const fennic::SStreamParams params{fennic::KeyFrameCodec(frame->codec, payload, size), frame->width,
                                                   frame->height, fennic::UsableFrameRate(frame->frameRate)};
                ok = out.Begin(params);
            }
            needKey = false;
            ok = ok && out.Add(payload, size, key);
        }
        Progress(done, total);
    }
    Sivvet_Destroy(reader);
    // An empty block ends the loop on a read error as well as at the end of the file, so the error
    // state tells the two apart.
    return ok && in.error() == QFileDevice::NoError;
}

bool CFennicConverter::FromElementary(QFile& in, CFennicAviWriter& out, int codecId)
{
    const auto codec = static_cast<AVCodecID>(codecId);
    AVCodecParserContext* parser = av_parser_init(codec);
    const AVCodec* decoder = avcodec_find_decoder(codec);
    AVCodecContext* context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (parser == nullptr || context == nullptr) {
        av_parser_close(parser);
        avcodec_free_context(&context);
        return false;
    }
    // The parser cuts the stream into access units and says which are key frames.
    const int64_t total = in.size();
    int64_t done = 0;
    bool ok = true;
    bool started = false;
    // The parser may read a little past the data it is given, hence libavcodec's padding behind
    // the largest read.
    std::vector<uint8_t> block(kReadBlock + AV_INPUT_BUFFER_PADDING_SIZE);
    // Called straight after the parser returns a unit, while its key_frame, width and height still
    // describe that unit. A failed Begin or Add reaches both loops through ok.
    auto take = [&](const uint8_t* unit, int size) {
        const bool key = parser->key_frame == 1;
        if (!started && !key)
            return;
        if (!started) {
            started = true;
            ok = out.Begin({codec, parser->width > 0 ? parser->width : context->width,
                            parser->height > 0 ? parser->height : context->height, kElementaryFps});
        }
        ok = ok && out.Add(unit, size, key);
    };
    bool end = false;
    while (ok && !end) {
        const qint64 got = in.read(reinterpret_cast<char*>(block.data()), kReadBlock);
        if (got < 0) {
            ok = false;
            break;
        }
        // A file of 600 KiB is read as 256, 256 and 88 KiB; the fourth read gives 0 and makes the
        // flushing call.
        end = got == 0;
        done += got;
        const uint8_t* data = block.data();
        int left = static_cast<int>(got);
        // One last call with no data flushes the unit still held.
        do {
            uint8_t* unit = nullptr;
            int unitSize = 0;
            // The parser stops at the end of a unit, so used can be less than left and the rest
            // goes in again. unitSize stays 0 while a unit is still incomplete.
            const int used = av_parser_parse2(parser, context, &unit, &unitSize, end ? nullptr : data, left,
                                              AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0) {
                ok = false;
                break;
            }
            data += used;
            left -= used;
            if (unitSize > 0)
                take(unit, unitSize);
        } while (ok && left > 0);
        Progress(done, total);
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return ok;
}

bool CFennicConverter::FromAvi(const QString& source, CFennicAviWriter& out)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, source.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(input, nullptr) >= 0;
    const int index = ok ? av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    // A negative index covers both failures: unreadable stream information and no video stream.
    ok = index >= 0;
    AVPacket* packet = av_packet_alloc();
    if (ok && packet != nullptr) {
        const AVStream* stream = input->streams[index];
        const AVCodecParameters* par = stream->codecpar;
        // Rounds to a whole rate: 30000/1001 is 29.97 and becomes 30.
        int fps = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
            ? static_cast<int>(av_q2d(stream->avg_frame_rate) + 0.5)
            : kElementaryFps;
        ok = (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC)
            && out.Begin({par->codec_id, par->width, par->height, fps});
        const int64_t total = avio_size(input->pb);
        while (ok && av_read_frame(input, packet) >= 0) {
            // Packets of other streams, such as sound, are read and dropped.
            if (packet->stream_index == index)
                ok = out.Add(packet->data, packet->size, (packet->flags & AV_PKT_FLAG_KEY) != 0);
            Progress(avio_tell(input->pb), total);
            av_packet_unref(packet);
        }
    } else {
        ok = false;
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return ok;
}
