/*
 * Dispatches device key event codes to voice sessions, one-click functions and shortcuts through
 * PressEventHost. pressEventHandle remaps codes for some models, and dispatch picks the action.
 * Start codes begin a session in beginAsr, and only the matching release (the session's code plus
 * one) ends it in endAsr; hadStart_, sessionCode_, pressType_ and current_ tie each release to its
 * session. With the full constructor, a timer and a device-removal notification both end a stuck
 * session by replaying its release through endSessionWithoutRelease. functionStatistics reports
 * each finished use to the host as JSON.
 */
#include "profiles/keys/PressEventManager.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/Coding.h"
#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/storage/UserDefaults.h"

namespace mivora {

namespace {

using KeySetting = PressEventHost::KeySetting;
using Shortcut = PressEventHost::Shortcut;

// Only these device models have their codes rewritten by remap.
constexpr std::array<int64_t, 3> kRemapModels{265, 281, 295};
// On these models, codes 31 and 32 show the voice hint toast instead of running a session.
constexpr std::array<int64_t, 3> kVoiceHintModels{292, 2162, 2163};
constexpr std::array<int64_t, 2> kTranslateHintModels{2162, 2163};
constexpr std::array<int64_t, 3> kShortcutModels{22, 1058, 2147};
constexpr int64_t kLauncherModel = 2287;

constexpr const char* kVoiceHint = "长按说话，松开将语言转录为文字";
constexpr const char* kTranslateHint = "长按说话，松开翻译成指定外语";

template <size_t N>
bool among(const std::array<int64_t, N>& list, int64_t model) {
    return std::find(list.begin(), list.end(), model) != list.end();
}

}  // namespace

// Leaves dispatch_, session_ and defaults_ unset, so there is no longest-session timer or device
// watch, and the default maximum applies.
PressEventManager::PressEventManager(PressEventHost& host) : host_(host) {}

PressEventManager::PressEventManager(PressEventHost& host, Dispatch& dispatch,
                                     NotificationCenter& center, HXUserInfoData& session,
                                     UserDefaults& defaults)
    : host_(host), dispatch_(&dispatch), session_(&session), defaults_(&defaults) {
    // The links clear the current device and say so when it goes away: a held key's release
    // cannot come any more.
    deviceWatch_ = center.addObserver("RefreshViewNotification", [this] {
        // Acts only while a session runs and the current mouse item reports no device.
        if (hadStart_ && !session_->mouseInfoItem()->hasDevice())
            endSessionWithoutRelease("the device went away");
    });
}

double PressEventManager::voiceSessionMaxSeconds() const {
    const double seconds = defaults_ ? defaults_->doubleForKey(kVoiceSessionMaxSecondsKey) : 0;
    // A stored value that is zero, negative, NaN or infinite falls back to the default; for
    // example, 0 or -5 gives kDefaultVoiceSessionMaxSeconds.
    return seconds > 0 && std::isfinite(seconds) ? seconds : kDefaultVoiceSessionMaxSeconds;
}

void PressEventManager::endSessionWithoutRelease(const std::string& why) {
    if (!hadStart_) return;
    // Each release is its start code plus one, so a session started by 21 is ended by 22.
    const int32_t release = sessionCode_ + 1;
    HXLog("voice session of key event {} ends without its release: {}", sessionCode_, why);
    // The release is passed as both raw and remapped code, so remap is not applied to it again.
    dispatch(release, release, host_.deviceNum());
    // The M key's release may run another operation now; the session ends all the same.
    if (hadStart_) {
        // Setting current_ and pressType_ to the release is what lets endAsr accept it as this
        // session's end.
        current_ = release;
        pressType_ = release;
        endAsr();
    }
}

// On the remap models, 42→52, 25→21, 26→22, 41→43, 23→27 and 24→28. For example, on model 265 a 23
// becomes 27 and takes the M key's hold path.
int32_t PressEventManager::remap(int64_t deviceNum, int32_t code) {
    if (!among(kRemapModels, deviceNum)) return code;
    switch (code) {
        case 42:
            return 52;
        case 25:
            return 21;
        case 26:
            return 22;
        case 41:
            return 43;
        case 23:
            return 27;
        case 24:
            return 28;
        default:
            return code;
    }
}

void PressEventManager::pressEventHandle(int32_t code) {
    const int64_t model = host_.deviceNum();
    dispatch(code, remap(model, code), model);
}

void PressEventManager::dispatch(int32_t code, int32_t remapped, int64_t model) {
    // current_ always takes the remapped code. pressType_ changes only when no session runs or for
    // the session's own release, so the value later passed to endSpeechRecognition stays the
    // session's.
    current_ = remapped;
    // The code handed to the voice input stays the session's own until its release.
    if (!hadStart_ || remapped == sessionCode_ + 1) pressType_ = remapped;
    switch (remapped) {
        case 21:
        case 23:
        case 25:
            // The code as reported: on the remap models the translate key's hold keeps its own
            // function.
            startSpeechRecognition(code);
            break;
        case 22:
        case 24:
        case 26:
            endAsr();
            break;
        case 27:
            mKeyLongStart();
            break;
        case 28:
            mKeyStop();
            break;
        case 31:
            if (among(kVoiceHintModels, model)) {
                host_.showToast(kVoiceHint, 2);
            } else {
                startSpeechRecognition(code);
            }
            break;
        case 32:
            if (among(kVoiceHintModels, model)) {
                host_.showToast(kVoiceHint, 2);
            } else {
                endAsr();
            }
            break;
        // On code 41, the shortcut models post Shift+Option+Z+X, the launcher model opens the
        // companion, and every other model runs the AI short function.
        case 41:
            if (among(kShortcutModels, model)) {
                host_.post(Shortcut::shiftOptionZX);
            } else if (model == kLauncherModel) {
                host_.openApplication(PressEventHost::Application::companion);
            } else {
                aiShortAction();
            }
            break;
        case 42:
            if (among(kTranslateHintModels, model)) {
                host_.showToast(kTranslateHint, 2);
            } else {
                transShortAction();
            }
            break;
        case 43:
            mKeyShort();
            break;
        default:
            break;
    }
}

void PressEventManager::aiShortAction() {
    oneClickOperation(host_.keyFunction(KeySetting::aiKeyShort));
}

void PressEventManager::transShortAction() {
    oneClickOperation(host_.keyFunction(KeySetting::trKeyShort));
}

void PressEventManager::mKeyShort() {
    oneClickOperation(host_.keyFunction(KeySetting::mKeyShort));
}

void PressEventManager::startSpeechRecognition(int32_t code) {
    if (hadStart_) {
        // Refused without touching the running session's function.
        HXLog("已有1个语音引擎识别中，本个识别取消");
        return;
    }
    // Codes 21, 23 and 25 take their key's long-press setting, 31 takes the short voice setting,
    // and any other code gives -1.
    switch (code) {
        case 21:
            keyType_ = host_.keyFunction(KeySetting::voiceKeyLong);
            break;
        case 23:
            keyType_ = host_.keyFunction(KeySetting::aiKeyLong);
            break;
        case 25:
            keyType_ = host_.keyFunction(KeySetting::trKeyLong);
            break;
        case 31:
            keyType_ = host_.keyFunction(KeySetting::voiceKeyShort);
            break;
        default:
            keyType_ = -1;
            break;
    }
    beginAsr();
}

void PressEventManager::oneClickOperation(int32_t function) {
    // -1 and 9 open the region selector, and 7, 8 and 16 end a voice session. Unlisted values do
    // nothing.
    switch (function) {
        case -1:
        case 9:
            transAction();
            break;
        case 7:
        case 8:
        case 16:
            endAsr();
            break;
        case 11:
            host_.post(Shortcut::enter);
            break;
        case 12:
            host_.post(Shortcut::back);
            break;
        case 14:
            host_.post(Shortcut::showDesktop);
            break;
        case 17:
            host_.openSearchHome(host_.mKeyGoogleEngine());
            break;
        case 18:
            host_.post(Shortcut::windowSwitcher);
            break;
        case 19:
            mKeyAddress();
            break;
        case 21:
            host_.postOpenApp();
            break;
        case 24:
            host_.post(Shortcut::lockScreen);
            break;
        case 25:
            host_.closeHomeWindow();
            break;
        case 27:
            host_.openApplication(PressEventHost::Application::calculator);
            break;
        case 31:
            host_.openApplication(PressEventHost::Application::terminal);
            break;
        case 33:
            host_.openMKeyFile();
            break;
        default:
            break;
    }
}

std::string PressEventManager::addressOf(const std::string& text) {
    if (text.empty()) return text;
    if (text.starts_with("https://") || text.starts_with("http://")) return text;
    return "https://" + text;
}

void PressEventManager::mKeyAddress() {
    // Uses the M key search engine setting when button configs exist, otherwise the open-URL
    // setting. An empty value opens nothing.
    const std::string text = host_.hasButtonsConfigs() ? host_.mKeySearchEngine() : host_.openUrl();
    if (text.empty()) return;
    host_.openURL(addressOf(text));
}

void PressEventManager::transAction() {
    // The selector is shown even when screen recording is not allowed; in that case the
    // authorisation view opens as well.
    if (!host_.screenRecordingAllowed()) host_.openAuthWebView();
    host_.showRegionSelector();
}

void PressEventManager::mKeyLongStart() {
    const bool shortClick = host_.isKeyShortClick();
    const int32_t s = host_.keyFunction(KeySetting::mKeyShort);
    const int32_t l = host_.keyFunction(KeySetting::mKeyLong);
    // voice is true in short-click mode or when the short setting is 7, 8 or 16.
    const bool voice = shortClick || s == 7 || s == 8 || s == 16;
    if (hadStart_ && voice) {
        HXLog("已有1个语音引擎识别中，本个识别取消");
        return;
    }
    // In short-click mode, the long setting becomes the session's function.
    if (shortClick) {
        keyType_ = l;
        beginAsr();
        return;
    }
    // The short setting is used only when no session runs; a running session's function is left
    // alone.
    if (!hadStart_) keyType_ = s;
    if (voice) {
        beginAsr();
    } else if (s == 9) {
        transAction();
    }
}

void PressEventManager::mKeyStop() {
    // In short-click mode, the release only ends the session.
    if (host_.isKeyShortClick()) {
        endAsr();
        return;
    }
    const int32_t s = host_.keyFunction(KeySetting::mKeyShort);
    oneClickOperation(s);
    // While another key's session runs, its function would name this count.
    if (hadStart_ && current_ != sessionCode_ + 1) return;
    // These functions start no session, so their record has start and end stamped at the same
    // moment.
    if (s == 11 || s == 12 || s == 17 || s == 18 || s == 19) {
        startTimeStr_ = coding::hx_getCurrentDateString(host_.now());
        functionStatistics();
    }
}

double PressEventManager::nowSeconds() {
    return std::chrono::duration<double>(host_.now().time_since_epoch()).count();
}

void PressEventManager::beginAsr() {
    if (hadStart_) {
        HXLog("已有1个语音引擎识别中，本个识别取消");
        return;
    }
    const double now = nowSeconds();
    // hadStart_ stays false until the rate check passes.
    hadStart_ = false;
    // A start less than 1 s after the previous attempt is refused. For example, after attempts at
    // 10.0 and 10.6, one at 11.2 is also refused, because the window moved on to 10.6.
    if (startTime_ > 0) {
        const double d = now - startTime_;
        // A refused attempt moves the window on as well.
        startTime_ = now;
        if (d < 1.0) return;
    }
    startTime_ = now;
    hadStart_ = true;
    // Binds the session to the press code that started it; its release is this value plus one.
    sessionCode_ = pressType_;
    // sessions_ numbers each session, so a timer left over from an earlier session does nothing.
    // The expired alive_ check covers a manager that is gone.
    const uint64_t started = ++sessions_;
    if (dispatch_) {
        std::weak_ptr<bool> alive = alive_;
        longestSession_ = dispatch_->after(voiceSessionMaxSeconds(), [this, alive, started] {
            if (!alive.expired() && hadStart_ && sessions_ == started)
                endSessionWithoutRelease("it ran for the longest session");
        });
    }
    // Speech view type 1 is used for function 16, 2 for function 8, and 0 otherwise.
    host_.showSpeechView(keyType_ == 16 ? 1 : keyType_ == 8 ? 2 : 0);
    // With no network, the session stays open showing a tip and recognition is not started; the
    // release then closes it in endAsr.
    if (!host_.networkReachable()) {
        host_.setSpeechTip("网络异常");
        return;
    }
    host_.startSpeechRecognition(keyType_, pressType_);
    startTimeStr_ = coding::hx_getCurrentDateString(host_.now());
    HXLog("开始时间=={}", *startTimeStr_);
}

void PressEventManager::endAsr() {
    if (hadStart_ && current_ != sessionCode_ + 1) {
        // Another key's release or one-click end: the running session is not its to end.
        HXLog("key event {} does not end the voice session of key event {}", current_,
              sessionCode_);
        return;
    }
    // The longest-session timer is cancelled before any other step, even when no session is
    // running.
    longestSession_.cancel();
    if (!host_.networkReachable()) {
        // Nothing recognised can come back, but the recording must still end with the key.
        hadStart_ = false;
        host_.dismissSpeechView();
        host_.endSpeechRecognition(pressType_);
        return;
    }
    // A running session shows the processing text as it closes, while a release with no session
    // only dismisses the view. Statistics are recorded in both cases.
    if (hadStart_) {
        host_.dismissWithFinishString("处理中...");
        hadStart_ = false;
    } else {
        host_.dismissSpeechView();
    }
    host_.endSpeechRecognition(pressType_);
    functionStatistics();
}

void PressEventManager::functionStatistics() {
    const std::string end = coding::hx_getCurrentDateString(host_.now());
    // Duration is 0 when no start stamp exists, and the record's start then reads "00".
    const double duration =
        startTimeStr_ ? coding::timeIntervalBetweenTimeString(*startTimeStr_, end) : 0.0;
    std::string name;
    // Only functions 7, 8, 16 and 23 get a name; any other keyType_ is recorded with an empty
    // name.
    switch (keyType_) {
        case 7:
            name = "语音打字";
            break;
        case 8:
            name = "翻译打字";
            break;
        case 16:
            name = "语音搜索";
            break;
        case 23:
            name = "语音打字提交";
            break;
        default:
            break;
    }
    nlohmann::json record = nlohmann::json::object();
    record["tovel_stat_function"] = name;
    record["tovel_data_start"] = startTimeStr_.value_or("00");
    record["tovel_data_end"] = end;
    record["tovel_data_duration"] = duration;
    host_.recordFunctionUse(record);
}

}  // namespace mivora
