// Recordings under measure, against an in-process simulator on loopback:
//   - a download by file at the fastest rate, beside `ffmpeg -c copy` of the same
//     bytes (the downloaded file) in the same run: bytes per second, as a ratio;
//   - seek latency of a device playback: from the seek call until the pane shows a
//     picture of the new place (median and p99);
//   - the first picture of a device playback, beside the first picture of a live
//     preview of the same channel in the same run;
//   - a record search of 6400 recordings (goal: all of them under 2 s), beside 100 times
//     a search of one device page (64) of the same catalogue: linear when the ratio is ~1.
//   BENCH_SEEKS=40          seeks measured (default 40)
//   BENCH_SIZE=1280x720     picture size of the recordings (default 1280x720)
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "cclientcontext.h"
#include "cdecodechannel.h"
#include "cdevsim.h"
#include "cplaywndtable.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "bench-pass";
constexpr int kWindow = 256;
constexpr int kRecordSeconds = 120;
constexpr int kManyDays = 4;
constexpr int kManyPerDay = 1600;

QMutex g_lock;
QList<Kalvo_RecordInfo> g_found;
int g_progress = -1;
QByteArray g_path;

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t v3, intptr_t v4, intptr_t v5, intptr_t v6, void*)
{
    // g_lock guards g_found, g_progress and g_path, which main polls while events come in here.
    QMutexLocker l(&g_lock);
    // The record is copied whole, so g_found keeps nothing that points into the event's own data.
    if (type == 1 && code == 12 && v4 && v3 == 0)
        g_found.append(*reinterpret_cast<const Kalvo_RecordInfo*>(v4));
    // v6 is the progress, and main takes 1000 as finished. The path is replaced only when an event
    // carries one, so a later event without it leaves the last path in place.
    if (type == 3 && code == 10) {
        g_progress = int(v6);
        if (v5)
            g_path = reinterpret_cast<const char*>(v5);
    }
    return 0;
}

// Picks the sample at the rounded rank, without interpolating. With 40 values the median is index
// 20 and p99 is index 39, the largest, so p99 is then simply the slowest seek. The vector is taken
// by value, which leaves the caller's order alone; an empty one gives 0.
double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Tells a real picture from an empty or dark pane by testing a 7-pixel grid: more than a third of
// the points must be brighter than grey 25. A 640x360 image gives 92 x 52 = 4784 points, so at
// least 1595 must be lit.
bool LooksLikePicture(const QImage& image)
{
    if (image.isNull())
        return false;
    int lit = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7) {
            lit += qGray(image.pixel(x, y)) > 25 ? 1 : 0;
            ++samples;
        }
    return lit > samples / 3;
}

