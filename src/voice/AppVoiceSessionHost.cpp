/*
 * Answers the voice layer's questions and carries out its requests by forwarding each call to one
 * of the application's shared managers: language settings, user and device data, the speech
 * parsing panel, the speech overlay, the audio recorder, the action manager, HTTP requests and
 * toasts. The host keeps no state of its own, and each method is a single delegating call. This
 * file also builds the audio monitor manager's shared instance and hands it this host and the
 * shared dispatch.
 */
#include "voice/AppVoiceSessionHost.h"

#include "core/HXUserInfoData.h"
#include "core/Log.h"
#include "core/language/LanguageManger.h"
#include "core/language/PWLLocalizedString.h"
#include "core/net/HXHttpRequestManager.h"
#include "core/ui/HXToastManager.h"
#include "profiles/DeviceConfigManger.h"
#include "profiles/keys/HXActionManager.h"
#include "voice/AudioMonitorServiceManger.h"
#include "voice/HXAudioObjectManager.h"
#include "voice/HXSpeechViewShow.h"
#include "voice/HXSystemAsrService.h"
#include "voice/SpeechParsingManager.h"
#include "voice/streaming/HXAIUIWebApiAsrService.h"
#include "voice/streaming/HXiFlyWebApiAsrService.h"

namespace mivora {

AudioMonitorServiceManger& AudioMonitorServiceManger::sharedAudioMonitorServiceManger() {
    // Created on the first call, which also creates the host through AppVoiceSessionHost::shared.
    static auto* shared =  // never destroyed
        new AudioMonitorServiceManger(AppVoiceSessionHost::shared(), Dispatch::shared());
    return *shared;
}

AppVoiceSessionHost& AppVoiceSessionHost::shared() {
    static auto* host = new AppVoiceSessionHost();  // never destroyed
    return *host;
}

int64_t AppVoiceSessionHost::asrLanguageType() {
    return LanguageManger::sharedLanguageManger().getASRLanguageType();
}

AudioAsrSuperService* AppVoiceSessionHost::serviceForType(int64_t type) {
    // 0 the system recogniser, 1 the streaming dictation service, 4 the other streaming service.
    if (type == 0) return &HXSystemAsrService::sharedHXSystemAsrService();
    if (type == 1) return &HXiFlyWebApiAsrService::sharedHXiFlyWebApiAsrService();
    if (type == 4) return &HXAIUIWebApiAsrService::sharedHXAIUIWebApiAsrService();
    // Any other type, such as 2 or 3, is logged and answers nullptr, so callers must check. The
    // services returned are shared singletons that the caller does not own.
    HXLog("no speech service for ASR type {}", type);
    return nullptr;
}

bool AppVoiceSessionHost::dialogMode() {
    return LanguageManger::sharedLanguageManger().dialogMode();
}

bool AppVoiceSessionHost::typingeEnter() {
    return LanguageManger::sharedLanguageManger().typingeEnter();
}

int64_t AppVoiceSessionHost::deviceNum() {
    // Read through the mouse info item that the user data returns.
    return HXUserInfoData::sharedHXUserInfoData().mouseInfoItem()->deviceNum;
}

bool AppVoiceSessionHost::hasCloudConfig() {
    // True as soon as the user data holds a device model.
    return HXUserInfoData::sharedHXUserInfoData().deviceModel != nullptr;
}

bool AppVoiceSessionHost::tabTypingEnterInFront() {
    // The profile store never holds a current tab row, so no mark list can ask for Return.
    return false;
}

bool AppVoiceSessionHost::builtInTypingEnter() {
    // Read from the device configuration, unlike typingeEnter, which asks the language settings.
    return DeviceConfigManger::sharedDeviceConfigManger().isTyEnter();
}

void AppVoiceSessionHost::showPanel(int64_t mode) {
    SpeechParsingManager::sharedSpeechParsingManager().showWindow(static_cast<uint64_t>(mode),
                                                                  false);
}

void AppVoiceSessionHost::setRplText(const std::string& text) {
    SpeechParsingManager::sharedSpeechParsingManager().setRplText(text);
}

void AppVoiceSessionHost::setRpdText(const std::string& text) {
    SpeechParsingManager::sharedSpeechParsingManager().setRpdText(text);
}

void AppVoiceSessionHost::beginTranslators() {
    SpeechParsingManager::sharedSpeechParsingManager().beginTranslators();
}

std::string AppVoiceSessionHost::getOrResultStr() {
    return SpeechParsingManager::sharedSpeechParsingManager().getOrResultStr();
}

void AppVoiceSessionHost::hidePanel() {
    SpeechParsingManager::sharedSpeechParsingManager().hiden();
}

void AppVoiceSessionHost::setPanelOutput(std::function<void(const std::string& text)> output) {
    // Replaces the panel's output block, so the panel's text from then on goes to this function.
    SpeechParsingManager::sharedSpeechParsingManager().setBlock(std::move(output));
}

void AppVoiceSessionHost::dismissOverlay() {
    HXSpeechViewShow::sharedHXSpeechViewShow().dismissSpeechView();
}

void AppVoiceSessionHost::beginRecord() {
    HXAudioObjectManager::sharedManager().beginRecord();
}

void AppVoiceSessionHost::endRecord() {
    HXAudioObjectManager::sharedManager().endRecord();
}

void AppVoiceSessionHost::copyAndPasteResult(const std::string& text, bool isEnter) {
    HXActionManager::copyAndPasteResult(text, isEnter);
}

void AppVoiceSessionHost::requestMatchingCmd(const std::string& text) {
    HXActionManager::requestMatchingCmd(text);
}

void AppVoiceSessionHost::sendMessageBots(const std::string& text, std::function<void(bool)> done) {
    // done is passed on unchanged and receives the request's bool outcome.
    HXHttpRequestManager::sharedHXHttpRequestManager().sendMessageBots(text, std::move(done));
}

void AppVoiceSessionHost::showToast(const std::string& key, int64_t seconds) {
    // The key goes through the app's localisation first, and the toast then shows that text for
    // the given number of seconds.
    HXToastManager::sharedHXToastManager().showText(PWLLocalizedString::pwlAppLocalizedString(key),
                                                    seconds);
}

}  // namespace mivora
