#pragma once

// Writes one H.264 or H.265 video stream, copied as it came, into an AVI file with
// libavformat. Every frame reaches the disk when it is added, so a write failure (a
// full disk) is seen at that frame: the frame is taken out again and the file is
// finished over the frames already written, which stay readable.

#include "fennicstream.h"

#include <QString>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

class CFennicAviWriter
{
public:
    CFennicAviWriter() = default;
    ~CFennicAviWriter();
    CFennicAviWriter(const CFennicAviWriter&) = delete;
    CFennicAviWriter& operator=(const CFennicAviWriter&) = delete;

    // Creates (truncates) the file. False when it cannot be created.
    bool Create(const QString& path);
    // Writes the file header for the stream; a second call starts the file again.
    bool Begin(const fennic::SStreamParams& params);
    bool Begun() const { return m_format != nullptr; }
    const fennic::SStreamParams& Params() const { return m_params; }
    // One access unit (Annex B). False once a write failed.
    bool Add(const uint8_t* data, int size, bool key);
    // Writes the index and closes the file. False when any write failed.
    bool Finish();
    bool Failed() const { return m_failed; }
    int64_t Frames() const { return m_frames; }

private:
    static int WritePacket(void* opaque, uint8_t* buffer, int size);
    static int64_t Seek(void* opaque, int64_t offset, int whence);
    int Write(const uint8_t* buffer, int size);
    void EndMuxer(bool trailer);

    int m_fd = -1;
    QString m_path;
    AVFormatContext* m_format = nullptr;
    AVIOContext* m_io = nullptr;
    AVStream* m_stream = nullptr;
    AVPacket* m_packet = nullptr;
    fennic::SStreamParams m_params;
    int64_t m_frames = 0;
    int64_t m_position = 0;     // where the muxer writes next
    int64_t m_end = 0;          // bytes in the file
    int64_t m_goodEnd = 0;      // end of the last frame written whole
    bool m_writeError = false;  // a write failed since the last frame
    bool m_failed = false;
};
