/*
 * Times how the connection parser classifies three kinds of report (audio, information and key)
 * and hands each one to its handler. One CountingHandlers object stands in for all three handler
 * interfaces, so the loops measure the parser's own work.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "device/AudioFrameDecoder.h"
#include "device/ConnectionDataManager.h"
#include "device/DeviceInfoReports.h"
#include "device/KeyEventSink.h"

namespace mivora {
namespace {

using Bytes = std::vector<uint8_t>;

// Each handler call bumps seen, and decodeAudioReport returns the same 256 zero bytes without
// decoding, so the audio benchmark times only classification and the PCM hand-off.
struct CountingHandlers : DeviceInfoReports, AudioFrameDecoder, KeyEventSink {
    int64_t seen = 0;
    Bytes pcm = Bytes(256, 0);
    bool isTarnik() override { return false; }
    void setTarNikMouseInfo(const Bytes&) override { ++seen; }
    void setMouseInfo(const Bytes&, bool) override { ++seen; }
    void setUsbAudioInputMode(bool) override { ++seen; }
    Bytes decodeAudioReport(const Bytes&, bool) override { return pcm; }
    void setIsBluetooth(bool) override {}
    void pressEventHandle(int32_t) override { ++seen; }
};

// The hot path while a key is held: an audio report classified and its PCM handed over.
void BM_AudioReport(benchmark::State& state) {
    CountingHandlers h;
    ConnectionDataManager parser(&h, &h, &h);
    int64_t bytes = 0;
    // Summing PCM sizes in the callback gives the hand-off a result that DoNotOptimize can keep
    // alive.
    parser.pcmAudioCallBack([&](const Bytes& pcm, bool) { bytes += int64_t(pcm.size()); });
    Bytes report(64, 0x5a);
    report[0] = 0x9c;
    report[1] = 0x31;
    for (auto _ : state) parser.beginProcessingTheConnectionData(report, true);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_AudioReport);

void BM_InformationReport(benchmark::State& state) {
    CountingHandlers h;
    ConnectionDataManager parser(&h, &h, &h);
    Bytes report{0x0a, 0x04, 0x00, 0x50, 0x22, 0x00, 0x05, 0x3a,
                 0x0c, 0x01, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    for (auto _ : state) parser.beginProcessingTheConnectionData(report, false);
    // Reading seen after the loop keeps the handler calls from being optimised away.
    benchmark::DoNotOptimize(h.seen);
}
BENCHMARK(BM_InformationReport);

// A key event also writes its log line; stdout goes to /dev/null when the benchmark runs quietly.
void BM_KeyReport(benchmark::State& state) {
    CountingHandlers h;
    ConnectionDataManager parser(&h, &h, &h);
    Bytes report{0x0a, 0x00, 0x00, 0x00, 0x00, 0x21};
    for (auto _ : state) parser.beginProcessingTheConnectionData(report, true);
    benchmark::DoNotOptimize(h.seen);
}
BENCHMARK(BM_KeyReport);

}  // namespace
}  // namespace mivora
