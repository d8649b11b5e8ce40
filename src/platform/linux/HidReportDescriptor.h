#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mivora {

// What a HID report descriptor says about its interface as a whole: the usage page and usage
// of its first top-level collection, and whether its reports carry a report id.
struct HidReportDescriptor {
    uint16_t primaryUsagePage = 0;
    uint16_t primaryUsage = 0;
    bool numberedReports = false;

    // Reads short and long items; stops quietly at a truncated item, so any byte string is safe.
    static HidReportDescriptor parse(const uint8_t* data, size_t size);
    static HidReportDescriptor parse(const std::vector<uint8_t>& data) {
        return parse(data.data(), data.size());
    }
};

}  // namespace mivora
