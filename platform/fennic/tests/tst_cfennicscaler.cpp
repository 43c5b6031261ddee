#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "cfennicscaler.h"
#include "sharedpicture.h"

namespace {

// YUV of a colour as BT.601 with studio range codes it (0..255 at 8 bits).
struct SYuv {
    int y, u, v;
};
constexpr SYuv kRed{81, 90, 240};
constexpr SYuv kBlue{41, 240, 110};

struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A picture of the format with its left half `left` and its right half `right`.
FramePtr Picture(AVPixelFormat format, QSize size, SYuv left, SYuv right)
{
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    // The line writer below adds its bits to what is there.
    for (AVBufferRef* buffer : frame->buf)
        if (buffer != nullptr)
            memset(buffer->data, 0, buffer->size);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    for (int c = 0; c < desc->nb_components; ++c) {
        const bool chroma = c > 0;
        const int w = chroma ? AV_CEIL_RSHIFT(size.width(), desc->log2_chroma_w) : size.width();
        const int h = chroma ? AV_CEIL_RSHIFT(size.height(), desc->log2_chroma_h) : size.height();
        const int shift = desc->comp[c].depth - 8;
        std::vector<uint16_t> line(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
            const int lumaX = chroma ? x << desc->log2_chroma_w : x;
            const SYuv& colour = lumaX < size.width() / 2 ? left : right;
            line[size_t(x)] = uint16_t((c == 0 ? colour.y : c == 1 ? colour.u : colour.v) << shift);
        }
        for (int y = 0; y < h; ++y)
            av_write_image_line2(line.data(), frame->data, frame->linesize, desc, 0, y, c, w, 2);
    }
    return frame;
}

QColor At(const QImage& image, double fx, double fy)
{
    return image.pixelColor(int(image.width() * fx), int(image.height() * fy));
}

bool Near(const QColor& got, const QColor& want, int tolerance = 14)
{
    return qAbs(got.red() - want.red()) <= tolerance && qAbs(got.green() - want.green()) <= tolerance
        && qAbs(got.blue() - want.blue()) <= tolerance;
}

QString Text(const QColor& c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The child of ordersOutliveTheProcessEnd: a port's decoding thread that converts a
// picture of new sizes after the process's own objects went at exit (run at exit, after
// everything made from here on).
constexpr char kExitChild[] = "TST_CFENNICSCALER_EXIT_CHILD";

const bool g_exitChild = [] {
    if (!qEnvironmentVariableIsSet(kExitChild))
        return false;
    std::atexit([] {
        const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, QSize(64, 36), kRed, kBlue);
        CFennicScaler late;
        std::_Exit(late.Scale(frame.get(), QRect(), QSize(40, 22)) ? 0 : 3);
    });
    for (int i = 0; i < 8; ++i)
        CFennicScaler::SetKnownOrder(QSize(64, 36), QSize(20 + i, 9), CFennicScaler::Order::ConvertFirst);
    std::exit(0);
}();

}  // namespace

class TestCFennicScaler : public QObject
{
    Q_OBJECT

private slots:
    void convertsEveryPath_data();
    void convertsEveryPath();
    void colourMatrix_data();
    void colourMatrix();
    void heldImageIsNeverWritten();
    void pictureDroppedOnAnotherThread();
    void buffersFollowPaneSize();
    void zoomedPart();
    void refusesWhatItCannotRead();
    void orderMeasuredOncePerSizes();
    void scalersMeetingNewSizesAtOnceShareOneMeasurement();
    void orderSetFromOutside();
    void zoomDragMeasuresNoMore();
    void measurementHoldsNoOtherScaler();
    void knownOrdersAreBounded();
    void ordersOutliveTheProcessEnd();
};

