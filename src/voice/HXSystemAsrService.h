#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Dispatch.h"
#include "platform/SpeechRecognizer.h"
#include "voice/AudioAsrSuperService.h"

namespace mivora {

// The speech service of the offline recogniser. The session's PCM (from the mouse or the
// microphone) goes into one recognition stream; its partial transcriptions, each the whole text
// so far, replace each other (type 1), and its final result closes the session ("", 3). Nothing
// of the session is written into the session's WAV file.
class HXSystemAsrService : public AudioAsrSuperService {
  public:
    struct Collaborators : AudioAsrSuperService::Collaborators {
        SpeechRecognizer* recognizer = nullptr;
        Dispatch* dispatch = nullptr;
        std::function<bool()> speechAllowed;
        // A capture source exists: asked before the microphone permission, so a computer
        // without one is told so instead of being sent to the permission page.
        std::function<bool()> hasMicrophone;
        std::function<void(const std::string& chineseKey, int64_t seconds)> toast;
        // The level meter of the voice overlay: the same level formula as the capture's.
        std::function<void(const Bytes& pcm)> meterLevel;

        static Collaborators system();
    };

    // "当前语言不支持离线语音识别": the toast for a dictation language without a model.
    static const char* const kNotAvailableKey;
    static const char* const kNoMicrophoneKey;  // "无麦克风设备"

    explicit HXSystemAsrService(Collaborators collaborators);
    ~HXSystemAsrService() override;
    static HXSystemAsrService& sharedHXSystemAsrService();

    void beginAsrRecognition() override;
    void pcmDataWorkWithPcm(const Bytes& pcm) override;
    void readPcmDataFromUSB() override;
    // Makes the session's recognition stream; false (after telling the user) when the dictation
    // language has no model.
    bool initEngine();
    void endAsrRecognition() override;
    // Ends the current stream's audio (its final result still comes) and forgets it.
    void cleanupResources();
    void readAudioStreamFromMicphoneWith();
    void calculateVolumeFromBuffer(const Bytes& pcm);

    // Whether a stream takes audio now.
    bool hasRecognitionTask() const;
    SpeechRecognizer* speechRecognizer() const;

  private:
    struct Stream;
    void handleRecognitionResult(const std::shared_ptr<Stream>& stream,
                                 const std::optional<SpeechRecognitionResult>& result,
                                 const std::optional<SpeechRecognitionError>& error);
    // A new stream for the rest of the held key, after the recogniser ended one by itself.
    bool openStream(const std::string& prefix, const std::string& shown);
    void cleanupStream(uint64_t streamId);

    Collaborators own_;
    mutable std::mutex mutex_;
    std::shared_ptr<SpeechRecognitionTask> recognitionTask_;
    std::shared_ptr<Stream> stream_;
    SpeechRecognizer* speechRecognizer_ = nullptr;
    std::string locale_;
    bool sessionOpen_ = false;  // from the start until the key's release
    uint64_t nextStreamId_ = 0;
    std::shared_ptr<HXSystemAsrService*> alive_;
};

}  // namespace mivora
