#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Readings of report bytes that describe the device.
namespace mivora::handle {

// "zentro" and the serial bytes as lowercase hex, the second byte always written "00":
// 12 34 56 78 9A BC → "zentro120056789abc".
std::string getSN(const std::vector<uint8_t>& serial);

}  // namespace mivora::handle
