// Load run of live video end to end: N panes show live streams of a simulator that
// runs as a separate torvik-devsim process, so the figures are the client's alone.
// Every case runs in a fresh process (this program started again with --case); the
// floor is ffmpeg decoding the same elementary streams, the same number of frames.
// The simulator must sit in the application folder (or TORVIK_TEST_BIN), ffmpeg on PATH.
//
//   bench_livepanes                 all cases: 16 and 64 panes sub stream, 4 and 16 main
//   bench_livepanes makers          16 sub-stream panes with each maker's player (own,
//                                   ONVIF, Hikvision, Dahua), interleaved, twice; each
//                                   as a ratio to the own player's run of its round
//   BENCH_SECONDS=10                shorter runs (default 60)
//   BENCH_MAIN_SIZE=1280x720        picture sizes of the streams (these are the defaults)
//   BENCH_SUB_SIZE=352x288
#include <QApplication>
#include <QEventLoop>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "crenderwidget.h"
#include "ctestpattern.h"
#include "kalvo_client.h"

namespace {

constexpr int kDevices = 4;
constexpr int kChannels = 16;  // 4 x 16: room for 64 panes
constexpr int kFps = 25;
const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "live-pass";

int RunSeconds()
{
    return qEnvironmentVariableIsSet("BENCH_SECONDS") ? qMax(1, qEnvironmentVariableIntValue("BENCH_SECONDS")) : 60;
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

qint64 StatusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Runs the event loop until done() holds or ms pass; polls without spinning, so that
// waiting costs the measured process next to nothing.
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

// A pane that notes when its first picture came and how many followed.
class CBenchPane : public CRenderWidget
{
public:
    void PresentFrame(const QImage& frame) override
    {
        if (frames.fetch_add(1) == 0)
            firstNs = clock.nsecsElapsed();
        CRenderWidget::PresentFrame(frame);
    }

    QElapsedTimer clock;  // started at StartPreview
    std::atomic<int> frames{0};
    std::atomic<qint64> firstNs{-1};
};

QMutex g_lock;
QSet<qint64> g_connected;
QList<QString> g_failures;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t, intptr_t, intptr_t v6,
            void*)
{
    QMutexLocker l(&g_lock);
    if (type == 1 && code == 3 && v3 > 0)
        g_connected.insert(v1);
    if (type == 2 && code == 0 && v6 < 0)
        g_failures.append(QStringLiteral("device %1 channel %2: open %3").arg(v1).arg(v2).arg(v6));
    if (type == 3 && code == 1 && v6 < 0)
        g_failures.append(QStringLiteral("window %1: failed %2").arg(v3).arg(v6));
    return 0;
}

// ---- one case, in its own process ----------------------------------------------

// devices: "address:port" or "address:port:vendor".
int RunCase(int panes, int stream, const QStringList& devices)
{
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    {
        QFile ini(home.filePath("config.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return 2;
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    }
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1
        || !CClientContext::GetInstance()->WaitForLoader(10000)) {
        fprintf(stderr, "local login failed\n");
        return 2;
    }
    QList<int> ids;
    for (int i = 0; i < devices.size(); ++i) {
        const QStringList target = devices[i].split(':');
        const int id = Kalvo_Client_AddDeviceByIP(target.value(0).toLatin1().constData(), target.value(1).toInt(),
                                                  "admin", kDevicePassword, target.value(2).toInt(),
                                                  QByteArray("live" + QByteArray::number(i)).constData(), 0);
        if (id <= 0) {
            fprintf(stderr, "adding device %d failed: %d\n", i, id);
            return 2;
        }
        ids.append(id);
    }
    if (!WaitUntil([&] { QMutexLocker l(&g_lock); return g_connected.size() == ids.size(); }, 30000)) {
        fprintf(stderr, "devices did not connect\n");
        return 2;
    }

    // The panes as a live view would lay them out on a 1920x1080 screen.
    const int columns = int(std::ceil(std::sqrt(double(panes))));
    QWidget screen;
    screen.resize(1920, 1080);
    auto* grid = new QGridLayout(&screen);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    std::vector<CBenchPane*> views;
    for (int i = 0; i < panes; ++i) {
        auto* pane = new CBenchPane;
        grid->addWidget(pane, i / columns, i % columns);
        views.push_back(pane);
    }
    screen.show();
    WaitUntil([&] { return views.back()->isVisible() && views.back()->width() < 1920; }, 5000);
    const QSize paneSize = views.front()->TargetSize();

    const qint64 rssBefore = StatusKb("VmRSS:");
    const double cpuBefore = CpuMs();
    for (int i = 0; i < panes; ++i) {
        Kalvo_Client_CreatePlayWindow(i, views[i]->WindowHandle(), 0);
        views[i]->clock.start();
        // Spread over the devices so that each carries a share.
        Kalvo_Client_StartPreview(ids[i % ids.size()], i, i / ids.size(), stream, 0);
    }
    const bool allShowing = WaitUntil(
        [&] {
            for (CBenchPane* p : views)
                if (p->frames == 0)
                    return false;
            return true;
        },
        30000);
    const double cpuStarted = CpuMs();

    QElapsedTimer run;
    run.start();
    std::vector<int> framesAtStart;
    for (CBenchPane* p : views)
        framesAtStart.push_back(p->frames);
    WaitUntil([&] { return run.elapsed() >= RunSeconds() * 1000LL; }, RunSeconds() * 1000);
    const double runMs = double(run.elapsed());
    const double cpuRun = CpuMs() - cpuStarted;
    qint64 shown = 0;
    int showing = 0;
    for (int i = 0; i < panes; ++i) {
        shown += views[i]->frames - framesAtStart[i];
        showing += views[i]->frames > 0 ? 1 : 0;
    }
    const qint64 rss = StatusKb("VmRSS:");
    const qint64 peak = StatusKb("VmHWM:");

    for (int i = 0; i < panes; ++i)
        Kalvo_Client_StopPreviewByWnd(i);
    {
        QMutexLocker l(&g_lock);
        for (const QString& f : g_failures.mid(0, 5))
            fprintf(stderr, "%s\n", qPrintable(f));
    }
    printf("RESULT panes=%d stream=%d pane=%dx%d showing=%d all=%d run_ms=%.0f cpu_ms=%.0f start_cpu_ms=%.0f "
           "shown_fps=%.2f first_ms=%.1f rss_kb=%lld rss_before_kb=%lld peak_kb=%lld\n",
           panes, stream, paneSize.width(), paneSize.height(), showing, allShowing ? 1 : 0, runMs, cpuRun,
           cpuStarted - cpuBefore, double(shown) * 1000.0 / runMs / panes,
           views.front()->firstNs >= 0 ? views.front()->firstNs / 1e6 : -1.0, rss, rssBefore, peak);
    fflush(stdout);
    screen.hide();
    Kalvo_Client_UnInit();
    return showing == panes ? 0 : 1;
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
                            .arg(QString::fromLatin1(kDevicePassword))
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

    const QString folder = qEnvironmentVariable("TORVIK_TEST_BIN",
                                                QCoreApplication::applicationDirPath() + QStringLiteral("/../Torvik"));
    const QString bin = folder + QStringLiteral("/torvik-devsim");
    sim.process.setProcessChannelMode(QProcess::SeparateChannels);
    sim.process.start(bin, {QStringLiteral("--fleet"), fleet.fileName(), QStringLiteral("--control-port"),
                            QStringLiteral("0")});
    if (!sim.process.waitForStarted(5000)) {
        fprintf(stderr, "cannot start %s\n", qPrintable(bin));
        return false;
    }
    QByteArray out;
    while (!out.contains("\ncontrol ")) {
        if (!sim.process.waitForReadyRead(10000)) {
            fprintf(stderr, "simulator: %s\n", sim.process.readAllStandardError().constData());
            return false;
        }
        out += sim.process.readAllStandardOutput();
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

QMap<QString, QString> RunChild(int panes, int stream, const QStringList& devices, int seconds)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("BENCH_SECONDS"), QString::number(seconds));
    child.setProcessEnvironment(env);
    // The library's trace goes to stderr; shown only when a case goes wrong.
    const QString logPath =
        QDir::temp().filePath(QStringLiteral("bench_livepanes-%1.log").arg(QCoreApplication::applicationPid()));
    child.setStandardErrorFile(logPath);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), QString::number(panes), QString::number(stream), devices.join(',')});
    QMap<QString, QString> result;
    const bool finished = child.waitForFinished((seconds + 120) * 1000);
    if (!finished) {
        child.kill();
        child.waitForFinished();
    }
    for (const QString& line : QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n')) {
        if (!line.startsWith(QStringLiteral("RESULT ")))
            continue;
        for (const QString& pair : line.mid(7).split(' ', Qt::SkipEmptyParts))
            result.insert(pair.section('=', 0, 0), pair.section('=', 1));
    }
    QFile log(logPath);
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        if (log.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = log.readAll().split('\n');
            fprintf(stderr, "case %d/%d: %s; last lines of its output:\n", panes, stream,
                    !finished ? "timed out" : child.exitStatus() != QProcess::NormalExit ? "crashed" : "failed");
            for (const QByteArray& line : lines.mid(qMax<qsizetype>(0, lines.size() - 15)))
                fprintf(stderr, "  %s\n", line.constData());
            log.close();
        }
    }
    log.remove();
    return result;
}

