#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivora {

// The pictures a device profile carries as Base64 text of a PNG (the logo, the device tab's
// picture): decoded leniently, and checked before a decoder gets them, since a profile comes from
// the cloud and a tiny file can declare an image of gigabytes.
class HomeImageData {
  public:
    static constexpr uint32_t kMaxSide = 4096;

    // Characters outside the Base64 alphabet (line breaks, blanks) are skipped.
    static std::vector<uint8_t> decodeLenient(const std::string& text);
    // A PNG signature and a header whose width and height are 1 to kMaxSide.
    static bool isAcceptablePng(const std::vector<uint8_t>& bytes);
};

}  // namespace mivora
