#pragma once

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <vector>

// Short H.264 or H.265 loops of a moving test picture, encoded once per codec and size
// and kept for the life of the process, so that many streams cost no encoding.
class CTestPattern
{
public:
    struct SFrame {
        QByteArray data;  // Annex B; key frames carry their parameter sets
        bool key = false;
    };
    using Loop = std::vector<SFrame>;

    static constexpr int kSeconds = 3;

    // Starts with a key frame and has one per second; empty when no encoder exists.
    static std::shared_ptr<const Loop> Get(int width, int height, int fps, bool h265 = false);
    // The frame behind its private header, stamped with a time (key frames carry it).
    static QByteArray Stamp(const SFrame& frame, const QDateTime& time, int fps, int width, int height, bool h265);
    static int HeadSize(const SFrame& frame) { return frame.key ? 16 : 8; }
    // Where a stream at `position` goes so that a key frame goes out now: the loop's
    // next key frame, or its start.
    static size_t NextKeyFrame(const Loop& loop, size_t position)
    {
        while (position < loop.size() && !loop[position].key)
            ++position;
        return position < loop.size() ? position : 0;
    }

private:
    static Loop Encode(int width, int height, int fps, bool h265);
};
