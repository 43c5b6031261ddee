/*
 * Writes H.264 video and A-law audio, decoded to 16-bit PCM, into AVI files. Opening reserves a
 * zeroed header; each frame then appends chunks and notes them in an index in memory, which spills
 * to a ".idx" file when full. Completing a file fills in the header and appends the index. When a
 * file nears its limit it is completed and a numbered continuation begins, so one writer can leave
 * several files. AviWriterFinish completes the last one and frees the writer, which must not be
 * used afterwards. Nothing here locks, so calls for one writer must not overlap.
 */
#include "aviwriter.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

// Chunk data starts at this offset. The fixed positions in CompleteFile rely on it: "movi" stands
// at 2044 and ends at 2048.
constexpr int kHeaderSize = 2048;
constexpr int kSpillCopyBlock = 51200;

constexpr int16_t AlawToLinear(uint8_t value)
{
    // For 0x80 the XOR gives 0xD5: low bits 5 make t = 80, the segment is 5, and (80 + 264) << 4 =
    // 5504. The set top bit makes it positive; 0x00 gives the same amount negative.
    const int a = value ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

constexpr std::array<int16_t, 256> MakeAlawTable()
{
    std::array<int16_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = AlawToLinear(uint8_t(i));
    return table;
}

constexpr std::array<int16_t, 256> kAlawTable = MakeAlawTable();
static_assert(kAlawTable[0x00] == -5504 && kAlawTable[0x80] == 5504);

// Stores the lowest byte first whatever the machine's own order: 2048 becomes 00 08 00 00.
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutCode(uint8_t* p, const char* code)
{
    memcpy(p, code, 4);
}

// An empty write succeeds without touching data, which is why a null prefix may be passed.
// writeFailed is not cleared by later successes, so one failure marks the writer up to its end.
bool WriteAll(AviWriter* w, FILE* file, const void* data, size_t size)
{
    if (size == 0)
        return true;
    if (fwrite(data, 1, size, file) != size || ferror(file)) {
        w->writeFailed = true;
        return false;
    }
    return true;
}

void SpillIndex(AviWriter* w)
{
    // When the spill file cannot be opened the entries are dropped from the index.
    if (FILE* spill = fopen(w->indexPath, "ab")) {
        // Writes the whole array, so this may run only when the index is full. Appending keeps the
        // oldest entries first.
        WriteAll(w, spill, w->index, sizeof w->index);
        if (fclose(spill) != 0)
            w->writeFailed = true;
    }
    w->indexCount = 0;
}

// One chunk at the end of the file and its index entry.
bool WriteChunk(AviWriter* w, const char* code, bool key, const uint8_t* prefix, int prefixSize,
                const void* payload, int payloadSize)
{
    const uint32_t chunkSize = uint32_t(payloadSize + prefixSize);
    uint8_t head[8];
    PutCode(head, code);
    Put32(head + 4, chunkSize);
    bool ok = WriteAll(w, w->file, head, sizeof head);
    ok = ok && WriteAll(w, w->file, prefix, size_t(prefixSize));
    ok = ok && WriteAll(w, w->file, payload, size_t(payloadSize));

    uint8_t* entry = w->index[w->indexCount];
    PutCode(entry, code);
    Put32(entry + 4, key ? 16u : 0u);
    // Offsets count from the "movi" code. The first chunk is at 4; if it holds 100 bytes, the next
    // is at 4 + 100 + 8 = 112.
    Put32(entry + 8, uint32_t(w->moviOffset));
    Put32(entry + 12, chunkSize);
    w->moviOffset += int64_t(chunkSize) + 8;
    ++w->indexTotal;
    if (++w->indexCount >= AviWriter::kIndexCapacity)
        SpillIndex(w);
    return ok;
}

}  // namespace

// output needs room for count samples, two bytes each; outBytes may be null.
int G711AlawToPcm(const uint8_t* input, int16_t* output, int count, int* outBytes)
{
    for (int i = 0; i < count; ++i)
        output[i] = kAlawTable[input[i]];
    if (outBytes)
        *outBytes = 2 * count;
    return 1;
}

