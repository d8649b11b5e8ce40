#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "voice/AudioAsrSuperServiceDelegate.h"

namespace mivora {

class HXAudioQueueCapture;
struct HXMouseInfoItem;

// The contract of a speech service. The base chooses where a session's PCM comes from (the
// mouse through the report parser, or the computer's default input), records every buffer into
// the session file, and hands it to pcmDataWorkWithPcm. A service overrides beginAsrRecognition
// (calling the base's after its own preparations), endAsrRecognition (calling the base's first)
// and pcmDataWorkWithPcm, and reports through a ResultReporter taken when its stream opens.
// Begin, end and PCM run on the main thread.
class AudioAsrSuperService {
  public:
    using Bytes = std::vector<uint8_t>;
    using PcmConsumer = std::function<void(const Bytes& pcm, bool last)>;

    // The toast for a session whose service has no settings (an interface-text key).
    static constexpr const char* kNotSetUpKey = "该语言的听写尚未设置";

    // What the base reads and starts; tests give their own.
    struct Collaborators {
        std::function<std::shared_ptr<HXMouseInfoItem>()> mouseInfoItem;
        std::function<std::string()> audioLanguage;
        std::function<bool()> microphoneAllowed;
        std::function<void()> openAuthWebView;
        // Installs (or, with an empty consumer, withdraws) the report parser's PCM consumer.
        std::function<void(PcmConsumer)> linkPcm;
        std::function<std::unique_ptr<HXAudioQueueCapture>()> makeCapture;
        // Every delivered buffer goes here before the service sees it: the session recording.
        std::function<void(const Bytes& pcm)> recordPcm;

        // The process's own: current-device record, settings store, permissions, the shared
        // report parser, the default input, the session recorder.
        static Collaborators system();
    };

    // Hands results of the session that was current when it was taken to the delagate of that
    // moment. Copy it into stream callbacks; callable from any thread, also after the service
    // is gone (it then does nothing).
    class ResultReporter {
      public:
        ResultReporter() = default;
        void operator()(const std::optional<std::string>& text, int64_t asrType) const;
        uint64_t session() const { return session_; }

      private:
        friend class AudioAsrSuperService;
        struct Cell;
        ResultReporter(std::shared_ptr<Cell> cell, uint64_t session)
            : cell_(std::move(cell)), session_(session) {}
        std::shared_ptr<Cell> cell_;
        uint64_t session_ = 0;
    };

    AudioAsrSuperService();
    explicit AudioAsrSuperService(Collaborators collaborators);
    virtual ~AudioAsrSuperService();
    AudioAsrSuperService(const AudioAsrSuperService&) = delete;
    AudioAsrSuperService& operator=(const AudioAsrSuperService&) = delete;

    // Starts the session's PCM source: Bluetooth LE link, else a raw-data USB model's reports,
    // else the default input.
    virtual void beginAsrRecognition();
    virtual void readPcmDataFromBLE();
    virtual void readPcmDataFromRawdata();
    virtual void readPcmDataFromUSB();
    // One 16 kHz mono S16LE buffer of the running session. Does nothing in the base.
    virtual void pcmDataWorkWithPcm(const Bytes& pcm);
    // Whether the settings the service needs are there; the dispatcher starts no session on
    // one without them. Always in the base.
    virtual bool isConfigured() const { return true; }
    // Closes the PCM source (closePcmSource).
    virtual void endAsrRecognition();

    // Withdraws the session's PCM: the report parser's consumer, the capture. PCM that arrives
    // afterwards is neither recorded nor handed on. Idempotent; the dispatcher calls it at every
    // session end whatever a service's endAsrRecognition does.
    void closePcmSource();

    // 0: the next buffer opens a new stream; 1: a stream is open. Any thread.
    int64_t status() const { return status_.load(); }
    void setStatus(int64_t status) { status_.store(status); }
    HXAudioQueueCapture* audioQueueCapture() const { return audioQueueCapture_.get(); }

    // Set by the dispatcher at every session start: the receiver of results and the number of
    // the session now starting. The receiver must outlive its use or be replaced first.
    void setDelagate(AudioAsrSuperServiceDelegate* delagate, uint64_t session = 0);
    AudioAsrSuperServiceDelegate* delagate() const;
    uint64_t session() const;
    // Bound to the current delagate and session.
    ResultReporter resultReporter() const;
    // The same as resultReporter()(text, asrType): for results that cannot be late.
    void reportResult(const std::optional<std::string>& text, int64_t asrType) const;

  protected:
    const Collaborators& collaborators() const { return collaborators_; }
    // Registers the parser's consumer for this service (the two link sources).
    void readPcmDataFromLink(const char* logText);

  private:
    void deliverPcm(uint64_t generation, const Bytes& pcm);

    Collaborators collaborators_;
    std::atomic<int64_t> status_{0};
    std::unique_ptr<HXAudioQueueCapture> audioQueueCapture_;
    std::shared_ptr<ResultReporter::Cell> cell_;
    // Bumped by every source start and close; a buffer of another generation is late.
    uint64_t pcmGeneration_ = 0;
    bool linkConsumerHeld_ = false;
    // The consumers hold the service through this, weakly.
    std::shared_ptr<AudioAsrSuperService*> alive_;
};

}  // namespace mivora
