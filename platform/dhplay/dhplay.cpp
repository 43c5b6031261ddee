// Dahua's player: cuts DhNet frames out of the stream and hands them, each behind a
// private frame header, to a port of the own maker's player engine.
#include "dhplay.h"

#include "cfennicport.h"
#include "dhnet.h"
#include "fennicelementary.h"

#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QTemporaryFile>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Puts a C interface over a fixed table of ports, each an SPort around one CFennicPort engine.
// Stream bytes enter at DhPlay_InputData; CutFrames finds the whole frames in them, Cut passes
// these to the engine, and the rest waits in pending for the next block. A file runs through the
// same cutter into a temporary copy, which the engine opens by name. A port holds a stream or a
// file, not both at once. Opening, closing, input and changes to pending take the port's lock; the
// playback controls call the engine without it.
constexpr uint32_t kMaxFrame = 4u * 1024u * 1024u;
constexpr size_t kHead = sizeof(DhNet_FrameHeader);

struct SPort {
    CFennicPort engine;
    std::mutex lock;  // the fields below
    // Kept apart from the engine, since it may be set before a stream is open; closing the stream
    // does not reset it.
    uint32_t mode = 0;
    uint32_t bufferSize = 0;
    bool streamOpen = false;
    bool fileOpen = false;
    std::vector<uint8_t> pending;  // a frame not complete yet
    std::vector<uint8_t> scratch;
    // An open file, as the engine reads it: its frames behind private headers.
    std::unique_ptr<QTemporaryFile> converted;
};

SPort* Ports()
{
    // Never destroyed: decoding threads of ports left open at exit must not find them gone.
    static SPort* ports = [] {
        auto* all = new SPort[DHPLAY_MAX_PORT];
        // Runs inside the initializer of the static, so no caller, from whatever thread, gets a
        // port whose index is not set yet.
        for (int i = 0; i < DHPLAY_MAX_PORT; ++i)
            all[i].engine.SetIndex(i);
        return all;
    }();
    return ports;
}

SPort* Port(int32_t port)
{
    // The range is checked before Ports() is called: -1 and 512 give null without creating the
    // table, 0 and 511 are the outermost valid ports.
    return port >= 0 && port < DHPLAY_MAX_PORT ? &Ports()[port] : nullptr;
}

bool HeaderUsable(const DhNet_FrameHeader& h)
{
    // The length limit matters as much as the marker: with a damaged length such as 0x7fffffff the
    // cutter would wait for bytes that never come. The codec is not looked at for audio. The limit
    // of 4 MiB also keeps the later cast of the length to int in range.
    return std::memcmp(h.magic, DHNET_FRAME_MAGIC, 4) == 0 && h.type >= DHNET_FRAME_KEY && h.type <= DHNET_FRAME_AUDIO
        && (h.type == DHNET_FRAME_AUDIO || h.codec == 2 || h.codec == 5) && h.payloadLength <= kMaxFrame;
}

// Hands every whole frame of data[0, length) to sink; returns the bytes used. Bytes
// that cannot begin a frame are skipped up to the next frame marker.
template <typename Sink>
size_t CutFrames(const uint8_t* data, size_t length, Sink sink)
{
    size_t at = 0;
    // at never passes length, so the unsigned difference cannot wrap; the checks below keep it
    // that way.
    while (length - at >= kHead) {
        DhNet_FrameHeader h;
        // Copied out, because a frame can begin at any offset and the bytes need not be aligned
        // for the struct.
        std::memcpy(&h, data + at, kHead);
        if (!HeaderUsable(h)) {
            // The search starts one byte further on, or a refused header's own marker would be
            // found again and the loop would not advance.
            const void* next = memmem(data + at + 1, length - at - 1, DHNET_FRAME_MAGIC, 4);
            // Without another marker the last 3 bytes are kept, as a 4-byte marker may have begun
            // in them. Of 100 bytes of noise, 97 are used up and 3 wait for the next block.
            at = next != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(next) - data) : length - 3;
            continue;
        }
        // The frame is not complete: at stays on its header, so the caller keeps header and data
        // together. With 600 of 1000 payload bytes there, nothing of this frame counts as used.
        if (length - at - kHead < h.payloadLength)
            break;
        fennic::SElementaryFrame f;
        f.data = data + at + kHead;
        f.length = static_cast<int>(h.payloadLength);
        f.audio = h.type == DHNET_FRAME_AUDIO;
        f.key = h.type == DHNET_FRAME_KEY;
        f.codec = h.codec;
        f.width = h.width;
        f.height = h.height;
        f.fps = h.frameRate > 0 ? h.frameRate : 25;
        f.time = h.time;
        // A header without data gives the sink nothing, but is still stepped over below.
        if (f.length > 0)
            sink(f);
        at += kHead + h.payloadLength;
    }
    return std::min(at, length);
}

