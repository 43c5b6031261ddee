/*
 * Builds the frame index of a record file and answers seeks from it. Open picks one of three
 * indexers by the file's first bytes; they find the frames and pass them through AddFrame, which
 * keeps file order and makes sure the list begins with a key frame. FinishTimes then decides once
 * whether the frames' own times can be used, and the methods that turn frames into times or
 * positions and back follow that choice through m_timed. Indexing and Read share the position of
 * m_file, so each access seeks first and two threads must not use the object together.
 */
#include "cfennicfile.h"

#include "fennicstream.h"
#include "sivvet.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

// Larger than any frame of a recording; a longer length is a false or damaged marker.
constexpr int64_t kMaxFrame = 16 * 1024 * 1024;
// Step of the search for a marker in damaged private files; elementary streams are read in blocks
// 16 times as large, 1 MiB.
constexpr int kScanBlock = 64 * 1024;

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 2C 01 00 00 gives
// 300.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsMarker(const uint8_t* p)
{
    // The fourth byte tells the header's form: FC has 16 bytes and starts a key frame, the others
    // have 8. IndexPrivate reads the length from a different place for FC, for FA, and for FD and
    // F9.
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xFC || p[3] == 0xFD || p[3] == 0xFA || p[3] == 0xF9);
}

// A key frame of an elementary stream: parameter sets or an IDR/IRAP picture in it.
bool HoldsKeyPicture(const uint8_t* p, int size, AVCodecID codec)
{
    // Looks for 00 00 01 with at least one byte behind it, so anything shorter than four bytes
    // holds no key picture.
    for (int i = 0; i + 3 < size; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        const uint8_t nal = p[i + 3];
        if (codec == AV_CODEC_ID_HEVC) {
            // The HEVC type sits in bits 1 to 6: 0x40 gives 32, a parameter set, and 0x26 gives
            // 19, an IDR picture.
            const int type = (nal >> 1) & 0x3f;
            if ((type >= 16 && type <= 21) || (type >= 32 && type <= 34))
                return true;
        } else {
            // The H.264 type is the low five bits: 0x67 gives 7, a parameter set, and 0x65 gives
            // 5, an IDR slice.
            const int type = nal & 0x1f;
            if (type == 5 || type == 7)
                return true;
        }
        // With the loop's own step this passes the three bytes of the start code.
        i += 2;
    }
    return false;
}

}  // namespace

bool CFennicFile::Open(const QString& path)
{
    // Everything from an earlier Open is dropped first, so the object can be used again and a
    // failed Open leaves Count at 0.
    m_frames.clear();
    m_codec = AV_CODEC_ID_NONE;
    m_fps = 25;
    m_timed = false;
    if (m_file.isOpen())
        m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = m_file.peek(64);
    const fennic::ERecordFile kind = fennic::RecordFileKind(reinterpret_cast<const uint8_t*>(head.constData()),
                                                            static_cast<int>(head.size()), nullptr);
    bool indexed = false;
    AVCodecID elementary = AV_CODEC_ID_NONE;
    if (kind == fennic::ERecordFile::Private)
        indexed = IndexPrivate();
    else if (kind == fennic::ERecordFile::Avi)
        indexed = IndexAvi();
    else if (fennic::RecordFileKind(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<int>(head.size()),
                                    &elementary)
             == fennic::ERecordFile::Elementary)
        indexed = IndexElementary(elementary);
    // An indexer may return true and still have found nothing, so the frames and the codec are
    // checked here as well.
    if (!indexed || m_frames.empty() || m_codec == AV_CODEC_ID_NONE) {
        m_frames.clear();
        m_file.close();
        return false;
    }
    FinishTimes();
    return true;
}

