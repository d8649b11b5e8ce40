/*
 * Answers and prompts for the five desktop permissions through PermissionProbe.
 * checkSystemPermission maps a kind number to one probe query. checkAllSystemPermission runs all
 * five queries and falls back to the permission page, whose opener the application stores through
 * setPermissionPageOpener. The alert helpers show a two-button alert whose right button opens the
 * kind's settings or, when that fails, the permission page.
 */
#include "core/services/HXAuthorizeManager.h"

#include <utility>

#include "core/Log.h"
#include "core/language/PWLLocalizedString.h"
#include "core/services/HXAlertViewManager.h"
#include "platform/PermissionProbe.h"

namespace mivora {

namespace {

// The kind numbers 0 to 4, in this order; openSystemAuthority passes them to the probe unchanged.
enum Kind : uint64_t { kBluetooth, kMicrophone, kSpeech, kAccessibility, kScreen };

// Held on the heap and never destroyed, and empty until the application sets it.
std::function<void()>& permissionPageOpener() {
    static auto* open = new std::function<void()>();  // never destroyed
    return *open;
}

std::string localized(const std::string& key) {
    return PWLLocalizedString::pwlAppLocalizedString(key);
}

void permissionAlert(const char* title, const char* msg, uint64_t kind) {
    HXAlertViewManager::showDoubleBtnAlertViewWithTitle(
        localized(title), localized(msg), localized("不使用"), localized("重新授权"),
        [kind](int code) {
            if (code == HXAlertViewManager::kFirstButton &&
                !HXAuthorizeManager::openSystemAuthority(kind))
                HXAuthorizeManager::openAuthWebView();
        });
}

}  // namespace

bool HXAuthorizeManager::checkSystemPermission(uint64_t kind) {
    switch (kind) {
        case kBluetooth:
            return bleAuthorize();
        case kMicrophone:
            return microphoneAuthorize();
        case kSpeech:
            return speechRecognitionAuthorize();
        case kAccessibility:
            return auxiliaryAuthorize();
        case kScreen:
            return isScreenRecordingAllowed();
        default:
            return true;
    }
}

bool HXAuthorizeManager::checkAllSystemPermission() {
    bool all = true;
    for (uint64_t kind = kBluetooth; kind <= kScreen; ++kind)
        all = checkSystemPermission(kind) && all;
    if (!all) openAuthWebView();
    return all;
}

void HXAuthorizeManager::openAuthWebView() {
    if (const auto& open = permissionPageOpener()) {
        open();
        return;
    }
    HXLog("no permission page to open");
}

void HXAuthorizeManager::setPermissionPageOpener(std::function<void()> open) {
    permissionPageOpener() = std::move(open);
}

bool HXAuthorizeManager::openSystemAuthority(uint64_t kind) {
    // Kinds above 4 have no settings page to open.
    if (kind > kScreen) return false;
    return PermissionProbe::shared().openSettings(static_cast<int64_t>(kind));
}

bool HXAuthorizeManager::bleAuthorize() {
    const int64_t status = PermissionProbe::shared().bluetoothAuthorization();
    // Any status other than not determined, restricted or denied counts as granted, so an
    // unrecognised probe status passes. The microphone and speech checks instead require exactly
    // kAuthorized.
    return status != PermissionProbe::kNotDetermined && status != PermissionProbe::kRestricted &&
           status != PermissionProbe::kDenied;
}

bool HXAuthorizeManager::microphoneAuthorize() {
    return PermissionProbe::shared().microphoneAuthorization() == PermissionProbe::kAuthorized;
}

bool HXAuthorizeManager::speechRecognitionAuthorize() {
    return PermissionProbe::shared().speechAuthorization() == PermissionProbe::kAuthorized;
}

bool HXAuthorizeManager::auxiliaryAuthorize() {
    const bool trusted = PermissionProbe::shared().accessibilityTrusted();
    // The answer is logged on every call, as 1 or 0.
    HXLog("auxiliaryAuthorize == {}", trusted ? 1 : 0);
    return trusted;
}

bool HXAuthorizeManager::isScreenRecordingAllowed() {
    return PermissionProbe::shared().canCaptureScreen();
}

void HXAuthorizeManager::requestSpeechRecognitionAuthorization() {
    // Nothing to ask on this desktop: the answer is what the recogniser's installation says.
    switch (PermissionProbe::shared().speechAuthorization()) {
        case PermissionProbe::kNotDetermined:
            HXLog("Speech recognition authorization not determined yet.");
            break;
        case PermissionProbe::kDenied:
            HXLog("User denied speech recognition authorization.");
            break;
        case PermissionProbe::kRestricted:
            HXLog("Speech recognition is restricted on this device.");
            break;
        case PermissionProbe::kAuthorized:
            HXLog("User granted speech recognition authorization.");
            break;
        // Other statuses are not logged.
        default:
            break;
    }
}

void HXAuthorizeManager::requestMicrophoneAuthorization() {
    // Only reports the current state; nothing is requested from the user.
    HXLog("{}", microphoneAuthorize() ? "Microphone access granted" : "Microphone access denied");
}

void HXAuthorizeManager::showNoAllowRecognization() {
    permissionAlert("抱歉，我们检测到您未授权语音识别权限，语言识别功能将不能使用！",
                    "请您在系统偏好设置-安全性与隐私-语音识别权限中找到MivoraAI并勾选进行授权",
                    kSpeech);
}

void HXAuthorizeManager::doNotHaveMicrophonePermission() {
    permissionAlert("抱歉，我们检测到您未授权麦克风使用权限，语言识别功能将不能使用！",
                    "请您在系统偏好设置-安全性与隐私-麦克风权限中找到MivoraAI并勾选进行授权",
                    kMicrophone);
}

void HXAuthorizeManager::showAccessibilityStateCloseTips() {
    permissionAlert("抱歉，我们检测到您未授权辅助功能权限",
                    "请您在系统偏好设置-安全性与隐私-辅助功能权限中找到MivoraAI并勾选进行授权",
                    kAccessibility);
}

}  // namespace mivora
