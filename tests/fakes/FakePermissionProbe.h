/*
 * Permission probe double that registers itself as the shared probe on construction and clears it
 * on destruction. It must outlive the code that asks, and destroying any instance clears the
 * shared probe even if another was installed later. Each query appends its name to asked and
 * returns the matching field.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/PermissionProbe.h"

namespace mivora::test {

// Answers what the test sets and records every question, installed as the shared probe while it
// lives.
class FakePermissionProbe : public PermissionProbe {
  public:
    FakePermissionProbe() { PermissionProbe::setShared(this); }
    ~FakePermissionProbe() override { PermissionProbe::setShared(nullptr); }

    int64_t bluetoothAuthorization() override { return ask("bluetooth", bluetooth); }
    bool hasCaptureSource() override { return ask("capture", hasSource); }
    int64_t microphoneAuthorization() override { return ask("microphone", microphone); }
    // Only "sound" is logged, not "capture" or "microphone". The answer is built from hasSource
    // and microphone.
    SoundInput soundInput() override { return ask("sound", SoundInput{hasSource, microphone}); }
    int64_t speechAuthorization() override { return ask("speech", speech); }
    bool accessibilityTrusted() override { return ask("accessibility", accessibility); }
    bool canCaptureScreen() override { return ask("screen", screen); }
    // The requested kind is recorded whether or not hasSettings lets the call succeed.
    bool openSettings(int64_t kind) override {
        opened.push_back(kind);
        return hasSettings;
    }

    int64_t bluetooth = kAuthorized, microphone = kAuthorized, speech = kAuthorized;
    bool hasSource = true, accessibility = true, screen = true, hasSettings = true;
    std::vector<std::string> asked;
    std::vector<int64_t> opened;

  private:
    template <typename T>
    T ask(const char* what, T answer) {
        asked.push_back(what);
        return answer;
    }
};

}  // namespace mivora::test
