// A day's work in a short time, for memory: the live-view page's 16 panes filled from
// four devices (one of each maker), shown four and one to a screen and closed again, a
// record search, a device playback started and stopped, a download taken and deleted,
// and every third cycle one device dropped by
// the simulator and logged in again, in cycles for BENCH_MINUTES (default 20). The
// simulator runs as a separate torvik-devsim process, so the figures are the client's
// alone. Resident memory is printed every minute beside the first minute's, and at the
// end the resident memory after the last cycle beside that after the first ten (goal:
// within 10 %), each taken with every pane closed.
//
//   BENCH_MINUTES=20     how long the cycles run
//   BENCH_HOLD_MS=4000   how long the panes play in each cycle
//   BENCH_HOLD_END=1     ends the process at once after the last cycle, nothing torn
//                        down, so that a heap profiler (heaptrack) reports all still
//                        held as leaked: two runs of different lengths tell what grows
//   BENCH_TRIM=1         returns the allocator's free pages to the system before each
//                        reading, to tell memory held by objects from memory merely
//                        kept by the allocator
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "benchprocess.h"
#include "cdisplaywidget.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmodelmanager.h"
#include "corekit.h"
#include "crealplaywidget.h"
#include "crenderwidget.h"
#include "cvideoframe.h"
#include "cvideownd.h"
#include "livepanes.h"
#include "userdatafolder.h"

namespace {

constexpr int kChannels = 4;
constexpr int kPanes = 16;
constexpr int kPlaybackWindow = 256;
const int kVendors[] = {0, 1, 2, 3};  // own maker, ONVIF, Hikvision, Dahua

int EnvInt(const char* name, int fallback)
{
    return qEnvironmentVariableIsSet(name) ? qMax(1, qEnvironmentVariableIntValue(name)) : fallback;
}

QByteArray LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(0) : QByteArray("?");
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// What the allocator hands out and what it keeps free, over all its arenas, in kB.
std::pair<qint64, qint64> HeapKb()
{
    const struct mallinfo2 m = mallinfo2();
    return {qint64((m.uordblks + m.hblkhd) / 1024), qint64(m.fordblks / 1024)};
}

qint64 Rss()
{
    if (qEnvironmentVariableIntValue("BENCH_TRIM") == 1)
        malloc_trim(0);
    return bench::StatusKb("VmRSS:");
}

struct SSimulator
{
    QProcess process;
    QStringList devices;  // address:port:vendor, in fleet order
    quint16 control = 0;
};

bool StartSimulator(SSimulator& sim, const QTemporaryDir& dir)
{
    QFile fleet(dir.filePath(QStringLiteral("fleet.ini")));
    if (!fleet.open(QIODevice::WriteOnly))
        return false;
    fleet.write("[General]\nsearchAddress=127.0.0.1\nsearchPort=0\ncontrolPort=0\n");
    for (int vendor : kVendors)
        fleet.write(QStringLiteral("\n[soak%1]\nname=soak%1\nvendor=%1\naddress=127.0.13.%2\nport=0\nuser=admin\n"
                                   "password=%3\nanalog=%4\nserial=SOAK%1\nrecordDays=1\nrecordFiles=48\n"
                                   "recordSeconds=20\nmainSize=1280x720\nsubSize=352x288\n")
                        .arg(vendor)
                        .arg(vendor + 1)
                        .arg(QString::fromLatin1(corekit::DevicePassword()))
                        .arg(kChannels)
                        .toLatin1());
    fleet.close();
    const QByteArray out = bench::StartDevsim(sim.process, fleet.fileName());
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "device")
            sim.devices.append(QString::fromLatin1(parts[2]) + ':' + QString::number(kVendors[sim.devices.size()]));
        else if (parts.size() == 2 && parts[0] == "control")
            sim.control = quint16(parts[1].toUInt());
    }
    return sim.control && sim.devices.size() == int(std::size(kVendors));
}


bool Online(int device)
{
    const QStandardItem* item = CModelManager::instance()->findDeviceItem(0, device);
    return item && item->data(CModelManager::RoleOnline).toInt() == 1 && item->rowCount() == kChannels;
}

