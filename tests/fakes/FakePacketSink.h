#pragma once

#include <cstdint>
#include <vector>

#include "device/PacketSink.h"

namespace mivora::test {

// Records every packet a link was asked to write.
class FakePacketSink : public PacketSink {
  public:
    void sendPacket(const std::vector<uint8_t>& packet) override { packets.push_back(packet); }
    std::vector<std::vector<uint8_t>> packets;
};

}  // namespace mivora::test