// The port's frames go to its engine.
size_t Cut(SPort& p, const uint8_t* data, size_t length)
{
    // The frames point into data, which must stay unchanged until this returns. The caller holds
    // the port's lock, as scratch is shared by the port's calls.
    return CutFrames(data, length,
                     [&](const fennic::SElementaryFrame& f) { fennic::InputElementary(p.engine, f, p.scratch); });
}

}  // namespace

// Declares p in the calling function and returns failed for a bad port. It expands to several
// statements, so it belongs at the top of a function body and not under an if without braces.
#define DHPLAY_PORT(port, failed) \
    SPort* p = Port(port);        \
    if (p == nullptr)             \
        return failed

extern "C" {

int DhPlay_SetStreamOpenMode(int32_t port, uint32_t mode)
{
    DHPLAY_PORT(port, 0);
    if (mode > 1)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    p->mode = mode;
    // Without an open stream the mode is only stored, and DhPlay_OpenStream applies it.
    return p->streamOpen ? p->engine.SetStreamOpenMode(mode) : 1;
}

int DhPlay_OpenStream(int32_t port, const uint8_t*, uint32_t, uint32_t bufferSize)
{
    DHPLAY_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    // The engine is asked last, so a port already in use is refused without touching what it
    // plays.
    if (p->streamOpen || p->fileOpen || !p->engine.OpenStream(bufferSize))
        return 0;
    // The engine's stream is closed again here, because streamOpen is still false and
    // DhPlay_CloseStream would refuse to do it.
    if (!p->engine.SetStreamOpenMode(p->mode)) {
        p->engine.CloseStream();
        return 0;
    }
    p->streamOpen = true;
    p->bufferSize = bufferSize;
    p->pending.clear();
    return 1;
}

int DhPlay_CloseStream(int32_t port)
{
    DHPLAY_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->streamOpen)
        return 0;
    p->streamOpen = false;
    p->pending.clear();
    // clear() alone keeps the capacity, which can be as large as the biggest frame held so far.
    p->pending.shrink_to_fit();
    // Still under the lock, so no DhPlay_InputData is handing frames to the engine meanwhile.
    return p->engine.CloseStream();
}

int DhPlay_InputData(int32_t port, const uint8_t* data, uint32_t length)
{
    DHPLAY_PORT(port, 0);
    if (data == nullptr || length == 0)
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->streamOpen)
        return 0;
    if (p->pending.empty()) {
        // Blocks of whole frames, as the network library gives them, need no copy.
        const size_t used = Cut(*p, data, length);
        p->pending.assign(data + used, data + length);
    } else {
        // Joined before cutting, so that a header, marker or payload split between two blocks is
        // seen in one piece.
        p->pending.insert(p->pending.end(), data, data + length);
        const size_t used = Cut(*p, p->pending.data(), p->pending.size());
        // Only after Cut is done, as the frames it hands on point into pending.
        p->pending.erase(p->pending.begin(), p->pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // A frame bigger than the buffer never completes.
    if (p->pending.size() > std::max<size_t>(p->bufferSize, kHead))
        p->pending.clear();
    // Success means the bytes were taken, not that they completed a frame.
    return 1;
}

int DhPlay_Play(int32_t port, void* window)
{
    DHPLAY_PORT(port, 0);
    return p->engine.Play(window);
}

int DhPlay_Stop(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.Stop();
}

int DhPlay_SetFileRefCallBack(int32_t port, DhPlay_FileRefCallBack callback, void* user)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetFileRefCallBack(callback, user);
}

