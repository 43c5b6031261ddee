#include "cfennicscaler.h"

#include "sharedpicture.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// Each measured order, as info; silent unless asked for.
Q_LOGGING_CATEGORY(lcFennicScaler, "fennic.scaler", QtWarningMsg)

namespace {

constexpr int kAlign = 64;

int AlignedStride(int bytes)
{
    return (bytes + kAlign - 1) & ~(kAlign - 1);
}

// Lines start on 64 bytes, which the vector code of both converters likes.
QImage PaddedImage(QSize size)
{
    const qsizetype stride = AlignedStride(size.width() * 4);
    auto* data = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(size.height()) + kAlign));
    if (data == nullptr)
        return {};
    return QImage(data, size.width(), size.height(), stride, QImage::Format_RGB32, [](void* p) { av_free(p); },
                  data);
}

bool FullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// The picture's own colour matrix; pictures that do not say are BT.601.
const libyuv::YuvConstants* Matrix(const AVFrame* frame)
{
    const bool full = FullRange(frame);
    if (frame->colorspace == AVCOL_SPC_BT709)
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
}

// The orders measured in this process, by picture and target size, the least recently
// used forgotten beyond a bound; Unknown while one scaler measures them.
struct SOrders {
    using Key = std::array<int, 4>;
    struct SEntry {
        CFennicScaler::Order order;
        std::list<Key>::iterator used;
    };
    std::mutex lock;
    std::condition_variable measured;
    std::map<Key, SEntry> orders;
    std::list<Key> recent;  // most recently used first
    std::atomic<size_t> measurements{0};
    std::atomic<size_t> waitsCut{0};
    std::atomic<CFennicScaler::MeasureHook> hook{nullptr};
    std::atomic<void*> hookUser{nullptr};

    // Under lock.
    std::map<Key, SEntry>::iterator Touch(std::map<Key, SEntry>::iterator it)
    {
        recent.splice(recent.begin(), recent, it->second.used);
        return it;
    }
    void Set(const Key& key, CFennicScaler::Order order)
    {
        auto it = orders.find(key);
        if (it != orders.end()) {
            it->second.order = order;
            Touch(it);
            return;
        }
        recent.push_front(key);
        orders.emplace(key, SEntry{order, recent.begin()});
        // The oldest go, but never sizes being measured: their scaler publishes them.
        for (auto old = recent.end(); orders.size() > CFennicScaler::kMaxKnownOrders && old != recent.begin();) {
            --old;
            auto entry = orders.find(*old);
            if (entry->second.order == CFennicScaler::Order::Unknown)
                continue;
            orders.erase(entry);
            old = recent.erase(old);
        }
    }
    void Erase(const Key& key)
    {
        auto it = orders.find(key);
        if (it == orders.end())
            return;
        recent.erase(it->second.used);
        orders.erase(it);
    }
};

SOrders& Orders()
{
    // Never destroyed: decoding threads of ports left open at exit still convert.
    static SOrders* orders = new SOrders;
    return *orders;
}

// The known order of the sizes, waiting at most `wait` while another scaler measures
// them; Unknown when it is not known (yet), with *claimed set when the caller is to
// measure them now (only when it may).
CFennicScaler::Order ClaimOrder(const SOrders::Key& key, bool mayClaim, std::chrono::milliseconds wait,
                                bool* claimed)
{
    *claimed = false;
    SOrders& o = Orders();
    std::unique_lock lock(o.lock);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        auto it = o.orders.find(key);
        if (it == o.orders.end()) {
            if (mayClaim) {
                o.Set(key, CFennicScaler::Order::Unknown);
                *claimed = true;
            }
            return CFennicScaler::Order::Unknown;
        }
        if (it->second.order != CFennicScaler::Order::Unknown)
            return o.Touch(it)->second.order;
        // Without a wait (every picture of a zoomed pane) the lock is not let go and taken again.
        if (wait.count() == 0)
            return CFennicScaler::Order::Unknown;
        if (o.measured.wait_until(lock, until) == std::cv_status::timeout) {
            // One more look: the answer may have come with the time-out.
            it = o.orders.find(key);
            if (it != o.orders.end() && it->second.order != CFennicScaler::Order::Unknown)
                return o.Touch(it)->second.order;
            if (wait.count() > 0)
                o.waitsCut.fetch_add(1, std::memory_order_relaxed);
            return CFennicScaler::Order::Unknown;
        }
    }
}

// The measured order for everyone; Unknown (a measurement that failed) lets the next
// scaler of the sizes measure them.
void PublishOrder(const SOrders::Key& key, CFennicScaler::Order order)
{
    SOrders& o = Orders();
    {
        std::lock_guard lock(o.lock);
        if (order == CFennicScaler::Order::Unknown)
            o.Erase(key);
        else
            o.Set(key, order);
    }
    o.measured.notify_all();
}

