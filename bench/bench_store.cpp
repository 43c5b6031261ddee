// Device store: loading a full device list at login, and adding devices one by one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstring>

#include "bareinserts.h"
#include "userdatafolder.h"
#include "cdeviceinfomanager.h"

namespace {

constexpr int kDevices = 1000;  // the most the add exports allow
constexpr int kGroups = 100;

// Reopens the one shared store in a folder under the given temporary home. TORVIK_HOME is set
// before UserDataFolder runs, so the folder is worked out with it in place. The home must outlive
// the use of the store, since QTemporaryDir deletes its directory when it goes.
void LogIn(const QTemporaryDir& home, const char* user)
{
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    CDeviceInfoManager::GetInstance()->Reopen(torvik::UserDataFolder(QString::fromLocal8Bit(user), 0), false);
}

Kalvo_DeviceInfo Device(int i)
{
    Kalvo_DeviceInfo d;
    std::snprintf(d.Name, sizeof d.Name, "camera %04d", i);
    std::snprintf(d.Address, sizeof d.Address, "10.1.%d.%d", i / 250, i % 250 + 1);
    std::snprintf(d.Password, sizeof d.Password, "pass-%d-word", i);
    std::snprintf(d.MAC, sizeof d.MAC, "00:12:34:56:%02x:%02x", i / 256, i % 256);
    // Runs from 0 to 100: i = 100 gives 100 and i = 101 wraps to 0.
    d.GroupID = i % (kGroups + 1);
    d.AnalogChan = 16;
    return d;
}

void BM_LoadGroupsAndDevices(benchmark::State& state)
{
    QTemporaryDir home;
    LogIn(home, "bench-load");
    CDeviceInfoManager* store = CDeviceInfoManager::GetInstance();
    // One transaction around the 1100 adds spares a commit per row. Their results are not looked
    // at here; a missing row shows in the count check after the loop.
    store->Database().Transaction([&] {
        for (int g = 1; g <= kGroups; ++g) {
            Kalvo_DeviceGroupInfo group{};
            std::snprintf(group.Name, sizeof group.Name, "group %d", g);
            store->AddGroup(&group);
        }
        for (int i = 0; i < kDevices; ++i) {
            Kalvo_DeviceInfo d = Device(i);
            store->AddDevice(&d);
        }
        return true;
    });
    for (auto _ : state) {
        benchmark::DoNotOptimize(store->LoadAllGroups());
        benchmark::DoNotOptimize(store->LoadAllDevices());
    }
    // The store counts one group more than the 100 added above. With two or more passes, this also
    // catches a load that appends to the list instead of replacing it.
    if (store->GetDeviceCount() != kDevices || store->GetGroupCount() != kGroups + 1)
        state.SkipWithError("the store did not load every row");
    state.SetItemsProcessed(int64_t(state.iterations()) * (kDevices + kGroups));
}
BENCHMARK(BM_LoadGroupsAndDevices)->Unit(benchmark::kMillisecond);

// Each add is a statement of its own, as when the operator adds devices.
void BM_AddDevices(benchmark::State& state)
{
    for (auto _ : state) {
        // Making the folder and opening the store stay out of the figure. Each pass needs an empty
        // store, because it adds the same addresses again.
        state.PauseTiming();
        QTemporaryDir home;
        LogIn(home, "bench-add");
        CDeviceInfoManager* store = CDeviceInfoManager::GetInstance();
        state.ResumeTiming();
        for (int i = 0; i < kDevices; ++i) {
            Kalvo_DeviceInfo d = Device(i);
            if (!store->AddDevice(&d)) {
                state.SkipWithError("add failed");
                break;
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDevices);
}
// The count is fixed, so the library does not raise it to fill its minimum time; each pass already
// makes 1000 adds.
BENCHMARK(BM_AddDevices)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference beside it: the same inserts into a bare SQLite file.
void BM_BareInserts(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir folder;
        const double ms = bench::BareInsertsMs(folder.path(), kDevices);
        if (ms < 0) {
            state.SkipWithError("insert failed");
            break;
        }
        state.SetIterationTime(ms / 1000.0);  // the inserts alone, not the file's creation
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kDevices);
}
BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the SQL driver plug-in needs it
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
