/*
 * Turns 16-bit little-endian PCM that callers push into recognition results, all decoding done on
 * one worker thread. recognitionTask posts a Start job and hands back a Task; appendAudio packs
 * bytes into samples and posts Audio jobs, and endAudio or cancel posts End. The worker takes jobs
 * from jobs_ in order under mutex_ and sends them to start, decode and finish. A shared Stream
 * holds caller-side state guarded by inputMutex, worker-only state, and the atomics backlog and
 * cancelled used by both threads. report moves each result onto the Dispatch, where it is dropped
 * if the stream has been cancelled by then.
 */
#include "platform/linux/PocketSphinxRecognizer.h"

#include <pthread.h>

#include <atomic>

#include "core/Log.h"
#include "core/crash/PZCrashSignalExceptionHandler.h"
#include "platform/linux/SphinxDecoder.h"

namespace mivora {

namespace {
// Every limit given in seconds becomes a sample count at this rate.
constexpr double kSampleRate = 16000.0;

size_t samplesFor(double seconds) {
    // Truncates, and a zero or negative time gives 0: for example, 0.2 s gives 3200 samples.
    return seconds > 0 ? static_cast<size_t>(seconds * kSampleRate) : 0;
}
}  // namespace

struct PocketSphinxRecognizer::Stream {
    SphinxDecoder::Model model;
    Options options;
    ResultHandler handler;
    std::atomic<bool> cancelled{false};
    // The caller adds to it under inputMutex, and run subtracts before decoding, so it counts
    // samples posted but not yet handed to the decoder.
    std::atomic<size_t> backlog{0};  // samples queued, not yet decoded

    // Caller side: the odd byte of a buffer waits for the next one.
    std::mutex inputMutex;
    bool audioEnded = false;
    bool backlogLogged = false;
    // The low byte of a sample whose high byte arrives in the next buffer.
    std::optional<uint8_t> carry;

    // Worker side.
    bool started = false;
    // Once set, decode ignores the stream, and finish returns at once, so each stream is ended at
    // most once.
    bool done = false;
    size_t decoded = 0;
    // Samples decoded since the last partial-result check.
    size_t sincePartial = 0;
    std::string lastPartial;
};

class PocketSphinxRecognizer::Task : public SpeechRecognitionTask {
  public:
    Task(PocketSphinxRecognizer& owner, std::shared_ptr<Stream> stream)
        : owner_(owner), stream_(std::move(stream)) {}

    void appendAudio(const std::vector<uint8_t>& pcm) override {
        std::vector<int16_t> samples;
        {
            std::lock_guard<std::mutex> lock(stream_->inputMutex);
            if (stream_->audioEnded || stream_->cancelled || pcm.empty()) return;
            const size_t limit = samplesFor(owner_.config_.maxBacklogSeconds);
            // The whole buffer is refused, not trimmed: at 120 s the limit is 1,920,000 samples,
            // and a 3200-byte buffer counts as 1600 more.
            if (stream_->backlog.load() + pcm.size() / 2 > limit) {
                // Logged only on the first drop of each stream.
                if (!stream_->backlogLogged) HXLog("recogniser behind, audio dropped");
                stream_->backlogLogged = true;
                return;
            }
            samples.reserve(pcm.size() / 2 + 1);
            size_t i = 0;
            // A previous 5-byte buffer left its fifth byte here, so this buffer's first byte
            // becomes that sample's high byte and pairing resumes at index 1.
            if (stream_->carry) {
                samples.push_back(static_cast<int16_t>(*stream_->carry | (pcm[0] << 8)));
                stream_->carry.reset();
                i = 1;
            }
            for (; i + 1 < pcm.size(); i += 2) {
                samples.push_back(static_cast<int16_t>(pcm[i] | (pcm[i + 1] << 8)));
            }
            if (i < pcm.size()) stream_->carry = pcm[i];
            stream_->backlog += samples.size();
        }
        // Posted after the lock is released; the job takes the samples.
        if (!samples.empty()) owner_.post({JobKind::Audio, stream_, std::move(samples)});
    }

    // Posts End at most once per stream; later calls and cancel after end do nothing.
    void endAudio() override {
        {
            std::lock_guard<std::mutex> lock(stream_->inputMutex);
            if (stream_->audioEnded) return;
            stream_->audioEnded = true;
        }
        owner_.post({JobKind::End, stream_, {}});
    }

    void cancel() override {
        // Set before End is posted, so the worker sees it when it ends the stream and reports
        // nothing.
        stream_->cancelled = true;
        endAudio();
    }

  private:
    PocketSphinxRecognizer& owner_;
    std::shared_ptr<Stream> stream_;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(Dispatch& dispatch)
    : PocketSphinxRecognizer(dispatch, Config{}) {}

PocketSphinxRecognizer::PocketSphinxRecognizer(Dispatch& dispatch, Config config)
    : dispatch_(dispatch), config_(std::move(config)), worker_([this] { workerLoop(); }) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The worker stops at its next wake, and jobs still queued are dropped without any report.
        stopping_ = true;
    }
    ready_.notify_all();
    worker_.join();
}

bool PocketSphinxRecognizer::supportsLocale(const std::string& locale) const {
    return SphinxDecoder::modelFor(config_.modelRoot, locale).has_value();
}