// Polls the condition with the Qt event loop running in between, so widgets and queued calls go on
// working. The condition is tested before the clock, so one that already holds succeeds at once.
// Times measured through this carry the polling step of about 2 ms.
bool Wait(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(2);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // A platform chosen by the caller is kept. This has to be set before QApplication is built,
    // because the platform plugin is loaded there.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    {
        // The block closes the file, and so flushes it, before the client is initialised. The
        // password written here is the one the local login below uses.
        QFile ini(home.filePath("config.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    }
    const QStringList size = qEnvironmentVariable("BENCH_SIZE", "1280x720").split('x');
    const int seeks = qEnvironmentVariableIsSet("BENCH_SEEKS") ? qEnvironmentVariableIntValue("BENCH_SEEKS") : 40;

    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = d.name = "rec";
    d.address = "127.0.7.1";
    d.users = {{"admin", kDevicePassword}};
    d.recordDays = 1;
    d.recordFiles = 24;
    d.recordSeconds = kRecordSeconds;
    d.mainWidth = size.value(0).toInt();
    d.mainHeight = size.value(1).toInt();
    // The copy keeps the user, password and picture size of the first device; only its identity,
    // address and recording layout differ.
    SSimDeviceConfig many = d;
    many.id = many.name = "many";
    many.address = "127.0.7.2";
    many.recordDays = kManyDays;
    many.recordFiles = kManyPerDay;
    many.recordSeconds = 20;
    fleet.devices = {d, many};
    CDevSim sim;
    const QString error = sim.Start(fleet, 0);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr);
    CClientContext::GetInstance()->WaitForLoader(10000);
    const QByteArray address = sim.DeviceAddress(0).toLatin1();
    const int device = Kalvo_Client_AddDeviceByIP(address.constData(), sim.DevicePort(0), "admin", kDevicePassword,
                                                  0, "Bench", 0);
    // Link state 2 is what this run takes as logged in. The queries and playbacks below need the
    // device in that state, so a timeout ends the run.
    if (!Wait([&] { return CSessionState::GetInstance()->GetDeviceLinkState(device) == 2; }, 15000)) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    CRenderWidget pane, live;
    pane.resize(640, 360);
    live.resize(640, 360);
    pane.show();
    live.show();
    // Playback and preview get windows and panes of their own, so a picture left by one cannot end
    // the wait for the other.
    Kalvo_Client_CreatePlayWindow(kWindow, pane.WindowHandle(), 1);
    Kalvo_Client_CreatePlayWindow(0, live.WindowHandle(), 0);
    const QString downloads = home.filePath("downloads");
    QDir().mkpath(downloads);
    Kalvo_Client_SetDownloadPath(downloads.toUtf8().constData());

    const QDate day = QDate::currentDate().addDays(-1);
    const qint64 start = QDateTime(day, QTime(0, 0)).toSecsSinceEpoch();
    // The range is the whole of yesterday in local time, both ends included: 86399 seconds after
    // 00:00:00 is 23:59:59.
    Kalvo_Client_QueryDeviceRecord(device, 0, start, start + 86399, 0, 1);
    Wait([] { QMutexLocker l(&g_lock); return g_found.size() == 24; }, 10000);
    QList<Kalvo_RecordInfo> found;
    {
        QMutexLocker l(&g_lock);
        found = g_found;
    }
    // Two recordings are enough to go on: the first is downloaded, the second is played and sought
    // in.
    if (found.size() < 2) {
        std::fprintf(stderr, "search found %d\n", int(found.size()));
        return 1;
    }

    // Download at the fastest rate, then ffmpeg copying the same bytes.
    sim.Control("RATE rec max");
    QElapsedTimer t;
    t.start();
    Kalvo_Client_StartDownloadRecordFile(&found[0], nullptr, nullptr);
    // The clock stops when the callback reports 1000, so the time includes the delivery of that
    // event and the poll that sees it.
    Wait([] { QMutexLocker l(&g_lock); return g_progress == 1000; }, 120000);
    const double downloadMs = t.nsecsElapsed() / 1e6;
    QByteArray path;
    {
        QMutexLocker l(&g_lock);
        path = g_path;
    }
    const qint64 bytes = QFileInfo(QString::fromUtf8(path)).size();
    QProcess ffmpeg;
    t.restart();
    // The data format makes ffmpeg pass the bytes through without parsing them as media. Its time
    // includes starting the process.
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "data", "-i", QString::fromUtf8(path), "-map", "0", "-c",
                            "copy", "-f", "data", home.filePath("copy.bin")});
    ffmpeg.waitForFinished(120000);
    const double ffmpegMs = t.nsecsElapsed() / 1e6;
    // Bytes per millisecond divided by 1000 is MB/s: 50,000,000 bytes in 500 ms gives 100. A ratio
    // above 1 means the download was faster than ffmpeg.
    std::printf("download %lld bytes: %.1f ms (%.1f MB/s); ffmpeg -c copy: %.1f ms (%.1f MB/s); ratio %.2fx\n",
                bytes, downloadMs, bytes / downloadMs / 1000.0, ffmpegMs, bytes / ffmpegMs / 1000.0,
                ffmpegMs / downloadMs);
    // The playback and seeks below use the same device, so the download's rate must not carry over
    // into them.
    sim.Control("RATE rec real");

    // First pictures: a live preview, then a device playback, of the same channel.
    t.restart();
    Kalvo_Client_StartPreview(device, 0, 0, 0, 0);
    Wait([&] { return LooksLikePicture(live.LatestFrame()); }, 10000);
    const double liveMs = t.nsecsElapsed() / 1e6;
    // The preview is stopped before the clock restarts, so its stream does not compete with the
    // playback being timed.
    Kalvo_Client_StopPreviewByWnd(0);
    t.restart();
    Kalvo_Client_PlaybackByFile(kWindow, &found[1], 1, 0, nullptr, nullptr);
    Wait([&] { return LooksLikePicture(pane.LatestFrame()); }, 10000);
    const double playMs = t.nsecsElapsed() / 1e6;
    std::printf("first picture: playback %.1f ms, live preview %.1f ms; ratio %.2fx\n", playMs, liveMs,
                playMs / liveMs);

    // Seeks: until the picture shown is of the new place (its own frame time).
    CDecodeChannel* channel = CPlayWndTable::GetChannel(kWindow);
    std::vector<double> latencies;
    const qint64 fileStart = found[1].StartTime;
    for (int i = 0; i < seeks; ++i) {
        // Positions are thousandths of the recording, from 50 to 949, which keeps clear of both
        // ends. Position 500 of a 120-second file gives a target 60 seconds after its start.
        const int position = 50 + QRandomGenerator::global()->bounded(900);
        const qint64 target = fileStart + qint64(kRecordSeconds) * position / 1000;
        t.restart();
        Kalvo_Client_SeekPlayback(kWindow, position);
        const bool landed = Wait([&] {
            const qint64 shown = channel->GetCurTimeStamp(0);
            // Both values are in whole seconds, and a picture within 3 seconds either side of the
            // target counts as landed.
            return shown >= target - 3 && shown <= target + 3;
        }, 5000);
        // A seek that times out adds no latency; it shows only as a lower landed count.
        if (landed)
            latencies.push_back(t.nsecsElapsed() / 1e6);
        // Lets the playback run on for a while before the next seek, outside the measured time.
        QTest::qWait(300);
    }
    std::printf("seek to a new place: %d of %d landed; median %.1f ms, p99 %.1f ms\n", int(latencies.size()), seeks,
                Percentile(latencies, 0.5), Percentile(latencies, 0.99));
    Kalvo_Client_StopPlayback(kWindow);

    // A long record search: the device answers 64 at a time, the client pages on.
    const QByteArray manyAddress = sim.DeviceAddress(1).toLatin1();
    const int manyDevice = Kalvo_Client_AddDeviceByIP(manyAddress.constData(), sim.DevicePort(1), "admin",
                                                      kDevicePassword, 0, "Many", 0);
    // A failed login here skips only the long search; the results above are already printed and
    // the shutdown still runs.
    if (Wait([&] { return CSessionState::GetInstance()->GetDeviceLinkState(manyDevice) == 2; }, 15000)) {
        // Four days ending yesterday: with kManyDays at 4 the first day is yesterday minus 3.
        const qint64 first = QDateTime(day.addDays(1 - kManyDays), QTime(0, 0)).toSecsSinceEpoch();
        const qint64 last = QDateTime(day, QTime(23, 59, 59)).toSecsSinceEpoch();
        // Runs one search and returns its milliseconds, or on a timeout the negated count of
        // records that arrived. The list is emptied first, since the wait counts what is in it and
        // older results would end it early.
        auto search = [&](qint64 to, int want, int query) {
            {
                QMutexLocker l(&g_lock);
                g_found.clear();
            }
            QElapsedTimer s;
            s.start();
            Kalvo_Client_QueryDeviceRecord(manyDevice, 0, first, to, 0, query);
            const bool all = Wait([&] { QMutexLocker l(&g_lock); return g_found.size() >= want; }, 60000);
            const double ms = s.nsecsElapsed() / 1e6;
            QMutexLocker l(&g_lock);
            return all ? ms : -double(g_found.size());
        };
        const int total = kManyDays * kManyPerDay;
        // One page: the first 64 recordings end before this.
        const qint64 onePage = first + 64 * (86400 / kManyPerDay) - 1;
        // Five short searches smooth out the small page time; their median is index 2. Each search
        // has a query number of its own, 10 to 14 here and 20 for the full one.
        std::vector<double> pages;
        for (int i = 0; i < 5; ++i)
            pages.push_back(search(onePage, 64, 10 + i));
        const double pageMs = Percentile(pages, 0.5);
        // 6400 records are 100 pages of 64, so the full time is set against 100 times the page
        // median.
        const double allMs = search(last, total, 20);
        if (allMs < 0)
            std::printf("record search of %d: only %d arrived\n", total, int(-allMs));
        else
            std::printf("record search of %d: %.1f ms (goal under 2000 ms); one page of 64: %.2f ms, "
                        "x%d = %.1f ms; ratio %.2fx (linear ~1)\n",
                        total, allMs, pageMs, total / 64, pageMs * (total / 64), allMs / (pageMs * (total / 64)));
    } else {
        std::fprintf(stderr, "no login of the second device\n");
    }
    // The client shuts down while the simulated devices are still running, and only then are they
    // stopped.
    Kalvo_Client_UnInit();
    sim.Stop();
    return 0;
}
