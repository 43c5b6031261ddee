// Load run of live video end to end: N panes of the live-view page, filled by double
// clicks in its device tree through the program's facade and the shared client library,
// show live streams of a simulator that runs as a separate torvik-devsim process, so
// the figures are the client's alone. Sub-stream panes come from the page's automatic
// stream choice (on, 9 panes or more), main-stream ones with the choice off.
// Each case runs in fresh processes, the client and its floor taking turns (client,
// floor, client, floor, ...). The floor is what the same pictures cost at the least:
// the same frames decoded single-threaded, converted with the player's libyuv
// converter to the same pane sizes and painted once each, 1:1, into one screen image,
// all on one thread of one plain process. Beside it the paced floor: the same work with
// each stream's frames taken at 25 a second on a thread of its own, as a live player
// must. Each side counts the user+sys CPU time of its own process over the part it
// measures. The simulator must sit in the
// application folder (or TORVIK_TEST_BIN).
//
//   bench_livepanes              all cases: 16 and 64 panes sub stream, 4 and 16 main
//   bench_livepanes makers       16 sub-stream panes with each maker's player (own,
//                                ONVIF, Hikvision, Dahua), interleaved, twice; each
//                                as a ratio to the own player's run of its round; first
//                                the first picture of one double click at a time
//   bench_livepanes opening      64 sub-stream panes opened in a row, BENCH_RUNS=20 times:
//                                the worst pane's first picture of each run
//   BENCH_POOL=2                 also a pooled floor: the paced floor's pictures decoded by
//                                this many workers shared by the panes
//   BENCH_HANDOFF=1              also a handed-over floor: the paced floor's pictures painted
//                                by one other thread at most once a refresh, as a window's
//   BENCH_COLOUR=1               also a client run with the first pane's colour adjusted
//                                (brightness, contrast, saturation and hue all off their
//                                neutral 64) right after each client run, as a ratio to it
//   BENCH_SECONDS=20             seconds the client plays per round (default 20)
//   BENCH_ROUNDS=3               client and floor runs per case (default 3)
//   BENCH_CASES=16s,64s,4m,16m   the cases to run (panes, s sub or m main)
//   BENCH_CPUS=0-3               pins client and floor to these cores (not the simulator)
//   BENCH_PLATFORM=xcb           the window system the runs use (default offscreen), e.g.
//                                under xvfb-run, where each window's flush costs its own
//   BENCH_MAIN_SIZE=1280x720     picture sizes of the streams (these are the defaults)
//   BENCH_SUB_SIZE=352x288
//   bench_livepanes --loop-file 0|1 FILE   writes the main (0) or sub (1) stream's loop as
//                                the simulator sends it (H.264, Annex B), for a decoder
//                                run beside the client, e.g. ffmpeg -re -stream_loop -1
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QTimer>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "benchprocess.h"
#include "cdevicetreeview.h"
#include "cdevicetreewidget.h"
#include "cdisplaywidget.h"
#include "cfennicscaler.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "crealplaywidget.h"
#include "ctestpattern.h"
#include "cvideoframe.h"
#include "cvideownd.h"
#include "sharedpicture.h"
#include "livepanes.h"
#include "mouse.h"
#include "userdatafolder.h"

namespace {

constexpr int kDevices = 4;
constexpr int kChannels = 16;  // 4 x 16: room for 64 panes
constexpr int kFps = 25;
const QSize kScreen(1920, 1080);

int EnvInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qMax(1, qEnvironmentVariableIntValue(name)) : fallback;
}

QSize StreamSize(int stream)
{
    const QString text = qEnvironmentVariable(stream == 0 ? "BENCH_MAIN_SIZE" : "BENCH_SUB_SIZE",
                                              stream == 0 ? "1280x720" : "352x288");
    const QStringList parts = text.split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// User plus system CPU time of this process, in ms.
double CpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Context switches of this process, every thread's: voluntary (a wait) and involuntary
// (preempted). The machine's hardware counters may not be readable here (a virtual
// machine's often are not), these always are.
std::pair<long, long> Switches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_nvcsw, u.ru_nivcsw};
}

// The cores' mean clock now, in MHz, as the kernel reports it; 0 when it does not.
double CoresMhz()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    double sum = 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("cpu MHz")) {
            sum += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            ++n;
        }
    return n > 0 ? sum / n : 0;
}

// The conversion orders the player measured in this process, as "WxH>WxH:c" (convert
// first) or ":s" (scale first) joined by ',': the player says each on its category
// "fennic.scaler", which the client run turns on.
class COrderNotes
{
public:
    static void Listen()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("fennic.scaler.info=true"));
        s_previous = qInstallMessageHandler(&COrderNotes::Take);
    }
    static QString Text()
    {
        QMutexLocker lock(&s_lock);
        return s_notes.join(',');
    }

private:
    static void Take(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static const QRegularExpression order(QStringLiteral("^scale order (\\d+x\\d+) -> (\\d+x\\d+): (c|s)"));
        const QRegularExpressionMatch m = order.match(message);
        if (!m.hasMatch()) {
            if (s_previous)
                s_previous(type, context, message);
            return;
        }
        QMutexLocker lock(&s_lock);
        s_notes << QStringLiteral("%1>%2:%3").arg(m.captured(1), m.captured(2), m.captured(3));
    }
    static inline QMutex s_lock;
    static inline QStringList s_notes;
    static inline QtMessageHandler s_previous = nullptr;
};

QSize SizeFromText(const QString& text)
{
    const QStringList parts = text.split('x');
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
}

// CPU time of the calling thread, in ms: the GUI thread's share of the client.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

QString LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2) : QString();
}

// BENCH_CPUS as taskset takes it: "0-3" or "0,2,4".
void PinToCores()
{
    const QString list = qEnvironmentVariable("BENCH_CPUS");
    if (list.isEmpty())
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& part : list.split(',', Qt::SkipEmptyParts)) {
        const int first = part.section('-', 0, 0).toInt();
        const int last = part.contains('-') ? part.section('-', 1, 1).toInt() : first;
        for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu)
            CPU_SET(cpu, &set);
    }
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        perror("sched_setaffinity");
}

// Runs the event loop until done() holds or ms pass, polling every 10 ms; for the
// waits before a measurement.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    return done();
}

QString RectsText(const std::vector<QRect>& rects)
{
    QStringList parts;
    for (const QRect& r : rects)
        parts << QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    return parts.join(';');
}