namespace {

// Begins a file at path: room for the header, zero until it is completed.
bool StartFile(AviWriter* w, const char* path)
{
    const size_t length = strlen(path);
    if (length >= sizeof w->path)
        return false;
    w->file = fopen(path, "wb");
    if (!w->file)
        return false;
    memset(w->header, 0, sizeof w->header);
    WriteAll(w, w->file, w->header, sizeof w->header);
    w->moviOffset = 4;
    w->indexCount = 0;
    w->indexTotal = 0;
    w->videoFrames = 0;
    // Each file must begin with a key frame of its own. Frame rate and size are not reset, so
    // CompleteFile and AviWriterFinish still know them from the earlier file.
    w->videoSeen = false;
    w->audioSeen = false;
    memcpy(w->path, path, length + 1);
    memcpy(w->indexPath, path, length);
    // Five bytes: ".idx" and its final zero.
    memcpy(w->indexPath + length, ".idx", 5);
    return true;
}

bool CompleteFile(AviWriter* w);

// The size the file would end with once `chunks` more chunks of `bytes` in all are in.
int64_t SizeWith(const AviWriter* w, int64_t bytes, int chunks)
{
    // moviOffset - 4 is what the chunks take so far, and each new chunk adds an 8-byte head. One
    // chunk of 1000 bytes in an empty file gives 2048 + 1000 + 8 = 3056, then 1 for padding, 8 for
    // the index head, 16 for its entry and 16 for the tail: 3097.
    const int64_t movi = kHeaderSize + (w->moviOffset - 4) + bytes + 8 * int64_t(chunks);
    return movi + 1 + 8 + 16 * (w->indexTotal + chunks) + 16;
}

// Completes this file and begins the next continuation; false, with no file open,
// when that cannot be made.
bool NextFile(AviWriter* w)
{
    if (!CompleteFile(w))
        w->writeFailed = true;
    w->file = nullptr;
    char next[sizeof w->path];
    // part starts at 0, so "rec.avi" is followed by "rec_1.avi".
    const int n = snprintf(next, sizeof next, "%s_%d%s", w->stem, ++w->part, w->extension);
    if (n <= 0 || size_t(n) >= sizeof next || !StartFile(w, next)) {
        w->writeFailed = true;
        return false;
    }
    return true;
}

}  // namespace

AviWriter* AviWriterOpen(const char* path)
{
    if (!path)
        return nullptr;
    // About 475 KB: on the heap, zero-filled.
    auto* w = static_cast<AviWriter*>(calloc(1, sizeof(AviWriter)));
    if (!w)
        return nullptr;
    w->fileLimit = AviWriter::kFileLimit;
    // Continuations are named after the first file: "<stem>_<n><extension>".
    const size_t length = strlen(path);
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(path, '.');
    size_t stemLength = length;
    // A dot counts only behind the last slash: "/a.b/rec" has no extension. One too long for its
    // field stays part of the stem.
    if (dot && (!slash || dot > slash) && strlen(dot) < sizeof w->extension) {
        stemLength = size_t(dot - path);
        memcpy(w->extension, dot, strlen(dot) + 1);
    }
    // Room for "_<n>" behind the stem.
    if (length + 12 >= sizeof w->path || !StartFile(w, path)) {
        // StartFile leaves no file open when it fails, so freeing the writer is enough.
        free(w);
        return nullptr;
    }
    memcpy(w->stem, path, stemLength);
    w->stem[stemLength] = 0;
    return w;
}

// Names the file being written now, which changes with each continuation. The pointer leads into
// the writer and ends with it.
const char* AviWriterPath(const AviWriter* w)
{
    return w ? w->path : nullptr;
}

namespace {

// Moves on to the next file when this frame would take the file past its limit, or
// when a key frame comes within the last sixteenth of it. False when the frame cannot
// be written: no file, or a frame bigger than a whole file.
bool MakeRoom(AviWriter* w, int64_t bytes, int chunks, bool key)
{
    // After a failed NextFile videoSeen keeps its old value, so later frames still come through
    // here and are turned away before anything is written to a null file.
    if (!w->file)
        return false;
    const bool empty = w->indexTotal == 0;
    const int64_t after = SizeWith(w, bytes, chunks);
    const bool full = after > w->fileLimit;
    // A continuation drops frames until its first key frame, so changing files at a key frame
    // loses none. With a limit of 1600, a key frame that would take the file past 1500 moves on
    // early.
    const bool nearEnd = key && after > w->fileLimit - w->fileLimit / 16;
    if (empty)
        return !full;
    if (!full && !nearEnd)
        return true;
    if (!NextFile(w))
        return false;
    // Even a new file may be too small for this frame; it then stays open for the next one.
    return SizeWith(w, bytes, chunks) <= w->fileLimit;
}

}  // namespace

