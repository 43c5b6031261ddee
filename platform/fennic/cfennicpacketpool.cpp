#include "cfennicpacketpool.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
}

namespace {
std::mutex g_poolCreate;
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
    const size_t need = static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    size_t index = 0;
    while ((size_t{1} << (index + kMinShift)) < need) {
        if (++index >= m_pools.size())
            return av_buffer_alloc(need);
    }
    AVBufferPool* pool;
    {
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