std::vector<QRect> RectsFromText(const QString& text)
{
    std::vector<QRect> rects;
    for (const QString& part : text.split(';', Qt::SkipEmptyParts)) {
        const QStringList v = part.split(',');
        if (v.size() == 4)
            rects.emplace_back(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
    }
    return rects;
}

// ---- the panes ---------------------------------------------------------------------

// Notes when each pane's first picture came, by a look at its count of pictures every
// millisecond until all have one; the look stops before any measurement of CPU.
class CFirstPictures
{
public:
    explicit CFirstPictures(std::function<uint64_t(int)> presented) : m_presented(std::move(presented))
    {
        m_poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { Look(); });
    }
    void Started(int pane)
    {
        if (size_t(pane) >= m_panes.size())
            m_panes.resize(size_t(pane) + 1);
        m_panes[size_t(pane)] = {true, m_presented(pane), -1.0, {}};
        m_panes[size_t(pane)].clock.start();
        if (!m_poll.isActive())
            m_poll.start(1);
    }
    double Ms(int pane) const { return size_t(pane) < m_panes.size() ? m_panes[size_t(pane)].firstMs : -1.0; }

private:
    struct SPane
    {
        bool waiting = false;
        uint64_t before = 0;
        double firstMs = -1.0;
        QElapsedTimer clock;
    };
    void Look()
    {
        bool waiting = false;
        for (size_t i = 0; i < m_panes.size(); ++i) {
            SPane& pane = m_panes[i];
            if (!pane.waiting)
                continue;
            if (m_presented(int(i)) > pane.before) {
                pane.firstMs = pane.clock.nsecsElapsed() / 1e6;
                pane.waiting = false;
            } else {
                waiting = true;
            }
        }
        if (!waiting)
            m_poll.stop();
    }

    std::function<uint64_t(int)> m_presented;
    std::vector<SPane> m_panes;
    QTimer m_poll;
};

// The live-view page on a 1920x1080 screen, filled as an operator fills it: a double
// click on a channel in the page's own device tree plays it in the active pane, and
// the next pane becomes active.
class CPagePanes
{
public:
    ~CPagePanes() { StopAll(); }

    // Made, laid out and shown; false when the panes do not come up.
    bool Show(int count)
    {
        m_page = std::make_unique<CRealPlayWidget>(nullptr, 0);
        m_page->resize(kScreen);
        m_page->show();
        if (!QTest::qWaitForWindowExposed(m_page.get()))
            return false;
        m_page->setWindowMode(count);
        m_page->deviceTree()->tree()->view()->expandAll();
        m_count = count;
        return WaitUntil(
            [&] {
                for (int i = 0; i < count; ++i)
                    if (!Frame(i) || !Frame(i)->isVisible() || Frame(i)->TargetSize().isEmpty())
                        return false;
                return true;
            },
            5000);
    }
    int Count() const { return m_count; }
    // Where the pane lies on the screen, in device pixels.
    QRect Geometry(int pane) const
    {
        const CVideoFrame* f = Frame(pane);
        return QRect(f->mapTo(m_page.get(), QPoint(0, 0)), f->TargetSize());
    }
    // The double click on the channel's row; false when the page did not take it into
    // the pane it had active.
    bool Open(int device, int channel)
    {
        const int pane = m_page->activeWindow();
        QStandardItem* item = CModelManager::instance()->findChannelItem(0, device, channel, 2);
        QTreeView* view = m_page->deviceTree()->tree()->view();
        if (!item || pane >= m_count)
            return false;
        view->scrollTo(item->index());
        const QPoint at = view->visualRect(item->index()).center();
        m_first.Started(pane);
        Gesture click(view->viewport());
        click.press(at);
        click.release(at);
        click.doubleClick(at);
        click.release(at);
        return m_page->activeWindow() != pane || m_count == 1;
    }
    // Every pane of the page closed, as Close All Video does.
    void StopAll()
    {
        CGlobalLogic* logic = CGlobalLogic::instance();
        if (!m_page || !logic)
            return;
        for (int w = 0; w < m_count; ++w)
            logic->stopPreviewByWnd(w);
        WaitUntil([] { return CGlobalData::instance()->playingList().isEmpty(); }, 10000);
        m_page->displayArea()->grid()->SetActiveWnd(m_page->displayArea()->grid()->wndHandle(0), true);
    }
    void Close()
    {
        StopAll();
        m_page.reset();
    }
    int Pictures(int pane) const { return int(Frame(pane)->FramesPresented()); }
    // From the double click to the first picture; negative before it.
    double FirstPictureMs(int pane) const { return m_first.Ms(pane); }

private:
    CVideoFrame* Frame(int pane) const
    {
        CVideoWidget* w = livepanes::Pane(m_page->displayArea()->grid(), pane);
        return w ? w->surface()->frame() : nullptr;
    }

    std::unique_ptr<CRealPlayWidget> m_page;
    int m_count = 0;
    CFirstPictures m_first{[this](int pane) { return Frame(pane)->FramesPresented(); }};
};

// ---- the client, in its own process ----------------------------------------------

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The program's facade over the shared client library, the administrator logged in
// and the simulator's devices ("address:port" or "address:port:vendor") added and
// online with their channels in the tree; false with a reason on stderr.
bool SetUpClient(const QTemporaryDir& home, const QStringList& devices, QList<int>& ids)
{
    if (!corekit::UseHome(home))
        return false;
    CModelManager::instance();
    CGlobalLogic* logic = CGlobalLogic::instance();
    if (!corekit::LogIn(logic)) {
        fprintf(stderr, "local login failed\n");
        return false;
    }
    logic->getAllDevices();
    for (int i = 0; i < devices.size(); ++i) {
        const QStringList target = devices[i].split(':');
        const int id = logic->addDevice(0, 0, target.value(0), target.value(1).toInt(), QString(), QStringLiteral("admin"),
                                        QString::fromLatin1(corekit::DevicePassword()),
                                        QStringLiteral("live%1").arg(i), target.value(2).toInt());
        if (id <= 0) {
            fprintf(stderr, "adding device %d failed: %d\n", i, id);
            return false;
        }
        ids.append(id);
    }
    const bool online = WaitUntil(
        [&] {
            for (int id : ids) {
                const QStandardItem* item = CModelManager::instance()->findDeviceItem(0, id);
                if (!item || item->data(CModelManager::RoleOnline).toInt() != 1 || item->rowCount() != kChannels)
                    return false;
            }
            return true;
        },
        30000);
    if (online)
        return true;
    fprintf(stderr, "devices did not come online with their channels\n");
    for (int id : ids)
        if (const QStandardItem* item = CModelManager::instance()->findDeviceItem(0, id))
            fprintf(stderr, "device %d: online %d, %d channels in the tree\n", id,
                    item->data(CModelManager::RoleOnline).toInt(), item->rowCount());
    return false;
}

void TearDownClient()
{
    CGlobalLogic::destroy();
    CModelManager::release();
}

