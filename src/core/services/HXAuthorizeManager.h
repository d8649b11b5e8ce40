#pragma once

#include <cstdint>

namespace mivora {

class AppOtherSettingWindow;

// The five permissions, each answered by the platform's probe on every call:
// 0 Bluetooth, 1 microphone, 2 speech recognition, 3 accessibility (synthesised keys),
// 4 screen recording. Any other kind counts as granted.
class HXAuthorizeManager {
  public:
    static bool checkSystemPermission(uint64_t kind);
    // All five checks in order; when one is missing, opens the permission page and answers false.
    static bool checkAllSystemPermission();
    // The permission page in the one side window, reused and brought to the front.
    static void openAuthWebView();
    // The desktop's settings for the kind, else the permission page; other kinds open nothing.
    static void openSystemAuthority(uint64_t kind);

    static bool bleAuthorize();
    static bool microphoneAuthorize();
    static bool speechRecognitionAuthorize();
    // Only answers: never posts a key event.
    static bool auxiliaryAuthorize();
    static bool isScreenRecordingAllowed();

    static void requestSpeechRecognitionAuthorization();
    static void requestMicrophoneAuthorization();

    // The alerts nothing calls yet: the first button opens the kind's settings.
    static void showNoAllowRecognization();
    static void doNotHaveMicrophonePermission();
    static void showAccessibilityStateCloseTips();

    // The side window the permission page is shown in; null until first opened.
    static AppOtherSettingWindow* authWindow();
};

}  // namespace mivora
