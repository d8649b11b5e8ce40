/*
 * Simulates a flash device on the far end of a firmware channel. Each written command is logged,
 * decoded into erase, write and reboot records, and answered asynchronously through the dispatch
 * with an answerSize-byte reply. The test scripts faults by command index: unplugAt stops all
 * answers and signals a drop once, silentFrom stops answers, and failAt sets the status byte.
 * Replies go to the handler given to open until close clears it, and image rebuilds the flash
 * contents from the written bytes.
 */
#include "fakes/ScriptedFirmwareDevice.h"

#include <algorithm>

namespace mivora::test {

namespace {

// Reads 32 bits little-endian from four bytes starting at at. The caller checks that at+3 is in
// range.
uint32_t le32(const FirmwareChannel::Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

// At least 8 bytes, so an answer always has room for the echoed command byte and the four address
// bytes.
ScriptedFirmwareDevice::ScriptedFirmwareDevice(Dispatch& dispatch, uint32_t baseAddress,
                                               size_t answerSize)
    : dispatch_(dispatch), base_(baseAddress), answerSize_(std::max<size_t>(answerSize, 8)) {}

void ScriptedFirmwareDevice::open(Answer answer, Dropped dropped) {
    ++opens;
    answer_ = std::move(answer);
    dropped_ = std::move(dropped);
}

void ScriptedFirmwareDevice::close() {
    ++closes;
    answer_ = nullptr;
    dropped_ = nullptr;
}

void ScriptedFirmwareDevice::deliver(const Bytes& value) {
    if (answer_) answer_(value);
}

// n is this command's zero-based index, compared against unplugAt, silentFrom and failAt.
void ScriptedFirmwareDevice::write(const Bytes& command) {
    const size_t n = commands.size();
    commands.push_back(command);
    // From unplugAt on, each command is logged in commands but neither recorded nor answered. The
    // drop callback is queued only the first time, and only when signalsUnplug is set.
    if (unplugAt && n >= *unplugAt) {
        if (!unplugged_ && signalsUnplug) {
            // Queued, so the drop arrives on a later dispatch run, after write returns. dropped_
            // is checked when it runs, so a close before then suppresses it.
            dispatch_.async([this] {
                if (dropped_) dropped_();
            });
        }
        unplugged_ = true;
        return;
    }
    record(command);
    // A runaway exchange gets silence, so a test fails instead of spinning.
    if ((silentFrom && n >= *silentFrom) || n >= kMaxCommands) return;
    // Byte 1 echoes the command byte. For command 0x01, bytes 4 to 7 carry the base address
    // little-endian, so base 0x08000000 gives 00 00 00 08.
    Bytes answer(answerSize_, 0);
    answer[1] = command.empty() ? 0 : command[0];
    if (!command.empty() && command[0] == 0x01) {
        answer[4] = static_cast<uint8_t>(base_);
        answer[5] = static_cast<uint8_t>(base_ >> 8);
        answer[6] = static_cast<uint8_t>(base_ >> 16);
        answer[7] = static_cast<uint8_t>(base_ >> 24);
    }
    // Only the command at index failAt gets status byte 0 set to 1.
    if (failAt && n == *failAt) answer[0] = 1;
    // The answer is captured by value and delivered on a later dispatch run to whatever handler is
    // open then. If the device was closed in between, the answer goes nowhere.
    dispatch_.async([this, answer] { deliver(answer); });
}

void ScriptedFirmwareDevice::record(const Bytes& command) {
    // An erase carries its address at offset 3 and counts as covering 4096 bytes from that
    // address.
    if (command.size() >= 7 && command[0] == 0x03) {
        erased.push_back(le32(command, 3));
    } else if (command.size() >= 9 && command[0] == 0x05) {
        const uint32_t address = le32(command, 3);
        for (size_t i = 9; i < command.size(); ++i) {
            const uint32_t at = address + static_cast<uint32_t>(i - 9);
            const bool inErased = std::any_of(erased.begin(), erased.end(), [&](uint32_t block) {
                return at >= block && at - block < 4096;
            });
            if (!inErased) writeBeforeErase = true;
            flash[at] = command[i];
        }
    } else if (command.size() >= 11 && command[0] == 0x09) {
        rebootLength = le32(command, 3);
        rebootChecksum = le32(command, 7);
    }
}

FirmwareChannel::Bytes ScriptedFirmwareDevice::image() const {
    // Bytes never written read as erased flash, so a gap shows.
    Bytes out;
    // Walks flash in its own order, padding with 0xFF up to each address's offset from base before
    // appending that byte, and skips addresses below base. Example: base 0x1000, with bytes at
    // 0x1000 and then 0x1002, gives {b0, 0xFF, b2}.
    for (const auto& [address, byte] : flash) {
        if (address < base_) continue;
        out.resize(address - base_, 0xFF);
        out.push_back(byte);
    }
    return out;
}

}  // namespace mivora::test