int DhPlay_OpenFile(int32_t port, const char* path)
{
    DHPLAY_PORT(port, 0);
    if (path == nullptr || *path == '\0')
        return 0;
    std::lock_guard<std::mutex> guard(p->lock);
    if (p->streamOpen || p->fileOpen)
        return 0;
    QFile file(QString::fromLocal8Bit(path));
    DhNet_FrameHeader h{};
    // peek leaves the position at 0, so the loop below reads the first header again. Unlike a
    // stream, a file must begin with a usable header; later bytes that begin no frame are skipped.
    if (!file.open(QIODevice::ReadOnly) || file.peek(reinterpret_cast<char*>(&h), kHead) != qint64(kHead)
        || !HeaderUsable(h))
        return 0;
    // The engine plays files of private-header frames: the file's frames are written
    // once more in that form, and that copy is played.
    auto converted = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("dhplay-XXXXXX.tvk")));
    if (!converted->open())
        return 0;
    std::vector<uint8_t> pending;
    std::vector<uint8_t> scratch;
    bool written = true;
    while (written && !file.atEnd()) {
        // Blocks of 1 MiB keep a long download out of memory. A frame cut by the block's end stays
        // in pending for the next round; one cut by the end of the file is dropped.
        const QByteArray block = file.read(1 << 20);
        pending.insert(pending.end(), block.cbegin(), block.cend());
        const size_t used = CutFrames(pending.data(), pending.size(), [&](const fennic::SElementaryFrame& f) {
            const std::vector<uint8_t>& framed = fennic::WithPrivateHead(f, scratch);
            // After one failed write the rest of the block is passed over, and the outer loop ends
            // too.
            written = written && converted->write(reinterpret_cast<const char*>(framed.data()), qint64(framed.size()))
                == qint64(framed.size());
        });
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
    // Flushed first, since the engine opens the copy by its name and would miss bytes still in
    // Qt's buffer. On failure the local pointer removes the copy.
    if (!written || !converted->flush() || !p->engine.OpenFile(QFile::encodeName(converted->fileName()).constData()))
        return 0;
    // Held as long as the file is open: destroying a QTemporaryFile deletes it from disk.
    p->converted = std::move(converted);
    p->fileOpen = true;
    return 1;
}

int DhPlay_CloseFile(int32_t port)
{
    DHPLAY_PORT(port, 0);
    std::lock_guard<std::mutex> guard(p->lock);
    if (!p->fileOpen)
        return 0;
    p->fileOpen = false;
    // The engine lets go of the copy before reset() deletes it. The port counts as closed whatever
    // the engine answers.
    const bool closed = p->engine.CloseFile();
    p->converted.reset();
    return closed ? 1 : 0;
}

int DhPlay_SetFileEndCallBack(int32_t port, DhPlay_FileEndCallBack callback, void* user)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetFileEndCallBack(callback, user);
}

int DhPlay_PlaySoundShare(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetSoundShare(true);
}

int DhPlay_StopSoundShare(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetSoundShare(false);
}

int DhPlay_SetVolume(int32_t port, uint16_t volume)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetVolume(volume);
}

uint16_t DhPlay_GetVolume(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.Volume();
}

int DhPlay_CatchPic(int32_t port, const char* path)
{
    DHPLAY_PORT(port, 0);
    return p->engine.CatchPic(path, 0);
}

int DhPlay_SetColor(int32_t port, uint32_t, int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetColor(brightness, contrast, saturation, hue);
}

