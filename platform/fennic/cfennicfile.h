#pragma once

// A record file opened for playing: the index of its video frames (where each lies,
// whether it is a key frame, its time) built once when it opens, and the reading of
// one frame's data. Reads belong to one thread at a time (the port's feeder).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
}

class CFennicFile
{
public:
    struct SFrame {
        int64_t offset = 0;  // of the frame's data, headers left out
        int32_t size = 0;
        bool key = false;
        int64_t timeMs = 0;  // from the frame's own time; 0 when the file gives none
    };

    // Private-header stream files, AVI files (as our writers make them) and H.264 or
    // H.265 elementary streams; false for anything else, or a file without a decodable
    // key frame.
    bool Open(const QString& path);

    int64_t Count() const { return static_cast<int64_t>(m_frames.size()); }
    const SFrame& At(int64_t index) const { return m_frames[static_cast<size_t>(index)]; }
    bool Read(int64_t index, QByteArray& data);

    AVCodecID Codec() const { return m_codec; }
    int Fps() const { return m_fps; }

    int64_t KeyAtOrBefore(int64_t index) const;
    // Where a frame lies in the file's time, 0 to 1: from the frames' own times when
    // the file has them, else from the frame count.
    double Position(int64_t index) const;
    // The frame at a fraction of the file's time, or at milliseconds from its start.
    int64_t IndexAt(double fraction) const;
    int64_t IndexAtMs(int64_t milliseconds) const;

private:
    bool IndexPrivate();
    bool IndexAvi();
    bool IsChunkId(int64_t at);
    bool IndexElementary(AVCodecID codec);
    void AddAviFrame(int64_t offset, int64_t size);
    void AddFrame(int64_t offset, int32_t size, bool key, int64_t keyTimeMs);
    void FinishTimes();
    int64_t MediaMs(int64_t index) const;

    QFile m_file;
    std::vector<SFrame> m_frames;
    AVCodecID m_codec = AV_CODEC_ID_NONE;
    int m_fps = 25;
    bool m_timed = false;  // every frame's time is known and never goes back
};
