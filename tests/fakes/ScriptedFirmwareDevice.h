#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "device/firmware/FirmwareChannel.h"
#include "platform/Dispatch.h"

namespace mivora::test {

// A mouse in firmware-update mode behind one road. It records every command, answers each one on
// the main loop as the mouse does (8 bytes, or a 64-byte report over USB), keeps a flash of its
// own and checks the reboot command against it, so a test sees what the device would have
// ended up with. Scripts make it fail, fall silent or be unplugged at a chosen command.
class ScriptedFirmwareDevice : public FirmwareChannel {
  public:
    ScriptedFirmwareDevice(Dispatch& dispatch, uint32_t baseAddress, size_t answerSize = 8);

    void open(Answer answer, Dropped dropped) override;
    void close() override;
    void write(const Bytes& command) override;

    // The nth command (0-based) is answered with byte 0 = 1.
    std::optional<size_t> failAt;
    // From the nth command on, nothing is answered.
    std::optional<size_t> silentFrom;
    // At the nth command the device goes away: the command is lost and, when the road reports
    // it (Bluetooth LE), the link's loss is signalled.
    std::optional<size_t> unplugAt;
    bool signalsUnplug = false;

    // Hands a value to whoever has the road open, as a notification would.
    void deliver(const Bytes& value);

    static constexpr size_t kMaxCommands = 100000;
    std::vector<Bytes> commands;
    bool isOpen() const { return static_cast<bool>(answer_); }
    int opens = 0;
    int closes = 0;

    // What the flash holds after the update, and what the device made of it.
    std::map<uint32_t, uint8_t> flash;
    std::vector<uint32_t> erased;
    bool writeBeforeErase = false;
    std::optional<uint32_t> rebootLength;
    std::optional<uint32_t> rebootChecksum;
    // The written bytes from the base address on, in address order.
    Bytes image() const;

  private:
    void record(const Bytes& command);
    Dispatch& dispatch_;
    uint32_t base_;
    size_t answerSize_;
    bool unplugged_ = false;
    Answer answer_;
    Dropped dropped_;
};

}  // namespace mivora::test