int DhPlay_GetColor(int32_t port, uint32_t, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                    int32_t* hue)
{
    DHPLAY_PORT(port, 0);
    return p->engine.GetColor(brightness, contrast, saturation, hue);
}

int DhPlay_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    // Written out instead of using DHPLAY_PORT, because the outputs must be set to 0 for a bad
    // port as well.
    SPort* p = Port(port);
    if (p == nullptr) {
        if (width != nullptr)
            *width = 0;
        if (height != nullptr)
            *height = 0;
        return 0;
    }
    return p->engine.PictureSize(width, height);
}

int DhPlay_Fast(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.ChangeSpeed(1);
}

int DhPlay_Slow(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.ChangeSpeed(-1);
}

int DhPlay_Pause(int32_t port, int pause)
{
    DHPLAY_PORT(port, 0);
    return p->engine.Pause(pause != 0);
}

int DhPlay_SetPlayPos(int32_t port, float fraction)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SetPlayPos(fraction);
}

float DhPlay_GetPlayPos(int32_t port)
{
    DHPLAY_PORT(port, 0.0f);
    return p->engine.PlayPos();
}

int DhPlay_NextFrame(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.NextFrame();
}

int DhPlay_PrevFrame(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.PrevFrame();
}

uint32_t DhPlay_GetBufferValue(int32_t port, uint32_t which)
{
    DHPLAY_PORT(port, 0);
    return p->engine.BufferValue(which);
}

uint32_t DhPlay_GetSourceBufferRemain(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.SourceBufferRemain();
}

int DhPlay_ResetSourceBuffer(int32_t port)
{
    DHPLAY_PORT(port, 0);
    {
        std::lock_guard<std::mutex> guard(p->lock);
        // Drops the start of an unfinished frame. Its remaining bytes, if they still arrive, begin
        // no frame and are skipped up to the next marker.
        p->pending.clear();
    }
    return p->engine.ResetSourceBuffer();
}

int DhPlay_ResetBuffer(int32_t port, uint32_t which)
{
    DHPLAY_PORT(port, 0);
    // Only 3 concerns source data; for other values the unfinished frame must stay, or the next
    // block would lose its beginning.
    if (which == 3) {
        std::lock_guard<std::mutex> guard(p->lock);
        p->pending.clear();
    }
    return p->engine.ResetBuffer(which);
}

int DhPlay_RefreshPlay(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.RefreshPlay();
}

int DhPlay_QueryInfo(int32_t port, int32_t kind, char* record, int32_t size, int32_t* needed)
{
    DHPLAY_PORT(port, 0);
    constexpr int32_t kTimeSize = 6 * sizeof(int32_t);
    if (kind != DHPLAY_QUERY_TIME)
        return 0;
    // Set before the size is checked, so a caller can pass a null record to learn that 24 bytes
    // are needed. An unknown kind leaves it untouched.
    if (needed != nullptr)
        *needed = kTimeSize;
    if (record == nullptr || size < kTimeSize)
        return 0;
    // A stamp of 0 counts as no time to report, and record is left as it was.
    const uint32_t stamp = p->engine.CurTimeStamp();
    if (stamp == 0)
        return 0;
    const QDateTime t = QDateTime::fromSecsSinceEpoch(stamp, Qt::LocalTime);
    const int32_t fields[6] = {t.date().year(), t.date().month(), t.date().day(),
                               t.time().hour(), t.time().minute(), t.time().second()};
    // record is a char pointer and need not be aligned for int32_t, hence the copy from a local
    // array.
    std::memcpy(record, fields, sizeof fields);
    return 1;
}

int DhPlay_StartDataRecord(int32_t port, const char* path, int32_t)
{
    DHPLAY_PORT(port, 0);
    return p->engine.StartDataRecord(path);
}

int DhPlay_StopDataRecord(int32_t port)
{
    DHPLAY_PORT(port, 0);
    return p->engine.StopDataRecord();
}

}  // extern "C"