void TestCFennicScaler::convertsEveryPath_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("target");
    QTest::addColumn<QSize>("expected");

    const QSize sub(352, 288);
    const QSize main(1280, 720);
    // Pane sizes of 16 and 64 panes on a 1920x1080 screen: odd widths.
    const QSize pane16(479, 269);
    const QSize pane64(239, 134);
    const struct {
        const char* name;
        AVPixelFormat format;
    } formats[] = {
        {"yuv420p", AV_PIX_FMT_YUV420P}, {"yuvj420p", AV_PIX_FMT_YUVJ420P},   {"yuv422p", AV_PIX_FMT_YUV422P},
        {"yuv444p", AV_PIX_FMT_YUV444P}, {"nv12", AV_PIX_FMT_NV12},           {"nv21", AV_PIX_FMT_NV21},
        {"yuv420p10", AV_PIX_FMT_YUV420P10LE}, {"yuv440p (swscale)", AV_PIX_FMT_YUV440P},
    };
    for (const auto& f : formats) {
        QTest::addRow("%s own size", f.name) << int(f.format) << sub << QSize() << sub;
        QTest::addRow("%s up to 16 panes", f.name) << int(f.format) << sub << pane16 << pane16;
        QTest::addRow("%s down to 64 panes", f.name) << int(f.format) << sub << pane64 << pane64;
    }
    QTest::addRow("main down to 16 panes") << int(AV_PIX_FMT_YUV420P) << main << pane16 << pane16;
    QTest::addRow("main down to 4 panes") << int(AV_PIX_FMT_YUV420P) << main << QSize(959, 539) << QSize(959, 539);
    QTest::addRow("same size") << int(AV_PIX_FMT_YUV420P) << pane16 << pane16 << pane16;
    QTest::addRow("wider, lower") << int(AV_PIX_FMT_YUV420P) << sub << QSize(479, 134) << QSize(479, 134);
    QTest::addRow("odd picture") << int(AV_PIX_FMT_YUV420P) << QSize(175, 143) << QSize(239, 134) << QSize(239, 134);
    // swscale never gets an odd width: the last column of such a picture is left out.
    QTest::addRow("odd picture, swscale") << int(AV_PIX_FMT_YUV440P) << QSize(175, 144) << QSize() << QSize(174, 144);
    QTest::addRow("odd picture, swscale, to pane")
        << int(AV_PIX_FMT_YUV440P) << QSize(175, 144) << pane16 << pane16;
}

void TestCFennicScaler::convertsEveryPath()
{
    QFETCH(int, format);
    QFETCH(QSize, picture);
    QFETCH(QSize, target);
    QFETCH(QSize, expected);
    const FramePtr frame = Picture(AVPixelFormat(format), picture, kRed, kBlue);
    QVERIFY(frame);
    CFennicScaler scaler;
    const uchar* firstMemory = nullptr;
    size_t allocations = 0;
    // Three times: the later pictures go through the buffers the first one left, and
    // into the same image, which nobody holds.
    for (int round = 0; round < 3; ++round) {
        const QImage* image = scaler.Scale(frame.get(), QRect(), target);
        QVERIFY(image);
        if (round == 0) {
            firstMemory = image->constBits();
            allocations = scaler.Allocations();
            QVERIFY(allocations > 0);
        } else {
            QCOMPARE(image->constBits(), firstMemory);
            QCOMPARE(scaler.Allocations(), allocations);
        }
        QCOMPARE(image->size(), expected);
        QCOMPARE(image->format(), QImage::Format_RGB32);
        const bool full = format == AV_PIX_FMT_YUVJ420P;
        const QColor red = full ? QColor(238, 14, 14) : QColor(255, 0, 0);
        const QColor blue = full ? QColor(16, 15, 239) : QColor(0, 0, 255);
        for (double fy : {0.02, 0.5, 0.98}) {
            QVERIFY2(Near(At(*image, 0.2, fy), red), qPrintable(Text(At(*image, 0.2, fy))));
            QVERIFY2(Near(At(*image, 0.8, fy), blue), qPrintable(Text(At(*image, 0.8, fy))));
        }
        // The right edge is converted too (odd widths end in a half chroma sample).
        const QColor edge = image->pixelColor(image->width() - 1, image->height() - 1);
        QVERIFY2(Near(edge, blue), qPrintable(Text(edge)));
    }
}