// Sub stream as an operator gets it from a double click: the automatic stream choice
// on and at least 9 panes; main with the choice off, which keeps the double click's main.
void ChooseStreams(int stream)
{
    CIniSettings ini(torvik::UserDataFolder(QStringLiteral("admin"), 0) + QStringLiteral("/config.ini"));
    ini.SetValue(QStringLiteral("Monitor/AutoStream"), stream == 1);
    ini.Sync();
}

// The stream the library plays in a window, or -1.
int StreamOf(int window)
{
    for (const PlayWndRecord& r : CGlobalData::instance()->playingList())
        if (r.WndNo == window)
            return r.Stream;
    return -1;
}

// Each try a double click alone, on a channel not played before, once the pane before
// shows its picture; the panes are closed and filled again from the first. Sub-stream
// tries on a page of 9 panes, main on one of 4.
int RunFirstPictures(int stream, const QStringList& devices)
{
    QTemporaryDir home;
    QList<int> ids;
    if (!SetUpClient(home, devices, ids))
        return 2;
    ChooseStreams(stream);
    CPagePanes panes;
    const int count = stream == 0 ? 4 : 9;
    const int tries = 12;
    if (!panes.Show(count))
        return 2;
    QStringList times;
    for (int t = 0; t < tries; ++t) {
        if (t > 0 && t % count == 0)
            panes.StopAll();
        const int pane = t % count;
        if (!panes.Open(ids[t % ids.size()], t / ids.size()))
            return 1;
        if (!WaitUntil([&] { return panes.FirstPictureMs(pane) >= 0; }, 10000) || StreamOf(pane) != stream)
            return 1;
        times << QString::number(panes.FirstPictureMs(pane), 'f', 0);
    }
    printf("FIRST stream=%d panes=%d ms=%s\n", stream, count, qPrintable(times.join(';')));
    fflush(stdout);
    panes.Close();
    TearDownClient();
    return 0;
}

// Brightness, contrast, saturation and hue of the adjusted pane: all four off neutral,
// so that every step of the adjustment runs.
const int32_t kAdjustedColour[4] = {90, 80, 96, 72};

int RunClient(int count, int stream, const QStringList& devices, bool adjusted)
{
    COrderNotes::Listen();
    QTemporaryDir home;
    QList<int> ids;
    if (!SetUpClient(home, devices, ids))
        return 2;
    ChooseStreams(stream);

    CPagePanes panes;
    if (!panes.Show(qMax(1, count))) {
        fprintf(stderr, "panes did not come up\n");
        return 2;
    }
    std::vector<QRect> geometry;
    for (int i = 0; i < count; ++i)
        geometry.push_back(panes.Geometry(i));

    const qint64 rssBefore = bench::StatusKb("VmRSS:");
    for (int i = 0; i < count; ++i) {
        // Down the tree: every device's first channel, then every device's second, ...
        // so that each carries a share.
        if (!panes.Open(ids[i % ids.size()], i / ids.size())) {
            fprintf(stderr, "the double click for pane %d did not play\n", i);
            return 2;
        }
    }
    const bool allShowing = WaitUntil(
        [&] {
            for (int i = 0; i < count; ++i)
                if (panes.Pictures(i) == 0 || panes.FirstPictureMs(i) < 0)
                    return false;
            return true;
        },
        30000);
    int wrongStream = 0;
    for (int i = 0; i < count; ++i)
        wrongStream += StreamOf(i) == stream ? 0 : 1;
    // The first pane's colour, as its colour panel sets it; measured once the player has it.
    if (adjusted && count > 0) {
        CGlobalLogic* logic = CGlobalLogic::instance();
        logic->setColorInfo(0, kAdjustedColour);
        const bool taken = WaitUntil(
            [&] {
                int32_t now[4] = {};
                logic->getColorInfo(0, now);
                return std::equal(now, now + 4, kAdjustedColour);
            },
            10000);
        if (!taken) {
            fprintf(stderr, "the first pane's player did not take the colour\n");
            return 2;
        }
    }

    // Measured from the moment every pane shows pictures.
    const double cpuStarted = CpuMs();
    const double guiStarted = ThreadCpuMs();
    const auto switchesStarted = Switches();
    const double mhzStarted = CoresMhz();
    QElapsedTimer run;
    run.start();
    std::vector<int> atStart;
    for (int i = 0; i < count; ++i)
        atStart.push_back(panes.Pictures(i));
    // One timer, no polling: the waiting costs the measured process nothing.
    QEventLoop wait;
    QTimer::singleShot(EnvInt("BENCH_SECONDS", 20) * 1000, Qt::PreciseTimer, &wait, &QEventLoop::quit);
    wait.exec();
    const double runMs = double(run.elapsed());
    const double cpuRun = CpuMs() - cpuStarted;
    const double guiRun = ThreadCpuMs() - guiStarted;
    const auto switchesRun = Switches();
    const double mhz = (mhzStarted + CoresMhz()) / 2;
    QStringList pictures;
    qint64 shown = 0;
    int showing = 0;
    std::vector<double> firsts;
    for (int i = 0; i < count; ++i) {
        const int n = panes.Pictures(i) - atStart[size_t(i)];
        pictures << QString::number(n);
        shown += n;
        showing += panes.Pictures(i) > 0 ? 1 : 0;
        if (panes.FirstPictureMs(i) >= 0)
            firsts.push_back(panes.FirstPictureMs(i));
    }
    const qint64 rss = bench::StatusKb("VmRSS:");
    const qint64 peak = bench::StatusKb("VmHWM:");

    panes.Close();
    if (wrongStream > 0)
        fprintf(stderr, "%d panes play another stream than %d\n", wrongStream, stream);
    printf("RESULT panes=%d stream=%d showing=%d all=%d run_ms=%.0f cpu_ms=%.0f gui_ms=%.0f fps=%.2f first_median_ms=%.1f "
           "first_max_ms=%.1f rss_kb=%lld rss_before_kb=%lld peak_kb=%lld geometry=%s pictures=%s shown=%lld vcsw=%ld "
           "ivcsw=%ld mhz=%.0f orders=%s\n",
           count, stream, showing, allShowing ? 1 : 0, runMs, cpuRun, guiRun, count > 0 ? double(shown) * 1000.0 / runMs / count : 0.0,
           Median(firsts), firsts.empty() ? -1.0 : *std::max_element(firsts.begin(), firsts.end()), rss,
           rssBefore, peak, qPrintable(RectsText(geometry)), qPrintable(pictures.join(';')), shown,
           switchesRun.first - switchesStarted.first, switchesRun.second - switchesStarted.second, mhz,
           qPrintable(COrderNotes::Text().isEmpty() ? QStringLiteral("-") : COrderNotes::Text()));
    fflush(stdout);
    TearDownClient();
    return showing == count && wrongStream == 0 ? 0 : 1;
}

// ---- the floor, in its own process -----------------------------------------------

