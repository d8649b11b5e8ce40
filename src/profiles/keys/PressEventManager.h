#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "device/KeyEventSink.h"
#include "profiles/keys/PressEventHost.h"

namespace mivora {

// Turns every key code of the mouse into its action: voice sessions, the one-press operations
// the key settings assign, the two phases of the M key, model hints and usage statistics.
// Main thread only, synchronously inside the report parser's call.
class PressEventManager : public KeyEventSink {
  public:
    explicit PressEventManager(PressEventHost& host);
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

    PressEventHost& host_;
    bool isBluetooth_ = false;
    bool hadStart_ = false;
    int32_t pressType_ = 0;
    int32_t keyType_ = 0;
    double startTime_ = 0;
    std::optional<std::string> startTimeStr_;
};

}  // namespace mivora