// ffmpeg's user CPU seconds for decoding `frames` frames of the stream's test loop;
// negative when it could not run. The loop goes in as Annex B through a pipe, round
// and round: the raw H.264 reader cannot seek, so -stream_loop would play it once.
double FloorSeconds(QSize size, qint64 frames)
{
    const auto loop = CTestPattern::Get(size.width(), size.height(), kFps);
    if (loop->empty())
        return -1;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-nostats", "-benchmark", "-f", "h264", "-i", "pipe:0", "-f", "null", "-"});
    if (!ffmpeg.waitForStarted(10000))
        return -1;
    for (qint64 i = 0; i < frames; ++i) {
        ffmpeg.write((*loop)[size_t(i % qint64(loop->size()))].data);
        if (ffmpeg.bytesToWrite() > (1 << 20) && !ffmpeg.waitForBytesWritten(30000))
            return -1;
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0)
        return -1;
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("bench: utime=([0-9.]+)s"))
                                          .match(QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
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
    const int seconds = RunSeconds();
    auto of = [&](int vendor) {
        QStringList out;
        for (const QString& d : sim.devices)
            if (d.section(':', 2, 2).toInt() == vendor)
                out.append(d);
        return out;
    };
    for (int vendor : vendors)
        RunChild(1, 1, of(vendor), 1);
    const char* names[] = {"own", "ONVIF", "Hikvision", "Dahua"};
    printf("16 live sub-stream panes, %d s each, %d fps; client CPU of the run\n", seconds, kFps);
    printf("%-6s %-10s %5s %9s %7s %9s %9s\n", "round", "player", "shown", "cpu ms", "core %", "fps/pane",
           "vs own");
    int failed = 0;
    for (int round = 0; round < 2; ++round) {
        double own = 0;
        for (int vendor : vendors) {
            const QMap<QString, QString> r = RunChild(16, 1, of(vendor), seconds);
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
            printf("%-6d %-10s %2d/16 %9.0f %7.1f %9.2f %9.2f\n", round + 1, names[vendor], r.value("showing").toInt(),
                   cpu, 100.0 * cpu / runMs, r.value("shown_fps").toDouble(), own > 0 ? cpu / own : 0.0);
            fflush(stdout);
        }
    }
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
    const int seconds = RunSeconds();
    // The simulator encodes each stream's loop on first use; not part of any case.
    RunChild(1, 0, sim.devices, 1);
    RunChild(1, 1, sim.devices, 1);

    printf("live panes, %d s each, %d fps; client CPU of the run (after every pane showed a picture)\n", seconds, kFps);
    printf("%-14s %-9s %5s %9s %7s %9s %9s %9s %9s %9s %7s\n", "case", "pane", "shown", "cpu ms", "core %",
           "first ms", "peak MB", "kB/pane", "fps/pane", "ffmpeg ms", "ratio");
    const struct { int panes; int stream; } cases[] = {{16, 1}, {64, 1}, {4, 0}, {16, 0}};
    int failed = 0;
    for (const auto& c : cases) {
        const QMap<QString, QString> r = RunChild(c.panes, c.stream, sim.devices, seconds);
        const QString name = QStringLiteral("%1 %2").arg(c.panes).arg(c.stream == 0 ? "main" : "sub");
        if (r.isEmpty()) {
            printf("%-14s no result\n", qPrintable(name));
            ++failed;
            continue;
        }
        failed += r.value("showing").toInt() == c.panes ? 0 : 1;
        const double runMs = r.value("run_ms").toDouble();
        const double cpu = r.value("cpu_ms").toDouble();
        const qint64 frames = qint64(std::llround(runMs / 1000.0 * kFps)) * c.panes;
        const double floor = FloorSeconds(StreamSize(c.stream), frames) * 1000.0;
        const double perPane =
            double(r.value("rss_kb").toLongLong() - r.value("rss_before_kb").toLongLong()) / c.panes;
        printf("%-14s %-9s %2d/%-2d %9.0f %7.1f %9.1f %9.1f %9.0f %9.2f %9.0f %7.2f\n", qPrintable(name),
               qPrintable(r.value("pane")), r.value("showing").toInt(), c.panes, cpu, 100.0 * cpu / runMs,
               r.value("first_ms").toDouble(), r.value("peak_kb").toDouble() / 1024.0, perPane,
               r.value("shown_fps").toDouble(), floor, floor > 0 ? cpu / floor : 0.0);
        fflush(stdout);
    }
    printf("ratio: client CPU / ffmpeg user CPU decoding the same frames (%s main, %s sub)\n",
           qPrintable(qEnvironmentVariable("BENCH_MAIN_SIZE", "1280x720")),
           qPrintable(qEnvironmentVariable("BENCH_SUB_SIZE", "352x288")));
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
    if (args.size() == 5 && args[1] == QStringLiteral("--case"))
        return RunCase(args[2].toInt(), args[3].toInt(), args[4].split(','));
    if (args.size() == 2 && args[1] == QStringLiteral("makers"))
        return RunMakers();
    return RunAll();
}
