/*
 * Builds the serial text from lowercase hex by overwriting the second byte's digits; input under
 * two bytes stays unchanged.
 */
#include "device/DataHandle.h"

#include "core/Coding.h"

namespace mivora::handle {

std::string getSN(const std::vector<uint8_t>& serial) {
    std::string hex = coding::lowerHex(serial);
    if (hex.size() >= 4) hex.replace(2, 2, "00");
    return "zentro" + hex;
}

}  // namespace mivora::handle