// The part of the picture that is converted: the crop clipped to the picture, or all
// of it when that leaves nothing.
QRect Part(const AVFrame* frame, QRect crop)
{
    const QRect whole(0, 0, frame->width, frame->height);
    crop = crop.isEmpty() ? whole : crop.intersected(whole);
    return crop.isEmpty() ? whole : crop;
}

bool Cropped(const AVFrame* frame, QRect crop)
{
    return Part(frame, crop) != QRect(0, 0, frame->width, frame->height);
}

// What the sizes alone suggest: a picture smaller than its target is converted at its
// own size and the image scaled up, a larger one scaled down in YUV first.
CFennicScaler::Order DefaultOrder(QSize own, QSize target)
{
    return qint64(own.width()) * own.height() < qint64(target.width()) * target.height()
        ? CFennicScaler::Order::ConvertFirst
        : CFennicScaler::Order::ScaleFirst;
}

std::chrono::nanoseconds Median(std::vector<std::chrono::nanoseconds> v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Both orders on the same picture, one run of each untimed first so that both sets of
// buffers exist and the picture is in the cache for both; then pairs of timed runs, the
// first of each pair alternating between the orders, until one order has won at least
// two pairs in three (after kMinPairs) or kMaxPairs have run. The lower median wins.
template <typename F, typename G>
CFennicScaler::Order MeasureOrder(const SOrders::Key& key, F& convertFirst, G& scaleFirst)
{
    using clock = std::chrono::steady_clock;
    SOrders& o = Orders();
    o.measurements.fetch_add(1, std::memory_order_relaxed);
    if (const CFennicScaler::MeasureHook hook = o.hook.load())
        hook(QSize(key[0], key[1]), QSize(key[2], key[3]), o.hookUser.load());
    if (!convertFirst() || !scaleFirst())
        return CFennicScaler::Order::Unknown;
    std::vector<std::chrono::nanoseconds> convertTimes, scaleTimes;
    int convertWins = 0;
    for (int pair = 0; pair < CFennicScaler::kMaxPairs; ++pair) {
        std::chrono::nanoseconds took[2];
        for (int run = 0; run < 2; ++run) {
            const bool convert = (run == 0) == (pair % 2 == 0);
            const auto t0 = clock::now();
            if (!(convert ? convertFirst() : scaleFirst()))
                return CFennicScaler::Order::Unknown;
            took[convert ? 0 : 1] = clock::now() - t0;
        }
        convertTimes.push_back(took[0]);
        scaleTimes.push_back(took[1]);
        convertWins += took[0] < took[1] ? 1 : 0;
        const int pairs = pair + 1;
        if (pairs >= CFennicScaler::kMinPairs && (3 * convertWins >= 2 * pairs || 3 * (pairs - convertWins) >= 2 * pairs))
            break;
    }
    const std::chrono::nanoseconds convert = Median(convertTimes), scale = Median(scaleTimes);
    const bool convertIsFirst = convert < scale;
    qCInfo(lcFennicScaler, "scale order %dx%d -> %dx%d: %s (median %.3f ms convert first, %.3f ms scale first, "
           "%d pairs)", key[0], key[1], key[2], key[3], convertIsFirst ? "convert first" : "scale first",
           convert.count() / 1e6, scale.count() / 1e6, int(convertTimes.size()));
    return convertIsFirst ? CFennicScaler::Order::ConvertFirst : CFennicScaler::Order::ScaleFirst;
}

}  // namespace

CFennicScaler::SYuvBuffer::~SYuvBuffer()
{
    av_free(data);
}

void CFennicScaler::SYuvBuffer::Release()
{
    av_free(data);
    data = nullptr;
    capacity = 0;
    width = height = 0;
    for (int p = 0; p < 3; ++p) {
        plane[p] = nullptr;
        stride[p] = 0;
    }
}

bool CFennicScaler::SYuvBuffer::Fit(int w, int h, bool* allocated)
{
    *allocated = false;
    if (w == width && h == height && data != nullptr)
        return true;
    const int luma = AlignedStride(w);
    const int chroma = AlignedStride((w + 1) / 2);
    const size_t lumaBytes = size_t(luma) * size_t(h);
    const size_t chromaBytes = size_t(chroma) * size_t((h + 1) / 2);
    // A tail for swscale, whose vector code may write a little past the last line.
    const size_t need = lumaBytes + 2 * chromaBytes + 256;
    if (need > capacity) {
        av_free(data);
        data = static_cast<uint8_t*>(av_malloc(need));
        *allocated = true;
        capacity = data != nullptr ? need : 0;
        if (data == nullptr) {
            width = height = 0;
            return false;
        }
    }
    plane[0] = data;
    plane[1] = data + lumaBytes;
    plane[2] = plane[1] + chromaBytes;
    stride[0] = luma;
    stride[1] = stride[2] = chroma;
    width = w;
    height = h;
    return true;
}

