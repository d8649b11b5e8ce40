/*
 * Walks a HID report descriptor item by item and keeps only a few values: the global usage page
 * (with a push/pop stack), the first local usage since the last main item, the collection depth,
 * and whether any report-id item appeared. The first collection opened at depth zero fixes the
 * primary usage page and usage, and later top-level collections change nothing. Reserved item
 * types and long items are skipped.
 */
#include "platform/linux/HidReportDescriptor.h"

namespace mivora {

namespace {

// The two type bits of a short item's prefix; the value 3 is reserved and falls through every
// branch below.
enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

constexpr uint8_t kTagUsagePage = 0x0;  // global
constexpr uint8_t kTagReportId = 0x8;   // global
constexpr uint8_t kTagPush = 0xA;       // global
constexpr uint8_t kTagPop = 0xB;        // global
constexpr uint8_t kTagUsage = 0x0;      // local
constexpr uint8_t kTagCollection = 0xA;
constexpr uint8_t kTagEndCollection = 0xC;
// Pushes beyond this many are dropped, so a descriptor cannot grow the stack without bound.
constexpr size_t kMaxPush = 16;

}  // namespace

// Example: bytes 05 01 09 02 A1 01 give usage page 1 (global tag 0), then usage 2 (local tag 0),
// then a collection (main tag 0xA) at depth 0, so the primary pair is 1:2.
HidReportDescriptor HidReportDescriptor::parse(const uint8_t* data, size_t size) {
    HidReportDescriptor out;
    bool primaryFound = false;
    uint32_t usagePage = 0;
    std::vector<uint32_t> pushed;
    bool hasUsage = false;
    uint32_t firstUsage = 0;
    bool firstUsageExtended = false;
    size_t depth = 0;

    size_t i = 0;
    while (i < size) {
        const uint8_t prefix = data[i];
        // A long item is 0xFE, a data length byte and a tag byte, then the data; it is skipped
        // whole.
        if (prefix == 0xFE) {  // long item: size, tag, data
            if (i + 2 >= size) break;
            const size_t length = data[i + 1];
            if (i + 3 + length > size) break;
            i += 3 + length;
            continue;
        }
        // The low two bits give the data length 0, 1, 2 or 4 (the code 3 means 4 bytes), and the
        // data is read little-endian.
        const size_t length = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        if (i + 1 + length > size) break;
        uint32_t value = 0;
        for (size_t k = 0; k < length; ++k)
            value |= static_cast<uint32_t>(data[i + 1 + k]) << (8 * k);
        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;
        i += 1 + length;

        if (type == kGlobal) {
            if (tag == kTagUsagePage) usagePage = value;
            if (tag == kTagReportId) out.numberedReports = true;
            // Only the usage page is saved and restored, since it is the only global this parser
            // keeps.
            if (tag == kTagPush && pushed.size() < kMaxPush) pushed.push_back(usagePage);
            if (tag == kTagPop && !pushed.empty()) {
                usagePage = pushed.back();
                pushed.pop_back();
            }
        } else if (type == kLocal) {
            if (tag == kTagUsage && !hasUsage) {
                hasUsage = true;
                firstUsage = value;
                // A 4-byte usage carries its own page in the high 16 bits: 0x000C0001 gives page
                // 0x000C and usage 1, overriding the global page.
                firstUsageExtended = length == 4;
            }
        } else if (type == kMain) {
            if (tag == kTagCollection) {
                if (depth == 0 && !primaryFound) {
                    primaryFound = true;
                    const uint32_t usage = firstUsage;
                    out.primaryUsagePage =
                        static_cast<uint16_t>(firstUsageExtended ? usage >> 16 : usagePage);
                    out.primaryUsage = static_cast<uint16_t>(usage);
                }
                ++depth;
            } else if (tag == kTagEndCollection && depth > 0) {
                --depth;
            }
            // Local items last until the next main item.
            hasUsage = false;
            firstUsage = 0;
            firstUsageExtended = false;
        }
    }
    return out;
}

}  // namespace mivora
