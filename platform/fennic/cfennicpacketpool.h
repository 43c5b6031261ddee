#pragma once

// Reused buffers for compressed frames on their way to the decoder: one buffer pool
// per power-of-two size, so queued frames cost no allocation once the pools are warm
// and the decoder takes them without copying.

#include <array>

struct AVBufferPool;
struct AVBufferRef;

class CFennicPacketPool
{
public:
    CFennicPacketPool() = default;
    ~CFennicPacketPool();
    CFennicPacketPool(const CFennicPacketPool&) = delete;
    CFennicPacketPool& operator=(const CFennicPacketPool&) = delete;

    // A buffer of at least size bytes plus the decoder's zeroed padding; null when out
    // of memory. Thread-safe.
    AVBufferRef* Get(int size);
    // After `after` more buffers of any pool, the next `count` are answered null, as when
    // memory runs out.
    static void FailForTest(int after, int count);

private:
    static constexpr int kMinShift = 10;
    std::array<AVBufferPool*, 20> m_pools{};
};
