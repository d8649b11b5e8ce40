#pragma once

#include <cstdint>
#include <functional>

namespace mivora {

// The five permissions, each answered by the platform's probe on every call:
// 0 Bluetooth, 1 microphone, 2 speech recognition, 3 accessibility (synthesised keys),
// 4 screen recording. Any other kind counts as granted.
class HXAuthorizeManager {
  public:
    static bool checkSystemPermission(uint64_t kind);
    // All five checks in order; when one is missing, opens the permission page and answers false.
    static bool checkAllSystemPermission();
    // The permission page, through the opener the application supplies (the home window's side
    // window); unset, it is only logged.
    static void openAuthWebView();
    static void setPermissionPageOpener(std::function<void()> open);
    // Opens the desktop's settings for the kind; false when this desktop has none for it. Other
    // kinds open nothing.
    static bool openSystemAuthority(uint64_t kind);

    static bool bleAuthorize();
    static bool microphoneAuthorize();
    static bool speechRecognitionAuthorize();
    // Only answers: never posts a key event.
    static bool auxiliaryAuthorize();
    static bool isScreenRecordingAllowed();

    static void requestSpeechRecognitionAuthorization();
    static void requestMicrophoneAuthorization();

    // The alerts nothing calls yet: the first button opens the kind's settings, else the
    // permission page.
    static void showNoAllowRecognization();
    static void doNotHaveMicrophonePermission();
    static void showAccessibilityStateCloseTips();
};

}  // namespace mivora
