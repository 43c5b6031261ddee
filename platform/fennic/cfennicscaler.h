#pragma once

// Converts decoded pictures into RGB32 images with swscale. The conversion context and
// a few images are kept and reused; an image still held by a render sink is never
// written to.

#include <QImage>
#include <QRect>

#include <array>

struct AVFrame;
struct SwsContext;

class CFennicScaler
{
public:
    CFennicScaler() = default;
    ~CFennicScaler();
    CFennicScaler(const CFennicScaler&) = delete;
    CFennicScaler& operator=(const CFennicScaler&) = delete;

    // The part crop of the picture (empty: all of it; clipped to the picture) scaled to
    // size (empty: the part's own size). Null when the picture cannot be converted. The
    // image stays valid until the next call.
    const QImage* Scale(const AVFrame* frame, QRect crop, QSize size);

private:
    QImage* FreeImage(QSize size);

    SwsContext* m_context = nullptr;
    std::array<QImage, 3> m_images;
    size_t m_nextSlot = 0;
};
