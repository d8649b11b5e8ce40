/*
 * Runs voice sessions from key press to release and turns speech-service results into panel
 * updates and output. startSpeechRecognition numbers each session, keeps a Session record for it
 * (the oldest are dropped beyond kSessionsKept), picks a service and registers itself as that
 * service's delagate under the new number. endSpeechRecognition checks the release code, then
 * hides the panel and stops the service and the recording. Results may come from any thread; they
 * pass to the main loop through dispatch_ and are routed by session number. A closing result, type
 * 3, is output at most once per session, by function and release code.
 */
#include "voice/AudioMonitorServiceManger.h"

#include <algorithm>
#include <array>

#include "core/Log.h"
#include "voice/AudioAsrSuperService.h"
#include "voice/ui/SpeechTextSplice.h"

namespace mivora {

namespace {

// Values of deviceNum for which a dictation ended by the AI-key release goes to the local chat
// service instead of being pasted.
constexpr std::array<int64_t, 3> kChatModels = {22, 1058, 2147};
constexpr const char* kChatUnreachable = "本地聊天服务不可用，文字已保留在结果面板中";

}  // namespace

AudioMonitorServiceManger::AudioMonitorServiceManger(VoiceSessionHost& host, Dispatch& dispatch)
    : host_(host), dispatch_(dispatch), alive_(std::make_shared<AudioMonitorServiceManger*>(this)) {
    // Text the panel outputs by itself is pasted without Return.
    host_.setPanelOutput(
        [this](const std::string& text) { host_.copyAndPasteResult(text, false); });
}

AudioMonitorServiceManger::~AudioMonitorServiceManger() {
    // alive_ is reset first so that results already queued find the dispatcher gone; the service's
    // delagate is cleared only if it still points here.
    alive_.reset();
    if (asrService_ && asrService_->delagate() == this) asrService_->setDelagate(nullptr);
}

void AudioMonitorServiceManger::startSpeechRecognition(int32_t function, int32_t event) {
    if (running_) {
        // The key dispatcher refuses overlapping starts; should one come, the old session's
        // input ends here so its file gets its header, and nothing more of it is taken.
        HXLog("voice session {} still running: its input ends now", session_);
        if (asrService_) asrService_->closePcmSource();
        host_.endRecord();
        // Marking it superseded makes handleResult drop everything the old service still reports,
        // including its closing result.
        if (auto it = sessions_.find(session_); it != sessions_.end()) {
            it->second.running = false;
            it->second.superseded = true;
        }
    }
    keyType_ = function;
    pressType_ = event;
    // session_ starts at 0 and is raised before use, so the first session is numbered 1.
    ++session_;
    running_ = true;
    Session& s = sessions_[session_];
    s.keyType = function;
    s.pressType = event;
    while (sessions_.size() > kSessionsKept) sessions_.erase(sessions_.begin());
    const int64_t type = host_.asrLanguageType();
    // When the host has no service for this type, the previous session's service stays in use.
    if (AudioAsrSuperService* chosen = host_.serviceForType(type)) asrService_ = chosen;
    HXLog("voice session {}: function {}, key event {}, ASR type {}{}", session_, function, event,
          type, asrService_ ? "" : ", no speech service");
    if (asrService_ && !asrService_->isConfigured()) {
        // Nothing could come of it: the user is told at once, nothing is recorded or sent.
        HXLog("voice session {} ends at once: its speech service is not set up", session_);
        running_ = false;
        s.running = false;
        s.outputDone = true;
        host_.showToast(AudioAsrSuperService::kNotSetUpKey, 2);
        host_.dismissOverlay();
        host_.hidePanel();
        return;
    }
    // The delagate is set before recording and recognition start, so the first result already
    // carries this session's number.
    if (asrService_) asrService_->setDelagate(this, session_);
    // Panel mode 0 is used for voice translation and 1 for every other function.
    host_.showPanel(function == kVoiceTranslation ? 0 : 1);
    host_.beginRecord();
    if (asrService_) asrService_->beginAsrRecognition();
}

void AudioMonitorServiceManger::endSpeechRecognition(int32_t event) {
    // A session started by press code p ends only on p + 1, and any other release is ignored while
    // it runs; with no session running, every event passes.
    if (running_ && !releaseMatches(pressType_, event)) {
        HXLog("key event {} does not end voice session {} (started by {})", event, session_,
              pressType_);
        return;
    }
    auto current = sessions_.find(session_);
    // Used only for the log: whether a closing result already came while the key was held, in
    // which case output waits for the service's next closing result.
    const bool waiting = running_ && current != sessions_.end() &&
                         current->second.finalDuringSession;
    HXLog("voice session {} ends by key event {}{}{}", session_, event,
          running_ ? "" : " (no session running)",
          waiting ? "; its text goes out with the service's last result" : "");
    if (running_ && current != sessions_.end()) {
        // The record keeps the release code, which output later reads to recognise the AI-key
        // release.
        current->second.pressType = event;
        current->second.running = false;
    }
    pressType_ = event;
    running_ = false;
    // A voice translation in dialog mode keeps its panel open after the release.
    if (!(keyType_ == kVoiceTranslation && host_.dialogMode())) host_.hidePanel();
    if (asrService_) {
        asrService_->endAsrRecognition();
        // Whatever the service's own end does, its PCM stops here.
        asrService_->closePcmSource();
    }
    // The recording ends even when there is no service, so the session file gets its header.
    host_.endRecord();
}

void AudioMonitorServiceManger::backAudioIdentificationText(const std::optional<std::string>& text,
                                                            int64_t asrType, uint64_t session) {
    std::weak_ptr<AudioMonitorServiceManger*> weak = alive_;
    // The text is copied by value, with an absent text as "", and the weak handle drops the result
    // if the dispatcher is gone before the main loop runs it.
    dispatch_.async([weak, text = text.value_or(""), asrType, session] {
        if (auto self = weak.lock()) (*self)->handleResult(text, asrType, session);
    });
}

void AudioMonitorServiceManger::handleResult(const std::string& text, int64_t asrType,
                                             uint64_t session) {
    auto it = sessions_.find(session);
    // Numbers that were never started, or that were erased beyond kSessionsKept, end here.
    if (it == sessions_.end()) {
        HXLog("result of voice session {} dropped: no such session", session);
        return;
    }
    Session& s = it->second;
    if (s.superseded) {
        HXLog("result of voice session {} dropped: a newer start ended it", session);
        return;
    }
    if (session != session_) {
        handleOlderResult(text, asrType, session, s);
        return;
    }
    switch (asrType) {
        case 1:
            // Type 1 replaces the previous partial piece in the record's text the way the panel
            // does; lastPiece remembers the piece for the next replacement.
            s.text = SpeechTextSplice::replacingLastPiece(s.text, s.lastPiece, text);
            s.lastPiece = text;
            host_.setRplText(text);
            break;
        case 2:
        case 3:
            s.text += text;
            s.lastPiece = text;
            host_.setRpdText(text);
            if (asrType == 2) break;
            // endSpeechRecognition outputs nothing by itself, so a session flagged here outputs
            // when a closing result arrives after the release.
            if (s.running) {
                // A streaming roll-over: the whole text goes out once, at the end.
                s.finalDuringSession = true;
                HXLog("closing result during voice session {}: output waits for the end", session);
                break;
            }
            // This also stops a session that ended at once for lack of setup, which set outputDone
            // at its start.
            if (s.outputDone) {
                HXLog("voice session {} was already output", session);
                break;
            }
            s.outputDone = true;
            beginTranslators();
            // The current session outputs the panel's result string from the host, not its own
            // spliced s.text.
            output(session, s, host_.getOrResultStr());
            break;
        default:
            break;
    }
}

void AudioMonitorServiceManger::handleOlderResult(const std::string& text, int64_t asrType,
                                                  uint64_t id, Session& s) {
    // The panel is the newer session's: this one's text grows only in its own record.
    if (asrType == 1) {
        s.text = SpeechTextSplice::replacingLastPiece(s.text, s.lastPiece, text);
        s.lastPiece = text;
        return;
    }
    if (asrType != 2 && asrType != 3) return;
    s.text += text;
    s.lastPiece = text;
    if (asrType == 2) return;
    if (s.outputDone) {
        HXLog("voice session {} was already output", id);
        return;
    }
    s.outputDone = true;
    // A voice translation would output through the panel, which the newer session owns now.
    if (s.keyType == kVoiceTranslation) {
        HXLog("closing result of voice translation {} dropped: session {} owns the panel now", id,
              session_);
        return;
    }
    HXLog("closing result of voice session {} arrived during session {}", id, session_);
    // An older session outputs its own spliced text, because the panel holds the newer session's
    // text.
    output(id, s, s.text);
}

void AudioMonitorServiceManger::beginTranslators() {
    // Only a voice translation starts the host's translators.
    if (keyType_ == kVoiceTranslation) host_.beginTranslators();
}

// Ignores its argument and outputs the current session's panel text without checking or setting
// outputDone.
void AudioMonitorServiceManger::dealWithAsrResultWithasrResultType(int64_t) {
    auto it = sessions_.find(session_);
    if (it == sessions_.end()) return;
    output(session_, it->second, host_.getOrResultStr());
}

void AudioMonitorServiceManger::output(uint64_t id, const Session& s, const std::string& text) {
    // Routes by the session's own key and release codes rather than the current fields, so an
    // older session is routed as it was started and released.
    switch (s.keyType) {
        case kDictation: {
            const int64_t model = host_.deviceNum();
            const bool chatModel =
                std::find(kChatModels.begin(), kChatModels.end(), model) != kChatModels.end();
            // Example: a dictation released by code 24 on a device whose deviceNum is 1058 goes to
            // chat; on any other device it pastes with Return when typingeEnter is set, and
            // otherwise follows the profile's Return choice.
            if (chatModel && s.pressType == kAiKeyRelease) {
                HXLog("voice session {}: text to the local chat service", id);
                sendToChat(text, id);
            } else if (host_.typingeEnter()) {
                HXLog("voice session {}: paste with Return", id);
                host_.copyAndPasteResult(text, true);
            } else if (s.pressType == kAiKeyRelease) {
                sendAiMessage(text);
            } else {
                HXLog("voice session {}: paste", id);
                host_.copyAndPasteResult(text, false);
            }
            break;
        }
        case kVoiceSearch:
            HXLog("voice session {}: text to the voice-command matcher", id);
            host_.requestMatchingCmd(text);
            break;
        case kDictationEnter:
            HXLog("voice session {}: paste with Return", id);
            host_.copyAndPasteResult(text, true);
            break;
        default:
            HXLog("voice session {}: function {} outputs nothing here", id, s.keyType);
            break;
    }
}

void AudioMonitorServiceManger::sendAiMessage() {
    sendAiMessage(host_.getOrResultStr());
}

void AudioMonitorServiceManger::sendAiMessage(const std::string& text) {
    // With a cloud config, the Return choice comes from tabTypingEnterInFront; without one, it
    // comes from builtInTypingEnter.
    const bool enter =
        host_.hasCloudConfig() ? host_.tabTypingEnterInFront() : host_.builtInTypingEnter();
    HXLog("voice session: paste by the profile, Return {}", enter);
    host_.copyAndPasteResult(text, enter);
}

void AudioMonitorServiceManger::sendToChat(const std::string& text, uint64_t session) {
    std::weak_ptr<AudioMonitorServiceManger*> weak = alive_;
    // The text is captured so the panel can be refilled; a delivered message, or a dispatcher that
    // is gone, ends the callback at once.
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