void CFennicFile::AddFrame(int64_t offset, int32_t size, bool key, int64_t keyTimeMs)
{
    if (m_frames.empty() && !key)
        return;  // nothing before the first key frame can be decoded
    SFrame f;
    f.offset = offset;
    f.size = size;
    f.key = key;
    if (key) {
        // Only key frames bring a time; the frames between are spaced by the rate. After a key
        // frame at 5000 ms and at 25 frames a second they get 5040, 5080 and so on. Without a key
        // time they stay at 0.
        f.timeMs = keyTimeMs;
    } else if (!m_frames.empty() && m_frames.back().timeMs > 0) {
        f.timeMs = m_frames.back().timeMs + 1000 / std::max(1, m_fps);
    }
    m_frames.push_back(f);
}

void CFennicFile::FinishTimes()
{
    // One missing time or one step back turns the times off for the whole file, and the frame
    // count is used instead. IndexAtMs needs this order for its binary search.
    m_timed = true;
    for (size_t i = 0; i < m_frames.size() && m_timed; ++i)
        m_timed = m_frames[i].timeMs > 0 && (i == 0 || m_frames[i].timeMs >= m_frames[i - 1].timeMs);
}

bool CFennicFile::IndexPrivate()
{
    const int64_t fileSize = m_file.size();
    int64_t at = 0;
    uint8_t h[16];
    while (at + 8 <= fileSize) {
        m_file.seek(at);
        const int64_t got = m_file.read(reinterpret_cast<char*>(h), sizeof h);
        if (got < 8)
            break;
        if (!IsMarker(h)) {
            // Damaged bytes: on to the next place a frame header could begin.
            QByteArray block = m_file.read(kScanBlock);
            // seen begins one byte after at, so a marker found at i lies at file offset at + 1 +
            // i.
            const QByteArray seen = QByteArray(reinterpret_cast<const char*>(h + 1), static_cast<int>(got - 1)) + block;
            int64_t next = -1;
            for (qsizetype i = 0; i + 3 < seen.size(); ++i) {
                if (IsMarker(reinterpret_cast<const uint8_t*>(seen.constData()) + i)) {
                    next = at + 1 + i;
                    break;
                }
            }
            // A marker has four bytes, so the last three seen may be the start of one and are
            // looked at again. With 15 + 65536 bytes seen, at moves on by 65549. At least one byte
            // is passed each time, which keeps the loop from standing still.
            at = next >= 0 ? next : at + 1 + std::max<qsizetype>(0, seen.size() - 3);
            continue;
        }
        int head = 8;
        int64_t length = 0;
        if (h[3] == 0xFC) {
            if (got < 16)
                break;
            head = 16;
            length = Le32(h + 12);
        } else if (h[3] == 0xFA) {
            length = h[6] | h[7] << 8;
        } else {
            length = Le32(h + 4);
        }
        if (length > kMaxFrame) {
            ++at;  // a false marker: keep looking
            continue;
        }
        if (at + head + length > fileSize)
            break;  // the last frame was cut short when the recording ended
        if (h[3] == 0xFC) {
            const uint8_t* payload = nullptr;
            QByteArray start;
            // The codec is told from the first bytes of the payload, 64 at most; below five bytes
            // the payload stays null and its size 0.
            if (length >= 5) {
                m_file.seek(at + head);
                start = m_file.read(std::min<int64_t>(length, 64));
                payload = reinterpret_cast<const uint8_t*>(start.constData());
            }
            const AVCodecID codec = fennic::KeyFrameCodec(h[4], payload, static_cast<int>(start.size()));
            if (m_codec == AV_CODEC_ID_NONE)
                m_codec = codec;
            // Set before AddFrame so that the frames after this key frame are spaced by its own
            // rate. The low five bits hold it: 0x99 gives 25.
            m_fps = fennic::UsableFrameRate(h[5] & 0x1F);
            AddFrame(at + head, static_cast<int32_t>(length), true,
                     int64_t(fennic::PackedTimeToEpoch(Le32(h + 8))) * 1000);
        } else if (h[3] == 0xFD && length > 0) {
            AddFrame(at + head, static_cast<int32_t>(length), false, 0);
        }
        // Frames of the other kinds are stepped over by their length without entering the index.
        at += head + length;
    }
    return true;
}

