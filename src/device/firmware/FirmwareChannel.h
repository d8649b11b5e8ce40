#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace mivora {

// One road of a firmware update to the mouse: the firmware interface over USB, or the firmware
// characteristics over Bluetooth LE. Main loop only.
class FirmwareChannel {
  public:
    using Bytes = std::vector<uint8_t>;
    using Answer = std::function<void(const Bytes&)>;
    using Dropped = std::function<void()>;

    virtual ~FirmwareChannel() = default;

    // From now on the road's own answers go to answer, and the loss of the link to dropped.
    // Key, audio and information reports never reach answer.
    virtual void open(Answer answer, Dropped dropped) = 0;
    // Hands the link's values back to where they went before open(). Harmless when not open.
    virtual void close() = 0;
    // Sends one command, unsplit.
    virtual void write(const Bytes& command) = 0;
};

}  // namespace mivora
