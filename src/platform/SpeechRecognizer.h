#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mivora {

// What a recognition reports: its best transcription of the whole stream so far.
struct SpeechRecognitionResult {
    std::string text;
    bool isFinal = false;
};

struct SpeechRecognitionError {
    std::string description;
};

// One stream of recognition: a buffer-fed request and the task that works on it. Dropping the
// handle does not stop it: a stream told endAudio() still reports its final result.
class SpeechRecognitionTask {
  public:
    virtual ~SpeechRecognitionTask() = default;

    // 16 kHz mono signed 16-bit little-endian PCM, from any thread. Ignored once the audio ended.
    virtual void appendAudio(const std::vector<uint8_t>& pcm) = 0;
    // No more audio: what was appended is recognised, then the final result (or an error) comes.
    virtual void endAudio() = 0;
    // No further report reaches the handler once this returns (call it on the main loop).
    virtual void cancel() = 0;
};

// The desktop's offline speech recogniser.
class SpeechRecognizer {
  public:
    struct Options {
        bool partialResults = true;
        bool addsPunctuation = false;  // honoured only by backends that can
    };
    // A result, or an error with the transcription recognised before it (when there was one).
    // Runs on the main loop, in the order the stream produced them; after a final result or an
    // error the stream reports nothing more.
    using ResultHandler = std::function<void(const std::optional<SpeechRecognitionResult>& result,
                                             const std::optional<SpeechRecognitionError>& error)>;

    virtual ~SpeechRecognizer() = default;

    // Whether a model exists for the locale ("en", "en_us", "en-US", ...).
    virtual bool supportsLocale(const std::string& locale) const = 0;
    // The locales it has a model for, as "en-us", for the user's information.
    virtual std::vector<std::string> supportedLocales() const = 0;
    // Starts recognising; null when there is no model for the locale.
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(const std::string& locale,
                                                                   const Options& options,
                                                                   ResultHandler handler) = 0;

    // The process-wide recogniser: the desktop's unless a test installed its own.
    static SpeechRecognizer& shared();
    static void setShared(SpeechRecognizer* recognizer);
};

}  // namespace mivora