// Hot: every pane's pictures as fast as one thread decodes them. Paced: one thread per
// pane that takes its frames at kFps, as a live player must, each painting into its own
// pane image. Pooled (pool > 0): the same pacing, but a pacer hands the panes whose
// pictures are due to a few shared workers; a pane is with one worker at a time, which
// decodes all its due pictures in order, so pictures of several streams go in one
// wake-up. Handed over (handoff): the paced floor's threads, but each picture goes to
// one painting thread, as a window's pictures must, which paints the pictures that came
// into one screen image at most once a display refresh.
int RunFloor(int stream, const std::vector<QRect>& geometry, const QList<int>& pictures, bool paced,
             const QString& orders, int pool = 0, bool handoff = false)
{
    const QSize size = StreamSize(stream);
    // The client's conversion orders: both sides do the same work.
    for (const QString& note : orders.split(',', Qt::SkipEmptyParts)) {
        const QString sizes = note.section(':', 0, 0);
        CFennicScaler::SetKnownOrder(SizeFromText(sizes.section('>', 0, 0)), SizeFromText(sizes.section('>', 1, 1)),
                                     note.endsWith(QStringLiteral(":c")) ? CFennicScaler::Order::ConvertFirst
                                                                         : CFennicScaler::Order::ScaleFirst);
    }
    const auto loop = CTestPattern::Get(size.width(), size.height(), kFps);
    if (loop->empty() || geometry.size() != size_t(pictures.size()))
        return 2;
    // The loop's frames as the decoder takes them, padded, made once.
    std::vector<AVBufferRef*> frames;
    for (const CTestPattern::SFrame& f : *loop) {
        AVBufferRef* buffer = av_buffer_allocz(size_t(f.data.size()) + AV_INPUT_BUFFER_PADDING_SIZE);
        memcpy(buffer->data, f.data.constData(), size_t(f.data.size()));
        frames.push_back(buffer);
    }
    struct SPane {
        AVCodecContext* decoder = nullptr;
        CFennicScaler scaler;
        QRect at;
        int pictures = 0;
    };
    std::vector<SPane> panes(geometry.size());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    for (size_t i = 0; i < panes.size(); ++i) {
        panes[i].decoder = avcodec_alloc_context3(codec);
        panes[i].decoder->thread_count = 1;
        panes[i].decoder->thread_type = 0;
        if (avcodec_open2(panes[i].decoder, codec, nullptr) < 0)
            return 2;
        panes[i].at = geometry[i];
        panes[i].pictures = pictures[qsizetype(i)];
    }
    QImage screen(kScreen, QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    // Frame n of the loop into a pane's decoder; each picture it gives, converted.
    auto Feed = [&](SPane& pane, int n, AVPacket* into, AVFrame* out, auto&& show) {
        const size_t index = size_t(n) % frames.size();
        into->buf = av_buffer_ref(frames[index]);
        into->data = frames[index]->data;
        into->size = int(loop->at(index).data.size());
        into->flags = loop->at(index).key ? AV_PKT_FLAG_KEY : 0;
        avcodec_send_packet(pane.decoder, into);
        av_packet_unref(into);
        while (avcodec_receive_frame(pane.decoder, out) == 0) {
            if (const QImage* image = pane.scaler.Scale(out, QRect(), pane.at.size()))
                show(*image);
            av_frame_unref(out);
        }
    };
    // A pane's frames taken at kFps from start on the calling thread, as a live player
    // must; each picture it gives to show.
    auto PacePane = [&](SPane& pane, std::chrono::steady_clock::time_point start, auto&& show) {
        AVPacket* own = av_packet_alloc();
        AVFrame* picture = av_frame_alloc();
        for (int n = 0; n < pane.pictures; ++n) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(n) * 1000000 / kFps));
            Feed(pane, n, own, picture, show);
        }
        av_frame_free(&picture);
        av_packet_free(&own);
    };
    const double cpuStart = CpuMs();
    const auto switchesStart = Switches();
    const double mhzStart = CoresMhz();
    qint64 painted = 0;
    if (paced && pool > 0) {
        struct SSlot {
            int due = 0;       // pictures due so far
            int done = 0;      // pictures decoded
            bool held = false; // queued or with a worker
            QImage target;
        };
        std::vector<SSlot> paneSlots(panes.size());
        for (size_t i = 0; i < panes.size(); ++i)
            paneSlots[i].target = QImage(panes[i].at.size(), QImage::Format_RGB32);
        std::mutex lock;
        std::condition_variable ready;
        std::deque<size_t> queue;
        bool over = false;
        std::atomic<qint64> count{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < pool; ++w) {
            workers.emplace_back([&] {
                AVPacket* own = av_packet_alloc();
                AVFrame* picture = av_frame_alloc();
                std::unique_lock guard(lock);
                for (;;) {
                    ready.wait(guard, [&] { return over || !queue.empty(); });
                    if (queue.empty())
                        break;
                    const size_t i = queue.front();
                    queue.pop_front();
                    SSlot& slot = paneSlots[i];
                    while (slot.done < slot.due) {
                        const int n = slot.done++;
                        guard.unlock();
                        QPainter paint(&slot.target);
                        Feed(panes[i], n, own, picture, [&](const QImage& image) {
                            paint.drawImage(0, 0, image);
                            ++count;
                        });
                        paint.end();
                        guard.lock();
                    }
                    slot.held = false;
                }
                av_frame_free(&picture);
                av_packet_free(&own);
            });
        }
        // Each pane's picture n is due at start + n / kFps, as in the paced floor.
        const auto start = std::chrono::steady_clock::now();
        const int most = *std::max_element(pictures.begin(), pictures.end());
        for (int n = 0; n < most; ++n) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(qint64(n) * 1000000 / kFps));
            std::lock_guard guard(lock);
            for (size_t i = 0; i < panes.size(); ++i) {
                if (n >= panes[i].pictures)
                    continue;
                paneSlots[i].due = n + 1;
                if (!paneSlots[i].held) {
                    paneSlots[i].held = true;
                    queue.push_back(i);
                }
            }
            ready.notify_all();
        }
        // The last pictures still with the workers.
        for (;;) {
            std::unique_lock guard(lock);
            bool busy = !queue.empty();
            for (const SSlot& slot : paneSlots)
                busy = busy || slot.held;
            if (!busy)
                break;
            guard.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        {
            std::lock_guard guard(lock);
            over = true;
        }
        ready.notify_all();
        for (std::thread& t : workers)
            t.join();
        painted = count.load();
    } else if (paced && handoff) {
        // The newest picture of each pane, a copy that shares the scaler's memory, as a
        // pane's sink keeps it; the scaler writes a picture again only once it is dropped.
        struct SLatest {
            QImage picture;
            bool fresh = false;
        };
        std::vector<SLatest> latest(panes.size());
        std::mutex lock;
        std::condition_variable came;
        bool requested = false;
        int running = int(panes.size());
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < panes.size(); ++i) {
            threads.emplace_back([&, i] {
                PacePane(panes[i], start, [&](const QImage& image) {
                    QImage dropped;
                    bool wake = false;
                    {
                        std::lock_guard guard(lock);
                        dropped.swap(latest[i].picture);
                        latest[i].picture = image;
                        latest[i].fresh = true;
                        wake = !requested;
                        requested = true;
                    }
                    if (wake)
                        came.notify_one();
                    sharedpicture::Dropping(dropped);
                });
                {
                    std::lock_guard guard(lock);
                    --running;
                }
                came.notify_one();
            });
        }
        // The painting thread: a pass paints every pane with a new picture, then waits
        // out the rest of the refresh, as the client's panes are repainted.
        constexpr auto kRefresh = std::chrono::milliseconds(16);
        auto lastPass = std::chrono::steady_clock::time_point{};
        for (;;) {
            {
                std::unique_lock guard(lock);
                came.wait(guard, [&] { return requested || running == 0; });
                if (!requested && running == 0)
                    break;
            }
            std::this_thread::sleep_until(lastPass + kRefresh);
            lastPass = std::chrono::steady_clock::now();
            std::vector<std::pair<size_t, QImage>> due;
            {
                std::lock_guard guard(lock);
                requested = false;
                for (size_t i = 0; i < latest.size(); ++i)
                    if (latest[i].fresh) {
                        latest[i].fresh = false;
                        due.emplace_back(i, latest[i].picture);
                    }
            }
            for (const auto& [i, image] : due) {
                painter.drawImage(panes[i].at.topLeft(), image);
                ++painted;
            }
        }
        for (std::thread& t : threads)
            t.join();
    } else if (paced) {
        std::atomic<qint64> count{0};
        std::vector<std::thread> threads;
        const auto start = std::chrono::steady_clock::now();
        for (SPane& pane : panes) {
            threads.emplace_back([&, p = &pane] {
                QImage target(p->at.size(), QImage::Format_RGB32);
                QPainter paint(&target);
                PacePane(*p, start, [&](const QImage& image) {
                    paint.drawImage(0, 0, image);
                    ++count;
                });
                paint.end();
            });
        }
        for (std::thread& t : threads)
            t.join();
        painted = count.load();
    }
    const int most = paced ? 0 : *std::max_element(pictures.begin(), pictures.end());
    for (int n = 0; n < most; ++n) {
        for (SPane& pane : panes) {
            if (n >= pane.pictures)
                continue;
            Feed(pane, n, packet, frame, [&](const QImage& image) {
                painter.drawImage(pane.at.topLeft(), image);
                ++painted;
            });
        }
    }
    const double cpu = CpuMs() - cpuStart;
    const auto switches = Switches();
    const double mhz = (mhzStart + CoresMhz()) / 2;
    painter.end();
    // The orders its scalers used, as the client says them.
    QStringList used;
    QSet<QString> seen;
    for (const SPane& pane : panes) {
        const CFennicScaler::Order order = CFennicScaler::KnownOrder(size, pane.at.size());
        const QString note = QStringLiteral("%1x%2>%3x%4:%5")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(pane.at.width())
                                 .arg(pane.at.height())
                                 .arg(order == CFennicScaler::Order::ConvertFirst ? 'c'
                                      : order == CFennicScaler::Order::ScaleFirst ? 's'
                                                                                  : '-');
        if (!seen.contains(note) && pane.at.size() != size) {
            seen.insert(note);
            used << note;
        }
    }

    printf("FLOOR cpu_ms=%.0f painted=%lld vcsw=%ld ivcsw=%ld mhz=%.0f orders=%s\n", cpu, painted,
           switches.first - switchesStart.first, switches.second - switchesStart.second, mhz,
           qPrintable(used.isEmpty() ? QStringLiteral("-") : used.join(',')));
    fflush(stdout);
    av_frame_free(&frame);
    av_packet_free(&packet);
    for (SPane& pane : panes)
        avcodec_free_context(&pane.decoder);
    for (AVBufferRef* buffer : frames)
        av_buffer_unref(&buffer);
    return 0;
}