class CSoak
{
public:
    bool SetUp(const QTemporaryDir& home, const SSimulator& sim)
    {
        m_sim = &sim;
        if (!corekit::UseHome(home))
            return false;
        CModelManager::instance();
        m_logic = CGlobalLogic::instance();
        if (!corekit::LogIn(m_logic)) {
            fprintf(stderr, "local login failed\n");
            return false;
        }
        m_logic->getAllDevices();
        for (int i = 0; i < sim.devices.size(); ++i) {
            const QStringList target = sim.devices[i].split(':');
            const int id = m_logic->addDevice(0, 0, target.value(0), target.value(1).toInt(), QString(),
                                              QStringLiteral("admin"), QString::fromLatin1(corekit::DevicePassword()),
                                              QStringLiteral("soak%1").arg(i), target.value(2).toInt());
            if (id <= 0) {
                fprintf(stderr, "adding device %d failed: %d\n", i, id);
                return false;
            }
            m_ids.append(id);
        }
        if (!WaitUntil([&] { return std::all_of(m_ids.begin(), m_ids.end(), Online); }, 30000)) {
            fprintf(stderr, "devices did not come online\n");
            return false;
        }
        CIniSettings ini(torvik::UserDataFolder(QStringLiteral("admin"), 0) + QStringLiteral("/config.ini"));
        ini.SetValue(QStringLiteral("Monitor/AutoStream"), true);
        ini.Sync();
        m_downloads = home.filePath(QStringLiteral("downloads"));
        QDir().mkpath(m_downloads);
        m_logic->setDownloadPath(m_downloads);

        m_page = std::make_unique<CRealPlayWidget>(nullptr, 0);
        m_page->resize(1920, 1080);
        m_page->show();
        if (!QTest::qWaitForWindowExposed(m_page.get()))
            return false;
        m_page->setWindowMode(kPanes);
        m_playPane.resize(640, 360);
        m_playPane.show();
        m_logic->createPlayWindow(kPlaybackWindow, m_playPane.WindowHandle(), 1);

        QObject::connect(m_logic, &CGlobalLogic::recordSearched, m_logic,
                         [this](long device, long, Kalvo_RecordInfo record, int result) {
                             if (result != 0)
                                 return;
                             m_searched.append(record);
                             if (device == m_ids[0] && m_records.size() < 48)
                                 m_records.append(record);
                         });
        const QDateTime day(QDate::currentDate().addDays(-1), QTime(0, 0));
        m_logic->queryDeviceRecord(m_ids[0], 0, day, day.addSecs(86399), 0, 1);
        if (!WaitUntil([&] { return m_records.size() >= 48; }, 15000)) {
            fprintf(stderr, "the record search found %d\n", int(m_records.size()));
            return false;
        }
        return true;
    }

    // One cycle; false with a reason on stderr when a step did not come about.
    bool Cycle(int cycle, int holdMs)
    {
        CVideoWnd* grid = m_page->displayArea()->grid();
        for (int pane = 0; pane < kPanes; ++pane) {
            grid->SetActiveWnd(grid->wndHandle(pane), true);
            m_page->onRealPlay(m_ids[pane / kChannels], pane % kChannels, 1, 0);
        }
        const bool showing = WaitUntil(
            [&] {
                for (int pane = 0; pane < kPanes; ++pane) {
                    const CVideoWidget* w = livepanes::Pane(grid, pane);
                    if (!w || w->surface()->frame()->FramesPresented() == 0)
                        return false;
                }
                return true;
            },
            30000);
        if (!showing)
            fprintf(stderr, "cycle %d: not every pane showed a picture\n", cycle);
        // The operator looks closer: four panes to a screen, then one, then all again;
        // each layout is a new pane size for every picture.
        for (int layout : {4, 1, kPanes}) {
            m_page->setWindowMode(layout);
            QTest::qWait(holdMs / 4);
        }

        // A search of the day, as the playback page makes it.
        m_searched.clear();
        const QDateTime day(QDate::currentDate().addDays(-1), QTime(0, 0));
        m_logic->queryDeviceRecord(m_ids[cycle % m_ids.size()], cycle % kChannels, day, day.addSecs(86399), 0,
                                   100 + cycle);
        WaitUntil([&] { return m_searched.size() >= 48; }, 15000);

        // A playback beside the live panes, then a download of another recording.
        const Kalvo_RecordInfo& record = m_records[cycle % m_records.size()];
        m_logic->playbackByFile(kPlaybackWindow, {record}, QDateTime());
        const uint64_t played = m_playPane.FramesPresented();
        WaitUntil([&] { return m_playPane.FramesPresented() > played + 25; }, 10000);
        QTest::qWait(holdMs);
        m_logic->stopPlayback(kPlaybackWindow);

        const Kalvo_RecordInfo& other = m_records[(cycle + 24) % m_records.size()];
        const int downloadsBefore = int(QDir(m_downloads).entryList(QDir::Files).size());
        bool finished = false;
        auto done = QObject::connect(m_logic, &CGlobalLogic::updateDownloadFilesPos, m_logic,
                                     [&](long, int, int position, char*, char*, long) {
                                         finished = finished || position >= 1000;
                                     });
        bench::DevsimControl(m_sim->control, QByteArrayLiteral("RATE soak0 max"));
        m_logic->startDownloadRecordFile(&other);
        WaitUntil([&] { return finished; }, 30000);
        QObject::disconnect(done);
        WaitUntil([&] { return int(QDir(m_downloads).entryList(QDir::Files).size()) > downloadsBefore; }, 5000);
        for (const QFileInfo& f : QDir(m_downloads).entryInfoList(QDir::Files))
            QFile::remove(f.filePath());

        // A device dropped by the simulator comes back on its own.
        if (cycle % 3 == 2) {
            const int index = (cycle / 3) % m_ids.size();
            bench::DevsimControl(m_sim->control, QStringLiteral("DROP soak%1").arg(kVendors[index]).toLatin1());
            WaitUntil([&] { return !Online(m_ids[index]); }, 10000);
            if (!WaitUntil([&] { return Online(m_ids[index]); }, 60000))
                fprintf(stderr, "cycle %d: device %d did not come back\n", cycle, index);
        }

        for (int w = 0; w < kPanes; ++w)
            m_page->onStopVideo(w);
        if (!WaitUntil([] { return CGlobalData::instance()->playingList().isEmpty(); }, 15000))
            fprintf(stderr, "cycle %d: panes still playing after the close\n", cycle);
        return true;
    }

