#pragma once

#include <cstdint>
#include <vector>

namespace mivora {

// The image checksum the mouse checks after a firmware update. It uses the reflected CRC-32
// table but shifts left, divides instead of shifting arithmetically, starts from 0, skips the
// first 256 bytes and is not inverted: a library CRC-32 gives a value the device rejects.
class YOKBinFileCheck {
  public:
    // 0 for an image of 256 bytes or fewer.
    static int32_t crc32ForBinFile(const std::vector<uint8_t>& image);
};

// Carries crc over count bytes of bytes starting at start.
int32_t binFileCrcUpdate(int32_t crc, const uint8_t* bytes, int32_t start, int32_t count);

}  // namespace mivora
