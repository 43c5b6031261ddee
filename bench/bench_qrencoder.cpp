// The QR encoder beside the system's QR library on the same text in the same run: a
// version-40 symbol at level M, version and mask chosen by each encoder.
#include <benchmark/benchmark.h>

#include <qrencode.h>

#include <memory>
#include <string>

#include "qrencoder.h"

namespace {

// 2331 bytes: the most a version-40 symbol holds at M in 8-bit mode; a mixed text
// whose segments both encoders must choose.
std::string Text(int kind)
{
    std::string out;
    static const char bytes[] = "device uuid 4f1c-ab:92/";
    static const char mixed[] = "TORVIK-UUID 0123456789012345 dev/";
    const char* source = kind == 0 ? bytes : mixed;
    const size_t n = kind == 0 ? sizeof bytes - 1 : sizeof mixed - 1;
    const size_t length = kind == 0 ? 2331 : 2600;
    for (size_t i = 0; out.size() < length; ++i)
        out += source[i % n];
    return out;
}

void Ours(benchmark::State& state)
{
    const std::string text = Text(int(state.range(0)));
    auto encoder = std::make_unique<QrEncoder>();
    for (auto _ : state) {
        if (!encoder->encode(1, 0, false, -1, text.c_str(), int(text.size())))
            state.SkipWithError("no symbol");
        benchmark::DoNotOptimize(encoder->modules[0]);
    }
    state.counters["version"] = encoder->version;
}

void Reference(benchmark::State& state)
{
    const std::string text = Text(int(state.range(0)));
    int version = 0;
    for (auto _ : state) {
        QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        if (!code) {
            state.SkipWithError("no symbol");
            break;
        }
        version = code->version;
        benchmark::DoNotOptimize(code->data[0]);
        QRcode_free(code);
    }
    state.counters["version"] = version;
}

}  // namespace

BENCHMARK(Ours)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
