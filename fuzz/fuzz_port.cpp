// Drives a player port through its stream input with what the fuzzer gives: which
// player (Hikvision's stand-in or the own maker's decoding channel), the block size,
// playing or not, a stop or a close and reopen on the way, and for the own maker's
// frames each key frame's codec. Every packet that reaches a decoder is written to a
// sequence file (see decodersequence.h) that outlives a crash, so that the crash can be
// replayed without the timing that led to it.
#include "cdecodesoftchannel.h"
#include "cfennicport.h"
#include "decodersequence.h"
#include "fennic.h"
#include "fennicelementary.h"
#include "playm4.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPort = 3;
constexpr uint32_t kBuffer = 65536;

const uint8_t kHikHeader[PLAYM4_HEADER_SIZE] = {
    0x34, 0x48, 0x4B, 0x48, 0xFE, 0xB3, 0xD0, 0xD6, 0x08, 0x03, 0x04, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03, 0x10, 0x01, 0x10,
    0x01, 0x10, 0x10, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x60, 0x01, 0x20, 0x01, 0x11, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};

enum EPlayer { kPlayM4, kChannelHik, kChannelOwn, kFennic };

// The input: a control head, then the elementary stream.
struct SControl {
    EPlayer player = kPlayM4;
    bool fileStream = false;   // stream open mode 1
    bool playFirst = true;     // Play before the first byte, else at the middle
    bool stopMiddle = false;   // Stop and Play again at the middle
    bool reopenMiddle = false; // close and reopen at the middle
    bool twice = false;        // the stream once more after the middle
    bool drain = false;        // wait until the port took everything before stopping
    uint32_t block = 16;
    size_t middle = 0;
    uint32_t displayBuf = 15;
    std::vector<uint8_t> codecs;  // own maker's key frames: bit 0 H.265, bit 1 not marked key
};

size_t ParseControl(const uint8_t* data, size_t size, SControl& c)
{
    if (size < 6)
        return size;
    c.player = static_cast<EPlayer>(data[0] & 3);
    c.fileStream = data[0] & 4;
    c.playFirst = !(data[0] & 8);
    c.stopMiddle = data[0] & 16;
    c.reopenMiddle = data[0] & 32;
    c.twice = data[0] & 64;
    c.drain = data[0] & 128;
    c.block = 1 + (uint32_t(data[1]) | uint32_t(data[2]) << 8) % 16384;
    const size_t rest = size - 6;
    c.middle = rest * data[3] / 256;
    c.displayBuf = 1 + data[4] % 100;
    const size_t n = std::min<size_t>(data[5] % 16, rest);
    c.codecs.assign(data + 6, data + 6 + n);
    c.middle = c.middle >= n ? c.middle - n : 0;
    return 6 + n;
}

// The own maker's frames: the stream cut before each picture's first slice, with what
// precedes it (parameter sets, SEI) in front, each behind its private header.
std::vector<uint8_t> OwnFrames(const uint8_t* data, size_t size, const std::vector<uint8_t>& codecs)
{
    std::vector<size_t> starts;
    bool pendingSlice = false;
    size_t frameStart = 0;
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int type = data[i + 3] & 0x1f;
        const bool slice = type == 1 || type == 5;
        const bool begin = slice ? pendingSlice : (type >= 6 && type <= 9 && pendingSlice);
        if (begin) {
            starts.push_back(frameStart);
            pendingSlice = false;
            frameStart = i;
        }
        if (slice)
            pendingSlice = true;
    }
    starts.push_back(frameStart);
    std::vector<uint8_t> out;
    std::vector<uint8_t> scratch;
    size_t keys = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t from = starts[k];
        const size_t to = k + 1 < starts.size() ? starts[k + 1] : size;
        if (to <= from)
            continue;
        fennic::SElementaryFrame f;
        f.data = data + from;
        f.length = static_cast<int>(to - from);
        bool idr = false;
        for (size_t i = from; i + 3 < to; ++i) {
            if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && ((data[i + 3] & 0x1f) == 5 || (data[i + 3] & 0x1f) == 7)) {
                idr = true;
                break;
            }
        }
        if (idr) {
            const uint8_t c = codecs.empty() ? 0 : codecs[keys++ % codecs.size()];
            f.key = !(c & 2);
            f.codec = (c & 1) ? 5 : 2;
        }
        f.width = 176;
        f.height = 144;
        f.time = 1700000000u + static_cast<uint32_t>(k / 25);
        const std::vector<uint8_t>& framed = fennic::WithPrivateHead(f, scratch);
        out.insert(out.end(), framed.begin(), framed.end());
    }
    return out;
}

