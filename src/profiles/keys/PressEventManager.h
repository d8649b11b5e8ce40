#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/NotificationCenter.h"
#include "device/KeyEventSink.h"
#include "platform/Dispatch.h"
#include "profiles/keys/PressEventHost.h"

namespace mivora {

class HXUserInfoData;
class UserDefaults;

// Turns every key code of the mouse into its action: voice sessions, the one-press operations
// the key settings assign, the two phases of the M key, model hints and usage statistics.
// Main thread only, synchronously inside the report parser's call.
//
// A voice session started by key code c (after the model's remap) ends only on c + 1; while it
// runs, other keys neither re-label it nor end it. A session whose release never comes ends as
// that release would when the current device goes away or after the longest session
// ("voiceSessionMaxSeconds", 300 when absent or not positive); the late release then counts as
// one without a session.
class PressEventManager : public KeyEventSink {
  public:
    static constexpr const char* kVoiceSessionMaxSecondsKey = "voiceSessionMaxSeconds";
    static constexpr double kDefaultVoiceSessionMaxSeconds = 300;

    // Without the watch: a session ends by its release only.
    explicit PressEventManager(PressEventHost& host);
    // With the watch: the session record and the notification centre tell when the device goes
    // away; dispatch runs the longest-session timer; defaults hold its length.
    PressEventManager(PressEventHost& host, Dispatch& dispatch, NotificationCenter& center,
                      HXUserInfoData& session, UserDefaults& defaults);
    PressEventManager(const PressEventManager&) = delete;
    PressEventManager& operator=(const PressEventManager&) = delete;

    // Made on first use with the application host and plugged into the shared report parser
    // then (defined beside the host).
    static PressEventManager& sharedPressEventManager();

    void setIsBluetooth(bool isBluetooth) override { isBluetooth_ = isBluetooth; }
    void pressEventHandle(int32_t code) override;

    void aiShortAction();
    void transShortAction();
    void startSpeechRecognition(int32_t code);
    void oneClickOperation(int32_t function);
    void mKeyShort();
    void mKeyLongStart();
    void mKeyStop();
    void transAction();
    void beginAsr();
    void endAsr();
    void functionStatistics();
    // Ends the running session as its own release code would; nothing when none runs.
    void endSessionWithoutRelease(const std::string& why);
    // The longest session, from the defaults.
    double voiceSessionMaxSeconds() const;

    // The code after the model's remap.
    static int32_t remap(int64_t deviceNum, int32_t code);
    // "https://" in front of an address without a scheme; empty stays empty.
    static std::string addressOf(const std::string& text);

    bool isBluetooth() const { return isBluetooth_; }
    bool hadStart() const { return hadStart_; }
    int32_t pressType() const { return pressType_; }
    int32_t keyType() const { return keyType_; }
    double startTime() const { return startTime_; }
    const std::optional<std::string>& startTimeStr() const { return startTimeStr_; }
    bool MkeyVioceTranslate = false;  // kept, never used

  private:
    double nowSeconds();
    void mKeyAddress();
    // Runs a remapped code; reported is the code as the device sent it.
    void dispatch(int32_t reported, int32_t code, int64_t model);

    PressEventHost& host_;
    Dispatch* dispatch_ = nullptr;
    HXUserInfoData* session_ = nullptr;
    UserDefaults* defaults_ = nullptr;
    NotificationCenter::Token deviceWatch_;
    TimerHandle longestSession_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int32_t current_ = 0;      // the remapped code being dispatched
    int32_t sessionCode_ = 0;  // the remapped code that started the running session
    uint64_t sessions_ = 0;    // accepted starts
    bool isBluetooth_ = false;
    bool hadStart_ = false;
    int32_t pressType_ = 0;
    int32_t keyType_ = 0;
    double startTime_ = 0;
    std::optional<std::string> startTimeStr_;
};

}  // namespace mivora
