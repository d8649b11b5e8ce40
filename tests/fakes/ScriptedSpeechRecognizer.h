/*
 * Fake speech recogniser for tests: constructing one makes it the shared SpeechRecognizer and
 * destroying it clears that slot. recognitionTask logs each requested locale, returns null for an
 * unsupported one, and otherwise creates a Task that the fake keeps and the test can drive. A Task
 * collects appended audio under a mutex until endAudio is called. The test's partial, final and
 * fail calls queue the handler on the dispatch, so each report arrives on a later main-loop turn.
 * A report whose task was cancelled by then is dropped.
 */
#pragma once

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/SpeechRecognizer.h"

namespace mivora::test {

// A recogniser whose streams report what the test scripts, through the dispatch's main loop as
// the real one does. Installed as the shared recogniser while it lives.
class ScriptedSpeechRecognizer : public SpeechRecognizer {
  public:
    class Task : public SpeechRecognitionTask {
      public:
        Task(Dispatch& dispatch, std::string locale, Options options, ResultHandler handler)
            : locale(std::move(locale)),
              options(options),
              dispatch_(dispatch),
              handler_(std::move(handler)) {}

        void appendAudio(const std::vector<uint8_t>& pcm) override {
            std::lock_guard<std::mutex> lock(mutex_);
            // Audio that arrives after endAudio is dropped, so audio() holds only what came before
            // the end.
            if (!audioEnded_) audio_.insert(audio_.end(), pcm.begin(), pcm.end());
        }
        void endAudio() override {
            std::lock_guard<std::mutex> lock(mutex_);
            audioEnded_ = true;
            // Every call is counted, even after the audio has ended, so endAudioCalls() shows
            // repeated ends.
            ++endAudioCalls_;
        }
        // Reports that are already queued still run, but once this is set they skip the handler.
        void cancel() override { cancelled_ = true; }

        // Scripted reports; each reaches the handler on the next turn of the main loop.
        void partial(const std::string& text) { deliver(SpeechRecognitionResult{text, false}, {}); }
        void final(const std::string& text) { deliver(SpeechRecognitionResult{text, true}, {}); }
        // A failure may carry the text heard so far as a non-final partial. With empty text, only
        // the error reaches the handler.
        void fail(const std::string& description, const std::string& text = {}) {
            std::optional<SpeechRecognitionResult> partial;
            if (!text.empty()) partial = SpeechRecognitionResult{text, false};
            deliver(partial, SpeechRecognitionError{description});
        }

        std::vector<uint8_t> audio() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return audio_;
        }
        bool audioEnded() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return audioEnded_;
        }
        int endAudioCalls() const {
            std::lock_guard<std::mutex> lock(mutex_);
            return endAudioCalls_;
        }
        bool cancelled() const { return cancelled_; }

        const std::string locale;
        const Options options;

      private:
        void deliver(std::optional<SpeechRecognitionResult> result,
                     std::optional<SpeechRecognitionError> error) {
            // The lambda copies result and error but captures the Task by pointer, so the Task
            // must outlive the queued call. The recogniser's tasks vector keeps it alive.
            dispatch_.async([this, result, error] {
                // Cancellation is checked when the call runs, not when it was queued, so cancel()
                // between scripting a report and the next loop turn suppresses that report.
                if (!cancelled_) handler_(result, error);
            });
        }

        Dispatch& dispatch_;
        ResultHandler handler_;
        mutable std::mutex mutex_;
        std::vector<uint8_t> audio_;
        bool audioEnded_ = false;
        int endAudioCalls_ = 0;
        bool cancelled_ = false;
    };

    explicit ScriptedSpeechRecognizer(Dispatch& dispatch,
                                      std::vector<std::string> languages = {"en"})
        : dispatch_(dispatch), languages_(std::move(languages)) {
        SpeechRecognizer::setShared(this);
    }
    ~ScriptedSpeechRecognizer() override { SpeechRecognizer::setShared(nullptr); }

    // Only the part before the first '_' or '-' is compared, lower-cased. "EN_us" and "en-GB" both
    // become "en" and match the default list.
    bool supportsLocale(const std::string& locale) const override {
        std::string language;
        for (char c : locale) {
            if (c == '_' || c == '-') break;
            language.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        return std::find(languages_.begin(), languages_.end(), language) != languages_.end();
    }
    // Returns the bare language codes exactly as given, not full locales.
    std::vector<std::string> supportedLocales() const override { return languages_; }
    std::shared_ptr<SpeechRecognitionTask> recognitionTask(const std::string& locale,
                                                           const Options& options,
                                                           ResultHandler handler) override {
        requested.push_back(locale);
        // A refused locale returns null and adds no task, so requested can be longer than tasks.
        if (!supportsLocale(locale)) return nullptr;
        // A shared owner stays in tasks, which keeps each task alive for its queued deliveries and
        // for inspection after the code under test drops it.
        tasks.push_back(std::make_shared<Task>(dispatch_, locale, options, std::move(handler)));
        return tasks.back();
    }

    // Returns null when no task has been made yet.
    std::shared_ptr<Task> last() const { return tasks.empty() ? nullptr : tasks.back(); }

    std::vector<std::string> requested;  // every locale asked for, supported or not
    std::vector<std::shared_ptr<Task>> tasks;

  private:
    Dispatch& dispatch_;
    std::vector<std::string> languages_;
};

}  // namespace mivora::test
