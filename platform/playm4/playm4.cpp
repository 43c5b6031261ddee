// Hikvision's player: cuts the H.264 stream into pictures with FFmpeg's parser and
// hands them, each behind a private frame header, to a port of the own maker's player
// engine.
#include "playm4.h"

#include "cfennicport.h"
#include "fennicelementary.h"

#include <QDateTime>

#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

const uint8_t kMagic[4] = {0x34, 0x48, 0x4B, 0x48};  // "4HKH"

// Whenever the lock is free, parser and context exist exactly while streamOpen is true, and
// streamOpen and fileOpen are not both true.
struct SPort {
    CFennicPort engine;
    std::mutex lock;  // the fields below
    bool streamOpen = false;
    bool fileOpen = false;
    AVCodecParserContext* parser = nullptr;
    AVCodecContext* context = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> padded;  // the parser reads a little past its input
    std::vector<uint8_t> scratch;

    // Also cleans up after a PlayM4_OpenStream that failed halfway: both FFmpeg calls accept a
    // null pointer.
    void FreeParser()
    {
        av_parser_close(parser);
        parser = nullptr;
        avcodec_free_context(&context);
    }
};

SPort* Ports()
{
    // Never destroyed: decoding threads of ports left open at exit must not find them gone.
    static SPort* ports = [] {
        auto* all = new SPort[PLAYM4_MAX_PORT];
        for (int i = 0; i < PLAYM4_MAX_PORT; ++i)
            all[i].engine.SetIndex(i);
        return all;
    }();
    return ports;
}

SPort* Port(int32_t port)
{
    return port >= 0 && port < PLAYM4_MAX_PORT ? &Ports()[port] : nullptr;
}

// Called with the port's lock held. The size comes from the parser when it knows one and is
// otherwise kept from an earlier picture, so it is 0 x 0 until the stream has told it. data is the
// parser's output and holds only until the parser's next call.
void Picture(SPort& p, const uint8_t* data, int size)
{
    fennic::SElementaryFrame f;
    f.data = data;
    f.length = size;
    // key_frame is -1 when the parser cannot tell; such a picture does not count as a key picture.
    f.key = p.parser->key_frame == 1;
    if (p.parser->width > 0 && p.parser->height > 0) {
        p.width = p.parser->width;
        p.height = p.parser->height;
    }
    f.width = p.width;
    f.height = p.height;
    f.time = static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch());
    fennic::InputElementary(p.engine, f, p.scratch);
}

}  // namespace

// Declares p in the function that uses it, and returns failed from that function when the port
// number is out of range.
#define PLAYM4_PORT(port, failed) \
    SPort* p = Port(port);        \
    if (p == nullptr)             \
        return failed

extern "C" {

int PlayM4_OpenStream(int32_t port, const uint8_t* header, uint32_t headerSize, uint32_t bufferSize)
{
    PLAYM4_PORT(port, 0);
    if (header == nullptr || headerSize != PLAYM4_HEADER_SIZE || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    if (p->streamOpen || p->fileOpen)
        return 0;
    p->parser = av_parser_init(AV_CODEC_ID_H264);
    p->context = avcodec_alloc_context3(nullptr);
    // The engine is opened last: if it refuses, only the parser and the context have to be undone.
    if (p->parser == nullptr || p->context == nullptr || !p->engine.OpenStream(bufferSize)) {
        p->FreeParser();
        return 0;
    }
    p->width = p->height = 0;
    p->streamOpen = true;
    return 1;
}

int PlayM4_SetStreamOpenMode(int32_t port, uint32_t mode)
{
    PLAYM4_PORT(port, 0);
    return p->engine.SetStreamOpenMode(mode);
}

int PlayM4_CloseStream(int32_t port)
{
    PLAYM4_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->streamOpen)
        return 0;
    // Cleared under the lock, so a PlayM4_InputData waiting for it finds the stream closed and
    // does not touch the freed parser.
    p->streamOpen = false;
    p->FreeParser();
    return p->engine.CloseStream();
}

int PlayM4_InputData(int32_t port, const uint8_t* data, uint32_t length)
{
    PLAYM4_PORT(port, 0);
    // The parser takes its length as an int, hence the upper bound.
    if (data == nullptr || length == 0 || length > 0x7fffffffu)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->streamOpen)
        return 0;
    // The stream header comes again at the start of a stream; it is no picture.
    if (length >= PLAYM4_HEADER_SIZE && std::memcmp(data, kMagic, sizeof kMagic) == 0) {
        data += PLAYM4_HEADER_SIZE;
        // A block of just the 40-byte header leaves a length of 0; the loop below does not run and
        // the call succeeds.
        length -= PLAYM4_HEADER_SIZE;
    }
    // FFmpeg's parser reads up to its padding past the end: the caller's block has none.
    p->padded.resize(length + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(p->padded.data(), data, length);
    std::memset(p->padded.data() + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    data = p->padded.data();
    // The parser keeps unfinished data between calls, so a block may split a picture anywhere. A
    // 13-byte piece may be consumed whole with outSize 0; the picture comes out of a later call,
    // once the parser has found its end.
    while (length > 0) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int used = av_parser_parse2(p->parser, p->context, &out, &outSize, data, static_cast<int>(length),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return 0;
        data += used;
        length -= static_cast<uint32_t>(used);
        if (outSize > 0)
            Picture(*p, out, outSize);
        // A used of 0 with a picture is progress, and the same bytes are offered again. With no
        // picture either, the loop would never end.
        if (used == 0 && outSize == 0)
            break;
    }
    return 1;
}

int PlayM4_OpenFile(int32_t port, const char* path)
{
    PLAYM4_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    if (p->streamOpen || p->fileOpen || !p->engine.OpenFile(path))
        return 0;
    p->fileOpen = true;
    return 1;
}

int PlayM4_CloseFile(int32_t port)
{
    PLAYM4_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->fileOpen)
        return 0;
    p->fileOpen = false;
    return p->engine.CloseFile();
}

int PlayM4_Play(int32_t port, void* window)
{
    PLAYM4_PORT(port, 0);
    return p->engine.Play(window);
}

int PlayM4_Stop(int32_t port)
{
    PLAYM4_PORT(port, 0);
    return p->engine.Stop();
}

}  // extern "C"