std::vector<std::string> PocketSphinxRecognizer::supportedLocales() const {
    return SphinxDecoder::modelNames(config_.modelRoot);
}

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognitionTask(
    const std::string& locale, const Options& options, ResultHandler handler) {
    auto model = SphinxDecoder::modelFor(config_.modelRoot, locale);
    // Returns no task when no model matches the locale or the handler is empty.
    if (!model || !handler) return nullptr;
    // The configured grammar overrides the model's own and becomes part of the decoder key.
    model->grammar = config_.grammar;
    auto stream = std::make_shared<Stream>();
    stream->model = *model;
    stream->options = options;
    stream->handler = std::move(handler);
    // Posted before the Task exists, so this stream's Start always runs before any of its Audio or
    // End jobs.
    post({JobKind::Start, stream, {}});
    return std::make_shared<Task>(*this, stream);
}

void PocketSphinxRecognizer::post(Job job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void PocketSphinxRecognizer::workerLoop() {
    PZCrashSignalExceptionHandler::installAlternateStack();
    pthread_setname_np(pthread_self(), "asr.sphinx");
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Checked before the queue, so pending jobs never run once stopping.
            if (stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        run(job);
    }
    // Closes an utterance left open when the loop stops.
    if (decoder_ && decoder_->inUtterance()) decoder_->endUtterance();
}

void PocketSphinxRecognizer::run(Job& job) {
    const auto& stream = job.stream;
    switch (job.kind) {
        case JobKind::Start:
            start(stream);
            break;
        case JobKind::Audio:
            // Subtracted even when decode then drops the samples, so backlog never keeps dropped
            // audio.
            stream->backlog -= job.samples.size();
            decode(stream, job.samples);
            break;
        case JobKind::End:
            finish(stream);
            break;
    }
}

void PocketSphinxRecognizer::start(const std::shared_ptr<Stream>& stream) {
    // One decoder serves one stream at a time: an older stream still open ends here.
    if (active_ && active_ != stream) finish(active_);
    stream->started = true;
    if (stream->cancelled) {
        stream->done = true;
        return;
    }
    const SphinxDecoder::Model& model = stream->model;
    // The decoder is reloaded only when the acoustic model, language model or grammar path
    // differs, so streams with the same model reuse the loaded one.
    std::string key = model.acoustic.string() + "|" + model.languageModel.string() + "|" +
                      (model.grammar ? model.grammar->string() : std::string());
    if (!decoder_ || key != decoderKey_) {
        decoder_.reset();
        decoderKey_.clear();
        std::string error;
        decoder_ = SphinxDecoder::load(model, error);
        if (!decoder_) {
            stream->done = true;
            // A failed load reports the loader's error and leaves no decoder, so the next stream
            // tries loading again.
            report(stream, std::nullopt, SpeechRecognitionError{error});
            return;
        }
        decoderKey_ = key;
    }
    if (!decoder_->startUtterance()) {
        stream->done = true;
        report(stream, std::nullopt, SpeechRecognitionError{"the recogniser could not start"});
        return;
    }
    active_ = stream;
}

void PocketSphinxRecognizer::decode(const std::shared_ptr<Stream>& stream,
                                    const std::vector<int16_t>& samples) {
    // Audio for a stream that failed to start, or was replaced by a newer one, is dropped.
    if (stream->done || active_ != stream) return;
    if (stream->cancelled) {
        finish(stream);
        return;
    }
    const size_t limit = samplesFor(config_.maxStreamSeconds);
    size_t take = samples.size();
    // At 60 s the limit is 960,000; with 959,000 already decoded, a buffer of 1600 samples is cut
    // to 1000 and the stream then finishes.
    if (limit > 0 && stream->decoded + take > limit) take = limit - stream->decoded;
    if (!decoder_->process(samples.data(), take)) {
        finish(stream, "the recogniser failed on the audio");
        return;
    }
    stream->decoded += take;
    stream->sincePartial += take;
    if (limit > 0 && stream->decoded >= limit) {
        finish(stream);
        return;
    }
    // With 0.2 s the hypothesis is read at most once per 3200 samples and reported only when it is
    // non-empty and has changed.
    if (stream->options.partialResults &&
        stream->sincePartial >= samplesFor(config_.partialIntervalSeconds)) {
        stream->sincePartial = 0;
        std::string text = decoder_->hypothesis();
        if (!text.empty() && text != stream->lastPartial) {
            stream->lastPartial = text;
            report(stream, SpeechRecognitionResult{text, false}, std::nullopt);
        }
    }
}

void PocketSphinxRecognizer::finish(const std::shared_ptr<Stream>& stream,
                                    const std::string& failure) {
    if (stream->done) return;
    stream->done = true;
    // A stream that never became active only needs marking done; the decoder belongs to another
    // stream or to none.
    if (!stream->started || active_ != stream) return;
    active_.reset();
    bool ended = decoder_->endUtterance();
    // A cancelled utterance is still closed so the decoder is ready, but nothing is reported.
    if (stream->cancelled) return;
    std::string text = decoder_->hypothesis();
    // On failure, any text recognised so far goes with the error as a non-final result.
    if (!failure.empty() || !ended) {
        std::optional<SpeechRecognitionResult> partial;
        if (!text.empty()) partial = SpeechRecognitionResult{text, false};
        report(
            stream, partial,
            SpeechRecognitionError{failure.empty() ? "the recogniser could not finish" : failure});
        return;
    }
    report(stream, SpeechRecognitionResult{text, true}, std::nullopt);
}

void PocketSphinxRecognizer::report(const std::shared_ptr<Stream>& stream,
                                    std::optional<SpeechRecognitionResult> result,
                                    std::optional<SpeechRecognitionError> error) {
    // The captured shared_ptr keeps the stream alive until the handler runs; a cancel that lands
    // before then stops the call.
    dispatch_.async([stream, result = std::move(result), error = std::move(error)] {
        if (!stream->cancelled) stream->handler(result, error);
    });
}

}  // namespace mivora
