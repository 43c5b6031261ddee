// The application core under load, each figure beside a reference measured in the
// same run:
//   1. callback to slot: library callbacks fired on other threads until the facade's
//      signal runs on the GUI thread (median, p99), one thread and bursts from four;
//      reference: a bare queued call from a thread to the GUI thread.
//   2. the shared models filled with 1000 devices of 8 channels in 100 groups, which
//      then connect (time, memory); reference: the library's own load of that list
//      at login. Memory in the steady state: the library's once its login has settled,
//      the models' once every connected device's channel-name request is answered and
//      the process has settled again; resident pages after malloc_trim(0) on both sides
//      (freed blocks do not count) and heap in use. The earlier figure, untrimmed resident
//      pages right after the login and the connect with the requests still out, for comparison.
//   3. 30,000 alarms into the alarm list, per second, through the facade's callback
//      and straight into the model.
// Run: bench/bench_appcore (offscreen; takes about a minute). BENCH_DEVICES=5000 for
// another count of stored devices (default 1000).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <malloc.h>
#include <vector>

#include "appsettings.h"
#include "cgloballogic.h"
#include "cmodelmanager.h"
#include "csqllogmanager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGroups = 100;
constexpr int kChannels = 8;
constexpr int kAlarms = 30000;
constexpr int kLatencySamples = 20000;
constexpr int kBurstThreads = 4;
constexpr int kBurstPerThread = 10000;
const char kAdminPassword[] = "Bench-Adm1n";

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// CPU time of the calling thread, which load on a shared machine does not stretch.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long ResidentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Bytes handed out by malloc in every arena and in blocks of their own mapping, so
// freed memory no longer counts.
long HeapKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// Resident pages of the process's own (anonymous) memory, without mapped files such as
// code that the libraries first run.
long AnonymousKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct Memory
{
    long residentKiB = 0;  // untrimmed: freed blocks the allocator keeps still count
    long trimmedKiB = 0;   // after malloc_trim(0)
    long anonymousKiB = 0; // after malloc_trim(0)
    long heapKiB = 0;
};

// The untrimmed reading comes first, so the earlier figure is read as before.
Memory MeasureMemory()
{
    Memory m;
    m.residentKiB = ResidentKiB();
    m.heapKiB = HeapKiB();
    malloc_trim(0);
    m.trimmedKiB = ResidentKiB();
    m.anonymousKiB = AnonymousKiB();
    return m;
}

void Spin(const std::function<bool()>& done, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Until the trimmed resident size holds within 16 KiB over 200 ms of events: what
// the library frees again soon after a login is not part of either side.
void Settle()
{
    malloc_trim(0);
    long last = ResidentKiB();
    for (int round = 0; round < 25; ++round) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        malloc_trim(0);
        const long now = ResidentKiB();
        if (std::labs(now - last) <= 16)
            return;
        last = now;
    }
}

struct Latency
{
    double medianUs = 0;
    double p99Us = 0;
    double perSecond = 0;
};

Latency Summarise(std::vector<int64_t> ns, int64_t wallNs)
{
    Latency l;
    if (ns.empty())
        return l;
    std::sort(ns.begin(), ns.end());
    l.medianUs = double(ns[ns.size() / 2]) / 1000.0;
    l.p99Us = double(ns[std::min(ns.size() - 1, ns.size() * 99 / 100)]) / 1000.0;
    l.perSecond = wallNs > 0 ? double(ns.size()) * 1e9 / double(wallNs) : 0;
    return l;
}

// Fires `count` callbacks per thread; each carries its send time, the slot takes the
// difference. With `bare`, the same road without the facade: a queued call.
Latency MeasureLatency(CGlobalLogic* logic, int threads, int perThread, bool bare)
{
    const int total = threads * perThread;
    std::vector<int64_t> sent(size_t(total), 0);
    std::vector<int64_t> latency;
    latency.reserve(size_t(total));
    QObject receiver;
    auto record = [&](int index) { latency.push_back(NowNs() - sent[size_t(index)]); };
    QMetaObject::Connection c;
    if (!bare)
        c = QObject::connect(logic, &CGlobalLogic::playbackFastedSpeed, &receiver, record);
    const int64_t start = NowNs();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const int index = t * perThread + i;
                sent[size_t(index)] = NowNs();
                if (bare)
                    QMetaObject::invokeMethod(&receiver, [&record, index] { record(index); }, Qt::QueuedConnection);
                else
                    CGlobalLogic::messageCallback(3, 16, 0, 0, index, 0, 0, 0, logic);
                // One at a time for a single thread: the latency of one event, not of a queue.
                if (threads == 1)
                    while (latency.size() < size_t(index + 1) && NowNs() - sent[size_t(index)] < 1000000000)
                        std::this_thread::yield();
            }
        });
    }
    if (threads == 1) {
        // The single sender waits for each answer; the GUI thread must keep serving.
        while (latency.size() < size_t(total))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    } else {
        Spin([&] { return latency.size() >= size_t(total); });
    }
    const int64_t wall = NowNs() - start;
    for (std::thread& w : workers)
        w.join();
    QObject::disconnect(c);
    return Summarise(latency, wall);
}

