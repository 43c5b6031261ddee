// Configuration records by type against an in-process simulator on loopback, each
// beside the bare device-library call that moves the same bytes in the same run:
// get and save of a 150-byte, a 166 KB and a 3.9 MB record, and one device log page.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cdevicelogpager.h"
#include "cdeviceinfomanager.h"
#include "cdevsim.h"
#include "configrecords.h"
#include "cquorrelinstance.h"
#include "deviceconfigtypes.h"
#include "dusker.h"
#include "isocketinterface.h"
#include "messagenames.h"

using namespace DeviceConfig;

namespace {

// Everything the benchmark bodies share. One instance lives on main's stack and outlives all runs;
// main fills it step by step, since each later member depends on the simulator already running.
struct Setup
{
    QTemporaryDir home;
    CDevSim sim;
    int32_t device = 0;
    // The bare library calls take this handle directly, while the record calls start from the
    // device ID and the instance.
    int32_t login = 0;
    CQuorrelInstanceTable table;
    std::shared_ptr<CQuorrelInstance> instance;
};
// Set by main before any benchmark runs; the bodies dereference it without a check.
Setup* g = nullptr;

// One record described for both roads: type and extra feed configrecords, command and channel feed
// the bare call. The type also gives the buffer size through RecordSize, so both roads move the
// same number of bytes.
struct Case
{
    int32_t type;
    uint32_t command;
    int32_t channel;  // the device command's channel
    int32_t extra;
};
// The benchmark argument indexes this table and the one for saves, so the rows must match
// DenseRange(0, 2) below: argument 1 picks the alarm-input record in both.
const Case kCases[] = {{kAbility, kCmdAbility, -1, -1}, {kAlarmIn, kCmdAlarmIn, 0, 0}, {kEncode, kCmdEncode, -1, -1}};
// The 150-byte record has no save: the 140-byte service record of kind 21 stands in.
const Case kSaveCases[] = {{25, kCmdNetService, 21, -1}, {kAlarmIn, kCmdAlarmIn, 0, 0}, {kEncode, kCmdEncode, -1, -1}};

void BareGet(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    // Allocated once outside the loop, so the timing covers the call and not the allocation.
    std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
    uint32_t returned = 0;
    for (auto _ : state)
        if (Dusker_GetDevConfig(g->login, c.command, c.channel, buffer.data(), uint32_t(buffer.size()), &returned,
                                10000) != 1)
            state.SkipWithError("get failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void GetByType(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
    // The request holds a plain pointer into the local vector, which therefore has to stay alive
    // and unresized for the whole loop.
    configrecords::GetRequest r{g->device, 0, c.type, buffer.data(), int32_t(buffer.size()), c.extra};
    for (auto _ : state)
        if (configrecords::GetByType(g->instance.get(), r).result != 1)
            state.SkipWithError("get failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}

void BareSave(benchmark::State& state)
{
    const Case& c = kSaveCases[state.range(0)];
    std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
    uint32_t returned = 0;
    // Reads the record once, untimed, so that the loop writes the device's own content back to it
    // rather than a zeroed buffer.
    Dusker_GetDevConfig(g->login, c.command, c.channel, buffer.data(), uint32_t(buffer.size()), &returned, 10000);
    for (auto _ : state)
        if (Dusker_SetDevConfig(g->login, c.command, c.channel, buffer.data(), uint32_t(buffer.size()), 10000) != 1)
            state.SkipWithError("save failed");
}

void SaveByType(benchmark::State& state)
{
    const Case& c = kSaveCases[state.range(0)];
    std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
    configrecords::GetRequest r{g->device, 0, c.type, buffer.data(), int32_t(buffer.size()), c.extra};
    configrecords::GetByType(g->instance.get(), r);
    for (auto _ : state)
        if (configrecords::SaveByType(g->instance.get(), g->device, 0, c.type, buffer.data(),
                                      int32_t(buffer.size())) != 1)
            state.SkipWithError("save failed");
}

// Builds a log search in epoch seconds, from 30 days back (30 * 86400 = 2,592,000 s) to one day
// ahead, so entries stamped today fall inside the window.
ModuleMessage NewSearch()
{
    ModuleMessage m;
    m.w[msgword::kCode] = msgcode::kDeviceLog;
    m.w[msgword::kDevice] = g->device;
    m.w[11] = int32_t(QDateTime::currentSecsSinceEpoch() - 30 * 86400);
    m.w[12] = int32_t(QDateTime::currentSecsSinceEpoch() + 86400);
    return m;
}

// The same search straight through the library, with whole dates instead of seconds: the end is
// midnight at the start of tomorrow, which still covers all of today. Anything but a full page of
// 128 records is an error, so both log benchmarks time equal work.
void BareLogPage(benchmark::State& state)
{
    auto list = std::make_unique<Dusker_LogList>();
    Dusker_LogQuery query{};
    const QDateTime from = QDateTime::currentDateTime().addDays(-30);
    const QDateTime to = QDateTime::currentDateTime().addDays(1);
    query.begin = {from.date().year(), from.date().month(), from.date().day(), 0, 0, 0, 0, 0};
    query.end = {to.date().year(), to.date().month(), to.date().day(), 0, 0, 0, 0, 0};
    for (auto _ : state)
        if (!Dusker_FindDVRLog(g->login, &query, list.get(), int32_t(sizeof *list), 4000) || list->count != 128)
            state.SkipWithError("log search failed");
}

void LogPage(benchmark::State& state)
{
    CDeviceLogPager pager;
    int records = 0;
    const ModuleMessage request = NewSearch();
    for (auto _ : state) {
        records = 0;
        // Adds 1 for a message with the log code and 0 for any other. The total is checked as soon
        // as OnRequest returns, so the page has to be delivered within that call.
        pager.OnRequest(request, [&records](ModuleMessage& m) { records += m.Code() == msgcode::kDeviceLog; });
        if (records != 128)
            state.SkipWithError("page incomplete");
    }
}

// Real time, because a call mostly waits for the simulator's answer, which the CPU time of the
// calling thread would leave out.
BENCHMARK(BareGet)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(GetByType)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareSave)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SaveByType)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareLogPage)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(LogPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Setup setup;
    g = &setup;
    // Set before the device manager is first used, so data kept under this path lands in the
    // temporary directory, which is deleted along with setup.
    qputenv("TORVIK_HOME", setup.home.path().toLocal8Bit());
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig d;
    d.id = "bench";
    d.address = "127.0.9.1";
    d.users = {{QStringLiteral("admin"), QStringLiteral("bench-pass")}};
    d.analog = 4;
    d.alarmIn = 4;
    fleet.devices.append(d);
    if (!setup.sim.Start(fleet, 0).isEmpty())
        return 1;
    // The log benchmarks demand 128 records a page, so the log is filled well beyond that.
    setup.sim.Control("LOGFILL bench 1000");
    Kalvo_DeviceInfo device;
    std::strcpy(device.Address, "127.0.9.1");
    std::strcpy(device.Password, "bench-pass");
    std::strcpy(device.Name, "bench");
    // Asked for only after Start has succeeded; index 0 is the one device appended to the fleet.
    device.Port = setup.sim.DevicePort(0);
    CDeviceInfoManager::GetInstance()->AddDevice(&device);
    setup.device = device.ID;
    ISocketInterFace* adapter = GetSocketInterFace(0, kVendorOwn);
    Kalvo_DeviceInfo result = device;
    setup.login = adapter->ConnectDevice(device, &result);
    if (setup.login <= 0)
        return 2;
    // The login was made on the adapter itself, so its handle is put into the stored record by
    // hand, before the instance is fetched. Release gives back the reference that AcquireDevice
    // took.
    Kalvo_DeviceInfo* record = CDeviceInfoManager::GetInstance()->AcquireDevice(setup.device);
    CDeviceInfoManager::GetInstance()->UpdateRecord(record, [&](Kalvo_DeviceInfo& r) { r.LoginHandle = setup.login; });
    record->Release();
    setup.instance = setup.table.Fetch(setup.device);
    // The simulator builds each record on first use: not part of any measurement.
    for (const Case& c : kCases) {
        std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
        configrecords::GetRequest r{setup.device, 0, c.type, buffer.data(), int32_t(buffer.size()), c.extra};
        configrecords::GetByType(setup.instance.get(), r);
    }
    // Type 25 appears only among the save cases, so the loop above has not touched it; the other
    // two are simply read again.
    for (const Case& c : kSaveCases) {
        std::vector<char> buffer(static_cast<size_t>(RecordSize(c.type)));
        uint32_t returned = 0;
        Dusker_GetDevConfig(setup.login, c.command, c.channel, buffer.data(), uint32_t(buffer.size()), &returned,
                            10000);
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only a reminder to compare the two rows by eye: no ratio is computed and the exit code does
    // not depend on it.
    std::printf("goal: LogPage within 3x BareLogPage (real time)\n");
    // Taken down in reverse: the instance before its table, then the adapter, and the simulator
    // last so that it is still there while its clients close.
    setup.instance.reset();
    setup.table.Clear();
    ReleaseSocketInterFace(0, kVendorOwn);
    setup.sim.Stop();
    return 0;
}