bool CFennicFile::IsChunkId(int64_t at)
{
    // Moves the file position, so the caller has to seek again before its next read.
    if (!m_file.seek(at))
        return false;
    const QByteArray id = m_file.read(4);
    if (id.size() != 4)
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // "00dc", "01wb" and the like, "ix00", or a list, filler or the index.
    return (digit(id[0]) && digit(id[1]) && lower(id[2]) && lower(id[3])) ||
           (id.startsWith("ix") && digit(id[2]) && digit(id[3])) || id == "LIST" || id == "JUNK" || id == "idx1";
}

bool CFennicFile::IndexAvi()
{
    const int64_t fileSize = m_file.size();
    QByteArray videoStream;  // "00" for stream 0: the first two characters of its chunk ids
    int streams = 0;
    bool avih = false;
    // Depth first, so the headers are known before the frames that follow them.
    std::function<void(int64_t, int64_t, int)> walk = [&](int64_t at, int64_t end, int depth) {
        // A chunk is a four-byte id, a four-byte size and the data. A LIST has its type in the
        // first four data bytes, so its children begin at 12; the depth limit bounds the recursion
        // in a damaged file.
        while (at + 8 <= end) {
            m_file.seek(at);
            const QByteArray h = m_file.read(12);
            if (h.size() < 8)
                return;
            const int64_t size = Le32(reinterpret_cast<const uint8_t*>(h.constData()) + 4);
            const QByteArray id = h.left(4);
            if (at + 8 + size > end)
                return;  // cut short: the rest cannot be trusted
            if (id == "LIST" && h.size() >= 12 && depth < 4) {
                const QByteArray type = h.mid(8, 4);
                if (type == "hdrl" || type == "movi" || type == "rec " || type == "strl")
                    walk(at + 12, at + 8 + size, depth + 1);
            } else if (id == "avih" && size >= 4 && !avih) {
                m_file.seek(at + 8);
                const QByteArray v = m_file.read(4);
                const uint32_t usPerFrame = Le32(reinterpret_cast<const uint8_t*>(v.constData()));
                // Rounds to the nearest whole rate: 33367 microseconds a frame gives (1000000 +
                // 16683) / 33367 = 30.
                if (usPerFrame > 0)
                    m_fps = std::clamp(static_cast<int>((1000000 + usPerFrame / 2) / usPerFrame), 1, 120);
                avih = true;
            } else if (id == "strh" && size >= 4) {
                // Streams are numbered in the order of their headers.
                m_file.seek(at + 8);
                // With sound as the first stream and video as the second, this gives "01" and the
                // frames are the "01dc" chunks. Without a video header "00" is assumed.
                if (m_file.read(4) == "vids" && videoStream.isEmpty())
                    videoStream = QByteArray::number(streams).rightJustified(2, '0');
                ++streams;
            } else if ((id.endsWith("dc") || id.endsWith("db")) && size > 0
                       && id.left(2) == (videoStream.isEmpty() ? QByteArray("00") : videoStream)) {
                AddAviFrame(at + 8, size);
            }
            // Example: a chunk at 1000 with size 101 ends at 1109. If an id stands at 1110, the
            // byte at 1109 is a pad and is skipped; if one stands only at 1109, there is no pad.
            at += 8 + size;
            // RIFF pads an odd chunk to even length, but the library's own recorder
            // writes none: take the pad only where a chunk id follows it.
            if ((size & 1) && (IsChunkId(at + 1) || !IsChunkId(at)))
                at += 1;
        }
    };
    // The first RIFF and any RIFF AVIX that continue it.
    int64_t top = 0;
    while (top + 12 <= fileSize) {
        m_file.seek(top);
        const QByteArray h = m_file.read(12);
        if (h.size() < 12 || !h.startsWith("RIFF"))
            break;
        const int64_t size = Le32(reinterpret_cast<const uint8_t*>(h.constData()) + 4);
        // The end is capped at the file's size, so a recording that was cut short still gives the
        // whole chunks it has.
        walk(top + 12, std::min<int64_t>(fileSize, top + 8 + size), 0);
        top += 8 + size + (size & 1);
    }
    return true;
}

