#include "device/DataDescription.h"

#include <fmt/format.h>

namespace mivora {

std::string dataDescription(const std::vector<uint8_t>& data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (uint8_t b : data) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 0x0f]);
    }
    return fmt::format("{{length = {}, bytes = 0x{}}}", data.size(), hex);
}

}  // namespace mivora
