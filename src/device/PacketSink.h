#pragma once

#include <cstdint>
#include <vector>

namespace mivora {

// One link's way of writing a command packet to the mouse (the USB link's output report, the
// Bluetooth LE link's characteristic write).
class PacketSink {
  public:
    virtual ~PacketSink() = default;
    virtual void sendPacket(const std::vector<uint8_t>& packet) = 0;
};

}  // namespace mivora