int AviWriterAddFrame(AviWriter* w, const uint8_t* data, int size, const Sivvet_Frame* frame)
{
    // Key frames are read up to byte 11 and their payload starts at 16, so anything without
    // payload behind that is refused.
    if (!w || !data || !frame || size <= 16)
        return -1;
    if (frame->type == SIVVET_VIDEO) {
        const bool key = frame->subtype == SIVVET_KEY_FRAME;
        // Both kinds take size - 8 bytes: a key frame writes an 8-byte prefix and size - 16 of
        // payload.
        if (w->videoSeen && !MakeRoom(w, key ? size - 8 : size - 8, 1, key))
            return -1;
        if (key) {
            w->videoSeen = true;
            // The low five bits hold the frame rate; width and height come in units of 8, so a
            // byte of 240 means 1920.
            w->frameRate = data[5] & 31;
            w->width = data[6] * 8;
            w->height = data[7] * 8;
        }
        // Frames before the first key frame are refused and not counted.
        if (!w->videoSeen)
            return -1;
        ++w->videoFrames;
        bool ok;
        if (key) {
            const uint8_t prefix[8] = {0x00, 0x00, 0x00, 0xFD, data[8], data[9], data[10], data[11]};
            ok = WriteChunk(w, "00dc", true, prefix, 8, data + 16, size - 16);
        } else {
            ok = WriteChunk(w, "00dc", false, nullptr, 0, data + 8, size - 8);
        }
        return ok ? 0 : -1;
    }
    if (frame->type == SIVVET_AUDIO) {
        w->audioSeen = true;
        w->audioBits = frame->audioBits;
        w->audioRate = frame->audioRate;
        if (!w->videoSeen)
            return -1;
        // The buffer holds 1024 samples: a longer frame goes out as several chunks.
        const uint8_t* samples = data + 8;
        int left = size - 8;
        // Rounded up: one input byte is one sample, so 2500 bytes go out as chunks of 1024, 1024
        // and 452.
        const int chunks = (left + AviWriter::kAudioSamples - 1) / AviWriter::kAudioSamples;
        // videoSeen is asked again because MakeRoom may have begun a new file, which takes no
        // audio before its first key frame.
        if (!MakeRoom(w, 2 * int64_t(left), chunks, false) || !w->videoSeen)
            return -1;
        bool ok = true;
        while (left > 0) {
            const int count = left < AviWriter::kAudioSamples ? left : AviWriter::kAudioSamples;
            int bytes = 0;
            G711AlawToPcm(samples, w->audioBuffer, count, &bytes);
            // WriteChunk stands first, so the remaining chunks are still tried after one has
            // failed.
            ok = WriteChunk(w, "01wb", false, nullptr, 0, w->audioBuffer, bytes) && ok;
            samples += count;
            left -= count;
        }
        return ok ? 0 : -1;
    }
    return -1;
}

int AviWriterFinish(AviWriter* w)
{
    if (!w)
        return -1;
    if (!w->file) {  // a continuation could not be made
        free(w);
        return -1;
    }
    // Nothing at all, or a continuation that got no key frame yet: no file is left.
    if (w->frameRate == 0 || (w->part > 0 && w->indexTotal == 0)) {
        // frameRate outlives a change of file, so a value other than 0 means that earlier files
        // hold the recording. Dropping the empty continuation is then a success, unless some write
        // failed before.
        const bool continuation = w->frameRate != 0;
        const bool failed = w->writeFailed;
        fclose(w->file);
        remove(w->indexPath);
        if (continuation)
            remove(w->path);
        free(w);
        return continuation && !failed ? 0 : -1;
    }
    const bool completed = CompleteFile(w);
    free(w);
    return completed ? 0 : -1;
}