void TestCFennicScaler::colourMatrix_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("colorspace");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("luma");
    QTest::addColumn<QColor>("expected");
    // Black and white levels by range; the matrix by what the picture says it is.
    QTest::newRow("studio black") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_UNSPECIFIED)
                                  << int(AVCOL_RANGE_UNSPECIFIED) << 16 << QColor(0, 0, 0);
    QTest::newRow("studio white") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_UNSPECIFIED)
                                  << int(AVCOL_RANGE_MPEG) << 235 << QColor(255, 255, 255);
    QTest::newRow("full range format") << int(AV_PIX_FMT_YUVJ420P) << int(AVCOL_SPC_UNSPECIFIED)
                                       << int(AVCOL_RANGE_UNSPECIFIED) << 16 << QColor(16, 16, 16);
    QTest::newRow("full range flag") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT470BG) << int(AVCOL_RANGE_JPEG)
                                     << 16 << QColor(16, 16, 16);
    // The red of BT.601 read as BT.709 keeps some green.
    QTest::newRow("601 red") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_SMPTE170M) << int(AVCOL_RANGE_MPEG) << -1
                             << QColor(255, 0, 0);
    QTest::newRow("709 red") << int(AV_PIX_FMT_YUV420P) << int(AVCOL_SPC_BT709) << int(AVCOL_RANGE_MPEG) << -1
                             << QColor(255, 24, 0);
}

void TestCFennicScaler::colourMatrix()
{
    QFETCH(int, format);
    QFETCH(int, colorspace);
    QFETCH(int, range);
    QFETCH(int, luma);
    QFETCH(QColor, expected);
    const SYuv colour = luma < 0 ? kRed : SYuv{luma, 128, 128};
    const FramePtr frame = Picture(AVPixelFormat(format), QSize(64, 48), colour, colour);
    QVERIFY(frame);
    frame->colorspace = AVColorSpace(colorspace);
    frame->color_range = AVColorRange(range);
    CFennicScaler scaler;
    const QImage* image = scaler.Scale(frame.get(), QRect(), QSize());
    QVERIFY(image);
    QVERIFY2(Near(At(*image, 0.5, 0.5), expected, 6), qPrintable(Text(At(*image, 0.5, 0.5))));
}

void TestCFennicScaler::heldImageIsNeverWritten()
{
    const FramePtr red = Picture(AV_PIX_FMT_YUV420P, QSize(352, 288), kRed, kRed);
    const FramePtr blue = Picture(AV_PIX_FMT_YUV420P, QSize(352, 288), kBlue, kBlue);
    CFennicScaler scaler;
    const QSize pane(239, 134);
    // A pane holds the picture it shows; the ones after it go elsewhere.
    const QImage held = *scaler.Scale(red.get(), QRect(), pane);
    QSet<const uchar*> memory{held.constBits()};
    for (int i = 0; i < 6; ++i) {
        const QImage* next = scaler.Scale(blue.get(), QRect(), pane);
        QVERIFY(next);
        QVERIFY(next->constBits() != held.constBits());
        QVERIFY(Near(At(*next, 0.5, 0.5), QColor(0, 0, 255)));
        memory.insert(next->constBits());
    }
    QVERIFY(Near(At(held, 0.5, 0.5), QColor(255, 0, 0)));
    // Released pictures are written again: no new memory per picture.
    QVERIFY2(memory.size() <= 3, qPrintable(QString::number(memory.size())));
}

