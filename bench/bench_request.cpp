// One request's round trip: PostRequest -> router -> worker module -> notification
// and answer -> event queue -> event thread -> user callback.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include "clogicmdl.h"
#include "kalvo_client.h"
#include "postrequest.h"

namespace {

// Takes the configure module's place and does no work of its own, so the time measured is that of
// the message path.
class CEchoModule : public CProcessBase
{
public:
    explicit CEchoModule(CProcessBase* router)
        : CProcessBase(router, false)
    {
    }
    int OnRequest(ModuleMessage& m) override
    {
        // The notification is sent from inside the request handler, before it returns. Word 10 is
        // carried over from the request; the target word sends the message to the upper module.
        ModuleMessage done;
        done.w[0] = 25;
        done.w[1] = kKindNotify;
        done.w[10] = m.w[10];
        done.w[ModuleMessage::kSenderWord] = kModuleConfigure;
        done.w[ModuleMessage::kTargetWord] = kModuleUpper;
        SendModuleMessage(done);
        return 1;
    }
};

QSemaphore g_done;

// Any event releases the semaphore, whatever its type, which wakes the benchmark thread waiting in
// acquire.
int OnEvent(int32_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    g_done.release();
    return 0;
}

void BM_RequestRoundTrip(benchmark::State& state)
{
    std::vector<double> micros;
    // Keeps the first 100000 samples from reallocating inside the benchmark loop.
    micros.reserve(100000);
    for (auto _ : state) {
        ClientMessage m;
        m.w[0] = 253;
        m.w[1] = kKindRequest;
        m.w[10] = 1;
        QElapsedTimer t;
        t.start();
        PostRequest(m);
        g_done.acquire();
        micros.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["median_us"] = micros[micros.size() / 2];
        // With 1000 samples the median is index 500 and p99 index 990 of the sorted times.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
// The benchmark thread sleeps while others work, so its CPU time would miss most of the trip.
BENCHMARK(BM_RequestRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    // The override is registered before the client is initialised, so that the echo module is the
    // one in use.
    CLogicMdl::SetModuleOverride(kModuleConfigure, [](CProcessBase* router) { return new CEchoModule(router); });
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Kalvo_Client_UnInit();
    return 0;
}