// ---- the driver ------------------------------------------------------------------

struct SSimulator
{
    QProcess process;
    QStringList devices;  // address:port:vendor
};

// kDevices devices of each vendor; a device's vendor is the third part of its address
// less 6.
bool StartSimulator(SSimulator& sim, const QTemporaryDir& dir, const QList<int>& vendors = {0})
{
    QFile fleet(dir.filePath("fleet.ini"));
    if (!fleet.open(QIODevice::WriteOnly))
        return false;
    const QSize main = StreamSize(0);
    const QSize sub = StreamSize(1);
    fleet.write("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n");
    for (int vendor : vendors) {
        for (int i = 0; i < kDevices; ++i)
            fleet.write(QStringLiteral("\n[v%10d%1]\nname=v%10d%1\nvendor=%10\naddress=127.0.%11.%2\nport=0\n"
                                       "user=admin\npassword=%3\nanalog=%4\nserial=LIVE%10%1\nfps=%5\nmainSize=%6x%7\n"
                                       "subSize=%8x%9\n")
                            .arg(i)
                            .arg(i + 1)
                            .arg(QString::fromLatin1(corekit::DevicePassword()))
                            .arg(kChannels)
                            .arg(kFps)
                            .arg(main.width())
                            .arg(main.height())
                            .arg(sub.width())
                            .arg(sub.height())
                            .arg(vendor)
                            .arg(6 + vendor)
                            .toLatin1());
    }
    fleet.close();

    const QByteArray out = bench::StartDevsim(sim.process, fleet.fileName());
    if (out.isEmpty()) {
        fprintf(stderr, "simulator did not start: %s\n", sim.process.readAllStandardError().constData());
        return false;
    }
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device") {
            const QString target = QString::fromLatin1(parts[2]);
            const int vendor = target.section('.', 2, 2).toInt() - 6;
            sim.devices.append(target + ':' + QString::number(vendor));
        }
    }
    return sim.devices.size() == kDevices * vendors.size();
}

