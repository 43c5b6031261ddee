/*
 * Checks that the bridge delivers pictures to the right sink and stops calling it once it is
 * unregistered, and that a pane paints its newest picture. Threads act as players and push through
 * the one-off calls or a CRenderTarget, while the main thread registers, unregisters, paints and
 * compares. The bridge tests put recording or blocking sinks on invented handles; the widget tests
 * use real panes and count their paints. The registry is shared by the whole process, so a sink
 * has to be taken out of it before it is destroyed.
 */
#include <QGridLayout>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "crenderwidget.h"
#include "renderbridge.h"

namespace {

// Records what the bridge calls; complains about any call while it is not registered.
class ProbeSink : public IRenderSink
{
public:
    QSize TargetSize() const override { return Note(), QSize(32, 24); }
    void PresentFrame(const QImage& frame) override
    {
        Note();
        std::lock_guard<std::mutex> l(m_lock);
        m_last = frame;
        ++presents;
    }
    void ClearFrame() override
    {
        Note();
        ++clears;
    }
    QImage Last() const
    {
        std::lock_guard<std::mutex> l(m_lock);
        return m_last;
    }

    // The test's own note of whether calls are allowed. It may go false only after Unregister has
    // returned, or a call that Unregister still waits for would count as late.
    std::atomic<bool> live{false};
    mutable std::atomic<int> calls{0};
    mutable std::atomic<int> callsWhileDead{0};
    std::atomic<int> presents{0};
    std::atomic<int> clears{0};

private:
    // Counts the call on entry, so a test waiting for calls to leave 0 goes on while this one is
    // still running. live is read last: if Unregister returned too early, the flag has had time to
    // go false and the call shows in callsWhileDead.
    void Note() const
    {
        ++calls;
        // Stays inside the call a while so a premature Unregister shows.
        for (int i = 0; i < 20; ++i)
            std::this_thread::yield();
        if (!live)
            ++callsWhileDead;
    }
    mutable std::mutex m_lock;
    QImage m_last;
};

// Blocks inside PresentFrame until released.
class GateSink : public IRenderSink
{
public:
    QSize TargetSize() const override { return {}; }
    void PresentFrame(const QImage&) override
    {
        // The wait gives up the mutex, so WaitEntered and Open can take it while this call stays
        // blocked. m_open is never reset: after Open, later calls pass straight through.
        std::unique_lock<std::mutex> l(m_lock);
        entered = true;
        m_changed.notify_all();
        m_changed.wait(l, [this] { return m_open; });
    }
    void ClearFrame() override {}
    void Open()
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> l(m_lock);
        m_changed.wait(l, [this] { return entered; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    bool entered = false;
};

// A pane that counts its paints and notes the first pixel of its picture. The fields are not
// atomic, so they belong to the GUI thread, where paintEvent runs.
class CountingWidget : public CRenderWidget
{
public:
    int paints = 0;
    QColor painted;  // of the picture the last paint showed

protected:
    void paintEvent(QPaintEvent* e) override
    {
        ++paints;
        const QImage frame = LatestFrame();
        painted = frame.isNull() ? QColor() : frame.pixelColor(0, 0);
        CRenderWidget::paintEvent(e);
    }
};

// Panes in one window, as a live view lays them out.
struct SPaneGrid
{
    // Fills rows of four: pane 5 goes to row 1, column 1. The layout makes the window the panes'
    // parent, so the window deletes those still there; panes holds plain pointers and frees
    // nothing.
    explicit SPaneGrid(int count)
    {
        window.resize(400, 300);
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        for (int i = 0; i < count; ++i) {
            auto* pane = new CountingWidget;
            grid->addWidget(pane, i / 4, i % 4);
            panes.push_back(pane);
        }
        window.show();
    }
    QWidget window;
    std::vector<CountingWidget*> panes;
};

// Handle(1) is 0x1001, a key with no window behind it. Each test function uses its own numbers, so
// an entry of one cannot answer for another.
void* Handle(int n)
{
    return reinterpret_cast<void*>(quintptr(0x1000 + n));
}

QImage Filled(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The place is given as fractions below 1, so it holds for any device pixel ratio: 0.25 of a shot
// 240 pixels wide is column 60. grab() paints the widget and so raises the count of a
// CountingWidget; check that count first.
QColor PixelAt(QWidget& w, double fx, double fy)
{
    const QImage shot = w.grab().toImage();
    return shot.pixelColor(int(shot.width() * fx), int(shot.height() * fy));
}

}  // namespace

class TestCRenderBridge : public QObject
{
    Q_OBJECT
private slots:
    void registrationRules();
    void unregisterWaitsForRunningCall_data();
    void unregisterWaitsForRunningCall();
    void noCallAfterUnregister_data();
    void noCallAfterUnregister();
    void targetFollowsRegistrations();
    void widgetRegisteredWhileShown();
    void widgetShowsPushedFrame_data();
    void widgetShowsPushedFrame();
    void widgetKeepsNewestFrameAndCoalescesRepaints();
    void panesRepaintTogether();
    void noPictureLeftUnpainted();
    void paneDestroyedWhilePlayersPush_data();
    void paneDestroyedWhilePlayersPush();
};

// One sink may hold several windows, and registering the same pair again succeeds; a different
// sink on a held window is refused. Unregistering one window must leave the sink's other window
// working.
void TestCRenderBridge::registrationRules()
{
    ProbeSink a, b;
    a.live = b.live = true;
    QVERIFY(!CRenderBridge::Register(nullptr, &a));
    QVERIFY(!CRenderBridge::Register(Handle(1), nullptr));

    QVERIFY(CRenderBridge::Register(Handle(1), &a));
    QVERIFY(!CRenderBridge::Register(Handle(1), &b));
    QVERIFY(CRenderBridge::Register(Handle(1), &a));
    QVERIFY(CRenderBridge::Register(Handle(2), &a));
    QVERIFY(CRenderBridge::IsRegistered(Handle(1)));

    QCOMPARE(CRenderBridge::TargetSize(Handle(1)), QSize(32, 24));
    QVERIFY(CRenderBridge::Present(Handle(1), Filled({4, 4}, Qt::red)));
    QCOMPARE(a.Last().pixelColor(0, 0), QColor(Qt::red));
    CRenderBridge::Clear(Handle(2));
    QCOMPARE(a.clears.load(), 1);

    CRenderBridge::Unregister(Handle(1));
    a.calls = 0;
    QVERIFY(!CRenderBridge::IsRegistered(Handle(1)));
    QVERIFY(CRenderBridge::IsRegistered(Handle(2)));
    QVERIFY(!CRenderBridge::Present(Handle(1), Filled({4, 4}, Qt::red)));
    QVERIFY(CRenderBridge::TargetSize(Handle(1)).isEmpty());
    CRenderBridge::Clear(Handle(1));
    QCOMPARE(a.calls.load(), 0);

    // The window is free for another pane; unknown windows are no error.
    QVERIFY(CRenderBridge::Register(Handle(1), &b));
    // The sinks are on the stack and the registry outlives them, so no entry may remain.
    CRenderBridge::Unregister(Handle(1));
    CRenderBridge::Unregister(Handle(2));
    CRenderBridge::Unregister(Handle(99));
}

void TestCRenderBridge::unregisterWaitsForRunningCall_data()
{
    QTest::addColumn<bool>("throughTarget");
    QTest::newRow("one-off call") << false;
    QTest::newRow("player's target") << true;
}

// The gate holds the player inside PresentFrame while another thread unregisters. Unregister needs
// a thread of its own because it blocks until this one opens the gate.
void TestCRenderBridge::unregisterWaitsForRunningCall()
{
    QFETCH(bool, throughTarget);
    GateSink sink;
    QVERIFY(CRenderBridge::Register(Handle(3), &sink));
    std::thread player([throughTarget] {
        const QImage picture = Filled({2, 2}, Qt::blue);
        if (!throughTarget) {
            CRenderBridge::Present(Handle(3), picture);
            return;
        }
        CRenderTarget target;
        target.Bind(Handle(3));
        target.Present(picture);
    });
    // Without this wait Unregister could run before the call has begun and would have nothing to
    // wait for.
    sink.WaitEntered();

    std::atomic<bool> returned{false};
    std::thread closer([&] {
        CRenderBridge::Unregister(Handle(3));
        returned = true;
    });
    // Out of the registry at once, but Unregister holds on while the call runs.
    QTRY_VERIFY(!CRenderBridge::IsRegistered(Handle(3)));
    QTest::qWait(30);
    // Must be read before Open, since from then on Unregister may rightly return. The check comes
    // after the joins: a failed QVERIFY leaves the function, and destroying a std::thread that is
    // still joinable ends the program.
    const bool early = returned;
    sink.Open();
    closer.join();
    player.join();
    QVERIFY(!early);
}

void TestCRenderBridge::noCallAfterUnregister_data()
{
    QTest::addColumn<bool>("throughTarget");
    QTest::newRow("one-off calls") << false;
    QTest::newRow("player's target") << true;
}

void TestCRenderBridge::noCallAfterUnregister()
{
    QFETCH(bool, throughTarget);
    // A player keeps pushing while panes come and go under it.
    std::atomic<bool> stop{false};
    std::thread player([&] {
        const QImage img = Filled({8, 8}, Qt::green);
        CRenderTarget target;
        target.Bind(Handle(4));
        QSize size;
        for (int i = 0; !stop; ++i) {
            if (throughTarget) {
                switch (i % 3) {
                case 0: target.Present(img); break;
                case 1: target.TargetSize(&size); break;
                default: target.Clear(); break;
                }
                continue;
            }
            switch (i % 3) {
            case 0: CRenderBridge::Present(Handle(4), img); break;
            case 1: CRenderBridge::TargetSize(Handle(4)); break;
            default: CRenderBridge::Clear(Handle(4)); break;
            }
        }
    });
    // Keeps the sinks of all rounds until the player has ended, so a late call lands in a counter
    // and not in freed memory.
    std::vector<std::unique_ptr<ProbeSink>> sinks;
    for (int round = 0; round < 200; ++round) {
        auto sink = std::make_unique<ProbeSink>();
        sink->live = true;
        QVERIFY(CRenderBridge::Register(Handle(4), sink.get()));
        // Waits until the player has reached this sink; otherwise a round could pass without a
        // single call to race against.
        while (sink->calls == 0)
            std::this_thread::yield();
        CRenderBridge::Unregister(Handle(4));
        sink->live = false;
        sinks.push_back(std::move(sink));
    }
    stop = true;
    player.join();
    for (const auto& s : sinks)
        QCOMPARE(s->callsWhileDead.load(), 0);
}

// One target lives through every change. Only Bind tells it anything; that a sink came, went or
// was replaced it has to notice by itself.
void TestCRenderBridge::targetFollowsRegistrations()
{
    ProbeSink a, b;
    a.live = b.live = true;
    CRenderTarget target;
    QSize size;
    QVERIFY(!target.Present(Filled({4, 4}, Qt::red)));
    target.Bind(Handle(5));
    QVERIFY(!target.TargetSize(&size));
    QVERIFY(!target.Present(Filled({4, 4}, Qt::red)));

    // Found once registered, and calls go on through the same entry.
    QVERIFY(CRenderBridge::Register(Handle(5), &a));
    QVERIFY(target.TargetSize(&size));
    QCOMPARE(size, QSize(32, 24));
    QVERIFY(target.Present(Filled({4, 4}, Qt::red)));
    QCOMPARE(a.presents.load(), 1);
    // Other windows coming and going do not disturb it.
    QVERIFY(CRenderBridge::Register(Handle(6), &b));
    CRenderBridge::Unregister(Handle(6));
    QVERIFY(target.Present(Filled({4, 4}, Qt::red)));
    QCOMPARE(a.presents.load(), 2);

    // The pane hides and shows again, or another pane takes the window.
    CRenderBridge::Unregister(Handle(5));
    QVERIFY(!target.Present(Filled({4, 4}, Qt::red)));
    QVERIFY(CRenderBridge::Register(Handle(5), &b));
    // The handle is the same but the sink is new. An entry kept from before would reach a, which
    // must stay at 2 pictures.
    QVERIFY(target.Present(Filled({4, 4}, Qt::green)));
    QCOMPARE(a.presents.load(), 2);
    QCOMPARE(b.Last().pixelColor(0, 0), QColor(Qt::green));
    target.Clear();
    QCOMPARE(b.clears.load(), 1);

    // Bound elsewhere: the old window is not called any more.
    target.Bind(Handle(7));
    QVERIFY(!target.Present(Filled({4, 4}, Qt::red)));
    QCOMPARE(b.presents.load(), 1);
    CRenderBridge::Unregister(Handle(5));
}

// Each check follows show, resize or hide directly, so the change must take effect without any
// event being processed. The end of the block destroys the widget while it is shown, which must
// unregister it as well.
void TestCRenderBridge::widgetRegisteredWhileShown()
{
    void* handle = nullptr;
    {
        CRenderWidget w;
        w.resize(160, 90);
        handle = w.WindowHandle();
        QVERIFY(handle);
        QVERIFY(!CRenderBridge::IsRegistered(handle));
        w.show();
        QVERIFY(CRenderBridge::IsRegistered(handle));
        const qreal ratio = w.devicePixelRatioF();
        // Device pixels: at a ratio of 1.5 the 160 x 90 pane asks for 240 x 135.
        QCOMPARE(CRenderBridge::TargetSize(handle), QSize(qRound(160 * ratio), qRound(90 * ratio)));
        w.resize(200, 100);
        QCOMPARE(CRenderBridge::TargetSize(handle), QSize(qRound(200 * ratio), qRound(100 * ratio)));
        w.hide();
        QVERIFY(!CRenderBridge::IsRegistered(handle));
        w.show();
        QVERIFY(CRenderBridge::IsRegistered(handle));
    }
    QVERIFY(!CRenderBridge::IsRegistered(handle));
}

void TestCRenderBridge::widgetShowsPushedFrame_data()
{
    QTest::addColumn<bool>("fromPlayerThread");
    QTest::newRow("player thread") << true;
    QTest::newRow("gui thread") << false;
}

void TestCRenderBridge::widgetShowsPushedFrame()
{
    QFETCH(bool, fromPlayerThread);
    CRenderWidget w;
    w.resize(120, 80);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(PixelAt(w, 0.5, 0.5), QColor(Qt::black));

    // Left half red, right half blue, at the pane's size.
    const QSize size = w.TargetSize();
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y)
        for (int x = size.width() / 2; x < size.width(); ++x)
            img.setPixelColor(x, y, Qt::blue);
    // QVERIFY returns from the lambda only, so a refused picture marks the test as failed but the
    // function goes on.
    auto push = [&](const QImage& picture) { QVERIFY(CRenderBridge::Present(w.WindowHandle(), picture)); };
    if (fromPlayerThread)
        std::thread(push, img).join();
    else
        push(img);
    // The picture has been handed over by now, but the paint comes from this thread's event loop,
    // so the first look has to retry.
    QTRY_COMPARE(PixelAt(w, 0.1, 0.5), QColor(Qt::red));
    QCOMPARE(PixelAt(w, 0.9, 0.9), QColor(Qt::blue));

    // A picture of another size (the pane was just resized) is not scaled: 1:1 in the
    // corner, black around it.
    push(Filled(size / 2, Qt::green));
    // The picture covers the top left quarter, so 0.25 lies inside it and 0.75 outside.
    QTRY_COMPARE(PixelAt(w, 0.25, 0.25), QColor(Qt::green));
    QCOMPARE(PixelAt(w, 0.75, 0.25), QColor(Qt::black));
    QCOMPARE(PixelAt(w, 0.25, 0.75), QColor(Qt::black));
    QCOMPARE(PixelAt(w, 0.75, 0.75), QColor(Qt::black));

    CRenderBridge::Clear(w.WindowHandle());
    QVERIFY(w.LatestFrame().isNull());
    QTRY_COMPARE(PixelAt(w, 0.1, 0.5), QColor(Qt::black));
}

void TestCRenderBridge::widgetKeepsNewestFrameAndCoalescesRepaints()
{
    CountingWidget w;
    w.resize(64, 48);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTRY_VERIFY(w.paints > 0);
    QTest::qWait(20);
    w.paints = 0;

    const QSize size = w.TargetSize();
    // The main thread sits in join and runs no events, so all 100 pictures arrive before a paint
    // can happen. i * 4 / 100 changes the colour every 25 pictures: 0 to 24 are red, 75 to 99
    // blue, and blue must remain.
    std::thread player([&] {
        const QColor colours[] = {Qt::red, Qt::green, Qt::yellow, Qt::blue};
        for (int i = 0; i < 100; ++i)
            CRenderBridge::Present(w.WindowHandle(), Filled(size, colours[i * 4 / 100]));
    });
    player.join();
    QCOMPARE(w.LatestFrame().pixelColor(0, 0), QColor(Qt::blue));
    QTRY_COMPARE(w.paints, 1);
    // Leaves time for a surplus paint to show before the count is checked again.
    QTest::qWait(30);
    QCOMPARE(w.paints, 1);
    QCOMPARE(w.painted, QColor(Qt::blue));

    // The next picture after a repaint schedules a new one.
    CRenderBridge::Present(w.WindowHandle(), Filled(size, Qt::white));
    QTRY_COMPARE(w.paints, 2);
    QCOMPARE(PixelAt(w, 0.5, 0.5), QColor(Qt::white));
}

void TestCRenderBridge::panesRepaintTogether()
{
    SPaneGrid grid(16);
    QVERIFY(QTest::qWaitForWindowExposed(&grid.window));
    QTest::qWait(20);
    for (CountingWidget* pane : grid.panes)
        pane->paints = 0;

    // Pictures for every pane while the GUI thread is busy: one pass paints each once,
    // with its newest picture.
    std::thread player([&] {
        for (int i = 0; i < 50; ++i)
            for (CountingWidget* pane : grid.panes)
                CRenderBridge::Present(pane->WindowHandle(), Filled(pane->TargetSize(), i < 49 ? Qt::red : Qt::green));
    });
    player.join();
    // One paint of the last pane does not prove that no second pass follows, hence the wait after
    // it.
    QTRY_COMPARE(grid.panes.back()->paints, 1);
    QTest::qWait(30);
    for (CountingWidget* pane : grid.panes) {
        QCOMPARE(pane->paints, 1);
        QCOMPARE(pane->painted, QColor(Qt::green));
    }
}

void TestCRenderBridge::noPictureLeftUnpainted()
{
    // Players of several panes push while the GUI thread repaints: each pane's last
    // picture is painted, however the requests and passes interleave.
    SPaneGrid grid(16);
    QVERIFY(QTest::qWaitForWindowExposed(&grid.window));
    std::vector<std::thread> players;
    for (int t = 0; t < 4; ++t) {
        players.emplace_back([&, t] {
            std::vector<CRenderTarget> targets(4);
            // Player t has panes 4t to 4t + 3, so no two players share one: t = 2 and p = 1 give
            // pane 9.
            for (int p = 0; p < 4; ++p)
                targets[size_t(p)].Bind(grid.panes[size_t(t * 4 + p)]->WindowHandle());
            const QImage red = Filled(grid.panes[0]->TargetSize(), Qt::red);
            const QImage blue = Filled(grid.panes[0]->TargetSize(), Qt::blue);
            // Consecutive pictures of a pane differ: the first target gets red at i = 0 and blue
            // at i = 4.
            for (int i = 0; i < 400; ++i)
                targets[size_t(i % 4)].Present(i % 8 < 4 ? red : blue);
            // The last picture has a colour not used before, so a pane that stays red or blue has
            // missed a repaint.
            const QImage white = Filled(grid.panes[0]->TargetSize(), Qt::white);
            for (CRenderTarget& target : targets)
                target.Present(white);
        });
    }
    // QTRY_COMPARE runs the event loop, so repaints go on while the players may still be pushing.
    for (CountingWidget* pane : grid.panes)
        QTRY_COMPARE(pane->painted, QColor(Qt::white));
    for (std::thread& player : players)
        player.join();
}

void TestCRenderBridge::paneDestroyedWhilePlayersPush_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("deleted while shown") << 0;
    QTest::newRow("hidden, then deleted") << 1;
    QTest::newRow("with its window") << 2;
}

void TestCRenderBridge::paneDestroyedWhilePlayersPush()
{
    // The main window goes while the players still decode: a pane of a derived class
    // leaves the bridge before any of it is freed, and its players find no sink after.
    QFETCH(int, how);
    auto grid = std::make_unique<SPaneGrid>(8);
    QVERIFY(QTest::qWaitForWindowExposed(&grid->window));
    std::vector<void*> handles;
    for (CountingWidget* pane : grid->panes)
        handles.push_back(pane->WindowHandle());
    const QImage picture = Filled(grid->panes[0]->TargetSize(), Qt::red);
    std::atomic<bool> stop{false};
    std::atomic<int> lateCalls{0};
    std::vector<std::thread> players;
    for (void* handle : handles) {
        players.emplace_back([&, handle] {
            CRenderTarget target;
            target.Bind(handle);
            QSize size;
            while (!stop) {
                if (target.TargetSize(&size))
                    target.Present(picture);
            }
            // stop is set only after every pane is gone, so if either call succeeds a sink was
            // still found.
            if (target.Present(picture) || target.TargetSize(&size))
                ++lateCalls;
        });
    }
    // Each pane must be receiving pictures before the destruction begins, or there would be
    // nothing to race against.
    for (CountingWidget* pane : grid->panes)
        QTRY_VERIFY(pane->FramesPresented() > 0);
    if (how == 2) {
        grid.reset();
    } else {
        for (CountingWidget* pane : grid->panes) {
            if (how == 1)
                pane->hide();
            delete pane;
            // Runs pending repaints while some panes are gone and the others still get pictures.
            QCoreApplication::processEvents();
        }
        grid->panes.clear();
    }
    for (void* handle : handles)
        QVERIFY(!CRenderBridge::IsRegistered(handle));
    stop = true;
    for (std::thread& player : players)
        player.join();
    QCOMPARE(lateCalls.load(), 0);
    // Repaints that were still posted find no pane.
    QTest::qWait(40);
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here.
QTEST_MAIN(TestCRenderBridge)
#include "tst_crenderbridge.moc"
