#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

// How a byte string appears in log lines: "{length = 4, bytes = 0x0a032234}", every byte as two
// lowercase digits.
std::string dataDescription(const std::vector<uint8_t>& data);

}  // namespace mivora