// Runs this program again with args; the key=value pairs of its line that starts
// with tag. Its trace goes to a log shown only when it fails.
QMap<QString, QString> RunChild(const QStringList& args, const QString& tag, int seconds)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), qEnvironmentVariable("BENCH_PLATFORM", QStringLiteral("offscreen")));
    env.insert(QStringLiteral("BENCH_SECONDS"), QString::number(seconds));
    child.setProcessEnvironment(env);
    const QString logPath =
        QDir::temp().filePath(QStringLiteral("bench_livepanes-%1.log").arg(QCoreApplication::applicationPid()));
    child.setStandardErrorFile(logPath);
    child.start(QCoreApplication::applicationFilePath(), args);
    QMap<QString, QString> result;
    const bool finished = child.waitForFinished((seconds + 600) * 1000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith(tag + ' '))
            continue;
        for (const QString& pair : line.mid(tag.size() + 1).split(' ', Qt::SkipEmptyParts))
            result.insert(pair.section('=', 0, 0), pair.section('=', 1));
    }
    QFile log(logPath);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            fprintf(stderr, "%s: %s; last lines of its output:\n", qPrintable(args.join(' ').left(60)),
                    !finished ? "timed out" : child.exitStatus() != QProcess::NormalExit ? "crashed" : "failed");
            for (const QByteArray& line : lines.mid(qMax<qsizetype>(0, lines.size() - 15)))
                fprintf(stderr, "  %s\n", line.constData());
            log.close();
        }
    }
    log.remove();
    return result;
}

QMap<QString, QString> RunClientChild(int panes, int stream, const QStringList& devices, int seconds,
                                      bool adjusted = false)
{
    QStringList args{QStringLiteral("--case"), QString::number(panes), QString::number(stream), devices.join(',')};
    if (adjusted)
        args << QStringLiteral("adjusted");
    return RunChild(args, QStringLiteral("RESULT"), seconds);
}

// Every pane's size, and how many panes have each.
QString SizesText(const std::vector<QRect>& geometry)
{
    QStringList all;
    for (const QRect& r : geometry)
        all << QStringLiteral("%1x%2").arg(r.width()).arg(r.height());
    return all.join(' ');
}

// The first picture of each double click alone, in a child process; false when none came.
bool PrintFirstPictures(int stream, const QStringList& devices, const QString& player)
{
    const QMap<QString, QString> f =
        RunChild({QStringLiteral("--first"), QString::number(stream), devices.join(',')}, QStringLiteral("FIRST"), 30);
    std::vector<double> ms;
    for (const QString& v : f.value("ms").split(';', Qt::SkipEmptyParts))
        ms.push_back(v.toDouble());
    printf("first picture%s, one double click at a time, %s stream, %s panes: %s ms; median %.0f, worst %.0f; "
           "load %s\n",
           player.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(player)), stream == 0 ? "main" : "sub",
           qPrintable(f.value("panes")), f.isEmpty() ? "none" : qPrintable(f.value("ms").replace(';', ' ')),
           Median(ms), ms.empty() ? -1.0 : *std::max_element(ms.begin(), ms.end()), qPrintable(LoadAverage()));
    fflush(stdout);
    return !f.isEmpty();
}

// 16 sub-stream panes with each maker's player, against the own player's run of the
// same round; rounds interleave the makers, so a load that comes and goes hits them alike.
int RunMakers()
{
    QTemporaryDir dir;
    SSimulator sim;
    const QList<int> vendors = {0, 1, 2, 3};
    if (!StartSimulator(sim, dir, vendors))
        return 2;
    const int seconds = EnvInt("BENCH_SECONDS", 20);
    auto of = [&](int vendor) {
        QStringList out;
        for (const QString& d : sim.devices)
            if (d.section(':', 2, 2).toInt() == vendor)
                out.append(d);
        return out;
    };
    for (int vendor : vendors)
        RunClientChild(9, 1, of(vendor), 1);
    const char* names[] = {"own", "ONVIF", "Hikvision", "Dahua"};
    int failed = 0;
    for (int vendor : vendors)
        failed += PrintFirstPictures(1, of(vendor), QString::fromLatin1(names[vendor])) ? 0 : 1;
    printf("16 live sub-stream panes, %d s each, %d fps; client CPU of the run\n", seconds, kFps);
    printf("%-6s %-10s %5s %9s %7s %9s %9s %18s  %s\n", "round", "player", "shown", "cpu ms", "core %", "fps/pane",
           "vs own", "first pic med/max", "load");
    for (int round = 0; round < 2; ++round) {
        double own = 0;
        for (int vendor : vendors) {
            const QMap<QString, QString> r = RunClientChild(16, 1, of(vendor), seconds);
            if (r.isEmpty()) {
                printf("%-6d %-10s no result\n", round + 1, names[vendor]);
                ++failed;
                continue;
            }
            failed += r.value("showing").toInt() == 16 ? 0 : 1;
            const double cpu = r.value("cpu_ms").toDouble();
            const double runMs = r.value("run_ms").toDouble();
            if (vendor == 0)
                own = cpu;
            printf("%-6d %-10s %2d/16 %9.0f %7.1f %9.2f %9.2f %8.0f / %4.0f ms  %s\n", round + 1, names[vendor],
                   r.value("showing").toInt(), cpu, 100.0 * cpu / runMs, r.value("fps").toDouble(),
                   own > 0 ? cpu / own : 0.0, r.value("first_median_ms").toDouble(), r.value("first_max_ms").toDouble(),
                   qPrintable(LoadAverage()));
            fflush(stdout);
        }
    }
    sim.process.kill();
    sim.process.waitForFinished(5000);
    return failed == 0 ? 0 : 1;
}

// 64 sub-stream panes opened in a row, BENCH_RUNS times (default 20), each in a fresh
// client: the worst pane's first picture of each run, against the one-at-a-time first
// picture of the same run's start.
int RunOpening()
{
    QTemporaryDir dir;
    SSimulator sim;
    if (!StartSimulator(sim, dir))
        return 2;
    const int runs = EnvInt("BENCH_RUNS", 20);
    RunClientChild(9, 1, sim.devices, 1);
    PrintFirstPictures(1, sim.devices, QString());
    printf("64 sub-stream panes opened in a row, %d runs: first picture median / worst pane, ms\n", runs);
    std::vector<double> worst;
    int over = 0;
    int failed = 0;
    for (int run = 0; run < runs; ++run) {
        const QString load = LoadAverage();
        const QMap<QString, QString> r = RunClientChild(64, 1, sim.devices, 1);
        if (r.isEmpty() || r.value("showing").toInt() != 64) {
            printf("run %2d: %s\n", run + 1, r.isEmpty() ? "no result" : qPrintable(r.value("showing") + " panes showed"));
            ++failed;
            continue;
        }
        worst.push_back(r.value("first_max_ms").toDouble());
        over += worst.back() >= 300 ? 1 : 0;
        printf("run %2d: %4.0f / %4.0f ms; load %s\n", run + 1, r.value("first_median_ms").toDouble(), worst.back(),
               qPrintable(load));
        fflush(stdout);
    }
    printf("worst pane: median %.0f ms, worst %.0f ms; %d of %zu runs at 300 ms or more\n", Median(worst),
           worst.empty() ? -1.0 : *std::max_element(worst.begin(), worst.end()), over, worst.size());
    sim.process.kill();
    sim.process.waitForFinished(5000);
    return failed == 0 ? 0 : 1;
}

