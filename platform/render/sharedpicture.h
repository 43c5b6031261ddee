#pragma once

#include <QImage>

#include <atomic>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define TORVIK_PICTURE_MARKS 1
#endif

// A picture's owner writes it again once every holder has dropped its copy. Qt counts
// the copies inside its own library, which the race detector does not see, and reads
// the count relaxed: these order a holder's last reads before the owner's next writes.
namespace sharedpicture {

// A holder on another thread than the owner's, just before its copy goes.
inline void Dropping(const QImage& picture)
{
#ifdef TORVIK_PICTURE_MARKS
    if (!picture.isNull())
        __tsan_release(const_cast<uchar*>(picture.constBits()));
#else
    (void)picture;
#endif
}

// The owner, once it found its picture unshared, before it writes or frees it.
inline void Reclaimed(const QImage& picture)
{
#ifdef TORVIK_PICTURE_MARKS
    // The detector models no fences.
    if (!picture.isNull())
        __tsan_acquire(const_cast<uchar*>(picture.constBits()));
#else
    (void)picture;
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

}  // namespace sharedpicture