bool WriteAppConfig(const QString& home)
{
    QFile ini(home + QStringLiteral("/config.ini"));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    return true;
}

int LoginRecords()
{
    // Named by hand: before the login nobody is logged in to name it.
    const QString file = qEnvironmentVariable("TORVIK_HOME") + QStringLiteral("/data/users/admin/logs.db");
    int n = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_logs"));
        db.setDatabaseName(file);
        if (QFile::exists(file) && db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select count(*) from operateLogInfo where SubLogType=1")) && q.next())
                n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_logs"));
    return n;
}

// Logs in through the facade and waits for the "Login" record of the loaded stores.
bool FacadeLogin(CGlobalLogic* logic)
{
    const int before = LoginRecords();
    if (logic->userLogin(QStringLiteral("admin"), QString::fromLatin1(kAdminPassword), 0, QString()) != 1)
        return false;
    Spin([&] { return LoginRecords() > before; });
    return true;
}

std::atomic<int64_t> g_loadedAt{0};

int OnLibraryEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 3 && code == 21)
        g_loadedAt = NowNs();
    return 0;
}

// The library alone: from the login to its "stores loaded" event.
double LibraryLoadMs()
{
    g_loadedAt = 0;
    Kalvo_Client_Init(0, &OnLibraryEvent, nullptr, 0);
    const int64_t start = NowNs();
    if (Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) != 1)
        return -1;
    while (g_loadedAt.load() == 0 && NowNs() - start < 120000000000LL)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double ms = double(g_loadedAt.load() - start) / 1e6;
    Kalvo_Client_UnInit();
    return ms;
}

}  // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    if (!WriteAppConfig(home.path()))
        return 1;
    AppSettings::load();

    // ---- 1. Callback to slot ----
    if (!qEnvironmentVariableIsSet("BENCH_MODELS_ONLY")) {
        CGlobalLogic* logic = CGlobalLogic::instance();
        MeasureLatency(logic, 1, 2000, false);  // warm-up
        const Latency bare1 = MeasureLatency(logic, 1, kLatencySamples, true);
        const Latency facade1 = MeasureLatency(logic, 1, kLatencySamples, false);
        const Latency bare4 = MeasureLatency(logic, kBurstThreads, kBurstPerThread, true);
        const Latency facade4 = MeasureLatency(logic, kBurstThreads, kBurstPerThread, false);
        std::printf("callback to slot, one at a time (%d):  facade median %.1f us, p99 %.1f us; "
                    "bare queued call median %.1f us, p99 %.1f us; ratio median %.2f\n",
                    kLatencySamples, facade1.medianUs, facade1.p99Us, bare1.medianUs, bare1.p99Us,
                    bare1.medianUs > 0 ? facade1.medianUs / bare1.medianUs : 0.0);
        std::printf("callback to slot, bursts from %d threads (%d):  facade median %.1f us, p99 %.1f us, "
                    "%.0f/s; bare median %.1f us, p99 %.1f us, %.0f/s; ratio throughput %.2f\n",
                    kBurstThreads, kBurstThreads * kBurstPerThread, facade4.medianUs, facade4.p99Us,
                    facade4.perSecond, bare4.medianUs, bare4.p99Us, bare4.perSecond,
                    facade4.perSecond > 0 ? bare4.perSecond / facade4.perSecond : 0.0);
        CGlobalLogic::destroy();
    }

    // ---- 2. The models with 1000 devices ----
    {
        // The stored list: 100 groups of 10 devices, made through the library, then given
        // 8 channels each in the store (as a login of such devices would leave them).
        CGlobalLogic* logic = CGlobalLogic::instance();
        if (!FacadeLogin(logic))
            return 2;
        const int asked = qEnvironmentVariableIntValue("BENCH_DEVICES");
        const int devices = asked > 0 ? asked : 1000;
        std::vector<int> groups;
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(logic->addGroup(QStringLiteral("Group %1").arg(g)));
        // The library takes at most 1000 devices; a larger store is copied row by row.
        const int added = std::min(devices, 1000);
        for (int d = 0; d < added; ++d) {
            const QString address = QStringLiteral("127.3.%1.%2").arg(d / 250).arg(d % 250 + 1);
            const int id = logic->addDevice(groups[size_t(d % kGroups)], 0, address, 1, QString(),
                                            QStringLiteral("admin"), QStringLiteral("pw"),
                                            QStringLiteral("Device %1").arg(d), 0);
            if (id <= 0) {
                std::printf("device %d not stored: %d\n", d, id);
                return 2;
            }
        }
        CGlobalLogic::destroy();
        const QString store = home.path() + QStringLiteral("/data/users/admin/devices.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(store);
            if (!db.open())
                return 2;
            QSqlQuery q(db);
            q.exec(QStringLiteral("UPDATE Devices SET AnalogChan=8, DigitalChan=0, DeviceType=0"));
            for (int copied = added, round = 1; copied < devices; copied += added, ++round)
                q.exec(QStringLiteral("INSERT INTO Devices (GroupID,Name,Address,Port,CloudID,MAC,UserName,Password,"
                                      "AnalogChan,DigitalChan,AlarmChan,DeviceType,LoginType,Vendor,AlarmInputChan) "
                                      "SELECT GroupID,Name||' %1','127.'||(10+%1)||'.'||(ID/250)||'.'||(ID%250+1),Port,"
                                      "CloudID,MAC,UserName,Password,AnalogChan,DigitalChan,AlarmChan,DeviceType,"
                                      "LoginType,Vendor,AlarmInputChan FROM Devices WHERE ID<=%2")
                           .arg(round)
                           .arg(std::min(added, devices - copied)));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));

        const double libraryLoadMs = LibraryLoadMs();
        const Memory before = MeasureMemory();
        QElapsedTimer total;
        total.start();
        CModelManager* models = CModelManager::instance();
        logic = CGlobalLogic::current();
        if (!FacadeLogin(logic))
            return 3;
        const Memory loaded = MeasureMemory();
        Settle();
        const Memory loadedSettled = MeasureMemory();
        QElapsedTimer fill;
        fill.start();
        const double fillCpu0 = ThreadCpuMs();
        logic->getAllDevices();
        const double fillMs = double(fill.nsecsElapsed()) / 1e6;
        const double fillCpuMs = ThreadCpuMs() - fillCpu0;
        // They connect: what the facade does for each device reporting online.
        int disconnects = 0;
        QObject::connect(logic, &CGlobalLogic::deviceDisconected, models, [&disconnects] { ++disconnects; });
        QElapsedTimer connect;
        connect.start();
        const double connectCpu0 = ThreadCpuMs();
        Kalvo_DeviceInfo d;
        std::vector<int> ids;
        for (int r = logic->getFirstDevice(&d); r == 1; r = logic->getNextDevice(&d))
            ids.push_back(d.ID);
        for (int id : ids)
            emit logic->updateDeviceStatus(id, 1);
        const double connectMs = double(connect.nsecsElapsed()) / 1e6;
        const double connectCpuMs = ThreadCpuMs() - connectCpu0;
        const long afterResident = ResidentKiB();
        const long afterHeap = HeapKiB();
        auto channelRows = [&] {
            int n = 0;
            for (int id : ids)
                if (QStandardItem* item = models->findDeviceItem(CModelManager::DeviceTree, id))
                    n += item->rowCount();
            return n;
        };
        const int rowsConnected = channelRows();
        const int namesOut = models->pendingChannelNameRequests();
        QElapsedTimer answers;
        answers.start();
        Spin([&] { return models->pendingChannelNameRequests() == 0; });
        const double answersMs = double(answers.nsecsElapsed()) / 1e6;
        Settle();
        const Memory settled = MeasureMemory();
        const int rowsSettled = channelRows();
        auto ratio = [](double part, double whole) { return whole > 0 ? part / whole : 0.0; };
        std::printf("models, %zu devices of %d channels in %d groups: fill %.1f ms, connect %.1f ms "
                    "(%d channel rows in the device tree), together %.1f ms (goal under 150 ms at 1000 devices; "
                    "CPU of the GUI thread %.1f + %.1f ms); library's load at login %.1f ms; "
                    "ratio %.2f (target below 10)\n",
                    ids.size(), kChannels, kGroups, fillMs, connectMs, rowsConnected, fillMs + connectMs, fillCpuMs,
                    connectCpuMs, libraryLoadMs, ratio(fillMs + connectMs, libraryLoadMs));
        const long libraryTrimmed = loadedSettled.trimmedKiB - before.trimmedKiB;
        const long modelsTrimmed = settled.trimmedKiB - loadedSettled.trimmedKiB;
        const long libraryAnonymous = loadedSettled.anonymousKiB - before.anonymousKiB;
        const long modelsAnonymous = settled.anonymousKiB - loadedSettled.anonymousKiB;
        const long libraryHeap = loadedSettled.heapKiB - before.heapKiB;
        const long modelsHeap = settled.heapKiB - loadedSettled.heapKiB;
        std::printf("models' memory, steady state (%d channel-name requests left after %.0f ms, %d channel rows, "
                    "%d disconnects meanwhile): resident after malloc_trim: library with its list %ld KiB, the "
                    "models %ld KiB more, ratio %.2f (target below 10); of that anonymous (no mapped files): library "
                    "%ld KiB, the models %ld KiB more, ratio %.2f; heap in use: library %ld KiB, the models "
                    "%ld KiB more, ratio %.2f\n",
                    models->pendingChannelNameRequests(), answersMs, rowsSettled, disconnects, libraryTrimmed,
                    modelsTrimmed, ratio(modelsTrimmed, libraryTrimmed), libraryAnonymous, modelsAnonymous,
                    ratio(modelsAnonymous, libraryAnonymous), libraryHeap, modelsHeap,
                    ratio(modelsHeap, libraryHeap));
        const long libraryResident = loaded.residentKiB - before.residentKiB;
        std::printf("models' memory, earlier figure (untrimmed, right after the connect, %d channel-name requests "
                    "out): resident: library with its list %ld KiB, the models %ld KiB more, ratio %.2f; heap in "
                    "use: the models %ld KiB more, ratio %.2f\n",
                    namesOut, libraryResident, afterResident - loaded.residentKiB,
                    ratio(afterResident - loaded.residentKiB, libraryResident), afterHeap - loaded.heapKiB,
                    ratio(afterHeap - loaded.heapKiB, loaded.heapKiB - before.heapKiB));

        // ---- 3. 30,000 alarms ----
        models->onClearList();
        Kalvo_LogInfo alarm;
        std::memset(&alarm, 0, sizeof alarm);
        alarm.LogType = 1;
        alarm.SubLogType = 2;
        alarm.Year = 2024;
        alarm.Month = 6;
        alarm.Day = 1;
        alarm.DeviceID = ids.empty() ? 0 : ids.front();
        alarm.ChannelID = 3;
        double directS = 0;
        for (int round = 0; round < 2; ++round) {  // the first round also grows the allocator
            QElapsedTimer direct;
            direct.start();
            for (int i = 0; i < kAlarms - 1; ++i)
                models->onAlarmInfo(alarm);
            directS = double(direct.nsecsElapsed()) / 1e9;
            models->onClearList();
        }
        AppSettings::setMotionDetectAlarm(true);
        const QStandardItemModel* list = models->getModel(CModelManager::AlarmList);
        QElapsedTimer viaCallback;
        viaCallback.start();
        std::thread library([logic, &alarm] {
            for (int i = 0; i < kAlarms - 1; ++i)
                CGlobalLogic::messageCallback(8, 2, alarm.DeviceID, 3, 1717200000 + i, 1, 0, 0, logic);
        });
        Spin([&] { return list->rowCount() >= kAlarms - 1; });
        const double callbackS = double(viaCallback.nsecsElapsed()) / 1e9;
        library.join();
        std::printf("alarm list, %d alarms: straight into the model %.0f/s; through the facade's callback %.0f/s "
                    "(%d rows)\n",
                    kAlarms - 1, (kAlarms - 1) / directS, (kAlarms - 1) / callbackS, list->rowCount());
        std::printf("total %.1f s\n", double(total.nsecsElapsed()) / 1e9);
        CGlobalLogic::destroy();
        CModelManager::release();
    }
    return 0;
}