void TestCFennicScaler::pictureDroppedOnAnotherThread()
{
    // A pane paints on the GUI thread and drops its copy there; the decoder then frees
    // that memory for a picture of another size. Under the race detector the drop must
    // be seen before the free: the holder's only sign is Qt's own count.
    const FramePtr red = Picture(AV_PIX_FMT_YUV420P, QSize(352, 288), kRed, kRed);
    const FramePtr blue = Picture(AV_PIX_FMT_YUV420P, QSize(352, 288), kBlue, kBlue);
    CFennicScaler scaler;
    QImage held = *scaler.Scale(red.get(), QRect(), QSize(239, 134));
    std::atomic<bool> dropped{false};
    QRgb seen = 0;
    std::thread pane([&] {
        // The first bytes: the detector checks only the start of a freed block.
        std::memcpy(&seen, held.constBits(), sizeof seen);
        sharedpicture::Dropping(held);
        held = QImage();
        // Relaxed: nothing the detector would take for the hand-over.
        dropped.store(true, std::memory_order_relaxed);
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!dropped.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    const bool wasDropped = dropped.load(std::memory_order_relaxed);
    const QImage* next = wasDropped ? scaler.Scale(blue.get(), QRect(), QSize(120, 68)) : nullptr;
    pane.join();
    QVERIFY(wasDropped);
    QVERIFY(Near(QColor(seen), QColor(255, 0, 0)));
    QVERIFY(next);
    QCOMPARE(next->size(), QSize(120, 68));
    QVERIFY(Near(At(*next, 0.5, 0.5), QColor(0, 0, 255)));
}

void TestCFennicScaler::buffersFollowPaneSize()
{
    // A pane that is resized now and then, fed by a larger and a smaller stream: memory
    // is taken when a size first comes, never for a picture of a size already seen.
    const FramePtr main = Picture(AV_PIX_FMT_YUV420P, QSize(1280, 720), kRed, kBlue);
    const FramePtr sub = Picture(AV_PIX_FMT_NV12, QSize(352, 288), kRed, kBlue);
    CFennicScaler scaler;
    const QSize sizes[] = {QSize(479, 269), QSize(959, 539), QSize(239, 134)};
    for (const AVFrame* frame : {main.get(), sub.get()}) {
        for (const QSize size : sizes) {
            const QImage* first = scaler.Scale(frame, QRect(), size);
            QVERIFY(first);
            QCOMPARE(first->size(), size);
            const size_t taken = scaler.Allocations();
            for (int i = 0; i < 4; ++i) {
                const QImage* next = scaler.Scale(frame, QRect(), size);
                QVERIFY(next);
                QCOMPARE(next->size(), size);
            }
            QCOMPARE(scaler.Allocations(), taken);
        }
    }
}

void TestCFennicScaler::zoomedPart()
{
    // The right half of the picture is all blue; zoomed to it, so is the pane.
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, QSize(352, 288), kRed, kBlue);
    CFennicScaler scaler;
    for (const QSize pane : {QSize(479, 269), QSize(88, 72)}) {
        const QImage* image = scaler.Scale(frame.get(), QRect(177, 0, 175, 288), pane);
        QVERIFY(image);
        QCOMPARE(image->size(), pane);
        QVERIFY2(Near(At(*image, 0.02, 0.5), QColor(0, 0, 255)), qPrintable(Text(At(*image, 0.02, 0.5))));
        QVERIFY(Near(At(*image, 0.98, 0.5), QColor(0, 0, 255)));
    }
    // A part outside the picture means the whole picture.
    const QImage* whole = scaler.Scale(frame.get(), QRect(1000, 1000, 10, 10), QSize());
    QVERIFY(whole);
    QCOMPARE(whole->size(), QSize(352, 288));
}

void TestCFennicScaler::refusesWhatItCannotRead()
{
    CFennicScaler scaler;
    QVERIFY(!scaler.Scale(nullptr, QRect(), QSize(10, 10)));
    FramePtr empty(av_frame_alloc());
    QVERIFY(!scaler.Scale(empty.get(), QRect(), QSize(10, 10)));
    // One column: nothing swscale may be given.
    const FramePtr thin = Picture(AV_PIX_FMT_YUV440P, QSize(1, 16), kRed, kRed);
    QVERIFY(thin);
    QVERIFY(!scaler.Scale(thin.get(), QRect(), QSize()));
}

void TestCFennicScaler::orderMeasuredOncePerSizes()
{
    // Sizes no other case uses: the measured orders are the process's.
    const QSize picture(640, 360), pane(500, 281);
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, picture, kRed, kBlue);
    QCOMPARE(CFennicScaler::KnownOrder(picture, pane), CFennicScaler::Order::Unknown);
    CFennicScaler first;
    // The first picture of the sizes measures them and comes out right.
    const QImage* measured = first.Scale(frame.get(), QRect(), pane);
    QVERIFY(measured);
    QVERIFY(Near(At(*measured, 0.2, 0.5), QColor(255, 0, 0)) && Near(At(*measured, 0.8, 0.5), QColor(0, 0, 255)));
    const CFennicScaler::Order order = CFennicScaler::KnownOrder(picture, pane);
    QVERIFY(order != CFennicScaler::Order::Unknown);
    // Another scaler takes the known order at once: only that order's buffers.
    CFennicScaler second;
    const QImage* image = second.Scale(frame.get(), QRect(), pane);
    QVERIFY(image);
    QVERIFY(Near(At(*image, 0.2, 0.5), QColor(255, 0, 0)) && Near(At(*image, 0.8, 0.5), QColor(0, 0, 255)));
    QVERIFY2(second.Allocations() < first.Allocations(),
             qPrintable(QStringLiteral("%1 %2").arg(second.Allocations()).arg(first.Allocations())));
    QCOMPARE(CFennicScaler::KnownOrder(picture, pane), order);
    QCOMPARE(CFennicScaler::KnownOrder(pane, picture), CFennicScaler::Order::Unknown);
}

