#include "voice/AudioMonitorServiceManger.h"

#include <algorithm>
#include <array>

#include "core/Log.h"
#include "voice/AudioAsrSuperService.h"

namespace mivora {

namespace {

constexpr std::array<int64_t, 3> kChatModels = {22, 1058, 2147};
constexpr const char* kChatUnreachable = "本地聊天服务不可用，文字已保留在结果面板中";

}  // namespace

AudioMonitorServiceManger::AudioMonitorServiceManger(VoiceSessionHost& host, Dispatch& dispatch)
    : host_(host), dispatch_(dispatch), alive_(std::make_shared<AudioMonitorServiceManger*>(this)) {
    host_.setPanelOutput(
        [this](const std::string& text) { host_.copyAndPasteResult(text, false); });
}

AudioMonitorServiceManger::~AudioMonitorServiceManger() {
    alive_.reset();
    if (asrService_ && asrService_->delagate() == this) asrService_->setDelagate(nullptr);
}

void AudioMonitorServiceManger::startSpeechRecognition(int32_t function, int32_t event) {
    if (running_) {
        // The key dispatcher refuses overlapping starts; should one come, the old session's
        // input ends here so its file gets its header.
        HXLog("voice session {} still running: its input ends now", session_);
        if (asrService_) asrService_->closePcmSource();
        host_.endRecord();
    }
    keyType_ = function;
    pressType_ = event;
    ++session_;
    running_ = true;
    finalDuringSession_ = false;
    outputDone_ = false;
    const int64_t type = host_.asrLanguageType();
    if (AudioAsrSuperService* chosen = host_.serviceForType(type)) asrService_ = chosen;
    HXLog("voice session {}: function {}, key event {}, ASR type {}{}", session_, function, event,
          type, asrService_ ? "" : ", no speech service");
    if (asrService_) asrService_->setDelagate(this, session_);
    host_.showPanel(function == kVoiceTranslation ? 0 : 1);
    host_.beginRecord();
    if (asrService_) asrService_->beginAsrRecognition();
}

void AudioMonitorServiceManger::endSpeechRecognition(int32_t event) {
    if (running_ && !releaseMatches(pressType_, event)) {
        HXLog("key event {} does not end voice session {} (started by {})", event, session_,
              pressType_);
        return;
    }
    HXLog("voice session {} ends by key event {}{}{}", session_, event,
          running_ ? "" : " (no session running)",
          finalDuringSession_ ? "; its text goes out with the service's last result" : "");
    pressType_ = event;
    running_ = false;
    if (!(keyType_ == kVoiceTranslation && host_.dialogMode())) host_.hidePanel();
    if (asrService_) {
        asrService_->endAsrRecognition();
        // Whatever the service's own end does, its PCM stops here.
        asrService_->closePcmSource();
    }
    host_.endRecord();
}

void AudioMonitorServiceManger::backAudioIdentificationText(const std::optional<std::string>& text,
                                                            int64_t asrType, uint64_t session) {
    std::weak_ptr<AudioMonitorServiceManger*> weak = alive_;
    dispatch_.async([weak, text = text.value_or(""), asrType, session] {
        if (auto self = weak.lock()) (*self)->handleResult(text, asrType, session);
    });
}

void AudioMonitorServiceManger::handleResult(const std::string& text, int64_t asrType,
                                             uint64_t session) {
    if (session != session_) {
        HXLog("result of voice session {} dropped: session {} is current", session, session_);
        return;
    }
    switch (asrType) {
        case 1:
            host_.setRplText(text);
            break;
        case 2:
            host_.setRpdText(text);
            break;
        case 3:
            host_.setRpdText(text);
            if (running_) {
                // A streaming roll-over: the whole text goes out once, at the end.
                finalDuringSession_ = true;
                HXLog("closing result during voice session {}: output waits for the end", session_);
                break;
            }
            if (outputDone_) {
                HXLog("voice session {} was already output", session_);
                break;
            }
            outputDone_ = true;
            beginTranslators();
            dealWithAsrResultWithasrResultType(3);
            break;
        default:
            break;
    }
}

void AudioMonitorServiceManger::beginTranslators() {
    if (keyType_ == kVoiceTranslation) host_.beginTranslators();
}

void AudioMonitorServiceManger::dealWithAsrResultWithasrResultType(int64_t) {
    const std::string text = host_.getOrResultStr();
    switch (keyType_) {
        case kDictation: {
            const int64_t model = host_.deviceNum();
            const bool chatModel =
                std::find(kChatModels.begin(), kChatModels.end(), model) != kChatModels.end();
            if (chatModel && pressType_ == kAiKeyRelease) {
                HXLog("voice session {}: text to the local chat service", session_);
                sendToChat(text);
            } else if (host_.typingeEnter()) {
                HXLog("voice session {}: paste with Return", session_);
                host_.copyAndPasteResult(text, true);
            } else if (pressType_ == kAiKeyRelease) {
                sendAiMessage();
            } else {
                HXLog("voice session {}: paste", session_);
                host_.copyAndPasteResult(text, false);
            }
            break;
        }
        case kVoiceSearch:
            HXLog("voice session {}: text to the voice-command matcher", session_);
            host_.requestMatchingCmd(text);
            break;
        case kDictationEnter:
            HXLog("voice session {}: paste with Return", session_);
            host_.copyAndPasteResult(text, true);
            break;
        default:
            HXLog("voice session {}: function {} outputs nothing here", session_, keyType_);
            break;
    }
}

void AudioMonitorServiceManger::sendAiMessage() {
    const bool enter =
        host_.hasCloudConfig() ? host_.tabTypingEnterInFront() : host_.builtInTypingEnter();
    HXLog("voice session {}: paste by the profile, Return {}", session_, enter);
    host_.copyAndPasteResult(host_.getOrResultStr(), enter);
}

void AudioMonitorServiceManger::sendToChat(const std::string& text) {
    std::weak_ptr<AudioMonitorServiceManger*> weak = alive_;
    const uint64_t session = session_;
    host_.sendMessageBots(text, [weak, session, text](bool delivered) {
        auto self = weak.lock();
        if (delivered || !self) return;
        AudioMonitorServiceManger& m = **self;
        HXLog("local chat service unreachable: the text of voice session {} stays in the panel",
              session);
        m.host_.showToast(kChatUnreachable, 3);
        // A newer session owns the panel now; the toast is all that is left to do.
        if (m.session_ != session || m.running_) return;
        m.host_.showPanel(1);
        m.host_.setRpdText(text);
    });
}

}  // namespace mivora