CFennicScaler::~CFennicScaler()
{
    sws_freeContext(m_context);
}

bool CFennicScaler::Fit(SYuvBuffer& buffer, int width, int height)
{
    bool allocated = false;
    const bool fits = buffer.Fit(width, height, &allocated);
    m_allocations += allocated ? 1 : 0;
    return fits;
}

QImage CFennicScaler::NewImage(QSize size)
{
    ++m_allocations;
    return PaddedImage(size);
}

QImage* CFennicScaler::FreeImage(QSize size)
{
    for (QImage& image : m_images) {
        if (image.size() == size && image.isDetached()) {
            sharedpicture::Reclaimed(image);
            return &image;
        }
    }
    // Replacing a slot drops only our reference; a sink keeps its copy.
    for (QImage& image : m_images) {
        if (image.isNull() || image.isDetached()) {
            sharedpicture::Reclaimed(image);
            image = NewImage(size);
            return &image;
        }
    }
    QImage& image = m_images[m_nextSlot++ % m_images.size()];
    image = NewImage(size);
    return &image;
}

bool CFennicScaler::ToI420(const AVFrame* frame, QRect crop, SI420& out)
{
    const auto format = static_cast<AVPixelFormat>(frame->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (desc == nullptr || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL))
        return false;

    crop = Part(frame, crop);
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

    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) {
        for (int p = 0; p < 3; ++p) {
            out.plane[p] = planes[p];
            out.stride[p] = strides[p];
        }
        out.width = width;
        out.height = height;
        return true;
    }

    int result = -1;
    const int* s = m_normal.stride;
    auto planes16 = [&](int p) { return reinterpret_cast<const uint16_t*>(planes[p]); };
    switch (format) {
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P: {
        const bool half = format == AV_PIX_FMT_YUV422P || format == AV_PIX_FMT_YUVJ422P;
        if (Fit(m_normal, width, height))
            result = (half ? libyuv::I422ToI420 : libyuv::I444ToI420)(
                planes[0], strides[0], planes[1], strides[1], planes[2], strides[2], m_normal.plane[0], s[0],
                m_normal.plane[1], s[1], m_normal.plane[2], s[2], width, height);
        break;
    }
    case AV_PIX_FMT_NV12:
    case AV_PIX_FMT_NV21:
        if (Fit(m_normal, width, height))
            result = (format == AV_PIX_FMT_NV12 ? libyuv::NV12ToI420 : libyuv::NV21ToI420)(
                planes[0], strides[0], planes[1], strides[1], m_normal.plane[0], s[0], m_normal.plane[1], s[1],
                m_normal.plane[2], s[2], width, height);
        break;
    case AV_PIX_FMT_YUV420P10LE:
        // libyuv counts the lines of 16-bit samples in samples.
        if (Fit(m_normal, width, height))
            result = libyuv::I010ToI420(planes16(0), strides[0] / 2, planes16(1), strides[1] / 2, planes16(2),
                                        strides[2] / 2, m_normal.plane[0], s[0], m_normal.plane[1], s[1],
                                        m_normal.plane[2], s[2], width, height);
        break;
    default: {
        // Formats libyuv cannot read. swscale gets an even width: at an odd one it takes
        // a slow path and builds its context anew for every picture; the last column of
        // such a picture is left out.
        const int even = width & ~1;
        if (even == 0 || !Fit(m_normal, even, height))
            break;
        // Made anew only when the picture changes: the same address may come back then.
        const std::array<int, 3> key{even, height, int(format)};
        if (m_context == nullptr || key != m_contextKey)
            ++m_allocations;
        m_contextKey = key;
        m_context = sws_getCachedContext(m_context, even, height, format, even, height, AV_PIX_FMT_YUV420P,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_context == nullptr)
            break;
        uint8_t* dst[4] = {m_normal.plane[0], m_normal.plane[1], m_normal.plane[2], nullptr};
        const int dstStride[4] = {s[0], s[1], s[2], 0};
        result = sws_scale(m_context, planes, strides, 0, height, dst, dstStride) == height ? 0 : -1;
        break;
    }
    }
    if (result != 0)
        return false;
    for (int p = 0; p < 3; ++p) {
        out.plane[p] = m_normal.plane[p];
        out.stride[p] = m_normal.stride[p];
    }
    out.width = m_normal.width;
    out.height = m_normal.height;
    return true;
}