    void TearDown()
    {
        m_page.reset();
        CGlobalLogic::destroy();
        CModelManager::release();
    }

private:
    const SSimulator* m_sim = nullptr;
    CGlobalLogic* m_logic = nullptr;
    QList<int> m_ids;
    QList<Kalvo_RecordInfo> m_records;
    QList<Kalvo_RecordInfo> m_searched;
    QString m_downloads;
    std::unique_ptr<CRealPlayWidget> m_page;
    CRenderWidget m_playPane;
};

QtMessageHandler g_messages = nullptr;

// The offscreen platform's words on every native pane window drown the figures.
void QuietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!text.startsWith(QLatin1String("This plugin does not support")) && g_messages)
        g_messages(type, context, text);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("BENCH_PLATFORM", QStringLiteral("offscreen")).toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    g_messages = qInstallMessageHandler(QuietPlatform);
    QApplication app(argc, argv);
    const int minutes = EnvInt("BENCH_MINUTES", 20);
    const int holdMs = EnvInt("BENCH_HOLD_MS", 4000);
    QTemporaryDir home;
    SSimulator sim;
    if (!StartSimulator(sim, home)) {
        fprintf(stderr, "the simulator did not start\n");
        return 2;
    }
    int result = 0;
    {
        CSoak soak;
        if (!soak.SetUp(home, sim)) {
            sim.process.kill();
            sim.process.waitForFinished();
            return 2;
        }
        printf("load average %s at the start; %d minutes of cycles\n", LoadAverage().constData(), minutes);
        printf("minute  cycles  rss_now_kb  rss_after_last_cycle_kb  x_first_minute  heap_used_kb  heap_free_kb\n");
        fflush(stdout);
        QElapsedTimer clock;
        clock.start();
        qint64 afterTen = -1, afterLast = -1, firstMinute = -1;
        int cycles = 0, minute = 0;
        while (clock.elapsed() < qint64(minutes) * 60000) {
            soak.Cycle(cycles, holdMs);
            ++cycles;
            afterLast = Rss();
            if (cycles == 10)
                afterTen = afterLast;
            while (clock.elapsed() >= qint64(minute + 1) * 60000) {
                ++minute;
                if (firstMinute < 0)
                    firstMinute = afterLast;
                const auto heap = HeapKb();
                printf("%6d  %6d  %10lld  %23lld  %14.2f  %12lld  %12lld\n", minute, cycles, bench::StatusKb("VmRSS:"),
                       afterLast, double(afterLast) / double(firstMinute), heap.first, heap.second);
                fflush(stdout);
            }
        }
        if (afterTen < 0)
            afterTen = afterLast;
        const double ratio = double(afterLast) / double(afterTen);
        printf("load average %s at the end; %d cycles\n", LoadAverage().constData(), cycles);
        printf("resident after the first 10 cycles %lld kB, after the last %lld kB: %.3f x (goal within 1.10); "
               "peak %lld kB\n",
               afterTen, afterLast, ratio, bench::StatusKb("VmHWM:"));
        result = ratio <= 1.10 ? 0 : 1;
        if (qEnvironmentVariableIntValue("BENCH_HOLD_END") == 1) {
            fflush(stdout);
            sim.process.kill();
            sim.process.waitForFinished();
            _exit(result);
        }
        soak.TearDown();
    }
    sim.process.kill();
    sim.process.waitForFinished();
    return result;
}
