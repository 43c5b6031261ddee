#pragma once

// Converts decoded pictures into RGB32 images with libyuv, once per picture. A picture
// of another size than its target is either scaled in YUV and then converted, or
// converted at its own size and the RGB image scaled, whichever measured cheaper on the
// first whole picture of that pair of sizes in the process: both orders in turn,
// alternating which goes first, until one is plainly ahead. The choice holds for every
// scaler of the process and for every part of such a picture (a digital zoom) shown at
// that target. A scaler that meets the sizes while another measures them waits for the
// answer only briefly, once, and meanwhile takes the order the sizes suggest: converted
// first when the picture is smaller than its target, scaled first otherwise. The
// process keeps the orders of the kMaxKnownOrders pairs of sizes used last.
// Each measured order goes out as an info message of the category "fennic.scaler"
// ("scale order WxH -> WxH: convert first|scale first ..."). Every buffer is kept for
// the next picture of the same size, and an image still held by a render sink is never
// written to. Pixel formats libyuv cannot read reach I420 through swscale first.

#include <QImage>
#include <QRect>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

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

    // Buffers and converter contexts made so far; steady while sizes stay.
    size_t Allocations() const { return m_allocations; }

    // The order measured for a picture size and a target size; Unknown also while it is
    // being measured.
    enum class Order { Unknown, ScaleFirst, ConvertFirst };
    static Order KnownOrder(QSize picture, QSize target);
    // Sets the order of a pair of sizes for the process, e.g. the one another process
    // measured, so that both do the same work; for the scalers that meet those sizes
    // from then on.
    static void SetKnownOrder(QSize picture, QSize target, Order order);
    // Pairs of runs, one of each order, a measurement takes at least and at most.
    static constexpr int kMinPairs = 6;
    static constexpr int kMaxPairs = 24;
    // Pairs of sizes whose order the process keeps.
    static constexpr size_t kMaxKnownOrders = 64;
    // How long a scaler waits for a measurement of its sizes on another scaler, at most:
    // it may decode on a device library's reader thread, holding its port.
    static constexpr std::chrono::milliseconds kOrderWait{3};

    // Measurements run in the process so far, and waits for one that ended at kOrderWait.
    static size_t Measurements();
    static size_t WaitsCut();
    // Called as a measurement starts, on the measuring thread (null: none).
    using MeasureHook = void (*)(QSize picture, QSize target, void* user);
    static void SetMeasureHookForTest(MeasureHook hook, void* user);

private:
    // An I420 picture in memory of our own, kept while its size stays.
    struct SYuvBuffer
    {
        ~SYuvBuffer();
        // False when it ran out of memory; *allocated tells whether it took new memory.
        bool Fit(int width, int height, bool* allocated);
        void Release();

        uint8_t* plane[3] = {};
        int stride[3] = {};
        int width = 0;
        int height = 0;
        uint8_t* data = nullptr;
        size_t capacity = 0;
    };
    // A view of the picture part as I420: the frame's own planes, or m_normal.
    struct SI420
    {
        const uint8_t* plane[3] = {};
        int stride[3] = {};
        int width = 0;
        int height = 0;
    };
    bool ToI420(const AVFrame* frame, QRect crop, SI420& out);
    QImage* FreeImage(QSize size);
    QImage NewImage(QSize size);
    bool Fit(SYuvBuffer& buffer, int width, int height);

    SYuvBuffer m_normal;  // the picture in I420, when it came in another format
    SYuvBuffer m_scaled;  // scaled down to the target
    QImage m_own;         // converted at the picture's size, before scaling up

    std::array<int, 4> m_orderKey{};  // the sizes m_order is for: the whole picture's and the target's
    Order m_order = Order::Unknown;
    bool m_orderAsked = false;  // waited once for m_orderKey's measurement
    SwsContext* m_context = nullptr;
    std::array<int, 3> m_contextKey{};  // width, height and format it was made for
    std::array<QImage, 3> m_images;
    size_t m_nextSlot = 0;
    size_t m_allocations = 0;
};
