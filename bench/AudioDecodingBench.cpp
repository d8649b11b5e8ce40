/*
 * Benchmarks mSBC and SBC decoding of speech-like material, from the bare frame decoders up to the
 * whole report path. The material is encoded once per kind into cached frames, and each benchmark
 * cycles through them so that each iteration decodes one frame or one report. Every benchmark ends
 * with setAudioCounter, which turns its iteration count into seconds of audio per second of run
 * time. The whole-path benchmark wires a fake Bluetooth LE link, the report decoder and the
 * connection parser together, and counts the PCM bytes that reach the parser's callback.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "device/ConnectionDataManager.h"
#include "device/audio/AudioReportDecoder.h"
#include "device/audio/MsbcDecoder.h"
#include "device/audio/SBCUtil.h"
#include "fakes/FakeLinkState.h"
#include "support/SbcFrames.h"

namespace mivora {
namespace {

using test::Bytes;
using test::LibSbc;

// Speech-like material: tones, noise and loud passages, one second of each kind.
std::vector<int16_t> material() {
    return test::concat({test::tone(300, 6000, 16000), test::noise(5, 9000, 16000),
                         test::tone(2500, 30000, 16000), test::nearClipping(16000)});
}

// Function-local static: encoded on the first call and then shared by every later benchmark, so
// encoding stays out of the timed loops.
const std::vector<Bytes>& msbcFrames() {
    static const std::vector<Bytes> frames = LibSbc(LibSbc::Kind::Msbc).encode(material());
    return frames;
}

const std::vector<Bytes>& sbcFrames() {
    static const std::vector<Bytes> frames = LibSbc(LibSbc::Kind::Sbc).encode(material());
    return frames;
}

// kIsRate divides the summed value by elapsed run time: 1,000,000 mSBC frames of 120/16000 =
// 0.0075 s each, decoded in 1 s, give x_realtime 7500.
void setAudioCounter(benchmark::State& state, double secondsPerItem) {
    // Seconds of audio decoded per second of run time: the real-time factor.
    state.counters["x_realtime"] = benchmark::Counter(
        secondsPerItem * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_OwnMsbcPerFrame(benchmark::State& state) {
    const auto& frames = msbcFrames();
    MsbcDecoder decoder;
    uint8_t pcm[MsbcDecoder::kCodeSize];
    size_t i = 0;
    for (auto _ : state) {
        size_t written = 0;
        const Bytes& f = frames[i++ % frames.size()];
        benchmark::DoNotOptimize(decoder.msbcDecode(f.data(), f.size(), pcm, sizeof pcm, &written));
        // Makes the writes into pcm count as observed, so the decode cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
    setAudioCounter(state, 120.0 / 16000);
}
BENCHMARK(BM_OwnMsbcPerFrame);

void BM_LibsbcMsbcPerFrame(benchmark::State& state) {
    const auto& frames = msbcFrames();
    LibSbc decoder(LibSbc::Kind::Msbc);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.decode(frames[i++ % frames.size()]));
    }
    setAudioCounter(state, 120.0 / 16000);
}
BENCHMARK(BM_LibsbcMsbcPerFrame);

// One Bluetooth LE report of 64 bytes: two SBC frames, 512 PCM bytes.
void BM_SbcPathPer64ByteReport(benchmark::State& state) {
    const auto& frames = sbcFrames();
    std::vector<Bytes> reports;
    // Frames are paired into reports; with an odd count the last frame is left out.
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {
        reports.push_back(test::joined({frames[i], frames[i + 1]}));
    }
    SBCUtil sbc;
    AudioReportDecoder decoder(sbc);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.decodeAudioReport(reports[i++ % reports.size()], true));
    }
    // 512 PCM bytes are 256 16-bit samples, which is 0.016 s of audio at 16 kHz.
    setAudioCounter(state, 256.0 / 16000);
}
BENCHMARK(BM_SbcPathPer64ByteReport);

// Report in, PCM handed to the consumer: the parser's classification, the variant choice, the
// decoding and the hand-off.
template <bool Tl>
void BM_WholeAudioPath(benchmark::State& state) {
    std::vector<Bytes> reports;
    if (Tl) {
        for (const Bytes& f : msbcFrames()) {
            // Each mSBC frame gets a three-byte prefix and four trailing zero bytes.
            reports.push_back(test::joined({Bytes{0x0A, 0x01, 0x39}, f, Bytes(4, 0)}));
        }
    } else {
        const auto& frames = sbcFrames();
        for (size_t i = 0; i + 1 < frames.size(); i += 2) {
            reports.push_back(test::joined({frames[i], frames[i + 1]}));
        }
    }
    test::FakeBleLinkState ble;
    ble.writeCharacteristic = Tl ? "B03F" : "FFF2";
    SBCUtil sbc;
    AudioReportDecoder decoder(sbc, nullptr, &ble);
    ConnectionDataManager parser(nullptr, &decoder);
    int64_t bytes = 0;
    parser.pcmAudioCallBack([&](const Bytes& pcm, bool) { bytes += int64_t(pcm.size()); });
    size_t i = 0;
    for (auto _ : state)
        parser.beginProcessingTheConnectionData(reports[i++ % reports.size()], !Tl);
    benchmark::DoNotOptimize(bytes);
    setAudioCounter(state, (Tl ? 120.0 : 256.0) / 16000);
    // Without any PCM the timing would describe a path that drops every report, so the run is
    // marked failed.
    if (bytes == 0) state.SkipWithError("no PCM reached the consumer");
}
BENCHMARK(BM_WholeAudioPath<false>)->Name("BM_WholeAudioPath/sbc_ble_64");
BENCHMARK(BM_WholeAudioPath<true>)->Name("BM_WholeAudioPath/msbc_tl_64");

}  // namespace
}  // namespace mivora
