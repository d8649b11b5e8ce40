/*
 * Formats a byte string's length and lowercase hex for logs; doubled braces print literally.
 */
#include "device/DataDescription.h"

#include <fmt/format.h>

#include "core/Coding.h"

namespace mivora {

std::string dataDescription(const std::vector<uint8_t>& data) {
    return fmt::format("{{length = {}, bytes = 0x{}}}", data.size(), coding::lowerHex(data));
}

}  // namespace mivora