void TestCFennicScaler::scalersMeetingNewSizesAtOnceShareOneMeasurement()
{
    // Decoding threads of several ports meet a new pair of sizes together: one of them
    // measures, the others convert meanwhile in one order and make only its buffers.
    const QSize picture(704, 576), pane(300, 169);
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, picture, kRed, kBlue);
    constexpr int kScalers = 6;
    const size_t measured = CFennicScaler::Measurements();
    std::vector<CFennicScaler> scalers(kScalers);
    std::vector<QImage> images(kScalers);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kScalers; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kScalers)
                std::this_thread::yield();
            if (const QImage* image = scalers[size_t(i)].Scale(frame.get(), QRect(), pane))
                images[size_t(i)] = image->copy();
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::vector<size_t> allocations;
    for (int i = 0; i < kScalers; ++i) {
        const QImage& image = images[size_t(i)];
        QVERIFY(!image.isNull());
        QVERIFY(Near(At(image, 0.2, 0.5), QColor(255, 0, 0)) && Near(At(image, 0.8, 0.5), QColor(0, 0, 255)));
        allocations.push_back(scalers[size_t(i)].Allocations());
    }
    std::sort(allocations.begin(), allocations.end());
    // The measuring one made the other order's buffer too; every other one the same few.
    QCOMPARE(allocations.front(), allocations[kScalers - 2]);
    QCOMPARE(allocations.back(), allocations.front() + 1);
    QVERIFY(CFennicScaler::KnownOrder(picture, pane) != CFennicScaler::Order::Unknown);
    QCOMPARE(CFennicScaler::Measurements(), measured + 1);
}

void TestCFennicScaler::orderSetFromOutside()
{
    // An order another process measured: taken without a measurement of its own.
    const QSize picture(320, 180), pane(211, 119);
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, picture, kRed, kBlue);
    for (const CFennicScaler::Order order : {CFennicScaler::Order::ConvertFirst, CFennicScaler::Order::ScaleFirst}) {
        CFennicScaler::SetKnownOrder(picture, pane, order);
        CFennicScaler scaler;
        const QImage* image = scaler.Scale(frame.get(), QRect(), pane);
        QVERIFY(image);
        QVERIFY(Near(At(*image, 0.2, 0.5), QColor(255, 0, 0)) && Near(At(*image, 0.8, 0.5), QColor(0, 0, 255)));
        QCOMPARE(CFennicScaler::KnownOrder(picture, pane), order);
        // The picture's image and that order's one buffer: a measurement makes both orders'.
        QCOMPARE(scaler.Allocations(), size_t(2));
    }
}

