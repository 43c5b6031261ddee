/*
 * Records what the ports' decoders are given in a shared file mapping, and reads such a file back.
 * Start maps the file and installs OnDecoder as the tap; an event then passes Overlaps, which
 * checks the thread, and Append, which adds one record. BeginInput adds the fuzzer's own input the
 * same way. g_lock guards the mapped records and g_insideLock the busy ports; Start takes neither,
 * so it has to run before other threads use this code.
 */
#include "decodersequence.h"

#include "cfennicport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace DecoderSequence {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'K', 'S', 'E', 'Q', '0', '1'};
constexpr size_t kHead = 16;
constexpr size_t kCapacity = size_t{32} << 20;
// Tested only when an input begins, so each input starts with nearly 16 MiB of the 32 still free.
constexpr size_t kStartOver = size_t{16} << 20;

std::mutex g_lock;
uint8_t* g_map = nullptr;
std::thread::id g_feeder;
std::mutex g_insideLock;
std::map<int32_t, std::thread::id> g_inside;  // port: the thread between Packet and Decoded

// A decoder is one thread's at a time: another thread's event while a packet is being
// decoded is the fault itself, seen before it corrupts anything.
bool Overlaps(const CFennicPort::SDecoderEvent& e)
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard lock(g_insideLock);
    auto it = g_inside.find(e.port);
    const bool busy = it != g_inside.end();
    // With thread A between Packet and Decoded on port 3, even a Flush from thread B on port 3
    // counts; A's own Flush does not.
    if (busy && it->second != self)
        return true;
    if (e.event == CFennicPort::EDecoderEvent::Packet) {
        // A second Packet before Decoded is an overlap on the same thread too.
        if (busy)
            return true;
        g_inside[e.port] = self;
    } else if (e.event == CFennicPort::EDecoderEvent::Decoded) {
        if (busy)
            g_inside.erase(it);
    }
    return false;
}

// Bytes of records after the 16-byte head, kept at offset 8. The caller holds g_lock and has
// checked g_map.
uint64_t Used()
{
    uint64_t used;
    std::memcpy(&used, g_map + 8, sizeof used);
    return used;
}

void Append(EKind kind, uint32_t codec, uint32_t flags, uint32_t port, const uint8_t* data, size_t size)
{
    std::lock_guard lock(g_lock);
    if (g_map == nullptr)
        return;
    const uint64_t used = Used();
    // Rounds up to 4: 5 data bytes take 8, so the record takes 28 with its five words.
    const size_t padded = (size + 3) & ~size_t{3};
    // A record that does not fit is dropped whole; what is already in the file stays readable.
    if (kHead + used + 20 + padded > kCapacity)
        return;
    uint8_t* at = g_map + kHead + used;
    // The unpadded size is stored, so that Read can cut the padding off again.
    const uint32_t words[5] = {kind, codec, flags, port, static_cast<uint32_t>(size)};
    std::memcpy(at, words, sizeof words);
    if (size > 0)
        std::memcpy(at + sizeof words, data, size);
    // The count last: a record is in the file once it is whole.
    const uint64_t grown = used + sizeof words + padded;
    std::memcpy(g_map + 8, &grown, sizeof grown);
}

void OnDecoder(const CFennicPort::SDecoderEvent& e, void*)
{
    EKind kind = kPacket;
    switch (e.event) {
    case CFennicPort::EDecoderEvent::Open:
        kind = kOpen;
        break;
    case CFennicPort::EDecoderEvent::Flush:
        kind = kFlush;
        break;
    case CFennicPort::EDecoderEvent::Packet:
        kind = kPacket;
        break;
    case CFennicPort::EDecoderEvent::Decoded:
        kind = kDecoded;
        break;
    case CFennicPort::EDecoderEvent::Close:
        kind = kClose;
        break;
    }
    const uint32_t flags = (e.key ? 1u : 0u) | (std::this_thread::get_id() == g_feeder ? 2u : 0u);
    // Checked before the record is written, so that the colliding event itself is stored as
    // kOverlap, with its port and data, ahead of the abort.
    const bool overlap = Overlaps(e);
    Append(overlap ? kOverlap : kind, static_cast<uint32_t>(e.codec), flags, static_cast<uint32_t>(e.port), e.data,
           e.size > 0 ? static_cast<size_t>(e.size) : 0);
    if (overlap) {
        std::fprintf(stderr, "decoder sequence: two threads in the decoder of port %d\n", int(e.port));
        std::abort();
    }
}

}  // namespace

void Start(const char* folder)
{
    const std::string path = std::string(folder != nullptr && *folder ? folder : ".") + "/decoder-sequence."
        + std::to_string(getpid());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    // Room taken now: a full disk fails here, not with a fault in the middle of a write.
    if (fd < 0 || posix_fallocate(fd, 0, static_cast<off_t>(kCapacity)) != 0) {
        std::fprintf(stderr, "%s: no room for the decoder sequence\n", path.c_str());
        if (fd >= 0)
            close(fd);
        return;
    }
    void* map = mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid without the descriptor.
    close(fd);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return;
    }
    g_map = static_cast<uint8_t*>(map);
    // The count behind the magic needs no write: the truncated and newly allocated file reads as
    // zeros.
    std::memcpy(g_map, kMagic, sizeof kMagic);
    g_feeder = std::this_thread::get_id();
    // Last, because OnDecoder needs g_map and g_feeder. After an earlier return there is no tap,
    // and BeginInput does nothing.
    CFennicPort::SetDecoderTap(&OnDecoder, nullptr);
}

void BeginInput(const uint8_t* data, size_t size)
{
    {
        // This block ends before Append is called: Append takes g_lock itself, and a std::mutex
        // must not be locked twice by one thread.
        std::lock_guard lock(g_lock);
        if (g_map == nullptr)
            return;
        if (Used() > kStartOver) {
            const uint64_t none = 0;
            std::memcpy(g_map + 8, &none, sizeof none);
        }
    }
    Append(kInput, 0, 0, 0, data, size);
}

std::vector<SRecord> Read(const std::string& path)
{
    std::vector<SRecord> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char magic[8];
    uint64_t used = 0;
    if (std::fread(magic, 1, 8, f) != 8 || std::memcmp(magic, kMagic, 8) != 0 || std::fread(&used, 8, 1, f) != 1) {
        std::fclose(f);
        return out;
    }
    uint64_t at = 0;
    // The file has its full capacity from the start, so the count, not the end of the file, ends
    // the loop; the zeros behind it would read as empty inputs. A record that is cut short ends
    // the reading, and the ones before it are kept.
    while (at + 20 <= used) {
        uint32_t words[5];
        if (std::fread(words, 4, 5, f) != 5)
            break;
        SRecord r;
        r.kind = static_cast<EKind>(words[0]);
        r.codec = words[1];
        r.flags = words[2];
        r.port = words[3];
        const size_t padded = (size_t{words[4]} + 3) & ~size_t{3};
        if (at + 20 + padded > used)
            break;
        r.data.resize(padded);
        if (padded > 0 && std::fread(r.data.data(), 1, padded, f) != padded)
            break;
        r.data.resize(words[4]);
        out.push_back(std::move(r));
        at += 20 + padded;
    }
    std::fclose(f);
    return out;
}

}  // namespace DecoderSequence