int RunAll()
{
    QTemporaryDir dir;
    SSimulator sim;
    if (!StartSimulator(sim, dir))
        return 2;
    const int seconds = EnvInt("BENCH_SECONDS", 20);
    const int rounds = EnvInt("BENCH_ROUNDS", 3);
    // The simulator encodes each stream's loop on first use; not part of any case.
    RunClientChild(1, 0, sim.devices, 1);
    RunClientChild(9, 1, sim.devices, 1);

    struct SCase {
        int panes;
        int stream;
    };
    std::vector<SCase> cases;
    for (const QString& c :
         qEnvironmentVariable("BENCH_CASES", QStringLiteral("16s,64s,4m,16m")).split(',', Qt::SkipEmptyParts))
        cases.push_back({c.chopped(1).toInt(), c.endsWith('m') ? 0 : 1});

    printf("live panes: %d s per client run, %d rounds of client then floor, %d fps, streams %s main and %s sub%s\n",
           seconds, rounds, kFps, qPrintable(qEnvironmentVariable("BENCH_MAIN_SIZE", "1280x720")),
           qPrintable(qEnvironmentVariable("BENCH_SUB_SIZE", "352x288")),
           qEnvironmentVariableIsSet("BENCH_CPUS")
               ? qPrintable(QStringLiteral(", pinned to cores ") + qEnvironmentVariable("BENCH_CPUS"))
               : "");
    int failed = 0;
    // What the library costs with its devices logged in and nothing playing.
    const QMap<QString, QString> idle = RunClientChild(0, 1, sim.devices, seconds);
    if (!idle.isEmpty())
        printf("idle client, 4 devices logged in, no pane playing: %.0f ms in %.0f ms (%.1f %% of a core)\n",
               idle.value("cpu_ms").toDouble(), idle.value("run_ms").toDouble(),
               100.0 * idle.value("cpu_ms").toDouble() / qMax(1.0, idle.value("run_ms").toDouble()));
    for (int stream : {0, 1})
        PrintFirstPictures(stream, sim.devices, QString());
    QStringList table;
    for (const SCase& c : cases) {
        const QString name = QStringLiteral("%1 %2").arg(c.panes).arg(c.stream == 0 ? "main" : "sub");
        const QString loadBefore = LoadAverage();
        std::vector<double> ratios, clientCpu, floorCpu, perPane, firstMedian, firstMax, fps, peak;
        std::vector<double> pacedCpu, pacedRatios, pooledCpu, handedCpu, adjustedCpu, adjustedRatios;
        std::vector<QRect> geometry;
        for (int round = 0; round < rounds; ++round) {
            const QMap<QString, QString> r = RunClientChild(c.panes, c.stream, sim.devices, seconds);
            if (r.isEmpty() || r.value("showing").toInt() != c.panes) {
                printf("%s round %d: %s\n", qPrintable(name), round + 1,
                       r.isEmpty() ? "no result" : qPrintable(r.value("showing") + " panes showed pictures"));
                ++failed;
                continue;
            }
            // Beside the client run, the same panes with the first one's colour adjusted.
            if (qEnvironmentVariableIsSet("BENCH_COLOUR")) {
                const QMap<QString, QString> a = RunClientChild(c.panes, c.stream, sim.devices, seconds, true);
                if (a.isEmpty() || a.value("showing").toInt() != c.panes) {
                    printf("%s round %d, one pane adjusted: %s\n", qPrintable(name), round + 1,
                           a.isEmpty() ? "no result" : qPrintable(a.value("showing") + " panes showed pictures"));
                    ++failed;
                } else {
                    adjustedCpu.push_back(a.value("cpu_ms").toDouble());
                    adjustedRatios.push_back(adjustedCpu.back() / qMax(1.0, r.value("cpu_ms").toDouble()));
                    printf("%-8s round %d, first pane's colour adjusted: client %6.0f ms, %.3f of the unadjusted "
                           "run (%6.0f ms); %.2f fps/pane; %.0f us cpu a picture against %.0f; load %s\n",
                           qPrintable(name), round + 1, adjustedCpu.back(), adjustedRatios.back(),
                           r.value("cpu_ms").toDouble(), a.value("fps").toDouble(),
                           1000.0 * adjustedCpu.back() / qMax(1.0, a.value("shown").toDouble()),
                           1000.0 * r.value("cpu_ms").toDouble() / qMax(1.0, r.value("shown").toDouble()),
                           qPrintable(LoadAverage()));
                }
            }
            geometry = RectsFromText(r.value("geometry"));
            QList<int> pictures;
            for (const QString& n : r.value("pictures").split(';'))
                pictures << n.toInt();
            const QString orders = r.value("orders", QStringLiteral("-"));
            const QMap<QString, QString> f = RunChild({QStringLiteral("--floor"), QString::number(c.stream),
                                                       r.value("geometry"), r.value("pictures"), orders},
                                                      QStringLiteral("FLOOR"), seconds);
            if (f.isEmpty()) {
                printf("%s round %d: no floor\n", qPrintable(name), round + 1);
                ++failed;
                continue;
            }
            const QMap<QString, QString> pf = RunChild({QStringLiteral("--paced-floor"), QString::number(c.stream),
                                                        r.value("geometry"), r.value("pictures"), orders},
                                                       QStringLiteral("FLOOR"), seconds + 30);
            // A variant of the paced floor, run only when its variable is set.
            auto variant = [&](const char* variable, const QString& mode, std::vector<double>& cpu) {
                QMap<QString, QString> v;
                if (qEnvironmentVariableIsSet(variable)) {
                    v = RunChild({mode, QString::number(c.stream), r.value("geometry"), r.value("pictures"), orders},
                                 QStringLiteral("FLOOR"), seconds + 30);
                    cpu.push_back(v.value("cpu_ms").toDouble());
                }
                return v;
            };
            // The shared decoding pool, when BENCH_POOL names its workers; the pictures
            // handed to one painting thread, when BENCH_HANDOFF is set.
            const QMap<QString, QString> pooled = variant("BENCH_POOL", QStringLiteral("--pooled-floor"), pooledCpu);
            const QMap<QString, QString> handed = variant("BENCH_HANDOFF", QStringLiteral("--handoff-floor"), handedCpu);
            clientCpu.push_back(r.value("cpu_ms").toDouble());
            floorCpu.push_back(f.value("cpu_ms").toDouble());
            ratios.push_back(floorCpu.back() > 0 ? clientCpu.back() / floorCpu.back() : 0);
            pacedCpu.push_back(pf.value("cpu_ms").toDouble());
            pacedRatios.push_back(pacedCpu.back() > 0 ? clientCpu.back() / pacedCpu.back() : 0);
            perPane.push_back(
                double(r.value("rss_kb").toLongLong() - r.value("rss_before_kb").toLongLong()) / 1024.0 / c.panes);
            firstMedian.push_back(r.value("first_median_ms").toDouble());
            firstMax.push_back(r.value("first_max_ms").toDouble());
            fps.push_back(r.value("fps").toDouble());
            peak.push_back(r.value("peak_kb").toDouble() / 1024.0);
            printf("%-8s round %d: client %6.0f ms (%5.1f %% of a core, GUI thread %4.0f ms) floor %6.0f ms ratio %.2f, paced floor %6.0f ms "
                   "ratio %.2f; %.2f fps/pane; first picture median %.0f ms, worst %.0f ms; %.1f MiB/pane, peak %.0f MiB\n",
                   qPrintable(name), round + 1, clientCpu.back(), 100.0 * clientCpu.back() / r.value("run_ms").toDouble(),
                   r.value("gui_ms").toDouble(), floorCpu.back(), ratios.back(), pacedCpu.back(), pacedRatios.back(), fps.back(), firstMedian.back(),
                   firstMax.back(), perPane.back(), peak.back());
            // Per picture: where a paced picture's extra time goes.
            auto per = [](const QMap<QString, QString>& m, const char* picturesKey) {
                const double n = qMax(1.0, m.value(picturesKey).toDouble());
                return QStringLiteral("%1 us cpu, %2 waits, %3 preemptions, %4 MHz")
                    .arg(1000.0 * m.value("cpu_ms").toDouble() / n, 0, 'f', 0)
                    .arg(m.value("vcsw").toDouble() / n, 0, 'f', 2)
                    .arg(m.value("ivcsw").toDouble() / n, 0, 'f', 2)
                    .arg(m.value("mhz").toDouble(), 0, 'f', 0);
            };
            printf("%-8s round %d per picture: client %s; floor %s; paced floor %s; orders client %s, floors %s / %s; "
                   "load %s\n",
                   qPrintable(name), round + 1, qPrintable(per(r, "shown")), qPrintable(per(f, "painted")),
                   qPrintable(per(pf, "painted")), qPrintable(orders), qPrintable(f.value("orders")),
                   qPrintable(pf.value("orders")), qPrintable(LoadAverage()));
            if (!handed.isEmpty())
                printf("%-8s round %d handed-over floor: %6.0f ms, %.2f of the paced floor, client %.2f of it; %s\n",
                       qPrintable(name), round + 1, handedCpu.back(),
                       pacedCpu.back() > 0 ? handedCpu.back() / pacedCpu.back() : 0.0,
                       handedCpu.back() > 0 ? clientCpu.back() / handedCpu.back() : 0.0,
                       qPrintable(per(handed, "painted")));
            if (!pooled.isEmpty())
                printf("%-8s round %d pooled floor, %d workers: %6.0f ms, %.2f of the paced floor; %s\n", qPrintable(name),
                       round + 1, EnvInt("BENCH_POOL", 2), pooledCpu.back(),
                       pacedCpu.back() > 0 ? pooledCpu.back() / pacedCpu.back() : 0.0,
                       qPrintable(per(pooled, "painted")));
            fflush(stdout);
        }
        printf("%-8s pane sizes: %s\n", qPrintable(name), qPrintable(SizesText(geometry)));
        if (!adjustedRatios.empty())
            printf("%-8s first pane's colour adjusted: client median %.0f ms against %.0f ms unadjusted, ratio "
                   "median %.3f\n",
                   qPrintable(name), Median(adjustedCpu), Median(clientCpu), Median(adjustedRatios));
        if (ratios.empty())
            continue;
        QStringList each;
        for (double r : ratios)
            each << QString::number(r, 'f', 2);
        table << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 / %9 | %10 | %11 -> %12")
                     .arg(name, -8)
                     .arg(geometry.empty() ? QString() : SizesText({geometry.front()}))
                     .arg(Median(clientCpu), 7, 'f', 0)
                     .arg(Median(floorCpu), 7, 'f', 0)
                     .arg(each.join(' '))
                     .arg(Median(ratios), 4, 'f', 2)
                     .arg(Median(pacedRatios), 4, 'f', 2)
                     .arg(Median(firstMedian), 0, 'f', 0)
                     .arg(*std::max_element(firstMax.begin(), firstMax.end()), 0, 'f', 0)
                     .arg(Median(perPane), 0, 'f', 1)
                     .arg(loadBefore, LoadAverage());
    }
    printf("\ncase     | first pane | client ms | floor ms | ratio each round | ratio median (goal 1.2) | "
           "ratio to the paced floor (goal 1.1) | first picture median / worst ms | MiB per pane | "
           "load average before -> after\n");
    for (const QString& line : table)
        printf("%s\n", qPrintable(line));
    printf("ratio: client user+sys CPU over the floor's, both measured in the same run; the paced floor takes "
           "each stream's frames at %d fps on a thread of its own, as the client must\n", kFps);
    sim.process.kill();
    sim.process.waitForFinished(5000);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if ((args.size() == 5 || (args.size() == 6 && args[5] == QStringLiteral("adjusted")))
        && args[1] == QStringLiteral("--case")) {
        PinToCores();
        return RunClient(args[2].toInt(), args[3].toInt(), args[4].split(','), args.size() == 6);
    }
    if (args.size() == 4 && args[1] == QStringLiteral("--first")) {
        PinToCores();
        return RunFirstPictures(args[2].toInt(), args[3].split(','));
    }
    if (args.size() == 6 && (args[1] == QStringLiteral("--floor") || args[1] == QStringLiteral("--paced-floor")
                             || args[1] == QStringLiteral("--pooled-floor")
                             || args[1] == QStringLiteral("--handoff-floor"))) {
        PinToCores();
        QList<int> pictures;
        for (const QString& n : args[4].split(';'))
            pictures << n.toInt();
        return RunFloor(args[2].toInt(), RectsFromText(args[3]), pictures, args[1] != QStringLiteral("--floor"),
                        args[5] == QStringLiteral("-") ? QString() : args[5],
                        args[1] == QStringLiteral("--pooled-floor") ? EnvInt("BENCH_POOL", 2) : 0,
                        args[1] == QStringLiteral("--handoff-floor"));
    }
    if (args.size() == 4 && args[1] == QStringLiteral("--loop-file")) {
        const QSize size = StreamSize(args[2].toInt());
        const auto loop = CTestPattern::Get(size.width(), size.height(), kFps);
        QFile out(args[3]);
        if (loop->empty() || !out.open(QIODevice::WriteOnly))
            return 2;
        for (const CTestPattern::SFrame& f : *loop)
            out.write(f.data);
        return out.error() == QFile::NoError ? 0 : 1;
    }
    if (args.size() == 2 && args[1] == QStringLiteral("makers"))
        return RunMakers();
    if (args.size() == 2 && args[1] == QStringLiteral("opening"))
        return RunOpening();
    return RunAll();
}