void CFennicFile::AddAviFrame(int64_t offset, int64_t size)
{
    m_file.seek(offset);
    const QByteArray start = m_file.read(std::min<int64_t>(size, 4096));
    // The start is enough to tell the codec and a key picture; the whole frame is read only when
    // it is played.
    const auto* d = reinterpret_cast<const uint8_t*>(start.constData());
    // Our writer puts a key frame's time in front of it: 00 00 00 FD, then the time.
    if (start.size() >= 8 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0xFD) {
        if (m_codec == AV_CODEC_ID_NONE)
            m_codec = fennic::KeyFrameCodec(SIVVET_CODEC_H264, d + 8, static_cast<int>(start.size() - 8));
        // The eight bytes of marker and time are no part of the video, so offset and size leave
        // them out.
        AddFrame(offset + 8, static_cast<int32_t>(size - 8), true,
                 int64_t(fennic::PackedTimeToEpoch(Le32(d + 4))) * 1000);
        return;
    }
    const AVCodecID codec =
        m_codec != AV_CODEC_ID_NONE ? m_codec : fennic::KeyFrameCodec(SIVVET_CODEC_H264, d, static_cast<int>(start.size()));
    const bool key = HoldsKeyPicture(d, static_cast<int>(start.size()), codec);
    // Only a key frame settles the codec; a guess made from any other frame is not kept.
    if (key && m_codec == AV_CODEC_ID_NONE)
        m_codec = codec;
    AddFrame(offset, static_cast<int32_t>(size), key, 0);
}

bool CFennicFile::IndexElementary(AVCodecID codec)
{
    // No headers: pictures are found by their NAL units. A picture begins at a parameter
    // set, delimiter or SEI, or at the first slice of a picture, once the one before
    // holds a slice. Such files carry no times and no rate: 25 frames a second.
    m_codec = codec;
    const bool hevc = codec == AV_CODEC_ID_HEVC;
    const int64_t fileSize = m_file.size();
    int64_t pictureStart = -1;
    bool haveSlice = false;
    bool key = false;
    auto close = [&](int64_t end) {
        // A stretch without a slice is no picture, and one above kMaxFrame is left out of the
        // index.
        if (pictureStart >= 0 && haveSlice && end - pictureStart <= kMaxFrame)
            AddFrame(pictureStart, static_cast<int32_t>(end - pictureStart), key, 0);
    };
    m_file.seek(0);
    QByteArray carry;
    int64_t base = 0;  // file offset of carry[0]
    while (true) {
        const QByteArray block = m_file.read(kScanBlock * 16);
        const QByteArray data = carry + block;
        const auto* p = reinterpret_cast<const uint8_t*>(data.constData());
        const qsizetype n = data.size();
        const bool last = block.isEmpty();
        qsizetype i = 0;
        // Three bytes of header after a start code decide; keep them for the next block.
        for (; i + (last ? 3 : 6) < n; ++i) {
            if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
                continue;
            // In the four-byte form 00 00 00 01 the leading zero belongs to this unit, so the
            // picture starts one byte earlier.
            const int64_t start = base + (i > 0 && p[i - 1] == 0 ? i - 1 : i);
            const uint8_t h0 = p[i + 3];
            // The slice header follows three bytes of start code and a NAL header of one byte in
            // H.264, two in HEVC.
            const qsizetype at = i + (hevc ? 5 : 4);
            const uint8_t after = at < n ? p[at] : 0;
            const int type = hevc ? (h0 >> 1) & 0x3f : h0 & 0x1f;
            const bool slice = hevc ? type <= 31 : (type >= 1 && type <= 5);
            // The top bit is set for the first slice: HEVC has a flag there, and H.264 codes first
            // macroblock 0 as a single 1 bit. Further slices of the picture therefore do not close
            // it.
            const bool firstSlice = slice && (after & 0x80) != 0;
            const bool opener = hevc ? (type >= 32 && type <= 35) || type == 39 : (type >= 6 && type <= 9);
            if ((opener || firstSlice) && haveSlice) {
                close(start);
                pictureStart = -1;
                haveSlice = false;
                key = false;
            }
            if (pictureStart < 0)
                pictureStart = start;
            if (slice)
                haveSlice = true;
            // Parameter sets alone do not count here, unlike in HoldsKeyPicture; the picture
            // itself must be IDR or IRAP.
            if (hevc ? (type >= 16 && type <= 21) : type == 5)
                key = true;
            i += 2;
        }
        if (last)
            break;
        // The unscanned tail goes in front of the next block and base moves by the same amount, so
        // base + i stays a file offset.
        carry = data.mid(i);
        base += i;
    }
    // No start code follows the last picture, so the end of the file closes it.
    close(fileSize);
    return true;
}