const QImage* CFennicScaler::Scale(const AVFrame* frame, QRect crop, QSize size)
{
    if (frame == nullptr || frame->width <= 0 || frame->height <= 0)
        return nullptr;
    SI420 in;
    if (!ToI420(frame, crop, in))
        return nullptr;
    const libyuv::YuvConstants* matrix = Matrix(frame);
    const QSize own(in.width, in.height);
    if (size.isEmpty())
        size = own;
    QImage* image = FreeImage(size);
    if (image->isNull())
        return nullptr;
    uchar* rgb = image->bits();
    const int rgbStride = static_cast<int>(image->bytesPerLine());

    auto convert = [&](const uint8_t* const* plane, const int* stride, uchar* to, int toStride, QSize at) {
        return libyuv::I420ToARGBMatrix(plane[0], stride[0], plane[1], stride[1], plane[2], stride[2], to, toStride,
                                        matrix, at.width(), at.height())
            == 0;
    };

    if (size == own)
        return convert(in.plane, in.stride, rgb, rgbStride, own) ? image : nullptr;

    auto scaleFirst = [&] {
        if (!Fit(m_scaled, size.width(), size.height()))
            return false;
        if (libyuv::I420Scale(in.plane[0], in.stride[0], in.plane[1], in.stride[1], in.plane[2], in.stride[2],
                              own.width(), own.height(), m_scaled.plane[0], m_scaled.stride[0], m_scaled.plane[1],
                              m_scaled.stride[1], m_scaled.plane[2], m_scaled.stride[2], size.width(),
                              size.height(), libyuv::kFilterBilinear)
            != 0)
            return false;
        const uint8_t* scaled[3] = {m_scaled.plane[0], m_scaled.plane[1], m_scaled.plane[2]};
        return convert(scaled, m_scaled.stride, rgb, rgbStride, size);
    };
    auto convertFirst = [&] {
        if (m_own.size() != own) {
            m_own = NewImage(own);
            if (m_own.isNull())
                return false;
        }
        if (!convert(in.plane, in.stride, m_own.bits(), static_cast<int>(m_own.bytesPerLine()), own))
            return false;
        return libyuv::ARGBScale(m_own.constBits(), static_cast<int>(m_own.bytesPerLine()), own.width(),
                                 own.height(), rgb, rgbStride, size.width(), size.height(), libyuv::kFilterBilinear)
            == 0;
    };

    // Measured on the whole picture only: a part takes the order of its picture at that
    // target, as a zoom drag meets a new part size at every step.
    const SOrders::Key key{frame->width, frame->height, size.width(), size.height()};
    if (key != m_orderKey) {
        m_orderKey = key;
        m_order = Order::Unknown;
        m_orderAsked = false;
    }
    if (m_order == Order::Unknown) {
        // Sizes another scaler is measuring are waited for once, briefly; this picture
        // and the next go the default way until the answer is there.
        bool claimed = false;
        m_order = ClaimOrder(key, !Cropped(frame, crop), m_orderAsked ? std::chrono::milliseconds(0) : kOrderWait,
                             &claimed);
        m_orderAsked = true;
        if (claimed) {
            m_order = MeasureOrder(key, convertFirst, scaleFirst);
            PublishOrder(key, m_order);
            if (m_order == Order::Unknown)
                return nullptr;
        }
        // The other order's buffer is not needed.
        if (m_order == Order::ConvertFirst)
            m_scaled.Release();
        else if (m_order == Order::ScaleFirst)
            m_own = QImage();
    }
    const Order order = m_order != Order::Unknown ? m_order : DefaultOrder(own, size);
    if (order == Order::ScaleFirst)
        return scaleFirst() ? image : nullptr;
    return convertFirst() ? image : nullptr;
}

CFennicScaler::Order CFennicScaler::KnownOrder(QSize picture, QSize target)
{
    SOrders& o = Orders();
    std::lock_guard lock(o.lock);
    const auto it = o.orders.find({picture.width(), picture.height(), target.width(), target.height()});
    return it == o.orders.end() ? Order::Unknown : it->second.order;
}

void CFennicScaler::SetKnownOrder(QSize picture, QSize target, Order order)
{
    PublishOrder({picture.width(), picture.height(), target.width(), target.height()}, order);
}

size_t CFennicScaler::Measurements()
{
    return Orders().measurements.load(std::memory_order_relaxed);
}

size_t CFennicScaler::WaitsCut()
{
    return Orders().waitsCut.load(std::memory_order_relaxed);
}

void CFennicScaler::SetMeasureHookForTest(MeasureHook hook, void* user)
{
    SOrders& o = Orders();
    o.hook.store(nullptr);
    o.hookUser.store(user);
    o.hook.store(hook);
}
