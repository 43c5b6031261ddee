/*
 * Works out what device stream data is and turns its packed fields into usable values.
 * RecordFileKind sorts a file by its first bytes and passes bare streams to KeyFrameCodec, which
 * reads the first NAL header through FirstNalByte. The functions keep no state, and unusable input
 * gives a fallback value instead of an error.
 */
#include "fennicstream.h"

#include "sivvet.h"

#include <QDateTime>

namespace fennic {

namespace {

// First NAL header byte after a start code; -1 when none is found near the start.
int FirstNalByte(const uint8_t* p, int length, int* next)
{
    const int limit = length < 64 ? length : 64;
    // A four-byte start code is found too, one step later, since its last three bytes are 00 00
    // 01.
    for (int i = 0; i + 3 < limit; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            *next = i + 4 < length ? p[i + 4] : -1;
            return p[i + 3];
        }
    }
    return -1;
}

}  // namespace

AVCodecID KeyFrameCodec(int32_t headerCodec, const uint8_t* payload, int length)
{
    AVCodecID codec = headerCodec == SIVVET_CODEC_H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
    if (payload == nullptr || length < 5)
        return codec;
    int second = -1;
    const int nal = FirstNalByte(payload, length, &second);
    if (nal < 0)
        return codec;
    // H.265 NAL headers are two bytes, the second normally 01; VPS, SPS, PPS, AUD,
    // prefix SEI and IDR headers are all invalid or unused as H.264 NAL headers.
    const int hevcType = (nal >> 1) & 0x3f;
    // The bytes 40 01 give type 32, a VPS, and pass. An H.264 SPS byte 67 has its low bit set and
    // fails here.
    const bool hevc = (nal & 0x81) == 0 && second == 1
        && (hevcType == 32 || hevcType == 33 || hevcType == 34 || hevcType == 35 || hevcType == 39
            || hevcType == 19 || hevcType == 20);
    if (hevc)
        return AV_CODEC_ID_HEVC;
    // 67 gives type 7, an SPS. Types outside this list prove nothing, so the header's codec
    // stands.
    const int avcType = nal & 0x1f;
    if ((nal & 0x80) == 0 && (avcType == 7 || avcType == 9 || avcType == 5 || avcType == 6))
        return AV_CODEC_ID_H264;
    return codec;
}

int UsableFrameRate(int32_t frameRate)
{
    return frameRate > 0 ? frameRate : 25;
}

uint32_t PackedTimeToEpoch(uint32_t packed)
{
    if (packed == 0)
        return 0;
    const int second = packed & 0x3f;
    const int minute = (packed >> 6) & 0x3f;
    const int hour = (packed >> 12) & 0x1f;
    const int day = (packed >> 17) & 0x1f;
    const int month = (packed >> 22) & 0x0f;
    const int year = 2000 + static_cast<int>(packed >> 26);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // The bit fields can hold values no calendar has, such as month 15 or second 63.
    if (!date.isValid() || !time.isValid())
        return 0;
    const qint64 secs = QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch();
    return secs > 0 ? static_cast<uint32_t>(secs) : 0;
}

int16_t ALawToLinear(uint8_t value)
{
    value ^= 0x55;
    // The four low bits are the step within a segment, and the added 8 is half a step. Byte D5
    // becomes 80 after the XOR and decodes to 8; AA becomes FF and gives 504 << 6 = 32256, the
    // largest value, which still fits 16 bits.
    int magnitude = (value & 0x0f) << 4;
    const int segment = (value & 0x70) >> 4;
    switch (segment) {
    case 0:
        magnitude += 8;
        break;
    case 1:
        magnitude += 0x108;
        break;
    default:
        magnitude += 0x108;
        magnitude <<= segment - 1;
        break;
    }
    return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

int PrivateHeadSize(int32_t type, int32_t subtype)
{
    return (type == SIVVET_VIDEO && subtype == SIVVET_KEY_FRAME) ? 16 : 8;
}

ERecordFile RecordFileKind(const uint8_t* head, int length, AVCodecID* codec)
{
    if (codec != nullptr)
        *codec = AV_CODEC_ID_NONE;
    if (head == nullptr || length < 12)
        return ERecordFile::Unknown;
    if (head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F' && head[8] == 'A' && head[9] == 'V'
        && head[10] == 'I')
        return ERecordFile::Avi;
    // Must come before the start code test, which these bytes would pass as well. A NAL header
    // never has its top bit set, so F9 and above cannot be one.
    if (head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] >= 0xF9 && head[3] <= 0xFD && head[3] != 0xFB)
        return ERecordFile::Private;
    const bool startCode = head[0] == 0 && head[1] == 0 && (head[2] == 1 || (head[2] == 0 && head[3] == 1));
    if (startCode) {
        if (codec != nullptr)
            *codec = KeyFrameCodec(SIVVET_CODEC_H264, head, length);
        return ERecordFile::Elementary;
    }
    return ERecordFile::Unknown;
}

}  // namespace fennic
