#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Dispatch.h"
#include "voice/AudioAsrSuperServiceDelegate.h"
#include "voice/VoiceSessionHost.h"

namespace mivora {

class AudioAsrSuperService;

// The voice session between a voice key's press and its release: chooses the speech service,
// opens the result panel, records the session, routes the service's results into the panel and
// outputs the final text by the session's function code. Main thread, except that results may
// be reported from any thread.
class AudioMonitorServiceManger : public AudioAsrSuperServiceDelegate {
  public:
    // Function codes with an output of their own.
    static constexpr int32_t kDictation = 7;
    static constexpr int32_t kVoiceTranslation = 8;
    static constexpr int32_t kVoiceSearch = 16;
    static constexpr int32_t kDictationEnter = 23;
    // The release of the AI key after a long press.
    static constexpr int32_t kAiKeyRelease = 24;

    AudioMonitorServiceManger(VoiceSessionHost& host, Dispatch& dispatch);
    ~AudioMonitorServiceManger() override;
    AudioMonitorServiceManger(const AudioMonitorServiceManger&) = delete;
    AudioMonitorServiceManger& operator=(const AudioMonitorServiceManger&) = delete;

    // Made on first use with the application's host (defined beside it).
    static AudioMonitorServiceManger& sharedAudioMonitorServiceManger();

    // Starts a session. Should one still run, its input ends here and its results are dropped.
    void startSpeechRecognition(int32_t function, int32_t event);
    // Ends the running session when event is the release of the key that started it; while a
    // session runs any other release changes nothing. Without a session it ends the last
    // session's service and recording again.
    void endSpeechRecognition(int32_t event);
    // A result of a session's service. The current session's results go into the panel; an
    // earlier session's closing result is output from that session's own text, function and
    // release code, except a voice translation's (the panel it outputs through is the newer
    // session's now), which is dropped.
    void backAudioIdentificationText(const std::optional<std::string>& text, int64_t asrType,
                                     uint64_t session) override;
    void beginTranslators();
    void dealWithAsrResultWithasrResultType(int64_t asrResultType);
    void sendAiMessage();

    int32_t pressType() const { return pressType_; }
    int32_t keyType() const { return keyType_; }
    AudioAsrSuperService* asrService() const { return asrService_; }
    uint64_t session() const { return session_; }
    bool running() const { return running_; }

    // Whether release ends a session that press started (each voice key's release code follows
    // its press code).
    static bool releaseMatches(int32_t press, int32_t release) { return release == press + 1; }

  private:
    // What a session needs to output its closing result on its own, whenever it comes: the next
    // session may own the panel and the key fields by then.
    struct Session {
        int32_t keyType = 0;
        int32_t pressType = 0;  // the press code, then the release code
        std::string text;       // spliced as the panel splices it
        std::string lastPiece;
        bool running = true;
        // A newer start ended its input while it still ran: what it says after is dropped.
        bool superseded = false;
        // A closing result came while the key was held (a streaming roll-over): the text waits.
        bool finalDuringSession = false;
        bool outputDone = false;
    };
    static constexpr size_t kSessionsKept = 8;

    void handleResult(const std::string& text, int64_t asrType, uint64_t session);
    void handleOlderResult(const std::string& text, int64_t asrType, uint64_t id, Session& s);
    void output(uint64_t id, const Session& s, const std::string& text);
    void sendAiMessage(const std::string& text);
    void sendToChat(const std::string& text, uint64_t session);

    VoiceSessionHost& host_;
    Dispatch& dispatch_;
    int32_t pressType_ = 0;
    int32_t keyType_ = 0;
    AudioAsrSuperService* asrService_ = nullptr;
    uint64_t session_ = 0;
    bool running_ = false;
    // The current session and the latest ones before it, by number.
    std::map<uint64_t, Session> sessions_;
    // Results queued to the main loop find the dispatcher gone through this.
    std::shared_ptr<AudioMonitorServiceManger*> alive_;
};

}  // namespace mivora
