#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/firmware/FirmwareChannel.h"
#include "device/firmware/OTAManagerTestDelegate.h"
#include "device/firmware/OTAWorkerThread.h"
#include "device/firmware/YOKTrunk.h"
#include "platform/Dispatch.h"

namespace mivora {

// Writes a firmware image into the mouse, one command at a time, each after the device's answer:
// base-address request, erase per 4096-byte block, write per 55-byte chunk, reboot with length and
// checksum. The first command is prepared on the engine's worker thread; every command leaves on
// the main loop, and every answer is taken there.
class OTAManagerTest {
  public:
    using Bytes = std::vector<uint8_t>;

    enum Status : uint64_t {
        kStarting = 0,
        kBaseAddressRequested = 1,
        kErasing = 2,
        kWriting = 3,
        kRebootSent = 4,
        kFailed = 5,
        kFinished = 6,
        kCancelled = 7,
    };

    static constexpr int64_t kErrorCode = 10011;
    static constexpr const char* kThreadName = "ota.worker.thread";
    static constexpr uint32_t kEraseBlock = 4096;
    static constexpr uint32_t kChunk = 55;
    // A command not answered in this time ends the update as a failure.
    static constexpr double kAnswerTimeoutSeconds = 5.0;

    explicit OTAManagerTest(Dispatch& dispatch);
    ~OTAManagerTest();
    OTAManagerTest(const OTAManagerTest&) = delete;
    OTAManagerTest& operator=(const OTAManagerTest&) = delete;

    static OTAManagerTest& sharedManager();

    std::weak_ptr<OTAManagerTestDelegate> delegate;
    Bytes binData;
    int64_t type = 0;  // 0 Bluetooth LE, anything else USB
    // The Bluetooth LE road (the peripheral's firmware characteristics), set by the start.
    std::shared_ptr<FirmwareChannel> curPeripheral;
    // The USB road (the firmware interface), plugged in by whoever owns the USB link.
    std::shared_ptr<FirmwareChannel> usbChannel;

    uint64_t otaStatus() const { return status_.load(); }
    const YOKTrunk& otaTrunk() const { return trunk_; }
    // True from a start until the update has failed, finished or been cancelled.
    bool isRunning() const;

    // Each start answers false when it refuses: while an update runs (nothing is reported), or
    // for an image checkBinValidate() refuses or a missing road (a failure is reported).
    bool startUpdateOTA(std::shared_ptr<FirmwareChannel> peripheral);  // Bluetooth LE
    bool startUpdateOTA(int64_t transportType);                        // 1: USB
    void cancelOTAUpdate();
    void resetOTAStatus() { status_ = kStarting; }

    // One answer of the device; std::nullopt is the start's own first step.
    void _handleCharacteristicResponseData(const std::optional<Bytes>& data);

    // The worker thread, made on first use.
    OTAWorkerThread& otaThread();

    static Bytes buildCMDHeaderDataWithOpcode(const std::string& opcode, const std::string& len);
    static Bytes buildCmdDataForBaseAddress();
    Bytes buildCmdDataForErase() const;
    static Bytes buildCmdUpdateData(const Bytes& chunk, const std::string& fromAddr);
    Bytes buildRebootCmdData() const;
    // An image longer than 363 bytes with 51 52 52 51 at offset 359.
    static bool checkBinValidate(const Bytes& image);
    // The four little-endian bytes of an address, formed through hex texts.
    static Bytes addressBytes(uint32_t address);
    static OTAError errorWithCode(int64_t code, const std::string& msg);

  private:
    bool begin(std::shared_ptr<FirmwareChannel> channel);
    void handleLocked(const std::optional<Bytes>& data);
    void baseAddressArrived(const Bytes& answer);
    void _sendBaseAddrCmd();
    void _sendOTAEraseCmd();
    void _sendOTAFileDataCmd();
    void _sendOTARebootCmd();
    void _writeDataToPeripheral(const Bytes& value);
    void postOTAUpdateProgressChanged(float progress);
    void postErrorWithCode(int64_t code, const std::string& msg);
    void postCompletion();
    void timedOut(uint64_t exchange);
    void endExchange(uint64_t exchange);

    Dispatch& dispatch_;
    std::thread::id mainThread_;
    mutable std::recursive_mutex state_;  // the trunk and the status machine
    std::atomic<uint64_t> status_{kStarting};
    std::atomic<uint64_t> exchange_{0};  // bumped at every start; late events of older ones drop
    // Set when a command has been written and not answered yet: a value that arrives while no
    // command awaits its answer (one sent before, or a stale one) is never taken as the answer.
    std::atomic<bool> awaitingAnswer_{false};
    YOKTrunk trunk_;
    std::shared_ptr<FirmwareChannel> activeChannel_;  // main loop only
    TimerHandle timeout_;                             // main loop only
    std::mutex threadLock_;
    std::unique_ptr<OTAWorkerThread> worker_;
};

}  // namespace mivora
