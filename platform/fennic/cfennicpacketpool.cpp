/*
 * Hands out reference-counted packet buffers from FFmpeg pools, one for each power-of-two size,
 * created on first use. Get takes the smallest size that holds the data and its padding. Tests can
 * make it fail on purpose.
 */
#include "cfennicpacketpool.h"

#include <atomic>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

namespace {
std::mutex g_poolCreate;
std::mutex g_failLock;
std::atomic<int> g_failures{0};
int g_passes = 0;

bool FailNow()
{
    std::lock_guard lock(g_failLock);
    // After FailForTest(2, 1) two requests pass and the third gets null.
    if (g_passes > 0) {
        --g_passes;
        return false;
    }
    return g_failures.fetch_sub(1) > 0;
}
}  // namespace

void CFennicPacketPool::FailForTest(int after, int count)
{
    std::lock_guard lock(g_failLock);
    g_passes = after;
    g_failures.store(count);
}

CFennicPacketPool::~CFennicPacketPool()
{
    // Buffers still held by a decoder outlive the pool; uninit frees them on return.
    for (AVBufferPool*& pool : m_pools)
        av_buffer_pool_uninit(&pool);
}

AVBufferRef* CFennicPacketPool::Get(int size)
{
    if (size < 0)
        return nullptr;
    if (g_failures.load(std::memory_order_relaxed) > 0 && FailNow())
        return nullptr;
    const size_t need = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    size_t index = 0;
    while ((size_t{1} << (index + kMinShift)) < need) {
        // Beyond the largest pool the buffer is allocated singly.
        if (++index >= m_pools.size())
            return av_buffer_alloc(need);
    }
    AVBufferPool* pool;
    {
        // One lock serves the pools of all objects, held only for lookup and creation;
        // av_buffer_pool_get is thread-safe by itself.
        std::lock_guard lock(g_poolCreate);
        if (m_pools[index] == nullptr)
            m_pools[index] = av_buffer_pool_init(size_t{1} << (index + kMinShift), nullptr);
        pool = m_pools[index];
    }
    if (pool == nullptr)
        return nullptr;
    AVBufferRef* buffer = av_buffer_pool_get(pool);
    if (buffer != nullptr)
        std::memset(buffer->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return buffer;
}