namespace {

// Writes header and index and closes the file; false when any write of it failed.
bool CompleteFile(AviWriter* w)
{

    long spillLength = 0;
    FILE* spill = fopen(w->indexPath, "rb");
    if (spill && fseek(spill, 0, SEEK_END) == 0)
        spillLength = ftell(spill);
    // 16 bytes for each entry in memory plus the spilled ones; without a spill file that part is
    // 0.
    const uint32_t indexSize = uint32_t(w->indexCount) * 16u + uint32_t(spillLength > 0 ? spillLength : 0);

    fseek(w->file, 0, SEEK_END);
    long fileLength = ftell(w->file);
    // Pads to an even length so that the index starts on an even offset: 5001 becomes 5002.
    if (fileLength & 1) {
        WriteAll(w, w->file, "0", 1);
        ++fileLength;
    }

    uint8_t* h = w->header;
    memset(h, 0, kHeaderSize);
    const bool withAudio = w->audioSeen;
    PutCode(h + 0, "RIFF");
    // The 8 bytes a RIFF size leaves out and the 8 of the index head cancel out. The 16-byte tail
    // is not counted.
    Put32(h + 4, uint32_t(fileLength) + indexSize);
    PutCode(h + 8, "AVI ");
    PutCode(h + 12, "LIST");
    // Counted from "hdrl" at 20 to the end of the last stream list: 212 - 20 = 192, or 312 - 20 =
    // 292 with audio.
    Put32(h + 16, withAudio ? 292 : 192);
    PutCode(h + 20, "hdrl");
    PutCode(h + 24, "avih");
    Put32(h + 28, 56);
    // Microseconds per frame: 25 frames a second give 40000.
    Put32(h + 32, uint32_t(1000000 / w->frameRate));
    Put32(h + 36, 50000);
    Put32(h + 40, 0);
    Put32(h + 44, 0x910);
    Put32(h + 48, uint32_t(w->videoFrames));
    Put32(h + 52, 0);
    Put32(h + 56, withAudio ? 2 : 1);
    Put32(h + 60, 1048576);
    Put32(h + 64, uint32_t(w->width));
    Put32(h + 68, uint32_t(w->height));

    PutCode(h + 88, "LIST");
    Put32(h + 92, 116);
    PutCode(h + 96, "strl");
    PutCode(h + 100, "strh");
    Put32(h + 104, 56);
    PutCode(h + 108, "vids");
    PutCode(h + 112, "H264");
    Put32(h + 116, 0);
    Put16(h + 120, 0);
    Put16(h + 122, 0);
    Put32(h + 124, 0);
    Put32(h + 128, 1000);
    // Divided by the scale of 1000 above, this is the frame rate: 25 gives 25000, while 30 is
    // written as 29.97.
    Put32(h + 132, w->frameRate == 30 ? 29970u : uint32_t(w->frameRate) * 1000u);
    Put32(h + 136, 0);
    Put32(h + 140, uint32_t(w->videoFrames));
    Put32(h + 144, 1048576);
    Put32(h + 148, 0xFFFFFFFFu);
    Put32(h + 152, 0);
    Put16(h + 156, 0);
    Put16(h + 158, 0);
    Put16(h + 160, uint16_t(w->width));
    Put16(h + 162, uint16_t(w->height));
    PutCode(h + 164, "strf");
    Put32(h + 168, 40);
    Put32(h + 172, 40);
    Put32(h + 176, uint32_t(w->width));
    Put32(h + 180, uint32_t(w->height));
    Put16(h + 184, 1);
    Put16(h + 186, 24);
    PutCode(h + 188, "H264");
    Put32(h + 192, uint32_t(w->width) * uint32_t(w->height) * 3u);

    int junk = 212;
    if (withAudio) {
        PutCode(h + 212, "LIST");
        Put32(h + 216, 92);
        PutCode(h + 220, "strl");
        PutCode(h + 224, "strh");
        Put32(h + 228, 56);
        PutCode(h + 232, "auds");
        Put32(h + 236, 1);
        Put32(h + 240, 0);
        Put16(h + 244, 0);
        Put16(h + 246, 0);
        Put32(h + 248, 0);
        Put32(h + 252, 2);
        Put32(h + 256, 16000);
        Put32(h + 260, 0);
        Put32(h + 264, 3791);
        Put32(h + 268, 960);
        Put32(h + 272, 0xFFFFFFFFu);
        Put32(h + 276, 2);
        PutCode(h + 288, "strf");
        Put32(h + 292, 16);
        Put16(h + 296, 1);
        Put16(h + 298, 1);
        Put32(h + 300, uint32_t(w->audioRate));
        Put32(h + 304, uint32_t(w->audioBits / 8 * w->audioRate));
        Put16(h + 308, uint16_t(w->audioBits / 8));
        Put16(h + 310, 16);
        junk = 312;
    }
    PutCode(h + junk, "JUNK");
    // Fills the gap up to the "movi" list at 2036: without audio 212 + 8 + 1816 = 2036.
    Put32(h + junk + 4, uint32_t(2028 - junk));
    PutCode(h + 2036, "LIST");
    // Runs from "movi" at 2044 to the end of the chunks, padding included. fileLength was taken
    // before the index is appended and must stay so.
    Put32(h + 2040, uint32_t(fileLength - 2044));
    PutCode(h + 2044, "movi");

    fseek(w->file, 0, SEEK_SET);
    WriteAll(w, w->file, h, kHeaderSize);

    fseek(w->file, 0, SEEK_END);
    uint8_t idxHead[8];
    PutCode(idxHead, "idx1");
    Put32(idxHead + 4, indexSize);
    WriteAll(w, w->file, idxHead, sizeof idxHead);
    if (spill) {
        // The spilled entries are the oldest: they come first.
        fseek(spill, 0, SEEK_SET);
        static_assert(kSpillCopyBlock % 16 == 0);
        uint8_t block[kSpillCopyBlock];
        size_t got;
        while ((got = fread(block, 1, sizeof block, spill)) > 0)
            WriteAll(w, w->file, block, got);
        fclose(spill);
        remove(w->indexPath);
    }
    // The entries still in memory are the newest, so they follow the spilled ones and keep the
    // index in file order.
    WriteAll(w, w->file, w->index, size_t(w->indexCount) * 16u);
    const uint8_t tail[16] = {};
    WriteAll(w, w->file, tail, sizeof tail);

    // Closing flushes what is still buffered, so a full disk may show up only here.
    if (fclose(w->file) != 0)
        w->writeFailed = true;
    w->file = nullptr;
    // Also false when a write to an earlier file of this writer failed.
    return !w->writeFailed;
}

}  // namespace
