#include "cfennicscaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The scaler's vector code may write a little past the end of a picture whose line
// is not a multiple of its block size: give every picture aligned lines and a tail.
QImage PaddedImage(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) & ~qsizetype(63);
    auto* data = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height()) + 256));
    if (data == nullptr)
        return {};
    return QImage(data, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* p) { av_free(p); },
                  data);
}

}  // namespace

CFennicScaler::~CFennicScaler()
{
    sws_freeContext(m_context);
}

QImage* CFennicScaler::FreeImage(QSize size)
{
    for (QImage& image : m_images) {
        if (image.size() == size && image.isDetached())
            return &image;
    }
    // Replacing a slot drops only our reference; a sink keeps its copy.
    for (QImage& image : m_images) {
        if (image.isNull() || image.isDetached()) {
            image = PaddedImage(size);
            return &image;
        }
    }
    QImage& image = m_images[m_nextSlot++ % m_images.size()];
    image = PaddedImage(size);
    return &image;
}

const QImage* CFennicScaler::Scale(const AVFrame* frame, QRect crop, QSize size)
{
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return nullptr;

    const QRect whole(0, 0, frame->width, frame->height);
    crop = crop.isEmpty() ? whole : crop.intersected(whole);
    if (crop.isEmpty())
        crop = whole;
    // Chroma planes address whole chroma samples: the part starts on one.
    const int alignX = 1 << desc->log2_chroma_w;
    const int alignY = 1 << desc->log2_chroma_h;
    const int left = crop.left() / alignX * alignX;
    const int top = crop.top() / alignY * alignY;
    const int width = crop.right() + 1 - left;
    const int height = crop.bottom() + 1 - top;

    const uint8_t* planes[4] = {};
    int strides[4] = {};
    for (int c = 0; c < desc->nb_components; ++c) {
        const int plane = desc->comp[c].plane;
        if (planes[plane] != nullptr)
            continue;
        const bool chroma = (plane == 1 || plane == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int x = chroma ? left >> desc->log2_chroma_w : left;
        const int y = chroma ? top >> desc->log2_chroma_h : top;
        planes[plane] = frame->data[plane] + static_cast<ptrdiff_t>(y) * frame->linesize[plane]
            + static_cast<ptrdiff_t>(x) * desc->comp[c].step;
        strides[plane] = frame->linesize[plane];
    }

    if (size.isEmpty())
        size = QSize(width, height);
    m_context = sws_getCachedContext(m_context, width, height, format, size.width(), size.height(),
                                     AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (m_context == nullptr)
        return nullptr;
    QImage* image = FreeImage(size);
    if (image->isNull())
        return nullptr;
    uint8_t* out[4] = {image->bits(), nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(image->bytesPerLine()), 0, 0, 0};
    sws_scale(m_context, planes, strides, 0, height, out, outStride);
    return image;
}