void TestCFennicScaler::zoomDragMeasuresNoMore()
{
    // A pane shows the whole picture, then the operator drags a zoom over it: every step
    // is a part of another size, shown in the order measured for the whole picture.
    const QSize picture(800, 450), pane(401, 226);
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, picture, kRed, kBlue);
    const size_t before = CFennicScaler::Measurements();
    CFennicScaler scaler;
    QVERIFY(scaler.Scale(frame.get(), QRect(), pane));
    QCOMPARE(CFennicScaler::Measurements(), before + 1);
    const CFennicScaler::Order order = CFennicScaler::KnownOrder(picture, pane);
    QVERIFY(order != CFennicScaler::Order::Unknown);
    CFennicScaler zoomedFromTheStart;
    for (int step = 0; step < 100; ++step) {
        // Ever smaller parts of the right, blue half.
        const QRect part(400 + step, step, 390 - 3 * step, 440 - 4 * step);
        for (CFennicScaler* s : {&scaler, &zoomedFromTheStart}) {
            const QImage* image = s->Scale(frame.get(), part, pane);
            QVERIFY(image);
            QCOMPARE(image->size(), pane);
            QVERIFY2(Near(At(*image, 0.5, 0.5), QColor(0, 0, 255)), qPrintable(Text(At(*image, 0.5, 0.5))));
        }
        QCOMPARE(CFennicScaler::Measurements(), before + 1);
        QCOMPARE(CFennicScaler::KnownOrder(part.size(), pane), CFennicScaler::Order::Unknown);
    }
    QCOMPARE(CFennicScaler::KnownOrder(picture, pane), order);
}

