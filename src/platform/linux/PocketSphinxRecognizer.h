#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/SpeechRecognizer.h"

namespace mivora {

class SphinxDecoder;

// Offline recognition with PocketSphinx and the models Debian installs. Decoding runs on one
// worker thread of its own, which keeps the loaded model between streams; results reach the
// handler on the main loop.
class PocketSphinxRecognizer : public SpeechRecognizer {
  public:
    static constexpr const char* kDefaultModelRoot = "/usr/share/pocketsphinx/model";

    struct Config {
        std::filesystem::path modelRoot = kDefaultModelRoot;
        // A JSGF grammar in place of the general language model (a closed set of phrases).
        std::optional<std::filesystem::path> grammar;
        // A stream ends by itself after this much audio, as the search grows with the utterance.
        double maxStreamSeconds = 60.0;
        // Partial results come at most once per this much audio.
        double partialIntervalSeconds = 0.2;
        // Audio waiting for the decoder beyond this is dropped (a stalled decoder holds no more).
        double maxBacklogSeconds = 120.0;
    };

    explicit PocketSphinxRecognizer(Dispatch& dispatch);
    PocketSphinxRecognizer(Dispatch& dispatch, Config config);
    ~PocketSphinxRecognizer() override;

    bool supportsLocale(const std::string& locale) const override;
    std::vector<std::string> supportedLocales() const override;
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(const std::string& locale,
                                                           const Options& options,
                                                           ResultHandler handler) override;

  private:
    struct Stream;
    class Task;
    enum class JobKind { Start, Audio, End };
    struct Job {
        JobKind kind;
        std::shared_ptr<Stream> stream;
        std::vector<int16_t> samples;
    };

    void post(Job job);
    void workerLoop();
    void run(Job& job);
    void start(const std::shared_ptr<Stream>& stream);
    void decode(const std::shared_ptr<Stream>& stream, const std::vector<int16_t>& samples);
    // Ends the stream's utterance and reports its last word: the final text, or an error.
    void finish(const std::shared_ptr<Stream>& stream, const std::string& failure = {});
    void report(const std::shared_ptr<Stream>& stream,
                std::optional<SpeechRecognitionResult> result,
                std::optional<SpeechRecognitionError> error);

    Dispatch& dispatch_;
    const Config config_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> jobs_;
    bool stopping_ = false;

    // Worker thread only.
    std::string decoderKey_;
    std::unique_ptr<SphinxDecoder> decoder_;
    std::shared_ptr<Stream> active_;

    std::thread worker_;
};

}  // namespace mivora
