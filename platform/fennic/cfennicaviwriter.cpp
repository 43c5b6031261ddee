/*
 * Feeds encoded video frames to libavformat's AVI muxer, whose output comes back through callbacks
 * and goes to a file descriptor owned here. Create opens the file, Begin sets up the muxer and
 * writes the header, Add appends frames and Finish closes everything. m_goodEnd marks how much of
 * the file is whole: it moves forward only after a flush without errors, and a failed frame is cut
 * back to it. m_failed then makes Add refuse further frames.
 */
#include "cfennicaviwriter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {
constexpr int kIoBufferSize = 64 * 1024;
}

CFennicAviWriter::~CFennicAviWriter()
{
    Finish();
}

bool CFennicAviWriter::Create(const QString& path)
{
    Finish();
    m_path = path;
    m_failed = false;
    m_fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    m_position = m_end = m_goodEnd = 0;
    return m_fd >= 0;
}

int CFennicAviWriter::WritePacket(void* opaque, uint8_t* buffer, int size)
{
    return static_cast<CFennicAviWriter*>(opaque)->Write(buffer, size);
}

int CFennicAviWriter::Write(const uint8_t* buffer, int size)
{
    // After a failure only bytes inside the frames already written are changed (the
    // header's counters); anything beyond them is dropped, so the muxer can still
    // finish its bookkeeping and the file stays consistent.
    int64_t allowed = size;
    // With m_goodEnd at 10000 and m_position at 9990, a 64-byte write stores 10 bytes, yet the
    // position moves on to 10054. A position beyond m_goodEnd gives a negative difference, which
    // becomes 0.
    if (m_writeError || m_failed)
        allowed = std::max<int64_t>(0, std::min<int64_t>(size, m_goodEnd - m_position));
    int64_t done = 0;
    while (done < allowed) {
        // pwrite gets its offset from m_position, so Seek never has to move the descriptor. It may
        // store less than asked, hence the loop; a result of 0 counts as an error, or the loop
        // might not end.
        const ssize_t n = ::pwrite(m_fd, buffer + done, static_cast<size_t>(allowed - done), m_position + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_writeError = true;
            break;
        }
        done += n;
    }
    m_end = std::max(m_end, m_position + done);
    m_position += size;
    // The muxer is told the write went through: its error state would stop the header
    // update that keeps the written part readable.
    return size;
}

int64_t CFennicAviWriter::Seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CFennicAviWriter*>(opaque);
    // Dropped bytes still advance m_position, so it can lie beyond m_end; the larger of the two is
    // the size the muxer believes it has written.
    const int64_t logicalEnd = std::max(self->m_end, self->m_position);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return logicalEnd;
    case SEEK_SET:
        self->m_position = offset;
        break;
    case SEEK_CUR:
        self->m_position += offset;
        break;
    case SEEK_END:
        self->m_position = logicalEnd + offset;
        break;
    default:
        return -1;
    }
    return self->m_position;
}

bool CFennicAviWriter::Begin(const fennic::SStreamParams& params)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (m_format != nullptr) {
        // The old muxer is taken down before the file is emptied, because its flush can still
        // write to the file.
        EndMuxer(false);
        if (::ftruncate(m_fd, 0) != 0) {
            m_failed = true;
            return false;
        }
        m_position = m_end = m_goodEnd = 0;
        m_writeError = false;
    }
    m_params = params;
    m_frames = 0;
    if (avformat_alloc_output_context2(&m_format, nullptr, "avi", nullptr) < 0 || m_format == nullptr) {
        m_failed = true;
        return false;
    }
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    m_io = ioBuffer ? avio_alloc_context(ioBuffer, kIoBufferSize, 1, this, nullptr, &WritePacket, &Seek) : nullptr;
    m_stream = avformat_new_stream(m_format, nullptr);
    m_packet = av_packet_alloc();
    if (m_io == nullptr || m_stream == nullptr || m_packet == nullptr) {
        if (m_io == nullptr)
            av_free(ioBuffer);
        EndMuxer(false);
        m_failed = true;
        return false;
    }
    m_format->pb = m_io;
    AVCodecParameters* par = m_stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = params.codec;
    // Named explicitly: the muxer's default for H.265 is no tag, which readers take as raw video.
    par->codec_tag = params.codec == AV_CODEC_ID_HEVC ? MKTAG('H', 'E', 'V', 'C') : MKTAG('H', '2', '6', '4');
    par->width = params.width;
    par->height = params.height;
    m_stream->time_base = AVRational{1, fennic::UsableFrameRate(params.fps)};
    m_stream->avg_frame_rate = AVRational{fennic::UsableFrameRate(params.fps), 1};
    if (avformat_write_header(m_format, nullptr) < 0) {
        EndMuxer(false);
        m_failed = true;
        return false;
    }
    // Pushes the header out of the I/O buffer, so that a write error shows in m_writeError here
    // and not at the first frame.
    avio_flush(m_io);
    if (m_writeError) {
        EndMuxer(false);
        m_failed = true;
        return false;
    }
    m_goodEnd = m_end;
    return true;
}

bool CFennicAviWriter::Add(const uint8_t* data, int size, bool key)
{
    if (m_format == nullptr || m_failed || data == nullptr || size <= 0)
        return false;
    m_packet->data = const_cast<uint8_t*>(data);
    m_packet->size = size;
    m_packet->stream_index = 0;
    m_packet->flags = key ? AV_PKT_FLAG_KEY : 0;
    // Counted in frames, then converted to the stream's time base, which avformat_write_header may
    // have changed. At 25 fps with a base of 1/25, frame 50 gets timestamp 50.
    m_packet->pts = m_packet->dts =
        av_rescale_q(m_frames, AVRational{1, fennic::UsableFrameRate(m_params.fps)}, m_stream->time_base);
    m_packet->duration = av_rescale_q(1, AVRational{1, fennic::UsableFrameRate(m_params.fps)}, m_stream->time_base);
    const int result = av_write_frame(m_format, m_packet);
    // The packet holds no buffer reference, so this only resets its fields; the frame's memory
    // stays the caller's.
    av_packet_unref(m_packet);
    avio_flush(m_io);
    if (result < 0 || m_writeError) {
        // The frame's bytes that did reach the disk are taken away again.
        m_failed = true;
        if (::ftruncate(m_fd, m_goodEnd) == 0)
            m_end = m_goodEnd;
        return false;
    }
    ++m_frames;
    m_goodEnd = m_end;
    return true;
}

void CFennicAviWriter::EndMuxer(bool trailer)
{
    if (m_format != nullptr) {
        if (trailer)
            av_write_trailer(m_format);
        if (m_io != nullptr)
            avio_flush(m_io);
        avformat_free_context(m_format);
        m_format = nullptr;
        m_stream = nullptr;
    }
    if (m_io != nullptr) {
        // avio_context_free leaves the buffer alone, so it is freed first, and through m_io
        // because libavformat may have replaced the one allocated in Begin.
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    av_packet_free(&m_packet);
}

bool CFennicAviWriter::Finish()
{
    if (m_fd < 0)
        return false;
    // After a failed frame the trailer still runs: Write lets through changes below m_goodEnd and
    // drops the rest.
    EndMuxer(true);
    if (m_writeError && !m_failed) {
        // Only the index failed to fit: the frames and the header are complete.
        m_failed = true;
    }
    if (m_failed && ::ftruncate(m_fd, m_goodEnd) == 0)
        m_end = m_goodEnd;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    return closed && !m_failed;
}