bool CFennicFile::Read(int64_t index, QByteArray& data)
{
    if (index < 0 || index >= Count())
        return false;
    const SFrame& f = At(index);
    if (!m_file.seek(f.offset))
        return false;
    data = m_file.read(f.size);
    // A short read fails, though data then already holds the part that was read.
    return data.size() == f.size;
}

int64_t CFennicFile::KeyAtOrBefore(int64_t index) const
{
    index = std::clamp<int64_t>(index, 0, Count() - 1);
    // Ends on a key frame, since AddFrame lets none but a key frame be the first.
    while (index > 0 && !At(index).key)
        --index;
    return index;
}

int64_t CFennicFile::MediaMs(int64_t index) const
{
    if (m_timed)
        return At(index).timeMs - At(0).timeMs;
    // Frame 50 at 25 frames a second lies at 2000 ms.
    return index * 1000 / std::max(1, m_fps);
}

double CFennicFile::Position(int64_t index) const
{
    if (Count() < 2 || index <= 0)
        return 0.0;
    const int64_t total = MediaMs(Count() - 1);
    // Frames that share one time give no length to divide by, so the position stays at 0.
    if (total <= 0)
        return 0.0;
    // With 101 untimed frames at 25 a second the last lies at 4000 ms, so frame 25 at 1000 ms
    // gives 0.25.
    return std::clamp(double(MediaMs(std::min(index, Count() - 1))) / double(total), 0.0, 1.0);
}

int64_t CFennicFile::IndexAtMs(int64_t milliseconds) const
{
    if (Count() == 0 || milliseconds <= 0)
        return 0;
    if (!m_timed)
        return std::min(Count() - 1, milliseconds * std::max(1, m_fps) / 1000);
    const int64_t t = At(0).timeMs + milliseconds;
    // Finds the first frame later than t and steps back one: with frames at 0, 40 and 80 ms, 50 ms
    // gives frame 1. Among frames of equal time the last is taken.
    auto it = std::upper_bound(m_frames.begin(), m_frames.end(), t,
                               [](int64_t v, const SFrame& f) { return v < f.timeMs; });
    return std::max<int64_t>(0, (it - m_frames.begin()) - 1);
}

int64_t CFennicFile::IndexAt(double fraction) const
{
    if (Count() == 0)
        return 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    // The way back from Position: 0.25 of 4000 ms is 1000 ms, which at 25 frames a second is frame
    // 25. The 0.5 rounds to the nearest millisecond.
    return IndexAtMs(static_cast<int64_t>(fraction * double(MediaMs(Count() - 1)) + 0.5));
}
