/*
 * Times two media routines on their own: AddPrivateHead1 for a 64 KiB key frame, and EncodeALaw
 * for one microphone block. Each benchmark prepares its input and output buffers before the timed
 * loop, so allocation and filling stay out of the figures. Throughput is reported from the input
 * length times the iterations.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "g711.h"
#include "kalvo_client.h"

namespace {

void BM_AddPrivateHead1KeyFrame(benchmark::State& state)
{
    const int length = 64 * 1024;
    std::vector<uint8_t> data(length, 0x5A);
    std::vector<uint8_t> buffer(16 + length);
    Kalvo_FrameInfo frame{};
    frame.data = data.data();
    frame.year = 2017;
    frame.month = 2;
    frame.day = 15;
    frame.hour = 9;
    frame.minute = 5;
    frame.second = 3;
    frame.frameRate = 25;
    frame.width = 1920;
    frame.height = 1080;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AddPrivateHead1(&frame, buffer.data(), KALVO_FRAME_KEY, length));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_AddPrivateHead1KeyFrame);

// One microphone block: 320 samples, 40 ms at 8 kHz.
void BM_EncodeALawBlock(benchmark::State& state)
{
    const int length = 640;
    std::vector<uint8_t> samples(length);
    for (int i = 0; i < length / 2; ++i) {
        // The low byte is stored first. For i = 1 the value is 2731 ^ 512 = 2219, or 0x08AB,
        // stored as AB 08.
        const auto s = static_cast<uint16_t>((i * 2731) ^ (i << 9));  // spread over all steps
        samples[2 * i] = static_cast<uint8_t>(s);
        samples[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
    std::vector<uint8_t> output(length / 2);
    int count = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeALaw(samples.data(), output.data(), length, &count));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * length);
}
BENCHMARK(BM_EncodeALawBlock);

}  // namespace

BENCHMARK_MAIN();