void TestCFennicScaler::measurementHoldsNoOtherScaler()
{
    // A measurement held on one decoding thread: scalers of other ports meeting the same
    // sizes, the whole picture or a part of it, wait for it once and only briefly, and
    // go on meanwhile; once its answer is there they take it.
    const QSize picture(720, 404), pane(331, 186);
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, picture, kRed, kBlue);
    struct SHeld {
        QSize picture;
        QSemaphore entered;
        QSemaphore release;
        std::atomic<bool> holding{false};
    } held;
    held.picture = picture;
    CFennicScaler::SetMeasureHookForTest(
        [](QSize measured, QSize, void* user) {
            auto* h = static_cast<SHeld*>(user);
            if (measured != h->picture)
                return;
            h->holding = true;
            h->entered.release();
            h->release.acquire();
            h->holding = false;
        },
        &held);
    const size_t measurements = CFennicScaler::Measurements();
    const size_t cut = CFennicScaler::WaitsCut();
    CFennicScaler measuring, whole, zoomed;
    QImage measuredImage;
    struct SOutcome {
        QImage whole, zoomed, again;
        bool whileHeld = false;
        size_t cutAfterFirst = 0;
    } outcome;
    std::atomic<bool> done{false};
    std::thread measurer, other;
    auto release = qScopeGuard([&] {
        held.release.release();
        for (std::thread* t : {&other, &measurer})
            if (t->joinable())
                t->join();
        CFennicScaler::SetMeasureHookForTest(nullptr, nullptr);
    });
    measurer = std::thread([&] {
        if (const QImage* image = measuring.Scale(frame.get(), QRect(), pane))
            measuredImage = image->copy();
    });
    QVERIFY(held.entered.tryAcquire(1, 20000));
    other = std::thread([&] {
        if (const QImage* image = whole.Scale(frame.get(), QRect(), pane))
            outcome.whole = image->copy();
        if (const QImage* image = zoomed.Scale(frame.get(), QRect(400, 0, 300, 404), pane))
            outcome.zoomed = image->copy();
        outcome.cutAfterFirst = CFennicScaler::WaitsCut();
        // The next picture looks for the answer without waiting.
        if (const QImage* image = whole.Scale(frame.get(), QRect(), pane))
            outcome.again = image->copy();
        outcome.whileHeld = held.holding;
        done = true;
    });
    // A scaler that waited for the measurement would stay here until the end.
    QTRY_VERIFY_WITH_TIMEOUT(done.load(), 20000);
    other.join();
    QVERIFY(outcome.whileHeld);
    QCOMPARE(outcome.cutAfterFirst, cut + 2);
    QCOMPARE(CFennicScaler::WaitsCut(), cut + 2);
    for (const QImage* image : {&outcome.whole, &outcome.again}) {
        QCOMPARE(image->size(), pane);
        QVERIFY(Near(At(*image, 0.2, 0.5), QColor(255, 0, 0)) && Near(At(*image, 0.8, 0.5), QColor(0, 0, 255)));
    }
    QCOMPARE(outcome.zoomed.size(), pane);
    QVERIFY(Near(At(outcome.zoomed, 0.5, 0.5), QColor(0, 0, 255)));
    QCOMPARE(CFennicScaler::KnownOrder(picture, pane), CFennicScaler::Order::Unknown);

    release.dismiss();
    held.release.release();
    measurer.join();
    CFennicScaler::SetMeasureHookForTest(nullptr, nullptr);
    QVERIFY(!measuredImage.isNull());
    const CFennicScaler::Order order = CFennicScaler::KnownOrder(picture, pane);
    QVERIFY(order != CFennicScaler::Order::Unknown);
    // The waiting scalers now take the measured order: only its buffer stays besides
    // their images.
    for (CFennicScaler* s : {&whole, &zoomed})
        QVERIFY(s->Scale(frame.get(), QRect(), pane));
    QCOMPARE(CFennicScaler::Measurements(), measurements + 1);
    QCOMPARE(CFennicScaler::WaitsCut(), cut + 2);
}

void TestCFennicScaler::knownOrdersAreBounded()
{
    // Pane sizes come and go with every resize: the process keeps the orders used last.
    const FramePtr frame = Picture(AV_PIX_FMT_YUV420P, QSize(16, 16), kRed, kBlue);
    auto target = [](size_t i) { return QSize(int(20 + i), 9); };
    constexpr size_t kBound = CFennicScaler::kMaxKnownOrders;
    for (size_t i = 0; i < kBound; ++i)
        CFennicScaler::SetKnownOrder(QSize(16, 16), target(i), CFennicScaler::Order::ConvertFirst);
    // A scaler's use of the oldest keeps it.
    CFennicScaler scaler;
    QVERIFY(scaler.Scale(frame.get(), QRect(), target(0)));
    CFennicScaler::SetKnownOrder(QSize(16, 16), target(kBound), CFennicScaler::Order::ScaleFirst);
    QCOMPARE(CFennicScaler::KnownOrder(QSize(16, 16), target(0)), CFennicScaler::Order::ConvertFirst);
    QCOMPARE(CFennicScaler::KnownOrder(QSize(16, 16), target(1)), CFennicScaler::Order::Unknown);
    QCOMPARE(CFennicScaler::KnownOrder(QSize(16, 16), target(2)), CFennicScaler::Order::ConvertFirst);
    QCOMPARE(CFennicScaler::KnownOrder(QSize(16, 16), target(kBound)), CFennicScaler::Order::ScaleFirst);
}

void TestCFennicScaler::ordersOutliveTheProcessEnd()
{
    // Freed memory is overwritten in the child, so that a use of the orders after they
    // went fails at once.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kExitChild, "1");
    env.insert("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCFennicScaler)
#include "tst_cfennicscaler.moc"
