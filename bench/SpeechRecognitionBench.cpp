#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/linux/PocketSphinxRecognizer.h"
#include "platform/linux/SphinxDecoder.h"
#include "support/SpokenAudio.h"

namespace mivora {
namespace {

constexpr const char* kSentence = "please open the browser and search the web for the weather";

const std::vector<int16_t>& sentence() {
    static const std::vector<int16_t> samples = [] {
        std::vector<uint8_t> pcm = test::spokenPcm(kSentence);
        std::vector<int16_t> out(pcm.size() / 2);
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
        }
        return out;
    }();
    return samples;
}

// One utterance of the sentence through the general English model, fed in the 640-sample
// buffers of a voice session, on this one thread. The model is loaded once, outside the timing,
// as the application keeps it between sessions.
void BM_OfflineRecogniserSentence(benchmark::State& state) {
    auto model = SphinxDecoder::modelFor(PocketSphinxRecognizer::kDefaultModelRoot, "en");
    const auto& samples = sentence();
    if (!model || samples.empty()) {
        state.SkipWithError("no English model, or espeak-ng/sox missing");
        return;
    }
    std::string error;
    auto decoder = SphinxDecoder::load(*model, error);
    if (!decoder) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string text;
    for (auto _ : state) {
        decoder->startUtterance();
        for (size_t at = 0; at < samples.size(); at += 640) {
            decoder->process(samples.data() + at, std::min<size_t>(640, samples.size() - at));
        }
        decoder->endUtterance();
        text = decoder->hypothesis();
        benchmark::DoNotOptimize(text);
    }
    const double audioSeconds = static_cast<double>(samples.size()) / 16000.0;
    // Seconds of speech recognised per second of run time: the ratio to real time.
    state.counters["x_realtime"] = benchmark::Counter(
        audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["audio_s"] = audioSeconds;
    state.SetLabel(text);
}
BENCHMARK(BM_OfflineRecogniserSentence)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace mivora