class CDriver
{
public:
    explicit CDriver(const SControl& c) : m_c(c), m_channel(kPort) {}

    bool Open()
    {
        switch (m_c.player) {
        case kPlayM4:
            if (!PlayM4_OpenStream(kPort, kHikHeader, sizeof kHikHeader, kBuffer))
                return false;
            PlayM4_SetStreamOpenMode(kPort, m_c.fileStream ? 1 : 0);
            return true;
        case kChannelHik:
            return m_channel.open(0, 2, m_c.fileStream ? 0 : 1);
        case kChannelOwn:
            return m_channel.open(0, 0, m_c.fileStream ? 0 : 1);
        case kFennic:
            if (!Fennic_OpenStream(kPort, nullptr, 0, kBuffer))
                return false;
            Fennic_SetStreamOpenMode(kPort, m_c.fileStream ? 1 : 0);
            Fennic_SetDisplayBuf(kPort, m_c.displayBuf);
            return true;
        }
        return false;
    }
    void Play()
    {
        switch (m_c.player) {
        case kPlayM4:
            PlayM4_Play(kPort, nullptr);
            break;
        case kChannelHik:
        case kChannelOwn:
            m_channel.StartPreview(0);
            break;
        case kFennic:
            Fennic_Play(kPort, nullptr);
            break;
        }
    }
    void Stop()
    {
        switch (m_c.player) {
        case kPlayM4:
            PlayM4_Stop(kPort);
            break;
        case kChannelHik:
        case kChannelOwn:
            m_channel.StopPreview(0, 0);
            break;
        case kFennic:
            Fennic_Stop(kPort);
            break;
        }
    }
    void Close()
    {
        switch (m_c.player) {
        case kPlayM4:
            PlayM4_CloseStream(kPort);
            break;
        case kChannelHik:
        case kChannelOwn:
            m_channel.close(0);
            break;
        case kFennic:
            Fennic_CloseStream(kPort);
            break;
        }
    }
    void Input(const uint8_t* data, size_t size)
    {
        for (size_t at = 0; at < size; at += m_c.block) {
            const auto n = static_cast<uint32_t>(std::min<size_t>(m_c.block, size - at));
            switch (m_c.player) {
            case kPlayM4:
                PlayM4_InputData(kPort, data + at, n);
                break;
            case kChannelHik:
            case kChannelOwn:
                m_channel.InputData(0, data + at, static_cast<int>(n), 0, 0, 0, 0);
                break;
            case kFennic:
                Fennic_InputData(kPort, data + at, n);
                break;
            }
        }
    }
    void Drain()
    {
        // Only the own maker's port tells what it holds; a bounded wait.
        if (m_c.player == kPlayM4 || m_c.player == kChannelHik)
            return;
        for (int i = 0; i < 20000 && Fennic_GetSourceBufferRemain(kPort) != 0; ++i)
            std::this_thread::yield();
    }

private:
    const SControl& m_c;
    CDecodeSoftChannel m_channel;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Damaged pictures are the rule here: the decoder's complaints would drown the report.
    av_log_set_level(AV_LOG_QUIET);
    DecoderSequence::Start(std::getenv("TORVIK_SEQUENCE_DIR"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SControl c;
    const size_t head = ParseControl(data, size, c);
    const uint8_t* stream = data + head;
    const size_t length = size - head;
    const bool ownFrames = c.player == kChannelOwn || c.player == kFennic;
    std::vector<uint8_t> own;
    if (ownFrames) {
        own = OwnFrames(stream, length, c.codecs);
        // The middle moves with the frames it falls in.
        c.middle = length == 0 ? 0 : own.size() * c.middle / length;
    }
    const uint8_t* bytes = ownFrames ? own.data() : stream;
    const size_t count = ownFrames ? own.size() : length;

    DecoderSequence::BeginInput(data, size);
    CDriver driver(c);
    if (!driver.Open())
        return 0;
    if (c.player == kPlayM4 || c.player == kChannelHik)
        driver.Input(kHikHeader, sizeof kHikHeader);
    if (c.playFirst)
        driver.Play();
    driver.Input(bytes, c.middle);
    if (!c.playFirst)
        driver.Play();
    if (c.reopenMiddle) {
        driver.Stop();
        driver.Close();
        if (!driver.Open())
            return 0;
        driver.Play();
    } else if (c.stopMiddle) {
        driver.Stop();
        driver.Play();
    }
    driver.Input(bytes + c.middle, count - c.middle);
    if (c.twice)
        driver.Input(bytes, count);
    if (c.drain)
        driver.Drain();
    driver.Stop();
    driver.Close();
    return 0;
}
